#pragma once
// Prints a syntax tree, or any node of it, back as PHP source. The abstract
// printer decides which tokens are written and in which order; a concrete
// printer decides where the text goes and what separates two tokens.
//
// The printer works from the tree alone: no comments, no indentation, names
// and literals in one canonical form. It adds no parentheses for precedence:
// those come from the parenthesis nodes the parser keeps.
//
// Deep trees: every child is reached through TreeVisitor::VisitElement, which
// moves very deep walks onto a fresh stack, so a 100,000-term expression
// prints without exhausting the stack.
#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/AstNode.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {
namespace Ast {
struct Signature;
class SimpleUse;
class GroupUse;
class UseBase;
}  // namespace Ast

namespace CodeGenerator {

class CodeGenerator : public TreeVisitor {
 public:
  // Delivers the text of one token.
  virtual void Output(Tokens token, std::u16string_view text) = 0;
  // Called before each token with its neighbours; may deliver separator text.
  virtual void OutputBetween(Tokens previous, Tokens next);
  virtual void VisitQualifiedName(const QualifiedName& name);

  Tokens LastToken() const { return lastToken_; }

  void ProcessQN(const QualifiedName& name);
  void ProcessModifiers(PhpMemberAttributes modifiers, bool writePublic);
  void VisitVariableName(const VariableName& name, bool withDollar, bool varName);
  void VisitCallSignature(const Ast::CallSignature& signature);
  void VisitSignature(const Ast::Signature& signature);
  void VisitRoutineDecl(Ast::LangElement* routine, const Ast::Signature& signature, Ast::LangElement* body,
                        std::u16string_view name, Ast::TypeRef* returnType, PhpMemberAttributes modifiers,
                        const ArrayRef<Ast::FormalParam*>* useParams);
  void VisitTypeDeclHeader(Ast::TypeDecl& declaration, const Ast::CallSignature* constructorArguments);
  void VisitTypeDecl(Ast::TypeDecl& declaration, const Ast::CallSignature* constructorArguments);

  // Statements.
  void VisitGlobalCode(Ast::GlobalCode& x) override;
  void VisitHaltCompiler(Ast::HaltCompiler& x) override;
  void VisitTryStmt(Ast::TryStmt& x) override;
  void VisitNamespaceDecl(Ast::NamespaceDecl& x) override;
  void VisitGlobalConstDeclList(Ast::GlobalConstDeclList& x) override;
  void VisitGlobalConstantDecl(Ast::GlobalConstantDecl& x) override;
  void VisitTraitAdaptationBlock(Ast::TraitAdaptationBlock& x) override;
  void VisitBlockStmt(Ast::BlockStmt& x) override;
  void VisitExpressionStmt(Ast::ExpressionStmt& x) override;
  void VisitEmptyStmt(Ast::EmptyStmt& x) override;
  void VisitUnsetStmt(Ast::UnsetStmt& x) override;
  void VisitGlobalStmt(Ast::GlobalStmt& x) override;
  void VisitStaticStmt(Ast::StaticStmt& x) override;
  void VisitDeclareStmt(Ast::DeclareStmt& x) override;
  void VisitUseStatement(Ast::UseStatement& x) override;
  void VisitPHPDocStmt(Ast::PHPDocStmt& x) override;
  void VisitIfStmt(Ast::IfStmt& x) override;
  void VisitConditionalStmt(Ast::ConditionalStmt& x) override;
  void VisitTypeDecl(Ast::TypeDecl& x) override;
  void VisitNamedTypeDecl(Ast::NamedTypeDecl& x) override;
  void VisitAnonymousTypeDecl(Ast::AnonymousTypeDecl& x) override;
  void VisitMethodDecl(Ast::MethodDecl& x) override;
  void VisitPropertyDecl(Ast::PropertyDecl& x) override;
  void VisitPropertyHookDecl(Ast::PropertyHookDecl& x) override;
  void VisitFieldDeclList(Ast::FieldDeclList& x) override;
  void VisitFieldDecl(Ast::FieldDecl& x) override;
  void VisitConstDeclList(Ast::ConstDeclList& x) override;
  void VisitClassConstantDecl(Ast::ClassConstantDecl& x) override;
  void VisitEnumCaseDecl(Ast::EnumCaseDecl& x) override;
  void VisitFunctionDecl(Ast::FunctionDecl& x) override;
  void VisitTraitsUse(Ast::TraitsUse& x) override;
  void VisitTraitAdaptationPrecedence(Ast::TraitAdaptationPrecedence& x) override;
  void VisitTraitAdaptationAlias(Ast::TraitAdaptationAlias& x) override;
  void VisitEchoStmt(Ast::EchoStmt& x) override;
  void VisitSwitchStmt(Ast::SwitchStmt& x) override;
  void VisitCaseItem(Ast::CaseItem& x) override;
  void VisitDefaultItem(Ast::DefaultItem& x) override;
  void VisitSwitchItem(Ast::SwitchItem& x) override;
  void VisitJumpStmt(Ast::JumpStmt& x) override;
  void VisitGotoStmt(Ast::GotoStmt& x) override;
  void VisitLabelStmt(Ast::LabelStmt& x) override;
  void VisitWhileStmt(Ast::WhileStmt& x) override;
  void VisitForStmt(Ast::ForStmt& x) override;
  void VisitForeachStmt(Ast::ForeachStmt& x) override;
  void VisitForeachVar(Ast::ForeachVar* x) override;
  void VisitCatchItem(Ast::CatchItem& x) override;
  void VisitFinallyItem(Ast::FinallyItem& x) override;
  void VisitStaticVarDecl(Ast::StaticVarDecl& x) override;
  void VisitAttribute(Ast::AttributeElement& x) override;
  void VisitAttributeGroup(Ast::AttributeGroup& x) override;
  void VisitPHPDocBlock(Ast::IDocBlock& x) override;

