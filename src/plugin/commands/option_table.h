// The options of the service commands, each command's listed in one table of rows.
//
// A row says everything about one option: its name, whether the parser must see it, the
// runner field its value is parsed into and how a value that was set reaches the
// operation's options record. The kind of the option is the kind of its copy:
//   - a text, integer or text-list option is copied by the record's setter, also when the
//     value is empty or zero;
//   - a JSON option is held as text and, when copied, read as JSON of the expected shape
//     (an object, or an array) and decoded by its model's decoder into the record's field.
// From the table the factory of a command makes its usage line, defines its options and
// marks the required ones, and the runner copies what was set.
//
// Options that several commands share are written once, as row templates over the
// runner (`SecretTypeOption<Runner>()` and so on); they need the runner field and the
// record setter of the same name.
//
// Everything here is constant data and functions of it; copying runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json_tree.h"
#include "cli/command.h"
#include "core/unmarshal_v2.h"
#include "plugin/utilities.h"
#include "vaultry/models.h"

namespace vaultry::plugin {

enum Need : bool { kOptional = false, kRequired = true };

// A text, integer or text-list option: the runner field the parser writes and the
// record setter the value is copied with.
template <typename Runner, typename Options, typename Value>
struct ValueCopy {
  Value Runner::*field;
  Options& (Options::*set)(Value);
};

// A JSON option: the runner field holding its text, the model named in failures, and the
// function that reads the text and stores the decoded records in the options record.
template <typename Runner, typename Options>
struct JsonCopy {
  std::string Runner::*field;
  const char* model;
  void (*decode)(Utilities& utils, const std::string& option, const std::string& text,
                 const char* model, Options& options);
};

// One row of a command's table. The alternative `copy` holds is the option's kind: text,
// integer, text list or JSON; its runner field is what the parser is bound to.
template <typename Runner, typename Options = typename Runner::Options>
struct OptionRow {
  std::string_view name;
  Need need;
  std::variant<ValueCopy<Runner, Options, std::string>, ValueCopy<Runner, Options, int64_t>,
               ValueCopy<Runner, Options, std::vector<std::string>>, JsonCopy<Runner, Options>>
      copy;
};

template <typename Runner>
using OptionTable = std::span<const OptionRow<Runner>>;

// The bytes of a JSON option (`@FILE` and `@-` read first) parsed as JSON of shape
// `shape`; null is let through for the model decoder to refuse. A failure ends the
// process with the option's JSON parsing message.
JsonTree ParseJsonOption(Utilities& utils, const std::string& option, const std::string& text,
                         JsonType shape);

// The message of a JSON option that is JSON of the right shape but not a valid `model`.
std::string ModelParsingMessage(const std::string& option, const char* model);

namespace option_table_detail {

template <typename Decoder>
struct DecodedModel;
template <typename Model>
struct DecodedModel<Error (*)(const core::RawObject&, std::shared_ptr<Model>&)> {
  using type = Model;
};

template <typename T>
inline constexpr bool kIsSharedPtr = false;
template <typename T>
inline constexpr bool kIsSharedPtr<std::shared_ptr<T>> = true;

template <typename Member>
struct MemberOf;
template <typename Class, typename Field>
struct MemberOf<Field Class::*> {
  using owner = Class;
  using field = Field;
};

// Decodes the option's text into `options.*Target`: one model for a model pointer field,
// a list of models for a list field.
template <auto Target, auto Decoder>
void DecodeJsonOption(Utilities& utils, const std::string& option, const std::string& text,
                      const char* model, typename MemberOf<decltype(Target)>::owner& options) {
  using Field = typename MemberOf<decltype(Target)>::field;
  constexpr bool kObject = kIsSharedPtr<Field>;
  JsonTree document =
      ParseJsonOption(utils, option, text, kObject ? JsonType::kObject : JsonType::kArray);
  std::conditional_t<kObject, std::shared_ptr<typename DecodedModel<decltype(Decoder)>::type>,
                     Field>
      decoded;
  utils.HandleError(
      core::UnmarshalModel(core::RawInput::Document(&document.root()), "", decoded, Decoder),
      ModelParsingMessage(option, model));
  options.*Target = std::move(decoded);
}

}  // namespace option_table_detail

// A text, integer or text-list option parsed into `field` and copied by `set`.
template <typename Runner, typename Options, typename Value>
constexpr ValueCopy<Runner, Options, Value> BySetter(Value Runner::*field,
                                                     Options& (Options::*set)(Value)) {
  return {field, set};
}

// A JSON option held in `field` and decoded by `Decoder` into the record field `Target`.
template <auto Target, auto Decoder, typename Runner>
constexpr JsonCopy<Runner, typename option_table_detail::MemberOf<decltype(Target)>::owner> Decoded(
    std::string Runner::*field, const char* model) {
  return {field, model, &option_table_detail::DecodeJsonOption<Target, Decoder>};
}

// The name of the collection metadata option, which the metadata wrappers preset.
inline constexpr const char* kMetadataOption = "metadata";

// The rows of the options that mean the same in every command that has them.

template <typename Runner>
constexpr OptionRow<Runner> SecretTypeOption() {
  return {"secret-type", kRequired, BySetter(&Runner::SecretType, &Runner::Options::SetSecretType)};
}

template <typename Runner>
constexpr OptionRow<Runner> IDOption() {
  return {"id", kRequired, BySetter(&Runner::ID, &Runner::Options::SetID)};
}

template <typename Runner>
constexpr OptionRow<Runner> PolicyOption() {
  return {"policy", kOptional, BySetter(&Runner::Policy, &Runner::Options::SetPolicy)};
}

template <typename Runner>
constexpr OptionRow<Runner> LimitOption() {
  return {"limit", kOptional, BySetter(&Runner::Limit, &Runner::Options::SetLimit)};
}

template <typename Runner>
constexpr OptionRow<Runner> OffsetOption() {
  return {"offset", kOptional, BySetter(&Runner::Offset, &Runner::Options::SetOffset)};
}

template <typename Runner>
constexpr OptionRow<Runner> MetadataOption() {
  return {kMetadataOption, kRequired,
          Decoded<&Runner::Options::Metadata, &vaultryv1::UnmarshalCollectionMetadata>(
              &Runner::Metadata, "CollectionMetadata")};
}

// The resources of a command, every element decoded by `Decoder` into a `model`.
template <typename Runner, auto Decoder>
constexpr OptionRow<Runner> ResourcesOption(const char* model) {
  return {"resources", kRequired,
          Decoded<&Runner::Options::Resources, Decoder>(&Runner::Resources, model)};
}

// Copies the value of `row`'s option from `runner` into `options` by the row's rule.
template <typename Runner, typename Options>
void CopyOption(const OptionRow<Runner, Options>& row, Runner& runner, Options& options) {
  std::visit(
      [&](const auto& copy) {
        if constexpr (requires { copy.set; }) {
          (options.*copy.set)(runner.*copy.field);
        } else {
          copy.decode(*runner.utils, std::string(row.name), runner.*copy.field, copy.model,
                      options);
        }
      },
      row.copy);
}

// Copies every option of `command` that is marked as set and has a row in `table`, in
// name order, so that of two bad options the failure names the first. Options without a
// row (the global ones, force) are not copied.
template <typename Runner, typename Options>
void CopySetOptions(const cli::Command& command, std::span<const OptionRow<Runner, Options>> table,
                    Runner& runner, Options& options) {
  for (const cli::Option* option : command.LocalOptions()) {
    if (!option->changed()) continue;
    for (const OptionRow<Runner, Options>& row : table) {
      if (row.name == option->name()) CopyOption(row, runner, options);
    }
  }
}

}  // namespace vaultry::plugin
