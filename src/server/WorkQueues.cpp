/*
 * Moves workspace files through read, parse and analysis queues, and runs the folder walk and the
 * timers beside them. A run loop calls WaitForWorkAsync and NextAsync in turn: the first blocks
 * until items are pending, the second takes a batch under the lock and runs it outside the lock.
 * ReadFileQueue turns files into ParseItems for ParseQueue, which hands documents to the project.
 * Disposal relies on counters and locks: whoever stops a queue or timer waits for the work under
 * way, unless the call comes from that work itself.
 */
#include "server/WorkQueues.h"

#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <filesystem>

#include "features/editor/EncodingHelper.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/PhpTextDocument.h"
#include "server/VersionStamp.h"
#include "server/WorkspaceProject.h"
#include "text/TextObjectPools.h"
#include "text/TextSnap.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

using Platform::Task;

namespace {

// The queue whose batch the current thread is running, so that a Dispose
// from inside an item does not wait for itself.
thread_local const QueueBase* currentQueue = nullptr;

// The earlier value is put back, not null, because scopes nest: when the loop's own thread joins a
// parallel batch, InvokeParallel opens a scope inside the one of NextAsync.
struct CurrentQueueScope {
  const QueueBase* previous;
  explicit CurrentQueueScope(const QueueBase* queue) : previous(currentQueue) { currentQueue = queue; }
  ~CurrentQueueScope() { currentQueue = previous; }
};

}  // namespace

// ---- BatchRunner ----

struct BatchRunner::Arena {
  // The library's threads number one per core; an arena asking for more
  // gets no more (and says so on standard error), so the read queue's
  // higher degree is capped here.
  explicit Arena(int32_t degree) : arena(std::min(degree, static_cast<int32_t>(tbb::info::default_concurrency()))) {}
  // The batch's threads analyse deep code: their stacks are of the size the
  // pool's own threads get, not the library's default (kept while any
  // arena lives; the library takes the largest asked for).
  static size_t StackSize() { return size_t(64) << 20; }
  // Declared before the arena, so the stack size is in force when the arena is built and until it
  // is gone.
  tbb::global_control stack{tbb::global_control::thread_stack_size, StackSize()};
  tbb::task_arena arena;
};

// A degree of 1 or less gets no arena, and RunParallel then runs in order. degree_ keeps the asked
// value even where the arena is capped: 8 asked on 4 cores gives 4 threads, but Degree() still
// says 8.
BatchRunner::BatchRunner(int32_t degree) : degree_(std::max(degree, 1)) {
  if (degree_ > 1) arena_ = std::make_unique<Arena>(degree_);
}

// Defaulted here, where Arena is a complete type, as the unique_ptr needs that to delete it.
BatchRunner::~BatchRunner() = default;

// Returns only when every index has run, so the body and what it captures by reference may live on
// the caller's stack. In the arena the indexes run in no fixed order and at the same time.
void BatchRunner::RunParallel(size_t count, const std::function<void(size_t)>& body) {
  if (!arena_) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  arena_->arena.execute([&] {
    tbb::parallel_for(size_t(0), count, [&](size_t i) { body(i); });
  });
}

// ---- QueueBase ----

int32_t QueueBase::ProcessorCount() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }

QueueBase::QueueBase(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token,
                     int32_t degree)
    : factory_(std::move(factory)), token_(std::move(token)), runner_(degree) {
  if (!factory_) throw Platform::ArgumentNullException("workerFactory");
  if (token_.CanBeCanceled())
    wakeOnCancel_ = token_.Register([this] {
      // The lock keeps the notification from falling between a waiter's test of its condition and
      // its sleep, where it would be lost.
      std::lock_guard<std::mutex> guard(lock_);
      wake_.notify_all();
    });
}

// The callback holds a bare pointer to the queue, so the registration must go before the queue
// does.
QueueBase::~QueueBase() { wakeOnCancel_.Dispose(); }

// Needs a queue already owned by a shared_ptr, since shared_from_this throws otherwise; the
// constructor therefore cannot start the loop.
void QueueBase::Start() { factory_->StartBackgroundWorker(shared_from_this(), token_); }

