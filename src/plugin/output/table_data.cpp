#include "plugin/output/table_data.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "base/ascii.h"
#include "base/control_text.h"
#include "base/format.h"

namespace vaultry::plugin {
namespace {

// A key whose lower-cased form is exactly "url" is never shown as a column or row of a
// table built from an object's keys.
bool IsURLKey(std::string_view key) { return EqualsIgnoringAsciiCase(key, "url"); }

// The cell text of a value that is neither a string nor a number: a fixed word.
std::string_view WordValue(const JsonNode& value) {
  switch (value.type()) {
    case JsonType::kFalse:
      return "false";
    case JsonType::kTrue:
      return "true";
    case JsonType::kObject:
      return "<Nested Object>";
    case JsonType::kArray:
      return value.size() == 0 ? "-" : "<Array>";
    case JsonType::kNull:
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
    case JsonType::kString:
      break;
  }
  return "-";
}

// Sets `cell` to GetStringValue(value), reusing the room it has.
void SetStringValue(const JsonNode& value, std::string& cell) {
  if (value.is_string()) {
    cell.assign(value.string());
  } else if (value.type() == JsonType::kInteger && value.integer() > -1000000 &&
             value.integer() < 1000000) {
    // A whole number of up to six digits is written as its digits, as FormatValue writes
    // it, here without the trip through a double: listings have one in every row.
    char digits[8];
    cell.assign(digits, std::to_chars(digits, digits + sizeof digits, value.integer()).ptr);
  } else if (value.is_number()) {
    cell = FormatValue(value.number());
  } else {
    cell.assign(WordValue(value));
  }
}

// Appends the columns of a list of objects to `columns`: keys in the order first met,
// element by element. Keys of elements that are not objects contribute nothing.
void AppendObjectListColumns(const JsonNode& list, std::vector<std::string>& columns) {
  // The keys met so far, in key order, as views into `list`, which outlives this call. An
  // element's members are in key order too, so they are checked against them in one pass;
  // most elements of a list bring no new key.
  std::vector<std::string_view> seen;
  for (const JsonNode& element : list.children()) {
    if (!element.is_object()) continue;
    const size_t known = seen.size();
    size_t next = 0;
    for (const JsonNode& member : element.children()) {
      const std::string_view key = member.key();
      int order = 1;
      while (next < known && (order = KeyOrder(seen[next], key)) < 0) ++next;
      if (order == 0) {
        ++next;
        continue;
      }
      if (IsURLKey(key)) continue;
      seen.push_back(key);
      columns.emplace_back(key);
    }
    std::inplace_merge(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(known), seen.end(),
                       KeyLess);
  }
}

// Keys and values come from the service: none of them may drive the terminal. A header is
// one line; a cell may continue on the following rows.
std::vector<std::string> ShownHeaders(const std::vector<std::string>& headers) {
  std::vector<std::string> shown;
  shown.reserve(headers.size());
  for (const std::string& header : headers) {
    shown.push_back(EscapeControls(header, {.line_feed = false, .tab = false}));
  }
  return shown;
}

void ShowCell(std::string& cell) {
  if (!IsPrintableAscii(cell)) cell = EscapeControls(cell, {.line_feed = true, .tab = false});
}

// The table FormatTableData describes, made one row at a time from the value it reads.
// Every shape is the same at heart: row k is the prefix values (the same on every row)
// followed by the cells of element k, the elements being a list's elements, an object's
// members or the value itself. Refers into the value, which must outlive it; cells are
// views of the value's texts wherever those can be shown as they are.
class JsonTableRows final : public terminal::TableRows {
 public:
  // With `shown`, every cell is made safe to show (ShowCell); without, cells are the
  // data's texts as they are.
  JsonTableRows(const JsonNode& value, std::string_view query, bool shown);
  // Holds a view of its own members.
  JsonTableRows(const JsonTableRows&) = delete;
  JsonTableRows& operator=(const JsonTableRows&) = delete;

  // No rows when the data gives no table (null, an empty list, an object without keys to
  // show); every shape that gives a table gives at least one row.
  size_t RowCount() const override { return elements_.size(); }
  bool Row(size_t k, std::vector<std::string_view>& cells, bool known_plain) const override;
  // Keys as the data spells them; the caller decides how to show them.
  const std::vector<std::string>& headers() const { return headers_; }

