/*
 * Supplies the default descent of a syntax tree walk, a small body for each kind of node, plus the
 * guard that keeps deep trees from exhausting the stack. Control alternates between two steps:
 * VisitElement counts a level and calls the element's VisitMe, which calls back the operation for
 * its class, and that operation hands the children to VisitElement again. Null children are
 * dropped there, so the operations pass optional parts on without testing them. The order of calls
 * within a body is the order in which a walk meets the children, so reordering them changes what
 * the pre-order queries yield.
 */
#include "syntax/TreeVisitor.h"

#include <pthread.h>

#include <exception>

#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

// FastCast decides the route: language elements must pass through the virtual VisitElement, or
// overrides that filter or record elements would miss them and their level would not be counted.
void TreeVisitor::Visit(ITreeNode* node) {
  if (!node) return;
  if (auto* e = FastCast<LangElement>(node)) VisitElement(e);
  else node->VisitMe(*this);
}

// Arguments are stored as values rather than as element pointers, so each goes to
// VisitActualParam; only the expression inside it reaches VisitElement and counts as a level.
void TreeVisitor::VisitList(const ArrayRef<ActualParam>& list) {
  for (size_t i = 0; i < list.size(); ++i) VisitActualParam(list[i]);
}

// The groups go through VisitElement like other children. An empty property bag ends the call
// before the lookup.
void TreeVisitor::VisitAttributes(AstNode& node) {
  if (node.Properties().IsEmpty()) return;
  ArrayRef<AttributeGroup*> groups = AstExtensions::GetAttributes(node);
  for (size_t i = 0; i < groups.size(); ++i) VisitElement(groups[i]);
}

void TreeVisitor::VisitDocComment(AstNode& node) {
  if (node.Properties().IsEmpty()) return;
  // The local shared_ptr holds a reference for the whole visit, so the block cannot go away while
  // the visitor is inside it.
  std::shared_ptr<IDocBlock> doc = PHPDocBlockHelper::GetDocComment(node);
  if (!doc) return;
  if (LangElement* e = doc->AsLangElement()) VisitElement(e);
  else doc->VisitMe(*this);
}

namespace {
// Compared with depth_: levels 1 to 1023 run on the caller's thread, level 1024 starts a helper,
// and level 2048 starts a second one from within the first. A walk 100,000 levels deep has 97
// helpers alive at its deepest point, since 97 * 1024 = 99,328.
constexpr int32_t LevelsPerStack = 1024;
// 16 MiB, which leaves 16,384 bytes for each of the 1024 levels. A level costs the frames of
// VisitElement, VisitMe, the operation and its overrides, so large locals in an override or a
// higher LevelsPerStack use up this margin.
constexpr size_t HelperStackBytes = 16u << 20;

// Runs the walk on a new thread with a large stack and waits for it; an
// exception of the walk is rethrown here. Out of line: it is taken once in a
// thousand levels, and inlined its frame would be set up on every visit.
[[gnu::noinline]] void RunOnFreshStack(LangElement* element, TreeVisitor& visitor) {
  // Lives in the frame of the waiting caller. The helper may use it through a plain pointer
  // because this function does not return before the join.
  struct Job {
    LangElement* element;
    TreeVisitor* visitor;
    std::exception_ptr error;
  } job{element, &visitor, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, HelperStackBytes);
  pthread_t thread;
  // Captures nothing, so that it converts to the plain function pointer pthread_create takes; its
  // state arrives through p.
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      // Calls VisitMe, not VisitElement: this level is already counted, and going through
      // VisitElement would count it twice and run a subclass's override a second time for the same
      // element.
      j->element->VisitMe(*j->visitor);
    } catch (...) {
      // An exception that left the thread's start function would end the process, so it is parked
      // here for the waiting thread.
      j->error = std::current_exception();
    }
    return nullptr;
  };
  // The visitor is shared without a lock because the caller does nothing but wait. Overrides do
  // run on another thread here, so thread_local data and locks owned by the calling thread are not
  // theirs.
  int rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  // On failure the thread handle is not usable and must not be joined. The walk continues on the
  // current stack, and the next attempt comes at the next multiple of 1024.
  if (rc != 0) {
    element->VisitMe(visitor);  // no thread to be had: go on where we are
    return;
  }
  // Makes the helper's writes to job.error and to the visitor visible here, and ends its use of
  // job before this frame goes away.
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}
}  // namespace

