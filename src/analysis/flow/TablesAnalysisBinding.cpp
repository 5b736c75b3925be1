// The table-aware visitor's handling of a call whose callee is known: the
// arguments bind to the parameters by position, by name, spread and by
// reference; closures come last so that the templates the other arguments
// bind are known when their expected types are computed; the result is the
// callee's return type at this call site, and the callee's post-call
// assertions narrow the caller's variables.
#include <algorithm>
#include <bit>
#include <limits>
#include <span>

#include "analysis/errors/Err.h"
#include "analysis/flow/AstUtils.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/TablesAnalysisMemo.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/MergedFunctionHelper.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/ast/FunctionNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/contracts/Frameworks.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"
#include "platform/ForceInline.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using Helpers::AstUtils;

using namespace Syntax::Ast;
using TypeRef::TypeRefContextExtensions;

namespace {

constexpr uint64_t AllBound = ~uint64_t(0);

uint64_t Bit(int32_t index) { return static_cast<uint32_t>(index) < 64 ? uint64_t(1) << index : 0; }

// Told by the operation, which every argument has at hand, rather than by a cast.
bool IsClosure(const Expression* e) {
  const Operations operation = e->Operation();
  return operation == Operations::Closure || operation == Operations::ArrowFunc;
}

bool IsGlobalConstantNamed(const Expression* e, std::u16string_view name) {
  auto* use = FastCast<const GlobalConstUse>(e);
  return use && use->ResolvedQualifiedName().Name().Equals(name);
}

bool IsGlobalFunctionNamed(const Syntax::QualifiedName& name, std::u16string_view simple) {
  return name.Namespaces().empty() && name.Name().Equals(simple);
}

// The callee's expected type at `index`, asked of it, and kept in `facts`
// when the callee reads it from the context alone.
[[gnu::noinline]] TypeRefMask AskExpectedParamType(TablesAnalysisMemo::CalleeFacts& facts, TypeRef::TypeRefContext& context,
                                                   const TypeRef::FunctionCallContext& call, int32_t index) {
  const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& callee = call.Function();
  const TypeRefMask mask = callee->GetExpectedParamType(context, index, &call);
  if (index >= TablesAnalysisMemo::CalleeFacts::InlineExpected) return mask;
  const uint8_t bit = static_cast<uint8_t>(1u << index);
  if ((facts.ExpectedAsked & bit) != 0) return mask;
  bool contextOnly = false;
  if (auto* node = FastCast<const PHP::Nodes::Ast::BaseFunctionNode>(callee.get()))
    contextOnly = node->ExpectedParamTypeReadsContextOnly(index);
  else if (auto* library = FastCast<const PHP::Nodes::Library::LibraryFunctionNodeBase>(callee.get()))
    contextOnly = library->ExpectedParamTypeReadsContextOnly(index);
  facts.ExpectedAsked |= bit;
  if (contextOnly) {
    facts.ExpectedKept |= bit;
    facts.Expected[index] = mask;
  }
  return mask;
}

// The callee's expected type at `index` for this call: asked once per callee
// and position when the callee reads it from the context alone. The kept
// answer, asked for nearly every argument, is read in place.
QUILLON_FORCE_INLINE inline TypeRefMask ExpectedParamType(TablesAnalysisMemo::CalleeFacts& facts, TypeRef::TypeRefContext& context,
                                                          const TypeRef::FunctionCallContext& call, int32_t index) {
  if (index < TablesAnalysisMemo::CalleeFacts::InlineExpected && (facts.ExpectedKept & (1u << index)) != 0)
    return facts.Expected[index];
  return AskExpectedParamType(facts, context, call, index);
}

// Whether the callee takes the parameter at `index` by reference: asked of it
// once per position.
QUILLON_FORCE_INLINE inline bool IsParamByRef(TablesAnalysisMemo::CalleeFacts& facts, const PHP::Nodes::Tables::ITableFunction& callee,
                                              int32_t index) {
  if (index >= 64) return callee.IsParamByRef(index);
  const uint64_t bit = uint64_t(1) << index;
  if ((facts.ByRefAsked & bit) == 0) {
    facts.ByRefAsked |= bit;
    if (callee.IsParamByRef(index)) facts.ByRef |= bit;
  }
  return (facts.ByRef & bit) != 0;
}

// How many parameters the callee takes: asked of it once.
inline int32_t ParamsCount(TablesAnalysisMemo::CalleeFacts& facts, const PHP::Nodes::Tables::ITableFunction& callee) {
  if (facts.Params != TablesAnalysisMemo::CalleeFacts::ParamsUnknown) return facts.Params;
  const int32_t count = callee.ParamsCount();
  if (count > std::numeric_limits<int16_t>::min() && count <= std::numeric_limits<int16_t>::max())
    facts.Params = static_cast<int16_t>(count);
  return count;
}

}  // namespace