 private:
  // How an element becomes the cells after the prefix.
  enum class ElementCells {
    kValue,          // its cell text
    kObjectColumns,  // its values under the headers after the prefix, "-" where it lacks one
    kKeyAndValue,    // its key, then its cell text
  };

  void ListOfObjects(const JsonNode& list);
  void ListOfValues(std::span<const JsonNode> values, std::string header);
  void KeyValue(const JsonNode& object);
  // An object with one list property L: the other members as prefix columns repeated on
  // every row, then one row per element of L.
  void ObjectWithOneList(const JsonNode& object);
  // How a row's texts are shown: `plain` starts true for a row that may be plain, and is
  // cleared unless every cell is known to be printable ASCII; `known` says it is.
  struct Plain {
    bool plain;
    bool known;
  };
  // Cell i of a row: `text`, or a copy made safe to show in scratch_[i].
  std::string_view Text(size_t i, std::string_view text, Plain& plain) const;
  // Cell i of a row: the cell text of `value`.
  std::string_view Value(size_t i, const JsonNode& value, Plain& plain) const;

  bool shown_;
  std::vector<std::string> headers_;
  std::vector<std::string> prefix_;  // the cells that open every row
  bool plain_prefix_ = true;         // all of them printable ASCII
  std::span<const JsonNode> elements_;
  ElementCells element_cells_ = ElementCells::kValue;
  std::vector<JsonNode> shown_members_;  // a key-value table's elements
  // The columns an element's members fill, in the order of their keys, which is the
  // order of an object's members.
  std::vector<size_t> columns_by_key_;
  // The texts of the current row's cells that are not views of the value.
  mutable std::vector<std::string> scratch_;
};

JsonTableRows::JsonTableRows(const JsonNode& value, std::string_view query, bool shown)
    : shown_(shown) {
  if (value.is_null() || (value.is_array() && value.size() == 0)) return;
  if (value.is_array() && value[0].is_object()) {
    ListOfObjects(value);
  } else if (value.is_array()) {
    ListOfValues(value.children(), LastQuerySegment(query));
  } else if (HasExactlyOneArrayProperty(value)) {
    ObjectWithOneList(value);
  } else if (value.is_object()) {
    KeyValue(value);
  } else {
    ListOfValues({&value, 1}, LastQuerySegment(query));
  }
}

void JsonTableRows::ListOfObjects(const JsonNode& list) {
  const size_t first = headers_.size();
  AppendObjectListColumns(list, headers_);
  for (size_t i = first; i < headers_.size(); ++i) columns_by_key_.push_back(i);
  std::sort(columns_by_key_.begin(), columns_by_key_.end(),
            [&](size_t a, size_t b) { return KeyLess(headers_[a], headers_[b]); });
  elements_ = list.children();
  element_cells_ = ElementCells::kObjectColumns;
}

void JsonTableRows::ListOfValues(std::span<const JsonNode> values, std::string header) {
  headers_.push_back(std::move(header));
  elements_ = values;
  element_cells_ = ElementCells::kValue;
}

void JsonTableRows::KeyValue(const JsonNode& object) {
  for (const JsonNode& member : object.children()) {
    if (!IsURLKey(member.key())) shown_members_.push_back(member);
  }
  if (shown_members_.empty()) return;
  headers_ = {"", ""};
  elements_ = shown_members_;
  element_cells_ = ElementCells::kKeyAndValue;
}

void JsonTableRows::ObjectWithOneList(const JsonNode& object) {
  const auto members = object.children();
  const auto list = std::find_if(members.begin(), members.end(), [](const JsonNode& member) {
    return member.is_array() && !IsURLKey(member.key());
  });
  // The only list is hidden by the url rule: show the remaining members as pairs.
  if (list == members.end()) return KeyValue(object);

  for (const JsonNode& member : members) {
    if (IsURLKey(member.key()) || &member == &*list) continue;
    headers_.emplace_back(member.key());
    prefix_.push_back(GetStringValue(member));
    if (shown_) ShowCell(prefix_.back());
    plain_prefix_ = plain_prefix_ && IsPrintableAscii(prefix_.back());
  }
  // An empty list still gives one row, under the list's name: its cell is the list's own
  // cell text, "-".
  if (list->size() == 0) return ListOfValues({&*list, 1}, std::string(list->key()));
  if ((*list)[0].is_object()) return ListOfObjects(*list);
  ListOfValues(list->children(), std::string(list->key()));
}

bool JsonTableRows::Row(size_t k, std::vector<std::string_view>& cells, bool known_plain) const {
  const JsonNode& element = elements_[k];
  Plain plain{.plain = shown_ && plain_prefix_, .known = known_plain};
  // Every shape has one cell per header.
  cells.resize(headers_.size());
  scratch_.resize(headers_.size());
  std::copy(prefix_.begin(), prefix_.end(), cells.begin());
  switch (element_cells_) {
    case ElementCells::kValue:
      cells.back() = Value(cells.size() - 1, element, plain);
      break;
    case ElementCells::kObjectColumns: {
      // Columns and members both in key order, walked side by side.
      const std::span<const JsonNode> members = element.children();
      size_t m = 0;
      for (const size_t i : columns_by_key_) {
        int order = 1;
        while (m < members.size() && (order = KeyOrder(members[m].key(), headers_[i])) < 0) ++m;
        cells[i] = order == 0 ? Value(i, members[m++], plain) : "-";
      }
      break;
    }
    case ElementCells::kKeyAndValue:
      cells[0] = Text(0, element.key(), plain);
      cells[1] = Value(1, element, plain);
      break;
  }
  return plain.plain;
}

std::string_view JsonTableRows::Text(size_t i, std::string_view text, Plain& plain) const {
  if (!shown_ || plain.known || IsPrintableAscii(text)) return text;
  plain.plain = false;
  scratch_[i] = EscapeControls(text, {.line_feed = true, .tab = false});
  return scratch_[i];
}

std::string_view JsonTableRows::Value(size_t i, const JsonNode& value, Plain& plain) const {
  if (value.is_string()) return Text(i, value.string(), plain);
  // Numbers and the words for other values are printable ASCII.
  if (!value.is_number()) return WordValue(value);
  SetStringValue(value, scratch_[i]);
  return scratch_[i];
}

}  // namespace

std::string LastQuerySegment(std::string_view query) {
  if (query.empty()) return "values";
  const size_t dot = query.rfind('.');
  return std::string(dot == std::string_view::npos ? query : query.substr(dot + 1));
}

bool HasExactlyOneArrayProperty(const JsonNode& value) {
  if (!value.is_object()) return false;
  const auto members = value.children();
  return std::count_if(members.begin(), members.end(),
                       [](const JsonNode& member) { return member.is_array(); }) == 1;
}

std::string GetStringValue(const JsonNode& value) {
  std::string cell;
  SetStringValue(value, cell);
  return cell;
}

std::optional<TableData> FormatTableData(const JsonNode& value, std::string_view query) {
  const JsonTableRows rows(value, query, false);
  if (rows.RowCount() == 0) return std::nullopt;
  TableData table;
  table.Headers = rows.headers();
  table.Values.reserve(rows.RowCount());
  std::vector<std::string_view> cells;
  for (size_t k = 0; k < rows.RowCount(); ++k) {
    rows.Row(k, cells, false);
    table.Values.emplace_back(cells.begin(), cells.end());
  }
  return table;
}

std::unique_ptr<terminal::Table> CreateTable(std::optional<TableData> data, Writer& writer) {
  if (!data || data->Headers.empty()) return nullptr;
  std::unique_ptr<terminal::Table> table = terminal::NewTable(writer, ShownHeaders(data->Headers));
  for (std::vector<std::string>& row : data->Values) {
    for (std::string& cell : row) ShowCell(cell);
    table->Add(std::move(row));
  }
  return table;
}

bool PrintTable(const JsonNode& value, std::string_view query, Writer& writer) {
  const JsonTableRows rows(value, query, true);
  if (rows.RowCount() == 0 || rows.headers().empty()) return false;
  terminal::PrintableTable table(writer, ShownHeaders(rows.headers()));
  table.Print(rows);
  return true;
}

}  // namespace vaultry::plugin
