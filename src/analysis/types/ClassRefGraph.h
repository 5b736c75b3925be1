#pragma once
// The inheritance graph of the classes, interfaces, traits and enums that one set
// of symbol tables declares, and the class nodes on it with their member lookup.
//
// A graph maps every class name anybody asks about to one node, made on first
// use from what the tables answer (an unknown node when they know nothing), with
// its base types resolved at once. Walks take a fresh visit generation and mark
// the nodes they reach, so cyclic declarations end them and nothing needs
// clearing. A graph and its nodes belong to one thread (ClassRefGraph::Get hands
// them out); the graph owns every node it makes, bound nodes included, and nodes
// refer to each other by plain pointers that live as long as the graph.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeContexts.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class FunctionCallContext;
}
namespace Quillon::PHP::Nodes::Project {
class IProject;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

using PHP::Nodes::Tables::ITables;
using PHP::Nodes::Tables::ITableConstant;
using PHP::Nodes::Tables::ITableFunction;
using PHP::Nodes::Tables::ITableType;
using PHP::Nodes::Tables::ITableTypeMember;
using PHP::Nodes::Tables::ITableVar;
using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::ICallSiteContext2;
using PHP::Nodes::TypeRef::ITypeContext;
using PHP::Nodes::TypeRef::QualifiedNameSpec;
using PHP::Nodes::TypeRef::TypeAliasRefs;
using TableTypePtr = std::shared_ptr<const ITableType>;

class ClassRefGraph;
class BoundClassRefNode;

// A type alias of a declaration, as opposed to one of its template parameters.
inline bool IsPlainTypeAlias(const PHP::Nodes::TypeRef::TypeAliasRef& alias) {
  auto* typed = FastCast<const PHP::Nodes::TypeRef::TypeAliasRef::TypeRef>(&alias);
  return typed && !typed->IsTemplate();
}

// A member found by a lookup and the node in whose table it was found; both
// null when nothing was found.
template <class T>
struct MemberValue {
  std::shared_ptr<const T> Member;
  ClassRefNode* DeclaringNode = nullptr;
  bool HasValue() const { return Member != nullptr; }
};

class ClassRefNode : public virtual ITableType, public virtual ICallSiteContext2 {
 public:
  // The member cache's key: constants have kind 1, methods 3 plus the flags of GetMethod.
  // The name keeps its text and its hash (ignoring case), so neither a hit
  // nor the key of a miss builds a string.
  struct CacheKey {
    Syntax::Name NameText;
    int32_t Extra = -1;
    int32_t Kind = 0;
    bool operator==(const CacheKey& other) const;
  };
  // A key over a name the caller holds, for look-ups.
  struct CacheKeyRef {
    const Syntax::Name* NameText;
    int32_t Extra = -1;
    int32_t Kind = 0;
  };
  struct CacheKeyHash {
    using is_transparent = void;
    size_t operator()(const CacheKey& key) const { return Hash(key.NameText, key.Extra, key.Kind); }
    size_t operator()(const CacheKeyRef& key) const { return Hash(*key.NameText, key.Extra, key.Kind); }
    static size_t Hash(const Syntax::Name& name, int32_t extra, int32_t kind) {
      return static_cast<uint32_t>((extra + kind) ^ name.GetHashCode());
    }
  };
  struct CacheKeyEqual {
    using is_transparent = void;
    // Constants (kind 1) are named case-sensitively, methods are not.
    static bool Same(const Syntax::Name& a, int32_t extraA, int32_t kindA, const Syntax::Name& b, int32_t extraB, int32_t kindB) {
      return kindA == kindB && extraA == extraB && (kindA == 1 ? a.Value() == b.Value() : a.Equals(b));
    }
    bool operator()(const CacheKey& a, const CacheKey& b) const { return Same(a.NameText, a.Extra, a.Kind, b.NameText, b.Extra, b.Kind); }
    bool operator()(const CacheKeyRef& a, const CacheKey& b) const { return Same(*a.NameText, a.Extra, a.Kind, b.NameText, b.Extra, b.Kind); }
    bool operator()(const CacheKey& a, const CacheKeyRef& b) const { return Same(a.NameText, a.Extra, a.Kind, *b.NameText, b.Extra, b.Kind); }
  };
  struct CacheValue {
    std::shared_ptr<const void> Member;
    ClassRefNode* DeclaringNode = nullptr;
  };