size_t QueueBase::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return PendingSize();
}

void QueueBase::Appending(size_t count) {
  for (size_t i = 0; i < count; ++i) idle_.Increment();
}

// Takes the lock itself, so a caller still holding it would deadlock.
void QueueBase::Appended() {
  std::lock_guard<std::mutex> guard(lock_);
  wake_.notify_all();
}

// Blocks the calling thread; the returned task is already complete. The pause follows only a real
// sleep. With a degree of 8 it ends early at min(1024, 8 * 8) = 64 pending items, otherwise on
// Flush, on a stop or after 100 ms.
Task<bool> QueueBase::WaitForWorkAsync() {
  std::unique_lock<std::mutex> guard(lock_);
  auto stopping = [this] { return IsDisposed() || token_.IsCancellationRequested(); };
  if (stopping()) return Task<bool>::FromResult(false);
  // Items that came in while the last batch ran, or were left over from it, have waited long
  // enough and are taken without the pause.
  if (PendingSize() > 0) return Task<bool>::FromResult(true);
  wake_.wait(guard, [&] { return stopping() || PendingSize() > 0; });
  if (stopping()) return Task<bool>::FromResult(false);
  const size_t enough = StartAtOnce();
  wake_.wait_for(guard, WakeUpDelay, [&] { return stopping() || flushed_ || PendingSize() >= enough; });
  return Task<bool>::FromResult(PendingSize() > 0);
}

void QueueBase::Flush() {
  std::lock_guard<std::mutex> guard(lock_);
  // Setting the flag with nothing pending would leave it standing and cut short the pause of items
  // that arrive later.
  if (PendingSize() == 0) return;
  flushed_ = true;
  wake_.notify_all();
}

// Runs one batch to its end and tells the loop whether to go on. With 2500 items pending, three
// calls take 1024, 1024 and 452. The result is false only once the queue is disposed; an empty
// batch is no reason to stop.
Task<bool> QueueBase::NextAsync(Platform::CancellationToken) {
  // Counted as running before the disposed test: Dispose either sees the
  // batch and waits for it, or the batch sees Dispose.
  running_.fetch_add(1);
  // Lowers the count on every way out, exceptions included, since Dispose spins until it is zero.
  // Being declared before the scope below, it is destroyed after it.
  struct Done {
    std::atomic<int32_t>& running;
    ~Done() { running.fetch_sub(1); }
  } done{running_};
  if (IsDisposed()) return Task<bool>::FromResult(false);
  CurrentQueueScope scope(this);
  size_t n;
  {
    std::lock_guard<std::mutex> guard(lock_);
    n = std::min(BatchSize, PendingSize());
    if (n > 0) TakeBatch(n);
    // Reset under the same lock that takes the batch, so a Flush that comes later counts for the
    // next batch and is not lost.
    flushed_ = false;
  }
  if (n > 0) {
    if (n < ParallelThreshold || DegreeOfParallelism() < 2)
      InvokeSlow(n);
    else
      InvokeParallel(n);
    // The items are released before the idle counter falls, so whoever waits for idle does not
    // wake while the batch still holds them. The counter falls by the whole batch, including items
    // skipped because of a disposal.
    ClearBatch();
    idle_.Decrement(static_cast<int32_t>(n));
    bool drained;
    {
      // Producers may have appended while the batch ran, so the answer holds only for this moment.
      std::lock_guard<std::mutex> guard(lock_);
      drained = PendingSize() == 0;
    }
    if (!IsDisposed()) AfterBatch(drained);
  }
  return Task<bool>::FromResult(!IsDisposed());
}

void QueueBase::InvokeSlow(size_t count) {
  for (size_t i = 0; i < count; ++i) InvokeBatchItem(i);
}

void QueueBase::InvokeParallel(size_t count) {
  runner_.RunParallel(count, [this](size_t i) {
    // The mark is thread-local, so each arena thread has to set it for itself. Without it a
    // Dispose called from an item on such a thread would wait for that very item.
    CurrentQueueScope scope(this);
    InvokeBatchItem(i);
  });
}

