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

// Columns of a list of objects: keys in the order first met, element by element. Keys
// of elements that are not objects contribute nothing.
std::vector<std::string> ObjectListColumns(const JsonNode& list) {
  std::vector<std::string> columns;
  // Views of the keys inside `list`, which outlives this call.
  std::unordered_set<std::string_view> seen;
  for (const JsonNode& element : list.children()) {
    if (!element.is_object()) continue;
    for (const JsonNode& member : element.children()) {
      if (IsURLKey(member.key()) || !seen.insert(member.key()).second) continue;
      columns.emplace_back(member.key());
    }
  }
  return columns;
}

// The cells of one element under `columns`: "-" where the element lacks the key (an
// element that is not an object lacks them all).
void AppendObjectCells(const JsonNode& element, const std::vector<std::string>& columns,
                       std::vector<std::string>& row) {
  row.reserve(row.size() + columns.size());
  for (const std::string& column : columns) {
    const JsonNode* value = element.Find(column);
    row.push_back(value != nullptr ? GetStringValue(*value) : "-");
  }
}

TableData ListOfObjectsTable(const JsonNode& list) {
  TableData table;
  table.Headers = ObjectListColumns(list);
  table.Values.reserve(list.size());
  for (const JsonNode& element : list.children()) {
    std::vector<std::string>& row = table.Values.emplace_back();
    AppendObjectCells(element, table.Headers, row);
  }
  return table;
}

TableData ListOfValuesTable(std::span<const JsonNode> values, const std::string& header) {
  TableData table;
  table.Headers = {header};
  for (const JsonNode& value : values) table.Values.push_back({GetStringValue(value)});
  return table;
}

std::optional<TableData> KeyValueTable(const JsonNode& object) {
  TableData table;
  for (const JsonNode& member : object.children()) {
    if (IsURLKey(member.key())) continue;
    table.Values.push_back({std::string(member.key()), GetStringValue(member)});
  }
  if (table.Values.empty()) return std::nullopt;
  table.Headers = {"", ""};
  return table;
}

// An object with one list property L: the other members as prefix columns repeated on
// every row, then one row per element of L.
std::optional<TableData> ObjectWithOneListTable(const JsonNode& object) {
  std::vector<std::string> prefix_columns;
  std::vector<std::string> prefix_values;
  const JsonNode* list = nullptr;
  for (const JsonNode& member : object.children()) {
    if (IsURLKey(member.key())) continue;
    if (member.is_array()) {
      list = &member;
    } else {
      prefix_columns.emplace_back(member.key());
      prefix_values.push_back(GetStringValue(member));
    }
  }
  // The only list is hidden by the url rule: show the remaining members as pairs.
  if (list == nullptr) return KeyValueTable(object);

  TableData table;
  table.Headers = prefix_columns;
  table.Values.reserve(std::max<size_t>(list->size(), 1));
  if (list->size() == 0) {
    table.Headers.emplace_back(list->key());
    std::vector<std::string> row = prefix_values;
    row.push_back("-");
    table.Values.push_back(std::move(row));
    return table;
  }
  if ((*list)[0].is_object()) {
    const std::vector<std::string> columns = ObjectListColumns(*list);
    table.Headers.insert(table.Headers.end(), columns.begin(), columns.end());
    for (const JsonNode& element : list->children()) {
      std::vector<std::string> row = prefix_values;
      AppendObjectCells(element, columns, row);
      table.Values.push_back(std::move(row));
    }
    return table;
  }
  table.Headers.emplace_back(list->key());
  for (const JsonNode& element : list->children()) {
    std::vector<std::string> row = prefix_values;
    row.push_back(GetStringValue(element));
    table.Values.push_back(std::move(row));
  }
  return table;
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

bool HasExactlyOneArrayProperty(const Json& value) {
  return HasExactlyOneArrayProperty(ToJsonTree(value).root());
}

std::string GetStringValue(const JsonNode& value) {
  switch (value.type()) {
    case JsonType::kFalse:
      return "false";
    case JsonType::kTrue:
      return "true";
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      return FormatValue(value.number());
    case JsonType::kString:
      return std::string(value.string());
    case JsonType::kObject:
      return "<Nested Object>";
    case JsonType::kArray:
      return value.size() == 0 ? "-" : "<Array>";
    case JsonType::kNull:
      break;
  }
  return "-";
}

std::string GetStringValue(const Json& value) { return GetStringValue(ToJsonTree(value).root()); }

std::optional<TableData> FormatTableData(const JsonNode& value, std::string_view query) {
  const std::string segment = LastQuerySegment(query);
  if (value.is_null()) return std::nullopt;
  if (value.is_array()) {
    if (value.size() == 0) return std::nullopt;
    if (value[0].is_object()) return ListOfObjectsTable(value);
    return ListOfValuesTable(value.children(), segment);
  }
  if (HasExactlyOneArrayProperty(value)) return ObjectWithOneListTable(value);
  if (value.is_object()) return KeyValueTable(value);
  return ListOfValuesTable({&value, 1}, segment);
}

std::optional<TableData> FormatTableData(const Json& value, std::string_view query) {
  return FormatTableData(ToJsonTree(value).root(), query);
}

std::unique_ptr<terminal::Table> CreateTable(std::optional<TableData> data, Writer& writer) {
  if (!data || data->Headers.empty()) return nullptr;
  // Keys and values come from the service: none of them may drive the terminal. A
  // header is one line; a cell may continue on the following rows.
  std::vector<std::string> headers;
  for (const std::string& header : data->Headers) {
    headers.push_back(terminal::ShowControlCharacters(header, false));
  }
  std::unique_ptr<terminal::Table> table = terminal::NewTable(writer, std::move(headers));
  for (std::vector<std::string>& row : data->Values) {
    for (std::string& cell : row) {
      if (!IsPrintableAscii(cell)) cell = terminal::ShowControlCharacters(cell, true);
    }
    table->Add(std::move(row));
  }
  return table;
}

}  // namespace vaultry::plugin
