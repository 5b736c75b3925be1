#pragma once
// The analysis visitor that knows the project's tables. It frames each walk
// of a routine: a constructor first types its property initialisers and
// promoted defaults (so what it assigns is known), the dynamic properties the
// walk collected go to the tables that keep them, and the last walk records
// whether the routine can end by throwing or never returns. It also carries
// the checking hooks the diagnostics subclass turns into errors; here they do
// nothing, so a plain visitor never reports.
//
// The class is written over several files: TablesAnalysisCalls.cpp types
// closures, generators and returns, TablesAnalysisBinding.cpp binds call
// arguments to parameters and types calls with a known callee,
// TablesAnalysisCallKinds.cpp finds the callee of each kind of call,
// TablesAnalysisMembers.cpp types properties, constants and items, and
// TablesAnalysisStatements.cpp the statements and conditions that need the
// tables.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "analysis/errors/ErrorSinks.h"
#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/FlowThroughBehavior.h"
#include "analysis/flow/IDynamicTables.h"
#include "analysis/flow/UnreachableBlockVisitor.h"
#include "model/contracts/Environments.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes::Tables {
class ITables;
class ITableFunction;
class ITableType;
class ITableConstant;
class ITableVar;
}  // namespace Quillon::PHP::Nodes::Tables
namespace Quillon::PHP::Nodes::Frameworks {
class ICfgAnalysisExtension;
}
namespace Quillon::PHP::Nodes::Project {
class ProjectTablesWithReferences;
}
namespace Quillon::PHP::Syntax::Ast {
class FormalParam;
class MethodDecl;
class TypeRef;
class VarLikeConstructUse;
class IDocBlock;
class FunctionCall;
class InstanceOfEx;
class ThrowEx;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow::TypeRef {
class FunctionCallContext;
}
namespace Quillon::PHP::Nodes::ManualHelp {
class ServerVariableProvider;
}
namespace Quillon::PHP::Nodes::Frameworks {
class ICfgAnalysisExtension;
}
namespace Quillon::PHP::ControlFlow::Analysis::Tables {
class IDynamicTables;
}
namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
namespace Quillon::PHP::ControlFlow::Analysis::Errors {
class CommonError;
}

namespace Quillon::PHP::ControlFlow::Analysis::Dynamic {
class DynamicPropertySet;
}

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

struct TablesAnalysisMemo;

// The routines being analysed along one chain of nested analyses on one thread.
using RecursionSet = std::unordered_set<const Syntax::Ast::LangElement*>;

// Analyses a closure met by an enclosing analysis and answers its return type
// in the caller's context.
using LambdaFunctionExprHandler =
    std::function<TypeRefMask(TypeRefContext& ctx, TypeRefMask expected, RecursionSet* recursion, uint8_t contextFlags,
                              const IRoutine& parent, const LocalsState& parentState, Syntax::Ast::LambdaFunctionExpr& closure)>;

// A callee found for a call: the function or method, the class it was
// reached through and the class whose table declares it (both none for
// plain functions).
struct CallTarget {
  std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> Member;
  TypeRef::Helpers::ClassRefNode* Context = nullptr;
  TypeRef::Helpers::ClassRefNode* DeclaringNode = nullptr;
};

class TablesAnalysisVisitor : public ExpressionAnalysisVisitor, public Helpers::ICommonErrorSink {
 public:
  using ClassRefNode = TypeRef::Helpers::ClassRefNode;
  using FunctionCallContext = TypeRef::FunctionCallContext;
  using ITableFunction = PHP::Nodes::Tables::ITableFunction;

  // Null tables or a null routine are argument-null errors ("tables", "routine").
  TablesAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                        const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine, RecursionSet* recursion,
                        uint8_t contextFlags, const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr);
  ~TablesAnalysisVisitor() override;

