// The message layer over the framing: outgoing envelopes and their exact
// bytes, the received-message queue, and the read loop over a pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/ByteStreams.h"
#include "frame/Framing.h"
#include "frame/MessageStream.h"
#include "frame/RpcMessages.h"
#include "platform/Exceptions.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::JsonRpc;
using Quillon::Platform::JsonValue;
using Quillon::Platform::JsonWriter;

namespace {

// Splits written output back into bodies.
std::vector<std::string> Bodies(const std::string& output) {
  MemoryInputStream in(output);
  FrameReader frames(in);
  std::vector<std::string> bodies;
  while (frames.ReadFrame() == FrameReader::Result::Message) bodies.emplace_back(frames.Body());
  // A broken or cut-off frame ends the list early, so tests that compare the number of bodies also
  // check the framing.
  return bodies;
}

// An output stream safe to inspect while the writer is used from several threads.
class SharedOutput final : public IOutputStream {
 public:
  void Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> guard(lock_);
    data_.append(bytes);
  }
  void Flush() override {}
  // Returns a copy, because a reference would be read after the lock is released.
  std::string Data() const {
    std::lock_guard<std::mutex> guard(lock_);
    return data_;
  }

 private:
  mutable std::mutex lock_;
  std::string data_;
};

// The order of the members matters: the writer is built from output and its log callback fills
// logged, so both are declared before it. The callback captures this, so a fixture must stay where
// it was created.
struct WriterFixture {
  std::shared_ptr<SharedOutput> output = std::make_shared<SharedOutput>();
  std::vector<std::string> logged;
  std::shared_ptr<MessageStreamWriter> writer =
      std::make_shared<MessageStreamWriter>(output, [this](std::string_view body) { logged.emplace_back(body); });
  std::vector<std::string> Sent() const { return Bodies(output->Data()); }
};

}  // namespace

TEST(FramingMessagesTest, EnvelopesAreWrittenExactly) {
  WriterFixture f;
  // An empty JsonValueWriter still produces the member, with null as its value: "result" here,
  // "params" in the notification below.
  f.writer->WriteResultResponse(JsonValue::Parse("7"), JsonValueWriter());
  f.writer->WriteErrorResponse(JsonValue::Parse("\"abc\""), ErrorCodes::RequestFailed, "boom \xc3\xa9");
  f.writer->WriteNotification("m/x", JsonValueWriter());
  // Request ids start at 4097 and come from one counter, so the registration that follows gets
  // 4098.
  EXPECT_EQ(f.writer->SendRequest("a", [](JsonWriter& w) { w.WriteNumberValue(int64_t{1}); }), 4097);
  // Without options the registration leaves the member out instead of writing null.
  EXPECT_EQ(f.writer->Registration<JsonValue>(u"config-watcher-1", u"workspace/didChangeConfiguration", std::nullopt), 4098);
  f.writer->WriteMessage(std::u16string(), MessageType::Info);  // nothing at all
  f.writer->WriteMessage(u"h\u00e9", MessageType::Info);

  // Six bodies for seven calls, since the log message with empty text writes none.
  const std::vector<std::string> expected = {
      R"({"jsonrpc":"2.0","id":7,"result":null})",
      R"({"jsonrpc":"2.0","id":"abc","error":{"code":-32800,"message":"boom \u00E9"}})",
      R"({"jsonrpc":"2.0","method":"m/x","params":null})",
      R"({"jsonrpc":"2.0","id":4097,"method":"a","params":1})",
      R"({"jsonrpc":"2.0","id":4098,"method":"client/registerCapability","params":{"registrations":[{"id":"config-watcher-1","method":"workspace/didChangeConfiguration"}]}})",
      R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"h\u00E9"}})",
  };
  EXPECT_EQ(f.Sent(), expected);
  EXPECT_EQ(f.logged, expected);  // the protocol log sees every body written, in order
}

