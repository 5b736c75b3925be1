/*
 * Keeps the path of open nodes and answers layout questions from it. Push and Pop maintain two
 * parallel stacks, nodes and marks, plus a block counter, and must be called in strict pairs. The
 * queries read the innermost node or statement, or search outward from the top, then turn node
 * spans into header spans, widths or line comparisons. Queries with a span parameter set it to an
 * invalid span when they answer false. Line comparisons depend on the line breaks taken from the
 * root's source unit.
 */
#include "features/formatter/visitor/TreeContext.h"

#include "features/completion/parser/TokensBuffer.h"
#include "features/formatter/TokenHelpers.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::Formatter {

using namespace Syntax::Ast;

TreeContext::TreeContext(GlobalCode* root) : root_(root) {
  // With no root, or a unit that offers no line breaks, the pointer stays null and
  // GetLineFromPosition answers 0 for every position.
  if (root_) lineBreaks_ = dynamic_cast<const Text::ILineBreaks*>(root_->ContainingSourceUnit());
}

void TreeContext::Push(AstNode* node) {
  // The new entry starts as a copy of the one below, so marks carry upward. A statement at 0, an
  // expression at 1 and a marker at 2 give (0, -1), (0, 1), (0, 1); popping then restores the
  // earlier answer with no search.
  Marks marks = marks_.Count() > 0 ? marks_.FirstOrDefault() : Marks{};
  // The count before the push is the index this node is about to get from the bottom.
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
  // The node stack goes first: when it is empty it throws before the marks or the block count
  // change.
  AstNode* node = stack_.Pop();
  marks_.Pop();
  if (dynamic_cast<DummyInsideBlockStmt*>(node)) --blocks_;
  return node;
}

Statement* TreeContext::InnermostStatement() const {
  if (marks_.Count() == 0) return nullptr;
  int32_t at = marks_.FirstOrDefault().statement;
  // A mark of -1 means no statement is open. Otherwise Push saw a LangElement with a statement
  // view at this index, so the cast succeeds.
  return at < 0 ? nullptr : static_cast<LangElement*>(dynamic_cast<LangElement*>(stack_.FromBottom(at)))->AsStatement();
}

Expression* TreeContext::InnermostExpression() const {
  if (marks_.Count() == 0) return nullptr;
  int32_t at = marks_.FirstOrDefault().expression;
  return at < 0 ? nullptr : dynamic_cast<LangElement*>(stack_.FromBottom(at))->AsExpression();
}

