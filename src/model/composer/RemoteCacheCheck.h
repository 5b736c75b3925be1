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

#include "model/library/LibraryNodeContent.h"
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

// Tells the remote package cache which packages the local cache lacks.
class ICacheWebApi {
 public:
  virtual ~ICacheWebApi() = default;
  // The ids in the answer, or null when the service answered null.
  virtual Platform::Task<std::optional<std::vector<Nodes::Builtin::StubId>>> CheckAsync(
      std::u16string kind, std::vector<Nodes::Builtin::StubId> ids, Platform::CancellationToken token) const = 0;
};

class CacheWebApi final : public ICacheWebApi {
 public:
  static const CacheWebApi& Instance();
  // The service's address ending in "/api"; empty (the default) makes no
  // request at all. Only addresses RemoteHttp accepts can be set.
  static std::string BaseAddress();
  static void SetBaseAddress(std::string address);
  static constexpr std::chrono::milliseconds Timeout{3000};

  // A non-success status or an empty body gives an empty list; transfer
  // failures and a body that is not a list of ids fail the task.
  Platform::Task<std::optional<std::vector<Nodes::Builtin::StubId>>> CheckAsync(
      std::u16string kind, std::vector<Nodes::Builtin::StubId> ids, Platform::CancellationToken token) const override;
  // The same, on the calling thread.
  static std::optional<std::vector<Nodes::Builtin::StubId>> Check(const std::u16string& kind, const std::vector<Nodes::Builtin::StubId>& ids,
                                                                  const Platform::CancellationToken& token);
};

}  // namespace Quillon::PHP::Composer
