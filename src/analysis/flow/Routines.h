#pragma once
// The routine objects the analysis runs over: a file's global code, a function,
// a method, a closure or arrow function, and a property hook. Each is also the
// type context of its analysis: it answers self, parent and the template types
// written inside it.
//
// An arrow function and a short hook have an expression where a body of
// statements is expected; their routine makes the one statement that stands
// for it and owns it, so it lives exactly as long as the routine.
#include <memory>
#include <optional>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "analysis/types/TypeContextExtensions.h"
#include "model/contracts/TypeContexts.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::ControlFlow {

using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::ITypeContext;
using PHP::Nodes::TypeRef::TypeRefMask;

// The part every routine class shares: the routine as a type context.
class RoutineBase : public IRoutine, public ITypeContext {
 public:
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext&) const override { return TypeRefMask::AnyType(); }
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext&) const override { return TypeRefMask::AnyType(); }
  // The template declarations and aliases visible from the element.
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;

 protected:
  // Methods and hooks hand the call site on; the other routines ask without one.
  virtual bool PassesCallSite() const { return false; }

 private:
  mutable std::unique_ptr<TypeRef::TypeContextExtensions::TypeContext> elementContext_;
};

class GlobalCodeRoutine final : public RoutineBase {
 public:
  explicit GlobalCodeRoutine(Syntax::Ast::GlobalCode& node);
  Syntax::Ast::LangElement* Element() const override;
  Syntax::Ast::TypeDecl* TypeCtx() const override { return nullptr; }
  std::optional<Syntax::QualifiedName> NewScope() const override { return std::nullopt; }
  const Syntax::Ast::Signature& Signature() const override;
  std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
  // From 0 to the length of the file's text.
  Text::Span BodySpan() const override;
  Syntax::Ast::TypeRef* ReturnType() const override { return nullptr; }
  Syntax::QualifiedNameRef Name() const override;
  const Syntax::NamingContext& NamingCtx() const override { return *naming_; }
  Syntax::SourceUnit* SourceUnit() const override;

 private:
  Syntax::Ast::GlobalCode* node_;
  std::shared_ptr<const Syntax::NamingContext> naming_;
};

class FunctionDeclRoutine final : public RoutineBase {
 public:
  explicit FunctionDeclRoutine(Syntax::Ast::FunctionDecl& node);
  Syntax::Ast::LangElement* Element() const override;
  Syntax::Ast::TypeDecl* TypeCtx() const override { return nullptr; }
  std::optional<Syntax::QualifiedName> NewScope() const override { return std::nullopt; }
  const Syntax::Ast::Signature& Signature() const override { return node_->Signature(); }
  std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
  Text::Span BodySpan() const override;
  Syntax::Ast::TypeRef* ReturnType() const override { return node_->ReturnType(); }
  Syntax::QualifiedNameRef Name() const override;
  const Syntax::NamingContext& NamingCtx() const override { return *naming_; }
  Syntax::SourceUnit* SourceUnit() const override;

 private:
  Syntax::Ast::FunctionDecl* node_;
  std::shared_ptr<const Syntax::NamingContext> naming_;
};

class LambdaRoutine final : public RoutineBase {
 public:
  LambdaRoutine(Syntax::Ast::LambdaFunctionExpr& lambda, std::shared_ptr<IRoutine> parent,
                std::optional<Syntax::QualifiedName> newScope);
  Syntax::Ast::LangElement* Element() const override;
  Syntax::Ast::TypeDecl* TypeCtx() const override { return parent_->TypeCtx(); }
  std::optional<Syntax::QualifiedName> NewScope() const override { return newScope_; }
  // The class the closure is bound to once its analysis knows what $this is.
  void SetNewScope(std::optional<Syntax::QualifiedName> scope) { newScope_ = std::move(scope); }
  const Syntax::Ast::Signature& Signature() const override { return lambda_->Signature(); }
  std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
  Text::Span BodySpan() const override;
  Syntax::Ast::TypeRef* ReturnType() const override { return lambda_->ReturnType(); }
  Syntax::QualifiedNameRef Name() const override;
  const Syntax::NamingContext& NamingCtx() const override { return parent_->NamingCtx(); }
  Syntax::SourceUnit* SourceUnit() const override;
  const std::shared_ptr<IRoutine>& Parent() const { return parent_; }
  bool IsArrowFunction() const { return made_ != nullptr; }

