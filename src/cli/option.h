// Command-line options: one typed value each, with its long name, optional one-letter
// shorthand, default, description, the required and hidden marks, and the "set" mark
// that says whether the value was given (on the command line, or by code through Set).
// Not thread-safe; a command tree is built and run on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vaultry::cli {

enum class OptionType {
  kText,      // "string" in listings
  kBoolean,   // takes no value on the command line; --name=false is allowed
  kInteger,   // signed 64-bit, "int" in listings
  kTextList,  // comma-separated fields, "strings" in listings
};

class Option {
 public:
  // Options are created through OptionSet, which keeps them at a stable address.
  // `target`, when given, is where the value lives: the default is written into it at
  // once and every later Set writes into it. It must outlive the option.
  Option(std::string name, char shorthand, OptionType type, std::string description, void* target);
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;

  const std::string& name() const { return name_; }
  // The shorthand letter, or '\0' for none.
  char shorthand() const { return shorthand_; }
  OptionType type() const { return type_; }
  const std::string& description() const { return description_; }
  void set_description(std::string description) { description_ = std::move(description); }
  bool hidden() const { return hidden_; }
  void set_hidden(bool hidden) { hidden_ = hidden; }
  bool required() const { return required_; }
  void set_required(bool required) { required_ = required; }

  // The "set" mark: true once a value was given, even when it equals the default.
  bool changed() const { return changed_; }
  // The default value in its text form ("table", "false", "0", "[]").
  const std::string& default_text() const { return default_text_; }
  // "string", "bool", "int" or "strings".
  std::string TypeName() const;

  // Reads `value` as the command line writes it, stores it and sets the mark. Text
  // options take the value as it is. Booleans take 1 t T TRUE true True and 0 f F FALSE
  // false False. Integers are signed 64-bit in decimal, 0x.., 0o.., 0b.. or with a
  // leading 0 (octal), optionally signed. Text lists split the value as CSV fields
  // (double quotes may hold commas); the first Set replaces the default, later ones
  // append. A value the type rejects leaves option and mark unchanged and gives the
  // error "invalid argument "<value>" for "<-s, --name>" flag: <reason>".
  Error Set(std::string_view value);

  // The current value; each returns an empty value for an option of another type.
  const std::string& text() const;
  bool boolean() const;
  int64_t integer() const;
  const std::vector<std::string>& text_list() const;

 private:
  friend class OptionSet;  // writes the default at definition

  std::string name_;
  char shorthand_;
  OptionType type_;
  std::string description_;
  bool hidden_ = false;
  bool required_ = false;
  bool changed_ = false;
  int set_count_ = 0;  // Set calls so far; a list's first one replaces the default
  std::string default_text_;
  void* target_;  // points at one of the owned_ members unless bound by the caller
  std::string owned_text_;
  bool owned_boolean_ = false;
  int64_t owned_integer_ = 0;
  std::vector<std::string> owned_list_;
};

// The options one command defines, in definition order. Names are unique in a set; a
// second definition of a name returns the option already there, unchanged.
class OptionSet {
 public:
  Option& AddText(std::string name, char shorthand, std::string default_value,
                  std::string description, std::string* target = nullptr);
  Option& AddBoolean(std::string name, char shorthand, bool default_value, std::string description,
                     bool* target = nullptr);
  Option& AddInteger(std::string name, char shorthand, int64_t default_value,
                     std::string description, int64_t* target = nullptr);
  Option& AddTextList(std::string name, char shorthand, std::vector<std::string> default_value,
                      std::string description, std::vector<std::string>* target = nullptr);

  // nullptr when not defined here.
  Option* Find(std::string_view name) const;
  Option* FindShorthand(char shorthand) const;
  // All options in definition order.
  std::vector<Option*> All() const;
  bool empty() const { return options_.empty(); }

 private:
  Option& Add(std::unique_ptr<Option> option);

  std::vector<std::unique_ptr<Option>> options_;
};

// The option listing of a help page: one line per option that is not hidden, in name
// order; "  -s, --name type" or "      --name type", the descriptions starting together
// three blanks after the longest left part, then " (default ...)" when the default is
// not the type's empty value. Every line ends with "\n"; a description's own line
// breaks continue in the description column.
std::string FlagUsages(const std::vector<Option*>& options);

}  // namespace vaultry::cli
