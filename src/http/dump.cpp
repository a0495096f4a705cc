/*
 * Builds the trace text of a request or response: start line and headers first, then the body with
 * secrets masked and control characters escaped. MaskBody picks a form, multipart or JSON masker
 * from the Content-Type, and all three ask IsSecretFieldName which names count. The maskers scan
 * the text rather than parse it as a whole, so truncated input still gets through and unmasked
 * text keeps its spelling. Reading a body uses it up, so the dump functions put a new reader over
 * the unmasked bytes in its place.
 */
#include "http/dump.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/control_text.h"
#include "base/format.h"
#include "base/gunzip.h"
#include "base/json.h"

namespace vaultry::http {
namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index just past the string literal that starts at `begin` (a double quote), or the
// end of the text when it is not closed.
size_t SkipString(std::string_view text, size_t begin) {
  for (size_t i = begin + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped character, so an escaped quote does not end the literal: for "a\"b"
      // the result is 6, not 4.
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// Index just past the JSON value that starts at `begin`; tolerant of malformed text.
size_t SkipValue(std::string_view text, size_t begin) {
  if (begin >= text.size()) return begin;
  char first = text[begin];
  if (first == '"') return SkipString(text, begin);
  if (first == '{' || first == '[') {
    // One counter serves both bracket kinds. For {"a": [1, "}"]} it goes 1, 2, 1, 0; the brace
    // inside the string is not counted because SkipString jumps over it.
    int depth = 0;
    for (size_t i = begin; i < text.size();) {
      char c = text[i];
      if (c == '"') {
        i = SkipString(text, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return text.size();
  }
  // A number, true, false or null ends before a comma, closing bracket or blank, which stays in
  // the text for the caller to copy.
  size_t i = begin;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
         !IsJSONSpace(text[i])) {
    ++i;
  }
  return i;
}

// The text of a JSON string literal (quotes included in `literal`).
std::string DecodeKey(std::string_view literal) {
  if (literal.find('\\') == std::string_view::npos || literal.size() < 2) {
    return std::string(literal.substr(1, literal.size() >= 2 ? literal.size() - 2 : 0));
  }
  Result<Json> parsed = ParseJSON(literal);
  if (parsed.ok() && parsed->is_string()) return parsed->get<std::string>();
  return std::string(literal.substr(1, literal.size() - 2));
}

void AppendHeaders(std::string& out, const Header& header) {
  for (const auto& [name, values] : header) {
    // The map keeps names as stored, so the canonical form is compared: "authorization" is masked
    // too, while the name is printed in its own spelling.
    bool secret = CanonicalHeaderKey(name) == "Authorization";
    for (const std::string& value : values) {
      out += EscapeControls(name);
      out += ": ";
      out += secret ? kMask : EscapeControls(value);
      out += "\r\n";
    }
  }
}

bool IsGzipEncoded(const Header& header) {
  for (const std::string& value : HeaderValues(header, "Content-Encoding")) {
    if (AsciiLower(value) == "gzip") return true;
  }
  return false;
}

// Masks whole parts named like a secret-bearing field, and secret-bearing members of
// the other parts.
std::string MaskMultipartSecrets(std::string_view body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  std::string out;
  size_t at = 0;
  while (at < body.size()) {
    size_t next = body.find(delimiter, at);
    std::string_view part = body.substr(at, next == std::string_view::npos ? next : next - at);
    size_t headers_end = part.find("\r\n\r\n");
    // Text without a blank line has no headers to split off, such as the empty piece before the
    // first delimiter or the "--" after the last. It is copied as it stands.
    if (headers_end == std::string_view::npos) {
      out += part;
    } else {
      std::string_view headers = part.substr(0, headers_end + 4);
      std::string_view content = part.substr(headers_end + 4);
      std::string_view name;
      if (size_t start = headers.find("name=\""); start != std::string_view::npos) {
        // Skips the six characters of name=" itself. Without a closing quote the length becomes
        // huge and substr cuts it to the end of the headers.
        start += 6;
        name = headers.substr(start, headers.find('"', start) - start);
      }
      out += headers;
      if (IsSecretFieldName(name)) {
        // Keep the line break that belongs to the next delimiter.
        bool crlf = content.size() >= 2 && content.substr(content.size() - 2) == "\r\n";
        out += kMask;
        if (crlf) out += "\r\n";
      } else {
        out += MaskJSONSecrets(content);
      }
    }
    if (next == std::string_view::npos) break;
    out += delimiter;
    at = next + delimiter.size();
  }
  return out;
}

std::string MaskBody(const Header& header, std::string_view body) {
  std::string content_type = HeaderGet(header, "Content-Type");
  const std::string lower = AsciiLower(content_type);
  if (lower.find("application/x-www-form-urlencoded") != std::string::npos) {
    return MaskFormSecrets(body);
  }
  if (size_t boundary = lower.find("boundary=");
      lower.find("multipart/") != std::string::npos && boundary != std::string::npos) {
    // The position found in the lowered copy is applied to the original, because a boundary is
    // case-sensitive and must match the body exactly. A value of "XB"; charset=utf-8 is cut at the
    // semicolon, then loses its quotes and gives XB.
    std::string value = content_type.substr(boundary + 9);
    if (size_t end = value.find(';'); end != std::string::npos) value.resize(end);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // An empty boundary would make the delimiter a bare "--", which could match anywhere, so such
    // a body goes to the JSON masker instead.
    if (!value.empty()) return MaskMultipartSecrets(body, value);
  }
  return MaskJSONSecrets(body);
}

}  // namespace

bool IsSecretFieldName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "payload", "password",     "api_key",       "apikey",       "secret_data",
      "token",   "access_token", "refresh_token", "client_secret"};
  // The listed names and suffixes are lower case, so the name is lowered first. API_KEY matches
  // the list and db_password a suffix, but token_type matches neither.
  const std::string lower = AsciiLower(name);
  return std::find(kNames.begin(), kNames.end(), lower) != kNames.end() ||
         EndsWith(lower, "_password") || EndsWith(lower, "_token") || EndsWith(lower, "_secret");
}

std::string MaskJSONSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    size_t end = SkipString(text, i);
    std::string_view literal = text.substr(i, end - i);
    out += literal;
    i = end;
    size_t colon = i;
    while (colon < text.size() && IsJSONSpace(text[colon])) ++colon;
    // A string with no colon after it is a value, not a key, and stays. This test also precedes
    // DecodeKey so that an unclosed literal, which runs to the end of the text, never reaches it.
    if (colon >= text.size() || text[colon] != ':' || !IsSecretFieldName(DecodeKey(literal))) {
      continue;
    }
    size_t value = colon + 1;
    while (value < text.size() && IsJSONSpace(text[value])) ++value;
    // Copies the colon and the blanks around it, so only the value changes: "API_KEY" : 42 keeps
    // both spaces. The mask is quoted whatever type the value had.
    out += text.substr(i, value - i);
    out += '"';
    out += kMask;
    out += '"';
    // Jumps over the whole value, nested objects and arrays included, so nothing inside a secret
    // is copied.
    i = SkipValue(text, value);
  }
  return out;
}

