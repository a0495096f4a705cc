// Help, usage and version pages of a command, built from its properties and the
// PageTexts of its chain. The layout is fixed:
//
//   <NAME>:\n  <name> - <long>\n\n<USAGE>:\n  <host> <use line>
//   [\n\n<ALIASES>:\n  <name, aliases>]            when the command has aliases
//   [\n\n<EXAMPLES>:\n<example>]                   when it has an example
//   [\n\n<COMMANDS>:(\n  <padded name, aliases> <short>)*]  available sub-commands
//   [\n\n<OPTIONS>:\n<listing of local options, trailing blanks removed>]
//   [\n\n<GLOBAL OPTIONS>:\n<listing of inherited options, trailing blanks removed>]
//   [\n\n<ADDITIONAL HELP TOPICS>:(\n  <padded path> <short>)*]
//   [\n\n<final usage line>]                       when it has available sub-commands
//   \n
//
// where <X> is PageTexts::header of the message ID "x-header-help-menu".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry::cli {

class Command;

// The usage page (layout above).
std::string UsagePage(const Command& command);

// The usage page for a runnable command or one with sub-commands; otherwise the long
// description (the short one when that is empty) without trailing white space plus a
// line break, or nothing when both are empty.
std::string HelpPage(const Command& command);

// "<host> <name> version <version>\n"; the name and its blank are left out when the
// name is empty, the host and its blank when there is no host program.
std::string VersionLine(const Command& command);

// The greatest length in bytes of NameAndAliases over `commands` (hidden ones too),
// plus 2; 2 for an empty list.
std::size_t NameAndAliasPadding(const std::vector<Command*>& commands);

// `text` padded with blanks on the right to `width` characters (UTF-8 code points);
// longer text is returned unchanged.
std::string Rpad(std::string_view text, std::size_t width);

// `text` without its trailing white space (blanks, tabs, line breaks).
std::string TrimTrailingWhitespaces(std::string_view text);

}  // namespace vaultry::cli
