/*
 * Fills the by-name caches of a project from its files and answers look-ups from them. On a file
 * event a cache asks the file for its nodes, trying places lent by a parsed file first, then an
 * array the file keeps, then GetNodes or GetFileNodes. It keeps the result under each node's key,
 * and MergeNodes joins the nodes of a key that several declarations share. ProjectTables owns the
 * caches, which share one path context, and the set of dynamic properties, which it empties per
 * file through subscriptions of its own. Those subscriptions must be made after the caches and
 * ended before the object goes.
 */
#include "model/project/ProjectTables.h"

#include "analysis/flow/MergedTableNodes.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace Merged = ControlFlow::Analysis::Tables;

namespace {
const IFileDeclarations* Declarations(const IFileInfo& file) { return FastCast<const IFileDeclarations>(&file); }

template <class T>
std::vector<std::shared_ptr<const T>> ToArray(std::span<const std::shared_ptr<const T>> nodes) {
  // Copies the shared pointers, so the array keeps the nodes alive without the file; the span
  // alone would not.
  return std::vector<std::shared_ptr<const T>>(nodes.begin(), nodes.end());
}

// A parsed file's functions and constants lie side by side in their blocks;
// the tables keep each as its place there, and make its shared pointer and
// its key from the node when they are asked for them. The node's parent is
// the file's node, which lives while the file that lent the place does.
using Ast::GlobalCodeNode;
template <class TNode>
const GlobalCodeNode& FileOf(const TNode& node) {
  // The cast is unchecked: it holds for nodes taken from a GlobalCodeNode's own lists, which is
  // where the callers here get them.
  return static_cast<const GlobalCodeNode&>(*node.Parent());
}
std::shared_ptr<const ITableFunction> FunctionAt(const void* place) {
  const auto& node = *static_cast<const Ast::FunctionNode*>(place);
  // The cache compares nodes by pointer, so one place has to give equal pointers on every call;
  // HoldsExactly, for one, compares this result with a node handed out earlier.
  return FileOf(node).FunctionTable(&node);
}
// Must agree with GetKey on the node FunctionAt gives. A file with one function is stored as a
// shared pointer and keyed by GetKey, one with two or more as places keyed here; if the two
// differed, one name would split into two entries.
Syntax::QualifiedName FunctionKeyAt(const void* place) { return static_cast<const Ast::FunctionNode*>(place)->QualifiedName(); }
std::shared_ptr<const ITableConstant> ConstantAt(const void* place) {
  const auto& node = *static_cast<const Ast::ConstantNode*>(place);
  return FileOf(node).ConstantTable(&node);
}
Syntax::QualifiedName ConstantKeyAt(const void* place) { return static_cast<const Ast::ConstantNode*>(place)->QualifiedName(); }

template <class TNode, class TPlaces>
bool LendListPlaces(const Ast::NodeList<TNode>& nodes, TPlaces& places) {
  // An empty list gives a null First with Count 0, which RecordOf takes as a file without nodes,
  // so First is not read. Addresses need their two lowest bits clear, because the cache marks a
  // place with one and a run with the other.
  places.First = nodes.empty() ? nullptr : reinterpret_cast<const std::byte*>(nodes.Raw(0));
  places.Count = nodes.size();
  // The step is the size of the concrete node type: node 2 is read at First + 2 * sizeof(TNode),
  // then cast back to that type by the functions given to LendsPlaces.
  places.Stride = sizeof(TNode);
  return true;
}
// A parsed file's nodes as the tables keep them, without the file's own
// array of them (made only when the file is asked for it).
template <class TTable, class TNode>
std::vector<std::shared_ptr<const TTable>> ArrayOf(const Ast::NodeList<TNode>& nodes,
                                                   std::shared_ptr<const TTable> (*at)(const void*)) {
  std::vector<std::shared_ptr<const TTable>> array;
  array.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) array.push_back(at(nodes.Raw(i)));
  return array;
}
}  // namespace

