/*
 * Lets a test drive the real dispatch code without a process or a pipe. JSON text goes in through
 * Receive and is dispatched directly, the handlers answer through a MessageStreamWriter, and the
 * framed bytes land in a CapturedOutput that Sent and WaitForSent split back into messages.
 * Reader, writer and test share that one output. Most requests are refused until InitializeForTest
 * has run. A slow handler can outlive the call that started it, so the destructor releases and
 * awaits it before the members go away.
 */
#pragma once
// A frame server for in-process tests: a few handlers of each kind and a
// writer whose output the test reads back as parsed messages.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/ByteStreams.h"
#include "frame/CommonLanguageServer.h"
#include "frame/Framing.h"
#include "frame/MessageStream.h"
#include "platform/Json.h"

namespace QuillonTest {

// Takes a lock for each access because asynchronous handlers may write while the test reads.
class CapturedOutput final : public Quillon::LanguageServer::JsonRpc::IOutputStream {
 public:
  void Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> guard(lock_);
    data_.append(bytes);
  }
  void Flush() override {}
  // Runs the captured bytes through the real FrameReader, so a wrong header shows up as missing
  // bodies. It stops at the first result that is not a whole message and leaves the data in place,
  // so repeated calls start from the beginning.
  std::vector<std::string> Bodies() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The lock is held until parsing ends, so no Write can change the bytes under the reader.
    Quillon::LanguageServer::JsonRpc::MemoryInputStream in(data_);
    Quillon::LanguageServer::JsonRpc::FrameReader frames(in);
    std::vector<std::string> bodies;
    while (frames.ReadFrame() == Quillon::LanguageServer::JsonRpc::FrameReader::Result::Message)
      bodies.emplace_back(frames.Body());
    return bodies;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    data_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::string data_;
};

class FrameTestServer : public Quillon::LanguageServer::CommonLanguageServer {
 public:
  using JsonValue = Quillon::Platform::JsonValue;
  using Token = Quillon::Platform::CancellationToken;

  static std::shared_ptr<CapturedOutput> MakeOutput() { return std::make_shared<CapturedOutput>(); }

  // Delegates so that one writer can be handed on as a single object. The output is copied into
  // both arguments, not moved, because their order of evaluation is not fixed. The empty LspLogger
  // means no protocol log.
  explicit FrameTestServer(std::shared_ptr<CapturedOutput> output = MakeOutput(),
                           std::vector<Quillon::LanguageServer::OptionDescriptor> options = {})
      : FrameTestServer(output, std::make_shared<Quillon::LanguageServer::JsonRpc::MessageStreamWriter>(
                                    output, Quillon::LanguageServer::JsonRpc::LspLogger()),
                        std::move(options)) {}

  // The handlers of asynchronous requests use this object: let them finish first.
  ~FrameTestServer() override {
    // Must come before the wait: otherwise a running "test/slow" would hold up the destructor for
    // as long as its own limit of about 5 seconds. The wait belongs here and not in a base
    // destructor, since by then the members used by the handlers would be gone.
    releaseSlow = true;
    WaitForAsyncRequests();
  }

