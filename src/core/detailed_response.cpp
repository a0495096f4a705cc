#include "core/detailed_response.h"

#include "base/base64.h"

namespace vaultry::core {
namespace {

OrderedJson ResultAsJSON(const ResultValue& result) {
  struct Visitor {
    OrderedJson operator()(std::monostate) const { return nullptr; }
    OrderedJson operator()(const Json& value) const { return OrderedJson(value); }
    OrderedJson operator()(const std::shared_ptr<const JsonTree>& document) const {
      return document ? OrderedJson(ToJson(document->root())) : OrderedJson(nullptr);
    }
    OrderedJson operator()(const std::string& text) const { return text; }
    OrderedJson operator()(const std::vector<uint8_t>& bytes) const {
      return EncodeBase64(std::string(bytes.begin(), bytes.end()));
    }
    // An unread stream has nothing to show.
    OrderedJson operator()(const std::shared_ptr<http::Reader>& stream) const {
      return stream ? OrderedJson::object() : OrderedJson(nullptr);
    }
  };
  return std::visit(Visitor{}, result);
}

}  // namespace

const Json* DetailedResponse::GetResultAsMap() const {
  // The pointer leads into Result, so it is valid only until Result is changed or destroyed. A
  // JsonDocument gives nullptr even when its root is an object.
  const Json* value = std::get_if<Json>(&Result);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::string DetailedResponse::String() const {
  OrderedJson record = OrderedJson::object();
  record["StatusCode"] = StatusCode;
  if (Headers.empty()) {
    record["Headers"] = nullptr;
  } else {
    OrderedJson headers = OrderedJson::object();
    for (const auto& [name, values] : Headers) headers[name] = values;
    record["Headers"] = std::move(headers);
  }
  record["Result"] = ResultAsJSON(Result);
  // A body that was kept but is empty becomes "", while one that was not kept becomes null.
  record["RawResult"] = RawResult ? OrderedJson(EncodeBase64(*RawResult)) : OrderedJson(nullptr);
  return WriteJSON(record, {"    ", true}) + "\n";
}

}  // namespace vaultry::core
