#pragma once
// The checking form of the table-aware visitor: what the inferred types say
// about the code becomes diagnostics. Errors are kept per block of the graph
// (in the block's property bag) while the fixed point revisits blocks, so
// that a block reports only what its last visit found; the routine-wide
// checks and the hand-over of all errors happen once, on the final pass.
//
// The visitor is also the sink other parts of the flow analysis report into
// (they reach the current block). One visitor serves one routine, on one
// thread.
//
// The class is written over several files, one per group of checks: this
// header's source holds the bookkeeping and the routine-wide checks; the
// others are named after their group (CheckAnalysisVisitorReturns.cpp,
// CheckAnalysisVisitorSymbols.cpp, CheckAnalysisVisitorVariables.cpp, ...).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/ErrorSinks.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "model/contracts/Environments.h"

namespace Quillon::PHP::Syntax::Ast {
class FormalParam;
class ItemUse;
class InstanceOfEx;
class JumpStmt;
class MultipleTypeRef;
class TypeRef;
class VarLikeConstructUse;
class EchoStmt;
class ConcatEx;
class EncapsedExpression;
class PseudoConstUse;
struct ActualParam;
struct CallSignature;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}
namespace Quillon::PHP::ControlFlow::TypeRef {
class FunctionCallContext;
}
namespace Quillon::PHP::Nodes {
class INodePlatform;
}
namespace Quillon::PHP::Nodes::Tables {
class ITableFunction;
class ITableType;
class ITableVar;
class ITableConstant;
class ITableTypeMember;
class ITableWithQualifiedName;
}  // namespace Quillon::PHP::Nodes::Tables

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

// The per-file switches of the flow checks (the project's analysis computes them).
enum class AnalysisCheckFlags : int32_t {
  None = 0,
  UnknownSymbols = 1,
  Diagnostics = 2,
  StrictTypes = 0x10,
  UnknownProperties = 0x20,
  UnnecessaryParentheses = 0x40,
};

class CheckAnalysisVisitor : public TablesAnalysisVisitor {
 public:
  using ErrorPtr = std::shared_ptr<Errors::CommonError>;
  // A block's errors in the order they came. An error equal to an earlier
  // one (the same code on a span that overlaps or touches it) is not kept,
  // so the spans kept for one code never touch each other: ordered by start
  // they are ordered by end too, and an index per code finds the earlier
  // error without comparing the new one with every error of the block.
  class BlockErrorList {
   public:
    using const_iterator = std::vector<ErrorPtr>::const_iterator;
    const_iterator begin() const { return errors_.begin(); }
    const_iterator end() const { return errors_.end(); }
    size_t size() const { return errors_.size(); }
    bool empty() const { return errors_.empty(); }
    const ErrorPtr& operator[](size_t i) const { return errors_[i]; }
    const ErrorPtr& back() const { return errors_.back(); }
    void clear();
    // The first earlier error the new one equals; otherwise the new one, kept.
    ErrorPtr Add(ErrorPtr error);

   private:
    // Short lists are searched; the index is made once a list grows past this.
    static constexpr size_t IndexFrom = 16;
    struct Kept {
      int64_t End;
      size_t Index;
    };
    using Spans = std::map<int64_t, Kept>;  // by start
    void Index(size_t at);
    std::vector<ErrorPtr> errors_;
    std::unordered_map<int32_t, Spans> index_;  // by code, once the list is long
  };

  // The property under which a graph or a block keeps its error list.
  struct BlockErrors {
    std::shared_ptr<BlockErrorList> List;
  };

  // Types above this count do not fit a type mask: the routine's types are
  // no longer told apart.
  static constexpr int32_t TypeTableCapacity = 62;

  CheckAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                       const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine, RecursionSet* recursion,
                       uint8_t contextFlags, IErrorsHandler* errors, int32_t flags,
                       const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr);
  ~CheckAnalysisVisitor() override;

  int32_t Flags() const { return flags_; }
  bool HasFlag(AnalysisCheckFlags flag) const { return (flags_ & static_cast<int32_t>(flag)) != 0; }
  IErrorsHandler* ErrorsHandler() const { return errors_; }
  bool IsDiagnosticsMode() const override { return true; }
  bool IsStrictMode() const override { return HasFlag(AnalysisCheckFlags::StrictTypes); }

  // ---- the error bookkeeping ----
  // Records the error in the current element's list and returns the recorded
  // one: an earlier equal error when there is one (the new one is dropped),
  // null when there is no current element. Callers adjust what it returns.
  ErrorPtr AddError(ErrorPtr error) override;
  ErrorPtr AddError(Text::Span span, const std::shared_ptr<const Errors::ErrorInfo>& info,
                    std::initializer_list<Errors::MessageArgument> arguments = {});
  // The graph or block errors go to; null outside an analysis.
  Syntax::Ast::AstNode* CurrentElement() const { return current_; }
  // Makes the element current; its stored list, if any, becomes the current list.
  void SetCurrentElement(Syntax::Ast::AstNode* element);
  // The list of the current element; null until its first error.
  BlockErrorList* CurrentErrors() const { return currentList_; }
  // The errors stored on an element (a graph or a block); null when none.
  static std::shared_ptr<BlockErrorList> GetStoredErrors(const Syntax::Ast::AstNode& element);

  // ---- the walk ----
  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  // The errors the first pass found are the routine's.
  void EndWithoutSecondPass(Graph::ControlFlowGraph& graph) override;
  // Where the walk meets a closure's use list.
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  void BeginBlockErrors(Graph::Block& block) override;
  void ClearBlockErrors(Graph::Block& block) override;
  // Hands the routine's errors to the handler: the graph's own control-flow
  // errors first, then every list in creation order.
  void ReportErrors(Graph::ControlFlowGraph& graph);
  // What the last ReportErrors handed on.
  const ErrorList& ReportedErrors() const { return reported_; }
  // The final pass: the one that is not followed by a second.
  bool IsFinalPass() const { return !Requires2ndPass() || SecondPass(); }

  // ---- returns and exit paths (CheckAnalysisVisitorReturns.cpp) ----
  void CheckExitPaths(Graph::ControlFlowGraph& graph, const UnreachableBlockVisitor::Result& exits) override;
  // The type the routine must return: its hint, else its @return; 0 when
  // nothing is declared, -1 (mixed) for a tag that does not resolve.
  TypeRefMask ExpectedReturnType();
  bool IsValueExpected(TypeRefMask expected);
  // For a call with a name: the name's span and text.
  static bool TryGetFunctionName(const Syntax::Ast::Expression* expression, Text::Span& span, std::u16string& name);

  // ---- unknown symbols and type hints (CheckAnalysisVisitorSymbols.cpp) ----
  // The type hints of the parameters and of the return type.
  void CheckSignature();
  // node is the reference as written (a type reference, or a literal naming a class).
  void CheckUnknownTypeUse(const Syntax::QualifiedName& name, Text::Span span, Syntax::Ast::LangElement* node) override;
  // No receiver for a function call; otherwise the receiver's mask of a method call.
  void CheckUnknownFunctionCall(const Syntax::QualifiedNameRef& name, std::optional<TypeRefMask> receiver) override;
  bool IsUnknownMemberWorthReporting(TypeRefMask receiver);
  // classRef is the written class of a class constant; null for a global constant.
  void CheckUnknownConstantUse(const Syntax::QualifiedName& name, Text::Span span, Syntax::Ast::TypeRef* classRef) override;
  void CheckInstanceOfEx(Syntax::Ast::InstanceOfEx& x) override;

  // ---- variables, assignments and arrays (CheckAnalysisVisitorVariables.cpp) ----
  void CheckLocalVarAccess(Syntax::Ast::DirectVarUse& variable, const Access& access, int32_t index) override;
  void CheckUseVar(Syntax::Ast::FormalParam& useVariable) override;
  void CheckAssignment(Syntax::Ast::VarLikeConstructUse* target, Syntax::Ast::Expression* value,
                       Syntax::Ast::Operations operation) override;
  // The index of an item access (or the key of an array literal, which is not checked).
  void CheckArrayIndex(Syntax::Ast::Expression* index) override;
  void CheckArrayUse(Syntax::Ast::Expression* array, Access access) override;
  using TablesAnalysisVisitor::VisitItemUse;
  void VisitItemUse(Syntax::Ast::ItemUse& x, Access access) override;
  void CheckForeach(TypeRefMask enumeree, Syntax::Ast::Expression* key, Syntax::Ast::Expression* value) override;

  // ---- calls and arguments (CheckAnalysisVisitorCalls.cpp) ----
  using ITableFunction = PHP::Nodes::Tables::ITableFunction;
  using FunctionCallContext = TypeRef::FunctionCallContext;
  using ClassRefNode = TypeRef::Helpers::ClassRefNode;
  // The sink the call hooks report into: the one of the call being bound
  // (a pooled sink while the candidates of a method call are tried), else
  // the visitor itself.
  Helpers::ICommonErrorSink& ReportSink();
  void CheckMissingMandatoryParam(const ITableFunction& callee, const Syntax::QualifiedNameRef& name, uint64_t missing) override;
  void CheckTooManyArgs(const FunctionCallContext& call, const Syntax::QualifiedNameRef& name, int32_t accepted) override;
  // An invalid `argumentSpan` stands for the argument's own span, told only
  // when an error is reported (the span of a long expression costs a walk).
  void CheckParameterUseInternal(const FunctionCallContext& call, const Syntax::QualifiedNameRef& name, int32_t index,
                                         TypeRefMask expected, Syntax::Ast::Expression* argument, TypeRefMask given,
                                         Text::Span argumentSpan) override;
  // Callables written as literals: a function name, or [class, method].
  void CheckCallable(TypeRefMask expected, Syntax::Ast::Expression* argument);
  void CheckCannotPassByRef(Syntax::Ast::Expression* expression, Access access) override;
  void CheckUnknownNamedParam(const Syntax::Ast::ActualParam& argument) override;
  void CheckArgumentUnpack(Syntax::Ast::Expression* spread) override;
  void CheckIndirectFunctionCallName(Syntax::Ast::Expression* name) override;
  void CheckIndirectMethodCallName(Syntax::Ast::Expression* name) override;
  void CheckCallSignature(Helpers::ICommonErrorSink& sink, const FunctionCallContext& call, const Syntax::QualifiedNameRef& name,
                                  Syntax::Ast::Expression& callExpression) override;
  // The rules of define() against the target version.
  void CheckCallSignatureWellKnown(Helpers::ICommonErrorSink& sink, const FunctionCallContext& call, const Syntax::QualifiedNameRef& name);

  // ---- member access (CheckAnalysisVisitorMembers.cpp) ----
  void CheckMethodUse(const Syntax::Name& name, Text::Span nameSpan, TypeRefMask target, Text::Span targetSpan) override;
  void CheckMethodCall(Helpers::ICommonErrorSink& sink, const ITableFunction& method, ClassRefNode* declaring,
                               ClassRefNode* context, Syntax::Ast::TypeRef* staticReference, Text::Span nameSpan) override;
  // A call only __call or __callStatic answers (the magic method and the class declaring it).
  void CheckMethodCalledViaMagic(const Syntax::QualifiedNameRef& name, TypeRefMask target, const CallTarget& magic) override;
  void CheckMethodCalledViaMagic(const Syntax::QualifiedNameRef& name, TypeRefMask target, const ITableFunction& magic,
                                 ClassRefNode* declaring);
  // A property read on what may be no object.
  void CheckPropertyUse(std::u16string_view name, Text::Span nameSpan, TypeRefMask target, Text::Span targetSpan) override;
  // Each property a use resolves to.
  void CheckPropertyUse(const PHP::Nodes::Tables::ITableVar& property, const Syntax::QualifiedName& declaringClass,
                                Text::Span nameSpan, Access access, bool isStatic) override;
  void CheckGetterSetterPropertyUse(TypeRefMask target, Text::Span nameSpan, std::u16string_view name, bool hasStaticReference,
                                            Access access, const ITableFunction& magic, TypeRefMask result) override;
  void ReportUnknownPropertyUse(Text::Span nameSpan, std::u16string_view name, TypeRefMask target, bool isStatic) override;
  void CheckPropertyAssignment(std::u16string_view name, Text::Span nameSpan, TypeRefMask objectMask, Text::Span objectSpan,
                               TypeRefMask declared, TypeRefMask assigned, Text::Span valueSpan) override;
  void CheckClassConstantUse(Syntax::Ast::TypeRef* classReference, const PHP::Nodes::Tables::ITableConstant& constant,
                                     ClassRefNode* declaring, Text::Span nameSpan) override;
  // Whether a class of the receiver or one of its bases documents properties with @property.
  bool HasDocCommentPropertyInHierarchy(TypeRefMask target);

  // ---- the target environment (CheckAnalysisVisitorEnvironment.cpp) ----
  void CheckTypeUse(const PHP::Nodes::Tables::ITableType& type, Text::Span span, Syntax::Ast::LangElement* node) override;
  // kind 8 for functions, 16 for types; `routine` is the called routine of a call (for constructors).
  // `declaration` is the symbol as the tables hold it, kept by the error for the quick fixes.
  void CheckTargetEnvironment(const PHP::Nodes::INodePlatform* symbol, int32_t kind, const Syntax::QualifiedNameRef& name,
                              Syntax::Ast::LangElement* node, const ITableFunction* routine,
                              std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> declaration = nullptr);

  // ---- expressions, objects and exceptions (CheckAnalysisVisitorExpressions.cpp) ----
  void CheckEchoStmt(Syntax::Ast::EchoStmt& x) override;
  void CheckConcatExpression(Syntax::Ast::ConcatEx& x, Syntax::Ast::Expression* operand) override;
  // The target of a compound += is known to the + check (its fix must stay an assignment).
  TypeRefMask VisitAssignEx(Syntax::Ast::VarLikeConstructUse* target, Syntax::Ast::Expression* value,
                            Syntax::Ast::Operations operation) override;
  void CheckPlusOperation(TypeRefMask left, Text::Span leftSpan, TypeRefMask right, Text::Span rightStart) override;
  void CheckPipeOperation(Syntax::Ast::Expression* left, Syntax::Ast::Expression* right) override;
  void HandleEncapsedExpression(Syntax::Ast::EncapsedExpression& x) override;
  void CheckPseudoConstWrongContext(Syntax::Ast::PseudoConstUse& use) override;
  void CheckThrowExpression(Syntax::Ast::Expression* thrown) override;
  void CheckMissusedCatchVariableTypeRef(Syntax::Ast::TypeRef* type, ClassRefNode* node) override;
  void CheckNewEx(ClassRefNode& type, Syntax::Ast::TypeRef* classReference) override;
  void CheckNewExWithoutCtor(ClassRefNode& type, Syntax::Ast::TypeRef* classReference, const Syntax::Ast::CallSignature& signature) override;

 protected:
  // The routine-wide checks of the final pass.
  void CheckLabels(Graph::ControlFlowGraph& graph);
  void CheckVarsUse();
  void CheckRoutine();
  void CheckReturns(const UnreachableBlockVisitor::Result& exits);
  void CheckMagickMethods(Syntax::Ast::MethodDecl& method, const UnreachableBlockVisitor::Result& exits);
  void CheckTypeHint(Syntax::Ast::TypeRef* hint);
  void CheckMultipleType(Syntax::Ast::MultipleTypeRef& hint);
  void CheckUnknownType(Syntax::Ast::TypeRef* hint);
  void CheckGlobalsVarAccess(Syntax::Ast::DirectVarUse& variable, Access access);
  // Whether the routine passes the variable to some call, which may assign it by reference.
  bool IsPassedAsArgument(std::u16string_view name);
  // Whether $this is the routine's object wherever it is read: a method or a
  // closure that is not static, a property hook or a class body.
  bool RoutineHasObject() {
    if (routineHasObject_ < 0) routineHasObject_ = RoutineHasObjectUncached() ? 1 : 0;
    return routineHasObject_ != 0;
  }
  bool RoutineHasObjectUncached();

  // The routine's name and where diagnostics about it go.
  Text::Span RoutineNameSpan() const;
  std::u16string RoutineQualifiedName() const;
  // The target is plain PHP of a known version at least major.minor.
  bool TargetsPhpAtLeast(int32_t major, int32_t minor) const;
  // The target environment, or null.
  const PHP::Nodes::Environments::PhpEnvironmentId* TargetId() const { return &TargetEnvironment(); }
  // The type's text as messages show it ("mixed" for -1).
  std::u16string TypeText(TypeRefMask mask) const;
  static std::u16string DecimalText(int64_t value);
  bool IsFunctionExistsKnown(const Syntax::QualifiedName& name) const;
  // The routine, or the class around it, is deprecated.
  bool IsRoutineDeprecated() const;
  bool IsStaticCallOf(const Syntax::Ast::TypeRef* reference);
  bool IsMemberVisible(const PHP::Nodes::Tables::ITableTypeMember& member, const Syntax::QualifiedName& declaringClass, int32_t visibility);
  static std::u16string VisibilityWord(int32_t visibility);
  void ReportUnknownProperty(Text::Span nameSpan, std::u16string_view name, TypeRefMask target, bool isStatic,
                             const ITableFunction* magic, TypeRefMask magicType = TypeRefMask(0));
  // A literal callable that names nothing; receiver none for a function.
  void ReportUnknownCallable(const Syntax::QualifiedNameRef& name, std::optional<TypeRefMask> receiver);
  // The part of the argument check that follows an argument of a type the
  // parameter does not take.
  [[gnu::noinline]] void ReportTooManyArgs(const FunctionCallContext& call, const Syntax::QualifiedNameRef& name, int32_t accepted);
  [[gnu::noinline, gnu::cold]] void ReportParameterMismatch(const FunctionCallContext& call, int32_t index, TypeRefMask expected,
                                                            Syntax::Ast::Expression* argument, TypeRefMask given,
                                                            Text::Span argumentSpan);

 private:
  void ForgetCurrent();
  // The end of a walk: a first pass to be followed by another keeps the
  // lists it filled, in case the second pass is not walked.
  void LeaveWalk();
  // The routine-wide checks and the hand-over, after the final walk.
  void EndFinalPass(Graph::ControlFlowGraph& graph) override;
  void Register(std::shared_ptr<BlockErrorList> list);

  // Every list of this walk in creation order, each once.
  struct AllLists {
    std::vector<std::shared_ptr<BlockErrorList>> Lists;
    std::unordered_set<const BlockErrorList*> Known;
  };
  Syntax::Ast::AstNode* current_ = nullptr;
  BlockErrorList* currentList_ = nullptr;
  std::unique_ptr<AllLists> allLists_;
  // Whether any element got a list yet: until then no block has one to look up.
  bool madeLists_ = false;
  ErrorList reported_;
  std::unique_ptr<std::unordered_set<std::u16string>> argumentVariables_;
  // RoutineHasObject once told: -1 until then.
  int8_t routineHasObject_ = -1;
  // Callees that have nothing to say about the target, by a hash of their
  // address: a routine calls the same ones again and again. Each is kept
  // alive while it is remembered, so that its address stands for it alone.
  std::array<std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>, 16> quietCallees_;
  IErrorsHandler* errors_;
  int32_t flags_;
  // The targets of the compound += being typed, innermost last.
  std::vector<Text::Span> compoundAddTargets_;
  // The methods of the routine's type in declaration order, each with its
  // name's length (names of other lengths are never compared), read on the
  // first unknown call that may have meant one of them.
  struct OwnMethod {
    size_t Length;
    Syntax::Ast::MethodDecl* Method;
  };
  std::unique_ptr<std::vector<OwnMethod>> ownMethods_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
