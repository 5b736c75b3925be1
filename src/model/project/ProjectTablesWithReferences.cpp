/*
 * Answers name look-ups for a PHP project together with its references, such as libraries. Classes
 * and functions found in several places are merged, while constants, global variables and files
 * take the first answer in an order that depends on the kind. Function answers are kept in a
 * sharded memo, valid for one pair of project change count and reference generation, and class
 * graphs are kept per thread; project events drop both, so construction subscribes and Dispose
 * unsubscribes. Framework requests walk the project's framework list, with a per-thread guard
 * against re-entry for type requests. A separate provider presents frameworks that are themselves
 * references as references of the project, and signals when that set changes.
 */
#include "model/project/ProjectTablesWithReferences.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>
#include <unordered_map>
#include <utility>

#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"

#include "analysis/PathUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectExtension.h"
#include "model/project/ProjectTables.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace {
using ControlFlow::TypeRef::TypeRefContext;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;
using Nodes::Tables::ITableConstant;
using Nodes::Tables::ITableFunction;
using Nodes::Tables::ITableType;
using Nodes::Tables::ITableVar;

// Runs in the constructor's initializer list, so a null project throws before the constructor body
// has subscribed to anything and there is nothing to undo.
Containers::ProjectContainer* Required(Containers::ProjectContainer* project) {
  if (project == nullptr) throw Platform::ArgumentNullException("project");
  return project;
}

bool IsSuperglobal(std::u16string_view name) { return Syntax::VariableName::SuperGlobalNames().contains(name); }

// The built-in superglobals that are table variables, with their names, in
// their order; found once, as the built-in nodes never change.
struct SuperglobalVar {
  std::u16string Name;
  // Shares ownership with the built-in node but points at its ITableVar side, so GetGlobalVar can
  // hand it out without casting again.
  std::shared_ptr<const ITableVar> Node;
};
// The list is a function-local static, so the first caller builds it and the language makes
// concurrent first callers wait. Nodes that are not table variables are left out, which is why
// GetGlobalVar still tests the name after searching here.
const std::vector<SuperglobalVar>& SuperglobalVars() {
  static const std::vector<SuperglobalVar> variables = [] {
    std::vector<SuperglobalVar> result;
    for (const auto& variable : Builtin::ManualNodes::Superglobals())
      if (auto* node = FastCast<const ITableVar>(variable.get()))
        result.push_back({std::u16string(variable->Name()), std::shared_ptr<const ITableVar>(variable, node)});
    return result;
  }();
  return variables;
}

template <class T>
std::vector<std::shared_ptr<const T>> Collected(const std::vector<std::shared_ptr<const T>>& first,
                                                const std::vector<std::shared_ptr<const T>>& second) {
  // Copies both lists in order, first before second, and drops no duplicates: a type present in
  // both appears twice.
  std::vector<std::shared_ptr<const T>> result = first;
  result.insert(result.end(), second.begin(), second.end());
  return result;
}
}  // namespace

// The three handlers capture this as a raw pointer, so they must be unsubscribed before the object
// goes; Dispose does that. The subscriptions are made in the body, when the memo shards and other
// members already exist, because an event may call the handlers from then on.
ProjectTablesWithReferences::ProjectTablesWithReferences(Containers::ProjectContainer* project)
    : functionMemo_(std::make_unique<FunctionMemoShard[]>(kFunctionMemoShards)),
      project_(Required(project)),
      ownFunctions_(&project_->OwnTables().Functions()) {
  // The function answers are checked against the state they were found
  // under on every look-up; dropping them here only lets go of the nodes of
  // changed files sooner.
  referencesToken_ = project_->ReferencesChanged().Subscribe([this](const RefrencesChangedEventArgs&) {
    DropGraphs();
    DropFunctionMemo();
  });
  updatedToken_ = project_->NodeUpdated().Subscribe([this](const FileNodePtr&, const std::u16string&, ContainerUpdateFlags) {
    DropGraphs();
    DropFunctionMemo();
  });
  removedToken_ = project_->NodeRemoved().Subscribe([this](const std::u16string&) {
    DropGraphs();
    DropFunctionMemo();
  });
}

ProjectTablesWithReferences::~ProjectTablesWithReferences() { Dispose(); }

// The atomic exchange lets one caller do the work, so an explicit Dispose followed by the
// destructor unsubscribes once. Afterwards the framework requests and GetExpectedArguments answer
// as if there were no frameworks, while plain look-ups still go to the project, which therefore
// has to outlive this object.
void ProjectTablesWithReferences::Dispose() {
  if (disposed_.exchange(true)) return;
  project_->ReferencesChanged().Unsubscribe(referencesToken_);
  project_->NodeUpdated().Unsubscribe(updatedToken_);
  project_->NodeRemoved().Unsubscribe(removedToken_);
  {
    // The block releases this lock before DropFunctionMemo takes the shard locks, so the two kinds
    // of lock are not held together. Unlike DropGraphs, this removes the per-thread entries
    // themselves and not just their graphs.
    std::lock_guard lock(threadsMutex_);
    threads_.clear();
  }
  DropFunctionMemo();
}

std::vector<std::shared_ptr<const IReference>> ProjectTablesWithReferences::References() const { return project_->References(); }
ProjectTablesWithReferences::ReferenceList ProjectTablesWithReferences::Snapshot() const { return {project_->ReferenceSnapshot()}; }

