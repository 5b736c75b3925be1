#pragma once
// The remote package-cache check: one HTTPS POST that tells the service which
// packages the local cache lacks. It sends names and versions of the
// project's packages off the machine, so it is guarded: only a secure
// address (or the loopback address, for tests) is used, certificates are
// verified, and nothing is sent while no base address is set, which is how
// the program ships.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cancellation.h"
#include "platform/Task.h"

namespace Quillon::PHP::Composer {

struct HttpResponse {
  long Status = 0;
  std::string Body;
};

struct RemoteHttp {
  // https://… always; http:// only to 127.0.0.1. Anything else is refused.
  static bool IsAcceptedAddress(std::string_view url);
  // One POST of a UTF-8 JSON body with its own connection. A refused
  // address is an InvalidOperationException; a failure of the transfer
  // (connection, name resolution, the time-out, cancellation) throws.
  static HttpResponse PostJson(const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
                               const Platform::CancellationToken& token);
};

}  // namespace Quillon::PHP::Composer
