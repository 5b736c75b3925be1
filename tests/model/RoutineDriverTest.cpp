// The analysis of one routine driven for real: what the project keeps of it,
// when it runs, one thread at a time, shallow analysis, the walk's framing
// (constructor properties, no-return bits) and the dynamic properties it
// writes to the project's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include "analysis/flow/DynamicPropertySet.h"
#include "analysis/flow/LambdaHelper.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/Cancellation.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Frameworks.h"
#include "model/project/DeclarationsStamp.h"
#include "model/project/DynamicPropertySet.h"
#include "model/project/FrameworksCollection.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"
#include "model/project/ProjectAnalysis.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace An = PHP::ControlFlow::Analysis;
namespace Ast = PHP::Syntax::Ast;
using Flow::Analysis::ErrorList;
using PHP::Nodes::AnalysisContext;

class DriverTestProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"routines"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

struct Project {
  DriverTestProject project;
  std::vector<Parsed> files;
  Ast::GlobalCode* Add(const std::u16string& code, const std::u16string& path = u"/project/a.php") {
    files.push_back(Parse(code, path, &project));
    project.UpdateNode(files.back().node, code, ProjectNs::ContainerUpdateFlags::None);
    return files.back().unit->Ast();
  }
  const PHP::Nodes::Tables::ITables* Tables() { return &project.Analysis().Tables(); }
};

std::string Text(const An::LocalsTable& table, Flow::TypeRef::TypeRefMask mask) {
  return Platform::Utf16ToUtf8(table.TypeCtx().ToString(mask, false, false, true));
}

Ast::FunctionDecl* Function(Ast::GlobalCode* code, size_t index = 0) {
  return PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(code)[index];
}

// Lets a test stop a first pass where it wants, ask for a second one or fail.
class PassObserver final : public An::IRoutineAnalysisObserver {
 public:
  PassObserver() { An::RoutineAnalysis::SetObserver(this); }
  ~PassObserver() override { An::RoutineAnalysis::SetObserver(nullptr); }
  void FirstPass(const Flow::IRoutine&, int32_t, AnalysisContext&, bool& needsSecondPass, ErrorList&) override {
    ++firstPasses;
    // A copy runs, so a hook reset meanwhile on another thread stays alive until it returns.
    if (std::function<void()> hook = OnFirstPass()) hook();
    if (fail) throw std::runtime_error("failed pass");
    if (secondPass) needsSecondPass = true;
  }
  void SecondPass(const Flow::IRoutine&, ErrorList&) override { ++secondPasses; }
  std::atomic<int> firstPasses{0};
  int secondPasses = 0;
  bool secondPass = false, fail = false;
  void SetOnFirstPass(std::function<void()> hook) {
    std::lock_guard lock(hookMutex_);
    onFirstPass_ = std::move(hook);
  }
  std::function<void()> OnFirstPass() {
    std::lock_guard lock(hookMutex_);
    return onFirstPass_;
  }

 private:
  std::mutex hookMutex_;
  std::function<void()> onFirstPass_;
};

TEST(RoutineDriverTest, TheProjectKeepsTheTypesOfLocalsAndTheReturnType) {
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f($a) { $x = 1; $y = 'a'; if ($a) { $y = 2.5; } return $x; }\n$g = [1];");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  AnalysisContext context;
  auto table = p.project.Analysis().EnsureRoutineAnalysed(*routine, context, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Text(*table, table->GetVarType(u"x")), "int");
  EXPECT_EQ(Text(*table, table->GetVarType(u"y")), "float|string");
  EXPECT_EQ(Text(*table, table->ResultType()), "int");
  Flow::RoutineAnalysisStatus status;
  ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*Function(code), status));
  EXPECT_FALSE(status.Running);
  EXPECT_EQ(status.TablesVersion, p.Tables()->Version());

  // A whole file's analysis leaves every routine its table, global code too.
  p.project.Analysis().AnalyseNode(p.files.back().node);
  auto main = Flow::RoutineAnalysisStatus::GetResult(*code);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Text(*main, main->GetVarType(u"g")), "int[]");
}

// A constant typed by its routine's analysis is read with that result held:
// a newer result stored meanwhile (another thread's analysis) leaves the
// context the type was read from alive until the reader lets it go.
TEST(RoutineDriverTest, AConstantsAnalysedTypeKeepsItsResultWhileARunReplacesIt) {
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f(): int { return 1; }\ndefine('U', f());\n");
  p.project.Analysis().AnalyseNode(p.files.back().node);
  auto constants = PHP::Nodes::Ast::GlobalCodeNode::GetNode(code)->ConstantNodes();
  ASSERT_EQ(constants.size(), 1u);
  std::weak_ptr<const An::LocalsTable> first = Flow::RoutineAnalysisStatus::GetResult(*code);
  ASSERT_FALSE(first.expired());
  std::shared_ptr<const Flow::TypeRef::TypeRefContext> context;
  Flow::TypeRef::TypeRefMask mask;
  ASSERT_TRUE(constants[0]->TryAnalyseType(context, mask));
  Flow::RoutineAnalysisStatus::SetResult(
      *code, std::make_shared<const An::LocalsTable>(std::make_shared<Flow::TypeRef::TypeRefContext>(),
                                                     std::vector<An::LocalVariable::VarInfo>()));
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(Platform::Utf16ToUtf8(context->ToString(mask)), "int");
  context.reset();
  EXPECT_TRUE(first.expired());
}

TEST(RoutineDriverTest, AnUnchangedVersionRunsOnlyWhenForcedAndAFirstAnalysisAlwaysRuns) {
  PassObserver observer;
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; }");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  bool second = false;
  AnalysisContext context;
  // Whatever the version (also 0), there is no status yet: it runs.
  EXPECT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), false, second, context));
  auto stored = Flow::RoutineAnalysisStatus::GetResult(*Function(code));
  EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), false, second, context));
  EXPECT_EQ(Flow::RoutineAnalysisStatus::GetResult(*Function(code)), stored);
  EXPECT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), true, second, context));
  EXPECT_NE(Flow::RoutineAnalysisStatus::GetResult(*Function(code)), stored);
  EXPECT_EQ(observer.firstPasses, 2);
  EXPECT_TRUE(context.AnalysingRoutines().empty());
  EXPECT_THROW(An::State::CreateAnalysis(routine, nullptr, nullptr, 0), std::exception);
}

// A first pass of the routine on a thread of its own, held inside the pass
// until Release.
class HeldPass {
 public:
  HeldPass(PassObserver& observer, std::shared_ptr<Flow::IRoutine> routine, const PHP::Nodes::Tables::ITables* tables) {
    std::shared_future<void> released = release_.get_future().share();
    observer.SetOnFirstPass([this, released] {
      entered_.set_value();
      released.wait();
    });
    thread_ = std::thread([routine, tables] {
      bool second = false;
      AnalysisContext context;
      EXPECT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, tables, nullptr, 0), true, second, context));
    });
    entered_.get_future().wait();
    observer.SetOnFirstPass(nullptr);
  }
  void Release() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> entered_, release_;
  std::thread thread_;
};

TEST(RoutineDriverTest, OfTwoThreadsOneRunsTheOtherGetsFalseAtOnce) {
  PassObserver observer;
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; }");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  HeldPass first(observer, routine, p.Tables());
  bool second = false;
  AnalysisContext context;
  EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), true, second, context));
  first.Release();
  EXPECT_EQ(observer.firstPasses, 1);
}

