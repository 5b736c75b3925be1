#pragma once
// A PHPDoc type expression written back as text, with every class name passed
// through a resolver the caller gives (hover and the stub model use it to
// write names fully qualified or shortened for a place). Keywords and
// self/static/parent are kept as written and never reach the resolver.
#include <functional>
#include <string>
#include <string_view>

#include "phpdoc/parser/TypeNameFactory.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

struct TypeNameReduceArgument {
  std::function<std::u16string(std::u16string_view name, const void* state)> NameResolver;
  const void* ResolverState = nullptr;
  // Arrays and array shapes are written as plain "array".
  bool PlainArrays = false;
  // Generic arguments, callable signatures and object shapes are written out.
  bool ShowDetails = false;
};

class TypeNameReduce final : public DocComments::ITypeNameFactory<std::u16string, TypeNameReduceArgument> {
 public:
  using TArgument = TypeNameReduceArgument;
  static TypeNameReduce& Instance();

  // "" when the text does not parse.
  static std::u16string Reduce(std::u16string_view text, const TArgument& argument);

  std::u16string Type(const TArgument& argument, Text::Span span, std::u16string_view name,
                      const Elements* typeArguments) override;
  std::u16string Callable(const TArgument& argument, Text::Span span, std::u16string_view name,
                          const Pairs* parameters, const std::u16string& returnType) override;
  std::u16string Array(const TArgument& argument, Text::Span span, const std::u16string& element) override;
  std::u16string StructuredArray(const TArgument& argument, Text::Span span, const Pairs& entries) override;
  std::u16string Object(const TArgument& argument, Text::Span span, const Pairs* properties) override;
  std::optional<bool> EvaluateCondition(const TArgument& argument,
                                        const DocComments::ConditionOperation<std::u16string>& condition) override;
  std::u16string ConditionalReturn(const TArgument& argument, Text::Span span,
                                   const DocComments::ConditionOperation<std::u16string>& condition,
                                   std::optional<bool> evaluation, const std::u16string& thenType,
                                   const std::u16string& elseType) override;
  std::u16string Nullable(const TArgument& argument, Text::Span span, const std::u16string& inner) override;
  std::u16string Union(const TArgument& argument, const std::u16string& left, const std::u16string& right) override;
  std::u16string Intersection(const TArgument& argument, const std::u16string& left,
                              const std::u16string& right) override;
  std::u16string Enclosed(const TArgument& argument, Text::Span span, const std::u16string& inner,
                          bool parenthesized) override;
  std::u16string Negation(const TArgument& argument, Text::Span span, const std::u16string& inner) override;
  std::u16string Literal(const TArgument& argument, Text::Span span, std::u16string_view text) override;
  std::u16string Offset(const TArgument& argument, const std::u16string& target, Text::Span bracketsSpan,
                        Text::Span keySpan, std::u16string_view key) override;
  std::u16string TemplateType(const TArgument& argument, Text::Span span, const std::u16string& first,
                              const std::u16string& second, std::u16string_view templateName,
                              Text::Span nameSpan) override;
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
