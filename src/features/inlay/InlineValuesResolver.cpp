/*
 * Collects the variables and simple expressions whose values are worth showing beside the line a
 * debugger stopped at. The innermost routine touching the line is chosen, or the file when there
 * is none, and walked without entering other routines. At the stopped statement the walk first
 * goes back over a few simple statements before it, then over the statement itself. currentSpan_
 * limits which uses count, isCurrentStatement_ tells the stopped statement from earlier code, and
 * statements_ is the innermost statement list; all three must be set before children are visited.
 */
#include "features/inlay/InlineValuesResolver.h"

#include <algorithm>

#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::CodeSense::DebugInlines {

namespace Ast = Syntax::Ast;

namespace {

bool Overlaps(Text::Span span, Text::Span line) {
  // Both ends are inclusive, so a span that merely touches the line counts: 5 to 10 overlaps a
  // line from 10 to 20. An invalid span never does.
  return span.IsValid() && span.End() >= line.Start && span.Start <= line.End();
}

// The routines of a file: functions and methods with bodies, closures and
// arrow functions, wherever they are declared.
class RoutineCollector final : public Syntax::TreeVisitor {
 public:
  std::vector<Ast::LangElement*> Declared;
  std::vector<Ast::LambdaFunctionExpr*> Lambdas;

  void VisitFunctionDecl(Ast::FunctionDecl& x) override {
    if (x.Body()) Declared.push_back(&x);
    TreeVisitor::VisitFunctionDecl(x);
  }
  void VisitMethodDecl(Ast::MethodDecl& x) override {
    if (x.Body()) Declared.push_back(&x);
    TreeVisitor::VisitMethodDecl(x);
  }
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override {
    Lambdas.push_back(&x);
    TreeVisitor::VisitLambdaFunctionExpr(x);
  }
};

// Elements that hold other statements. VisitElement passes through them in search of the stopped
// statement instead of taking them for it.
bool IsCompound(Ast::LangElement* element) {
  return FastCast<Ast::BlockStmt>(element) || FastCast<Ast::ForStmt>(element) || FastCast<Ast::SwitchStmt>(element) ||
         FastCast<Ast::WhileStmt>(element) || FastCast<Ast::ForeachStmt>(element) || FastCast<Ast::TryStmt>(element) ||
         FastCast<Ast::LambdaFunctionExpr>(element) || FastCast<Ast::IfStmt>(element);
}

// The kinds of earlier statement that StoppedStatement looks back to.
bool IsSimpleStatement(Ast::Statement* statement) {
  return FastCast<Ast::ExpressionStmt>(statement) || FastCast<Ast::EchoStmt>(statement) || FastCast<Ast::StaticStmt>(statement);
}

// A variable use that names a variable directly: $a, "$a" in a string, or a
// member use written without an object.
Ast::DirectVarUse* PlainVariable(Ast::Expression* expression) {
  auto* use = FastCast<Ast::DirectVarUse>(expression);
  if (!use) return nullptr;
  if (FastCast<Ast::DirectVarUse::MemberDirectVarUse>(use) && use->IsMemberOf()) return nullptr;
  return use;
}

bool IsThis(const Ast::DirectVarUse& use) { return use.VarName().Value() == u"this"; }

}  // namespace

Ast::LangElement* InlineValuesResolver::ResolveFunctionScope(Ast::GlobalCode* file, Text::Span line) {
  if (!file) return nullptr;
  RoutineCollector routines;
  routines.VisitElement(file);
  Ast::LangElement* chosen = nullptr;
  for (Ast::LangElement* candidate : routines.Declared) {
    const Text::Span span = candidate->Span();
    if (!Overlaps(span, line)) continue;
    // Of the routines touching the line, the shortest is the innermost; on equal length the
    // earlier one stays.
    if (!chosen || span.Length < chosen->Span().Length) chosen = candidate;
  }
  for (Ast::LambdaFunctionExpr* lambda : routines.Lambdas) {
    // Measuring the body keeps a stop on a closure's heading, when the body starts on a later
    // line, in the routine around it. With a method of 400 characters and a closure body of 60
    // that both touch the line, the closure is chosen.
    const Text::Span body = lambda->Body() ? lambda->Body()->Span() : Text::Span::Invalid();
    if (!Overlaps(body, line)) continue;
    if (!chosen || body.Length < chosen->Span().Length) chosen = lambda;
  }
  return chosen;
}