TEST(RoutineDriverTest, APendingSecondPassKeepsItLockedAFailedPassFreesItAndRecordsNoVersion) {
  PassObserver observer;
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; }");
  Ast::FunctionDecl* node = Function(code);
  auto routine = Flow::RoutineFactory::CreateRoutine(node);
  AnalysisContext context;
  bool second = false;
  observer.secondPass = true;
  auto analysis = An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0);
  ASSERT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*analysis, true, second, context));
  EXPECT_TRUE(second);
  bool other = false;
  EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), true, other, context));
  An::RoutineAnalysis::Analyse2ndPass(*analysis);
  EXPECT_EQ(observer.secondPasses, 1);
  Flow::RoutineAnalysisStatus status;
  ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*node, status));
  EXPECT_FALSE(status.Running);

  // A failing pass: the flag is free again and the routine stays stale.
  observer.secondPass = false;
  observer.fail = true;
  An::RoutineAnalysis::RemoveAnalysisStatus(*routine);
  EXPECT_THROW(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), false, second, context),
               std::runtime_error);
  ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*node, status));
  EXPECT_FALSE(status.Running);
  EXPECT_NE(status.TablesVersion, p.Tables()->Version());
  EXPECT_TRUE(context.AnalysingRoutines().empty());
  observer.fail = false;
  EXPECT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), false, second, context));
}

TEST(RoutineDriverTest, ARoutineAlreadyAnalysedUpTheChainIsNotEntered) {
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; }");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  AnalysisContext context;
  context.AnalysingRoutines().insert(Function(code));
  bool second = false;
  EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), true, second, context));
  Flow::RoutineAnalysisStatus status;
  EXPECT_TRUE(!Flow::RoutineAnalysisStatus::TryGet(*Function(code), status) || !status.Running);
}

TEST(RoutineDriverTest, TheStateAtACaretJoinsEveryVisitOrIsTheRoutineWideSnapshot) {
  Project p;
  const std::u16string code = u"<?php function f($a) { $x = 1; while ($a) { $y = $x; $x = 'a'; } return; $z = $x; }";
  Ast::GlobalCode* unit = p.Add(code);
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(unit));
  const int32_t inLoop = static_cast<int32_t>(code.find(u"$y = $x"));
  auto state = An::State::AnalyseStateAt(nullptr, inLoop, routine, p.Tables(), 1);
  ASSERT_NE(state, nullptr);
  auto& table = state->Common().Locals();
  EXPECT_EQ(Text(table, state->GetVarType(u"x")), "int|string");
  EXPECT_EQ(Flow::RoutineAnalysisStatus::GetResult(*Function(unit)).get(), &table);

  // Past the return nothing comes: every variable has its routine-wide type.
  const int32_t unreached = static_cast<int32_t>(code.find(u"$z = $x"));
  auto snapshot = An::State::AnalyseStateAt(nullptr, unreached, routine, p.Tables(), 1);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(Text(snapshot->Common().Locals(), snapshot->GetVarType(u"x")), "int|string");
  EXPECT_EQ(Text(snapshot->Common().Locals(), snapshot->GetVarType(u"y")), "int|string");
}

// A state as text: each variable's type (? when it may be unassigned), the
// narrowed expressions' types by position and the facts known.
std::string Render(const An::LocalsState& state) {
  const An::LocalsTable& table = state.Common().Locals();
  std::string out;
  for (int32_t i = 0; i < table.Count(); ++i)
    out += Platform::Utf16ToUtf8(table.Variables()[static_cast<size_t>(i)].VarName) + ":" +
           Text(table, state.VarTypes()[static_cast<size_t>(i)]) + (state.IsVarInitialized(i) ? " " : "? ");
  std::vector<std::string> items;
  if (const auto* types = state.ExpressionTypes())
    for (const auto& entry : *types) items.push_back(std::to_string(entry.Expr->Span().Start) + ":" + Text(table, entry.Mask));
  if (const auto* facts = state.Constraints())
    for (const auto& [key, value] : *facts)
      items.push_back(std::to_string(key.Kind) + Platform::Utf16ToUtf8(key.Subject) +
                      (std::holds_alternative<bool>(value) ? (std::get<bool>(value) ? "+" : "-") : "=v"));
  std::sort(items.begin(), items.end());
  for (const std::string& item : items) out += "| " + item + " ";
  return out;
}

// A caret asked again in the same tree walks only its own block, from the
// entry state the kept walk left there; the answer is the whole walk's, at
// carets in loops (whose blocks are visited more than once), try, catch and
// finally, around closures (a by-reference use asks for a second pass),
// branches, switch cases and code the walk reaches late or never. One kept
// walk answers every caret of a routine in turn, so a caret that disturbed
// the states the walk keeps shows at the carets after it.
TEST(RoutineDriverTest, ACaretAskedAgainAnswersAsTheWholeWalk) {
  const char16_t* routines[] = {
      u"<?php function f($a) { $i = 0; /*@*/while ($a) { /*@*/$i++; if ($i > 3) { /*@*/$s = 'x'; break; } /*@*/$a = next($a); } "
      u"/*@*/return $i; }",
      u"<?php function f($a) { $x = 1; try { /*@*/$x = 'a'; g(); /*@*/$x = 2.0; } catch (E $e) { /*@*/$y = $x; } "
      u"finally { /*@*/$z = $x; } /*@*/return $x; }",
      u"<?php function f($a) { $n = 1; $c = function ($p) use (&$n) { $n = 'a'; return $p; }; /*@*/$r = $c(2); "
      u"$d = fn($q) => $q + $n; /*@*/$m = $d(1); /*@*/return $r; }",
      u"<?php function f($a, $b) { if ($a instanceof A) { /*@*/$t = $a; } elseif (is_string($a)) { /*@*/$t = strlen($a); } "
      u"else { $t = null; } /*@*/switch ($b) { case 1: /*@*/$u = 'one'; break; default: $u = [1]; } /*@*/return [$t, $u]; }",
      u"<?php function f(array $rows) { static $seen = []; $sum = 0; foreach ($rows as $k => $row) { /*@*/foreach ($row as $v) "
      u"{ /*@*/$sum += $v; } $seen[$k] = true; } /*@*/do { /*@*/$sum--; } while ($sum > 0); /*@*/return $seen; /*@*/$late = 1; }",
      u"<?php function f($a) { $x = 1; if (false) { /*@*/$x = 'a'; } /*@*/$y = $x; while (true) { /*@*/$x = 2.5; } /*@*/$z = $x; }",
      u"<?php $g = 1; /*@*/if ($g) { $h = 2; } /*@*/while ($g < 5) { /*@*/$g = $g + 1; } exit; /*@*/$k = 3;",
  };
  const std::u16string marker = u"/*@*/";
  struct Ask {
    int32_t caret;
    int32_t placement;
    std::string where;
    std::string whole;
  };
  for (const char16_t* text : routines) {
    const std::u16string code(text);
    Project p;
    Ast::GlobalCode* unit = p.Add(code);
    const auto functions = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(unit);
    Ast::LangElement* element = functions.empty() ? static_cast<Ast::LangElement*>(unit) : functions[0];
    auto routine = functions.empty() ? Flow::RoutineFactory::CreateRoutine(*unit) : Flow::RoutineFactory::CreateRoutine(functions[0]);
    // A handler of the caller's own keeps a walk from being kept or reused: the whole walk each time.
    std::vector<Ask> asks;
    for (size_t at = code.find(marker); at != std::u16string::npos; at = code.find(marker, at + 1))
      for (int32_t placement : {0, 1})
        for (int32_t caret : {static_cast<int32_t>(at), static_cast<int32_t>(at + marker.size() + 2)}) {
          Ask ask{caret, placement,
                  Platform::Utf16ToUtf8(code.substr(0, static_cast<size_t>(caret))) + "^ placement " + std::to_string(placement), ""};
          auto whole = An::State::AnalyseStateAt(nullptr, caret, routine, p.Tables(), placement,
                                                 An::LambdaHelper::Create(p.Tables())->Handler());
          ASSERT_NE(whole, nullptr) << ask.where;
          ask.whole = Render(*whole);
          asks.push_back(std::move(ask));
        }
    const int32_t start = static_cast<int32_t>(code.find(functions.empty() ? u"$g" : u"{") + 1);
    An::State::AnalyseStateAt(nullptr, start, routine, p.Tables(), 1);
    const auto kept = Flow::RoutineAnalysisStatus::GetResult(*element);
    for (const Ask& ask : asks) {
      auto again = An::State::AnalyseStateAt(nullptr, ask.caret, routine, p.Tables(), ask.placement);
      ASSERT_NE(again, nullptr) << ask.where;
      EXPECT_EQ(&again->Common().Locals(), kept.get()) << ask.where;
      EXPECT_EQ(Render(*again), ask.whole) << ask.where;
    }
    EXPECT_EQ(Flow::RoutineAnalysisStatus::GetResult(*element), kept);
  }
}

