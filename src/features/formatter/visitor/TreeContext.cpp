#include "features/formatter/visitor/TreeContext.h"

#include "features/formatter/TokenHelpers.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::Formatter {

using namespace Syntax::Ast;

TreeContext::TreeContext(GlobalCode* root) : root_(root) {
  if (root_) lineBreaks_ = dynamic_cast<const Text::ILineBreaks*>(root_->ContainingSourceUnit());
}

void TreeContext::Push(AstNode* node) {
  Marks marks = marks_.Count() > 0 ? marks_.FirstOrDefault() : Marks{};
  const int32_t position = stack_.Count();
  if (auto* element = dynamic_cast<LangElement*>(node)) {
    if (element->AsStatement()) marks.statement = position;
    if (element->AsExpression()) marks.expression = position;
  } else if (dynamic_cast<DummyInsideBlockStmt*>(node)) {
    ++blocks_;
  }
  stack_.Push(node);
  marks_.Push(marks);
}

AstNode* TreeContext::Pop() {
  AstNode* node = stack_.Pop();
  marks_.Pop();
  if (dynamic_cast<DummyInsideBlockStmt*>(node)) --blocks_;
  return node;
}

Statement* TreeContext::InnermostStatement() const {
  if (marks_.Count() == 0) return nullptr;
  int32_t at = marks_.FirstOrDefault().statement;
  return at < 0 ? nullptr : static_cast<LangElement*>(dynamic_cast<LangElement*>(stack_.FromBottom(at)))->AsStatement();
}

Expression* TreeContext::InnermostExpression() const {
  if (marks_.Count() == 0) return nullptr;
  int32_t at = marks_.FirstOrDefault().expression;
  return at < 0 ? nullptr : dynamic_cast<LangElement*>(stack_.FromBottom(at))->AsExpression();
}

AstNode* TreeContext::GetElementAfter(const AstNode* element) const {
  if (!element) throw Platform::ArgumentNullException("element");
  for (int32_t i = stack_.Count() - 1; i >= 0; --i) {
    if (stack_.FromBottom(i) != element) continue;
    return i + 1 < stack_.Count() ? stack_.FromBottom(i + 1) : nullptr;
  }
  return nullptr;
}

// ---- queries ----

bool TreeContextExtensions::IsInEncapsedExpression(const TreeContext& context) {
  return context.IsIn<EncapsedExpression>();
}

bool TreeContextExtensions::IsInSingleLineExpression(const TreeContext& context) {
  const auto& stack = context.Stack();
  for (int32_t i = stack.Count() - 1; i >= 0; --i) {
    AstNode* node = stack.FromBottom(i);
    auto* element = dynamic_cast<LangElement*>(node);
    if (!element) continue;
    if (element->AsExpression() || dynamic_cast<UseStatement*>(element) || dynamic_cast<PropertyDecl*>(element)) {
      Text::Span span = element->Span();
      if (!span.IsValid()) return false;
      return GetLineFromPosition(context, span.Start) == GetLineFromPosition(context, span.End());
    }
  }
  return false;
}

bool TreeContextExtensions::IsColonBlock(const AstNode* node) { return dynamic_cast<const ColonBlockStmt*>(node); }

bool TreeContextExtensions::IsInColonBlock(const TreeContext& context) {
  return IsColonBlock(context.InnermostStatement());
}

int32_t TreeContextExtensions::GetLineFromPosition(const TreeContext& context, int32_t position) {
  if (position < 0) return 0;
  const Text::ILineBreaks* lines = context.LineBreaks();
  if (!lines) return 0;
  if (position > lines->TextLength()) return lines->Count() + 1;
  return Text::TextUtils::GetLineFromPosition(*lines, position);
}

bool TreeContextExtensions::IsMultiline(Text::Span span, const TreeContext& context) {
  return span.IsValid() && GetLineFromPosition(context, span.Start) != GetLineFromPosition(context, span.End());
}

namespace {
bool IsHeaderMarker(const AstNode* node) {
  return dynamic_cast<const DummyFunctionDeclHeader*>(node) || dynamic_cast<const DummyMethodDeclHeader*>(node) ||
         dynamic_cast<const DummyTypeDeclHeader*>(node);
}
}  // namespace

