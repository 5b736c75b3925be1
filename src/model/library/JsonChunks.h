#pragma once
// Reading one large record (a package file, a book) on several threads.
//
// A package file or a book is one object whose few lists hold thousands of
// records; read in one pass, a large framework's file keeps one thread busy
// for tens of milliseconds. Cut between the records of its long lists, the chunks are
// read by the same record reader side by side and joined in order, and the
// rest of the object (the lists left empty) is read on its own. The cuts come
// from a scan that knows strict JSON only (strings with their escapes,
// brackets, commas): whatever it does not recognise (a comment, a trailing
// comma, a list given twice, an escaped key), and any failure while the
// chunks are read, leaves the file to the one-pass reader, so the answer,
// errors included, stays the one-pass reader's.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_group.h>

#include "model/library/JsonRecords.h"
#include "platform/PoolEdges.h"

namespace Quillon::PHP::Manual::Json::Chunks {

// Below this a file is read in one pass: threads would cost more than they save.
constexpr size_t kSplitFileBytes = size_t(256) << 10;
// A list shorter than this stays in the rest of the object.
constexpr size_t kSplitListBytes = size_t(32) << 10;
// The text of one chunk, about.
constexpr size_t kChunkBytes = size_t(48) << 10;

// One key of the top-level object and where its value lies.
struct Member {
  std::string_view Key;  // as written, without the quotes
  size_t Begin = 0;
  size_t End = 0;
  // A plain list's elements in runs of whole elements, as written, commas
  // between them included; none for anything else (an empty list, a
  // trailing comma, a comment, not a list).
  std::vector<std::string_view> Chunks;
};

// A text that arrives piece by piece into a buffer of its full length (a
// book inflated while it is scanned): the bytes before the last published
// end are final, the others not yet written.
class ArrivingText {
 public:
  // The bytes before end are in.
  void Publish(size_t end) {
    state_.store(end, std::memory_order_release);
    state_.notify_all();
  }
  // No more will come.
  void Close() {
    state_.fetch_or(kClosed, std::memory_order_release);
    state_.notify_all();
  }
  // Waits until the bytes before end are in or no more will come; how many are in.
  size_t WaitFor(size_t end) const {
    uint64_t state = state_.load(std::memory_order_acquire);
    while ((state & ~kClosed) < end && (state & kClosed) == 0) {
      state_.wait(state, std::memory_order_acquire);
      state = state_.load(std::memory_order_acquire);
    }
    return static_cast<size_t>(state & ~kClosed);
  }

