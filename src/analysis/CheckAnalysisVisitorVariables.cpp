// The checks of variable uses, assignments, array accesses and foreach.
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/PathUtils.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::Err;
using TypeRef::Helpers::TypeHelpers;

namespace {

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && Platform::OrdinalIgnoreCase::Equals(text.substr(text.size() - suffix.size()), suffix);
}

// A template where a framework provides $this: a Blade view or an .html.php page.
bool IsTemplateFile(std::u16string_view path) {
  return !EndsWith(path, u".php") || EndsWith(path, u".html.php") || EndsWith(path, u".blade.php");
}

// Names compared at every variable use and item access: as views of known
// length, with no count of a literal's characters at each comparison.
constexpr std::u16string_view ThisName = u"this";
constexpr std::u16string_view GlobalsName = u"GLOBALS";
constexpr std::u16string_view SplObjectStorageName = u"SplObjectStorage";
constexpr std::u16string_view ArrayAccessName = u"ArrayAccess";
constexpr std::u16string_view CDataName = u"FFI\\CData";
constexpr std::u16string_view ObjectName = u"object";

bool IsStaticClosure(const LambdaFunctionExpr& closure) {
  return (static_cast<uint16_t>(closure.Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) != 0;
}

// Whether the class name is the text, ignoring case. A name outside any
// namespace is its last part: compared as it is, no text made for it.
bool ClassNameIs(const Syntax::QualifiedName& name, std::u16string_view text) {
  if (name.Namespaces().empty()) return Platform::OrdinalIgnoreCase::Equals(name.Name().Value(), text);
  return Platform::OrdinalIgnoreCase::Equals(name.ToString(), text);
}

// Whether a class of the mask is the named class or derives from it.
bool DerivesFrom(TypeRef::Helpers::ClassRefGraph& graph, TypeRefContext& ctx, TypeRefMask mask, std::u16string_view className) {
  if (mask.IsAnyType()) return false;
  const TypeRefMask objects = ctx.GetObjectsFromMask(mask);
  if (objects.IsVoid()) return false;
  for (const auto& type : TypeHelpers::ClassesOf(ctx, objects)) {
    if (!type) continue;
    TypeRef::Helpers::ClassRefNode* node = graph.GetNode(type->QualifiedName());
    if (node == nullptr) continue;
    if (ClassNameIs(node->Name(), className)) return true;
    TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(node, graph.NextGeneration());
    while (walk.MoveNext())
      if (walk.Current() && ClassNameIs(walk.Current()->Name(), className)) return true;
  }
  return false;
}

// The variables a routine passes as arguments of calls, each of which may
// take it by reference and assign it (preg_match's $matches).
class ArgumentVariables final : public Syntax::TreeVisitor {
 public:
  std::unordered_set<std::u16string> Names;
  void VisitActualParam(const ActualParam& x) override {
    if (auto* variable = FastCast<DirectVarUse>(x.GetExpression()); variable && variable->IsMemberOf() == nullptr)
      Names.insert(std::u16string(variable->VarName().Value()));
    TreeVisitor::VisitActualParam(x);
  }
};

}  // namespace

bool CheckAnalysisVisitor::IsPassedAsArgument(std::u16string_view name) {
  if (!argumentVariables_) {
    ArgumentVariables collect;
    if (std::optional<std::span<Statement* const>> body = Routine().Body())
      for (Statement* statement : *body) collect.VisitElement(statement);
    argumentVariables_ = std::make_unique<std::unordered_set<std::u16string>>(std::move(collect.Names));
  }
  return argumentVariables_->contains(std::u16string(name));
}

// ---- call points of the walk ----

void CheckAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  for (FormalParam* use : x.UseParams())
    if (use != nullptr) CheckUseVar(*use);
  TablesAnalysisVisitor::VisitLambdaFunctionExpr(x);
}

// ---- variables ----

