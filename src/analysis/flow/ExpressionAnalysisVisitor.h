#pragma once
// The typing of expressions and the effect of statements on the flow state:
// variables, assignments of every kind, operators, literals, conditions that
// narrow, array items, array literals and destructuring. It knows nothing of
// symbol tables: wherever a class, function, constant or property has to be
// looked up it asks a hook whose answer here is mixed, and the table-aware
// subclass answers instead. Only subclasses are instantiated.
//
// The class is written over several files: this one's source holds variables,
// assignments and statements; ExpressionAnalysisOperators.cpp the operators,
// literals and conditional expressions; ExpressionAnalysisArrays.cpp items,
// array literals and destructuring; ExpressionAnalysisDocComments.cpp the
// free-standing doc comments of a body.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "analysis/flow/AnalysisVisitor.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/IRoutine.h"

namespace Quillon::PHP::Syntax::Ast {
class ArrayEx;
class AssignEx;
class ClassConstUse;
class ConcatEx;
class ConditionalEx;
class DirectStFldUse;
class GlobalConstUse;
class IncDecEx;
class IndirectFcnCall;
class IndirectStFldUse;
class IndirectStMtdCall;
class IndirectVarUse;
class ItemUse;
class MatchArm;
class NewEx;
class PseudoClassConstUse;
class PseudoConstUse;
struct ArrayItem;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

class ExpressionAnalysisVisitor : public AnalysisVisitor {
 public:
  // RepeatWalkFlag: should a second pass come, it walks the routine again
  // (the first walk met what it cannot tell would read the same then).
  enum AnalysisFlags : int32_t { Requires2ndPassFlag = 1, SecondPassFlag = 2, HasYieldFlag = 4, RepeatWalkFlag = 8 };

  // Deeper array literals type their items as mixed.
  static constexpr int32_t MaxArrayDepth = 511;
  // Each logical operator visits its left operand once per outcome, so a
  // condition mixing && and || costs time exponential in their number, and a
  // long chain recurses as deep as it is long. A condition with more of them
  // is visited plainly, every operand once, and does not narrow.
  static constexpr int32_t MaxNarrowedOperators = 16;
  static int32_t CountLogicalOperators(Syntax::Ast::Expression* root, int32_t limit);

  const IRoutine& Routine() const { return *routine_; }
  bool Requires2ndPass() const { return (flags_ & Requires2ndPassFlag) != 0; }
  void SetRequires2ndPass(bool value) { value ? flags_ |= Requires2ndPassFlag : flags_ &= ~Requires2ndPassFlag; }
  bool SecondPass() const { return (flags_ & SecondPassFlag) != 0; }
  // A second pass that walks the routine again whatever the first found.
  void RequireSecondPassWalk() { flags_ |= Requires2ndPassFlag | RepeatWalkFlag; }
  bool RepeatsWalk() const { return (flags_ & RepeatWalkFlag) != 0; }
  // Should a second pass come, it walks again (the walk met what it cannot tell will read the same).
  void MarkWalkRepeated() { flags_ |= RepeatWalkFlag; }
  void ForgetRepeatedWalk() { flags_ &= ~RepeatWalkFlag; }
  bool HasYield() const { return (flags_ & HasYieldFlag) != 0; }
  int32_t ArrayDepth() const { return arrayDepth_; }