ProjectFunctionsCache::ProjectFunctionsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectTablesCacheByQualifiedName(project, std::move(context)) {
  // Has to come before Initialize: RecordOf asks for places only once the node function is set, so
  // files indexed earlier would be recorded another way.
  LendsPlaces(&FunctionAt, &FunctionKeyAt);
  // Initialize calls the virtual methods that read a file, so it runs here, where this class's
  // overrides are in force, and not in the base constructor.
  Initialize();
}
ProjectFunctionsCache::NodeArray ProjectFunctionsCache::GetNodes(const IFileInfo& file) const {
  if (auto* code = FastCast<const GlobalCodeNode>(&file)) return ArrayOf(code->FunctionNodes(), &FunctionAt);
  auto* declarations = Declarations(file);
  // A file without declarations gives an empty array; UpdateFile then takes out whatever its path
  // gave before.
  return declarations ? ToArray(declarations->Functions()) : NodeArray{};
}
// Returning true with an empty span still settles the matter: the file has no nodes and GetNodes
// is not asked. The span must show the same elements at the same addresses each time, because
// removing a file asks again and finds its entries by address.
bool ProjectFunctionsCache::BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableFunction>>& nodes) const {
  auto* declarations = Declarations(file);
  if (declarations) nodes = declarations->Functions();
  return declarations != nullptr;
}
// False for a file that is no GlobalCodeNode sends the cache on to BorrowNodes. The answer for one
// file must not change while it is indexed, as the cache keeps just the file and the count and
// asks again for the places.
bool ProjectFunctionsCache::LendPlaces(const IFileInfo& file, LentPlaces& places) const {
  auto* code = FastCast<const GlobalCodeNode>(&file);
  return code && LendListPlaces(code->FunctionNodes(), places);
}
// GetNode calls this for a name with a run of nodes, after leaving the snapshot, and does not
// store the result, so each such look-up merges again.
std::shared_ptr<const ITableFunction> ProjectFunctionsCache::MergeNodes(
    std::span<const std::shared_ptr<const ITableFunction>> nodes) const {
  return Merged::MergedFunction::Merge(NodeArray(nodes.begin(), nodes.end()));
}

ProjectTypesCache::ProjectTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectTablesCacheByQualifiedName(project, std::move(context)) {
  // No LendsPlaces call comes before this, so the cache skips places and starts with BorrowNodes.
  Initialize();
}
ProjectTypesCache::NodeArray ProjectTypesCache::GetNodes(const IFileInfo& file) const {
  auto* declarations = Declarations(file);
  return declarations ? ToArray(declarations->Types()) : NodeArray{};
}
bool ProjectTypesCache::BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableType>>& nodes) const {
  auto* declarations = Declarations(file);
  if (declarations) nodes = declarations->Types();
  return declarations != nullptr;
}
std::shared_ptr<const ITableType> ProjectTypesCache::MergeNodes(std::span<const std::shared_ptr<const ITableType>> nodes) const {
  return Merged::MergedClass::Merge(NodeArray(nodes.begin(), nodes.end()));
}

ProjectConstantsCache::ProjectConstantsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectTablesCacheByQualifiedName(project, std::move(context)) {
  // As for functions, the place functions must be known before Initialize indexes the first file.
  LendsPlaces(&ConstantAt, &ConstantKeyAt);
  Initialize();
}
ProjectConstantsCache::NodeArray ProjectConstantsCache::GetNodes(const IFileInfo& file) const {
  if (auto* code = FastCast<const GlobalCodeNode>(&file)) return ArrayOf(code->ConstantNodes(), &ConstantAt);
  auto* declarations = Declarations(file);
  return declarations ? ToArray(declarations->Constants()) : NodeArray{};
}
bool ProjectConstantsCache::BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableConstant>>& nodes) const {
  auto* declarations = Declarations(file);
  if (declarations) nodes = declarations->Constants();
  return declarations != nullptr;
}
bool ProjectConstantsCache::LendPlaces(const IFileInfo& file, LentPlaces& places) const {
  auto* code = FastCast<const GlobalCodeNode>(&file);
  return code && LendListPlaces(code->ConstantNodes(), places);
}
std::shared_ptr<const ITableConstant> ProjectConstantsCache::MergeNodes(
    std::span<const std::shared_ptr<const ITableConstant>> nodes) const {
  return Merged::MergedConstant::Merge(NodeArray(nodes.begin(), nodes.end()));
}

