// The call, member, target-version and expression checks of the checking
// visitor: through a real routine analysis where the flow analysis calls the
// check, and otherwise by handing the check what the flow analysis would, on
// code analysed against a project's tables.
#include <gtest/gtest.h>

#include <map>

#include "PhpAgreement.h"
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "model/ast/AstHelpers.h"
#include "model/contracts/INode.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace An = PHP::ControlFlow::Analysis;
namespace Vi = PHP::ControlFlow::Analysis::Visitors;
namespace Ast = PHP::Syntax::Ast;
using An::ErrorList;
using PHP::Nodes::Environments::PhpEnvironmentId;
using PHP::Nodes::Environments::Version;
using Flags = Vi::AnalysisCheckFlags;

// Checks are reached in two ways here. Checked walks a snippet's global code, and what the walk
// reports lands in the collector, read with Reported. After Begin a test calls a check itself and
// reads the outcome with Direct, which looks at the graph's list and not at the collector.
// Diagnostics is or-ed into the flags by Checked, so a test that passes 0 still gets reports; the
// other two switch on further checks.
constexpr int32_t Diagnostics = static_cast<int32_t>(Flags::Diagnostics);
constexpr int32_t Strict = static_cast<int32_t>(Flags::StrictTypes);
constexpr int32_t Parentheses = static_cast<int32_t>(Flags::UnnecessaryParentheses);

std::string U8(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }

class ChecksProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"checks"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

class Collector final : public An::IErrorsHandler {
 public:
  // Takes over the errors and appends them, so several calls build up one list in the order of
  // reporting. The routine is ignored.
  void HandleErrors(const Flow::IRoutine&, ErrorList errors) override {
    for (auto& e : errors) all.push_back(std::move(e));
  }
  ErrorList all;
};

// One error as the tests compare it: code, arguments joined by "|", the text it covers.
struct Seen {
  int code;
  std::string args;
  std::string text;
  // The numeric value of the error's severity; the tests below meet 0 and, for hints and softened
  // reports, -1.
  int severity;
};

// A file of the project, its global code analysed by the checking visitor.
struct Checked {
  // The analysis gets the addresses of the project's tables and of the collector. Members are
  // destroyed in reverse order, so both must stay declared before it.
  ChecksProject project;
  std::vector<Parsed> files;
  std::u16string text;
  Collector collector;
  std::shared_ptr<Flow::IRoutine> routine;
  std::shared_ptr<An::RoutineAnalysis> analysis;

  // The text starts with a prefix of six characters, so a span into it lies six further than in
  // the code the test wrote. The file enters the project through UpdateNode before the analysis is
  // created, which lets the tables answer for functions and classes the snippet declares.
  Checked(const std::string& code, int32_t flags, std::optional<Version> target = std::nullopt) {
    text = Platform::Utf8ToUtf16("<?php " + code);
    files.push_back(Parse(text, u"/project/a.php", &project));
    project.UpdateNode(files.back().node, text, ProjectNs::ContainerUpdateFlags::None);
    routine = Flow::RoutineFactory::CreateRoutine(*files.back().unit->Ast());
    analysis = An::State::CreateAnalysis(routine, &project.Analysis().Tables(), &collector, Diagnostics | flags);
    // Set before the walk, because checks made during the walk already depend on the target.
    // Without a target the visitor keeps the one it was created with.
    if (target) {
      PhpEnvironmentId id;
      id.Name = u"test";
      id.Version = *target;
      Visitor().SetTargetEnvironment(id);
    }
    PHP::Nodes::AnalysisContext context;
    bool second = false;
    // The first pass has to run before second is read, since it is what fills it in; the order of
    // the two operands matters.
    if (An::RoutineAnalysis::AnalyseRoutine(*analysis, true, second, context) && second) An::RoutineAnalysis::Analyse2ndPass(*analysis);
  }
  // The cast is unchecked: it relies on CreateAnalysis building a CheckAnalysisVisitor for the
  // flags given here.
  Vi::CheckAnalysisVisitor& Visitor() const { return static_cast<Vi::CheckAnalysisVisitor&>(analysis->Visitor()); }
  const PHP::Nodes::Tables::ITables& Tables() { return project.Analysis().Tables(); }