TEST(FramingMessagesTest, AResponseWithoutIdIsNotSent) {
  WriterFixture f;
  // A default JsonValue is no usable id, so the call throws. The check at the end finds only the
  // body of the second call, which shows that the first one wrote nothing.
  EXPECT_THROW(f.writer->WriteResultResponse(JsonValue(), JsonValueWriter()), Quillon::Platform::InvalidOperationException);
  // A failed serialisation leaves nothing half-written and the writer usable.
  f.writer->WriteResultResponse(JsonValue::Parse("1"), [](JsonWriter& w) { w.WriteBooleanValue(true); });
  EXPECT_EQ(f.Sent(), std::vector<std::string>{R"({"jsonrpc":"2.0","id":1,"result":true})"});
}

TEST(FramingMessagesTest, ConcurrentSendersProduceIntactFrames) {
  WriterFixture f;
  const int perThread = 300;
  auto send = [&](int thread) {
    for (int i = 0; i < perThread; ++i) {
      // Lengths run from 50 (i = 0) to 3047 (i = 81, as 81 * 37 = 2997), so short and long frames
      // alternate between the threads. Each thread writes one letter only, 'a' or 'b', which makes
      // a mixture of two frames visible.
      std::string text(static_cast<std::size_t>(50 + (i * 37) % 3000), static_cast<char>('a' + thread));
      f.writer->WriteNotification("t", [&](JsonWriter& w) { w.WriteStringValue(std::string_view(text)); });
    }
  };
  std::thread a(send, 0), b(send, 1);
  a.join();
  b.join();
  std::vector<std::string> bodies = f.Sent();
  // 600 bodies in all: none was lost, and no damaged header ended the splitting early.
  ASSERT_EQ(bodies.size(), 2u * perThread);
  for (const auto& body : bodies) {
    JsonValue message = JsonValue::Parse(body);
    std::string_view text = message.Find("params").GetStringUtf8();
    ASSERT_FALSE(text.empty());
    // No character differs from the first one, so the whole text comes from one thread.
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string_view::npos) << "mixed frame";
  }
}

TEST(FramingMessagesTest, RequestIdsAreDistinctAcrossThreads) {
  WriterFixture f;
  std::mutex lock;
  std::set<std::int64_t> ids;
  auto send = [&] {
    for (int i = 0; i < 200; ++i) {
      // The id is fetched outside the lock, so the threads really compete for it; the lock
      // protects only the set.
      std::int64_t id = f.writer->SendRequest("r", JsonValueWriter());
      std::lock_guard<std::mutex> guard(lock);
      ids.insert(id);
    }
  };
  std::thread a(send), b(send);
  a.join();
  b.join();
  // The set drops duplicates, so 400 entries prove that all ids differ. With the first at 4097 and
  // the last at 4097 + 399 = 4496 there are no gaps either.
  EXPECT_EQ(ids.size(), 400u);
  EXPECT_EQ(*ids.begin(), 4097);
  EXPECT_EQ(*ids.rbegin(), 4496);
}

