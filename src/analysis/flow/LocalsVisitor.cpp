#include "analysis/flow/LocalsVisitor.h"

#include <algorithm>
#include <iterator>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/IRoutine.h"
#include "model/contracts/Providers.h"
#include "syntax/SourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/Names.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

using Helpers::AstUtils;

using namespace Syntax::Ast;

namespace {

// Known length: the comparisons at every variable met count no characters.
constexpr std::u16string_view ThisName = u"this";
constexpr std::u16string_view GlobalsName = u"GLOBALS";

using Pool = Utilities::ObjectPool<LocalsVisitor>;

Pool& VisitorPool() {
  static Pool pool([] { return std::make_unique<LocalsVisitor>(); }, [](LocalsVisitor& v) { v.Clear(); });
  return pool;
}

constexpr std::u16string_view BladeSuffix = u".blade.php";

bool IsBladeTemplate(const Syntax::SourceUnit* unit) {
  if (!unit) return false;
  const std::u16string& path = unit->FilePath();
  return path.size() > 9 && std::u16string_view(path).ends_with(BladeSuffix);
}

// Where the "$" of a use-list variable stands: its span may begin with "&".
int32_t UseNameStart(const FormalParam& p) {
  const Text::Span span = p.Span();
  if (!span.IsValid()) return 0;
  const int32_t start = span.End() - static_cast<int32_t>(p.VarName().Value().size()) - 1;
  return start < span.Start ? span.Start : start;
}

int32_t ParamNameStart(const FormalParam& p) {
  if (auto* ex = FastCast<const FormalParamEx>(&p)) return StartOf(ex->NameSpan());
  return p.Name().Start();
}

}  // namespace

LocalsVisitor::Result LocalsVisitor::Visit(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables,
                                           std::span<Expression* const> extraNodes) {
  Utilities::ObjectPoolScope<LocalsVisitor> scope(VisitorPool().Allocate(), VisitorPool());
  LocalsVisitor& v = *scope;
  Result result;
  v.root_ = routine.Element();
  v.rootIsGlobalCode_ = v.root_ && v.root_->AsGlobalCode();

  if (v.rootIsGlobalCode_ && IsBladeTemplate(routine.SourceUnit())) {
    if (auto* provider = FastCast<const PHP::Nodes::Providers::IBladeFileScopeProvider>(tables)) {
      if (auto data = provider->GetCorrespondingComponentData(*routine.SourceUnit())) {
        for (const auto& entry : *data) {
          if (entry.Name != u"this") {
            v.AddVar(entry.Name, 0, VarKind::ComponentData);
          } else if (entry.ClassName) {
            v.AddVar(entry.Name, 0, VarKind::This);
            result.BladeThisType = entry.ClassName;
          }
        }
      }
    }
  }

  if (v.root_) v.VisitElement(v.root_);
  for (Expression* e : extraNodes)
    if (e) v.VisitElement(e);
  if (FastCast<LambdaFunctionExpr>(v.root_)) v.AddVar(u"this", 0, VarKind::This);

  // The pooled visitor keeps its list's room for the next routine; the
  // result takes one block of the exact length.
  result.Variables.assign(std::make_move_iterator(v.collected_.begin()), std::make_move_iterator(v.collected_.end()));
  result.TreeNames.assign(std::make_move_iterator(v.collectedNames_.begin()),
                          std::make_move_iterator(v.collectedNames_.end()));
  // The table goes whole; the visitor makes a small one again when cleared.
  if (!v.collected_.empty()) result.NameSlots = std::move(v.names_);
  result.HasYield = v.hasYield_;
  result.NeedsDocType = v.needsDocType_;
  return result;
}

namespace {
// The size of an empty name table; a table only keeps this many slots when
// cleared, so a visitor that once met a long routine clears no more.
constexpr size_t InitialNameSlots = 16;
}  // namespace