 private:
  static constexpr uint64_t kClosed = uint64_t(1) << 63;
  std::atomic<uint64_t> state_{0};
};

// Told each chunk as soon as the scan has cut it: the list's key, the chunk.
using ChunkFound = std::function<void(std::string_view key, std::string_view chunk)>;

// The members of the top-level object; false for anything else. Over a
// text still arriving (`text` spans its full length), each byte is waited
// for before it is read.
bool ScanMembers(std::string_view text, std::vector<Member>& members, const ArrivingText* arriving = nullptr,
                 const ChunkFound* found = nullptr);
// The text of a list made of one chunk's elements.
std::string ListTextOf(std::string_view chunk);
// The text with each of the cut members' lists (in text order) left empty.
std::string RestTextOf(std::string_view text, std::span<const Member* const> cut);

// Handed each chunk of the node lists (functions, constants, types) as a
// content of its own, in order, while the later chunks are still being read;
// last the rest of the record, with every other list whole.
using ChunkSink = std::function<void(const std::shared_ptr<const Model::Content>& chunk)>;

template <class T>
struct ListElement {
  using Type = void;
};
template <class E>
struct ListElement<std::vector<E>> {
  using Type = E;
};
template <class E>
struct ListElement<std::optional<std::vector<E>>> {
  using Type = E;
};

// The list of a content that becomes library nodes (functions, constants,
// types), for the records of that kind; null for the other lists.
template <class E>
std::vector<E>* NodeListOf(Model::Content& content) {
  if constexpr (std::is_same_v<E, std::shared_ptr<Model::Function>>) return &content.Functions;
  else if constexpr (std::is_same_v<E, std::shared_ptr<Model::ConstantOrProperty>>) return &content.Constants;
  else if constexpr (std::is_same_v<E, std::shared_ptr<Model::Type>>) return &content.Types;
  else return nullptr;
}

// Where the chunks of a file come from: the lists cut, in file order, each
// key with its count of chunks; the text of one chunk as a list of its
// elements ("[...]"), made in the task that reads it, in the buffer it is
// lent (the view returned may lie in it; it is read before the buffer is
// lent again); the rest of the object with every cut list written as the
// empty one. A text that cannot be made (a source that does not hold what it
// claims) throws, and the file is left to the one-pass reader.
struct CutPlan {
  struct List {
    std::string_view Key;
    size_t Chunks = 0;
  };
  std::vector<List> Lists;
  // The records of each chunk of a list placed in an arena of the chunk's
  // own (JsonRecords.h), for a file whose records stay as long as it is loaded.
  bool RecordsInArenas = false;
  std::function<std::string_view(size_t list, size_t chunk, std::string& buffer)> ChunkText;
  std::function<std::string()> RestText;
};

// The field of R that the key names when it is a list of records that may be
// cut: calls found(field) with its member pointer type's tag.
template <class R, class Found>
bool ForListKey(std::string_view key, Found found) {
  bool done = false;
  std::apply(
      [&](const auto&... k) {
        auto consider = [&](const auto& kk) {
          using Field = std::remove_cvref_t<decltype(std::declval<R&>().*(kk.Field))>;
          using E = typename ListElement<Field>::Type;
          if constexpr (!std::is_void_v<E>) {
            if (!done && kk.Name == key) {
              done = true;
              found(kk);
            }
          }
        };
        (consider(k), ...);
      },
      Model::RecordKeys<R>::Keys);
  return done;
}
template <class R>
bool IsListKey(std::string_view key) {
  return ForListKey<R>(key, [](const auto&) {});
}

// A list of the record cut into chunks: read chunk by chunk, then joined.
template <class R>
class SplitList {
 public:
  virtual ~SplitList() = default;
  size_t Index = 0;   // in the plan's lists
  size_t Chunks = 0;
  bool InArenas = false;  // each chunk's records placed in an arena of its own
  // Functions, constants or types: each chunk can be handed over as a content of its own.
  virtual bool OfNodes() const = 0;
  // Before the chunks are read, each on a thread of its own.
  virtual void Prepare() = 0;
  virtual void Read(size_t chunk, std::string_view text, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax) = 0;
  // A read chunk of a list of nodes as a content holding that list only.
  virtual std::shared_ptr<const Model::Content> ChunkContent(size_t chunk) = 0;
  virtual void Join(R& content) = 0;
};

template <class R, class Field, class E>
class SplitListOf final : public SplitList<R> {
 public:
  explicit SplitListOf(Field R::*field) : field_(field) {}
  bool OfNodes() const override {
    return !std::is_same_v<decltype(NodeListOf<E>(std::declval<Model::Content&>())), std::nullptr_t>;
  }
  void Prepare() override {
    read_.resize(this->Chunks);
    chunkContents_.resize(this->Chunks);
  }
  void Read(size_t chunk, std::string_view text, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax) override {
    read_[chunk] = ReadValue<std::vector<E>>(text, options, syntax, this->InArenas ? std::make_shared<RecordArena>() : nullptr);
  }
  std::shared_ptr<const Model::Content> ChunkContent(size_t chunk) override {
    if (!chunkContents_[chunk]) {
      auto content = std::make_shared<Model::Content>();
      if (auto* list = NodeListOf<E>(*content)) *list = std::move(read_[chunk]);
      chunkContents_[chunk] = std::move(content);
    }
    return chunkContents_[chunk];
  }
  void Join(R& content) override {
    // The rest of the object read this list as the empty one.
    std::vector<E>* target;
    if constexpr (std::is_same_v<Field, std::vector<E>>) target = &(content.*field_);
    else target = &(content.*field_).emplace();
    size_t count = 0;
    for (size_t chunk = 0; chunk < read_.size(); ++chunk) count += Records(chunk).size();
    target->clear();
    target->reserve(count);
    for (size_t chunk = 0; chunk < read_.size(); ++chunk) {
      auto& records = Records(chunk);
      std::move(records.begin(), records.end(), std::back_inserter(*target));
    }
  }