  // ---- access forms ----
  TypeRefMask VisitWithAccess(Syntax::Ast::Expression* expression, Access access);
  // VisitElement, but a string or integer literal or a variable (most keys
  // and operands) is visited at once, not through the tree's double dispatch.
  void VisitOperand(Syntax::Ast::Expression* expression);
  TypeRefMask HandleAssignment(Syntax::Ast::Expression* target, TypeRefMask type, Text::Span valueSpan,
                               const Helpers::ValueRef& value);
  TypeRefMask HandleAssignmentOperation(Syntax::Ast::Expression* target, TypeRefMask right, Text::Span valueSpan,
                                        Syntax::Ast::Operations operation, const Helpers::ValueRef& value);
  TypeRefMask HandleForeachEnumeree(Syntax::Ast::Expression* enumeree);
  TypeRefMask MemberOfTypeRefMask(Syntax::Ast::Expression* object);
  // ?-> adds null to the construct's type; whether it did.
  bool HandleVarLikeConstructUse(Syntax::Ast::VarLikeConstructUse& construct);
  TypeRefMask HandleLocalVarUse(Syntax::Ast::DirectVarUse& variable, Access access) {
    return HandleLocalVarUse(variable, access, State().Common().IndexOf(variable.VarName()));
  }
  // index: the variable's (CommonState::IndexOf), looked up by the caller.
  // Most uses are plain reads of a variable of the routine other than $this:
  // those are answered here, the rest out of line.
  TypeRefMask HandleLocalVarUse(Syntax::Ast::DirectVarUse& variable, const Access& access, int32_t index) {
    if (access.Flags == Access::ReadFlag && index >= 0 && variable.VarName().Value() != std::u16string_view(u"this")) {
      LocalsState& state = State();
      KeepLocalIndex(variable, state.Common(), index);
      state.Common().SetUsed(index);
      return state.VarTypes()[static_cast<size_t>(index)];
    }
    return HandleLocalVarUseInGeneral(variable, access, index);
  }
  TypeRefMask HandleLocalVarUseInGeneral(Syntax::Ast::DirectVarUse& variable, const Access& access, int32_t index);
  void VisitIndirectVarUse(Syntax::Ast::IndirectVarUse& use, Access access);
  void VisitDirectStFldUse(Syntax::Ast::DirectStFldUse& use, Access access);
  void VisitIndirectStFldUse(Syntax::Ast::IndirectStFldUse& use, Access access);
  void VisitEncapsedExpression(Syntax::Ast::EncapsedExpression& x, Access access);
  // The mask of a class name: self, parent and static through the routine, else its class entry.
  TypeRefMask ClassNameMask(const Syntax::QualifiedName& name);

  // ---- operators ----
  TypeRefMask GetBitOperationType(TypeRefMask left, TypeRefMask right);
  TypeRefMask GetNumberOperationType(TypeRefMask left, TypeRefMask right);
  // PHP's division and power give a float whenever the result is not whole.
  TypeRefMask GetDivisionOperationType(TypeRefMask left, TypeRefMask right);
  void ResolveBinaryEx(Syntax::Ast::BinaryEx& x, ConditionBranch branch);
  void VisitShortCircuitOp(Syntax::Ast::Expression* left, Syntax::Ast::Expression* right, bool isAnd,
                           ConditionBranch branch);
  // The numeric part PHP's numeric-string rule gives a literal's text: int, float or nothing.
  enum class NumericKind { None, Int, Float };
  static NumericKind ClassifyNumericString(std::u16string_view text);

  // ---- tree visits ----
  using AnalysisVisitor::VisitBinaryEx;
  using AnalysisVisitor::VisitDirectFcnCall;
  using AnalysisVisitor::VisitDirectStMtdCall;
  using AnalysisVisitor::VisitDirectVarUse;
  using AnalysisVisitor::VisitEmptyEx;
  using AnalysisVisitor::VisitEncapsedExpression;
  using AnalysisVisitor::VisitInstanceOfEx;
  using AnalysisVisitor::VisitIssetEx;
  using AnalysisVisitor::VisitListEx;
  using AnalysisVisitor::VisitUnaryEx;
  void VisitUnsetStmt(Syntax::Ast::UnsetStmt& x) override;
  void VisitGlobalStmt(Syntax::Ast::GlobalStmt& x) override;
  void VisitEchoStmt(Syntax::Ast::EchoStmt& x) override;
  void VisitMatchEx(Syntax::Ast::MatchEx& x) override;
  void VisitJumpStmt(Syntax::Ast::JumpStmt& x) override;
  void VisitGlobalConstUse(Syntax::Ast::GlobalConstUse& x) override;
  void VisitDirectClassConstUse(Syntax::Ast::DirectClassConstUse& x) override;
  void VisitIndirectClassConstUse(Syntax::Ast::IndirectClassConstUse& x) override;
  void VisitPseudoClassConstUse(Syntax::Ast::PseudoClassConstUse& x) override;
  void VisitPseudoConstUse(Syntax::Ast::PseudoConstUse& x) override;
  void VisitIndirectVarUse(Syntax::Ast::IndirectVarUse& x) override { VisitIndirectVarUse(x, Access::Read()); }
  void VisitIncludingEx(Syntax::Ast::IncludingEx& x) override;
  void VisitEvalEx(Syntax::Ast::EvalEx& x) override;
  void VisitExitEx(Syntax::Ast::ExitEx& x) override;
  void VisitShellEx(Syntax::Ast::ShellEx& x) override;
  void VisitItemUse(Syntax::Ast::ItemUse& x) override { VisitItemUse(x, Access::Read()); }
  void VisitIndirectFcnCall(Syntax::Ast::IndirectFcnCall& x) override;
  void VisitIndirectStMtdCall(Syntax::Ast::IndirectStMtdCall& x) override;
  void VisitDirectStFldUse(Syntax::Ast::DirectStFldUse& x) override { VisitDirectStFldUse(x, Access::Read()); }
  void VisitIndirectStFldUse(Syntax::Ast::IndirectStFldUse& x) override { VisitIndirectStFldUse(x, Access::Read()); }
  void VisitArrayEx(Syntax::Ast::ArrayEx& x) override;
  void VisitConditionalEx(Syntax::Ast::ConditionalEx& x) override;
  void VisitIncDecEx(Syntax::Ast::IncDecEx& x) override;
  void VisitValueAssignEx(Syntax::Ast::ValueAssignEx& x) override;
  void VisitRefAssignEx(Syntax::Ast::RefAssignEx& x) override;
  void VisitNewEx(Syntax::Ast::NewEx& x) override;
  void VisitConcatEx(Syntax::Ast::ConcatEx& x) override;
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  void VisitYieldEx(Syntax::Ast::YieldEx& x) override;
  void VisitYieldFromEx(Syntax::Ast::YieldFromEx& x) override;
  void VisitLongIntLiteral(Syntax::Ast::LongIntLiteral& x) override;
  void VisitDoubleLiteral(Syntax::Ast::DoubleLiteral& x) override;
  void VisitStringLiteral(Syntax::Ast::StringLiteral& x) override;
  void VisitBinaryStringLiteral(Syntax::Ast::BinaryStringLiteral& x) override;
  void VisitBoolLiteral(Syntax::Ast::BoolLiteral& x) override;
  void VisitNullLiteral(Syntax::Ast::NullLiteral& x) override;
  void VisitStaticVarDecl(Syntax::Ast::StaticVarDecl& x) override;
  void VisitActualParam(const Syntax::Ast::ActualParam& x) override;
  // A free-standing doc comment of the body (ExpressionAnalysisDocComments.cpp).
  void VisitPHPDocBlock(Syntax::Ast::IDocBlock& doc) override;
  // "@var Foo $this->bar": the expression text is parsed (never run) and the
  // state gives later occurrences of it the type.
  void VisitTypeAnnotation(Syntax::Ast::IDocBlock& doc, std::u16string_view typeText, std::u16string_view expressionText);

