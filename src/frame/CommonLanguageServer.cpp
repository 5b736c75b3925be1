/*
 * Takes each client message through the lifecycle checks and the method table to its handler, and
 * keeps the state that handlers share. ProcessRequest files a cancellation source under the
 * request's numeric id, CancelRequest looks it up there, and OnRequestFinished takes it out again.
 * OnInitialize builds the option table, which ProcessOptions then uses for the initial settings
 * and for later changes. Work given to RunOnPool is counted so that destruction can wait for it.
 * Cancellation sources, client features and the job count each have their own mutex, while the
 * lifecycle flags are atomics.
 */
#include "frame/CommonLanguageServer.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "BuildInfo.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "platform/ThreadPool.h"

namespace Quillon::LanguageServer {

using JsonRpc::RpcRequest;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;
using Platform::JsonValue;

namespace Detail {

// Lower-cases each byte before mixing it in, because names that AsciiIgnoreCaseEqual calls equal
// must have equal hashes; otherwise a lookup of "Exit" could miss "exit". The cast to unsigned
// char keeps bytes above 0x7F from being sign-extended.
std::size_t AsciiIgnoreCaseHash::operator()(std::string_view s) const noexcept {
  std::size_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(Platform::AsciiToLower(c))) * 1099511628211ull;
  return h;
}

bool AsciiIgnoreCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return Platform::EqualsAsciiIgnoreCase(a, b);
}

// Names that differ only in ASCII case are equivalent under this order, so the feature set holds
// one of them, in the spelling that was added first.
bool AsciiIgnoreCaseLess::operator()(const std::string& a, const std::string& b) const noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Platform::AsciiToLower(x) < Platform::AsciiToLower(y); });
}

}  // namespace Detail

std::string CommonLanguageServerAssemblyInfo::BuildDate() {
  // The build records the date as yyyy-mm-dd; the log line shows the short
  // date of the invariant culture.
  std::string iso = QUILLON_BUILD_DATE;
  // Characters 5-6, 8-9 and 0-3 become month, day and year. A value of another shape is returned
  // unchanged.
  if (iso.size() == 10 && iso[4] == '-' && iso[7] == '-') return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4);
  return iso;
}

CommonLanguageServer::CommonLanguageServer(std::shared_ptr<JsonRpc::CommonMessageReader> requestReader,
                                           std::shared_ptr<JsonRpc::CommonMessageWriter> messageWriter)
    : requestReader_(std::move(requestReader)), messageWriter_(std::move(messageWriter)) {
  // The parameters have been moved from by now, so the checks must read the members.
  if (!requestReader_) throw Platform::ArgumentNullException("requestReader");
  if (!messageWriter_) throw Platform::ArgumentNullException("messageWriter");
}

// Pool jobs capture this, so the members here must outlive them. Members of a derived class are
// already gone when this runs; a derived server whose jobs use its own members has to call
// WaitForAsyncRequests in its own destructor.
CommonLanguageServer::~CommonLanguageServer() { WaitForAsyncRequests(); }

void CommonLanguageServer::WaitForAsyncRequests() {
  std::unique_lock<std::mutex> guard(jobsLock_);
  jobsDone_.wait(guard, [this] { return runningJobs_ == 0; });
}

// Both steps go through AddMethod, which refuses duplicates: a derived server that registers a
// common name such as "shutdown" makes the second step throw rather than replacing the common
// handler.
void CommonLanguageServer::RegisterMethods() {
  RegisterServerMethods();
  RegisterCommonLanguageServerMethods();
}

void CommonLanguageServer::AddMethod(MethodDescriptor descriptor) {
  // Copied because the descriptor is moved into the table in the same call that needs its key, and
  // the error text needs the name afterwards.
  std::string name = descriptor.Method;
  if (!methods_.emplace(name, std::move(descriptor)).second)
    throw Platform::ArgumentException("An item with the same key has already been added. Key: " + name);
}

void CommonLanguageServer::RegisterOption(OptionDescriptor descriptor) {
  std::string name = descriptor.Name;
  if (!options_.emplace(name, std::move(descriptor)).second)
    throw Platform::ArgumentException("An item with the same key has already been added. Key: " + name);
}

