/*
 * Declares the visitor through which walks over the tree are written: entry points that route
 * nodes and lists, one virtual gate for elements, and one virtual operation per kind of node. A
 * walk starts at Visit or VisitElement, and from there the nodes and the visitor call each other
 * in turn. The operations form small families in which a specific one forwards to a general one,
 * so a subclass can override at either level. The nesting counter is the only state kept here;
 * results of a walk belong in the subclass.
 */
#pragma once
// The base of every walk over a syntax tree. Each node's VisitMe calls the one
// operation of its class; each operation's default body visits the node's
// children in a fixed order. A subclass overrides what it cares about and calls
// the base operation to keep descending.
//
// The default traversal also defines the tree's parent links: the children of
// a node are exactly what its operation hands to VisitElement (see
// UpdateParentHelper), so every subtree that a walk reaches gets a parent.
#include <cstdint>

#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax {

namespace Ast {
// Forward declarations are enough because the operations take only references and pointers. Code
// that instantiates VisitList for one of these classes needs its full definition, since T* must
// convert to LangElement*.
class ITreeNode;
class AstNode;
class LangElement;
class Expression;
class VarLikeConstructUse;
class TypeRef;
class IDocBlock;
class GlobalCode;
class HaltCompiler;
class TryStmt;
class NamespaceDecl;
class GlobalConstDeclList;
class GlobalConstantDecl;
class TraitAdaptationBlock;
class BlockStmt;
class ExpressionStmt;
class EmptyStmt;
class UnsetStmt;
class GlobalStmt;
class StaticStmt;
class DeclareStmt;
class UseStatement;
class PHPDocStmt;
class IfStmt;
// Handed by the if statement straight to VisitConditionalStmt, so the default walk never passes it
// to VisitElement.
class ConditionalStmt;
class TypeDecl;
class NamedTypeDecl;
class AnonymousTypeDecl;
class MethodDecl;
class PropertyDecl;
class PropertyHookDecl;
class FieldDeclList;
class FieldDecl;
class ConstDeclList;
class ClassConstantDecl;
class ConstantDecl;
class EnumCaseDecl;
class FunctionDecl;
class TraitsUse;
class TraitAdaptationPrecedence;
class TraitAdaptationAlias;
class EchoStmt;
class SwitchStmt;
class CaseItem;
class DefaultItem;
class SwitchItem;
class MatchEx;
class MatchArm;
class JumpStmt;
class GotoStmt;
class LabelStmt;
class WhileStmt;
class ForStmt;
class ForeachStmt;
class ForeachVar;
class EncapsedExpression;
class ConstantUse;
class DirectVarUse;
class GlobalConstUse;
class ClassConstUse;
class DirectClassConstUse;
class IndirectClassConstUse;
class PseudoClassConstUse;
class PseudoConstUse;
class IndirectVarUse;
class IncludingEx;
class IssetEx;
class EmptyEx;
class EvalEx;
class ExitEx;
class BinaryEx;
class ShellEx;
class ItemUse;
class FunctionCall;
class DirectFcnCall;
class IndirectFcnCall;
class DirectStMtdCall;
class IndirectStMtdCall;
class DirectStFldUse;
class IndirectStFldUse;
class ArrayEx;
// A value held in its array's item list, not an element: it reaches VisitArrayItem directly, and
// only its key and value count as levels.
struct ArrayItem;
class ConditionalEx;
class IncDecEx;
class AssignEx;
class ValueAssignEx;
class RefAssignEx;
class UnaryEx;
class NewEx;
class InstanceOfEx;
class ConcatEx;
class LambdaFunctionExpr;
class YieldEx;
class YieldFromEx;
class ThrowEx;
class LongIntLiteral;
class DoubleLiteral;
class StringLiteral;
class BinaryStringLiteral;
class BoolLiteral;
class NullLiteral;
class CatchItem;
class FinallyItem;
class StaticVarDecl;
class FormalParam;
struct ActualParam;
class PrimitiveTypeRef;
class ClassTypeRef;
class TranslatedTypeRef;
class ReservedTypeRef;
class IndirectTypeRef;
class NullableTypeRef;
class MultipleTypeRef;
class IntersectionTypeRef;
class AnonymousTypeRef;
class AttributeElement;
class AttributeGroup;
}  // namespace Ast

