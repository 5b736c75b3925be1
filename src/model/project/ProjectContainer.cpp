/*
 * Holds a PHP project's files in a sharded, case-insensitive path table and tells listeners when
 * files come, change or go. An update or removal alters the table under one shard's lock, then
 * raises events with the lock released, and last hands the displaced node to a retired list that
 * keeps it alive while analyses run. Changes to files or environment advance a version, by which
 * results worked out earlier can be told from current ones. Symbol look-ups go to the project's
 * own tables, while the merged tables come from the analysis object. Dispose ends it all in a
 * fixed order, and updates are refused afterwards.
 */
#include "model/project/ProjectContainer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/project/DeclarationsStamp.h"
#include "model/project/ProjectTablesWithReferences.h"

#include "model/library/KeywordNodes.h"
#include "model/library/ManualNodes.h"
#include "model/library/ManualUtils.h"
#include "model/library/PhpManual.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "parser/SourceUnitProvider.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project::Containers {

namespace {
// The project's own count and the process-wide stamp move together.
void CountChange(std::atomic<int32_t>& version) {
  version.fetch_add(1);
  DeclarationsStamp::Advance();
}

// Milliseconds since the system clock's epoch, the unit idleDeadline_ is kept in.
int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// Equal text, compared a block at a time.
bool SameText(std::u16string_view a, std::u16string_view b) {
  // The size test comes first, so memcmp never reads past the shorter text. The empty test keeps
  // it from being handed the null pointer an empty view may hold.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}
}  // namespace

// The idle deadline starts at the present moment, so the user counts as idle until the first
// Touch. The objects made here receive a raw pointer to this container and must not outlive it.
ProjectContainer::ProjectContainer() : idleDeadline_(NowTicks()) {
  frameworks_ = std::make_unique<FrameworksCollection>(this);
  sessions_.store(std::make_shared<const SessionTable>());
  tables_ = std::make_unique<ProjectTables>(this);
  analysis_ = std::make_unique<ProjectAnalysis>(this);
  frameworksToken_ = frameworks_->CollectionChanged().Subscribe([this](const FrameworksCollectionChange& change) { OnFrameworksChanged(change); });
  // A new environment can change what declarations mean.
  environmentToken_ = environmentChanged_.Subscribe([this](const EnvironmentChangedEventArgs&) { CountChange(version_); });
}

ProjectContainer::~ProjectContainer() { Dispose(); }

// Linear probing: the walk starts at the hash's home slot and ends at the first stored hash of 0,
// which marks a free slot. It ends because Emplace keeps some slots free. The returned pointer
// goes into the table's own array, so it holds only under the shard's lock and until the next
// Emplace or Erase.
FileNodePtr* ProjectContainer::FileTable::Find(std::u16string_view path, size_t hash) {
  if (size_ == 0) return nullptr;
  const uint32_t stored = Stored(hash);
  for (size_t i = Home(stored, hashes_.size());; i = Next(i)) {
    if (hashes_[i] == 0) return nullptr;
    if (hashes_[i] != stored) continue;
    // Most look-ups give a path as it was stored: compared as it is before
    // the comparison that ignores case.
    const std::u16string_view held = FileNodes::GetPath(nodes_[i].get());
    if (SameText(held, path) || FilePathComparer::Equals(held, path)) return &nodes_[i];
  }
}

// For a new path the returned slot still holds a null node, though its hash is already set. The
// caller must store the node before releasing the lock, since a later Find reads the path out of
// it.
std::pair<FileNodePtr*, bool> ProjectContainer::FileTable::Emplace(std::u16string_view path, size_t hash) {
  if (FileNodePtr* found = Find(path, hash)) return {found, false};
  // At most four fifths full.
  if ((size_ + 1) * 5 > hashes_.size() * 4) Grow();
  // Worked out after the table may have grown: the home slot depends on the capacity, so a
  // position found earlier would be wrong.
  const uint32_t stored = Stored(hash);
  size_t i = Home(stored, hashes_.size());
  while (hashes_[i] != 0) i = Next(i);
  hashes_[i] = stored;
  ++size_;
  return {&nodes_[i], true};
}

// Closes the gap instead of leaving a marker, because Find stops at the first free slot and would
// miss nodes beyond it. The slot must come from a Find on this table with no change in between.
void ProjectContainer::FileTable::Erase(FileNodePtr* slot) {
  size_t hole = static_cast<size_t>(slot - nodes_.data());
  // Later nodes of the probe move back into the hole unless their home lies
  // between the hole and where they are.
  for (size_t i = Next(hole); hashes_[i] != 0; i = Next(i)) {
    // With the hole at 3 and a node at 5, home 4 stays, as its probe never crosses 3, but home 2
    // moves back. The second form covers a probe that wrapped round: in 8 slots with the hole at 7
    // and a node at 1, home 0 stays and home 6 moves.
    const size_t home = Home(hashes_[i], hashes_.size());
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    nodes_[hole] = std::move(nodes_[i]);
    hashes_[hole] = hashes_[i];
    // The node's old place is now the gap, and the nodes after it are tested against that.
    hole = i;
  }
  nodes_[hole].reset();
  hashes_[hole] = 0;
  --size_;
}

// Swapping with empty vectors gives the memory back, which clear() would not do. Find copes with
// the empty arrays through its size test, and Emplace by growing first.
void ProjectContainer::FileTable::Clear() {
  std::vector<FileNodePtr>().swap(nodes_);
  std::vector<uint32_t>().swap(hashes_);
  size_ = 0;
}

// Capacities run 0, 8, 18, 30: each adds a quarter and 8, and the 8 lets an empty table start.
// With 8 slots six files fit, since a seventh gives 7 * 5 = 35, above 8 * 4 = 32.
void ProjectContainer::FileTable::Grow() {
  // By a quarter: the table lives as long as the project.
  const size_t capacity = hashes_.size() + hashes_.size() / 4 + 8;
  std::vector<FileNodePtr> nodes(capacity);
  std::vector<uint32_t> hashes(capacity, 0);
  for (size_t k = 0; k < hashes_.size(); ++k) {
    if (hashes_[k] == 0) continue;
    // Nodes are placed anew by their stored hashes, so no path is read or hashed again. No
    // comparison is needed either, as the paths in the table are already distinct.
    size_t i = Home(hashes_[k], capacity);
    while (hashes[i] != 0) i = i + 1 == capacity ? 0 : i + 1;
    hashes[i] = hashes_[k];
    nodes[i] = std::move(nodes_[k]);
  }
  nodes_.swap(nodes);
  hashes_.swap(hashes);
}

// Gives the path the file was first added under. The result views either a saved first path or the
// argument's own text, and UpdateNode tells the two apart by the data pointer. It must not be used
// once that text is gone.
std::u16string_view ProjectContainer::Shard::KeyOf(std::u16string_view path) const {
  for (const auto& first : firstPaths)
    if (FilePathComparer::Equals(*first, path)) return *first;
  return path;
}

// The argument must not view an entry of firstPaths, because erasing would free the text while it
// is still being compared. Callers pass a string of their own.
void ProjectContainer::Shard::ForgetFirstPath(std::u16string_view path) {
  std::erase_if(firstPaths, [&](const auto& first) { return FilePathComparer::Equals(*first, path); });
}

// Shard and slot come from the same hash, so paths that compare equal must also hash equal, or one
// file could sit in two shards.
ProjectContainer::Shard& ProjectContainer::ShardOf(std::u16string_view path) const {
  return shards_[FilePathComparer::HashOf(path) % ShardCount];
}

// The pointer is copied under the lock, so the caller's node stays valid even if another thread
// replaces or removes it. An unknown path gives null.
FileNodePtr ProjectContainer::GetNode(std::u16string_view path) const {
  const size_t hash = FilePathComparer::HashOf(path);
  Shard& shard = shards_[hash % ShardCount];
  std::lock_guard lock(shard.mutex);
  const FileNodePtr* found = shard.files.Find(path, hash);
  return found ? *found : nullptr;
}

// Adds the file or replaces the node held for its path. The arguments are checked before anything
// changes, so a throw from those checks leaves the table as it was.
void ProjectContainer::UpdateNode(FileNodePtr node, const std::u16string* content, ContainerUpdateFlags flags) {
  if (disposed_.load()) throw Platform::ObjectDisposedException("ProjectContainer");
  if (!node) throw Platform::ArgumentNullException("IFileInfo");
  if (content == nullptr) throw Platform::ArgumentNullException("String");
  // A view into the node's own text. The node is copied into the table, not moved, so this
  // function's reference keeps the view valid.
  const std::u16string_view path = FileNodes::GetPath(node.get());
  bool added;
  FileNodePtr replaced;
  {
    const size_t hash = FilePathComparer::HashOf(path);
    Shard& shard = shards_[hash % ShardCount];
    std::lock_guard lock(shard.mutex);
    auto [slot, inserted] = shard.files.Emplace(path, hash);
    if (!inserted) {
      // The key keeps the path the file was first added under: the new
      // node's path when it is the same text, else a copy kept apart.
      const std::u16string_view held = FileNodes::GetPath(slot->get());
      // Say a file added as A.php is updated as a.php: A.php is saved. When A.PHP comes next,
      // KeyOf already answers with the saved A.php, whose data pointer differs from the held
      // path's, so no second copy is made.
      if (!SameText(held, path) && shard.KeyOf(held).data() == held.data())
        shard.firstPaths.push_back(std::make_unique<const std::u16string>(held));
    }
    // The old node is carried out of the lock, so it is not destroyed while the shard is held.
    replaced = std::exchange(*slot, node);
    added = inserted;
  }
  flags = flags | (added ? ContainerUpdateFlags::Added : ContainerUpdateFlags::Updated);
  if (IsOpenedInEditor(*node)) flags = flags | ContainerUpdateFlags::ChangedInEditor;
  // A new file always counts as a change. A replaced one does not when its flags say that nothing
  // changed or that it contains errors. The count moves before the listeners run, so they already
  // see the new version.
  if (added || !HasAnyFlag(flags, ContainerUpdateFlags::NoChange | ContainerUpdateFlags::ContainsErrors)) CountChange(version_);
  nodeUpdated_.Invoke(node, *content, flags);
  // The arguments hold a copy of the content (often the file's whole text):
  // made only when someone listens.
  if (!fileUpdated_.Empty()) fileUpdated_.Invoke(FileUpdatedEventArgs(node, std::any(*content)));
  // A node stored again over itself is still in the table and is not retired.
  if (replaced && replaced != node) Retire(std::move(replaced));
  CheckIfUpdateCompleted();
}

// Parks a node that left the table, since a running analysis may still use it. When none runs, the
// whole list is let go at once; otherwise the node waits for a later release.
void ProjectContainer::Retire(FileNodePtr node) const {
  {
    std::lock_guard lock(retiredMutex_);
    retired_.push_back(std::move(node));
  }
  if (running_.load() == 0) ReleaseRetired();
}

void ProjectContainer::ReleaseRetired() const {
  // Declared before the lock's scope so that the nodes are destroyed after the mutex is released.
  std::vector<FileNodePtr> released;
  {
    std::lock_guard lock(retiredMutex_);
    // An analysis that began meanwhile may already hold some of them.
    if (running_.load() != 0) return;
    released.swap(retired_);
  }
  // The files' trees go here, outside every lock.
}

void ProjectContainer::RaiseRemoved(const std::u16string& path, const FileNodePtr& node) {
  nodeRemoved_.Invoke(path);
  if (!fileRemoved_.Empty()) fileRemoved_.Invoke(FileRemovedEventArgs(path, node));
}

// False when no file has this path; then no event is raised and the version stays.
bool ProjectContainer::RemoveNode(std::u16string_view path) {
  FileNodePtr removed;
  std::u16string key;
  {
    const size_t hash = FilePathComparer::HashOf(path);
    Shard& shard = shards_[hash % ShardCount];
    std::lock_guard lock(shard.mutex);
    FileNodePtr* found = shard.files.Find(path, hash);
    if (found == nullptr) return false;
    // The node is taken before Erase, which may move another file's node into the same slot.
    removed = std::move(*found);
    shard.files.Erase(found);
    // Copied into a string first, because ForgetFirstPath may free the text KeyOf returned.
    key = shard.KeyOf(FileNodes::GetPath(removed.get()));
    if (!shard.firstPaths.empty()) shard.ForgetFirstPath(key);
  }
  CountChange(version_);
  RaiseRemoved(key, removed);
  Retire(std::move(removed));
  CheckIfUpdateCompleted();
  return true;
}

// Matches on the first-added path and needs a separator after the prefix: /app/src takes in
// /app/src/a.php but not /app/src2/a.php. Trailing separators are dropped so that both spellings
// of a directory work.
void ProjectContainer::RemoveNodesWithinDirectory(std::u16string_view directory) {
  while (!directory.empty() && (directory.back() == u'/' || directory.back() == u'\\')) directory.remove_suffix(1);
  std::vector<std::pair<std::u16string, FileNodePtr>> removed;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    // Collected first and erased afterwards, because Erase shifts nodes and would upset the walk.
    std::vector<FileNodePtr> under;
    shard.files.ForEach([&](const FileNodePtr& node) {
      const std::u16string_view key = shard.KeyOf(FileNodes::GetPath(node.get()));
      if (Platform::OrdinalIgnoreCase::StartsWith(key, directory) && (key.size() == directory.size() || key[directory.size()] == u'/'))
        under.push_back(node);
    });
    for (FileNodePtr& node : under) {
      const std::u16string_view path = FileNodes::GetPath(node.get());
      std::u16string key(shard.KeyOf(path));
      // Looked up anew for each node, since the previous Erase may have moved it. The path stays
      // readable because the list still holds the node.
      shard.files.Erase(shard.files.Find(path, FilePathComparer::HashOf(path)));
      if (!shard.firstPaths.empty()) shard.ForgetFirstPath(key);
      removed.emplace_back(std::move(key), std::move(node));
    }
  }
  // The events run outside the shard locks: handlers may read the table.
  for (const auto& [path, node] : removed) RaiseRemoved(path, node);
  for (auto& [path, node] : removed) Retire(std::move(node));
  CountChange(version_);
  CheckIfUpdateCompleted();
}

