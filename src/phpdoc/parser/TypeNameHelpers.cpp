#include "phpdoc/parser/TypeNameHelpers.h"

#include <algorithm>

#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::DocComments {

using Text::Span;

namespace {

// The smallest span covering both.
Span Union2(Span a, Span b) {
  int32_t start = std::min(a.Start, b.Start);
  int32_t end = std::max(a.End(), b.End());
  return Span::Unchecked(start, end - start);
}

}  // namespace

// ---- ConsumeTypeNameHelper ----

ConsumeTypeNameHelper& ConsumeTypeNameHelper::Instance() {
  static Platform::NoDestructor<ConsumeTypeNameHelper> instance;
  return instance.Get();
}

std::optional<Span> ConsumeTypeNameHelper::Measure(std::u16string_view text) {
  Span span;
  if (!TypeNameParserMethods<Span, int32_t>::Parse(text, &Instance(), 0, span)) return std::nullopt;
  return span;
}

Span ConsumeTypeNameHelper::Type(const int32_t&, Span span, std::u16string_view, const Elements*) { return span; }

Span ConsumeTypeNameHelper::Callable(const int32_t&, Span span, std::u16string_view, const Pairs*, const Span& returnType) {
  return returnType.Length > 0 ? Detail::Cover(span, returnType) : span;
}

Span ConsumeTypeNameHelper::Array(const int32_t&, Span span, const Span& element) {
  return element.Length <= 0 ? span : Union2(span, element);
}

Span ConsumeTypeNameHelper::StructuredArray(const int32_t&, Span span, const Pairs&) { return span; }
Span ConsumeTypeNameHelper::Object(const int32_t&, Span span, const Pairs*) { return span; }

std::optional<bool> ConsumeTypeNameHelper::EvaluateCondition(const int32_t&, const ConditionOperation<Span>&) { return std::nullopt; }

Span ConsumeTypeNameHelper::ConditionalReturn(const int32_t&, Span span, const ConditionOperation<Span>&, std::optional<bool>,
                                              const Span&, const Span&) {
  return span;
}

Span ConsumeTypeNameHelper::Nullable(const int32_t&, Span span, const Span& inner) { return Detail::Cover(span, inner); }
Span ConsumeTypeNameHelper::Union(const int32_t&, const Span& left, const Span& right) { return Detail::Cover(left, right); }
Span ConsumeTypeNameHelper::Intersection(const int32_t&, const Span& left, const Span& right) { return Detail::Cover(left, right); }
Span ConsumeTypeNameHelper::Enclosed(const int32_t&, Span span, const Span&, bool) { return span; }
Span ConsumeTypeNameHelper::Negation(const int32_t&, Span span, const Span& inner) { return Detail::Cover(span, inner); }
Span ConsumeTypeNameHelper::Literal(const int32_t&, Span span, std::u16string_view) { return span; }

Span ConsumeTypeNameHelper::Offset(const int32_t&, const Span& target, Span bracketsSpan, Span, std::u16string_view) {
  return Detail::Cover(target, bracketsSpan);
}

Span ConsumeTypeNameHelper::TemplateType(const int32_t&, Span span, const Span&, const Span&, std::u16string_view, Span) {
  return span;
}

// ---- TypeNameContainsHelper ----

using Contains = TypeNameParser::TypeNameContainsHelper;

Contains& Contains::Instance() {
  static Platform::NoDestructor<Contains> instance;
  return instance.Get();
}

bool Contains::Type(const Arg& sought, Span, std::u16string_view name, const Elements*) { return name == sought; }
bool Contains::Callable(const Arg& sought, Span, std::u16string_view, const Pairs*, const bool&) { return sought == u"callable"; }
bool Contains::Array(const Arg& sought, Span, const bool&) { return sought == u"array"; }
bool Contains::StructuredArray(const Arg& sought, Span, const Pairs&) { return sought == u"array"; }
bool Contains::Object(const Arg& sought, Span, const Pairs*) { return sought == u"object"; }
std::optional<bool> Contains::EvaluateCondition(const Arg&, const ConditionOperation<bool>&) { return std::nullopt; }

bool Contains::ConditionalReturn(const Arg&, Span, const ConditionOperation<bool>& condition, std::optional<bool>, const bool& thenType,
                                 const bool& elseType) {
  return condition.Operand || thenType || elseType;
}

