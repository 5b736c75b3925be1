/*
 * Runs a WorkspaceProject inside a test, with the test acting as the editor. WorkspaceFixture sets
 * options on its TestHost, then gives the host, the services and a cancellation token to the
 * project. A test adds folders to the project and calls WaitIndexed before it looks at the result.
 * The host holds the state both sides share, its log and open documents, behind one mutex. TempDir
 * supplies files on disk and the URIs that name them.
 */
#pragma once
// A workspace project without a server: a host that records what the project
// logs and holds the documents a test opens, services with the real worker
// factory and a file system of the test's choice, and temporary folders.
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "frame/PhysicalFileSystem.h"
#include "frame/WorkerFactory.h"
#include "platform/ServiceContainer.h"
#include "platform/Utf.h"
#include "server/PhpTextDocument.h"
#include "server/ServerOptions.h"
#include "server/VersionStamp.h"
#include "server/WorkspaceProject.h"

namespace Quillon::Testing {

namespace Server = PHP::LanguageServer;
using ::Quillon::LanguageServer::TextDocument::ClientUri;

class TestHost final : public Server::IWorkspaceHost {
 public:
  void LogMessage(bool error, std::u16string_view text) override {
    std::lock_guard<std::mutex> guard(lock_);
    // The view is copied because the caller's buffer need only live as long as this call.
    logs_.emplace_back(error, std::u16string(text));
  }
  // Exceptions leave no entry in logs_, so Logged cannot find them.
  void ReportException(const std::exception&) override {}
  // Returns null for a document that is not open. The caller shares ownership, so a Close that
  // follows does not destroy the document under it.
  std::shared_ptr<Server::PhpTextDocument> TryGetOpenDocument(const ClientUri& uri) const override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = open_.find(uri.ToString());
    return it == open_.end() ? nullptr : it->second;
  }
  // The order is that of an unordered_map, so callers must not rely on it.
  std::vector<std::shared_ptr<Server::PhpTextDocument>> OpenDocuments() const override {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Server::PhpTextDocument>> documents;
    for (const auto& [uri, document] : open_) documents.push_back(document);
    return documents;
  }
  const Server::ServerOptions& Options() const override { return options; }
  Server::ShortOpenTagMode ShortOpenTags() const override { return shortOpenTags; }

  // An editor document of the project, open in this host (not parsed yet).
  std::shared_ptr<Server::PhpTextDocument> Open(Server::WorkspaceProject& project, const std::u16string& uri,
                                                const std::u16string& text) {
    ::Quillon::LanguageServer::Protocol::TextDocumentItem item;
    item.Uri = uri;
    item.LanguageId = u"php";
    item.Version = 1;
    item.Text = text;
    auto document = std::make_shared<Server::PhpTextDocument>(&project, item, project.LanguageFeatures(),
                                                              Server::VersionStamp::NowTicks());
    std::lock_guard<std::mutex> guard(lock_);
    // The key is the document's own URI in its ToString form, not the text passed in, so that it
    // matches the lookups in TryGetOpenDocument and Close. Opening the same URI again replaces the
    // earlier document.
    open_[document->Uri().ToString()] = document;
    return document;
  }
  // Only the host's entry goes: the project is not told, and a URI that is not open is ignored.
  void Close(const ClientUri& uri) {
    std::lock_guard<std::mutex> guard(lock_);
    open_.erase(uri.ToString());
  }

  // Hands out a copy, so callers can walk the lines without holding the lock while more are
  // logged.
  std::vector<std::pair<bool, std::u16string>> Logs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logs_;
  }
  // Whether a line was logged that contains the text (and, when given, with that error flag).
  bool Logged(std::u16string_view text, std::optional<bool> error = std::nullopt) const {
    // Logs() takes the lock itself. Holding lock_ here as well would lock a non-recursive mutex
    // twice.
    for (const auto& [isError, line] : Logs())
      if (line.find(text) != std::u16string::npos && (!error || *error == isError)) return true;
    return false;
  }

  // Read and written without lock_, so set both fields before other threads can call the host.
  Server::ServerOptions options;
  Server::ShortOpenTagMode shortOpenTags = Server::ShortOpenTagMode::Auto;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<bool, std::u16string>> logs_;
  std::unordered_map<std::u16string, std::shared_ptr<Server::PhpTextDocument>> open_;
};

inline std::shared_ptr<Platform::ServiceContainer> MakeServices(
    std::shared_ptr<PHP::LSP::FileSystem::IFileSystem> fs = nullptr) {
  auto services = std::make_shared<Platform::ServiceContainer>();
  services->AddService<PHP::LSP::Threading::IWorkerFactory>(
      std::make_shared<PHP::LanguageServer::Threading::WorkerFactory>());
  if (!fs) fs = std::make_shared<PHP::LanguageServer::FileSystem::PhysicalFileSystem>();
  services->AddService<PHP::LSP::FileSystem::IFileSystem>(fs);
  return services;
}

// A project with a host, its own cancellation and the disk (or the given file system).
struct WorkspaceFixture {
  explicit WorkspaceFixture(std::shared_ptr<PHP::LSP::FileSystem::IFileSystem> fs = nullptr,
                            std::optional<int> parallelism = std::nullopt) {
    // Must come before the project is built, so that its constructor already sees this value
    // through the host.
    host.options.SetParallelism(parallelism);
    project = std::make_unique<Server::WorkspaceProject>(u"workspace", &host, MakeServices(std::move(fs)),
                                                          std::vector<std::shared_ptr<const PHP::Nodes::Project::IReference>>{},
                                                          cancellation.Token());
  }
  ~WorkspaceFixture() {
    // The project is disposed while its host and token source still exist, and only then is the
    // token cancelled.
    project->Dispose();
    cancellation.Cancel();
  }
  // Waits until the folders are walked and every file read and parsed.
  bool WaitIndexed(std::chrono::seconds limit = std::chrono::seconds(120)) {
    // False means either that the limit ran out or that the task ended without success.
    auto task = project->IndexingCompletedTask();
    return task.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(limit)) && task.IsCompletedSuccessfully();
  }

  // Members are destroyed in reverse order, so the project goes before the host it points to.
  Platform::CancellationTokenSource cancellation;
  TestHost host;
  std::unique_ptr<Server::WorkspaceProject> project;
};

// A directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once, the counter the folders within one:
    // process 4711 gets quillon-ws-4711-0, then quillon-ws-4711-1.
    path_ = std::filesystem::temp_directory_path() /
            ("quillon-ws-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken away access to the folder, which would block its removal. The
    // error_code overloads keep file system errors from throwing out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  ClientUri Uri() const { return ClientUri::FromLocalPath(Platform::Utf8ToUtf16(path_.string())); }
  ClientUri UriOf(const std::string& relative) const {
    return ClientUri::FromLocalPath(Platform::Utf8ToUtf16((path_ / relative).string()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace Quillon::Testing
