#pragma once
// Small keyed values of the type vocabulary: a class name with the full type
// text that spelled it, a type written as text, and the key of one element
// of an array shape.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "text/Names.h"

namespace Quillon::PHP::Nodes::TypeRef {

// A class name and, when it was written with more than a bare name (generic
// arguments, say), the whole type text.
struct QualifiedNameSpec {
  Syntax::QualifiedName Name;
  std::optional<std::u16string> Spec;

  QualifiedNameSpec() = default;
  // Two constructors rather than a defaulted optional: GCC 12 at -O1 takes the
  // moved-from empty optional for an uninitialised string.
  explicit QualifiedNameSpec(Syntax::QualifiedName name) : Name(std::move(name)) {}
  QualifiedNameSpec(Syntax::QualifiedName name, std::optional<std::u16string> spec)
      : Name(std::move(name)), Spec(std::move(spec)) {}

  // The name part is present.
  bool HasValue() const { return !Name.Name().IsEmpty(); }

  // Names equal as qualified names (ignoring case and the leading
  // backslash), type texts equal ignoring case with no text counting as "".
  bool operator==(const QualifiedNameSpec& other) const;
  int32_t GetHashCode() const;

  // A text of the bare name `parent` becomes one of `className`; inside its
  // type text every whole word "parent" (case-sensitive, words bounded by
  // the text's ends, " ", ",", "<", ">" and "|") becomes "\" + className.
  // Any other text comes back unchanged.
  static QualifiedNameSpec ReplaceParent(const QualifiedNameSpec& spec, const Syntax::QualifiedName& className);
};

// A type written as text; compares ignoring case, no text counting as "".
struct TypeSpec {
  std::optional<std::u16string> Text;
  std::u16string ToString() const { return Text.value_or(std::u16string()); }
  bool operator==(const TypeSpec& other) const;
  int32_t GetHashCode() const;
};

// The key of one element of an array shape; compares exactly.
struct TypeRefElementKey {
  std::optional<std::u16string> Key;
  bool operator==(const TypeRefElementKey& other) const { return Key.value_or(u"") == other.Key.value_or(u""); }
  int32_t GetHashCode() const;
};

}  // namespace Quillon::PHP::Nodes::TypeRef

template <>
struct std::hash<Quillon::PHP::Nodes::TypeRef::QualifiedNameSpec> {
  size_t operator()(const Quillon::PHP::Nodes::TypeRef::QualifiedNameSpec& v) const noexcept {
    return static_cast<uint32_t>(v.GetHashCode());
  }
};
template <>
struct std::hash<Quillon::PHP::Nodes::TypeRef::TypeSpec> {
  size_t operator()(const Quillon::PHP::Nodes::TypeRef::TypeSpec& v) const noexcept {
    return static_cast<uint32_t>(v.GetHashCode());
  }
};
template <>
struct std::hash<Quillon::PHP::Nodes::TypeRef::TypeRefElementKey> {
  size_t operator()(const Quillon::PHP::Nodes::TypeRef::TypeRefElementKey& v) const noexcept {
    return static_cast<uint32_t>(v.GetHashCode());
  }
};