  // Sends a message as if the client had: parsed, then dispatched.
  bool Receive(const std::string& json) {
    // Bypasses framing and queue and dispatches on the calling thread. Text that is not a valid
    // message throws here instead of being answered with an error.
    return ProcessRequest(Quillon::LanguageServer::JsonRpc::RpcRequest::FromJson(JsonValue::Parse(json)));
  }
  // Brings the server past "initialize", which every other request waits
  // for, and forgets what that sent.
  void InitializeForTest(const std::string& capabilities = "{}") {
    // The id is a string, so it cannot clash with the numeric ids of later requests. The
    // capabilities are spliced in as raw JSON.
    Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":)" + capabilities + "}}");
    ClearSent();
  }
  std::vector<std::string> Sent() const { return output_->Bodies(); }
  // The sent messages parsed, waiting up to a few seconds for at least `count`.
  std::vector<JsonValue> WaitForSent(std::size_t count) const {
    // 300 rounds of 10 ms make about 3 seconds. After that it returns what is there, which may be
    // fewer than asked for, so the caller has to check the size.
    for (int i = 0; i < 300 && output_->Bodies().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<JsonValue> messages;
    for (const auto& body : output_->Bodies()) messages.push_back(JsonValue::Parse(body));
    return messages;
  }
  void ClearSent() { output_->Clear(); }

  // Counts only, so a test can see how often the server is disposed.
  void Dispose() override { ++disposals; }

  // Atomic, since handlers on other threads change or read such members while the test looks at
  // them.
  std::atomic<int> disposals{0};
  std::atomic<int> initializedCalls{0};
  std::atomic<int> slowStarted{0};
  std::atomic<bool> releaseSlow{false};
  // Not atomic, so read it on the thread that dispatches "initialize".
  int initializeCalls = 0;

 protected:
  Quillon::LanguageServer::Protocol::InitializeResult Initialize(
      const Quillon::LanguageServer::Protocol::InitializeParams&) override {
    ++initializeCalls;
    Quillon::LanguageServer::Protocol::InitializeResult result;
    result.Capabilities = std::make_shared<Quillon::LanguageServer::Protocol::ServerCapabilities>();
    return result;
  }
  void OnInitialized(const Token&) override { ++initializedCalls; }
  std::vector<Quillon::LanguageServer::OptionDescriptor> GetOptions() override { return options_; }

  void RegisterServerMethods() override {
    using Quillon::LanguageServer::MethodDescriptor;
    using Quillon::LanguageServer::Protocol::TextDocumentItem;
    AddMethod(MethodDescriptor::CreateRequestHandler<JsonValue, JsonValue>(
        *this, "test/echo", [](const JsonValue& params, Token) { return params; }));
    // The lambda never returns a value, so its return type has to be spelled out.
    AddMethod(MethodDescriptor::CreateRequestHandler<JsonValue, JsonValue>(
        *this, "test/fail", [](const JsonValue&, Token) -> JsonValue { throw std::runtime_error("boom"); }));
    AddMethod(MethodDescriptor::CreateRequestHandler<JsonValue, JsonValue>(
        *this, "test/refuse", [](const JsonValue& params, Token) -> JsonValue {
          Quillon::LanguageServer::JsonRpc::ErrorResponseException error("refused");
          // Number params choose the code: 5 gives an error with code 5. Other params leave the
          // default code. A number must be an integer that fits 32 bits.
          if (params.IsNumber()) error.SetErrorCode(static_cast<std::int32_t>(*params.TryGetInt64()));
          throw error;
        }));
    // -1 tells the test that no item arrived, as opposed to an item with its version.
    AddMethod(MethodDescriptor::CreateRequestHandler<std::optional<TextDocumentItem>, std::int32_t>(
        *this, "test/item", [](const std::optional<TextDocumentItem>& item, Token) { return item ? item->Version : -1; }));
    // Runs until cancelled or released.
    RegisterRequest<JsonValue, JsonValue>("test/slow", [this](const JsonValue& params, Token token) -> JsonValue {
      // Counted before the loop, so a test can wait until the handler really runs before it
      // cancels or releases it.
      ++slowStarted;
      // 1000 rounds of 5 ms limit the run to about 5 seconds, even if nobody releases it. Being
      // released and running out both end in a normal answer; only cancellation throws.
      for (int i = 0; i < 1000 && !releaseSlow; ++i) {
        token.ThrowIfCancellationRequested();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return params;
    });
    AddMethod(MethodDescriptor::CreateNotificationHandler<JsonValue>(
        *this, "test/notify", [](const JsonValue& params, Token) {
          // String params make the handler fail, any others let it succeed.
          if (params.IsString()) throw std::runtime_error("notification failed");
        }));
  }

 private:
  FrameTestServer(std::shared_ptr<CapturedOutput> output,
                  std::shared_ptr<Quillon::LanguageServer::JsonRpc::MessageStreamWriter> writer,
                  std::vector<Quillon::LanguageServer::OptionDescriptor> options)
      : CommonLanguageServer(std::make_shared<Quillon::LanguageServer::JsonRpc::CommonMessageReader>(writer), writer),
        output_(std::move(output)),
        options_(std::move(options)) {
    // Called here and not from the base constructor: while the base is being built, virtual calls
    // would not reach the overrides of this class, and options_ would not exist yet.
    RegisterMethods();
  }

  std::shared_ptr<CapturedOutput> output_;
  std::vector<Quillon::LanguageServer::OptionDescriptor> options_;
};

}  // namespace QuillonTest
