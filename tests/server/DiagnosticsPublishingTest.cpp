// The server's request loop and heartbeat publishing what the projects'
// error buckets hold: batches, priority, the loading phase, conversion and
// filtering, the refresh and the pull request, and the projects that own a
// document.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "analysis/errors/ConventionUtils.h"
#include "analysis/errors/Err.h"
#include "frame/WorkerFactory.h"
#include "platform/Exceptions.h"
#include "server/ErrorBucket.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "support/FakeConventions.h"
#include "support/ServerFixture.h"
#include "text/TextSnap.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::PHP::ControlFlow::Analysis::Errors::AnalysisSeverity;
using Quillon::PHP::ControlFlow::Analysis::Errors::CommonError;
using Quillon::PHP::ControlFlow::Analysis::Errors::Err;
using Quillon::PHP::ControlFlow::Analysis::Errors::ErrorInfo;
using Quillon::PHP::ControlFlow::Analysis::Errors::ErrorKind;
using Quillon::PHP::Text::Span;
using Quillon::Platform::CancellationToken;
using Quillon::Platform::JsonValue;
using QuillonTest::ServerFixture;
using namespace std::chrono_literals;

namespace {

// A file with its text as the errors' unit; the document stays with it.
struct FileUnit {
  std::shared_ptr<PhpTextDocument> Document;
  std::shared_ptr<PhpSourceUnit> Unit;
};

// The document and the unit share one snapshot, so an error span counts offsets in the same text
// on both sides. In the default text `<?php ` takes six characters, which puts `foo` at offset 6
// with length 3, the span that OneError reports.
FileUnit MakeUnit(WorkspaceProject& project, const std::u16string& uri, std::u16string text = u"<?php foo();\n") {
  auto snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, std::move(text), 0);
  auto document = std::make_shared<PhpTextDocument>(&project, ClientUri(uri), snapshot, PhpTextDocument::InitialFeatures, 0, 0);
  return {document, std::make_shared<PhpSourceUnit>(*document, snapshot)};
}

using Argument = Quillon::PHP::ControlFlow::Analysis::Errors::MessageArgument;

std::shared_ptr<CommonError> UnknownFunction(Span span, std::u16string name) {
  return std::make_shared<CommonError>(span, Err::UnknownFunction(), std::initializer_list<Argument>{std::move(name)});
}

// The span fits MakeUnit's default text only. A test that passes its own text has to build its
// errors with matching offsets.
ErrorList OneError() { return {UnknownFunction(Span(6, 3), u"foo")}; }

// Files f0.php, f1.php, ... with one error each, dirty (priority: as if open).
void AddFiles(WorkspaceProject& project, std::vector<FileUnit>& files, int count, bool priority) {
  // File names depend on the index alone, so a second call on the same project would update f0.php
  // onwards again instead of adding files.
  for (int i = 0; i < count; ++i) {
    files.push_back(MakeUnit(project, u"file:///w/f" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)) + u".php"));
    // The error is stored through the unit just pushed. The caller's vector holds that unit as
    // well, so it lives until the end of the test.
    project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, files.back().Unit, priority);
  }
}

// Returns the `params` of each publish notification in the order sent, leaving out other messages
// such as telemetry and answers. Every call parses all bodies again, so an index into the result
// means the same publish from one call to the next.
std::vector<JsonValue> Published(const ServerFixture& f) {
  std::vector<JsonValue> published;
  for (const auto& body : f.Sent()) {
    auto message = JsonValue::Parse(body);
    if (message.Find("method").StringEquals("textDocument/publishDiagnostics")) published.push_back(message.Find("params"));
  }
  return published;
}

