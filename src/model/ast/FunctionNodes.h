#pragma once
// The nodes of declared functions and methods: what completion, signature
// help, hover, the flow analysis and the checks read of a routine (its
// parameters, documented and declared types, whether it returns, its
// templates and documented exceptions) and its stub-model record.
//
// The writes after construction are the no-return cache and the extra flags,
// read on their first ask: they share one flags word, kept by the member array
// that holds the routine, and go in with fetch_or, so neither part ever
// clobbers the other. Beside them, the node's declaration word takes the
// plain-call mark (see BaseFunctionNode), also with fetch_or.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/flow/FlowThroughBehavior.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/KeptName.h"
#include "model/ast/RoutineSlots.h"
#include "model/common/FlowTroughBehavior.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Nodes::Ast {

class GlobalCodeNode;
class TypeNode;
struct TypeNameAndContext;

class BaseFunctionNode : public BaseAstNode,
                         public virtual IFunctionNode,
                         public virtual INodePlatform,
                         public Common::IFlowContextNode,
                         public virtual TypeRef::ITypeContext,
                         public virtual INodeWithThrows,
                         public virtual INodeWithDocBlock,
                         public virtual INodeWithPHPAttributes,
                         public Common::ISerializableModel<Manual::Model::Function> {
 public:
  // ExtraFlags: whether a function is ignored is read as the node is made,
  // the rest from the declaration and its doc block on the first ask.
  enum Extra : uint16_t {
    Ignored = 1,
    Internal = 2,
    Deprecated = 4,
    Asserts = 8,
    Globals = 16,
    Pure = 32,
    Impure = 64,
  };

  // The declaration's own doc block (never an inherited one).
  Syntax::Ast::IDocBlock* OwnDocBlock() const;
  uint16_t ExtraFlags() const { return ResolvedFlags() & 0x7F; }
  NodeKind Kind() const override;

  // The routine's parameters as declared.
  virtual const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& ParameterList() const = 0;
  // The same without a virtual call: every argument of every call asks
  // through this (defined below the two routine nodes).
  std::span<Syntax::Ast::FormalParam* const> Parameters() const;
  virtual Syntax::Ast::TypeRef* ReturnHint() const = 0;
  virtual Syntax::Ast::BlockStmt* Body() const = 0;

  // The parameter an argument index binds to: the one at the index, or the
  // variadic last one for every index past it. Null for none; `index` is
  // moved to the parameter's position.
  Syntax::Ast::FormalParam* MapParameter(int32_t& index) const;

  // IFunctionNode
  using IFunctionNode::GetReturnType;
  TypeHintValue GetReturnType(TypeSources sources) const override;
  std::optional<std::u16string> ReturnSummary() const override;
  std::optional<std::u16string> GetParameterName(int32_t index) const override;
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override;
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override;
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override;
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override;

  // ITableFunction
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override;
  Tables::NoReturnFlags NoReturnFlags() const override;
  int32_t ParamsCount() const override;
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                   const TypeRef::ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t index) const override;
  uint64_t ParamsByRefMask(int32_t count) const override;
  bool IsParamVariadic(int32_t index) const override;
  // Whether GetExpectedParamType at `index` depends on the context alone, so
  // that every call site in one context gets the same mask: the own doc
  // text and the hint name keywords and classes only (no self, static,
  // parent, template or inherited text).
  bool ExpectedParamTypeReadsContextOnly(int32_t index) const;
  // Templates and local aliases of the doc block, built on first use and
  // published once (the span must outlive the call).
  TypeRef::TypeAliasRefs TypeArguments() const override;
  // True pure, false impure, none when neither or both are documented.
  std::optional<bool> IsPure() const;

  // The mask the body's analysis infers, in `ctx`; -1 without a body, a
  // project or a result.
  TypeRefMask GetInferredReturnType(TypeRef::TypeRefContext& ctx, AnalysisContext& analysis) const;
  // Kinds 0 parent, 1 self, 2 static.
  TypeRefMask GetReservedTypeMask(TypeRef::TypeRefContext& ctx, int32_t kind,
                                  const TypeRef::ICallSiteContext* callSite) const;
  // The combination of a PHPDoc type and a declared hint.
  bool TryResolveType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                      const Syntax::Ast::TypeRef* hint, const TypeNameAndContext& doc, bool variadic, bool allowStatic,
                      TypeRefMask& mask) const;
  // The PHPDoc side of the return type and of a parameter's type.
  virtual TypeNameAndContext ReturnDocType(const TypeRef::ICallSiteContext* callSite) const = 0;
  virtual TypeNameAndContext ParameterDocType(const TypeRef::ICallSiteContext* callSite, int32_t index) const = 0;

  // INodeWithThrows, INodeWithDocBlock, INodeWithPHPAttributes
  Sequence<ThrownException> Exceptions() const override;
  const Syntax::Ast::IDocBlock* DocBlock() const override { return PHPDocBlock(); }
  std::vector<const Syntax::Ast::AttributeElement*> PHPAttributes() const override;

  // INodePlatform
  PlatformCheckResult CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                          std::optional<Environments::Version>& version,
                                          std::optional<std::u16string>& message,
                                          std::optional<std::u16string>& replacement) const override;

  // IFlowContextNode, IFlowThroughBehavior
  Syntax::Ast::IDocEntry* Entries() const override;
  bool PostFlow(const ControlFlow::IRoutine& caller, TypeRef::TypeRefContext& context,
                const TypeRef::ICallSiteContext* callSite,
                std::vector<ControlFlow::PostFlowAssertion>& assertions) const override;

  // ITypeContext: self and parent of the declaring type, the routine's own
  // templates before the type's.
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                          const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const override;

  std::shared_ptr<Manual::Model::Function> Serialize() const override;

 protected:
  // The declaration's address and, in its low bits (the element is aligned),
  // three marks: kMethodBit, fixed as the node is made, tells a MethodNode
  // from a FunctionNode (the two routine nodes), so that the look-ups of the
  // slots and fixed flags below, asked at every call of a routine, need no
  // virtual call; kIgnoredBit is a function's ignored flag, read as the node
  // is made; kPlainCallBit is put in once the kept extra flags say the
  // routine is neither deprecated nor documents globals or assertions. Each
  // call of a routine asks after it whether the routine is deprecated and
  // what the call asserts, and nearly every routine is plain: the mark
  // answers both without a look at the slots.
  static constexpr uintptr_t kIgnoredBit = 1;
  static constexpr uintptr_t kPlainCallBit = 2;
  static constexpr uintptr_t kMethodBit = 4;
  static constexpr uintptr_t kDeclarationMarks = kIgnoredBit | kPlainCallBit | kMethodBit;
  // `declaration` is the subclass's own declaration type, kept as its
  // address; `parameters` is its parameter list.
  BaseFunctionNode(const BaseNode* parent, const void* declaration, uintptr_t marks,
                   std::span<Syntax::Ast::FormalParam* const> parameters)
      : BaseAstNode(parent),
        declaration_(reinterpret_cast<uintptr_t>(declaration) | marks),
        parameterFacts_(ParameterFacts::Of(parameters)) {}
  // A declaration's parameter list, empty for none.
  static std::span<Syntax::Ast::FormalParam* const> ParametersOf(const Syntax::Ast::IFunctionDeclaration* declaration);
  uintptr_t DeclarationWord() const { return declaration_.load(std::memory_order_relaxed); }
  void MarkDeclaration(uintptr_t marks) const { declaration_.fetch_or(marks, std::memory_order_relaxed); }
  // Whether the routine is ignored, which for a function may hang on the
  // project's references at the time (a polyfill of one they declare): a
  // function reads it once, as it is made, and keeps it itself (its array's
  // slots are not there yet). Otherwise read with the other extra flags.
  static constexpr uint16_t IgnoredFlagRead = 0x4000;
  // The flags fixed as the node was made: for a function IgnoredFlagRead and
  // Ignored, for a method none.
  uint16_t FixedFlags() const {
    const uintptr_t word = DeclarationWord();
    if (word & kMethodBit) return 0;
    return IgnoredFlagRead | ((word & kIgnoredBit) ? Ignored : 0);
  }
  // A method's declaring type, or null for a function.
  const TypeNode* DeclaringType() const;
  virtual bool IsMethodReturningStatic() const { return false; }
  // The node's place among the slots of the member array that holds it: a
  // function's in its file node's functions, a method's in its declaring
  // type's methods.
  RoutineSlotsRef Slots() const;

 private:
  // True once an analysis of the routine over the current tables has
  // finished; a reader outside any analysis waits for a running one, or
  // runs it.
  // `version` receives the project's tables version when the answer was
  // told from it; it stays empty outside a project, for a routine without a
  // body, and for a reader inside an analysis that finds no finished run.
  bool EnsureAnalysisCurrent(std::optional<int32_t>& version) const;
  // The flags word: bits 0-6 extra flags, 7-11 the cached no-return flags,
  // 12 whether the own doc block declares a type name, 13 whether the extra
  // flags and bit 12 are read, 14 whether the ignored flag was read at
  // construction, 15-16 what the declaration says of the no-return flags
  // while the analysis has not settled them, 17-63 the declarations stamp
  // the cached flags hold for. The fixed flags and the word the member
  // array's slots keep (0 until the array makes its slots).
  uint64_t LoadFlags() const;
  // Puts `bits` in the kept word, making the array's slots; the flags with
  // them. A node no published array holds keeps nothing.
  uint64_t OrFlags(uint64_t bits) const;
  // The kept word itself; null for a node no published array holds.
  std::atomic<uint64_t>* FlagsWord() const;
  static constexpr uint16_t ExtraFlagsRead = 0x2000;
  // The flags word with the extra flags read: most nodes are never asked,
  // and reading them parses the doc block.
  uint16_t ResolvedFlags() const {
    const uint16_t flags = static_cast<uint16_t>(LoadFlags());
    return (flags & ExtraFlagsRead) ? flags : ResolveExtraFlags();
  }
  uint16_t ResolveExtraFlags() const;
  // What the calls of the routine ask of its parameters, argument by
  // argument: which are taken by reference, which is variadic, which default
  // to null, how many there are and how many are required. Read once, as the
  // node is made, so that a call is answered without a walk through the
  // callee's parameter list: at a call that part of the callee's tree is
  // cold. The answers cannot change while the node lives: it reads the tree
  // of its own declaration, which stays as it was parsed (a changed file gets
  // a new tree and new nodes). Only the first Positions parameters are kept
  // so; a longer list is not summarised, and its questions walk the list.
  class ParameterFacts {
   public:
    static constexpr int32_t Positions = 16;
    static ParameterFacts Of(std::span<Syntax::Ast::FormalParam* const> parameters);
    bool Known() const { return (word_ & KnownBit) != 0; }
    // Bit i for the parameter at i (none for a missing one).
    uint32_t ByRef() const { return static_cast<uint32_t>(word_ & 0xFFFF); }
    uint32_t Variadic() const { return static_cast<uint32_t>((word_ >> 16) & 0xFFFF); }
    uint32_t NullDefault() const { return static_cast<uint32_t>((word_ >> 32) & 0xFFFF); }
    // ParamsCount and RequiredParamsCount.
    int32_t Count() const { return static_cast<int32_t>((word_ >> 48) & 0x1F); }
    int32_t Required() const { return static_cast<int32_t>((word_ >> 53) & 0x1F); }

   private:
    static constexpr uint64_t KnownBit = uint64_t(1) << 63;
    uint64_t word_ = 0;
  };
  mutable std::atomic<uintptr_t> declaration_;
  const ParameterFacts parameterFacts_;
  // The own doc block's return and parameter types, read once: every call
  // of the routine asks for them again; beside them, the templates and
  // aliases (TypeArguments). Built on first use and published with
  // compare-exchange, since nodes are read by many threads; kept in the
  // slot the node's member array gives it.
  using DocTypes = RoutineDocTypes;
  friend struct RoutineDocTypes;
  const DocTypes& OwnDocTypes() const;

 protected:
  struct DocText;
  // The own documented text of a parameter (by declared position) or of the
  // return, for the resolution below; null for none.
  const DocText* OwnParameterDocText(int32_t index) const;
  const DocText* OwnReturnDocText() const;
  TypeNameAndContext OwnDocType(const TypeRef::ICallSiteContext* callSite) const;
  // TryResolveType with the doc text already read and classified: `own`,
  // when the text is this node's own, read in the context OwnDocType gives
  // (`doc` is then null); else the text `doc` has, if any.
  bool TryResolveType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                      const Syntax::Ast::TypeRef* hint, const TypeNameAndContext* doc, const DocText* own,
                      bool variadic, bool allowStatic, TypeRefMask& mask) const;
  // Whether a routine without a documented type of its own may take one
  // from elsewhere (a method, from one it overrides): a function's
  // ReturnDocType and ParameterDocType give its own texts alone.
  virtual bool MayInheritDocTypes() const { return false; }

 public:
  ~BaseFunctionNode() override;
};

