// Printing one result in the form the user chose with the global options: indented
// JSON, YAML or a table, after narrowing it with the JMESPath query.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "base/json_tree.h"
#include "base/writer.h"
#include "terminal/ui.h"

namespace vaultry::plugin {

class Utils;

// A hook that may print a value itself; true means it did and nothing more is printed.
using CustomPrinterFunc = std::function<bool(const JsonNode& value)>;

// What PrintOutput reads of the utilities object, copied when the settings are made.
struct OutputSettings {
  terminal::UI& ui;
  // The global output option; "json" and "yaml" (ignoring case) select those forms,
  // anything else the table.
  std::string OutputFormat;
  // The global query option; empty for none.
  std::string JMESQuery;
  // Reports a failure and ends the process (HandleError): it does not return when the
  // error is set.
  std::function<void(const Error& error, std::string_view message)> HandleError;
  // Absent unless set; tried first, and for JSON output.
  CustomPrinterFunc customOutputPrinter;
  CustomPrinterFunc customJsonPrinter;
};

// The settings of the process's utilities object: its UI, options and HandleError.
// `utils` must outlive the settings.
OutputSettings OutputSettingsOf(Utils& utils);

// The generic form of a typed result: its JSON text read back, so objects lose their
// field order (keys sorted). A failure goes through HandleError with the message
// "json-conversion-error" (and a tree holding null when HandleError returns).
JsonTree MakeResultGeneric(const OutputSettings& settings, const OrderedJson& value);

// Prints `value`, read in place (a listing can be many megabytes): JSON, YAML and the
// "no-data-for-table" text through ui.Print (standard output), a table on `writer`. Failures (a
// query that does not compile or fails) go through HandleError and end the process.
void PrintOutput(const OutputSettings& settings, const JsonNode& value, Writer& writer);
// The same for a small value built as a generic one.
void PrintOutput(const OutputSettings& settings, const Json& value, Writer& writer);

}  // namespace vaultry::plugin
