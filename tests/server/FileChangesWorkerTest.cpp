// The worker that follows the disk, driven by hand: what it queues, when a
// pass runs, how much one pass takes and what it logs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "model/composer/ComposerReferencesSetup.h"
#include "model/library/LibraryNodesProvider.h"
#include "server/FileChangesWorker.h"
#include "server/PhpLanguageServer.h"
#include "support/ServerFixture.h"

using namespace Quillon::PHP::LanguageServer;
using QuillonTest::ServerFixture;
namespace Lsp = Quillon::LanguageServer::Protocol;
namespace fs = std::filesystem;

namespace {

Lsp::FileEvent Event(const std::string& path, Lsp::FileChangeType type) {
  Lsp::FileEvent event;
  // As a client writes it: "#" would start the URI's fragment.
  std::string uri = "file://";
  for (char c : path) uri += c == '#' ? std::string("%23") : std::string(1, c);
  event.Uri = Quillon::Platform::Utf8ToUtf16(uri);
  event.Type = type;
  return event;
}

// Searches the raw text of all that the server has written so far, whatever kind of message it is.
bool Logged(const ServerFixture& f, const std::string& text) {
  for (const auto& body : f.output->Bodies())
    if (body.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(FileChangesWorkerTest, WhatIsQueued) {
  ServerFixture f;
  f.Initialize();
  // The process id keeps test runs going on at the same time out of each other's folder. Only
  // lib-1.2 is created; the other paths in the table name nothing on disk.
  const fs::path root = fs::temp_directory_path() / ("quillon-changes-" + std::to_string(::getpid()));
  fs::create_directories(root / "lib-1.2");
  FileChangesWorker worker(*f.server);
  using Type = Lsp::FileChangeType;
  struct Case {
    std::string path;
    Type type;
    size_t queued;
  };
  // The extension counts without regard to case. A name without one is queued when created
  // (bin/run) but not when changed (LICENSE). The folder lib-1.2 is queued although its name seems
  // to end in an extension. Deleting a.php adds nothing and leaves the count from its creation as
  // it was. Names starting with a dot, or lying under such a folder, are turned away.
  for (const Case& c : {Case{"a.php", Type::Created, 1}, Case{"b.PHP", Type::Changed, 1}, Case{"tool.phar", Type::Created, 1},
                        Case{"bin/run", Type::Created, 1}, Case{"notes.txt", Type::Created, 0},
                        Case{"lib-1.2", Type::Created, 1}, Case{"a.php", Type::Deleted, 0},
                        Case{".git/x.php", Type::Created, 0}, Case{"LICENSE", Type::Changed, 0},
                        Case{".#a.php", Type::Created, 0}}) {
    SCOPED_TRACE(c.path);
    const size_t before = worker.QueuedCount();
    worker.EnqueueFileEvent(Event((root / c.path).string(), c.type));
    // The subtraction is unsigned, so an event that shrank the queue would wrap to a huge number
    // and fail as well.
    EXPECT_EQ(worker.QueuedCount() - before, c.queued);
  }
  // Queued events wait for a moment of quiet.
  EXPECT_GT(worker.NotBefore(), FileChangesWorker::Clock::now());
  // This pass comes before the quiet time is over and takes nothing: the five events accepted
  // above are still there.
  worker.NextAsync({}).Wait();
  EXPECT_EQ(worker.QueuedCount(), 5u);
  // Moving the moment to now spares the test the wait, and the next pass empties the queue.
  worker.SetNotBefore(FileChangesWorker::Clock::now());
  worker.NextAsync({}).Wait();
  EXPECT_EQ(worker.QueuedCount(), 0u);
  worker.Dispose();
  fs::remove_all(root);
}

TEST(FileChangesWorkerTest, PassesTakeAtMost1023AndLogLargeBursts) {
  // Eight and nine lie on either side of the logging limit: 8 changes pass silently, 9 are
  // announced. Each count gets its own server, so one round's output cannot satisfy the other's
  // search.
  for (size_t count : {8u, 9u}) {
    ServerFixture f;
    f.Initialize();
    FileChangesWorker worker(*f.server);
    for (size_t i = 0; i < count; ++i)
      worker.EnqueueFileEvent(Event("/nonexistent/quillon/f" + std::to_string(i) + ".php", Lsp::FileChangeType::Changed));
    worker.SetNotBefore(FileChangesWorker::Clock::now());
    worker.NextAsync({}).Wait();
    EXPECT_EQ(Logged(f, std::to_string(count) + " file system change(s) ..."), count == 9) << count;
    worker.Dispose();
  }
  ServerFixture f;
  f.Initialize();
  FileChangesWorker worker(*f.server);
  for (int i = 0; i < 1100; ++i)
    worker.EnqueueFileEvent(Event("/nonexistent/quillon/g" + std::to_string(i) + ".php", Lsp::FileChangeType::Created));
  worker.SetNotBefore(FileChangesWorker::Clock::now());
  worker.NextAsync({}).Wait();
  // One pass takes 1023 of the 1100 events, so 77 wait for the next.
  EXPECT_EQ(worker.QueuedCount(), 1100u - 1023u);
  // Disposed: no further pass, and the worker says it is done.
  worker.Dispose();
  // A result of false tells the caller to stop asking. The 77 events stay in the queue untouched.
  EXPECT_FALSE(worker.NextAsync({}).Result());
  EXPECT_EQ(worker.QueuedCount(), 1100u - 1023u);
}

TEST(FileChangesWorkerTest, RenameEvents) {
  using Type = Lsp::FileChangeType;
  ClientUri oldUri, newUri;
  // The creation comes first here and the deletion comes first in the message further down; both
  // orders count as a rename. The old URI is taken from the deleted entry and the new one from the
  // created entry.
  EXPECT_TRUE(PhpLanguageServer::IsRenameEvent({Event("/w/A.php", Type::Created), Event("/w/a.php", Type::Deleted)},
                                               &oldUri, &newUri));
  EXPECT_EQ(oldUri.ToString(), u"file:///w/a.php");
  EXPECT_EQ(newUri.ToString(), u"file:///w/A.php");
  // Two deletions, or a creation alone, do not make a rename.
  EXPECT_FALSE(PhpLanguageServer::IsRenameEvent({Event("/w/a.php", Type::Deleted), Event("/w/b.php", Type::Deleted)},
                                                nullptr, nullptr));
  EXPECT_FALSE(PhpLanguageServer::IsRenameEvent({Event("/w/a.php", Type::Created)}, nullptr, nullptr));

  // A case-only rename of an open document moves it and queues nothing.
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/a.php","languageId":"php","version":1,"text":"<?php\n"}}})");
  // In the protocol, type 3 is a deletion and type 1 a creation.
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[{"uri":"file:///w/a.php","type":3},{"uri":"file:///w/A.php","type":1}]}})");
  auto moved = f.server->Documents().TryGetDocument(ClientUri(u"file:///w/A.php"));
  ASSERT_TRUE(moved);
  // Finding the document under the new name is not enough; the document itself must carry the new
  // URI as well.
  EXPECT_EQ(moved->Uri().ToString(), u"file:///w/A.php");
  // The same document, still holding its text.
  EXPECT_FALSE(std::dynamic_pointer_cast<PhpTextDocument>(moved)->IsDisposed());
  EXPECT_EQ(f.server->Documents().Count(), 1u);
  EXPECT_EQ(f.server->FileChanges()->QueuedCount(), 0u);
  // The same rename when nothing is open queues the created file.
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[{"uri":"file:///w/b.php","type":3},{"uri":"file:///w/B.php","type":1}]}})");
  // One event and not two, because the deletion half of the pair is not queued.
  EXPECT_EQ(f.server->FileChanges()->QueuedCount(), 1u);
}

