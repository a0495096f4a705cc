// printf-style formatting with the verbs the messages of this program use, read the
// way Go's fmt reads them:
//   %s  text (a number or boolean in its default form)
//   %d  decimal integer
//   %v  any value in its default form
//   %q  text in double quotes with escapes
//   %T  the name of the value's type: string, int, uint, float64, bool, <nil>
//   %%  a percent sign
// A verb without an argument prints "%!v(MISSING)" (with its own letter), an argument
// of the wrong kind "%!d(string=abc)", an unknown verb "%!x(int=1)", and arguments left
// over "%!(EXTRA int=1, string=a)". Formatting never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vaultry {

// One argument of Sprintf. nullptr stands for an absent value ("<nil>").
class FormatArg {
 public:
  using Value = std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string>;

  FormatArg(std::nullptr_t) : value_(nullptr) {}                                    // NOLINT
  FormatArg(bool b) : value_(b) {}                                                  // NOLINT
  FormatArg(const char* s) : value_(s ? Value(std::string(s)) : Value(nullptr)) {}  // NOLINT
  FormatArg(std::string s) : value_(std::move(s)) {}                                // NOLINT
  FormatArg(std::string_view s) : value_(std::string(s)) {}                         // NOLINT
  FormatArg(double d) : value_(d) {}                                                // NOLINT
  FormatArg(float f) : value_(static_cast<double>(f)) {}                            // NOLINT
  template <typename I,
            std::enable_if_t<
                std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_signed_v<I>, int> = 0>
  FormatArg(I i) : value_(static_cast<int64_t>(i)) {}  // NOLINT
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                             std::is_unsigned_v<I>,
                                         int> = 0>
  FormatArg(I i) : value_(static_cast<uint64_t>(i)) {}  // NOLINT

  const Value& value() const { return value_; }

 private:
  Value value_;
};

std::string Sprintf(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string Format(std::string_view format, Args&&... args) {
  return Sprintf(format, std::vector<FormatArg>{FormatArg(std::forward<Args>(args))...});
}

// The default text form of a value, as %v prints it. Floating-point numbers use the
// shortest form that reads back the same, in exponent form below 1e-4 and from 1e6 on
// ("1e+06", "1.5e-05"), as Go prints them.
std::string FormatValue(const FormatArg& arg);

// A text in double quotes, with Go-style escapes (\" \\ \n \t \r, \x.. / \u.... for
// other unprintable characters, invalid UTF-8 bytes as \x..).
std::string Quote(std::string_view text);

}  // namespace vaultry
