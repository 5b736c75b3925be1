/*
 * Tells whether a routine's returns hand back its own object, and records that fact on a method.
 * ReturnsStatic walks the returns of one scope and strips parentheses from each value before
 * judging it. ReturnsStaticTag keeps the result as a property whose presence alone is the answer.
 */
#include "syntax/SemanticUtils.h"

#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

namespace {

// Peels nested parentheses, so (($this)) becomes $this. A string-encapsed expression ends the
// loop, as its wrapper is part of the value.
Ast::Expression* Unparenthesized(Ast::Expression* e) {
  while (auto* p = FastCast<Ast::EncapsedExpression>(e)) {
    if (FastCast<Ast::EncapsedExpression::StringEncapsedExpression>(p)) break;
    e = p->GetExpression();
  }
  return e;
}

bool ReturnsOwnObject(Ast::Expression* value) {
  value = Unparenthesized(value);
  if (auto* var = FastCast<Ast::DirectVarUse>(value))
    return !var->IsMemberOf() && var->VarName() == VariableName::ThisVariableName();
  if (auto* created = FastCast<Ast::NewEx>(value)) {
    // «self» inside a class reads as the class, the written keyword kept inside.
    Ast::TypeRef* written = created->ClassNameRef();
    if (auto* translated = FastCast<Ast::TranslatedTypeRef>(written)) written = translated->WrittenType();
    auto* reserved = FastCast<Ast::ReservedTypeRef>(written);
    return reserved && (reserved->Type() == Ast::ReservedTypeRef::ReservedType::Static ||
                        reserved->Type() == Ast::ReservedTypeRef::ReservedType::Self);
  }
  return false;
}

struct ReturnsStaticMarker {};

}  // namespace

bool SemanticUtils::ReturnsStatic(Ast::LangElement* body) {
  if (!body) return false;
  bool any = false;
  for (Ast::JumpStmt* jump : QueryExtensions::ElementsInScope<Ast::JumpStmt>(body)) {
    if (jump->Type() != Ast::JumpStmt::Types::Return) continue;
    // One bare return, or one returning anything else, settles the answer whatever earlier returns
    // gave.
    if (!jump->Expression() || !ReturnsOwnObject(jump->Expression())) return false;
    any = true;
  }
  return any;
}

void ReturnsStaticTag::Set(Ast::MethodDecl& method) {
  // Never deleted, so the marker stays usable during static destruction.
  static const auto* marker = new std::shared_ptr<const ReturnsStaticMarker>(std::make_shared<const ReturnsStaticMarker>());
  method.SetProperty(*marker);
}

bool ReturnsStaticTag::IsSet(const Ast::MethodDecl& method) {
  // The lookup goes by type, which must match what Set stores exactly.
  return method.GetProperty<std::shared_ptr<const ReturnsStaticMarker>>() != nullptr;
}

}  // namespace Quillon::PHP::Syntax