  // The `class` constant every class has: a string whose value is the class name.
  class PseudoClassConst final : public ITableConstant {
   public:
    explicit PseudoClassConst(Syntax::QualifiedName className) : className_(std::move(className)) {}
    const Syntax::QualifiedName& ClassName() const { return className_; }
    TypeRefMask GetType(TypeRefContext& context, const ICallSiteContext*) const override { return context.GetStringTypeMask(); }
    bool TryGetValue(PHP::Nodes::ConstantValue& value) const override;

   private:
    Syntax::QualifiedName className_;
  };

  ClassRefNode(Syntax::QualifiedName name, TableTypePtr type);
  ~ClassRefNode() override;
  ClassRefNode(const ClassRefNode&) = delete;
  ClassRefNode& operator=(const ClassRefNode&) = delete;

  const Syntax::QualifiedName& Name() const { return name_; }
  const TableTypePtr& TableType() const { return tableType_; }
  // The plain node this one binds; a plain node is its own. Kept in the
  // node, so that walks that mark and test it on every step call nothing.
  ClassRefNode* Definition() { return definition_; }
  bool IsBound() const { return bound_; }
  // A bound node resolves its own on first read.
  virtual std::span<ClassRefNode* const> BaseTypes();
  // Set once, by the graph.
  void SetBaseTypes(std::vector<ClassRefNode*> baseTypes) { baseTypes_ = std::move(baseTypes); }
  int32_t VisitMark = 0;

  // The base class: the base type that is not an interface and has the declared base name.
  ClassRefNode* BaseClass();
  // The direct sub-types (empty for a final class); cached.
  std::span<const TableTypePtr> GetSubTypes(ClassRefGraph& graph);
  std::vector<TableTypePtr> GetTraitUsers(ClassRefGraph& graph) const;

  // This class with its template parameters bound; the node itself without arguments.
  ClassRefNode* Bind(ClassRefGraph& graph, const TypeRefContext& context, std::span<const TypeRefMask> typeArguments);
  // The same over a context the bound node may keep.
  ClassRefNode* Bind(ClassRefGraph& graph, const std::shared_ptr<TypeRefContext>& context, std::span<const TypeRefMask> typeArguments);