int32_t ProjectTablesWithReferences::Version() const {
  // Multiply-and-add in reference order: a change of any one version, or of
  // the number of references, changes the result (31 is odd, so each step
  // is a bijection modulo 2^32), unlike shifted versions combined by XOR.
  auto references = Snapshot();
  // The sum is kept unsigned so that overflow wraps instead of being undefined. With project
  // version 5 and one reference at version 2 it goes 5 * 31 + 2 = 157, then 157 * 31 + 1 = 4868;
  // raising the reference to version 3 gives 4899.
  uint32_t hash = static_cast<uint32_t>(project_->Version());
  for (const auto& reference : references) hash = hash * 31u + static_cast<uint32_t>(reference->Version());
  hash = hash * 31u + static_cast<uint32_t>(references.size());
  return static_cast<int32_t>(hash);
}

// The project's own class comes first, and classes of the same name in references are merged into
// it in reference order. The built-in book is a last resort, asked when neither the project nor a
// reference knows the name, and it may leave the result null too.
std::shared_ptr<const ITableType> ProjectTablesWithReferences::GetClass(const Syntax::QualifiedName& name) const {
  // Only an answer is merged: copying the result past every reference that
  // has none would take two counts per reference on a node that all reading
  // threads share.
  std::shared_ptr<const ITableType> result = project_->GetClass(name);
  for (const auto& reference : Snapshot())
    if (auto found = reference->GetClass(name)) result = result ? FlowTables::MergedClass::Merge(result, found) : std::move(found);
  // Classes of Composer's own runtime come from the built-in "composer" book,
  // for projects that have Composer packages.
  if (!result) {
    auto composer = project_->ComposerNodesCollection();
    std::shared_ptr<Library::LibraryNode> book;
    if (composer && composer->HasLoadedPackages() && Builtin::LibraryNodesProvider::Instance().TryGetBook(u"composer", book))
      result = book->GetClass(name);
  }
  return result;
}

namespace {
// One shard's function answers by name, laid out so that a kept name is
// found in few cache lines: an open-addressing table (a power of two in
// size, at most half full, probed in order) of each name's full hash with
// its entry, where the hash is compared before anything else; each entry
// holds the answer followed by the name's own text, so that the name is
// compared without reaching the text blocks it was made from. Entries are
// placed one after another in blocks that never move, and are freed together.
class FunctionAnswers {
 public:
  using Answer = std::shared_ptr<const ITableFunction>;
  FunctionAnswers() = default;
  FunctionAnswers(const FunctionAnswers&) = delete;
  FunctionAnswers& operator=(const FunctionAnswers&) = delete;
  ~FunctionAnswers() { DestroyEntries(); }

  // Exchanging with an empty local table is how a shard is cleared: a few pointer swaps under the
  // lock, with the entries destroyed later by the local. The fields belong together and must all
  // be swapped, as the slots point into the blocks, and the mask and shift fit one slot array.
  void Swap(FunctionAnswers& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(count_, other.count_);
    std::swap(blocks_, other.blocks_);
    std::swap(free_, other.free_);
    std::swap(left_, other.left_);
  }

  // The answer kept for the name, whose hash is given; null when none is.
  const Answer* Find(const Syntax::QualifiedName& name, uint32_t hash) const {
    if (!slots_) return nullptr;
    // Ends without a bound because Add keeps at least half of the slots empty, so probing reaches
    // either the name or a free slot. The returned pointer stays good only while the table keeps
    // its entries, so callers copy the answer before releasing the shard's lock.
    for (size_t i = IndexOf(hash);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.Item == nullptr) return nullptr;
      if (slot.Hash == hash && Matches(*slot.Item, name)) return &slot.Item->Value;
    }
  }

  // Keeps the answer unless one is kept for the name already. A name with a
  // part too long to be written in one unit is not kept.
  void Add(const Syntax::QualifiedName& name, uint32_t hash, const Answer& answer) {
    // Counts one length unit plus the text for each part. For A\B\foo that is 1 + 3 for the name
    // and 1 + 1 for each namespace part, 8 units in all, written as 1 A 1 B 3 f o o. The lengths
    // keep parts apart, so ab\c and a\bc have different keys.
    size_t units = 1 + name.Name().Value().size();
    if (name.Name().Value().size() > kLongestPart) return;
    for (const auto& part : name.Namespaces()) {
      if (part.Value().size() > kLongestPart) return;
      units += 1 + part.Value().size();
    }
    // Growing comes before the slot is chosen, since a new size changes the index of a hash. With
    // 64 slots the 32nd entry still fits (64 > 64 is false), while the 33rd gives 66 > 64 and
    // doubles the table to 128.
    if (!slots_ || (count_ + 1) * 2 > mask_ + 1) Grow();
    size_t i = IndexOf(hash);
    for (; slots_[i].Item != nullptr; i = (i + 1) & mask_)
      if (slots_[i].Hash == hash && Matches(*slots_[i].Item, name)) return;
    // Entry and key text share one allocation, the text starting right after the entry. The answer
    // may be a null pointer: a name known to be missing is kept as well, and Find tells that apart
    // from an unknown name by returning a non-null pointer to it.
    Entry* entry = new (Allocate(sizeof(Entry) + units * sizeof(char16_t))) Entry{answer, static_cast<uint32_t>(units)};
    char16_t* key = entry->Key();
    auto write = [&key](std::u16string_view text) {
      *key++ = static_cast<char16_t>(text.size());
      key = std::copy(text.begin(), text.end(), key);
    };
    for (const auto& part : name.Namespaces()) write(part.Value());
    write(name.Name().Value());
    // The slot is filled last, so an allocation that throws earlier leaves no slot pointing at an
    // unfinished entry. The hash is stored beside the pointer for quick rejection in Find and for
    // re-placing the slot in Grow.
    slots_[i] = {hash, entry};
    ++count_;
  }

 private:
  // A part's length is written into a single char16_t, so this is the longest length that survives
  // the cast in Add.
  static constexpr size_t kLongestPart = 0xFFFF;
  // Has to be a power of two: probing wraps with a mask, and Grow derives the shift from the count
  // of trailing zero bits.
  static constexpr size_t kFirstSlots = 64;
  static constexpr size_t kBlockBytes = 4096;

