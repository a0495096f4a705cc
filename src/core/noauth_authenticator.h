// The authenticator that adds nothing.
#pragma once

#include <memory>

#include "core/authenticator.h"

namespace vaultry::core {

// Authenticate and Validate both return a default Error, which reads as success, so requests pass
// through unchanged and no setting is needed for validation to succeed.
class NoAuthAuthenticator : public Authenticator {
 public:
  std::string AuthenticationType() const override { return kAuthTypeNoAuth; }
  Error Authenticate(http::Request&) override { return Error(); }
  Error Validate() const override { return Error(); }
};

inline std::shared_ptr<NoAuthAuthenticator> NewNoAuthAuthenticator() {
  return std::make_shared<NoAuthAuthenticator>();
}

}  // namespace vaultry::core
