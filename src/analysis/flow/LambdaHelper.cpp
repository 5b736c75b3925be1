#include "analysis/flow/LambdaHelper.h"

#include <algorithm>

#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

using namespace Syntax::Ast;

LambdaHelper::LambdaHelper(Key, const PHP::Nodes::Tables::ITables* tables, const PHP::Nodes::Tables::ITables* wellKnownTables)
    : tables_(tables), wellKnownTables_(wellKnownTables) {}

std::shared_ptr<LambdaHelper> LambdaHelper::Create(const PHP::Nodes::Tables::ITables* tables,
                                                   const PHP::Nodes::Tables::ITables* wellKnownTables) {
  // Every analysis without a handler of its own makes one: helper and count in one block.
  return std::make_shared<LambdaHelper>(Key{}, tables, wellKnownTables);
}

void LambdaHelper::OnHandleLambdaExpr(LambdaEvent subscriber) {
  // A helper is made for every analysis and seldom subscribed to: it has no
  // list until the first subscriber.
  std::shared_ptr<const Subscribers> current = subscribers_.load();
  for (;;) {
    auto next = current ? std::make_shared<Subscribers>(*current) : std::make_shared<Subscribers>();
    next->push_back(subscriber);
    if (subscribers_.compare_exchange_weak(current, std::shared_ptr<const Subscribers>(std::move(next)))) return;
  }
}

Visitors::LambdaFunctionExprHandler LambdaHelper::Handler() {
  std::shared_ptr<LambdaHelper> self = shared_from_this();
  return [self](TypeRefContext& ctx, TypeRefMask expected, Visitors::RecursionSet* recursion, uint8_t contextFlags, const IRoutine& parent,
                const LocalsState& parentState, LambdaFunctionExpr& closure) {
    return self->HandleLambdaExpr(ctx, expected, recursion, contextFlags, parent, parentState, closure);
  };
}

TypeRefMask LambdaHelper::HandleLambdaExpr(TypeRefContext& ctx, TypeRefMask expected, Visitors::RecursionSet* recursion,
                                           uint8_t contextFlags, const IRoutine& parent, const LocalsState& parentState,
                                           LambdaFunctionExpr& closure) {
  if (std::shared_ptr<const Subscribers> subscribers = subscribers_.load())
    for (const LambdaEvent& subscriber : *subscribers) subscriber(*this, parentState.Common().Locals().TypeCtx(), closure, expected);
  const auto* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&parent);
  // The parent reads what the body assigns to variables it shares by
  // reference, so such a body is analysed even when its result is written.
  const bool sharesVariables = std::any_of(closure.UseParams().begin(), closure.UseParams().end(),
                                           [](const FormalParam* use) { return use != nullptr && use->PassedByRef(); });
  if (closure.ReturnType() != nullptr && !sharesVariables)
    return ctx.GetTypeMask(closure.ReturnType(), types, nullptr).WithIncludesSubclasses(true);
  // The routine object borrows the parent: both live for this call.
  std::shared_ptr<IRoutine> borrowed(std::shared_ptr<IRoutine>(), const_cast<IRoutine*>(&parent));
  std::shared_ptr<LambdaRoutine> routine = RoutineFactory::CreateRoutine(closure, std::move(borrowed));
  std::shared_ptr<const LocalsTable> table;
  if (sharesVariables) table = GetOrAnalyseLocals(routine, &parentState, expected, recursion, contextFlags);
  if (closure.ReturnType() != nullptr) return ctx.GetTypeMask(closure.ReturnType(), types, nullptr).WithIncludesSubclasses(true);
  if (auto doc = PHPDocBlockHelper::GetDocComment(closure))
    if (auto* tag = DocComments::DocCommentExtensions::GetReturn(doc.get()); tag && !DocComments::ViewOf(tag->TypeName()).empty())
      return TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(ctx, DocComments::ViewOf(tag->TypeName()), &routine->NamingCtx(),
                                                              routine.get());
  if (!table) table = GetOrAnalyseLocals(routine, &parentState, expected, recursion, contextFlags);
  if (!table) return TypeRefMask::AnyType();
  return ctx.AddToContext(table->TypeCtx(), table->ResultType(), 0);
}

std::shared_ptr<const LocalsTable> LambdaHelper::GetOrAnalyseLocals(const std::shared_ptr<const IRoutine>& routine,
                                                                    const LocalsState* parentState, TypeRefMask expected,
                                                                    Visitors::RecursionSet* recursion, uint8_t contextFlags) {
  LangElement* element = routine ? routine->Element() : nullptr;
  if (element == nullptr) return nullptr;
  if (auto stored = RoutineAnalysisStatus::GetResult(*element)) return stored;
  auto analysis = State::CreateAnalysis(routine, tables_, nullptr, 0, wellKnownTables_, Handler(), contextFlags);
  PHP::Nodes::AnalysisContext context;
  if (recursion != nullptr) context.AnalysingRoutines() = *recursion;
  bool needsSecondPass = false;
  if (!RoutineAnalysis::AnalyseRoutine(*analysis, false, needsSecondPass, context, parentState, expected)) {
    // Being analysed on another thread (the state at a caret, say): its
    // table, once there, is the same analysis' answer.
    if (context.AnalysingRoutines().contains(element)) return nullptr;
    RoutineAnalysis::WaitWhileRunning(*routine, Platform::CancellationToken::None());
    return RoutineAnalysisStatus::GetResult(*element);
  }
  if (needsSecondPass) RoutineAnalysis::Analyse2ndPass(*analysis);
  return analysis->Table();
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