  struct Entry {
    Answer Value;
    // The number of units of the key that follows the entry: every
    // namespace part, then the name, each as its length then its text.
    uint32_t Length;
    // The key text has no pointer of its own; it is found by its position directly behind the
    // entry. An Entry must therefore not be copied or moved elsewhere, and must be allocated with
    // room for Length units.
    char16_t* Key() { return reinterpret_cast<char16_t*>(this + 1); }
    const char16_t* Key() const { return reinterpret_cast<const char16_t*>(this + 1); }
  };
  // A null Item marks a free slot and ends a probe. Single entries are not removed, so no marker
  // for deleted slots is needed; removing one by nulling its slot would cut off names placed
  // further along the same probe.
  struct Slot {
    uint32_t Hash = 0;
    Entry* Item = nullptr;
  };

  // Equal as the names compare: each part ignoring case, the same number of
  // parts, the fully-qualified flag aside.
  static bool Matches(const Entry& entry, const Syntax::QualifiedName& name) {
    const char16_t* key = entry.Key();
    const char16_t* end = key + entry.Length;
    auto matches = [&key, end](std::u16string_view text) {
      // The end test stops a kept name with fewer parts from being read past its key, and the
      // length test ensures that the text compared next lies inside it.
      if (key == end || *key != text.size()) return false;
      if (!Syntax::EqualsIgnoreCase(std::u16string_view(key + 1, text.size()), text)) return false;
      key += 1 + text.size();
      return true;
    };
    for (const auto& part : name.Namespaces())
      if (!matches(part.Value())) return false;
    // The final end test rejects a kept name with more parts: looking for A\B against a kept A\B\f
    // matches both parts but leaves f unread.
    return matches(name.Name().Value()) && key == end;
  }

  // The hash's first slot, from its bits spread over the whole table.
  size_t IndexOf(uint32_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_); }

  // Moves only slots; the entries stay where they are, so neither names nor answers are copied.
  // The stored hashes are enough to place them again, and no names are compared because the kept
  // ones are already distinct. The new array is allocated before any field changes, so a failed
  // allocation leaves the table as it was.
  void Grow() {
    const size_t size = slots_ ? (mask_ + 1) * 2 : kFirstSlots;
    auto slots = std::make_unique<Slot[]>(size);
    const size_t mask = size - 1;
    const int shift = 64 - std::countr_zero(size);
    for (size_t i = 0; slots_ && i <= mask_; ++i)
      if (slots_[i].Item != nullptr) {
        size_t j = static_cast<size_t>((slots_[i].Hash * 0x9E3779B97F4A7C15ull) >> shift);
        while (slots[j].Item != nullptr) j = (j + 1) & mask;
        slots[j] = slots_[i];
      }
    slots_ = std::move(slots);
    mask_ = mask;
    shift_ = shift;
  }

  void* Allocate(size_t bytes) {
    // Rounds up so that the next entry starts aligned as well; with an alignment of 8, a request
    // for 50 bytes takes 56.
    bytes = (bytes + alignof(Entry) - 1) & ~(alignof(Entry) - 1);
    if (bytes > left_) {
      // An entry larger than the usual block gets a block of its own size. Whatever was left of
      // the previous block stays unused, as only the newest block is handed out from.
      const size_t size = std::max(bytes, kBlockBytes);
      blocks_.push_back(std::make_unique<std::byte[]>(size));
      free_ = blocks_.back().get();
      left_ = size;
    }
    void* place = free_;
    free_ += bytes;
    left_ -= bytes;
    return place;
  }

  // The blocks are raw bytes, so freeing them would not release the answers that the entries hold.
  // Each entry is destroyed by hand through its slot, which has to happen while both the slots and
  // the blocks still exist.
  void DestroyEntries() noexcept {
    for (size_t i = 0; slots_ && i <= mask_; ++i)
      if (Entry* item = slots_[i].Item) item->~Entry();
  }

  std::unique_ptr<Slot[]> slots_;
  // The slot count minus one, meaningful only once slots_ is set; code that reads it tests slots_
  // first, since zero would otherwise look like a table with one slot.
  size_t mask_ = 0;
  int shift_ = 64;
  size_t count_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // The next unused byte of the newest block, with left_ bytes available after it. The first
  // Allocate finds left_ at zero and so creates a block.
  std::byte* free_ = nullptr;
  size_t left_ = 0;
};
}  // namespace

// One lock with the answers it protects, so look-ups of names in different shards do not wait for
// each other. Every kept answer in a shard belongs to the single state recorded beside it; a
// look-up under another state empties the shard before adding.
struct ProjectTablesWithReferences::FunctionMemoShard {
  std::mutex Mutex;
  // What the answers were found under: the change count of the project's
  // functions and the generation of its references, each read before the
  // look-up; Filled once a look-up has set them.
  bool Filled = false;
  int32_t Changes = 0;
  uint64_t Generation = 0;
  // Whether answers under these references may be kept at all.
  bool Keeps = false;
  FunctionAnswers Answers;

  // Compares for equality and not for order, so any difference in either number makes the shard
  // stale, even after a counter has wrapped.
  bool Holds(int32_t changes, uint64_t generation) const { return Filled && Changes == changes && Generation == generation; }
};

namespace {
// A library answers a name the same way once it is built;
// other references change with their own files.
bool AllLibraries(const std::vector<std::shared_ptr<const IReference>>& references) {
  // True for an empty list as well, so a project without references has its function answers kept.
  // One reference of another kind is enough to turn keeping off, because its changes would not
  // show in the two numbers a shard is checked against.
  return std::all_of(references.begin(), references.end(),
                     [](const auto& reference) { return FastCast<const Library::LibraryNode>(reference.get()) != nullptr; });
}
}  // namespace