AstNode* TreeContext::GetElementAfter(const AstNode* element) const {
  if (!element) throw Platform::ArgumentNullException("element");
  // Nodes are compared by identity from the top down, so an element that is on the stack twice is
  // matched at its inner place.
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

// Only the innermost statement counts, so the answer turns false as soon as another statement is
// opened inside the colon block.
bool TreeContextExtensions::IsInColonBlock(const TreeContext& context) {
  return IsColonBlock(context.InnermostStatement());
}

int32_t TreeContextExtensions::GetLineFromPosition(const TreeContext& context, int32_t position) {
  if (position < 0) return 0;
  const Text::ILineBreaks* lines = context.LineBreaks();
  if (!lines) return 0;
  // A position equal to the text length is still looked up; only those beyond it get the extra
  // line.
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

// The marker must lie directly above the nearest lambda. Once the header marker is popped and the
// body is pushed in its place, the answer is false.
bool TreeContextExtensions::IsInLambdaFunctionHeader(const TreeContext& context) {
  auto* lambda = context.Get<LambdaFunctionExpr>();
  return lambda && IsHeaderMarker(context.GetElementAfter(lambda));
}

bool TreeContextExtensions::IsAtFunctionDeclHeaderBounds(const TreeContext& context) {
  // The marker itself must be on top, so a parameter or type pushed inside the header already ends
  // the match.
  AstNode* top = context.Innermost();
  return (dynamic_cast<DummyFunctionDeclHeader*>(top) || dynamic_cast<DummyMethodDeclHeader*>(top)) &&
         !IsInLambdaFunctionHeader(context);
}

bool TreeContextExtensions::IsInAnonymousType(const TreeContext& context, Text::Span& span) {
  span = Text::Span::Invalid();
  // Only the nearest `new` is examined: inside `new Foo()` nested in an anonymous class, the
  // answer is false.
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
// Ties the out span to the return value, so callers never see true with an invalid span or false
// with a valid one.
bool Answer(Text::Span value, Text::Span& span) {
  span = value.IsValid() ? value : Text::Span::Invalid();
  return value.IsValid();
}
// Both bounds are inclusive, so a span contains itself; an invalid span on either side never
// matches.
bool Contains(Text::Span outer, Text::Span inner) {
  return outer.IsValid() && inner.IsValid() && outer.Start <= inner.Start && outer.End() >= inner.End();
}
}  // namespace

// The test is on the innermost statement, not on a position: it holds until a body statement is
// pushed, and the caller receives the parentheses' span to compare with.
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
  // The header runs from the statement's start to its body: a foreach at 10 with its body at 40
  // yields start 10, length 30. Without a valid body span it extends to the statement's end.
  int32_t end =
      statement->Body() && statement->Body()->Span().IsValid() ? statement->Body()->Span().Start : whole.End();
  return Answer(SpanUtils::SafeSpan(whole.Start, end - whole.Start), span);
}

bool TreeContextExtensions::IsInSwitchHeader(const TreeContext& context, Text::Span& span) {
  auto* statement = InnermostStatementAs<SwitchStmt>(context);
  return Answer(statement ? statement->ParensSpan() : Text::Span::Invalid(), span);
}

// Walks the linked branches of the if and returns the first condition span enclosing the inner
// span, so the caller learns which branch it is in. Branches whose condition span is invalid are
// passed over.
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
      // The header ends with the variable, or with the type when the catch names no variable, so
      // the closing parenthesis lies outside it.
      Text::Span last = item->Variable() ? item->Variable()->Span()
                                         : (item->TargetType() ? item->TargetType()->Span() : Text::Span::Invalid());
      Text::Span header = SpanFromTo(item->Span().Start, last);
      if (Contains(header, inner)) return Answer(header, span);
    }
  }
  return Answer(Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInStmntHeader(const TreeContext& context, Text::Span inner, Text::Span& span) {
  // All six tests look at the same innermost statement. A failed test leaves the span invalid, and
  // the next one overwrites it, so the span belongs to the test that succeeded.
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

Text::Span TreeContextExtensions::GetFullLValueSpan(const LangElement& declaration) {
  Text::Span name = Text::Span::Invalid();
  if (auto* constant = dynamic_cast<const ConstantDecl*>(&declaration))
    name = constant->NameSpan();
  else if (auto* field = dynamic_cast<const FieldDecl*>(&declaration))
    name = field->NameSpan();
  else if (auto* enumCase = dynamic_cast<const EnumCaseDecl*>(&declaration))
    name = enumCase->NameSpan();
  else
    return Text::Span::Invalid();
  return SpanFromTo(declaration.Span().Start, name);
}

int32_t TreeContextExtensions::GetOperatorLength(const AssignEx& assign) {
  Operations operation = assign.Operation();
  // A reference assignment is recognised by its node type, which takes precedence over the stored
  // operation.
  if (dynamic_cast<const RefAssignEx*>(&assign)) operation = Operations::AssignRef;
  Syntax::Tokens token;
  if (!Syntax::SyntaxFacts::TryGetOperationToken(operation, token)) return 1;
  const std::u16string* text = nullptr;
  if (!Syntax::SyntaxFacts::TryGetTokenText(token, text) || !text) return 1;
  return static_cast<int32_t>(text->size());
}

// The result's length is a normalised width, not a source distance. For `public   int $x` starting
// at 50 with the name at 63, the tokens add 6 + 1 + 3 + 1 = 11, although the source stretch is 13.
// For a later field in a list, the stretch also takes in the fields before it.
Text::Span TreeContextExtensions::GetFieldModifierSpan(const FieldDecl& field, Syntax::ISourceTokenProvider* provider) {
  auto* list = dynamic_cast<const FieldDeclList*>(field.ContainingElement());
  const int32_t start = list ? list->Span().Start : field.Span().Start;
  Text::Span name = field.NameSpan();
  if (start < 0 || !name.IsValid() || name.Start < start) return Text::Span::Invalid();
  int32_t width = 0;
  if (auto* buffer = dynamic_cast<CodeSense::Parser::TokensBuffer*>(provider)) {
    for (const auto& token : buffer->GetTokens(Text::Span(start, name.Start - start))) {
      if (!token.Span.IsValid() || token.Span.Start >= name.Start) continue;
      // Tokens are clipped to the stretch between start and name, so one reaching over either edge
      // adds only its inner part.
      width += token.Token == Syntax::Tokens::T_WHITESPACE
                   ? 1
                   : std::min(token.Span.End(), name.Start) - std::max(token.Span.Start, start);
    }
  }
  return Text::Span(start, width);
}

Text::Span TreeContextExtensions::GetFunctionCallRPart(const FunctionCall& call) {
  return SpanFromTo(call.NameSpan().IsValid() ? call.NameSpan().Start : -1, call.Span());
}

TypeRef* TreeContextExtensions::HasTargetType(const AstNode* node) {
  if (auto* call = dynamic_cast<const StaticMtdCall*>(node)) return call->TargetType();
  if (auto* field = dynamic_cast<const StaticFieldUse*>(node)) return field->TargetType();
  if (auto* constant = dynamic_cast<const ClassConstUse*>(node)) return constant->TargetType();
  return nullptr;
}

// The order matters: a static member's class wins, then an indirect call's object or, lacking one,
// its name expression, as `$f` in `$f()`. Array access yields the array, and everything else falls
// back to the node's own object.
LangElement* TreeContextExtensions::IsMemberOf(const AstNode* node) {
  auto* use = dynamic_cast<const VarLikeConstructUse*>(node);
  if (!use) return nullptr;
  if (auto* target = HasTargetType(node)) return target;
  if (auto* indirect = dynamic_cast<const IndirectFcnCall*>(node)) {
    if (indirect->IsMemberOf()) return indirect->IsMemberOf();
    return indirect->NameExpr();
  }
  if (auto* item = dynamic_cast<const ItemUse*>(node)) return item->Array();
  return use->IsMemberOf();
}

// The node itself is not compared, so a node is not chained to itself. For `$a->b->c` the walk
// tests `$a->b`, then `$a`.
bool TreeContextExtensions::IsChainedMemberOf(const AstNode* node, const AstNode* target) {
  if (!node || !target) return false;
  // Each step goes to a strictly smaller part of the expression, so the walk ends.
  for (const AstNode* at = IsMemberOf(node); at; at = IsMemberOf(at))
    if (at == target) return true;
  return false;
}

// Climbs while each outer node is an access applied to exactly the node above it. With `$a->b->c`
// at 5, `$a->b` at 6 and `$a` at 7, it reaches 6, then 5, and stops there if 4 is no such access.
// A call's argument breaks the chain, since the call is applied to its object and not to the
// argument.
VarLikeConstructUse* TreeContextExtensions::IsInMemberUse(const TreeContext& context) {
  const auto& stack = context.Stack();
  VarLikeConstructUse* reached = nullptr;
  for (int32_t i = stack.Count() - 1; i > 0; --i) {
    AstNode* inner = stack.FromBottom(i);
    auto* outer = dynamic_cast<VarLikeConstructUse*>(stack.FromBottom(i - 1));
    if (!outer || IsMemberOf(outer) != inner) break;
    reached = outer;
  }
  return reached;
}

LangElement* TreeContextExtensions::GetPreviousSibling(const LangElement* node) {
  if (!node) return nullptr;
  LangElement* parent = node->ContainingElement();
  if (!parent) return nullptr;
  std::vector<LangElement*> children;
  // The parent's children are gathered anew on every call, so the cost grows with their number;
  // their order is the one the traversal yields.
  Syntax::TraverseChildrenVisitor().CollectChildren(parent, &children);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] == node) return i == 0 ? nullptr : children[i - 1];
  return nullptr;
}

