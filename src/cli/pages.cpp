/*
 * Builds help, usage and version texts as strings from a Command and its PageTexts, keeping no
 * state between calls. HelpPage chooses between the full usage page and a bare description.
 * UsagePage appends its sections in a fixed order to one string, and each section after the first
 * brings its own blank line, so a section that is left out leaves no gap. The padding and trimming
 * work on the page in place; Rpad and TrimTrailingWhitespaces offer the same two steps with a new
 * string as the result.
 */
#include "cli/pages.h"

#include <algorithm>

#include "cli/command.h"
#include "cli/option.h"

namespace vaultry::cli {
namespace {

// Help topics are listed with their command paths padded to at least this width.
constexpr std::size_t kMinCommandPathPadding = 11;

// Without a header function the message ID itself becomes the header, so a page without texts
// still has all its parts.
std::string Header(const PageTexts& texts, std::string_view id) {
  return texts.header ? texts.header(id) : std::string(id);
}

// The blank belongs to the prefix, so callers can append the use line or name directly and get no
// stray blank without a host.
std::string HostPrefix(const PageTexts& texts) {
  return texts.host_program.empty() ? std::string() : texts.host_program + " ";
}

std::size_t CommandPathPadding(const Command& command) {
  // Starting at the minimum also covers a command without a parent. With the paths "app run", "app
  // topics" and "app zz" the longest has 10 bytes, so the width stays 11.
  std::size_t width = kMinCommandPathPadding;
  if (command.parent() != nullptr) {
    for (const Command* sibling : command.parent()->Commands()) {
      width = std::max(width, sibling->CommandPath().size());
    }
  }
  return width;
}

// Appends `text` with blanks after it up to `width` characters (as Rpad).
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  // The width is counted in characters: "\xC3\xA9t\xC3\xA9" has five bytes but three characters,
  // so a width of 4 adds one blank.
  std::size_t characters = 0;
  for (char c : text) {
    // Count every byte that does not continue a UTF-8 sequence.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  out += text;
  // Both values are unsigned, so the comparison must come first; the difference would wrap around
  // for a text longer than the width.
  if (characters < width) out.append(width - characters, ' ');
}

// `text` without the white space at its end (as TrimTrailingWhitespaces).
std::string_view WithoutTrailingWhitespace(std::string_view text) {
  // The result is a view into `text` and must not outlive it. An empty or all-blank text gives
  // npos, which becomes an empty view.
  std::size_t end = text.find_last_not_of(" \t\n\r\v\f");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::string UsagePage(const Command& command) {
  const PageTexts& texts = command.page_texts();
  // The page is built in place: it is most of what a help request does.
  std::string page;
  page.reserve(4096);
  // Writes only the header and colon, because some sections continue with an indented line and
  // others with a ready-made block.
  const auto section = [&](std::string_view header_id) {
    page += Header(texts, header_id);
    page += ':';
  };
  const auto next_section = [&](std::string_view header_id) {
    page += "\n\n";
    section(header_id);
  };
  section("name-header-help-menu");
  page += "\n  ";
  page += command.Name();
  page += " - ";
  page += command.long_description();
  next_section("usage-header-help-menu");
  page += "\n  ";
  page += HostPrefix(texts);
  page += command.UseLine();
  if (!command.aliases().empty()) {
    next_section("aliases-header-help-menu");
    page += "\n  ";
    page += command.NameAndAliases();
  }
  if (!command.example().empty()) {
    next_section("examples-header-help-menu");
    page += '\n';
    page += command.example();
  }
  const std::vector<Command*> children = command.Commands();
  if (command.HasAvailableSubCommands()) {
    next_section("commands-header-help-menu");
    // The width is taken over all children, but only available ones are printed. For "run",
    // "topics" and "zz" it is 6 + 2 = 8, so "run" gets five blanks and then the separating one.
    const std::size_t padding = NameAndAliasPadding(children);
    for (const Command* child : children) {
      if (!child->IsAvailableCommand()) continue;
      page += "\n  ";
      AppendPadded(page, child->NameAndAliases(), padding);
      page += ' ';
      page += child->short_description();
    }
  }
  if (command.HasAvailableLocalOptions()) {
    next_section("options-header-help-menu");
    page += '\n';
    // A temporary returned by FlagUsages lives until the end of this statement, so the view is
    // still valid while it is appended.
    page += WithoutTrailingWhitespace(FlagUsages(command.LocalOptions()));
  }
  if (command.HasAvailableInheritedOptions()) {
    next_section("global-options-header-help-menu");
    page += '\n';
    page += WithoutTrailingWhitespace(FlagUsages(command.InheritedOptions()));
  }
  if (command.HasHelpSubCommands()) {
    next_section("additional-help-topics-header-help-menu");
    for (const Command* child : children) {
      if (!child->IsAdditionalHelpTopicCommand()) continue;
      page += "\n  ";
      AppendPadded(page, child->CommandPath(), CommandPathPadding(*child));
      page += ' ';
      page += child->short_description();
    }
  }
  // The blank line is written even when there is no final usage line; the page then ends in three
  // line breaks.
  if (command.HasAvailableSubCommands()) {
    page += "\n\n";
    if (texts.final_usage_line) page += texts.final_usage_line(command.CommandPath());
  }
  page += '\n';
  return page;
}

std::string HelpPage(const Command& command) {
  if (command.Runnable() || command.HasSubCommands()) return UsagePage(command);
  const std::string& text =
      command.long_description().empty() ? command.short_description() : command.long_description();
  // The test is on the untrimmed text, so a description of nothing but white space gives a single
  // line break.
  if (text.empty()) return "";
  return TrimTrailingWhitespaces(text) + "\n";
}

std::string VersionLine(const Command& command) {
  std::string line = HostPrefix(command.page_texts());
  const std::string name = command.Name();
  if (!name.empty()) line += name + " ";
  return line + "version " + command.version() + "\n";
}

std::size_t NameAndAliasPadding(const std::vector<Command*>& commands) {
  std::size_t longest = 0;
  for (const Command* command : commands) {
    longest = std::max(longest, command->NameAndAliases().size());
  }
  return longest + 2;
}

std::string Rpad(std::string_view text, std::size_t width) {
  std::string padded;
  AppendPadded(padded, text, width);
  return padded;
}

std::string TrimTrailingWhitespaces(std::string_view text) {
  return std::string(WithoutTrailingWhitespace(text));
}

}  // namespace vaultry::cli