// Waits until `count` files were published or the time is up.
size_t WaitForPublished(const ServerFixture& f, size_t count, std::chrono::milliseconds timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Declared outside the loop so that the last count is returned on a timeout too. The result can
  // be below `count` when time runs out, or above it when several files arrive between two polls,
  // and callers compare it for equality to notice both.
  size_t now = 0;
  while ((now = Published(f).size()) < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  return now;
}

// An error whose message cannot be made.
class BrokenInfo final : public ErrorInfo {
 public:
  // The number 9999 comes back as "PHP9999" in the telemetry event that the conversion test
  // expects.
  BrokenInfo() : ErrorInfo(9999, "Broken", AnalysisSeverity::Warning, ErrorKind::Semantic) {}
  std::u16string FormatString() const override { throw Quillon::Platform::InvalidOperationException("no template"); }
};

// A message-level entry of our own.
class QuietInfo final : public ErrorInfo {
 public:
  // The number is used again to build the convention name that hides this entry, so the two have
  // to stay equal.
  QuietInfo() : ErrorInfo(9998, "Quiet", AnalysisSeverity::Message, ErrorKind::Semantic) {}
  std::u16string FormatString() const override { return u"quiet"; }
};

}  // namespace

// The open file is added last, after 2000 closed ones, so seeing it first proves that priority
// beats insertion order. Bodies are polled while the heartbeat runs, and the batches are worked
// out from when the count grows.
TEST(DiagnosticsPublishingTest, TheHeartbeatSendsBatchesAndTheOpenFileFirst) {
  ServerFixture f;
  f.Initialize();
  auto& project = *f.server->Project();
  std::vector<FileUnit> files;
  AddFiles(project, files, 2000, false);
  files.push_back(MakeUnit(project, u"file:///w/open.php"));
  project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, files.back().Unit, true);

  // Bursts: the times at which the count went up, split at pauses.
  std::vector<size_t> bursts;
  size_t last = 0;
  auto lastChange = std::chrono::steady_clock::now();
  auto deadline = lastChange + 15s;
  while (last < 2001 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    size_t now = Published(f).size();
    // A poll without news leaves `lastChange` alone, so the pause is measured from the last growth
    // and not from the last look.
    if (now == last) continue;
    auto t = std::chrono::steady_clock::now();
    // Batches are told apart by silence. If a poll sees 300 files and the next one, 20 ms later,
    // sees 212 more, both add to the same entry and give 512. Only a gap of over 400 ms opens a
    // new entry, and the first growth opens one because the list is still empty.
    if (bursts.empty() || t - lastChange > 400ms) bursts.push_back(0);
    bursts.back() += now - last;
    last = now;
    lastChange = t;
  }
  // The open file goes alone, then the 2000 closed ones in batches of at most 512: three full ones
  // make 1536 and the last carries the remaining 464, 2001 in all.
  EXPECT_EQ(bursts, (std::vector<size_t>{1, 512, 512, 512, 464}));
  auto published = Published(f);
  ASSERT_FALSE(published.empty());
  EXPECT_TRUE(published[0].Find("uri").StringEquals("file:///w/open.php"));
  // No version goes out: the diagnostics are of the file as it is.
  EXPECT_TRUE(published[0].Find("version").IsUndefined());
  EXPECT_EQ(published[0].Find("diagnostics").Elements().begin() == published[0].Find("diagnostics").Elements().end(), false);
}

TEST(DiagnosticsPublishingTest, WhileLoadingOnlyOpenFilesAreSent) {
  ServerFixture f;
  f.Initialize();
  auto& project = *f.server->Project();
  // The raised counter is what makes IsLoadPending true. It is lowered by hand further down, and
  // until then the closed file has to stay unsent.
  project.FolderCounter().Increment();  // a folder walk under way
  ASSERT_TRUE(project.IsLoadPending());
  auto closed = MakeUnit(project, u"file:///w/closed.php");
  auto open = MakeUnit(project, u"file:///w/open.php");
  project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, closed.Unit, false);
  project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, open.Unit, true);
  EXPECT_EQ(WaitForPublished(f, 1), 1u);
  // Seeing one publish shows only that the open file came first. This wait gives later beats the
  // chance to send the closed file, so the count of one afterwards shows that it is held back.
  std::this_thread::sleep_for(2500ms);
  auto published = Published(f);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].Find("uri").StringEquals("file:///w/open.php"));
  // No new UpdateErrors call follows. The closed file must have stayed dirty during the load, or
  // lowering the counter would send nothing.
  project.FolderCounter().Decrement();
  EXPECT_EQ(WaitForPublished(f, 2), 2u);
  EXPECT_TRUE(Published(f)[1].Find("uri").StringEquals("file:///w/closed.php"));
}

