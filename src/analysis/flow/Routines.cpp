/*
 * Gives each kind of code-bearing syntax node (global code, function, closure, method, property
 * hook) the same routine interface, so that an analysis can read its body, name, naming context
 * and class types alike. RoutineFactory chooses the wrapper from the node's kind; for a closure it
 * first finds or builds the enclosing routine and works out a scope passed to Closure::bind. An
 * expression body is wrapped in one made statement that the routine owns, so body spans must not
 * be used after the routine is gone. The wrappers point at the syntax nodes without owning them,
 * so the tree has to outlive them too.
 */
#include "analysis/flow/Routines.h"
#include "text/LineBreaks.h"

#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow {

using namespace Syntax::Ast;
using TypeRef::TypeRefContext;

namespace {

using Statements = std::optional<std::span<Statement* const>>;

// Keeps a missing body apart from an empty one: an abstract method gives nullopt, while a pair of
// empty braces gives a span of length 0.
Statements StatementsOf(const BlockStmt* block) {
  if (!block) return std::nullopt;
  return std::span<Statement* const>(block->Statements().data(), block->Statements().size());
}

// The source unit is reached through the enclosing global code, so an element not attached to a
// tree gives null.
Syntax::SourceUnit* UnitOf(const LangElement* element) {
  auto* global = AstExtensions::LookupContainingElement<GlobalCode>(element);
  return global ? global->SourceUnit() : nullptr;
}

bool IsTrait(const TypeDecl* type) { return type && (static_cast<uint16_t>(type->Modifiers()) & 0x100) != 0; }

// The statement an expression body stands for: a throw stays an expression
// statement (it never returns a value), anything else is returned.
std::unique_ptr<Statement> StatementOf(Expression* expression, LangElement* owner) {
  std::unique_ptr<Statement> made;
  if (FastCast<ThrowEx>(expression)) made = std::make_unique<ExpressionStmt>(expression->Span(), expression);
  else made = std::make_unique<JumpStmt>(expression->Span(), JumpStmt::Types::Return, expression);
  // The made statement is not part of the parsed tree. The link to its owner lets a walk up
  // through the containing elements go on from it to the closure or hook and beyond.
  made->SetContainingElement(owner);
  return made;
}

}  // namespace

// ---- RoutineBase ----

bool RoutineBase::TryGetTypeArgument(TypeRefContext& ctx, const Syntax::Name& name, const ICallSiteContext* callSite,
                                     TypeRefMask& mask) const {
  // Cleared first, so a caller that gets false for want of an element never reads an old mask.
  mask = 0;
  LangElement* element = Element();
  if (!element) return false;
  // Built on the first request that needs it and kept for later ones, since the element does not
  // change during the routine's life.
  if (!elementContext_) elementContext_ = std::make_unique<TypeRef::TypeContextExtensions::TypeContext>(element);
  // The kind of routine decides whether the call site takes part; otherwise the lookup gets null
  // and can depend only on the element.
  return elementContext_->TryGetTypeArgument(ctx, name, PassesCallSite() ? callSite : nullptr, mask);
}

// ---- GlobalCodeRoutine ----

GlobalCodeRoutine::GlobalCodeRoutine(GlobalCode& node) : node_(&node) {
  // Without a unit or its naming an empty context stands in, so naming_ is never null for global
  // code.
  if (node.SourceUnit() && node.SourceUnit()->Naming()) naming_ = node.SourceUnit()->Naming();
  else naming_ = std::make_shared<const Syntax::NamingContext>();
}

LangElement* GlobalCodeRoutine::Element() const { return node_; }

const Signature& GlobalCodeRoutine::Signature() const {
  // The method returns a reference, so the empty signature must outlive the call; all global code
  // routines share this one.
  static const Syntax::Ast::Signature empty;
  return empty;
}

Statements GlobalCodeRoutine::Body() const {
  return std::span<Statement* const>(node_->Statements().data(), node_->Statements().size());
}

Text::Span GlobalCodeRoutine::BodySpan() const {
  // The body of global code is the whole text from 0, not just its statements, so a position in
  // trailing blank lines still lies inside it. The length comes from the text itself, else from
  // the line breaks, and only as a last resort from the end of the node.
  int32_t length;
  if (auto* code = FastCast<const Syntax::CodeSourceUnit>(node_->SourceUnit()))
    length = static_cast<int32_t>(code->Code().size());
  else if (auto* lines = FastCast<const Text::ILineBreaks>(node_->SourceUnit()))
    length = lines->TextLength();
  else
    length = EndOf(node_->Span());
  if (length < 0) throw Platform::ArgumentOutOfRangeException("length");
  return Text::Span(0, length);
}

