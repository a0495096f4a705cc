#include "plugin/output/print_output.h"

#include <string>

#include "i18n/i18n.h"
#include "jmespath/jmespath.h"
#include "plugin/output/table_data.h"
#include "plugin/output/yaml.h"

namespace vaultry::plugin {
namespace {

std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Steps after the value is generic: the query, then the chosen form.
void PrintGeneric(const OutputSettings& settings, const Json& generic, std::ostream& writer) {
  const Json* value = &generic;
  // The query's result: a part of `generic` (or of the expression) read in place, or
  // the value the query built, materialised once.
  jmespath::Value selected;
  Json built;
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
    selected = std::move(*result);
    if (selected.json() != nullptr) {
      value = selected.json();
    } else {
      Result<Json> materialized = jmespath::Materialize(selected);
      if (!materialized.ok()) {
        settings.HandleError(materialized.error(), i18n::T("jmespath-application-error"));
        return;
      }
      built = std::move(*materialized);
      value = &built;
    }
  }

  const std::string format = Lowercase(settings.OutputFormat);
  if (format == "json") {
    if (settings.customJsonPrinter && settings.customJsonPrinter(OrderedJson(*value))) return;
    settings.ui.Print(WriteIndentedJSON(*value));
    return;
  }
  if (format == "yaml") {
    settings.ui.Print(WriteYAML(*value));
    return;
  }
  std::unique_ptr<terminal::Table> table =
      CreateTable(FormatTableData(*value, settings.JMESQuery), writer);
  if (table) {
    table->Print();
  } else {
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

void PrintOutput(const OutputSettings& settings, const Json& value, std::ostream& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(OrderedJson(value))) return;
  PrintGeneric(settings, value, writer);
}

void PrintOutput(const OutputSettings& settings, const OrderedJson& value, std::ostream& writer) {
  if (settings.customOutputPrinter && settings.customOutputPrinter(value)) return;
  PrintGeneric(settings, MakeResultGeneric(settings, value), writer);
}

}  // namespace vaultry::plugin
