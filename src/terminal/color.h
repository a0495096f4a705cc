// Colour on the terminal: the six colour functions, the process-wide colour switch and
// the rule that sets it, and the pattern of the sequences the colour functions write.
//
// The switch is decided once at start-up (see InitTerminal in streams.h) before anything
// reads it; afterwards it is only read, so the functions are safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vaultry::terminal {

// Looks up one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment, for start-up.
std::optional<std::string> ProcessEnv(const std::string& name);

// The colour rule: the value of TARVEX_COLOR, or of CORVELLE_COLOR when the first is unset
// or empty. Exactly "false" switches colour off, exactly "true" on; any other value (case
// matters: "TRUE", "1", "yes" count as unset) leaves the choice to the terminal: no colour
// when NO_COLOR is set and not empty or TERM is "dumb", otherwise colour exactly when
// standard output is a console (`isTerminal`).
bool DecideColors(const EnvLookup& env, bool isTerminal);

// The process-wide decision. Colour is off until it is set.
bool ColorsEnabled();
void SetColorsEnabled(bool enabled);

// Each wraps the text in an SGR sequence ("\x1b[<codes>m" ... "\x1b[0m") when colour is
// on, and returns it unchanged when it is off.
std::string HeaderColor(std::string_view text);              // 1: bold
std::string FailureColor(std::string_view text);             // 31;1: bold red
std::string SuccessColor(std::string_view text);             // 32;1: bold green
std::string PromptColor(std::string_view text);              // 36;1: bold cyan
std::string TableContentHeaderColor(std::string_view text);  // 36;1: bold cyan
std::string WarningColor(std::string_view text);             // 35;1: bold magenta

// Removes every colour sequence: an escape byte, "[", optionally one or two codes of one
// or two digits joined by ";", then one of "m", "|" or "K" (the pattern
// \x1B\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]).
std::string Decolorize(std::string_view text);

}  // namespace vaultry::terminal
