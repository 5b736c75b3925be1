// What the table-aware analysis gives calls, closures, generators and returns
// where the syntax alone decides, run through the project's driver.
#include <gtest/gtest.h>

#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "WrittenExpression.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/SemanticUtils.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace Ast = PHP::Syntax::Ast;

// Supplies just a name and a directory. The directory is the parent of the path that Analysed
// gives to Parse.
class CallsProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"calls"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

// Carries one piece of code from text to result: the constructor parses it, stores it in a project
// of its own and analyses one routine, and the helpers then read types from masks or by written
// expression. The project is declared first and so destroyed last, after the file and the table
// made with it.
struct Analysed {
  CallsProject project;
  Parsed file;
  std::u16string code;
  std::shared_ptr<const Flow::Analysis::LocalsTable> table;

  // Analyses the first function (or method with `method`) of "<?php " + code.
  explicit Analysed(const std::u16string& text, bool method = false) : code(u"<?php " + text) {
    file = Parse(code, u"/project/a.php", &project);
    // Has to come before the analysis, which finds the classes of the same code through the
    // project, as the test with classes A and B needs.
    project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
    Ast::LangElement* element = nullptr;
    if (method) {
      // Takes the first method and passes over other members, so the code must declare a type with
      // at least one method; without one, element stays null.
      for (auto* member : PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(file.unit->Ast())[0]->Members())
        if (!element) element = dynamic_cast<Ast::MethodDecl*>(member);
    } else {
      // The code must declare at least one function, since the first entry is taken.
      element = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast())[0];
    }
    PHP::Nodes::AnalysisContext context;
    // Besides giving the table, the run leaves type masks on the expressions of the tree, which
    // TypeOf reads later.
    table = project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(element), context, 0);
  }
  std::string Text(Flow::TypeRef::TypeRefMask mask) const {
    // A mask has to be read with the type context of the table it came from. Use this only for
    // masks that belong to table; the tests that look into a closure go through the closure's own
    // context.
    return Platform::Utf16ToUtf8(table->TypeCtx().ToString(mask, false, false, true));
  }
  // Searches the tree by source text. It passes code, which includes the opening tag, because that
  // is the text the tree was parsed from.
  Ast::Expression* Find(const std::u16string& written) const { return FindWritten(file.unit->Ast(), code, written, false); }
  std::string TypeOf(const std::u16string& written) const {
    Ast::Expression* e = Find(written);
    // A text that matches no expression gives a marker string, so a misspelt query fails the
    // comparison and does not dereference null.
    return e ? Text(e->TypeMask()) : "<none>";
  }
};

TEST(RoutineCallsTest, FirstClassCallablesAreClosuresPlainCallsMixed) {
  // The (...) form makes a Closure whatever it names, so even a method of the untyped $o gives
  // one. The plain call depends on what the function returns and comes out as mixed.
  Analysed a(u"function f($o) { $a = strlen(...); $b = $o->m(...); $c = strlen('x'); }");
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->GetVarType(u"a")), "Closure");
  EXPECT_EQ(a.Text(a.table->GetVarType(u"b")), "Closure");
  EXPECT_EQ(a.Text(a.table->GetVarType(u"c")), "mixed");
}

TEST(RoutineCallsTest, ReturnsAddTheirTypes) {
  struct Case {
    const char16_t* code;
    const char* result;
  } cases[] = {
      {u"function f() { return; }", ""},
      {u"function f() { return $undefined; }", "mixed"},
      {u"function f($a) { if ($a) return 1; return 'a'; }", "int|string"},
  };
  for (const Case& c : cases) {
    Analysed a(c.code);
    ASSERT_NE(a.table, nullptr);
    const auto result = a.table->ResultType();
    // Void means that no value is returned and is compared as an empty string. In the third case 1
    // adds int and 'a' adds string, which join to int|string.
    EXPECT_EQ(result.IsVoid() ? std::string() : a.Text(result), c.result) << Platform::Utf16ToUtf8(c.code);
  }
}

