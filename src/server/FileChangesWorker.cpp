#include "server/FileChangesWorker.h"

#include <filesystem>
#include <string>

#include "features/PathUtils2.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "server/PhpLanguageServer.h"
#include "server/WorkspaceProject.h"

namespace Quillon::PHP::LanguageServer {

namespace Lsp = ::Quillon::LanguageServer::Protocol;
using Editor::PathUtils2;
using Lsp::FileChangeType;
using Platform::Task;

namespace {

// The local path of an event's URI, or its text when it names no local file.
std::u16string PathOf(const ClientUri& uri) {
  std::u16string path;
  if (uri.TryGetLocalPath(path)) return path;
  return uri.ToString();
}

bool EndsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && Platform::OrdinalIgnoreCase::Equals(text.substr(text.size() - suffix.size()), suffix);
}

bool IsDirectory(std::u16string_view path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(Platform::Utf16ToUtf8(path)), error);
}

}  // namespace

FileChangesWorker::FileChangesWorker(PhpLanguageServer& server)
    : server_(server), notBefore_(Clock::now().time_since_epoch().count()) {}

FileChangesWorker::~FileChangesWorker() {
  Node* node = pushed_.exchange(nullptr);
  while (node) {
    Node* next = node->Next;
    delete node;
    node = next;
  }
}

std::shared_ptr<FileChangesWorker> FileChangesWorker::Start(PhpLanguageServer& server,
                                                            LSP::Threading::IWorkerFactory& factory,
                                                            Platform::CancellationToken token) {
  if (token.IsCancellationRequested()) throw Platform::ObjectDisposedException("FileChangesWorker");
  auto worker = std::make_shared<FileChangesWorker>(server);
  factory.StartBackgroundWorker(worker, std::move(token));
  return worker;
}

void FileChangesWorker::Push(const FileEvent& event) {
  auto* node = new Node{event, pushed_.load(std::memory_order_relaxed)};
  while (!pushed_.compare_exchange_weak(node->Next, node, std::memory_order_release, std::memory_order_relaxed)) {
  }
  count_.fetch_add(1);
}

void FileChangesWorker::TakePushed() {
  Node* node = pushed_.exchange(nullptr, std::memory_order_acquire);
  // The stack holds the newest first; put them behind the older ones in order.
  std::deque<FileEvent> newest;
  while (node) {
    newest.push_front(std::move(node->Event));
    Node* next = node->Next;
    delete node;
    node = next;
  }
  for (auto& event : newest) taken_.push_back(std::move(event));
}

void FileChangesWorker::EnqueueFileEvent(const FileEvent& event) {
  if (disposed_.load() || !event.Uri) return;
  const ClientUri uri(*event.Uri);
  const std::u16string path = PathOf(uri);
  if (PathUtils2::IsInDefaultIgnoredFolder(path) || path.ends_with(u"/LICENSE")) return;
  const std::u16string_view extension = PathUtils2::GetExtension(path);
  auto project = server_.EnsureProject(uri);
  // Package files are the Composer collection's: it reads them as packages,
  // never as the workspace's own code. Asked first even for a path without
  // an extension, so a deleted vendor folder still reaches it.
  if (auto composer = project->ComposerFolders()) {
    if (composer->TryHandle(path, true) && !extension.empty()) return;
  }
  if (Composer::FolderComposerNodes::IsComposerCachePath(path)) return;
  // Libraries and frameworks watching the folder see every event.
  try {
    project->FileEvent().Invoke(*project, event.ToFolderContentChangedEventArgs());
  } catch (const std::exception& error) {
    server_.ReportException(error);
  }
  if (event.Type == FileChangeType::Deleted) {
    ProcessFileEvent(event);
  } else if (event.Type == FileChangeType::Created || event.Type == FileChangeType::Changed) {
    // The extension filter is for files: a created folder is walked
    // whatever its name ("lib-1.2").
    const bool candidate = extension.empty() || Platform::OrdinalIgnoreCase::Equals(extension, u"php") ||
                           project->IsPhpFile(path) || EndsWithIgnoreCase(path, u".phar") || IsDirectory(path);
    if (candidate && !project->IsIgnoredFileName(path)) {
      notBefore_.store((Clock::now() + kQuietTime).time_since_epoch().count());
      Push(event);
      wake_.notify_all();
    }
  }
  if (Platform::OrdinalIgnoreCase::Equals(extension, u"editorconfig")) project->InvalidateEditorConfigFile(uri);
}