bool CommonLanguageServer::ProcessRequest(const RpcRequest& request) {
  // A message without a method is the client's answer to one of our
  // requests; nothing waits for those.
  if (!request.Method) return true;
  const std::string& method = *request.Method;
  Detail::AsciiIgnoreCaseEqual same;
  // "exit" skips both lifecycle checks, so the client can end the server in whatever state it is.
  if (!same(method, "exit")) {
    if (shutDown_) {
      // A notification has no id to answer to, so it is dropped without a reply.
      if (request.HasId())
        messageWriter_->WriteErrorResponse(request.Id, JsonRpc::ErrorCodes::InvalidRequest,
                                           "The server has been shut down; it only takes \"exit\" now.");
      return true;
    }
    if (!initialized_ && !same(method, "initialize")) {
      if (request.HasId())
        messageWriter_->WriteErrorResponse(request.Id, JsonRpc::ErrorCodes::ServerNotInitialized,
                                           "The server is not initialized yet: \"initialize\" comes first.");
      return true;
    }
  }
  auto entry = methods_.find(method);
  if (entry == methods_.end()) {
    if (request.HasId())
      messageWriter_->WriteErrorResponse(request.Id, JsonRpc::ErrorCodes::MethodNotFound, "Unhandled method " + method);
    // Names starting with "$/" count as handled even without a handler, so the caller does not log
    // them. A request with such a name has still been answered with the error above.
    return method.starts_with("$/");
  }
  auto source = std::make_shared<CancellationTokenSource>();
  std::int64_t id = 0;
  // The source is filed before the handler starts, so that a cancellation can find it from the
  // first moment. A request whose id is not numeric still gets a source, but "$/cancelRequest"
  // cannot reach it.
  if (request.TryGetIdAsLong(id)) {
    std::lock_guard<std::mutex> guard(cancellationsLock_);
    requestCancellations_[id].push_back(source);
  }
  entry->second.Handler(request, source);
  return true;
}

void CommonLanguageServer::OnRequestFinished(const RpcRequest& request,
                                             const std::shared_ptr<CancellationTokenSource>& source) {
  std::int64_t id = 0;
  if (request.TryGetIdAsLong(id)) {
    std::lock_guard<std::mutex> guard(cancellationsLock_);
    auto found = requestCancellations_.find(id);
    if (found != requestCancellations_.end()) {
      // Only this request's own source: another one with the same id keeps its own.
      auto& sources = found->second;
      std::erase(sources, source);
      // Empty lists are removed, or the map would keep an entry for each id the client has ever
      // used.
      if (sources.empty()) requestCancellations_.erase(found);
    }
  }
  // Disposal happens after the lock is released, and a failure in it is swallowed because the
  // request itself is already over.
  try {
    if (source) source->Dispose();
  } catch (...) {
  }
}

std::size_t CommonLanguageServer::PendingCancellations() const {
  std::lock_guard<std::mutex> guard(cancellationsLock_);
  std::size_t count = 0;
  // Counts sources rather than ids: an id in flight twice adds 2.
  for (const auto& entry : requestCancellations_) count += entry.second.size();
  return count;
}

void CommonLanguageServer::RunOnPool(std::function<void()> job) {
  {
    // Counted before the job is queued; if the job counted itself on starting,
    // WaitForAsyncRequests could see zero while it was still in the queue.
    std::lock_guard<std::mutex> guard(jobsLock_);
    ++runningJobs_;
  }
  Platform::ThreadPool::Default().QueueUserWorkItem([this, job = std::move(job)] {
    // An exception from the job ends here, so that the count below is still lowered and a waiting
    // destructor is not left blocked.
    try {
      job();
    } catch (...) {
    }
    std::lock_guard<std::mutex> guard(jobsLock_);
    // Notified with the lock held: a destructor waiting for zero cannot go on to destroy jobsDone_
    // before notify_all has returned.
    if (--runningJobs_ == 0) jobsDone_.notify_all();
  });
}

std::optional<bool> CommonLanguageServer::ClientProcessIsRunning() const {
  std::int32_t pid = clientProcessId_.load();
  // 0 is what OnInitialize stores when the client gave no id. Neither value may reach kill, where
  // 0 means the caller's own process group and -1 all processes it may signal.
  if (pid == 0 || pid == -1) return std::nullopt;
  if (pid < 0) return false;
  // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it does
  // exist but may not be signalled, so the check goes on; errors other than ESRCH and EPERM leave
  // the answer unknown.
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    if (errno == ESRCH) return false;
    if (errno != EPERM) return std::nullopt;
  }
  // A process that has exited but was not reaped yet is gone all the same.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (stat && std::getline(stat, content)) {
    // The process name stands in parentheses and may itself contain ")", so the last one is
    // searched for. In "12 (a) b) Z" it is at 8, and the state letter is at 10.
    auto close = content.rfind(')');
    if (close != std::string::npos && close + 2 < content.size() && (content[close + 2] == 'Z' || content[close + 2] == 'X'))
      return false;
  }
  // Also reached when the stat file cannot be read; the answer then rests on kill alone.
  return true;
}

