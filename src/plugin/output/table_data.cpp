#include "plugin/output/table_data.h"

#include <algorithm>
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
std::vector<std::string> ObjectListColumns(const Json& list) {
  std::vector<std::string> columns;
  // Views of the keys inside `list`, which outlives this call.
  std::unordered_set<std::string_view> seen;
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    for (const auto& [key, value] : element.get_ref<const Json::object_t&>()) {
      if (IsURLKey(key) || !seen.insert(key).second) continue;
      columns.push_back(key);
    }
  }
  return columns;
}

// The cells of one element under `columns`: "-" where the element lacks the key (an
// element that is not an object lacks them all).
void AppendObjectCells(const Json& element, const std::vector<std::string>& columns,
                       std::vector<std::string>& row) {
  for (const std::string& column : columns) {
    if (element.is_object()) {
      auto it = element.find(column);
      if (it != element.end()) {
        row.push_back(GetStringValue(*it));
        continue;
      }
    }
    row.push_back("-");
  }
}

TableData ListOfObjectsTable(const Json& list) {
  TableData table;
  table.Headers = ObjectListColumns(list);
  for (const Json& element : list) {
    std::vector<std::string>& row = table.Values.emplace_back();
    AppendObjectCells(element, table.Headers, row);
  }
  return table;
}

TableData ListOfValuesTable(const Json& list, const std::string& header) {
  TableData table;
  table.Headers = {header};
  for (const Json& element : list) table.Values.push_back({GetStringValue(element)});
  return table;
}

std::optional<TableData> KeyValueTable(const Json& object) {
  TableData table;
  for (const auto& [key, value] : object.items()) {
    if (IsURLKey(key)) continue;
    table.Values.push_back({key, GetStringValue(value)});
  }
  if (table.Values.empty()) return std::nullopt;
  table.Headers = {"", ""};
  return table;
}

// An object with one list property L: the other members as prefix columns repeated on
// every row, then one row per element of L.
std::optional<TableData> ObjectWithOneListTable(const Json& object) {
  std::vector<std::string> prefix_columns;
  std::vector<std::string> prefix_values;
  const Json* list = nullptr;
  std::string list_name;
  for (const auto& [key, value] : object.items()) {
    if (IsURLKey(key)) continue;
    if (value.is_array()) {
      list = &value;
      list_name = key;
    } else {
      prefix_columns.push_back(key);
      prefix_values.push_back(GetStringValue(value));
    }
  }
  // The only list is hidden by the url rule: show the remaining members as pairs.
  if (list == nullptr) return KeyValueTable(object);

  TableData table;
  table.Headers = prefix_columns;
  if (list->empty()) {
    table.Headers.push_back(list_name);
    std::vector<std::string> row = prefix_values;
    row.push_back("-");
    table.Values.push_back(std::move(row));
    return table;
  }
  if ((*list)[0].is_object()) {
    const std::vector<std::string> columns = ObjectListColumns(*list);
    table.Headers.insert(table.Headers.end(), columns.begin(), columns.end());
    for (const Json& element : *list) {
      std::vector<std::string> row = prefix_values;
      AppendObjectCells(element, columns, row);
      table.Values.push_back(std::move(row));
    }
    return table;
  }
  table.Headers.push_back(list_name);
  for (const Json& element : *list) {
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

bool HasExactlyOneArrayProperty(const Json& value) {
  if (!value.is_object()) return false;
  return std::count_if(value.begin(), value.end(), [](const Json& v) { return v.is_array(); }) == 1;
}

std::string GetStringValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return FormatValue(value.get<double>());
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::object:
      return "<Nested Object>";
    case Json::value_t::array:
      return value.empty() ? "-" : "<Array>";
    default:
      return "-";
  }
}

std::optional<TableData> FormatTableData(const Json& value, std::string_view query) {
  const std::string segment = LastQuerySegment(query);
  if (value.is_null()) return std::nullopt;
  if (value.is_array()) {
    if (value.empty()) return std::nullopt;
    if (value[0].is_object()) return ListOfObjectsTable(value);
    return ListOfValuesTable(value, segment);
  }
  if (HasExactlyOneArrayProperty(value)) return ObjectWithOneListTable(value);
  if (value.is_object()) return KeyValueTable(value);
  return ListOfValuesTable(Json::array({value}), segment);
}

std::unique_ptr<terminal::Table> CreateTable(const std::optional<TableData>& data, Writer& writer) {
  if (!data || data->Headers.empty()) return nullptr;
  // Keys and values come from the service: none of them may drive the terminal. A
  // header is one line; a cell may continue on the following rows.
  std::vector<std::string> headers;
  for (const std::string& header : data->Headers) {
    headers.push_back(terminal::ShowControlCharacters(header, false));
  }
  std::unique_ptr<terminal::Table> table = terminal::NewTable(writer, std::move(headers));
  std::vector<std::string> cells;
  for (const auto& row : data->Values) {
    cells.clear();
    for (const std::string& cell : row) {
      cells.push_back(terminal::ShowControlCharacters(cell, true));
    }
    table->Add(cells);
  }
  return table;
}

}  // namespace vaultry::plugin
