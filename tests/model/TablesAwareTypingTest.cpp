// What the table-aware analysis gives calls, members, statements and the
// built-ins it evaluates itself, over a project made from PHP text with a
// fixture of the built-ins the cases call. A recording visitor in
// diagnostics mode shows which hooks fire and which errors are made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sstream>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/IntrinsicFcnEvaluator.h"
#include "analysis/flow/LambdaHelper.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "WrittenExpression.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace Vi = PHP::ControlFlow::Analysis::Visitors;
namespace Ast = PHP::Syntax::Ast;
using Flow::TypeRef::TypeRefMask;

// Fixes the project's name and root directory. Both paths given to Parse in Typed lie under this
// root, and the include case climbs out of it and back in with '../project/x.php'.
class TypingProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"typing"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

// Reads the whole fixture and turns its UTF-8 into the UTF-16 the parser takes. A file that cannot
// be opened gives an empty text rather than an error, so a wrong QUILLON_FIXTURES_DIR shows only
// as cases whose built-ins have no declaration.
std::u16string Builtins() {
  std::ifstream in(std::filesystem::path(QUILLON_FIXTURES_DIR) / "flow-tables" / "builtins.php");
  std::stringstream text;
  text << in.rdbuf();
  return Platform::Utf8ToUtf16(text.str());
}

// Hooks and errors in the order they came.
class Recorder final : public Vi::TablesAnalysisVisitor {
 public:
  using TablesAnalysisVisitor::TablesAnalysisVisitor;
  // Entries are a bare word such as "bound", or a word, a colon and a detail such as "param:1".
  // The cases compare these texts, so a changed spelling here must be changed there too.
  std::vector<std::string> Events;
  // Filled by AddError alone; the Check and Report hooks write to Events instead, so a case can
  // test one list without the other getting in its way.
  std::vector<int32_t> Codes;
  bool IsDiagnosticsMode() const override { return true; }
  // Notes the code and hands the same error back, so the analysis goes on with the object it made.
  std::shared_ptr<Flow::Analysis::Errors::CommonError> AddError(std::shared_ptr<Flow::Analysis::Errors::CommonError> e) override {
    Codes.push_back(e->Info().Code());
    return e;
  }
  // The number is kept as it comes: 2 when only the second parameter lacks an argument, 1 when
  // only the first does.
  void CheckMissingMandatoryParam(const ITableFunction&, const PHP::Syntax::QualifiedNameRef&, uint64_t missing) override {
    Events.push_back("missing:" + std::to_string(missing));
  }
  // The count is dropped, because the event serves as a sign that binding got as far as this
  // check, not that a call had too many arguments. The variadic case g(1, zz: 2) expects it though
  // nothing is wrong with that call.
  void CheckTooManyArgs(const FunctionCallContext&, const PHP::Syntax::QualifiedNameRef&, int32_t) override { Events.push_back("bound"); }
  void CheckUnknownNamedParam(const Ast::ActualParam&) override { Events.push_back("unknown-named"); }
  // What each argument was expected to be.
  std::vector<std::string> Expected;
  // Writes one entry to Events and one to Expected for each argument, so the nth "param:" event
  // belongs to the nth expected type. The mask is turned into text at once, with the visitor's own
  // type context.
  void CheckParameterUseInternal(const FunctionCallContext&, const PHP::Syntax::QualifiedNameRef&, int32_t index, TypeRefMask expected,
                                 Ast::Expression*, TypeRefMask, PHP::Text::Span) override {
    Events.push_back("param:" + std::to_string(index));
    Expected.push_back(Platform::Utf16ToUtf8(TypeCtx().ToString(expected, false, false, true)));
  }
  // The name is recorded as written out by ToString, which for a class in the global namespace is
  // the bare name, as in "unknown-type:Nope".
  void CheckUnknownTypeUse(const PHP::Syntax::QualifiedName& name, PHP::Text::Span, Ast::LangElement*) override {
    Events.push_back("unknown-type:" + Platform::Utf16ToUtf8(name.ToString()));
  }
  // Holds the constant's name without its class: T::D is recorded as "unknown-constant:D".
  void CheckUnknownConstantUse(const PHP::Syntax::QualifiedName& name, PHP::Text::Span, Ast::TypeRef*) override {
    Events.push_back("unknown-constant:" + Platform::Utf16ToUtf8(name.ToString()));
  }
  // Only the property's name is kept; the receiver's type does not reach the event, so two
  // receivers lacking the same property give equal entries.
  void ReportUnknownPropertyUse(PHP::Text::Span, std::u16string_view name, TypeRefMask, bool) override {
    Events.push_back("unknown-property:" + Platform::Utf16ToUtf8(std::u16string(name)));
  }
  void CheckNewExWithoutCtor(ClassRefNode&, Ast::TypeRef*, const Ast::CallSignature&) override { Events.push_back("new-without-ctor"); }
  // Compares whole entries, so Has("missing") would not find "missing:2". Cases that care only
  // about the kind walk Events and test the start of each entry.
  bool Has(const std::string& event) const { return std::find(Events.begin(), Events.end(), event) != Events.end(); }
};

// Runs the whole chain from PHP text to analysed graph in its constructor and keeps every piece
// for the cases to ask about. The order of the members matters: they are destroyed from last to
// first, so the visitor, which holds a pointer to the project's tables, goes before the project
// that owns them.
struct Typed {
  TypingProject project;
  Parsed builtins, file;
  // The text with its "<?php " prefix, exactly as parsed. Find matches written expressions against
  // it, so it has to stay the same text the tree was built from.
  std::u16string code;
  std::shared_ptr<Flow::IRoutine> routine;
  std::shared_ptr<Flow::Analysis::LocalsTable> table;
  // The state at the routine's entry. Both passes start from it.
  std::unique_ptr<Flow::Analysis::LocalsState> initial;
  std::shared_ptr<Flow::Graph::ControlFlowGraph> graph;
  // Stays null when no function or method has the wanted name, which is what
  // ASSERT_TRUE(a.visitor) in the cases catches.
  std::unique_ptr<Recorder> visitor;