// The full look-up behind the memo, run without a shard lock. Declarations of the same name are
// merged in order, project first, so the reference order affects the merged result.
std::shared_ptr<const ITableFunction> ProjectTablesWithReferences::LookUpFunction(const Syntax::QualifiedName& name,
                                                                                  const ReferenceList& references) const {
  std::shared_ptr<const ITableFunction> result = project_->GetFunction(name);
  for (const auto& reference : references)
    if (auto found = reference->GetFunction(name))
      result = result ? FlowTables::MergedFunction::Merge(result, found) : std::move(found);
  return result;
}

std::shared_ptr<const ITableFunction> ProjectTablesWithReferences::GetFunction(const Syntax::QualifiedName& name) const {
  // Both read before the look-up: each moves only after a new state is
  // published, so an answer kept under them is never older than the state
  // they stand for. A kept answer is found without taking the references.
  const int32_t changes = ownFunctions_->ChangeCount();
  const uint64_t generation = project_->ReferencesGeneration();
  const auto hash = static_cast<uint32_t>(Syntax::QualifiedName::Hash{}(name));
  // Takes the top four bits of a 32-bit product, giving a shard index from 0 to 15; the shard
  // array needs at least 16 elements, and changing its size means changing this shift.
  FunctionMemoShard& shard = functionMemo_[(hash * 0x9E3779B1u) >> 28];
  // Stays true when the shard holds another state, because whether answers may be kept is then
  // still to be decided below. It turns false only if the shard has already settled that for this
  // same state, which saves taking the lock a second time.
  bool keeps = true;
  {
    std::lock_guard lock(shard.Mutex);
    if (shard.Holds(changes, generation)) {
      // The shared pointer is copied into the return value before the lock is released, so another
      // thread clearing the shard cannot take the answer away.
      if (const auto* kept = shard.Answers.Find(name, hash)) return *kept;
      keeps = shard.Keeps;
    }
  }
  const ReferenceList references = Snapshot();
  std::shared_ptr<const ITableFunction> result = LookUpFunction(name, references);
  if (!keeps) return result;
  // What a shard drops is let go after its lock.
  FunctionAnswers dropped;
  std::lock_guard lock(shard.Mutex);
  // Checked again because the lock was free during the look-up and another thread may have filled
  // the shard meanwhile. If it holds this state, its answers stay and Add ignores a name that was
  // added first; otherwise the old answers are swapped out and the shard starts afresh for this
  // state.
  if (!shard.Holds(changes, generation)) {
    dropped.Swap(shard.Answers);
    shard.Filled = true;
    shard.Changes = changes;
    shard.Generation = generation;
    shard.Keeps = AllLibraries(*references.Array);
  }
  if (shard.Keeps) shard.Answers.Add(name, hash, result);
  return result;
}

// Clears one shard at a time, so other threads can use the rest meanwhile. The local table is
// declared before the lock and thus destroyed after it, which keeps the release of many nodes out
// of the locked section.
void ProjectTablesWithReferences::DropFunctionMemo() const {
  for (size_t i = 0; i < kFunctionMemoShards; ++i) {
    FunctionAnswers dropped;
    std::lock_guard lock(functionMemo_[i].Mutex);
    dropped.Swap(functionMemo_[i].Answers);
    functionMemo_[i].Filled = false;
  }
}

// References are asked before the project here, the reverse of classes and functions, and nothing
// is merged: a constant defined in a reference hides one of the same name in the project.
std::shared_ptr<const ITableConstant> ProjectTablesWithReferences::GetConstant(const Syntax::QualifiedName& name) const {
  for (const auto& reference : Snapshot())
    if (auto constant = reference->GetConstant(name)) return constant;
  return project_->GetConstant(name);
}

std::shared_ptr<const ITableVar> ProjectTablesWithReferences::GetGlobalVar(std::u16string_view name) const {
  // Superglobals come from the built-in nodes alone, whatever a file assigns.
  for (const SuperglobalVar& variable : SuperglobalVars())
    if (variable.Name == name) return variable.Node;
  // A superglobal name without a built-in table variable ends here, so an assignment in a project
  // file or a reference cannot pass for its declaration.
  if (IsSuperglobal(name)) return nullptr;
  if (auto variable = project_->GetGlobalVar(name)) return variable;
  for (const auto& reference : Snapshot())
    if (auto variable = reference->GetGlobalVar(name)) return variable;
  return nullptr;
}

std::shared_ptr<const IFileInfo> ProjectTablesWithReferences::GetFile(std::u16string_view path) const {
  if (auto file = project_->GetFile(path)) return file;
  for (const auto& reference : Snapshot())
    if (auto file = reference->GetFile(path)) return file;
  return nullptr;
}

// An environment that does not implement IHasPhpEnvironment gives no id instead of a default, so
// callers have to handle an empty result.
std::optional<Environments::PhpEnvironmentId> ProjectTablesWithReferences::PhpEnvironmentId() const {
  auto environment = project_->Environment();
  if (auto* withId = FastCast<const FlowTables::IHasPhpEnvironment>(environment.get())) return withId->PhpEnvironmentId();
  return std::nullopt;
}