  // Cuts the span out of the prefixed text, so offset 6 is the first character of the snippet. A
  // span that is invalid or runs past the end gives a marker, which shows up in a failed
  // comparison instead of throwing.
  std::string Of(PHP::Text::Span s) const {
    if (!s.IsValid() || static_cast<size_t>(s.End()) > text.size()) return "<invalid>";
    return U8(text.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length)));
  }
  // Flattens an error into comparable values. An argument may contain "|" itself, so the joined
  // text does not show where one argument ends: "1|echo|string|array" reads the same however it
  // was divided. An empty first argument leaves no separator behind.
  Seen Describe(const An::Errors::CommonError& e) const {
    std::string args;
    for (const auto& a : e.Arguments()) {
      if (!args.empty()) args += "|";
      args += U8(a.ToString());
    }
    return Seen{e.Info().Code(), args, Of(e.Span()), static_cast<int>(e.Severity())};
  }
  // What the walk reported, of the given code.
  std::vector<Seen> Reported(int code) const {
    // Reads only the collector, so errors from checks a test calls directly do not appear here.
    std::vector<Seen> out;
    for (const auto& e : collector.all)
      if (e && e->Info().Code() == code) out.push_back(Describe(*e));
    return out;
  }

  // Checks handed inputs directly report into the graph's list.
  void Begin() { Visitor().SetCurrentElement(&analysis->Graph()); }
  // Code 0 selects every error. The list is not cleared between calls, so later counts include
  // what earlier checks left; a missing list counts as empty.
  std::vector<Seen> Direct(int code = 0) const {
    std::vector<Seen> out;
    if (auto* list = Visitor().CurrentErrors())
      for (const auto& e : *list)
        if (e && (code == 0 || e->Info().Code() == code)) out.push_back(Describe(*e));
    return out;
  }
  // Gives access to what Seen leaves out, such as the suggestion or the concrete error class. The
  // pointer is borrowed from the visitor's list, and null means that nothing was reported.
  const An::Errors::CommonError* LastDirect() const {
    auto* list = Visitor().CurrentErrors();
    return list && !list->empty() ? list->back().get() : nullptr;
  }

  // Collects the nodes of one type over the whole file. A node is recorded before its children are
  // visited, so an outer node comes before the ones inside it.
  template <class T>
  std::vector<T*> All() const {
    struct Walker : PHP::Syntax::TreeVisitor {
      std::vector<T*> found;
      void VisitElement(Ast::LangElement* e) override {
        if (auto* t = dynamic_cast<T*>(e)) found.push_back(t);
        TreeVisitor::VisitElement(e);
      }
    } walker;
    walker.VisitElement(files.back().unit->Ast());
    return walker.found;
  }
  // The call of a function of that name.
  Ast::DirectFcnCall* Call(std::u16string_view name) const {
    // The first call in tree order wins, so a snippet should call the function under test once;
    // without a match the result is null.
    for (auto* call : All<Ast::DirectFcnCall>())
      if (call->SimpleName().Value() == name) return call;
    return nullptr;
  }
  // Finds functions by their plain global name in the project's tables, which is why the snippets
  // declare the functions they call.
  std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> Function(const char16_t* name) {
    return Tables().GetFunction(PHP::Syntax::QualifiedName(PHP::Syntax::Name(std::u16string_view(name))));
  }
  PHP::Syntax::QualifiedNameRef NameOf(Ast::DirectFcnCall& call) const {
    return PHP::Syntax::QualifiedNameRef(call.NameSpan(), PHP::Syntax::QualifiedName(call.SimpleName()));
  }
  std::unique_ptr<Flow::TypeRef::FunctionCallContext> Context(Ast::DirectFcnCall& call, const char16_t* function) {
    // Built from an empty owner and a raw pointer, this shared_ptr points at the tables without
    // owning them. The project keeps them alive, so the context must not outlive this Checked.
    std::shared_ptr<const PHP::Nodes::Tables::ITables> tables(std::shared_ptr<void>(), &Tables());
    return std::make_unique<Flow::TypeRef::FunctionCallContext>(tables, PhpEnvironmentId(), Function(function),
                                                                &analysis->Table()->TypeCtx(), &call.CallSignature().Parameters);
  }
  // Uses the visitor's own class graph, the same one the checks are given, so that nodes obtained
  // here fit the ones they work with.
  Flow::TypeRef::Helpers::ClassRefNode* Class(const char16_t* name) {
    return Visitor().ClassGraph().GetNode(PHP::Syntax::QualifiedName(PHP::Syntax::Name(std::u16string_view(name))));
  }
};

// ---- expressions, through the walk ----

TEST(FlowChecksExpressionsTest, EchoOfWhatIsNoStringAndNotANumber) {
  // The first argument of the error is the operand's position counted from 1: in echo 'a', [1], 2
  // the array is the second, hence "2|echo|string|array". Null, numbers and booleans are accepted,
  // and so is text outside the PHP tags.
  struct Row {
    std::string code;
    std::vector<std::string> expected;  // args of each 406
  } rows[] = {
      {"echo [];", {"1|echo|string|array"}},
      {"echo 'a', [1], 2;", {"2|echo|string|array"}},
      {"echo 1.5;", {}},
      {"echo null;", {}},
      {"echo 'x' . 1, true;", {}},
      {"?>text<?php ", {}},
  };
  for (const Row& row : rows) {
    Checked c(row.code, 0);
    std::vector<std::string> got;
    // Comparing the whole list also fixes the number and the order of the reports.
    for (const Seen& s : c.Reported(406)) got.push_back(s.args);
    EXPECT_EQ(got, row.expected) << row.code;
  }
}