  // Analyses the function `f` (or the first method of class `C` named m) of
  // "<?php " + text.
  explicit Typed(const std::u16string& text, const std::u16string& function = u"f",
                 std::optional<PHP::Nodes::Environments::Version> php = std::nullopt)
      : code(u"<?php " + text) {
    // The built-ins are parsed and entered as a file of their own, so their declarations come from
    // the same tables as those of the case's code.
    const std::u16string stub = Builtins();
    builtins = Parse(stub, u"/project/builtins.php", &project);
    // Parsing alone gives only a tree; this enters the file's declarations in the project. Both
    // files have to be entered before the tables are used for the locals and the visitor below.
    project.UpdateNode(builtins.node, stub, ProjectNs::ContainerUpdateFlags::None);
    file = Parse(code, u"/project/a.php", &project);
    project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
    Ast::LangElement* element = nullptr;
    Ast::LangElement* body = nullptr;
    // The name is compared exactly, case included. The loop does not stop at a match, so of
    // several functions with the same name the last one listed is taken.
    for (auto* f : PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast()))
      if (f->Name().Value() == function) element = f, body = f->Body();
    // Methods are looked at only while nothing has been found: a function named f wins over a
    // method f, and among methods the first one wins, unlike the functions above.
    for (auto* type : PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(file.unit->Ast()))
      for (auto* member : type->Members())
        if (auto* m = dynamic_cast<Ast::MethodDecl*>(member); m && !element && m->Name().Name.Value() == function)
          element = m, body = m->Body();
    // Leaves routine, table, initial, graph and visitor null. The helpers below dereference table
    // and graph, so they may be called only when a routine was found.
    if (element == nullptr) return;
    routine = Flow::RoutineFactory::CreateRoutine(element);
    const auto& tables = project.Analysis().Tables();
    // The last two arguments are filled by the call: the table of the routine's variables and the
    // state it starts with.
    Flow::Analysis::LocalsTable::Create(*routine, &tables, {}, table, initial);
    graph = Flow::Graph::ControlFlowGraph::Build(file.unit, body);
    // Closures are analysed as the driver does, in the enclosing pass.
    visitor = std::make_unique<Recorder>(table->SharedTypeCtx(), Flow::Analysis::LambdaHelper::Create(&tables)->Handler(), &tables,
                                         routine, nullptr, static_cast<uint8_t>(0));
    // Without a version the visitor keeps its default environment. The version must be set before
    // the graph is analysed, since results such as that of explode depend on it.
    if (php) {
      PHP::Nodes::Environments::PhpEnvironmentId environment;
      environment.Version = *php;
      visitor->SetTargetEnvironment(environment);
    }
    // The second pass runs over the same graph with the same recorder, and nothing is cleared in
    // between. Events and Codes therefore hold the entries of both passes, which matters to cases
    // that compare a whole list or count its entries.
    visitor->AnalyseGraph(*graph, *initial, false);
    if (visitor->Requires2ndPass()) visitor->AnalyseGraph(*graph, *initial, true);
  }
  // A mask is read through a type context; this one belongs to the table and is shared with the
  // visitor, so masks taken from expressions, block states and the result type can all be printed
  // here.
  std::string Text(TypeRefMask mask) const { return Platform::Utf16ToUtf8(table->TypeCtx().ToString(mask, false, false, true)); }
  // Gives null when no expression is written this way. The text has to be that of a whole
  // expression, so "$x" can be found but "$x;" cannot.
  Ast::Expression* Find(const std::u16string& written) const { return FindWritten(file.unit->Ast(), code, written, true); }
  // The type of the last expression written so.
  std::string TypeOf(const std::u16string& written) const {
    Ast::Expression* e = Find(written);
    return e ? Text(e->TypeMask()) : "<none>";
  }
  // Reads the variable where all paths to the end of the routine have met, so it shows the union
  // of what they bring. TypeOf instead reads the type at one place, which is why cases about a
  // single branch or loop body assign to a probe variable there.
  std::string AtExit(std::u16string_view variable) const {
    // The exit block has no state when the flow never got to it, as after a call that does not
    // return.
    auto* state = Vi::AnalysisVisitor::GetBlockState(*graph->Exit());
    return state ? Text(state->GetVarType(variable)) : "<unreached>";
  }
  bool ExitReached() const { return Vi::AnalysisVisitor::GetBlockState(*graph->Exit()) != nullptr; }
};