// This and the other dynamic property methods go to the project alone; references are neither
// changed nor asked.
void ProjectTablesWithReferences::SetDynamicProperty(const FlowTables::DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                                                     const std::optional<std::u16string>& routineId, TypeRefContext& context,
                                                     TypeRef::TypeRefMask mask) {
  project_->SetDynamicProperty(key, sourceFile, routineId, context, mask);
}
void ProjectTablesWithReferences::ReplaceDynamicProperties(
    const std::u16string& sourceFile, const std::u16string& routineId, ControlFlow::TypeRef::TypeRefContext& context,
    const std::vector<std::pair<FlowTables::DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) {
  project_->ReplaceDynamicProperties(sourceFile, routineId, context, properties);
}
std::shared_ptr<const IFieldNode> ProjectTablesWithReferences::GetDynamicProperty(const FlowTables::DynamicPropertyKey& key) const {
  return project_->GetDynamicProperty(key);
}
ProjectTablesWithReferences::StoredType ProjectTablesWithReferences::GetDynamicPropertyType(
    const FlowTables::DynamicPropertyKey& key, std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
    TypeRef::TypeRefMask& type) const {
  return project_->GetDynamicPropertyType(key, context, type);
}
std::vector<std::shared_ptr<const IFieldNode>> ProjectTablesWithReferences::EnumerateDynamicProperties(
    const Syntax::QualifiedName& className) const {
  return project_->EnumerateDynamicProperties(className);
}

namespace {
// The project's sequence then each reference's, concatenated lazily.
template <class T>
Sequence<std::shared_ptr<const T>> ConcatAll(const Containers::ProjectContainer& project,
                                             const std::vector<std::shared_ptr<const IReference>>& references,
                                             Sequence<std::shared_ptr<const T>> (INodesCollection::*get)() const) {
  // The project's nodes come first, then those of the references in their order. Nothing is merged
  // or filtered, so a name declared in both is listed twice, unlike in GetClass or GetFunction,
  // which give one merged node.
  Sequence<std::shared_ptr<const T>> result = (project.*get)();
  for (const auto& reference : references) result = Sequence<std::shared_ptr<const T>>::ConcatSafe(result, ((*reference).*get)());
  return result;
}
}  // namespace

Sequence<std::shared_ptr<const IFunctionNode>> ProjectTablesWithReferences::Functions() const {
  return ConcatAll<IFunctionNode>(*project_, References(), &INodesCollection::Functions);
}
Sequence<std::shared_ptr<const ITypeNode>> ProjectTablesWithReferences::Types() const {
  return ConcatAll<ITypeNode>(*project_, References(), &INodesCollection::Types);
}
Sequence<std::shared_ptr<const IConstantNode>> ProjectTablesWithReferences::Constants() const {
  return ConcatAll<IConstantNode>(*project_, References(), &INodesCollection::Constants);
}
Sequence<std::shared_ptr<const IVariableNode>> ProjectTablesWithReferences::GlobalVars() const {
  return ConcatAll<IVariableNode>(*project_, References(), &INodesCollection::GlobalVars);
}

std::vector<std::shared_ptr<const IVariableNode>> ProjectTablesWithReferences::AutoGlobalVars() const {
  // Taken from the built-in nodes alone, without asking the project or its references; the copy
  // converts the element type to the interface that callers expect.
  const auto& nodes = Builtin::ManualNodes::Superglobals();
  return std::vector<std::shared_ptr<const IVariableNode>>(nodes.begin(), nodes.end());
}
std::vector<std::shared_ptr<const IMethodNode>> ProjectTablesWithReferences::MagicMethods() const {
  const auto& nodes = Builtin::ManualNodes::MagicMethods();
  return std::vector<std::shared_ptr<const IMethodNode>>(nodes.begin(), nodes.end());
}

namespace {
// Null when the container does not offer the global nodes; the keyword methods below then answer
// with an empty list, and the self, parent and static ones with null.
const IGlobalNodesCollection* GlobalNodesOf(const Containers::ProjectContainer* project) {
  return FastCast<const IGlobalNodesCollection>(project);
}
}  // namespace

std::vector<std::shared_ptr<const IKeywordNode>> ProjectTablesWithReferences::Keywords() const {
  auto* nodes = GlobalNodesOf(project_);
  return nodes ? nodes->Keywords() : std::vector<std::shared_ptr<const IKeywordNode>>();
}
std::vector<std::shared_ptr<const IKeywordNode>> ProjectTablesWithReferences::PHPDocKeywords() const {
  auto* nodes = GlobalNodesOf(project_);
  return nodes ? nodes->PHPDocKeywords() : std::vector<std::shared_ptr<const IKeywordNode>>();
}
std::shared_ptr<const IKeywordNode> ProjectTablesWithReferences::GetSelfNode(const Syntax::Ast::TypeDecl* type) const {
  auto* nodes = GlobalNodesOf(project_);
  return nodes ? nodes->GetSelfNode(type) : nullptr;
}
std::shared_ptr<const IKeywordNode> ProjectTablesWithReferences::GetParentNode(const Syntax::Ast::TypeDecl* type) const {
  auto* nodes = GlobalNodesOf(project_);
  return nodes ? nodes->GetParentNode(type) : nullptr;
}
std::shared_ptr<const IKeywordNode> ProjectTablesWithReferences::GetStaticNode(const Syntax::Ast::TypeDecl* type) const {
  auto* nodes = GlobalNodesOf(project_);
  return nodes ? nodes->GetStaticNode(type) : nullptr;
}

// For an ordinary variable the first reference with a summary wins and the project is asked last.
// References are skipped for a superglobal, so they cannot replace its description.
std::optional<std::u16string> ProjectTablesWithReferences::GetGlobalVarSummary(std::u16string_view name) const {
  if (!IsSuperglobal(name))
    for (const auto& reference : References())
      if (auto* summaries = FastCast<const FlowTables::ISummaryTables>(reference.get()))
        if (auto summary = summaries->GetGlobalVarSummary(name)) return summary;
  return project_->GetGlobalVarSummary(name);
}
std::optional<std::u16string> ProjectTablesWithReferences::GetThisVarSummary() const { return project_->GetThisVarSummary(); }
std::optional<std::u16string> ProjectTablesWithReferences::GetPseudoConstantSummary(int32_t kind) const {
  return project_->GetPseudoConstantSummary(kind);
}

