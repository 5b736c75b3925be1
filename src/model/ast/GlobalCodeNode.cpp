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
  FunctionMembers::Destroy(functions_.load());
  TypeMembers::Destroy(types_.load());
  ConstantMembers::Destroy(constants_.load());
}

template <class TNode, class TTable, bool Eager>
const GlobalCodeNode::Members<TNode, TTable, Eager>* GlobalCodeNode::Members<TNode, TTable, Eager>::Create(NodeRun<TNode> nodes) {
  static const Members empty;
  if (nodes.Count == 0) return &empty;
  static_assert(sizeof(Members) % alignof(TablePtr) == 0);
  // The block's tail is aligned for pointers.
  static_assert(alignof(Members) <= alignof(void*));
  const size_t count = nodes.Count;
  // In the tail of the nodes' block: the array keeps the block, the block
  // holds the array, and Destroy ends the array's hold on it.
  void* raw = nodes.Tail;
  auto* members = ::new (raw) Members();
  members->owner_ = std::move(nodes.Owner);
  if constexpr (!Eager) {
    members->count_ = count;
    return members;
  }
  const TNode* first = static_cast<const TNode*>(members->owner_.get());
  TablePtr* tables = members->MutableTables();
  for (size_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(tables + i)) TablePtr(members->owner_, first + i);
    ++members->count_;
  }
  return members;
}

template <class TNode, class TTable, bool Eager>
std::span<const typename GlobalCodeNode::Members<TNode, TTable, Eager>::TablePtr> GlobalCodeNode::Members<TNode, TTable, Eager>::Tables() const {
  if constexpr (Eager) {
    return {MutableTables(), count_};
  } else {
    if (count_ == 0) return {};
    if (const TablePtr* tables = lazy_.load(std::memory_order_acquire)) return {tables, count_};
    auto made = std::make_unique<TablePtr[]>(count_);
    const TNode* first = static_cast<const TNode*>(owner_.get());
    for (size_t i = 0; i < count_; ++i) made[i] = TablePtr(owner_, first + i);
    TablePtr* expected = nullptr;
    if (lazy_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return {made.release(), count_};
    // Another thread published first: its array stays.
    return {expected, count_};
  }
}

template <class TNode, class TTable, bool Eager>
void GlobalCodeNode::Members<TNode, TTable, Eager>::Destroy(const Members* members) {
  // Null (never built) and the shared empty instance own nothing.
  if (!members || members->count_ == 0) return;
  if constexpr (Eager) {
    TablePtr* tables = members->MutableTables();
    for (size_t i = members->count_; i-- > 0;) tables[i].~TablePtr();
  } else {
    // Its pointers share the block's count: they go before the hold below.
    delete[] members->lazy_.load(std::memory_order_acquire);
  }
  // The last hold on the block may be this one: the array goes first.
  std::shared_ptr<const void> owner = std::move(const_cast<Members*>(members)->owner_);
  members->~Members();
}

template <class TMembers, class Build>
const TMembers& GlobalCodeNode::Get(std::atomic<const TMembers*>& slot, Build build) const {
  if (const auto* current = slot.load(std::memory_order_acquire)) return *current;
  const TMembers* built = TMembers::Create(build());
  const TMembers* expected = nullptr;
  if (slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) return *built;
  // Another thread published first: its array stays, this one goes.
  TMembers::Destroy(built);
  return *expected;
}

NodeList<FunctionNode> GlobalCodeNode::FunctionNodes() const {
  return Get(functions_, [this] {
           return FunctionNode::CreateArray(AstHelpers::GetDeclaredFunctions(GlobalCodeElement()), this, FunctionMembers::Tail());
         }).Nodes();
}
NodeList<TypeNode> GlobalCodeNode::TypeNodes() const {
  return Get(types_, [this] {
           return TypeNode::CreateArray(AstHelpers::GetDeclaredTypes(GlobalCodeElement()), this, TypeMembers::Tail());
         }).Nodes();
}
NodeList<ConstantNode> GlobalCodeNode::ConstantNodes() const {
  return Get(constants_, [this] {
           return ConstantNode::CreateArray(AstHelpers::GetDeclaredConstants(GlobalCodeElement()), this, ConstantMembers::Tail());
         }).Nodes();
}
std::shared_ptr<const Tables::ITableFunction> GlobalCodeNode::FunctionTable(const FunctionNode* node) const {
  return functions_.load(std::memory_order_acquire)->TableOf(node);
}
std::shared_ptr<const Tables::ITableConstant> GlobalCodeNode::ConstantTable(const ConstantNode* node) const {
  return constants_.load(std::memory_order_acquire)->TableOf(node);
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