TEST(DiagnosticsPublishingTest, ConversionKeepsWhatTheEditorCanShow) {
  ServerFixture f;
  f.Initialize();
  auto& project = *f.server->Project();
  // In this text `foo` starts at 6 and `bar` at 13, and the spans below rely on it.
  auto file = MakeUnit(project, u"file:///w/a.php", u"<?php foo(); bar();\n");
  ErrorList errors = {
      UnknownFunction(Span(0, 0), u"x"),                                         // empty at 0:0: dropped
      UnknownFunction(Span(0, 5), u"x"),                                         // 0:0 to 0:5: kept
      std::make_shared<CommonError>(Span(6, 3), std::make_shared<BrokenInfo>()),  // fails: telemetry
      UnknownFunction(Span(13, 3), u"bar"),                                      // kept
  };
  FileErrors fileErrors(ClientUri(u"file:///w/a.php"));
  auto snapshot = std::make_shared<ErrorsSnapshot>();
  snapshot->Errors = std::make_shared<const ErrorList>(errors);
  snapshot->Unit = file.Unit;
  fileErrors.Set(FileErrors::Analysis, snapshot);

  // Conversion is called directly with a FileErrors made here, without the project's bucket, so no
  // heartbeat takes part and the messages sent come from the conversion itself.
  auto diagnostics = f.server->GetDiagnostics(fileErrors, nullptr);
  // Four errors go in and two come out, in their original order. The one that throws costs only
  // its own entry: `bar`, which follows it, is still converted.
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].Range.End.Character, 5);
  EXPECT_EQ(diagnostics[1].Range.Start.Character, 13);
  auto sent = f.Sent();
  ASSERT_EQ(sent.size(), 1u);
  auto telemetry = JsonValue::Parse(sent[0]);
  EXPECT_TRUE(telemetry.Find("method").StringEquals("telemetry/event"));
  EXPECT_TRUE(telemetry.Find("params").Find("data").StringEquals("PHP9999")) << sent[0];

  // A message the conventions hide is not sent at all (a hidden warning
  // still goes, as a hint).
  auto quiet = std::make_shared<ErrorsSnapshot>();
  quiet->Errors = std::make_shared<const ErrorList>(
      ErrorList{std::make_shared<CommonError>(Span(6, 3), std::make_shared<QuietInfo>()), UnknownFunction(Span(13, 3), u"bar")});
  quiet->Unit = file.Unit;
  // Setting the same kind again replaces the earlier list, so the next call yields two diagnostics
  // and not four.
  fileErrors.Set(FileErrors::Analysis, quiet);
  EXPECT_EQ(f.server->GetDiagnostics(fileErrors, nullptr).size(), 2u);
  Quillon::Tests::FakeConventions hidden{{Quillon::PHP::ControlFlow::ConventionUtils::ConventionName(9998), "none"},
                                         {Quillon::PHP::ControlFlow::ConventionUtils::ConventionName(417), "none"}};
  // Both entries are set to "none", yet they end differently: the message-level one disappears,
  // and the remaining diagnostic is the unknown function, lowered to a hint.
  auto shown = f.server->GetDiagnostics(fileErrors, &hidden);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Severity, Quillon::LanguageServer::Protocol::DiagnosticSeverity::Hint);
}