std::string MaskFormSecrets(std::string_view text) {
  std::string out;
  size_t begin = 0;
  // After a trailing '&', begin equals the size; the last pair is then empty and the loop ends at
  // the break below.
  while (begin <= text.size()) {
    size_t amp = text.find('&', begin);
    std::string_view pair =
        text.substr(begin, amp == std::string_view::npos ? std::string_view::npos : amp - begin);
    size_t eq = pair.find('=');
    // The name is decoded before the comparison, so api%5Fkey counts as api_key. Without '=', the
    // whole pair is taken as the name and copied, having no value to mask.
    Result<std::string> name = QueryUnescape(pair.substr(0, eq));
    if (eq != std::string_view::npos && name.ok() && IsSecretFieldName(*name)) {
      out += pair.substr(0, eq + 1);
      out += QueryEscape(kMask);
    } else {
      out += pair;
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    begin = amp + 1;
  }
  return out;
}

Result<std::string> DumpRequest(Request& request, bool with_body) {
  std::string out = request.method + " " + request.url.RequestURI() + " HTTP/1.1\r\n";
  out += "Host: " + request.url.host + "\r\n";
  AppendHeaders(out, request.header);
  std::string body;
  // The body is read even when it will not be shown, because its size is needed for the
  // Content-Length line.
  if (request.body) {
    Result<std::string> read = ReadAll(*request.body);
    if (!read.ok()) return read.error();
    body = std::move(*read);
    // The body is not moved here, since it is still measured and masked below.
    request.body = NewStringReader(body);
    if (HeaderValues(request.header, "Content-Length").empty()) {
      out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
  }
  out += "\r\n";
  if (!with_body) return out;
  if (!body.empty() && IsGzipEncoded(request.header)) {
    // Shown as it was before compression, so that its secrets are masked like any
    // other body's; a stream that does not decompress is not shown at all.
    Result<std::string> plain = Gunzip(body);
    if (!plain.ok()) {
      return out + Format(kUnreadableGzipNote, static_cast<uint64_t>(body.size()),
                          plain.error().message());
    }
    out += EscapeControls(MaskBody(request.header, *plain));
    // Puts the note on a line of its own when the body does not end with a line feed.
    if (out.back() != '\n') out += '\n';
    return out + Format(kGzipNote, static_cast<uint64_t>(body.size()));
  }
  // Masking must come before escaping: an escaped CR would hide the blank line that
  // MaskMultipartSecrets looks for.
  out += EscapeControls(MaskBody(request.header, body));
  return out;
}

Result<std::string> DumpResponse(Response& response, bool with_body) {
  std::string out = EscapeControls(response.proto + " " + response.status) + "\r\n";
  AppendHeaders(out, response.header);
  out += "\r\n";
  if (with_body && response.body) {
    Result<std::string> read = ReadAll(*response.body);
    if (!read.ok()) return read.error();
    out += EscapeControls(MaskBody(response.header, *read));
    // Moved only after the masked text has been made from it. Without with_body the response body
    // is not read at all.
    response.body = NewStringReader(std::move(*read));
  }
  return out;
}

}  // namespace vaultry::http