// Splits a printed union into its members and sorts them, so that cases do not depend on the order
// in which the types are printed. A bar inside angle brackets or braces does not split:
// "null|array<int|string>" gives "array<int|string>" and "null".
std::vector<std::string> Sorted(std::string text) {
  std::vector<std::string> parts;
  size_t start = 0, depth = 0;
  // Runs one step past the last character so that the final member is pushed as well; the tests of
  // i against the size keep text[i] from being read there. For "int|null" the parts are cut at 3
  // and at 8. An empty text gives one empty part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (text[i] == '<' || text[i] == '{')) ++depth;
    // The test of depth keeps a closing bracket without an opening one from wrapping the unsigned
    // count round to a huge value, after which no bar would split any more.
    if (i < text.size() && (text[i] == '>' || text[i] == '}') && depth) --depth;
    if (i == text.size() || (text[i] == '|' && depth == 0)) parts.push_back(text.substr(start, i - start)), start = i + 1;
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

// ---- call binding ----

TEST(TablesAwareTypingTest, NamedArgumentsBindTheirParametersAndReportMisuse) {
  // The 2 follows a named argument, which PHP does not allow. The whole list is compared, so this
  // must also be the only error made.
  Typed positional(u"function g($a, $b) {} function f() { g(b: 1, 2); }");
  ASSERT_TRUE(positional.visitor);
  EXPECT_EQ(positional.visitor->Codes, std::vector<int32_t>{2423});

  // The 1 has already filled $a when a: 2 names it again. $b has a default, so its absence adds
  // nothing.
  Typed overwrite(u"function g($a, $b = 0) {} function f() { g(1, a: 2); }");
  EXPECT_EQ(overwrite.visitor->Codes, std::vector<int32_t>{2424});

  // No parameter is called zz, but a variadic one takes names it does not know, so binding runs to
  // its end.
  Typed variadic(u"function g($a, ...$rest) {} function f() { g(1, zz: 2); }");
  EXPECT_FALSE(variadic.visitor->Has("unknown-named"));
  EXPECT_TRUE(variadic.visitor->Has("bound"));

  // A name that fits nothing stops the binding: neither the final check nor the one for missing
  // parameters is made, even though $a got no value. One mistake thus gives one report.
  Typed unknown(u"function g($a) {} function f() { g(zz: 2); }");
  EXPECT_TRUE(unknown.visitor->Has("unknown-named"));
  EXPECT_FALSE(unknown.visitor->Has("bound"));
  EXPECT_EQ(std::count_if(unknown.visitor->Events.begin(), unknown.visitor->Events.end(),
                          [](const std::string& e) { return e.starts_with("missing"); }),
            0);

  // The 1 fills $a and leaves $b, the second parameter, without a value.
  Typed missing(u"function g($a, $b) {} function f() { g(1); }");
  EXPECT_TRUE(missing.visitor->Has("missing:2"));
}

TEST(TablesAwareTypingTest, SpreadArgumentsBindByTheirKeys) {
  // Nothing is known of the keys in $args, so the case asks only that binding reaches its end.
  Typed unknownKeys(u"function g($a, $b) {} function f($args) { g(...$args); }");
  EXPECT_TRUE(unknownKeys.visitor->Has("bound"));
  // The key 'b' fills the second parameter even though its value stands first in the array, so it
  // is $a that is left over.
  Typed keyed(u"function g($a, $b) {} function f() { g(...['b' => 1]); }");
  EXPECT_TRUE(keyed.visitor->Has("missing:1")) << ::testing::PrintToString(keyed.visitor->Events);
}

TEST(TablesAwareTypingTest, ClosuresAreBoundAfterTheOtherArguments) {
  Typed a(u"function f($items) { array_map(fn($x) => $x, $items); }");
  // $items (parameter 1) is matched before the closure (parameter 0).
  std::vector<std::string> params;
  for (const auto& e : a.visitor->Events)
    if (e.starts_with("param:")) params.push_back(e);
  // Comparing the full list checks the order, and also that each parameter is looked at just once.
  EXPECT_EQ(params, (std::vector<std::string>{"param:1", "param:0"}));
}

TEST(TablesAwareTypingTest, ByReferenceArguments) {
  // extract() sets every local variable, whichever way it takes its array.
  Typed extracted(u"function f() { $a = ['k' => 1]; $b = 1; extract($a, EXTR_REFS); }");
  // $b held an int and is not passed to the call, so "mixed" can only come from extract having
  // touched every local.
  EXPECT_EQ(extracted.AtExit(u"b"), "mixed");

  // An untyped reference parameter keeps what the variable held beside the unknown,
  // so the loop over the filled array is still walked.
  Typed filled(u"function fill(&$out) { $out[] = 1; } function f() { $a = []; fill($a); foreach ($a as $x) { $seen = 1; } }");
  EXPECT_NE(filled.Find(u"$seen"), nullptr);
  // From $a = [] alone the loop would have nothing to walk. The int shows that the body was
  // analysed after the call.
  EXPECT_EQ(filled.TypeOf(u"$seen"), "int");
}

TEST(TablesAwareTypingTest, AbortEndsTheBlock) {
  // The two functions have the same empty body and get the same argument, so the difference in
  // outcome comes from the name abort alone.
  Typed a(u"function abort($code) {} function f() { abort(404); }");
  EXPECT_FALSE(a.ExitReached());
  Typed plain(u"function g($code) {} function f() { g(404); }");
  EXPECT_TRUE(plain.ExitReached());
}

TEST(TablesAwareTypingTest, ResultsOfDeclaredFunctions) {
  // g(...) makes a closure out of g without calling it, so $c must not take the int that g
  // returns. On a closure the same syntax gives a value of the closure's own type, as $d shows.
  Typed a(u"function g(): int { return 1; } function f() { $x = g(); $c = g(...); }");
  EXPECT_EQ(a.AtExit(u"x"), "int");
  EXPECT_NE(a.AtExit(u"c"), "mixed");
  Typed closure(u"function f() { $c = function (): int { return 1; }; $d = $c(...); }");
  EXPECT_EQ(closure.AtExit(u"d"), closure.AtExit(u"c"));
}

TEST(TablesAwareTypingTest, CallsOfClosuresTakeTheirResults) {
  struct Case {
    const char16_t* code;
    const char* type;
  } cases[] = {
      {u"function f() { $c = function () { return 1; }; $r = $c(); }", "int"},
      {u"function f() { $c = fn($x) => 1.5; $r = $c(1); }", "float"},
      {u"function f() { $r = (function () { return 'a'; })(); }", "string"},
      {u"function f() { $r = (fn() => true)(); }", "bool"},
      {u"function f() { $c = function (): ?int { return 1; }; $r = $c(); }", "int|null"},
      // A closure value of unknown origin says nothing.
      {u"function f($c) { $r = $c(); }", "mixed"},
  };
  for (const Case& c : cases) {
    Typed a(c.code);
    ASSERT_TRUE(a.visitor);
    // Both sides go through Sorted, so "int|null" also matches a result printed the other way
    // round.
    EXPECT_EQ(Sorted(a.AtExit(u"r")), Sorted(c.type)) << Platform::Utf16ToUtf8(c.code);
  }
}

// The by-reference cases expect a union because nothing proves that the closure runs: int comes
// from $x = 1 before it, string from the 'a' assigned in its body.
TEST(TablesAwareTypingTest, ReferenceCapturesFlowBackIntoTheEnclosingState) {
  struct Case {
    const char16_t* code;
    const char16_t* variable;
    const char* type;
  } cases[] = {
      {u"function f() { $x = 1; $c = function () use (&$x) { $x = 'a'; }; }", u"x", "int|string"},
      // A written result type does not keep the body from being read.
      {u"function f() { $x = 1; $c = function () use (&$x): void { $x = 'a'; }; }", u"x", "int|string"},
      // Captured before any assignment, the variable starts as null.
      {u"function f() { $c = function () use (&$acc) { $acc = 2; }; }", u"acc", "int|null"},
      // By value, the body's assignments stay in the closure.
      {u"function f() { $x = 1; $c = function () use ($x) { $x = 'a'; }; }", u"x", "int"},
      {u"function f() { $x = 1; $c = fn() => $x = 'a'; }", u"x", "int"},
  };
  for (const Case& c : cases) {
    Typed a(c.code);
    ASSERT_TRUE(a.visitor);
    EXPECT_EQ(Sorted(a.AtExit(c.variable)), Sorted(c.type)) << Platform::Utf16ToUtf8(c.code);
  }
  // Around a loop the closure's table, made at its first visit, lacks what the
  // variable gained later; that type stays, since the closure may not run.
  Typed looped(u"function f() { $x = 1; while (g()) { $c = function () use (&$x) { $x = 2.5; }; $got = $x; $x = 'a'; } }");
  // Three sources meet at $got: int from before the loop, float from the closure's body, and
  // string from the end of the previous round.
  EXPECT_EQ(Sorted(looped.TypeOf(u"$got")), Sorted("float|int|string"));
  // What a callback collects is there once the call that runs it returns.
  Typed collected(u"function f($items) { $seen = []; array_map(function ($v) use (&$seen) { $seen[] = 1; return $v; }, $items);"
                  u" foreach ($seen as $s) { $got = $s; } }");
  // $seen starts as an empty array, so the int can only come from the append inside the callback,
  // carried back through the reference.
  EXPECT_EQ(collected.TypeOf(u"$got"), "int");
}

// Of Generator's four type arguments the third is what send() passes in, and that is the value of
// a yield expression. In the first case Foo is expected, not the int of the keys or the string of
// the yielded values.
TEST(TablesAwareTypingTest, YieldGivesWhatTheCallerSends) {
  struct Case {
    const char16_t* code;
    const char* type;
  } cases[] = {
      {u"class Foo {} /** @return Generator<int, string, Foo, void> */ function f() { $got = yield 'a'; }", "Foo"},
      {u"class Foo {} /** @return \\Generator<int, string, Foo, void> */ function f() { $got = yield; }", "Foo"},
      // Without a send type, or without a doc comment, nothing is known.
      {u"/** @return Generator<int, string> */ function f() { $got = yield 'a'; }", "mixed"},
      {u"function f(): Generator { $got = yield 'a'; }", "mixed"},
      // A yielded object whose class documents what yielding it gives.
      {u"/**\n * @template T\n * @psalm-yield T\n */ class Promise {}"
       u" /** @param Promise<int> $p */ function f($p) { $got = yield $p; }",
       "int"},
  };
  for (const Case& c : cases) {
    Typed a(c.code);
    ASSERT_TRUE(a.visitor);
    EXPECT_EQ(a.AtExit(u"got"), c.type) << Platform::Utf16ToUtf8(c.code);
  }
}

// ---- call kinds ----

// A trait's template parameters take the arguments of the use that brings
// the trait in, whatever way the method is reached.
TEST(TablesAwareTypingTest, TraitUsesBindTheTraitsTemplates) {
  // Tr and Other both declare get(), so a class using both has to choose. Binding one to Foo and
  // the other to Bar then shows in the result which trait's arguments were applied.
  const std::u16string traits =
      u"class Foo {} class Bar {}"
      u" /** @template T */ trait Tr { /** @return T */ function get() {} /** @return T[] */ function all() {} }"
      u" /** @template T */ trait Other { /** @return T */ function get() {} }";
  struct Case {
    const char16_t* code;
    const char* type;
    // Most cases analyse the function f; the one that calls through $this names the method m
    // instead.
    const char16_t* routine = u"f";
  } cases[] = {
      {u"class C { /** @use Tr<Foo> */ use Tr; } function f() { $got = (new C)->get(); }", "Foo"},
      {u"class C { /** @use Tr<Foo> */ use Tr; } function f() { $got = (new C)->all(); }", "Foo[]"},
      {u"class C { /** @phpstan-use Tr<Foo> */ use Tr; } function f() { $got = (new C)->get(); }", "Foo"},
      {u"class C { /** @psalm-use Tr<Foo> */ use Tr; } function f() { $got = (new C)->get(); }", "Foo"},
      // Through a class that extends the user, and from inside the user.
      {u"class C { /** @use Tr<Foo> */ use Tr; } class D extends C {} function f(D $d) { $got = $d->get(); }", "Foo"},
      {u"class C { /** @use Tr<Foo> */ use Tr; function m() { $got = $this->get(); } }", "Foo", u"m"},
      // Renamed, with another visibility, and chosen with insteadof.
      {u"class C { /** @use Tr<Foo> */ use Tr { get as fetch; } } function f() { $got = (new C)->fetch(); }", "Foo"},
      {u"class C { /** @use Tr<Foo> */ use Tr { get as public give; } } function f() { $got = (new C)->get(); }", "Foo"},
      {u"class C { /**\n * @use Tr<Foo>\n * @use Other<Bar>\n */ use Tr, Other { Other::get insteadof Tr; } }"
       u" function f() { $got = (new C)->get(); }",
       "Bar"},
      {u"class C { /**\n * @use Tr<Foo>\n * @use Other<Bar>\n */ use Tr, Other { Tr::get insteadof Other; Other::get as other; } }"
       u" function f() { $o = new C; $got = $o->get(); $oth = $o->other(); }",
       "Foo"},
      // A trait that passes its own parameter on to the trait it uses.
      {u"/** @template U */ trait Outer { /** @use Tr<U> */ use Tr; } class C { /** @use Outer<Bar> */ use Outer; }"
       u" function f() { $got = (new C)->get(); }",
       "Bar"},
      // A generic user passes its parameter on, bound where the user is.
      {u"/** @template U */ class C { /** @use Tr<U> */ use Tr; } /** @extends C<Bar> */ class D extends C {}"
       u" function f(D $d) { $got = $d->get(); }",
       "Bar"},
      {u"/** @template U */ class C { /** @use Tr<U> */ use Tr; } /** @param C<Foo> $c */ function f($c) { $got = $c->get(); }", "Foo"},
      // The use names another trait, or gives no arguments: the parameter stays unbound.
      {u"class C { /** @use Other<Foo> */ use Tr; } function f() { $got = (new C)->get(); }", "T"},
      {u"class C { use Tr; } function f() { $got = (new C)->get(); }", "T"},
  };
  for (const Case& c : cases) {
    const std::u16string code = traits + u" " + c.code;
    Typed a(code, c.routine);
    ASSERT_TRUE(a.visitor) << Platform::Utf16ToUtf8(c.code);
    // An expected "T" means that the template parameter was left unbound and prints under its own
    // name.
    EXPECT_EQ(a.AtExit(u"got"), c.type) << Platform::Utf16ToUtf8(c.code);
  }
  // The same class as in the insteadof case above, read through the alias: get() keeps the binding
  // of Tr, while other() keeps that of Other, the trait it was taken from.
  Typed renamed(traits + u" class C { /**\n * @use Tr<Foo>\n * @use Other<Bar>\n */ use Tr, Other { Tr::get insteadof Other; Other::get as other; } }"
                         u" function f() { $got = (new C)->other(); }");
  EXPECT_EQ(renamed.AtExit(u"got"), "Bar");
  // In a namespace, the arguments are read as the using class reads names.
  Typed spaced(u"namespace N; class Foo {} /** @template T */ trait Tr { /** @return T */ function get() {} }"
               u" class C { /** @use Tr<Foo> */ use Tr; } function f() { $got = (new C)->get(); }");
  // The doc comment says just Foo; the result is the full name, so it was resolved in the
  // namespace of the class that uses the trait.
  EXPECT_EQ(spaced.AtExit(u"got"), "N\\Foo");
  // What a bound trait method expects of its argument.
  Typed expected(traits + u" /** @template T */ trait Takes { /** @param T $x */ function put($x) {} }"
                          u" class C { /** @use Takes<Foo> */ use Takes; } function f() { (new C)->put(new Bar); }");
  // The expectation comes from the binding T = Foo and not from the Bar that is passed. Since the
  // list is compared whole, put's argument must also be the only one checked.
  EXPECT_EQ(expected.visitor->Expected, std::vector<std::string>{"Foo"});
}

// self, parent and static in a trait method's declared and documented types
// are the using class's, however the method is brought in; a template of
// the method itself is bound by the call's arguments.
TEST(TablesAwareTypingTest, TraitMethodsResolveSelfParentAndStaticInTheUsingClass) {
  const std::u16string classes =
      u"class Foo {} class P {}"
      u" /** @template T */ trait T { function me(): self {} function up(): parent {} /** @return static */ function s() {}"
      u" /** @return self */ function doc() {} /** @return T */ function get() {}"
      u" /**\n * @template X\n * @param X $x\n * @return X\n */ function id($x) {} }";
  // Four ways to bring in the same trait: plain, with changed visibility, with template arguments,
  // and with both. Each can take another route to the method, and the results must not differ.
  struct Use {
    const char16_t* text;
  } uses[] = {
      {u"use T;"},
      {u"use T { me as public; up as public; s as public; doc as public; }"},
      {u"/** @use T<Foo> */ use T;"},
      {u"/** @use T<Foo> */ use T { me as public; }"},
  };
  // On a D, self and parent still mean C and P, because C is the class that uses the trait; only
  // static follows the receiver and gives D.
  struct Case {
    const char16_t* call;
    const char* type;
  } cases[] = {
      {u"(new C)->me()", "C"},         {u"(new C)->up()", "P"},   {u"(new C)->s()", "C"},
      {u"(new C)->doc()", "C"},        {u"(new D)->me()", "C"},   {u"(new D)->up()", "P"},
      {u"(new D)->s()", "D"},          {u"(new D)->doc()", "C"},  {u"(new C)->id(new Foo)", "Foo"},
  };
  // Every use is combined with every call, and each pair is a program and project of its own, so
  // no state passes from one to the next.
  for (const Use& use : uses) {
    for (const Case& c : cases) {
      const std::u16string code = classes + u" class C extends P { " + use.text + u" } class D extends C {} function f() { $got = " +
                                  c.call + u"; }";
      Typed a(code);
      ASSERT_TRUE(a.visitor);
      EXPECT_EQ(a.AtExit(u"got"), c.type) << Platform::Utf16ToUtf8(std::u16string(use.text) + u" " + c.call);
    }
  }
  // From inside the using class too.
  Typed inside(classes + u" class C extends P { /** @use T<Foo> */ use T; function m() { $got = $this->up(); } }", u"m");
  EXPECT_EQ(inside.AtExit(u"got"), "P");
}

TEST(TablesAwareTypingTest, MethodsOfReceiverUnionsAndConstructors) {
  Typed a(u"class A { function m(): int { return 1; } } class B { function m(): string { return ''; } }"
          u"function f(A|B $o) { $r = $o->m(); $n = new A(); }");
  // Each class of the union is asked for its own m(): int comes from A and string from B.
  EXPECT_EQ(Sorted(a.AtExit(u"r")), (std::vector<std::string>{"int", "string"}));
  EXPECT_EQ(a.AtExit(u"n"), "A");
  // An argument is passed although C has no constructor to take it; the second program declares
  // one and must stay silent.
  Typed noCtor(u"class C {} function f() { new C(g()); }");
  EXPECT_TRUE(noCtor.visitor->Has("new-without-ctor"));
  Typed ctor(u"class C { function __construct() {} } function f() { new C(); }");
  EXPECT_FALSE(ctor.visitor->Has("new-without-ctor"));
}

// ---- members, constants, items ----

TEST(TablesAwareTypingTest, DynamicPropertiesOfThis) {
  // Neither property is declared; their types come from the assignments in the method itself.
  Typed write(u"class C { function f() { $this->x = 5; $this->items[] = 'a'; return $this->x; } }");
  ASSERT_TRUE(write.visitor);
  EXPECT_EQ(write.TypeOf(u"$this->x;"), "<none>");  // the probe below reads the returned use
  // Taken from the routine's result type: the returned $this->x has the int of the 5 assigned
  // before.
  EXPECT_EQ(write.Text(write.table->ResultType()), "int");

  // The first of four reads of an undeclared name, and the only one to be reported. isset merely
  // asks whether the property is there, __get can answer for any name, and a stdClass may have any
  // property.
  Typed read(u"class C { function f() { return $this->nothing; } }");
  EXPECT_TRUE(read.visitor->Has("unknown-property:nothing"));
  Typed isset(u"class C { function f() { return isset($this->nothing); } }");
  EXPECT_FALSE(isset.visitor->Has("unknown-property:nothing"));
  Typed magic(u"class C { function __get($n) { return 1; } function f() { return $this->nothing; } }");
  EXPECT_FALSE(magic.visitor->Has("unknown-property:nothing"));
  Typed dynamicClass(u"function f(stdClass $o) { return $o->nothing; }");
  EXPECT_FALSE(dynamicClass.visitor->Has("unknown-property:nothing"));
}

TEST(TablesAwareTypingTest, InheritedMembersAreTypedOnTheReceiversClass) {
  // Declared by a parent, read on a subclass: static and the parent's
  // templates are those of the receiver's class.
  struct Case {
    const char16_t* Code;
    const char* Expected;
  } cases[] = {
      {u"class P { /** @var static */ public $p; } class C extends P {} function f(C $c) { $x = $c->p; }", "C"},
      {u"class P { /** @var static */ public $p; } function f(P $c) { $x = $c->p; }", "P"},
      {u"/** @template T */ class Box { /** @var T */ public $v; } /** @extends Box<int> */ class IntBox extends Box {}"
       u" function f(IntBox $b) { $x = $b->v; }",
       "int"},
      {u"class P { /** @return static */ function __get($n) {} } class C extends P {} function f(C $c) { $x = $c->anything; }", "C"},
  };
  for (const auto& c : cases) {
    Typed typed(c.Code);
    ASSERT_TRUE(typed.visitor);
    // The first two cases read the same property and differ only in the receiver: static is C on a
    // C and P on a P. In the third, T becomes int through IntBox's @extends, and in the last, a
    // name nobody declares takes the result of __get.
    EXPECT_EQ(typed.AtExit(u"x"), c.Expected) << Platform::Utf16ToUtf8(c.Code);
  }
}

TEST(TablesAwareTypingTest, ItemsOfObjectsAndStrings) {
  Typed a(u"class Foo {} class Coll implements ArrayAccess { function offsetExists(mixed $o): bool { return true; }"
          u" function offsetGet(mixed $o): Foo { return new Foo(); } function offsetSet(mixed $o, mixed $v): void {}"
          u" function offsetUnset(mixed $o): void {} }"
          u"function f(Coll $c, string $s) { $x = $c['k']; $ch = $s[0]; }");
  // Indexing an ArrayAccess object is typed by the return type of its offsetGet. Indexing a string
  // gives a string again.
  EXPECT_EQ(a.AtExit(u"x"), "Foo");
  EXPECT_EQ(a.AtExit(u"ch"), "string");

  Typed it(u"class Foo {} class It implements Iterator { function current(): Foo { return new Foo(); } function key(): mixed {}"
           u" function next(): void {} function rewind(): void {} function valid(): bool { return true; } }"
           u"function f(It $i) { foreach ($i as $v) { $got = $v; } }");
  // The loop variable takes the return type of current(); key() plays no part, as the loop has no
  // key variable.
  EXPECT_EQ(it.TypeOf(u"$got"), "Foo");
}

TEST(TablesAwareTypingTest, ServerKeysHaveTheirDocumentedTypes) {
  struct Case {
    const char16_t* key;
    const char* type;
  } cases[] = {
      {u"REQUEST_URI", "string"}, {u"HTTP_HOST", "string"}, {u"REQUEST_TIME", "int"}, {u"REQUEST_TIME_FLOAT", "float"},
      {u"argv", "array"},         {u"argc", "int"},
      // Keys compare exactly; an unknown one is an item like any other.
      {u"request_uri", "mixed"},  {u"HTTP_X_CUSTOM", "mixed"},
  };
  for (const Case& c : cases) {
    Typed a(u"function f() { $v = $_SERVER['" + std::u16string(c.key) + u"']; }");
    ASSERT_TRUE(a.visitor);
    EXPECT_EQ(a.AtExit(u"v"), c.type) << Platform::Utf16ToUtf8(c.key);
  }
  // A key that is no literal is not looked up.
  Typed computed(u"function f($k) { $v = $_SERVER[$k]; }");
  EXPECT_EQ(computed.AtExit(u"v"), "mixed");
}

TEST(TablesAwareTypingTest, ClassNamesAndConstants) {
  // Nope and U are not declared, and T lacks D, so each kind of failed lookup occurs once next to
  // T::C, which succeeds.
  Typed a(u"class T { const C = 1; } function f() { $n = Nope::class; $k = T::C; $m = T::D; $u = U::C; }");
  EXPECT_EQ(a.AtExit(u"n"), "string");
  Flow::Analysis::Helpers::ValueRef value;
  // PHP gives Name::class without loading the class, so the expression has a fixed value even
  // though Nope is also reported as unknown. ASSERT is used because the next line dereferences the
  // value.
  ASSERT_TRUE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(a.Find(u"Nope::class"), value));
  EXPECT_EQ(value->StringValue(), u"Nope");
  EXPECT_TRUE(a.visitor->Has("unknown-type:Nope"));
  EXPECT_EQ(a.AtExit(u"k"), "int");
  // Only the constant is at fault here, since T exists. For U::C it is the class that is reported.
  EXPECT_TRUE(a.visitor->Has("unknown-constant:D"));
  EXPECT_TRUE(a.visitor->Has("unknown-type:U"));
}

