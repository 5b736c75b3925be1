/*
 * Answers small questions about syntax nodes without changing them. The variable questions go
 * through PlainVariable, which turns null, other expressions and properties alike into null, so
 * its callers need just one test. The assert questions narrow step by step, from a call to its
 * translated name and then to one qualified name.
 */
#include "analysis/flow/AstUtils.h"

#include "analysis/flow/WellKnown.h"
#include "syntax/SourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;

namespace {
// Every direct variable, and nothing else, tells the DirectVarUse operation:
// asked at nearly every expression, one virtual call answers in place of a
// cast's look-up.
DirectVarUse* AsDirectVariable(Expression* expression) {
  // The static_cast is unchecked, so it holds only while no other node class reports this
  // operation.
  return expression && expression->Operation() == Operations::DirectVarUse ? static_cast<DirectVarUse*>(expression)
                                                                           : nullptr;
}
}  // namespace

Syntax::Ast::DirectVarUse* AstUtils::PlainVariable(Syntax::Ast::Expression* expression) {
  DirectVarUse* variable = AsDirectVariable(expression);
  return variable && variable->IsMemberOf() == nullptr ? variable : nullptr;
}

const Syntax::Ast::DirectVarUse* AstUtils::PlainVariable(const Syntax::Ast::Expression* expression) {
  // Without the const_cast this overload would call itself without end; the other one only reads
  // the node.
  return PlainVariable(const_cast<Syntax::Ast::Expression*>(expression));
}

bool AstUtils::IsThisVariable(const Expression* expression) {
  const DirectVarUse* v = PlainVariable(expression);
  return v && v->VarName() == Syntax::VariableName::ThisVariableName();
}

bool AstUtils::HasThisVariable(const TypeMemberDecl* member) {
  // A null member gives false, the same answer as a static one.
  return member && !Syntax::HasFlag(member->Modifiers(), Syntax::PhpMemberAttributes::Static);
}

Syntax::VariableNameRef AstUtils::VarNameRef(const DirectVarUse& variable) {
  return Syntax::VariableNameRef(variable.NameSpan(), variable.VarName());
}

std::optional<Syntax::VariableName> AstUtils::VariableNameOrDefault(const Expression* expression) {
  const DirectVarUse* v = PlainVariable(expression);
  if (!v) return std::nullopt;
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
  // In namespace App, assert() resolves to App\assert with the fallback assert; the resolved name
  // alone would fail the empty-namespace test.
  return IsAssert(name.FallbackName ? *name.FallbackName : name.ResolvedName.QualifiedName);
}

bool AstUtils::IsAssert(const Syntax::QualifiedName& name) {
  // Asked at every call: nearly all are told apart by the hash alone, kept here.
  static const int32_t assertHash = WellKnown::Assert().GetHashCode();
  // Different names can share a hash, so the names are compared too; the last test turns away
  // Foo\assert.
  return name.Name().GetHashCode() == assertHash && name.Name() == WellKnown::Assert() && name.Namespaces().empty();
}

FormalParam* AstUtils::FormalParamByName(const Syntax::ArrayRef<FormalParam*>& parameters, std::u16string_view name) {
  for (FormalParam* p : parameters) {
    // Null entries are skipped and do not end the search.
    if (p && p->VarName().Value() == name) return p;
  }
  return nullptr;
}

Syntax::SourceUnit* AstUtils::GetContainingSourceUnit(const AstNode* node) {
  // Nodes other than a LangElement give null, so callers must check the result.
  if (auto* e = FastCast<const LangElement>(node)) return e->ContainingSourceUnit();
  return nullptr;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
