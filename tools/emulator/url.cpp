/*
 * Takes request targets, paths and form bodies apart and decodes their percent escapes, without
 * any shared state. Splitting comes before decoding, so an escaped "&", "=" or "/" stays inside
 * its value or segment. For the same reason TargetPath leaves its result encoded.
 */
#include "emulator/url.h"

namespace vaultry::emulator {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie within the text, so a final "%4" is copied as it is. "%41" gives 4 * 16
    // + 1 = 65, "A". Decoded characters are not looked at again: "%2541" becomes "%41".
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::multimap<std::string, std::string> ParseForm(std::string_view text) {
  std::multimap<std::string, std::string> form;
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view pair = text.substr(start, amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
      form.emplace(PercentDecode(name, true), PercentDecode(value, true));
    }
    start = amp + 1;
  }
  return form;
}

std::vector<std::string> PathSegments(std::string_view path) {
  std::vector<std::string> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t start = 0;
  // The "<=" allows one more round after a final "/", which adds the empty last segment; an empty
  // path gives one empty segment.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    segments.push_back(PercentDecode(path.substr(start, slash - start), false));
    start = slash + 1;
  }
  return segments;
}

std::string TargetPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  if (size_t scheme = target.find("://");
      scheme != std::string_view::npos && target.find('/') == scheme + 1) {
    size_t path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? "/" : target.substr(path);
  }
  std::string path;
  path.reserve(target.size());
  for (char c : target) {
    if (c != '/' || path.empty() || path.back() != '/') path += c;
  }
  return path;
}

// The view points into the caller's text and is valid only as long as that is.
std::string_view TargetQuery(std::string_view target) {
  size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

}  // namespace vaultry::emulator