// An editor keeps the last list it received for a document, so removing the errors has to be sent
// as an empty list; sending nothing would leave the old marks in place.
TEST(DiagnosticsPublishingTest, AClearedFileIsSentWithAnEmptyList) {
  ServerFixture f;
  f.Initialize();
  auto& project = *f.server->Project();
  auto file = MakeUnit(project, u"file:///w/a.php");
  project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, file.Unit, true);
  // The first publish must be out before the errors are cleared. Otherwise both updates could fall
  // into one beat, and the second publish awaited below would not come.
  ASSERT_EQ(WaitForPublished(f, 1), 1u);
  project.Bucket().UpdateErrors({}, FileErrors::Analysis, file.Unit, true);
  ASSERT_EQ(WaitForPublished(f, 2), 2u);
  auto cleared = Published(f)[1];
  EXPECT_TRUE(cleared.Find("uri").StringEquals("file:///w/a.php"));
  // An absent or null member would not do: the list has to be there as an array and have no
  // elements.
  EXPECT_TRUE(cleared.Find("diagnostics").IsArray());
  EXPECT_EQ(cleared.Find("diagnostics").Elements().begin() == cleared.Find("diagnostics").Elements().end(), true);
}

TEST(DiagnosticsPublishingTest, RefreshSendsEverythingAgainAndThePullAnswersEveryFile) {
  ServerFixture f;
  f.Initialize();
  auto& project = *f.server->Project();
  std::vector<FileUnit> files;
  AddFiles(project, files, 3, true);
  // A file of an include-path folder is published like the workspace's.
  auto& includePath = *f.server->IncludePathProject();
  files.push_back(MakeUnit(includePath, u"file:///lib/x.php"));
  includePath.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, files.back().Unit, true);
  // Waiting for all four files empties the dirty sets first, so the four further publishes after
  // the refresh can only be due to the refresh: 4 + 4 = 8.
  ASSERT_EQ(WaitForPublished(f, 4), 4u);
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/diagnostics/refresh","params":null})");
  EXPECT_EQ(Published(f).size(), 8u);  // at once, not by the heartbeat

  f.Receive(R"({"jsonrpc":"2.0","id":7,"method":"workspace/diagnostics","params":{}})");
  // The pull is answered asynchronously, so its answer may not be among the sent messages until
  // this returns.
  f.server->WaitForAsyncRequests();
  std::optional<JsonValue> answer;
  for (const auto& body : f.Sent()) {
    auto message = JsonValue::Parse(body);
    // Notifications carry no id, so they fail this comparison, and only the answer to request 7 is
    // kept.
    if (message.Find("id").TryGetInt64() == 7) answer = message;
  }
  ASSERT_TRUE(answer);
  std::vector<std::string> uris;
  for (const auto& params : answer->Find("result").Elements()) uris.emplace_back(params.Find("uri").GetStringUtf8());
  // Sorted because the test does not depend on the order in which projects and files are listed.
  std::sort(uris.begin(), uris.end());
  EXPECT_EQ(uris, (std::vector<std::string>{"file:///lib/x.php", "file:///w/f0.php", "file:///w/f1.php", "file:///w/f2.php"}));
  // The pull takes nothing out of the dirty sets: nothing was dirty, nothing is.
  EXPECT_EQ(project.Bucket().DirtyCount(), 0u);
}

