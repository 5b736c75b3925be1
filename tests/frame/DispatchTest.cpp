// Dispatch of received messages: handler kinds, answers and failures,
// cancellation, and the lifecycle methods of the frame.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "FrameTestServer.h"

using Quillon::Platform::JsonValue;
using QuillonTest::FrameTestServer;

namespace {

std::string ErrorOf(const JsonValue& m) { return std::string(m.Find("error").Find("message").GetStringUtf8()); }
// A code that is not an integer reads as 0, which matches none of the codes expected in this file.
std::int64_t CodeOf(const JsonValue& m) { return m.Find("error").Find("code").TryGetInt64().value_or(0); }
bool IsTelemetry(const JsonValue& m) { return m.Find("method").StringEquals("telemetry/event"); }

}  // namespace

// Sends one message of each kind and compares the raw output, so the formatting of ids and the
// order of answers are pinned as well. Initialising first is required: until then requests are
// refused.
TEST(DispatchTest, RequestsAreAnsweredByKind) {
  FrameTestServer server;
  server.InitializeForTest();
  // Method names match ignoring case; ids are echoed as received.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"TEST/Echo","params":{"a":[1,2]}})"));
  // Without params the echo answers null, and the result property is still present.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":"s-1","method":"test/echo"})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":3,"method":"test/item","params":{"uri":"file:///a","version":7}})"));
  // Without params the handler answers -1 instead of the version 7 given above.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":4,"method":"test/item"})"));
  // A notification is never answered, also when its handler fails.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","method":"test/notify","params":1})"));
  // A reply of the client to one of our requests is consumed without effect.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":4097,"result":{"x":1}})"));
  EXPECT_EQ(server.Sent(), (std::vector<std::string>{
                               R"({"jsonrpc":"2.0","id":1,"result":{"a":[1,2]}})",
                               R"({"jsonrpc":"2.0","id":"s-1","result":null})",
                               R"({"jsonrpc":"2.0","id":3,"result":7})",
                               R"({"jsonrpc":"2.0","id":4,"result":-1})",
                           }));
  // A finished request must take its cancellation entry with it, or entries would pile up over a
  // session.
  EXPECT_EQ(server.PendingCancellations(), 0u);
}

// The order of messages depends on the failure. A handler that throws is answered first and
// reported to telemetry afterwards; params that cannot be read are reported first and answered
// afterwards.
TEST(DispatchTest, FailuresBecomeErrorResponsesAndTelemetry) {
  FrameTestServer server;
  server.InitializeForTest();
  server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"test/fail"})");
  server.Receive(R"({"jsonrpc":"2.0","id":2,"method":"test/refuse","params":-32803})");
  // Without a code in the params the refusal falls back to -32800.
  server.Receive(R"({"jsonrpc":"2.0","id":3,"method":"test/refuse"})");
  server.Receive(R"({"jsonrpc":"2.0","id":4,"method":"test/item","params":5})");
  server.Receive(R"({"jsonrpc":"2.0","method":"test/notify","params":"fail"})");
  auto sent = server.WaitForSent(0);
  // The seven are two for test/fail, one for each refusal, two for the unreadable params and one
  // for the failed notification.
  ASSERT_EQ(sent.size(), 7u);
  // A failed handler shares this code with a cancelled request; only the message tells them apart.
  EXPECT_EQ(CodeOf(sent[0]), -32800);
  EXPECT_EQ(ErrorOf(sent[0]), "Error processing the request 'test/fail': boom");
  EXPECT_TRUE(IsTelemetry(sent[1]));
  EXPECT_TRUE(sent[1].Find("params").Find("event").StringEquals("exception"));
  EXPECT_TRUE(sent[1].Find("params").Find("message").StringEquals("boom"));
  // The handler's own error: its code, its message, no telemetry.
  EXPECT_EQ(CodeOf(sent[2]), -32803);
  EXPECT_EQ(ErrorOf(sent[2]), "refused");
  EXPECT_EQ(CodeOf(sent[3]), -32800);
  // Params that cannot be read: telemetry, and an invalid-params answer.
  EXPECT_TRUE(IsTelemetry(sent[4]));
  EXPECT_EQ(sent[5].Find("id").TryGetInt64(), 4);
  EXPECT_EQ(CodeOf(sent[5]), -32602);
  // A failing notification: telemetry naming the parameter type, nothing else.
  EXPECT_TRUE(IsTelemetry(sent[6]));
  EXPECT_FALSE(sent[6].Find("params").Find("data").GetStringUtf8().empty());
}