class FunctionNode final : public BaseFunctionNode {
 public:
  FunctionNode(Syntax::Ast::FunctionDecl* declaration, const GlobalCodeNode* parent);
  // One node per declaration, each with the file node as parent.
  static NodeRun<FunctionNode> CreateArray(std::span<Syntax::Ast::FunctionDecl* const> declarations,
                                          const GlobalCodeNode* parent, NodeBlockTail tail = {});

  std::u16string_view Name() const override { return name_.Text(); }
  Syntax::QualifiedName QualifiedName() const override { return name_.Qualified(); }
  const Syntax::Ast::LangElement* Element() const override { return Declaration(); }
  Syntax::Ast::FunctionDecl* Declaration() const {
    return reinterpret_cast<Syntax::Ast::FunctionDecl*>(DeclarationWord() & ~kDeclarationMarks);
  }
  const Syntax::NamingContext* Naming() const override;

  const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& ParameterList() const override {
    return Declaration()->Signature().FormalParams;
  }
  Syntax::Ast::TypeRef* ReturnHint() const override { return Declaration()->ReturnType(); }
  Syntax::Ast::BlockStmt* Body() const override { return Declaration()->Body(); }
  TypeNameAndContext ReturnDocType(const TypeRef::ICallSiteContext* callSite) const override;
  TypeNameAndContext ParameterDocType(const TypeRef::ICallSiteContext* callSite, int32_t index) const override;

