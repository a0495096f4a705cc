/*
 * Asks a question, reads one line and stores the converted answer in the caller's variable.
 * Without choices the answer is free text converted to the destination's type; with choices it is
 * a number picking one of the strings. Both paths build the question once and read through
 * ReadAnswer; a bad answer is either returned as an error (NoLoop) or complained about and asked
 * again, while a failed read ends the prompt at once. The variable is written only after an answer
 * is accepted, and an empty answer keeps its value unless one is required.
 */
#include "terminal/prompt.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "base/ascii.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "terminal/color.h"
#include "terminal/hidden_input.h"
#include "terminal/streams.h"

namespace vaultry::terminal {
namespace {

using i18n::SdkT;

// ---- Type names, as the destination errors print them ----

template <typename T>
std::string KindName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  if constexpr (std::is_same_v<T, std::string>) return "string";
  if constexpr (std::is_same_v<T, float>) return "float32";
  if constexpr (std::is_same_v<T, double>) return "float64";
  if constexpr (std::is_same_v<T, std::any>) return "interface {}";
  // The name is built from signedness and size: a four-byte signed type gives "int32", an
  // eight-byte unsigned one "uint64".
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  }
  return "unknown";
}

std::string demangled(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. On failure the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string DestinationTypeName(const PromptDestination& destination) {
  return std::visit([](auto* p) { return "*" + KindName<std::remove_pointer_t<decltype(p)>>(); },
                    destination);
}

// ---- The kinds a std::any destination may hold ----

template <typename F>
bool VisitHeld(std::any& held, F&& f) {
  auto attempt = [&](auto tag) {
    using T = typename decltype(tag)::type;
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and it matches
    // the exact type without conversions.
    if (T* p = std::any_cast<T>(&held)) {
      f(p);
      return true;
    }
    return false;
  };
  // The chain stops at the first match, so `f` runs at most once. long and long long are both
  // tried because they are distinct types even when equally wide. An empty std::any matches none
  // and yields false.
  return attempt(std::type_identity<bool>{}) || attempt(std::type_identity<int8_t>{}) ||
         attempt(std::type_identity<int16_t>{}) || attempt(std::type_identity<int32_t>{}) ||
         attempt(std::type_identity<long>{}) || attempt(std::type_identity<long long>{}) ||
         attempt(std::type_identity<uint8_t>{}) || attempt(std::type_identity<uint16_t>{}) ||
         attempt(std::type_identity<uint32_t>{}) || attempt(std::type_identity<unsigned long>{}) ||
         attempt(std::type_identity<unsigned long long>{}) ||
         attempt(std::type_identity<float>{}) || attempt(std::type_identity<double>{}) ||
         attempt(std::type_identity<std::string>{});
}

// ---- Conversions ----

std::optional<uint64_t> parseDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // from_chars stops at the first character it cannot use, so "12a" is refused by the end check.
  // With an unsigned value it takes no sign, and a number beyond 64 bits sets `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal integer with an optional sign that fits 64 bits.
std::optional<int64_t> parseSigned(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  auto magnitude = parseDigits(text);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
  if (negative) {
    // The negative range reaches one further: for "-9223372036854775808" the magnitude is the
    // positive maximum plus 1. The unsigned subtraction below then wraps to the bit pattern of the
    // smallest int64_t.
    if (*magnitude > kMaxPositive + 1) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

// A decimal or exponent form ("1.5", "-2", "3e8", "inf", "nan") that reads as a double;
// values too large for a double are refused.
std::optional<double> ParseFloat(std::string_view text) {
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number a double can hold.
    std::string copy(text);
    // from_chars reports overflow and underflow with the same code, so strtod tells them apart:
    // "1e999" becomes infinity and is refused, "1e-999" becomes 0 and is kept. The copy supplies
    // the terminating null that strtod needs.
    double approx = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(approx)) return std::nullopt;
    return approx;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// The branch is chosen at compile time from the destination type. On an error the destination
// keeps its old value.
template <typename T>
Error ConvertInto(const std::string& answer, T* destination) {
  if constexpr (std::is_same_v<T, bool>) {
    std::string value = AsciiLower(answer);
    if (value == "y" || value == "yes") {
      *destination = true;
    } else if (value == "n" || value == "no") {
      *destination = false;
    } else {
      return Error(kErrInputNotBool);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    *destination = answer;
  } else if constexpr (std::is_floating_point_v<T>) {
    auto value = ParseFloat(answer);
    if (!value) return Error(kErrInputNotFloat);
    *destination = static_cast<T>(*value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    // Parsed at 64 bits whatever the width of T, so "300" is accepted for an int8_t and stored as
    // 44 (300 - 256).
    auto value = parseSigned(answer);
    if (!value) return Error(kErrInputNotNumber);
    // Narrower destinations keep the low-order bits.
    *destination = static_cast<T>(static_cast<std::make_unsigned_t<T>>(*value));
  } else if constexpr (std::is_integral_v<T>) {
    // No sign is accepted here: both "-1" and "+1" count as not a number.
    auto value = parseDigits(answer);
    if (!value) return Error(kErrInputNotNumber);
    *destination = static_cast<T>(*value);
  } else if constexpr (std::is_same_v<T, std::any>) {
    Error error;
    bool known = VisitHeld(*destination, [&](auto* held) {
      // Converting into a copy fixes the type to the one already held and leaves the std::any
      // alone on failure. The assignment replaces the object `held` points to, so `held` must not
      // be used after it.
      auto fresh = *held;
      error = ConvertInto(answer, &fresh);
      if (error.ok()) *destination = std::move(fresh);
    });
    if (!known) {
      return Error(
          Format("Unable to set value of unknown type '%s'", demangled(destination->type())));
    }
    return error;
  }
  return Error();
}

// The current value in its default text form, as the question shows it.
template <typename T>
std::string DefaultText(T* destination) {
  if constexpr (std::is_same_v<T, std::any>) {
    std::string text;
    // Recurses one level, into the overload for the held type; an unknown kind would give an empty
    // text.
    VisitHeld(*destination, [&](auto* held) { text = DefaultText(held); });
    return text;
  } else {
    return FormatValue(FormatArg(*destination));
  }
}

bool IsBoolDestination(const PromptDestination& destination) {
  if (std::holds_alternative<bool*>(destination)) return true;
  if (auto* const* any = std::get_if<std::any*>(&destination)) {
    return (*any)->type() == typeid(bool);
  }
  return false;
}

// Call only when IsBoolDestination is true; for other destinations the pointer would be null or
// any_cast would throw.
bool CurrentBool(const PromptDestination& destination) {
  if (auto* const* b = std::get_if<bool*>(&destination)) return **b;
  return std::any_cast<bool>(**std::get_if<std::any*>(&destination));
}

// The destination check: an empty reference, or a std::any of a kind no answer converts to.
Error CheckDestination(const PromptDestination& destination) {
  // The null check comes first because the next step dereferences the std::any pointer.
  bool isNull = std::visit([](auto* p) { return p == nullptr; }, destination);
  if (isNull) return Error("invalid destination: nil");
  if (auto* const* any = std::get_if<std::any*>(&destination)) {
    // The empty visitor does nothing; only the result, whether the kind is known, matters.
    if (!VisitHeld(**any, [](auto*) {})) {
      return Error(Format("invalid destination: pointer to an interface of an unknown type %s",
                          (*any)->has_value() ? demangled((*any)->type()) : "<nil>"));
    }
  }
  return Error();
}

// Errors are recognised by their text. A message from ValidateFunc that matches none of these is
// shown as it is.
std::string ComplaintFor(const Error& error) {
  const std::string& text = error.message();
  if (text == kErrInputEmpty) return SdkT("Please enter value.");
  if (text == kErrInputNotNumber) return SdkT("Please enter a valid number.");
  if (text == kErrInputNotFloat) return SdkT("Please enter a valid floating number.");
  if (text == kErrInputNotBool) return SdkT("Please enter 'y', 'n', 'yes' or 'no'.");
  return text;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A line of nothing but blanks becomes empty and therefore counts as no answer.
std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One line, byte by byte, so that nothing after the line feed is taken from the reader.
// The end of the input is an error even after part of a line.
Result<std::string> ReadLine(Reader& reader) {
  std::string line;
  while (std::optional<char> c = reader.Get()) {
    // Trimming also drops a carriage return, so "12\r\n" yields "12".
    if (*c == '\n') return trim(line);
    line += *c;
  }
  if (reader.Failed()) return Error("read error");
  return Error(kErrEndOfInput);
}

}  // namespace

// The reader and writer are kept as plain pointers and must outlive the prompt. The descriptor
// serves for the console check and echo control; the text itself comes from the reader.
Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
               Reader& reader, Writer& writer, int readerFd)
    : message_(std::move(message)),
      choices_(std::move(choices)),
      options_(std::move(options)),
      reader_(&reader),
      writer_(&writer),
      reader_fd_(readerFd) {}

Error Prompt::Resolve(PromptDestination destination) {
  if (choices_.empty()) return ResolveSingle(destination);
  return ResolveChoices(destination);
}

// Reads the current value, so the destination must have passed CheckDestination. A message "Count"
// with the value 5 gives "Count (5)"; a bool that is true gives "[Y/n]", the capital marking the
// default.
std::string Prompt::SingleQuestion(const PromptDestination& destination) const {
  if (options_.HideDefault) return message_;
  if (IsBoolDestination(destination)) {
    if (options_.Required) return message_ + " [y/n]";
    return message_ + (CurrentBool(destination) ? " [Y/n]" : " [y/N]");
  }
  if (options_.Required) return message_;
  std::string current = std::visit([](auto* p) { return DefaultText(p); }, destination);
  return message_ + " (" + current + ")";
}

Error Prompt::ResolveSingle(const PromptDestination& destination) {
  if (Error check = CheckDestination(destination); !check.ok()) {
    return Error(Format("%s (%v)", message_, check.message()));
  }
  const std::string question = SingleQuestion(destination);
  while (true) {
    auto answer = ReadAnswer(question);
    if (!answer.ok()) {
      return Error(SdkT("Could not read from input: ") + answer.error().message());
    }
    Error bad;
    if (!answer->empty()) {
      // The validator sees the trimmed text before conversion, and conversion is skipped if it
      // objects.
      if (options_.ValidateFunc) bad = options_.ValidateFunc(*answer);
      if (bad.ok()) {
        bad = std::visit([&](auto* p) { return ConvertInto(*answer, p); }, destination);
      }
    } else if (options_.Required) {
      bad = Error(kErrInputEmpty);
    }
    // An empty answer that is not required leaves `bad` without an error, so this succeeds with
    // the value untouched.
    if (bad.ok()) return Error();
    if (options_.NoLoop) return bad;
    *writer_ << FailureColor(ComplaintFor(bad)) << '\n';
  }
}

Error Prompt::ResolveChoices(const PromptDestination& destination) {
  auto* const* text = std::get_if<std::string*>(&destination);
  // Choices are stored as text, so even a std::any holding a string is refused here.
  if (text == nullptr) {
    return Error(Format("%s (unsupported destination type: %s)", message_,
                        DestinationTypeName(destination)));
  }
  std::string* chosen = *text;
  if (chosen == nullptr) return Error(Format("%s (%v)", message_, "invalid destination: nil"));

  std::string question = message_;
  for (size_t i = 0; i < choices_.size(); ++i) {
    question += Format("\n%d. %s", i + 1, choices_[i]);
  }
  question += SdkT("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    // Zero stands for "not among the choices", since shown numbers start at 1. With choices a, b,
    // c and the value "b" the question ends in " (2)"; with the value "x" it ends in " ()". Among
    // equal choices the last one's number is shown.
    size_t current = 0;
    for (size_t i = 0; i < choices_.size(); ++i) {
      if (choices_[i] == *chosen) current = i + 1;
    }
    question += current == 0 ? std::string(" ()") : Format(" (%d)", current);
  }

  // Signed, so that a negative answer compares as negative: with three choices, "-1", "0" and "4"
  // are all out of range.
  const int64_t count = static_cast<int64_t>(choices_.size());
  while (true) {
    auto answer = ReadAnswer(question);
    if (!answer.ok()) {
      return Error(SdkT("Could not read from input: ") + answer.error().message());
    }
    Error bad;
    if (!answer->empty()) {
      auto number = parseSigned(*answer);
      if (!number) {
        bad = Error(kErrInputNotNumber);
      } else if (*number < 1 || *number > count) {
        bad = Error(kErrInputOutOfRange);
      } else {
        *chosen = choices_[static_cast<size_t>(*number - 1)];
      }
    } else if (options_.Required) {
      bad = Error(kErrInputEmpty);
    }
    if (bad.ok()) return Error();
    // The caller gets the specific error, whereas the retry below prints the same range sentence
    // for every kind of bad answer.
    if (options_.NoLoop) return bad;
    *writer_ << FailureColor(SdkT("Please enter a number between 1 to {{.Count}}.",
                                  {{"Count", FormatArg(count)}}))
             << '\n';
  }
}

Result<std::string> Prompt::ReadAnswer(const std::string& question) {
  *writer_ << question << PromptColor(">") << ' ';
  // Without the flush the question could sit in a buffer while the read waits.
  writer_->Flush();
  const bool console = IsConsole(reader_fd_);
  if (options_.HideInput) {
    // The lambda limits the lifetime of EchoOff: echo is restored as soon as the line is read,
    // before the line feed below is written.
    Result<std::string> line = [&] {
      if (!console) return ReadLine(*reader_);
      EchoOff echo_off(reader_fd_);
      return ReadLine(*reader_);
    }();
    // The typed line feed was not echoed (or came from a file): end the question's line.
    *writer_ << '\n';
    writer_->Flush();
    return line;
  }
  auto line = ReadLine(*reader_);
  // A failed read has no line to show, so the error is passed on without output.
  if (line.ok() && !console) {
    // Nobody saw the answer being typed; show it so the transcript reads as a dialogue.
    *writer_ << *line << '\n';
    writer_->Flush();
  }
  return line;
}

}  // namespace vaultry::terminal