TEST(FlowChecksExpressionsTest, PlusOnStringsUnderStrictTypesProposesConcatenation) {
  {
    Checked c("$x = 'a' + 'b';", Strict);
    auto seen = c.Reported(6604);
    ASSERT_EQ(seen.size(), 1u);
    // The span takes in the blanks around the operator and the suggestion has them too, so
    // replacing one by the other keeps the spacing.
    EXPECT_EQ(seen[0].text, " + ");
    // Dereferenced without a test for the end, which the assertion of exactly one such error above
    // allows.
    const auto& error = *std::find_if(c.collector.all.begin(), c.collector.all.end(),
                                      [](const auto& e) { return e->Info().Code() == 6604; });
    EXPECT_EQ(U8(error->Suggestion().value_or(u"<none>")), " . ");
  }
  {
    // The compound form stays an assignment: " .= ", not " . ".
    Checked c("$s = 'a'; $s += 'b';", Strict);
    auto seen = c.Reported(6604);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, " += ");
    const auto& error = *std::find_if(c.collector.all.begin(), c.collector.all.end(),
                                      [](const auto& e) { return e->Info().Code() == 6604; });
    EXPECT_EQ(U8(error->Suggestion().value_or(u"<none>")), " .= ");
  }
  // Both conditions are needed: without the strict flag nothing is proposed, and with it an int on
  // the left is enough to leave the plus alone.
  EXPECT_TRUE(Checked("$x = 'a' + 'b';", 0).Reported(6604).empty());
  EXPECT_TRUE(Checked("$x = 1 + 'b';", Strict).Reported(6604).empty());
}

TEST(FlowChecksExpressionsTest, RedundantParenthesesGiveTwoHintsOnlyWithTheFlag) {
  // Each parenthesis is an error of its own with a span of one character, not one error over the
  // whole of ($a).
  Checked on("$a = 1; $b = ($a);", Parentheses);
  auto seen = on.Reported(7102);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "(");
  EXPECT_EQ(seen[1].text, ")");
  EXPECT_EQ(seen[0].severity, -1);
  EXPECT_TRUE(Checked("$a = 1; $b = ($a);", 0).Reported(7102).empty());
}

TEST(FlowChecksExpressionsTest, ConcatenatingWhatDoesNotConvertToString) {
  // The parts of an interpolated string.
  Checked c("$a = []; $i = 1; $f = 1.5; $x = \"a$a b$i c$f d$undefined\";", 0);
  // Of the four variables only the array is reported. The int and the float convert, and the
  // variable that is never assigned draws no error of this code.
  auto seen = c.Reported(410);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, "array|string");
  EXPECT_EQ(seen[0].text, "$a");
}

TEST(FlowChecksExpressionsTest, ThrowOfWhatIsNoObject) {
  Checked c("$e = new Exception(); $n = 42;", 0);
  c.Begin();
  // The constructor has already walked the snippet, so the literal carries its type when it is
  // handed to the check.
  for (auto* literal : c.All<Ast::LongIntLiteral>()) c.Visitor().CheckThrowExpression(literal);
  auto seen = c.Direct(1402);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, "int");
  for (auto* created : c.All<Ast::NewEx>()) c.Visitor().CheckThrowExpression(created);
  // The count covers the list since Begin, so still being 1 means that the new expression added
  // nothing.
  EXPECT_EQ(c.Direct(1402).size(), 1u);
}

