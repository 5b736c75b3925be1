// Tree queries over parsed code: elements at a position, in a span, in a
// scope; namespaces of a file; members at a position.
#include <gtest/gtest.h>

#include <typeinfo>

#include "parser/CodeSourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/SyntaxQueries.h"

namespace {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Text::Span;

// Nodes are reached through raw pointers into the unit's tree, so a test must keep the returned
// pointer in a local for as long as it uses any of them.
std::shared_ptr<CodeSourceUnit> Parse(std::u16string code) { return CodeSourceUnit::ParseCode(std::move(code), u"q.php"); }

template <class T>
bool Is(LangElement* e) {
  return dynamic_cast<T*>(e) != nullptr;
}

TEST(SyntaxQueriesTest, ElementsAtPositionOutermostFirst) {
  //                               0         1         2         3
  //                               0123456789012345678901234567890123456
  auto unit = Parse(u"<?php class A { function m() { $x = 1; } }");
  // Offset 32 is the `x` of `$x`, whose characters stand at 31 and 32, so the variable's span ends
  // before 33.
  int32_t inX = 32;
  std::vector<LangElement*> path = QueryExtensions::ElementsAtPosition(unit->Ast(), inX).ToVector();
  ASSERT_GE(path.size(), 5u);
  EXPECT_TRUE(Is<GlobalCode>(path[0]));
  EXPECT_TRUE(Is<TypeDecl>(path[1]));
  EXPECT_TRUE(Is<MethodDecl>(path[2]));
  EXPECT_TRUE(Is<DirectVarUse>(path.back()));
  // Just after the variable's last character it is no longer included.
  std::vector<LangElement*> after = QueryExtensions::ElementsAtPosition(unit->Ast(), 33).ToVector();
  for (LangElement* e : after) EXPECT_FALSE(Is<DirectVarUse>(e));
  EXPECT_TRUE(QueryExtensions::ElementsAtPosition(unit->Ast(), -1).ToVector().empty());
  // The walk is lazy and can be enumerated again.
  EXPECT_EQ(QueryExtensions::ElementsAtPosition(unit->Ast(), inX).ToVector(), path);
}

// `namespace A;` has no braces, yet offset 27, the opening brace of class B, has to lead through
// the namespace right below the root and on to the class.
TEST(SyntaxQueriesTest, SimpleNamespaceCoversWhatFollows) {
  auto unit = Parse(u"<?php namespace A; class B { }");
  std::vector<LangElement*> path = QueryExtensions::ElementsAtPosition(unit->Ast(), 27).ToVector();
  ASSERT_GE(path.size(), 3u);
  EXPECT_TRUE(Is<NamespaceDecl>(path[1]));
  bool hasClass = false;
  for (LangElement* e : path) hasClass |= Is<TypeDecl>(e);
  EXPECT_TRUE(hasClass);
}

TEST(SyntaxQueriesTest, SpansScopesAndMembers) {
  //                               0         1         2         3         4         5
  //                               012345678901234567890123456789012345678901234567890123456
  auto unit = Parse(u"<?php class A { public $p; function m() { $a; $f = function () { $b; }; } }");
  // The static_cast is unchecked and relies on the class being the first statement. Members keep
  // source order: `$p` is 0 and `m` is 1.
  auto* type = static_cast<TypeDecl*>(unit->Ast()->Statements()[0]);
  auto* method = dynamic_cast<MethodDecl*>(type->Members()[1]);
  ASSERT_NE(method, nullptr);

  std::vector<std::u16string> names;
  // The query descends from the method but does not enter the function nested in it: `$a` and `$f`
  // belong to m, while `$b` belongs to the closure's scope. VarName leaves out the dollar sign.
  for (DirectVarUse* v : QueryExtensions::ElementsInScope<DirectVarUse>(method)) names.emplace_back(v->VarName().Value());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"f"}));  // nothing of the closure

  // Positions are half-open: the member's start finds the property and its End() no longer does. A
  // null type gives null instead of failing.
  Span member = type->Members()[0]->Span();
  EXPECT_EQ(QueryExtensions::TypeMemberAtPosition(type, member.Start), type->Members()[0]);
  EXPECT_NE(QueryExtensions::TypeMemberAtPosition(type, member.End()), type->Members()[0]);
  EXPECT_EQ(QueryExtensions::TypeMemberAtPosition(nullptr, 3), nullptr);

  // An element that only touches the span at one end intersects it.
  bool touched = false;
  // The span is empty and sits at the property's exclusive end, where TypeMemberAtPosition just
  // missed the property; the intersection test counts such a touch as a hit.
  for (LangElement* e : QueryExtensions::ElementsIntersectingSpan(unit->Ast(), Span(member.End(), 0)))
    touched |= e == type->Members()[0];
  EXPECT_TRUE(touched);
  EXPECT_TRUE(QueryExtensions::ElementsIntersectingSpan(unit->Ast(), Span::Invalid()).ToVector().empty());
}