// A file's first closure with its parent's table and state, and its own once
// InitVariables has run on it with a type of the parent's context.
struct ClosureInParent {
  std::shared_ptr<Flow::IRoutine> parent;
  std::shared_ptr<An::LocalsTable> parentTable;
  std::unique_ptr<An::LocalsState> parentState;
  Ast::LambdaFunctionExpr* lambda = nullptr;
  std::shared_ptr<Flow::LambdaRoutine> closure;
  std::shared_ptr<An::LocalsTable> table;
  std::unique_ptr<An::LocalsState> state;

  // The parent is the file's first function, or its global code.
  ClosureInParent(Project& p, Ast::GlobalCode* code, bool inFunction)
      : parent(inFunction ? Flow::RoutineFactory::CreateRoutine(Function(code)) : Flow::RoutineFactory::CreateRoutine(*code)),
        lambda(PHP::Nodes::Ast::AstHelpers::GetLambdaExpressions(code)[0]) {
    An::LocalsTable::Create(*parent, p.Tables(), {}, parentTable, parentState);
  }
  Flow::TypeRef::TypeRefMask ParentType(std::u16string_view text) const {
    const auto* types = dynamic_cast<const PHP::Nodes::TypeRef::ITypeContext*>(parent.get());
    return Flow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(parentTable->TypeCtx(), text, &parent->NamingCtx(), types);
  }
  void Init(Project& p, Flow::TypeRef::TypeRefMask expected = 0) {
    closure = Flow::RoutineFactory::CreateRoutine(*lambda, parent);
    An::LocalsTable::Create(*closure, p.Tables(), {}, table, state);
    An::State::InitVariables(*closure, *table, *state, p.Tables(), parentState.get(), expected);
  }
};

TEST(RoutineDriverTest, ACapturedVariableTakesTheParentsTypeOrMixedInGlobalCodeAndVoidInAFunction) {
  struct Case {
    const char16_t* code;
    bool function;
    const char* x;  // empty for void
  } cases[] = {
      {u"<?php $c = function () use ($x) {};", false, "mixed"},
      {u"<?php function f() { $c = function () use ($x) {}; }", true, ""},
      {u"<?php function f() { $x = 1; $c = function () use ($x) {}; }", true, "int"},
  };
  for (const Case& c : cases) {
    Project p;
    ClosureInParent f(p, p.Add(c.code), c.function);
    if (std::u16string(c.code).find(u"$x = 1") != std::u16string::npos)
      f.parentTable->AddVarType(f.parentState->Common().IndexOf(u"x"), f.parentTable->TypeCtx().GetIntTypeMask());
    f.Init(p);
    const auto x = f.state->GetVarType(u"x");
    EXPECT_EQ(x.IsVoid() ? std::string() : Text(*f.table, x), c.x) << Platform::Utf16ToUtf8(c.code);
    if (const int32_t index = f.parentState->Common().IndexOf(u"x"); index >= 0) {
      EXPECT_NE(f.parentState->Common().UsedVars() & (uint64_t(1) << index), 0u) << Platform::Utf16ToUtf8(c.code);
    }
  }
}

// Array literals with distinct keys make distinct shapes in the routine's table.
std::u16string Shapes(int arrays, int filler) {
  std::u16string code = u"<?php function f() {";
  for (int i = 0; i < arrays; ++i) code += u" $a" + Platform::Utf8ToUtf16(std::to_string(i)) + u" = ['k" + Platform::Utf8ToUtf16(std::to_string(i)) + u"' => 1];";
  for (int i = 0; i < filler; ++i) code += u" $c" + Platform::Utf8ToUtf16(std::to_string(i)) + u" = new C" + Platform::Utf8ToUtf16(std::to_string(i)) + u"();";
  return code + u" }";
}

TEST(RoutineDriverTest, ATableFullOfArrayShapesSwitchesToShallow) {
  Project p;
  // A full table (62 types) with 7 array shapes switches, with 6 it does not;
  // a table short of full never does.
  struct Case {
    int arrays, filler;
    bool full, shallow;
  } cases[] = {{7, 80, true, true}, {6, 80, true, false}, {7, 10, false, false}};
  int n = 0;
  for (const Case& c : cases) {
    Ast::GlobalCode* code = p.Add(Shapes(c.arrays, c.filler), u"/project/s" + Platform::Utf8ToUtf16(std::to_string(n++)) + u".php");
    auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
    auto analysis = An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0);
    AnalysisContext context;
    bool second = false;
    ASSERT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*analysis, false, second, context));
    ASSERT_EQ(analysis->Table()->TypeCtx().Count() == An::RoutineAnalysis::ShallowTypesCount, c.full) << c.arrays;
    auto before = analysis.get();
    EXPECT_EQ(An::RoutineAnalysis::SuggestShallowAnalysis(analysis), c.shallow) << c.arrays;
    if (!c.shallow) continue;
    EXPECT_NE(analysis.get(), before);
    EXPECT_TRUE(analysis->Visitor().IsShallowMode());
    // The status went with the old analysis: the shallow one runs at the same version.
    ASSERT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*analysis, false, second, context));
    EXPECT_FALSE(An::RoutineAnalysis::SuggestShallowAnalysis(analysis));
    EXPECT_EQ(Text(*analysis->Table(), analysis->Table()->GetVarType(u"a0")), "int[]");
  }
}

// Records the property checks a checking visitor would report.
class RecordingVisitor final : public An::Visitors::TablesAnalysisVisitor {
 public:
  using TablesAnalysisVisitor::TablesAnalysisVisitor;
  std::vector<std::u16string> checked;
  void CheckPropertyAssignment(std::u16string_view name, PHP::Text::Span, Flow::TypeRef::TypeRefMask, PHP::Text::Span,
                               Flow::TypeRef::TypeRefMask, Flow::TypeRef::TypeRefMask, PHP::Text::Span) override {
    checked.emplace_back(name);
  }
};

void Walk(Project& p, std::shared_ptr<Flow::IRoutine> routine, Ast::LangElement* body, RecordingVisitor*& visitor,
          std::unique_ptr<RecordingVisitor>& holder) {
  std::shared_ptr<An::LocalsTable> table;
  std::unique_ptr<An::LocalsState> initial;
  An::LocalsTable::Create(*routine, p.Tables(), {}, table, initial);
  auto graph = Flow::Graph::ControlFlowGraph::Build(p.files.back().unit, body);
  holder = std::make_unique<RecordingVisitor>(table->SharedTypeCtx(), An::Visitors::LambdaFunctionExprHandler(), p.Tables(), routine,
                                              nullptr, static_cast<uint8_t>(0));
  visitor = holder.get();
  visitor->AnalyseGraph(*graph, *initial, false);
}

