#include "terminal/table.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "terminal/color.h"
#include "terminal/display_width.h"

namespace vaultry::terminal {
namespace {

// Splits a row into the lines it takes up on screen: a cell holding line feeds continues on
// the following lines, where the cells with fewer lines are empty. A row of one-line cells,
// the common case, is one line; a row of no cells is none. Holds its scratch space from one
// row to the next.
class LineSplitter {
 public:
  // Calls `line_out` with the cells of each line of `cells`, which must stay unchanged
  // meanwhile.
  template <typename LineOut>
  void ForEachLine(const std::vector<std::string_view>& cells, LineOut line_out) {
    if (cells.empty()) return;
    if (std::none_of(cells.begin(), cells.end(),
                     [](std::string_view cell) { return cell.find('\n') != cell.npos; })) {
      line_out(std::span<const std::string_view>(cells));
      return;
    }
    rest_.assign(cells.begin(), cells.end());
    bool more = true;
    while (more) {
      more = false;
      line_.clear();
      for (std::string_view& rest : rest_) {
        const size_t end = rest.find('\n');
        line_.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
          rest = {};
        } else {
          rest.remove_prefix(end + 1);
          more = true;
        }
      }
      line_out(std::span<const std::string_view>(line_));
    }
  }

 private:
  std::vector<std::string_view> rest_;  // per cell, the lines not yet given out
  std::vector<std::string_view> line_;  // the line being given out
};

// The display width of the widest line of `cell`.
size_t WidestLineWidth(std::string_view cell) {
  // Printable ASCII holds no line feed.
  if (IsPrintableAscii(cell)) return cell.size();
  size_t widest = 0;
  for (;;) {
    const size_t end = cell.find('\n');
    widest = std::max(widest, DisplayWidth(cell.substr(0, end)));
    if (end == std::string_view::npos) return widest;
    cell.remove_prefix(end + 1);
  }
}

}  // namespace

PrintableTable::PrintableTable(Writer& writer, std::vector<std::string> headers)
    : writer_(&writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

void PrintableTable::Print() {
  std::vector<std::string_view> cells;
  PrintRows(rows_.size(), cells, [&](size_t k, bool) {
    cells.assign(rows_[k].begin(), rows_[k].end());
    return false;
  });
  rows_.clear();
}

void PrintableTable::Print(const TableRows& rows) {
  std::vector<std::string_view> cells;
  PrintRows(rows.RowCount(), cells,
            [&](size_t k, bool known_plain) { return rows.Row(k, cells, known_plain); });
}

template <typename Fill>
void PrintableTable::PrintRows(size_t count, std::vector<std::string_view>& cells, Fill fill) {
  // A column is as wide as the widest line of its cells: the lines a row is split into
  // need not be made to measure them.
  std::vector<bool> plain_rows(count);
  for (size_t k = 0; k < count; ++k) {
    const bool plain = fill(k, false);
    plain_rows[k] = plain;
    for (size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i) {
      maxSizes_[i] = std::max(maxSizes_[i], plain ? cells[i].size() : WidestLineWidth(cells[i]));
    }
  }
  const std::vector<std::string_view> headers(headers_.begin(), headers_.end());
  Widen(headers);

  LineSplitter splitter;

  // The lines not yet written. A long table is handed to the writer in pieces of some
  // 64 KiB, not line by line: each write of standard output may be a system call.
  constexpr size_t kWrittenAtOnce = size_t{64} << 10;
  std::string text;
  if (!headerPrinted_) {
    PrintLine(headers, true, false, text);
    headerPrinted_ = true;
  }
  for (size_t k = 0; k < count; ++k) {
    if (!fill(k, plain_rows[k])) {
      splitter.ForEachLine(cells, [&](std::span<const std::string_view> line) {
        PrintLine(line, false, false, text);
      });
    } else if (!cells.empty()) {
      // Plain cells hold no line feed: the row is one line.
      PrintLine(cells, false, true, text);
    }
    if (text.size() >= kWrittenAtOnce) {
      *writer_ << text;
      text.clear();
    }
  }
  if (!text.empty()) *writer_ << text;
}

void PrintableTable::Widen(std::span<const std::string_view> cells) {
  for (size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i) {
    maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(cells[i]));
  }
}

void PrintableTable::PrintLine(std::span<const std::string_view> cells, bool header, bool plain,
                               std::string& text) {
  // What follows cell i, `width` columns wide: the blanks that pad it to its column's
  // width (but the last cell) and three more.
  const auto blanks = [&](size_t i, size_t width) {
    return (i + 1 < headers_.size() && width < maxSizes_[i] ? maxSizes_[i] - width : 0) + 3;
  };
  if (plain && !header && !ColorsEnabled()) {
    // Most lines of a long table: plain cells, no colour. The line's length is known
    // before it is written, so it is laid out in place.
    size_t length = 1;
    for (size_t i = 0; i < cells.size(); ++i) {
      length += cells[i].size() + blanks(i, cells[i].size());
    }
    const size_t start = text.size();
    // The line starts as blanks; the cells are copied over it.
    text.resize(start + length, ' ');
    char* out = text.data() + start;
    for (size_t i = 0; i < cells.size(); ++i) {
      out = std::copy(cells[i].begin(), cells[i].end(), out) + blanks(i, cells[i].size());
    }
    *out = '\n';
  } else {
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string_view cell = cells[i];
      if (header) {
        text += HeaderColor(cell);
      } else if (i == 0) {
        text += TableContentHeaderColor(cell);
      } else {
        text += cell;
      }
      // The last cell is not measured: it is not padded.
      const size_t width = i + 1 < headers_.size() ? (plain ? cell.size() : DisplayWidth(cell)) : 0;
      text.append(blanks(i, width), ' ');
    }
    text += '\n';
  }
}

std::unique_ptr<Table> NewTable(Writer& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace vaultry::terminal