bool CommonLanguageServer::HasClientFeature(std::string_view feature) const {
  std::lock_guard<std::mutex> guard(featuresLock_);
  return clientFeatures_.count(std::string(feature)) != 0;
}

bool CommonLanguageServer::ClientSupportsDynamicRegistration(std::string_view method) const {
  // Only the first slash splits the name: "textDocument/a/b" looks for the single key "a/b".
  // Without a slash, or with another prefix, there is no capability to read.
  auto slash = method.find('/');
  if (slash == std::string_view::npos) return false;
  JsonValue capability = (method.substr(0, slash) == "workspace"      ? clientCapabilities_.Workspace
                          : method.substr(0, slash) == "textDocument" ? clientCapabilities_.TextDocument
                                                                       : JsonValue())
                             .Find(method.substr(slash + 1));
  JsonValue flag = capability.Find("dynamicRegistration");
  return flag.IsBoolean() && flag.GetBoolean();
}

std::optional<int> CommonLanguageServer::ExitCode() const {
  int code = exitCode_.load();
  // Negative is the initial value, meaning that "exit" has not been handled yet.
  if (code < 0) return std::nullopt;
  return code;
}

std::vector<std::string> CommonLanguageServer::ClientFeatures() const {
  std::lock_guard<std::mutex> guard(featuresLock_);
  return {clientFeatures_.begin(), clientFeatures_.end()};
}

void CommonLanguageServer::AddClientFeature(std::string feature) {
  std::lock_guard<std::mutex> guard(featuresLock_);
  clientFeatures_.insert(std::move(feature));
}

std::vector<OptionDescriptor> CommonLanguageServer::EnumerateAllOptions() {
  // The frame declares no settings of its own; all come from the derived server.
  return GetOptions();
}

void CommonLanguageServer::ApplySetting(const OptionDescriptor& descriptor, const JsonValue& value) {
  try {
    descriptor.Handler(descriptor.Name, value);
  } catch (const std::exception& error) {
    // One unusable value must not cost the client its other settings.
    messageWriter_->WriteMessage("The setting '" + descriptor.Name + "' was not applied: " + error.what(), MessageType::Warning);
  }
}

// Serves both the initialization options and later configuration changes, and is purely additive:
// a feature or setting missing from the object keeps its earlier state. Anything but an object is
// ignored.
void CommonLanguageServer::ProcessOptions(const JsonValue& options) {
  if (!options.IsObject()) return;
  JsonValue features = options.Find("clientFeatures");
  if (features.IsArray()) {
    for (const JsonValue& feature : features.Elements()) {
      if (feature.IsString()) {
        AddClientFeature(std::string(feature.GetStringUtf8()));
      } else if (feature.IsNull()) {
        // A null element is recorded as the empty name instead of being reported like other
        // non-strings.
        AddClientFeature(std::string());
      } else {
        messageWriter_->WriteMessage("A client feature must be a string, not " +
                                         std::string(Platform::ToString(feature.Kind())) + "; it is ignored.",
                                     MessageType::Warning);
      }
    }
  }
  for (const auto& member : options.Members()) {
    auto found = options_.find(member.Name());
    // Members without a registered option, "clientFeatures" among them unless an option has that
    // name, are passed over silently.
    if (found == options_.end()) continue;
    ApplySetting(found->second, member.Value());
  }
}

namespace {

// Accepts the names in any ASCII case or their digits; a missing or unknown value means Off.
TraceOptions ParseTrace(const Protocol::OptString& trace) {
  if (!trace) return TraceOptions::Off;
  std::string text;
  for (char16_t c : *trace) {
    // Rejecting non-ASCII here keeps the narrowing cast below from turning another character into
    // a matching letter.
    if (c > 0x7f) return TraceOptions::Off;
    text.push_back(static_cast<char>(c));
  }
  Detail::AsciiIgnoreCaseEqual equal;
  if (equal(text, "off") || text == "0") return TraceOptions::Off;
  if (equal(text, "messages") || text == "1") return TraceOptions::Messages;
  if (equal(text, "verbose") || text == "2") return TraceOptions::Verbose;
  return TraceOptions::Off;
}

}  // namespace