TEST(FileChangesWorkerTest, ContentsTheClientReadItselfAreParsedAndEntriesWithoutUriSkipped) {
  ServerFixture f;
  f.Initialize();
  // The first entry has no URI, and the second has a syntax error so that its parsing leaves a
  // visible trace.
  f.Receive(R"({"jsonrpc":"2.0","method":"quillon/didReadFile","params":{"files":[{"content":"<?php\n"},{"uri":"file:///r/read.php","content":"<?php\n$a = ;\n"}]}})");
  bool logged = false;
  // The message is searched inside raw JSON, where its quotes are escaped; hence the backslashes
  // in the pattern.
  for (const auto& body : f.Sent()) logged |= body.find("a file without \\\"uri\\\" was skipped") != std::string::npos;
  EXPECT_TRUE(logged);
  // The other entry is parsed: its syntax error reaches the bucket.
  const ClientUri uri(u"file:///r/read.php");
  // The errors may arrive some time after the notification returns, so the bucket is polled every
  // 20 ms for up to 10 seconds. An entry that exists but is still empty does not end the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::shared_ptr<const FileErrors> errors;
  while (std::chrono::steady_clock::now() < deadline) {
    errors = f.server->Project()->Bucket().TryGet(uri);
    if (errors && !errors->IsEmpty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(errors);
  EXPECT_FALSE(errors->IsEmpty());
}

TEST(FileChangesWorkerTest, ComposerPackageFilesStayWithTheComposerCollection) {
  const fs::path root = fs::temp_directory_path() / ("quillon-composer-" + std::to_string(::getpid()));
  // An ofstream does not create folders, so the parents are made first.
  auto write = [&](const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  };
  write("composer.json", "{}");
  write("vendor/acme/x/src/A.php", "<?php\nclass A {}\n");
  write("src/B.php", "<?php\n");
  ServerFixture f;
  // Initialized by hand so that the root folder can be passed. The files above must be on disk by
  // then, since the Composer folder is looked for straight afterwards.
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},"rootUri":"file://)" +
            root.string() + R"("}})");
  auto project = f.server->Project();
  ASSERT_TRUE(project->ComposerFolders());
  EXPECT_TRUE(project->IsComposerVendorFile(ClientUri::FromLocalPath((root / "vendor/acme/x/src/A.php").u16string())));
  EXPECT_FALSE(project->IsComposerVendorFile(ClientUri::FromLocalPath((root / "src/B.php").u16string())));

  FileChangesWorker worker(*f.server);
  using Type = Lsp::FileChangeType;
  struct Case {
    std::string path;
    Type type;
    size_t queued;
  };
  // Files of packages are not queued, whether changed or new, and neither are those in a subfolder
  // of vendor/composer. A file directly in vendor/composer is queued like the user's own code.
  for (const Case& c : {Case{"vendor/acme/x/src/A.php", Type::Changed, 0}, Case{"vendor/acme/y/N.php", Type::Created, 0},
                        Case{"vendor/composer/0a1b2c3d/C.php", Type::Created, 0},
                        // Composer's own loader files are not package code.
                        Case{"vendor/composer/autoload_real.php", Type::Changed, 1}, Case{"src/B.php", Type::Changed, 1}}) {
    SCOPED_TRACE(c.path);
    const size_t before = worker.QueuedCount();
    worker.EnqueueFileEvent(Event((root / c.path).string(), c.type));
    EXPECT_EQ(worker.QueuedCount() - before, c.queued);
  }
  worker.Dispose();

  // A closed vendor file leaves the workspace's own code; a closed file of
  // the user's is read again from disk.
  for (const char* relative : {"vendor/acme/x/src/A.php", "src/B.php"}) {
    SCOPED_TRACE(relative);
    const std::string uri = "file://" + (root / relative).string();
    f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":"<?php\n"}}})");
    // Despite its name this holds the URI, which is the key GetFile is asked with.
    const std::u16string path = Quillon::Platform::Utf8ToUtf16(uri);
    EXPECT_TRUE(project->GetFile(path));
    f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + R"("}}})");
    EXPECT_EQ(project->GetFile(path) != nullptr, std::string(relative) == "src/B.php");
  }
  // This is the server's own worker, separate from the one disposed above. It is stopped before
  // the folder is deleted beneath it.
  f.server->FileChanges()->Dispose();
  fs::remove_all(root);
}