void CheckAnalysisVisitor::CheckLocalVarAccess(DirectVarUse& variable, const Access& access, int32_t index) {
  const std::u16string_view name = variable.VarName().Value();
  // Every use of a variable comes here. What is seldom met ($this, a read
  // before any write) is out of line: the common path then keeps its few
  // values in registers and sets up no frame for the errors.
  if (name == ThisName) {
    // Most uses read $this where the routine has its object: told by the
    // routine alone, so asked once.
    if (!access.IsWrite() && RoutineHasObject()) return;
    [&]() __attribute__((noinline, cold)) {
      const Text::Span span = variable.NameSpan();
      if (access.IsWrite()) {
        AddError(span, Err::CannotReassignThis());
        return;
      }
      // isset($this) and the like only ask.
      if (access.IsCheck()) return;
      // A read comes here only where the routine has no object: a static
      // method or closure, a function, or global code.
      LangElement* element = Routine().Element();
      if (element != nullptr && element->AsGlobalCode() != nullptr) {
        LangElement* parent = variable.ContainingElement();
        const bool operand = FastCast<InstanceOfEx>(parent) != nullptr || FastCast<BinaryEx>(parent) != nullptr;
        const Syntax::SourceUnit* unit = Routine().SourceUnit();
        const std::u16string_view path = unit ? unit->FilePath() : std::u16string_view();
        // Global code starts $this as a plain object: known only once a @var tells its class.
        const TypeRefMask type = State().GetVarType(u"this");
        const uint64_t slots = type.Mask() & TypeRefMask::TypeSlotsMask;
        const bool unknown =
            type.IsAnyType() || slots == 0 || slots == (TypeCtx().GetObjectTypeMask().Mask() & TypeRefMask::TypeSlotsMask);
        if (!operand && !IsTemplateFile(path) && unknown) AddError(span, Err::ThisInGlobalCode());
      } else {
        AddError(span, Err::ThisOutsideObject());
      }
    }();
    return;
  }
  if (!access.IsWrite() && !access.IsEnsureArray() && !access.IsReadByRef() && !access.IsCheck()) {
    // Past the tracked ones every variable counts as initialized.
    const bool initialized = index >= LocalsTable::TrackedVariables ||
                             (index >= 0 && (State().InitializedVars() & (uint64_t(1) << index)) != 0);
    if (!initialized) {
      [&]() __attribute__((noinline, cold)) {
        if (!IsPassedAsArgument(name)) AddError(variable.NameSpan(), Err::UninitializedVarUse(), {std::u16string(name)});
      }();
    }
  }
  if (name == GlobalsName) CheckGlobalsVarAccess(variable, access);
}

