#include "plugin/output/table_data.h"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "base/ascii.h"
#include "base/format.h"

namespace vaultry::plugin {
namespace {

// A key whose lower-cased form is exactly "url" is never shown as a column or row of a
// table built from an object's keys.
bool IsURLKey(std::string_view key) { return EqualsIgnoringAsciiCase(key, "url"); }

// Sets `cell` to GetStringValue(value), reusing the room it has.
void SetStringValue(const JsonNode& value, std::string& cell) {
  switch (value.type()) {
    case JsonType::kFalse:
      cell = "false";
      return;
    case JsonType::kTrue:
      cell = "true";
      return;
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      cell = FormatValue(value.number());
      return;
    case JsonType::kString:
      cell.assign(value.string());
      return;
    case JsonType::kObject:
      cell = "<Nested Object>";
      return;
    case JsonType::kArray:
      cell = value.size() == 0 ? "-" : "<Array>";
      return;
    case JsonType::kNull:
      break;
  }
  cell = "-";
}

// Appends the columns of a list of objects to `columns`: keys in the order first met,
// element by element. Keys of elements that are not objects contribute nothing.
void AppendObjectListColumns(const JsonNode& list, std::vector<std::string>& columns) {
  // Views of the keys inside `list`, which outlives this call.
  std::unordered_set<std::string_view> seen;
  for (const JsonNode& element : list.children()) {
    if (!element.is_object()) continue;
    for (const JsonNode& member : element.children()) {
      if (IsURLKey(member.key()) || !seen.insert(member.key()).second) continue;
      columns.emplace_back(member.key());
    }
  }
}

// The table FormatTableData describes, made one row at a time from the value it reads.
// Every shape is the same at heart: row k is the prefix values (the same on every row)
// followed by the cells of element k, the elements being a list's elements, an object's
// members or the value itself. Refers into the value, which must outlive it.
class JsonTableRows final : public terminal::TableRows {
 public:
  JsonTableRows(const JsonNode& value, std::string_view query);
  // Holds a view of its own members.
  JsonTableRows(const JsonTableRows&) = delete;
  JsonTableRows& operator=(const JsonTableRows&) = delete;

  // No rows when the data gives no table (null, an empty list, an object without keys to
  // show); every shape that gives a table gives at least one row.
  size_t RowCount() const override { return elements_.size(); }
  void Row(size_t k, std::vector<std::string>& cells) const override;
  // Keys and values as the data spells them; the caller decides how to show them.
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

  std::vector<std::string> headers_;
  std::vector<std::string> prefix_;  // the cells that open every row
  std::span<const JsonNode> elements_;
  ElementCells element_cells_ = ElementCells::kValue;
  std::vector<JsonNode> shown_members_;  // a key-value table's elements
};

JsonTableRows::JsonTableRows(const JsonNode& value, std::string_view query) {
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
  AppendObjectListColumns(list, headers_);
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
  }
  // An empty list still gives one row, under the list's name: its cell is the list's own
  // cell text, "-".
  if (list->size() == 0) return ListOfValues({&*list, 1}, std::string(list->key()));
  if ((*list)[0].is_object()) return ListOfObjects(*list);
  ListOfValues(list->children(), std::string(list->key()));
}

void JsonTableRows::Row(size_t k, std::vector<std::string>& cells) const {
  const JsonNode& element = elements_[k];
  // Every shape has one cell per header. The strings of the previous row are reused.
  cells.resize(headers_.size());
  std::copy(prefix_.begin(), prefix_.end(), cells.begin());
  switch (element_cells_) {
    case ElementCells::kValue:
      SetStringValue(element, cells.back());
      break;
    case ElementCells::kObjectColumns: {
      // The elements of a list mostly have the same keys, and then those are the columns
      // in the same order: the member after the one found last is tried before a search.
      const std::span<const JsonNode> members = element.children();
      size_t next = 0;
      for (size_t i = prefix_.size(); i < headers_.size(); ++i) {
        const JsonNode* value = next < members.size() && members[next].key() == headers_[i]
                                    ? &members[next]
                                    : element.Find(headers_[i]);
        if (value == nullptr) {
          cells[i] = "-";
          continue;
        }
        next = static_cast<size_t>(value - members.data()) + 1;
        SetStringValue(*value, cells[i]);
      }
      break;
    }
    case ElementCells::kKeyAndValue:
      cells[0].assign(element.key());
      SetStringValue(element, cells[1]);
      break;
  }
}

// Keys and values come from the service: none of them may drive the terminal. A header is
// one line; a cell may continue on the following rows.
std::vector<std::string> ShownHeaders(const std::vector<std::string>& headers) {
  std::vector<std::string> shown;
  shown.reserve(headers.size());
  for (const std::string& header : headers) {
    shown.push_back(terminal::ShowControlCharacters(header, false));
  }
  return shown;
}

void ShowCell(std::string& cell) {
  if (!IsPrintableAscii(cell)) cell = terminal::ShowControlCharacters(cell, true);
}

// The rows of `rows` with every cell made safe to show.
class ShownRows final : public terminal::TableRows {
 public:
  // `rows` must outlive this.
  explicit ShownRows(const terminal::TableRows& rows) : rows_(&rows) {}
  size_t RowCount() const override { return rows_->RowCount(); }
  void Row(size_t k, std::vector<std::string>& cells) const override {
    rows_->Row(k, cells);
    for (std::string& cell : cells) ShowCell(cell);
  }

 private:
  const terminal::TableRows* rows_;
};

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

bool HasExactlyOneArrayProperty(const Json& value) {
  return HasExactlyOneArrayProperty(ToJsonTree(value).root());
}

std::string GetStringValue(const JsonNode& value) {
  std::string cell;
  SetStringValue(value, cell);
  return cell;
}

std::string GetStringValue(const Json& value) { return GetStringValue(ToJsonTree(value).root()); }

std::optional<TableData> FormatTableData(const JsonNode& value, std::string_view query) {
  const JsonTableRows rows(value, query);
  if (rows.RowCount() == 0) return std::nullopt;
  TableData table;
  table.Headers = rows.headers();
  table.Values.resize(rows.RowCount());
  for (size_t k = 0; k < rows.RowCount(); ++k) rows.Row(k, table.Values[k]);
  return table;
}

std::optional<TableData> FormatTableData(const Json& value, std::string_view query) {
  return FormatTableData(ToJsonTree(value).root(), query);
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
  const JsonTableRows rows(value, query);
  if (rows.RowCount() == 0 || rows.headers().empty()) return false;
  terminal::PrintableTable table(writer, ShownHeaders(rows.headers()));
  table.Print(ShownRows(rows));
  return true;
}

}  // namespace vaultry::plugin
