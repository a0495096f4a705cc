// The catalogue files compiled into the program (see embed_catalogues.cmake): every
// catalogue gzip-compressed, and the default language's also as ready-made tables of
// texts. The tables are constant data: safe to read from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vaultry::i18n {

struct EmbeddedFile {
  const char* path;  // "i18n/resources/" + locale + ".all.json"
  const unsigned char* data;
  std::size_t size;
};

// One message of a catalogue.
struct CatalogueText {
  std::string_view id;
  std::string_view translation;
};

// A catalogue compiled in as a table: its texts sorted by ID, each ID once.
struct CompiledFile {
  const char* path;  // as in EmbeddedFile
  std::span<const CatalogueText> texts;
};

// The plug-in's catalogues and the host SDK's, one file per locale, sorted by path.
std::span<const EmbeddedFile> EmbeddedPluginCatalogues();
std::span<const EmbeddedFile> EmbeddedSdkCatalogues();

// The files of the two sets that are also compiled in as tables.
std::span<const CompiledFile> CompiledPluginCatalogues();
std::span<const CompiledFile> CompiledSdkCatalogues();

// The order of a catalogue's texts: by ID, in byte order.
constexpr bool IdLess(const CatalogueText& a, const CatalogueText& b) { return a.id < b.id; }

// For the generated tables: sorting and checking happen while compiling.
template <std::size_t N>
constexpr std::array<CatalogueText, N> SortedById(std::array<CatalogueText, N> texts) {
  std::sort(texts.begin(), texts.end(), IdLess);
  return texts;
}

constexpr bool HasUniqueIds(std::span<const CatalogueText> sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end(),
                            [](const CatalogueText& a, const CatalogueText& b) {
                              return a.id == b.id;
                            }) == sorted.end();
}

}  // namespace vaultry::i18n