bool CheckAnalysisVisitor::RoutineHasObjectUncached() {
  LangElement* element = Routine().Element();
  if (auto* method = FastCast<MethodDecl>(element))
    return (static_cast<uint16_t>(method->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) == 0;
  if (auto* closure = FastCast<LambdaFunctionExpr>(element)) return !IsStaticClosure(*closure);
  return FastCast<PropertyHookDecl>(element) != nullptr || FastCast<TypeDecl>(element) != nullptr;
}

void CheckAnalysisVisitor::CheckGlobalsVarAccess(DirectVarUse& variable, Access access) {
  if (!TargetsPhpAtLeast(8, 1)) return;
  LangElement* parent = variable.ContainingElement();
  const bool unset = FastCast<UnsetStmt>(parent) != nullptr;
  if (access.IsWrite() || unset) {
    AddError(variable.NameSpan(), Err::WritingToGlobals());
    return;
  }
  auto* assignment = FastCast<RefAssignEx>(parent);
  if ((assignment != nullptr && assignment->RValue() == &variable) || FastCast<GlobalStmt>(parent) != nullptr)
    AddError(variable.NameSpan(), Err::ReferencingGlobals());
}

void CheckAnalysisVisitor::CheckUseVar(FormalParam& useVariable) {
  if (useVariable.PassedByRef()) return;
  LangElement* element = Routine().Element();
  if (element == nullptr || element->AsGlobalCode() != nullptr) return;
  const std::u16string_view name = useVariable.VarName().Value();
  const int32_t index = State().Common().IndexOf(name);
  if (index < 0 || !State().IsVarInitialized(index))
    AddError(useVariable.Name().Span(), Err::UninitializedVarUse(), {std::u16string(name)});
}

// ---- assignments ----

void CheckAnalysisVisitor::CheckAssignment(VarLikeConstructUse* target, Expression* value, Syntax::Ast::Operations operation) {
  if (target == nullptr || value == nullptr) return;
  Text::Span nameSpan;
  std::u16string name;
  if (TypeRefMask(value->TypeMask()).IsVoid() && TryGetFunctionName(value, nameSpan, name))
    AddError(nameSpan, Err::VoidAssigned(), {name});
  if (operation == Syntax::Ast::Operations::AssignValue && Syntax::SemanticComparer::Instance().Equals(target, value)) {
    const Text::Span from = target->Span(), to = value->Span();
    if (from.IsValid() && to.IsValid() && to.End() >= from.Start)
      AddError(Text::Span(from.Start, to.End() - from.Start), Err::AssignToSame());
  }
}

// ---- arrays ----

void CheckAnalysisVisitor::CheckArrayIndex(Expression* index) {
  auto* item = index ? FastCast<ItemUse>(index->ContainingElement()) : nullptr;
  if (item == nullptr || item->Index() != index || item->Array() == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask own = index->TypeMask();
  // An unassigned index is reported as such; masks of flags alone say nothing.
  if (own.IsAnyType() || own.IsVoid()) return;
  const TypeRefMask key = own | ctx.TypeArgumentsConstraints(own, true);
  const TypeRefMask array = item->Array()->TypeMask();
  // null is the key "" to PHP. Most arrays hold no object, and most keys are
  // valid ones: for those nothing else can lead to an error.
  const bool objects = !ctx.GetObjectsFromMask(array).IsVoid();
  const bool validKey = ctx.IsArrayKey(key) || ctx.IsNull(key);
  if (validKey && !objects) return;
  // A key that may be mixed (array|mixed, as doc comments say) may be any valid key.
  if (ctx.IsMixed(key) || ctx.IsMixed(array)) return;
  // The rest is seldom met: out of line, so that the common path above sets
  // up no frame for the errors.
  [&]() __attribute__((noinline, cold)) {
    auto text = [&](TypeRefMask mask) { return ctx.ToString(mask); };
    // No class is walked for an array without objects.
    if (objects && DerivesFrom(ClassGraph(), ctx, array, SplObjectStorageName)) {
      if (!ctx.IsObject(key)) AddError(index->Span(), Err::ArrayIndexTypeMismatch(), {text(key), u"object"});
      return;
    }
    // The cheap test of the key goes before the walk of the receiver's classes.
    if (validKey) return;
    if (objects && DerivesFrom(ClassGraph(), ctx, array, ArrayAccessName)) return;
    ErrorPtr error = AddError(index->Span(), Err::ArrayIndexTypeMismatch(), {text(key), u"int or string"});
    auto* variable = FastCast<DirectVarUse>(index);
    if (error && variable && variable->IsMemberOf() == nullptr && TypeHelpers::IsImplicitConversionToString(key, ctx, &ClassGraph()))
      error->SetSuggestion(u"(string)$" + variable->VarName().ToString());
  }();
}

void CheckAnalysisVisitor::CheckArrayUse(Expression* array, Access access) {
  if (array == nullptr || access.IsEnsureArray() || access.IsCheck() || access.IsWrite()) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask own = array->TypeMask();
  if (own.IsAnyType() || own.IsVoid()) return;
  // Reading an item of null gives null; the null part is the narrowing's business.
  const TypeRefMask type = ctx.WithoutNull(own | ctx.TypeArgumentsConstraints(own, true));
  if (type.IsVoid() || type.IsAnyType()) return;
  if (TypeHelpers::HasArrayAccess(type, ctx, ClassGraph())) return;
  auto* variable = FastCast<DirectVarUse>(array);
  const Text::Span span = variable ? variable->NameSpan() : array->Span();
  const TypeRefMask objects = ctx.GetObjectsFromMask(type);
  if (!objects.IsVoid()) {
    if (DerivesFrom(ClassGraph(), ctx, objects, CDataName)) return;
    for (const auto& t : TypeHelpers::ClassesOf(ctx, objects))
      if (t && Platform::OrdinalIgnoreCase::Equals(t->QualifiedName().ToString(), ObjectName)) return;
    if (TypeRefMask(objects.Mask() & TypeRefMask::TypeSlotsMask).IsVoid()) return;
    AddError(span, Err::ObjectUsedAsArray(), {ctx.ToString(objects)});
    return;
  }
  AddError(span, Err::ScalarUsedAsArray(), {ctx.ToString(type)});
}

void CheckAnalysisVisitor::VisitItemUse(ItemUse& x, Access access) {
  TablesAnalysisVisitor::VisitItemUse(x, access);
  if (x.Index() != nullptr || NameUtils::IsGlobalVar(&x)) return;
  if (access.IsWrite() || access.IsEnsureArray()) return;
  LangElement* parent = x.ContainingElement();
  if (auto* assignment = FastCast<RefAssignEx>(parent); assignment && assignment->RValue() == &x) return;
  if (access.IsReadByRef()) return;  // an argument taken by reference
  if (FastCast<FunctionCall>(parent) != nullptr || FastCast<NewEx>(parent) != nullptr) return;
  const Text::Span array = x.Array() ? x.Array()->Span() : Text::Span::Invalid();
  const Text::Span whole = x.Span();
  if (!array.IsValid() || !whole.IsValid() || whole.End() < array.End()) return;
  const bool unset = FastCast<UnsetStmt>(parent) != nullptr;
  AddError(Text::Span(array.End(), whole.End() - array.End()), Err::NeedsArrayIndexForReading(),
           {unset ? u"unsetting" : u"reading"});
}

void CheckAnalysisVisitor::CheckForeach(TypeRefMask type, Expression* key, Expression* value) {
  Expression* target = value ? value : key;
  ForeachStmt* loop = nullptr;
  for (LangElement* e = target ? target->ContainingElement() : nullptr; e != nullptr && loop == nullptr; e = e->ContainingElement()) {
    loop = FastCast<ForeachStmt>(e);
    if (e->AsStatement() != nullptr) break;
  }
  Expression* enumeree = loop ? loop->Enumeree() : nullptr;
  if (enumeree == nullptr) return;
  if (value != nullptr && Syntax::SemanticComparer::Instance().Equals(enumeree, value)) {
    AddError(value->Span(), Err::EnumereeUsedAsValue());
    return;
  }
  TypeRefContext& ctx = TypeCtx();
  if (type.IsAnyType() || type.IsVoid() || TypeHelpers::IsForeachable(type, ctx)) return;
  const TypeRefMask objects = ctx.GetObjectsFromMask(type);
  if (!objects.IsVoid()) AddError(enumeree->Span(), Err::ObjectUsedAsArray(), {ctx.ToString(objects)});
  const TypeRefMask rest = TypeRefMask(type.Mask() & ~objects.Mask() & TypeRefMask::TypeSlotsMask);
  // foreach over null only warns at run time when it happens; a maybe-null list is common.
  const TypeRefMask scalars = ctx.WithoutNull(rest);
  if (!scalars.IsVoid()) AddError(enumeree->Span(), Err::ScalarUsedAsArray(), {ctx.ToString(scalars)});
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