// Only the first call does the work; a later or concurrent one returns at once, without waiting
// for running items.
void QueueBase::Dispose() {
  if (disposed_.exchange(1) != 0) return;
  {
    // disposed_ is set outside the lock, so the lock is taken here to keep the wake-up from
    // slipping between the loop's test and its sleep.
    std::lock_guard<std::mutex> guard(lock_);
    wake_.notify_all();
  }
  wakeOnCancel_.Dispose();
  idle_.Dispose();
  // Items of a running batch return at once now; wait for those under way,
  // as they use their owner.
  if (currentQueue != this)
    while (running_.load() > 0) std::this_thread::yield();
}

// ---- ParseQueue ----

ParseQueue::ParseQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token,
                       WorkspaceProject* project, std::optional<int32_t> degree)
    : Queue(std::move(factory), std::move(token), degree.value_or(ProcessorCount())), project_(project) {
  // The base class is built first, so a missing factory is reported before a missing project.
  if (!project_) throw Platform::ArgumentNullException("project");
}

// Enqueue calls this before the item is in the queue, so Finally cannot lower the count before it
// was raised.
void ParseQueue::OnEnqueue(const ParseItem& item) {
  if (item.CountsForLoading) pendingCount_.fetch_add(1);
}

void ParseQueue::Invoke(ParseItem& item) {
  // Must come before the next step, which moves the text out of the item.
  auto features = project_->GuessLanguageFeatures(item.Text);
  auto snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, std::move(item.Text), 0);
  auto document = std::make_shared<PhpTextDocument>(project_, item.Uri, snapshot, features, item.Time, item.Version);
  project_->UpdateNode(document, u"ParseQueue");
}

// Runs after success and failure alike, so a file that fails to parse does not hold up the loading
// count. The text may have been moved away by now; only the address and the loading flag are used.
void ParseQueue::Finally(const ParseItem& item, bool succeeded) {
  if (!succeeded) project_->LogText(true, u"File " + item.Uri.ToString() + u" could not be parsed due to exception.");
  if (item.CountsForLoading) {
    pendingCount_.fetch_sub(1);
    project_->ScheduleLoadStatusUpdate();
  }
}

void ParseQueue::AfterBatch(bool) { project_->AfterParseBatch(); }

// ---- ReadFileQueue ----

int32_t ReadFileQueue::DefaultMaxDegreeOfParallellism(int32_t processorCount) {
  // 1 processor gives 2, 4 give 8, and 12 give 16 instead of 24; zero or less counts as 1.
  return std::min(2 * std::max(processorCount, 1), 16);
}

ReadFileQueue::ReadFileQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory,
                             std::shared_ptr<LSP::FileSystem::IFileSystem> fs, Platform::CancellationToken token,
                             std::shared_ptr<ParseQueue> parseQueue, WorkspaceProject* project,
                             std::optional<int32_t> degree)
    : Queue(std::move(factory), std::move(token), degree.value_or(DefaultMaxDegreeOfParallellism())),
      fs_(std::move(fs)),
      parseQueue_(std::move(parseQueue)),
      project_(project) {
  if (!project_) throw Platform::ArgumentNullException("project");
  if (!fs_) throw Platform::ArgumentNullException("fs");
  if (!parseQueue_) throw Platform::ArgumentNullException("parseQueue");
}

void ReadFileQueue::OnEnqueue(const ReadItem& item) {
  if (item.CountsForLoading) pendingCount_.fetch_add(1);
}