  // Expressions.
  void VisitEncapsedExpression(Ast::EncapsedExpression& x) override;
  void VisitConstantUse(Ast::ConstantUse& x) override;
  void VisitDirectVarUse(Ast::DirectVarUse& x) override;
  void VisitGlobalConstUse(Ast::GlobalConstUse& x) override;
  void VisitClassConstUse(Ast::ClassConstUse& x) override;
  void VisitDirectClassConstUse(Ast::DirectClassConstUse& x) override;
  void VisitIndirectClassConstUse(Ast::IndirectClassConstUse& x) override;
  void VisitPseudoClassConstUse(Ast::PseudoClassConstUse& x) override;
  void VisitPseudoConstUse(Ast::PseudoConstUse& x) override;
  void VisitIndirectVarUse(Ast::IndirectVarUse& x) override;
  void VisitVarLikeConstructUse(Ast::VarLikeConstructUse& x) override;
  void VisitIncludingEx(Ast::IncludingEx& x) override;
  void VisitIssetEx(Ast::IssetEx& x) override;
  void VisitEmptyEx(Ast::EmptyEx& x) override;
  void VisitEvalEx(Ast::EvalEx& x) override;
  void VisitExitEx(Ast::ExitEx& x) override;
  void VisitBinaryEx(Ast::BinaryEx& x) override;
  void VisitShellEx(Ast::ShellEx& x) override;
  void VisitItemUse(Ast::ItemUse& x) override;
  void VisitFunctionCall(Ast::FunctionCall& x) override;
  void VisitDirectFcnCall(Ast::DirectFcnCall& x) override;
  void VisitIndirectFcnCall(Ast::IndirectFcnCall& x) override;
  void VisitDirectStMtdCall(Ast::DirectStMtdCall& x) override;
  void VisitIndirectStMtdCall(Ast::IndirectStMtdCall& x) override;
  void VisitDirectStFldUse(Ast::DirectStFldUse& x) override;
  void VisitIndirectStFldUse(Ast::IndirectStFldUse& x) override;
  void VisitArrayEx(Ast::ArrayEx& x) override;
  void VisitArrayItem(Ast::ArrayItem& item) override;
  void VisitConditionalEx(Ast::ConditionalEx& x) override;
  void VisitIncDecEx(Ast::IncDecEx& x) override;
  void VisitAssignEx(Ast::AssignEx& x) override;
  void VisitValueAssignEx(Ast::ValueAssignEx& x) override;
  void VisitRefAssignEx(Ast::RefAssignEx& x) override;
  void VisitUnaryEx(Ast::UnaryEx& x) override;
  void VisitNewEx(Ast::NewEx& x) override;
  void VisitInstanceOfEx(Ast::InstanceOfEx& x) override;
  void VisitConcatEx(Ast::ConcatEx& x) override;
  void VisitListEx(Ast::ArrayEx& x) override;
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override;
  void VisitYieldEx(Ast::YieldEx& x) override;
  void VisitYieldFromEx(Ast::YieldFromEx& x) override;
  void VisitThrowEx(Ast::ThrowEx& x) override;
  void VisitMatchEx(Ast::MatchEx& x) override;
  void VisitMatchItem(Ast::MatchArm& x) override;
  void VisitLongIntLiteral(Ast::LongIntLiteral& x) override;
  void VisitDoubleLiteral(Ast::DoubleLiteral& x) override;
  void VisitStringLiteral(Ast::StringLiteral& x) override;
  void VisitBinaryStringLiteral(Ast::BinaryStringLiteral& x) override;
  void VisitBoolLiteral(Ast::BoolLiteral& x) override;
  void VisitNullLiteral(Ast::NullLiteral& x) override;
  void VisitFormalParam(Ast::FormalParam& x) override;
  void VisitActualParam(const Ast::ActualParam& x) override;