TEST(RoutineDriverTest, AConstructorTypesItsPropertiesAndRecordsTheUndeclaredOnes) {
  Project p;
  Ast::GlobalCode* code = p.Add(
      u"<?php class A {\n"
      u"  public $plain = 1;\n"
      u"  /** @var string */ public $documented = 'a';\n"
      u"  public int $typed = 2;\n"
      u"  function __construct(public $untyped = 2.5, public int $hinted = 3, public $none) {}\n"
      u"}\n"
      u"$o = new class { public $p = true; function __construct() {} };");
  auto* type = PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(code)[0];
  Ast::MethodDecl* ctor = nullptr;
  for (auto* m : type->Members())
    if (auto* method = dynamic_cast<Ast::MethodDecl*>(m)) ctor = method;
  ASSERT_NE(ctor, nullptr);
  std::unique_ptr<RecordingVisitor> holder;
  RecordingVisitor* visitor = nullptr;
  Walk(p, Flow::RoutineFactory::CreateRoutine(ctor), ctor->Body(), visitor, holder);
  EXPECT_EQ(visitor->checked, (std::vector<std::u16string>{u"typed", u"hinted"}));
  auto& set = visitor->DynamicProperties();
  auto& ctx = holder->TypeCtx();
  const PHP::Syntax::QualifiedName a = type->QualifiedName();
  auto text = [&](const char16_t* name) { return Platform::Utf16ToUtf8(ctx.ToString(set.GetPropertyType({a, name}), false, false, true)); };
  EXPECT_EQ(text(u"plain"), "int");
  EXPECT_EQ(text(u"documented"), "string");
  EXPECT_EQ(text(u"untyped"), "float");
  EXPECT_TRUE(set.GetPropertyType({a, u"hinted"}).IsVoid());
  EXPECT_TRUE(set.GetPropertyType({a, u"none"}).IsVoid());
  // Written to the store under the class.
  auto stored = p.Tables()->GetClass(a);
  (void)stored;
  auto* dynamic = dynamic_cast<const An::Tables::IDynamicTables*>(p.Tables());
  ASSERT_NE(dynamic, nullptr);
  EXPECT_NE(dynamic->GetDynamicProperty({a, u"untyped"}), nullptr);
  // The store's type, told without the node, through the project's tables.
  std::shared_ptr<const Flow::TypeRef::TypeRefContext> storeContext;
  PHP::Nodes::TypeRef::TypeRefMask storedType;
  ASSERT_EQ(dynamic->GetDynamicPropertyType({a, u"untyped"}, storeContext, storedType), An::Tables::IDynamicTables::StoredType::Found);
  ASSERT_NE(storeContext, nullptr);
  EXPECT_EQ(Platform::Utf16ToUtf8(ctx.ToString(ctx.AddToContext(*storeContext, storedType, 0), false, false, true)), "float");
  EXPECT_EQ(dynamic->GetDynamicPropertyType({a, u"none"}, storeContext, storedType), An::Tables::IDynamicTables::StoredType::None);

  // An anonymous class records under its generated name.
  Ast::MethodDecl* anonymousCtor = nullptr;
  struct Find : PHP::Syntax::TreeVisitor {
    Ast::MethodDecl** out;
    void VisitElement(Ast::LangElement* e) override {
      if (auto* m = dynamic_cast<Ast::MethodDecl*>(e); m && dynamic_cast<Ast::AnonymousTypeDecl*>(m->ContainingType())) *out = m;
      TreeVisitor::VisitElement(e);
    }
  } find;
  find.out = &anonymousCtor;
  find.VisitElement(code);
  ASSERT_NE(anonymousCtor, nullptr);
  Walk(p, Flow::RoutineFactory::CreateRoutine(anonymousCtor), anonymousCtor->Body(), visitor, holder);
  const PHP::Syntax::QualifiedName generated = anonymousCtor->ContainingType()->QualifiedName();
  EXPECT_EQ(Platform::Utf16ToUtf8(holder->TypeCtx().ToString(holder->DynamicProperties().GetPropertyType({generated, u"p"}), false, false, true)),
            "bool");
  EXPECT_NE(dynamic->GetDynamicProperty({generated, u"p"}), nullptr);
}

TEST(RoutineDriverTest, AlwaysThrowingRoutinesGetTheirNoReturnBits) {
  Project p;
  Ast::GlobalCode* code = p.Add(
      u"<?php function f() { throw new Exception(); }\n"
      u"function g($a) { if ($a) throw new Exception(); return 1; }\n"
      u"class K { function m() { throw new Exception(); } }\n"
      u"throw new Exception();");
  p.project.Analysis().AnalyseNode(p.files.back().node);
  auto flags = [](Ast::LangElement* e) {
    uint8_t value = 0;
    Flow::NoReturnsFlagsProperty::TryGet(*e, value);
    return static_cast<int>(value);
  };
  EXPECT_EQ(flags(Function(code, 0)), 2 | 8);
  EXPECT_EQ(flags(Function(code, 1)), 2);
  auto* type = PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(code)[0];
  EXPECT_EQ(flags(dynamic_cast<Ast::MethodDecl*>(type->Members()[0])), 2 | 16);
  EXPECT_EQ(flags(code), 2);
}

// A function whose only statement calls a never-returning one never returns
// either; what its calls find hangs on the tables, so the flags it keeps hold
// for the tables they were read under: asked before the callee is declared,
// and again once it is.
TEST(RoutineDriverTest, NoReturnFlagsFollowTheDeclarationsOfTheCallees) {
  Project p;
  p.Add(u"<?php function f() { fail(); }", u"/project/a.php");
  auto flags = [&] {
    return static_cast<int>(p.Tables()->GetFunction(PHP::Syntax::QualifiedName::Parse(u"f", false))->NoReturnFlags());
  };
  EXPECT_EQ(flags(), 1);
  p.Add(u"<?php function fail(): never { throw new Exception(); }", u"/project/b.php");
  EXPECT_EQ(flags(), 1 | 2 | 8);
}

// Only a never-returning call that stands as a statement ends the caller's
// flow: one whose value is used, or made into a closure, goes on. A function
// named abort counts as one whatever it declares.
TEST(RoutineDriverTest, ANeverReturningCallEndsTheFlowOnlyAsAStatement) {
  struct Case {
    const char16_t* body;
    bool ends;
  };
  const Case cases[] = {
      {u"fail();", true},
      {u"if ($x) { fail(); } else { fail(); }", true},
      {u"$y = fail();", false},
      {u"g(fail());", false},
      {u"$f = fail(...);", false},
      {u"fail(...);", false},
      {u"abort();", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.body));
    Project p;
    p.Add(u"<?php function fail(): never { throw new Exception(); }\n"
          u"function abort() { return 0; }\n"
          u"function g($v) { return $v; }\n"
          u"function f($x) { " + std::u16string(c.body) + u" }");
    const int flags =
        static_cast<int>(p.Tables()->GetFunction(PHP::Syntax::QualifiedName::Parse(u"f", false))->NoReturnFlags());
    EXPECT_EQ((flags & 8) != 0, c.ends) << flags;
  }
}

