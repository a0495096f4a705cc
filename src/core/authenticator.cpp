#include "core/authenticator.h"

namespace vaultry::core {

Error NewAuthenticationError(std::shared_ptr<DetailedResponse> response, std::string message) {
  return Error(std::move(message), ErrorKind::kAuthentication, std::move(response));
}

std::shared_ptr<DetailedResponse> AuthenticationErrorResponse(const Error& error) {
  if (error.kind() != ErrorKind::kAuthentication) return nullptr;
  const auto* response = error.payload_as<std::shared_ptr<DetailedResponse>>();
  return response == nullptr ? nullptr : *response;
}

Error NilPropertiesError() { return Error("The 'properties' map cannot be nil."); }

std::string GetProperty(const ServiceProperties& properties, std::string_view name) {
  // A missing property and an empty one look the same to the caller.
  auto it = properties.find(std::string(name));
  return it == properties.end() ? std::string() : it->second;
}

}  // namespace vaultry::core