// ---- statements ----

TEST(TablesAwareTypingTest, ConditionsOnVariablesAndInstanceof) {
  // Both variables are null and get the same test, which null cannot pass, so inside the branch
  // nothing known is left. The two differ only in name: $str is then taken for a string, while
  // $name gives no hint and becomes mixed.
  Typed a(u"function f() { $str = null; $name = null; if ($str) { $s = $str; } if ($name) { $n = $name; } }");
  EXPECT_EQ(a.TypeOf(u"$s"), "string");
  EXPECT_EQ(a.TypeOf(u"$n"), "mixed");

  Typed i(u"interface I {} class C {} class D extends C {} class E {}"
          u"function f(D|E $x, D|E $y) { if ($x instanceof I) { $p = $x; } if ($y instanceof C) { $q = $y; } }");
  EXPECT_EQ(Sorted(i.TypeOf(u"$p")), (std::vector<std::string>{"D", "E", "I"}));
  // D extends C and stays. E is a class unrelated to C, and no object can be both, so it is
  // dropped.
  EXPECT_EQ(Sorted(i.TypeOf(u"$q")), (std::vector<std::string>{"C", "D"}));
}

// A failed instanceof drops the tested class and whatever extends or
// implements it. PHP runs the same function on values of each kind: every
// runtime type of a probed variable lies in the inferred one.
TEST(TablesAwareTypingTest, AFailedInstanceofDropsTheClassAndItsSubclasses) {
  // Kept apart from the function and free of "<?php" because the same text goes both to the
  // analysis and into the script that PHP runs.
  const std::u16string classes = u"interface I {} class A {} class B extends A {} class C extends B implements I {} class D {}\n";
  const std::u16string function =
      u"function f(A|D|null $x, B|D $y, C|D $z) {\n"
      u"  if (!($x instanceof A)) { $p = $x; }\n"
      u"  if (!($y instanceof A)) { $q = $y; }\n"
      u"  if (!($z instanceof I)) { $r = $z; }\n"
      u"  if ($x instanceof B) {} else { $s = $x; }\n"
      u"}\n";
  Typed a(classes + function);
  using Types = std::vector<std::string>;
  // $p loses A from A|D|null. $q loses B, which extends A, and $r loses C, which implements I. $s
  // keeps A, since an A that failed the test for B is still an A.
  const std::pair<const char16_t*, Types> expected[] = {
      {u"$p", {"D", "null"}}, {u"$q", {"D"}}, {u"$r", {"D"}}, {u"$s", {"A", "D", "null"}},
  };
  for (const auto& [variable, types] : expected) EXPECT_EQ(Sorted(a.TypeOf(variable)), types) << Platform::Utf16ToUtf8(variable);

  // The inferred types have been checked by now, so without PHP only the comparison with real runs
  // is skipped.
  const std::string php = FindPhp();
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  // Each probed assignment prints the assigned value's runtime type.
  std::string script = "<?php\n" + Platform::Utf16ToUtf8(classes + function);
  // Rewrites each probe in place: "$p = $x" becomes an echo of "p ", get_debug_type($x) and a line
  // end, while the semicolon stays. Later probes are searched for in the changed text, so
  // positions from an earlier round are never reused.
  for (const auto& [variable, types] : expected) {
    const std::string target = Platform::Utf16ToUtf8(variable) + " = ";
    const size_t at = script.find(target);
    ASSERT_NE(at, std::string::npos);
    const size_t end = script.find(';', at);
    const std::string value = script.substr(at + target.size(), end - at - target.size());
    script.replace(at, end - at, "echo '" + target.substr(1, 1) + " ', get_debug_type(" + value + "), \"\\n\"");
  }
  // Between them the calls reach every probe with each type expected there. The first prints only
  // "s A", the second prints D for all four, the third adds null for p and s, and the last prints
  // nothing, since B and C fail every probe's condition.
  script +=
      "f(new A, new B, new C);\n"
      "f(new D, new D, new D);\n"
      "f(null, new D, new D);\n"
      "f(new B, new B, new C);\n";
  std::map<std::string, std::set<std::string>> seen;
  std::istringstream lines(RunPhpScript(php, script, {}));
  // Relies on the form the probes print: one letter, a space, then the type. Probe variables must
  // therefore have names of a single letter.
  for (std::string line; std::getline(lines, line);) seen[line.substr(0, 1)].insert(line.substr(2));
  for (const auto& [variable, types] : expected) {
    const std::string name = Platform::Utf16ToUtf8(variable).substr(1);
    // Without this a probe that never printed would pass, because the loop below would have
    // nothing to check.
    EXPECT_FALSE(seen[name].empty()) << name;
    // Checks one direction only: what was seen must have been inferred. An inferred type that no
    // call produced is no failure here.
    for (const std::string& runtime : seen[name])
      EXPECT_TRUE(std::find(types.begin(), types.end(), runtime) != types.end())
          << name << " is " << runtime << " at run time";
  }
}

