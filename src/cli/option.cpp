/*
 * Turns flag text into typed values and lays out the help listing for them. A definition call on
 * OptionSet builds an Option, writes the default into its target and records the default's text
 * form; Option::Set later picks a parser by type and stores the result only if parsing succeeded.
 * The target pointer is untyped, so each cast through it relies on the option's type matching the
 * object it points at. FlagUsages compares the recorded default texts with the empty values to
 * decide which defaults to print.
 */
#include "cli/option.h"

#include <algorithm>
#include <limits>

#include "base/boolean_text.h"
#include "base/format.h"

namespace vaultry::cli {
namespace {

// Texts of rejected values: the whole, and the reasons the types give.
constexpr std::string_view kInvalidArgument = "invalid argument %q for %q flag: %v";
constexpr std::string_view kInvalidSyntax = "parsing %q: invalid syntax";
constexpr std::string_view kOutOfRange = "parsing %q: value out of range";
constexpr std::string_view kBadQuotedField = "extraneous or missing \" in quoted field";
constexpr std::string_view kBareQuote = "bare \" in non-quoted field";

// The accessors return references, so a mismatched type needs empty objects that outlive the call.
const std::string kEmptyText;
const std::vector<std::string> kEmptyList;

Result<bool> ParseBoolean(std::string_view text) {
  if (std::optional<bool> value = ParseBool(text)) return *value;
  return Error(Format(kInvalidSyntax, text));
}

// Gives 99 for a character that is no digit, above the largest base of 16, so the caller's single
// test against the base rejects it. Letters past f fail the same way: g gives 16.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// A signed 64-bit integer with its base taken from the prefix: 0x/0X hexadecimal,
// 0o/0O or a bare leading 0 octal, 0b/0B binary, else decimal. The magnitude is
// gathered unsigned so that the most negative value reads back exactly.
Result<int64_t> ParseInteger(std::string_view text) {
  // Quotes the whole text, sign and prefix included, although parsing goes on with a shortened
  // view.
  const Error syntax(Format(kInvalidSyntax, text));
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  // A lone "0" is too short for a prefix and stays decimal; stripping its zero would leave nothing
  // to read.
  if (rest.size() >= 2 && rest[0] == '0') {
    switch (rest[1]) {
      case 'x':
      case 'X':
        base = 16;
        rest.remove_prefix(2);
        break;
      case 'o':
      case 'O':
        base = 8;
        rest.remove_prefix(2);
        break;
      case 'b':
      case 'B':
        base = 2;
        rest.remove_prefix(2);
        break;
      // Only the zero is dropped: "017" leaves "17", which is 1 * 8 + 7 = 15, while "08" fails
      // because 8 is not below the base.
      default:
        base = 8;
        rest.remove_prefix(1);
        break;
    }
  }
  // Catches empty text, a sign alone and a prefix without digits such as "0x".
  if (rest.empty()) return syntax;
  // The negative range reaches one further than the positive one, so the sign has to be known
  // before the digits are read.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : rest) {
    int digit = DigitValue(c);
    if (digit >= base) return syntax;
    // The bound is rearranged so that the multiplication cannot wrap. With limit
    // 9223372036854775807 and 922337203685477580 gathered so far, a final 7 gives (limit - 7) / 10
    // = 922337203685477580 and passes; a final 8 gives ...579 and overflows.
    if (magnitude > (limit - digit) / base) {
      overflow = true;  // keep reading: a bad digit later is still a syntax error
      continue;
    }
    magnitude = magnitude * base + digit;
  }
  if (overflow) return Error(Format(kOutOfRange, text));
  // Subtracting in unsigned arithmetic lets a magnitude of 2^63 become the most negative value;
  // negating it as a signed number would overflow.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

// One record of comma-separated fields. A field that begins with a double quote runs
// to the closing quote, may hold commas and line breaks, and writes a quote as two; a
// quote anywhere else is an error. Line breaks outside quotes stay part of the field.
Result<std::vector<std::string>> ParseCSV(std::string_view text) {
  std::vector<std::string> fields;
  // Empty text means no fields, not one empty field, so setting a list to "" yields an empty list.
  if (text.empty()) return fields;
  size_t i = 0;
  while (true) {
    std::string field;
    // A quote opens a quoted field only as its very first character; after a leading blank it
    // falls to the other branch and is an error.
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          // The doubled quote must be tested before the closing one, or the field would end at the
          // first half of the pair.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        field += text[i++];
      }
      // After the closing quote only a comma or the end may follow, so "a"b is rejected here, as
      // is a quote that never closes.
      if (!closed || (i < text.size() && text[i] != ',')) {
        return Error(std::string(kBadQuotedField));
      }
    } else {
      while (i < text.size() && text[i] != ',') {
        if (text[i] == '"') return Error(std::string(kBareQuote));
        field += text[i++];
      }
    }
    fields.push_back(std::move(field));
    // Both branches stop at a comma or at the end, so if text remains, the current character is a
    // comma.
    if (i >= text.size()) break;
    ++i;  // the comma; a comma at the end gives one more, empty field
    if (i == text.size()) {
      fields.emplace_back();
      break;
    }
  }
  return fields;
}

