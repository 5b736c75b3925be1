#pragma once
// Small operations over syntax-tree nodes shared by validation, the node
// factory, field type inference and refactoring: spans of method heads and
// span unions, name tests, the Doctrine mapping attributes, the primitive
// type of a literal, the Override attribute, an expression's inferred type
// and the text of a qualified name written part by part.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/contracts/TypeRefMask.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class AttributeElement;
class AttributeGroup;
class Expression;
class LangElement;
class MethodDecl;
class TypeDecl;
class TypeRef;
class INamedTypeRef;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::Nodes {

struct AstExtension {
  // The parts a qualified name is written with.
  enum NameParts : int32_t { LeadingSlash = 1, NamespaceParts = 2, NamePart = 4, AllParts = 7 };

  // An expression's type as the flow analysis inferred it.
  struct InferedTypeProvider {
    std::shared_ptr<ControlFlow::TypeRef::TypeRefContext> Context;
    TypeRef::TypeRefMask Mask;
    bool TryGetSingleTypeName(Syntax::QualifiedName& name) const;
  };

  // From the declaration's start to just before the blank before the name.
  static Text::Span ModifiersSpan(const Syntax::Ast::MethodDecl& method);
  // The smallest span over every valid span; the invalid span when none is valid.
  static Text::Span Combine(std::span<const Text::Span> spans);
  static bool IsPhp5Constructor(const Syntax::Ast::MethodDecl& method);
  static bool IsClass(std::u16string_view name);
  static bool Contains(std::span<Syntax::Ast::INamedTypeRef* const> classes, const Syntax::QualifiedName& name);

  // The repositoryClass of a Doctrine entity's #[Entity] attribute.
  static bool TryGetORMRepositoryClass(const Syntax::Ast::LangElement& type, Syntax::QualifiedName& repository);
  // The targetEntity of a field's #[OneToMany] (collection) or #[ManyToOne] (single).
  static bool TryResolve_ORM(const Syntax::Ast::LangElement& member, Syntax::QualifiedName& collectionTarget,
                             Syntax::QualifiedName& singleTarget);
  // The argument of that exact name: X::class or a string gives a name, any
  // other value an empty one (still true).
  static bool TryResolveAttributeParam(const Syntax::Ast::AttributeElement& attribute, std::u16string_view argument,
                                       Syntax::QualifiedName& name);
  // A value of the syntax tree's primitive types, -1 for no literal; null is object.
  static int32_t GetLiteralPrimitiveType(const Syntax::Ast::Expression* expression);
  static bool TryGetOverride(const Syntax::Ast::LangElement& declaration, Syntax::Ast::AttributeElement*& attribute);
  // The type the flow analysis recorded on the expression; with analyse the
  // containing routine is analysed first when needed.
  static bool TryInferType(const Syntax::Ast::LangElement* expression, InferedTypeProvider& provider, bool analyse);

  static int32_t StringLength(const Syntax::QualifiedName& name, int32_t parts);
  // Writes the parts into the buffer; a buffer too small is an out-of-range error.
  static std::span<char16_t> WriteTo(const Syntax::QualifiedName& name, std::span<char16_t> buffer, int32_t parts);
};

}  // namespace Quillon::PHP::Nodes
