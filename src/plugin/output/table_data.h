// Turning any generic result into a table. There are no per-command layouts: one
// decision procedure looks only at the shape of the data (FormatTableData).
//
// Keys of one object are always visited in ascending byte order (the order a `JsonTree`
// keeps them in), so columns and rows come out the same on every run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_tree.h"
#include "base/writer.h"
#include "terminal/table.h"

namespace vaultry::plugin {

struct TableData {
  std::vector<std::string> Headers;
  // Every row has one cell per header.
  std::vector<std::vector<std::string>> Values;
};

// The single column header of value lists and single values: "values" for an empty
// query, else the text after the query's last "." (JMESPath syntax is not respected, so
// a dot inside a quoted literal splits too).
std::string LastQuerySegment(std::string_view query);

// True exactly when `value` is an object and exactly one of its members is a list.
bool HasExactlyOneArrayProperty(const JsonNode& value);

// The cell text of a value: "-" for null and the empty list, "true"/"false", numbers in
// their shortest form with an exponent below 1e-4 and from 1e6 on ("1.234567e+06"),
// texts as they are, "<Nested Object>" and "<Array>".
std::string GetStringValue(const JsonNode& value);

// The table for a result already narrowed by `query`; nothing when the data gives none
// (null, an empty list, an object without keys to show). The table holds copies: `value`
// need not outlive it.
std::optional<TableData> FormatTableData(const JsonNode& value, std::string_view query);

// A table on `writer` holding every row of `data`, whose cells it takes over; nothing
// when there is no data or no header. `writer` must outlive the table.
std::unique_ptr<terminal::Table> CreateTable(std::optional<TableData> data, Writer& writer);

// Prints the table of `value` narrowed by `query` on `writer`, as
// CreateTable(FormatTableData(value, query), writer)->Print() does, but makes the cells as
// it goes and never holds more than one row of them. False, with nothing printed, when
// CreateTable would give no table.
bool PrintTable(const JsonNode& value, std::string_view query, Writer& writer);

}  // namespace vaultry::plugin