void TablesAnalysisVisitor::VisitActualParam(const ActualParam& x) {
  ExpressionAnalysisVisitor::VisitActualParam(x);
  if (x.IsUnpacked() && x.GetExpression() != nullptr) CheckArgumentUnpack(x.GetExpression());
}

TypeRef::FunctionCallContext TablesAnalysisVisitor::CreateCallContext(const CallTarget& callee, const CallSignature& signature) {
  return FunctionCallContext(FunctionCallContext::Borrow{}, sharedTables_, environment_, callee.Member, &TypeCtx(),
                             &signature.Parameters, callee.Context, callee.DeclaringNode);
}

TypeRef::FunctionCallContext TablesAnalysisVisitor::CreateCallContext(CallTarget&& callee, const CallSignature& signature) {
  return FunctionCallContext(sharedTables_, environment_, std::move(callee.Member), &TypeCtx(), &signature.Parameters,
                             callee.Context, callee.DeclaringNode);
}

bool TablesAnalysisVisitor::TakesByRef(const FunctionCallContext& call, const Syntax::QualifiedName& name, int32_t index) {
  if (IsGlobalFunctionNamed(name, u"extract")) {
    // extract() imports by reference only when asked to.
    auto arguments = call.ArgumentList();
    return index == 0 && arguments.size() >= 2 && IsGlobalConstantNamed(arguments[1].GetExpression(), u"EXTR_REFS");
  }
  return !IsGlobalFunctionNamed(name, u"array_multisort");
}