void LocalsVisitor::Clear() {
  names_.assign(InitialNameSlots, NameSlot{});
  hidden_.clear();
  collected_.clear();
  collectedNames_.clear();
  root_ = nullptr;
  rootIsGlobalCode_ = false;
  depth_ = 0;
  defaultKind_ = VarKind::Local;
  hasYield_ = false;
  needsDocType_ = false;
}

void LocalsVisitor::AddVar(std::u16string_view name, uint32_t hash, const Syntax::VariableName* known, int32_t spanStart,
                           VarKind kind, int32_t flags) {
  if (name.empty()) return;
  if (names_.empty()) names_.assign(InitialNameSlots, NameSlot{});
  size_t mask = names_.size() - 1;
  size_t slot = hash & mask;
  for (; names_[slot].Index >= 0; slot = (slot + 1) & mask) {
    const NameSlot& taken = names_[slot];
    // The first occurrence fixes kind and place.
    if (taken.Hash != hash) continue;
    if ((known != nullptr && taken.Text == name.data()) ||
        SameVarName(collected_[static_cast<size_t>(taken.Index)].VarName, name))
      return;
  }
  if (std::find(hidden_.begin(), hidden_.end(), name) != hidden_.end()) return;
  if ((collected_.size() + 1) * 2 > names_.size()) {
    std::vector<NameSlot> old(names_.size() * 2);
    old.swap(names_);
    mask = names_.size() - 1;
    for (const NameSlot& entry : old) {
      if (entry.Index < 0) continue;
      size_t at = entry.Hash & mask;
      while (names_[at].Index >= 0) at = (at + 1) & mask;
      names_[at] = entry;
    }
    slot = hash & mask;
    while (names_[slot].Index >= 0) slot = (slot + 1) & mask;
  }
  names_[slot] = NameSlot{hash, static_cast<int32_t>(collected_.size()), known != nullptr ? name.data() : nullptr};
  if (name == ThisName) {
    kind = VarKind::This;
  } else if (kind != VarKind::Global && kind != VarKind::Parameter && kind != VarKind::This &&
             (known != nullptr ? Syntax::VariableName::IsAutoGlobalVariableName(*known)
                               : Syntax::VariableName::IsAutoGlobalVariableName(Syntax::VariableName(name)))) {
    kind = VarKind::Global;
  }
  // Made in place: a record through a temporary would copy the name's characters twice.
  LocalVariable::VarInfo& info = collected_.emplace_back();
  info.Flags = static_cast<int32_t>(kind) | flags;
  info.SpanStart = spanStart;
  info.VarName.assign(name.data(), name.size());
  // Made in place: a copy through a temporary would count the shared text up and down once more.
  if (known != nullptr) collectedNames_.push_back(*known);
  else collectedNames_.emplace_back();
  if (kind == VarKind::Parameter || kind == VarKind::UseVariable) needsDocType_ = true;
}

bool LocalsVisitor::Known(std::u16string_view name) const {
  if (std::find(hidden_.begin(), hidden_.end(), name) != hidden_.end()) return true;
  if (names_.empty()) return false;
  const auto hash = static_cast<uint32_t>(Syntax::HashOrdinal(name));
  const size_t mask = names_.size() - 1;
  for (size_t slot = hash & mask; names_[slot].Index >= 0; slot = (slot + 1) & mask) {
    const NameSlot& taken = names_[slot];
    if (taken.Hash == hash && SameVarName(collected_[static_cast<size_t>(taken.Index)].VarName, name)) return true;
  }
  return false;
}

bool LocalsVisitor::CollectedProbing(const Syntax::VariableName& name) const {
  if (names_.empty()) return false;
  const std::u16string_view text = name.Value();
  const auto hash = static_cast<uint32_t>(name.GetHashCode());
  const size_t mask = names_.size() - 1;
  for (size_t slot = hash & mask; names_[slot].Index >= 0; slot = (slot + 1) & mask) {
    const NameSlot& taken = names_[slot];
    if (taken.Hash != hash) continue;
    // A tree name's text block is its whole text: the same block is the same
    // name, told without reading the collected entry.
    if (taken.Text == text.data() || SameVarName(collected_[static_cast<size_t>(taken.Index)].VarName, text)) return true;
  }
  return false;
}

