#pragma once
// Small factories of the type-expression parser that the doc-comment code uses directly:
// measuring a type's extent, looking for a name in it, splitting a top-level union.
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/TypeNameFactory.h"
#include "text/Span.h"

namespace Quillon::PHP::DocComments {

// Builds nothing but the span an expression covers, relative to the parsed text; the end
// of the span is how far a type expression reaches (`int|string $x` -> (0, 10)).
// The argument is not used; callers pass 0.
class ConsumeTypeNameHelper final : public ITypeNameFactory<Text::Span, int32_t> {
 public:
  static ConsumeTypeNameHelper& Instance();

  // The extent of the leading type expression of the text; nullopt when there is none.
  static std::optional<Text::Span> Measure(std::u16string_view text);

  Text::Span Type(const int32_t&, Text::Span span, std::u16string_view, const Elements*) override;
  Text::Span Callable(const int32_t&, Text::Span span, std::u16string_view, const Pairs*, const Text::Span& returnType) override;
  Text::Span Array(const int32_t&, Text::Span span, const Text::Span& element) override;
  Text::Span StructuredArray(const int32_t&, Text::Span span, const Pairs&) override;
  Text::Span Object(const int32_t&, Text::Span span, const Pairs*) override;
  std::optional<bool> EvaluateCondition(const int32_t&, const ConditionOperation<Text::Span>&) override;
  Text::Span ConditionalReturn(const int32_t&, Text::Span span, const ConditionOperation<Text::Span>&, std::optional<bool>,
                               const Text::Span&, const Text::Span&) override;
  Text::Span Nullable(const int32_t&, Text::Span span, const Text::Span& inner) override;
  Text::Span Union(const int32_t&, const Text::Span& left, const Text::Span& right) override;
  Text::Span Intersection(const int32_t&, const Text::Span& left, const Text::Span& right) override;
  Text::Span Enclosed(const int32_t&, Text::Span span, const Text::Span&, bool) override;
  Text::Span Negation(const int32_t&, Text::Span span, const Text::Span& inner) override;
  Text::Span Literal(const int32_t&, Text::Span span, std::u16string_view) override;
  Text::Span Offset(const int32_t&, const Text::Span& target, Text::Span bracketsSpan, Text::Span, std::u16string_view) override;
  Text::Span TemplateType(const int32_t&, Text::Span span, const Text::Span&, const Text::Span&, std::u16string_view,
                          Text::Span) override;
};

// What SplitHelper builds for one expression.
struct SplitResult {
  // The spans of the members of a top-level union or intersection, in order; no value for
  // any other expression.
  std::optional<std::vector<Text::Span>> MemberSpans;
  // The span of an expression that is not a top-level union or intersection; (0, 0) when
  // MemberSpans is set.
  Text::Span ExpressionSpan;
};

class TypeNameParser {
 public:
  // Whether an expression mentions a name (exact characters). Type arguments, callable
  // signatures and literals are not examined: `void|null` mentions `void`, `Generator<void>`
  // does not. The argument is the name sought.
  class TypeNameContainsHelper final : public ITypeNameFactory<bool, std::u16string_view> {
   public:
    using Arg = std::u16string_view;
    static TypeNameContainsHelper& Instance();

    bool Type(const Arg& sought, Text::Span, std::u16string_view name, const Elements*) override;
    bool Callable(const Arg& sought, Text::Span, std::u16string_view, const Pairs*, const bool&) override;
    bool Array(const Arg& sought, Text::Span, const bool&) override;
    bool StructuredArray(const Arg& sought, Text::Span, const Pairs&) override;
    bool Object(const Arg& sought, Text::Span, const Pairs*) override;
    std::optional<bool> EvaluateCondition(const Arg&, const ConditionOperation<bool>&) override;
    bool ConditionalReturn(const Arg&, Text::Span, const ConditionOperation<bool>& condition, std::optional<bool>, const bool& thenType,
                           const bool& elseType) override;
    bool Nullable(const Arg&, Text::Span, const bool& inner) override;
    bool Union(const Arg&, const bool& left, const bool& right) override;
    bool Intersection(const Arg&, const bool& left, const bool& right) override;
    bool Enclosed(const Arg&, Text::Span, const bool& inner, bool) override;
    bool Negation(const Arg&, Text::Span, const bool& inner) override;
    bool Literal(const Arg&, Text::Span, std::u16string_view) override;
    bool Offset(const Arg& sought, const bool& target, Text::Span, Text::Span, std::u16string_view key) override;
    bool TemplateType(const Arg& sought, Text::Span, const bool&, const bool&, std::u16string_view, Text::Span) override;
  };