void TablesAnalysisVisitor::HandleCallSignature(Helpers::ICommonErrorSink& sink, FunctionCallContext& call,
                                                const Syntax::QualifiedNameRef& name) {
  // The arguments read from the call's own list: asked at every call, the
  // call context's accessors would each take a call for it.
  const TypeRef::Arguments* list = call.ArgumentsRef();
  const std::span<const ActualParam> arguments = list != nullptr ? list->Span() : std::span<const ActualParam>();
  // f(...) binds nothing.
  if (arguments.size() == 1 && arguments[0].GetFlags() == ActualParam::IsCallableConvert) return;
  // Nested calls among the arguments bind with their own sinks.
  struct SinkScope {
    TablesAnalysisVisitor& Visitor;
    Helpers::ICommonErrorSink* Saved;
    ~SinkScope() { Visitor.SetCallSink(Saved); }
  } scope{*this, CallSink()};
  SetCallSink(&sink);
  const ITableFunction& callee = *call.Function();
  // Stays where it is while the arguments' own calls add theirs.
  TablesAnalysisMemo::CalleeFacts& facts = Memo().Callees.Get(call.Function());
  // Which of the positions the arguments stand at the callee takes by
  // reference, asked at once for them all where this visitor has not asked yet.
  if (const size_t asked = std::min<size_t>(arguments.size(), 64); asked != 0) {
    const uint64_t positions = asked == 64 ? AllBound : (uint64_t(1) << asked) - 1;
    if ((facts.ByRefAsked & positions) != positions) {
      facts.ByRef |= callee.ParamsByRefMask(static_cast<int32_t>(asked)) & positions;
      facts.ByRefAsked |= positions;
    }
  }
  // Asked only where an error may be reported (named and spread arguments).
  auto reporting = [&] { return IsDiagnosticsMode() && sink.IsEnabled(); };
  uint64_t bound = 0;
  bool named = false;
  bool unknownName = false;
  // The closures' positions, visited after the other arguments: a bit each
  // (positions past 64 in a list of their own).
  uint64_t closures = 0;
  std::vector<size_t> laterClosures;
  // All bound stays all bound.
  auto markBound = [&](int32_t index) { bound |= Bit(index); };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const ActualParam& argument = arguments[i];
    Expression* e = argument.GetExpression();
    if (e == nullptr) continue;
    int32_t index = static_cast<int32_t>(i);
    if (auto argumentName = argument.Name()) {
      int32_t parameter = -1;
      if (callee.TryGetParamByName(argumentName->Name().Value(), parameter)) {
        index = parameter;
        if (bound != AllBound && (bound & Bit(parameter)) != 0 && reporting())
          sink.Add(std::make_shared<Errors::CommonError>(argument.Span(), Errors::Err::NamedParamOverwrites(),
                                                         std::vector<Errors::MessageArgument>{std::u16string(argumentName->Name().Value())}));
      } else if (const int32_t count = ParamsCount(facts, callee); count > 0 && callee.IsParamVariadic(count - 1)) {
        index = count - 1;
      } else {
        index = -1;
        CheckUnknownNamedParam(argument);
        unknownName = true;
      }
      named = true;
    } else if (named && !argument.IsUnpacked() && reporting()) {
      sink.Add(std::make_shared<Errors::CommonError>(argument.Span(), Errors::Err::PositionalParamAfterNamed()));
    }

    // The callee's own answer first: most parameters take a value, and only a
    // reference one needs the rules that may yet refuse it.
    if (index >= 0 && !argument.IsUnpacked() && IsParamByRef(facts, callee, index) && TakesByRef(call, name.QualifiedName, index)) {
      VisitWithAccess(e, Access::ReadByRef());
      if (AstUtils::PlainVariable(e) != nullptr) HandleParamByRef(ExpectedParamType(facts, TypeCtx(), call, index), e);
      markBound(index);
    } else if (!IsClosure(e) || argument.IsUnpacked()) {
      VisitElement(e);
      if (argument.IsUnpacked()) {
        // Named items of a spread array bind their parameters; unknown keys may bind any.
        uint64_t spreadBound = 0;
        bool any = false;
        const TypeRefMask mask = e->TypeMask();
        for (const auto& type : TypeCtx().GetTypes(TypeCtx().GetArraysFromMask(mask) | (TypeCtx().GetObjectsFromMask(mask) &
                                                                                          TypeCtx().IsPrimitiveMask()))) {
          const auto* items = type->ArrayItems();
          if (items == nullptr) continue;
          for (const auto& item : *items) {
            int32_t parameter = -1;
            if (item.Key.empty() || !callee.TryGetParamByName(item.Key, parameter)) continue;
            if ((spreadBound & Bit(parameter)) != 0) continue;
            spreadBound |= Bit(parameter);
            any = true;
            if (bound != AllBound && (bound & Bit(parameter)) != 0 && reporting())
              sink.Add(std::make_shared<Errors::CommonError>(argument.Span(), Errors::Err::NamedParamOverwrites(),
                                                             std::vector<Errors::MessageArgument>{item.Key}));
            markBound(parameter);
          }
        }
        if (!any) bound = AllBound;
        CheckArgumentUnpack(e);
      } else if (index >= 0) {
        const TypeRefMask expected = ExpectedParamType(facts, TypeCtx(), call, index);
        HandleParamByValue(call, index, expected, e);
        markBound(index);
        CheckParameterUseInternal(call, name, index, expected, e, e->TypeMask(), Text::Span::Invalid());
      }
    } else {
      markBound(index);
      if (i < 64)
        closures |= uint64_t(1) << i;
      else
        laterClosures.push_back(i);
    }
  }

  auto bindClosure = [&](size_t i) {
    const ActualParam& argument = arguments[i];
    auto* closure = static_cast<LambdaFunctionExpr*>(argument.GetExpression());
    int32_t index = static_cast<int32_t>(i);
    int32_t parameter = -1;
    if (auto argumentName = argument.Name(); argumentName && callee.TryGetParamByName(argumentName->Name().Value(), parameter))
      index = parameter;
    const TypeRefMask expected = ExtensionExpectedLambdaType(*closure, call, index, ExpectedParamType(facts, TypeCtx(), call, index));
    VisitLambdaFunctionExpr(*closure, expected);
    HandleParamByValue(call, index, expected, closure);
    CheckParameterUseInternal(call, name, index, expected, closure, closure->TypeMask(), Text::Span::Invalid());
  };
  for (; closures != 0; closures &= closures - 1) bindClosure(static_cast<size_t>(std::countr_zero(closures)));
  for (size_t i : laterClosures) bindClosure(i);

  if (unknownName) return;
  if (facts.Required == TablesAnalysisMemo::CalleeFacts::RequiredUnknown) facts.Required = std::max(callee.RequiredParamsCount(), 0);
  // The required positions (the first 64 at most) that no argument bound.
  const int32_t required = std::min(facts.Required, 64);
  const uint64_t missing = ~bound & (required == 64 ? AllBound : (uint64_t(1) << required) - 1);
  if (missing != 0)
    CheckMissingMandatoryParam(callee, name, missing);
  else
    CheckTooManyArgs(call, name, ParamsCount(facts, callee));
}