Syntax::QualifiedNameRef GlobalCodeRoutine::Name() const {
  // Global code has no name in the source, hence the invalid span beside the special name.
  return Syntax::QualifiedNameRef(Text::Span::Invalid(), NameUtils::SpecialNames::main());
}

Syntax::SourceUnit* GlobalCodeRoutine::SourceUnit() const { return node_->SourceUnit(); }

// ---- FunctionDeclRoutine ----

FunctionDeclRoutine::FunctionDeclRoutine(FunctionDecl& node)
    : node_(&node), naming_(NameUtils::GetNamingContext(&node)) {}

LangElement* FunctionDeclRoutine::Element() const { return node_; }
Statements FunctionDeclRoutine::Body() const { return StatementsOf(node_->Body()); }
Text::Span FunctionDeclRoutine::BodySpan() const {
  return node_->Body() ? node_->Body()->Span() : Text::Span::Invalid();
}

Syntax::QualifiedNameRef FunctionDeclRoutine::Name() const {
  // The declaration holds only the short name. Function f inside namespace A\B is named A\B\f
  // here, and just f outside any namespace.
  auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(node_);
  return Syntax::QualifiedNameRef(node_->NameSpan(), NameUtils::MakeQualifiedName(node_->Name(), ns));
}

Syntax::SourceUnit* FunctionDeclRoutine::SourceUnit() const { return UnitOf(node_); }

// ---- LambdaRoutine ----

LambdaRoutine::LambdaRoutine(LambdaFunctionExpr& lambda, std::shared_ptr<IRoutine> parent,
                             std::optional<Syntax::QualifiedName> newScope)
    : lambda_(&lambda), parent_(std::move(parent)), newScope_(std::move(newScope)) {
  // The member is tested, not the parameter, which has already been moved from. The other methods
  // use parent_ without a check and rely on this.
  if (!parent_) throw Platform::ArgumentNullException("parent");
  if (auto* arrow = FastCast<ArrowFunctionExpr>(&lambda)) {
    if (auto* expression = FastCast<Expression>(arrow->Body())) {
      // The body of fn($x) => $x + 1 becomes the single statement return $x + 1. made_ owns it and
      // body_ only points to it.
      made_ = StatementOf(expression, arrow);
      body_.push_back(made_.get());
    }
  } else if (auto* block = FastCast<BlockStmt>(lambda.Body())) {
    body_.assign(block->Statements().begin(), block->Statements().end());
  }
}

LangElement* LambdaRoutine::Element() const { return lambda_; }
// Unlike a function or method, a closure always gives a span, possibly an empty one, and never
// nullopt.
Statements LambdaRoutine::Body() const { return std::span<Statement* const>(body_.data(), body_.size()); }
Text::Span LambdaRoutine::BodySpan() const {
  return lambda_->Body() ? lambda_->Body()->Span() : Text::Span::Invalid();
}

Syntax::QualifiedNameRef LambdaRoutine::Name() const {
  // All closures share one name, so the heading's span is what tells one from another.
  return Syntax::QualifiedNameRef(lambda_->HeadingSpan(), Syntax::QualifiedName::LambdaName());
}

Syntax::SourceUnit* LambdaRoutine::SourceUnit() const { return UnitOf(lambda_); }

TypeRefMask LambdaRoutine::GetSelfTypeRef(TypeRefContext& ctx) const {
  TypeDecl* type = parent_->TypeCtx();
  // A closure outside a class may still be bound to one later, so self is any type here, not an
  // empty mask.
  if (!type) return TypeRefMask::AnyType();
  return TypeRef::TypeContextExtensions::TypeContext(type).GetSelfTypeRef(ctx);
}

TypeRefMask LambdaRoutine::GetParentTypeRef(TypeRefContext& ctx) const {
  TypeDecl* type = parent_->TypeCtx();
  // Without a known base class the answer stays any type, for a class without a base as well as
  // for no class at all.
  if (!type || !type->BaseClass()) return TypeRefMask::AnyType();
  const Syntax::QualifiedName& base = type->BaseClass()->ClassName();
  // A base written as self, static or parent names nothing a closure could resolve.
  if (base.IsSimpleName() && base.Name().IsReservedClassName()) return TypeRefMask::AnyType();
  return ctx.AddToContextMask(ctx.CreateClassTypeRef(base, {}));
}