// Equal to the default SubType that GetNode returns for an unknown name; TypeList of it is an
// empty span.
SubType SubType::Empty() { return SubType{nullptr, 0, Syntax::QualifiedName()}; }

namespace {
using TypePtr = std::shared_ptr<const ITableType>;

// A file's relations, in the order given: their types in one array they share.
ProjectSubTypesCache::NodeArray Relations(std::vector<std::pair<TypePtr, Syntax::QualifiedName>>& pairs) {
  ProjectSubTypesCache::NodeArray result;
  if (pairs.empty()) return result;
  std::shared_ptr<TypePtr[]> types = std::make_shared<TypePtr[]>(pairs.size());
  result.reserve(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    types[i] = std::move(pairs[i].first);
    // The pointer shares ownership of the whole array but points at one item. With three pairs,
    // relation 1 points at types[1] with Count 1, and holding it keeps all three types alive.
    // Separate items also make relations of the same type and name unequal.
    result.push_back(SubType{std::shared_ptr<const TypePtr>(types, &types[i]), 1, std::move(pairs[i].second)});
  }
  return result;
}
// The relations of a file's types, in the order given as (type's place in
// the file's array, name): each relation's type is that item of the array,
// held through the file, which keeps the array. Two relations of one type
// to one name would be one node so; such a file's relations get their own
// items, as GetNodes gives them.
ProjectSubTypesCache::NodeArray RelationsInFile(const FileNodePtr& file, std::span<const TypePtr> types,
                                               std::vector<std::pair<size_t, Syntax::QualifiedName>>& pairs) {
  ProjectSubTypesCache::NodeArray result;
  if (pairs.empty()) return result;
  for (size_t i = 1; i < pairs.size(); ++i) {
    for (size_t j = i; j-- > 0 && pairs[j].first == pairs[i].first;) {
      if (!(pairs[j].second == pairs[i].second)) continue;
      std::vector<std::pair<TypePtr, Syntax::QualifiedName>> owned;
      owned.reserve(pairs.size());
      // The names are moved out of pairs here, which is sound only because the function returns
      // straight after.
      for (auto& pair : pairs) owned.emplace_back(types[pair.first], std::move(pair.second));
      return Relations(owned);
    }
  }
  result.reserve(pairs.size());
  for (auto& pair : pairs)
    result.push_back(SubType{std::shared_ptr<const TypePtr>(file, &types[pair.first]), 1, std::move(pair.second)});
  return result;
}
}  // namespace

ProjectSubTypesCache::ProjectSubTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectTablesCache(project, std::move(context)) {
  Initialize();
}
// Lets a derived class call Initialize itself: run from this constructor, it would reach this
// class's Related instead of the override.
ProjectSubTypesCache::ProjectSubTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context, NoInitialize)
    : ProjectTablesCache(project, std::move(context)) {}

// Each relation of the file's types once, as (type's place in the file's
// array, name), in the types' order.
std::vector<std::pair<size_t, Syntax::QualifiedName>> ProjectSubTypesCache::RelationsOf(std::span<const TypePtr> types) const {
  std::vector<std::pair<size_t, Syntax::QualifiedName>> pairs;
  std::vector<Syntax::QualifiedName> names;
  for (size_t k = 0; k < types.size(); ++k) {
    // A null item is skipped but still counts, so k stays the place in the file's array.
    if (!types[k]) continue;
    // Related may append, so without this a type would also get the names of the type before it.
    names.clear();
    Related(*types[k], names);
    for (Syntax::QualifiedName& name : names) pairs.emplace_back(k, std::move(name));
  }
  return pairs;
}

