// The formatter's tree context: queries over stacks pushed from a parsed
// snippet, the stack's own rules, and the walk of the token visitor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "features/formatter/TokenHelpers.h"
#include "features/formatter/visitor/TokenVisitor.h"
#include "platform/Utf.h"
#include "support/ParsedModelFile.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Formatter {
namespace {

using namespace Syntax::Ast;
using Syntax::Tokens;

// Every element of a tree, in the order of the default walk.
class Collector final : public Syntax::TreeVisitor {
 public:
  // Borrowed pointers into the parsed tree, usable only while the file that owns the tree is
  // alive.
  std::vector<LangElement*> elements;
  // An element is recorded before the base class descends into it, so a parent comes before its
  // children. The indices given to Nth throughout the tests rest on this order.
  void VisitElement(LangElement* element) override {
    if (element) elements.push_back(element);
    TreeVisitor::VisitElement(element);
  }
  // The countdown touches n on matching elements alone, because a failed cast short-circuits
  // before n--. With n = 1 the first match compares 1 with 0 and leaves n at 0, so the second
  // match is returned. The dynamic_cast also accepts classes derived from T, and running out of
  // matches gives nullptr.
  template <class T>
  T* Nth(size_t n = 0) const {
    for (auto* e : elements)
      if (auto* t = dynamic_cast<T*>(e); t && n-- == 0) return t;
    return nullptr;
  }
};

// Members are initialised in declaration order, and that order matters: file is parsed from the
// text member, and nodes then points into the tree of file. Moving text below file would parse a
// string not yet constructed.
struct Snippet {
  std::u16string text;
  Testing::ParsedFile file;
  Collector nodes;
  explicit Snippet(std::u16string code) : text(std::move(code)), file(Testing::ParseFile(text)) {
    nodes.Visit(file.Code());
  }
  // Spans count char16_t units from the start of the snippet, "<?php" included. substr throws when
  // the start lies past the end of the text, so check a doubtful span before passing it here.
  std::u16string Text(Text::Span span) const { return text.substr(span.Start, span.Length); }
};

const char16_t* kCode =
    u"<?php\n"
    u"function f() {\n"
    u"  if ($a) { x(); } elseif ($b) { y(); }\n"
    u"  try { z(); } catch (E $e) { } catch (F) { }\n"
    u"  $r = match ($v) { default => 1, 1,\n 2, 3 => 3 };\n"
    u"  unset($a, $b);\n"
    u"  $c = function ($p) use ($q) { return $p; };\n"
    u"}\n";

TEST(FormatterTreeContextTest, QueriesOverPushedStacks) {
  Snippet s(kCode);
  ASSERT_NE(s.file.Code(), nullptr);
  TreeContext context(s.file.Code());
  auto* function = s.nodes.Nth<FunctionDecl>();
  auto* ifStmt = s.nodes.Nth<IfStmt>();
  ASSERT_TRUE(function && ifStmt);
  // A marker for the space between the braces, separate from the block node itself. Its address
  // goes on the stack, so it has to stay alive until the last query of the test.
  DummyInsideBlockStmt body(function->Body());
  context.Push(s.file.Code());
  context.Push(function);
  context.Push(function->Body());
  context.Push(&body);
  // Four entries are on the stack but the level is 1: the file's code, the function and its block
  // add nothing, the interior marker adds one.
  EXPECT_EQ(context.ContextLevel(), 1);
  context.Push(ifStmt);
  EXPECT_EQ(context.InnermostStatement(), ifStmt);
  // The condition of the elseif branch.
  auto* b = s.nodes.Nth<DirectVarUse>(1);
  ASSERT_EQ(s.Text(b->Span()), u"$b");
  Text::Span header;
  // $b itself is never pushed. The query takes the if statement from the stack and uses the span
  // to pick the branch, which is why the header found is that of the elseif, parentheses included.
  ASSERT_TRUE(TreeContextExtensions::IsInConditionHeader(context, b->Span(), header));
  EXPECT_EQ(s.Text(header), u"($b)");
  EXPECT_TRUE(TreeContextExtensions::IsInStmntHeader(context, b->Span(), header));
  EXPECT_FALSE(TreeContextExtensions::IsInCatchHeader(context, b->Span(), header));
  // A query that fails overwrites the out parameter, so the "($b)" found just before doesn't
  // survive in it.
  EXPECT_EQ(header, Text::Span::Invalid());
  DummyInsideBlockStmt ifBlock(ifStmt->Conditions()->Statement());
  // Block first, then its interior marker, the order used for the function body above. The pops
  // further down depend on it: the first removes the marker alone and leaves the block on the
  // stack.
  context.Push(ifBlock.OriginalBlock());
  context.Push(&ifBlock);
  EXPECT_EQ(context.ContextLevel(), 2);
  EXPECT_EQ(context.GetLambdaLimited<IfStmt>(), nullptr) << "stops at the block interior";
  EXPECT_EQ(context.Get<IfStmt>(), ifStmt);
  context.Pop();
  EXPECT_EQ(context.ContextLevel(), 1) << "the closing brace stands outside the interior";
  context.Pop();
  context.Pop();

  // Catch headers, with and without a variable.
  auto* tryStmt = s.nodes.Nth<TryStmt>();
  context.Push(tryStmt);
  auto* e = s.nodes.Nth<CatchItem>(0);
  auto* f = s.nodes.Nth<CatchItem>(1);
  // The header runs from the catch keyword to the end of the variable, or to the end of the type
  // when there is no variable. The closing parenthesis stays outside in both cases.
  ASSERT_TRUE(TreeContextExtensions::IsInCatchHeader(context, e->Variable()->Span(), header));
  EXPECT_EQ(s.Text(header), u"catch (E $e");
  ASSERT_TRUE(TreeContextExtensions::IsInCatchHeader(context, f->TargetType()->Span(), header));
  EXPECT_EQ(s.Text(header), u"catch (F");
  context.Pop();

  // Match arms: "default" counts 7; otherwise the conditions on the last line.
  auto* defaultArm = s.nodes.Nth<MatchArm>(0);
  auto* arm = s.nodes.Nth<MatchArm>(1);
  EXPECT_EQ(TreeContextExtensions::GetFullLValueLength(*defaultArm, context), 7);
  // The arm's conditions are 1, 2 and 3, with a line break after the first. Counting starts at the
  // 2, past the break and the indentation, so "2, 3" gives 4.
  EXPECT_EQ(TreeContextExtensions::GetFullLValueLength(*arm, context), 4);  // "2, 3"
  auto* assign = s.nodes.Nth<AssignEx>();
  EXPECT_EQ(s.Text(TreeContextExtensions::GetFullLValueSpan(*assign)), u"$r");

  EXPECT_EQ(TreeContextExtensions::GetVarList(s.nodes.Nth<UnsetStmt>()).size(), 2u);
  // A statement without a variable list and a null element both give an empty list, so a caller
  // can loop over the result unchecked.
  EXPECT_TRUE(TreeContextExtensions::GetVarList(ifStmt).empty());
  EXPECT_TRUE(TreeContextExtensions::GetVarList(nullptr).empty());

  // A closure's header, then its body.
  auto* lambda = s.nodes.Nth<LambdaFunctionExpr>();
  DummyMethodDeclHeader lambdaHeader(lambda, lambda->Span());
  context.Push(lambda);
  context.Push(&lambdaHeader);
  EXPECT_TRUE(TreeContextExtensions::IsInLambdaFunctionHeader(context));
  EXPECT_FALSE(TreeContextExtensions::IsAtFunctionDeclHeaderBounds(context));
  context.Pop();
  // The closure stays on the stack while its body takes the place of the header marker. The answer
  // turns to false, so it depends on what lies above the closure and not just on the closure being
  // there.
  context.Push(lambda->Body());
  EXPECT_FALSE(TreeContextExtensions::IsInLambdaFunctionHeader(context));
  context.Pop();
  context.Pop();
  DummyFunctionDeclHeader functionHeader(function, function->Span());
  // This marker stays on the stack to the end of the test; the GetElementAfter checks below count
  // on it being the innermost entry.
  context.Push(&functionHeader);
  EXPECT_TRUE(TreeContextExtensions::IsAtFunctionDeclHeaderBounds(context));
  EXPECT_TRUE(TreeContextExtensions::IsInDeclHeader<DummyFunctionDeclHeader>(context, header));

  // Lines come from the root's source unit.
  EXPECT_EQ(TreeContextExtensions::GetLineFromPosition(context, -5), 0);
  EXPECT_EQ(TreeContextExtensions::GetLineFromPosition(context, ifStmt->Span().Start), 2);
  EXPECT_EQ(TreeContextExtensions::GetLineFromPosition(context, 1 << 20), 10)
      << "nine line breaks, and one past the text";
  EXPECT_TRUE(TreeContextExtensions::IsMultiline(function->Span(), context));
  EXPECT_FALSE(TreeContextExtensions::IsMultiline(ifStmt->Span(), context));
  EXPECT_FALSE(TreeContextExtensions::IsMultiline(Text::Span::Invalid(), context));

  EXPECT_EQ(context.GetElementAfter(&functionHeader), nullptr) << "the innermost";
  // "After" means one step towards the innermost entry: the function's block was pushed directly
  // on top of the function.
  EXPECT_EQ(context.GetElementAfter(function), function->Body());
  EXPECT_EQ(context.GetElementAfter(ifStmt), nullptr) << "not on the stack";
  EXPECT_THROW(context.GetElementAfter(nullptr), Platform::ArgumentNullException);
}

TEST(FormatterTreeContextTest, MemberChainsAndSiblings) {
  Snippet s(
      u"<?php\n$a->b()->c;\n$x .= 1; $y ?\?= 2; $z = 3;\nfoo(1); A::b();\n"
      u"class K { const C = 1; public $p = 2; }\nreturn new class {};\n"
      u"$f = function () { while (1) { x(); } };\n");
  // The nodes of the chain are picked by their source text, so the order in which the walk meets
  // its parts doesn't matter. The !a test keeps the first match.
  DirectVarUse* a = nullptr;
  for (auto* e : s.nodes.elements)
    if (auto* use = dynamic_cast<DirectVarUse*>(e); use && !a && s.Text(use->Span()) == u"$a") a = use;
  ASSERT_NE(a, nullptr);
  // The outermost access: $a->b()->c.
  VarLikeConstructUse* outer = nullptr;
  for (auto* e : s.nodes.elements)
    if (auto* use = dynamic_cast<VarLikeConstructUse*>(e); use && s.Text(use->Span()) == u"$a->b()->c") outer = use;
  ASSERT_NE(outer, nullptr);
  // Each call goes one link to the left: from $a->b()->c to $a->b(), then to $a. IsChainedMemberOf
  // follows such links over any distance, but in that direction only.
  auto* middle = TreeContextExtensions::IsMemberOf(outer);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(s.Text(middle->Span()), u"$a->b()");
  EXPECT_EQ(TreeContextExtensions::IsMemberOf(middle), a);
  EXPECT_TRUE(TreeContextExtensions::IsChainedMemberOf(outer, a));
  EXPECT_FALSE(TreeContextExtensions::IsChainedMemberOf(a, outer));
  EXPECT_FALSE(TreeContextExtensions::IsChainedMemberOf(nullptr, a));
  TreeContext context(s.file.Code());
  context.Push(s.file.Code());
  // The chain is pushed from the outside in, as a walk would enter it. With $a innermost, the
  // query still answers with the whole access and not with the nearest link.
  context.Push(outer);
  context.Push(middle);
  context.Push(a);
  EXPECT_EQ(TreeContextExtensions::IsInMemberUse(context), outer);
  context.Pop();
  context.Pop();
  context.Pop();
  EXPECT_EQ(TreeContextExtensions::IsInMemberUse(context), nullptr);

  auto* call = s.nodes.Nth<DirectFcnCall>(1);  // foo(1), after $a->b()
  ASSERT_EQ(s.Text(call->Span()), u"foo(1)");
  EXPECT_EQ(s.Text(TreeContextExtensions::GetFunctionCallRPart(*call)), u"foo(1)");
  auto* staticCall = s.nodes.Nth<DirectStMtdCall>();
  EXPECT_EQ(s.Text(TreeContextExtensions::HasTargetType(staticCall)->Span()), u"A");
  EXPECT_EQ(TreeContextExtensions::GetOperatorLength(*s.nodes.Nth<AssignEx>(0)), 2);
  EXPECT_EQ(TreeContextExtensions::GetOperatorLength(*s.nodes.Nth<AssignEx>(1)), 3);
  EXPECT_EQ(TreeContextExtensions::GetOperatorLength(*s.nodes.Nth<AssignEx>(2)), 1);
  // The statement before the second assignment's statement.
  auto* second = s.nodes.Nth<ExpressionStmt>(2);
  EXPECT_EQ(TreeContextExtensions::GetPreviousSibling(second), s.nodes.Nth<ExpressionStmt>(1));
  EXPECT_EQ(TreeContextExtensions::GetPreviousSibling(s.nodes.Nth<ExpressionStmt>(0)), nullptr);
  // For a constant or a property, the left side is the name alone, without modifiers, the const
  // keyword or the initial value.
  EXPECT_EQ(s.Text(TreeContextExtensions::GetFullLValueSpan(*s.nodes.Nth<ClassConstantDecl>())), u"C");
  EXPECT_EQ(s.Text(TreeContextExtensions::GetFullLValueSpan(*s.nodes.Nth<FieldDecl>())), u"$p");
  // The source does write "public", yet with null as the second argument the modifier span has
  // length 0.
  EXPECT_EQ(TreeContextExtensions::GetFieldModifierSpan(*s.nodes.Nth<FieldDecl>(), nullptr).Length, 0);

  // An anonymous class returned; a statement search stops at a closure's body.
  auto* jump = s.nodes.Nth<JumpStmt>();
  context.Push(jump);
  Text::Span span;
  // The span covers the class expression and leaves out the return keyword and the semicolon.
  EXPECT_TRUE(TreeContextExtensions::IsInAnonymousClassStatement(context, span));
  EXPECT_EQ(s.Text(span), u"new class {}");
  context.Pop();
  auto* loop = s.nodes.Nth<WhileStmt>();
  auto* lambda = s.nodes.Nth<LambdaFunctionExpr>();
  context.Push(loop);
  EXPECT_TRUE(TreeContextExtensions::IsInStmt<WhileStmt>(context, span));
  context.Pop();
  // In the snippet the loop lies inside the closure; this stack nests them the other way round.
  // That works because the search reads the stack and not the tree's parents. The same loop was
  // found just above, when nothing stood on top of it.
  context.Push(loop);
  context.Push(lambda);
  context.Push(lambda->Body());
  EXPECT_FALSE(TreeContextExtensions::IsInStmt<WhileStmt>(context, span)) << "not past the closure's body";
  EXPECT_EQ(span, Text::Span::Invalid());
}

TEST(FormatterTreeContextTest, ArrayItemsAndCollections) {
  Snippet s(u"<?php\n$a = [ 1, 'k' => $v ];\n");
  auto* array = s.nodes.Nth<ArrayEx>();
  ASSERT_NE(array, nullptr);
  // A view of the tree's own items, not a copy, so it must not outlive the snippet.
  std::span<const ArrayItem> items(array->Items().data(), array->Items().size());
  // The span goes from the start of the first item to the end of the last, without the brackets or
  // the blanks inside them. An item with a key starts at the key.
  EXPECT_EQ(s.Text(SpanUtils::ItemsSpan(items)), u"1, 'k' => $v");
  EXPECT_EQ(s.Text(SpanUtils::ItemSpan(items[1])), u"'k' => $v");
  EXPECT_EQ(SpanUtils::ItemsSpan({}), Text::Span::Invalid());
  EXPECT_EQ(Extensions::IndexOfValue(items, items[1].Value), 1);
  // The array expression is no value of its own items, so the search reports -1.
  EXPECT_EQ(Extensions::IndexOfValue(items, array), -1);
  std::vector<int> numbers = {3, 5, 7};
  EXPECT_EQ(Extensions::IndexOf(numbers, 7), 2);
  EXPECT_EQ(Extensions::IndexOf(numbers, 4), -1);
  EXPECT_TRUE(Extensions::All(&numbers, [](int n) { return n % 2 == 1; }));
  // The cast gives the null pointer a container type, which a bare nullptr could not supply for
  // deduction.
  EXPECT_THROW(Extensions::All(static_cast<std::vector<int>*>(nullptr), [](int) { return true; }),
               Platform::ArgumentNullException);
  std::vector<Expression*> values = {items[0].Value, items[1].Value};
  EXPECT_TRUE(Extensions::AnyContains(&values, items[1].Value->Span()));
  // Containment goes one way: the array's span encloses both values, but neither value encloses
  // it.
  EXPECT_FALSE(Extensions::AnyContains(&values, array->Span()));
  EXPECT_THROW(Extensions::AnyContains(static_cast<std::vector<Expression*>*>(nullptr), array->Span()),
               Platform::ArgumentNullException);
}

TEST(FormatterTreeContextTest, NodePredicatesOfTheTokenHelpers) {
  // "else if" in two words parses as a second IfStmt nested in the else branch, so Nth<IfStmt>(1)
  // finds it. The one-word elseif in kCode is a further condition of the same IfStmt.
  Snippet s(u"<?php\nif ($a) {} else if ($b) {}\nclass K { const C = 1; public $p; function m(int $x) {} }\n");
  auto* outerIf = s.nodes.Nth<IfStmt>(0);
  auto* innerIf = s.nodes.Nth<IfStmt>(1);
  ASSERT_TRUE(outerIf && innerIf);
  EXPECT_TRUE(TokenExtensions::IsIfElseChain(innerIf, Tokens::T_IF, false));
  EXPECT_FALSE(TokenExtensions::IsIfElseChain(innerIf, Tokens::T_IF, true));
  EXPECT_FALSE(TokenExtensions::IsIfElseChain(outerIf, Tokens::T_IF, false));
  EXPECT_TRUE(TokenExtensions::IsControlflowStatement(outerIf));
  auto* method = s.nodes.Nth<MethodDecl>();
  EXPECT_EQ(TokenExtensions::IsFunctionOrMethod(method), method);
  EXPECT_EQ(TokenExtensions::IsFunctionOrMethod(method->Body()), method) << "the parent counts";
  EXPECT_EQ(TokenExtensions::IsFunctionOrMethod(outerIf), nullptr);
  auto* type = s.nodes.Nth<NamedTypeDecl>();
  EXPECT_EQ(TokenExtensions::IsTypeDecl(method), type);
  // A single constant or property is answered with the list that declares it, not with the node
  // passed in.
  EXPECT_EQ(TokenExtensions::IsClassConstant(s.nodes.Nth<ClassConstantDecl>()), s.nodes.Nth<ConstDeclList>());
  EXPECT_EQ(TokenExtensions::IsProperty(s.nodes.Nth<FieldDecl>()), s.nodes.Nth<FieldDeclList>());
  // The class has no base type and its property is untyped, so the parameter's int is the first
  // type reference in the walk.
  auto* intType = s.nodes.Nth<TypeRef>();
  ASSERT_NE(intType, nullptr);
  // The node alone doesn't decide: the same type reference is refused when the token is a
  // variable.
  EXPECT_TRUE(TokenExtensions::IsType(Tokens::T_STRING, intType));
  EXPECT_FALSE(TokenExtensions::IsType(Tokens::T_VARIABLE, intType));
}

TEST(FormatterTreeContextTest, StackRules) {
  // A context without a root can be built. On its empty stack the queries answer null, while Pop
  // and indexing throw.
  TreeContext context(nullptr);
  EXPECT_THROW(context.Pop(), Platform::InvalidOperationException);
  EXPECT_EQ(context.Innermost(), nullptr);
  EXPECT_EQ(context.InnermostStatement(), nullptr);
  EXPECT_THROW(context.Stack()[0], Platform::IndexOutOfRangeException);
  EXPECT_THROW(DummyInsideBlockStmt(nullptr), Platform::ArgumentNullException);
  EXPECT_THROW(DummyTypeDeclHeader(nullptr, Text::Span()), Platform::ArgumentNullException);
  EXPECT_THROW(TreeContextVisitor(nullptr), Platform::ArgumentNullException);
  DummyInsideArrayValueWithIndex value(Text::Span(3, 4));
  EXPECT_EQ(value.Span(), Text::Span(3, 4));
}

TEST(FormatterTreeContextTest, DeepStacksAnswerInConstantTime) {
  Snippet s(u"<?php\nx();\n");
  auto* statement = s.nodes.Nth<ExpressionStmt>();
  auto* call = s.nodes.Nth<FunctionCall>();
  TreeContext context(s.file.Code());
  constexpr int kDepth = 100000;
  // The stack holds raw pointers, so each marker gets its own allocation. Markers stored by value
  // would move whenever the vector grows, leaving stale addresses on the stack.
  std::vector<std::unique_ptr<DummyInsideBlockStmt>> markers;
  context.Push(statement);
  for (int i = 0; i < kDepth; ++i) {
    markers.push_back(std::make_unique<DummyInsideBlockStmt>(statement));
    context.Push(markers.back().get());
  }
  context.Push(call);
  auto started = std::chrono::steady_clock::now();
  int64_t sum = 0;
  for (int i = 0; i < kDepth; ++i) {
    sum += context.ContextLevel();
    // The statement lies below 100000 markers and is still the innermost statement, so the markers
    // don't count as statements.
    sum += context.InnermostStatement() == statement;
    sum += context.InnermostExpression() == call;
    sum += context.Innermost() == call;
  }
  auto took = std::chrono::steady_clock::now() - started;
  // Each round adds the level, 100000, and three comparisons that are true: 100003 per round and
  // 10000300000 in total, which overflows 32 bits. One wrong answer in any round changes the sum.
  EXPECT_EQ(sum, static_cast<int64_t>(kDepth) * (kDepth + 3));
  // A walk down the stack per query would take minutes here.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
  context.Pop();
  EXPECT_EQ(context.InnermostExpression(), nullptr);
  for (int i = 0; i < kDepth; ++i) context.Pop();
  EXPECT_EQ(context.ContextLevel(), 0);
}

// A composer that records the tokens and answers a span a test can set.
class RecordingComposer final : public IFormattingComposer {
 public:
  struct Token {
    Tokens kind;
    std::u16string text;
    Text::Span span;
  };
  std::vector<Token> tokens;
  Text::Span printed = Text::Span::Invalid();
  // The text arrives as a view and is copied, so recorded tokens stay readable after the call
  // returns.
  bool ConsumeToken(Tokens kind, std::u16string_view text, Text::Span span) override {
    tokens.push_back({kind, std::u16string(text), span});
    return false;
  }
  std::u16string GetSourceCode() override { return {}; }
  Text::Span SourceCodeSpan() override { return printed; }
};

// Counts the statements it visits and marks the selection printed after the
// first, as a printing stage would once it printed past the selection.
class CountingVisitor final : public PhpTokenVisitor {
 public:
  using PhpTokenVisitor::PhpTokenVisitor;
  // When null, the composer keeps answering an invalid printed span, and the visitor does nothing
  // but count.
  RecordingComposer* recorder = nullptr;
  int statements = 0;
  size_t deepest = 0;
  void VisitExpressionStmt(ExpressionStmt& x) override {
    ++statements;
    // Read on entry, before the base class descends, so the count shows what the walk has pushed
    // by the time a statement is visited.
    deepest = std::max(deepest, static_cast<size_t>(Context().Stack().Count()));
    PhpTokenVisitor::VisitExpressionStmt(x);
    // Set after the base visit, so the first statement is walked in full before the composer
    // reports a printed span.
    if (recorder) recorder->printed = Text::Span(0, 1);
  }
};

TEST(FormatterTreeContextTest, TheWalkEndsWithTheEndTokenAndStopsAfterTheSelection) {
  Snippet s(u"<?php\na();\nb();\nc();\n");
  // All three walks share this context, so each must leave the stack empty for the next, even the
  // one that ends in an exception.
  TreeContext context(s.file.Code());
  {
    RecordingComposer composer;
    CountingVisitor visitor(&context, &composer, nullptr);
    visitor.VisitElement(s.file.Code());
    EXPECT_EQ(visitor.statements, 3);
    EXPECT_EQ(visitor.deepest, 2u) << "GlobalCode and the statement";
    ASSERT_FALSE(composer.tokens.empty());
    const auto& last = composer.tokens.back();
    EXPECT_EQ(last.kind, Tokens::END);
    EXPECT_EQ(last.text, u"");
    // The end token sits at the largest 32-bit signed value, beyond any position in the source,
    // with no text and no length.
    EXPECT_EQ(last.span.Start, 2147483647);
    EXPECT_EQ(last.span.Length, 0);
    EXPECT_EQ(context.Stack().Count(), 0);
  }
  {
    RecordingComposer composer;
    CountingVisitor visitor(&context, &composer, nullptr);
    visitor.recorder = &composer;
    // "<?php" and its line break take positions 0 to 5, so start 6 and length 4 select exactly
    // "a();".
    visitor.SetSelection(Text::Span(6, 4));
    visitor.VisitElement(s.file.Code());
    EXPECT_EQ(visitor.statements, 1) << "no visit once the selection is printed";
    // A walk cut short still sends the end token. Cancellation differs: it throws before any token
    // reaches the composer.
    ASSERT_EQ(composer.tokens.size(), 1u);
    EXPECT_EQ(composer.tokens.back().kind, Tokens::END);
  }
  {
    RecordingComposer composer;
    CountingVisitor visitor(&context, &composer, nullptr);
    visitor.SetCancellation([] { return true; });
    EXPECT_THROW(visitor.VisitElement(s.file.Code()), Platform::OperationCanceledException);
    EXPECT_EQ(context.Stack().Count(), 0) << "the stack unwinds";
    EXPECT_TRUE(composer.tokens.empty());
  }
  RecordingComposer composer;
  EXPECT_THROW(PhpTokenVisitor(&context, nullptr, nullptr), Platform::ArgumentNullException);
  PhpTokenVisitor plain(&context, &composer, nullptr);
  EXPECT_NE(&plain.Provider(), nullptr) << "a missing provider is replaced by the empty one";
  EXPECT_FALSE(plain.VisitPredicate(nullptr));
}

}  // namespace
}  // namespace Quillon::PHP::Formatter
