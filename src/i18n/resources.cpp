#include "i18n/resources.h"

#include <zlib.h>

#include <algorithm>

#include "base/format.h"

namespace vaultry::i18n {
namespace {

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
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended early
  }
  std::string cause = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return out;
  if (!cause.empty()) return Error("gzip: " + cause);
  return Error("unexpected EOF");
}

Result<std::string> FindAsset(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted(path);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  for (const auto& f : files) {
    if (wanted != f.path) continue;
    auto bytes = Gunzip(std::string_view(reinterpret_cast<const char*>(f.data), f.size));
    if (!bytes) return Error(Format("Read %q: %v", wanted, bytes.error().message()), "read");
    return bytes;
  }
  return Error(Format("Asset %s not found", path));
}

Result<std::string> Asset(std::string_view path) {
  return FindAsset(EmbeddedPluginCatalogues(), path);
}

std::vector<std::string> AssetNames() { return Paths(EmbeddedPluginCatalogues()); }

namespace sdk {

Result<std::string> Asset(std::string_view path) {
  auto bytes = FindAsset(EmbeddedSdkCatalogues(), path);
  if (!bytes && bytes.error().kind() == "read") {
    return Error(Format("Asset %s can't read by error: %v", path, bytes.error().message()));
  }
  return bytes;
}

std::vector<std::string> AssetNames() { return Paths(EmbeddedSdkCatalogues()); }

}  // namespace sdk
}  // namespace vaultry::i18n
