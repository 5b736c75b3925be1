#pragma once
// The message reader and writer over byte streams (the standard streams).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame/ByteStreams.h"
#include "frame/CommonMessageReader.h"
#include "frame/CommonMessageWriter.h"
#include "frame/Framing.h"
#include "frame/ProtocolLog.h"

namespace Quillon::LanguageServer::JsonRpc {

class MessageStreamWriter final : public CommonMessageWriter {
 public:
  MessageStreamWriter(std::shared_ptr<IOutputStream> output, LspLogger logger);

 protected:
  void Write(std::string_view body) override;

 private:
  std::shared_ptr<IOutputStream> output_;
  LspLogger logger_;
};

// Reads framed messages on a thread of its own from construction on and
// queues them. Malformed input never ends the loop: a body that is not JSON
// is answered with a parse error, a body that is no JSON-RPC message with an
// invalid-request error, a broken frame is reported and skipped. The loop
// ends at the end of the input (quietly) or when reading fails (reported);
// the messages read before are still given out.
class MessageStreamReader final : public CommonMessageReader {
 public:
  // Nesting deeper than this is refused when a message is parsed.
  static constexpr int kMaxDepth = 64;

  MessageStreamReader(std::shared_ptr<IInputStream> input, std::shared_ptr<CommonMessageWriter> writer,
                      LspLogger logger);
  // Stops the read loop (interrupting a blocked read where the stream allows) and waits for it.
  ~MessageStreamReader() override;

  // Blocks until the read loop has ended.
  void WaitForReadLoop();
  // True when the loop ended because reading failed rather than at the end of input.
  bool ReadFailed() const { return readFailed_.load(); }

 private:
  void ReadLoop(std::stop_token stop);
  void HandleBody(std::string_view body);
  void ReportBrokenFrame(const std::string& error);

  std::shared_ptr<IInputStream> input_;
  LspLogger logger_;
  std::atomic<bool> readFailed_{false};
  bool reportedBrokenFrame_ = false;
  std::mutex loopLock_;
  std::condition_variable loopEnded_;
  bool loopDone_ = false;
  std::jthread loop_;
};

}  // namespace Quillon::LanguageServer::JsonRpc
