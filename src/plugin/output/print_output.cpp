#include "plugin/output/print_output.h"

#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/json_parser.h"
#include "base/json_writer.h"
#include "i18n/i18n.h"
#include "jmespath/jmespath.h"
#include "plugin/output/table_data.h"
#include "plugin/output/yaml.h"

namespace vaultry::plugin {
namespace {

// Results are printed for a reader, often on a terminal: indented, and with the controls
// a terminal would obey escaped.
const JSONWriteOptions& ResultJSONOptions() {
  static const JSONWriteOptions options{
      .indent = "  ", .escape_html = true, .escape_terminal_controls = true};
  return options;
}

// Steps after the value is generic: the query, then the chosen form.
void PrintGeneric(const OutputSettings& settings, const JsonNode& generic, Writer& writer) {
  const JsonNode* value = &generic;
  // The query's result: a tree that shares the parts of `generic` it selects.
  JsonTree selected;
  if (!settings.JMESQuery.empty()) {
    Result<jmespath::Expression> expression = jmespath::Expression::Compile(settings.JMESQuery);
    if (!expression.ok()) {
      settings.HandleError(expression.error(), i18n::T("jmespath-compile-error"));
      return;
    }
    Result<JsonTree> result = expression->Search(generic);
    if (!result.ok()) {
      settings.HandleError(result.error(), i18n::T("jmespath-application-error"));
      return;
    }
    selected = std::move(*result);
    value = &selected.root();
  }

  const std::string format = AsciiLower(settings.OutputFormat);
  if (format == "json") {
    if (settings.customJsonPrinter && settings.customJsonPrinter(*value)) return;
    // Written in pieces, as ui.Print would write it: the text, then a line break.
    Writer& out = settings.ui.Writer();
    WriteJSON(*value, ResultJSONOptions(), out);
    out << '\n';
    out.Flush();
    return;
  }
  if (format == "yaml") {
    settings.ui.Print(WriteYAML(*value));
    return;
  }
  if (!PrintTable(*value, settings.JMESQuery, writer)) {
    settings.ui.Print(i18n::T("no-data-for-table"));
  }
}

}  // namespace

JsonTree MakeResultGeneric(const OutputSettings& settings, const OrderedJson& value) {
  Result<JsonTree> generic = ParseJsonTree(WriteJSON(value, {"", false}));
  if (!generic.ok()) {
    settings.HandleError(generic.error(), i18n::T("json-conversion-error"));
    return JsonTree();
  }
  return std::move(*generic);
}

void PrintOutput(const OutputSettings& settings, const JsonNode& value, Writer& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(value)) return;
  PrintGeneric(settings, value, writer);
}

void PrintOutput(const OutputSettings& settings, const Json& value, Writer& writer) {
  PrintOutput(settings, ToJsonTree(value).root(), writer);
}

}  // namespace vaultry::plugin
