// One question to the user, asked again after a bad answer unless told not to.
//
// A prompt writes its question and complaints to `Writer` and reads the answer from
// `Reader`, one line at a time. Hidden input (passwords) from a console switches the
// console's echo off while reading; an interrupt or termination signal in that time
// restores the echo and ends the process with status 2 through vaultry::Exit.
//
// Not thread-safe; a prompt belongs to the code that made it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/reader.h"
#include "base/writer.h"

namespace vaultry::terminal {

// Checks a non-empty answer before it is converted; a failure counts as a bad answer.
using ValidateFunc = std::function<Error(const std::string& answer)>;

struct PromptOptions {
  bool Required = false;     // an empty answer is not accepted
  bool HideInput = false;    // typed without echo
  bool HideDefault = false;  // the current value is not shown in the question
  bool NoLoop = false;       // a bad answer ends the prompt instead of asking again
  ::vaultry::terminal::ValidateFunc ValidateFunc;  // may be empty
};

// The texts of the errors a prompt returns for bad answers.
inline constexpr const char* kErrInputEmpty = "input is empty";
inline constexpr const char* kErrInputNotNumber = "input is not a number";
inline constexpr const char* kErrInputNotFloat = "input is not a floating point number";
inline constexpr const char* kErrInputNotBool = "input must be 'y', 'n', 'yes' or 'no'";
inline constexpr const char* kErrInputOutOfRange = "input is out of range";
// The text of the reader's error at the end of the input.
inline constexpr const char* kErrEndOfInput = "EOF";

// Where an answer is stored. Its current value is the default. A std::any must hold one of
// the other kinds; the answer replaces it with a new value of the same type.
using PromptDestination =
    std::variant<bool*, int8_t*, int16_t*, int32_t*, long*, long long*, uint8_t*, uint16_t*,
                 uint32_t*, unsigned long*, unsigned long long*, float*, double*, std::string*,
                 std::any*>;

class Prompt {
 public:
  // `reader` and `writer` must outlive the prompt. `readerFd` is the descriptor behind
  // `reader` (-1 when there is none); it tells whether the answer comes from a console.
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
         Reader& reader, Writer& writer, int readerFd = -1);

  // Asks until an answer is accepted (or, with NoLoop, until the first bad one) and stores
  // it. A prompt with choices needs a text destination and stores the chosen text.
  // The end of the input, or any read error, ends the prompt with
  // "Could not read from input: <reason>", even where an empty answer would be accepted.
  Error Resolve(PromptDestination destination);

 private:
  Error ResolveSingle(const PromptDestination& destination);
  Error ResolveChoices(const PromptDestination& destination);
  std::string SingleQuestion(const PromptDestination& destination) const;
  Result<std::string> ReadAnswer(const std::string& question);

  std::string message_;
  std::vector<std::string> choices_;  // empty for a plain question
  PromptOptions options_;
  Reader* reader_;
  Writer* writer_;
  int reader_fd_;  // -1 when the reader is not backed by a descriptor
};

}  // namespace vaultry::terminal