// The return value of Receive tells whether the method was dealt with. It is false for an unknown
// name, but true for one starting with "$/", which a server may ignore. Either way an unknown
// request gets -32601.
TEST(DispatchTest, MethodsWithoutAHandler) {
  FrameTestServer server;
  server.InitializeForTest();
  EXPECT_FALSE(server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"foo/bar"})"));
  EXPECT_FALSE(server.Receive(R"({"jsonrpc":"2.0","method":"foo/notify"})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","method":"$/setTrace","params":{}})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":2,"method":"$/private"})"));
  auto sent = server.WaitForSent(0);
  ASSERT_EQ(sent.size(), 2u);  // every request is answered, no notification is
  EXPECT_EQ(CodeOf(sent[0]), -32601);
  EXPECT_EQ(sent[1].Find("id").TryGetInt64(), 2);
  EXPECT_EQ(CodeOf(sent[1]), -32601);
}

// The request must be running before it is cancelled, so the test first waits for the handler to
// report its start. releaseSlow stays unset, which leaves the cancellation to end it.
TEST(DispatchTest, CancellingARunningAsynchronousRequest) {
  FrameTestServer server;
  server.InitializeForTest();
  server.Receive(R"({"jsonrpc":"2.0","id":7,"method":"test/slow","params":"x"})");
  while (server.slowStarted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The running request is the single entry, and it stays there until the handler ends.
  EXPECT_EQ(server.PendingCancellations(), 1u);
  // String ids and unknown ids cancel nothing; the same id twice cancels once.
  server.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":"7"}})");
  server.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":8}})");
  server.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})");
  server.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})");
  // Waiting for the handler to end comes before the checks below, as the answer is sent from
  // another thread.
  server.WaitForAsyncRequests();
  auto sent = server.WaitForSent(1);
  // A single answer shows that neither the repeated cancellation nor the ones that matched nothing
  // sent anything.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Find("id").TryGetInt64(), 7);
  EXPECT_EQ(CodeOf(sent[0]), -32800);
  EXPECT_EQ(ErrorOf(sent[0]), "The request 'test/slow' was cancelled.");
  EXPECT_EQ(server.PendingCancellations(), 0u);
}

// Two requests use id 5 at once: the slow one is running while the echo starts and finishes. If
// entries were removed by id alone, the echo's end would take the slow request's entry with it and
// the later cancellation would find nothing.
TEST(DispatchTest, RequestsSharingAnIdKeepTheirOwnCancellation) {
  FrameTestServer server;
  server.InitializeForTest();
  server.Receive(R"({"jsonrpc":"2.0","id":5,"method":"test/slow","params":"first"})");
  while (server.slowStarted < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  server.Receive(R"({"jsonrpc":"2.0","id":5,"method":"test/echo","params":"second"})");
  // The synchronous one finished; the running one must still be cancellable.
  EXPECT_EQ(server.PendingCancellations(), 1u);
  server.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":5}})");
  server.WaitForAsyncRequests();
  auto sent = server.WaitForSent(2);
  ASSERT_EQ(sent.size(), 2u);
  // The echo answers first although it was sent second, because the slow request is still waiting
  // at that point.
  EXPECT_TRUE(sent[0].Find("result").StringEquals("second"));
  EXPECT_EQ(CodeOf(sent[1]), -32800);
  EXPECT_EQ(server.PendingCancellations(), 0u);
}

// Both requests are in before releaseSlow is set, so the first one cannot have held up the
// receiving of the second.
TEST(DispatchTest, AsynchronousRequestsAnswerFromThePool) {
  FrameTestServer server;
  server.InitializeForTest();
  server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"test/slow","params":"a"})");
  server.Receive(R"({"jsonrpc":"2.0","id":2,"method":"test/slow","params":"b"})");
  server.releaseSlow = true;
  server.WaitForAsyncRequests();
  auto sent = server.WaitForSent(2);
  ASSERT_EQ(sent.size(), 2u);
  // The two may finish in either order, so the results are compared as a set.
  std::set<std::string> results;
  for (auto& m : sent) results.insert(std::string(m.Find("result").GetStringUtf8()));
  EXPECT_EQ(results, (std::set<std::string>{"a", "b"}));
}