Sequence<FileNodePtr> ProjectContainer::Files() const {
  // One shard at a time: each shard's snapshot is taken under its lock.
  return Sequence<FileNodePtr>([this]() -> Sequence<FileNodePtr>::Cursor {
    return [this, shard = size_t(0), items = std::vector<FileNodePtr>(), index = size_t(0)]() mutable
               -> std::optional<FileNodePtr> {
      // A loop, not a single test, so that empty shards are passed over. No lock is held while the
      // caller works on an item, so changes to shards not yet reached can still show up.
      while (index >= items.size()) {
        if (shard >= ShardCount) return std::nullopt;
        items.clear();
        index = 0;
        std::lock_guard lock(shards_[shard].mutex);
        shards_[shard].files.ForEach([&](const FileNodePtr& node) { items.push_back(node); });
        ++shard;
      }
      return items[index++];
    };
  });
}

std::shared_ptr<const Tables::ITables> ProjectContainer::Tables() const {
  // The merged tables belong to the analysis, which lives as long as the project.
  return std::shared_ptr<const Tables::ITables>(analysis_->SharedTables());
}

// The old analysis is disposed before it is destroyed. Tables() reads through analysis_ without a
// test, so a null must not be set while tables may be asked for.
void ProjectContainer::SetAnalysis(std::unique_ptr<ProjectAnalysis> analysis) {
  if (analysis_) analysis_->Dispose();
  analysis_ = std::move(analysis);
}