TEST(DiagnosticsPublishingTest, EachDocumentGoesToItsProject) {
  ServerFixture f;
  // The argument is not one JSON value: `{}` completes one member, and `workspaceFolders` follows
  // as its sibling.
  f.Initialize(R"({},"workspaceFolders":[{"uri":"file:///w","name":"w"}])");
  auto includePath = f.server->IncludePathProject();
  // This include folder lies inside the workspace folder on purpose, so that a file under it
  // matches both projects and the choice between them is tested.
  includePath->AddFolder(ClientUri(u"file:///w/lib"));
  includePath->AddFolder(ClientUri(u"file:///usr/share/php"));
  struct Case {
    const char16_t* uri;
    const char16_t* project;
  };
  // Other schemes than `file` go to the miscellaneous project. A file outside every folder, and an
  // empty URI too, fall back to the workspace; only a file under an include folder alone goes to
  // the include path.
  const Case cases[] = {
      {u"phpmanual://function.strlen", u"miscellaneous"},
      {u"untitled:Untitled-1", u"miscellaneous"},
      {u"file:///elsewhere/a.php", u"workspace"},
      {u"file:///w/lib/a.php", u"workspace"},  // under both: the workspace's
      {u"file:///usr/share/php/a.php", u"include_path"},
      {u"", u"workspace"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.server->EnsureProject(ClientUri(c.uri))->ProjectName(), c.project) << Quillon::Platform::Utf16ToUtf8(c.uri);
  // Made once: the same temp project every time.
  EXPECT_EQ(f.server->EnsureProject(ClientUri(u"untitled:x")), f.server->TempProject());
}

TEST(DiagnosticsPublishingTest, TheLoopWaitsTwoSecondsAndEndsWhenTheClientIsGone) {
  // A process that has ended.
  pid_t gone = ::fork();
  // The child leaves through _exit so that it runs none of the exit handlers copied from the test
  // process. The parent then reaps it with waitpid, because an ended child that is not reaped
  // still counts as an existing process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    long pid;
    bool ends;
  };
  // Only the pid of an ended process stops the loop. Zero and -1 name no particular process, and
  // the test's own pid is alive, so with these three the loop goes on.
  for (const Case& c : {Case{gone, true}, Case{0, false}, Case{-1, false}, Case{::getpid(), false}}) {
    ServerFixture f;
    f.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(c.pid) +
              R"(,"capabilities":{}}})");
    // A pass gives true to go on and false to end, hence the negation.
    EXPECT_EQ(f.server->NextAsync(CancellationToken()).Get(), !c.ends) << c.pid;
  }

  ServerFixture f;
  f.Initialize();
  auto loop = Threading::WorkerFactoryExtensions::RunAsync(f.server);
  std::this_thread::sleep_for(10s);
  // Read before the queue is completed, so that ending the loop cannot change the count. Ten
  // seconds at two seconds a pass make about five passes, and the bounds leave one either way for
  // scheduling.
  const auto passes = f.server->LoopPasses();
  EXPECT_GE(passes, 4u);
  EXPECT_LE(passes, 6u);
  // Completing the queue lets the loop end; Wait then makes sure that it is over before the
  // fixture it uses is destroyed.
  f.reader->CompleteAdding();
  loop.Wait();
}

TEST(DiagnosticsPublishingTest, AfterShutdownNothingIsPublished) {
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})");
  ASSERT_TRUE(f.server->IsDisposed());
  auto& project = *f.server->Project();
  auto file = MakeUnit(project, u"file:///w/late.php");
  // The errors are stored after shutdown and with priority, the case that would otherwise go out
  // soonest.
  project.Bucket().UpdateErrors(OneError(), FileErrors::Analysis, file.Unit, true);
  // Neither the heartbeat nor a pass of the loop sends it.
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());
  // The pass above gives true, so shutdown alone does not end the loop. This wait leaves time for
  // a beat before the check that nothing was sent.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(Published(f).empty());
}