void FileChangesWorker::ProcessFileEvent(const FileEvent& event) {
  if (!event.Uri) return;
  const ClientUri uri(*event.Uri);
  const std::u16string path = PathOf(uri);
  auto project = server_.EnsureProject(uri);
  const bool file = (project->IsPhpFile(path) || EndsWithIgnoreCase(path, u".phar")) && !IsDirectory(path);
  if (!file) {
    if (event.Type == FileChangeType::Created || event.Type == FileChangeType::Changed)
      project->WalkChangedFolder(uri);
    else if (event.Type == FileChangeType::Deleted)
      project->RemoveNodesWithinDirectory(path);
    return;
  }
  if (event.Type == FileChangeType::Created || event.Type == FileChangeType::Changed)
    ProcessDocumentChange(*project, uri, false);
  else if (event.Type == FileChangeType::Deleted)
    project->RemoveFileUnlessOpen(uri, true);
}

void FileChangesWorker::ProcessDocumentChange(WorkspaceProject& project, const ClientUri& uri, bool forced) {
  try {
    const std::u16string path = PathOf(uri);
    if (!project.IsPhpFile(path) && !EndsWithIgnoreCase(path, u".phar")) return;
    if (PathUtils2::IsInDefaultIgnoredFolder(path) || PathUtils2::IsMetadataUri(uri.ToString())) return;
    // The editor's text wins over the disk.
    if (!forced && server_.Documents().TryGetDocument(uri)) return;
    project.UpdateFile(uri, false);
  } catch (const std::exception& error) {
    server_.ReportException(error);
  }
}

bool FileChangesWorker::HandleCaseSensitiveRenameEvent(const ClientUri& oldUri, const ClientUri& newUri) {
  return server_.Documents().RenameDocument(oldUri, newUri);
}

Task<bool> FileChangesWorker::WaitForWorkAsync() {
  std::unique_lock<std::mutex> guard(waitLock_);
  if (count_.load() > 0) {
    // Until the quiet time after the newest event ends (a later event moves
    // it on, and the pass waits again).
    wake_.wait_until(guard, NotBefore(), [&] { return disposed_.load(); });
  } else {
    // A new event wakes an idle wait, so the quiet time counts from it.
    wake_.wait_for(guard, kIdleWait, [&] { return disposed_.load() || count_.load() > 0; });
  }
  return Task<bool>::FromResult(!disposed_.load());
}

Task<bool> FileChangesWorker::NextAsync(Platform::CancellationToken token) {
  if (token.IsCancellationRequested()) return Task<bool>::FromResult(false);
  if (count_.load() > 0 && Clock::now().time_since_epoch().count() >= notBefore_.load()) ProcessPass();
  return Task<bool>::FromResult(!disposed_.load());
}

void FileChangesWorker::ProcessPass() {
  std::lock_guard<std::mutex> guard(passLock_);
  if (disposed_.load()) return;
  TakePushed();
  const std::size_t queued = taken_.size();
  if (queued > kLogThreshold)
    server_.Project()->LogText(false, Platform::Utf8ToUtf16(std::to_string(queued)) + u" file system change(s) ...");
  int budget = kPassBudget;
  while (--budget > 0 && !taken_.empty() && !disposed_.load()) {
    FileEvent event = std::move(taken_.front());
    taken_.pop_front();
    count_.fetch_sub(1);
    try {
      ProcessFileEvent(event);
    } catch (const std::exception& error) {
      server_.ReportException(error);
    }
  }
  // The pass's files are all enlisted: their reads need not wait for more.
  for (const auto& project : {server_.Project(), server_.TryGetIncludePathProject()})
    if (project && !project->IsDisposed()) project->ReadQueue().Flush();
}

void FileChangesWorker::Dispose() {
  {
    std::lock_guard<std::mutex> guard(waitLock_);
    disposed_.store(true);
  }
  wake_.notify_all();
  // A pass under way ends before the server goes.
  std::lock_guard<std::mutex> guard(passLock_);
}

}  // namespace Quillon::PHP::LanguageServer