void TablesAnalysisVisitor::HandleParamByValue(FunctionCallContext& call, int32_t, TypeRefMask expected, Expression* argument) {
  if (expected.IsAnyType() || argument == nullptr) return;
  // Only the template bindings the match records matter here.
  TypeRef::TypeRefHelpers::IsAssignableFrom(TypeCtx(), expected, argument->TypeMask(), argument, &ClassGraph(), call.Bindings());
}

void TablesAnalysisVisitor::HandleParamByRef(TypeRefMask expected, Expression* argument) {
  DirectVarUse* variable = AstUtils::PlainVariable(argument);
  if (variable == nullptr) return;
  LocalsState& state = State();
  const int32_t index = state.Common().IndexOf(variable->VarName());
  if (index < 0) return;
  const TypeRefMask current =
      index < static_cast<int32_t>(state.VarTypes().size()) ? state.VarTypes()[static_cast<size_t>(index)] : TypeRefMask::AnyType();
  TypeRefMask result;
  if (expected.IsAnyType()) {
    // An untyped reference parameter may store anything, so what the variable
    // held before stays possible beside the unknown (an array filled by the
    // call keeps its array type and its items are not void).
    result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), current, TypeRefMask::AnyType());
  } else if (expected.IsVoid()) {
    return;
  } else if (!current.IsVoid() && !current.IsAnyType()) {
    const TypeRefMask element = TypeCtx().GetElementType(current, 0, nullptr);
    result = TypeCtx().IsArray(expected) && !element.IsVoid() && !element.IsAnyType() ? TypeCtx().GetArraysFromMask(current)
                                                                                       : current | expected;
  } else {
    result = expected;
  }
  // Writing the variable also drops the value the state knew for it.
  state.SetVarInternal(index, result);
}