namespace {

struct Publish {
  // The moment a poll saw the publish, a little after it was sent. Measured delays can therefore
  // come out slightly too long but not too short.
  std::chrono::steady_clock::time_point Time;
  std::vector<std::int64_t> Lines;  // the start line of each diagnostic
};

// Waits for the `index`-th publish (from 0) of the document, noting when it was seen.
std::optional<Publish> NthPublish(const ServerFixture& f, const std::string& uri, size_t index,
                                  std::chrono::milliseconds timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Starts from zero in each poll because Published lists everything from the beginning again.
    size_t seen = 0;
    for (const auto& params : Published(f)) {
      // `seen` grows only when the URI matches, since `||` stops at the first true operand. For
      // index 1, the first match compares 0 with 1 and is skipped, and the second compares 1 with
      // 1 and is taken.
      if (!params.Find("uri").StringEquals(uri) || seen++ != index) continue;
      Publish publish{std::chrono::steady_clock::now(), {}};
      for (const auto& d : params.Find("diagnostics").Elements())
        publish.Lines.push_back(*d.Find("range").Find("start").Find("line").TryGetInt64());
      return publish;
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

// The count is also the index of the document's next publish, which is how the edit test passes it
// to NthPublish.
size_t PublishCount(const ServerFixture& f, const std::string& uri) {
  size_t count = 0;
  for (const auto& params : Published(f)) count += params.Find("uri").StringEquals(uri) ? 1 : 0;
  return count;
}

}  // namespace

TEST(DiagnosticsPublishingTest, AnEditIsPublishedWhenTypingPausesNotOnATick) {
  ServerFixture f;
  // No heartbeat after its first beat (due at the default interval): what is
  // published comes from the loop.
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},)"
            R"("initializationOptions":{"tarnwick.heartBeatInterval":600000}}})");
  // This test sends its own initialize request to set the interval, so it also has to mark the
  // answers up to here as skipped.
  f.skipped = f.output->Bodies().size();
  std::this_thread::sleep_for(1100ms);
  auto loop = Threading::WorkerFactoryExtensions::RunAsync(f.server);
  // Messages go through the reader's queue, not through Receive, so the running loop picks them up
  // and its timing is what gets measured.
  auto send = [&](const std::string& json) {
    f.reader->Enqueue(Quillon::LanguageServer::JsonRpc::RpcRequest::FromJson(JsonValue::Parse(json)));
  };
  // A change without a range replaces the whole text. The text is pasted into the JSON as it
  // stands, so callers write `\\n` in C++ to get the JSON escape `\n`.
  auto change = [&](int version, const std::string& text) {
    send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/edit.php","version":)" +
         std::to_string(version) + R"(},"contentChanges":[{"text":")" + text + "\"}]}}");
  };
  const std::string uri = "file:///w/edit.php";

  // The first diagnostics go out as soon as the document is parsed, long
  // before the loop's two-second wait would end.
  const auto opened = std::chrono::steady_clock::now();
  send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/edit.php","languageId":"php","version":1,"text":"<?php\n$a = ;\n"}}})");
  auto first = NthPublish(f, uri, 0);
  ASSERT_TRUE(first);
  EXPECT_LT(first->Time - opened, 1000ms);
  EXPECT_FALSE(first->Lines.empty());
  // Its analysis may follow with a list of its own.
  std::this_thread::sleep_for(500ms);
  // Taken after the pause, so that a late list from the opening's analysis is not mistaken for the
  // result of the edits.
  const size_t before = PublishCount(f, uri);

  // Three edits 50 ms apart: one parse, once the pause after the last has
  // passed, and its errors at once.
  change(2, "<?php\\n$a = 1;\\n\\n$b = ;\\n");
  std::this_thread::sleep_for(50ms);
  change(3, "<?php\\n$a = 1;\\n\\n\\n$b = ;\\n");
  std::this_thread::sleep_for(50ms);
  // The clock starts at the third edit. The lower bound below fails if the delay is counted from
  // the first edit, because the publish would then come about 100 ms too early.
  const auto last = std::chrono::steady_clock::now();
  change(4, "<?php\\n$a = 1;\\n\\n\\n\\n$b = ;\\n");
  auto edited = NthPublish(f, uri, before);
  ASSERT_TRUE(edited);
  EXPECT_GE(edited->Time - last, DirtyDocumentsSet::Delay);
  EXPECT_LT(edited->Time - last, DirtyDocumentsSet::Delay + 1000ms);
  ASSERT_FALSE(edited->Lines.empty());
  for (auto line : edited->Lines) EXPECT_EQ(line, 5);
  f.reader->CompleteAdding();
  loop.Wait();
}
