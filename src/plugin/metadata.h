// The records of the handshake with the host: started with the single argument
// "SendMetadata", the plug-in describes itself with one `PluginMetadata` written as
// compact JSON. The host relies on the exact shape: members in field order, field names
// as keys, lists that were never filled written as null, and "<", ">", "&" escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vaultry::plugin {

struct VersionType {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Build = 0;

  // "Major.Minor.Build".
  std::string String() const;
};

// Every `Stage` field holds a release stage as text; the plug-in leaves them empty.

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::vector<std::string> Aliases;  // empty: written as null
  std::string Description;
  std::string Usage;
  std::vector<Flag> Flags;  // empty: written as null
  bool Hidden = false;
  std::string Stage;

  // Name followed by Aliases, or by Alias when Aliases is empty and Alias is not.
  std::vector<std::string> NameAndAliases() const;
};

struct Namespace {
  std::string ParentName;
  std::string Name;
  std::vector<std::string> Aliases;  // empty: written as null
  std::string Description;
  std::string Stage;

  std::vector<std::string> NameAndAliases() const;
};

struct PluginMetadata {
  std::string Name;
  std::vector<std::string> Aliases;  // empty: written as null
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<Namespace> Namespaces;  // empty: written as null
  std::vector<Command> Commands;      // empty: written as null
  VersionType SDKVersion;
  bool DelegateBashCompletion = false;

  std::vector<std::string> NameAndAliases() const;
};

// Append the compact JSON form, members in field order, to `out`. Written directly rather
// than through a JSON value: the metadata answer is part of every start-up the host
// makes, and building the value costs more than the rest of the answer.
void AppendJSON(std::string& out, const VersionType& version);
void AppendJSON(std::string& out, const Flag& flag);
void AppendJSON(std::string& out, const Command& command);
void AppendJSON(std::string& out, const Namespace& ns);

// The bytes sent to the host: compact, with the <>& escapes, no line break at the end.
std::string EncodeMetadata(const PluginMetadata& metadata);

}  // namespace vaultry::plugin