std::vector<std::shared_ptr<const ITableType>> ProjectTablesWithReferences::GetSubTypes(const Syntax::QualifiedName& name) const {
  // One contributing source is answered as it is; two or more are copied.
  std::vector<std::shared_ptr<const ITableType>> result = project_->GetSubTypes(name);
  for (const auto& reference : References())
    if (auto* graph = FastCast<const FlowTables::ITypeInheritanceGraph>(reference.get())) {
      auto more = graph->GetSubTypes(name);
      if (more.empty()) continue;
      result = result.empty() ? std::move(more) : Collected(result, more);
    }
  return result;
}

std::vector<std::shared_ptr<const ITableType>> ProjectTablesWithReferences::GetTraitUsers(const Syntax::QualifiedName& name) const {
  std::vector<std::shared_ptr<const ITableType>> result = project_->GetTraitUsers(name);
  for (const auto& reference : References())
    if (auto* graph = FastCast<const FlowTables::ITypeInheritanceGraph>(reference.get())) {
      auto more = graph->GetTraitUsers(name);
      if (!more.empty()) result = Collected(result, more);
    }
  return result;
}

namespace {
// The tables whose framework call runs on this thread, innermost last. Kept
// per thread without a lock: every typed call of every analysis asks.
thread_local std::vector<const void*> guardedTables;
}  // namespace

// A cheap test made before a request is built. True does not promise an answer: the frameworks may
// have no fitting extension, and Guarded still refuses a nested call on the same thread, which is
// not looked at here.
bool ProjectTablesWithReferences::MayAnswerRequests() const {
  if (disposed_.load()) return false;
  auto* frameworks = project_->Frameworks();
  if (frameworks == nullptr) return false;
  // Another collection than the container's own is asked in full by Guarded.
  const FrameworksCollection& own = project_->FrameworkList();
  return frameworks != static_cast<const Frameworks::IProjectFrameworks*>(&own) || !own.Empty();
}

// Offers the request to the analysis extensions in list order and stops at the first that answers.
// A framework may call back into these tables while it works; such a nested request on the same
// thread gets false, which stops endless recursion. The guard goes by the tables' address, so a
// framework may still ask the tables of another project.
template <class Request, class Call>
bool ProjectTablesWithReferences::Guarded(Request& request, Call call) const {
  if (disposed_.load()) return false;
  auto* frameworks = project_->Frameworks();
  if (frameworks == nullptr) return false;
  // The project's own collection hands out its list as it stands, without a
  // copy; a project without frameworks answers before the guard is set, and
  // before its list is loaded. The container's own collection is told by
  // its address, without a cast.
  const FrameworksCollection& own = project_->FrameworkList();
  const FrameworksCollection* collection =
      frameworks == static_cast<const Frameworks::IProjectFrameworks*>(&own) ? &own : FastCast<const FrameworksCollection>(frameworks);
  if (collection != nullptr && collection->Empty()) return false;
  // Held for the whole loop, so frameworks added or removed during a call do not disturb the
  // iteration.
  std::shared_ptr<const std::vector<FrameworkPtr>> list;
  if (collection != nullptr)
    list = collection->Snapshot();
  else
    list = std::make_shared<const std::vector<FrameworkPtr>>(frameworks->Frameworks());
  if (list->empty()) return false;
  if (std::find(guardedTables.begin(), guardedTables.end(), this) != guardedTables.end()) return false;
  guardedTables.push_back(this);
  // Removes the entry on a plain return and on an exception alike; left behind, it would make all
  // later requests to these tables on this thread fail. Nested guards end in reverse order, so the
  // last element is this call's own.
  struct Pop {
    ~Pop() { guardedTables.pop_back(); }
  } pop;
  for (const auto& framework : *list)
    if (auto* extension = FastCast<const Frameworks::ICfgAnalysisExtension>(framework.get()))
      if (call(*extension, request)) return true;
  return false;
}

bool ProjectTablesWithReferences::TryAnalyseFunction(Frameworks::FunctionAnalysisRequest& request) const {
  return Guarded(request, [](const Frameworks::ICfgAnalysisExtension& e, auto& r) { return e.TryAnalyseFunction(r); });
}
bool ProjectTablesWithReferences::TryGetArrayItemType(Frameworks::ArrayItemTypeRequest& request) const {
  return Guarded(request, [](const Frameworks::ICfgAnalysisExtension& e, auto& r) { return e.TryGetArrayItemType(r); });
}
bool ProjectTablesWithReferences::TryGetExpectedLambdaType(Frameworks::ExpectedLambdaTypeRequest& request) const {
  return Guarded(request, [](const Frameworks::ICfgAnalysisExtension& e, auto& r) { return e.TryGetExpectedLambdaType(r); });
}

namespace {
// The Laravel frameworks of the project, then the references that are one.
template <class Visit>
void ForEachLaravel(const Containers::ProjectContainer& project, const std::vector<std::shared_ptr<const IReference>>& references,
                    Visit visit) {
  // The visitor returns true to stop the walk. Look-ups use that to take the first answer, while
  // CollectLaravel returns false throughout to reach the end of both lists.
  if (auto* frameworks = project.Frameworks())
    for (const auto& framework : frameworks->Frameworks())
      if (auto* laravel = FastCast<const Frameworks::ILaravelFramework>(framework.get()))
        if (visit(*laravel)) return;
  for (const auto& reference : references)
    if (auto* laravel = FastCast<const Frameworks::ILaravelFramework>(reference.get()))
      if (visit(*laravel)) return;
}
}  // namespace

