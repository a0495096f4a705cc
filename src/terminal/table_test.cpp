/*
 * Compares the exact text a table prints, blanks included, with the expected lines. Rows arrive in
 * two ways, queued with Add or handed out on demand by a TableRows, and both take the same two
 * passes: widen the columns, then print. A row far down can therefore widen the header above it.
 */
#include "terminal/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "terminal/color.h"

namespace vaultry::terminal {
namespace {

// The colour switch is shared by the whole process, so it is turned off before each test and again
// afterwards, even when a check fails.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsEnabled(false); }
  void TearDown() override { SetColorsEnabled(false); }
  StringWriter out;
};

TEST_F(TableTest, AlignsColumnsAndEndsEveryCellWithThreeBlanks) {
  PrintableTable table(out, {"NAME", "ID"});
  table.Add({"a", "1"});
  table.Add({"bbbb", "22"});
  table.Print();
  EXPECT_EQ(
      "NAME   ID   \n"
      "a      1   \n"
      "bbbb   22   \n",
      out.str());
}

TEST_F(TableTest, WideCharactersCountTwoCells) {
  PrintableTable table(out, {"N", "V"});
  table.Add({"\xe6\x97\xa5\xe6\x9c\xac", "x"});  // four cells wide
  table.Add({"ab", "y"});
  table.Print();
  EXPECT_EQ(
      "N      V   \n"
      "\xe6\x97\xa5\xe6\x9c\xac   x   \n"
      "ab     y   \n",
      out.str());
}

TEST_F(TableTest, ColourDoesNotCountTowardsWidth) {
  SetColorsEnabled(true);
  PrintableTable table(out, {"K", "V"});
  table.Add({"abc", "1"});
  // Twelve bytes but one cell wide, so against "abc" it gets 3 - 1 = 2 blanks of padding and the
  // usual 3 after them.
  table.Add({"\x1b[31;1mz\x1b[0m", "2"});
  table.Print();
  EXPECT_EQ(
      "\x1b[1mK\x1b[0m     \x1b[1mV\x1b[0m   \n"
      "\x1b[36;1mabc\x1b[0m   1   \n"
      "\x1b[36;1m\x1b[31;1mz\x1b[0m\x1b[0m     2   \n",
      out.str());
}

TEST_F(TableTest, MultiLineCellsContinueOnFollowingRows) {
  PrintableTable table(out, {"A", "B"});
  table.Add({"x\ny", "v"});
  table.Add({"p", "q\nr\ns"});
  table.Add({});
  table.Print();
  EXPECT_EQ(
      "A   B   \n"
      "x   v   \n"
      "y      \n"
      "p   q   \n"
      "    r   \n"
      "    s   \n",
      out.str());
}

TEST_F(TableTest, LaterPrintsKeepWidthsAndPrintNoSecondHeader) {
  PrintableTable table(out, {"H", "I"});
  table.Add({"long", "1"});
  table.Print();
  table.Add({"s", "2"});
  table.Print();
  EXPECT_EQ(
      "H      I   \n"
      "long   1   \n"
      "s      2   \n",
      out.str());
}

TEST_F(TableTest, ShortRowPadsItsLastCellToTheColumn) {
  auto table = NewTable(out, {"A", "B", "C"});
  table->Add({"abc", "e", "f"});
  // This cell ends its row but is not in the table's last column, so it is padded by 2 and
  // followed by 3 blanks; B and C add nothing.
  table->Add({"d"});
  table->Print();
  EXPECT_EQ(
      "A     B   C   \n"
      "abc   e   f   \n"
      "d     \n",
      out.str());
}

// Rows handed out one at a time from a list the test writes out.
class ListedRows final : public TableRows {
 public:
  using Rows = std::vector<std::vector<std::string>>;
  // With `plain`, every row is said to be printable ASCII.
  explicit ListedRows(Rows rows, bool plain = false) : rows_(std::move(rows)), plain_(plain) {}
  size_t RowCount() const override { return rows_.size(); }
  // The views point into rows_, which stays unchanged, so they outlast the next call.
  bool Row(size_t k, std::vector<std::string_view>& cells, bool) const override {
    cells.assign(rows_[k].begin(), rows_[k].end());
    return plain_;
  }

 private:
  Rows rows_;
  bool plain_;
};

TEST_F(TableTest, RowsMadeOnDemandPrintAsAddedRows) {
  PrintableTable table(out, {"A", "B", "C"});
  // The line feed that ends "q\nr\n" starts one more line, with both cells empty: 4 + 3 blanks for
  // A and 1 + 3 for B, 11 in all.
  table.Print(
      ListedRows(ListedRows::Rows{{"x\ny", "v", "\xe6\x97\xa5"}, {}, {"p", "q\nr\n"}, {"long"}}));
  table.Print(ListedRows(ListedRows::Rows{{"abcdef", "1"}}));
  EXPECT_EQ(
      "A      B   C   \n"
      "x      v   \xe6\x97\xa5   \n"
      "y             \n"
      "p      q   \n"
      "       r   \n"
      "           \n"
      "long   \n"
      "abcdef   1   \n",
      out.str());
}

// Rows said to be printable ASCII are printed without being measured again, exactly as
// the same rows measured.
TEST_F(TableTest, PlainRowsPrintAsMeasuredRows) {
  const ListedRows::Rows rows = {{"a", "bb", "ccc"}, {}, {"dddd"}, {"", "e f", "~"}, {"g", ""}};
  std::string printed[2];
  for (const bool plain : {false, true}) {
    StringWriter writer;
    // A new table for each run starts without widths or a printed header, so neither run affects
    // the other. With colour off, the plain run lays each row out in place, while the other
    // measures and appends cell by cell.
    PrintableTable table(writer, {"A", "B", "C"});
    table.Print(ListedRows(rows, plain));
    printed[plain] = writer.str();
  }
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_EQ(
      "A      B     C   \n"
      "a      bb    ccc   \n"
      "dddd   \n"
      "       e f   ~   \n"
      "g            \n",
      printed[1]);
}

}  // namespace
}  // namespace vaultry::terminal
