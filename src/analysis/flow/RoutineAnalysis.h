#pragma once
// The analysis of one routine as the project drives it: the variables table,
// the initial state, the graph and the table-aware visitor, run in a first
// pass and, when the first pass asks for one, a second. What it finds (the
// variables table with the routine-wide types and the result type) is left on
// the routine's node together with the status: the tables' version of the
// last finished pass and whether a run is under way, so that another thread
// (or a nested request) gives up at once instead of waiting.
//
// An observer can take part in each pass, which is how the order in which a
// project runs its routines is watched.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/IRoutine.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "model/contracts/Tables.h"
#include "platform/Cancellation.h"

namespace Quillon::PHP::ControlFlow {
struct RoutineAnalysisStatus;
}

namespace Quillon::PHP::ControlFlow::Graph {
class ControlFlowGraph;
}

namespace Quillon::PHP::ControlFlow::Analysis {

class LocalsTable;
class LocalsState;

using ErrorList = std::vector<std::shared_ptr<Errors::CommonError>>;

// Receives a routine's diagnostics once they are final.
class IErrorsHandler {
 public:
  virtual ~IErrorsHandler() = default;
  virtual void HandleErrors(const IRoutine& routine, ErrorList errors) = 0;
};

// Takes part in the passes of every routine analysis of the process.
class IRoutineAnalysisObserver {
 public:
  virtual ~IRoutineAnalysisObserver() = default;
  // May ask for a second pass and add diagnostics of the first; the context
  // is the one the analysis runs in (the routine is in its visited set).
  virtual void FirstPass(const IRoutine& routine, int32_t settings, PHP::Nodes::AnalysisContext& context, bool& needsSecondPass,
                         ErrorList& diagnostics) = 0;
  virtual void SecondPass(const IRoutine& routine, ErrorList& diagnostics) = 0;
};

class RoutineAnalysis {
 public:
  // Types of a routine's table that switch it to shallow analysis when
  // enough of them are array shapes.
  static constexpr int32_t ShallowTypesCount = 62;

  // Use State::CreateAnalysis.
  RoutineAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables, IErrorsHandler* errors,
                  int32_t settings, const PHP::Nodes::Tables::ITables* wellKnownTables,
                  Visitors::LambdaFunctionExprHandler lambdaHandler = {}, uint8_t contextFlags = 0);
  // An analysis dropped while it holds the routine (a second pass pending)
  // frees it, so the routine is not locked out for good.
  ~RoutineAnalysis();
  RoutineAnalysis(const RoutineAnalysis&) = delete;
  RoutineAnalysis& operator=(const RoutineAnalysis&) = delete;

  const IRoutine& Routine() const { return *routine_; }
  const std::shared_ptr<const IRoutine>& SharedRoutine() const { return routine_; }
  // Whether the pass under way (or the last) took an unsettled answer, or
  // the analysis was marked raced, or the routine is in a cycle of calls.
  bool Unsettled() const { return unsettled_ || raced_ || cyclic_; }
  // Whether what it found may differ in another order or schedule (an
  // answer cut short, raced or missing); a routine of a cycle is not.
  bool Incomplete() const { return unsettled_ || raced_; }
  // Its passes read what passes running on other threads meanwhile leave
  // behind (a sibling method's first pass skipped because another thread
  // held it): whatever its second pass walks, its result is not Final.
  void MarkRaced() { raced_ = true; }
  int32_t Settings() const { return settings_; }
  const std::shared_ptr<LocalsTable>& Table() const { return table_; }
  const LocalsState& InitialState() const { return *initial_; }
  Visitors::TablesAnalysisVisitor& Visitor() const { return *visitor_; }
  Graph::ControlFlowGraph& Graph() const { return *graph_; }

