#include "terminal/table.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "terminal/color.h"
#include "terminal/display_width.h"

namespace vaultry::terminal {
namespace {

std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = cell.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(cell.substr(start));
      return lines;
    }
    lines.push_back(cell.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

PrintableTable::PrintableTable(Writer& writer, std::vector<std::string> headers)
    : writer_(&writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) {
  if (cells.empty()) return;
  // A row of one-line cells, the common case, is kept as it is.
  if (std::none_of(cells.begin(), cells.end(),
                   [](const std::string& cell) { return cell.find('\n') != std::string::npos; })) {
    rows_.push_back(std::move(cells));
    return;
  }
  std::vector<std::vector<std::string>> split;
  size_t height = 0;
  for (const auto& cell : cells) {
    split.push_back(SplitLines(cell));
    height = std::max(height, split.back().size());
  }
  for (size_t k = 0; k < height; ++k) {
    std::vector<std::string> row;
    row.reserve(split.size());
    for (const auto& lines : split) row.push_back(k < lines.size() ? lines[k] : std::string());
    rows_.push_back(std::move(row));
  }
}

void PrintableTable::Print() {
  auto widen = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i) {
      maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(cells[i]));
    }
  };
  for (const auto& row : rows_) widen(row);
  widen(headers_);

  if (!headerPrinted_) {
    PrintRow(headers_, true);
    headerPrinted_ = true;
  }
  for (const auto& row : rows_) PrintRow(row, false);
  rows_.clear();
}

void PrintableTable::PrintRow(const std::vector<std::string>& cells, bool header) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string& cell = cells[i];
    if (header) {
      line += HeaderColor(cell);
    } else if (i == 0) {
      line += TableContentHeaderColor(cell);
    } else {
      line += cell;
    }
    if (i + 1 < headers_.size()) {
      size_t width = DisplayWidth(cell);
      if (width < maxSizes_[i]) line.append(maxSizes_[i] - width, ' ');
    }
    line += "   ";
  }
  line += '\n';
  *writer_ << line;
}

std::string ShowControlCharacters(std::string_view text, bool keep_line_feeds) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char byte = static_cast<unsigned char>(text.front());
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    const size_t length = DecodeUTF8(text, &cp);
    if (length == 0) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      text.remove_prefix(1);
      continue;
    }
    if (cp == '\n' && keep_line_feeds) {
      out += '\n';
    } else if (cp == '\n' || cp == '\r' || cp == '\t') {
      out += cp == '\n' ? "\\n" : cp == '\r' ? "\\r" : "\\t";
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::unique_ptr<Table> NewTable(Writer& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace vaultry::terminal
