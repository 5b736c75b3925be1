/*
 * Resolves class names to nodes that know their base types, and answers look-ups of members,
 * constructors and assignability by walking those nodes breadth-first. The graph owns the nodes,
 * so the raw pointers handed around are good only while it lives. Instead of keeping a set of
 * visited nodes, a walk draws a generation number and stamps it on what it reaches; a node has a
 * single mark, so a later walk overwrites the stamps of an earlier one. A generic class has one
 * definition and any number of nodes bound to type arguments, and walks treat these as the same
 * class. Bases of unbound nodes are resolved from a work list when a node is made, those of bound
 * nodes on first request.
 */
#include "analysis/types/ClassRefGraph.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/EnumerationUtils.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/Projects.h"
#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "text/ListObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

using Analysis::Tables::MergedClass;
using Nodes::MixinClassRefNode;
using PHP::Nodes::TypeRef::TypeAliasRef;

namespace {

// A list from the shared pool that goes back on every way out of the scope.
template <class T>
class PooledList {
 public:
  PooledList() : list_(Utilities::ListObjectPool<T>::Allocate()) {}
  ~PooledList() { Utilities::ListObjectPool<T>::Free(std::move(list_)); }
  PooledList(const PooledList&) = delete;
  PooledList& operator=(const PooledList&) = delete;
  std::vector<T>& operator*() { return *list_; }
  std::vector<T>* operator->() { return list_.get(); }

 private:
  std::unique_ptr<std::vector<T>> list_;
};


// Stamps the definition as well, so that two bindings of one generic class count as one visited
// class. Nothing has to be cleared between walks: stamps of an older generation simply compare
// unequal.
void Mark(ClassRefNode* node, int32_t generation) {
  node->VisitMark = generation;
  node->Definition()->VisitMark = generation;
}

// Looks at the definition alone, which Mark stamps whichever binding was reached.
bool Visited(ClassRefNode* node, int32_t generation) { return node->Definition()->VisitMark == generation; }

// The declarations behind a table type: the parts of a merged class, else the type.
template <class F>
void ForEachDeclaration(const TableTypePtr& type, F&& action) {
  const MergedClass::Parts_t* parts = nullptr;
  if (MergedClass::IsMerged(type, parts))
    for (const auto& part : *parts) action(part);
  else
    action(type);
}

// The order in which names are delivered becomes the order of the base types, and so decides which
// base's member is found first.
template <class F>
void ForEachBaseName(const ITableType& type, F&& action) {
  for (TypeHelpers::ExtendsEnumerator names(&type); names.MoveNext();) action(names.Current());
}

}  // namespace

// ---------------------------------------------------------------- cache keys

bool ClassRefNode::CacheKey::operator==(const CacheKey& other) const { return CacheKeyEqual()(*this, other); }

// The value of the pseudo-constant is the class name itself, converted to UTF-8, so this cannot
// report failure.
bool ClassRefNode::PseudoClassConst::TryGetValue(PHP::Nodes::ConstantValue& value) const {
  value = Platform::Utf16ToUtf8(className_.ToString());
  return true;
}

// ---------------------------------------------------------------- nodes

ClassRefNode::ClassRefNode(Syntax::QualifiedName name, TableTypePtr type)
    : name_(std::move(name)), tableType_(std::move(type)), definition_(this), isTrait_(tableType_ && tableType_->IsTrait()) {}

// Going through Definition() keeps the link one step long: binding a node that is already bound
// still refers to the unbound one. The base types are not copied, because a bound node works out
// its own.
ClassRefNode::ClassRefNode(BoundTag, ClassRefNode& definition)
    : name_(definition.name_),
      tableType_(definition.tableType_),
      definition_(definition.Definition()),
      bound_(true),
      isTrait_(definition.isTrait_) {}

// The cache block is raw memory, so entries are destroyed by hand, and just those whose hash is
// not 0; the other slots have no constructed entry.
ClassRefNode::~ClassRefNode() {
  if (cacheBlock_) {
    const uint32_t* hashes = CacheHashes();
    for (uint32_t i = 0; i < cacheCapacity_; ++i)
      if (hashes[i] != 0) CacheEntryAt(i).~CacheEntry();
    ::operator delete(cacheBlock_);
  }
  delete subTypesCache_.load(std::memory_order_acquire);
}

std::span<ClassRefNode* const> ClassRefNode::BaseTypes() { return baseTypes_; }

TypeAliasRefs ClassRefNode::TypeArguments() const { return tableType_ ? tableType_->TypeArguments() : TypeAliasRefs(); }
QualifiedNameSpec ClassRefNode::BaseClassName() const { return tableType_ ? tableType_->BaseClassName() : QualifiedNameSpec(); }
std::vector<QualifiedNameSpec> ClassRefNode::Implements() const {
  return tableType_ ? tableType_->Implements() : std::vector<QualifiedNameSpec>();
}
std::shared_ptr<const ITableFunction> ClassRefNode::GetMethod(const Syntax::Name& name, PHP::Nodes::Tables::VisitedTypes* visited) const {
  return tableType_ ? tableType_->GetMethod(name, visited) : nullptr;
}
std::shared_ptr<const ITableConstant> ClassRefNode::GetConstant(const Syntax::Name& name) const {
  return tableType_ ? tableType_->GetConstant(name) : nullptr;
}
std::shared_ptr<const ITableVar> ClassRefNode::GetField(const Syntax::Name& name) const {
  return tableType_ ? tableType_->GetField(name) : nullptr;
}

// Searches the resolved bases for the declared name instead of asking the graph for it, so a
// generic base comes back as the node bound to its arguments. Null when no base class is declared
// or none of the resolved bases carries that name.
ClassRefNode* ClassRefNode::BaseClass() {
  const QualifiedNameSpec base = BaseClassName();
  if (!base.HasValue()) return nullptr;
  for (ClassRefNode* candidate : BaseTypes())
    if (!candidate->IsInterface() && candidate->Name().Equals(base.Name)) return candidate;
  return nullptr;
}

// Computed on first request and published with a compare-and-swap. If two threads compute the list
// at once, the loser deletes its own and uses the winner's, so the returned span stays valid as
// long as the node. A final class gets an empty list without a search of the index.
std::span<const TableTypePtr> ClassRefNode::GetSubTypes(ClassRefGraph& graph) {
  auto* cached = subTypesCache_.load(std::memory_order_acquire);
  if (!cached) {
    auto* made = new std::vector<TableTypePtr>(IsFinal() ? std::vector<TableTypePtr>() : graph.SubTypes().GetSubTypes(name_));
    std::vector<TableTypePtr>* expected = nullptr;
    if (subTypesCache_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      cached = made;
    } else {
      delete made;
      cached = expected;
    }
  }
  return *cached;
}

std::vector<TableTypePtr> ClassRefNode::GetTraitUsers(ClassRefGraph& graph) const {
  if (!tableType_) return {};
  return graph.SubTypes().GetTraitUsers(name_);
}

namespace {

// The same types in two contexts: the same flags and pairwise equal entries.
bool SameTypes(const TypeRefContext& a, TypeRefMask x, const TypeRefContext& b, TypeRefMask y) {
  // An any-type mask has no list of types to step through, so it matches only an identical mask.
  if (x.IsAnyType() || y.IsAnyType()) return x == y;
  if ((x.Mask() & ~TypeRefMask::TypeSlotsMask) != (y.Mask() & ~TypeRefMask::TypeSlotsMask)) return false;
  auto left = a.GetTypes(x).GetEnumerator(), right = b.GetTypes(y).GetEnumerator();
  // Both lists advance together, so different lengths show up as one side ending first: with two
  // types against three, the third step finds one side finished and answers false. The same types
  // in a different order count as different.
  while (true) {
    const bool more = left.MoveNext();
    if (more != right.MoveNext()) return false;
    if (!more) return true;
    if (!left.Current()->Equals(*right.Current())) return false;
  }
}

}  // namespace