TEST(FramingMessagesTest, ReceivedMessagesAndTheirIds) {
  struct Case {
    const char* json;
    bool numeric;
    std::int64_t id;
  };
  // Only integers that fit 64 bits signed count as numeric ids. The smallest such value passes;
  // 9223372036854775808 is one above the largest and fails, as do a number in quotes and a
  // fraction.
  const std::vector<Case> cases = {
      {R"({"id":42,"method":"m"})", true, 42},
      {R"({"id":-9223372036854775808,"method":"m"})", true, INT64_MIN},
      {R"({"id":"42","method":"m"})", false, 0},
      {R"({"id":4.5,"method":"m"})", false, 0},
      {R"({"id":9223372036854775808,"method":"m"})", false, 0},
      {R"({"method":"m"})", false, 0},
  };
  for (const auto& c : cases) {
    RpcRequest request = RpcRequest::FromJson(JsonValue::Parse(c.json));
    // Starts at -1, a value no case expects, so the expected 0 shows that a failed call sets the
    // id to 0 and does not leave it alone.
    std::int64_t id = -1;
    EXPECT_EQ(request.TryGetIdAsLong(id), c.numeric) << c.json;
    EXPECT_EQ(id, c.id) << c.json;
  }
  RpcRequest response = RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","id":7,"result":{"a":1},"error":null})"));
  // A missing "method" is allowed, as this is how a response looks. An explicit null in "error" is
  // kept as null.
  EXPECT_FALSE(response.Method.has_value());
  EXPECT_TRUE(response.Error.IsNull());
  RpcRequest last = RpcRequest::FromJson(JsonValue::Parse(R"({"method":"a","method":"b","params":[1]})"));
  // When a key occurs twice, the last one wins.
  EXPECT_EQ(last.Method, "b");
  EXPECT_TRUE(last.Params.IsArray());
  // Throws for anything but an object, and for a "method" that is present but not a string.
  for (const char* bad : {"null", "[]", "5", R"({"method":7})", R"({"method":{}})"})
    EXPECT_THROW(RpcRequest::FromJson(JsonValue::Parse(bad)), Quillon::Platform::JsonException) << bad;
}

namespace {

// Runs a real MessageStreamReader on a pipe. The test writes raw bytes to one end, takes queued
// requests with Next and finds the error answers in out. The reader writes through out.writer, so
// out is declared before it.
struct PipeReader {
  int fds[2];
  WriterFixture out;
  std::shared_ptr<MessageStreamReader> reader;
  std::vector<std::string> logged;