  // Type references.
  void VisitPrimitiveTypeRef(Ast::PrimitiveTypeRef& x) override;
  void VisitClassTypeRef(Ast::ClassTypeRef& x) override;
  void VisitTranslatedTypeRef(Ast::TranslatedTypeRef& x) override;
  void VisitReservedTypeRef(Ast::ReservedTypeRef& x) override;
  void VisitIndirectTypeRef(Ast::IndirectTypeRef& x) override;
  void VisitNullableTypeRef(Ast::NullableTypeRef& x) override;
  void VisitMultipleTypeRef(Ast::MultipleTypeRef& x) override;
  void VisitIntersectionTypeRef(Ast::IntersectionTypeRef& x) override;
  void VisitAnonymousTypeRef(Ast::AnonymousTypeRef& x) override;

  // The text of a double literal that reads back as the same double.
  static std::u16string FormatDouble(double value);
  // Tokens whose text belongs to the inside of a string literal: no separator
  // may ever be put next to them.
  static bool IsStringInterior(Tokens token);

 protected:
  void Write(Tokens token);
  void Write(Tokens token, std::u16string_view text);
  // The text of the token about to be written (for OutputBetween).
  std::u16string_view PendingText() const { return pendingText_; }

 private:
  template <class List>
  void VisitElementList(const List& list, Tokens separator);
  void VisitArgumentList(const ArrayRef<Ast::ActualParam>& list);
  void VisitItemList(const ArrayRef<Ast::ArrayItem>& items);
  void VisitUse(Ast::UseBase* use, const QualifiedName& prefix, bool writeKind);
  void VisitMemberName(Ast::Expression* nameExpr);
  void VisitInterpolated(Tokens delimiter, Ast::Expression* content);
  void WriteMemberOperator(const Ast::VarLikeConstructUse& x);
  void VisitStatements(const ArrayRef<Ast::Statement*>& statements);

  Tokens lastToken_ = Tokens::END;
  std::u16string_view pendingText_;
};

// The concrete printer that keeps the default separator policy: a whole PHP
// file, one line per statement, one space between other tokens.
class SourceCodeGenerator final : public CodeGenerator {
 public:
  explicit SourceCodeGenerator(std::u16string* output);
  void Output(Tokens token, std::u16string_view text) override;
  void OutputBetween(Tokens previous, Tokens next) override;

 private:
  std::u16string* output_;
};

}  // namespace CodeGenerator
}  // namespace Quillon::PHP::Syntax