// The single place where nesting is counted and the stack is switched. An override that returns
// without calling this skips the element's subtree.
void TreeVisitor::VisitElement(LangElement* element) {
  if (!element) return;
  // Restores depth_ on every way out, including an exception, so a visitor whose walk was aborted
  // starts its next walk at the right level.
  struct Level {
    int32_t& depth;
    explicit Level(int32_t& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(depth_);
  // Siblings at level 1024 each get a helper of their own, one after the other, as each call waits
  // for its helper to finish.
  if (depth_ % LevelsPerStack == 0) RunOnFreshStack(element, *this);
  else element->VisitMe(*this);
}

void TreeVisitor::VisitGlobalCode(GlobalCode& x) { VisitList(x.Statements()); }
void TreeVisitor::VisitHaltCompiler(HaltCompiler&) {}
void TreeVisitor::VisitTryStmt(TryStmt& x) {
  VisitElement(x.Body());
  VisitList(x.Catches());
  VisitElement(x.GetFinallyItem());
}
void TreeVisitor::VisitNamespaceDecl(NamespaceDecl& x) { VisitElement(x.Body()); }
void TreeVisitor::VisitGlobalConstDeclList(GlobalConstDeclList& x) {
  VisitDocComment(x);
  VisitList(x.Constants());
}
void TreeVisitor::VisitGlobalConstantDecl(GlobalConstantDecl& x) { VisitElement(x.Initializer()); }
void TreeVisitor::VisitTraitAdaptationBlock(TraitAdaptationBlock& x) { VisitList(x.Adaptations()); }
void TreeVisitor::VisitBlockStmt(BlockStmt& x) { VisitList(x.Statements()); }
void TreeVisitor::VisitExpressionStmt(ExpressionStmt& x) { VisitElement(x.Expression()); }
void TreeVisitor::VisitEmptyStmt(EmptyStmt&) {}
void TreeVisitor::VisitUnsetStmt(UnsetStmt& x) { VisitList(x.VarList()); }
void TreeVisitor::VisitGlobalStmt(GlobalStmt& x) { VisitList(x.VarList()); }
void TreeVisitor::VisitStaticStmt(StaticStmt& x) { VisitList(x.StVarList()); }
void TreeVisitor::VisitDeclareStmt(DeclareStmt& x) {
  VisitList(x.ConstantDeclarations());
  VisitElement(x.Statement());
}
void TreeVisitor::VisitUseStatement(UseStatement&) {}
// The block belongs to the statement itself here, not to a property bag, but it is routed as in
// VisitDocComment.
void TreeVisitor::VisitPHPDocStmt(PHPDocStmt& x) {
  if (!x.DocComment()) return;
  if (LangElement* e = x.DocComment()->AsLangElement()) VisitElement(e);
  else x.DocComment()->VisitMe(*this);
}
// Follows the chain in a loop, so a long run of elseif branches adds no nesting. The branches skip
// VisitElement: their conditions and statements are handed out directly under the if statement, in
// the order condition 1, statement 1, condition 2, statement 2.
void TreeVisitor::VisitIfStmt(IfStmt& x) {
  for (ConditionalStmt* c = x.Conditions(); c; c = c->Next()) VisitConditionalStmt(*c);
}
void TreeVisitor::VisitConditionalStmt(ConditionalStmt& x) {
  VisitElement(x.Condition());
  VisitElement(x.Statement());
}
void TreeVisitor::VisitTypeDecl(TypeDecl& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitElement(x.BaseClass());
  VisitList(x.ImplementsList());
  VisitList(x.Members());
}
void TreeVisitor::VisitNamedTypeDecl(NamedTypeDecl& x) { VisitTypeDecl(x); }
void TreeVisitor::VisitAnonymousTypeDecl(AnonymousTypeDecl& x) { VisitTypeDecl(x); }
void TreeVisitor::VisitMethodDecl(MethodDecl& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.ReturnType());
  VisitElement(x.Body());
}
void TreeVisitor::VisitPropertyDecl(PropertyDecl& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitElement(x.Type());
  // The default value is a child like any other: it gets its parent and every
  // walk sees it.
  VisitElement(x.Initializer());
  VisitList(x.Hooks());
}
void TreeVisitor::VisitPropertyHookDecl(PropertyHookDecl& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.Body());
}
// One type is shared by all fields of the list, so it is visited once, ahead of them. FieldList is
// walked by index here instead of through VisitList.
void TreeVisitor::VisitFieldDeclList(FieldDeclList& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitElement(x.Type());
  const FieldList& fields = x.Fields();
  for (size_t i = 0; i < fields.size(); ++i) VisitElement(fields[i]);
}
void TreeVisitor::VisitFieldDecl(FieldDecl& x) { VisitElement(x.Initializer()); }
void TreeVisitor::VisitConstDeclList(ConstDeclList& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitElement(x.Type());
  VisitList(x.Constants());
}
void TreeVisitor::VisitClassConstantDecl(ClassConstantDecl& x) { VisitConstantDecl(x); }
void TreeVisitor::VisitConstantDecl(ConstantDecl& x) { VisitElement(x.Initializer()); }
// The initializer comes before the attributes, the reverse of VisitPropertyDecl.
void TreeVisitor::VisitEnumCaseDecl(EnumCaseDecl& x) {
  VisitElement(x.Initializer());
  VisitAttributes(x);
}
void TreeVisitor::VisitFunctionDecl(FunctionDecl& x) {
  VisitDocComment(x);
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitElement(x.ReturnType());
  VisitElement(x.Body());
}
void TreeVisitor::VisitTraitsUse(TraitsUse& x) {
  VisitList(x.TraitsList());
  VisitElement(x.TraitAdaptationBlock());
}
void TreeVisitor::VisitTraitAdaptationPrecedence(TraitAdaptationPrecedence& x) {
  VisitElement(x.TraitMemberName().Trait);
  // The traits after insteadof are type references of the tree too.
  VisitList(x.IgnoredTypes());
}
void TreeVisitor::VisitTraitAdaptationAlias(TraitAdaptationAlias& x) { VisitElement(x.TraitMemberName().Trait); }
void TreeVisitor::VisitEchoStmt(EchoStmt& x) {
  ParametersEnumerable params = x.Parameters();
  for (size_t i = 0; i < params.Count(); ++i) VisitElement(params[i]);
}
void TreeVisitor::VisitSwitchStmt(SwitchStmt& x) {
  VisitElement(x.SwitchValue());
  VisitList(x.SwitchItems());
}
void TreeVisitor::VisitCaseItem(CaseItem& x) {
  VisitElement(x.CaseVal());
  VisitSwitchItem(x);
}
void TreeVisitor::VisitDefaultItem(DefaultItem& x) { VisitSwitchItem(x); }
void TreeVisitor::VisitSwitchItem(SwitchItem& x) { VisitList(x.Statements()); }
void TreeVisitor::VisitMatchEx(MatchEx& x) {
  VisitElement(x.MatchValue());
  VisitList(x.MatchItems());
}
void TreeVisitor::VisitMatchItem(MatchArm& x) {
  VisitList(x.ConditionList());
  VisitElement(x.GetExpression());
}
void TreeVisitor::VisitJumpStmt(JumpStmt& x) { VisitElement(x.Expression()); }
void TreeVisitor::VisitGotoStmt(GotoStmt&) {}
void TreeVisitor::VisitLabelStmt(LabelStmt&) {}
void TreeVisitor::VisitWhileStmt(WhileStmt& x) {
  VisitElement(x.CondExpr());
  VisitElement(x.Body());
}
// Source order, not execution order: the action list is visited before the body although it runs
// after it.
void TreeVisitor::VisitForStmt(ForStmt& x) {
  VisitList(x.InitExList());
  VisitList(x.CondExList());
  VisitList(x.ActionExList());
  VisitElement(x.Body());
}
void TreeVisitor::VisitForeachStmt(ForeachStmt& x) {
  VisitElement(x.Enumeree());
  VisitForeachVar(x.KeyVariable());
  VisitForeachVar(x.ValueVariable());
  VisitElement(x.Body());
}
// Null when the loop has no such variable, as with the key in foreach ($a as $v). The test is
// needed because x is dereferenced before VisitElement could drop a null.
void TreeVisitor::VisitForeachVar(ForeachVar* x) {
  if (x) VisitElement(x->Target());
}
void TreeVisitor::VisitEncapsedExpression(EncapsedExpression& x) { VisitElement(x.GetExpression()); }
// Empty, yet called for global and class constants alike, so that one override sees both.
void TreeVisitor::VisitConstantUse(ConstantUse&) {}
void TreeVisitor::VisitDirectVarUse(DirectVarUse& x) { VisitVarLikeConstructUse(x); }
void TreeVisitor::VisitGlobalConstUse(GlobalConstUse& x) { VisitConstantUse(x); }
void TreeVisitor::VisitClassConstUse(ClassConstUse& x) {
  VisitElement(x.TargetType());
  VisitConstantUse(x);
}
void TreeVisitor::VisitDirectClassConstUse(DirectClassConstUse& x) { VisitClassConstUse(x); }
void TreeVisitor::VisitIndirectClassConstUse(IndirectClassConstUse& x) {
  VisitClassConstUse(x);
  VisitElement(x.NameExpr());
}
void TreeVisitor::VisitPseudoClassConstUse(PseudoClassConstUse& x) { VisitClassConstUse(x); }
void TreeVisitor::VisitPseudoConstUse(PseudoConstUse&) {}
void TreeVisitor::VisitIndirectVarUse(IndirectVarUse& x) {
  VisitVarLikeConstructUse(x);
  VisitElement(x.VarNameEx());
}
void TreeVisitor::VisitVarLikeConstructUse(VarLikeConstructUse& x) { VisitElement(x.IsMemberOf()); }
void TreeVisitor::VisitIncludingEx(IncludingEx& x) { VisitElement(x.Target()); }
void TreeVisitor::VisitIssetEx(IssetEx& x) { VisitList(x.VarList()); }
void TreeVisitor::VisitEmptyEx(EmptyEx& x) { VisitElement(x.GetExpression()); }
void TreeVisitor::VisitEvalEx(EvalEx& x) { VisitElement(x.Code()); }
void TreeVisitor::VisitExitEx(ExitEx& x) { VisitElement(x.ResultExpr()); }
// Operands nest: in a chain where each left operand is another BinaryEx, every operator adds a
// level, so 3000 of them cross the limits at 1024 and 2048. VisitConcatEx, with its flat list,
// adds one level for all its operands.
void TreeVisitor::VisitBinaryEx(BinaryEx& x) {
  VisitElement(x.Left());
  VisitElement(x.Right());
}
void TreeVisitor::VisitShellEx(ShellEx& x) { VisitElement(x.Command()); }
// The index precedes the array: for $a[$i] the walk meets $i before $a.
void TreeVisitor::VisitItemUse(ItemUse& x) {
  VisitVarLikeConstructUse(x);
  VisitElement(x.Index());
  VisitElement(x.Array());
}
void TreeVisitor::VisitFunctionCall(FunctionCall& x) {
  VisitVarLikeConstructUse(x);
  VisitList(x.CallSignature().Parameters);
}
void TreeVisitor::VisitDirectFcnCall(DirectFcnCall& x) { VisitFunctionCall(x); }
// The name expression comes before the object the call is a member of, which VisitFunctionCall
// reaches; VisitIndirectVarUse has them the other way round.
void TreeVisitor::VisitIndirectFcnCall(IndirectFcnCall& x) {
  VisitElement(x.NameExpr());
  VisitFunctionCall(x);
}
void TreeVisitor::VisitDirectStMtdCall(DirectStMtdCall& x) {
  VisitElement(x.TargetType());
  VisitFunctionCall(x);
}
void TreeVisitor::VisitIndirectStMtdCall(IndirectStMtdCall& x) {
  VisitElement(x.TargetType());
  VisitElement(x.MethodNameExpr());
  VisitFunctionCall(x);
}
void TreeVisitor::VisitDirectStFldUse(DirectStFldUse& x) { VisitElement(x.TargetType()); }
void TreeVisitor::VisitIndirectStFldUse(IndirectStFldUse& x) {
  VisitElement(x.FieldNameExpr());
  VisitElement(x.TargetType());
}
void TreeVisitor::VisitArrayEx(ArrayEx& x) {
  auto& items = x.Items();
  for (size_t i = 0; i < items.size(); ++i) VisitArrayItem(items[i]);
}
// An empty item has no children. In an item without a key, Key is null and VisitElement ignores
// it.
void TreeVisitor::VisitArrayItem(ArrayItem& item) {
  if (item.IsEmpty()) return;
  VisitElement(item.Key);
  VisitElement(item.Value);
}
void TreeVisitor::VisitConditionalEx(ConditionalEx& x) {
  VisitElement(x.CondExpr());
  VisitElement(x.TrueExpr());
  VisitElement(x.FalseExpr());
}
void TreeVisitor::VisitIncDecEx(IncDecEx& x) { VisitElement(x.Variable()); }
// Only the target is visited here; the value and reference forms add their right side afterwards,
// so a walk meets the target first.
void TreeVisitor::VisitAssignEx(AssignEx& x) { VisitElement(x.Target()); }
void TreeVisitor::VisitValueAssignEx(ValueAssignEx& x) {
  VisitAssignEx(x);
  VisitElement(x.RValue());
}
void TreeVisitor::VisitRefAssignEx(RefAssignEx& x) {
  VisitAssignEx(x);
  VisitElement(x.RValue());
}
void TreeVisitor::VisitUnaryEx(UnaryEx& x) { VisitElement(x.Expr()); }
void TreeVisitor::VisitNewEx(NewEx& x) {
  VisitElement(x.ClassNameRef());
  VisitList(x.CallSignature().Parameters);
}
void TreeVisitor::VisitInstanceOfEx(InstanceOfEx& x) {
  VisitElement(x.GetExpression());
  VisitElement(x.ClassNameRef());
}
void TreeVisitor::VisitConcatEx(ConcatEx& x) { VisitList(x.Expressions()); }
void TreeVisitor::VisitListEx(ArrayEx& x) {
  auto& items = x.Items();
  for (size_t i = 0; i < items.size(); ++i) VisitArrayItem(items[i]);
}
// The use parameters sit between the formal parameters and the return type, as they do in PHP
// source.
void TreeVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  VisitAttributes(x);
  VisitList(x.Signature().FormalParams);
  VisitList(x.UseParams());
  VisitElement(x.ReturnType());
  VisitElement(x.Body());
}
void TreeVisitor::VisitYieldEx(YieldEx& x) {
  VisitElement(x.KeyExpr());
  VisitElement(x.ValueExpr());
}
void TreeVisitor::VisitYieldFromEx(YieldFromEx& x) { VisitElement(x.ValueExpr()); }
void TreeVisitor::VisitThrowEx(ThrowEx& x) { VisitElement(x.GetExpression()); }
void TreeVisitor::VisitLongIntLiteral(LongIntLiteral&) {}
void TreeVisitor::VisitDoubleLiteral(DoubleLiteral&) {}
void TreeVisitor::VisitStringLiteral(StringLiteral&) {}
void TreeVisitor::VisitBinaryStringLiteral(BinaryStringLiteral&) {}
void TreeVisitor::VisitBoolLiteral(BoolLiteral&) {}
void TreeVisitor::VisitNullLiteral(NullLiteral&) {}
void TreeVisitor::VisitCatchItem(CatchItem& x) {
  VisitElement(x.TargetType());
  VisitElement(x.Variable());
  VisitElement(x.Body());
}
void TreeVisitor::VisitFinallyItem(FinallyItem& x) { VisitElement(x.Body()); }
void TreeVisitor::VisitStaticVarDecl(StaticVarDecl& x) { VisitElement(x.Initializer()); }
// Type hint, default value and hooks exist only on FormalParamEx; for a plain FormalParam the walk
// ends after the attributes. Hooks are visited only when the parameter also declares a property.
void TreeVisitor::VisitFormalParam(FormalParam& x) {
  VisitAttributes(x);
  if (auto* ex = FastCast<FormalParamEx>(&x)) {
    VisitElement(ex->TypeHint());
    VisitElement(ex->InitValue());
    if (ex->IsConstructorProperty()) VisitList(ex->Hooks());
  }
}
void TreeVisitor::VisitActualParam(const ActualParam& x) { VisitElement(x.GetExpression()); }
void TreeVisitor::VisitPrimitiveTypeRef(PrimitiveTypeRef&) {}
void TreeVisitor::VisitClassTypeRef(ClassTypeRef&) {}
// The child is the type as written in the source.
void TreeVisitor::VisitTranslatedTypeRef(TranslatedTypeRef& x) { VisitElement(x.WrittenType()); }
void TreeVisitor::VisitReservedTypeRef(ReservedTypeRef&) {}
void TreeVisitor::VisitIndirectTypeRef(IndirectTypeRef& x) { VisitElement(x.ClassNameVar()); }
void TreeVisitor::VisitNullableTypeRef(NullableTypeRef& x) { VisitElement(x.TargetType()); }
void TreeVisitor::VisitMultipleTypeRef(MultipleTypeRef& x) { VisitList(x.MultipleTypes()); }
void TreeVisitor::VisitIntersectionTypeRef(IntersectionTypeRef& x) { VisitList(x.MultipleTypes()); }
void TreeVisitor::VisitAnonymousTypeRef(AnonymousTypeRef& x) { VisitElement(x.TypeDeclaration()); }
void TreeVisitor::VisitPHPDocBlock(IDocBlock&) {}
void TreeVisitor::VisitAttribute(AttributeElement& x) {
  VisitElement(x.ClassRef());
  VisitList(x.CallSignature().Parameters);
}
// Groups and attributes are both elements, so an attribute's argument lies two levels below its
// group: group, attribute, argument expression.
void TreeVisitor::VisitAttributeGroup(AttributeGroup& x) { VisitList(x.Attributes()); }

}  // namespace Quillon::PHP::Syntax