TEST(FlowChecksExpressionsTest, NewOfWhatCannotBeInstantiated) {
  Checked c(
      "interface I {} abstract class B { function f() { return new static; } } trait T {} enum E {} class C {}"
      "new I; new B; new T; new E; new C; new C(1);",
      0);
  c.Begin();
  // Maps the class name as written to the code its check reported, or 0 for none. Both uses of C
  // share one key.
  std::map<std::string, int> codes;
  for (auto* created : c.All<Ast::NewEx>()) {
    auto* ref = created->ClassNameRef();
    auto name = ref->QualifiedName();
    if (!name) continue;
    // The list only grows, so comparing its size before and after one check tells whether that
    // check added an error, which is then the last.
    const size_t before = c.Direct().size();
    c.Visitor().CheckNewEx(*c.Visitor().ClassGraph().GetNode(*name), ref);
    auto after = c.Direct();
    codes[c.Of(ref->Span())] = after.size() > before ? after.back().code : 0;
  }
  EXPECT_EQ(codes["I"], 2402);
  EXPECT_EQ(codes["B"], 2401);
  EXPECT_EQ(codes["T"], 2410);
  EXPECT_EQ(codes["E"], 2427);
  EXPECT_EQ(codes["C"], 0);
  EXPECT_EQ(codes["static"], 0);  // late static binding in an abstract class

  // Both new C expressions are checked, but only the one with an argument is reported: a class
  // without a constructor can be created as long as nothing is passed.
  for (auto* created : c.All<Ast::NewEx>())
    if (c.Of(created->ClassNameRef()->Span()) == "C") c.Visitor().CheckNewExWithoutCtor(*c.Class(u"C"), created->ClassNameRef(), created->CallSignature());
  auto seen = c.Direct(441);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, "C");
}

// ---- calls and arguments ----

TEST(FlowChecksCallsTest, MissingAndSurplusArguments) {
  Checked c("function f($a, $b, $c, $d, $e) {} function g($a) {} f(1, d: 4); g(1, 2, 3);", 0);
  c.Begin();
  Ast::DirectFcnCall* f = c.Call(u"f");
  // Bit i of the mask stands for parameter i, counted from 0. The call gives $a and, by name, $d;
  // missing are $b, $c and $e, so bits 1, 2 and 4 are set: 0b10110.
  c.Visitor().CheckMissingMandatoryParam(*c.Function(u"f"), c.NameOf(*f), 0b10110);
  auto missing = c.Direct(423);
  ASSERT_EQ(missing.size(), 1u);
  // Neighbouring missing parameters are shown as a range of positions counted from 1, so $b and $c
  // become "2..3"; the single $e is shown by name.
  EXPECT_EQ(missing[0].args, "2..3,$e|f");
  EXPECT_EQ(missing[0].text, "f");

  Ast::DirectFcnCall* g = c.Call(u"g");
  auto call = c.Context(*g, u"g");
  c.Visitor().CheckTooManyArgs(*call, c.NameOf(*g), call->Function()->ParamsCount());
  auto surplus = c.Direct(443);
  ASSERT_EQ(surplus.size(), 1u);
  // The function's name, the number of arguments given and the number accepted.
  EXPECT_EQ(surplus[0].args, "g|3|1");
  EXPECT_EQ(surplus[0].text, "2, 3");
  // The error's span covers just the surplus arguments, while the span to remove also takes the
  // comma before them, so deleting it leaves g(1).
  auto* error = dynamic_cast<const An::Errors::TooManyArgsError*>(c.LastDirect());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(c.Of(error->RemoveSpan()), ", 2, 3");
}

TEST(FlowChecksCallsTest, TheCallHooksReportIntoTheSinkOfTheCall) {
  Checked c("function g($a) {} g(1, 2);", 0);
  c.Begin();
  Ast::DirectFcnCall* g = c.Call(u"g");
  auto call = c.Context(*g, u"g");
  An::Helpers::CommonErrorSink pooled;
  // While a sink is set, the call checks write to it instead of the graph's list; the empty Direct
  // below shows that nothing goes to both.
  c.Visitor().SetCallSink(&pooled);
  c.Visitor().CheckTooManyArgs(*call, c.NameOf(*g), call->Function()->ParamsCount());
  // The sink is a local variable, so the visitor has to let go of it before the variable ends.
  c.Visitor().SetCallSink(nullptr);
  EXPECT_TRUE(c.Direct().empty());
  ASSERT_EQ(pooled.Errors().size(), 1u);
  EXPECT_EQ(pooled.Errors()[0]->Info().Code(), 443);
}