 private:
  KeptName name_;
};

class MethodNode final : public BaseFunctionNode, public virtual IMethodNode {
 public:
  MethodNode(Syntax::Ast::MethodDecl* declaration, const TypeNode* parent);

  std::u16string_view Name() const override { return Declaration()->Name().Name.Value(); }
  // The method name alone.
  Syntax::QualifiedName QualifiedName() const override;
  const Syntax::Ast::LangElement* Element() const override { return Declaration(); }
  Syntax::Ast::MethodDecl* Declaration() const {
    return reinterpret_cast<Syntax::Ast::MethodDecl*>(DeclarationWord() & ~kDeclarationMarks);
  }
  const Syntax::NamingContext* Naming() const override;
  // The own block, else the overridden method's when the own one is missing
  // or only inherits (not for private methods and constructors).
  Syntax::Ast::IDocBlock* PHPDocBlock() const override;
  std::optional<std::u16string> Summary() const override;

  bool ReturnsStatic() const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override { return Declaration()->Name().Name; }
  Syntax::QualifiedName MemberOf() const override;

  const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& ParameterList() const override {
    return Declaration()->Signature().FormalParams;
  }
  Syntax::Ast::TypeRef* ReturnHint() const override { return Declaration()->ReturnType(); }
  Syntax::Ast::BlockStmt* Body() const override { return Declaration()->Body(); }
  TypeNameAndContext ReturnDocType(const TypeRef::ICallSiteContext* callSite) const override;
  TypeNameAndContext ParameterDocType(const TypeRef::ICallSiteContext* callSite, int32_t index) const override;

 protected:
  bool IsMethodReturningStatic() const override { return ReturnsStatic(); }
  bool MayInheritDocTypes() const override { return true; }

 private:
  // Rules 1 and 2 of returning static: a static hint, or self on a method
  // without body.
  bool HintReturnsStatic() const;
  const TypeNode& DeclaringTypeRef() const;
  friend class BaseFunctionNode;
};

inline std::span<Syntax::Ast::FormalParam* const> BaseFunctionNode::Parameters() const {
  const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& list =
      (DeclarationWord() & kMethodBit) ? static_cast<const MethodNode*>(this)->ParameterList()
                                       : static_cast<const FunctionNode*>(this)->ParameterList();
  return std::span<Syntax::Ast::FormalParam* const>(list.data(), list.size());
}

}  // namespace Quillon::PHP::Nodes::Ast
