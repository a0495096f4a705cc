#include "terminal/color.h"

#include <atomic>
#include <cstdlib>

namespace vaultry::terminal {
namespace {

// Written once at start-up; atomic only so that tests flipping it stay well-defined.
std::atomic<bool> colorsEnabled{false};

std::string colorize(std::string_view codes, std::string_view text) {
  if (!ColorsEnabled()) return std::string(text);
  std::string out;
  out.reserve(text.size() + codes.size() + 7);
  out += "\x1b[";
  out += codes;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTerminator(char c) { return c == 'm' || c == '|' || c == 'K'; }

// Length of the colour sequence at the start of `text`, 0 when there is none. The codes
// are digits and ";" and the terminator is never one of them, so at most one way of
// reading the optional parts can end on a terminator: trying them in turn is exact.
size_t ColorSequenceLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') return 0;
  auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
  size_t p = 2;
  if (IsTerminator(at(p))) return p + 1;
  for (size_t first = 1; first <= 2 && IsDigit(at(p + first - 1)); ++first) {
    size_t q = p + first;
    if (IsTerminator(at(q))) return q + 1;
    if (at(q) != ';') continue;
    for (size_t second = 1; second <= 2 && IsDigit(at(q + second)); ++second) {
      if (IsTerminator(at(q + 1 + second))) return q + 2 + second;
    }
  }
  return 0;
}

}  // namespace

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool DecideColors(const EnvLookup& env, bool isTerminal) {
  std::string value = env("TARVEX_COLOR").value_or("");
  if (value.empty()) value = env("CORVELLE_COLOR").value_or("");
  if (value == "false") return false;
  if (value == "true") return true;
  // The conventions most programs follow when nothing more specific says otherwise.
  if (!env("NO_COLOR").value_or("").empty()) return false;
  if (env("TERM").value_or("") == "dumb") return false;
  return isTerminal;
}

bool ColorsEnabled() { return colorsEnabled.load(std::memory_order_relaxed); }
void SetColorsEnabled(bool enabled) { colorsEnabled.store(enabled, std::memory_order_relaxed); }

std::string HeaderColor(std::string_view text) { return colorize("1", text); }
std::string FailureColor(std::string_view text) { return colorize("31;1", text); }
std::string SuccessColor(std::string_view text) { return colorize("32;1", text); }
std::string PromptColor(std::string_view text) { return colorize("36;1", text); }
std::string TableContentHeaderColor(std::string_view text) { return colorize("36;1", text); }
std::string WarningColor(std::string_view text) { return colorize("35;1", text); }

std::string Decolorize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t esc = text.find('\x1b', i);
    if (esc == std::string_view::npos) break;
    out.append(text.substr(i, esc - i));
    size_t len = ColorSequenceLength(text.substr(esc));
    if (len == 0) {
      out += '\x1b';
      i = esc + 1;
    } else {
      i = esc + len;
    }
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

}  // namespace vaultry::terminal