  // The first pass: false when another run of the routine is under way, it
  // is already being analysed up the chain, its result is current for the
  // tables' version (unless forced) or it has nothing to analyse. The
  // routine stays marked running while a second pass is pending.
  // parentState and expected (a type of the parent's context) are the
  // enclosing routine's when the routine is a closure.
  static bool AnalyseRoutine(RoutineAnalysis& analysis, bool force, bool& needsSecondPass, PHP::Nodes::AnalysisContext& context,
                             const LocalsState* parentState = nullptr, TypeRefMask expected = 0);
  // The checking pass; ends the run and hands the diagnostics on. Run
  // inside a caller's analysis, it takes the caller's context, whose
  // routines in progress count towards the depth of the callees it asks.
  static void Analyse2ndPass(RoutineAnalysis& analysis, PHP::Nodes::AnalysisContext* context = nullptr);
  // True (with the analysis replaced by a shallow one) when the routine's type
  // table filled up with array shapes; the caller runs AnalyseRoutine again.
  static bool SuggestShallowAnalysis(std::shared_ptr<RoutineAnalysis>& analysis);
  // Drops the routine's status so that its next analysis runs whatever the version.
  static void RemoveAnalysisStatus(const IRoutine& routine);
  // Returns once no pass of the routine is under way; OperationCanceledException
  // when cancelled first. A pass of this thread's own chain is not waited for.
  static void WaitWhileRunning(const IRoutine& routine, const Platform::CancellationToken& cancellation);
  // True while a pass of some routine runs on this thread: such a reader must
  // not wait for another thread's pass, which may be waiting for this one.
  static bool RunsOnThisThread();

  // Runs: the analyses a thread makes from one outside request (a routine
  // asked for with its callees, a file's pass) share a run number. A result
  // that is not Final is read only within its own run: there the order of
  // the walk is fixed by the request, elsewhere it is not. Outside any run
  // a thread's number stays that of its last run, so a reader that asked for
  // an analysis reads what it made.
  struct RunScope {
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
  };
  static uint64_t CurrentRun();
  // Outside any run: makes the next reads ask for new analyses of the
  // results that are not Final.
  static void StartNewRun();
  // As StartNewRun, inside a run too: a request that starts over (after the
  // routines it found too deep down were analysed on their own, or after
  // the passes of other threads it met ended) reads nothing that its first
  // attempt left incomplete.
  static void RestartRun();
  // Whether a finished status may be read here as the routine's result:
  // Final, or made by this thread's current run.
  static bool IsSettledHere(const RoutineAnalysisStatus& status);
  // A callee of the pass running on this thread answered with less than a
  // settled result: the pass's result will not be Final. The routine's own
  // recursive calls do not count (they answer the same whatever the order).
  static void NoteUnsettledAnswer(const Syntax::Ast::LangElement* callee);
  // A callee whose pass is open on this thread (further up the chain) was
  // asked: the passes from that one up to the innermost form a cycle of
  // calls. The routine's own recursive calls do not count. A callee open
  // but not found on this thread's passes counts as an unsettled answer.
  static void NoteOpenCallee(const Syntax::Ast::LangElement* callee);
  // A callee was read whose Complete result is one of a cycle (status):
  // while the cycle's root pass is open on this thread, the innermost pass
  // belongs to that cycle.
  static void NoteCycleMember(const RoutineAnalysisStatus& status);
  // As above for a callee found running; counts a callee running on
  // another thread (see RacedAnswers).
  static void NoteRunningCallee(const Syntax::Ast::LangElement& callee);
  // How many answers on this thread were unknown because another thread's
  // pass held the callee; a reader outside any analysis that sees it grow
  // over its request asks again once that pass is over.
  static uint64_t RacedAnswers();
  // True when the status (of routine) is of a pass that another thread
  // holds; counted as a raced answer (a pass skipped for it reads what that
  // pass leaves) and kept for the RacedPasses collecting on this thread.
  static bool NoteIfHeldElsewhere(const Syntax::Ast::LangElement& routine, const RoutineAnalysisStatus& status);

  // While one lives, the routines this thread's analyses found held by
  // another thread's pass are kept (by address only; nothing is read
  // through them), so a reader outside any analysis can wait for those
  // passes to end before it asks again. Never wait inside an analysis.
  class RacedPasses {
   public:
    RacedPasses();
    ~RacedPasses();
    RacedPasses(const RacedPasses&) = delete;
    RacedPasses& operator=(const RacedPasses&) = delete;
    bool Any() const { return !routines_.empty(); }
    // Returns once none of them runs (at once when none was met), and
    // forgets them; OperationCanceledException when cancelled first.
    void Wait(const Platform::CancellationToken& cancellation);

   private:
    friend class RoutineAnalysis;
    std::vector<const Syntax::Ast::LangElement*> routines_;
    RacedPasses* outer_;
  };

  // The process-wide observer, or null (tests).
  static void SetObserver(IRoutineAnalysisObserver* observer);