TEST(FlowChecksCallsTest, TheRulesOfDefineFollowTheTargetVersion) {
  // Rows come in pairs around a change of version. A true third argument is reported for 7.4 but
  // not for 7.2, an array value for 5.6 but not for 7.0, and an object value for 7.4 but not for
  // 8.0. A false third argument is accepted on both sides.
  struct Row {
    std::string call;
    Version target;
    std::vector<int> expected;
  } rows[] = {
      {"define('X', 1, true);", Version(7, 4), {6403}},
      {"define('X', 1, true);", Version(7, 2), {}},
      {"define('X', 1, false);", Version(7, 4), {}},
      {"define('X', 1, false);", Version(8, 2), {}},
      {"define('X', [1]);", Version(5, 6), {6409}},
      {"define('X', [1]);", Version(7, 0), {}},
      {"define('X', new stdClass);", Version(7, 4), {406}},
      {"define('X', new stdClass);", Version(8, 0), {}},
  };
  for (const Row& row : rows) {
    // The snippet declares define itself so that the lookup in the project's tables finds a
    // function for the call context.
    Checked c("function define($name, $value, $ci = false) {} " + row.call, 0, row.target);
    c.Begin();
    Ast::DirectFcnCall* define = c.Call(u"define");
    auto call = c.Context(*define, u"define");
    An::Helpers::CommonErrorSink sink;
    c.Visitor().CheckCallSignatureWellKnown(sink, *call, c.NameOf(*define));
    std::vector<int> got;
    for (const auto& e : sink.Errors()) got.push_back(e->Info().Code());
    EXPECT_EQ(got, row.expected) << row.call << " for " << row.target.Major << "." << row.target.Minor;
    if (!row.expected.empty() && row.expected[0] == 6403) {
      EXPECT_EQ(c.Of(sink.Errors()[0]->Span()), "true");
      EXPECT_EQ(c.Describe(*sink.Errors()[0]).args, "Defining|case-insensitive constants|PHP|7.3");
    }
    if (!row.expected.empty() && row.expected[0] == 406) {
      // Argument 2 of define, then the accepted types, then the type that was given. The accepted
      // types contain "|" themselves.
      EXPECT_EQ(c.Describe(*sink.Errors()[0]).args, "2|define|scalar|array|NULL|resource|stdClass");
    }
  }
}

TEST(FlowChecksCallsTest, StringArgumentsToIntParameters) {
  // Without strict types a numeric string passes for an int and 'abc' does not; with them both
  // strings are reported, and only the int literal passes.
  struct Row {
    std::string argument;
    int32_t flags;
    bool reported;
  } rows[] = {
      {"'12'", 0, false}, {"'abc'", 0, true}, {"'12'", Strict, true}, {"'abc'", Strict, true}, {"12", Strict, false},
  };
  for (const Row& row : rows) {
    Checked c("function h(int $n) {} h(" + row.argument + ");", row.flags);
    c.Begin();
    Ast::DirectFcnCall* h = c.Call(u"h");
    auto call = c.Context(*h, u"h");
    Ast::Expression* argument = h->CallSignature().Parameters[0].GetExpression();
    // Asked for in the type context of the analysis, the one the argument's own mask comes from,
    // so that the check compares masks of one context.
    const auto expected = c.Function(u"h")->GetExpectedParamType(c.analysis->Table()->TypeCtx(), 0, call.get());
    c.Visitor().CheckParameterUseInternal(*call, c.NameOf(*h), 0, expected, argument, argument->TypeMask(), argument->Span());
    auto seen = c.Direct(406);
    EXPECT_EQ(!seen.empty(), row.reported) << row.argument << " flags " << row.flags;
    if (!seen.empty()) {
      // Only the first nine characters are compared, up to the first letter of the given type. The
      // parameter index passed is 0, but the message counts from 1.
      EXPECT_EQ(seen[0].args.substr(0, 9), "1|h|int|s") << seen[0].args;
    }
  }
}

TEST(FlowChecksCallsTest, CallNamesAndSpreadsOfTheWrongType) {
  Checked c("$n = 5; $s = 'f'; $a = [1];", 0);
  c.Begin();
  std::map<std::string, Ast::Expression*> variables;
  // A later use of the same name would replace an earlier one; here each variable occurs once,
  // with the type of its assignment.
  for (auto* v : c.All<Ast::DirectVarUse>()) variables[U8(v->VarName().Value())] = v;
  c.Visitor().CheckIndirectFunctionCallName(variables["n"]);
  c.Visitor().CheckIndirectFunctionCallName(variables["s"]);
  c.Visitor().CheckIndirectMethodCallName(variables["n"]);
  c.Visitor().CheckIndirectMethodCallName(variables["s"]);
  c.Visitor().CheckArgumentUnpack(variables["n"]);
  c.Visitor().CheckArgumentUnpack(variables["a"]);
  auto names = c.Direct(402);
  ASSERT_EQ(names.size(), 1u);  // the second, at the same span, is the same error
  EXPECT_EQ(names[0].args, "int|string, array or callable");
  auto spreads = c.Direct(438);
  ASSERT_EQ(spreads.size(), 1u);
  EXPECT_EQ(spreads[0].args, "int");
}

// ---- member access ----