  const PHP::Nodes::Tables::ITables& Tables() const { return *tables_; }
  const PHP::Nodes::Tables::ITables* WellKnownTables() const { return wellKnownTables_; }
  const LambdaFunctionExprHandler& LambdaHandler() const { return lambdaHandler_; }
  RecursionSet* Recursion() const { return recursion_; }
  // The routines in progress on this thread's chain of analyses while this
  // visitor walks (null outside a walk): a callee analysed for its return
  // type counts its depth from there, so a long chain of calls ends at the
  // project's depth limit instead of the stack's.
  void SetCallers(RecursionSet* callers) { callers_ = callers; }
  uint8_t ContextFlags() const { return contextFlags_; }
  Dynamic::DynamicPropertySet& DynamicProperties() const { return *dynamicProperties_; }
  // The tables' dynamic-property store, cast once (null when they have none).
  const Tables::IDynamicTables* DynamicTables() const { return dynamicTables_; }
  // The type the store keeps for the property, in this visitor's context:
  // void when it keeps none (or there is no store).
  TypeRefMask StoredPropertyType(const Tables::DynamicPropertyKey& key);

  bool IsTableAware() const override { return true; }
  bool IsShallowMode() const override { return shallow_; }
  void SetShallowMode(bool value) { shallow_ = value; }
  // The state the next visits change (the state at a caret).
  void SetCurrentState(std::unique_ptr<LocalsState> state) { CurrentSlot() = std::move(state); }
  // The checking subclass: only it reports (and makes error objects).
  virtual bool IsDiagnosticsMode() const { return false; }
  // Records an error and returns the one recorded (an earlier equal error);
  // the plain visitor drops it and returns null.
  virtual std::shared_ptr<Errors::CommonError> AddError(std::shared_ptr<Errors::CommonError>) { return nullptr; }
  // The visitor is the error sink of the calls it types itself.
  bool IsEnabled() const override { return IsDiagnosticsMode(); }
  std::shared_ptr<Errors::CommonError> Add(std::shared_ptr<Errors::CommonError> error) override {
    std::shared_ptr<Errors::CommonError> recorded = AddError(error);
    return recorded ? recorded : error;
  }

  // The sink of the call whose arguments are being bound (null outside one):
  // the checks of that call report into it.
  Helpers::ICommonErrorSink* CallSink() const { return callSink_; }
  void SetCallSink(Helpers::ICommonErrorSink* sink) { callSink_ = sink; }
  // The project's class graph, fetched on first use.
  TypeRef::Helpers::ClassRefGraph& ClassGraph();
  // The look-ups this visitor made already, kept while it lives. Asked at
  // every call and member use: inline, made on the first ask.
  TablesAnalysisMemo& Memo() { return memo_ ? *memo_ : MakeMemo(); }
  // The frameworks' say in the analysis: the tables when they implement it, else null.
  const PHP::Nodes::Frameworks::ICfgAnalysisExtension* Extension() const { return extension_; }
  // A typed call (class: the one the callee was reached through, null for a
  // function): true when a framework replaced result.
  bool ExtensionAnalyseFunction(Syntax::Ast::Expression& call, ClassRefNode* type, const Syntax::QualifiedName& name,
                                const Syntax::Ast::CallSignature& signature, TypeRefMask& result);
  // The callable type a closure argument is analysed with: the parameter's,
  // unless a framework answers another.
  TypeRefMask ExtensionExpectedLambdaType(Syntax::Ast::LambdaFunctionExpr& closure, const FunctionCallContext& call, int32_t index,
                                          TypeRefMask expected);
  // The item type a framework gives instances of a class indexed by index
  // (null when enumerated); true when one answered.
  bool ExtensionArrayItemType(ClassRefNode* type, const Syntax::Ast::Expression* index, TypeRefMask& item);
  // The PHP version the code is analysed for.
  const PHP::Nodes::Environments::PhpEnvironmentId& TargetEnvironment() const { return environment_; }
  void SetTargetEnvironment(PHP::Nodes::Environments::PhpEnvironmentId environment) { environment_ = std::move(environment); }

  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  // After a first pass that asked for a second: true when the second would
  // walk exactly as the first did (every dynamic property it read gives the
  // same type and the same reports with what the store holds now, none read
  // as nothing for lack of the store, and nothing else asked for it); then
  // the first pass's results stand and EndWithoutSecondPass finishes the
  // routine as the second pass would.
  bool SecondPassRepeatsFirst();
  virtual void EndWithoutSecondPass(Graph::ControlFlowGraph& graph);