// A callee edited to return again gives its callers back their return: the
// bits a caller keeps are those of its last analysis, not of every analysis
// since it was declared, and the flow after a call of it goes on again.
// Where the declarations stamp comes back to the low bits it had when the
// flags were read (a wrap), they are read again, not taken as fresh.
TEST(RoutineDriverTest, NoReturnFlagsFollowACalleeThatReturnsAgain) {
  struct Case {
    const char16_t* never;
    bool wrap;
  };
  const Case cases[] = {
      {u"<?php function fail(): never { throw new Exception(); }", false},
      {u"<?php function fail() { exit(1); }", false},
      {u"<?php function fail(): never { throw new Exception(); }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.never) + (c.wrap ? " (wrap)" : ""));
    Project p;
    Ast::GlobalCode* code = p.Add(
        u"<?php function f() { fail(); }\n"
        u"function g($x) { if ($x) { f(); } else { return 1; } return 'a'; }",
        u"/project/a.php");
    auto flags = [&](const char16_t* name) {
      return static_cast<int>(p.Tables()->GetFunction(PHP::Syntax::QualifiedName::Parse(name, false))->NoReturnFlags());
    };
    auto returned = [&] {
      flags(u"g");
      auto result = Flow::RoutineAnalysisStatus::GetResult(*Function(code, 1));
      return result ? Text(*result, result->ResultType()) : std::string("none");
    };
    p.Add(c.never, u"/project/b.php");
    EXPECT_EQ(flags(u"f"), 1 | 2 | 8);
    EXPECT_EQ(returned(), "int");
    const uint64_t read = ProjectNs::DeclarationsStamp::Current();
    p.Add(u"<?php function fail() { return 1; }", u"/project/b.php");
    if (c.wrap)
      while (((ProjectNs::DeclarationsStamp::Current() ^ read) & 0x7FFF) != 0) ProjectNs::DeclarationsStamp::Advance();
    EXPECT_EQ(flags(u"f"), 1);
    EXPECT_EQ(returned(), "int|string");
  }
}

// The flags an analysis gave are kept for the stamp they were read at,
// whatever its size: asked again at the same stamp they are the kept ones,
// not read anew (a bit the analysis records afterwards shows only after the
// stamp moves on). The stamp only grows, so the cases go up.
TEST(RoutineDriverTest, NoReturnFlagsStayCachedAtAnyDeclarationsStamp) {
  for (const uint64_t target : {uint64_t{32766}, uint64_t{32767}, uint64_t{32768}, uint64_t{1} << 20}) {
    SCOPED_TRACE(target);
    Project p;
    Ast::GlobalCode* code = p.Add(u"<?php function f() { exit(1); }");
    while (ProjectNs::DeclarationsStamp::Current() < target) ProjectNs::DeclarationsStamp::Advance();
    auto flags = [&] {
      return static_cast<int>(p.Tables()->GetFunction(PHP::Syntax::QualifiedName::Parse(u"f", false))->NoReturnFlags());
    };
    const int first = flags();
    EXPECT_EQ(first & 8, 8);
    Flow::NoReturnsFlagsProperty::Add(*Function(code), 4);
    EXPECT_EQ(flags(), first);
    ProjectNs::DeclarationsStamp::Advance();
    EXPECT_EQ(flags(), first | 4);
  }
}

// b is first asked while its analysis cannot settle (it calls a, whose run
// asked for it): the bits of its declaration hold at every ask, and those of
// its analysis come once it has settled.
TEST(RoutineDriverTest, NoReturnFlagsAskedBeforeTheCalleeSettledKeepTheDeclaredBits) {
  Project p;
  p.Add(
      u"<?php function a($x) { if ($x) { b(); } return 1; }\n"
      u"/** @throws E */ function b() { a(0); exit(1); }\n"
      u"/** @throws E */ function c(): never { exit(1); }\n"
      u"/** @throws E */ function d() { return a(1); }");
  auto flags = [&](const char16_t* name) {
    return static_cast<int>(p.Tables()->GetFunction(PHP::Syntax::QualifiedName::Parse(name, false))->NoReturnFlags());
  };
  // Asked before any analysis, and once more (the declared part is then kept).
  EXPECT_EQ(flags(u"c"), 1 | 2 | 8);
  EXPECT_EQ(flags(u"c"), 1 | 2 | 8);
  p.project.Analysis().AnalyseNode(p.files.back().node);
  EXPECT_EQ(flags(u"b"), 1 | 2 | 4 | 8);
  EXPECT_EQ(flags(u"b"), 1 | 2 | 4 | 8);
  EXPECT_EQ(flags(u"d"), 1 | 2);
  // a may end by throwing: it may call b.
  EXPECT_EQ(flags(u"a"), 1 | 2);
}

// Every expression's type and every routine's diagnostics of a file, in tree order.
std::string Snapshot(Ast::GlobalCode* code) {
  struct Walker : PHP::Syntax::TreeVisitor {
    std::string out;
    std::vector<std::shared_ptr<const An::LocalsTable>> tables;
    void VisitElement(Ast::LangElement* e) override {
      if (e == nullptr) return;
      auto table = Flow::RoutineAnalysisStatus::GetResult(*e);
      if (table) {
        tables.push_back(table);
        out += "routine " + Text(*table, table->ResultType()) + "\n";
        for (const auto& error : ProjectNs::ProjectAnalysis::GetRoutineDiagnostics(*e))
          out += "  error " + std::to_string(error->Span().Start) + " " + Platform::Utf16ToUtf8(error->ToString()) + "\n";
      }
      if (auto* x = e->AsExpression(); x && !tables.empty())
        out += "  " + std::to_string(e->Span().Start) + " " + Text(*tables.back(), x->TypeMask()) + "\n";
      TreeVisitor::VisitElement(e);
      if (table) tables.pop_back();
    }
  } walker;
  walker.VisitElement(code);
  return walker.out;
}

// A second pass asked for by reads of $this's properties is not walked
// where each read of the first walk would give the same with what the store
// reads now (the same type, or one its declared type already holds); it is
// where the store says more, a read was nothing only for want of the store,
// a static, a closure or a routine whose analysis was not settled yet was
// met. Either way the routines end as a walked second pass leaves them (an
// observer makes every second pass walk).
TEST(RoutineDriverTest, ASecondPassThatWouldFindWhatTheFirstFoundEndsAsAWalkedOne) {
  const std::u16string code = uR"(<?php
class Box {
  /** @var int */
  public $n;
  public $u;
  function __construct() { $this->extra = 'x'; $this->n = 1; }
  function count() { return $this->n + 1; }
  function later() { return $this->late; }
  function name() { return $this->extra; }
  function raw() { return $this->u; }
  function counted() { static $k = 0; $k++; return $this->n + $k; }
  function viaCall() { $x = $this->count(); return [$x, $this->n, undefined_call()]; }
  function viaClosure() { $f = function () { return $this->n; }; return $f(); }
  function constant() { return [BOX_FLAG, $this->n]; }
  function setLate() { $this->late = 2.5; }
  function unknown() { return $this->n . $missing; }
  /** @var int[] */
  public $list;
  function push() { $this->list[] = 1; return $this->list; }
  function first() { return $this->list[0] + $this->n; }
  function setU() { $this->u = 'text'; }
  function items() { $this->u[] = 2; return $this->u; }
}
define('BOX_FLAG', strlen('a') > 0);
)";
  auto run = [&](bool observed) {
    Project p;
    Ast::GlobalCode* file = p.Add(code);
    std::unique_ptr<PassObserver> observer;
    if (observed) observer = std::make_unique<PassObserver>();
    p.project.Analysis().AnalyseNode(p.files.back().node);
    return Snapshot(file);
  };
  const std::string walked = run(true);
  EXPECT_NE(walked.find("error"), std::string::npos);
  EXPECT_EQ(run(false), walked);
}

// A second pass reads what the first passes of the class's other methods
// assigned. Where one of them was skipped because another thread's pass held
// it, what the second pass reads depends on how far that thread got: its
// result must not be taken as Final, whether the routine was asked for (the
// sibling loop) or its file's pass ran.
TEST(RoutineDriverTest, ASecondPassThatMissedASiblingHeldByAnotherThreadIsNotFinal) {
  for (const bool filePass : {false, true}) {
    Project p;
    Ast::GlobalCode* code = p.Add(u"<?php class A { function get() { return $this->p; } function set() { $this->p = 'x'; } }");
    Ast::MethodDecl* get = nullptr;
    Ast::MethodDecl* set = nullptr;
    for (Ast::TypeMemberDecl* member : PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(code)[0]->Members())
      if (auto* method = dynamic_cast<Ast::MethodDecl*>(member)) (method->Name().ToString() == u"get" ? get : set) = method;
    ASSERT_TRUE(get && set);
    // set() held by a pass of another thread (a holder that is not this one's).
    Flow::RoutineAnalysisStatus held;
    held.Running = true;
    held.Holder = 1;
    Flow::RoutineAnalysisStatus::Set(*set, held);
    AnalysisContext context;
    if (filePass)
      p.project.Analysis().AnalyseNode(p.files.back().node);
    else
      p.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(get), context, 0);
    Flow::RoutineAnalysisStatus status;
    ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*get, status)) << filePass;
    EXPECT_FALSE(status.Running) << filePass;
    EXPECT_FALSE(status.Final) << filePass;

    // Once set() is free, a new request reads what it assigns, and that is Final.
    Flow::RoutineAnalysisStatus::Set(*set, Flow::RoutineAnalysisStatus{});
    An::RoutineAnalysis::StartNewRun();
    AnalysisContext again;
    auto table = p.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(get), again, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Text(*table, table->ResultType()), "string") << filePass;
    ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*get, status));
    EXPECT_TRUE(status.Final) << filePass;
  }
}

