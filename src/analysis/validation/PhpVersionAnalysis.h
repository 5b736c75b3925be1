/*
 * Forms a single inheritance chain from Php54Analysis up to Php85Analysis and the base, so
 * choosing a class chooses the whole set of reports. A visit enters at the chosen class and climbs
 * by explicit calls to the parent, while constructs without an override go straight to a newer
 * class or the base. Empty overrides switch a check off, and the constant queries give a fixed
 * answer; both also hold for the older classes below. The classes add no fields, so the inherited
 * constructors are enough.
 */
#pragma once
// The validators of the PHP versions. Each class reports the constructs that
// the version after it introduced and inherits everything newer, so the
// validator for a version reports every construct it does not know yet.
#include "analysis/validation/BasePhpAnalysis.h"

namespace Quillon::PHP::Language::Nodes::Validation {

// Behaves as the base analysis: nothing newer to report.
class Php85Analysis : public BasePhpAnalysis {
 public:
  using BasePhpAnalysis::BasePhpAnalysis;
};

// Works through Check hooks alone and always passes the node on, so the base checks still run.
class Php84Analysis : public Php85Analysis {
 public:
  using Php85Analysis::Php85Analysis;
  void CheckVoidCast(Ast::UnaryEx& x) override;
  void CheckBinaryEx(Ast::BinaryEx& x) override;
  void CheckSimpleFunctionCall(Ast::DirectFcnCall& x) override;
};

// Property hooks are caught in two ways: by the hooks of a declaration and by uses of
// __PROPERTY__.
class Php83Analysis : public Php84Analysis {
 public:
  using Php84Analysis::Php84Analysis;
  void VisitFieldDeclList(Ast::FieldDeclList& x) override;
  void VisitGlobalConstUse(Ast::GlobalConstUse& x) override;
  // The parser reads __PROPERTY__ as a magic constant of its own.
  void VisitPseudoConstUse(Ast::PseudoConstUse& x) override;
  void VisitNewEx(Ast::NewEx& x) override;
  void CheckImplicitNullableParameter(Ast::FormalParam& x) override;
  void VisitPropertyDecl(Ast::PropertyDecl& x) override;
};

class Php82Analysis : public Php83Analysis {
 public:
  using Php83Analysis::Php83Analysis;
  void VisitConstDeclList(Ast::ConstDeclList& x) override;
  // PHP accepts non-constant initializers for static variables from 8.3 on, so 8.2 and the older
  // validators answer true.
  bool StaticInitializersAreConstant() const override { return true; }
};

class Php81Analysis : public Php82Analysis {
 public:
  using Php82Analysis::Php82Analysis;
  void VisitTypeDecl(Ast::TypeDecl& x) override;
  // Continues with VisitConstantDecl and not with the parent's version of this method.
  void VisitClassConstantDecl(Ast::ClassConstantDecl& x) override;
};

// Read-only properties need two overrides, because a property can be declared as a field or
// promoted from a constructor parameter.
class Php80Analysis : public Php81Analysis {
 public:
  using Php81Analysis::Php81Analysis;
  void VisitFieldDeclList(Ast::FieldDeclList& x) override;
  void VisitFieldDecl(Ast::FieldDecl& x) override;
  void VisitConstDeclList(Ast::ConstDeclList& x) override;
  void VisitLongIntLiteral(Ast::LongIntLiteral& x) override;
  void VisitFormalParam(Ast::FormalParam& x) override;
  void VisitActualParam(const Ast::ActualParam& x) override;
  void VisitIntersectionTypeRef(Ast::IntersectionTypeRef& x) override;
};

// The "?->" operator is also split over two overrides: VisitVarLikeConstructUse takes member uses,
// CheckCallInChain takes calls by name. A change to one usually needs the other.
class Php74Analysis : public Php80Analysis {
 public:
  using Php80Analysis::Php80Analysis;
  void VisitMethodDecl(Ast::MethodDecl& x) override;
  void VisitMatchEx(Ast::MatchEx& x) override;
  void VisitPseudoClassConstUse(Ast::PseudoClassConstUse& x) override;
  // «$o::class» as the plain factory builds it: a constant named "class".
  void VisitDirectClassConstUse(Ast::DirectClassConstUse& x) override;
  void VisitVarLikeConstructUse(Ast::VarLikeConstructUse& x) override;
  void VisitThrowEx(Ast::ThrowEx& x) override;
  void VisitCatchItem(Ast::CatchItem& x) override;
  void VisitFormalParam(Ast::FormalParam& x) override;
  void VisitActualParam(const Ast::ActualParam& x) override;
  void VisitAttribute(Ast::AttributeElement& x) override;
  void VisitAttributeGroup(Ast::AttributeGroup& x) override;
  void CheckItemUseWithCurlyBraces(Ast::ItemUse& x) override;
  // Receives the whole parameter list, since a trailing comma belongs to no single parameter.
  void CheckSignature(const Ast::Signature& signature) override;
  void CheckCallInChain(Ast::DirectFcnCall& x) override;
};

// Number separators can stand in integers and in floating-point literals, which are separate
// nodes, so both visits are overridden.
class Php73Analysis : public Php74Analysis {
 public:
  using Php74Analysis::Php74Analysis;
  void VisitFieldDeclList(Ast::FieldDeclList& x) override;
  void VisitArrayItem(Ast::ArrayItem& item) override;
  void VisitValueAssignEx(Ast::ValueAssignEx& x) override;
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override;
  void VisitLongIntLiteral(Ast::LongIntLiteral& x) override;
  void VisitDoubleLiteral(Ast::DoubleLiteral& x) override;
};

// Trailing commas are checked in four overrides: unset, isset, calls by name in a chain, and other
// calls.
class Php72Analysis : public Php73Analysis {
 public:
  using Php73Analysis::Php73Analysis;
  void VisitUnsetStmt(Ast::UnsetStmt& x) override;
  void VisitIssetEx(Ast::IssetEx& x) override;
  void VisitFunctionCall(Ast::FunctionCall& x) override;
  void VisitInstanceOfEx(Ast::InstanceOfEx& x) override;
  void VisitListEx(Ast::ArrayEx& x) override;
  void CheckCallInChain(Ast::DirectFcnCall& x) override;
};

// Reports nothing of 7.2; only the (unset) cast deprecation is off.
class Php71Analysis : public Php72Analysis {
 public:
  using Php72Analysis::Php72Analysis;
  void CheckUnsetCast(Ast::UnaryEx& x) override;
};

// Visibility on constants, multi-type catch and nullable types are the 7.1 additions it reports.
class Php70Analysis : public Php71Analysis {
 public:
  using Php71Analysis::Php71Analysis;
  void VisitConstDeclList(Ast::ConstDeclList& x) override;
  void VisitCatchItem(Ast::CatchItem& x) override;
  void VisitNullableTypeRef(Ast::NullableTypeRef& x) override;
};

// Return types need both the method and the function override, as the two declarations are visited
// separately.
class Php56Analysis : public Php70Analysis {
 public:
  using Php70Analysis::Php70Analysis;
  void VisitUseStatement(Ast::UseStatement& x) override;
  void VisitAnonymousTypeDecl(Ast::AnonymousTypeDecl& x) override;
  void VisitMethodDecl(Ast::MethodDecl& x) override;
  void VisitFunctionDecl(Ast::FunctionDecl& x) override;
  void VisitYieldFromEx(Ast::YieldFromEx& x) override;
  void CheckBinaryEx(Ast::BinaryEx& x) override;
  // PHP 7.0 removed "$a = &new A", so 5.6 and the validators below it answer true.
  bool AcceptsNewByReference() const override { return true; }
};

// Overrides both constant visits because the one for global constants does not pass through the
// other.
class Php55Analysis : public Php56Analysis {
 public:
  using Php56Analysis::Php56Analysis;
  void VisitGlobalConstantDecl(Ast::GlobalConstantDecl& x) override;
  void VisitUseStatement(Ast::UseStatement& x) override;
  void VisitConstantDecl(Ast::ConstantDecl& x) override;
  void VisitValueAssignEx(Ast::ValueAssignEx& x) override;
  void VisitFormalParam(Ast::FormalParam& x) override;
  void VisitActualParam(const Ast::ActualParam& x) override;
  void CheckBinaryEx(Ast::BinaryEx& x) override;
};

// The oldest validator and the end of the chain: it inherits the reports of all the classes above.
class Php54Analysis : public Php55Analysis {
 public:
  using Php55Analysis::Php55Analysis;
  void VisitForeachStmt(Ast::ForeachStmt& x) override;
  void VisitItemUse(Ast::ItemUse& x) override;
  void VisitYieldEx(Ast::YieldEx& x) override;
  void VisitFinallyItem(Ast::FinallyItem& x) override;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
