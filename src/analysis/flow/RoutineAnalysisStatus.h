#pragma once
// What the analysis of one routine left on the routine's syntax node: the
// version of the tables it ran against and whether a run is under way. Who
// asks a routine's result compares the version with the tables' current one,
// and answers unknown instead of waiting while a run is under way.
#include <cstdint>
#include <memory>

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
}

namespace Quillon::PHP::ControlFlow {

namespace Analysis {
class LocalsTable;
}

struct RoutineAnalysisStatus {
  // The tables' Version at the last analysis.
  int32_t TablesVersion = 0;
  bool Running = false;
  // Whether the last finished analysis took only settled answers from its
  // callees. One that took an unknown (a callee still running further up,
  // in a cycle or on another thread, or cut off by depth) or an unsettled
  // result gives an answer that depends on the order the routines were
  // analysed in: it is only read within the run that made it (Run).
  bool Final = false;
  // Whether the last finished analysis is the same whatever ran before and
  // on whatever thread: it took no answer cut short by depth, no answer of a
  // pass another thread held and no missing or stale one. A Complete result
  // that is not Final is that of a routine in a cycle of calls; every
  // routine of a cycle answers the others unknown, so it too is the same
  // whichever of them was asked first.
  bool Complete = false;
  // For a Complete result that is not Final: the routine whose pass the
  // cycle went back to. While that pass is open on a reader's thread, the
  // reader is in the cycle too.
  const Syntax::Ast::LangElement* CycleRoot = nullptr;
  // The run (RoutineAnalysis::CurrentRun) of the last finished analysis.
  uint64_t Run = 0;
  // While Running: the thread that holds the run (a token of its own).
  uintptr_t Holder = 0;

  // Not there before the first analysis.
  static bool TryGet(const Syntax::Ast::LangElement& routine, RoutineAnalysisStatus& status);
  // How many times this thread found a routine unsettled: a status read
  // while a run was under way, a result asked before there was one, or an
  // analysis refused for depth. What a walk
  // read from such a routine may read otherwise later.
  static uint64_t UnsettledReads();
  static void NoteUnsettledRead();
  static void Set(Syntax::Ast::LangElement& routine, RoutineAnalysisStatus status);
  // The routine's result, kept on its node by the analysis; null when none.
  static std::shared_ptr<const Analysis::LocalsTable> GetResult(const Syntax::Ast::LangElement& routine);
  static void SetResult(Syntax::Ast::LangElement& routine, std::shared_ptr<const Analysis::LocalsTable> result);
};

}  // namespace Quillon::PHP::ControlFlow

namespace Quillon::PHP::ControlFlow {

// The no-return flags the analysis stores on a routine's declaration: 2 may
// end by throwing, 4 calls exit or die, 8 never returns, 16 never returns
// but may be overridden. An analysis clears them as it starts and adds its
// bits atomically as it goes: they are those of the last analysis, not of
// every analysis since the routine was declared (a callee edited to return
// again makes its callers return again).
struct NoReturnsFlagsProperty {
  uint8_t Flags = 0;
  static bool TryGet(const Syntax::Ast::LangElement& declaration, uint8_t& flags);
  static void Add(Syntax::Ast::LangElement& declaration, uint8_t flags);
  // With the node's property lock held.
  static void ClearLocked(Syntax::Ast::LangElement& declaration);
};

}  // namespace Quillon::PHP::ControlFlow