namespace {

// Folds ASCII capitals only, so "app.PHAR" matches, as does a path that is nothing but ".phar".
bool EndsWithPhar(std::u16string_view path) {
  constexpr std::u16string_view suffix = u".phar";
  if (path.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = path[path.size() - suffix.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Looks at the link itself, not its target, so a dangling link still counts. The error code form
// gives false on failure instead of throwing.
bool IsSymbolicLink(std::u16string_view path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::path(Platform::Utf16ToUtf8(path)), error);
}

// Streams that grew past this are not kept in the pool: a pool of a few
// large buffers would hold memory long after the files were read.
constexpr size_t MaxPooledStream = 1 << 20;

}  // namespace

// Checks the size, reads into a pooled stream, checks the size again, then either registers an
// archive or queues the decoded text for parsing. A plain return counts as success for Finally,
// even if the file was refused or skipped; only an exception makes it log a failure.
void ReadFileQueue::Invoke(ReadItem& item) {
  std::u16string path;
  if (!item.Uri.TryGetLocalPath(path)) return;
  bool archive = EndsWithPhar(path);
  int64_t size = fs_->GetFileSize(path);
  // A file of exactly the limit is still read: 10485760 bytes pass for a source file, 10485761 are
  // refused.
  int64_t limit = archive ? MaxArchiveSize : MaxFileSize;
  auto refuse = [&](int64_t bytes) {
    project_->LogText(false, u"File " + path + u" is not read: its " + Platform::Utf8ToUtf16(std::to_string(bytes)) +
                             u" bytes exceed the limit of " + Platform::Utf8ToUtf16(std::to_string(limit)) + u".");
    // What was read of it before no longer stands for the file.
    project_->RemoveFileUnlessOpen(item.Uri, false);
  };
  if (size > limit) return refuse(size);
  auto& pool = Quillon::Text::MemoryStreamPool::Pool();
  std::unique_ptr<Platform::MemoryStream> stream = pool.Allocate();
  // Gives the stream back on every way out, the exceptions below included. A buffer above 1048576
  // bytes is freed instead, so the pool keeps only small ones.
  struct GiveBack {
    Utilities::ObjectPool<Platform::MemoryStream>& pool;
    std::unique_ptr<Platform::MemoryStream>& stream;
    ~GiveBack() {
      if (!stream) return;
      if (stream->Capacity() > MaxPooledStream) {
        stream.reset();
        return;
      }
      stream->SetLength(0);
      stream->SetPosition(0);
      pool.Free(std::move(stream));
    }
  } giveBack{pool, stream};
  stream->SetLength(0);
  stream->SetPosition(0);
  // Stays negative when the read throws, so a broken link ends in the same branch as a read that
  // returned a negative count.
  int64_t count = -1;
  bool link = false;
  try {
    count = fs_->ReadFile(path, *stream);
  } catch (const std::exception&) {
    link = IsSymbolicLink(path);
    if (!link) throw;
  }
  if (count < 0 && (link || IsSymbolicLink(path))) {
    // A link whose target is missing or unreadable (an editor's lock file)
    // is no source file: skipped without a word, and what was read of it
    // before no longer stands for it.
    project_->RemoveFileUnlessOpen(item.Uri, false);
    return;
  }
  // InvokeSafe catches this, and Finally then removes the file from the project and logs the
  // failure.
  if (count < 0) throw std::runtime_error("File '" + Platform::Utf16ToUtf8(path) + "' could not be read.");
  if (count > limit) return refuse(count);  // grew between the size check and the read
  auto bytes = stream->Content();
  if (count == 0) {
    // An emptied file must not keep the declarations and diagnostics of its
    // former text; a new empty file costs no parse.
    if (!archive && project_->GetNode(item.Uri.ToString()))
      parseQueue_->Enqueue(ParseItem{std::u16string(), item.CountsForLoading, item.Uri, VersionStamp::NowTicks(), -1});
    return;
  }
  if (archive) {
    project_->LogText(false, u"Parsing phar file " + path + u" ...");
    if (auto phar = PharProject::TryCreate(path, bytes)) project_->PharProjects().AddOrUpdate(std::move(phar));
    return;
  }
  std::u16string text;
  Editor::EncodingHelper::DetectEncoding(path, bytes, 0, bytes.size(), text);
  // Enqueue raises the parse queue's loading count before Finally lowers this queue's, so a file
  // being loaded is counted in at least one of them at every moment of the hand-over.
  parseQueue_->Enqueue(ParseItem{std::move(text), item.CountsForLoading, item.Uri, VersionStamp::NowTicks(), -1});
}

void ReadFileQueue::Finally(const ReadItem& item, bool succeeded) {
  if (!succeeded) {
    project_->RemoveFileUnlessOpen(item.Uri, false);
    project_->LogText(true, u"File " + item.Uri.ToString() + u" could not be read.");
  }
  if (item.CountsForLoading) {
    pendingCount_.fetch_sub(1);
    project_->ScheduleLoadStatusUpdate();
  }
}

void ReadFileQueue::AfterBatch(bool drained) {
  // With 3000 files enlisted, the batches of 1024, 1024 and 952 lead to one Flush, after the last.
  if (drained) parseQueue_->Flush();
}

// ---- AnalysisQueue ----

AnalysisQueue::AnalysisQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token,
                             Analyse analysis, std::optional<int32_t> degree)
    : Queue(std::move(factory), std::move(token), degree.value_or(ProcessorCount())), analysis_(std::move(analysis)) {
  if (!analysis_) throw Platform::ArgumentNullException("analysis");
}

void AnalysisQueue::Invoke(Nodes::Project::FileNodePtr& node) {
  if (FastCast<const Nodes::Ast::GlobalCodeNode>(node.get())) analysis_(node);
}

// ---- ProcessFolderWorker ----

ProcessFolderWorker::ProcessFolderWorker(std::shared_ptr<ProjectLifetime> lifetime, ClientUri folder,
                                         bool fromFileChange, bool logProgress)
    : lifetime_(std::move(lifetime)), folder_(std::move(folder)), fromFileChange_(fromFileChange), logProgress_(logProgress) {
  if (!lifetime_) throw Platform::ArgumentNullException("project");
}

Task<bool> ProcessFolderWorker::NextAsync(Platform::CancellationToken) {
  // Held for the whole walk, so the project cannot be disposed under it.
  std::shared_lock<std::shared_mutex> alive(lifetime_->Lock);
  WorkspaceProject* project = lifetime_->Project;
  if (!project) return Task<bool>::FromResult(false);
  // Whatever the walk throws is swallowed, as the counter below has to fall in any case or loading
  // would never end.
  try {
    if (!project->IsDisposed()) EnlistFiles(*project, folder_);
  } catch (...) {
  }
  // Matches the creator's increase, not the one in EnlistFiles, which undoes its own: for one
  // folder the counter goes 1, 2, 1, 0.
  project->FolderCounter().Decrement();
  return Task<bool>::FromResult(false);
}

void ProcessFolderWorker::EnlistFiles(WorkspaceProject& project, const ClientUri& folder) {
  std::u16string path;
  if (!folder.TryGetLocalPath(path)) return;
  if (logProgress_) project.LogText(false, u"Indexing '" + folder.ToString() + u"' ...");
  project.ScheduleLoadStatusUpdate();
  project.FolderCounter().Increment();
  // Lowered only for the increase above: a folder that returned before it
  // must not drive the counter below zero (loading would end early).
  struct Lower {
    WorkspaceProject& project;
    bool log;
    ~Lower() {
      project.FolderCounter().Decrement();
      if (log) project.LogText(false, u"Indexing done.");
    }
  } lower{project, logProgress_};
  try {
    project.EnumeratePhpFilesInFolder(
        path, [&project](const std::u16string& file) { project.UpdateFile(ClientUri::FromLocalPath(file), true); },
        fromFileChange_);
    // The folder's files are all enlisted: their reads need not wait for more.
    project.ReadQueue().Flush();
  } catch (const std::exception& error) {
    project.LogText(true, Platform::Utf8ToUtf16(error.what()) + u" at EnlistFiles");
    project.ReportException(error);
  }
}

// ---- SimpleWorker ----

SimpleWorker::SimpleWorker(std::function<Task<void>()> taskFunc) : taskFunc_(std::move(taskFunc)) {
  if (!taskFunc_) throw Platform::ArgumentNullException("taskFunc");
}

Task<bool> SimpleWorker::NextAsync(Platform::CancellationToken) {
  // Blocks until the task has finished; the false below then ends the worker after its single run.
  taskFunc_().Get();
  return Task<bool>::FromResult(false);
}

// ---- PeriodicWorker ----

PeriodicWorker::PeriodicWorker(std::chrono::milliseconds interval, std::function<void()> action)
    : action_(std::move(action)), interval_((interval.count() > 0 ? interval : DefaultInterval).count()) {
  if (!action_) throw Platform::ArgumentNullException("action");
}

std::shared_ptr<PeriodicWorker> PeriodicWorker::Start(LSP::Threading::IWorkerFactory& factory,
                                                      Platform::CancellationToken token,
                                                      std::chrono::milliseconds interval, std::function<void()> action) {
  auto worker = std::make_shared<PeriodicWorker>(interval, std::move(action));
  factory.StartBackgroundWorker(worker, std::move(token));
  return worker;
}

// Only Dispose ends the wait early. The interval counts from the end of the last action: at 1000
// ms, an action of 300 ms starts about every 1300 ms.
Task<bool> PeriodicWorker::WaitForWorkAsync() {
  std::unique_lock<std::mutex> guard(lock_);
  stop_.wait_for(guard, Interval(), [this] { return disposed_.load(); });
  return Task<bool>::FromResult(!disposed_.load());
}

Task<bool> PeriodicWorker::NextAsync(Platform::CancellationToken) {
  // Tested again, since Dispose may have come between the end of the wait and this call.
  if (!disposed_.load()) action_();
  return Task<bool>::FromResult(!disposed_.load());
}

// The flag is set under the lock so that the waiter cannot miss the wake-up. An action under way
// is not waited for.
void PeriodicWorker::Dispose() {
  std::lock_guard<std::mutex> guard(lock_);
  disposed_.store(true);
  stop_.notify_all();
}

// ---- TimerWorker ----

TimerWorker::TimerWorker(std::function<void()> action) : action_(std::move(action)) {
  if (!action_) throw Platform::ArgumentNullException("action");
}

std::shared_ptr<TimerWorker> TimerWorker::Start(LSP::Threading::IWorkerFactory& factory, Platform::CancellationToken token,
                                                std::function<void()> action) {
  auto worker = std::make_shared<TimerWorker>(std::move(action));
  factory.StartBackgroundWorker(worker, std::move(token));
  return worker;
}

void TimerWorker::Schedule(Clock::time_point due) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (disposed_) return;
    // With a run due at 500 ms, a call at 200 ms asking for 700 ms leaves a single run, at 700 ms.
    due_ = due;
  }
  wake_.notify_all();
}

