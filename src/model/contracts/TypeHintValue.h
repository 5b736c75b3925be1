#pragma once
// A type as declared for a parameter or a return value, before it becomes a
// mask: a syntax-tree hint, or a text (from PHPDoc or inference) with the
// naming context it was written in, and the declaration that resolves self,
// static and template parameters in it. All pointers are borrowed from the
// declaration that answered the value, which the caller holds.
#include <optional>
#include <string>

#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
}

namespace Quillon::PHP::Nodes {

namespace TypeRef {
class ITypeContext;
}

struct TypeHintValue {
  const Syntax::Ast::TypeRef* Hint = nullptr;
  std::optional<std::u16string> TypeText;
  const Syntax::NamingContext* NamingContext = nullptr;
  const TypeRef::ITypeContext* Owner = nullptr;
  // The parameter defaults to null, so null is allowed whatever the hint says.
  bool IsNullable = false;

  // No type known.
  bool IsEmpty() const { return Hint == nullptr && !TypeText && NamingContext == nullptr && Owner == nullptr && !IsNullable; }

  // A copy with the owner replaced when `context` is given and the
  // nullable flag when `nullable` has a value.
  TypeHintValue With(const TypeRef::ITypeContext* context, std::optional<bool> nullable) const {
    TypeHintValue copy = *this;
    if (context != nullptr) copy.Owner = context;
    if (nullable) copy.IsNullable = *nullable;
    return copy;
  }

  // The text, else the hint's text, else "<default>".
  std::u16string ToString() const;

  // With a hint: the same hint node and owner. Without: the same text
  // (exactly) and the same owner and naming context. Two empty values are
  // not equal, so no value ever matches "no type".
  bool operator==(const TypeHintValue& other) const;
  // Constant: equality alone decides.
  int32_t GetHashCode() const { return -1; }
};

}  // namespace Quillon::PHP::Nodes
