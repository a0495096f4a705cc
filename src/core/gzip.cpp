#include "core/gzip.h"

#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace vaultry::core {
namespace {

// An in-memory pipe with no buffer of its own: a write waits until the reader has
// taken all of it, so the producer never runs ahead of the reader by more than one
// chunk.
class Pipe {
 public:
  // Fails once the reading end is closed.
  Error Write(std::string data) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reader_closed_) return Error("io: read/write on closed pipe");
    chunk_ = std::move(data);
    offset_ = 0;
    has_chunk_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !has_chunk_ || reader_closed_; });
    return reader_closed_ ? Error("io: read/write on closed pipe") : Error();
  }

  // Ends the stream: the reader sees the end, or `error` when it is a failure.
  void CloseWrite(Error error) {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_closed_ = true;
    writer_error_ = std::move(error);
    changed_.notify_all();
  }

  Result<size_t> Read(char* buffer, size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return has_chunk_ || writer_closed_ || reader_closed_; });
    if (reader_closed_) return Error("io: read/write on closed pipe");
    if (has_chunk_) {
      size_t n = std::min(size, chunk_.size() - offset_);
      std::memcpy(buffer, chunk_.data() + offset_, n);
      offset_ += n;
      if (offset_ == chunk_.size()) {
        has_chunk_ = false;
        changed_.notify_all();
      }
      return n;
    }
    if (!writer_error_.ok()) return writer_error_;
    return size_t{0};
  }

  void CloseRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string chunk_;
  size_t offset_ = 0;
  bool has_chunk_ = false;
  bool writer_closed_ = false;
  Error writer_error_;
  bool reader_closed_ = false;
};

constexpr size_t kChunk = 32 * 1024;

// The producer: compresses `source` into `pipe` until the source ends or fails or the
// reader goes away.
void Compress(std::shared_ptr<http::Reader> source, std::shared_ptr<Pipe> pipe) {
  z_stream stream{};
  // 15 window bits + 16: a gzip wrapper rather than a zlib one.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    pipe->CloseWrite(Error("gzip: cannot initialise the compressor"));
    return;
  }
  std::string input(kChunk, '\0');
  std::string output(kChunk, '\0');
  Error failure;
  bool finished = false;
  while (!finished && failure.ok()) {
    Result<size_t> n = source->Read(input.data(), input.size());
    if (!n.ok()) {
      failure = n.error();
      break;
    }
    int flush = *n == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(*n);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      int status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) {
        failure = Error("gzip: compression failed");
        break;
      }
      size_t produced = output.size() - stream.avail_out;
      if (produced > 0) {
        if (Error err = pipe->Write(output.substr(0, produced)); !err.ok()) {
          failure = err;
          break;
        }
      }
      if (status == Z_STREAM_END) finished = true;
    } while (stream.avail_out == 0 && failure.ok());
  }
  deflateEnd(&stream);
  pipe->CloseWrite(failure);
}

class GzipReader : public http::Reader {
 public:
  explicit GzipReader(std::shared_ptr<http::Reader> source) : source_(std::move(source)) {
    Start();
  }
  ~GzipReader() override { Close(); }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  Result<size_t> Read(char* buffer, size_t size) override { return pipe_->Read(buffer, size); }

  // Stops the producer (its next hand-over fails) and waits for it.
  void Close() override {
    pipe_->CloseRead();
    if (producer_.joinable()) producer_.join();
  }

  // Compresses the source once more from its start, when the source can go back to it.
  bool Rewind() override {
    Close();
    if (!source_->Rewind()) return false;
    Start();
    return true;
  }

 private:
  void Start() {
    pipe_ = std::make_shared<Pipe>();
    producer_ = std::thread(Compress, source_, pipe_);
  }

  // Read by the producer only while it runs; Rewind touches it after joining.
  std::shared_ptr<http::Reader> source_;
  std::shared_ptr<Pipe> pipe_;
  std::thread producer_;
};

}  // namespace

std::shared_ptr<http::Reader> NewGzipCompressionReader(std::shared_ptr<http::Reader> source) {
  return std::make_shared<GzipReader>(std::move(source));
}

}  // namespace vaultry::core