// Default is 43 = 1 + 2 + 8 + 32 and WhilePackagesLoad is 10 = 2 + 8. While packages load, unknown
// symbols and unknown properties thus go unreported, as their declarations may still arrive.
int32_t ProjectContainer::WarningFlags(const Syntax::SourceUnit*) const {
  return static_cast<int32_t>(IsLoadPending() ? ErrorAnalysisSettings::WhilePackagesLoad : ErrorAnalysisSettings::Default);
}

std::shared_ptr<const Environments::IPhpEnvironment> ProjectContainer::Environment() const {
  std::lock_guard lock(environmentMutex_);
  return environment_;
}

// Setting the same object again does nothing; the comparison is by pointer. The event is raised
// after the lock is released, so a handler may call Environment(), and the container's own handler
// advances the version.
void ProjectContainer::SetEnvironment(std::shared_ptr<const Environments::IPhpEnvironment> environment) {
  std::shared_ptr<const Environments::IPhpEnvironment> previous;
  {
    std::lock_guard lock(environmentMutex_);
    if (environment_ == environment) return;
    previous = std::exchange(environment_, environment);
  }
  environmentChanged_.Invoke(EnvironmentChangedEventArgs(std::move(previous), std::move(environment)));
}

// The caller must cast the result back to the type it asked for. An unknown type gives null.
std::shared_ptr<void> ProjectContainer::GetService(const std::type_info& type) const {
  // Shared objects the project does not own go out without ownership.
  if (type == typeid(Syntax::SourceUnitProvider))
    return std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<Syntax::SourceUnitProvider*>(&Syntax::SourceUnitProvider::Default()));
  if (type == typeid(Utils::EditorConfig::IConventionProvider)) return ConventionProvider();
  if (type == typeid(IProjectFolderContentService)) return ContentService();
  if (type == typeid(Composer::ComposerNodesCollection)) return ComposerNodesCollection();
  if (type == typeid(Providers::IProjectLogger)) return std::shared_ptr<void>(std::shared_ptr<void>(), Logger());
  return nullptr;
}