// A global whose source a routine types reads as mixed while another thread
// analyses that routine: the read is noted as unsettled, so no result built
// on it is taken as Final.
TEST(RoutineDriverTest, AGlobalReadWhileItsSourceRoutineRunsElsewhereIsUnsettled) {
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php $h = 1; $g = $h;");
  auto global = p.Tables()->GetGlobalVar(u"g");
  ASSERT_NE(global, nullptr);
  Flow::RoutineAnalysisStatus held;
  held.Running = true;
  held.Holder = 1;
  Flow::RoutineAnalysisStatus::Set(*code, held);
  Flow::TypeRef::TypeRefContext ctx;
  const uint64_t before = Flow::RoutineAnalysisStatus::UnsettledReads();
  EXPECT_TRUE(global->GetExpectedType(ctx, nullptr, 0).IsAnyType());
  EXPECT_GT(Flow::RoutineAnalysisStatus::UnsettledReads(), before);

  // Once the global code is free, the read is typed.
  Flow::RoutineAnalysisStatus::Set(*code, Flow::RoutineAnalysisStatus{});
  EXPECT_EQ(Platform::Utf16ToUtf8(ctx.ToString(global->GetExpectedType(ctx, nullptr, 0), false, false, true)), "int");
}

TEST(RoutineDriverTest, AnAnalysisDroppedBeforeItsSecondPassFreesTheRoutine) {
  PassObserver observer;
  observer.secondPass = true;
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; }");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  AnalysisContext context;
  bool second = false;
  auto analysis = An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0);
  ASSERT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*analysis, true, second, context));
  Flow::RoutineAnalysisStatus status;
  ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*Function(code), status));
  EXPECT_TRUE(status.Running);
  analysis.reset();
  ASSERT_TRUE(Flow::RoutineAnalysisStatus::TryGet(*Function(code), status));
  EXPECT_FALSE(status.Running);
  EXPECT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(routine, p.Tables(), nullptr, 0), true, second, context));
}

TEST(RoutineDriverTest, TheStateAtACaretWaitsForAnotherThreadsPassOrIsCancelled) {
  PassObserver observer;
  Project p;
  const std::u16string text = u"<?php function f() { $x = 1; $y = $x; }";
  Ast::GlobalCode* code = p.Add(text);
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  HeldPass pass(observer, routine, p.Tables());
  const int32_t caret = static_cast<int32_t>(text.find(u"$y"));
  // Cancelled while waiting.
  Platform::CancellationTokenSource cancel;
  cancel.CancelAfter(std::chrono::milliseconds(20));
  EXPECT_THROW(An::State::AnalyseStateAt(nullptr, caret, routine, p.Tables(), 1, {}, nullptr, cancel.Token()),
               Platform::OperationCanceledException);
  // Otherwise it answers only once the pass has ended.
  auto waiting = std::async(std::launch::async, [&] { return An::State::AnalyseStateAt(nullptr, caret, routine, p.Tables(), 1); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  pass.Release();
  auto state = waiting.get();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Text(state->Common().Locals(), state->GetVarType(u"x")), "int");
}

// A reader that met a routine held by another thread's pass waits until that
// pass ends (woken by its end), or until it is cancelled; a routine held by
// its own thread (its own recursion) is never waited for.
TEST(RoutineDriverTest, AReaderWaitsForTheOtherThreadsPassItMetOrIsCancelled) {
  PassObserver observer;
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php function f() { $x = 1; } function g() { $y = 2; }");
  auto f = Flow::RoutineFactory::CreateRoutine(Function(code, 0));
  auto g = Flow::RoutineFactory::CreateRoutine(Function(code, 1));
  bool second = false;
  AnalysisContext context;
  {
    // g held by this thread (a second pass pending): met again, it is not waited for.
    observer.secondPass = true;
    auto own = An::State::CreateAnalysis(g, p.Tables(), nullptr, 0);
    ASSERT_TRUE(An::RoutineAnalysis::AnalyseRoutine(*own, true, second, context));
    An::RoutineAnalysis::RacedPasses raced;
    EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(g, p.Tables(), nullptr, 0), true, second, context));
    EXPECT_FALSE(raced.Any());
    raced.Wait(Platform::CancellationToken::None());
    observer.secondPass = false;
  }
  HeldPass pass(observer, f, p.Tables());
  An::RoutineAnalysis::RacedPasses raced;
  EXPECT_FALSE(An::RoutineAnalysis::AnalyseRoutine(*An::State::CreateAnalysis(f, p.Tables(), nullptr, 0), true, second, context));
  ASSERT_TRUE(raced.Any());
  Platform::CancellationTokenSource cancel;
  cancel.CancelAfter(std::chrono::milliseconds(20));
  EXPECT_THROW(raced.Wait(cancel.Token()), Platform::OperationCanceledException);
  auto waiting = std::async(std::launch::async, [&] { raced.Wait(Platform::CancellationToken::None()); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  pass.Release();
  waiting.get();
  EXPECT_FALSE(raced.Any());
}

TEST(RoutineDriverTest, AClosureParameterTakesTheExpectedCallablesTypeAndKeepsIt) {
  Project p;
  ClosureInParent f(p, p.Add(u"<?php function f() { $c = function ($a, int $b, $c) { return $a; }; }"), true);
  f.Init(p, f.ParentType(u"callable(int, string): string"));
  const auto& table = f.table;
  const auto& state = f.state;
  EXPECT_EQ(Text(*table, state->GetVarType(u"a")), "int");
  EXPECT_EQ(Text(*table, state->GetVarType(u"b")), "int");  // its hint stays
  EXPECT_TRUE(state->GetVarType(u"c").IsVoid() || state->GetVarType(u"c").IsAnyType());  // the callable has no third parameter
  const auto& params = f.lambda->Signature().FormalParams;
  std::shared_ptr<Flow::TypeRef::TypeRefContext> ctx;
  Flow::TypeRef::TypeRefMask mask;
  ASSERT_TRUE(An::State::HasInferredType(params[0], ctx, mask));
  EXPECT_EQ(ctx.get(), &table->TypeCtx());
  EXPECT_EQ(Platform::Utf16ToUtf8(ctx->ToString(mask, false, false, true)), "int");
  EXPECT_FALSE(An::State::HasInferredType(params[1], ctx, mask));
  EXPECT_FALSE(An::State::HasInferredType(nullptr, ctx, mask));
  EXPECT_EQ(ctx, nullptr);
}

TEST(RoutineDriverTest, AClosureIsBoundToTheFirstKnownClassOfTheExpectedThis) {
  struct Case {
    const char16_t* thisType;
    const char* scope;  // empty: none
  } cases[] = {
      {u"\\B", "B"},
      {u"\\T", ""},        // a trait is no scope
      {u"\\Unknown", ""},  // nor a class the tables do not know
      {u"\\T|\\Unknown|\\B", "B"},
  };
  for (const Case& c : cases) {
    Project p;
    ClosureInParent f(p, p.Add(u"<?php class B {} trait T {} function f() { $c = function () { return $this; }; }"), true);
    auto& parentCtx = f.parentTable->TypeCtx();
    const auto callable = Flow::TypeRef::LambdaTypeRef::Create(&parentCtx, 0, f.ParentType(c.thisType), {});
    f.Init(p, parentCtx.AddToContextMask(callable));
    const std::string scope = f.closure->NewScope() ? Platform::Utf16ToUtf8(f.closure->NewScope()->ToString()) : std::string();
    EXPECT_EQ(scope, c.scope) << Platform::Utf16ToUtf8(c.thisType);
    EXPECT_FALSE(f.state->GetVarType(u"this").IsVoid()) << Platform::Utf16ToUtf8(c.thisType);
  }
}

TEST(RoutineDriverTest, AGlobalTakesTheTypeItsSourcesGiveWithoutStartingAnAnalysis) {
  Project p;
  Ast::GlobalCode* other = p.Add(u"<?php $g = 'x'; $h = make();", u"/project/b.php");
  Ast::GlobalCode* code = p.Add(u"<?php function f() { global $g, $h; $r = $g; }");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code));
  std::shared_ptr<An::LocalsTable> table;
  std::unique_ptr<An::LocalsState> state;
  An::LocalsTable::Create(*routine, p.Tables(), {}, table, state);
  An::State::InitVariables(*routine, *table, *state, p.Tables());
  EXPECT_EQ(Text(*table, state->GetVarType(u"g")), "string");
  EXPECT_EQ(Text(*table, state->GetVarType(u"h")), "mixed");
  // The routine-wide types are what the routine itself assigns.
  EXPECT_TRUE(table->GetVarType(u"g").IsVoid());
  // The global code that assigns them was not analysed on the way.
  Flow::RoutineAnalysisStatus status;
  EXPECT_FALSE(Flow::RoutineAnalysisStatus::TryGet(*other, status));
  EXPECT_EQ(Flow::RoutineAnalysisStatus::GetResult(*other), nullptr);
}