InlineValuesResolver::InlineValuesResolver(Ast::LangElement* scope, Text::Span line, std::u16string_view text, Callback callback)
    : scope_(scope), range_(line), text_(text), callback_(std::move(callback)) {}

std::vector<InlineValuesResolver::InlineValue> InlineValuesResolver::Resolve(Ast::GlobalCode* file, Text::Span line,
                                                                             std::u16string_view text) {
  std::vector<InlineValue> values;
  if (!file) return values;
  Ast::LangElement* scope = ResolveFunctionScope(file, line);
  InlineValuesResolver resolver(scope ? scope : file, line, text, [&values](const InlineValue& value) { values.push_back(value); });
  resolver.Run();
  return values;
}

void InlineValuesResolver::Run() {
  // Dispatches straight to the scope's visit method, bypassing VisitElement, which could take a
  // declaration for the stopped statement.
  if (scope_) scope_->VisitMe(*this);
}

void InlineValuesResolver::Found(Text::Span span, std::u16string text, std::u16string expression) {
  if (!callback_) return;
  // Braces evaluate their items from left to right, so expression is copied for an empty text
  // before it is moved from. Parentheses would not guarantee that order.
  callback_(InlineValue{text.empty() ? expression : std::move(text), std::move(expression), span});
}

bool InlineValuesResolver::OverlapsLine(Text::Span span) const { return Overlaps(span, range_); }

// Returns whether the use was reported; on false, VisitDirectVarUse goes on to the object of a
// member use.
bool InlineValuesResolver::FoundUse(Ast::DirectVarUse& use) {
  if (Ast::Expression* object = use.IsMemberOf()) {
    Ast::DirectVarUse* owner = PlainVariable(object);
    // Members are reported on the stopped statement only, and only on a plain variable. For
    // $a->b->c the owner is itself a member, so this fails and the walk falls back to $a->b.
    if (!owner || !isCurrentStatement_) return false;
    const std::u16string expression =
        u"$" + std::u16string(owner->VarName().Value()) + u"->" + std::u16string(use.VarName().Value());
    Found(use.Span(), expression, expression);
    return true;
  }
  // $this alone is not reported, but $this->name is, through the member branch above.
  if (IsThis(use)) return false;
  FoundName(use.NameSpan(), use.VarName().Value());
  return true;
}

void InlineValuesResolver::VisitElement(Ast::LangElement* element) {
  if (!element) return;
  const Text::Span span = element->Span();
  if (IsCompound(element)) {
    // A compound element wholly before or after the line is skipped with all it contains; one that
    // touches the line is entered.
    if (span.IsValid() && (span.End() < range_.Start || span.Start > range_.End())) return;
    isCurrentStatement_ = false;
    VisitChildren(element);
    return;
  }
  Ast::Statement* statement = element->AsStatement();
  if (!statement) {
    VisitChildren(element);
    return;
  }
  if (span.IsValid() && span.Start > range_.End()) return;
  // Children of an earlier statement are still walked, but plain variable and array item uses
  // there are dropped unless they intersect currentSpan_.
  if (span.IsValid() && span.End() < range_.Start) {
    VisitChildren(element);
    return;
  }
  StoppedStatement(*statement);
}