// ---- TypeMemberRoutine ----

TypeMemberRoutine::TypeMemberRoutine(LangElement& member)
    : member_(&member), type_(AstExtensions::LookupContainingElement<TypeDecl>(&member)) {
  // Members of one type take the naming context of that type; a member found outside any type
  // falls back to its own position in the tree.
  naming_ = type_ ? NameUtils::GetNamingContextOfType(type_) : NameUtils::GetNamingContext(&member);
}

Syntax::SourceUnit* TypeMemberRoutine::SourceUnit() const { return UnitOf(member_); }

TypeRefMask TypeMemberRoutine::GetSelfTypeRef(TypeRefContext& ctx) const {
  // In a trait, self means the class that uses it, which is not known from the trait's
  // declaration.
  if (!type_ || IsTrait(type_)) return TypeRefMask::AnyType();
  return TypeRef::TypeContextExtensions::TypeContext(type_).GetSelfTypeRef(ctx);
}

TypeRefMask TypeMemberRoutine::GetParentTypeRef(TypeRefContext& ctx) const {
  if (!type_) return 0;
  // An ordinary class without a base has no parent, so the mask is empty. A trait's parent is that
  // of its users and has to be resolved through the context.
  if (!type_->BaseClass())
    return IsTrait(type_) ? TypeRef::TypeRefContextExtensions::ResolveTraitParentTypeMask(ctx, type_) : TypeRefMask(0);
  return TypeRef::TypeContextExtensions::TypeContext(type_).GetParentTypeRef(ctx);
}

// ---- MethodDeclRoutine ----

LangElement* MethodDeclRoutine::Element() const { return node_; }
Statements MethodDeclRoutine::Body() const { return StatementsOf(node_->Body()); }
Text::Span MethodDeclRoutine::BodySpan() const {
  return node_->Body() ? node_->Body()->Span() : Text::Span::Invalid();
}
Syntax::QualifiedNameRef MethodDeclRoutine::Name() const {
  const auto name = node_->Name();
  return Syntax::QualifiedNameRef(name.Span, Syntax::QualifiedName(name.Name));
}

// ---- PropertyHookRoutine ----

PropertyHookRoutine::PropertyHookRoutine(PropertyHookDecl& hook) : TypeMemberRoutine(hook), hook_(&hook) {
  if (auto* expression = FastCast<Expression>(hook.Body())) {
    made_ = StatementOf(expression, &hook);
    // A short set hook assigns its expression; only a get hook's is returned,
    // yet both stand as one statement for the graph.
    body_.push_back(made_.get());
    // An empty block and a missing body both leave body_ empty. This flag alone lets Body() give
    // an empty span for the first and nullopt for the second.
    hasBody_ = true;
  } else if (auto* block = FastCast<BlockStmt>(hook.Body())) {
    body_.assign(block->Statements().begin(), block->Statements().end());
    hasBody_ = true;
  }
}

LangElement* PropertyHookRoutine::Element() const { return hook_; }
Statements PropertyHookRoutine::Body() const {
  if (!hasBody_) return std::nullopt;
  return std::span<Statement* const>(body_.data(), body_.size());
}
Text::Span PropertyHookRoutine::BodySpan() const {
  return hook_->Body() ? hook_->Body()->Span() : Text::Span::Invalid();
}
Syntax::QualifiedNameRef PropertyHookRoutine::Name() const {
  return Syntax::QualifiedNameRef(hook_->NameSpan(), Syntax::QualifiedName(hook_->Name()));
}

// ---- RoutineFactory ----

std::shared_ptr<IRoutine> RoutineFactory::CreateRoutine(GlobalCode& node) {
  std::shared_ptr<IRoutine> attached;
  // A routine attached to the node is reused, so what refers to it shares one object. The new one
  // made below is not attached here, so without a property each call makes another.
  if (node.TryGetProperty(attached) && attached) return attached;
  return std::make_shared<GlobalCodeRoutine>(node);
}

std::shared_ptr<IRoutine> RoutineFactory::CreateRoutine(LangElement* element) {
  if (auto* f = FastCast<FunctionDecl>(element)) return std::make_shared<FunctionDeclRoutine>(*f);
  if (auto* m = FastCast<MethodDecl>(element)) return std::make_shared<MethodDeclRoutine>(*m);
  if (auto* l = FastCast<LambdaFunctionExpr>(element)) return CreateRoutine(*l);
  if (auto* h = FastCast<PropertyHookDecl>(element)) return std::make_shared<PropertyHookRoutine>(*h);
  // Global code goes through the overload above, which honours an attached routine. The null test
  // lets a null element reach the argument error.
  if (auto* g = element ? element->AsGlobalCode() : nullptr) return CreateRoutine(*g);
  throw Platform::ArgumentException("The element is not a routine.", "element");
}