// The in-place walk yields what the lazy query yields, in the same order:
// callers take the first element found as the one to report.
TEST(SyntaxQueriesTest, ForEachInScopeFollowsElementsInScope) {
  const std::u16string_view sources[] = {
      u"<?php function f($a) { $b = [$a => [1, $a . 'x'], 'k' => $a ? f($a) : -$a]; return $b; }",
      u"<?php function f() { $g = function () use ($x) { return $x; }; $h = fn() => $y; new class { function m() { $z; } }; }",
      u"<?php class C { function m() { if ($a) { echo static::X, self::Y; } else { $this->p[$i]++; } } }",
      u"<?php $top = 1; foreach ($list as $k => &$v) { unset($v); } function g() { $w; }",
  };
  for (size_t i = 0; i < std::size(sources); ++i) {
    auto unit = Parse(std::u16string(sources[i]));
    // Every element of the file as a scope: functions, closures and classes among them.
    const std::vector<LangElement*> scopes = QueryExtensions::ElementsIntersectingSpan(unit->Ast(), Span(0, static_cast<int32_t>(sources[i].size()))).ToVector();
    // Keeps the loop below from passing with hardly any scopes to compare; the span over the whole
    // text should bring in nodes from the entire file.
    ASSERT_GT(scopes.size(), 10u);
    for (LangElement* scope : scopes) {
      const std::vector<LangElement*> lazy = QueryExtensions::ElementsInScope(scope).ToVector();
      std::vector<LangElement*> walked;
      QueryExtensions::ForEachInScope(scope, [&walked](LangElement* e) { walked.push_back(e); });
      EXPECT_EQ(walked, lazy) << "source " << i;
    }
  }
}

// The declare statement in front does not hide the namespaces that follow it, whereas in the last
// case a function in front gives an empty result.
TEST(SyntaxQueriesTest, NamespacesOfAFile) {
  auto unit = Parse(u"<?php declare(strict_types=1); namespace A; function f() {} namespace B; class C {}");
  auto namespaces = QueryExtensions::EnumerateNamespaceDecl(unit->Ast());
  ASSERT_EQ(namespaces.size(), 2u);
  EXPECT_TRUE(namespaces[0]->QualifiedName().QualifiedName.ToString().starts_with(u"A"));
  EXPECT_TRUE(namespaces[1]->QualifiedName().QualifiedName.ToString().starts_with(u"B"));
  auto early = Parse(u"<?php function f() {} namespace A;");
  EXPECT_TRUE(QueryExtensions::EnumerateNamespaceDecl(early->Ast()).empty());
}

TEST(SyntaxQueriesTest, ConditionsAndContainedElements) {
  auto unit = Parse(u"<?php if ($a) {} else if ($b) {} else { f($a + 1); }");
  auto* ifStmt = static_cast<IfStmt*>(unit->Ast()->Statements()[0]);
  // In PHP's grammar `else if` in two words is an if nested in an else; the flattened list still
  // has three entries in source order, and the final else is the one with a null condition.
  auto branches = SyntaxFacts::FlatternConditions(ifStmt);
  ASSERT_EQ(branches.size(), 3u);
  EXPECT_NE(branches[0]->Condition(), nullptr);
  EXPECT_NE(branches[1]->Condition(), nullptr);
  EXPECT_EQ(branches[2]->Condition(), nullptr);

  auto probe = Parse(u"<?php ($a) + 1;");
  auto* sum = static_cast<ExpressionStmt*>(probe->Ast()->Statements()[0])->Expression();
  // The probe comes from another unit, at another offset and with parentheses around `$a`, and
  // still matches the argument `$a + 1`. Changing the literal to 2 is enough to make it differ.
  EXPECT_TRUE(QueryExtensions::ContainsSameElement(unit->Ast(), sum));
  auto other = Parse(u"<?php $a + 2;");
  EXPECT_FALSE(QueryExtensions::ContainsSameElement(
      unit->Ast(), static_cast<ExpressionStmt*>(other->Ast()->Statements()[0])->Expression()));
}