TEST(FileChangesWorkerTest, ClearComposerCacheEmptiesThePackageCache) {
  using Quillon::PHP::Nodes::Builtin::LibraryNodesProvider;
  // The cache root is shared by the whole process, so the old value is kept and put back at the
  // end for the tests that follow.
  const std::u16string previous = LibraryNodesProvider::PackageCacheRoot();
  const fs::path cache = fs::temp_directory_path() / ("quillon-package-cache-" + std::to_string(::getpid()));
  fs::create_directories(cache);
  LibraryNodesProvider::SetPackageCacheRoot(cache.u16string());
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/x", u"1.0.0", std::string_view("{}")));
  const auto file = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0");
  ASSERT_TRUE(file && fs::exists(fs::path(*file)));
  // A file the cache did not write. Clearing must leave it alone, so the folder cannot simply be
  // wiped.
  std::ofstream(cache / "keep.txt") << "not the cache's";

  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","method":"quillon/clearComposerCache","params":null})");
  EXPECT_FALSE(fs::exists(fs::path(*file)));
  EXPECT_TRUE(fs::exists(cache / "keep.txt"));
  // The refresh also stops asking the remote package check.
  EXPECT_FALSE(Quillon::PHP::Composer::ComposerReferencesSetup::Online.load());
  // The flag is static and would otherwise stay off for later tests in the same process.
  Quillon::PHP::Composer::ComposerReferencesSetup::Online.store(true);
  LibraryNodesProvider::SetPackageCacheRoot(previous);
  fs::remove_all(cache);
}