// Joins fields with commas, quoting those that hold a comma, quote or line break or start with a
// blank. The fields a and b,c become a,"b,c".
std::string WriteCSV(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos || (!f.empty() && f[0] == ' ');
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

// Compares with the exact texts the definition methods record: "false", "0" and the brackets
// around an empty list. A change to either side has to be made in both.
bool DefaultIsEmptyValue(const Option& option) {
  switch (option.type()) {
    case OptionType::kText:
      return option.default_text().empty();
    case OptionType::kBoolean:
      return option.default_text() == "false";
    case OptionType::kInteger:
      return option.default_text() == "0";
    case OptionType::kTextList:
      return option.default_text() == "[]";
  }
  return true;
}

}  // namespace

Option::Option(std::string name, char shorthand, OptionType type, std::string description,
               void* target)
    : name_(std::move(name)),
      shorthand_(shorthand),
      type_(type),
      description_(std::move(description)),
      target_(target) {
  // Without a caller's target the pointer refers to a member of this same object, which therefore
  // must not be moved or copied.
  if (target_ != nullptr) return;
  switch (type_) {
    case OptionType::kText:
      target_ = &owned_text_;
      break;
    case OptionType::kBoolean:
      target_ = &owned_boolean_;
      break;
    case OptionType::kInteger:
      target_ = &owned_integer_;
      break;
    case OptionType::kTextList:
      target_ = &owned_list_;
      break;
  }
}

std::string Option::TypeName() const {
  switch (type_) {
    case OptionType::kText:
      return "string";
    case OptionType::kBoolean:
      return "bool";
    case OptionType::kInteger:
      return "int";
    case OptionType::kTextList:
      return "strings";
  }
  return "";
}

// The reason starts out as success and only a failed parse fills it. Failure returns before the
// count and the mark change, which keeps a rejected value from leaving any trace.
Error Option::Set(std::string_view value) {
  Error reason;
  switch (type_) {
    case OptionType::kText:
      *static_cast<std::string*>(target_) = std::string(value);
      break;
    case OptionType::kBoolean: {
      Result<bool> parsed = ParseBoolean(value);
      if (parsed.ok()) {
        *static_cast<bool*>(target_) = *parsed;
      } else {
        reason = parsed.error();
      }
      break;
    }
    case OptionType::kInteger: {
      Result<int64_t> parsed = ParseInteger(value);
      if (parsed.ok()) {
        *static_cast<int64_t*>(target_) = *parsed;
      } else {
        reason = parsed.error();
      }
      break;
    }
    case OptionType::kTextList: {
      Result<std::vector<std::string>> parsed = ParseCSV(value);
      if (!parsed.ok()) {
        reason = parsed.error();
        break;
      }
      auto& list = *static_cast<std::vector<std::string>*>(target_);
      // The count grows only on success, so a rejected first value does not use up the replacement
      // of the default. With default x, setting "a,b" gives a, b, and then "c" gives a, b, c.
      if (set_count_ == 0) list.clear();
      list.insert(list.end(), parsed->begin(), parsed->end());
      break;
    }
  }
  if (!reason.ok()) {
    // The message names the flag with its letter if it has one: "-f, --force", otherwise
    // "--limit".
    std::string shown =
        shorthand_ != '\0' ? Format("-%s, --%s", std::string(1, shorthand_), name_) : "--" + name_;
    return Error(Format(kInvalidArgument, value, shown, reason.message()));
  }
  ++set_count_;
  changed_ = true;
  return Error();
}

// The type is tested before the cast, so asking for the wrong type gives the shared empty text and
// never reads the target as something it is not. The other accessors follow the same rule.
const std::string& Option::text() const {
  return type_ == OptionType::kText ? *static_cast<const std::string*>(target_) : kEmptyText;
}

bool Option::boolean() const {
  return type_ == OptionType::kBoolean && *static_cast<const bool*>(target_);
}

int64_t Option::integer() const {
  return type_ == OptionType::kInteger ? *static_cast<const int64_t*>(target_) : 0;
}

const std::vector<std::string>& Option::text_list() const {
  return type_ == OptionType::kTextList ? *static_cast<const std::vector<std::string>*>(target_)
                                        : kEmptyList;
}

// If the name is already taken, the option passed in is destroyed on return and the caller gets
// the earlier one.
Option& OptionSet::Add(std::unique_ptr<Option> option) {
  if (Option* existing = Find(option->name())) return *existing;
  options_.push_back(std::move(option));
  return *options_.back();
}

