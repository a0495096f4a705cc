// Access to the two embedded resource sets by path. A file is decompressed only when it
// is asked for; nothing is cached here. Safe to call from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/embedded.h"

namespace vaultry::i18n {

// The plug-in's catalogues. `path` is "i18n/resources/" + file name; backslashes count
// as slashes, and the look-up is otherwise exact and case-sensitive.
// Errors: "Asset <path> not found"; "Read \"<path>\": <cause>" for a broken file.
Result<std::string> Asset(std::string_view path);
// The paths of the plug-in's set.
std::vector<std::string> AssetNames();
// The texts of the plug-in catalogue at `path` if it is compiled in as a table (looked up
// like Asset), else nothing.
std::span<const CatalogueText> CompiledAsset(std::string_view path);

// The same over any table; the two sets above and tests use it. A broken file's error
// has the kind ErrorKind::kRead.
Result<std::string> FindAsset(std::span<const EmbeddedFile> files, std::string_view path);
std::span<const CatalogueText> FindCompiled(std::span<const CompiledFile> files,
                                            std::string_view path);

namespace sdk {

// The host SDK's catalogues, looked up like the plug-in's. A broken file fails with
// "Asset <path> can't read by error: Read \"<path>\": <cause>".
Result<std::string> Asset(std::string_view path);
// The paths of the host SDK's set, in no promised order.
std::vector<std::string> AssetNames();
// As the plug-in's CompiledAsset.
std::span<const CatalogueText> CompiledAsset(std::string_view path);

}  // namespace sdk
}  // namespace vaultry::i18n