TypeRefMask TablesAnalysisVisitor::GetReturnType(FunctionCallContext& call) {
  PHP::Nodes::AnalysisContext analysis;
  // Bit 2 comes back when a routine the call depends on could not be analysed now.
  analysis.analysisFlags = (contextFlags_ & ~uint64_t(3)) | (SecondPass() ? 1u : 0u);
  // The routines in progress travel with the request and come back after it,
  // in a set this visitor keeps for its requests.
  std::unique_ptr<RecursionSet>& spare = Memo().SpareRecursion;
  RecursionSet* chain = recursion_ != nullptr ? recursion_ : callers_;
  if (chain != nullptr) {
    if (!spare) spare = std::make_unique<RecursionSet>();
    *spare = std::move(*chain);
    analysis.analysingRoutines = std::move(spare);
  }
  TypeRefMask result = call.Function()->GetReturnType(TypeCtx(), &call, analysis);
  if (chain != nullptr && analysis.analysingRoutines) {
    *chain = std::move(*analysis.analysingRoutines);
    spare = std::move(analysis.analysingRoutines);
  }
  if ((analysis.analysisFlags & 2) != 0) RequireSecondPassWalk();
  if (TypeCtx().IsTypeArgument(result)) {
    const TypeRefMask constraints = TypeCtx().TypeArgumentsConstraints(result, true);
    for (const auto& type : TypeCtx().GetTypes(constraints)) {
      const Syntax::QualifiedName name = type->QualifiedName();
      if (!name.Namespaces().empty()) continue;
      TypeRefMask bound;
      if (call.TryBindTemplateType(name.Name(), TypeCtx(), bound) && !bound.IsAnyType()) result = result | bound;
    }
  }
  return result;
}

std::shared_ptr<const TablesAnalysisVisitor::ITableFunction> TablesAnalysisVisitor::SelectAppliableOverload(
    const std::shared_ptr<const ITableFunction>& function, const CallSignature& signature) {
  const Tables::MergedFunction::Parts_t* parts = nullptr;
  if (!Tables::MergedFunction::IsMerged(function, parts)) return function;
  std::shared_ptr<const ITableFunction> best;
  if (TypeRef::Helpers::MergedFunctionHelper::TrySelectBestOverload(*parts, environment_, signature, best) && best) return best;
  return function;
}

TypeRefMask TablesAnalysisVisitor::HandleFunctionCall(Helpers::ICommonErrorSink& sink, const CallTarget& callee,
                                                      const Syntax::QualifiedNameRef& name, Expression& callExpression,
                                                      const CallSignature& signature, bool isConstructor, ConditionBranch branch,
                                                      Access access) {
  // The call site lives as long as this call's handling: on the stack.
  FunctionCallContext site = CreateCallContext(callee, signature);
  FunctionCallContext* call = &site;
  HandleCallSignature(sink, *call, name);
  CheckCallSignature(sink, *call, name, callExpression);
  if (isConstructor) return callee.Context ? callee.Context->GetTypeRefMask(TypeCtx(), *call) : TypeRefMask::AnyType();

  const ITableFunction& function = *callee.Member;
  const bool callableConvert = signature.IsCallableConvert();
  // The return type first: it analyses the callee, whose no-return bits are
  // only complete once that has run.
  TypeRefMask result = GetReturnType(*call);
  // Only a call standing as a statement can end its block, so the callee's
  // no-return bits (a look-up of its analysis state) are asked for there alone.
  if (!callableConvert && CurrentGraph() != nullptr && FastCast<ExpressionStmt>(callExpression.ContainingElement()) != nullptr) {
    const PHP::Nodes::Tables::NoReturnFlags flags = function.NoReturnFlags();
    // A method that only its doc comment says never returns may be
    // overridden by one that does; a routine that says the same of itself
    // relies on the overrides keeping that promise.
    if (PHP::Nodes::HasFlag(flags, PHP::Nodes::Tables::NoReturnFlags::NeverReturns) || name.QualifiedName.Name().Equals(u"abort") ||
        (PHP::Nodes::HasFlag(flags, PHP::Nodes::Tables::NoReturnFlags::NeverReturnsOverridable) && RoutineHelpers::NeverReturns(Routine())))
      TryChangeEdgeFromCurrentStatement(CurrentGraph()->ExceptionExit());
  }

  if (!callableConvert) ExtensionAnalyseFunction(callExpression, callee.Context, name.QualifiedName, signature, result);
  if (access.IsReadByRef() && !function.ReturnsByRef()) CheckCannotPassByRef(&callExpression, access);
  if (auto* behavior = FastCast<const IFlowThroughBehavior>(&function); behavior && !callableConvert) {
    // The visitor's spare list, taken for this call (a call met while it is
    // filled would find none and make its own) and given back emptied.
    std::vector<PostFlowAssertion> assertions = std::move(spareAssertions_);
    if (behavior->PostFlow(Routine(), TypeCtx(), call, assertions) && !assertions.empty())
      ApplyPostFlowAssertions(*call, assertions, branch, callExpression);
    assertions.clear();
    spareAssertions_ = std::move(assertions);
  }
  if (callableConvert) result = HandleCallableConvert(*call, result);
  return result;
}

