#include "base/gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace vaultry {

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

}  // namespace vaultry