  // Collects the spans of the members of a top-level union or intersection. The argument
  // is not used; callers pass 0.
  class SplitHelper final : public ITypeNameFactory<SplitResult, int32_t> {
   public:
    using Result = SplitResult;
    static SplitHelper& Instance();

    Result Type(const int32_t&, Text::Span span, std::u16string_view, const Elements*) override;
    Result Callable(const int32_t&, Text::Span span, std::u16string_view, const Pairs*, const Result&) override;
    Result Array(const int32_t&, Text::Span span, const Result& element) override;
    Result StructuredArray(const int32_t&, Text::Span span, const Pairs&) override;
    Result Object(const int32_t&, Text::Span span, const Pairs*) override;
    std::optional<bool> EvaluateCondition(const int32_t&, const ConditionOperation<Result>&) override;
    Result ConditionalReturn(const int32_t&, Text::Span span, const ConditionOperation<Result>&, std::optional<bool>, const Result&,
                             const Result&) override;
    Result Nullable(const int32_t&, Text::Span, const Result& inner) override;
    Result Union(const int32_t&, const Result& left, const Result& right) override;
    Result Intersection(const int32_t&, const Result& left, const Result& right) override;
    Result Enclosed(const int32_t&, Text::Span span, const Result&, bool) override;
    Result Negation(const int32_t&, Text::Span, const Result& inner) override;
    Result Literal(const int32_t&, Text::Span span, std::u16string_view) override;
    Result Offset(const int32_t&, const Result& target, Text::Span bracketsSpan, Text::Span, std::u16string_view) override;
    Result TemplateType(const int32_t&, Text::Span span, const Result&, const Result&, std::u16string_view, Text::Span) override;
  };

  // The member texts of a top-level union or intersection (`A&B|C` -> A, B, C; `Foo` ->
  // Foo; nothing when the text does not parse). Lazy: each enumeration parses the text.
  class SplitSequence {
   public:
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = std::u16string;
      using difference_type = std::ptrdiff_t;
      using pointer = const std::u16string*;
      using reference = std::u16string;

      iterator() = default;
      std::u16string operator*() const;
      iterator& operator++() {
        ++index_;
        return *this;
      }
      iterator operator++(int) {
        iterator old = *this;
        ++index_;
        return old;
      }
      bool operator==(const iterator& other) const { return AtEnd() == other.AtEnd() && (AtEnd() || index_ == other.index_); }

     private:
      friend class SplitSequence;
      bool AtEnd() const { return !spans_ || index_ >= spans_->size(); }
      std::shared_ptr<const std::vector<Text::Span>> spans_;
      std::u16string_view text_;
      size_t index_ = 0;
    };

    explicit SplitSequence(std::u16string text) : text_(std::move(text)) {}
    iterator begin() const;
    iterator end() const { return iterator(); }
    // Enumerates once into a list.
    std::vector<std::u16string> ToVector() const { return std::vector<std::u16string>(begin(), end()); }

   private:
    std::u16string text_;
  };

  static SplitSequence Split(std::u16string_view text) { return SplitSequence(std::u16string(text)); }
  static bool ContainsTypeName(std::u16string_view text, std::u16string_view name);
};


}  // namespace Quillon::PHP::DocComments
