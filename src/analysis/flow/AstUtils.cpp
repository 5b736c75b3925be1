#include "analysis/flow/AstUtils.h"

#include "analysis/flow/WellKnown.h"
#include "syntax/SourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;

Syntax::Ast::DirectVarUse* AstUtils::PlainVariable(Syntax::Ast::Expression* expression) {
  auto* variable = FastCast<Syntax::Ast::DirectVarUse>(expression);
  return variable && variable->IsMemberOf() == nullptr ? variable : nullptr;
}

const Syntax::Ast::DirectVarUse* AstUtils::PlainVariable(const Syntax::Ast::Expression* expression) {
  return PlainVariable(const_cast<Syntax::Ast::Expression*>(expression));
}

bool AstUtils::IsThisVariable(const Expression* expression) {
  auto* v = FastCast<const DirectVarUse>(expression);
  return v && !v->IsMemberOf() && v->VarName() == Syntax::VariableName::ThisVariableName();
}

bool AstUtils::HasThisVariable(const TypeMemberDecl* member) {
  return member && !Syntax::HasFlag(member->Modifiers(), Syntax::PhpMemberAttributes::Static);
}

Syntax::VariableNameRef AstUtils::VarNameRef(const DirectVarUse& variable) {
  return Syntax::VariableNameRef(variable.NameSpan(), variable.VarName());
}

std::optional<Syntax::VariableName> AstUtils::VariableNameOrDefault(const Expression* expression) {
  auto* v = FastCast<const DirectVarUse>(expression);
  if (!v || v->IsMemberOf()) return std::nullopt;
  return v->VarName();
}

bool AstUtils::IsAssert(const FunctionCall* call) {
  if (!call || call->IsMemberOf()) return false;
  auto* direct = FastCast<const DirectFcnCall>(call);
  if (!direct) return false;
  // Inside a namespace an unqualified assert() falls back to the global one.
  return IsAssert(direct->FullName());
}

bool AstUtils::IsAssert(const Syntax::TranslatedQualifiedName& name) {
  return IsAssert(name.FallbackName ? *name.FallbackName : name.ResolvedName.QualifiedName);
}

bool AstUtils::IsAssert(const Syntax::QualifiedName& name) {
  const Syntax::Name& assert = WellKnown::Assert();
  return name.Name().GetHashCode() == assert.GetHashCode() && name.Name() == assert && name.Namespaces().empty();
}

FormalParam* AstUtils::FormalParamByName(const Syntax::ArrayRef<FormalParam*>& parameters, std::u16string_view name) {
  for (FormalParam* p : parameters) {
    if (p && p->VarName().Value() == name) return p;
  }
  return nullptr;
}

Syntax::SourceUnit* AstUtils::GetContainingSourceUnit(const AstNode* node) {
  if (auto* e = FastCast<const LangElement>(node)) return e->ContainingSourceUnit();
  return nullptr;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