void InlineValuesResolver::StoppedStatement(Ast::Statement& statement) {
  // The simple statements before the stopped one give the values it reads.
  if (statements_) {
    std::vector<Ast::Statement*> previous;
    for (Ast::Statement* other : *statements_) {
      if (other == &statement) break;
      if (other && other->Span().Start <= range_.End() && IsSimpleStatement(other)) previous.push_back(other);
    }
    const size_t first = previous.size() > kPreviousStatements ? previous.size() - kPreviousStatements : 0;
    // The statement may not be in the list itself, for example as the body of an if without
    // braces. The loop above then never met it and gathered unrelated statements, so none are
    // used.
    if (std::find(statements_->begin(), statements_->end(), &statement) != statements_->end())
      for (size_t i = first; i < previous.size(); ++i) {
        // Moving the span lets the uses in this earlier statement pass the filter, while the false
        // flag allows assignment targets and holds back members.
        currentSpan_ = previous[i]->Span();
        isCurrentStatement_ = false;
        VisitChildren(previous[i]);
      }
  }
  // Set after the look back, which overwrites both fields.
  currentSpan_ = statement.Span();
  isCurrentStatement_ = true;
  VisitChildren(&statement);
}

// Like the block and switch item visits, makes its own list the current one and restores the outer
// list afterwards, so the look back stays within one list.
void InlineValuesResolver::VisitGlobalCode(Ast::GlobalCode& x) {
  auto* saved = statements_;
  statements_ = &x.Statements();
  TreeVisitor::VisitGlobalCode(x);
  statements_ = saved;
}

void InlineValuesResolver::VisitBlockStmt(Ast::BlockStmt& x) {
  auto* saved = statements_;
  statements_ = &x.Statements();
  TreeVisitor::VisitBlockStmt(x);
  statements_ = saved;
}

void InlineValuesResolver::VisitSwitchItem(Ast::SwitchItem& x) {
  auto* saved = statements_;
  statements_ = &x.Statements();
  TreeVisitor::VisitSwitchItem(x);
  statements_ = saved;
}

void InlineValuesResolver::VisitMethodDecl(Ast::MethodDecl& x) {
  // Other routines have variables of their own, which do not exist in the stopped frame. With the
  // file as scope, every function, method and closure is passed over.
  if (&x == scope_) TreeVisitor::VisitMethodDecl(x);
}

void InlineValuesResolver::VisitFunctionDecl(Ast::FunctionDecl& x) {
  if (&x == scope_) TreeVisitor::VisitFunctionDecl(x);
}

void InlineValuesResolver::VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) {
  if (&x == scope_) TreeVisitor::VisitLambdaFunctionExpr(x);
}

void InlineValuesResolver::VisitTypeDecl(Ast::TypeDecl& x) {
  const Text::Span span = x.Span();
  // Entered only when the declaration covers the whole line; touching it is not enough.
  if (span.Start <= range_.Start && span.End() >= range_.End()) TreeVisitor::VisitTypeDecl(x);
}

void InlineValuesResolver::VisitFormalParam(Ast::FormalParam& x) {
  // Reported wherever the line is, as parameters have values from the routine's start. Default
  // values are not visited.
  const auto name = x.Name();
  FoundName(name.Span(), x.VarName().Value());
}

void InlineValuesResolver::AssignmentParts(Ast::AssignEx& x, Ast::Expression* value) {
  // On the stopped statement the target has no new value yet.
  if (!isCurrentStatement_) VisitElement(x.Target());
  VisitElement(value);
}

void InlineValuesResolver::VisitValueAssignEx(Ast::ValueAssignEx& x) { AssignmentParts(x, x.RValue()); }
void InlineValuesResolver::VisitRefAssignEx(Ast::RefAssignEx& x) { AssignmentParts(x, x.RValue()); }

void InlineValuesResolver::VisitDirectVarUse(Ast::DirectVarUse& x) {
  if (!x.NameSpan().IntersectsWith(currentSpan_) || !currentSpan_.IsValid()) return;
  if (!FoundUse(x) && x.IsMemberOf()) VisitElement(x.IsMemberOf());
}