TEST(FlowChecksMembersTest, VisibilityOfMethodsAndMagicExemptions) {
  Checked c(
      "class A { protected function p() {} private static function s() {} function m() {} }"
      "class M { protected function p() {} function __call($n, $a) {} }"
      "(new A)->p(); (new M)->p(); A::m();",
      0);
  c.Begin();
  // Fetches the method a class graph node finds under the name. The callers below dereference the
  // result, so the name must exist in the class.
  auto method = [&](const char16_t* type, const char16_t* name) {
    return c.Class(type)->GetMethod(PHP::Syntax::Name(std::u16string_view(name)), false, c.Visitor().ClassGraph()).Member;
  };
  auto& v = c.Visitor();
  // One sink per case, so that each can be judged without regard to what the others reported.
  An::Helpers::CommonErrorSink a, m, st;
  v.CheckMethodCall(a, *method(u"A", u"p"), c.Class(u"A"), c.Class(u"A"), nullptr, PHP::Text::Span::Unchecked(0, 1));
  // M declares __call, which PHP runs when a method is not accessible from the caller, so the
  // protected method is no error here.
  v.CheckMethodCall(m, *method(u"M", u"p"), c.Class(u"M"), c.Class(u"M"), nullptr, PHP::Text::Span::Unchecked(0, 1));
  ASSERT_EQ(a.Errors().size(), 1u);
  EXPECT_EQ(c.Describe(*a.Errors()[0]).args, "protected|A::p()");
  EXPECT_TRUE(m.Errors().empty());
  // A::m() from global code: an instance method called statically.
  Ast::DirectStMtdCall* call = nullptr;
  for (auto* s : c.All<Ast::DirectStMtdCall>()) call = s;
  ASSERT_NE(call, nullptr);
  v.CheckMethodCall(st, *method(u"A", u"m"), c.Class(u"A"), c.Class(u"A"), call->TargetType(), call->NameSpan());
  ASSERT_EQ(st.Errors().size(), 1u);
  EXPECT_EQ(st.Errors()[0]->Info().Code(), 1413);
  // The report covers the class and the method name together, although the check receives the two
  // separately.
  EXPECT_EQ(c.Of(st.Errors()[0]->Span()), "A::m");
  EXPECT_EQ(c.Describe(*st.Errors()[0]).args, "A|m");
}

TEST(FlowChecksMembersTest, ReadonlyWritesAndConstantsThroughAChild) {
  Checked c(
      "class P { public readonly int $x; const C = 1; function __construct() { $this->x = 1; } }"
      "class Q extends P {} $o = new Q; echo Q::C, P::C;",
      0);
  c.Begin();
  auto field = c.Class(u"P")->ResolveField(PHP::Syntax::Name(std::u16string_view(u"x")), c.Visitor().ClassGraph()).Member;
  ASSERT_NE(field, nullptr);
  const PHP::Syntax::QualifiedName p(PHP::Syntax::Name(std::u16string_view(u"P")));
  // The write is judged from global code, where a readonly property may not be assigned. The span
  // is a mere position, since only the arguments are compared.
  c.Visitor().CheckPropertyUse(*field, p, PHP::Text::Span::Unchecked(6, 1), Vi::AnalysisVisitor::Access::Write(Flow::TypeRef::TypeRefMask(0), PHP::Text::Span()), false);
  auto written = c.Direct(2436);
  ASSERT_EQ(written.size(), 1u);  // from global code
  EXPECT_EQ(written[0].args, "P|x");

  auto constant = c.Class(u"P")->GetConstant(PHP::Syntax::Name(std::u16string_view(u"C")), c.Visitor().ClassGraph()).Member;
  ASSERT_NE(constant, nullptr);
  // C is declared in P, and both uses are checked against that class. P::C names the declaring
  // class and is left alone; Q::C reaches the constant through the child, so Q is reported with P
  // as the suggestion.
  for (auto* use : c.All<Ast::DirectClassConstUse>())
    c.Visitor().CheckClassConstantUse(use->TargetType(), *constant, c.Class(u"P"), use->NameSpan());
  auto child = c.Direct(6606);
  ASSERT_EQ(child.size(), 1u);
  EXPECT_EQ(child[0].text, "Q");
  EXPECT_EQ(U8(c.LastDirect()->Suggestion().value_or(u"")), "P");
}

TEST(FlowChecksMembersTest, MembersOnWhatIsNoObject) {
  Checked c("$i = 1; $o = new stdClass;", 0);
  c.Begin();
  // Both checks run on both variables, but only the int is reported: once for the property and
  // once for the method, whose name becomes the first argument. The stdClass object passes.
  for (auto* v : c.All<Ast::DirectVarUse>()) {
    c.Visitor().CheckPropertyUse(u"p", v->Span(), v->TypeMask(), v->Span());
    c.Visitor().CheckMethodUse(PHP::Syntax::Name(std::u16string_view(u"m")), v->Span(), v->TypeMask(), v->Span());
  }
  auto properties = c.Direct(407);
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].args, "int");
  auto methods = c.Direct(404);
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods[0].args, "m|int");
}

