// The authenticator a service's external configuration asks for.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "core/authenticator.h"
#include "core/config_utils.h"

namespace vaultry::core {

// Builds the authenticator named by the service's AUTH_TYPE property ("iam" when it is
// missing or empty), compared without regard to case with "basic", "bearerToken",
// "iam", "dunmere" and "noAuth". Returns nullptr and no error when the service has no
// external configuration; the constructor's validation error when it fails (no
// authenticator then); "Unrecognized authentication type: %s" for any other type.
Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(
    const std::string& service_name, const ConfigSources& sources);
// The same with the sources of this process.
Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(
    const std::string& service_name);

}  // namespace vaultry::core