// Copies the arguments into a context of its own before binding. A mask's bits number the entries
// of one particular context, so the caller's masks would mean nothing once that context is gone or
// replaced.
ClassRefNode* ClassRefNode::Bind(ClassRefGraph& graph, const TypeRefContext& context, std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return this;
  auto own = std::make_shared<TypeRefContext>();
  std::vector<TypeRefMask> copied;
  copied.reserve(typeArguments.size());
  for (TypeRefMask argument : typeArguments) copied.push_back(own->AddToContext(context, argument, 0));
  // Walks bind the same generic types again and again; a graph lives as long
  // as the project is unchanged, so equal bindings share one node.
  auto& made = graph.BoundNodesOf(Definition());
  for (BoundClassRefNode* existing : made) {
    const auto& arguments = existing->BoundTypeArguments();
    if (arguments.size() != copied.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < copied.size(); ++i) same = SameTypes(*existing->BoundContext(), arguments[i], *own, copied[i]);
    if (same) return existing;
  }
  ClassRefNode* bound = Bind(graph, own, copied);
  // At most 32 bindings are remembered for a definition. Later ones are still made and returned,
  // but an equal request then makes another node, so compare bound nodes by their definitions and
  // not by pointer.
  if (made.size() < 32)
    if (auto* node = FastCast<BoundClassRefNode>(bound)) made.push_back(node);
  return bound;
}

// Makes a new node each time and keeps the given context alive by sharing it; the arguments must
// already belong to that context. Binding a bound node replaces its arguments rather than nesting
// them, since the new node hangs on the definition.
ClassRefNode* ClassRefNode::Bind(ClassRefGraph& graph, const std::shared_ptr<TypeRefContext>& context,
                                 std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return this;
  if (!context) throw Platform::ArgumentNullException("ctx");
  std::vector<TypeRefMask> corrected = TypeRefContext::CorrectTypeArguments(name_, *context, typeArguments, tableType_.get());
  return graph.Own(std::make_unique<BoundClassRefNode>(*Definition(), &graph, context, std::move(corrected)));
}

TypeRefMask ClassRefNode::MaskOfName(TypeRefContext& context, std::span<const TypeRefMask> typeArguments, const ITypeContext* typeContext,
                                     const ICallSiteContext* callSite) const {
  // A class that an edited file declares as self, static or parent is that
  // class; an undeclared name of that kind resolves as the reserved name, which
  // may come back to this node: the second time it is taken as a class name.
  static thread_local std::vector<const ClassRefNode*> resolving;
  if (name_.IsReservedClassName() && !tableType_ && std::find(resolving.begin(), resolving.end(), this) == resolving.end()) {
    resolving.push_back(this);
    // Takes the node off the list on return and on exceptions alike; left there, later look-ups on
    // this thread would treat the reserved name as an ordinary class name.
    struct Pop {
      ~Pop() { resolving.pop_back(); }
    } pop;
    return context.GetTypeMaskOfReservedClassName(name_.Name(), typeContext, callSite, typeArguments);
  }
  if (typeArguments.empty()) return context.GetClassTypeMask(name_);
  return context.AddToContextMask(context.CreateClassTypeRef(name_, typeArguments));
}