// ---- the target version ----

// A symbol with fixed compatibility data.
class FixedPlatform final : public PHP::Nodes::INodePlatform {
 public:
  // An empty message stands for none (an optional string member trips a
  // false may-be-uninitialized warning of the compiler).
  FixedPlatform(PHP::Nodes::PlatformCheckResult result, std::optional<Version> version, std::u16string message = {})
      : result_(result), version_(version), message_(std::move(message)) {}
  // Answers the same for every environment. All three output parameters are written on each call,
  // so nothing the caller had in them shows through.
  PHP::Nodes::PlatformCheckResult CheckTargetPlatform(const PhpEnvironmentId&, std::optional<Version>& version,
                                                      std::optional<std::u16string>& message,
                                                      std::optional<std::u16string>& replacement) const override {
    version = version_;
    if (message_.empty())
      message.reset();
    else
      message = message_;
    replacement = std::nullopt;
    return result_;
  }

 private:
  PHP::Nodes::PlatformCheckResult result_;
  std::optional<Version> version_;
  std::u16string message_;
};

TEST(FlowChecksEnvironmentTest, NotYetAvailableAndRemovedSoftenedUnderVersionGuards) {
  using R = PHP::Nodes::PlatformCheckResult;
  // PHP_VERSION_ID is major * 10000 + minor * 100 + release. A call of a symbol from 8.0 under ">=
  // 80000" runs only where the symbol exists, so the severity drops to -1. For a symbol from 8.1
  // the same guard still admits 80000 to 80099, and it stays 0. In the same way "< 70400" excludes
  // the versions without a symbol removed in 7.4, while "< 80000" does not.
  struct Row {
    R result;
    Version symbol;
    Version target;
    std::string guard;  // around the call, "" for none
    int code;
    // As printed in the message: a removal in 8.0 reads "8", while a symbol available from 8.0
    // reads "8.0".
    std::string version;
    int severity;
  } rows[] = {
      {R::NotAvailable, Version(8, 0), Version(7, 4), "", 6404, "8.0", 0},
      {R::NotAvailable, Version(8, 0), Version(7, 4), "PHP_VERSION_ID >= 80000", 6404, "8.0", -1},
      {R::NotAvailable, Version(8, 0), Version(7, 4), "PHP_VERSION_ID > 80000", 6404, "8.0", 0},
      {R::NotAvailable, Version(8, 1), Version(7, 4), "PHP_VERSION_ID >= 80000", 6404, "8.1", 0},
      {R::Removed, Version(7, 4), Version(8, 1), "", 6405, "7.4", 0},
      {R::Removed, Version(7, 4), Version(8, 1), "PHP_VERSION_ID < 70400", 6405, "7.4", -1},
      {R::Removed, Version(7, 4), Version(8, 1), "PHP_VERSION_ID < 80000", 6405, "7.4", 0},
      {R::Removed, Version(7, 4), Version(8, 1), "PHP_VERSION_ID >= 70000", 6405, "7.4", -1},
      {R::Removed, Version(8, 0), Version(8, 1), "", 6405, "8", 0},
  };
  for (const Row& row : rows) {
    const std::string call = "g();";
    Checked c(row.guard.empty() ? call : "if (" + row.guard + ") { " + call + " }", 0, row.target);
    c.Begin();
    Ast::DirectFcnCall* g = c.Call(u"g");
    FixedPlatform symbol(row.result, row.symbol);
    c.Visitor().CheckTargetEnvironment(&symbol, 8, c.NameOf(*g), g, nullptr);
    auto seen = c.Direct();
    // Taken without a code filter, so an additional error of another code would fail the row too.
    ASSERT_EQ(seen.size(), 1u) << row.guard;
    EXPECT_EQ(seen[0].code, row.code) << row.guard;
    EXPECT_EQ(seen[0].args, "Function|g|PHP|" + row.version) << row.guard;
    EXPECT_EQ(seen[0].severity, row.severity) << row.guard;
  }
}