bool TimerWorker::IsScheduled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return due_.has_value();
}

Task<bool> TimerWorker::WaitForWorkAsync() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!disposed_) {
    if (!due_) {
      wake_.wait(guard);
      continue;
    }
    // Copied because the wait lets go of the lock, and Schedule may then change or Dispose clear
    // due_.
    const Clock::time_point due = *due_;
    if (Clock::now() >= due) {
      // The due time is claimed before the action runs, so a Schedule made during the action arms
      // another run and is not wiped out by this one.
      due_.reset();
      fired_ = true;
      return Task<bool>::FromResult(true);
    }
    // Woken early by a new time or by Dispose; the loop looks again.
    wake_.wait_until(guard, due);
  }
  return Task<bool>::FromResult(false);
}

Task<bool> TimerWorker::NextAsync(Platform::CancellationToken) {
  // Taken before disposed_ is tested: either this call sees the disposal, or Dispose waits at this
  // lock until the action has ended. The inner lock is released before the action, which may
  // therefore call Schedule.
  std::lock_guard<std::mutex> running(runLock_);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (disposed_) return Task<bool>::FromResult(false);
    if (!fired_) return Task<bool>::FromResult(true);
    fired_ = false;
  }
  // Lets Dispose recognise a call from within the action, where taking runLock_ a second time on
  // the same thread would deadlock.
  runner_.store(std::this_thread::get_id());
  try {
    action_();
  } catch (...) {
    // The action reports its own failures; the timer goes on.
  }
  runner_.store(std::thread::id());
  std::lock_guard<std::mutex> guard(lock_);
  return Task<bool>::FromResult(!disposed_);
}

void TimerWorker::Dispose() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    disposed_ = true;
    due_.reset();
  }
  wake_.notify_all();
  // An action under way ends before its owner goes.
  if (runner_.load() != std::this_thread::get_id()) {
    // Taken only to wait for the action to end, and released at once.
    std::lock_guard<std::mutex> running(runLock_);
  }
}

}  // namespace Quillon::PHP::LanguageServer
