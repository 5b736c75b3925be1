#pragma once
// PHPDoc types as the user would write them, shortened for the place where they
// are shown: a factory of the PHPDoc type-expression parser whose result is text.
// Class names go through a resolver the caller gives; keywords and self, static
// and parent never do.
#include <functional>
#include <string>
#include <string_view>

#include "phpdoc/parser/TypeNameFactory.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

class TypeNameReduce final : public DocComments::ITypeNameFactory<std::u16string, struct TypeNameReduceArgument> {
 public:
  using NameResolver = std::function<std::u16string(std::u16string_view name, const void* state)>;

  static TypeNameReduce& Instance();

  // "" when the text is not a type.
  static std::u16string Reduce(std::u16string_view text, const NameResolver& resolver, const void* state, bool plainArrays,
                               bool showDetails);
  // The same over a declared type hint; "" when nothing is built.
  static std::u16string Reduce(Syntax::Ast::TypeRef* typeRef, const NameResolver& resolver, const void* state, bool plainArrays,
                               bool showDetails);

  using Argument = TypeNameReduceArgument;
  using Condition = DocComments::ConditionOperation<std::u16string>;
  std::u16string Type(const Argument& a, Text::Span, std::u16string_view name, const Elements* typeArguments) override;
  std::u16string Callable(const Argument& a, Text::Span, std::u16string_view name, const Pairs* parameters,
                          const std::u16string& returnType) override;
  std::u16string Array(const Argument& a, Text::Span, const std::u16string& element) override;
  std::u16string StructuredArray(const Argument& a, Text::Span, const Pairs& entries) override;
  std::u16string Object(const Argument& a, Text::Span, const Pairs* properties) override;
  std::optional<bool> EvaluateCondition(const Argument&, const Condition&) override { return std::nullopt; }
  std::u16string ConditionalReturn(const Argument& a, Text::Span, const Condition& condition, std::optional<bool>,
                                   const std::u16string& thenType, const std::u16string& elseType) override;
  std::u16string Nullable(const Argument& a, Text::Span, const std::u16string& inner) override;
  std::u16string Union(const Argument&, const std::u16string& left, const std::u16string& right) override { return left + u"|" + right; }
  std::u16string Intersection(const Argument&, const std::u16string& left, const std::u16string& right) override {
    return left + u"&" + right;
  }
  std::u16string Enclosed(const Argument&, Text::Span, const std::u16string& inner, bool parenthesized) override {
    return parenthesized ? u"(" + inner + u")" : inner;
  }
  std::u16string Negation(const Argument&, Text::Span, const std::u16string& inner) override { return u"!" + inner; }
  std::u16string Literal(const Argument&, Text::Span, std::u16string_view text) override { return std::u16string(text); }
  std::u16string Offset(const Argument&, const std::u16string& target, Text::Span, Text::Span, std::u16string_view key) override {
    return target + u"[" + std::u16string(key) + u"]";
  }
  std::u16string TemplateType(const Argument&, Text::Span, const std::u16string& type, const std::u16string& classType,
                              std::u16string_view templateName, Text::Span) override;
};

struct TypeNameReduceArgument {
  TypeNameReduce::NameResolver NameResolver;
  const void* ResolverState = nullptr;
  // Arrays and array shapes are written as plain "array".
  bool PlainArrays = false;
  // Generic arguments, callable signatures and object shapes are written out.
  bool ShowDetails = false;
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
