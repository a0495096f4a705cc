// The catalogue files compiled into the program, gzip-compressed (see
// embed_catalogues.cmake). The tables are constant data: safe to read from any thread.
#pragma once

#include <cstddef>
#include <span>

namespace vaultry::i18n {

struct EmbeddedFile {
  const char* path;  // "i18n/resources/" + locale + ".all.json"
  const unsigned char* data;
  std::size_t size;
};

// The plug-in's catalogues and the host SDK's, one file per locale, sorted by path.
std::span<const EmbeddedFile> EmbeddedPluginCatalogues();
std::span<const EmbeddedFile> EmbeddedSdkCatalogues();

}  // namespace vaultry::i18n
