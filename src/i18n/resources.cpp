#include "i18n/resources.h"

#include <zlib.h>

#include <algorithm>

#include "base/format.h"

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

Result<std::string> Gunzip(std::string_view compressed) {
  z_stream stream{};
  // 16 + MAX_WBITS: expect a gzip header and trailer, not a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    return Error("cannot initialise decompression");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  // The trailer's last four bytes hold the size of the text (modulo 2^32). Decompressing
  // straight into a buffer of that size in one call spares zlib its window and us any
  // copying; a wrong size only costs more rounds.
  size_t expected = 0;
  if (compressed.size() >= 18) {
    for (int i = 1; i <= 4; ++i) {
      expected = expected << 8 | static_cast<unsigned char>(compressed[compressed.size() - i]);
    }
  }
  // Deflate shrinks text at most about 1032 times: a larger figure is not a size.
  expected = std::min(expected, compressed.size() * 1032);
  std::string out(std::max<size_t>(expected, 1), '\0');
  size_t done = 0;
  int status = Z_OK;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    stream.avail_out = static_cast<uInt>(out.size() - done);
    status = inflate(&stream, Z_FINISH);
    done = out.size() - stream.avail_out;
    if (status != Z_BUF_ERROR || stream.avail_out != 0) break;
    out.resize(out.size() * 2);  // more text than announced
  }
  out.resize(done);
  std::string cause = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return out;
  if (!cause.empty()) return Error("gzip: " + cause);
  return Error("unexpected EOF");
}

Result<std::string> FindAsset(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted = SlashedPath(path);
  for (const auto& f : files) {
    if (wanted != f.path) continue;
    auto bytes = Gunzip(std::string_view(reinterpret_cast<const char*>(f.data), f.size));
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