bool TreeContextExtensions::IsInAttributeGroup(const TreeContext& context, Text::Span& span) {
  auto* group = context.Get<AttributeGroup>();
  return Answer(group ? group->Span() : Text::Span::Invalid(), span);
}

bool TreeContextExtensions::IsInAnonymousClassStatement(const TreeContext& context, Text::Span& span) {
  AstNode* top = context.Innermost();
  NewEx* newEx = nullptr;
  // Exact type comparison excludes derived classes, and the null test must come first because
  // typeid on a dereferenced null pointer throws. A jump statement is accepted too, which covers
  // `return new class {...}`.
  if (top && typeid(*top) == typeid(NewEx)) {
    newEx = static_cast<NewEx*>(top);
  } else if (top && typeid(*top) == typeid(JumpStmt)) {
    Expression* value = static_cast<JumpStmt*>(top)->Expression();
    if (value && typeid(*value) == typeid(NewEx)) newEx = static_cast<NewEx*>(value);
  }
  TypeRef* type = newEx ? newEx->ClassNameRef() : nullptr;
  if (!type || typeid(*type) != typeid(AnonymousTypeRef)) return Answer(Text::Span::Invalid(), span);
  return Answer(newEx->Span(), span);
}

// Lets IsInStmt stop before it leaves a closure or an anonymous class. With a for at 3, a closure
// at 4 and its block at 5, the search stops at 4 and the outer for is not reported. From the
// closure's parameters it continues outward, as it does from an arrow function.
bool TreeContextExtensions::StopsStatementSearch(const TreeContext& context, int32_t position) {
  const auto& stack = context.Stack();
  AstNode* node = stack.FromBottom(position);
  // A closure reached from its body.
  if (auto* lambda = dynamic_cast<LambdaFunctionExpr*>(node)) {
    // The node one position further in shows which part of the closure the walk is inside.
    if (!dynamic_cast<ArrowFunctionExpr*>(lambda) && position + 1 < stack.Count() &&
        dynamic_cast<BlockStmt*>(stack.FromBottom(position + 1)))
      return true;
  }
  // The interior of an anonymous class.
  if (auto* inside = dynamic_cast<DummyInsideBlockStmt*>(node))
    return dynamic_cast<AnonymousTypeDecl*>(inside->OriginalBlock()) != nullptr;
  return false;
}

}  // namespace Quillon::PHP::Formatter