// These look-ups read the container's own tables_, not the merged tables that Tables() returns.
std::shared_ptr<const Tables::ITableType> ProjectContainer::GetClass(const Syntax::QualifiedName& name) const {
  return tables_->GetClass(name);
}
std::shared_ptr<const Tables::ITableFunction> ProjectContainer::GetFunction(const Syntax::QualifiedName& name) const {
  return tables_->GetFunction(name);
}
std::shared_ptr<const Tables::ITableConstant> ProjectContainer::GetConstant(const Syntax::QualifiedName& name) const {
  return tables_->GetConstant(name);
}
std::shared_ptr<const Tables::ITableVar> ProjectContainer::GetGlobalVar(std::u16string_view name) const {
  return tables_->GetGlobalVar(name);
}

namespace {
// Lazily keeps the nodes that are of the wanted type and skips the rest; nothing is read until the
// result is enumerated.
template <class TTo, class TFrom>
Sequence<std::shared_ptr<const TTo>> Filter(Sequence<std::shared_ptr<const TFrom>> nodes) {
  return Sequence<std::shared_ptr<const TTo>>([nodes]() -> typename Sequence<std::shared_ptr<const TTo>>::Cursor {
    auto it = std::make_shared<typename Sequence<std::shared_ptr<const TFrom>>::iterator>(nodes.begin());
    // The cursor holds the source sequence as well as the iterator, so the end it compares with
    // stays valid after the caller drops the original.
    return [nodes, it]() -> std::optional<std::shared_ptr<const TTo>> {
      for (; *it != nodes.end(); ++*it)
        if (auto typed = FastPointerCast<const TTo>(**it)) {
          // Moves on before returning, or the next call would yield the same node again.
          ++*it;
          return typed;
        }
      return std::nullopt;
    };
  });
}
}  // namespace

