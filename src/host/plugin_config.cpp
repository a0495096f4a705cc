#include "host/plugin_config.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "base/boolean_text.h"
#include "base/format.h"
#include "host/persistor.h"
#include "i18n/i18n.h"

namespace vaultry::host {
namespace {

// The name of a stored value's type, as the program's JSON values are typed.
std::string TypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "<nil>";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "[]interface {}";
    case Json::value_t::object:
      return "map[string]interface {}";
    // Whole numbers land here too: a stored 3 is reported as "float64".
    default:
      return "float64";
  }
}

Error InvalidType(const std::string& key, const std::string& expected, const Json& value) {
  return NewPluginConfigInvalidTypeError(key, expected, value);
}

std::string FormatNumber(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values are read as such because those above the int64_t maximum, like
    // 18446744073709551615, would not survive a signed read.
    return value.is_number_unsigned() ? std::to_string(value.get<uint64_t>())
                                      : std::to_string(value.get<int64_t>());
  }
  double d = value.get<double>();
  char buf[512];
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double, never an exponent: 2.0 becomes "2" and 1e21 a one with 21 zeros.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  if (ec != std::errc()) return FormatValue(FormatArg(d));
  return std::string(buf, end);
}

// A signed integer with an optional base prefix, as a base-0 integer parser reads it.
std::optional<int64_t> parseInt(std::string_view text) {
  bool negative = false;
  // The sign is taken off before the prefix is looked at, so "-0x10" is read as -16.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The length check keeps a plain "0" decimal. A leading zero alone means octal: "010" is 8, and
  // "08" fails because 8 is no octal digit.
  if (text.size() > 1 && text[0] == '0') {
    char p = text[1];
    if (p == 'x' || p == 'X') {
      base = 16, text.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8, text.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2, text.remove_prefix(2);
    } else {
      base = 8, text.remove_prefix(1);
    }
  }
  // Nothing is left of texts such as "", "-" or "0x".
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be digits of the base, so "12px" is refused instead of read as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative side reaches one further: a magnitude of 2^63 is allowed here and gives the
    // int64_t minimum. Subtracting in unsigned arithmetic avoids a signed overflow.
    if (magnitude > kMax + 1) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseFloat(const std::string& text) {
  // strtod would skip leading blanks, so they are refused beforehand.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE is also reported for results too close to zero; those are kept, and only an overflow to
  // infinity fails.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

// One element of a list or map by the text rule, where null is the empty text.
Result<std::string> ElementText(const Json& value) {
  if (value.is_null()) return std::string();
  return ToText(value);
}

// Readers share lock_ and writers hold it alone. Public methods take the lock and call
// EnsureLoaded before touching data_; the private helpers find and save expect both to have been
// done.
class pluginConfig : public PluginConfig {
 public:
  pluginConfig(std::string path, std::function<void(const Error&)> onLoadError)
      : persistor_(std::move(path)), on_load_error_(std::move(onLoadError)) {}

  // Returns a copy, so callers can convert or keep the value after the lock is released.
  std::optional<Json> Get(const std::string& key) override {
    std::shared_lock lock(lock_);
    EnsureLoaded();
    return find(key);
  }

  Json GetWithDefault(const std::string& key, const Json& defaultValue) override {
    return Get(key).value_or(defaultValue);
  }

  bool Exists(const std::string& key) override { return Get(key).has_value(); }

  Result<std::string> GetString(const std::string& key) override {
    return GetStringWithDefault(key, "");
  }
  Result<std::string> GetStringWithDefault(const std::string& key,
                                           const std::string& defaultValue) override {
    return scalar<std::string>(key, defaultValue, "string", ToText);
  }
  Result<bool> GetBool(const std::string& key) override { return GetBoolWithDefault(key, false); }
  Result<bool> GetBoolWithDefault(const std::string& key, bool defaultValue) override {
    return scalar<bool>(key, defaultValue, "bool", ToBool);
  }
  Result<int64_t> GetInt(const std::string& key) override { return GetIntWithDefault(key, 0); }
  Result<int64_t> GetIntWithDefault(const std::string& key, int64_t defaultValue) override {
    return scalar<int64_t>(key, defaultValue, "int", ToInt);
  }
  Result<double> GetFloat(const std::string& key) override { return GetFloatWithDefault(key, 0); }
  Result<double> GetFloatWithDefault(const std::string& key, double defaultValue) override {
    return scalar<double>(key, defaultValue, "float", ToFloat);
  }

  Result<std::vector<Json>> GetSlice(const std::string& key) override {
    return list<Json>(key, "[]interface {}", [](const Json& v) -> Result<Json> { return v; });
  }
  Result<std::vector<std::string>> GetStringSlice(const std::string& key) override {
    return list<std::string>(key, "[]string", ElementText);
  }
  Result<std::vector<int64_t>> GetIntSlice(const std::string& key) override {
    // Unlike the text lists, a null element is an error here, because ToInt does not accept null.
    return list<int64_t>(key, "[]int", ToInt);
  }
  Result<std::vector<double>> GetFloatSlice(const std::string& key) override {
    return list<double>(key, "[]float64", ToFloat);
  }
  Result<std::map<std::string, Json>> GetStringMap(const std::string& key) override {
    return map<Json>(key, "map[string]interface {}",
                     [](const Json& v) -> Result<Json> { return v; });
  }
  Result<std::map<std::string, std::string>> GetStringMapString(const std::string& key) override {
    return map<std::string>(key, "map[string]string", ElementText);
  }

  Error Set(const std::string& key, const Json& value) override {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // Storing null keeps the key in the file, yet Get and Exists then treat it as missing.
    data_.values[key] = value;
    return save();
  }

  Error Erase(const std::string& key) override {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // Erasing an absent key is not an error and still writes the file.
    data_.values.erase(key);
    return save();
  }

 private:
  // Readers may arrive together under the shared lock; call_once lets one of them load while the
  // others wait, so none sees a half-filled map. A failed load is reported once and not tried
  // again. The callback runs inside call_once with lock_ held, so it must not call back into this
  // object.
  void EnsureLoaded() const {
    std::call_once(initOnce_, [this] {
      if (Error err = persistor_.Load(data_); !err.ok()) {
        if (on_load_error_) on_load_error_(err);
      }
    });
  }

  std::optional<Json> find(const std::string& key) const {
    auto it = data_.values.find(key);
    if (it == data_.values.end() || it->is_null()) return std::nullopt;
    return *it;
  }

  Error save() {
    if (Error err = persistor_.Save(data_); !err.ok()) {
      return Error(i18n::SdkT("Unable to save plugin config: ") + err.message());
    }
    return Error();
  }

  template <typename T, typename Convert>
  Result<T> scalar(const std::string& key, const T& defaultValue, const char* expected,
                   Convert convert) {
    // Get locks for itself, and shared_mutex is not recursive, so this must not be called with
    // lock_ held.
    auto value = Get(key);
    if (!value) return defaultValue;
    auto converted = convert(*value);
    if (!converted.ok()) return InvalidType(key, expected, *value);
    return *converted;
  }

  template <typename T, typename Convert>
  Result<std::vector<T>> list(const std::string& key, const char* expected, Convert convert) {
    auto value = Get(key);
    if (!value) return std::vector<T>{};
    if (!value->is_array()) return InvalidType(key, expected, *value);
    std::vector<T> out;
    for (const auto& element : *value) {
      auto converted = convert(element);
      // One bad element fails the whole list, and the error carries the entire list, not the
      // element.
      if (!converted.ok()) return InvalidType(key, expected, *value);
      out.push_back(std::move(*converted));
    }
    return out;
  }

  template <typename T, typename Convert>
  Result<std::map<std::string, T>> map(const std::string& key, const char* expected,
                                       Convert convert) {
    auto value = Get(key);
    if (!value) return std::map<std::string, T>{};
    if (!value->is_object()) return InvalidType(key, expected, *value);
    std::map<std::string, T> out;
    // Same rule as for lists: a member that does not convert fails the whole map.
    for (const auto& [name, member] : value->items()) {
      auto converted = convert(member);
      if (!converted.ok()) return InvalidType(key, expected, *value);
      out.emplace(name, std::move(*converted));
    }
    return out;
  }

  // A missing file is created holding the (empty) map; reading merges into it.
  mutable DiskPersistor persistor_;
  // Mutable because the const EnsureLoaded fills it on first use.
  mutable KeyMap data_;
  mutable std::once_flag initOnce_;
  mutable std::shared_mutex lock_;
  std::function<void(const Error&)> on_load_error_;
};

}  // namespace

Error NewPluginConfigInvalidTypeError(std::string key, std::string expectedType, Json value) {
  std::string message =
      Format("plugin config: invalid type of value for key '%s', expected type %s, but got %s", key,
             expectedType, TypeName(value));
  return Error(
      std::move(message), ErrorKind::kPluginConfigInvalidType,
      PluginConfigInvalidTypeError{std::move(key), std::move(expectedType), std::move(value)});
}

// Null, arrays and objects have no text form; ElementText handles null before it gets here.
Result<std::string> ToText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_number()) return FormatNumber(value);
  return Error("not convertible to text");
}

