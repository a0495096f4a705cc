#include "plugin/output/print_output.h"

#include <string>

#include "base/ascii.h"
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
    Result<jmespath::Value> result = expression->Evaluate(generic);
    if (!result.ok()) {
      settings.HandleError(result.error(), i18n::T("jmespath-application-error"));
      return;
    }
    selected = jmespath::Materialize(*result);
    value = &selected.root();
  }

  const std::string format = AsciiLower(settings.OutputFormat);
  if (format == "json") {
    if (settings.customJsonPrinter && settings.customJsonPrinter(OrderedJson(ToJson(*value)))) {
      return;
    }
    // Written in pieces, as ui.Print would write it: the text, then a line break.
    Writer& out = settings.ui.Writer();
    WriteJSON(*value, ResultJSONOptions(), out);
    out << '\n';
    out.Flush();
    return;
  }
  if (format == "yaml") {
    settings.ui.Print(WriteYAML(ToJson(*value)));
    return;
  }
  if (!PrintTable(*value, settings.JMESQuery, writer)) {
    settings.ui.Print(i18n::T("no-data-for-table"));
  }
}

}  // namespace

Json MakeResultGeneric(const OutputSettings& settings, const OrderedJson& value) {
  Result<Json> generic = ParseJSON(WriteJSON(value, {"", false}));
  if (!generic.ok()) {
    settings.HandleError(generic.error(), i18n::T("json-conversion-error"));
    return Json();
  }
  return std::move(*generic);
}

void PrintOutput(const OutputSettings& settings, const Json& value, Writer& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(OrderedJson(value))) return;
  PrintGeneric(settings, ToJsonTree(value).root(), writer);
}

void PrintOutput(const OutputSettings& settings, const OrderedJson& value, Writer& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(value)) return;
  // The same generic form as MakeResultGeneric's, read straight into a tree: a long list
  // is never held as a generic value as well.
  Result<JsonTree> generic = ParseJsonTree(WriteJSON(value, {"", false}));
  if (!generic.ok()) {
    settings.HandleError(generic.error(), i18n::T("json-conversion-error"));
    return;
  }
  PrintGeneric(settings, generic->root(), writer);
}

void PrintOutput(const OutputSettings& settings, const JsonNode& value, Writer& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(OrderedJson(ToJson(value)))) {
    return;
  }
  PrintGeneric(settings, value, writer);
}

}  // namespace vaultry::plugin
