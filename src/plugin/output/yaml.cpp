#include "plugin/output/yaml.h"

#include <array>
#include <cmath>
#include <string>

#include "base/ascii.h"
#include "base/json.h"
#include "base/utf8.h"

namespace vaultry::plugin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Words some reader resolves to null or a boolean (YAML 1.1 knows y/n, yes/no, on/off;
// readers differ on case, so all cases are treated alike), and the merge and value keys.
bool IsReservedWord(std::string_view text) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "~", "null", "y", "n", "yes", "no", "true", "false", "on", "off", "<<", "=", "nan", "inf"};
  for (std::string_view word : kWords) {
    if (EqualsIgnoringAsciiCase(text, word)) return true;
  }
  return false;
}

// Could a reader take the text for a number, an infinity, a date or a time? Every such
// form, in YAML 1.1 and 1.2 alike, starts with a digit, a sign or a dot ("+.inf", "+.",
// "-1:30", ".5"), so every text that starts with one is treated as one.
bool StartsLikeNumber(std::string_view text) {
  return IsDigit(text.front()) || text.front() == '+' || text.front() == '-' || text.front() == '.';
}

// Readers take a key that runs longer than this, up to its ":", for no key at all.
constexpr size_t kMaxImplicitKeyLength = 1024;

void AppendEscapedChar(std::string& out, char32_t cp) {
  static const char kHex[] = "0123456789ABCDEF";
  switch (cp) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case 0:
      out += "\\0";
      return;
    default:
      break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    out += "\\x";
    out += kHex[cp >> 4];
    out += kHex[cp & 0xF];
    return;
  }
  // Line and paragraph separators, the next-line character and the byte order mark are
  // breaks or ignored in some readers; escaped they survive everywhere.
  if (cp == 0x85 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || (cp >= 0x80 && cp < 0xA0)) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    return;
  }
  // Everything else as its UTF-8 bytes.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    char32_t cp = 0;
    size_t length = DecodeUTF8(text, &cp);
    if (length == 0) {
      // Not UTF-8: the replacement character, as the JSON writer does.
      cp = 0xFFFD;
      length = 1;
    }
    AppendEscapedChar(out, cp);
    text.remove_prefix(length);
  }
  out += '"';
}

void AppendText(std::string& out, std::string_view text) {
  if (YAMLNeedsQuotes(text)) {
    AppendQuoted(out, text);
  } else {
    out += text;
  }
}

void AppendNumber(std::string& out, const JsonNode& value) {
  if (value.type() == JsonType::kInteger) {
    out += std::to_string(value.integer());
    return;
  }
  if (value.type() == JsonType::kUnsigned) {
    out += std::to_string(value.unsigned_integer());
    return;
  }
  const double d = value.number();
  if (std::isnan(d)) {
    out += ".nan";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-.inf" : ".inf";
    return;
  }
  std::string text = FormatJSONNumber(d);
  const size_t e = text.find('e');
  if (e != std::string::npos && text.find('.') == std::string::npos) text.insert(e, ".0");
  out += text;
}

void AppendScalar(std::string& out, const JsonNode& value) {
  switch (value.type()) {
    case JsonType::kFalse:
      out += "false";
      break;
    case JsonType::kTrue:
      out += "true";
      break;
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      AppendNumber(out, value);
      break;
    case JsonType::kString:
      AppendText(out, value.string());
      break;
    case JsonType::kObject:
      out += "{}";
      break;
    case JsonType::kArray:
      out += "[]";
      break;
    case JsonType::kNull:
      out += "null";
      break;
  }
}

bool IsBlock(const JsonNode& value) { return value.size() != 0; }

void AppendIndent(std::string& out, size_t indent) { out.append(indent, ' '); }

// Writes a non-empty collection whose first line continues the current one (after "- ",
// or at the start of the document); later lines are indented by `indent`.
void AppendBlock(std::string& out, const JsonNode& value, size_t indent);

// The value after "key:" or "-": a scalar on the same line, a block on the next lines.
void AppendMemberValue(std::string& out, const JsonNode& value, size_t indent, bool in_sequence) {
  if (!IsBlock(value)) {
    out += ' ';
    AppendScalar(out, value);
    out += '\n';
    return;
  }
  if (in_sequence) {
    // "- " then the block inline: "- a: 1" / "- - 1".
    out += ' ';
    AppendBlock(out, value, indent + 2);
    return;
  }
  out += '\n';
  AppendIndent(out, indent + 2);
  AppendBlock(out, value, indent + 2);
}

void AppendBlock(std::string& out, const JsonNode& value, size_t indent) {
  bool first = true;
  if (value.is_object()) {
    for (const JsonNode& member : value.children()) {
      if (!first) AppendIndent(out, indent);
      first = false;
      const size_t key_start = out.size();
      AppendText(out, member.key());
      if (out.size() - key_start > kMaxImplicitKeyLength) {
        // The explicit form, "? key" and ": value" on the next line, has no such limit.
        out.insert(key_start, "? ");
        out += '\n';
        AppendIndent(out, indent);
      }
      out += ':';
      AppendMemberValue(out, member, indent, false);
    }
    return;
  }
  for (const JsonNode& element : value.children()) {
    if (!first) AppendIndent(out, indent);
    first = false;
    out += '-';
    AppendMemberValue(out, element, indent, true);
  }
}

}  // namespace

bool YAMLNeedsQuotes(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return true;
  // Indicators that start something else than a plain text in some context.
  static constexpr std::string_view kLeadingIndicators = "-?:,[]{}#&*!|>'\"%@`.~=<";
  if (kLeadingIndicators.find(text.front()) != std::string_view::npos) return true;
  if (IsReservedWord(text) || StartsLikeNumber(text)) return true;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters, line breaks, tabs and everything outside ASCII.
    if (u < 0x20 || u >= 0x7F) return true;
    // ": " and " #" end a plain text, flow indicators end it inside flow collections;
    // quoting every text holding one is simpler and always right.
    if (c == ':' || c == '#' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' ||
        c == '"' || c == '\\') {
      return true;
    }
  }
  return false;
}

std::string WriteYAML(const JsonNode& value) {
  std::string out;
  if (IsBlock(value)) {
    AppendBlock(out, value, 0);
  } else {
    AppendScalar(out, value);
    out += '\n';
  }
  return out;
}

}  // namespace vaultry::plugin