Option& OptionSet::AddText(std::string name, char shorthand, std::string default_value,
                           std::string description, std::string* target) {
  // This check has to come before construction: writing the default for a duplicate name would
  // overwrite the caller's target, and the name is moved from just below.
  if (Option* existing = Find(name)) return *existing;
  auto option = std::make_unique<Option>(std::move(name), shorthand, OptionType::kText,
                                         std::move(description), target);
  *static_cast<std::string*>(option->target_) = default_value;
  // Moved only after the target has taken its copy.
  option->default_text_ = std::move(default_value);
  return Add(std::move(option));
}

Option& OptionSet::AddBoolean(std::string name, char shorthand, bool default_value,
                              std::string description, bool* target) {
  if (Option* existing = Find(name)) return *existing;
  auto option = std::make_unique<Option>(std::move(name), shorthand, OptionType::kBoolean,
                                         std::move(description), target);
  *static_cast<bool*>(option->target_) = default_value;
  // Uses the same spelling that decides whether the help listing shows a default.
  option->default_text_ = default_value ? "true" : "false";
  return Add(std::move(option));
}

Option& OptionSet::AddInteger(std::string name, char shorthand, int64_t default_value,
                              std::string description, int64_t* target) {
  if (Option* existing = Find(name)) return *existing;
  auto option = std::make_unique<Option>(std::move(name), shorthand, OptionType::kInteger,
                                         std::move(description), target);
  *static_cast<int64_t*>(option->target_) = default_value;
  option->default_text_ = std::to_string(default_value);
  return Add(std::move(option));
}

Option& OptionSet::AddTextList(std::string name, char shorthand,
                               std::vector<std::string> default_value, std::string description,
                               std::vector<std::string>* target) {
  if (Option* existing = Find(name)) return *existing;
  auto option = std::make_unique<Option>(std::move(name), shorthand, OptionType::kTextList,
                                         std::move(description), target);
  // The text form is built first because the next statement moves the list away. The fields a and
  // b,c are recorded as [a,"b,c"].
  option->default_text_ = "[" + WriteCSV(default_value) + "]";
  *static_cast<std::vector<std::string>*>(option->target_) = std::move(default_value);
  return Add(std::move(option));
}

Option* OptionSet::Find(std::string_view name) const {
  for (const auto& option : options_) {
    if (option->name() == name) return option.get();
  }
  return nullptr;
}

Option* OptionSet::FindShorthand(char shorthand) const {
  // '\0' marks an option without a letter, so a search for it would otherwise return the first
  // such option.
  if (shorthand == '\0') return nullptr;
  for (const auto& option : options_) {
    if (option->shorthand() == shorthand) return option.get();
  }
  return nullptr;
}

// The set keeps ownership; the pointers stay good as more options are added, since the vector
// moves only its unique_ptrs.
std::vector<Option*> OptionSet::All() const {
  std::vector<Option*> all;
  for (const auto& option : options_) all.push_back(option.get());
  return all;
}

// Works in two passes: the left parts are built first to find the widest, then each line is padded
// to the common column.
std::string FlagUsages(const std::vector<Option*>& options) {
  std::vector<Option*> shown;
  for (Option* option : options) {
    if (!option->hidden()) shown.push_back(option);
  }
  // Options with equal names, possible when the caller joins several sets, keep the order they
  // came in.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Option* a, const Option* b) { return a->name() < b->name(); });

  std::vector<std::string> lefts;
  size_t widest = 0;
  for (const Option* option : shown) {
    // Six blanks take the place of "  -x, ", so the long names line up with or without a letter.
    std::string left = option->shorthand() != '\0'
                           ? std::string("  -") + option->shorthand() + ", --" + option->name()
                           : "      --" + option->name();
    if (option->type() != OptionType::kBoolean) left += " " + option->TypeName();
    widest = std::max(widest, left.size());
    lefts.push_back(std::move(left));
  }

  // Widths count bytes. A widest left part of 25 puts the descriptions at column 28.
  const size_t column = widest + 3;
  const std::string continuation = "\n" + std::string(column, ' ');
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Option& option = *shown[i];
    std::string description = option.description();
    // The default is appended before line breaks are handled, so it follows the last line of a
    // description that has several.
    if (!DefaultIsEmptyValue(option)) {
      description += option.type() == OptionType::kText
                         ? " (default " + Quote(option.default_text()) + ")"
                         : " (default " + option.default_text() + ")";
    }
    out += lefts[i];
    // The column exceeds every left part by at least three, so this unsigned subtraction cannot
    // wrap.
    out.append(column - lefts[i].size(), ' ');
    for (char c : description) {
      if (c == '\n') {
        out += continuation;
      } else {
        out += c;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace vaultry::cli