// A framework that types what it knows of a small project and notes what it was asked.
class TypingFramework final : public PHP::Nodes::Frameworks::BasePhpFramework, public PHP::Nodes::Frameworks::ICfgAnalysisExtension {
 public:
  mutable std::vector<std::string> asked;
  bool TryAnalyseFunction(PHP::Nodes::Frameworks::FunctionAnalysisRequest& r) const override {
    const std::string name = Platform::Utf16ToUtf8(r.Name.ToString());
    const std::string type = r.Class ? Platform::Utf16ToUtf8(r.Class->Name().ToString()) : std::string();
    asked.push_back("call " + type + (type.empty() ? "" : "::") + name + " in " + Platform::Utf16ToUtf8(r.Routine->Name().QualifiedName.ToString()) +
                    (r.State != nullptr && r.Graph != nullptr ? " with state" : "") + " args " +
                    std::to_string(r.Signature ? r.Signature->Parameters.size() : 99));
    if (name == "make") {
      // A class of the project, read in the routine's own terms.
      r.Result = Flow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(*r.Context, u"\\Bag", &r.Routine->NamingCtx(),
                                                                         dynamic_cast<const PHP::Nodes::TypeRef::ITypeContext*>(r.Routine));
      return true;
    }
    if (name == "magic" && type == "B") {
      r.Result = r.Context->GetIntTypeMask();
      return true;
    }
    return false;
  }
  bool TryGetArrayItemType(PHP::Nodes::Frameworks::ArrayItemTypeRequest& r) const override {
    asked.push_back(std::string("item of ") + Platform::Utf16ToUtf8(r.Class->Name().ToString()) + (r.Key ? " by key" : " in foreach"));
    r.Result = r.Context->GetStringTypeMask();
    return true;
  }
  bool TryGetExpectedLambdaType(PHP::Nodes::Frameworks::ExpectedLambdaTypeRequest& r) const override {
    asked.push_back("closure at " + std::to_string(r.ParameterIndex) + (r.Call ? " of a call" : ""));
    if (r.ParameterIndex != 1) return false;
    const Flow::TypeRef::LambdaTypeRef::ParameterDescription parameter{u"n", 0, false, r.Context->GetIntTypeMask()};
    r.Result = r.Context->AddToContextMask(Flow::TypeRef::LambdaTypeRef::Create(r.Context, r.Context->GetIntTypeMask(), 0, {&parameter, 1}));
    return true;
  }
};

class OneFramework final : public PHP::Nodes::Frameworks::IProjectFrameworks, public PHP::Nodes::Frameworks::IPhpFrameworkResolver {
 public:
  std::shared_ptr<TypingFramework> framework = std::make_shared<TypingFramework>();
  std::vector<std::shared_ptr<const PHP::Nodes::Frameworks::IPhpFramework>> Frameworks() const override { return {framework}; }
  Platform::HandlerList<const PHP::Nodes::Frameworks::FrameworksChangedEventArgs&>& FrameworksChanged() override { return changed; }
  std::shared_ptr<PHP::Nodes::Frameworks::IProjectFrameworks> ResolveFrameworks(ProjectNs::IProject&) const override {
    return std::const_pointer_cast<OneFramework>(self.lock());
  }
  Platform::HandlerList<const PHP::Nodes::Frameworks::FrameworksChangedEventArgs&> changed;
  std::weak_ptr<const OneFramework> self;
};