  // ---- the worklist's operations ----
  void VisitBinaryEx(Syntax::Ast::BinaryEx& x, ConditionBranch branch) override;
  void VisitUnaryEx(Syntax::Ast::UnaryEx& x, ConditionBranch branch) override;
  void VisitInstanceOfEx(Syntax::Ast::InstanceOfEx& x, ConditionBranch branch) override;
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access) override;
  void VisitIssetEx(Syntax::Ast::IssetEx& x, ConditionBranch branch) override;
  void VisitEmptyEx(Syntax::Ast::EmptyEx& x, ConditionBranch branch) override;
  void VisitListEx(Syntax::Ast::ArrayEx& x, Access access) override;
  TypeRefMask HandleCatchVariableTypeRef(Syntax::Ast::TypeRef* type) override;
  void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x, Access access, ConditionBranch branch) override;
  void VisitDirectStMtdCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access) override;
  void VisitEncapsedExpression(Syntax::Ast::EncapsedExpression& x, ConditionBranch branch) override;
  TypeRefMask ForeachElementType(Syntax::Ast::Expression* enumeree) override { return HandleForeachEnumeree(enumeree); }
  void AssignForeachValue(Syntax::Ast::Expression* target, TypeRefMask type) override {
    HandleAssignment(target, type, Text::Span::Invalid(), Helpers::ExpressionValue::Unknown());
  }
  void OnSecondPass() override { flags_ |= SecondPassFlag; }

  // ---- hooks (the table-aware and checking subclasses answer) ----
  virtual TypeRefMask MergeInstanceOfToTrue(TypeRefMask tested, TypeRefMask classMask) { return classMask; }
  // What is left of the tested types when the test fails: the tested class
  // itself is gone; without the class graph its subclasses stay.
  virtual TypeRefMask MergeInstanceOfToFalse(TypeRefMask tested, TypeRefMask classMask) {
    return TypeRefMask(tested.Mask() & ~(classMask.Mask() & TypeRefMask::TypeSlotsMask));
  }
  virtual void VisitItemUse(Syntax::Ast::ItemUse& x, Access access);
  virtual TypeRefMask HandleGlobalConstant(Syntax::Ast::GlobalConstUse& x);
  virtual TypeRefMask HandlePseudoClassConstUse(Syntax::Ast::PseudoClassConstUse& x);
  virtual TypeRefMask HandleArrayItem(Syntax::Ast::ArrayItem& item);
  virtual TypeRefMask HandleArrayItemUse(Syntax::Ast::Expression* array, Syntax::Ast::Expression* index, Access access,
                                         bool isForeach);
  virtual TypeRefMask HandleClassConstant(Syntax::Ast::ClassConstUse& x);
  virtual TypeRefMask HandleFunctionCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access);
  virtual TypeRefMask HandleFunctionCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access);
  virtual TypeRefMask HandleIndirectFunctionCall(Syntax::Ast::IndirectFcnCall& x);
  virtual TypeRefMask HandleIndirectFunctionCall(Syntax::Ast::IndirectStMtdCall& x);
  virtual TypeRefMask HandleLambdaReturnType(Syntax::Ast::LambdaFunctionExpr& x, TypeRefMask expected);
  virtual TypeRefMask HandleNewEx(Syntax::Ast::NewEx& x);
  // index: the variable's in the routine's table (CommonState::IndexOf), as the use looked it up.
  virtual TypeRefMask HandleLocalVarEnsureArray(int32_t index, TypeRefMask current, TypeRefMask item);
  virtual TypeRefMask HandlePlusOperator(TypeRefMask left, Text::Span leftSpan, TypeRefMask right, Text::Span rightSpan);
  virtual bool HandleMatchArm(Syntax::Ast::MatchArm&) { return true; }
  virtual TypeRefMask VisitAssignEx(Syntax::Ast::VarLikeConstructUse* target, Syntax::Ast::Expression* value,
                                    Syntax::Ast::Operations operation);
  virtual TypeRefMask HandleFieldUse(Syntax::Ast::DirectVarUse& member, TypeRefMask objectMask, Access access);
  virtual TypeRefMask HandleFieldUse(Syntax::Ast::DirectStFldUse& use, Access access);
  virtual TypeRefMask HandleGlobalVar(std::u16string_view name, Text::Span span);
  virtual void HandleArrayIndex(Syntax::Ast::Expression* index) { VisitOperand(index); }
  virtual TypeRefMask HandlePseudoConstUse(Syntax::Ast::PseudoConstUse& x);
  virtual TypeRefMask HandleCallableResultTypeRefMask(TypeRefMask) { return TypeRefMask::AnyType(); }
  // The checks, empty here.
  virtual void CheckCannotPassByRef(Syntax::Ast::Expression*, Access) {}
  virtual void HandleEncapsedExpression(Syntax::Ast::EncapsedExpression&) {}
  virtual void CheckConcatExpression(Syntax::Ast::ConcatEx&, Syntax::Ast::Expression*) {}
  virtual void CheckEchoStmt(Syntax::Ast::EchoStmt&) {}
  virtual void CheckPlusOperation(TypeRefMask, Text::Span, TypeRefMask, Text::Span) {}
  virtual void CheckPipeOperation(Syntax::Ast::Expression*, Syntax::Ast::Expression*) {}
  // The checking visitor's strict option: string literals stay plain strings.
  virtual bool IsStrictMode() const { return false; }
  // Shallow analysis types array literals as plain arrays (a table full of shapes).
  virtual bool IsShallowMode() const { return false; }

 protected:
  // A missing routine is an argument-null error ("routine").
  ExpressionAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, std::shared_ptr<IRoutine> routine);

 private:
  const PHP::Nodes::TypeRef::ITypeContext* RoutineTypeContext() const;
  Syntax::Ast::DirectVarUse* MadeVariable(Syntax::Ast::LangElement* owner, std::u16string_view name,
                                          Text::Span span, Syntax::Ast::Expression* memberOf);
  bool TryGetDocumentedType(Syntax::Ast::VarLikeConstructUse* target, TypeRefMask& type);
  void VisitBinaryTree(Syntax::Ast::BinaryEx& root, ConditionBranch branch, bool narrowLogic);
  void ResolveBinaryEx(Syntax::Ast::BinaryEx& x, ConditionBranch branch, Text::Span leftSpan, Text::Span rightSpan);
  void VisitCoalesce(Syntax::Ast::BinaryEx& x);
  TypeRefMask PlainArrayMask();
  TypeRefMask ApplyBcMathRule(TypeRefMask left, TypeRefMask right, TypeRefMask result) const;

  std::shared_ptr<IRoutine> routine_;
  int32_t flags_ = 0;
  int32_t arrayDepth_ = 0;
  int32_t narrowingDepth_ = 0;
  // The variables made for ${'a'} and static $a, one per node, so that a block
  // walked again reuses them.
  std::unordered_map<Syntax::Ast::LangElement*, Syntax::Ast::DirectVarUse*> madeVariables_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
