/*
 * Turns a tree of JSON nodes into text by walking it depth first. Both WriteJSON overloads run the
 * same recursive WriteNode over a JsonSink; only the sink's writer differs. With a null writer the
 * text gathers in the sink and is moved out at the end, otherwise pieces leave during the walk.
 */
#include "base/json_writer.h"

#include <charconv>
#include <string>

namespace vaultry {

namespace {

// Collects the text and, when it writes to a stream, hands it on in large pieces, so a
// large document is never held whole.
class JsonSink {
 public:
  explicit JsonSink(Writer* writer) : writer_(writer) {}
  ~JsonSink() { Flush(); }

  std::string& text() { return text_; }
  void Step() {
    if (writer_ != nullptr && text_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (writer_ == nullptr || text_.empty()) return;
    writer_->Write(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  Writer* writer_;
  std::string text_;
};

// `out` refers to the sink's own string, so it stays valid across recursion and flushes: Flush
// empties that string in place.
void WriteNode(JsonSink& sink, const JsonNode& v, const JSONWriteOptions& opt, int depth) {
  std::string& out = sink.text();
  switch (v.type()) {
    case JsonType::kNull:
      out += "null";
      return;
    case JsonType::kFalse:
    case JsonType::kTrue:
      out += v.boolean() ? "true" : "false";
      return;
    case JsonType::kInteger:
    case JsonType::kUnsigned: {
      // A 64-bit integer needs at most 20 characters; to_chars adds no terminator, so r.ptr marks
      // the end.
      char buf[24];
      auto r = v.type() == JsonType::kInteger
                   ? std::to_chars(buf, buf + sizeof buf, v.integer())
                   : std::to_chars(buf, buf + sizeof buf, v.unsigned_integer());
      out.append(buf, r.ptr);
      return;
    }
    case JsonType::kDouble:
      out += FormatJSONNumber(v.number());
      return;
    case JsonType::kString:
      AppendJSONString(out, v.string(), opt);
      return;
    case JsonType::kArray:
    case JsonType::kObject: {
      JSONContainerWriter container(out, v.is_object(), v.size() == 0, opt, depth);
      for (const JsonNode& child : v.children()) {
        container.Next(child.key());
        WriteNode(sink, child, opt, depth + 1);
        // Checked only between children, so one long string can make a piece exceed kPiece.
        sink.Step();
      }
      return;
    }
  }
}

}  // namespace

std::string WriteJSON(const JsonNode& value, const JSONWriteOptions& options) {
  JsonSink sink(nullptr);
  WriteNode(sink, value, options, 0);
  return std::move(sink.text());
}

void WriteJSON(const JsonNode& value, const JSONWriteOptions& options, Writer& out) {
  JsonSink sink(&out);
  // The sink's destructor hands on the last, shorter piece.
  WriteNode(sink, value, options, 0);
}

}  // namespace vaultry