// An any-type mask is passed on unchanged. Otherwise the mask stands for subclasses too, unless
// the class is final and can have none.
TypeRefMask ClassRefNode::GetTypeRefMask(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const {
  const TypeRefMask mask = MaskOfName(context, typeArguments, this, nullptr);
  if (mask.IsAnyType()) return mask;
  return mask.WithIncludesSubclasses(!IsFinal());
}

TypeRefMask ClassRefNode::GetSelfTypeRef(TypeRefContext& context) const { return GetTypeRefMask(context, std::span<const TypeRefMask>()); }

// Code in a trait runs in the class that uses it, which is not known here, so the calling type of
// a trait is left open.
TypeRefMask ClassRefNode::GetCallingTypeRef(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const {
  if (IsTrait()) return TypeRefMask::AnyType();
  return GetTypeRefMask(context, typeArguments);
}

// A table type that is not a declaration node answers for itself. For a declaration, the base name
// is resolved in the naming context of its source. A trait's parent is that of the class using it,
// hence any type.
TypeRefMask ClassRefNode::GetParentTypeRef(TypeRefContext& context) const {
  if (!tableType_) return TypeRefMask::AnyType();
  auto* typeNode = FastCast<const PHP::Nodes::ITypeNode>(tableType_.get());
  if (!typeNode) return tableType_->GetParentTypeRef(context);
  if (IsTrait()) return TypeRefMask::AnyType();
  const auto naming = NameUtils::CreateNamingContext(typeNode);
  return TypeRefContextExtensions::GetTypeMask(context, tableType_->BaseClassName(), naming.get(), typeNode, this);
}

bool ClassRefNode::TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const ICallSiteContext* callSite,
                                      TypeRefMask& mask) const {
  mask = 0;
  return tableType_ && tableType_->TryGetTypeArgument(context, name, callSite, mask);
}

// An unbound node has no arguments to offer; BoundClassRefNode supplies the real look-up.
bool ClassRefNode::TryBindTemplateType(const Syntax::Name&, TypeRefContext&, TypeRefMask& mask) const {
  mask = 0;
  return false;
}

// The pointer is stored before the release store of the flag, so a reader that sees the flag
// through an acquire load also sees the pointer. The separate flag is needed because null is a
// valid answer: it says that the search was done and found no mixins.
const Nodes::IClassWithMixins* ClassRefNode::FindMixinsSource() {
  const auto* found = FastCast<const Nodes::IClassWithMixins>(tableType_.get());
  if (found && !found->MayHaveMixins()) found = nullptr;
  mixinsSource_.store(found, std::memory_order_relaxed);
  mixinsSourceFound_.store(true, std::memory_order_release);
  return found;
}

namespace {
// The slot a hash starts probing at: the hash's high bits after a
// multiplication spread names that differ in few letters.
inline uint32_t HomeSlot(uint32_t hash, uint32_t capacity) { return (hash * 0x9E3779B1u) >> (32 - std::countr_zero(capacity)); }
}  // namespace

// Probes linearly from the home slot until the key or an empty slot turns up. A stored hash of 0
// means empty, so StoredHash must not yield 0 for a real key. The returned pointer holds only
// until the next UpdateCache, which may move the entries.
const ClassRefNode::CacheValue* ClassRefNode::LookupCache(const CacheKeyRef& key) const {
  // Also covers the time before the first insertion, when there is no block and the capacity is 0.
  if (cacheCount_ == 0) return nullptr;
  const uint32_t hash = StoredHash(static_cast<uint32_t>(CacheKeyHash()(key)));
  const uint32_t* hashes = CacheHashes();
  const uint32_t mask = cacheCapacity_ - 1;
  // The capacity is a power of two, which both the mask and HomeSlot need: at capacity 8 the hash
  // is shifted right by 29, leaving a slot from 0 to 7, and slot 7 is followed by slot 0.
  for (uint32_t i = HomeSlot(hash, cacheCapacity_);; i = (i + 1) & mask) {
    if (hashes[i] == 0) return nullptr;
    if (hashes[i] == hash && CacheKeyEqual()(key, CacheEntryAt(i).Key)) return &CacheEntryAt(i).Value;
  }
}

void ClassRefNode::UpdateCache(CacheKey key, CacheValue value) {
  // At most three quarters full, so that a probe ends soon at an empty slot.
  if ((cacheCount_ + 1) * 4 > cacheCapacity_ * 3) {
    // A class's look-ups mostly number tens: few steps of growth to get there.
    const uint32_t capacity = cacheCapacity_ == 0 ? 8 : cacheCapacity_ < 256 ? cacheCapacity_ * 4 : cacheCapacity_ * 2;
    // One allocation holds the hashes and, from EntriesOffset on, the entries. The hashes are
    // zeroed, while an entry's memory stays unconstructed until its slot is filled.
    void* block = ::operator new(EntriesOffset(capacity) + capacity * sizeof(CacheEntry));
    auto* hashes = static_cast<uint32_t*>(block);
    std::fill_n(hashes, capacity, 0u);
    auto* entries = reinterpret_cast<CacheEntry*>(static_cast<unsigned char*>(block) + EntriesOffset(capacity));
    if (cacheBlock_) {
      const uint32_t* oldHashes = CacheHashes();
      for (uint32_t i = 0; i < cacheCapacity_; ++i) {
        if (oldHashes[i] == 0) continue;
        // Old keys are known to be distinct, so moving them needs the stored hash and a free slot
        // but no comparison of keys.
        uint32_t j = HomeSlot(oldHashes[i], capacity);
        while (hashes[j] != 0) j = (j + 1) & (capacity - 1);
        CacheEntry& old = CacheEntryAt(i);
        new (entries + j) CacheEntry(std::move(old));
        old.~CacheEntry();
        hashes[j] = oldHashes[i];
      }
      ::operator delete(cacheBlock_);
    }
    cacheBlock_ = block;
    cacheCapacity_ = capacity;
  }
  const uint32_t hash = StoredHash(static_cast<uint32_t>(CacheKeyHash()(key)));
  uint32_t* hashes = CacheHashes();
  const uint32_t mask = cacheCapacity_ - 1;
  for (uint32_t i = HomeSlot(hash, cacheCapacity_);; i = (i + 1) & mask) {
    if (hashes[i] != 0) {
      // An equal key keeps its slot and gets the new value, and the count stays as it was.
      if (hashes[i] != hash || !CacheKeyEqual()(key, CacheEntryAt(i).Key)) continue;
      CacheEntryAt(i).Value = std::move(value);
      return;
    }
    // The entry is built before its hash is set, because a hash other than 0 tells look-ups and
    // the destructor that an entry exists there.
    new (CacheEntries() + i) CacheEntry{std::move(key), std::move(value)};
    hashes[i] = hash;
    ++cacheCount_;
    return;
  }
}

// Searches breadth-first for a constructor and returns the first one found by its special name. A
// method named after its class is kept as a fallback and returned only if the search ends without
// the special one, so a base class's real constructor wins over an old-style one nearer by.
MemberValue<ITableFunction> ClassRefNode::ResolveConstructor(ClassRefGraph& graph) {
  // Constructors named after their class were removed in PHP 8.0; they count
  // only where the tables say the project targets an older version.
  bool oldStyleConstructors = false;
  if (auto* environment = FastCast<const Analysis::Tables::IHasPhpEnvironment>(graph.Tables().get())) {
    const auto id = environment->PhpEnvironmentId();
    // A missing environment or a major version of 0 leaves old-style constructors off.
    oldStyleConstructors = id && id->Version.Major > 0 && id->Version.Major < 8;
  }
  std::unique_ptr<ClassRefGraph::NodeQueue> queue = ClassRefGraph::QueuePool().Allocate();
  Utilities::ObjectPoolScope<ClassRefGraph::NodeQueue> scope(std::move(queue), ClassRefGraph::QueuePool());
  scope->push_back(this);
  MemberValue<ITableFunction> fallback;
  // No visit marks are used here; the limit of 16 nodes is what ends a cyclic chain of base
  // classes.
  for (int32_t taken = 0; taken < 16 && !scope->empty(); ++taken) {
    ClassRefNode* node = scope->front();
    scope->pop_front();
    // An unresolved class ends the whole search, even with other nodes still queued; a fallback
    // found earlier is still returned.
    if (!node->TableType()) break;
    if (auto constructor = node->TableType()->GetMethod(Syntax::Name::SpecialMethodNames::Construct(), nullptr))
      return {std::move(constructor), node};
    // The nearest candidate is kept. A class inside a namespace does not qualify, nor does a
    // static method.
    if (oldStyleConstructors && !fallback.Member && node->Name().IsSimpleName()) {
      auto named = node->TableType()->GetMethod(node->Name().Name(), nullptr);
      auto* member = FastCast<const ITableTypeMember>(named.get());
      if (member && (static_cast<uint16_t>(member->MemberAttributes()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) == 0)
        fallback = {std::move(named), node};
    }
    for (ClassRefNode* base : node->BaseTypes())
      if (!base->IsInterface() && base != graph.Root()) scope->push_back(base);
  }
  return fallback;
}

// Answers from the cache where it can. Failed look-ups are stored as well, with a null member, so
// a missing method is searched for once per kind.
MemberValue<ITableFunction> ClassRefNode::GetMethod(const Syntax::Name& name, bool searchSubTypes, ClassRefGraph& graph,
                                                    std::optional<bool> callFlag) {
  // The kind is the part of the cache key that separates different questions about one name. A
  // plain look-up has 3; one that includes subtypes with a call flag of false has 3 | 4 | 16 = 23.
  // ResolveMethod acts on bit 4 alone; the call flag bits merely keep entries apart. A trait gets
  // bit 4 in any case.
  int32_t kind = 3;
  if (searchSubTypes || IsTrait()) kind |= 4;
  if (callFlag) kind |= *callFlag ? 8 : 16;
  if (const CacheValue* hit = LookupCache(CacheKeyRef{&name, -1, kind}))
    return {std::static_pointer_cast<const ITableFunction>(hit->Member), hit->DeclaringNode};
  MemberValue<ITableFunction> found = ResolveMethod(name, kind, graph, graph.NextGeneration(), 16);
  UpdateCache(CacheKey{name, -1, kind}, CacheValue{found.Member, found.DeclaringNode});
  return found;
}

// Tries the node and its bases in walk order, with the mixins of a class searched right after the
// class itself and before the bases beyond it. Subtypes come last. The recursive calls share one
// generation, so no class is searched twice in a query, and depth limits how far mixins and
// subtypes can lead.
MemberValue<ITableFunction> ClassRefNode::ResolveMethod(const Syntax::Name& name, int32_t flags, ClassRefGraph& graph,
                                                        int32_t generation, int32_t depth) {
  // The enumerator stamps its start without testing it, so a node reached earlier in this query
  // has to be turned away here.
  if (VisitMark == generation || Definition()->VisitMark == generation) return {};
  Mark(this, generation);
  std::optional<PooledList<MixinClassRefNode>> mixins;
  for (ClassRefGraph::BaseTypesEnumerator walk(this, generation); walk.Current(); walk.MoveNext()) {
    ClassRefNode* reached = walk.Current();
    const TableTypePtr& type = reached->TableType();
    if (!type) continue;
    if (auto method = type->GetMethod(name, nullptr)) return {std::move(method), reached};
    const Nodes::IClassWithMixins* withMixins = depth > 0 ? reached->MixinsSource() : nullptr;
    if (withMixins) {
      if (!mixins) mixins.emplace();
      const size_t before = (*mixins)->size();
      withMixins->CollectMixins(**mixins, graph, reached, this);
      // The list collects the mixins of the whole walk; starting at the old size searches just
      // those this class added.
      for (size_t i = before; i < (*mixins)->size(); ++i) {
        auto result = (**mixins)[i].ClassRefNode->ResolveMethod(name, flags, graph, generation, depth - 1);
        if (result.HasValue()) return result;
      }
    }
  }
  // For a trait the subtypes are the classes using it, since a method called on $this in a trait
  // may be declared there. At depth 0 neither subtypes nor mixins are followed.
  if ((flags & 4) != 0 && depth > 0) {
    std::vector<TableTypePtr> subTypes;
    if (IsTrait())
      subTypes = GetTraitUsers(graph);
    else {
      auto span = GetSubTypes(graph);
      subTypes.assign(span.begin(), span.end());
    }
    for (const auto& subType : subTypes) {
      auto result = graph.GetNodeForTableType(subType)->ResolveMethod(name, flags, graph, generation, depth - 1);
      if (result.HasValue()) return result;
    }
  }
  return {};
}

// Kind 1 cannot collide with a method of the same name, because method kinds have both low bits
// set.
MemberValue<ITableConstant> ClassRefNode::GetConstant(const Syntax::Name& name, ClassRefGraph& graph) {
  if (const CacheValue* hit = LookupCache(CacheKeyRef{&name, -1, 1}))
    return {std::static_pointer_cast<const ITableConstant>(hit->Member), hit->DeclaringNode};
  MemberValue<ITableConstant> found = ResolveConstant(name, graph);
  UpdateCache(CacheKey{name, -1, 1}, CacheValue{found.Member, found.DeclaringNode});
  return found;
}

// The class's own constants are tried before a generation is drawn or any base is resolved, so the
// common case needs no walk.
MemberValue<ITableConstant> ClassRefNode::ResolveConstant(const Syntax::Name& name, ClassRefGraph& graph) {
  if (tableType_)
    if (auto constant = tableType_->GetConstant(name)) return {std::move(constant), this};
  const int32_t generation = graph.NextGeneration();
  Mark(this, generation);
  {
    ClassRefGraph::BaseTypesEnumerator walk(this, generation);
    // The start excluded: the walk begins with the bases.
    for (walk.MoveNext(); walk.Current(); walk.MoveNext()) {
      ClassRefNode* reached = walk.Current();
      if (!reached->TableType()) continue;
      if (auto constant = reached->TableType()->GetConstant(name)) return {std::move(constant), reached};
    }
  }
  // Tried last, so a constant found in the tables takes precedence. It matches in any letter case
  // and is reported as belonging to this node, with its name as the value.
  if (Syntax::EqualsIgnoreCase(name.Value(), u"class")) return {std::make_shared<const PseudoClassConst>(name_), this};
  return {};
}

// Walks the class with its whole inheritance first and the mixins afterwards, whereas
// ResolveMethod tries a class's mixins before going on to its bases. Only the first walk adds
// mixins, so mixins of mixins are not followed. At most 16 starting points are tried.
MemberValue<ITableVar> ClassRefNode::ResolveField(const Syntax::Name& name, ClassRefGraph& graph) {
  const int32_t generation = graph.NextGeneration();
  PooledList<MixinClassRefNode> list;
  list->emplace_back(this, 0);
  for (size_t i = 0; i < list->size() && i < 16; ++i) {
    // The pointer is copied out because CollectMixins appends to the list during the walk and may
    // move its storage.
    ClassRefNode* start = (*list)[i].ClassRefNode;
    if (!start->TableType() || start->VisitMark == generation || start->Definition()->VisitMark == generation) continue;
    Mark(start, generation);
    for (ClassRefGraph::BaseTypesEnumerator walk(start, generation); walk.Current(); walk.MoveNext()) {
      ClassRefNode* reached = walk.Current();
      const TableTypePtr& type = reached->TableType();
      if (!type) continue;
      if (auto field = type->GetField(name)) return {std::move(field), reached};
      if (i == 0)
        if (auto* withMixins = reached->MixinsSource()) withMixins->CollectMixins(*list, graph, reached, this);
    }
  }
  return {};
}

// ---------------------------------------------------------------- bound nodes

BoundClassRefNode::BoundClassRefNode(ClassRefNode& definition, ClassRefGraph* graph, std::shared_ptr<TypeRefContext> context,
                                     std::vector<TypeRefMask> typeArguments)
    : ClassRefNode(BoundTag{}, definition),
      graph_(graph),
      typeArguments_(std::move(typeArguments)),
      context_(std::move(context)) {
  // Tests the members and not the parameters, as the context parameter has been moved from by now.
  if (!graph_) throw Platform::ArgumentNullException("graph");
  if (!context_) throw Platform::ArgumentNullException("ctx");
}

BoundClassRefNode::~BoundClassRefNode() { delete resolved_.load(std::memory_order_acquire); }

// Bases are created with this node as owner, so that its type arguments can pass on to generic
// bases. The list is made on first request and published like the subtypes: a thread that loses
// the race drops its own copy. A class without a table type takes its definition's bases.
std::span<ClassRefNode* const> BoundClassRefNode::BaseTypes() {
  if (auto* resolved = resolved_.load(std::memory_order_acquire)) return *resolved;
  auto* made = new std::vector<ClassRefNode*>();
  if (!TableType()) {
    auto bases = Definition()->BaseTypes();
    made->assign(bases.begin(), bases.end());
  } else {
    std::unordered_set<ClassRefNode*> seen;
    ForEachDeclaration(TableType(), [&](const TableTypePtr& declaration) {
      std::shared_ptr<TypeRefContext> context;
      ForEachBaseName(*declaration, [&](const QualifiedNameSpec& baseName) {
        // The test comes before the insertion, so the list can reach 65 bases and further names
        // are ignored.
        if (made->size() > 64) return;
        ClassRefNode* base = ClassRefGraphExtensions::Create(*graph_, *declaration, context, baseName, this, this);
        // The class itself and repeated bases are dropped by definition; of two bindings of the
        // same base, the first one stays.
        if (!base || base->Definition() == Definition() || !seen.insert(base->Definition()).second) return;
        made->push_back(base);
      });
    });
    // With nothing resolved, the root stands in, as it does for unbound nodes.
    if (made->empty()) {
      auto defaults = graph_->DefaultBaseTypes();
      made->assign(defaults.begin(), defaults.end());
    }
  }
  std::vector<ClassRefNode*>* expected = nullptr;
  if (resolved_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *expected;
}

// Arguments given by the caller take precedence over the bound ones. Otherwise the mask is built
// in this node's own context and translated into the caller's, unless both are the same object.
TypeRefMask BoundClassRefNode::GetTypeRefMask(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const {
  if (typeArguments_.empty() || !typeArguments.empty()) return ClassRefNode::GetTypeRefMask(context, typeArguments);
  const TypeRefMask own = MaskOfName(*context_, typeArguments_, this, nullptr);
  if (context_.get() == &context) return own;
  return context.AddToContext(*context_, own, 0);
}

// Finds an argument by the position of its template parameter. Plain type aliases take up no
// position: for the declared list T, plain alias A, U and the arguments int, string, the name U
// has position 1 and yields string. A parameter beyond the given arguments returns false with a
// mask of 0.
bool BoundClassRefNode::TryBindTemplateType(const Syntax::Name& name, TypeRefContext& context, TypeRefMask& mask) const {
  mask = 0;
  if (!TableType() || typeArguments_.empty()) return false;
  size_t position = 0;
  for (const auto& alias : TableType()->TypeArguments()) {
    if (IsPlainTypeAlias(*alias)) continue;
    if (alias->Name().Equals(name)) {
      if (position >= typeArguments_.size()) return false;
      mask = context_.get() == &context ? typeArguments_[position] : context.AddToContext(*context_, typeArguments_[position], 0);
      return true;
    }
    ++position;
  }
  return false;
}

// ---------------------------------------------------------------- the graph

Utilities::ObjectPool<ClassRefGraph::NodeQueue>& ClassRefGraph::QueuePool() {
  static Platform::NoDestructor<Utilities::ObjectPool<NodeQueue>> pool([] { return std::make_unique<NodeQueue>(); },
                                                                       Utilities::ObjectPool<NodeQueue>::DefaultSize(),
                                                                       [](NodeQueue& queue) { queue.clear(); });
  return pool.Get();
}

ClassRefGraph::BaseTypesEnumerator::BaseTypesEnumerator(ClassRefNode* start, int32_t generation) : generation_(generation) {
  // Callers that must not start at a node reached before test its mark themselves.
  if (start) {
    Mark(start, generation);
    current_ = start;
  }
}

// A walk may be abandoned halfway, so the queue goes back here and not when it runs empty.
ClassRefGraph::BaseTypesEnumerator::~BaseTypesEnumerator() {
  if (pending_) QueuePool().Free(std::move(pending_));
}

// Steps breadth-first. Bases are read when leaving a node, not on arrival, so a search that
// succeeds early does not make a bound node resolve its bases. Once the walk is over, further
// calls return false.
bool ClassRefGraph::BaseTypesEnumerator::MoveNext() {
  if (!current_) return false;
  auto bases = current_->BaseTypes();
  // The root has an empty name and is not a class, so the walk passes over it; it shows up only if
  // it was the start.
  auto isRoot = [](ClassRefNode* node) { return node->Name().Name().IsEmpty() && node->Name().IsSimpleName(); };
  // A plain chain such as C, B, A goes from node to node without taking a queue from the pool.
  if (bases.size() == 1 && (!pending_ || pending_->empty())) {
    ClassRefNode* base = bases[0];
    if (!Visited(base, generation_) && !isRoot(base)) {
      Mark(base, generation_);
      current_ = base;
      return true;
    }
  } else {
    for (ClassRefNode* base : bases) {
      if (Visited(base, generation_) || isRoot(base)) continue;
      if (!pending_) pending_ = QueuePool().Allocate();
      pending_->push_back(base);
    }
    while (pending_ && !pending_->empty()) {
      ClassRefNode* next = pending_->front();
      pending_->pop_front();
      if (Visited(next, generation_)) continue;
      Mark(next, generation_);
      current_ = next;
      return true;
    }
  }
  current_ = nullptr;
  return false;
}

// Sets up the root, a nameless node without a table type, which becomes the base of classes that
// have no other. It is registered under the empty name, so a look-up of that name finds it and
// does not ask the tables.
ClassRefGraph::ClassRefGraph(std::shared_ptr<const ITables> tables) : tables_(std::move(tables)) {
  if (!tables_) throw Platform::ArgumentNullException("tables");
  root_ = Own(std::make_unique<ClassRefNode>(Syntax::QualifiedName(), nullptr));
  SetNode(root_->Name(), root_);
  defaultBaseTypes_.push_back(root_);
}

ClassRefGraph::~ClassRefGraph() = default;

// Tables that keep a graph share it with every caller. For others a new graph is made on each
// call, so nodes from two calls must not be mixed or compared by pointer.
std::shared_ptr<ClassRefGraph> ClassRefGraph::Get(const std::shared_ptr<const ITables>& tables) {
  if (auto* keeper = FastCast<const IHasClassRefGraph>(tables.get()))
    if (auto graph = keeper->Graph()) return graph;
  return std::make_shared<ClassRefGraph>(tables);
}

std::shared_ptr<ClassRefGraph> ClassRefGraph::Get(const PHP::Nodes::Project::IProject& project) { return Get(project.Tables()); }

// Tables without an inheritance index give an empty one, so subtype searches find nothing instead
// of failing.
const Analysis::Tables::ITypeInheritanceGraph& ClassRefGraph::SubTypes() const {
  if (auto* index = FastCast<const Analysis::Tables::ITypeInheritanceGraph>(tables_.get())) return *index;
  return Analysis::Tables::EmptyTypeInheritanceGraph::Instance();
}

// The list holds pointers to the nodes, so its growth does not move a node and earlier raw
// pointers stay valid.
ClassRefNode* ClassRefGraph::Own(std::unique_ptr<ClassRefNode> node) {
  owned_.push_back(std::move(node));
  return owned_.back().get();
}

// Looks without creating: null means that no node was asked for under this name yet, not that the
// class is unknown. The table is kept at most half full, so the probe reaches an empty slot.
ClassRefNode* ClassRefGraph::FindNode(const Syntax::QualifiedName& name) const {
  if (nodeCount_ == 0) return nullptr;
  const auto hash = static_cast<uint32_t>(name.GetHashCode());
  const uint32_t mask = nodeCapacity_ - 1;
  for (uint32_t i = HomeSlot(hash, nodeCapacity_);; i = (i + 1) & mask) {
    const NodeSlot& slot = nodeSlots_[i];
    if (!slot.Node) return nullptr;
    if (slot.Hash == hash && slot.Name.Equals(name)) return slot.Node;
  }
}

void ClassRefGraph::SetNode(const Syntax::QualifiedName& name, ClassRefNode* node) {
  // From 64 slots on, the table doubles when it would pass half full: 32 names fit in 64 slots and
  // the 33rd makes it 128.
  if ((nodeCount_ + 1) * 2 > nodeCapacity_) {
    const uint32_t capacity = nodeCapacity_ == 0 ? 64 : nodeCapacity_ * 2;
    std::unique_ptr<NodeSlot[]> slots(new NodeSlot[capacity]);
    for (uint32_t i = 0; i < nodeCapacity_; ++i) {
      NodeSlot& old = nodeSlots_[i];
      if (!old.Node) continue;
      uint32_t j = HomeSlot(old.Hash, capacity);
      while (slots[j].Node) j = (j + 1) & (capacity - 1);
      slots[j] = std::move(old);
    }
    nodeSlots_ = std::move(slots);
    nodeCapacity_ = capacity;
  }
  const auto hash = static_cast<uint32_t>(name.GetHashCode());
  const uint32_t mask = nodeCapacity_ - 1;
  for (uint32_t i = HomeSlot(hash, nodeCapacity_);; i = (i + 1) & mask) {
    NodeSlot& slot = nodeSlots_[i];
    if (slot.Node) {
      if (slot.Hash != hash || !slot.Name.Equals(name)) continue;
      // An existing name is pointed at the new node. AddNodeInternal relies on this to replace its
      // placeholder.
      slot.Node = node;
      return;
    }
    slot = NodeSlot{hash, node, name};
    ++nodeCount_;
    return;
  }
}

// Creates the node on a miss and does not return null: a class the tables lack gets a node without
// a table type, which also keeps the tables from being asked again.
ClassRefNode* ClassRefGraph::GetNode(const Syntax::QualifiedName& name) {
  if (ClassRefNode* node = FindNode(name)) return node;
  return AddNodeInternal(name, tables_->GetClass(name));
}

// The missing table type is what marks the class as unknown. The node is owned by the graph but
// not yet findable; the caller registers it.
ClassRefNode* ClassRefGraph::CreateUnknownNode(const Syntax::QualifiedName& name) {
  ClassRefNode* node = Own(std::make_unique<ClassRefNode>(name, nullptr));
  node->SetBaseTypes(defaultBaseTypes_);
  return node;
}

// Handles three outcomes of the table look-up: a type with the requested name, a type known under
// another name, and no type. The name is registered before other nodes are resolved, since
// resolving may ask for it again.
ClassRefNode* ClassRefGraph::AddNodeInternal(const Syntax::QualifiedName& name, const TableTypePtr& type) {
  if (type && type->QualifiedName().Equals(name)) {
    ClassRefNode* node = Own(std::make_unique<ClassRefNode>(name, type));
    // Entered before its bases are resolved: a cyclic declaration finds it.
    SetNode(name, node);
    InitNode(*node, type);
    return node;
  }
  if (type) {
    // The tables answered with a type of a different name, so this name acts as an alias. The
    // placeholder stops a look-up of the same name from recursing, and is then replaced by the
    // type's own node. It stays owned by the graph, so pointers taken in between remain valid.
    SetNode(name, CreateUnknownNode(name));
    ClassRefNode* node = GetNodeForTableType(type);
    SetNode(name, node);
    return node;
  }
  ClassRefNode* node = CreateUnknownNode(name);
  SetNode(name, node);
  return node;
}

// When called while the work list is being processed, this only queues the node, which then
// returns to its caller with its bases not yet set.
void ClassRefGraph::InitNode(ClassRefNode& node, const TableTypePtr& type) {
  if (!type) {
    node.SetBaseTypes(defaultBaseTypes_);
    return;
  }
  pendingInits_.emplace_back(&node, type);
  DrainPendingInits();
}

void ClassRefGraph::DrainPendingInits() {
  // Nodes made while resolving bases wait in the list; only the outermost call
  // works it off, so a chain of any length is resolved in one loop.
  if (draining_) return;
  draining_ = true;
  // Clears the flag even if resolving throws; if it stayed set, no later node would get its bases.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{draining_};
  while (!pendingInits_.empty()) {
    // The item is taken out before it is worked on, because resolving it may append to the list
    // and move its storage.
    auto [node, type] = std::move(pendingInits_.back());
    pendingInits_.pop_back();
    const int32_t generation = NextGeneration();
    // Stamping the node itself makes a class that names itself as its base drop out of its own
    // list.
    node->VisitMark = generation;
    PooledList<ClassRefNode*> list;
    // The parts of a merged class fill one list under one generation, so a base declared in
    // several parts is entered once.
    ForEachDeclaration(type, [&](const TableTypePtr& declaration) { ResolveBaseTypes(*list, declaration, *node, generation); });
    if (list->empty())
      node->SetBaseTypes(defaultBaseTypes_);
    else
      node->SetBaseTypes(std::vector<ClassRefNode*>(list->begin(), list->end()));
  }
}

void ClassRefGraph::ResolveBaseTypes(std::vector<ClassRefNode*>& list, const TableTypePtr& type, ClassRefNode& node, int32_t generation) {
  std::shared_ptr<TypeRefContext> context;
  ForEachBaseName(*type, [&](const QualifiedNameSpec& baseName) {
    ClassRefNode* base = ClassRefGraphExtensions::Create(*this, *type, context, baseName, &node, &node);
    if (!base) return;
    ClassRefNode* definition = base->Definition();
    // Compared by definition, so of two bindings of the same base the first is kept.
    if (definition->VisitMark == generation) return;
    definition->VisitMark = generation;
    if (auto* bound = FastCast<BoundClassRefNode>(base)) {
      const auto& arguments = bound->BoundTypeArguments();
      std::vector<TypeRefMask> replaced;
      // Template parameters among the arguments are replaced by their constraints. If that leaves
      // nothing but any-type arguments, the binding says nothing and the plain definition is used
      // instead.
      bool allMixed = !arguments.empty();
      for (size_t i = 0; i < arguments.size(); ++i) {
        const TypeRefMask next = bound->BoundContext()->ReplaceTypeArgumentsConstraints(arguments[i], false);
        // The arguments are copied at the first change only. With the arguments int, T and T
        // becoming Foo, step 0 copies nothing, step 1 copies both and overwrites the second, and
        // the base is bound anew to int, Foo.
        if (next != arguments[i] && replaced.empty()) replaced.assign(arguments.begin(), arguments.end());
        if (!replaced.empty()) replaced[i] = next;
        if (!next.IsAnyType()) allMixed = false;
      }
      if (allMixed)
        base = definition;
      else if (!replaced.empty())
        base = definition->Bind(*this, bound->BoundContext(), replaced);
    }
    list.push_back(base);
  });
}

// The node registered by name serves if it holds this very type object. Another declaration of the
// same name gets a node of its own, found by the address of its type, while the name keeps leading
// to the first.
ClassRefNode* ClassRefGraph::GetNodeForTableType(const TableTypePtr& type) {
  if (!type) throw Platform::ArgumentNullException("type", "Object reference not set to an instance of an object.");
  const Syntax::QualifiedName name = type->QualifiedName();
  ClassRefNode* named = GetNode(name);
  if (named->TableType() == type) return named;
  auto it = nodesByTableType_.find(type.get());
  if (it != nodesByTableType_.end()) return it->second;
  ClassRefNode* node = Own(std::make_unique<ClassRefNode>(name, type));
  // Registered before its bases are resolved, so that a cycle finds this node. The address stays a
  // valid key because the node shares ownership of the type.
  nodesByTableType_.emplace(type.get(), node);
  InitNode(*node, type);
  return node;
}

// Equal names are assignable even if no such class exists, and an empty name on either side is not
// assignable at all.
bool ClassRefGraph::IsAssignableFrom(const Syntax::QualifiedName& target, const Syntax::QualifiedName& source) {
  if (target.Name().IsEmpty() || source.Name().IsEmpty()) return false;
  if (target.Equals(source)) return true;
  return IsAssignableFrom(target, GetNode(source));
}

bool ClassRefGraph::IsAssignableFrom(const Syntax::QualifiedName& target, ClassRefNode* source) {
  if (!source) return false;
  if (source->Name().Equals(target)) return true;
  // The target's name is taken from its node, so an alias is compared under the name of the class
  // it leads to. The walk includes the source itself, which matters for the same reason.
  const Syntax::QualifiedName targetName = GetNode(target)->Name();
  for (BaseTypesEnumerator walk(source, NextGeneration()); walk.Current(); walk.MoveNext())
    if (walk.Current()->Name().Equals(targetName)) return true;
  return false;
}

// Stamps the node and everything it inherits from, so that IsColored can then test targets by
// their mark. The flag speaks of bases reached newly by this call and not of the node itself; a
// base already stamped in this generation was judged by the call that reached it, so callers must
// combine the answers.
void ClassRefGraph::ColorizeBaseTypes(ClassRefNode* node, int32_t generation, bool& hasUnknownBase) {
  hasUnknownBase = false;
  ClassRefNode* definition = node->Definition();
  // Read before stamping, as node and definition may be the same object. If another binding was
  // reached before, this node just gets its stamp and the bases are not walked again.
  const bool reached = definition->VisitMark == generation;
  node->VisitMark = generation;
  if (reached) return;
  BaseTypesEnumerator walk(node, generation);
  while (walk.MoveNext())
    if (!walk.Current()->TableType()) hasUnknownBase = true;
}

bool ClassRefGraph::IsColored(const TypeRefContext& context, TypeRefMask mask, int32_t generation) {
  uint64_t bits = mask.Mask() & TypeRefMask::TypeSlotsMask;
  while (bits) {
    // Each set bit is the index of an entry in the context: the bits 1010 visit index 1 and then
    // index 3, the lowest set bit being cleared at each step. An index beyond the entries means
    // that the mask belongs to another context.
    const int32_t index = __builtin_ctzll(bits);
    bits &= bits - 1;
    if (index >= context.Count()) throw Platform::ArgumentOutOfRangeException("index");
    ClassRefNode* node = GetNode(context.Entry(index)->QualifiedName());
    if (node->VisitMark == generation || node->Definition()->VisitMark == generation) return true;
    // A trait is no base type of the classes using it, so it counts as reached when one of its
    // users was.
    if (node->IsTrait())
      for (const auto& user : SubTypes().GetTraitUsers(node->Name()))
        if (GetNode(user->QualifiedName())->VisitMark == generation) return true;
  }
  return false;
}

// Answers whether some source type fits some target type; one matching pair is enough, so sources
// A|B fit a base of B even if A is unrelated. An empty result means that an unknown class was
// involved and no match was found, which leaves the question open. Sources without any class type
// give false.
std::optional<bool> ClassRefGraph::IsAssignableFrom(const TypeRefContext& targetContext, TypeRefMask targets,
                                                    const TypeRefContext& sourceContext, TypeRefMask sources, bool includeSubTypes) {
  const uint64_t sourceBits = sources.Mask() & TypeRefMask::TypeSlotsMask;
  if (sourceBits == 0) return false;
  const int32_t generation = NextGeneration();
  bool uncertain = false;
  auto forEachSource = [&](auto&& action) {
    for (uint64_t bits = sourceBits; bits; bits &= bits - 1) {
      const int32_t index = __builtin_ctzll(bits);
      if (index >= sourceContext.Count()) throw Platform::ArgumentOutOfRangeException("index");
      action(GetNode(sourceContext.Entry(index)->QualifiedName()));
    }
  };
  forEachSource([&](ClassRefNode* node) {
    if (node->VisitMark == generation) return;
    bool unknownBase = false;
    ColorizeBaseTypes(node, generation, unknownBase);
    if (unknownBase || !node->TableType()) uncertain = true;
  });
  if (IsColored(targetContext, targets, generation)) return true;
  if (includeSubTypes) {
    int32_t colored = 0;
    forEachSource([&](ClassRefNode* node) {
      std::vector<TableTypePtr> subTypes;
      if (node->IsTrait())
        subTypes = SubTypes().GetTraitUsers(node->Name());
      else {
        auto span = node->GetSubTypes(*this);
        subTypes.assign(span.begin(), span.end());
      }
      for (const auto& subType : subTypes) {
        ClassRefNode* subNode = GetNode(subType->QualifiedName());
        if (subNode->VisitMark == generation) continue;
        // An unknown base of a subtype is not carried over into the uncertain result.
        bool unknownBase = false;
        ColorizeBaseTypes(subNode, generation, unknownBase);
        ++colored;
      }
    });
    // The second test is worthwhile only if subtypes added new stamps.
    if (colored > 0 && IsColored(targetContext, targets, generation)) return true;
  }
  if (uncertain) return std::nullopt;
  return false;
}

// Follows the chain of base classes and leaves interfaces out, so it is false for interfaces on
// either side, and for a type compared with itself.
bool ClassRefGraph::IsSubclassOf(const Syntax::QualifiedName& type, const Syntax::QualifiedName& baseType) {
  if (type.Name().IsEmpty() || baseType.Name().IsEmpty() || type.Equals(baseType)) return false;
  ClassRefNode* node = GetNode(type);
  if (!node->TableType() || node->IsInterface()) return false;
  // Looked up without creating a node; if there is none, the loop compares names instead.
  ClassRefNode* baseNode = FindNode(baseType);
  if (baseNode && (!baseNode->TableType() || baseNode->IsInterface())) return false;
  const int32_t generation = NextGeneration();
  for (ClassRefNode* at = node; at; at = at->BaseClass()) {
    // Meeting a node again means that the declarations form a cycle, which would otherwise be
    // followed without end.
    if (at->VisitMark == generation) return false;
    // A generic base is reached as a node bound to its arguments.
    if (baseNode ? at->Definition() == baseNode : at->Name().Equals(baseType)) return at != node;
    at->VisitMark = generation;
  }
  return false;
}

// Collects the given nodes with their bases and, if asked, mixins, one entry per definition in the
// order of first reach. Flags from different routes to the same class are combined.
std::vector<MixinClassRefNode> ClassRefGraph::GetAssignableFrom(std::span<ClassRefNode* const> nodes, bool withMixins) {
  PooledList<MixinClassRefNode> pending;
  PooledList<ClassRefNode*> order;
  std::unordered_map<ClassRefNode*, MixinClassRefNode> found;
  for (ClassRefNode* node : nodes) pending->emplace_back(node, 0);
  // Mixins are appended to pending and become further starts, up to 16. The limit of 128 classes
  // is tested between starts, so a single walk can go beyond it.
  for (size_t j = 0; j < pending->size() && j < 16 && order->size() < 128; ++j) {
    // Copied, as CollectMixins may move the list's storage while the entry is still in use.
    const MixinClassRefNode entry = (*pending)[j];
    // A new generation for each start lets it reach classes seen from an earlier one, so that
    // their flags can be merged.
    for (BaseTypesEnumerator walk(entry.ClassRefNode, NextGeneration()); walk.Current(); walk.MoveNext()) {
      ClassRefNode* reached = walk.Current();
      ClassRefNode* definition = reached->Definition();
      auto it = found.find(definition);
      // Bits 4 and 8 decide whether a repeated visit adds anything. An entry found with 4 and
      // reached again with 8 becomes 12; reached again with neither bit, it is passed over, though
      // the walk still continues to its bases.
      const int32_t wanted = entry.Flags & 0xC;
      if (it != found.end() && (it->second.Flags & wanted) == wanted) continue;
      if (it == found.end()) {
        found.emplace(definition, MixinClassRefNode(reached, entry.Flags));
        order->push_back(definition);
      } else {
        it->second = MixinClassRefNode(reached, entry.Flags | it->second.Flags);
      }
      if (withMixins)
        if (auto* mixins = reached->MixinsSource())
          Nodes::ClassWithMixinsExtensions::CollectMixins(*mixins, *pending, *this, reached, entry.ClassRefNode, entry.Flags);
    }
  }
  std::vector<MixinClassRefNode> result;
  result.reserve(order->size());
  // The map has no order of its own; the separate list restores that of discovery.
  for (ClassRefNode* definition : *order) result.push_back(found.at(definition));
  return result;
}

std::vector<MixinClassRefNode> ClassRefGraph::GetAssignableFrom(std::span<const Syntax::QualifiedName> names, bool withMixins) {
  std::vector<ClassRefNode*> nodes;
  nodes.reserve(names.size());
  for (const auto& name : names) nodes.push_back(GetNode(name));
  return GetAssignableFrom(nodes, withMixins);
}

// ---------------------------------------------------------------- extensions

std::u16string TypeNodeWithFlags::ToString() const { return Declaration ? Declaration->QualifiedName().ToString() : std::u16string(); }

// Turns a base name from a declaration into a node, bound to type arguments where they are known.
// A name with a written type specification is parsed, and its first class type is used; if it
// yields none, the plain name is resolved as below. The context is created when first needed and
// handed back, so the caller can share it among the names of one declaration.
ClassRefNode* ClassRefGraphExtensions::Create(ClassRefGraph& graph, const ITableType& declaringType, std::shared_ptr<TypeRefContext>& context,
                                              const QualifiedNameSpec& baseName, ClassRefNode* owner, const ICallSiteContext* callSite) {
  if (!baseName.HasValue()) return nullptr;
  if (baseName.Spec && !baseName.Spec->empty()) {
    std::shared_ptr<const Syntax::NamingContext> naming;
    if (auto* withElement = FastCast<const PHP::Nodes::INodeWithElement>(&declaringType))
      if (FastCast<const Syntax::Ast::TypeDecl>(withElement->Element())) naming = NameUtils::GetNamingContext(withElement->Element());
    if (!context) context = std::make_shared<TypeRefContext>();
    const TypeRefMask mask = TypeRefMaskParser::GetTypeMask(*context, *baseName.Spec, naming.get(), owner, callSite, false);
    const ITypeRef* classType = nullptr;
    for (auto e = context->GetTypes(mask).GetEnumerator(); e.MoveNext();)
      if (e.Current()->IsObject() && !e.Current()->IsPrimitiveType()) {
        classType = e.Current().get();
        break;
      }
    if (classType) {
      const auto arguments = classType->TypeArguments();
      return graph.GetNode(classType->QualifiedName())->Bind(graph, context, std::vector<TypeRefMask>(arguments.begin(), arguments.end()));
    }
  }
  ClassRefNode* node = graph.GetNode(baseName.Name);
  // Without written arguments, only a bound owner has something to pass on to a generic base.
  auto* boundOwner = FastCast<BoundClassRefNode>(owner);
  if (!boundOwner || !node->TableType()) return node;
  const TypeAliasRefs declared = node->TableType()->TypeArguments();
  const int32_t n = PHP::Nodes::TypeRef::TypeAliasRefExtensions::CountTemplateTypes(declared);
  if (n == 0) return node;
  if (!context) context = std::make_shared<TypeRefContext>();
  std::vector<TypeRefMask> arguments;
  arguments.reserve(static_cast<size_t>(n));
  bool anyBound = false;
  for (const auto& alias : declared) {
    if (IsPlainTypeAlias(*alias)) continue;
    TypeRefMask bound = 0;
    // Parameters are first matched by name: an owner bound with T as int gives int to a base that
    // also declares T.
    if (boundOwner->TryBindTemplateType(alias->Name(), *context, bound)) {
      arguments.push_back(bound);
      anyBound = true;
      continue;
    }
    // A parameter the owner does not bind stays a template type, limited by its declared
    // constraint, so that the arguments keep their positions.
    auto parameter = std::make_shared<const TemplateArgumentTypeRef>(alias->Name(), TypeRefMask::AnyType());
    auto* typed = FastCast<const TypeAliasRef::TypeRef>(alias.get());
    const TypeRefMask ofType = parameter->BindOfType(*context, typed ? &typed->TypeText() : nullptr, typed ? typed->NamingContext() : nullptr,
                                                     typed ? typed->Owner() : nullptr, callSite);
    arguments.push_back(context->AddToContextMask(parameter->WithOfType(parameter, ofType)));
  }
  if (anyBound) node = node->Bind(graph, context, arguments);
  // If the owner has exactly as many arguments as the base has parameters, they are taken by
  // position and replace the result of matching by name. An owner bound to int thus binds a base
  // with the single parameter U to int, though the names differ.
  if (boundOwner->BoundTypeArguments().size() == static_cast<size_t>(n))
    node = node->Definition()->Bind(graph, boundOwner->BoundContext(), boundOwner->BoundTypeArguments());
  return node;
}

// Appends to the list without clearing it and returns how many entries were added, which can
// exceed the number of classes because merged ones are split.
int32_t ClassRefGraphExtensions::CollectTypeNodesTree(ClassRefGraph* graph, std::vector<TypeNodeWithFlags>& list,
                                                      std::span<ClassRefNode* const> nodes, bool withMixins) {
  if (!graph) throw Platform::ArgumentNullException("graph");
  const size_t before = list.size();
  for (const auto& entry : graph->GetAssignableFrom(nodes, withMixins)) SplitToList(entry, list);
  return static_cast<int32_t>(list.size() - before);
}

// A merged class contributes one entry for each part that is a declaration node, all with the
// flags of the class; other parts are dropped.
void ClassRefGraphExtensions::SplitToList(const MixinClassRefNode& entry, std::vector<TypeNodeWithFlags>& list) {
  const TableTypePtr& type = entry.ClassRefNode->TableType();
  if (auto node = FastPointerCast<const PHP::Nodes::ITypeNode>(type)) {
    list.push_back({std::move(node), entry.Flags});
    return;
  }
  const MergedClass::Parts_t* parts = nullptr;
  if (MergedClass::IsMerged(type, parts))
    for (const auto& part : *parts)
      if (auto node = FastPointerCast<const PHP::Nodes::ITypeNode>(part)) list.push_back({std::move(node), entry.Flags});
}

// Stops at the first class without a table type and reports it in unknown, which can be the
// starting node itself. On success unknown is null.
bool ClassRefGraphExtensions::AllExists(ClassRefNode* node, ClassRefGraph& graph, ClassRefNode*& unknown) {
  unknown = nullptr;
  for (ClassRefGraph::BaseTypesEnumerator walk(node, graph.NextGeneration()); walk.Current(); walk.MoveNext())
    if (!walk.Current()->TableType()) {
      unknown = walk.Current();
      return false;
    }
  return true;
}

// Collects matching methods from the type itself and its bases. Those of interfaces and traits,
// and aliased ones, are gathered together; a method declared in an ordinary class counts only if
// there are none of these. No match gives an empty optional, whereas an empty type name gives an
// empty list.
std::optional<std::vector<std::shared_ptr<const ITableTypeMember>>> ClassRefGraphExtensions::TryFindPrototypes(
    ClassRefGraph& graph, const Syntax::QualifiedName& typeName, const Syntax::Name& methodName) {
  using MemberPtr = std::shared_ptr<const ITableTypeMember>;
  if (typeName.Name().IsEmpty()) return std::vector<MemberPtr>();
  std::vector<MemberPtr> set;
  auto add = [&](const MemberPtr& member) {
    if (std::find(set.begin(), set.end(), member) == set.end()) set.push_back(member);
  };
  MemberPtr classPrototype;
  for (ClassRefGraph::BaseTypesEnumerator walk(graph.GetNode(typeName), graph.NextGeneration()); walk.Current(); walk.MoveNext()) {
    const TableTypePtr& type = walk.Current()->TableType();
    if (!type) continue;
    MemberPtr member;
    if (!Analysis::Tables::TablesHelpers::TryGetNodeContract<ITableTypeMember>(type->GetMethod(methodName, nullptr), member)) continue;
    if (type->IsInterface() || type->IsTrait()) {
      add(member);
    } else if (auto* aliased = FastCast<const PHP::Nodes::IAliasedNode>(member.get());
               aliased && FastPointerCast<const ITableTypeMember>(aliased->AliasTarget())) {
      add(member);
      // Follows a chain of aliases to its end and stops if it leads back to a member already in
      // the set.
      for (auto next = FastPointerCast<const ITableTypeMember>(aliased->AliasTarget()); next;) {
        add(next);
        auto* again = FastCast<const PHP::Nodes::IAliasedNode>(next.get());
        next = again ? FastPointerCast<const ITableTypeMember>(again->AliasTarget()) : nullptr;
        if (next && std::find(set.begin(), set.end(), next) != set.end()) break;
      }
    } else {
      // Overwritten as the walk goes up, so the declaration reached last is the one returned. A
      // member whose two low attribute bits equal 1 ends the walk, and the bases not yet reached
      // are left out.
      classPrototype = member;
      if ((static_cast<int32_t>(member->MemberAttributes()) & 3) == 1) break;
    }
  }
  if (!set.empty()) return set;
  if (classPrototype) return std::vector<MemberPtr>{classPrototype};
  return std::nullopt;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