// The search stops at the first node of the same meaning wherever it stands:
// the root itself, a last child, the deepest leaf of a tree deeper than one
// stack's worth of levels; and it walks the whole tree when there is none.
TEST(SyntaxQueriesTest, ContainsSameElementAnywhereInTheTree) {
  // Addition groups to the left, so `$a0` ends up at the bottom of 3000 nested additions and
  // `$last` is the right operand of the topmost. The terms between are `$aa` to `$az` (i = 1 gives
  // `$ab`), so none of them can match the names searched for.
  std::u16string deep = u"<?php $a0";
  for (int i = 1; i < 3000; ++i) deep += u" + $a" + std::u16string(1, u'a' + i % 26);
  deep += u" + $last;";
  struct Case {
    std::u16string code;
    std::u16string probe;
    bool expected;
  };
  const Case cases[] = {
      {u"<?php f($a, $b, g($c, h($d)));", u"<?php h($d);", true},
      {u"<?php f($a, $b, g($c, h($d)));", u"<?php $d;", true},
      {u"<?php f($a, $b, g($c, h($d)));", u"<?php f($a, $b, g($c, h($d)));", true},
      {u"<?php f($a, $b, g($c, h($d)));", u"<?php h($e);", false},
      {u"<?php if ($x) { $y[1] = 2; } else { $z->p = $q[$k]; }", u"<?php $q[$k];", true},
      {u"<?php if ($x) { $y[1] = 2; } else { $z->p = $q[$k]; }", u"<?php $q[$j];", false},
      {deep, u"<?php $a0;", true},
      {deep, u"<?php $last;", true},
      {deep, u"<?php $missing;", false},
  };
  for (const Case& c : cases) {
    auto unit = Parse(c.code);
    auto probe = Parse(c.probe);
    auto* expr = static_cast<ExpressionStmt*>(probe->Ast()->Statements()[0])->Expression();
    EXPECT_EQ(QueryExtensions::ContainsSameElement(unit->Ast(), expr), c.expected)
        << std::string(c.probe.begin(), c.probe.end());
  }
}

}  // namespace

namespace {

TEST(SyntaxFactsParsedTest, EntireSpanTakesDocCommentAndAttributes) {
  struct Case {
    const char16_t* code;
    // Expected start of the entire span: `<?php` and the line break fill offsets 0 to 5, so the
    // comment or attribute begins at 6.
    int32_t start;
  } cases[] = {
      {u"<?php\n/** doc */\nfunction f() {}", 6},  // the doc comment
      {u"<?php\n#[A]\nfunction f() {}", 6},        // the attribute
  };
  for (const auto& c : cases) {
    auto unit = Parse(c.code);
    LangElement* f = nullptr;
    for (size_t i = 0; i < unit->Ast()->Statements().size(); ++i)
      if (auto* fd = dynamic_cast<FunctionDecl*>(unit->Ast()->Statements()[i])) f = fd;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SyntaxFacts::EntireSpan(f).Start, c.start);
    EXPECT_EQ(SyntaxFacts::EntireSpan(f).End(), f->Span().End());
    // The function's own span begins after the comment or attribute, so EntireSpan moves the start
    // back and leaves the end alone.
    EXPECT_GT(f->Span().Start, c.start);
  }
  auto call = Parse(u"<?php $o->name(1);");
  auto* expr = static_cast<ExpressionStmt*>(call->Ast()->Statements()[0])->Expression();
  // `$o` takes 6 and 7, the arrow 8 and 9, and `name` 10 to 13; object and arguments stay out.
  EXPECT_EQ(SyntaxFacts::NameSpan(expr), Span(10, 4));
}

}  // namespace
