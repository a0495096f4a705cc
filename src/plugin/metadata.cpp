#include "plugin/metadata.h"

#include <type_traits>

#include "base/format.h"

namespace vaultry::plugin {
namespace {

// The host's reader tells a list that was never filled (null) from an empty one; the
// plug-in fills no list with zero entries, so empty means "never filled".
template <typename T>
OrderedJson ListToJSON(const std::vector<T>& items) {
  if (items.empty()) {
    return nullptr;
  }
  OrderedJson out = OrderedJson::array();
  for (const auto& item : items) {
    if constexpr (std::is_same_v<T, std::string>) {
      out.push_back(item);
    } else {
      out.push_back(ToJSON(item));
    }
  }
  return out;
}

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

OrderedJson ToJSON(const VersionType& version) {
  OrderedJson out = OrderedJson::object();
  out["Major"] = version.Major;
  out["Minor"] = version.Minor;
  out["Build"] = version.Build;
  return out;
}

OrderedJson ToJSON(const Flag& flag) {
  OrderedJson out = OrderedJson::object();
  out["Name"] = flag.Name;
  out["Description"] = flag.Description;
  out["HasValue"] = flag.HasValue;
  out["Hidden"] = flag.Hidden;
  return out;
}

OrderedJson ToJSON(const Command& command) {
  OrderedJson out = OrderedJson::object();
  out["Namespace"] = command.Namespace;
  out["Name"] = command.Name;
  out["Alias"] = command.Alias;
  out["Aliases"] = ListToJSON(command.Aliases);
  out["Description"] = command.Description;
  out["Usage"] = command.Usage;
  out["Flags"] = ListToJSON(command.Flags);
  out["Hidden"] = command.Hidden;
  out["Stage"] = command.Stage;
  return out;
}

OrderedJson ToJSON(const Namespace& ns) {
  OrderedJson out = OrderedJson::object();
  out["ParentName"] = ns.ParentName;
  out["Name"] = ns.Name;
  out["Aliases"] = ListToJSON(ns.Aliases);
  out["Description"] = ns.Description;
  out["Stage"] = ns.Stage;
  return out;
}

OrderedJson ToJSON(const PluginMetadata& metadata) {
  OrderedJson out = OrderedJson::object();
  out["Name"] = metadata.Name;
  out["Aliases"] = ListToJSON(metadata.Aliases);
  out["Version"] = ToJSON(metadata.Version);
  out["MinCliVersion"] = ToJSON(metadata.MinCliVersion);
  out["Namespaces"] = ListToJSON(metadata.Namespaces);
  out["Commands"] = ListToJSON(metadata.Commands);
  out["SDKVersion"] = ToJSON(metadata.SDKVersion);
  out["DelegateBashCompletion"] = metadata.DelegateBashCompletion;
  return out;
}

std::string EncodeMetadata(const PluginMetadata& metadata) { return WriteJSON(ToJSON(metadata)); }

}  // namespace vaultry::plugin
