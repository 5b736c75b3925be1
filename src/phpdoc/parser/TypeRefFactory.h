#pragma once
// Builds syntax-tree type references from PHPDoc type texts, with class names resolved
// through a naming context, so that documented types and declared hints share one form.
// The nodes are allocated in the caller's syntax arena and live as long as it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "phpdoc/parser/TypeNameFactory.h"
#include "syntax/SyntaxArena.h"
#include "syntax/TypeRefs.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::DocComments {

struct TypeRefFactoryArgument {
  // Class names are translated in this context; null keeps them as written.
  const Syntax::NamingContext* Naming = nullptr;
  // Document position of the first character of the parsed text.
  int32_t Position = 0;
  // Where the references are allocated; never null.
  Syntax::SyntaxArena* Arena = nullptr;

  // The document span of a span relative to the parsed text.
  Text::Span Resolve(Text::Span span) const { return Text::Span::Unchecked(Position + span.Start, span.Length); }
};

class TypeRefFactory final : public ITypeNameFactory<Syntax::Ast::TypeRef*, TypeRefFactoryArgument> {
 public:
  using TArgument = TypeRefFactoryArgument;
  using TypeRef = Syntax::Ast::TypeRef;

  static TypeRefFactory& Instance();

  // The reference for the leading type expression of `text`, whose first character is at
  // document position `position`; null when the text does not parse.
  static TypeRef* FromString(int32_t position, std::u16string_view text, const Syntax::NamingContext* naming,
                             Syntax::SyntaxArena& arena);

  TypeRef* Type(const TArgument& a, Text::Span span, std::u16string_view name, const Elements* typeArguments) override;
  TypeRef* Callable(const TArgument& a, Text::Span span, std::u16string_view name, const Pairs* parameters,
                    TypeRef* const& returnType) override;
  TypeRef* Array(const TArgument& a, Text::Span span, TypeRef* const& element) override;
  TypeRef* StructuredArray(const TArgument& a, Text::Span span, const Pairs& entries) override;
  TypeRef* Object(const TArgument& a, Text::Span span, const Pairs* properties) override;
  std::optional<bool> EvaluateCondition(const TArgument& a, const ConditionOperation<TypeRef*>& condition) override;
  TypeRef* ConditionalReturn(const TArgument& a, Text::Span span, const ConditionOperation<TypeRef*>& condition,
                             std::optional<bool> evaluation, TypeRef* const& thenType, TypeRef* const& elseType) override;
  TypeRef* Nullable(const TArgument& a, Text::Span span, TypeRef* const& inner) override;
  TypeRef* Union(const TArgument& a, TypeRef* const& left, TypeRef* const& right) override;
  TypeRef* Intersection(const TArgument& a, TypeRef* const& left, TypeRef* const& right) override;
  TypeRef* Enclosed(const TArgument& a, Text::Span span, TypeRef* const& inner, bool parenthesized) override;
  TypeRef* Negation(const TArgument& a, Text::Span span, TypeRef* const& inner) override;
  TypeRef* Literal(const TArgument& a, Text::Span span, std::u16string_view text) override;
  TypeRef* Offset(const TArgument& a, TypeRef* const& target, Text::Span bracketsSpan, Text::Span keySpan,
                  std::u16string_view key) override;
  TypeRef* TemplateType(const TArgument& a, Text::Span span, TypeRef* const& first, TypeRef* const& second,
                        std::u16string_view templateName, Text::Span nameSpan) override;
};

}  // namespace Quillon::PHP::DocComments
