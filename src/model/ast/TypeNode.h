#pragma once
// The node of a class, interface, trait or enum declared in a parsed file.
// It tells what the type is (kind, modifiers, base class and interfaces with
// their PHPDoc type arguments, templates, mixins) and which members it has:
// declared ones, those of used traits, those of @method and @property tags,
// and those PHP or a framework adds (the extension chain, built once in the
// constructor). It is also the type context its members' types are read in.
//
// The declared member arrays are built on first use and published with one
// compare-exchange from null; the extra flags are computed on first read and
// go in with fetch_or beside bits they never touch.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/KeptName.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/RoutineSlots.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/common/TypeNodeExtension.h"
#include "model/contracts/Nodes.h"
#include "model/project/ProjectTables.h"
#include "model/project/TraitHelpers.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Nodes::Ast {

class GlobalCodeNode;
class MethodNode;
class FieldNode;
class ConstantNode;
class PhpDocMethodNode;
class PhpDocFieldNode;

class TypeNode final : public BaseAstNode,
                       public virtual ITypeNodeWithTraits,
                       public virtual ITypeNodeEx,
                       public virtual Tables::ITableTypeWithFacade,
                       public virtual ControlFlow::Nodes::IClassWithMixins,
                       public virtual INodeWithDocBlock,
                       public virtual INodeWithPHPAttributes,
                       public virtual INodePlatform,
                       public Project::ITraitUser,
                       public Common::ISerializableModel<Manual::Model::Type> {
 public:
  template <class T>
  using Array = std::vector<std::shared_ptr<const T>>;

  // Extra flags: 1 computed, 2 ignored, 4 internal, 8 deprecated, 16 the doc
  // comment names mixins (@mixin, @require-extends, @require-implements), 32
  // no type name (template or alias) is declared where the declaration sees it.
  // 64, set when the node is made and not among ExtraFlags(): the doc comment
  // has @extends or @implements tags (the interface list reads it only then).
  enum Extra : uint16_t {
    Computed = 1,
    Ignored = 2,
    Internal = 4,
    Deprecated = 8,
    MixinTags = 16,
    NoTypeNames = 32,
    ExtendsTags = 64,
    // Set when the node is made: the type declares __toString().
    DeclaresToString = 128
  };

  TypeNode(Syntax::Ast::TypeDecl* declaration, const GlobalCodeNode* parent);
  ~TypeNode() override;
  // One node per declaration, side by side in one block, in the declarations' order.
  static NodeRun<TypeNode> CreateArray(std::span<Syntax::Ast::TypeDecl* const> declarations, const GlobalCodeNode* parent,
                                       NodeBlockTail tail = {});

  std::u16string_view Name() const override { return name_.Text(); }
  std::u16string ToString() const;
  std::optional<std::u16string> Summary() const override;
  NodeKind Kind() const override;
  const Syntax::Ast::LangElement* Element() const override { return declaration_; }
  Syntax::Ast::TypeDecl* Declaration() const { return declaration_; }
  const Syntax::NamingContext* Naming() const { return naming_; }
  uint16_t ExtraFlags() const;

  bool IsInterface() const override;
  bool IsEnum() const override;
  bool IsTrait() const override;
  bool IsClass() const override;
  bool IsFinal() const override;
  bool IsAbstract() const override;
  bool IsReadOnly() const;
  bool IsAnonymous() const override;
  Syntax::QualifiedName QualifiedName() const override;

  TypeRef::TypeAliasRefs TypeArguments() const override;
  TypeRef::QualifiedNameSpec BaseClassName() const override;
  std::vector<TypeRef::QualifiedNameSpec> Implements() const override;
  std::vector<Syntax::QualifiedName> UsedTraits() const override;
  std::span<Syntax::Ast::TraitsUse* const> TraitUses() const;
  // The table of the trait uses, kept with them; read only for a type that
  // has them (TraitUses not empty). Any other type gives one shared slot
  // that nothing fills.
  const Helpers::TraitHelpers::UseTableSlot& TraitUseTable() const;

  std::shared_ptr<const Tables::ITableFunction> GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::Name& name) const override;
  std::shared_ptr<const Tables::ITableVar> GetField(const Syntax::Name& name) const override;

  std::vector<std::shared_ptr<const IMethodNode>> Methods() const override;
  std::vector<std::shared_ptr<const IFieldNode>> Fields() const override;
  std::vector<std::shared_ptr<const IConstantNode>> Constants() const override;
  // Flags: 1 declared, 2 PHPDoc, 4 traits, 8 extensions.
  std::vector<std::shared_ptr<const IMethodNode>> GetMethods(Tables::VisitedTypes* visited, MemberSources sources) const override;
  std::vector<std::shared_ptr<const IFieldNode>> GetFields(Tables::VisitedTypes* visited, MemberSources sources) const override;
  std::vector<std::shared_ptr<const IConstantNode>> GetConstants(Tables::VisitedTypes* visited, MemberSources sources) const override;

  // The declared members, sorted by name (methods ignoring case).
  NodeList<MethodNode> MethodsFromDecls() const;
  NodeList<FieldNode> FieldsFromDecls() const;
  NodeList<ConstantNode> ClassConstantsFromDecls() const;
  const Common::TypeNodeExtension* Extensions() const { return extensions_.get(); }
  // The place of one of the declared methods among its array's slots; null
  // slots for a node the published array does not hold.
  RoutineSlotsRef RoutineSlotsOf(const MethodNode* node) const;

  void CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const override;
  bool MayHaveMixins() const override;

  const Syntax::Ast::IDocBlock* DocBlock() const override { return PHPDocBlock(); }
  std::vector<const Syntax::Ast::AttributeElement*> PHPAttributes() const override;
  PlatformCheckResult CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                          std::optional<Environments::Version>& version,
                                          std::optional<std::u16string>& message,
                                          std::optional<std::u16string>& replacement) const override;

  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                          const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const override;
  bool TryGetFacadeAccessor(std::u16string& accessor, Syntax::QualifiedName& className) const override;

  std::shared_ptr<Manual::Model::Type> Serialize() const override;

  // The members of @method and @property tags.
  class PhpDocExtension final : public Common::TypeNodeExtension {
   public:
    PhpDocExtension(std::unique_ptr<TypeNodeExtension> next, Array<PhpDocMethodNode> methods, Array<PhpDocFieldNode> fields);
    // Puts an extension in front of the chain when the comment declares members.
    static void CreateIfAppliable(const TypeNode& node, std::unique_ptr<TypeNodeExtension>& head);
    MethodList GetMethods(int32_t flags) const override;
    FieldList GetFields(int32_t flags) const override;
    bool TryGetMethod(const Syntax::Name& name, int32_t reserved, std::shared_ptr<const IMethodNode>& method) const override;
    bool TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const override;

   private:
    Array<PhpDocMethodNode> methods_;
    Array<PhpDocFieldNode> fields_;
  };

 private:
  // A member array as it is built: its nodes' block and either the nodes
  // side by side in the array's order from the first of their class on
  // (`Stride` bytes apart, the size of that class), or the nodes picked in
  // the array's order; the tail of the block, with room for the array's Lazy
  // block and its picked pointers.
  template <class T>
  struct Built {
    std::shared_ptr<const void> Owner;
    size_t Count = 0;
    std::vector<const T*> Picked;
    void* Tail = nullptr;
    size_t Stride = sizeof(T);
  };
  // A member array built on first use and published once. The count, the
  // owner of the nodes' block and the picked pointers lie in the block's
  // tail; every empty array is one static block.
  template <class T>
  struct Lazy {
    struct Block {
      uint32_t Count = 0;
      bool Picked = false;
      // Between the nodes side by side.
      uint16_t Stride = sizeof(T);
      // Shares the count of the nodes' block and points at its first node.
      std::shared_ptr<const void> Owner;
      // The slots of the methods' routines.
      [[no_unique_address]] std::conditional_t<std::is_same_v<T, MethodNode>, RoutineSlots, NoRoutineSlots> Routines;
      const T** Items() { return reinterpret_cast<const T**>(this + 1); }
      static Block* Make(Built<T>&& nodes);
      static void Destroy(Block* block);
    };
    static_assert(sizeof(Block) % alignof(const T*) == 0);
    mutable std::atomic<Block*> value{nullptr};
    ~Lazy() { Block::Destroy(value.load()); }
    NodeList<T> Get(Built<T> (TypeNode::*build)() const, const TypeNode& node) const;
  };
  Built<MethodNode> CollectDeclaredMethods() const;
  Built<FieldNode> CollectDeclaredFields() const;
  Built<ConstantNode> CollectDeclaredConstants() const;
  struct RareParts;
  // Sets the base class name and its PHPDoc text; the text goes to `rare`.
  void ResolveBaseClassName(RareParts& rare);
  void CollectTypeArguments(RareParts& rare);

  Syntax::Ast::TypeDecl* declaration_;
  // The qualified name and its text, kept rather than read from the tree:
  // the tables find a node by its name again when its file changes, after
  // the old tree may be gone.
  KeptName name_;
  // Owned by the tree.
  const Syntax::NamingContext* naming_;
  // The base class's name (empty for none); its PHPDoc type text is
  // told by baseSpec_.
  Syntax::QualifiedName baseName_;
  // What few types have: a base class's PHPDoc type text, trait uses (and
  // the table read from them), templates and aliases. Null when the type has
  // none of them.
  struct RareParts {
    std::u16string BaseSpec;
    std::vector<Syntax::Ast::TraitsUse*> TraitUses;
    std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>> TypeArguments;
  };
  struct Rare : RareParts {
    explicit Rare(RareParts&& parts) : RareParts(std::move(parts)) {}
    Helpers::TraitHelpers::UseTableSlot TraitUseTable;
  };
  std::unique_ptr<const Rare> rare_;
  std::unique_ptr<Common::TypeNodeExtension> extensions_;
  // The declared methods by the case-insensitive hash of their names: one
  // slot per distinct name (its run among the name-sorted methods) in an
  // open-addressed array at most half full, so that a look-up compares
  // integers of one or two adjacent slots (most look-ups walk bases that
  // lack the name). The slots and, after them, a copy of each name's
  // characters are one block aligned to a cache line, and the pointer to it
  // carries the slot count's exponent in its low bits: a look-up finds its
  // slot without reading a header first, and a hit is confirmed against
  // characters in the same block rather than a name scattered over the heap.
  // Built on first use.
  struct MethodSlot {
    int32_t Hash = 0;
    uint32_t Start = 0;
    // 0 for an empty slot.
    uint32_t Count = 0;
    // The name's characters, counted from the end of the slots.
    uint32_t NameAt = 0;
    uint32_t NameLength = 0;
  };
  static constexpr size_t kMethodTableAlign = 64;
  static constexpr uintptr_t kMethodTableShiftMask = kMethodTableAlign - 1;
  // The block's tagged pointer; made on first use.
  uintptr_t MethodKeys() const;
  NodeList<MethodNode> FindDeclaredMethods(const Syntax::Name& name) const;

  Lazy<MethodNode> methods_;
  // The method table: its block with the exponent of its slot count in the low bits; 0 until made.
  mutable std::atomic<uintptr_t> methodKeys_{0};
  // One bit per method name (of its hash), set before methodKeys_ is
  // published: a name the type does not declare is mostly told at once,
  // without reading the table.
  mutable std::atomic<uint64_t> methodFilter_{0};
  static uint64_t MethodFilterBit(int32_t hash) { return uint64_t(1) << ((static_cast<uint32_t>(hash) * 0x9E3779B1u) >> 26); }
  Lazy<FieldNode> fields_;
  Lazy<ConstantNode> constants_;
  mutable std::atomic<uint16_t> extraFlags_{0};
  // No base class, else the base's PHPDoc type text: none (no doc block),
  // the empty text, or the one in rare_.
  enum class BaseSpec : uint8_t { NoBase, None, Empty, Text };
  BaseSpec baseSpec_ = BaseSpec::NoBase;
};

}  // namespace Quillon::PHP::Nodes::Ast