bool Contains::Nullable(const Arg&, Span, const bool& inner) { return inner; }
bool Contains::Union(const Arg&, const bool& left, const bool& right) { return left || right; }
bool Contains::Intersection(const Arg&, const bool& left, const bool& right) { return left || right; }
bool Contains::Enclosed(const Arg&, Span, const bool& inner, bool) { return inner; }
bool Contains::Negation(const Arg&, Span, const bool& inner) { return inner; }
bool Contains::Literal(const Arg&, Span, std::u16string_view) { return false; }
bool Contains::Offset(const Arg& sought, const bool& target, Span, Span, std::u16string_view key) { return target || key == sought; }
bool Contains::TemplateType(const Arg& sought, Span, const bool&, const bool&, std::u16string_view, Span) {
  return sought == u"template-type";
}

bool TypeNameParser::ContainsTypeName(std::u16string_view text, std::u16string_view name) {
  bool found = false;
  return TypeNameParserMethods<bool, std::u16string_view>::Parse(text, &Contains::Instance(), name, found) && found;
}

// ---- SplitHelper ----

using SplitH = TypeNameParser::SplitHelper;
using Result = SplitResult;

namespace {

Result Single(Span span) { return Result{std::nullopt, span}; }

Result Joined(const Result& left, const Result& right) {
  std::vector<Span> members;
  if (left.MemberSpans) {
    members.reserve(left.MemberSpans->size() + 1);
    members = *left.MemberSpans;
  } else {
    members.push_back(left.ExpressionSpan);
  }
  members.push_back(right.ExpressionSpan);
  return Result{std::move(members), Span::Unchecked(0, 0)};
}

// The span an operand stands for when it is extended: a top-level union inside one has
// no single span, so its members' extent is used.
Span Extent(const Result& result) {
  if (!result.MemberSpans || result.MemberSpans->empty()) return result.ExpressionSpan;
  return Detail::Cover(result.MemberSpans->front(), result.MemberSpans->back());
}

}  // namespace

SplitH& SplitH::Instance() {
  static Platform::NoDestructor<SplitH> instance;
  return instance.Get();
}

Result SplitH::Type(const int32_t&, Span span, std::u16string_view, const Elements*) { return Single(span); }
Result SplitH::Callable(const int32_t&, Span span, std::u16string_view, const Pairs*, const Result&) { return Single(span); }

Result SplitH::Array(const int32_t&, Span span, const Result& element) {
  if (element.ExpressionSpan.Length > 0) return Single(Union2(element.ExpressionSpan, span));
  return Single(span);
}

Result SplitH::StructuredArray(const int32_t&, Span span, const Pairs&) { return Single(span); }
Result SplitH::Object(const int32_t&, Span span, const Pairs*) { return Single(span); }
std::optional<bool> SplitH::EvaluateCondition(const int32_t&, const ConditionOperation<Result>&) { return std::nullopt; }

Result SplitH::ConditionalReturn(const int32_t&, Span span, const ConditionOperation<Result>&, std::optional<bool>, const Result&,
                                const Result&) {
  return Single(span);
}

Result SplitH::Nullable(const int32_t&, Span, const Result& inner) { return inner; }
Result SplitH::Union(const int32_t&, const Result& left, const Result& right) { return Joined(left, right); }
Result SplitH::Intersection(const int32_t&, const Result& left, const Result& right) { return Joined(left, right); }
Result SplitH::Enclosed(const int32_t&, Span span, const Result&, bool) { return Single(span); }
Result SplitH::Negation(const int32_t&, Span, const Result& inner) { return inner; }
Result SplitH::Literal(const int32_t&, Span span, std::u16string_view) { return Single(span); }

Result SplitH::Offset(const int32_t&, const Result& target, Span bracketsSpan, Span, std::u16string_view) {
  return Single(Detail::Cover(Extent(target), bracketsSpan));
}

Result SplitH::TemplateType(const int32_t&, Span span, const Result&, const Result&, std::u16string_view, Span) { return Single(span); }

std::u16string TypeNameParser::SplitSequence::iterator::operator*() const {
  const Span span = (*spans_)[index_];
  return std::u16string(text_.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
}

TypeNameParser::SplitSequence::iterator TypeNameParser::SplitSequence::begin() const {
  iterator it;
  it.text_ = text_;
  Result result;
  if (!TypeNameParserMethods<Result, int32_t>::Parse(text_, &SplitH::Instance(), 0, result)) return it;
  auto spans = std::make_shared<std::vector<Span>>();
  if (result.MemberSpans) {
    *spans = std::move(*result.MemberSpans);
  } else if (result.ExpressionSpan.Length >= 0) {
    spans->push_back(result.ExpressionSpan);
  }
  it.spans_ = std::move(spans);
  return it;
}

}  // namespace Quillon::PHP::DocComments
