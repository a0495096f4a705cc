/*
 * Loads a service's properties, picks the authenticator kind by its type name and hands the
 * properties to that kind's constructor. Failures from loading or constructing are passed on
 * unchanged, and Widen turns each concrete result into one of the interface type.
 */
#include "core/authenticator_factory.h"

#include <strings.h>

#include "base/format.h"
#include "core/basic_authenticator.h"
#include "core/bearer_token_authenticator.h"
#include "core/dunmere_authenticator.h"
#include "core/iam_authenticator.h"
#include "core/noauth_authenticator.h"

namespace vaultry::core {
namespace {

bool EqualFold(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Widens the constructor's result to the interface.
template <typename A>
Result<std::shared_ptr<Authenticator>> Widen(Result<std::shared_ptr<A>> made) {
  // The error must be returned first, because only a successful result holds a pointer to move
  // out.
  if (!made.ok()) return made.error();
  return std::shared_ptr<Authenticator>(std::move(*made));
}

}  // namespace

Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(
    const std::string& service_name, const ConfigSources& sources) {
  Result<std::optional<ServiceProperties>> loaded = getServiceProperties(service_name, sources);
  if (!loaded.ok()) return loaded.error();
  // No configuration is a success with a null pointer, so callers must test the pointer as well as
  // ok().
  if (!loaded->has_value() || (*loaded)->empty()) return std::shared_ptr<Authenticator>();
  // Refers into `loaded`, which therefore has to stay in place until the constructor has returned.
  const ServiceProperties& props = **loaded;

  std::string auth_type;
  if (auto it = props.find(kPropNameAuthType); it != props.end()) auth_type = it->second;
  // A present but empty AUTH_TYPE is treated like a missing one.
  if (auth_type.empty()) auth_type = kAuthTypeIam;

  if (EqualFold(auth_type, kAuthTypeBasic)) return Widen(newBasicAuthenticatorFromMap(&props));
  if (EqualFold(auth_type, kAuthTypeBearerToken)) {
    return Widen(newBearerTokenAuthenticatorFromMap(&props));
  }
  if (EqualFold(auth_type, kAuthTypeIam)) return Widen(newIamAuthenticatorFromMap(&props));
  if (EqualFold(auth_type, kAuthTypeDunmere)) return Widen(newDunmereAuthenticatorFromMap(&props));
  if (EqualFold(auth_type, kAuthTypeNoAuth)) {
    return std::shared_ptr<Authenticator>(NewNoAuthAuthenticator());
  }
  return Error(Format("Unrecognized authentication type: %s", auth_type));
}

Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(
    const std::string& service_name) {
  return GetAuthenticatorFromEnvironment(service_name, ConfigSources::FromProcess());
}

}  // namespace vaultry::core