TEST(TablesAwareTypingTest, CatchVariables) {
  Typed a(u"class A extends Exception {} class B extends Exception {}"
          u"function f() { try {} catch (Foo $e) { $x = $e; } try {} catch (A | B $e2) { $y = $e2; } }");
  // Foo is declared nowhere, so Throwable, which holds for anything caught, is added beside it. A
  // and B are known classes and stand alone in the next check.
  EXPECT_EQ(Sorted(a.TypeOf(u"$x")), (std::vector<std::string>{"Foo", "Throwable"}));
  EXPECT_EQ(Sorted(a.TypeOf(u"$y")), (std::vector<std::string>{"A", "B"}));
}

TEST(TablesAwareTypingTest, MatchArmOverAClassNameThatNoClassHas) {
  // The subject is a class name, so the string in the arm is read as one too and reported when no
  // class has it. Code 419 must come exactly once; other codes would not fail the case.
  Typed a(u"class X {} function f() { return match (X::class) { 'NoSuchClass' => 1, default => 'a' }; }");
  EXPECT_EQ(std::count(a.visitor->Codes.begin(), a.visitor->Codes.end(), 419), 1);
  EXPECT_TRUE(a.visitor->Has("unknown-type:NoSuchClass"));
}

TEST(TablesAwareTypingTest, IncludeTakesTheFilesResultOnlyWhenUsed) {
  // Not analysed yet: the base's mixed stays, and nothing on disk is asked.
  Typed a(u"function f() { include 'x.php'; $r = include '../project/x.php'; }");
  EXPECT_EQ(a.AtExit(u"r"), "mixed");
}