  // Self of the parent's class; parent only from its base class name (-1 without one).
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;

 private:
  Syntax::Ast::LambdaFunctionExpr* lambda_;
  std::shared_ptr<IRoutine> parent_;
  std::optional<Syntax::QualifiedName> newScope_;
  std::unique_ptr<Syntax::Ast::Statement> made_;
  std::vector<Syntax::Ast::Statement*> body_;
};

// Methods and hooks: the members of a type declaration.
class TypeMemberRoutine : public RoutineBase {
 public:
  Syntax::Ast::TypeDecl* TypeCtx() const override { return type_; }
  std::optional<Syntax::QualifiedName> NewScope() const override { return std::nullopt; }
  const Syntax::NamingContext& NamingCtx() const override { return *naming_; }
  Syntax::SourceUnit* SourceUnit() const override;

  // -1 outside a type and in a trait.
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  // From @extends when written, else the base class; a trait's required parents.
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;

 protected:
  explicit TypeMemberRoutine(Syntax::Ast::LangElement& member);
  bool PassesCallSite() const override { return true; }

 private:
  Syntax::Ast::LangElement* member_;
  Syntax::Ast::TypeDecl* type_;
  std::shared_ptr<const Syntax::NamingContext> naming_;
};

class MethodDeclRoutine final : public TypeMemberRoutine {
 public:
  explicit MethodDeclRoutine(Syntax::Ast::MethodDecl& node) : TypeMemberRoutine(node), node_(&node) {}
  Syntax::Ast::LangElement* Element() const override;
  const Syntax::Ast::Signature& Signature() const override { return node_->Signature(); }
  // None for an abstract method.
  std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
  Text::Span BodySpan() const override;
  Syntax::Ast::TypeRef* ReturnType() const override { return node_->ReturnType(); }
  Syntax::QualifiedNameRef Name() const override;
  Syntax::Ast::MethodDecl& Method() const { return *node_; }

 private:
  Syntax::Ast::MethodDecl* node_;
};

class PropertyHookRoutine final : public TypeMemberRoutine {
 public:
  explicit PropertyHookRoutine(Syntax::Ast::PropertyHookDecl& hook);
  Syntax::Ast::LangElement* Element() const override;
  const Syntax::Ast::Signature& Signature() const override { return hook_->Signature(); }
  std::optional<std::span<Syntax::Ast::Statement* const>> Body() const override;
  Text::Span BodySpan() const override;
  Syntax::Ast::TypeRef* ReturnType() const override { return nullptr; }
  Syntax::QualifiedNameRef Name() const override;

 private:
  Syntax::Ast::PropertyHookDecl* hook_;
  std::unique_ptr<Syntax::Ast::Statement> made_;
  std::vector<Syntax::Ast::Statement*> body_;
  bool hasBody_ = false;
};

struct RoutineFactory {
  // The routine the global code carries (a project attaches its file's), else a new one.
  static std::shared_ptr<IRoutine> CreateRoutine(Syntax::Ast::GlobalCode& node);
  // A function, method, closure, arrow function or hook; anything else is an argument error.
  static std::shared_ptr<IRoutine> CreateRoutine(Syntax::Ast::LangElement* element);
  // The parent is the routine of the enclosing function-like declaration, else of the file.
  static std::shared_ptr<LambdaRoutine> CreateRoutine(Syntax::Ast::LambdaFunctionExpr& lambda);
  static std::shared_ptr<LambdaRoutine> CreateRoutine(Syntax::Ast::LambdaFunctionExpr& lambda,
                                                      std::shared_ptr<IRoutine> parent);
  // The class a closure is bound to by Closure::bind(closure, $to, X::class); an
  // empty name when the scope is an expression whose class cannot be told.
  static std::optional<Syntax::QualifiedName> GetNewScope(const Syntax::Ast::LambdaFunctionExpr& lambda);
};

}  // namespace Quillon::PHP::ControlFlow