// One instance serves one walk at a time, because depth_ and a subclass's results are
// unsynchronized. Parts of a walk may run on a helper thread, though never at the same time as the
// thread that started it.
class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;

  // Non-virtual entry points.
  // Language elements go to VisitElement; any other tree node (a use clause) is
  // asked to VisitMe directly.
  void Visit(Ast::ITreeNode* node);
  // Takes lists of element pointers; null entries are dropped by VisitElement. Being a template it
  // cannot be overridden, so a subclass catches list members in VisitElement or in their own
  // operations.
  template <class T>
  void VisitList(const ArrayRef<T*>& list) {
    for (size_t i = 0; i < list.size(); ++i) VisitElement(list[i]);
  }
  // A separate overload, as the arguments are values and do not match ArrayRef<T*>.
  void VisitList(const ArrayRef<Ast::ActualParam>& list);
  // The attribute groups stored in the node's property bag.
  void VisitAttributes(Ast::AstNode& node);
  // The doc comment stored in the node's property bag, if any.
  void VisitDocComment(Ast::AstNode& node);

  // The gate for every element of the default walk. An override can act before or after the base
  // call, or omit it to prune, as ScopeWalker does for elements outside its scope. To descend,
  // call the base version rather than element->VisitMe, which would bypass the nesting count and
  // the change of stack.
  virtual void VisitElement(Ast::LangElement* element);
  virtual void VisitGlobalCode(Ast::GlobalCode& x);
  virtual void VisitHaltCompiler(Ast::HaltCompiler& x);
  virtual void VisitTryStmt(Ast::TryStmt& x);
  virtual void VisitNamespaceDecl(Ast::NamespaceDecl& x);
  virtual void VisitGlobalConstDeclList(Ast::GlobalConstDeclList& x);
  virtual void VisitGlobalConstantDecl(Ast::GlobalConstantDecl& x);
  virtual void VisitTraitAdaptationBlock(Ast::TraitAdaptationBlock& x);
  virtual void VisitBlockStmt(Ast::BlockStmt& x);
  virtual void VisitExpressionStmt(Ast::ExpressionStmt& x);
  virtual void VisitEmptyStmt(Ast::EmptyStmt& x);
  virtual void VisitUnsetStmt(Ast::UnsetStmt& x);
  virtual void VisitGlobalStmt(Ast::GlobalStmt& x);
  virtual void VisitStaticStmt(Ast::StaticStmt& x);
  virtual void VisitDeclareStmt(Ast::DeclareStmt& x);
  // The default body visits nothing, so a subclass interested in the contents must override this.
  virtual void VisitUseStatement(Ast::UseStatement& x);
  virtual void VisitPHPDocStmt(Ast::PHPDocStmt& x);
  virtual void VisitIfStmt(Ast::IfStmt& x);
  // Called once per branch of an if statement, in chain order.
  virtual void VisitConditionalStmt(Ast::ConditionalStmt& x);
  // Named and anonymous types both forward here, so overriding this one covers both. An override
  // of VisitNamedTypeDecl that should still reach it must call its own base version.
  virtual void VisitTypeDecl(Ast::TypeDecl& x);
  virtual void VisitNamedTypeDecl(Ast::NamedTypeDecl& x);
  virtual void VisitAnonymousTypeDecl(Ast::AnonymousTypeDecl& x);
  virtual void VisitMethodDecl(Ast::MethodDecl& x);
  virtual void VisitPropertyDecl(Ast::PropertyDecl& x);
  virtual void VisitPropertyHookDecl(Ast::PropertyHookDecl& x);
  virtual void VisitFieldDeclList(Ast::FieldDeclList& x);
  virtual void VisitFieldDecl(Ast::FieldDecl& x);
  virtual void VisitConstDeclList(Ast::ConstDeclList& x);
  virtual void VisitClassConstantDecl(Ast::ClassConstantDecl& x);
  // Receives class constants through VisitClassConstantDecl. Global constants have their own
  // operation and do not pass here.
  virtual void VisitConstantDecl(Ast::ConstantDecl& x);
  virtual void VisitEnumCaseDecl(Ast::EnumCaseDecl& x);
  virtual void VisitFunctionDecl(Ast::FunctionDecl& x);
  virtual void VisitTraitsUse(Ast::TraitsUse& x);
  virtual void VisitTraitAdaptationPrecedence(Ast::TraitAdaptationPrecedence& x);
  virtual void VisitTraitAdaptationAlias(Ast::TraitAdaptationAlias& x);
  virtual void VisitEchoStmt(Ast::EchoStmt& x);
  virtual void VisitSwitchStmt(Ast::SwitchStmt& x);
  virtual void VisitCaseItem(Ast::CaseItem& x);
  virtual void VisitDefaultItem(Ast::DefaultItem& x);
  // Shared tail of case and default: visits the statements, after VisitCaseItem has visited the
  // case value.
  virtual void VisitSwitchItem(Ast::SwitchItem& x);
  virtual void VisitMatchEx(Ast::MatchEx& x);
  virtual void VisitMatchItem(Ast::MatchArm& x);
  virtual void VisitJumpStmt(Ast::JumpStmt& x);
  virtual void VisitGotoStmt(Ast::GotoStmt& x);
  virtual void VisitLabelStmt(Ast::LabelStmt& x);
  virtual void VisitWhileStmt(Ast::WhileStmt& x);
  virtual void VisitForStmt(Ast::ForStmt& x);
  virtual void VisitForeachStmt(Ast::ForeachStmt& x);
  // Takes a pointer, unlike its neighbours, because null is a valid argument here.
  virtual void VisitForeachVar(Ast::ForeachVar* x);
  virtual void VisitEncapsedExpression(Ast::EncapsedExpression& x);
  // Reached from global and class constant uses, for the latter after the target type. Pseudo
  // constants do not forward here, while pseudo class constants do, through VisitClassConstUse.
  virtual void VisitConstantUse(Ast::ConstantUse& x);
  virtual void VisitDirectVarUse(Ast::DirectVarUse& x);
  virtual void VisitGlobalConstUse(Ast::GlobalConstUse& x);
  virtual void VisitClassConstUse(Ast::ClassConstUse& x);
  virtual void VisitDirectClassConstUse(Ast::DirectClassConstUse& x);
  virtual void VisitIndirectClassConstUse(Ast::IndirectClassConstUse& x);
  virtual void VisitPseudoClassConstUse(Ast::PseudoClassConstUse& x);
  virtual void VisitPseudoConstUse(Ast::PseudoConstUse& x);
  virtual void VisitIndirectVarUse(Ast::IndirectVarUse& x);
  // Visits the object that a variable, item or call is a member of. A chain of members nests
  // through this link, one level for each step.
  virtual void VisitVarLikeConstructUse(Ast::VarLikeConstructUse& x);
  virtual void VisitIncludingEx(Ast::IncludingEx& x);
  virtual void VisitIssetEx(Ast::IssetEx& x);
  virtual void VisitEmptyEx(Ast::EmptyEx& x);
  virtual void VisitEvalEx(Ast::EvalEx& x);
  virtual void VisitExitEx(Ast::ExitEx& x);
  virtual void VisitBinaryEx(Ast::BinaryEx& x);
  virtual void VisitShellEx(Ast::ShellEx& x);
  virtual void VisitItemUse(Ast::ItemUse& x);
  // The direct, indirect and static call operations all end here, so an override sees each of
  // those calls once. VisitNewEx visits its arguments itself and does not pass here.
  virtual void VisitFunctionCall(Ast::FunctionCall& x);
  virtual void VisitDirectFcnCall(Ast::DirectFcnCall& x);
  virtual void VisitIndirectFcnCall(Ast::IndirectFcnCall& x);
  virtual void VisitDirectStMtdCall(Ast::DirectStMtdCall& x);
  virtual void VisitIndirectStMtdCall(Ast::IndirectStMtdCall& x);
  virtual void VisitDirectStFldUse(Ast::DirectStFldUse& x);
  virtual void VisitIndirectStFldUse(Ast::IndirectStFldUse& x);
  virtual void VisitArrayEx(Ast::ArrayEx& x);
  // Called for the items of both VisitArrayEx and VisitListEx, empty ones included.
  virtual void VisitArrayItem(Ast::ArrayItem& item);
  virtual void VisitConditionalEx(Ast::ConditionalEx& x);
  virtual void VisitIncDecEx(Ast::IncDecEx& x);
  // Common to assignment by value and by reference. An override here runs before the right side
  // has been visited.
  virtual void VisitAssignEx(Ast::AssignEx& x);
  virtual void VisitValueAssignEx(Ast::ValueAssignEx& x);
  virtual void VisitRefAssignEx(Ast::RefAssignEx& x);
  virtual void VisitUnaryEx(Ast::UnaryEx& x);
  virtual void VisitNewEx(Ast::NewEx& x);
  virtual void VisitInstanceOfEx(Ast::InstanceOfEx& x);
  virtual void VisitConcatEx(Ast::ConcatEx& x);
  // Takes the same node class as VisitArrayEx, but neither default body calls the other; a
  // subclass that treats both alike must override both.
  virtual void VisitListEx(Ast::ArrayEx& x);
  virtual void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x);
  virtual void VisitYieldEx(Ast::YieldEx& x);
  virtual void VisitYieldFromEx(Ast::YieldFromEx& x);
  virtual void VisitThrowEx(Ast::ThrowEx& x);
  virtual void VisitLongIntLiteral(Ast::LongIntLiteral& x);
  virtual void VisitDoubleLiteral(Ast::DoubleLiteral& x);
  virtual void VisitStringLiteral(Ast::StringLiteral& x);
  virtual void VisitBinaryStringLiteral(Ast::BinaryStringLiteral& x);
  virtual void VisitBoolLiteral(Ast::BoolLiteral& x);
  virtual void VisitNullLiteral(Ast::NullLiteral& x);
  virtual void VisitCatchItem(Ast::CatchItem& x);
  virtual void VisitFinallyItem(Ast::FinallyItem& x);
  virtual void VisitStaticVarDecl(Ast::StaticVarDecl& x);
  virtual void VisitFormalParam(Ast::FormalParam& x);
  // Runs for arguments of calls, new expressions and attributes. The argument is const, but its
  // expression is visited as an ordinary, mutable element.
  virtual void VisitActualParam(const Ast::ActualParam& x);
  virtual void VisitPrimitiveTypeRef(Ast::PrimitiveTypeRef& x);
  virtual void VisitClassTypeRef(Ast::ClassTypeRef& x);
  virtual void VisitTranslatedTypeRef(Ast::TranslatedTypeRef& x);
  virtual void VisitReservedTypeRef(Ast::ReservedTypeRef& x);
  virtual void VisitIndirectTypeRef(Ast::IndirectTypeRef& x);
  virtual void VisitNullableTypeRef(Ast::NullableTypeRef& x);
  virtual void VisitMultipleTypeRef(Ast::MultipleTypeRef& x);
  // Does not forward to VisitMultipleTypeRef, although both visit a list of types the same way;
  // overriding one leaves the other unchanged.
  virtual void VisitIntersectionTypeRef(Ast::IntersectionTypeRef& x);
  virtual void VisitAnonymousTypeRef(Ast::AnonymousTypeRef& x);
  // The default does nothing, so the inside of a doc block is not walked unless a subclass does
  // it.
  virtual void VisitPHPDocBlock(Ast::IDocBlock& x);
  virtual void VisitAttribute(Ast::AttributeElement& x);
  virtual void VisitAttributeGroup(Ast::AttributeGroup& x);

 private:
  // Nesting of VisitElement calls. Every so many levels the walk continues on
  // a helper thread with a fresh stack (the caller waits), so that very deep
  // trees, such as a concatenation of 100,000 terms, do not exhaust the stack.
  int32_t depth_ = 0;
};

}  // namespace Quillon::PHP::Syntax