TEST(RoutineDriverTest, TheProjectsFrameworksTypeCallsItemsAndClosureParameters) {
  using Container = ProjectNs::Containers::ProjectContainer;
  auto frameworks = std::make_shared<OneFramework>();
  frameworks->self = frameworks;
  Container::SetFrameworkResolver(Container::FrameworkResolverSlot::WellKnownSymbols, frameworks);
  struct Reset {
    ~Reset() { Container::SetFrameworkResolver(Container::FrameworkResolverSlot::WellKnownSymbols, nullptr); }
  } reset;
  Project p;
  Ast::GlobalCode* code = p.Add(
      u"<?php class Bag {} class A {} class B {}\n"
      u"function make($k) { return null; }\n"
      u"function each_item($items, $fn) {}\n"
      u"function f(Bag $bag, A|B $ab) {\n"
      u"  $w = make('x');\n"
      u"  $item = $bag[0];\n"
      u"  foreach ($bag as $v) {}\n"
      u"  each_item([], function ($n) { return $n; });\n"
      u"  $m = $ab->magic();\n"
      u"}");
  auto routine = Flow::RoutineFactory::CreateRoutine(Function(code, 2));
  AnalysisContext context;
  auto table = p.project.Analysis().EnsureRoutineAnalysed(*routine, context, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Text(*table, table->GetVarType(u"w")), "Bag");
  EXPECT_EQ(Text(*table, table->GetVarType(u"item")), "string");
  EXPECT_EQ(Text(*table, table->GetVarType(u"v")), "string");
  // Of the target's classes A does not answer, B does.
  EXPECT_EQ(Text(*table, table->GetVarType(u"m")), "int");
  // The closure was analysed with the callable the framework expects there.
  auto* lambda = PHP::Nodes::Ast::AstHelpers::GetLambdaExpressions(code)[0];
  std::shared_ptr<Flow::TypeRef::TypeRefContext> ctx;
  Flow::TypeRef::TypeRefMask mask;
  ASSERT_TRUE(An::State::HasInferredType(lambda->Signature().FormalParams[0], ctx, mask));
  EXPECT_EQ(Platform::Utf16ToUtf8(ctx->ToString(mask, false, false, true)), "int");
  const std::vector<std::string> expected{
      "call make in f with state args 1", "item of Bag by key", "item of Bag in foreach", "closure at 1 of a call",
      "call each_item in f with state args 2", "call A::magic in f with state args 0", "call B::magic in f with state args 0"};
  // The walk comes back to the loop's blocks, asking again, before it goes
  // on past the loop: without the repeats it asks in the order of the code.
  std::vector<std::string> asked = frameworks->framework->asked;
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  ASSERT_GE(asked.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// The list the analysis reads at every call it types is the collection's
// content as it stood: a change makes a new list and leaves a held one as it was.
TEST(FrameworksCollectionTest, AListHandedOutStaysAsItWasWhenTheCollectionChanges) {
  struct A final : PHP::Nodes::Frameworks::BasePhpFramework {};
  struct B final : PHP::Nodes::Frameworks::BasePhpFramework {};
  PHP::Nodes::Project::FrameworksCollection collection(nullptr);
  const auto a = std::make_shared<const A>();
  const auto b = std::make_shared<const B>();
  EXPECT_TRUE(collection.Empty());
  EXPECT_TRUE(collection.Snapshot()->empty());
  collection.SetTo({a, b});
  EXPECT_FALSE(collection.Empty());
  const auto held = collection.Snapshot();
  collection.SetTo({b, std::make_shared<const B>()});
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[0], a);
  ASSERT_EQ(collection.Snapshot()->size(), 1u);
  EXPECT_EQ(collection.Snapshot()->front(), b);
  EXPECT_EQ(collection.Frameworks(), *collection.Snapshot());
  collection.Clear();
  EXPECT_TRUE(collection.Empty());
  EXPECT_TRUE(collection.Frameworks().empty());
  EXPECT_EQ(held->size(), 2u);
}

// A store that remembers every write.
class RecordingStore final : public An::Tables::IDynamicTables {
 public:
  struct Write {
    std::u16string file, routine;
    std::vector<std::u16string> keys;
  };
  std::vector<Write> writes;
  void SetDynamicProperty(const An::Tables::DynamicPropertyKey&, const std::optional<std::u16string>&, const std::optional<std::u16string>&,
                          Flow::TypeRef::TypeRefContext&, PHP::Nodes::TypeRef::TypeRefMask) override {}
  void ReplaceDynamicProperties(const std::u16string& file, const std::u16string& routine, Flow::TypeRef::TypeRefContext&,
                                const std::vector<std::pair<An::Tables::DynamicPropertyKey, PHP::Nodes::TypeRef::TypeRefMask>>& properties) override {
    Write w{file, routine, {}};
    for (const auto& [key, mask] : properties) w.keys.push_back(key.ToString());
    writes.push_back(std::move(w));
  }
  std::shared_ptr<const PHP::Nodes::IFieldNode> GetDynamicProperty(const An::Tables::DynamicPropertyKey&) const override { return nullptr; }
  std::vector<std::shared_ptr<const PHP::Nodes::IFieldNode>> EnumerateDynamicProperties(const PHP::Syntax::QualifiedName&) const override {
    return {};
  }
};

TEST(DynamicPropertiesTest, TypesJoinPerKeyAndRoutinesAreNamedInTheStore) {
  Project p;
  Ast::GlobalCode* code = p.Add(u"<?php namespace App; class Job { function run() {} } function setup() {}", u"/project/job.php");
  auto* type = PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(code)[0];
  auto method = Flow::RoutineFactory::CreateRoutine(type->Members()[0]);
  Flow::TypeRef::TypeRefContext ctx;
  An::Dynamic::DynamicPropertySet set(&ctx, method.get());
  const PHP::Syntax::QualifiedName foo = PHP::Syntax::QualifiedName::Parse(u"Foo", true);
  set.SetPropertyType({foo, u"bar"}, ctx.GetIntTypeMask());
  set.SetPropertyType({foo, u"bar"}, ctx.GetStringTypeMask());
  set.SetPropertyType({foo, u"Bar"}, 0);
  EXPECT_EQ(Platform::Utf16ToUtf8(ctx.ToString(set.GetPropertyType({foo, u"bar"}), false, false, true)), "int|string");
  EXPECT_EQ(set.PropertyTypes().size(), 1u);
  set.SetPropertyType({foo, u"Bar"}, ctx.GetStringTypeMask());
  EXPECT_EQ(set.PropertyTypes().size(), 2u);
  EXPECT_TRUE((An::Tables::DynamicPropertyKey{PHP::Syntax::QualifiedName::Parse(u"FOO", true), u"bar"} == An::Tables::DynamicPropertyKey{foo, u"bar"}));
  EXPECT_FALSE((An::Tables::DynamicPropertyKey{foo, u""}.IsValid()));

  EXPECT_EQ(An::Dynamic::DynamicPropertySet::RoutineId(*method), u"App\\Job::run");
  EXPECT_EQ(An::Dynamic::DynamicPropertySet::RoutineId(*Flow::RoutineFactory::CreateRoutine(Function(code))), u"App\\setup");
  EXPECT_EQ(An::Dynamic::DynamicPropertySet::RoutineId(*Flow::RoutineFactory::CreateRoutine(*code)), u"{main}");

  RecordingStore store;
  set.WriteProperties(&store);
  ASSERT_EQ(store.writes.size(), 1u);
  EXPECT_EQ(store.writes[0].file, u"/project/job.php");
  EXPECT_EQ(store.writes[0].routine, u"App\\Job::run");
  EXPECT_EQ(store.writes[0].keys, (std::vector<std::u16string>{u"Foo::bar", u"Foo::Bar"}));

  // The project's store: a second write from one routine replaces its first, an empty one removes it.
  auto* projectStore = dynamic_cast<An::Tables::IDynamicTables*>(&p.project);
  ASSERT_NE(projectStore, nullptr);
  set.WriteProperties(projectStore);
  An::Dynamic::DynamicPropertySet later(&ctx, method.get());
  later.SetPropertyType({foo, u"bar"}, ctx.GetStringTypeMask());
  later.WriteProperties(projectStore);
  auto bar = projectStore->GetDynamicProperty({foo, u"bar"});
  ASSERT_NE(bar, nullptr);
  Flow::TypeRef::TypeRefContext reader;
  EXPECT_EQ(Platform::Utf16ToUtf8(reader.ToString(bar->GetExpectedType(reader, nullptr, 0), false, false, true)), "string");
  EXPECT_EQ(projectStore->GetDynamicProperty({foo, u"Bar"}), nullptr);
  An::Dynamic::DynamicPropertySet(&ctx, method.get()).WriteProperties(projectStore);
  EXPECT_EQ(projectStore->GetDynamicProperty({foo, u"bar"}), nullptr);
}


TEST(DynamicPropertiesTest, TheStoreReplacesOneSourceKeepingTheOthers) {
  PHP::Nodes::Project::Helpers::DynamicPropertySet store;
  Flow::TypeRef::TypeRefContext ctx;
  const An::Tables::DynamicPropertyKey bar{PHP::Syntax::QualifiedName::Parse(u"Foo", true), u"bar"};
  auto text = [&]() -> std::string {
    auto property = store.GetProperty(bar);
    if (!property) return "none";
    Flow::TypeRef::TypeRefContext reader;
    return Platform::Utf16ToUtf8(reader.ToString(property->GetExpectedType(reader, nullptr, 0), false, false, true));
  };
  store.ReplaceSource(u"/p/a.php", u"f", ctx, {{bar, ctx.GetIntTypeMask()}});
  store.ReplaceSource(u"/p/b.php", u"g", ctx, {{bar, ctx.GetStringTypeMask()}});
  EXPECT_EQ(text(), "int|string");
  // The file of a source compares ignoring case; its empty set takes only its own type out.
  store.ReplaceSource(u"/P/A.PHP", u"f", ctx, {});
  EXPECT_EQ(text(), "string");
  store.RemoveProperties(u"/p/b.php");
  EXPECT_EQ(text(), "none");
  // A source of a removed file that writes again is kept.
  store.ReplaceSource(u"/p/b.php", u"g", ctx, {{bar, ctx.GetIntTypeMask()}});
  EXPECT_EQ(text(), "int");
  store.ReplaceSource(u"/p/b.php", u"g", ctx, {});
  EXPECT_EQ(text(), "none");
}


}  // namespace
}  // namespace Quillon::Testing