TypeRefMask TablesAnalysisVisitor::HandleCallableConvert(FunctionCallContext& call, TypeRefMask result) {
  const ITableFunction& function = *call.Function();
  if (result.IsAnyType() && function.ParamsCount() == 0) return DefaultCallableConvertType();
  auto closure = TypeRef::LambdaTypeRef::CreateCallableConvert(TypeCtx(), result, function, &call);
  return closure ? TypeCtx().AddToContextMask(closure) : TypeRefMask::AnyType();
}

void TablesAnalysisVisitor::ApplyPostFlowAssertions(FunctionCallContext& call, const std::vector<PostFlowAssertion>& assertions,
                                                    ConditionBranch branch, Expression& callExpression) {
  LocalsState& state = State();
  const ITableFunction& callee = *call.Function();
  auto* callNode = FastCast<FunctionCall>(&callExpression);
  for (const PostFlowAssertion& assertion : assertions) {
    bool positive = !assertion.Negated;
    bool inverted = false;
    if (assertion.Kind == 1 || assertion.Kind == 2) {
      if (branch == ConditionBranch::AnyResult) continue;
      if ((assertion.Kind == 1) != (branch == ConditionBranch::ToTrue)) {
        positive = !positive;
        inverted = true;
      }
    }
    if (assertion.Variable) {
      if (positive) state.SetVarInternal(state.Common().IndexOf(*assertion.Variable), assertion.Type);
      continue;
    }
    if (!assertion.Parameter) continue;
    int32_t parameter = -1;
    if (callee.TryGetParamByName(*assertion.Parameter, parameter)) {
      if (callNode == nullptr) continue;
      const auto* arguments = &callNode->CallSignature().Parameters;
      const int32_t position = Syntax::SyntaxFacts::FindArgument(arguments, *assertion.Parameter, parameter);
      Expression* argument = position >= 0 && static_cast<size_t>(position) < arguments->size()
                                 ? (*arguments)[static_cast<size_t>(position)].GetExpression()
                                 : nullptr;
      if (argument == nullptr) continue;
      DirectVarUse* variable = AstUtils::PlainVariable(argument);
      const int32_t index = variable ? state.Common().IndexOf(variable->VarName()) : -1;
      const TypeRefMask current = index >= 0 ? state.GetVarType(variable->VarName().Value()) : TypeRefMask::AnyType();
      const bool known = index >= 0 && !current.IsVoid() && !current.IsAnyType();
      if (!positive) {
        if (known && !inverted) state.SetVarInternal(index, TypeRefMask(current.Mask() & ~assertion.Type.Mask()));
      } else if (inverted) {
        if (!known) continue;
        TypeRefMask narrowed = current & assertion.Type;
        for (auto types = TypeCtx().GetTypes(assertion.Type).GetEnumerator(); types.MoveNext();) {
          const auto code = types.Current()->TypeCode();
          if (code == PHP::Nodes::TypeRef::TypeRefTypeCode::String || code == PHP::Nodes::TypeRef::TypeRefTypeCode::Array)
            narrowed = narrowed | TypeRefContext::MaskOfIndex(types.CurrentIndex());
        }
        if (!narrowed.IsVoid()) state.SetVarInternal(index, narrowed);
      } else if (argument->Operation() == Operations::DirectVarUse) {
        state.SetExpressionType(argument, assertion.Type);
      }
    } else if (*assertion.Parameter == u"this" && positive) {
      if (FastCast<StaticMtdCall>(&callExpression) != nullptr || callNode == nullptr) continue;
      Expression* target = callNode->IsMemberOf();
      if (target != nullptr && target->Operation() == Operations::DirectVarUse) state.SetExpressionType(target, assertion.Type);
    }
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