Protocol::InitializeResult CommonLanguageServer::OnInitialize(const std::optional<Protocol::InitializeParams>& params) {
  // Refused before anything changes: settings are registered once, and the
  // client must not be able to replace what the first handshake set up.
  if (initialized_)
    throw JsonRpc::ErrorResponseException("The server is already initialized.", JsonRpc::ErrorCodes::InvalidRequest);
  LanguageServerExtensions::Trace(*this, "Language Server Started (Build " + CommonLanguageServerAssemblyInfo::BuildDate() + ")",
                                  MessageType::Info);
  if (!params) throw Platform::ArgumentNullException("params");
  clientCapabilities_ = params->Capabilities ? *params->Capabilities : Protocol::ClientCapabilities();
  trace_ = ParseTrace(params->Trace);
  clientProcessId_ = params->ProcessId.value_or(0);
  // Options are registered into an empty table and the former one is put back if that throws.
  // Since initialized_ is still false then, the client can send "initialize" again without running
  // into duplicate names.
  OptionTable registered;
  options_.swap(registered);
  try {
    for (auto& descriptor : EnumerateAllOptions()) RegisterOption(std::move(descriptor));
  } catch (...) {
    options_.swap(registered);
    throw;
  }
  // From here on a second "initialize" is refused, even if Initialize throws. The settings are
  // applied first, so that the derived server finds them in place when it starts.
  initialized_ = true;
  ProcessOptions(params->InitializationOptions);
  return Initialize(*params);
}

void CommonLanguageServer::CancelRequest(const std::optional<Protocol::CancelParams>& params) {
  if (!params) return;
  std::int64_t id = 0;
  if (!params->TryGetIdAsLong(id)) return;
  std::shared_ptr<CancellationTokenSource> source;
  {
    std::lock_guard<std::mutex> guard(cancellationsLock_);
    auto found = requestCancellations_.find(id);
    if (found == requestCancellations_.end() || found->second.empty()) return;
    // The newest request with this id is the one cancelled. The shared pointer keeps its source
    // alive if the request finishes once the lock is released.
    source = found->second.back();
  }
  if (source->IsCancellationRequested()) return;
  // Cancelled outside the lock, since code run by the cancellation may reach OnRequestFinished,
  // which takes the same non-recursive mutex. The request may also have finished and disposed the
  // source meanwhile, so errors are ignored.
  try {
    source->Cancel();
  } catch (...) {
  }
}

void CommonLanguageServer::OnDidChangeConfiguration(const std::optional<Protocol::DidChangeConfigurationParams>& params) {
  if (!params || params->settings.IsNull()) return;
  ProcessOptions(params->settings);
}

void CommonLanguageServer::RegisterCommonLanguageServerMethods() {
  using Protocol::CancelParams;
  using Protocol::DidChangeConfigurationParams;
  using Protocol::InitializeParams;
  using Protocol::InitializeResult;
  AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<InitializeParams>, InitializeResult>(
      *this, "initialize",
      [this](const std::optional<InitializeParams>& params, CancellationToken) { return OnInitialize(params); }));
  AddMethod(MethodDescriptor::CreateNotificationHandler<JsonValue>(
      *this, "initialized", [this](const JsonValue&, CancellationToken token) { OnInitialized(token); }));
  AddMethod(MethodDescriptor::CreateRequestHandler<JsonValue, JsonValue>(*this, "shutdown",
                                                                        [this](const JsonValue&, CancellationToken) {
                                                                          // The answer goes out and the process stays
                                                                          // until "exit": a client writes that to us next.
                                                                          shutDown_ = true;
                                                                          // The flag is already set, so messages other than
                                                                          // "exit" are turned away from now on, even if this
                                                                          // throws.
                                                                          OnShutdown();
                                                                          return JsonValue();
                                                                        }));
  AddMethod(MethodDescriptor::CreateNotificationHandler<JsonValue>(*this, "exit", [this](const JsonValue&, CancellationToken) {
    // Stored before Dispose, so that whoever reacts to the disposal already finds the exit code.
    exitCode_ = shutDown_ ? 0 : 1;
    Dispose();
  }));
  AddMethod(MethodDescriptor::CreateNotificationHandler<std::optional<CancelParams>>(
      *this, "$/cancelRequest",
      [this](const std::optional<CancelParams>& params, CancellationToken) { CancelRequest(params); }));
  AddMethod(MethodDescriptor::CreateNotificationHandler<std::optional<DidChangeConfigurationParams>>(
      *this, "workspace/didChangeConfiguration",
      [this](const std::optional<DidChangeConfigurationParams>& params, CancellationToken) {
        OnDidChangeConfiguration(params);
      }));
}

}  // namespace Quillon::LanguageServer
