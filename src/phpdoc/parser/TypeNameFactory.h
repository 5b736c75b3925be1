#pragma once
// The builder contract of the PHPDoc type-expression parser. The parser builds nothing
// itself: for every construct it calls one operation of an ITypeNameFactory and combines
// the TElement values it gets back, so the same grammar yields type references, masks,
// display texts or mere extents depending on the factory.
//
// Calls are never undone when the parser backtracks: a factory may be asked for pieces of
// an alternative that is then abandoned, so it must build independent values and accept
// default (empty) operands.
//
// Names, texts and lists handed to an operation view the parsed text or the parser's
// scratch lists and are valid only during the call; a factory that keeps them copies them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Span.h"

namespace Quillon::PHP::DocComments {

// One parameter of a callable or one entry of a shape.
template <class TElement>
struct NameElementPair {
  enum : uint8_t { ByRef = 1, Variadic = 4 };

  // Parameter name without `$`, shape key without quotes, or the decimal position of an
  // unkeyed shape entry; no value for a parameter with only a type.
  std::optional<std::u16string> Name;
  TElement Element{};
  uint8_t Flags = 0;
  bool IsOptional = false;
  Text::Span NameSpan = Text::Span::Invalid();
};

// The condition of a conditional type `(subject is T ? A : B)` or `(subject >= 1 ? A : B)`.
template <class TElement>
struct ConditionOperation {
  std::u16string_view Subject;  // as written, with its `$` when there is one
  Text::Span SubjectSpan;
  std::u16string_view Operator;  // "is", "==", "<", ">", "<=" or ">="
  TElement Operand{};            // the tested type of an `is` test
  std::u16string_view Value;     // the compared literal or keyword as written

  bool IsInstanceOf() const { return Operator == u"is"; }
};

template <class TElement, class TArgument>
class ITypeNameFactory {
 public:
  using Elements = std::vector<TElement>;
  using Pairs = std::vector<NameElementPair<TElement>>;

  virtual ~ITypeNameFactory() = default;

  // typeArguments: null when the name has no `<...>`.
  virtual TElement Type(const TArgument& argument, Text::Span span, std::u16string_view name, const Elements* typeArguments) = 0;
  // span: of the name; parameters: null when no list was written; returnType: default when none.
  virtual TElement Callable(const TArgument& argument, Text::Span span, std::u16string_view name, const Pairs* parameters,
                            const TElement& returnType) = 0;
  virtual TElement Array(const TArgument& argument, Text::Span span, const TElement& element) = 0;
  // span: of the name; entries: at least one.
  virtual TElement StructuredArray(const TArgument& argument, Text::Span span, const Pairs& entries) = 0;
  // span: of the name; properties: null when there are none.
  virtual TElement Object(const TArgument& argument, Text::Span span, const Pairs* properties) = 0;
  // True, false or undecided (no value).
  virtual std::optional<bool> EvaluateCondition(const TArgument& argument, const ConditionOperation<TElement>& condition) = 0;
  virtual TElement ConditionalReturn(const TArgument& argument, Text::Span span, const ConditionOperation<TElement>& condition,
                                     std::optional<bool> evaluation, const TElement& thenType, const TElement& elseType) = 0;
  // span: of the `?`.
  virtual TElement Nullable(const TArgument& argument, Text::Span span, const TElement& inner) = 0;
  virtual TElement Union(const TArgument& argument, const TElement& left, const TElement& right) = 0;
  virtual TElement Intersection(const TArgument& argument, const TElement& left, const TElement& right) = 0;
  // parenthesized: true for `( )`, false for a wrapper around an argument, shape or
  // parameter list that follows a name.
  virtual TElement Enclosed(const TArgument& argument, Text::Span span, const TElement& inner, bool parenthesized) = 0;
  // span: of the `!`.
  virtual TElement Negation(const TArgument& argument, Text::Span span, const TElement& inner) = 0;
  virtual TElement Literal(const TArgument& argument, Text::Span span, std::u16string_view text) = 0;
  // key: as written, quotes included.
  virtual TElement Offset(const TArgument& argument, const TElement& target, Text::Span bracketsSpan, Text::Span keySpan,
                          std::u16string_view key) = 0;
  // templateName: quotes removed.
  virtual TElement TemplateType(const TArgument& argument, Text::Span span, const TElement& first, const TElement& second,
                                std::u16string_view templateName, Text::Span nameSpan) = 0;
};

// Every operation answers the default element (EvaluateCondition: undecided). Factories
// that care about a few constructs derive from it and override those.
template <class TElement, class TArgument>
class DefaultTypeNameFactory : public ITypeNameFactory<TElement, TArgument> {
 public:
  using typename ITypeNameFactory<TElement, TArgument>::Elements;
  using typename ITypeNameFactory<TElement, TArgument>::Pairs;

  TElement Type(const TArgument&, Text::Span, std::u16string_view, const Elements*) override { return TElement{}; }
  TElement Callable(const TArgument&, Text::Span, std::u16string_view, const Pairs*, const TElement&) override { return TElement{}; }
  TElement Array(const TArgument&, Text::Span, const TElement&) override { return TElement{}; }
  TElement StructuredArray(const TArgument&, Text::Span, const Pairs&) override { return TElement{}; }
  TElement Object(const TArgument&, Text::Span, const Pairs*) override { return TElement{}; }
  std::optional<bool> EvaluateCondition(const TArgument&, const ConditionOperation<TElement>&) override { return std::nullopt; }
  TElement ConditionalReturn(const TArgument&, Text::Span, const ConditionOperation<TElement>&, std::optional<bool>, const TElement&,
                             const TElement&) override {
    return TElement{};
  }
  TElement Nullable(const TArgument&, Text::Span, const TElement&) override { return TElement{}; }
  TElement Union(const TArgument&, const TElement&, const TElement&) override { return TElement{}; }
  TElement Intersection(const TArgument&, const TElement&, const TElement&) override { return TElement{}; }
  TElement Enclosed(const TArgument&, Text::Span, const TElement&, bool) override { return TElement{}; }
  TElement Negation(const TArgument&, Text::Span, const TElement&) override { return TElement{}; }
  TElement Literal(const TArgument&, Text::Span, std::u16string_view) override { return TElement{}; }
  TElement Offset(const TArgument&, const TElement&, Text::Span, Text::Span, std::u16string_view) override { return TElement{}; }
  TElement TemplateType(const TArgument&, Text::Span, const TElement&, const TElement&, std::u16string_view, Text::Span) override {
    return TElement{};
  }
};

}  // namespace Quillon::PHP::DocComments
