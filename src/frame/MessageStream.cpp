#include "frame/MessageStream.h"

#include "frame/MessageRecords.h"
#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::JsonRpc {

using Platform::JsonException;
using Platform::JsonValue;

MessageStreamWriter::MessageStreamWriter(std::shared_ptr<IOutputStream> output, LspLogger logger)
    : output_(std::move(output)), logger_(std::move(logger)) {
  if (!output_) throw Platform::ArgumentNullException("outputStream");
}

void MessageStreamWriter::Write(std::string_view body) {
  // Logged under the writer lock, so the log has the bodies in the order
  // sent, and before the frame goes out, so that the client's reaction to
  // it (read on another thread) can never be logged ahead of it.
  if (logger_) logger_(body);
  WriteFrame(*output_, body);
}

MessageStreamReader::MessageStreamReader(std::shared_ptr<IInputStream> input,
                                         std::shared_ptr<CommonMessageWriter> writer, LspLogger logger)
    : CommonMessageReader(std::move(writer)), input_(std::move(input)), logger_(std::move(logger)) {
  if (!input_) throw Platform::ArgumentNullException("inputStream");
  loop_ = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
}

MessageStreamReader::~MessageStreamReader() {
  loop_.request_stop();
  input_->Interrupt();
  if (loop_.joinable()) loop_.join();
}

void MessageStreamReader::WaitForReadLoop() {
  std::unique_lock<std::mutex> guard(loopLock_);
  loopEnded_.wait(guard, [this] { return loopDone_; });
}

void MessageStreamReader::ReadLoop(std::stop_token stop) {
  FrameReader frames(*input_);
  try {
    while (!stop.stop_requested() && !IsDisposed()) {
      FrameReader::Result result = frames.ReadFrame();
      if (result == FrameReader::Result::EndOfInput) break;
      if (result == FrameReader::Result::BrokenFrame) {
        ReportBrokenFrame(frames.Error());
        continue;
      }
      reportedBrokenFrame_ = false;
      // Logged before parsing, so that bodies that fail to parse are in the log too.
      if (logger_) logger_(frames.Body());
      HandleBody(frames.Body());
    }
  } catch (const std::exception& error) {
    // The input (or the output the loop answers on) failed; there is no
    // next message to be had.
    if (!stop.stop_requested()) {
      readFailed_ = true;
      try {
        Log(error);
      } catch (...) {
      }
    }
  }
  CompleteAdding();
  {
    std::lock_guard<std::mutex> guard(loopLock_);
    loopDone_ = true;
  }
  loopEnded_.notify_all();
}

void MessageStreamReader::HandleBody(std::string_view body) {
  JsonValue parsed;
  try {
    Platform::JsonReadOptions options;
    options.MaxDepth = kMaxDepth;
    parsed = JsonValue::Parse(body, options);
  } catch (const JsonException& error) {
    Writer().WriteErrorResponse(JsonNull(), ErrorCodes::ParseError, std::string("Parse error: ") + error.what());
    return;
  }
  auto invalid = [&](const std::string& why) {
    // Echo the id when one can be read, so that the client can match the answer.
    JsonValue id = parsed.IsObject() ? parsed.Find("id") : JsonValue();
    if (!id.IsNumber() && !id.IsString()) id = JsonNull();
    Writer().WriteErrorResponse(id, ErrorCodes::InvalidRequest, "Invalid request: " + why);
  };
  RpcRequest message;
  try {
    message = RpcRequest::FromJson(parsed);
  } catch (const JsonException& error) {
    invalid(error.what());
    return;
  }
  if (!message.Method && !message.HasId()) {
    invalid("the message has neither a method nor an id.");
    return;
  }
  if (message.HasId() && !message.Id.IsNumber() && !message.Id.IsString() && !message.Id.IsNull()) {
    invalid("an id must be a number or a string.");
    return;
  }
  Enqueue(std::move(message));
}

void MessageStreamReader::ReportBrokenFrame(const std::string& error) {
  // One report per run of broken frames: a stray body read as header lines
  // may make several in a row.
  if (reportedBrokenFrame_) return;
  reportedBrokenFrame_ = true;
  Platform::InvalidOperationException failure(error);
  Log(failure);
  Writer().WriteMessage("Malformed message header (" + error + "); skipping to the next message.", MessageType::Error);
}

}  // namespace Quillon::LanguageServer::JsonRpc