bool TreeContextExtensions::IsInLambdaFunctionHeader(const TreeContext& context) {
  auto* lambda = context.Get<LambdaFunctionExpr>();
  return lambda && IsHeaderMarker(context.GetElementAfter(lambda));
}

bool TreeContextExtensions::IsAtFunctionDeclHeaderBounds(const TreeContext& context) {
  AstNode* top = context.Innermost();
  return (dynamic_cast<DummyFunctionDeclHeader*>(top) || dynamic_cast<DummyMethodDeclHeader*>(top)) &&
         !IsInLambdaFunctionHeader(context);
}

bool TreeContextExtensions::IsInAnonymousType(const TreeContext& context, Text::Span& span) {
  span = Text::Span::Invalid();
  auto* newEx = context.Get<NewEx>();
  if (!newEx || !dynamic_cast<AnonymousTypeRef*>(newEx->ClassNameRef())) return false;
  span = newEx->Span();
  return span.IsValid();
}

namespace {
template <class T>
T* InnermostStatementAs(const TreeContext& context) {
  return dynamic_cast<T*>(context.InnermostStatement());
}
bool Answer(Text::Span value, Text::Span& span) {
  span = value.IsValid() ? value : Text::Span::Invalid();
  return value.IsValid();
}
bool Contains(Text::Span outer, Text::Span inner) {
  return outer.IsValid() && inner.IsValid() && outer.Start <= inner.Start && outer.End() >= inner.End();
}
}  // namespace