namespace {
// What every Laravel framework of the project and of its references lists.
std::vector<std::u16string> CollectLaravel(const Containers::ProjectContainer& project,
                                           const std::vector<std::shared_ptr<const IReference>>& references,
                                           std::vector<std::u16string> (Frameworks::ILaravelFramework::*list)() const) {
  std::vector<std::u16string> result;
  // Items are gathered in visiting order without removing duplicates, so a service listed by the
  // project and by a reference appears twice.
  ForEachLaravel(project, references, [&](const Frameworks::ILaravelFramework& laravel) {
    for (auto& item : (laravel.*list)()) result.push_back(std::move(item));
    return false;
  });
  return result;
}
}  // namespace

std::vector<std::u16string> ProjectTablesWithReferences::Services() const {
  return CollectLaravel(*project_, References(), &Frameworks::ILaravelFramework::Services);
}
std::vector<std::u16string> ProjectTablesWithReferences::Configs() const {
  return CollectLaravel(*project_, References(), &Frameworks::ILaravelFramework::Configs);
}
std::vector<std::u16string> ProjectTablesWithReferences::Paths() const {
  return CollectLaravel(*project_, References(), &Frameworks::ILaravelFramework::Paths);
}

bool ProjectTablesWithReferences::TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const {
  value = nullptr;
  bool found = false;
  // The assignment inside the return both records the outcome for the code below and stops the
  // walk at the first framework that knows the key.
  ForEachLaravel(*project_, References(), [&](const Frameworks::ILaravelFramework& l) { return found = l.TryGetConfigValue(key, value); });
  if (!found) value = nullptr;
  return found;
}

bool ProjectTablesWithReferences::TryGetModelAttributes(const std::u16string& key,
                                                        std::vector<std::pair<std::u16string, std::u16string>>& attributes) const {
  attributes.clear();
  bool found = false;
  ForEachLaravel(*project_, References(), [&](const Frameworks::ILaravelFramework& l) { return found = l.TryGetModelAttributes(key, attributes); });
  // A framework that gave no answer may still have written to the list, so it is emptied to leave
  // nothing behind on failure.
  if (!found) attributes.clear();
  return found;
}

// Tries the sources in order: the project's own Laravel framework, the references, the types given
// by the meta provider, then the service name itself read as a class name. Success can mean an
// alias instead of a class, which TryResolveServiceClass follows further. On failure both outputs
// are reset, whatever the attempts wrote.
bool ProjectTablesWithReferences::TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                                              std::optional<std::u16string>& alias) const {
  className = Syntax::QualifiedName();
  alias.reset();
  if (auto own = Nodes::Helpers::ProjectExtension::TryGetFramework<Frameworks::ILaravelFramework>(project_))
    if (own->TryResolveServiceDefinition(service, className, alias)) return true;
  for (const auto& reference : References())
    if (auto* laravel = FastCast<const Frameworks::ILaravelFramework>(reference.get()))
      if (laravel->TryResolveServiceDefinition(service, className, alias)) return true;
  // Both later steps depend on this provider: without one the answer is false, even for a service
  // name that contains a backslash.
  auto meta = Nodes::Helpers::ProjectExtension::TryGetFramework<Frameworks::IPhpStormMetaProvider>(project_);
  if (!meta) {
    className = Syntax::QualifiedName();
    alias.reset();
    return false;
  }
  // The result mask of the request has meaning only together with this context, so the types are
  // read from it before the function returns. The local graph pointer likewise keeps alive the
  // graph that the request refers to by raw pointer.
  TypeRefContext context;
  std::shared_ptr<ClassRefGraph> graph = Graph();
  static const Syntax::QualifiedName container = Syntax::QualifiedName::Parse(u"Illuminate\\Contracts\\Container\\Container", true);
  // Puts the question as an array access: the type of the item stored under the service name in an
  // object of the container class.
  Frameworks::ArrayItemTypeRequest request;
  request.Context = &context;
  request.Graph = graph.get();
  request.Class = graph->GetNode(container);
  request.StringKey = service;
  if (meta->TryGetArrayItemType(request)) {
    for (auto types = context.GetTypes(request.Result).GetEnumerator(); types.MoveNext();) {
      Syntax::QualifiedName name = types.Current()->QualifiedName();
      // The first type whose class the project or its references know is taken; type names that
      // lead to no class are passed over.
      if (GetClass(name)) {
        className = name;
        alias.reset();
        return true;
      }
    }
  }
  // A name with a backslash is accepted as a class name without checking that the class exists:
  // App\Mailer succeeds, while mailer falls through to the failure below.
  if (service.find(u'\\') != std::u16string::npos) {
    className = Syntax::QualifiedName::Parse(service, true);
    alias.reset();
    return true;
  }
  className = Syntax::QualifiedName();
  alias.reset();
  return false;
}

bool ProjectTablesWithReferences::TryResolveServiceClass(const std::u16string* service, Syntax::QualifiedName& className) const {
  className = Syntax::QualifiedName();
  if (service == nullptr) return false;
  std::u16string current = *service;
  // Follows aliases for at most three definitions, which also ends a cycle. If a is an alias of b,
  // b of c, and c names a class, the third round finds it; one more alias in between and the
  // result is false.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Syntax::QualifiedName name;
    std::optional<std::u16string> alias;
    if (!TryResolveServiceDefinition(current, name, alias)) break;
    if (!name.Name().Value().empty()) {
      className = name;
      return true;
    }
    if (!alias) break;
    current = *alias;
  }
  className = Syntax::QualifiedName();
  return false;
}