Sequence<std::shared_ptr<const IFunctionNode>> ProjectContainer::Functions() const {
  return Filter<IFunctionNode>(tables_->Functions().EnumerateNodes());
}
Sequence<std::shared_ptr<const ITypeNode>> ProjectContainer::Types() const {
  return Filter<ITypeNode>(tables_->Types().EnumerateNodes());
}
Sequence<std::shared_ptr<const IConstantNode>> ProjectContainer::Constants() const {
  return Filter<IConstantNode>(tables_->Constants().EnumerateNodes());
}
Sequence<std::shared_ptr<const IVariableNode>> ProjectContainer::GlobalVars() const {
  return Filter<IVariableNode>(tables_->Globals().EnumerateVars());
}

std::vector<std::shared_ptr<const Tables::ITableType>> ProjectContainer::GetSubTypes(const Syntax::QualifiedName& name) const {
  return tables_->GetSubTypes(name);
}
std::vector<std::shared_ptr<const Tables::ITableType>> ProjectContainer::GetTraitUsers(const Syntax::QualifiedName& name) const {
  return tables_->GetTraitUsers(name);
}

Syntax::LanguageFeatures ProjectContainer::LanguageFeatures() const {
  return static_cast<Syntax::LanguageFeatures>(0x1FFF1);
}

