#pragma once
// Small questions about syntax nodes that the flow analysis and its users ask.
#include <optional>

#include "syntax/AstNode.h"
#include "text/Names.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class DirectVarUse;
class FunctionCall;
class FormalParam;
class TypeMemberDecl;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

class AstUtils {
 public:
  // The plain variable $this (not a property named this).
  static bool IsThisVariable(const Syntax::Ast::Expression* expression);
  // A member that is present and not static.
  static bool HasThisVariable(const Syntax::Ast::TypeMemberDecl* member);
  // The name and the span of the name of a local variable (plain or in a string).
  static Syntax::VariableNameRef VarNameRef(const Syntax::Ast::DirectVarUse& variable);
  // A direct variable that is no property ($x, not $o->x); null otherwise.
  static Syntax::Ast::DirectVarUse* PlainVariable(Syntax::Ast::Expression* expression);
  static const Syntax::Ast::DirectVarUse* PlainVariable(const Syntax::Ast::Expression* expression);
  // The variable name of a direct variable that is no property; none otherwise.
  static std::optional<Syntax::VariableName> VariableNameOrDefault(const Syntax::Ast::Expression* expression);
  static bool IsAssert(const Syntax::Ast::FunctionCall* call);
  static bool IsAssert(const Syntax::QualifiedName& name);
  // A direct call's name as written (its global fallback inside a namespace).
  static bool IsAssert(const Syntax::TranslatedQualifiedName& name);
  // The first parameter of that name (case-sensitive); none when none.
  static Syntax::Ast::FormalParam* FormalParamByName(const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& parameters,
                                                     std::u16string_view name);
  static Syntax::SourceUnit* GetContainingSourceUnit(const Syntax::Ast::AstNode* node);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