void ProjectTablesWithReferences::CollectBasePaths(const IFileInfo* file, const Frameworks::BasePathCollector& collector,
                                                   const std::u16string& kind) const {
  // The folders below are offered for includes only, whereas the frameworks at the end are asked
  // for any kind. The directory of the file itself is passed first, ahead of the project folders.
  if (kind == u"include") {
    std::u16string path = ControlFlow::PathUtils::TrimFileScheme(FileNodes::GetPath(file));
    collector(std::u16string(ControlFlow::PathUtils::GetDirectoryName(path)));
    // A project over several folders adds those that hold the file; any
    // other its own directory.
    if (auto* roots = FastCast<const IProjectRootFolders>(project_)) {
      for (const auto& folder : roots->RootFolders()) {
        if (!folder) continue;
        // The file scheme is trimmed here as it was from the file's path, so the two are compared
        // in the same form.
        std::u16string directory = ControlFlow::PathUtils::TrimFileScheme(folder->ProjectDir());
        if (!directory.empty() && ControlFlow::PathUtils::IsSubPath(directory, path, Platform::StringComparison::OrdinalIgnoreCase))
          collector(std::move(directory));
      }
    } else {
      std::u16string directory = project_->ProjectDir();
      if (!directory.empty()) collector(ControlFlow::PathUtils::TrimFileScheme(directory));
    }
  }
  if (auto* frameworks = project_->Frameworks())
    for (const auto& framework : frameworks->Frameworks())
      if (auto* provider = FastCast<const Frameworks::IExpectedArgumentsProvider>(framework.get()))
        provider->CollectBasePaths(file, collector, kind);
}

std::vector<Syntax::Ast::Expression*> ProjectTablesWithReferences::GetExpectedArguments(const ControlFlow::IRoutine* routine,
                                                                                     const IFunctionNode& function, uint64_t key,
                                                                                     const Syntax::Ast::Expression* guessed,
                                                                                     const TypeRef::ICallSiteContext* callSite) const {
  // Collects from every provider in list order instead of stopping at the first, so several
  // frameworks can contribute values for the same argument.
  std::vector<Syntax::Ast::Expression*> values;
  if (disposed_.load()) return values;
  if (auto* frameworks = project_->Frameworks())
    for (const auto& framework : frameworks->Frameworks())
      if (auto* provider = FastCast<const Frameworks::IExpectedArgumentsProvider>(framework.get())) {
        auto more = provider->GetExpectedArguments(routine, function, key, guessed, callSite);
        values.insert(values.end(), more.begin(), more.end());
      }
  return values;
}

// Gives each thread a graph of its own, built at its first request; the lock protects the map and
// not the use of the graph. The caller gets a shared pointer, so a graph dropped by an event in
// the meantime lives on until that caller is done with it.
std::shared_ptr<ClassRefGraph> ProjectTablesWithReferences::Graph() const {
  std::lock_guard lock(threadsMutex_);
  ThreadState& state = threads_[std::this_thread::get_id()];
  if (!state.Graph)
    // The graph holds these tables without owning them: they own the graph.
    state.Graph = std::make_shared<ClassRefGraph>(
        std::shared_ptr<const Nodes::Tables::ITables>(std::shared_ptr<const Nodes::Tables::ITables>(), this));
  return state.Graph;
}

void ProjectTablesWithReferences::DropGraphs() const {
  std::lock_guard lock(threadsMutex_);
  // Keeps the map entries and lets go of the graphs only, so the next Graph call on each thread
  // builds a new one.
  for (auto& [id, state] : threads_) state.Graph.reset();
}

// Listens to the container's framework list and passes a change on as a reference change if a
// framework added or removed is itself a reference. Other frameworks raise nothing, which spares
// listeners from dropping their caches needlessly.
ReferencesFromFrameworkProvider::ReferencesFromFramework::ReferencesFromFramework(Containers::ProjectContainer* container)
    : container_(container) {
  token_ = container_->FrameworkList().CollectionChanged().Subscribe([this](const FrameworksCollectionChange& change) {
    auto isReference = [](const FrameworkPtr& f) { return FastCast<const IReference>(f.get()) != nullptr; };
    bool any = std::any_of(change.NewItems.begin(), change.NewItems.end(), isReference) ||
               std::any_of(change.OldItems.begin(), change.OldItems.end(), isReference);
    if (any && !changed_.Empty()) changed_.Invoke(RefrencesChangedEventArgs(container_));
  });
}

ReferencesFromFrameworkProvider::ReferencesFromFramework::~ReferencesFromFramework() { Dispose(); }

// Built anew from the framework list at each call, in its order, so no copy has to be kept up to
// date. The cast pointers share ownership with the frameworks.
std::vector<std::shared_ptr<const IReference>> ReferencesFromFrameworkProvider::ReferencesFromFramework::References() const {
  std::vector<std::shared_ptr<const IReference>> result;
  for (const auto& framework : container_->FrameworkList().Frameworks())
    if (auto reference = FastPointerCast<const IReference>(framework)) result.push_back(std::move(reference));
  return result;
}

void ReferencesFromFrameworkProvider::ReferencesFromFramework::Dispose() {
  // A zero token means there is no subscription left, so calling Dispose again, as the destructor
  // does, has no effect.
  if (token_ == 0) return;
  container_->Frameworks();
  container_->FrameworkList().CollectionChanged().Unsubscribe(token_);
  token_ = 0;
}

// Null for a project that is not a ProjectContainer. Each call makes a new object with its own
// subscription, which lasts until that object is disposed or destroyed and needs the container to
// live as long.
std::shared_ptr<ReferencesFromFrameworkProvider::ReferencesFromFramework> ReferencesFromFrameworkProvider::GetReferences(IProject* project) {
  auto* container = FastCast<Containers::ProjectContainer>(project);
  if (container == nullptr) return nullptr;
  return std::make_shared<ReferencesFromFramework>(container);
}

}  // namespace Quillon::PHP::Nodes::Project
