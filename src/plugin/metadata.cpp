/*
 * Turns the handshake records into compact JSON by appending to one string, and builds the name
 * lists of commands, namespaces and the plug-in. EncodeMetadata writes the outer object and hands
 * nested records to the AppendJSON overloads, directly or through List, which go down to the small
 * helpers for keys, texts and booleans. Commas come from Key and List, so a record's first member
 * has to be marked as first.
 */
#include "plugin/metadata.h"

#include <type_traits>

#include "base/format.h"
#include "base/json.h"

namespace vaultry::plugin {
namespace {

// Writes `"key":`, preceded by a comma unless it is the first member.
void Key(std::string& out, const char* key, bool first = false) {
  // The key is copied without escaping, so it must be a plain literal. Key(out, "Name", true)
  // gives "Name": and a following Key(out, "Aliases") gives ,"Aliases": with its comma.
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void String(std::string& out, const std::string& text) { AppendJSONString(out, text); }

void Bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// The host's reader tells a list that was never filled (null) from an empty one; the
// plug-in fills no list with zero entries, so empty means "never filled".
template <typename T>
void List(std::string& out, const std::vector<T>& items) {
  if (items.empty()) {
    out += "null";
    return;
  }
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    // Decided at compile time, so an instantiation contains just the branch that fits its T:
    // quoted text for strings, the matching record overload otherwise.
    if constexpr (std::is_same_v<T, std::string>) {
      String(out, items[i]);
    } else {
      AppendJSON(out, items[i]);
    }
  }
  out += ']';
}

// The name comes first even when there are no aliases, so the result is never empty: "vaultry"
// with {"vy"} gives {"vaultry", "vy"}.
std::vector<std::string> Prepend(const std::string& name, const std::vector<std::string>& rest) {
  std::vector<std::string> out{name};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace

std::string VersionType::String() const { return Format("%d.%d.%d", Major, Minor, Build); }

std::vector<std::string> Command::NameAndAliases() const {
  if (Aliases.empty() && !Alias.empty()) {
    return {Name, Alias};
  }
  return Prepend(Name, Aliases);
}

std::vector<std::string> Namespace::NameAndAliases() const { return Prepend(Name, Aliases); }

std::vector<std::string> PluginMetadata::NameAndAliases() const { return Prepend(Name, Aliases); }

// Integers need no escaping, so the members are joined directly: {0, 0, 10} becomes
// {"Major":0,"Minor":0,"Build":10}.
void AppendJSON(std::string& out, const VersionType& version) {
  out += "{\"Major\":" + std::to_string(version.Major) +
         ",\"Minor\":" + std::to_string(version.Minor) +
         ",\"Build\":" + std::to_string(version.Build) + "}";
}

void AppendJSON(std::string& out, const Flag& flag) {
  out += '{';
  Key(out, "Name", true);
  String(out, flag.Name);
  Key(out, "Description");
  String(out, flag.Description);
  Key(out, "HasValue");
  Bool(out, flag.HasValue);
  Key(out, "Hidden");
  Bool(out, flag.Hidden);
  out += '}';
}

// The order of the Key calls is the order the host receives. A new field needs its call at the
// same place as in the struct, and only the first call may pass true.
void AppendJSON(std::string& out, const Command& command) {
  out += '{';
  Key(out, "Namespace", true);
  String(out, command.Namespace);
  Key(out, "Name");
  String(out, command.Name);
  Key(out, "Alias");
  String(out, command.Alias);
  Key(out, "Aliases");
  List(out, command.Aliases);
  Key(out, "Description");
  String(out, command.Description);
  Key(out, "Usage");
  String(out, command.Usage);
  Key(out, "Flags");
  List(out, command.Flags);
  Key(out, "Hidden");
  Bool(out, command.Hidden);
  Key(out, "Stage");
  String(out, command.Stage);
  out += '}';
}

void AppendJSON(std::string& out, const Namespace& ns) {
  out += '{';
  Key(out, "ParentName", true);
  String(out, ns.ParentName);
  Key(out, "Name");
  String(out, ns.Name);
  Key(out, "Aliases");
  List(out, ns.Aliases);
  Key(out, "Description");
  String(out, ns.Description);
  Key(out, "Stage");
  String(out, ns.Stage);
  out += '}';
}

std::string EncodeMetadata(const PluginMetadata& metadata) {
  // Room for the whole answer in any of the languages, so the text is never moved.
  std::string out;
  // The size is only a reservation: a longer answer is still written correctly, at the cost of a
  // reallocation.
  out.reserve(8192);
  out += '{';
  Key(out, "Name", true);
  String(out, metadata.Name);
  Key(out, "Aliases");
  List(out, metadata.Aliases);
  Key(out, "Version");
  AppendJSON(out, metadata.Version);
  Key(out, "MinCliVersion");
  AppendJSON(out, metadata.MinCliVersion);
  Key(out, "Namespaces");
  List(out, metadata.Namespaces);
  Key(out, "Commands");
  List(out, metadata.Commands);
  Key(out, "SDKVersion");
  AppendJSON(out, metadata.SDKVersion);
  Key(out, "DelegateBashCompletion");
  Bool(out, metadata.DelegateBashCompletion);
  out += '}';
  return out;
}

}  // namespace vaultry::plugin
