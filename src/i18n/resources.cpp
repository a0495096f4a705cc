/*
 * Finds an embedded catalogue by its path, either as decompressed JSON bytes or as a ready-made
 * table of texts. Both ways turn backslashes into slashes and then scan the given set from its
 * start for an equal path. The plug-in and sdk functions differ in the set they pass, and
 * sdk::Asset also rewords a read failure.
 */
#include "i18n/resources.h"

#include <algorithm>

#include "base/format.h"
#include "base/gunzip.h"

namespace vaultry::i18n {
namespace {

// Asset paths may use backslashes; the tables use slashes.
std::string SlashedPath(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

std::vector<std::string> Paths(std::span<const EmbeddedFile> files) {
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const auto& f : files) out.emplace_back(f.path);
  return out;
}

}  // namespace

Result<std::string> FindAsset(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted = SlashedPath(path);
  for (const auto& f : files) {
    if (wanted != f.path) continue;
    auto bytes = Gunzip(std::string_view(reinterpret_cast<const char*>(f.data), f.size));
    // The message quotes the slashed path, while the not-found error below keeps the caller's
    // spelling.
    if (!bytes.ok())
      return Error(Format("Read %q: %v", wanted, bytes.error().message()), ErrorKind::kRead);
    return bytes;
  }
  return Error(Format("Asset %s not found", path));
}

std::span<const CatalogueText> FindCompiled(std::span<const CompiledFile> files,
                                            std::string_view path) {
  std::string wanted = SlashedPath(path);
  for (const auto& f : files) {
    if (wanted == f.path) return f.texts;
  }
  // The empty span means "no table here"; a table without texts would look the same to the caller.
  return {};
}

Result<std::string> Asset(std::string_view path) {
  return FindAsset(EmbeddedPluginCatalogues(), path);
}

std::vector<std::string> AssetNames() { return Paths(EmbeddedPluginCatalogues()); }

std::span<const CatalogueText> CompiledAsset(std::string_view path) {
  return FindCompiled(CompiledPluginCatalogues(), path);
}

namespace sdk {

Result<std::string> Asset(std::string_view path) {
  auto bytes = FindAsset(EmbeddedSdkCatalogues(), path);
  // Only a broken file is reworded. A not-found error passes through, as its text already has the
  // form this set promises.
  if (!bytes.ok() && bytes.error().kind() == ErrorKind::kRead) {
    return Error(Format("Asset %s can't read by error: %v", path, bytes.error().message()));
  }
  return bytes;
}

std::vector<std::string> AssetNames() { return Paths(EmbeddedSdkCatalogues()); }

std::span<const CatalogueText> CompiledAsset(std::string_view path) {
  return FindCompiled(CompiledSdkCatalogues(), path);
}

}  // namespace sdk
}  // namespace vaultry::i18n