 private:
  void Build(Visitors::LambdaFunctionExprHandler lambdaHandler);
  void Finish(ErrorList diagnostics, bool recordVersion);
  // Frees the running flag this analysis holds.
  void Release(bool recordVersion);
  // Takes the pass off this thread's stack; whether it was in a cycle is
  // settled here, while the passes below it are still open.
  void EndPass();
  void BeginPass();

  std::shared_ptr<const IRoutine> routine_;
  const PHP::Nodes::Tables::ITables* tables_;
  IErrorsHandler* errors_;
  int32_t settings_;
  const PHP::Nodes::Tables::ITables* wellKnownTables_;
  std::shared_ptr<LocalsTable> table_;
  std::unique_ptr<LocalsState> initial_;
  std::shared_ptr<Graph::ControlFlowGraph> graph_;
  std::unique_ptr<Visitors::TablesAnalysisVisitor> visitor_;
  uint8_t contextFlags_ = 0;
  // Whether this analysis holds the routine's running flag.
  bool holdsRoutine_ = false;
  // Whether the pass under way took an unsettled answer.
  bool unsettled_ = false;
  // The position of the pass on this thread's stack of passes while it runs,
  // and the lowest position of an open pass its answers went back to (none:
  // npos); at or below its own, it is in a cycle of calls.
  size_t index_ = 0;
  size_t low_ = static_cast<size_t>(-1);
  // Whether a pass of this analysis was found in a cycle (a second pass
  // does not undo it), and the pass the cycle went back to.
  bool cyclic_ = false;
  const Syntax::Ast::LangElement* cycleRoot_ = nullptr;
  // Set by MarkRaced; never cleared, a second pass does not undo it.
  bool raced_ = false;
  // The version the running first pass saw; recorded only once the run ends well.
  int32_t version_ = 0;
  ErrorList firstPass_;
};

struct State {
  // A new analysis of the routine against the tables; null tables are an
  // argument-null error ("tables").
  // Without a handler the closures the analysis meets go to a new LambdaHelper.
  static std::shared_ptr<RoutineAnalysis> CreateAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                                         IErrorsHandler* errors, int32_t settings,
                                                         const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr,
                                                         Visitors::LambdaFunctionExprHandler lambdaHandler = {}, uint8_t contextFlags = 0);
  // Sets the initial types the routine's context gives its variables:
  // globals take the type their sources give by themselves (no analysis is
  // started from here: that would analyse other files' code in the middle of
  // a file's ordered pass, and make the answer depend on what ran first); a
  // closure's captured variables take the enclosing state's types (marking
  // them used there); one never assigned there is mixed in global code and
  // void in a function; without the enclosing state they are mixed. With an
  // expected callable type (of the parent's context) a closure's untyped
  // parameters and $this take that callable's types; a parameter so typed
  // keeps an InferredTypeValue.
  static void InitVariables(const IRoutine& routine, LocalsTable& table, LocalsState& state, const PHP::Nodes::Tables::ITables* tables,
                            const LocalsState* parentState = nullptr, TypeRefMask expected = 0);
  // The type a closure parameter got from an expected callable type.
  struct InferredTypeValue {
    std::shared_ptr<TypeRefContext> Ctx;
    TypeRefMask Mask;
  };
  // False with null and 0 when the node is null or has none.
  static bool HasInferredType(const Syntax::Ast::LangElement* node, std::shared_ptr<TypeRefContext>& ctx, TypeRefMask& mask);
  // The state completion shows at a position of the routine: the join of the
  // states of every visit of the statement there, or, where the analysis
  // never comes, every variable with its routine-wide type. expr (may be
  // null, may lie outside the body) is typed in that state. placement goes
  // to the statement callback (1 before the statement that ends after the
  // position, 0 after one that holds it). The table is left on the routine's node.
  // A first or second pass of the routine under way on another thread is
  // waited for (cancellably), so what the state and the stored table hold
  // comes from one analysis at a time.
  static std::unique_ptr<LocalsState> AnalyseStateAt(Syntax::Ast::Expression* expr, int32_t position, std::shared_ptr<const IRoutine> routine,
                                                     const PHP::Nodes::Tables::ITables* tables, int32_t placement,
                                                     Visitors::LambdaFunctionExprHandler lambdaHandler = {},
                                                     const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr,
                                                     const Platform::CancellationToken& cancellation = Platform::CancellationToken::None());
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