// Each call pushes the deadline to three seconds from now: after a Touch at 10000 the user counts
// as idle from 13000 on.
void ProjectContainer::Touch() { idleDeadline_.store(NowTicks() + 3000); }
bool ProjectContainer::IsUserIdle() const { return NowTicks() >= idleDeadline_.load(); }

// Names come without the dollar sign. The predefined variables are tried first, so a project
// variable of the same name does not hide the manual's text.
std::optional<std::u16string> ProjectContainer::GetGlobalVarSummary(std::u16string_view name) const {
  static constexpr std::pair<std::u16string_view, std::string_view> AutoGlobals[] = {
      {u"_COOKIE", "reserved_variables_cookie"}, {u"_ENV", "reserved_variables_env"},
      {u"_FILES", "reserved_variables_files"},   {u"_GET", "reserved_variables_get"},
      {u"GLOBALS", "reserved_variables_globals"}, {u"HTTP_RAW_POST_DATA", "reserved_variables_httprawpostdata"},
      {u"_POST", "reserved_variables_post"},     {u"_REQUEST", "reserved_variables_request"},
      {u"_SERVER", "reserved_variables_server"}, {u"_SESSION", "reserved_variables_session"},
  };
  for (const auto& [variable, key] : AutoGlobals)
    if (variable == name) return Resources::PhpManual::GetString(key);
  if (auto node = FastPointerCast<const INode>(GetGlobalVar(name))) return node->Summary();
  return std::nullopt;
}

std::vector<std::shared_ptr<const IVariableNode>> ProjectContainer::AutoGlobalVars() const {
  const auto& nodes = Builtin::ManualNodes::Superglobals();
  return std::vector<std::shared_ptr<const IVariableNode>>(nodes.begin(), nodes.end());
}

std::vector<std::shared_ptr<const IKeywordNode>> ProjectContainer::Keywords() const {
  const auto& nodes = Builtin::ManualNodes::GlobalKeywords();
  return std::vector<std::shared_ptr<const IKeywordNode>>(nodes.begin(), nodes.end());
}

std::vector<std::shared_ptr<const IKeywordNode>> ProjectContainer::PHPDocKeywords() const {
  // The table is keyed by hash; by name, so that every caller sees one order.
  const auto& table = ManualHelp::PhpDocNodes::PHPDocKeywords();
  std::vector<std::shared_ptr<const IKeywordNode>> nodes;
  nodes.reserve(table.size());
  for (const auto& entry : table) nodes.push_back(entry.second);
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
  return nodes;
}

