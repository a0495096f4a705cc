// The plug-in's own settings, kept in "config.json" in the plug-in's directory: a JSON
// object from key to any value, read on first use and rewritten whole by Set and Erase.
//
// Getters convert the stored value by the rules below; a value that does not convert
// gives an error of kind ErrorKind::kPluginConfigInvalidType (payload
// PluginConfigInvalidTypeError), and the caller falls back to the default it gave.
//   text:    text as it is; true/false; a number in its shortest decimal form without
//            exponent; inside a list or map, null is the empty text
//   boolean: true/false; the texts 1 t T TRUE true True / 0 f F FALSE false False
//   integer: a number truncated toward zero; a text with an optional sign and base
//            prefix (0x, 0o or a bare leading 0, 0b) that fits 64 bits
//   float:   a number; a text that reads as a 64-bit float
// A list or map fails as soon as one element fails.
//
// Thread-safe (readers-writer lock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::host {

struct PluginConfigInvalidTypeError {
  std::string Key;
  std::string ExpectedType;  // "string", "bool", "int", "float", "[]string", ...
  Json Value;                // the stored value
};

// "plugin config: invalid type of value for key '<key>', expected type <type>, but got
// <type of the stored value>".
Error NewPluginConfigInvalidTypeError(std::string key, std::string expectedType, Json value);

class PluginConfig {
 public:
  virtual ~PluginConfig() = default;

  // The stored value; nothing for a missing key or a stored null.
  virtual std::optional<Json> Get(const std::string& key) = 0;
  virtual Json GetWithDefault(const std::string& key, const Json& defaultValue) = 0;
  virtual bool Exists(const std::string& key) = 0;

  virtual Result<std::string> GetString(const std::string& key) = 0;
  virtual Result<std::string> GetStringWithDefault(const std::string& key,
                                                   const std::string& defaultValue) = 0;
  virtual Result<bool> GetBool(const std::string& key) = 0;
  virtual Result<bool> GetBoolWithDefault(const std::string& key, bool defaultValue) = 0;
  virtual Result<int64_t> GetInt(const std::string& key) = 0;
  virtual Result<int64_t> GetIntWithDefault(const std::string& key, int64_t defaultValue) = 0;
  virtual Result<double> GetFloat(const std::string& key) = 0;
  virtual Result<double> GetFloatWithDefault(const std::string& key, double defaultValue) = 0;
  // Missing keys give empty lists and maps.
  virtual Result<std::vector<Json>> GetSlice(const std::string& key) = 0;
  virtual Result<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual Result<std::vector<int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual Result<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual Result<std::map<std::string, Json>> GetStringMap(const std::string& key) = 0;
  virtual Result<std::map<std::string, std::string>> GetStringMapString(const std::string& key) = 0;

  // Store or remove, then save the whole file. A failed save keeps the change in memory
  // and returns "Unable to save plugin config: <cause>" (in the host SDK's language).
  virtual Error Set(const std::string& key, const Json& value) = 0;
  virtual Error Erase(const std::string& key) = 0;
};

// The settings in the file at `path`. A failed load (the file cannot be read or decoded,
// or a missing one cannot be created) goes to `onLoadError`, which is expected to end the
// process.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string path,
                                              std::function<void(const Error&)> onLoadError);

// The conversion rules, for values of any origin.
Result<std::string> ToText(const Json& value);
Result<bool> ToBool(const Json& value);
Result<int64_t> ToInt(const Json& value);
Result<double> ToFloat(const Json& value);

}  // namespace vaultry::host