bool LocalsVisitor::RootIsArrowFunction() const { return FastCast<ArrowFunctionExpr>(root_) != nullptr; }

template <class F>
void LocalsVisitor::Deeper(F&& visitChildren) {
  const bool enter = depth_ < MaxDepth;
  ++depth_;
  if (enter) visitChildren();
  --depth_;
}

void LocalsVisitor::VisitGlobalCode(GlobalCode& x) {
  defaultKind_ = VarKind::Global;
  TreeVisitor::VisitGlobalCode(x);
}

void LocalsVisitor::VisitNamespaceDecl(NamespaceDecl& x) {
  defaultKind_ = VarKind::Global;
  TreeVisitor::VisitNamespaceDecl(x);
}

// Nested declarations are routines of their own. The routine's own walk is
// the base one without the doc comment (whose walk visits nothing here).
void LocalsVisitor::VisitFunctionDecl(FunctionDecl& x) {
  if (&x != root_) return;
  defaultKind_ = VarKind::Local;
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.ReturnType());
  VisitElement(x.Body());
}

void LocalsVisitor::VisitMethodDecl(MethodDecl& x) {
  if (&x != root_) return;
  defaultKind_ = VarKind::Local;
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.ReturnType());
  VisitElement(x.Body());
}

void LocalsVisitor::VisitPropertyHookDecl(PropertyHookDecl& x) {
  if (&x != root_) return;
  defaultKind_ = VarKind::Local;
  if (x.Name().Equals(u"set") && x.Signature().FormalParams.empty()) AddVar(u"value", 0, VarKind::Parameter);
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.Body());
}

void LocalsVisitor::VisitTypeDecl(TypeDecl& x) {
  VisitAttributes(x);
  VisitElement(x.BaseClass());
  VisitList(x.ImplementsList());
  VisitList(x.Members());
}

void LocalsVisitor::VisitGlobalConstDeclList(GlobalConstDeclList& x) { VisitList(x.Constants()); }

void LocalsVisitor::VisitPropertyDecl(PropertyDecl& x) {
  VisitAttributes(x);
  VisitElement(x.Type());
  VisitElement(x.Initializer());
  VisitList(x.Hooks());
}

void LocalsVisitor::VisitFieldDeclList(FieldDeclList& x) {
  VisitAttributes(x);
  VisitElement(x.Type());
  const FieldList& fields = x.Fields();
  for (size_t i = 0; i < fields.size(); ++i) VisitElement(fields[i]);
}

void LocalsVisitor::VisitConstDeclList(ConstDeclList& x) {
  VisitAttributes(x);
  VisitElement(x.Type());
  VisitList(x.Constants());
}

void LocalsVisitor::VisitPHPDocStmt(PHPDocStmt&) {}

void LocalsVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  if (&x == root_) {
    defaultKind_ = VarKind::Local;
    for (FormalParam* p : x.Signature().FormalParams) VisitElement(p);
    for (FormalParam* u : x.UseParams())
      if (u != nullptr) AddVar(u->VarName(), UseNameStart(*u), VarKind::UseVariable);
    VisitElement(x.Body());
    return;
  }
  if (FastCast<ArrowFunctionExpr>(&x)) {
    // The arrow function's own parameters hide the names of this routine inside its body only.
    const size_t before = hidden_.size();
    for (FormalParam* p : x.Signature().FormalParams) {
      if (p == nullptr) continue;  // the empty entry of a trailing comma
      const std::u16string_view name = p->VarName().Value();
      if (!Known(name)) hidden_.push_back(name);
    }
    VisitElement(x.Body());
    hidden_.resize(before);
    return;
  }
  // A nested closure's body is another routine; what it takes by reference is
  // written here, and an arrow function that contains it binds everything.
  const bool arrow = RootIsArrowFunction();
  for (FormalParam* u : x.UseParams())
    if (u != nullptr && (arrow || u->PassedByRef())) AddVar(u->VarName(), UseNameStart(*u), VarKind::Local);
}

