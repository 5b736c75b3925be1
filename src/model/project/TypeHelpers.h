#pragma once
// Header texts of type declarations: "abstract class Foo extends Bar
// implements Baz" and the type text of a generic type's own name ("Name<T,U>").
#include <string>

#include "model/contracts/Nodes.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes::Helpers {

struct TypeHelpers {
  // Base names shortened under the naming context; unbound template
  // arguments are never written.
  static std::u16string HeaderString(const ITypeNode& type, bool qualified, bool withBases, const Syntax::NamingContext* naming);
  // The type's name, with "Name<T,U>" as its type text when it has template
  // parameters.
  static TypeRef::QualifiedNameSpec GetQualifiedNameSpec(const ITypeNode* type);
};

}  // namespace Quillon::PHP::Nodes::Helpers