  // The mask of the class in `context`; bit 62 (subclasses included) except for a final class.
  virtual TypeRefMask GetTypeRefMask(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const;
  // The object a call instantiates: type arguments from the call's bindings, bit 62 left clear.
  TypeRefMask GetTypeRefMask(TypeRefContext& context, const FunctionCallContext& call) const;

  // ---- the table type, forwarded (defaults without one) ----
  Syntax::QualifiedName QualifiedName() const override { return name_; }
  TypeAliasRefs TypeArguments() const override;
  QualifiedNameSpec BaseClassName() const override;
  std::vector<QualifiedNameSpec> Implements() const override;
  bool IsFinal() const override { return tableType_ && tableType_->IsFinal(); }
  bool IsInterface() const override { return tableType_ && tableType_->IsInterface(); }
  bool IsEnum() const override { return tableType_ && tableType_->IsEnum(); }
  bool IsTrait() const override { return isTrait_; }
  bool IsAbstract() const override { return tableType_ && tableType_->IsAbstract(); }
  bool IsAnonymous() const override { return tableType_ && tableType_->IsAnonymous(); }
  std::shared_ptr<const ITableFunction> GetMethod(const Syntax::Name& name, PHP::Nodes::Tables::VisitedTypes* visited) const override;
  std::shared_ptr<const ITableConstant> GetConstant(const Syntax::Name& name) const override;
  std::shared_ptr<const ITableVar> GetField(const Syntax::Name& name) const override;

  // ---- type context and call site ----
  TypeRefMask GetSelfTypeRef(TypeRefContext& context) const override;
  TypeRefMask GetParentTypeRef(TypeRefContext& context) const override;
  bool TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;
  TypeRefMask GetCallingTypeRef(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& context, TypeRefMask& mask) const override;
  bool IsEmptyBinding() const override { return true; }
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override { return name_; }

  // ---- member lookup ----
  // A method named like its non-namespaced class counts only in a known PHP
  // environment below 8.0 (PHP 8 removed such constructors).
  MemberValue<ITableFunction> ResolveConstructor(ClassRefGraph& graph);
  MemberValue<ITableFunction> GetMethod(const Syntax::Name& name, bool searchSubTypes, ClassRefGraph& graph,
                                        std::optional<bool> callFlag = std::nullopt);
  bool HasMethod(const Syntax::Name& name, bool searchSubTypes, ClassRefGraph& graph) {
    return GetMethod(name, searchSubTypes, graph).HasValue();
  }
  MemberValue<ITableFunction> ResolveMethod(const Syntax::Name& name, int32_t flags, ClassRefGraph& graph, int32_t generation,
                                            int32_t depth);
  MemberValue<ITableConstant> GetConstant(const Syntax::Name& name, ClassRefGraph& graph);
  MemberValue<ITableConstant> ResolveConstant(const Syntax::Name& name, ClassRefGraph& graph);
  // Properties are not cached.
  MemberValue<ITableVar> ResolveField(const Syntax::Name& name, ClassRefGraph& graph);

  // The node's type as a source of mixins, or null; found once per node (a
  // cross cast on every step of every look-up costs more than the step).
  const Nodes::IClassWithMixins* MixinsSource() {
    if (mixinsSourceFound_.load(std::memory_order_acquire)) return mixinsSource_.load(std::memory_order_relaxed);
    return FindMixinsSource();
  }

  const CacheValue* LookupCache(const CacheKeyRef& key) const;
  void UpdateCache(CacheKey key, CacheValue value);

  std::u16string ToString() const { return name_.ToString(); }

 protected:
  struct BoundTag {};
  ClassRefNode(BoundTag, ClassRefNode& definition);
  TypeRefMask MaskOfName(TypeRefContext& context, std::span<const TypeRefMask> typeArguments, const ITypeContext* typeContext,
                         const ICallSiteContext* callSite) const;

 private:
  const Nodes::IClassWithMixins* FindMixinsSource();
  Syntax::QualifiedName name_;
  TableTypePtr tableType_;
  ClassRefNode* definition_;
  std::vector<ClassRefNode*> baseTypes_;
  std::atomic<std::vector<TableTypePtr>*> subTypesCache_{nullptr};
  // The member cache: open addressing over one block that holds the slots'
  // hashes side by side and after them the slots' entries, so that a probe
  // reads the compact hashes (a miss, the common case of a first look-up,
  // touches no entry) and a hit reads one entry. A hash of 0 marks an empty
  // slot (a key's hash of 0 is kept as 1). Only the hashes are zeroed when
  // the block is made: an entry is plain bytes until its slot is taken.
  struct CacheEntry {
    CacheKey Key;
    CacheValue Value;
  };
  static uint32_t StoredHash(uint32_t hash) { return hash == 0 ? 1 : hash; }
  uint32_t* CacheHashes() const { return static_cast<uint32_t*>(cacheBlock_); }
  // The entries' storage; a slot's entry is read through CacheEntryAt once taken.
  CacheEntry* CacheEntries() const {
    return reinterpret_cast<CacheEntry*>(static_cast<unsigned char*>(cacheBlock_) + EntriesOffset(cacheCapacity_));
  }
  CacheEntry& CacheEntryAt(uint32_t slot) const { return *std::launder(CacheEntries() + slot); }
  static size_t EntriesOffset(uint32_t capacity) {
    return (capacity * sizeof(uint32_t) + alignof(CacheEntry) - 1) / alignof(CacheEntry) * alignof(CacheEntry);
  }
  void* cacheBlock_ = nullptr;
  uint32_t cacheCapacity_ = 0;
  uint32_t cacheCount_ = 0;
  // Two threads that find it at once find the same.
  std::atomic<const Nodes::IClassWithMixins*> mixinsSource_{nullptr};
  std::atomic<bool> mixinsSourceFound_{false};
  bool bound_ = false;
  // Asked on every method look-up: read once from the type.
  bool isTrait_ = false;
};

// A generic class where it is used: its template parameters bound to masks of
// its own context.
class BoundClassRefNode final : public ClassRefNode {
 public:
  BoundClassRefNode(ClassRefNode& definition, ClassRefGraph* graph, std::shared_ptr<TypeRefContext> context,
                    std::vector<TypeRefMask> typeArguments);
  ~BoundClassRefNode() override;

  std::span<ClassRefNode* const> BaseTypes() override;
  const std::vector<TypeRefMask>& BoundTypeArguments() const { return typeArguments_; }
  const std::shared_ptr<TypeRefContext>& BoundContext() const { return context_; }
  ClassRefGraph& Graph() const { return *graph_; }

