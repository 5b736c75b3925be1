/*
 * Drives the formatter's walk: each accepted node is pushed on the shared tree context, visited by
 * the base visitor and popped again, so the context mirrors the path from the root to the current
 * node. PhpTokenVisitor puts the selection test and the cancellation test before that push, then
 * closes the stream with an end token sent to the composer.
 */
#include "features/formatter/visitor/TokenVisitor.h"

#include "features/formatter/TokenHelpers.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::Formatter {

using namespace Syntax::Ast;

// ---- visitors ----

TreeContextVisitor::TreeContextVisitor(TreeContext* context) : context_(context) {
  if (!context_) throw Platform::ArgumentNullException("context");
}

bool TreeContextVisitor::IsScopeElement(const LangElement* element) const {
  if (!element) return false;
  if (dynamic_cast<const Statement*>(element) || dynamic_cast<const GlobalCode*>(element)) return true;
  return dynamic_cast<const TraitAdaptationPrecedence*>(element) ||
         dynamic_cast<const TraitAdaptationAlias*>(element) || dynamic_cast<const MethodDecl*>(element) ||
         dynamic_cast<const LambdaFunctionExpr*>(element) || dynamic_cast<const CatchItem*>(element) ||
         dynamic_cast<const FieldDeclList*>(element) || dynamic_cast<const FinallyItem*>(element) ||
         dynamic_cast<const MatchArm*>(element);
}

// The pop sits in a destructor so that an exception such as cancellation also unwinds the stack,
// one level per open visit.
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
  // The fallback keeps provider_ non-null, which Provider() relies on when it dereferences it.
  if (!provider_) provider_ = EmptySourceTokenProvider::Instance().get();
}

bool PhpTokenVisitor::VisitPredicate(const LangElement* element) {
  if (!element) return false;
  // Without a valid selection every non-null element is visited; with one, visits go on until the
  // composer reports a valid source span.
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
  // Zero length at the largest 32-bit position puts the end token behind all real text; a
  // cancelled walk throws before reaching it.
  ConsumeToken(Syntax::Tokens::END, u"", Text::Span::Unchecked(kEndTokenStart, 0));
}

}  // namespace Quillon::PHP::Formatter
