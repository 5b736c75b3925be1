// libcurl is used for its HTTPS client with the system's certificate store:
// one easy handle per call, so no connection or state outlives a check.
// Certificate and host verification stay at libcurl's defaults (on).
#include "model/composer/RemoteCacheCheck.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Composer {

namespace {
std::once_flag curlInit;

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Non-zero aborts the transfer: the caller's cancellation.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Platform::CancellationToken*>(user)->IsCancellationRequested() ? 1 : 0;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
}  // namespace

bool RemoteHttp::IsAcceptedAddress(std::string_view url) {
  if (StartsWith(url, "https://")) return url.size() > 8;
  constexpr std::string_view loopback = "http://127.0.0.1";
  if (!StartsWith(url, loopback)) return false;
  // The host must end here: "http://127.0.0.1.example.com" is another host.
  return url.size() == loopback.size() || url[loopback.size()] == ':' || url[loopback.size()] == '/';
}

HttpResponse RemoteHttp::PostJson(const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
                                  const Platform::CancellationToken& token) {
  if (!IsAcceptedAddress(url)) throw Platform::InvalidOperationException("Only HTTPS addresses are accepted for the package cache.");
  token.ThrowIfCancellationRequested();
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("The HTTP client could not be created.");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"), &curl_slist_free_all);
  HttpResponse response;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // No redirects and no other schemes: the guarded address is the one used.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.Body);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &token);
  CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_ABORTED_BY_CALLBACK) throw Platform::OperationCanceledException();
  if (result == CURLE_OPERATION_TIMEDOUT)
    throw std::runtime_error("The request to the package cache timed out after " + std::to_string(timeout.count()) + " ms.");
  if (result != CURLE_OK) throw std::runtime_error(std::string("The request to the package cache failed: ") + curl_easy_strerror(result));
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

namespace {
std::mutex baseMutex;
std::string& Base() {
  static std::string* base = new std::string();
  return *base;
}
}  // namespace

const CacheWebApi& CacheWebApi::Instance() {
  static const CacheWebApi* instance = new CacheWebApi();
  return *instance;
}

std::string CacheWebApi::BaseAddress() {
  std::lock_guard lock(baseMutex);
  return Base();
}

void CacheWebApi::SetBaseAddress(std::string address) {
  if (!address.empty() && !RemoteHttp::IsAcceptedAddress(address))
    throw Platform::ArgumentException("Only HTTPS addresses are accepted for the package cache.", "address");
  std::lock_guard lock(baseMutex);
  Base() = std::move(address);
}

std::optional<std::vector<Nodes::Builtin::StubId>> CacheWebApi::Check(const std::u16string& kind,
                                                                      const std::vector<Nodes::Builtin::StubId>& ids,
                                                                      const Platform::CancellationToken& token) {
  const std::string base = BaseAddress();
  // Nothing leaves the machine while no service is configured.
  if (base.empty()) return std::vector<Nodes::Builtin::StubId>();
  const std::string url = base + "/cache/" + Platform::Utf16ToUtf8(kind) + "/check";
  HttpResponse response = RemoteHttp::PostJson(url, Nodes::Builtin::LibraryNodeContentContext::ToJson(ids), Timeout, token);
  if (response.Status < 200 || response.Status > 299) return std::vector<Nodes::Builtin::StubId>();
  if (response.Body.empty()) return std::vector<Nodes::Builtin::StubId>();
  return Nodes::Builtin::LibraryNodeContentContext::ReadStubIds(response.Body);
}

Platform::Task<std::optional<std::vector<Nodes::Builtin::StubId>>> CacheWebApi::CheckAsync(std::u16string kind,
                                                                                          std::vector<Nodes::Builtin::StubId> ids,
                                                                                          Platform::CancellationToken token) const {
  return Platform::Task<std::optional<std::vector<Nodes::Builtin::StubId>>>::Run(
      [kind = std::move(kind), ids = std::move(ids), token] { return Check(kind, ids, token); }, token);
}

}  // namespace Quillon::PHP::Composer