TEST(FlowChecksEnvironmentTest, UserDeprecationsAreQuietInsideDeprecatedCode) {
  // This analysis only supplies the project and its tables; the loop below creates a separate one
  // for each function.
  Checked c("/** @deprecated */ function d() { g(); } function e() { g(); }", 0, Version(8, 2));
  for (const char16_t* caller : {u"d", u"e"}) {
    auto* decl = [&]() -> Ast::FunctionDecl* {
      for (auto* f : PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(c.files.back().unit->Ast()))
        if (f->Name().Value() == caller) return f;
      return nullptr;
    }();
    ASSERT_NE(decl, nullptr);
    auto routine = Flow::RoutineFactory::CreateRoutine(decl);
    Collector collector;
    // Created but not walked: the check is called by hand, and what differs between the two rounds
    // is the routine it runs for. The collector is declared first so that it outlives the
    // analysis.
    auto analysis = An::State::CreateAnalysis(routine, &c.project.Analysis().Tables(), &collector, Diagnostics);
    auto& v = static_cast<Vi::CheckAnalysisVisitor&>(analysis->Visitor());
    PhpEnvironmentId id;
    id.Version = Version(8, 2);
    v.SetTargetEnvironment(id);
    v.SetCurrentElement(&analysis->Graph());
    FixedPlatform symbol(PHP::Nodes::PlatformCheckResult::Deprecated, std::nullopt, u"Use f() instead.");
    PHP::Syntax::QualifiedNameRef name(PHP::Text::Span::Unchecked(0, 1), PHP::Syntax::QualifiedName(PHP::Syntax::Name(std::u16string_view(u"g"))));
    v.CheckTargetEnvironment(&symbol, 8, name, nullptr, nullptr);
    auto* list = v.CurrentErrors();
    // The view makes this a comparison of characters; two plain pointers would be compared by
    // address.
    if (caller == std::u16string_view(u"d")) {
      // A list that was never created and an empty one both mean that nothing was reported.
      EXPECT_TRUE(list == nullptr || list->empty());
    } else {
      ASSERT_TRUE(list != nullptr && list->size() == 1u);
      EXPECT_EQ((*list)[0]->Info().Code(), 6406);
      // The message of the symbol is passed on as the third argument.
      EXPECT_EQ(U8((*list)[0]->Arguments()[2].ToString()), "Use f() instead.");
    }
  }
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

// The same checks where the table-aware walk calls them.
TEST(FlowChecksThroughTheWalkTest, CallsAndMembersOfRealCode) {
  // No check is called by hand here, so a row also depends on the walk reaching it with the right
  // inputs. The variadic $r takes the surplus arguments and __call takes the inaccessible method,
  // so those rows expect nothing.
  struct Row {
    std::string code;
    int code_;
    std::string args;  // "" when nothing of that code is expected
  } rows[] = {
      {"function f($a) {} f();", 423, "$a|f"},
      {"function g($a) {} g(1, 2, 3);", 443, "g|3|1"},
      {"function g($a, ...$r) {} g(1, 2, 3);", 443, ""},
      {"class A { private function f() {} } (new A)->f();", 1416, "private|A::f()"},
      {"class A { protected function f() {} function __call($n, $a) {} } (new A)->f();", 1416, ""},
      {"class A { function m() {} } A::m();", 1413, "A|m"},
      {"interface I {} new I;", 2402, "I"},
      {"class C {} new C(1);", 441, "C"},
      {"class C {} new C();", 441, ""},
  };
  for (const Row& row : rows) {
    Checked c(row.code, 0, Version(8, 2));
    // Filtered by the row's code, so other diagnostics of the snippet do not disturb the
    // comparison.
    auto seen = c.Reported(row.code_);
    if (row.args.empty()) {
      EXPECT_TRUE(seen.empty()) << row.code;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << row.code;
    EXPECT_EQ(seen[0].args, row.args) << row.code;
  }
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

// What PHP 8.2 refuses when it runs the snippet, each reported with its code.
TEST(FlowChecksPhpAgreementTest, RowsPhpRefusesAtRunTimeAreReported) {
  if (FindPhp().empty()) GTEST_SKIP() << "php is not installed";
  struct Row {
    std::string code;
    int expected;
  } rows[] = {
      {"interface I {} new I;", 2402},
      {"abstract class B {} new B;", 2401},
      {"trait T {} new T;", 2410},
      {"enum E {} new E;", 2427},
      {"class A { private function f() {} } (new A)->f();", 1416},
      {"function f($a) {} f();", 423},
      {"class A { function m() {} } A::m();", 1413},
  };
  std::vector<std::string> sources;
  for (const Row& row : rows) sources.push_back("<?php " + row.code);
  // The snippets are executed and not just linted, because PHP raises these errors when the
  // statement runs.
  const auto verdicts = AskPhp(sources, PhpMode::Run);
  // Verdicts are matched to rows by index, so their number has to agree before the loop reads
  // them.
  ASSERT_EQ(verdicts.size(), sources.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_FALSE(verdicts[i].Passed) << rows[i].code << ": " << verdicts[i].Output;
    // Receives the code without the opening tag, which Checked adds itself, so PHP and the
    // analysis see the same text.
    Checked c(rows[i].code, 0, Version(8, 2));
    EXPECT_EQ(c.Reported(rows[i].expected).size(), 1u) << rows[i].code;
  }
}

}  // namespace
}  // namespace Quillon::Testing