  PipeReader() {
    // An ASSERT macro cannot be used here, since it returns from the function and a constructor
    // does not allow that.
    EXPECT_EQ(::pipe(fds), 0);
    reader = std::make_shared<MessageStreamReader>(std::make_shared<FdInputStream>(fds[0], true), out.writer,
                                                   [this](std::string_view body) { logged.emplace_back(body); });
  }
  ~PipeReader() {
    // Closing the write end gives the read loop its end of input. It is skipped after Close, which
    // has set the descriptor to -1, so it is not closed twice.
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // Writes everything in one call; a short write counts as a failure.
  void Send(const std::string& bytes) const { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void Close() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  // The next queued message, waiting up to a few seconds.
  std::optional<RpcRequest> Next() const {
    // Up to 50 waits of 100 ms, about 5 seconds. The queue is tried before each wait, so a message
    // already there is returned at once.
    for (int i = 0; i < 50; ++i) {
      RpcRequest request;
      if (reader->TryGetRequest(request)) return request;
      reader->WaitForRequest(100);
    }
    return std::nullopt;
  }
};

// Content-Length counts bytes, which is what size() gives for a std::string.
std::string Frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

}  // namespace

TEST(FramingMessagesTest, ReadLoopAnswersBadBodiesAndGoesOn) {
  PipeReader p;
  p.Send(Frame("{not json") + Frame("null") + Frame("[1,2]") + Frame(R"({"id":3,"method":5})") + Frame("{}") +
         Frame(std::string(100, '[') + std::string(100, ']')) + Frame(R"({"id":[1],"method":"m"})") +
         Frame(R"({"jsonrpc":"2.0","id":1,"method":"ok"})"));
  // The valid message was sent last and the loop works in order, so once it arrives the seven bad
  // bodies before it have been answered.
  auto message = p.Next();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->Method, "ok");
  std::vector<std::string> sent = p.out.Sent();
  ASSERT_EQ(sent.size(), 7u);
  // rfind with position 0 tests for a prefix; the rest of the message depends on the parser.
  EXPECT_EQ(sent[0].rfind(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )", 0), 0u) << sent[0];
  // These are the bodies null, [1,2] and {}: valid JSON but no valid message, and without an id to
  // answer to.
  for (int i : {1, 2, 4})
    EXPECT_EQ(sent[i].rfind(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)", 0), 0u) << sent[i];
  // Only "method" is wrong here, so the id could be read and is repeated in the answer.
  EXPECT_EQ(sent[3].rfind(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,)", 0), 0u) << sent[3];
  // 100 nested arrays, all closed properly, so only the depth makes the parser refuse them.
  EXPECT_EQ(sent[5].rfind(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)", 0), 0u) << sent[5];  // too deep
  EXPECT_EQ(sent[6].rfind(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)", 0), 0u) << sent[6];  // an id that is an array
  // Every body read is in the protocol log, also those that failed to parse.
  EXPECT_EQ(p.logged.size(), 8u);
  // The text is logged as it was read, before any parsing.
  EXPECT_EQ(p.logged[0], "{not json");
  // The loop ends only at the end of input, so the pipe has to be closed before waiting for it.
  p.Close();
  p.reader->WaitForReadLoop();
  EXPECT_TRUE(p.reader->IsFinished());
  EXPECT_FALSE(p.reader->ReadFailed());
}

TEST(FramingMessagesTest, ABrokenHeaderIsReportedOnceAndTheNextMessageIsRead) {
  PipeReader p;
  // Two unusable headers, a length of zero and one that is not a number. Each leads to one report,
  // and the reader then finds the good frame behind them.
  p.Send("Content-Length: 0\r\n\r\nContent-Length: x\r\n\r\n" + Frame(R"({"method":"after"})"));
  auto message = p.Next();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->Method, "after");
  std::vector<std::string> sent = p.out.Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The zero length is reported as a telemetry event, the unreadable one as a log message of type
  // 1, which is an error.
  EXPECT_NE(sent[0].find(R"("method":"telemetry/event")"), std::string::npos);
  EXPECT_NE(sent[0].find("Unexpected Content-Length: 0"), std::string::npos);
  EXPECT_NE(sent[1].find(R"("method":"window/logMessage","params":{"type":1,)"), std::string::npos);
}

TEST(FramingMessagesTest, EndOfInputInsideABodyEndsTheLoopQuietly) {
  PipeReader p;
  // Announces 100 bytes but delivers 10, so the input ends in the middle of the body.
  p.Send("Content-Length: 100\r\n\r\n{\"method\":");
  p.Close();
  p.reader->WaitForReadLoop();
  EXPECT_TRUE(p.reader->IsFinished());
  EXPECT_FALSE(p.reader->ReadFailed());
  // A cut-off body is neither answered with an error nor queued as a message.
  EXPECT_TRUE(p.out.Sent().empty());
  RpcRequest request;
  EXPECT_FALSE(p.reader->TryGetRequest(request));
}

TEST(FramingMessagesTest, QueueWaitsAndStopsGivingOutWhenDisposed) {
  // The queue is used alone here, without a read loop; Enqueue plays that part.
  auto writer = std::make_shared<MessageStreamWriter>(std::make_shared<MemoryOutputStream>(), LspLogger());
  CommonMessageReader queue(writer);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.WaitForRequest(150));
  // The limit is 10 ms below the requested wait, as slack for the timers.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Enqueue(RpcRequest::FromJson(JsonValue::Parse(R"({"method":"a"})")));
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(queue.WaitForRequest(5000));
  // Well below the 5 seconds allowed, so it was the Enqueue after 50 ms that ended the wait and
  // not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  producer.join();
  EXPECT_TRUE(queue.WaitForRequest(5000));  // already queued: at once, and not taken

  queue.Enqueue(RpcRequest::FromJson(JsonValue::Parse(R"({"method":"b"})")));
  RpcRequest first;
  ASSERT_TRUE(queue.TryGetRequest(first));
  // Still "a": the two waits before did not take it, and messages come out in the order they went
  // in.
  EXPECT_EQ(first.Method, "a");
  queue.Dispose();
  RpcRequest second;
  // "b" is still queued at this point, but after Dispose the queue hands out nothing more.
  EXPECT_FALSE(queue.TryGetRequest(second));
}