 private:
  // A chunk handed over holds its records in its content.
  std::vector<E>& Records(size_t chunk) {
    if (chunkContents_[chunk])
      if (auto* list = NodeListOf<E>(*chunkContents_[chunk])) return *list;
    return read_[chunk];
  }
  Field R::*field_;
  std::vector<std::vector<E>> read_;
  std::vector<std::shared_ptr<Model::Content>> chunkContents_;
};

// The text of a chunk is made in a buffer that its thread keeps from chunk
// to chunk and file to file: a chunk's text is far above the sizes the
// allocator keeps at hand, and asking for one a hundred times a file costs
// more than reading the chunk's small records. A task that meets a buffer
// taken (a read nested in another on the same thread) makes one of its own;
// one grown far beyond a chunk is not kept.
class ChunkBuffer {
 public:
  ChunkBuffer() : Text(std::move(Kept())) {}
  ~ChunkBuffer() {
    if (Text.capacity() <= kKeptBytes) Kept() = std::move(Text);
  }
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;
  std::string Text;

 private:
  static constexpr size_t kKeptBytes = size_t(1) << 20;
  static std::string& Kept() {
    thread_local std::string kept;
    return kept;
  }
};

// The file read after the plan on several threads; null when the plan
// cannot be followed to the end (the caller then reads the file in one pass).
template <class R>
std::shared_ptr<R> ReadPlan(const CutPlan& plan, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax,
                            const ChunkSink* sink) {
  if (options.MaxDepth < 2) return nullptr;
  std::vector<std::unique_ptr<SplitList<R>>> lists;
  for (size_t index = 0; index < plan.Lists.size(); ++index) {
    const auto& cut = plan.Lists[index];
    for (size_t other = 0; other < index; ++other)
      if (plan.Lists[other].Key == cut.Key) return nullptr;
    if (cut.Chunks == 0) return nullptr;
    const bool known = ForListKey<R>(cut.Key, [&](const auto& k) {
      using Field = std::remove_cvref_t<decltype(std::declval<R&>().*(k.Field))>;
      using E = typename ListElement<Field>::Type;
      auto list = std::make_unique<SplitListOf<R, Field, E>>(static_cast<Field R::*>(k.Field));
      list->Index = index;
      list->Chunks = cut.Chunks;
      list->InArenas = plan.RecordsInArenas;
      lists.push_back(std::move(list));
    });
    if (!known) return nullptr;
  }
  if (lists.empty()) return nullptr;

  // In a chunk the records sit one level higher than in the file.
  Platform::JsonReadOptions chunkOptions = options;
  chunkOptions.MaxDepth = options.MaxDepth - 1;
  // The chunks of the node lists first, in order, so the sink starts on
  // them while the others are read; the rest of the object last.
  std::vector<std::pair<SplitList<R>*, size_t>> work;
  for (bool nodes : {true, false})
    for (const auto& list : lists)
      if (list->OfNodes() == nodes)
        for (size_t chunk = 0; chunk < list->Chunks; ++chunk) work.emplace_back(list.get(), chunk);
  for (const auto& list : lists) list->Prepare();
  std::shared_ptr<R> content;
  // A failure to read leaves the file to the one-pass reader; a failure of
  // the sink is the caller's and goes to it.
  std::atomic<bool> unread{false};
  std::exception_ptr sinkFailure;
  size_t next = 0;
  // The pool passes the chunks between the stages in code the thread
  // sanitizer does not see: the hand-offs are marked for it.
  const Platform::PipelineEdges edges(work.size() + 1);
  const char firstStage = 0, sinkStage = 0;
  tbb::parallel_pipeline(
      work.size() + 1,
      tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                     [&](tbb::flow_control& control) -> size_t {
                                       const Platform::PipelineEdges::Stage stage(edges, next, &firstStage);
                                       if (next > work.size()) control.stop();
                                       return next++;
                                     }) &
          tbb::make_filter<size_t, size_t>(tbb::filter_mode::parallel,
                                           [&](size_t index) {
                                             const Platform::PipelineEdges::Stage stage(edges, index);
                                             if (unread.load()) return index;
                                             try {
                                               if (index == work.size()) {
                                                 content = ReadRecord<R>(std::string_view(plan.RestText()), options, syntax);
                                               } else {
                                                 auto [list, chunk] = work[index];
                                                 ChunkBuffer buffer;
                                                 list->Read(chunk, plan.ChunkText(list->Index, chunk, buffer.Text), chunkOptions, syntax);
                                               }
                                             } catch (const std::exception&) {
                                               unread.store(true);
                                             }
                                             return index;
                                           }) &
          tbb::make_filter<size_t, void>(tbb::filter_mode::serial_in_order, [&](size_t index) {
            const Platform::PipelineEdges::Stage stage(edges, index, &sinkStage);
            if (!sink || sinkFailure || unread.load() || index == work.size() || !work[index].first->OfNodes()) return;
            try {
              (*sink)(work[index].first->ChunkContent(work[index].second));
            } catch (...) {
              sinkFailure = std::current_exception();
            }
          }));
  edges.Joined();
  if (unread.load() || !content) return nullptr;
  if (sinkFailure) std::rethrow_exception(sinkFailure);
  for (const auto& list : lists)
    if (!list->OfNodes()) list->Join(*content);
  // The rest, with every other list whole, is the sink's last chunk.
  if (sink) (*sink)(content);
  for (const auto& list : lists)
    if (list->OfNodes()) list->Join(*content);
  return content;
}