TEST(RoutineCallsTest, YieldsFeedTheGeneratorsKeyAndValueTypes) {
  Analysed pairs(u"function g() { yield 1 => 'a'; }");
  // The key and value types live in a subclass of the table, so the cast also proves that the
  // routine was recognised as a generator.
  auto* table = dynamic_cast<const Flow::Analysis::LocalsTable::LocalsTableWithYield*>(pairs.table.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(pairs.Text(table->YieldKeyType()), "int");
  EXPECT_EQ(pairs.Text(table->YieldValueType()), "string");
  // The yield expression itself evaluates to what the generator's consumer sends in, which this
  // code does not tell, hence mixed.
  EXPECT_EQ(pairs.TypeOf(u"yield 1 => 'a'"), "mixed");

  Analysed from(u"function g() { yield from [1, 2]; }");
  table = dynamic_cast<const Flow::Analysis::LocalsTable::LocalsTableWithYield*>(from.table.get());
  ASSERT_NE(table, nullptr);
  // Delegating to [1, 2] feeds the element type into the value type and leaves the key type void.
  EXPECT_TRUE(table->YieldKeyType().IsVoid());
  EXPECT_EQ(from.Text(table->YieldValueType()), "int");
}

TEST(RoutineCallsTest, ClosuresCaptureByReferenceOnlyWithAmpersand) {
  Analysed byRef(u"function f() { $x = 1; $c = function () use (&$x) {}; }");
  ASSERT_NE(byRef.table, nullptr);
  // IsReference takes the variable's index, so the name is first turned into one; -1 stands for a
  // missing variable and is stopped by the ASSERT below.
  const int32_t x = [&] {
    for (int32_t i = 0; i < byRef.table->Count(); ++i)
      if (byRef.table->Variables()[static_cast<size_t>(i)].VarName == u"x") return i;
    return -1;
  }();
  ASSERT_GE(x, 0);
  EXPECT_TRUE(byRef.table->IsReference(x));
  // The closure's own analysis gives its return type.
  EXPECT_EQ(byRef.Text(byRef.table->GetVarType(u"c")), "(callable:void)");

  Analysed byValue(u"function f() { $x = 1; $c = function () use ($x) {}; }");
  ASSERT_NE(byValue.table, nullptr);
  // Zero means that no variable of f is marked as a reference, $x included.
  EXPECT_EQ(byValue.table->ReferenceVars(), 0u);
}

TEST(RoutineCallsTest, ExitIsNullAShellCommandStringOrNull) {
  // The code is analysed, not executed. A backquoted command can give text or null, so $s gets
  // both types.
  Analysed a(u"function f() { $s = `ls`; exit(1); }");
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->GetVarType(u"s")), "string|null");
  EXPECT_EQ(a.TypeOf(u"exit(1)"), "null");
}


TEST(RoutineCallsTest, ATraitMethodReturningThisReturnsStatic) {
  Analysed a(u"trait T { function m() { return $this; } }", true);
  ASSERT_NE(a.table, nullptr);
  auto* method = dynamic_cast<Ast::MethodDecl*>(PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(a.file.unit->Ast())[0]->Members()[0]);
  ASSERT_NE(method, nullptr);
  // What $this is in a trait depends on the class using the trait, so the result is not tied to T:
  // the method gets the tag, and the mask is object with subclasses included.
  EXPECT_TRUE(PHP::Syntax::ReturnsStaticTag::IsSet(*method));
  EXPECT_EQ(a.Text(a.table->ResultType()), "object");
  EXPECT_TRUE(a.table->ResultType().IncludesSubclasses());

  // Other results of a trait method stay as they are.
  Analysed other(u"trait T { function m() { return 1; } }", true);
  EXPECT_EQ(other.Text(other.table->ResultType()), "int");
}

