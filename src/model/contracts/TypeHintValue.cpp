/*
 * Gives a declared type its display text and its equality, preferring written text for display but
 * the hint node for comparison.
 */
#include "model/contracts/TypeHintValue.h"

#include "syntax/AstNode.h"

namespace Quillon::PHP::Nodes {

std::u16string TypeHintValue::ToString() const {
  if (TypeText) return *TypeText;
  if (Hint != nullptr) {
    std::u16string text = Hint->ToString();
    // A hint that prints as nothing falls through to the placeholder.
    if (!text.empty()) return text;
  }
  return u"<default>";
}

bool TypeHintValue::operator==(const TypeHintValue& other) const {
  if (Hint != nullptr) return Hint == other.Hint && Owner == other.Owner;
  return TypeText && other.TypeText && *TypeText == *other.TypeText && Owner == other.Owner &&
         NamingContext == other.NamingContext;
}

}  // namespace Quillon::PHP::Nodes
