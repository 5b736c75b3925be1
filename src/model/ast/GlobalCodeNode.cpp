#include "model/ast/GlobalCodeNode.h"

#include <mutex>

#include "analysis/types/NameUtils.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/TypeAliasRef.h"
#include "platform/Exceptions.h"
#include "syntax/PropertyCollection.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;

GlobalCodeNode::GlobalCodeNode(SA::GlobalCode* globalCode)
    : BaseAstNode(nullptr), routine_(globalCode) {
  if (!globalCode) throw Platform::ArgumentNullException("globalCode");
}

std::u16string_view GlobalCodeNode::Name() const {
  const Syntax::SourceUnit* unit = GlobalCodeElement()->SourceUnit();
  return unit ? std::u16string_view(unit->FilePath()) : std::u16string_view();
}

GlobalCodeNode* GlobalCodeNode::GetNode(SA::GlobalCode* globalCode) {
  if (!globalCode) throw Platform::ArgumentNullException("globalCode");
  using Stored = std::shared_ptr<GlobalCodeNode>;
  if (Stored node = globalCode->GetProperty<Stored>()) return node.get();
  // The element's own lock (its property bag's, re-entrant) makes the second
  // look and the store one step, so one element never gets two nodes.
  const Syntax::PropertyCollectionClass* holder = globalCode;
  std::lock_guard lock(Syntax::PropertyLockFor(holder));
  if (Stored node = globalCode->GetProperty<Stored>()) return node.get();
  auto node = std::make_shared<GlobalCodeNode>(globalCode);
  globalCode->SetProperty<Stored>(node);
  return node.get();
}

const SA::LangElement* GlobalCodeNode::Element() const { return GlobalCodeElement(); }

GlobalCodeNode::~GlobalCodeNode() {
  Members<FunctionNode, Tables::ITableFunction>::Destroy(functions_.load());
  Members<TypeNode, Tables::ITableType>::Destroy(types_.load());
  Members<ConstantNode, Tables::ITableConstant>::Destroy(constants_.load());
}

template <class TNode, class TTable>
const GlobalCodeNode::Members<TNode, TTable>* GlobalCodeNode::Members<TNode, TTable>::Create(NodeRun<TNode> nodes) {
  static const Members empty;
  if (nodes.Count == 0) return &empty;
  using TablePtr = std::shared_ptr<const TTable>;
  static_assert(sizeof(Members) % alignof(TablePtr) == 0);
  // The block's tail is aligned for pointers.
  static_assert(alignof(Members) <= alignof(void*));
  const size_t count = nodes.Count;
  // In the tail of the nodes' block: the array keeps the block, the block
  // holds the array, and Destroy ends the array's hold on it.
  void* raw = nodes.Tail;
  auto* members = ::new (raw) Members();
  members->owner_ = std::move(nodes.Owner);
  const TNode* first = static_cast<const TNode*>(members->owner_.get());
  TablePtr* tables = members->MutableTables();
  for (size_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(tables + i)) TablePtr(members->owner_, first + i);
    ++members->count_;
  }
  return members;
}

template <class TNode, class TTable>
void GlobalCodeNode::Members<TNode, TTable>::Destroy(const Members* members) {
  // Null (never built) and the shared empty instance own nothing.
  if (!members || members->count_ == 0) return;
  using TablePtr = std::shared_ptr<const TTable>;
  TablePtr* tables = const_cast<Members*>(members)->MutableTables();
  for (size_t i = members->count_; i-- > 0;) tables[i].~TablePtr();
  // The last hold on the block may be this one: the array goes first.
  std::shared_ptr<const void> owner = std::move(const_cast<Members*>(members)->owner_);
  members->~Members();
}

template <class TNode, class TTable, class Build>
const GlobalCodeNode::Members<TNode, TTable>& GlobalCodeNode::Get(MembersSlot<TNode, TTable>& slot, Build build) const {
  if (const auto* current = slot.load(std::memory_order_acquire)) return *current;
  const Members<TNode, TTable>* built = Members<TNode, TTable>::Create(build());
  const Members<TNode, TTable>* expected = nullptr;
  if (slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) return *built;
  // Another thread published first: its array stays, this one goes.
  Members<TNode, TTable>::Destroy(built);
  return *expected;
}