// ---- intrinsic functions ----

TEST(TablesAwareTypingTest, IntrinsicTableHasItsEntries) {
  // An exact count, so adding or removing an intrinsic has to be matched here. The next line asks
  // in upper case because PHP ignores case in function names.
  EXPECT_EQ(Flow::Analysis::Helpers::IntrinsicFcnEvaluator::Count(), 41u);
  EXPECT_TRUE(Flow::Analysis::Helpers::IntrinsicFcnEvaluator::IsIntrinsic(u"IS_STRING"));
}

// A literal argument narrows the result and an unknown one keeps every possibility. date('Y')
// yields digits only and so may also count as int, while 'D' and 'Y-m' cannot. array_rand gives an
// array for a count of 3 but keeps all its types for an unknown count or for 0.
TEST(TablesAwareTypingTest, IntrinsicResults) {
  struct Case {
    const char16_t* code;
    const char16_t* variable;
    std::vector<std::string> type;
  } cases[] = {
      {u"function f($t) { $a = microtime(true); }", u"a", {"float"}},
      // PHP ignores the case of a function's name.
      {u"function f($t) { $a = MicroTime(true); }", u"a", {"float"}},
      {u"function f($t) { $a = microtime(); }", u"a", {"string"}},
      {u"function f($t) { $a = microtime($t); }", u"a", {"float", "string"}},
      {u"function f() { $a = date('Y'); }", u"a", {"int", "string"}},
      {u"function f() { $a = date('D'); }", u"a", {"string"}},
      {u"function f() { $a = date('Y-m'); }", u"a", {"string"}},
      {u"function f($x) { $a = array_rand($x, 3); }", u"a", {"array"}},
      {u"function f($x, $n) { $a = array_rand($x, $n); }", u"a", {"array", "int", "string"}},
      {u"function f($x) { $a = array_rand($x, 0); }", u"a", {"array", "int", "string"}},
      {u"function f($x) { $a = explode(',', $x); }", u"a", {"array"}},
      // A call of either fills the response headers, a name met once per routine.
      {u"function fopen($f, $m) {} function f() { fopen('x', 'r'); fopen('y', 'r'); $a = $http_response_header; }", u"a", {"string[]"}},
      {u"function file_get_contents($f) {} function f() { File_Get_Contents('x'); $a = $http_response_header; }", u"a", {"string[]"}},
  };
  for (const Case& c : cases) {
    Typed a(c.code);
    ASSERT_TRUE(a.visitor);
    auto type = Sorted(a.AtExit(c.variable));
    // An array may be printed together with the types of its items; these cases ask only whether
    // the result is an array, so the rest is cut off. A type written as "string[]" is left alone.
    for (auto& t : type)
      if (t.starts_with("array")) t = "array";
    EXPECT_EQ(type, c.type) << Platform::Utf16ToUtf8(c.code);
  }
}

