/*
 * Holds the global option strings and the prompt of `Utils`: option parsing can write through the
 * exposed references at any time, and GetJMESQuery copies whatever the query holds then.
 */
#include "plugin/utilities.h"

#include <utility>

namespace vaultry::plugin {

Utils::Utils(terminal::UI& ui) : ui_(ui) {}

std::string& Utils::ExposeJMESQueryVar() { return JMESQuery; }

std::string& Utils::ExposeOutputFormatVar() { return OutputFormat; }

std::string Utils::GetJMESQuery() { return JMESQuery; }

void Utils::SetJMESQuery(std::string query) { JMESQuery = std::move(query); }

terminal::Prompt Utils::Prompt(std::string message,
                               const std::optional<terminal::PromptOptions>& options) {
  return ui_.Prompt(std::move(message), options);
}

}  // namespace vaultry::plugin