bool TreeContextExtensions::IsInForHeader(const TreeContext& context, Text::Span& span) {
  auto* statement = InnermostStatementAs<ForStmt>(context);
  return Answer(statement ? statement->ParensSpan() : Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInWhileHeader(const TreeContext& context, Text::Span& span) {
  auto* statement = InnermostStatementAs<WhileStmt>(context);
  return Answer(statement ? statement->CondSpan() : Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInForeachHeader(const TreeContext& context, Text::Span& span) {
  auto* statement = InnermostStatementAs<ForeachStmt>(context);
  if (!statement) return Answer(Text::Span::Invalid(), span);
  Text::Span whole = statement->Span();
  int32_t end = statement->Body() && statement->Body()->Span().IsValid() ? statement->Body()->Span().Start : whole.End();
  return Answer(SpanUtils::SafeSpan(whole.Start, end - whole.Start), span);
}

bool TreeContextExtensions::IsInSwitchHeader(const TreeContext& context, Text::Span& span) {
  auto* statement = InnermostStatementAs<SwitchStmt>(context);
  return Answer(statement ? statement->ParensSpan() : Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInConditionHeader(const TreeContext& context, Text::Span inner, Text::Span& span) {
  if (auto* statement = InnermostStatementAs<IfStmt>(context))
    for (ConditionalStmt* branch = statement->Conditions(); branch; branch = branch->Next())
      if (Contains(branch->CondSpan(), inner)) return Answer(branch->CondSpan(), span);
  return Answer(Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInCatchHeader(const TreeContext& context, Text::Span inner, Text::Span& span) {
  if (auto* statement = InnermostStatementAs<TryStmt>(context)) {
    for (CatchItem* item : statement->Catches()) {
      if (!item) continue;
      Text::Span last = item->Variable() ? item->Variable()->Span()
                                         : (item->TargetType() ? item->TargetType()->Span() : Text::Span::Invalid());
      Text::Span header = SpanFromTo(item->Span().Start, last);
      if (Contains(header, inner)) return Answer(header, span);
    }
  }
  return Answer(Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInStmntHeader(const TreeContext& context, Text::Span inner, Text::Span& span) {
  return IsInForHeader(context, span) || IsInWhileHeader(context, span) || IsInConditionHeader(context, inner, span) ||
         IsInForeachHeader(context, span) || IsInSwitchHeader(context, span) || IsInCatchHeader(context, inner, span);
}

std::vector<Expression*> TreeContextExtensions::GetVarList(const AstNode* node) {
  if (auto* unset = dynamic_cast<const UnsetStmt*>(node))
    return std::vector<Expression*>(unset->VarList().begin(), unset->VarList().end());
  if (auto* isset = dynamic_cast<const IssetEx*>(node))
    return std::vector<Expression*>(isset->VarList().begin(), isset->VarList().end());
  if (auto* empty = dynamic_cast<const EmptyEx*>(node)) return {empty->GetExpression()};
  return {};
}

int32_t TreeContextExtensions::GetFullLValueLength(const MatchArm& arm, const TreeContext& context) {
  const auto& conditions = arm.ConditionList();
  if (conditions.size() == 0) return 7;  // "default"
  Expression* last = conditions[conditions.size() - 1];
  const int32_t lastLine = GetLineFromPosition(context, last->Span().Start);
  for (Expression* condition : conditions) {
    if (GetLineFromPosition(context, condition->Span().Start) != lastLine) continue;
    Text::Span span = SpanFromTo(condition->Span().Start, last->Span());
    return span.IsValid() ? span.Length : 0;
  }
  return 0;
}

Text::Span TreeContextExtensions::GetFullLValueSpan(const AssignEx& assign) {
  const Expression* target = assign.Target();
  if (!target) return Text::Span::Invalid();
  return SpanFromTo(assign.Span().Start, target->Span());
}

// ---- visitors ----

TreeContextVisitor::TreeContextVisitor(TreeContext* context) : context_(context) {
  if (!context_) throw Platform::ArgumentNullException("context");
}

bool TreeContextVisitor::IsScopeElement(const LangElement* element) const {
  if (!element) return false;
  if (dynamic_cast<const Statement*>(element) || dynamic_cast<const GlobalCode*>(element)) return true;
  return dynamic_cast<const TraitAdaptationPrecedence*>(element) || dynamic_cast<const TraitAdaptationAlias*>(element) ||
         dynamic_cast<const MethodDecl*>(element) || dynamic_cast<const LambdaFunctionExpr*>(element) ||
         dynamic_cast<const CatchItem*>(element) || dynamic_cast<const FieldDeclList*>(element) ||
         dynamic_cast<const FinallyItem*>(element) || dynamic_cast<const MatchArm*>(element);
}

void TreeContextVisitor::VisitScoped(LangElement* element) {
  struct Scope {
    TreeContext& context;
    Scope(TreeContext& c, AstNode* node) : context(c) { context.Push(node); }
    ~Scope() { context.Pop(); }
  } scope(*context_, element);
  TreeVisitor::VisitElement(element);
}

void TreeContextVisitor::VisitElement(LangElement* element) {
  if (!element) return;
  if (IsScopeElement(element))
    VisitScoped(element);
  else
    TreeVisitor::VisitElement(element);
}

void TreeContextVisitor::VisitConditionalStmt(ConditionalStmt& conditional) {
  struct Scope {
    TreeContext& context;
    Scope(TreeContext& c, AstNode* node) : context(c) { context.Push(node); }
    ~Scope() { context.Pop(); }
  } scope(*context_, &conditional);
  TreeVisitor::VisitConditionalStmt(conditional);
}

TokenVisitor::TokenVisitor(TreeContext* context, IFormattingComposer* composer, Syntax::ISourceTokenProvider* provider)
    : TreeContextVisitor(context), composer_(composer), provider_(provider) {
  if (!composer_) throw Platform::ArgumentNullException("composer");
  if (!provider_) provider_ = EmptySourceTokenProvider::Instance().get();
}

bool PhpTokenVisitor::VisitPredicate(const LangElement* element) {
  if (!element) return false;
  if (!selection_.IsValid()) return true;
  return !Composer().SourceCodeSpan().IsValid();
}

void PhpTokenVisitor::VisitElement(LangElement* element) {
  if (!VisitPredicate(element)) return;
  if (cancelled_ && cancelled_()) throw Platform::OperationCanceledException();
  TreeContextVisitor::VisitElement(element);
}

void PhpTokenVisitor::VisitGlobalCode(GlobalCode& code) {
  VisitList(code.Statements());
  ConsumeToken(Syntax::Tokens::END, u"", Text::Span::Unchecked(kEndTokenStart, 0));
}

}  // namespace Quillon::PHP::Formatter