// The file read in chunks on several threads, cut where a scan of its text
// finds the records of its long lists; null when it is not cut (the caller
// then reads it in one pass).
template <class R>
std::shared_ptr<R> ReadInChunks(std::string_view json, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax,
                                const ChunkSink* sink) {
  if (json.size() < kSplitFileBytes || json.size() > options.MaxLength || options.MaxDepth < 2) return nullptr;
  std::vector<Member> members;
  if (!ScanMembers(json, members)) return nullptr;
  // The long lists, each given once (given twice, the later one wins, which
  // the one-pass reader knows), in file order.
  std::vector<const Member*> cut;
  for (const Member& member : members) {
    if (member.Chunks.empty() || member.End - member.Begin < kSplitListBytes || !IsListKey<R>(member.Key)) continue;
    if (std::count_if(members.begin(), members.end(), [&](const Member& m) { return m.Key == member.Key; }) != 1) continue;
    cut.push_back(&member);
  }
  if (cut.empty()) return nullptr;
  CutPlan plan;
  for (const Member* member : cut) plan.Lists.push_back({member->Key, member->Chunks.size()});
  plan.ChunkText = [&cut](size_t list, size_t chunk, std::string& buffer) -> std::string_view {
    buffer = ListTextOf(cut[list]->Chunks[chunk]);
    return buffer;
  };
  plan.RestText = [&] { return RestTextOf(json, cut); };
  return ReadPlan<R>(plan, options, syntax, sink);
}

// Fills up to count bytes at buffer; 0 at the end of the text. May throw.
using TextFill = std::function<size_t(char* buffer, size_t count)>;

