#include "base/json_scanner.h"

#include <cstring>

#include "base/json_parser.h"

namespace vaultry {
namespace {

// Reading a text the parser has accepted: only where values end needs finding.

// The blanks JSON allows between values.
bool IsSpaceBetween(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

size_t SkipBlanksAt(std::string_view text, size_t i) {
  while (i < text.size() && IsSpaceBetween(text[i])) ++i;
  return i;
}

// Just after the string whose opening quote is at `i`: at the first quote after it that
// an even number of backslashes precedes.
size_t StringEnd(std::string_view text, size_t i) {
  for (;;) {
    const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
    i = static_cast<size_t>(static_cast<const char*>(quote) - text.data());
    size_t backslashes = 0;
    while (text[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i + 1;
  }
}

// Just after the value that starts at `i`.
size_t ValueEnd(std::string_view text, size_t i) {
  if (text[i] == '"') return StringEnd(text, i);
  if (text[i] == '{' || text[i] == '[') {
    size_t depth = 0;
    for (;;) {
      const char c = text[i];
      if (c == '"') {
        i = StringEnd(text, i);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
      ++i;
    }
  }
  // A number or a literal.
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
         !IsSpaceBetween(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

std::optional<std::vector<std::string_view>> ArrayMemberElements(std::string_view text,
                                                                 std::string_view key) {
  size_t i = SkipBlanksAt(text, 0);
  if (i == text.size() || text[i] != '{') return std::nullopt;
  std::optional<std::vector<std::string_view>> found;
  for (i = SkipBlanksAt(text, i + 1); text[i] != '}';) {
    const size_t key_end = StringEnd(text, i);
    const std::string_view raw_key = text.substr(i + 1, key_end - i - 2);
    bool match = raw_key == key;
    if (!match && raw_key.find('\\') != std::string_view::npos) {
      Result<JsonTree> decoded = ParseJsonTree(std::string(text.substr(i, key_end - i)));
      match = decoded.ok() && decoded->root().string() == key;
    }
    i = SkipBlanksAt(text, SkipBlanksAt(text, key_end) + 1);  // past the colon
    // The last member of the name counts, as in a tree.
    if (match) found.reset();
    if (match && text[i] == '[') {
      found.emplace();
      for (i = SkipBlanksAt(text, i + 1); text[i] != ']';) {
        const size_t element_end = ValueEnd(text, i);
        found->push_back(text.substr(i, element_end - i));
        i = SkipBlanksAt(text, element_end);
        if (text[i] == ',') i = SkipBlanksAt(text, i + 1);
      }
      ++i;
    } else {
      i = ValueEnd(text, i);
    }
    i = SkipBlanksAt(text, i);
    if (text[i] == ',') i = SkipBlanksAt(text, i + 1);
  }
  return found;
}

}  // namespace vaultry
