// Tables printed in columns aligned by display width.
//
// Cells are printed as given, colour sequences included; text from outside the program
// goes through EscapeControls (base/control_text.h) first.
//
// Not thread-safe; a table belongs to the code that made it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/writer.h"

namespace vaultry::terminal {

class Table {
 public:
  virtual ~Table() = default;
  // Queues one row. A cell holding line feeds continues on the following rows, the other
  // columns left empty there. No cells, no row. A row must not have more cells than the
  // table has headers.
  virtual void Add(std::vector<std::string> cells) = 0;
  // Prints the header line (the first time only) and the queued rows, then forgets the
  // rows. Column widths only ever grow, so later prints stay aligned with earlier ones.
  virtual void Print() = 0;
};

// The rows of a table made on demand, so that a long table can be printed without holding
// all of its cells at once.
class TableRows {
 public:
  virtual ~TableRows() = default;
  virtual size_t RowCount() const = 0;
  // Sets `cells` to the cells of row `k` (k < RowCount()), which mean what the cells given to
  // Table::Add mean. They may be views of text the rows hold, valid until the next call. A
  // printer asks for each row more than once and relies on getting the same cells every
  // time. Returns true when every cell is known to be printable ASCII (base/ascii.h), one
  // line as wide as its size, so that the printer need not measure them; false when that
  // is not known. `known_plain` says that an earlier call for row k returned true, so that
  // the rows need not find that out again.
  virtual bool Row(size_t k, std::vector<std::string_view>& cells, bool known_plain) const = 0;
};

// Every line is each cell padded to its column's width, followed by three blanks (the last
// cell is not padded but still followed by the blanks). Headers are bold, the first cell
// of a row bold cyan, when colour is on; colour never counts towards the width.
class PrintableTable : public Table {
 public:
  // `writer` must outlive the table.
  PrintableTable(Writer& writer, std::vector<std::string> headers);

  void Add(std::vector<std::string> cells) override;
  void Print() override;
  // Prints the header line (the first time only) and every row of `rows`, as adding them
  // all and calling Print() would, but holds one row at a time: it reads the rows once to
  // widen the columns and once more to print them. Rows queued by Add stay queued.
  void Print(const TableRows& rows);

 private:
  // Prints `count` rows in the two passes Print(rows) describes; `fill(k, known_plain)`
  // sets `cells` to row k's cells and tells, as TableRows::Row does, whether they are
  // known to be plain.
  template <typename Fill>
  void PrintRows(size_t count, std::vector<std::string_view>& cells, Fill fill);
  // Widens the columns to `cells`, each one line.
  void Widen(std::span<const std::string_view> cells);
  // Appends one line of a row, or the header line, to `text`. With `plain`, every cell is
  // printable ASCII.
  void PrintLine(std::span<const std::string_view> cells, bool header, bool plain,
                 std::string& text);

  Writer* writer_;
  std::vector<std::string> headers_;
  bool headerPrinted_ = false;
  std::vector<size_t> maxSizes_;                // widest display width seen per column
  std::vector<std::vector<std::string>> rows_;  // added, not yet printed, lines not split
};

// A new table on `writer`, one column per header.
std::unique_ptr<Table> NewTable(Writer& writer, std::vector<std::string> headers);

}  // namespace vaultry::terminal