// The file read while its text still arrives (inflated into a buffer of the
// length its gzip trailer states): the scan runs behind the bytes filled
// and hands each chunk of the lists to a thread as soon as it is cut, so
// the records are read while the rest is still inflated. Null when it is not
// read that way (another length than stated, nothing cut, anything but
// strict JSON, a chunk or the rest that does not read): `text` then holds
// the whole text for the readers that give the answer and the errors. A
// failure to fill goes to the caller once the chunks being read are done.
template <class R>
std::shared_ptr<R> ReadWhileArriving(size_t stated, const TextFill& fill, const Platform::JsonReadOptions& options,
                                     Platform::JsonSyntax syntax, std::string& text) {
  text.clear();
  // One byte past the stated length tells a longer text.
  std::unique_ptr<char[]> buffer(new char[stated + 1]);
  const std::string_view view(buffer.get(), stated);
  ArrivingText arriving;
  std::vector<Member> members;
  std::vector<std::unique_ptr<SplitList<R>>> lists;
  std::vector<std::string_view> listKeys;
  std::vector<size_t> dispatched;
  std::atomic<bool> unread{options.MaxDepth < 2 || stated > options.MaxLength};
  bool scanned = false;
  // In a chunk the records sit one level higher than in the file.
  Platform::JsonReadOptions chunkOptions = options;
  chunkOptions.MaxDepth = options.MaxDepth - 1;
  // Each list holds at most this many chunks: all but its last are of kChunkBytes or more.
  const size_t chunkBound = stated / kChunkBytes + 1;
  tbb::task_group group;
  // The pool runs and joins the tasks in code the thread sanitizer does not
  // see: the hand-offs are marked for it.
  const Platform::ForkJoinEdges edges;
  const ChunkFound found = [&](std::string_view key, std::string_view chunk) {
    if (unread.load(std::memory_order_relaxed)) return;
    size_t at = std::find(listKeys.begin(), listKeys.end(), key) - listKeys.begin();
    if (at == listKeys.size()) {
      const bool known = ForListKey<R>(key, [&](const auto& k) {
        using Field = std::remove_cvref_t<decltype(std::declval<R&>().*(k.Field))>;
        using E = typename ListElement<Field>::Type;
        auto list = std::make_unique<SplitListOf<R, Field, E>>(static_cast<Field R::*>(k.Field));
        list->Chunks = chunkBound;
        list->Prepare();
        lists.push_back(std::move(list));
      });
      if (!known) return;  // read with the rest
      listKeys.push_back(key);
      dispatched.push_back(0);
    }
    const size_t index = dispatched[at]++;
    if (index >= chunkBound) {
      unread.store(true);
      return;
    }
    SplitList<R>* list = lists[at].get();
    edges.Spawning();
    group.run([&, list, index, chunk] {
      const Platform::ForkJoinEdges::Task task(edges);
      if (unread.load(std::memory_order_relaxed)) return;
      try {
        list->Read(index, ListTextOf(chunk), chunkOptions, syntax);
      } catch (const std::exception&) {
        unread.store(true);
      }
    });
  };
  if (!unread.load()) {
    group.run([&] {
      const Platform::ForkJoinEdges::Task task(edges);
      try {
        scanned = ScanMembers(view, members, &arriving, &found);
      } catch (...) {
        unread.store(true);
      }
    });
  }
  // Filled here while the scan and the chunks run beside; this thread waits
  // for none of them before the text is in, so a pool without a free thread
  // runs them all afterwards.
  size_t filled = 0;
  bool longer = false;
  std::exception_ptr failure;
  try {
    constexpr size_t kStep = size_t(64) << 10;
    for (;;) {
      const size_t got = fill(buffer.get() + filled, std::min(kStep, stated + 1 - filled));
      if (got == 0) break;
      filled += got;
      if (filled > stated) {
        longer = true;
        break;
      }
      arriving.Publish(filled);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  arriving.Close();
  group.wait();
  edges.Joined();
  if (failure) std::rethrow_exception(failure);
  auto wholeText = [&] {
    text.assign(buffer.get(), filled);
    buffer.reset();
    if (longer) {
      std::vector<char> more(size_t(64) << 10);
      for (size_t got; (got = fill(more.data(), more.size())) > 0;) text.append(more.data(), got);
    }
    return nullptr;
  };
  if (longer || filled != stated || !scanned || unread.load() || lists.empty()) return wholeText();
  // Each cut list given once, with every chunk the scan cut read.
  std::vector<const Member*> cut;
  for (size_t at = 0; at < lists.size(); ++at) {
    const Member* given = nullptr;
    for (const Member& member : members) {
      if (member.Key != listKeys[at]) continue;
      if (given) return wholeText();
      given = &member;
    }
    if (!given || given->Chunks.size() != dispatched[at]) return wholeText();
    lists[at]->Chunks = dispatched[at];
    lists[at]->Prepare();
    cut.push_back(given);
  }
  std::sort(cut.begin(), cut.end(), [](const Member* a, const Member* b) { return a->Begin < b->Begin; });
  std::string rest = RestTextOf(view, cut);
  std::shared_ptr<R> content;
  try {
    content = ReadRecord<R>(std::string_view(rest), options, syntax);
  } catch (const std::exception&) {
    return wholeText();
  }
  if (!content) return wholeText();
  for (const auto& list : lists) list->Join(*content);
  return content;
}

}  // namespace Quillon::PHP::Manual::Json::Chunks