  // ---- calls, closures, generators and returns (TablesAnalysisCalls.cpp) ----
  // The type of f(...) and $o->m(...): a Closure.
  TypeRefMask DefaultCallableConvertType();
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  // A closure passed where a callable of the expected type is wanted.
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x, TypeRefMask expected);
  // The driver's closure handler analyses the body; without one, mixed.
  TypeRefMask HandleLambdaReturnType(Syntax::Ast::LambdaFunctionExpr& x, TypeRefMask expected) override;
  // The variables a closure shares by reference take the types its body gave them.
  void FlowBackCapturedVariables(Syntax::Ast::LambdaFunctionExpr& x);
  void VisitActualParam(const Syntax::Ast::ActualParam& x) override;

  // ---- call binding (TablesAnalysisBinding.cpp) ----
  // Binds the arguments to the callee's parameters, visiting each (closures
  // last, once the other arguments have bound the templates).
  void HandleCallSignature(Helpers::ICommonErrorSink& sink, FunctionCallContext& call, const Syntax::QualifiedNameRef& name);
  // Whether a parameter the callee takes by reference takes this argument so:
  // the built-ins whose reference depends on the call may refuse it.
  bool TakesByRef(const FunctionCallContext& call, const Syntax::QualifiedName& name, int32_t index);
  void HandleParamByRef(TypeRefMask expected, Syntax::Ast::Expression* argument);
  void HandleParamByValue(FunctionCallContext& call, int32_t index, TypeRefMask expected, Syntax::Ast::Expression* argument);
  TypeRefMask GetReturnType(FunctionCallContext& call);
  // The overload of a function declared more than once that fits the call.
  std::shared_ptr<const ITableFunction> SelectAppliableOverload(const std::shared_ptr<const ITableFunction>& function,
                                                                const Syntax::Ast::CallSignature& signature);
  // A call whose callee is known: arguments bound, the result at the call
  // site, post-call assertions applied.
  TypeRefMask HandleFunctionCall(Helpers::ICommonErrorSink& sink, const CallTarget& callee, const Syntax::QualifiedNameRef& name,
                                 Syntax::Ast::Expression& call, const Syntax::Ast::CallSignature& signature, bool isConstructor,
                                 ConditionBranch branch, Access access);
  TypeRefMask HandleCallableConvert(FunctionCallContext& call, TypeRefMask result);
  void ApplyPostFlowAssertions(FunctionCallContext& call, const std::vector<PostFlowAssertion>& assertions, ConditionBranch branch,
                               Syntax::Ast::Expression& callExpression);
  // Made in place where it is used (the context is neither copied nor moved);
  // it refers to the signature's arguments and to this visitor's environment
  // and tables. A named target is referred to as well, so it must outlive the
  // context; a temporary one hands its callee over.
  FunctionCallContext CreateCallContext(const CallTarget& callee, const Syntax::Ast::CallSignature& signature);
  FunctionCallContext CreateCallContext(CallTarget&& callee, const Syntax::Ast::CallSignature& signature);

  // ---- call kinds (TablesAnalysisCallKinds.cpp) ----
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access) override;
  void VisitDirectStMtdCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access) override;
  void VisitIndirectFcnCall(Syntax::Ast::IndirectFcnCall& x) override;
  void VisitIndirectStMtdCall(Syntax::Ast::IndirectStMtdCall& x) override;
  void VisitNewEx(Syntax::Ast::NewEx& x) override;
  TypeRefMask HandleFunctionCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access) override;
  TypeRefMask HandleFunctionCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access) override;
  TypeRefMask HandleIndirectFunctionCall(Syntax::Ast::IndirectFcnCall& x) override;
  TypeRefMask HandleIndirectFunctionCall(Syntax::Ast::IndirectStMtdCall& x) override;
  TypeRefMask HandleNewEx(Syntax::Ast::NewEx& x) override;
  TypeRefMask HandleCallableResultTypeRefMask(TypeRefMask mask) override;
  TypeRefMask HandleAssert(Syntax::Ast::DirectFcnCall& x);
  TypeRefMask HandleMethodCall(const Syntax::Name& name, Text::Span nameSpan, TypeRefMask target, Text::Span targetSpan,
                               Syntax::Ast::TypeRef* staticReference, Syntax::Ast::FunctionCall& call, ConditionBranch branch,
                               Access access);

  // ---- members, constants and items (TablesAnalysisMembers.cpp) ----
  // The class types of a mask: object entries that are not primitive.
  TypeRefMask ClassTypesOf(TypeRefMask mask) const;
  // The methods a call reaches over the target's classes (or the static
  // reference's class); whether any class with a declaration was searched.
  bool ResolveMethodCandidates(TypeRefMask target, Syntax::Ast::TypeRef* staticReference, const Syntax::Name& name,
                               const Syntax::Ast::CallSignature& signature, std::vector<CallTarget>& candidates, CallTarget& magic);
  // The node when its class is known; reports unknown classes written in code.
  ClassRefNode* HandleTypeRef(ClassRefNode* node, const PHP::Nodes::TypeRef::ITypeRef* written, Text::Span span,
                              Syntax::Ast::LangElement* syntax);
  void CheckTypeRef(Syntax::Ast::TypeRef* reference);
  using MemberResolver = std::function<bool(ClassRefNode&, TypeRefMask&)>;
  using MemberAction = std::function<void()>;
  TypeRefMask HandleMemberUseInternal(TypeRefMask mask, Text::Span span, Syntax::Ast::TypeRef* reference, const MemberResolver& resolver,
                                      const MemberAction& nothingResolved, const MemberAction& memberMissing);
  TypeRefMask HandleGlobalConstant(Syntax::Ast::GlobalConstUse& x) override;
  TypeRefMask HandleClassConstant(Syntax::Ast::ClassConstUse& x) override;
  TypeRefMask HandlePseudoConstUse(Syntax::Ast::PseudoConstUse& x) override;
  TypeRefMask HandlePseudoClassConstUse(Syntax::Ast::PseudoClassConstUse& x) override;
  TypeRefMask HandleArrayItemUse(Syntax::Ast::Expression* array, Syntax::Ast::Expression* index, Access access, bool isForeach) override;
  // The types of $_SERVER's keys, for the project's own tables only.
  bool TryGetServerVariableProvider(const PHP::Nodes::ManualHelp::ServerVariableProvider*& provider) const;
  void HandleArrayIndex(Syntax::Ast::Expression* index) override;
  // The items foreach gives over objects: iterators and their templates.
  TypeRefMask ForeachElementType(Syntax::Ast::Expression* enumeree) override;
  TypeRefMask HandleArrayItem(Syntax::Ast::ArrayItem& item) override;
  TypeRefMask HandleGlobalVar(std::u16string_view name, Text::Span span) override;
  TypeRefMask HandleFieldUse(Syntax::Ast::DirectVarUse& member, TypeRefMask objectMask, Access access) override;
  TypeRefMask HandleFieldUse(Syntax::Ast::DirectStFldUse& use, Access access) override;
  // The property's name as an identifier (the variable name's text, shared).
  TypeRefMask HandleFieldUse(const Syntax::Name& name, Text::Span nameSpan, TypeRefMask objectMask, Text::Span objectSpan,
                             Syntax::Ast::TypeRef* staticReference, Access access);
  // The return type of a method found on a class, called without arguments.
  TypeRefMask ReturnTypeOfMethod(ClassRefNode& node, std::u16string_view method, bool includesSubclasses);
  // ---- statements and conditions (TablesAnalysisStatements.cpp) ----
  bool TryGetTypeFromDocBlock(Syntax::Ast::LangElement* element, const std::optional<Syntax::VariableName>& name, bool nameRequired,
                              TypeRefMask& type) override;
  TypeRefMask VisitAssignEx(Syntax::Ast::VarLikeConstructUse* target, Syntax::Ast::Expression* value,
                            Syntax::Ast::Operations operation) override;
  void VisitThrowEx(Syntax::Ast::ThrowEx& x) override;
  void VisitCFGForeachMoveNextEdge(Graph::ForeachMoveNextEdge& edge) override;
  // The result of `$r = include 'x.php'`: the included file's own result type.
  void HandleIncludeResult(Syntax::Ast::IncludingEx& x);
  using ExpressionAnalysisVisitor::VisitDirectVarUse;
  using ExpressionAnalysisVisitor::VisitInstanceOfEx;
  void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x, Access access, ConditionBranch branch) override;
  void VisitInstanceOfEx(Syntax::Ast::InstanceOfEx& x, ConditionBranch branch) override;
  TypeRefMask MergeInstanceOfToTrue(TypeRefMask tested, TypeRefMask classMask) override;
  // Drops the tested class and every class of the tested types that extends
  // or implements it.
  TypeRefMask MergeInstanceOfToFalse(TypeRefMask tested, TypeRefMask classMask) override;
  TypeRefMask HandleLocalVarEnsureArray(int32_t index, TypeRefMask current, TypeRefMask item) override;
  TypeRefMask HandlePlusOperator(TypeRefMask left, Text::Span leftSpan, TypeRefMask right, Text::Span rightSpan) override;
  TypeRefMask HandleCatchVariableTypeRef(Syntax::Ast::TypeRef* type) override;
  bool HandleMatchArm(Syntax::Ast::MatchArm& arm) override;

  // The type of the routine's own declarations.
  const PHP::Nodes::TypeRef::ITypeContext* RoutineTypes() const;
  // The function a call names: the tables' own, else the fallback tables';
  // `inTables` tells which.
  std::shared_ptr<const ITableFunction> GetFunction(const Syntax::TranslatedQualifiedName& name, bool& inTables) const;
  void VisitYieldEx(Syntax::Ast::YieldEx& x) override;
  // The type of a yield expression: what the yielded object's class says
  // yielding it gives, else the send type of the documented generator; void
  // when neither is known.
  TypeRefMask YieldResultType(Syntax::Ast::YieldEx& x);
  TypeRefMask DocumentedYieldType(ClassRefNode& node);
  void VisitYieldFromEx(Syntax::Ast::YieldFromEx& x) override;
  void VisitJumpStmt(Syntax::Ast::JumpStmt& x) override;
  void VisitIncludingEx(Syntax::Ast::IncludingEx& x) override;
  void VisitExitEx(Syntax::Ast::ExitEx& x) override;
  void VisitShellEx(Syntax::Ast::ShellEx& x) override;

  // The expected type of a property from its hint, else its @var tag (marked
  // as a hint, with null when the initialiser is null), else void.
  TypeRefMask GetPropertyExpectedType(Syntax::Ast::TypeRef* hint, Syntax::Ast::IDocBlock* docBlock,
                                      Syntax::Ast::Expression* initializer);

  // ---- hooks of the checking visitor, empty here ----
  // Calls.
  virtual void CheckMissingMandatoryParam(const ITableFunction& /*callee*/, const Syntax::QualifiedNameRef& /*name*/,
                                          uint64_t /*missing*/) {}
  // `accepted`: how many parameters the call's function takes (its ParamsCount).
  virtual void CheckTooManyArgs(const FunctionCallContext& /*call*/, const Syntax::QualifiedNameRef& /*name*/, int32_t /*accepted*/) {}
  virtual void CheckUnknownNamedParam(const Syntax::Ast::ActualParam& /*argument*/) {}
  virtual void CheckArgumentUnpack(Syntax::Ast::Expression* /*spread*/) {}
  virtual void CheckParameterUseInternal(const FunctionCallContext& /*call*/, const Syntax::QualifiedNameRef& /*name*/,
                                         int32_t /*index*/, TypeRefMask /*expected*/, Syntax::Ast::Expression* /*argument*/,
                                         TypeRefMask /*argumentMask*/, Text::Span /*argumentSpan*/) {}
  virtual void CheckCallSignature(Helpers::ICommonErrorSink& /*sink*/, const FunctionCallContext& /*call*/,
                                  const Syntax::QualifiedNameRef& /*name*/, Syntax::Ast::Expression& /*callExpression*/) {}
  // A function no table knows (target none), or a method no resolved class declares.
  virtual void CheckUnknownFunctionCall(const Syntax::QualifiedNameRef& /*name*/, std::optional<TypeRefMask> /*target*/) {}
  virtual void CheckMethodUse(const Syntax::Name& /*name*/, Text::Span /*nameSpan*/, TypeRefMask /*target*/,
                              Text::Span /*targetSpan*/) {}
  virtual void CheckMethodCall(Helpers::ICommonErrorSink& /*sink*/, const ITableFunction& /*method*/, ClassRefNode* /*declaring*/,
                               ClassRefNode* /*context*/, Syntax::Ast::TypeRef* /*staticReference*/, Text::Span /*nameSpan*/) {}
  virtual void CheckMethodCalledViaMagic(const Syntax::QualifiedNameRef& /*name*/, TypeRefMask /*target*/,
                                         const CallTarget& /*magic*/) {}
  virtual void CheckIndirectMethodCallName(Syntax::Ast::Expression* /*name*/) {}
  virtual void CheckNewEx(ClassRefNode& /*type*/, Syntax::Ast::TypeRef* /*classReference*/) {}
  virtual void CheckNewExWithoutCtor(ClassRefNode& /*type*/, Syntax::Ast::TypeRef* /*classReference*/,
                                     const Syntax::Ast::CallSignature& /*signature*/) {}
  // Types, constants and properties.
  virtual void CheckTypeUse(const PHP::Nodes::Tables::ITableType& /*type*/, Text::Span /*span*/, Syntax::Ast::LangElement* /*node*/) {}
  virtual void CheckUnknownTypeUse(const Syntax::QualifiedName& /*name*/, Text::Span /*span*/, Syntax::Ast::LangElement* /*node*/) {}
  virtual void CheckUnknownConstantUse(const Syntax::QualifiedName& /*name*/, Text::Span /*span*/,
                                       Syntax::Ast::TypeRef* /*classReference*/) {}
  virtual void CheckClassConstantUse(Syntax::Ast::TypeRef* /*classReference*/, const PHP::Nodes::Tables::ITableConstant& /*constant*/,
                                     ClassRefNode* /*declaring*/, Text::Span /*nameSpan*/) {}
  virtual void CheckPseudoConstWrongContext(Syntax::Ast::PseudoConstUse& /*use*/) {}
  virtual void ReportUnknownPropertyUse(Text::Span /*nameSpan*/, std::u16string_view /*name*/, TypeRefMask /*target*/,
                                        bool /*isStatic*/) {}
  // Each property a use resolves to.
  virtual void CheckPropertyUse(const PHP::Nodes::Tables::ITableVar& /*property*/, const Syntax::QualifiedName& /*declaringClass*/,
                                Text::Span /*nameSpan*/, Access /*access*/, bool /*isStatic*/) {}
  // Once per property access.
  virtual void CheckPropertyUse(std::u16string_view /*name*/, Text::Span /*nameSpan*/, TypeRefMask /*target*/,
                                Text::Span /*targetSpan*/) {}
  virtual void CheckGetterSetterPropertyUse(TypeRefMask /*target*/, Text::Span /*nameSpan*/, std::u16string_view /*name*/,
                                            bool /*hasStaticReference*/, Access /*access*/, const ITableFunction& /*magic*/,
                                            TypeRefMask /*result*/) {}
  virtual void CheckArrayUse(Syntax::Ast::Expression* /*array*/, Access /*access*/) {}
  // Statements and expressions.
  virtual void CheckAssignment(Syntax::Ast::VarLikeConstructUse* /*target*/, Syntax::Ast::Expression* /*value*/,
                               Syntax::Ast::Operations /*operation*/) {}
  virtual void CheckForeach(TypeRefMask /*enumeree*/, Syntax::Ast::Expression* /*key*/, Syntax::Ast::Expression* /*value*/) {}
  virtual void CheckInstanceOfEx(Syntax::Ast::InstanceOfEx& /*x*/) {}
  virtual void CheckMissusedCatchVariableTypeRef(Syntax::Ast::TypeRef* /*type*/, ClassRefNode* /*node*/) {}
  virtual void CheckPropertyAssignment(std::u16string_view /*name*/, Text::Span /*nameSpan*/, TypeRefMask /*objectMask*/,
                                       Text::Span /*objectSpan*/, TypeRefMask /*declared*/, TypeRefMask /*assigned*/,
                                       Text::Span /*valueSpan*/) {}
  virtual void CheckExitPaths(Graph::ControlFlowGraph&, const UnreachableBlockVisitor::Result&) {}
  virtual void CheckThrowExpression(Syntax::Ast::Expression*) {}
  virtual void CheckArrayIndex(Syntax::Ast::Expression*) {}
  // A plain variable's use; index: the variable's (CommonState::IndexOf).
  virtual void CheckLocalVarAccess(Syntax::Ast::DirectVarUse&, const Access&, int32_t) {}
  virtual void CheckIndirectFunctionCallName(Syntax::Ast::Expression*) {}
  // One variable of a closure's use list, against the enclosing state.
  virtual void CheckUseVar(Syntax::Ast::FormalParam&) {}

 protected:
  // What only the final pass does once the walk is over: reachability,
  // no-return bits and exit paths (the checking subclass adds its checks).
  virtual void EndFinalPass(Graph::ControlFlowGraph& graph);
  [[gnu::noinline]] TablesAnalysisMemo& MakeMemo();
  // Types the constructor's property initialisers, constants and promoted defaults.
  void AnalyzeCtorInit(Syntax::Ast::MethodDecl& constructor);
  // The no-return bits of the routine's declaration from the walk's reachability.
  void HandleUnreachableBlocks(const UnreachableBlockVisitor::Result& result);

 private:
  LambdaFunctionExprHandler lambdaHandler_;
  const PHP::Nodes::Tables::ITables* tables_;
  // The same tables for the call contexts, which hold them shared; not owning.
  std::shared_ptr<const PHP::Nodes::Tables::ITables> sharedTables_;
  std::shared_ptr<TypeRef::Helpers::ClassRefGraph> graph_;
  std::unique_ptr<TablesAnalysisMemo> memo_;
  // The list a callee's post-call assertions are put in, kept empty between calls.
  std::vector<PostFlowAssertion> spareAssertions_;
  PHP::Nodes::Environments::PhpEnvironmentId environment_;
  Helpers::ICommonErrorSink* callSink_ = nullptr;
  const PHP::Nodes::Tables::ITables* wellKnownTables_;
  std::unique_ptr<Dynamic::DynamicPropertySet> dynamicProperties_;
  const PHP::Nodes::Frameworks::ICfgAnalysisExtension* extension_;
  // The same tables when they are a project's: asked first whether any
  // framework may answer, so a project without one makes no requests.
  const PHP::Nodes::Project::ProjectTablesWithReferences* projectTables_;
  const Tables::IDynamicTables* dynamicTables_;
  // A dynamic property the walk read, with what the routine itself had
  // written to it there and the type that read took; with the declared type
  // it was merged into and what else the read made of it, which tell whether
  // another type read there would have given the same. The key is a memo
  // entry's, which stays where it is while this visitor lives.
  struct DynamicRead {
    const Tables::DynamicPropertyKey* Key;
    TypeRefMask Own;
    TypeRefMask Read;
    TypeRefMask Declared;
    bool EnsureArray;
    bool ReportUnknown;
  };
  std::vector<DynamicRead> dynamicReads_;
  bool shallow_ = false;
  RecursionSet* recursion_;
  RecursionSet* callers_ = nullptr;
  uint8_t contextFlags_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
