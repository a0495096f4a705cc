/*
 * Collects the parts of an HTTP request and turns them into one http::Request. The setters store
 * URL, headers, query, form fields and body in the builder's public members, and Build reads them
 * in a fixed order: form fields become the body, the body is wrapped for gzip, then URL, headers,
 * merged query and context are copied or moved into the request. Failures come back as Error
 * values, with whatever was set before them still in the builder. Because Build moves the headers
 * out and streams can be read just once, a builder serves for a single Build.
 */
#include "core/request_builder.h"

#include <random>

#include "base/format.h"
#include "core/gzip.h"
#include "core/utils.h"

namespace vaultry::core {
namespace {

// The unsigned parameter matters: bytes of multi-byte UTF-8 characters arrive as 128 to 255, match
// no range and are therefore encoded. "/" is absent from the list, which is what keeps a parameter
// value inside one path segment.
bool IsSegmentChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty; the caller here passes a name in braces, which has at
// least two characters.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Thirty random bytes, two hex digits for each, give 60 characters. The length and randomness make
// it very unlikely that a part's content contains the boundary, and the content is not searched
// for it.
std::string NewBoundary() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string boundary;
  for (int i = 0; i < 30; ++i) {
    unsigned value = random() & 0xff;
    boundary += kHex[value >> 4];
    boundary += kHex[value & 15];
  }
  return boundary;
}

// A path without "/" is returned whole; one that ends in "/" gives an empty name.
std::string LastPathElement(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the source to its end before appending, so a read failure leaves `out` as it was. The
// stream is used up afterwards.
Error CopyStream(http::Reader& source, std::string& out) {
  Result<std::string> data = http::ReadAll(source);
  if (!data.ok()) return data.error();
  out += *data;
  return Error();
}

// Writes one multipart part's content.
Error SetBodyContentForMultipart(const std::string& content_type, const FormContents& contents,
                                 std::string& part) {
  // A stream is copied byte for byte even under a JSON content type. A null stream falls through:
  // under a JSON type it is written as "null", otherwise it ends in the error at the bottom.
  if (const auto* stream = std::get_if<std::shared_ptr<http::Reader>>(&contents)) {
    if (*stream) return CopyStream(**stream, part);
  }
  // Under a JSON type a plain text becomes a JSON string, so the text ab is written as "ab" with
  // its quotes. A null text pointer becomes null rather than an error.
  if (IsJSONMimeType(content_type) || IsJSONPatchMimeType(content_type)) {
    struct AsJSON {
      std::string operator()(const std::string& text) const { return WriteJSON(Json(text)); }
      std::string operator()(const std::string* text) const {
        return text ? WriteJSON(Json(*text)) : "null";
      }
      std::string operator()(const std::shared_ptr<http::Reader>&) const { return "null"; }
      std::string operator()(const Json& value) const { return WriteJSON(value); }
      std::string operator()(const OrderedJson& value) const { return WriteJSON(value); }
    };
    part += std::visit(AsJSON{}, contents) + "\n";
    return Error();
  }
  if (const auto* text = std::get_if<std::string>(&contents)) {
    part += *text;
    return Error();
  }
  if (const auto* text = std::get_if<const std::string*>(&contents); text && *text) {
    part += **text;
    return Error();
  }
  // Reached by Json and OrderedJson values without a JSON content type, and by null pointers or
  // null streams.
  return Error("Error: unable to determine the type of 'content' provided");
}

}  // namespace

// Works byte by byte: "é" is C3 A9 in UTF-8 and comes out as %C3%A9. "%" is encoded too, so a
// value that already holds %2F becomes %252F; pass values unencoded.
std::string EncodePathSegment(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsSegmentChar(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

RequestBuilder& RequestBuilder::WithContext(std::shared_ptr<http::Context> context) {
  ctx_ = std::move(context);
  return *this;
}

// Substitutes and joins as text first and parses last, so the %XX sequences from the parameters
// reach the parser as part of the URL. URL is assigned after the parse succeeds; on an error it
// keeps its earlier value.
Error RequestBuilder::ResolveRequestURL(std::string_view serviceURL, std::string_view pathTemplate,
                                        const std::map<std::string, std::string>* pathParameters) {
  if (serviceURL.empty()) return Error("service URL is empty");
  std::string text(serviceURL);
  if (!pathTemplate.empty()) {
    std::string path(pathTemplate);
    if (pathParameters != nullptr) {
      for (const auto& [name, value] : *pathParameters) {
        // Applies to each parameter reached, even if the template has no placeholder for it. An
        // empty value would otherwise leave an empty segment and address a different path.
        if (value.empty()) return Error(Format("path parameter '%s' is empty", name));
        // Braces in a value are encoded as %7B and %7D, so an inserted value cannot form a
        // placeholder that a later parameter would replace.
        ReplaceAll(path, "{" + name + "}", EncodePathSegment(value));
      }
    }
    bool url_slash = text.back() == '/';
    bool path_slash = path.front() == '/';
    if (url_slash && path_slash) {
      path.erase(0, 1);
    } else if (!url_slash && !path_slash) {
      text += '/';
    }
    text += path;
  }
  Result<http::URL> parsed = http::ParseServerURL(text);
  if (!parsed.ok()) return Error(Format("error parsing service URL: %s", parsed.error().message()));
  URL = std::move(*parsed);
  return Error();
}

// Segment i is followed by parameter i. With base path /base, segments v1, "", items and
// parameters x/y, "z w", the path grows to /base/v1/x/y/z w/items: the empty segment is skipped
// but its parameter is still added. Parameters beyond the last segment are ignored.
Error RequestBuilder::ConstructHTTPURL(std::string_view serviceURL,
                                       const std::vector<std::string>& pathSegments,
                                       const std::vector<std::string>* pathParameters) {
  if (serviceURL.empty()) return Error("service URL is empty");
  Result<http::URL> parsed = http::ParseServerURL(serviceURL);
  if (!parsed.ok()) return Error(Format("error parsing service URL: %s", parsed.error().message()));
  for (size_t i = 0; i < pathSegments.size(); ++i) {
    if (!pathSegments[i].empty()) parsed->path += "/" + pathSegments[i];
    if (pathParameters != nullptr && i < pathParameters->size()) {
      if ((*pathParameters)[i].empty()) {
        return Error(Format("path parameter '%s' is empty", Format("[%d]", i)));
      }
      parsed->path += "/" + (*pathParameters)[i];
    }
  }
  // The path is encoded by the usual path rules when the request is written.
  parsed->raw_path.clear();
  URL = std::move(*parsed);
  return Error();
}

RequestBuilder& RequestBuilder::AddQuery(std::string name, std::string value) {
  Query[std::move(name)].push_back(std::move(value));
  return *this;
}

// A conversion error leaves Query untouched. An empty list still adds the name with an empty
// value, which is sent as "groups=".
Error RequestBuilder::AddQuerySlice(std::string name, const Json& slice) {
  Result<std::vector<std::string>> items = ConvertSlice(slice);
  if (!items.ok()) return items.error();
  std::string joined;
  for (size_t i = 0; i < items->size(); ++i) {
    if (i > 0) joined += ',';
    joined += (*items)[i];
  }
  AddQuery(std::move(name), std::move(joined));
  return Error();
}

RequestBuilder& RequestBuilder::AddHeader(std::string name, std::string value) {
  Header[std::move(name)] = {std::move(value)};
  return *this;
}

RequestBuilder& RequestBuilder::AddFormData(std::string fieldName, std::string fileName,
                                            std::string contentType, FormContents contents) {
  // The name must be taken before `contents` is moved into the form entry below. A null stream
  // makes the cast yield null, so the file name stays empty.
  if (fileName.empty()) {
    if (const auto* stream = std::get_if<std::shared_ptr<http::Reader>>(&contents)) {
      if (const auto* file = dynamic_cast<const http::FileReader*>(stream->get())) {
        fileName = LastPathElement(file->path());
      }
    }
  }
  Form[std::move(fieldName)].push_back(
      FormData{std::move(fileName), std::move(contentType), std::move(contents)});
  return *this;
}

Error RequestBuilder::SetBodyContentJSON(const Json& content) {
  Body = http::NewStringReader(WriteJSON(content) + "\n");
  return Error();
}

Error RequestBuilder::SetBodyContentJSON(const OrderedJson& content) {
  Body = http::NewStringReader(WriteJSON(content) + "\n");
  return Error();
}

RequestBuilder& RequestBuilder::SetBodyContentString(std::string content) {
  Body = http::NewStringReader(std::move(content));
  return *this;
}

RequestBuilder& RequestBuilder::SetBodyContentStream(std::shared_ptr<http::Reader> content) {
  Body = std::move(content);
  return *this;
}

Error RequestBuilder::SetBodyContent(std::string_view, const Json* jsonContent,
                                     const Json* jsonPatchContent, BodyContent nonJsonContent) {
  // JSON null counts as absent, so a null first argument lets the patch content through, and a
  // null patch lets the non-JSON content through.
  if (jsonContent != nullptr && !IsNil(*jsonContent)) return SetBodyContentJSON(*jsonContent);
  if (jsonPatchContent != nullptr && !IsNil(*jsonPatchContent)) {
    return SetBodyContentJSON(*jsonPatchContent);
  }
  // The visitor takes the text and the stream by non-const reference so that it can move them out
  // of the by-value argument. Text behind a pointer is copied, so the caller's string need not
  // outlive this call.
  struct NonJSON {
    RequestBuilder& builder;
    Error operator()(std::monostate) const { return Error("No body content provided"); }
    Error operator()(std::string& text) const {
      builder.SetBodyContentString(std::move(text));
      return Error();
    }
    Error operator()(const std::string* text) const {
      if (text == nullptr) return Error("No body content provided");
      builder.SetBodyContentString(*text);
      return Error();
    }
    Error operator()(std::shared_ptr<http::Reader>& stream) const {
      if (!stream) return Error("No body content provided");
      builder.SetBodyContentStream(std::move(stream));
      return Error();
    }
    Error operator()(const Json& value) const {
      if (value.is_null()) return Error("No body content provided");
      return Error(Format("Invalid type for non-JSON body content: %s", value.type_name()));
    }
  };
  return std::visit(NonJSON{*this}, nonJsonContent);
}

// Requires the first value stored under exactly "Content-Type" to equal the URL-encoded type; a
// suffix such as "; charset=utf-8" selects multipart. Form is a map, so fields go out in name
// order, while entries of one name keep the order in which they were added.
Error RequestBuilder::BuildFormBody() {
  auto content_type = Header.find("Content-Type");
  if (content_type != Header.end() && !content_type->second.empty() &&
      content_type->second.front() == "application/x-www-form-urlencoded") {
    http::Values values;
    for (const auto& [name, entries] : Form) {
      for (const FormData& entry : entries) {
        // Only a std::string held by value is accepted; any other alternative fails the whole
        // build.
        const auto* text = std::get_if<std::string>(&entry.contents);
        if (text == nullptr) {
          return Error(
              Format("form field '%s' cannot be URL-encoded: its value is not text", name));
        }
        values[name].push_back(*text);
      }
    }
    Body = http::NewStringReader(http::EncodeValues(values));
    return Error();
  }
  // Multipart: the whole body is built in memory.
  std::string boundary = NewBoundary();
  std::string body;
  for (const auto& [name, entries] : Form) {
    for (const FormData& entry : entries) {
      // The line break before a boundary belongs to the delimiter, not to the preceding content.
      // The first delimiter has nothing before it, so it starts without one.
      body += body.empty() ? "--" : "\r\n--";
      body += boundary + "\r\n";
      body += "Content-Disposition: form-data; name=\"" + name + "\"";
      if (!entry.fileName.empty()) body += "; filename=\"" + entry.fileName + "\"";
      body += "\r\n";
      if (!entry.contentType.empty()) body += "Content-Type: " + entry.contentType + "\r\n";
      body += "\r\n";
      // The content is appended straight onto the growing body. On failure the partial text is
      // dropped with the local variable, and Body and Content-Type stay unset by this method.
      if (Error err = SetBodyContentForMultipart(entry.contentType, entry.contents, body);
          !err.ok()) {
        return err;
      }
    }
  }
  body += "\r\n--" + boundary + "--\r\n";
  // Replaces a Content-Type the caller had set, since the receiver can split the body only with
  // this boundary.
  Header["Content-Type"] = {"multipart/form-data; boundary=" + boundary};
  Body = http::NewStringReader(std::move(body));
  return Error();
}

// The form goes first because it replaces Body, and compression must wrap the final body before
// NewRequest receives it. A missing URL is noticed after both steps, by which time Body may
// already be wrapped.
Result<http::Request> RequestBuilder::Build() {
  if (!Form.empty()) {
    if (Error err = BuildFormBody(); !err.ok()) return err;
  }
  if (Body && EnableGzipCompression) {
    std::vector<std::string>& encodings = Header["Content-Encoding"];
    // An existing "gzip" entry means the caller supplied compressed content, so it is not
    // compressed a second time. Without a body this block is skipped and no Content-Encoding entry
    // is created.
    if (!SliceContains(encodings, "gzip")) {
      Body = NewGzipCompressionReader(std::move(Body));
      encodings.push_back("gzip");
    }
  }
  if (!URL) return Error("service URL is empty");
  Result<http::Request> request = http::NewRequest(Method, URL->String(), Body);
  if (!request.ok()) return request.error();
  request->url = *URL;
  request->header = std::move(Header);
  // Values from the service URL come first and the added ones follow under the same name.
  // "z=1&a=0" plus b=2 yields "a=0&b=2&z=1", as encoding sorts by name.
  http::Values query = http::ParseQuery(request->url.raw_query);
  for (const auto& [name, values] : Query) {
    for (const std::string& value : values) query[name].push_back(value);
  }
  request->url.raw_query = http::EncodeValues(query);
  request->context = ctx_;
  return request;
}

// Works on the JSON text rather than on the elements: it takes the text between the brackets, cuts
// it at commas and unquotes the pieces. [1,2.5,true] has the run 1,2.5,true and gives the items 1,
// 2.5 and true.
Result<std::vector<std::string>> ConvertSlice(const Json& slice) {
  if (slice.is_null()) return Error("The 'slice' parameter cannot be nil");
  if (!slice.is_array()) return Error("The 'slice' parameter must be a slice");
  // Without this exit "[]" would hold no run below and would come back as a single item "[]".
  if (slice.empty()) return std::vector<std::string>();
  std::string text = WriteJSON(slice);
  if (text.empty()) return Error("An error occurred while converting 'slice' to string slice");
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  // The leftmost "[" followed by a run without white space and a closing "]", the run
  // as long as possible.
  std::optional<std::string_view> run;
  for (size_t open = text.find('['); open != std::string::npos && !run;
       open = text.find('[', open + 1)) {
    size_t end = open + 1;
    while (end < text.size() && !is_space(text[end])) ++end;
    // For ["a","b"] the run ends at the end of the text and the last "]" is at index 8, so the run
    // is "a","b" with its quotes. The test on `close` rejects brackets before `open` and empty
    // brackets.
    size_t close = std::string_view(text).substr(0, end).rfind(']');
    if (close != std::string::npos && close > open + 1) {
      run = std::string_view(text).substr(open + 1, close - open - 1);
    }
  }
  std::string_view source = run ? *run : std::string_view(text);
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (;;) {
    size_t comma = source.find(',', begin);
    std::string piece(
        source.substr(begin, comma == std::string_view::npos ? comma : comma - begin));
    if (run && piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
      Result<Json> unquoted = ParseJSON(piece);
      if (unquoted.ok() && unquoted->is_string() && !unquoted->get<std::string>().empty()) {
        piece = unquoted->get<std::string>();
      }
    }
    pieces.push_back(std::move(piece));
    // The last piece is stored before the loop ends, so the result has one more piece than there
    // are commas in `source`.
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  return pieces;
}

}  // namespace vaultry::core