  TypeRefMask GetTypeRefMask(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& context, TypeRefMask& mask) const override;
  bool IsEmptyBinding() const override { return typeArguments_.empty(); }

 private:
  ClassRefGraph* graph_;
  std::vector<TypeRefMask> typeArguments_;
  std::shared_ptr<TypeRefContext> context_;
  std::atomic<std::vector<ClassRefNode*>*> resolved_{nullptr};
};

// The tables that keep one graph per thread (the project tables do). A graph
// kept this way holds its tables without owning them, since they own it.
class IHasClassRefGraph {
 public:
  virtual ~IHasClassRefGraph() = default;
  // The calling thread's graph over these tables.
  virtual std::shared_ptr<ClassRefGraph> Graph() const = 0;
};

class ClassRefGraph {
 public:
  using NodeQueue = std::deque<ClassRefNode*>;
  // The shared pool of node queues that walks take theirs from.
  static Utilities::ObjectPool<NodeQueue>& QueuePool();

  // Breadth-first over base types; never yields the root, and yields the start
  // node only as the current node before the first MoveNext.
  class BaseTypesEnumerator {
   public:
    BaseTypesEnumerator(ClassRefNode* start, int32_t generation);
    ~BaseTypesEnumerator();
    BaseTypesEnumerator(const BaseTypesEnumerator&) = delete;
    BaseTypesEnumerator& operator=(const BaseTypesEnumerator&) = delete;
    bool MoveNext();
    ClassRefNode* Current() const { return current_; }

   private:
    ClassRefNode* current_ = nullptr;
    std::unique_ptr<NodeQueue> pending_;
    int32_t generation_;
  };

  // The table types of one kind among a node's base types (the start excluded).
  class BaseTypesEnumerable {
   public:
    BaseTypesEnumerable(ClassRefNode* start, int32_t generation) : start_(start), generation_(generation) {}
    template <class T>
    std::vector<std::shared_ptr<const T>> SelectTypeInfo() const {
      std::vector<std::shared_ptr<const T>> result;
      BaseTypesEnumerator walk(start_, generation_);
      while (walk.MoveNext())
        if (auto type = FastPointerCast<const T>(walk.Current()->TableType())) result.push_back(std::move(type));
      return result;
    }

   private:
    ClassRefNode* start_;
    int32_t generation_;
  };

  // A missing tables object names "tables".
  explicit ClassRefGraph(std::shared_ptr<const ITables> tables);
  ~ClassRefGraph();
  ClassRefGraph(const ClassRefGraph&) = delete;
  ClassRefGraph& operator=(const ClassRefGraph&) = delete;

  // The tables' own graph for the calling thread when they keep one (a project
  // is asked for its tables first), else a new graph over them.
  static std::shared_ptr<ClassRefGraph> Get(const std::shared_ptr<const ITables>& tables);
  static std::shared_ptr<ClassRefGraph> Get(const PHP::Nodes::Project::IProject& project);

  const std::shared_ptr<const ITables>& Tables() const { return tables_; }
  const Analysis::Tables::ITypeInheritanceGraph& SubTypes() const;
  ClassRefNode* Root() const { return root_; }
  std::span<ClassRefNode* const> DefaultBaseTypes() const { return defaultBaseTypes_; }
  int32_t NextGeneration() { return ++visitCounter_; }
  size_t NodeCount() const { return nodeCount_; }

  // The node of a name: the known entry, else one made from what the tables answer.
  ClassRefNode* GetNode(const Syntax::QualifiedName& name);
  // The entry of a name, without making one.
  ClassRefNode* FindNode(const Syntax::QualifiedName& name) const;
  ClassRefNode* CreateUnknownNode(const Syntax::QualifiedName& name);
  ClassRefNode* AddNodeInternal(const Syntax::QualifiedName& name, const TableTypePtr& type);
  void InitNode(ClassRefNode& node, const TableTypePtr& type);
  void ResolveBaseTypes(std::vector<ClassRefNode*>& list, const TableTypePtr& type, ClassRefNode& node, int32_t generation);
  // The node of a declaration; one that does not own its name's node gets its own.
  ClassRefNode* GetNodeForTableType(const TableTypePtr& type);
  // Keeps a node the graph made (bound nodes).
  ClassRefNode* Own(std::unique_ptr<ClassRefNode> node);
  // The bound nodes made over a definition from arguments of other contexts.
  std::vector<BoundClassRefNode*>& BoundNodesOf(ClassRefNode* definition) { return boundNodes_[definition]; }