void InlineValuesResolver::VisitItemUse(Ast::ItemUse& x) {
  if (!currentSpan_.IsValid() || !x.Span().IntersectsWith(currentSpan_)) return;
  Ast::DirectVarUse* array = PlainVariable(x.Array());
  // A literal index makes the item one expression, as in $a['k'], with the index copied from the
  // source so that its quotes are kept. Other indexes fall through to the base visit.
  if (array && !IsThis(*array) && x.Index() && FastCast<Ast::Literal>(x.Index())) {
    const Text::Span index = x.Index()->Span();
    // Guards the substring against an index that ends beyond the given text.
    if (index.IsValid() && index.End() <= static_cast<int32_t>(text_.size())) {
      const std::u16string expression = u"$" + std::u16string(array->VarName().Value()) + u"[" +
                                        std::u16string(text_.substr(static_cast<size_t>(index.Start), static_cast<size_t>(index.Length))) +
                                        u"]";
      Found(x.Span(), expression, expression);
      return;
    }
  }
  TreeVisitor::VisitItemUse(x);
}

void InlineValuesResolver::VisitForStmt(Ast::ForStmt& x) {
  if (!OverlapsLine(x.Span())) return;
  // Inside the body the loop variable is of interest although its assignment lies outside
  // currentSpan_, so it is reported directly. With two or more initializers none is chosen.
  if (x.Body() && OverlapsLine(x.Body()->Span()) && x.InitExList().size() == 1) {
    auto* assignment = FastCast<Ast::AssignEx>(x.InitExList()[0]);
    if (Ast::DirectVarUse* variable = assignment ? PlainVariable(assignment->Target()) : nullptr)
      if (!IsThis(*variable)) FoundName(variable->NameSpan(), variable->VarName().Value());
  }
  TreeVisitor::VisitForStmt(x);
}

void InlineValuesResolver::VisitForeachStmt(Ast::ForeachStmt& x) {
  if (!OverlapsLine(x.Span())) return;
  if (x.Body() && OverlapsLine(x.Body()->Span()))
    for (Ast::ForeachVar* variable : {x.KeyVariable(), x.ValueVariable()})
      if (Ast::DirectVarUse* use = variable ? PlainVariable(variable->Target()) : nullptr)
        if (!IsThis(*use)) FoundName(use->NameSpan(), use->VarName().Value());
  TreeVisitor::VisitForeachStmt(x);
}

void InlineValuesResolver::VisitSwitchStmt(Ast::SwitchStmt& x) {
  if (!OverlapsLine(x.Span())) return;
  // Reports the tested variable directly, without the currentSpan_ filter, even when the stop is
  // deep inside a case.
  if (auto* use = FastCast<Ast::DirectVarUse>(x.SwitchValue())) FoundUse(*use);
  TreeVisitor::VisitSwitchStmt(x);
}

void InlineValuesResolver::VisitConditionalStmt(Ast::ConditionalStmt& x) {
  Text::Span branch = x.Statement() ? x.Statement()->Span() : Text::Span::Invalid();
  // Joins condition and body, so a stop on either enters the branch; an else has no condition and
  // counts by its body alone.
  if (x.Condition() && branch.IsValid()) branch = Text::Span::Combine(x.Condition()->Span(), branch);
  if (!OverlapsLine(branch)) return;
  if (x.Condition() && OverlapsLine(x.Condition()->Span())) {
    // Without this the variables of the condition would fail the currentSpan_ test, as no
    // statement has set the span for them.
    currentSpan_ = x.Condition()->Span();
    VisitElement(x.Condition());
  }
  VisitElement(x.Statement());
}

void InlineValuesResolver::VisitCatchItem(Ast::CatchItem& x) {
  // PHP's catch always names a type; its variable holds the exception
  // throughout the clause's body.
  if (Ast::DirectVarUse* variable = x.Variable(); variable && x.Body() && OverlapsLine(x.Body()->Span()))
    FoundName(variable->NameSpan(), variable->VarName().Value());
  VisitElement(x.Body());
}

void InlineValuesResolver::VisitDirectFcnCall(Ast::DirectFcnCall& x) {
  // Only the arguments are visited: $o->run($x) gives $x but not $o.
  for (const Ast::ActualParam& argument : x.CallSignature().Parameters) VisitElement(argument.GetExpression());
}

}  // namespace Quillon::PHP::CodeSense::DebugInlines
