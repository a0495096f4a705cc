/*
 * Writes JSON values as text and parses text back into values. Both WriteJSON overloads run the
 * same recursive WriteValue, which leaves brackets, commas and indentation to JSONContainerWriter,
 * numbers to FormatJSONNumber and strings to AppendJSONString, all appending to one output string.
 * ParseJSON goes the other way through a JsonTree that is then converted.
 */
#include "base/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/json_parser.h"
#include "base/json_tree.h"
#include "base/utf8.h"

namespace vaultry {
namespace {

// The bytes a JSON string may hold as they are: printable ASCII but the quote and the
// backslash, and where HTML is escaped, but <, > and & too.
constexpr std::array<bool, 256> PlainBytes(bool escape_html) {
  // All entries start false and the loop stops before 0x7f, so DEL and every byte from 0x80 on
  // take the slower path in AppendJSONString.
  std::array<bool, 256> plain{};
  for (unsigned c = 0x20; c < 0x7f; ++c) {
    plain[c] = c != '"' && c != '\\' && !(escape_html && (c == '<' || c == '>' || c == '&'));
  }
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes(false), kPlainInHTML = PlainBytes(true);

template <typename J>
void WriteValue(std::string& out, const J& v, const JSONWriteOptions& opt, int depth);

// One template serves Json and OrderedJson, whose objects differ only in member order. `depth`
// counts the enclosing containers and affects indentation alone; each level of nesting costs a
// stack frame.
template <typename J>
void WriteValue(std::string& out, const J& v, const JSONWriteOptions& opt, int depth) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      out += "null";
      return;
    case value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case value_t::number_integer:
      out += std::to_string(v.template get<int64_t>());
      return;
    case value_t::number_unsigned:
      out += std::to_string(v.template get<uint64_t>());
      return;
    case value_t::number_float:
      out += FormatJSONNumber(v.template get<double>());
      return;
    case value_t::string:
      AppendJSONString(out, v.template get_ref<const std::string&>(), opt);
      return;
    // Binary values have no JSON form and become null, which keeps the output parsable.
    case value_t::binary:
      out += "null";
      return;
    case value_t::array: {
      // The closing bracket comes from the destructor of `container` when this block is left,
      // after the last element has been written.
      JSONContainerWriter container(out, false, v.empty(), opt, depth);
      for (const auto& e : v) {
        container.Next();
        WriteValue(out, e, opt, depth + 1);
      }
      return;
    }
    case value_t::object: {
      JSONContainerWriter container(out, true, v.empty(), opt, depth);
      for (auto it = v.begin(); it != v.end(); ++it) {
        container.Next(it.key());
        WriteValue(out, it.value(), opt, depth + 1);
      }
      return;
    }
  }
}

}  // namespace

// Keeps references to the output and the options, so both must outlive the writer.
JSONContainerWriter::JSONContainerWriter(std::string& out, bool object, bool empty,
                                         const JSONWriteOptions& options, int depth)
    : out_(out), options_(options), depth_(depth), object_(object), empty_(empty) {
  out_ += object_ ? '{' : '[';
}

// The closing bracket stands one level left of the elements: with an indent of two blanks, an
// array holding 1 at depth 0 becomes "[", a line "  1", then "]" on its own line.
JSONContainerWriter::~JSONContainerWriter() {
  if (!empty_ && !options_.indent.empty()) NewLine(depth_);
  out_ += object_ ? '}' : ']';
}

// The comma goes before every element but the first, so none trails after the last. For arrays
// `key` is ignored.
void JSONContainerWriter::Next(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  if (!options_.indent.empty()) NewLine(depth_ + 1);
  if (object_) {
    AppendJSONString(out_, key, options_);
    out_ += options_.indent.empty() ? ":" : ": ";
  }
}

void JSONContainerWriter::NewLine(int depth) {
  out_ += '\n';
  for (int i = 0; i < depth; ++i) out_ += options_.indent;
}

std::string FormatJSONNumber(double value) {
  if (std::isnan(value) || std::isinf(value)) return "null";
  // Negative zero compares equal to 0 and is written as "0" as well.
  if (value == 0) return "0";
  char buf[64];
  double a = std::fabs(value);
  if (a < 1e-6 || a >= 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1e-07" -> "1e-7": a two-digit negative exponent loses its leading zero.
    size_t n = s.size();
    // Only this pattern needs the cut: "1e-10" has no zero there, "1e-100" has no 'e' four places
    // from the end, and positive exponents start at 21.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
      s.erase(n - 2, 1);
    }
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

void AppendJSONString(std::string& out, std::string_view text, const JSONWriteOptions& options) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool escape_html = options.escape_html;
  const bool escape_controls = options.escape_terminal_controls;
  auto append_escape = [&out](unsigned c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  };
  out += '"';
  // Plain ASCII that needs no escape is copied in runs, not a character at a time.
  const std::array<bool, 256>& plain = escape_html ? kPlainInHTML : kPlain;
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && plain[static_cast<unsigned char>(text[run])]) ++run;
    // An empty run means that the byte at `i` is not plain and has to be examined below.
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || (escape_html && (c == '<' || c == '>' || c == '&')) ||
              (escape_controls && c == 0x7f)) {
            append_escape(c);
          } else {
            // DEL is the one byte that gets here, when terminal controls are not escaped; all
            // other ASCII was either plain or matched above.
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t cp;
    size_t len = DecodeUTF8(text.substr(i), &cp);
    // Each undecodable byte gets its own replacement escape, and decoding starts again at the byte
    // after it.
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // Escaped whatever the options say: JSON allows these two separators in strings, but older
    // JavaScript treats them as line ends.
    if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (escape_controls && cp < 0xa0) {
      append_escape(static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

std::string WriteJSON(const Json& value, const JSONWriteOptions& options) {
  std::string out;
  WriteValue(out, value, options, 0);
  return out;
}

std::string WriteJSON(const OrderedJson& value, const JSONWriteOptions& options) {
  std::string out;
  WriteValue(out, value, options, 0);
  return out;
}

Result<Json> ParseJSON(std::string_view text, size_t max_depth) {
  // One parser decides for every reader of JSON: the compact tree, converted.
  Result<JsonTree> tree = ParseJsonTree(std::string(text), max_depth);
  if (!tree.ok()) return tree.error();
  // The tree ends with this call; the returned Json owns its strings and does not depend on it.
  return ToJson(tree->root());
}

}  // namespace vaultry