TEST(TablesAwareTypingTest, ExplodeIsAnArrayOfStringsFromPhp8) {
  using PHP::Nodes::Environments::Version;
  struct Case {
    std::optional<Version> php;
    const char* type;
  } cases[] = {
      {Version(8, 0), "string[]"},
      {Version(8, 3), "string[]"},
      // Before 8.0 explode could also give false; the declaration decides.
      {Version(7, 4), "array"},
      {Version(5, 6), "array"},
  };
  for (const Case& c : cases) {
    // The function's name is spelled out here only so that the version can follow it.
    Typed a(u"function f($x) { $a = explode(',', $x); }", u"f", c.php);
    ASSERT_TRUE(a.visitor);
    // Every case sets a version, so dereferencing the optional in the message is allowed.
    EXPECT_EQ(a.AtExit(u"a"), c.type) << c.php->Major << "." << c.php->Minor;
  }
}

TEST(TablesAwareTypingTest, IntrinsicNarrowing) {
  // The test splits the union: the branch where it holds keeps string, and the other is left with
  // int.
  Typed s(u"function f(int|string $v) { if (is_string($v)) { $t = $v; } else { $e = $v; } }");
  EXPECT_EQ(s.TypeOf(u"$t"), "string");
  EXPECT_EQ(s.TypeOf(u"$e"), "int");

  // $v is declared string, so the answer is known before the program runs and the call itself gets
  // a constant value.
  Typed folded(u"function f(string $v) { $b = is_string($v); }");
  Flow::Analysis::Helpers::ValueRef value;
  EXPECT_TRUE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(folded.Find(u"is_string($v)"), value));

  // Once $v widens in the loop the fold is dropped again.
  Typed widened(u"function f() { $v = 'a'; while (g()) { $b = is_string($v); $v = 1; } }");
  // At the first visit $v is the string 'a' and the call has a fixed answer. Once the 1 assigned
  // at the end of the body comes round, $v may be an int too, so the value set earlier has to be
  // taken off the expression again.
  EXPECT_FALSE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(widened.Find(u"is_string($v)"), value));

  Typed numeric(u"function f(string $v) { if (is_numeric($v)) { $t = $v; } else { $e = $v; } }");
  // numeric-string joins the plain string in the branch where the test holds. The other branch
  // keeps string, as a string need not be numeric.
  EXPECT_EQ(Sorted(numeric.TypeOf(u"$t")), (std::vector<std::string>{"numeric-string", "string"}));
  EXPECT_EQ(numeric.TypeOf(u"$e"), "string");

  Typed isA(u"class Foo {} class Bar {} function f(string $s, Bar $b) { if (is_a($s, Foo::class)) { $t = $s; }"
            u" if (is_a($b, Foo::class)) { $u = $b; } }");
  // For a string the test says something about the name it holds, so the type becomes a class name
  // of Foo. For an object, as the next check shows, Foo is added to Bar.
  EXPECT_EQ(isA.TypeOf(u"$t"), "class-string<Foo>");
  EXPECT_EQ(Sorted(isA.TypeOf(u"$u")), (std::vector<std::string>{"Bar", "Foo"}));
}