NodeList<FunctionNode> GlobalCodeNode::FunctionNodes() const {
  return Get(functions_, [this] {
           return FunctionNode::CreateArray(AstHelpers::GetDeclaredFunctions(GlobalCodeElement()), this, Members<FunctionNode, Tables::ITableFunction>::Tail());
         }).Nodes();
}
NodeList<TypeNode> GlobalCodeNode::TypeNodes() const {
  return Get(types_, [this] {
           return TypeNode::CreateArray(AstHelpers::GetDeclaredTypes(GlobalCodeElement()), this, Members<TypeNode, Tables::ITableType>::Tail());
         }).Nodes();
}
NodeList<ConstantNode> GlobalCodeNode::ConstantNodes() const {
  return Get(constants_, [this] {
           return ConstantNode::CreateArray(AstHelpers::GetDeclaredConstants(GlobalCodeElement()), this,
                                            Members<ConstantNode, Tables::ITableConstant>::Tail());
         }).Nodes();
}
std::atomic<const RoutineDocTypes*>* GlobalCodeNode::DocTypesSlotOf(const FunctionNode* node) const {
  const auto* members = functions_.load(std::memory_order_acquire);
  if (!members || members->Count() == 0) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(node), first = reinterpret_cast<uintptr_t>(members->First());
  if (at < first || at >= first + members->Count() * sizeof(FunctionNode)) return nullptr;
  return &members->DocTypesSlot((at - first) / sizeof(FunctionNode));
}

std::span<const std::shared_ptr<const Tables::ITableFunction>> GlobalCodeNode::Functions() const {
  FunctionNodes();
  return functions_.load(std::memory_order_acquire)->Tables();
}
std::span<const std::shared_ptr<const Tables::ITableType>> GlobalCodeNode::Types() const {
  TypeNodes();
  return types_.load(std::memory_order_acquire)->Tables();
}
std::span<const std::shared_ptr<const Tables::ITableConstant>> GlobalCodeNode::Constants() const {
  ConstantNodes();
  return constants_.load(std::memory_order_acquire)->Tables();
}

TypeRefMask GlobalCodeNode::GetSelfTypeRef(TypeRef::TypeRefContext&) const { return TypeRefMask::AnyType(); }
TypeRefMask GlobalCodeNode::GetParentTypeRef(TypeRef::TypeRefContext&) const { return TypeRefMask::AnyType(); }

bool GlobalCodeNode::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                        const TypeRef::ICallSiteContext*, TypeRefMask& mask) const {
  mask = TypeRefMask(0);
  const DocComments::TypeAliasTag* tag = nullptr;
  const SA::LangElement* owner = nullptr;
  if (!ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(GlobalCodeElement(), name, tag, owner))
    return false;
  auto alias = TypeRef::TypeAliasRef::Create(tag, &routine_.NamingCtx(), this);
  auto* typeRef = FastCast<const TypeRef::TypeAliasRef::TypeRef>(alias.get());
  using Extensions = ControlFlow::TypeRef::TypeRefContextExtensions;
  if (typeRef && typeRef->ImportedTypeName()) {
    const Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCodeElement()->SourceUnit());
    auto tables = project ? project->Tables() : nullptr;
    mask = Extensions::GetImportedTypeMask(ctx, tables.get(), alias.get(), nullptr);
  } else {
    mask = Extensions::GetTypeMask(ctx, alias.get(), nullptr);
  }
  return true;
}

SA::LangElement* GlobalCodeNode::GlobalCodeRoutine::Element() const { return globalCode_; }

const SA::Signature& GlobalCodeNode::GlobalCodeRoutine::Signature() const {
  static const SA::Signature empty{};
  return empty;
}

std::optional<std::span<SA::Statement* const>> GlobalCodeNode::GlobalCodeRoutine::Body() const {
  const auto& statements = globalCode_->Statements();
  return std::span<SA::Statement* const>(statements.data(), statements.size());
}

Text::Span GlobalCodeNode::GlobalCodeRoutine::BodySpan() const {
  auto* lines = FastCast<const Text::ILineBreaks>(globalCode_->SourceUnit());
  const int32_t length = lines ? lines->TextLength() : globalCode_->Span().End();
  if (length < 0) throw Platform::ArgumentOutOfRangeException("length");
  return Text::Span(0, length);
}

Syntax::QualifiedNameRef GlobalCodeNode::GlobalCodeRoutine::Name() const {
  return Syntax::QualifiedNameRef(Text::Span::Invalid(), ControlFlow::NameUtils::SpecialNames::main());
}

const Syntax::NamingContext& GlobalCodeNode::GlobalCodeRoutine::NamingCtx() const {
  if (const Syntax::SourceUnit* unit = globalCode_->SourceUnit()) {
    if (unit->Naming()) return *unit->Naming();
  }
  static const Syntax::NamingContext empty;
  return empty;
}

Syntax::SourceUnit* GlobalCodeNode::GlobalCodeRoutine::SourceUnit() const { return globalCode_->SourceUnit(); }

}  // namespace Quillon::PHP::Nodes::Ast