// Walks one server through its states in order: not initialised, initialised, shut down and
// exited. Each step relies on the state left by the one before, and the output is cleared between
// stages so that the message counts stay exact.
TEST(DispatchTest, LifecycleMethods) {
  FrameTestServer server;
  EXPECT_EQ(server.ClientProcessIsRunning(), std::nullopt);
  // Before initialize: requests are refused as not initialized, notifications dropped.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":"a","method":"test/echo","params":1})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":"b","method":"shutdown"})"));
  // An unknown method is refused like the others here, so the state is checked before the method
  // is looked up; later it would get -32601.
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","id":"c","method":"foo/bar"})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","method":"initialized"})"));
  EXPECT_TRUE(server.Receive(R"({"jsonrpc":"2.0","method":"test/notify","params":"fail"})"));
  EXPECT_EQ(server.initializedCalls, 0);
  auto refused = server.WaitForSent(3);
  ASSERT_EQ(refused.size(), 3u);
  for (const auto& m : refused) EXPECT_EQ(CodeOf(m), -32002);
  // The early shutdown was refused and must not have changed the state.
  EXPECT_FALSE(server.IsShutDown());
  server.ClearSent();

  // The trace value is recognised in any case. A process id of -1 names no process, so the
  // question whether the client runs stays unanswered.
  server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":-1,"capabilities":{"window":{"a":1}},"trace":"VERBOSE"}})");
  auto sent = server.WaitForSent(2);
  ASSERT_EQ(sent.size(), 2u);
  // A start-up message goes out before the answer, so the result is the second message.
  EXPECT_TRUE(sent[0].Find("params").Find("type").TryGetInt64() == 3);
  EXPECT_TRUE(sent[1].Find("result").Find("capabilities").IsObject());
  EXPECT_EQ(server.Trace(), Quillon::LanguageServer::TraceOptions::Verbose);
  EXPECT_EQ(server.ClientProcessIsRunning(), std::nullopt);
  EXPECT_TRUE(server.ClientCapabilities().Window.IsObject());
  // A section the client did not send stays undefined instead of becoming an empty object.
  EXPECT_TRUE(server.ClientCapabilities().Workspace.IsUndefined());

  // A second initialize is refused before anything changes.
  server.ClearSent();
  // Every value differs from the first call, so the checks below would notice if any of them had
  // been taken over.
  server.Receive(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"processId":1,"capabilities":{},"trace":"off"}})");
  sent = server.WaitForSent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(CodeOf(sent[0]), -32600);
  EXPECT_EQ(server.Trace(), Quillon::LanguageServer::TraceOptions::Verbose);
  EXPECT_EQ(server.ClientProcessId(), -1);
  EXPECT_EQ(server.initializeCalls, 1);

  server.ClearSent();
  server.Receive(R"({"jsonrpc":"2.0","method":"initialized"})");
  EXPECT_EQ(server.initializedCalls, 1);
  // Shutdown sets the state and answers null; disposal and the exit code are left to "exit".
  server.Receive(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})");
  // Shutting down stops the work but not the server: it waits for "exit".
  EXPECT_TRUE(server.IsShutDown());
  EXPECT_EQ(server.disposals, 0);
  EXPECT_EQ(server.ExitCode(), std::nullopt);
  // After it, every request is invalid and notifications are dropped.
  server.Receive(R"({"jsonrpc":"2.0","id":4,"method":"test/echo","params":1})");
  server.Receive(R"({"jsonrpc":"2.0","id":5,"method":"shutdown"})");
  server.Receive(R"({"jsonrpc":"2.0","method":"initialized"})");
  EXPECT_EQ(server.initializedCalls, 1);
  server.Receive(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.disposals, 1);
  EXPECT_EQ(server.ExitCode(), 0);
  sent = server.WaitForSent(3);
  // Answers to the shutdown, the late echo and the second shutdown; the dropped "initialized" and
  // "exit" add none.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(server.Sent()[0], R"({"jsonrpc":"2.0","id":3,"result":null})");
  EXPECT_EQ(sent[1].Find("id").TryGetInt64(), 4);
  EXPECT_EQ(CodeOf(sent[1]), -32600);
  EXPECT_EQ(CodeOf(sent[2]), -32600);

  // "exit" without "shutdown" asks for the status 1.
  FrameTestServer abrupt;
  // A separate server is needed, as the first one has already exited. The upper-case name shows
  // that lifecycle methods ignore case too.
  abrupt.InitializeForTest();
  abrupt.Receive(R"({"jsonrpc":"2.0","method":"EXIT"})");
  EXPECT_EQ(abrupt.disposals, 1);
  EXPECT_EQ(abrupt.ExitCode(), 1);
}

