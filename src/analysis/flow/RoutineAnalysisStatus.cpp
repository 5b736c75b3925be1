#include "analysis/flow/RoutineAnalysisStatus.h"

#include <mutex>

#include "analysis/flow/LocalsTable.h"
#include "syntax/AstNode.h"
#include "syntax/PropertyCollection.h"

namespace Quillon::PHP::ControlFlow {

namespace {
// The result as a property of its own type, so it is found by its key.
struct RoutineResult {
  std::shared_ptr<const Analysis::LocalsTable> Table;
};
}  // namespace

namespace {
thread_local uint64_t unsettledReads = 0;
}

bool RoutineAnalysisStatus::TryGet(const Syntax::Ast::LangElement& routine, RoutineAnalysisStatus& status) {
  if (!routine.TryGetProperty(status)) return false;
  if (status.Running) ++unsettledReads;
  return true;
}

uint64_t RoutineAnalysisStatus::UnsettledReads() { return unsettledReads; }

void RoutineAnalysisStatus::NoteUnsettledRead() { ++unsettledReads; }

void RoutineAnalysisStatus::Set(Syntax::Ast::LangElement& routine, RoutineAnalysisStatus status) {
  routine.SetProperty(status);
}

std::shared_ptr<const Analysis::LocalsTable> RoutineAnalysisStatus::GetResult(const Syntax::Ast::LangElement& routine) {
  // The bag's locked read, with the table taken straight into the answer:
  // one count taken under the node's lock, nothing copied or released after.
  std::shared_ptr<const Analysis::LocalsTable> table;
  const Syntax::PropertyCollection& bag = routine.PropertiesNoLock();
  if (!bag.IsEmpty()) {
    std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(&routine)));
    if (const Syntax::PropertyValue* stored = bag.Find(typeid(RoutineResult)))
      table = stored->As<RoutineResult>().Table;
  }
  if (!table) ++unsettledReads;
  return table;
}

void RoutineAnalysisStatus::SetResult(Syntax::Ast::LangElement& routine, std::shared_ptr<const Analysis::LocalsTable> result) {
  routine.SetProperty(RoutineResult{std::move(result)});
}

}  // namespace Quillon::PHP::ControlFlow

namespace Quillon::PHP::ControlFlow {

bool NoReturnsFlagsProperty::TryGet(const Syntax::Ast::LangElement& declaration, uint8_t& flags) {
  NoReturnsFlagsProperty property;
  if (!declaration.TryGetProperty(property)) return false;
  flags = property.Flags;
  return true;
}

void NoReturnsFlagsProperty::Add(Syntax::Ast::LangElement& declaration, uint8_t flags) {
  // Read, or and write under the node's lock: two analyses adding different
  // bits at once must not lose either.
  std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(&declaration)));
  NoReturnsFlagsProperty property;
  declaration.TryGetProperty(property);
  property.Flags = static_cast<uint8_t>(property.Flags | flags);
  declaration.SetProperty(property);
}

void NoReturnsFlagsProperty::ClearLocked(Syntax::Ast::LangElement& declaration) {
  NoReturnsFlagsProperty property;
  if (declaration.TryGetProperty(property) && property.Flags != 0) declaration.SetProperty(NoReturnsFlagsProperty{});
}

}  // namespace Quillon::PHP::ControlFlow