// Numbers are not taken as booleans, so a stored 1 is an error.
Result<bool> ToBool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) {
    if (std::optional<bool> b = ParseBool(value.get_ref<const std::string&>())) return *b;
  }
  return Error("not convertible to a boolean");
}

Result<int64_t> ToInt(const Json& value) {
  // Comes before is_number_integer, which is true for unsigned values as well and would let too
  // large ones wrap.
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Error("number out of range");
    }
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // The fraction is cut toward zero: 3.9 gives 3 and -3.9 gives -3. The text "3.9" fails
    // instead, since parseInt takes whole numbers only.
    double d = std::trunc(value.get<double>());
    // Only values strictly inside the range convert; 2^63 itself does not fit.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
      return Error("number out of range");
    }
    return static_cast<int64_t>(d);
  }
  if (value.is_string()) {
    if (auto parsed = parseInt(value.get_ref<const std::string&>())) return *parsed;
  }
  return Error("not convertible to an integer");
}

Result<double> ToFloat(const Json& value) {
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    if (auto parsed = ParseFloat(value.get<std::string>())) return *parsed;
  }
  return Error("not convertible to a float");
}

// Does not touch the file yet, so a load failure reaches `onLoadError` at the first read or write.
// An empty `onLoadError` is allowed.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string path,
                                              std::function<void(const Error&)> onLoadError) {
  return std::make_unique<pluginConfig>(std::move(path), std::move(onLoadError));
}

}  // namespace vaultry::host