// The part before the slash selects the section of the capabilities and the part after it the
// entry. Only a dynamicRegistration that is the boolean true counts.
TEST(DispatchTest, DynamicRegistrationFollowsTheClientsCapabilities) {
  FrameTestServer none;
  none.InitializeForTest();
  EXPECT_FALSE(none.ClientSupportsDynamicRegistration("workspace/didChangeConfiguration"));
  FrameTestServer some;
  some.InitializeForTest(
      R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":true},"didChangeWatchedFiles":{"dynamicRegistration":false}},)"
      R"("textDocument":{"completion":{"dynamicRegistration":true},"hover":{"dynamicRegistration":"yes"}}})");
  EXPECT_TRUE(some.ClientSupportsDynamicRegistration("workspace/didChangeConfiguration"));
  EXPECT_FALSE(some.ClientSupportsDynamicRegistration("workspace/didChangeWatchedFiles"));
  EXPECT_TRUE(some.ClientSupportsDynamicRegistration("textDocument/completion"));
  EXPECT_FALSE(some.ClientSupportsDynamicRegistration("textDocument/hover"));  // not a boolean
  // The entry exists under textDocument, not window, so the section has to match as well.
  EXPECT_FALSE(some.ClientSupportsDynamicRegistration("window/completion"));
  // A name without a slash has no section to look in.
  EXPECT_FALSE(some.ClientSupportsDynamicRegistration("completion"));
}

// A failed initialize leaves the server uninitialised. The second attempt is therefore accepted
// instead of being refused with -32600 as a repeated one.
TEST(DispatchTest, InitializeWithoutParamsFailsAndCanBeRetried) {
  FrameTestServer server;
  server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  auto sent = server.WaitForSent(3);
  ASSERT_EQ(sent.size(), 3u);  // start-up line, error, telemetry
  EXPECT_EQ(CodeOf(sent[1]), -32800);
  // rfind with position 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(ErrorOf(sent[1]).rfind("Error processing the request 'initialize': ", 0), 0u);
  EXPECT_TRUE(IsTelemetry(sent[2]));
  server.ClearSent();
  server.Receive(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{}}})");
  sent = server.WaitForSent(2);
  // The start-up message is sent again for the new attempt, so the answer is second here too.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[1].Find("result").IsObject());
}

// Uses a process that has certainly ended and one that certainly runs, this test itself.
TEST(DispatchTest, ClientProcessLiveness) {
  FrameTestServer server;
  pid_t child = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers copied
  // from the test process. The parent then reaps it; an ended child that is not reaped still holds
  // its process id and could pass for a running one.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  server.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(child) + "}}");
  EXPECT_EQ(server.ClientProcessIsRunning(), std::optional<bool>(false));

  FrameTestServer alive;
  alive.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) + "}}");
  EXPECT_EQ(alive.ClientProcessIsRunning(), std::optional<bool>(true));
}

// Names are compared without regard to case when a method is added as well as when it is looked
// up. The server under test already has "initialize", so the upper-case form collides with it.
TEST(DispatchTest, RegistrationRefusesDuplicatesIgnoringCaseAndEmptyNames) {
  FrameTestServer server;
  using Quillon::LanguageServer::MethodDescriptor;
  // The handler can stay empty, since these methods are registered but not called.
  auto handler = [](const JsonValue&, Quillon::Platform::CancellationToken) {};
  EXPECT_THROW(server.AddMethod(MethodDescriptor::CreateNotificationHandler<JsonValue>(server, "INITIALIZE", handler)),
               Quillon::Platform::ArgumentException);
  // An empty name is refused when the descriptor is created, before any server table is involved.
  EXPECT_THROW(MethodDescriptor::CreateNotificationHandler<JsonValue>(server, "", handler),
               Quillon::Platform::ArgumentNullException);
  server.AddMethod(MethodDescriptor::CreateNotificationHandler<JsonValue>(server, "test/new", handler));
  EXPECT_EQ(server.Methods().count("TEST/NEW"), 1u);
}