// Gives direct relations only: where C extends B and B extends A, the entry of A lists B and not
// C.
void ProjectSubTypesCache::Related(const ITableType& type, std::vector<Syntax::QualifiedName>& names) const {
  TypeRef::QualifiedNameSpec base = type.BaseClassName();
  if (base.HasValue()) names.push_back(base.Name);
  for (const TypeRef::QualifiedNameSpec& implemented : type.Implements()) names.push_back(implemented.Name);
}

// With just a reference there is no ownership of the file to share, so each relation holds its
// type itself, unlike in GetFileNodes.
ProjectSubTypesCache::NodeArray ProjectSubTypesCache::GetNodes(const IFileInfo& file) const {
  auto* declarations = Declarations(file);
  if (!declarations) return {};
  std::span<const TypePtr> types = declarations->Types();
  std::vector<std::pair<TypePtr, Syntax::QualifiedName>> pairs;
  for (auto& [k, name] : RelationsOf(types)) pairs.emplace_back(types[k], std::move(name));
  return Relations(pairs);
}

ProjectSubTypesCache::NodeArray ProjectSubTypesCache::GetFileNodes(const FileNodePtr& file) const {
  auto* declarations = Declarations(*file);
  if (!declarations) return {};
  std::span<const TypePtr> types = declarations->Types();
  std::vector<std::pair<size_t, Syntax::QualifiedName>> pairs = RelationsOf(types);
  return RelationsInFile(file, types, pairs);
}

SubType ProjectSubTypesCache::MergeNodes(std::span<const SubType> nodes) const {
  if (nodes.empty()) return SubType::Empty();
  // A run that has shrunk to one node still comes here, and needs no new array.
  if (nodes.size() == 1) return nodes.front();
  auto types = std::make_shared<std::vector<TypePtr>>();
  // If one file gives X and another Y under the same name, the result is one array of X and Y with
  // Count 2, independent of both files' relations.
  for (const SubType& node : nodes) types->insert(types->end(), node.TypeList().begin(), node.TypeList().end());
  const auto count = static_cast<uint32_t>(types->size());
  return SubType{std::shared_ptr<const TypePtr>(types, types->data()), count, nodes.front().ParentName};
}

ProjectTraitUseCache::ProjectTraitUseCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectSubTypesCache(project, std::move(context), NoInitialize{}) {
  Initialize();
}

void ProjectTraitUseCache::Related(const ITableType& type, std::vector<Syntax::QualifiedName>& names) const {
  // Assigning replaces the list, which RelationsOf has just cleared; a type that is no ITraitUser
  // leaves it empty and gives no relation.
  if (auto* user = FastCast<const ITraitUser>(&type)) names = user->UsedTraits();
}

ProjectTables::ProjectTables(IProjectContainer* project) : project_(project) {
  if (project == nullptr) throw Platform::ArgumentNullException("project");
  dynamicProperties_ = std::make_unique<Helpers::DynamicPropertySet>();
  // Made before the caches: given a null context, a cache makes one of its own and the path
  // numbers are no longer shared.
  context_ = std::make_shared<TableCacheContext>();
  functions_ = std::make_unique<ProjectFunctionsCache>(project, context_);
  types_ = std::make_unique<ProjectTypesCache>(project, context_);
  constants_ = std::make_unique<ProjectConstantsCache>(project, context_);
  subTypes_ = std::make_unique<ProjectSubTypesCache>(project, context_);
  traitUsers_ = std::make_unique<ProjectTraitUseCache>(project, context_);
  globals_ = std::make_unique<ProjectGlobalsCache>(project, context_);
  // After the caches: on every file event they are current before this runs.
  updatedToken_ = project->NodeUpdated().Subscribe([this](const FileNodePtr& file, const std::u16string&, ContainerUpdateFlags) {
    dynamicProperties_->RemoveProperties(FileNodes::GetPath(file.get()));
  });
  // Both handlers capture this, so they must be unsubscribed before the object is destroyed.
  removedToken_ = project->NodeRemoved().Subscribe([this](const std::u16string& path) { dynamicProperties_->RemoveProperties(path); });
}