// A new node for each call, so nodes from two calls must not be matched by address.
std::shared_ptr<const IKeywordNode> ProjectContainer::GetSelfNode(const Syntax::Ast::TypeDecl* type) const {
  return std::make_shared<Library::SelfNode>(type);
}
std::shared_ptr<const IKeywordNode> ProjectContainer::GetParentNode(const Syntax::Ast::TypeDecl* type) const {
  return std::make_shared<Library::ParentNode>(type);
}
std::shared_ptr<const IKeywordNode> ProjectContainer::GetStaticNode(const Syntax::Ast::TypeDecl* type) const {
  return std::make_shared<Library::StaticNode>(type);
}

std::vector<std::shared_ptr<const IMethodNode>> ProjectContainer::MagicMethods() const {
  const auto& nodes = Builtin::ManualNodes::MagicMethods();
  return std::vector<std::shared_ptr<const IMethodNode>>(nodes.begin(), nodes.end());
}

std::optional<std::u16string> ProjectContainer::GetThisVarSummary() const {
  return Resources::PhpManual::GetString("oop5_variable_this");
}

std::optional<std::u16string> ProjectContainer::GetPseudoConstantSummary(int32_t kind) const {
  // The syntax tree's pseudo-constant kinds: Line, File, Class, Trait,
  // Function, Method, Property, Namespace, Dir.
  switch (static_cast<Syntax::Ast::PseudoConstUse::Types>(kind)) {
    case Syntax::Ast::PseudoConstUse::Types::Line: return Resources::PhpManual::GetString("magic_constant_line");
    case Syntax::Ast::PseudoConstUse::Types::File: return Resources::PhpManual::GetString("magic_constant_file");
    case Syntax::Ast::PseudoConstUse::Types::Class: return Resources::PhpManual::GetString("magic_constant_class");
    case Syntax::Ast::PseudoConstUse::Types::Function: return Resources::PhpManual::GetString("magic_constant_function");
    case Syntax::Ast::PseudoConstUse::Types::Method: return Resources::PhpManual::GetString("magic_constant_method");
    case Syntax::Ast::PseudoConstUse::Types::Property: return Resources::PhpManual::GetString("magic_constant_property");
    case Syntax::Ast::PseudoConstUse::Types::Namespace: return Resources::PhpManual::GetString("magic_constant_namespace");
    case Syntax::Ast::PseudoConstUse::Types::Dir: return Resources::PhpManual::GetString("magic_constant_dir");
    // Also reached by numbers outside the enumeration, as the cast does not check them.
    default: return std::nullopt;
  }
}

// A second call returns at once, so the destructor may follow an explicit Dispose.
void ProjectContainer::Dispose() {
  if (disposed_.load()) return;
  // Raised first, while the files, tables and services are still there for the handlers to use.
  closed_.Invoke();
  // Exchanging with null takes the object out before it is disposed, so nobody can fetch it from
  // here afterwards.
  if (auto composer = composerNodes_.exchange(nullptr)) composer->Dispose();
  if (auto content = contentService_.exchange(nullptr))
    if (auto* disposable = FastCast<Platform::IDisposable>(content.get())) disposable->Dispose();
  // From here on UpdateNode throws, so it must come before the shards are emptied, or new updates
  // could go on filling them.
  disposed_.store(true);
  environmentChanged_.Unsubscribe(environmentToken_);
  ReleaseProviders();
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    shard.files.Clear();
    shard.firstPaths.clear();
  }
  CountChange(version_);
  // Cleared while the subscription still stands, so a change raised by this reaches
  // OnFrameworksChanged.
  frameworks_->Clear();
  frameworks_->CollectionChanged().Unsubscribe(frameworksToken_);
  if (tables_) tables_->Dispose();
  if (analysis_) analysis_->Dispose();
  if (auto conventions = conventionProvider_.exchange(nullptr))
    if (auto* disposable = FastCast<Platform::IDisposable>(conventions.get())) disposable->Dispose();
}

}  // namespace Quillon::PHP::Nodes::Project::Containers
