#pragma once
// Facts about routine bodies that the flow analysis and type inference read
// and that the checking factory already decides while it builds a tree.
#include <memory>

#include "syntax/AstNode.h"

namespace Quillon::PHP::Syntax {

namespace Ast {
class MethodDecl;
}

struct SemanticUtils {
  // Whether a routine body returns its own object: at least one return, and
  // every return gives $this, «new static» or «new self». Nested functions,
  // closures and classes are not looked into.
  static bool ReturnsStatic(Ast::LangElement* body);
};

// Marks a method that returns its own object; one shared marker in the
// method's property bag.
struct ReturnsStaticTag {
  static void Set(Ast::MethodDecl& method);
  static bool IsSet(const Ast::MethodDecl& method);
};

}  // namespace Quillon::PHP::Syntax