TEST(RoutineCallsTest, ALongCallChainIsTypedWithoutRecursion) {
  std::u16string chain = u"function f($o) { $r = $o";
  // Builds 4999 calls, and the line after the loop adds a closing callable, 5000 links in all.
  // Each link is the receiver of the next, so the tree is about 5000 levels deep and a walk that
  // recursed per level could exhaust the stack.
  for (int i = 0; i < 4999; ++i) chain += u"->m()";
  chain += u"->m(...); }";
  Analysed a(chain);
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->GetVarType(u"r")), "Closure");
  // The inner links have to be typed as well, not just the final one.
  EXPECT_EQ(a.TypeOf(u"$o->m()"), "mixed");
  EXPECT_EQ(a.TypeOf(u"$o->m()->m()->m()"), "mixed");
}

TEST(RoutineCallsTest, AClosuresReturnTypeComesFromItsOwnAnalysis) {
  Analysed a(u"function f() { $x = 'a'; $c = function () use ($x) { return $x; }; $d = fn() => 1.5; }");
  ASSERT_NE(a.table, nullptr);
  auto lambdas = PHP::Nodes::Ast::AstHelpers::GetLambdaExpressions(a.file.unit->Ast());
  // The checks below rely on source order: index 0 is the closure and index 1 the arrow function.
  ASSERT_EQ(lambdas.size(), 2u);
  // The result is reached through the lambda's own node and was produced while f was analysed. $x
  // holds 'a' when it is captured, so return $x gives string.
  auto closure = Flow::RoutineAnalysisStatus::GetResult(*lambdas[0]);
  ASSERT_NE(closure, nullptr);
  EXPECT_EQ(Platform::Utf16ToUtf8(closure->TypeCtx().ToString(closure->ResultType(), false, false, true)), "string");
  auto arrow = Flow::RoutineAnalysisStatus::GetResult(*lambdas[1]);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(Platform::Utf16ToUtf8(arrow->TypeCtx().ToString(arrow->ResultType(), false, false, true)), "float");
}

TEST(RoutineCallsTest, InlineVarCommentsTypeVariablesAndExpressions) {
  struct Case {
    const char16_t* code;
    bool method;
    const char* result;
  } cases[] = {
      // Before an unrelated statement the comment sets the type.
      {u"function f() { /** @var \\Foo $x */ echo 1; return $x; }", false, "Foo"},
      // Before the assignment of that variable the assignment takes the annotated type.
      {u"function f() { /** @var \\Foo $x */ $x = 5; return $x; }", false, "Foo"},
      // Without a variable name it names the variable the next statement assigns.
      {u"function f() { /** @var \\Foo */ $x = 5; return $x; }", false, "Foo"},
      // An expression annotation types later reads of that expression.
      {u"class A { function m() { /** @var \\Foo $this->bar */ return $this->bar; } }", true, "Foo"},
      {u"class A { function m() { /** @var \\Foo $this->bar */ return $this->baz; } }", true, "mixed"},
      // Text that is no single expression is ignored, never run.
      {u"class A { function m() { /** @var \\Foo $this->bar; exit() */ return $this->bar; } }", true, "mixed"},
  };
  // A new project and tree per case keep an annotation from one case out of the next. The method
  // flag makes the constructor take a class member instead of a function.
  for (const Case& c : cases) {
    Analysed a(c.code, c.method);
    ASSERT_NE(a.table, nullptr) << Platform::Utf16ToUtf8(c.code);
    EXPECT_EQ(a.Text(a.table->ResultType()), c.result) << Platform::Utf16ToUtf8(c.code);
  }
}

TEST(RoutineCallsTest, AnInlineCommentStaysVisibleToTheNextGraphOfTheTree) {
  Analysed a(u"function f() { /** @var \\Foo $x */ echo 1; return $x; }");
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.Text(a.table->ResultType()), "Foo");
  // A second analysis builds a fresh graph of the same tree.
  auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(a.file.unit->Ast())[0];
  // The stored status has to go first, or the call below could answer with the result it already
  // has.
  Flow::Analysis::RoutineAnalysis::RemoveAnalysisStatus(*Flow::RoutineFactory::CreateRoutine(function));
  PHP::Nodes::AnalysisContext context;
  auto again = a.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(function), context, 0);
  ASSERT_NE(again, nullptr);
  // a.table keeps the first table alive, so its address cannot be reused and a different pointer
  // proves that a second analysis took place.
  ASSERT_NE(again, a.table);
  EXPECT_EQ(Platform::Utf16ToUtf8(again->TypeCtx().ToString(again->ResultType(), false, false, true)), "Foo");
}