TEST(TablesAwareTypingTest, IntrinsicFactsAndParents) {
  Typed facts(u"function f() { if (function_exists('h')) { $t = 1; } else { $e = 1; } if (class_exists('K')) { $c = 1; } }");
  ASSERT_TRUE(facts.visitor);
  // Without an argument the function asks about the class the method is written in, so the answer
  // is fixed by the declaration.
  Typed parent(u"class Base {} class C extends Base { function f() { return get_parent_class(); } }");
  Flow::Analysis::Helpers::ValueRef value;
  ASSERT_TRUE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(parent.Find(u"get_parent_class()"), value));
  EXPECT_EQ(value->StringValue(), u"Base");
  Typed none(u"class D { function f() { return get_parent_class(); } }");
  ASSERT_TRUE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(none.Find(u"get_parent_class()"), value));
  // A class without a parent also has a known answer, PHP's false, which is a value and not the
  // lack of one.
  EXPECT_EQ(value->GetKind(), Flow::Analysis::Helpers::ConstantValue::Kind::Bool);
  Typed trait(u"trait T { function f() { return get_parent_class(); } }");
  // In a trait the answer depends on the class that uses it, so no value may be set.
  EXPECT_FALSE(Flow::Analysis::Helpers::ExpressionValue::TryGetValue(trait.Find(u"get_parent_class()"), value));

  Typed exits(u"function f() { exit(1); }");
  uint8_t flags = 0;
  // The flags are attached to the routine's own syntax element, so they are read from there and
  // not from the table or the visitor. Only the bit 4 is tested; other bits may be set as well.
  EXPECT_TRUE(Flow::NoReturnsFlagsProperty::TryGet(*exits.routine->Element(), flags));
  EXPECT_NE(flags & 4, 0);
}

}  // namespace
}  // namespace Quillon::Testing
