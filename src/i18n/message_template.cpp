/*
 * Fills message templates in one pass from left to right: plain text is copied, and each action
 * between braces is trimmed, checked to be a single field name and replaced by its value.
 * Filled-in values are not scanned again, so braces inside a value stay as they are. The first
 * malformed action ends the pass with an error, and the text built so far is dropped.
 */
#include "i18n/message_template.h"

#include <algorithm>

#include "base/format.h"

namespace vaultry::i18n {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool IsNameStart(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// ".NAME" -> NAME; empty when the action is anything else.
std::string_view FieldName(std::string_view action) {
  if (action.size() < 2 || action[0] != '.' || !IsNameStart(action[1])) return {};
  auto name = action.substr(1);
  return std::all_of(name.begin(), name.end(), IsNameChar) ? name : std::string_view();
}

// Lines count from 1: in "x\n{{Count}}" one line break precedes the action, which gives 2.
int LineOf(std::string_view text, size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
}

}  // namespace

Result<std::string> ExecuteTemplate(std::string_view text, const Values& values) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find("{{", pos);
    // Without another "{{" the count is npos - pos, which substr cuts to the rest of the text.
    out.append(text.substr(pos, open - pos));
    if (open == std::string_view::npos) return out;
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return Error(Format("template: %s:%d: unclosed action", text, LineOf(text, open)));
    }
    auto action = Trim(text.substr(open + 2, close - open - 2));
    auto name = FieldName(action);
    if (name.empty()) {
      return Error(
          Format("template: %s:%d: unexpected %q in action", text, LineOf(text, open), action));
    }
    auto it = values.find(name);
    out += it == values.end() ? std::string("<no value>") : FormatValue(it->second);
    pos = close + 2;
  }
}

}  // namespace vaultry::i18n