TEST(RoutineCallsTest, AnIgnoreTagMarksTheVariableItNamesOrDescribes) {
  struct Case {
    const char16_t* code;
    const char* ignored;  // the variables ignored, comma-separated
  } cases[] = {
      {u"function f() { /** @ignore */ $tmp = 1; $b = 2; }", "tmp"},
      {u"function f() { /** @ignore $tmp: scratch */ echo 1; $tmp = 1; }", "tmp"},
      {u"function f() { /** @ignore $tmp.copy */ echo 1; $tmp = 1; }", "tmp"},
      {u"function f() {\n  /**\n   * @var int $x\n   * @ignore\n   */\n  echo 1; $x = 1; $tmp = 1; }", "x"},
      // Without an ignore tag, or when it names nothing, nothing is ignored.
      {u"function f() { /** @var int $x */ echo 1; $x = 1; $tmp = 1; }", ""},
      {u"function f() { /** @ignore */ echo 1; $x = 1; $tmp = 1; }", ""},
  };
  for (const Case& c : cases) {
    Analysed a(c.code);
    auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(a.file.unit->Ast())[0];
    // Asks for the state at the last character, the closing brace of f, which lies after every
    // statement. A text of 20 characters grows to 26 with the opening tag, so the offset is 25.
    auto state = Flow::Analysis::State::AnalyseStateAt(nullptr, static_cast<int32_t>(a.code.size()) - 1,
                                                       Flow::RoutineFactory::CreateRoutine(function), &a.project.Analysis().Tables(), 1);
    ASSERT_NE(state, nullptr);
    std::string ignored;
    // The fixed order of names keeps the joined string stable. A case that uses another variable
    // needs its name added here.
    for (const char16_t* name : {u"tmp", u"b", u"x"})
      if (state->Common().IsIgnoredVar(name)) ignored += (ignored.empty() ? "" : ",") + Platform::Utf16ToUtf8(name);
    EXPECT_EQ(ignored, c.ignored) << Platform::Utf16ToUtf8(c.code);
  }
}

// A routine meets the same member names many times; each use still resolves
// by its own receiver, its own arguments and the exact property name.
TEST(RoutineCallsTest, RepeatedMemberNamesResolveByReceiverArgumentsAndExactName) {
  // $o may be A or B. m(1) fits A::m, which needs an argument, and gives int; m() fits only B::m
  // and gives string; m(1) is then asked again to show that the second answer did not replace the
  // first. Reading p, P and p does the same for property names, which are case-sensitive in PHP.
  Analysed a(
      u"class A { public int $p = 0; public string $P = ''; function m($x): int { return 1; } }"
      u" class B { function m(): string { return ''; } }"
      u" function f(A|B $o, A $a) { $one = $o->m(1); $none = $o->m(); $oneAgain = $o->m(1);"
      u" $lower = $a->p; $upper = $a->P; $lowerAgain = $a->p; $onA = $a->m(1); }");
  ASSERT_NE(a.table, nullptr);
  const struct {
    const char16_t* variable;
    const char* type;
  } cases[] = {
      {u"one", "int"}, {u"none", "string"}, {u"oneAgain", "int"}, {u"lower", "int"},
      {u"upper", "string"}, {u"lowerAgain", "int"}, {u"onA", "int"},
  };
  // Each use was assigned to a variable of its own, so a wrong answer is reported by name and the
  // remaining ones are still checked.
  for (const auto& c : cases) EXPECT_EQ(a.Text(a.table->GetVarType(c.variable)), c.type) << Platform::Utf16ToUtf8(c.variable);
}

}  // namespace
}  // namespace Quillon::Testing
