#pragma once
// The frame of the language server: the connection to the client, the method
// table and the dispatch of each received message to its handler, the
// lifecycle methods and the client's settings. It knows nothing of PHP; the
// PHP server derives from it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/CommonMessageReader.h"
#include "frame/CommonMessageWriter.h"
#include "frame/MethodDescriptor.h"
#include "frame/OptionDescriptor.h"
#include "frame/InitializeRecords.h"
#include "platform/Cancellation.h"
#include "platform/Disposable.h"

namespace Quillon::LanguageServer {

enum class TraceOptions { Off = 0, Messages = 1, Verbose = 2 };

namespace Detail {
struct AsciiIgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct AsciiIgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
struct AsciiIgnoreCaseLess {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};
}  // namespace Detail

// When the frame was built: the date of the start-up log line.
struct CommonLanguageServerAssemblyInfo {
  static std::string BuildDate();  // short date, MM/dd/yyyy
};

class CommonLanguageServer : public ILanguageServer, public Platform::IDisposable {
 public:
  using MethodTable = std::unordered_map<std::string, MethodDescriptor, Detail::AsciiIgnoreCaseHash, Detail::AsciiIgnoreCaseEqual>;
  using OptionTable = std::unordered_map<std::string, OptionDescriptor, Detail::AsciiIgnoreCaseHash, Detail::AsciiIgnoreCaseEqual>;

  CommonLanguageServer(std::shared_ptr<JsonRpc::CommonMessageReader> requestReader,
                       std::shared_ptr<JsonRpc::CommonMessageWriter> messageWriter);
  // Waits for the asynchronous requests still running.
  ~CommonLanguageServer() override;

  // Dispatches one received message. False when there is no handler for it
  // (the caller logs it); a request without a handler is answered with
  // "method not found" all the same. The lifecycle comes first: before
  // "initialize" a request is refused as not initialized (-32002) and a
  // notification other than "exit" is dropped; after "shutdown" a request is
  // refused as invalid (-32600) and a notification other than "exit" dropped.
  bool ProcessRequest(const JsonRpc::RpcRequest& request);

  JsonRpc::CommonMessageWriter& MessageWriter() const override { return *messageWriter_; }
  JsonRpc::CommonMessageReader& RequestReader() const { return *requestReader_; }
  void OnRequestFinished(const JsonRpc::RpcRequest& request,
                         const std::shared_ptr<Platform::CancellationTokenSource>& source) override;
  void RunOnPool(std::function<void()> job) override;

  // Blocks until every asynchronous request started so far has finished.
  void WaitForAsyncRequests();

  // Whether the client's process still runs; none when it gave no process id.
  std::optional<bool> ClientProcessIsRunning() const;

  const Protocol::ClientCapabilities& ClientCapabilities() const { return clientCapabilities_; }
  TraceOptions Trace() const { return trace_.load(); }
  std::int32_t ClientProcessId() const { return clientProcessId_.load(); }
  bool HasClientFeature(std::string_view feature) const;
  // Whether the client said it can take a "client/registerCapability" for
  // `method`: the dynamicRegistration flag of the capability the method's
  // name points at ("workspace/didChangeConfiguration" reads
  // capabilities.workspace.didChangeConfiguration.dynamicRegistration).
  bool ClientSupportsDynamicRegistration(std::string_view method) const;
  bool IsShutDown() const { return shutDown_.load(); }
  // The status the process ends with as the client asked by "exit": 0 after
  // a "shutdown", 1 without one; none before "exit".
  std::optional<int> ExitCode() const;
  std::vector<std::string> ClientFeatures() const;

  const MethodTable& Methods() const { return methods_; }
  const OptionTable& Options() const { return options_; }
  // The number of requests whose cancellation source is held (for tests).
  std::size_t PendingCancellations() const;

  // Adds an entry; a name already present (ignoring case) is an ArgumentException.
  void AddMethod(MethodDescriptor descriptor);
  void RegisterOption(OptionDescriptor descriptor);

  // Applies a settings object (see the .cpp for the rules).
  void ProcessOptions(const Platform::JsonValue& options);

  template <class TParam, class TResult>
  void RegisterRequest(std::string_view method, std::function<TResult(const TParam&, Platform::CancellationToken)> handler) {
    AddMethod(MethodDescriptor::CreateAsyncRequestHandler<TParam, TResult>(*this, method, std::move(handler)));
  }

 protected:
  // Fills the method table: the derived server's methods, then the common
  // ones. The most derived constructor calls it once, where its own methods
  // can be registered.
  void RegisterMethods();

  virtual void RegisterServerMethods() {}
  virtual Protocol::InitializeResult Initialize(const Protocol::InitializeParams& params) = 0;
  virtual void OnInitialized(const Platform::CancellationToken& token) {}
  virtual std::vector<OptionDescriptor> GetOptions() { return {}; }
  virtual void CancelRequest(const std::optional<Protocol::CancelParams>& params);
  // "shutdown": the server stops its work but keeps reading until "exit".
  virtual void OnShutdown() {}

  std::vector<OptionDescriptor> EnumerateAllOptions();

 private:
  void RegisterCommonLanguageServerMethods();
  Protocol::InitializeResult OnInitialize(const std::optional<Protocol::InitializeParams>& params);
  void OnDidChangeConfiguration(const std::optional<Protocol::DidChangeConfigurationParams>& params);
  void ApplySetting(const OptionDescriptor& descriptor, const Platform::JsonValue& value);
  void AddClientFeature(std::string feature);

  std::shared_ptr<JsonRpc::CommonMessageReader> requestReader_;
  std::shared_ptr<JsonRpc::CommonMessageWriter> messageWriter_;
  Protocol::ClientCapabilities clientCapabilities_;
  MethodTable methods_;
  OptionTable options_;

  mutable std::mutex cancellationsLock_;
  // The sources of the requests in flight by numeric id. A client may reuse
  // an id while a request with it still runs: the newest is the one that
  // "$/cancelRequest" reaches, and when it finishes the older one is
  // reachable again.
  std::unordered_map<std::int64_t, std::vector<std::shared_ptr<Platform::CancellationTokenSource>>> requestCancellations_;

  mutable std::mutex featuresLock_;
  std::set<std::string, Detail::AsciiIgnoreCaseLess> clientFeatures_;

  std::atomic<TraceOptions> trace_{TraceOptions::Off};
  std::atomic<std::int32_t> clientProcessId_{0};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> shutDown_{false};
  std::atomic<int> exitCode_{-1};

  std::mutex jobsLock_;
  std::condition_variable jobsDone_;
  int runningJobs_ = 0;
};

}  // namespace Quillon::LanguageServer