void LocalsVisitor::VisitDirectVarUse(DirectVarUse& x) {
  if (!x.IsMemberOf()) {
    // Most uses are of a variable met before: they need no span.
    const Syntax::VariableName& name = x.VarName();
    if (!Collected(name)) AddVar(name, StartOf(x.NameSpan()), defaultKind_);
    return;
  }
  VisitElement(x.IsMemberOf());
}

void LocalsVisitor::VisitItemUse(ItemUse& x) {
  if (rootIsGlobalCode_) {
    auto* array = AstUtils::PlainVariable(x.Array());
    auto* key = FastCast<StringLiteral>(x.Index());
    if (array && key && array->VarName().Value() == GlobalsName)
      AddVar(key->ToString(), StartOf(key->Span()), VarKind::Global);
  }
  // The base walk without its virtual member-of step (not overridden here).
  VisitElement(x.IsMemberOf());
  VisitElement(x.Index());
  VisitElement(x.Array());
}

// The loop's variables come before those of the enumerated expression.
void LocalsVisitor::VisitForeachStmt(ForeachStmt& x) {
  VisitForeachVar(x.ValueVariable());
  VisitForeachVar(x.KeyVariable());
  TreeVisitor::VisitForeachStmt(x);
}

void LocalsVisitor::VisitGlobalStmt(GlobalStmt& x) {
  for (SimpleVarUse* v : x.VarList())
    if (auto* plain = AstUtils::PlainVariable(v))
      AddVar(plain->VarName(), StartOf(plain->NameSpan()), VarKind::Global, LocalVariable::GlobalStatement);
}

void LocalsVisitor::VisitStaticStmt(StaticStmt& x) {
  for (StaticVarDecl* d : x.StVarList()) {
    VisitElement(d->Initializer());
    AddVar(d->VarName(), StartOf(d->NameSpan()), VarKind::Static);
  }
}

void LocalsVisitor::VisitFormalParam(FormalParam& x) {
  AddVar(x.VarName(), ParamNameStart(x), VarKind::Parameter,
         x.IsConstructorProperty() ? LocalVariable::PromotedProperty : 0);
}

void LocalsVisitor::VisitYieldEx(YieldEx& x) {
  hasYield_ = true;
  TreeVisitor::VisitYieldEx(x);
}

void LocalsVisitor::VisitYieldFromEx(YieldFromEx& x) {
  hasYield_ = true;
  TreeVisitor::VisitYieldFromEx(x);
}

// The base walk of a call goes through the function-call, member-of and
// argument visits, each a virtual step; this visitor overrides none of them,
// so it takes the same children in the same order directly.
void LocalsVisitor::VisitDirectFcnCall(DirectFcnCall& x) {
  Deeper([&] {
    VisitElement(x.IsMemberOf());
    const auto& arguments = x.CallSignature().Parameters;
    for (size_t i = 0; i < arguments.size(); ++i) TreeVisitor::VisitActualParam(arguments[i]);
  });
}

// The base walk of an array visits each item through a virtual step (not
// overridden here): the base's item visit is called directly, in the same order.
void LocalsVisitor::VisitArrayEx(ArrayEx& x) {
  Deeper([&] {
    auto& items = x.Items();
    for (size_t i = 0; i < items.size(); ++i) TreeVisitor::VisitArrayItem(items[i]);
  });
}

// The base walk of an assignment visits its target through a virtual step (not overridden here).
void LocalsVisitor::VisitValueAssignEx(ValueAssignEx& x) {
  VisitElement(x.Target());
  VisitElement(x.RValue());
}

void LocalsVisitor::VisitBinaryEx(BinaryEx& x) { Deeper([&] { TreeVisitor::VisitBinaryEx(x); }); }
void LocalsVisitor::VisitConcatEx(ConcatEx& x) { Deeper([&] { TreeVisitor::VisitConcatEx(x); }); }

}  // namespace Quillon::PHP::ControlFlow::Analysis