std::shared_ptr<LambdaRoutine> RoutineFactory::CreateRoutine(LambdaFunctionExpr& lambda) {
  std::shared_ptr<IRoutine> parent;
  // The nearest enclosing function-like declaration or global code becomes the parent. If that is
  // itself a closure, its creation comes back here, so nested closures get their whole chain of
  // parents.
  for (LangElement* e = lambda.ContainingElement(); e && !parent; e = e->ContainingElement()) {
    if (FastCast<IFunctionDeclaration>(e)) parent = CreateRoutine(e);
    else if (GlobalCode* g = e->AsGlobalCode()) parent = CreateRoutine(*g);
  }
  if (!parent) throw Platform::InvalidOperationException("The closure has no enclosing routine.");
  return CreateRoutine(lambda, std::move(parent));
}

std::shared_ptr<LambdaRoutine> RoutineFactory::CreateRoutine(LambdaFunctionExpr& lambda,
                                                            std::shared_ptr<IRoutine> parent) {
  // A caller that already has the enclosing routine passes it in, which keeps that object as the
  // parent and saves the walk up the tree.
  return std::make_shared<LambdaRoutine>(lambda, std::move(parent), GetNewScope(lambda));
}

// Gives one of three answers: nullopt when no new scope was recognised, a class name when the
// scope is written as a class constant such as A::class, and an empty name when a scope is passed
// but cannot be named from the syntax.
std::optional<Syntax::QualifiedName> RoutineFactory::GetNewScope(const LambdaFunctionExpr& lambda) {
  LangElement* container = lambda.ContainingElement();
  // A named argument's expression hangs below its name node.
  while (container && !FastCast<StaticMtdCall>(container) && !container->AsExpression() &&
         !FastCast<Statement>(container))
    container = container->ContainingElement();
  auto* call = FastCast<DirectStMtdCall>(container);
  // Only a static call with the method name written out can be recognised; the class must then be
  // Closure.
  if (!call || !call->MethodName().Equals(u"bind")) return std::nullopt;
  auto* target = FastCast<ClassTypeRef>(call->TargetType());
  const Syntax::QualifiedName* className = target ? &target->ClassName() : nullptr;
  if (auto* translated = FastCast<TranslatedTypeRef>(call->TargetType())) className = &translated->ClassName();
  if (!className || !className->Equals(NameUtils::SpecialNames::Closure())) return std::nullopt;
  const auto& arguments = call->CallSignature().Parameters;
  bool isArgument = false;
  // The closure must itself be one of the arguments, compared by address. In
  // Closure::bind(function () {}, null, A::class) it is the first.
  for (const ActualParam& a : arguments) isArgument |= a.GetExpression() == &lambda;
  if (!isArgument) return std::nullopt;
  // The scope is the third parameter, index 2 counted from zero, or the argument named newScope
  // wherever it stands. If it is left out, no new scope is recorded.
  Expression* scope = Syntax::SyntaxFacts::GetParamExpr(&arguments, 2, u"newScope");
  if (!scope) return std::nullopt;
  if (auto* use = FastCast<ClassConstUse>(scope)) {
    const bool classKind = FastCast<PseudoClassConstUse>(use) ||
                           (FastCast<DirectClassConstUse>(use) &&
                            Syntax::EqualsIgnoreCase(static_cast<DirectClassConstUse*>(use)->ConstantName(), u"class"));
    if (classKind) {
      // With A::class the scope is A. A target that is neither kind of class reference falls
      // through to the empty name at the end.
      if (auto* c = FastCast<ClassTypeRef>(use->TargetType())) return c->ClassName();
      if (auto* t = FastCast<TranslatedTypeRef>(use->TargetType())) return t->ClassName();
    }
  }
  // A scope given as a string literal is answered like an absent one.
  if (FastCast<StringLiteral>(scope) || FastCast<BinaryStringLiteral>(scope)) return std::nullopt;
  // Any other expression, such as a variable, does pass a scope, but which one is known only at
  // run time. The empty name keeps that apart from nullopt.
  return Syntax::QualifiedName();
}

}  // namespace Quillon::PHP::ControlFlow