  bool IsAssignableFrom(const Syntax::QualifiedName& target, const Syntax::QualifiedName& source);
  bool IsAssignableFrom(const Syntax::QualifiedName& target, ClassRefNode* source);
  // No value when the answer depends on classes the tables do not know.
  std::optional<bool> IsAssignableFrom(const TypeRefContext& targetContext, TypeRefMask targets, const TypeRefContext& sourceContext,
                                       TypeRefMask sources, bool includeSubTypes);
  void ColorizeBaseTypes(ClassRefNode* node, int32_t generation, bool& hasUnknownBase);
  bool IsColored(const TypeRefContext& context, TypeRefMask mask, int32_t generation);
  bool IsSubclassOf(const Syntax::QualifiedName& type, const Syntax::QualifiedName& baseType);

  std::vector<Nodes::MixinClassRefNode> GetAssignableFrom(std::span<ClassRefNode* const> nodes, bool withMixins);
  std::vector<Nodes::MixinClassRefNode> GetAssignableFrom(std::span<const Syntax::QualifiedName> names, bool withMixins);

 private:
  void DrainPendingInits();
  // Enters or replaces the node of a name.
  void SetNode(const Syntax::QualifiedName& name, ClassRefNode* node);

  std::shared_ptr<const ITables> tables_;
  // The nodes by name: open addressing over one array whose slots keep the
  // name's hash beside it, so that a look-up reads one slot and compares
  // texts only where the hashes agree (a node-based map reads a bucket, then
  // each node of the chain and its name's text). At most half full.
  struct NodeSlot {
    uint32_t Hash = 0;
    // Null for an empty slot.
    ClassRefNode* Node = nullptr;
    Syntax::QualifiedName Name;
  };
  std::unique_ptr<NodeSlot[]> nodeSlots_;
  uint32_t nodeCapacity_ = 0;
  uint32_t nodeCount_ = 0;
  std::unordered_map<const ITableType*, ClassRefNode*> nodesByTableType_;
  std::vector<std::unique_ptr<ClassRefNode>> owned_;
  std::unordered_map<ClassRefNode*, std::vector<BoundClassRefNode*>> boundNodes_;
  ClassRefNode* root_ = nullptr;
  std::vector<ClassRefNode*> defaultBaseTypes_;
  int32_t visitCounter_ = 0;
  // Nodes entered but not yet initialised: base types are resolved by a loop
  // over this list, not by recursion, so long chains of classes cost no stack.
  std::vector<std::pair<ClassRefNode*, TableTypePtr>> pendingInits_;
  bool draining_ = false;
};

// One declaration reached by a collection query, with the flags of its mixin source.
struct TypeNodeWithFlags {
  std::shared_ptr<const PHP::Nodes::ITypeNode> Declaration;
  int32_t Flags = 0;
  std::u16string ToString() const;
};

struct ClassRefGraphExtensions {
  // The node of one base-type name, bound to its generic arguments; null for no name.
  static ClassRefNode* Create(ClassRefGraph& graph, const ITableType& declaringType, std::shared_ptr<TypeRefContext>& context,
                              const QualifiedNameSpec& baseName, ClassRefNode* owner, const ICallSiteContext* callSite);
  static int32_t CollectTypeNodesTree(ClassRefGraph* graph, std::vector<TypeNodeWithFlags>& list, std::span<ClassRefNode* const> nodes,
                                      bool withMixins);
  static void SplitToList(const Nodes::MixinClassRefNode& entry, std::vector<TypeNodeWithFlags>& list);
  // False with the first node reached that the tables do not know.
  static bool AllExists(ClassRefNode* node, ClassRefGraph& graph, ClassRefNode*& unknown);
  // The members a method implements or overrides: interface and trait methods,
  // else the nearest class method; an empty list for an empty name.
  static std::optional<std::vector<std::shared_ptr<const ITableTypeMember>>> TryFindPrototypes(ClassRefGraph& graph,
                                                                                               const Syntax::QualifiedName& typeName,
                                                                                               const Syntax::Name& methodName);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