TEST(FileChangesWorkerTest, EditorLockFilesAndDanglingLinksLeaveNoError) {
  // An editor's lock file is a link to nowhere beside the file it guards.
  const fs::path root = fs::temp_directory_path() / ("quillon-locks-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::ofstream(root / "a.php") << "<?php\nfunction a() {}\n";
  fs::create_symlink("user@host.4242:1700000000", root / ".#a.php");
  // Unlike the lock file, this link has an ordinary PHP name, so its name alone does not keep it
  // from being read.
  fs::create_symlink(root / "gone.php", root / "dead.php");
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},"rootUri":"file://)" +
            root.string() + R"("}})");
  auto project = f.server->Project();
  // The first indexing must be over before the events are sent, so that their effect is not mixed
  // up with it.
  ASSERT_TRUE(project->IndexingCompletedTask().Wait(std::chrono::seconds(30)));
  // The editor announces both; they are read (or not) as any file would be.
  for (const char* name : {".#a.php", "dead.php"}) {
    const auto event = Event((root / name).string(), Lsp::FileChangeType::Created);
    f.server->FileChanges()->EnqueueFileEvent(event);
    // The queue turns away names like ".#a.php", so the event is also processed directly to reach
    // the code behind that filter.
    f.server->FileChanges()->ProcessFileEvent(event);
  }
  ASSERT_TRUE(project->IndexingCompletedTask().Wait(std::chrono::seconds(30)));
  // The ordinary file must have a node. Without this check the null results below would also pass
  // if nothing had been indexed at all.
  EXPECT_NE(project->GetNode(ClientUri::FromLocalPath((root / "a.php").u16string()).ToString()), nullptr);
  for (const char* name : {".#a.php", "dead.php"})
    EXPECT_EQ(project->GetNode(ClientUri::FromLocalPath((root / name).u16string()).ToString()), nullptr) << name;
  for (const auto& body : f.output->Bodies()) {
    // In the protocol's log and show messages type 1 means an error, so no body may contain it.
    EXPECT_EQ(body.find(R"("type":1)"), std::string::npos) << body;
    EXPECT_EQ(body.find("could not be read"), std::string::npos) << body;
  }
  f.server->FileChanges()->Dispose();
  fs::remove_all(root);
}