ProjectTables::~ProjectTables() { Dispose(); }

void ProjectTables::Dispose() {
  // The destructor calls this again after an explicit Dispose; the flag keeps the second call away
  // from project_ and the spent tokens.
  if (disposed_) return;
  disposed_ = true;
  // A disposed table cache keeps its last contents, so names can still be looked up, though file
  // events no longer change them.
  functions_->Dispose();
  types_->Dispose();
  constants_->Dispose();
  subTypes_->Dispose();
  traitUsers_->Dispose();
  globals_->Dispose();
  dynamicProperties_->Clear();
  project_->NodeUpdated().Unsubscribe(updatedToken_);
  project_->NodeRemoved().Unsubscribe(removedToken_);
}

int32_t ProjectTables::Version() const { return project_->Version(); }
std::shared_ptr<const ITableType> ProjectTables::GetClass(const Syntax::QualifiedName& name) const {
  // Null when no file declares the name; a merged type when several declarations share it.
  return types_->GetNode(name);
}
std::shared_ptr<const ITableFunction> ProjectTables::GetFunction(const Syntax::QualifiedName& name) const {
  return functions_->GetNode(name);
}
std::shared_ptr<const ITableConstant> ProjectTables::GetConstant(const Syntax::QualifiedName& name) const {
  return constants_->GetNode(name);
}
std::shared_ptr<const Nodes::Tables::ITableVar> ProjectTables::GetGlobalVar(std::u16string_view name) const {
  return globals_->GetNode(Syntax::VariableName(name));
}
std::shared_ptr<const IFileInfo> ProjectTables::GetFile(std::u16string_view path) const { return project_->GetFile(path); }

void ProjectTables::SetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                                       const std::optional<std::u16string>& sourceFile,
                                       const std::optional<std::u16string>& routineId,
                                       ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) {
  dynamicProperties_->SetProperty(key, sourceFile, routineId, context, mask);
}
std::shared_ptr<const IFieldNode> ProjectTables::GetDynamicProperty(
    const ControlFlow::Analysis::Tables::DynamicPropertyKey& key) const {
  return dynamicProperties_->GetProperty(key);
}
ProjectTables::StoredType ProjectTables::GetDynamicPropertyType(
    const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
    std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context, TypeRef::TypeRefMask& type) const {
  // The result says whether the out parameters are to be used: on None a caller should not rely on
  // them.
  return dynamicProperties_->GetPropertyType(key, context, type) ? StoredType::Found : StoredType::None;
}
std::vector<std::shared_ptr<const IFieldNode>> ProjectTables::EnumerateDynamicProperties(
    const Syntax::QualifiedName& className) const {
  auto properties = dynamicProperties_->GetProperties(className);
  return std::vector<std::shared_ptr<const IFieldNode>>(properties.begin(), properties.end());
}

std::vector<std::shared_ptr<const ITableType>> ProjectTables::GetSubTypes(const Syntax::QualifiedName& name) const {
  // Kept in a variable because TypeList is only a view of the array the entry owns; a span taken
  // from a temporary would outlive it.
  SubType entry = subTypes_->GetNode(name);
  return std::vector<std::shared_ptr<const ITableType>>(entry.TypeList().begin(), entry.TypeList().end());
}
std::vector<std::shared_ptr<const ITableType>> ProjectTables::GetTraitUsers(const Syntax::QualifiedName& name) const {
  SubType entry = traitUsers_->GetNode(name);
  return std::vector<std::shared_ptr<const ITableType>>(entry.TypeList().begin(), entry.TypeList().end());
}

}  // namespace Quillon::PHP::Nodes::Project
