/*
 * Draws different answers from one type-expression grammar by handing its parser different
 * factories: a span, a yes or no, or a list of member spans. The parser works from the inner
 * expressions outwards, so a factory method receives the finished results of its operands and
 * folds them into its own. The factories declare no fields, which is why a single shared instance
 * of each is enough; what a query needs travels in the argument, such as the name sought.
 * Measuring first tries a scan that builds no tokens and goes to the full parse only when that
 * scan cannot decide.
 */
#include "phpdoc/parser/TypeNameHelpers.h"

#include <algorithm>

#include "phpdoc/parser/TypeNameLexer.h"

#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::DocComments {

using Text::Span;

namespace {

// The smallest span covering both.
Span Union2(Span a, Span b) {
  // The order of the arguments does not matter and a gap between them is included: (0, 3) and (5,
  // 2) give (0, 7).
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

namespace {

// Looks at one unit, so a CR LF pair is recognised at its CR, which is enough to end a chain.
bool IsLineBreakUnit(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

using namespace std::string_view_literals;

// Names whose readers look past the name and its `[]` suffixes in ways the
// quick measure does not follow.
bool IsNameOfItsOwnGrammar(std::u16string_view name) {
  // The length selects the one or two literals worth comparing; a short name such as `int` is
  // answered by the size test alone.
  switch (name.size()) {
    case 7: return name == u"Closure"sv;
    case 8: return name == u"callable"sv || name == u"\\Closure"sv;
    case 12: return name == u"pure-Closure"sv;
    case 13: return name == u"pure-callable"sv || name == u"template-type"sv;
    default: return name.size() > 9 && name.ends_with(u"\\callable"sv);
  }
}

// `array`, `list` and `object` take a `{...}` shape after blanks and even
// after a line break.
bool TakesShape(std::u16string_view name) {
  // Lengths other than four and five fall to the comparison with `object`, which fails by itself
  // unless the length is six.
  return name.size() == 5 ? name == u"array"sv : name.size() == 4 ? name == u"list"sv : name == u"object"sv;
}

// The leading type of the text when it is a plain one: names (with an
// optional `?` and `[]` suffixes) joined by `|`, ending at the end of the
// text, at a line break, or at blanks that no `|` or `&` follows. Nearly
// every type of a doc comment is such a chain; reading it takes no token
// buffer. nullopt sends every other text to the full parse, which gives
// the same span for these.
std::optional<Span> MeasurePlainChain(std::u16string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  int32_t start = 0;
  bool first = true;
  for (;;) {
    // Read anew for each member, so `int|?string` stays on this path. A second `?` in a row fails
    // the identifier test below.
    const bool nullable = i < n && text[i] == u'?';
    if (nullable) ++i;
    // Also turns away empty text, a trailing `|`, a blank after `|`, and members that begin with a
    // digit, quote or parenthesis.
    if (i >= n || !TypeNameLexer::IsIdentifierFirstChar(text[i])) return std::nullopt;
    const size_t nameStart = i;
    while (++i < n && TypeNameLexer::IsIdentifierChar(text[i])) {
    }
    const std::u16string_view name = text.substr(nameStart, i - nameStart);
    if (IsNameOfItsOwnGrammar(name)) return std::nullopt;
    const bool shape = TakesShape(name);
    // Only the first member can move the start, since later ones merely extend the end, and a
    // leading `?` pins the start at 0. For `\A\iterable|int` the last backslash is at 2, so the
    // span becomes (3, 12). The shortest name that qualifies, `\never`, has six characters.
    if (first && !nullable && name.size() > 5 && name.front() == u'\\') {
      // `\A\iterable` and the like stand for their last part.
      const size_t slash = name.rfind(u'\\');
      const std::u16string_view last = name.substr(slash + 1);
      if (last == u"iterable"sv || last == u"class-string"sv || last == u"never"sv) start = static_cast<int32_t>(slash + 1);
    }
    first = false;
    bool suffixed = false;
    while (i < n && text[i] == u'[') {
      // Only an empty, closed pair counts as a suffix; a key between the brackets, or a blank,
      // needs the full parse.
      if (i + 1 >= n || text[i + 1] != u']') return std::nullopt;
      i += 2;
      suffixed = true;
    }
    // Taken before any blanks are skipped, so trailing blanks stay outside the span.
    const size_t end = i;
    if (i >= n) return Span::Unchecked(start, static_cast<int32_t>(end) - start);
    const char16_t c = text[i];
    if (c == u'|') {
      ++i;
      continue;
    }
    if (IsLineBreakUnit(c)) {
      // The brace of a shape may follow on the next line, so a bare `array` here is undecided.
      // After `[]` the name can no longer take a shape.
      if (shape && !suffixed) return std::nullopt;
      return Span::Unchecked(start, static_cast<int32_t>(end) - start);
    }
    // Whatever touches the name directly, such as `<`, `(`, `{` or `&`, continues the type in a
    // way this scan does not read.
    if (c != u' ' && c != u'\t') return std::nullopt;
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < n) {
      const char16_t after = text[i];
      if (after == u'|' || after == u'&') return std::nullopt;
      // A `/` may begin a `//` comment standing before the brace, so it is as undecided as the
      // brace itself.
      if (shape && !suffixed && (after == u'{' || after == u'/' || IsLineBreakUnit(after))) return std::nullopt;
    }
    // For `?int[]  $x` the end was recorded at 6 and `$` follows the blanks, so the result is (0,
    // 6).
    return Span::Unchecked(start, static_cast<int32_t>(end) - start);
  }
}

}  // namespace

std::optional<Span> ConsumeTypeNameHelper::Measure(std::u16string_view text) {
  // An empty result here means undecided, not absent; only a failed full parse makes Measure
  // report that there is no type.
  if (std::optional<Span> plain = MeasurePlainChain(text)) return plain;
  Span span;
  if (!TypeNameParserMethods<Span, int32_t>::Parse(text, &Instance(), 0, span)) return std::nullopt;
  return span;
}

Span ConsumeTypeNameHelper::Type(const int32_t&, Span span, std::u16string_view, const Elements*) { return span; }

Span ConsumeTypeNameHelper::Callable(const int32_t&, Span span, std::u16string_view, const Pairs*, const Span& returnType) {
  // An empty return span means there is nothing to add, and the callable keeps the span it came
  // with.
  return returnType.Length > 0 ? Detail::Cover(span, returnType) : span;
}

Span ConsumeTypeNameHelper::Array(const int32_t&, Span span, const Span& element) {
  // Union2 needs no order between the two: element (0, 3) with span (3, 2) gives (0, 5).
  return element.Length <= 0 ? span : Union2(span, element);
}

Span ConsumeTypeNameHelper::StructuredArray(const int32_t&, Span span, const Pairs&) { return span; }
Span ConsumeTypeNameHelper::Object(const int32_t&, Span span, const Pairs*) { return span; }

// No value leaves the condition undecided. ConditionalReturn disregards the verdict anyway,
// because the extent is the same whichever branch applies.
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

// Compares the name just as the parser hands it over, with no case folding here.
bool Contains::Type(const Arg& sought, Span, std::u16string_view name, const Elements*) { return name == sought; }
// Answers by the kind of expression: neither the name handed in nor the finding for the return
// type is consulted.
bool Contains::Callable(const Arg& sought, Span, std::u16string_view, const Pairs*, const bool&) { return sought == u"callable"; }
// The finding for the element is dropped, so `Foo[]` counts as `array` and not as `Foo`.
bool Contains::Array(const Arg& sought, Span, const bool&) { return sought == u"array"; }
bool Contains::StructuredArray(const Arg& sought, Span, const Pairs&) { return sought == u"array"; }
bool Contains::Object(const Arg& sought, Span, const Pairs*) { return sought == u"object"; }
std::optional<bool> Contains::EvaluateCondition(const Arg&, const ConditionOperation<bool>&) { return std::nullopt; }

bool Contains::ConditionalReturn(const Arg&, Span, const ConditionOperation<bool>& condition, std::optional<bool>, const bool& thenType,
                                 const bool& elseType) {
  // The condition is left undecided, so either branch may be the type; a name in the tested
  // operand counts too.
  return condition.Operand || thenType || elseType;
}

bool Contains::Nullable(const Arg&, Span, const bool& inner) { return inner; }
bool Contains::Union(const Arg&, const bool& left, const bool& right) { return left || right; }
bool Contains::Intersection(const Arg&, const bool& left, const bool& right) { return left || right; }
bool Contains::Enclosed(const Arg&, Span, const bool& inner, bool) { return inner; }
bool Contains::Negation(const Arg&, Span, const bool& inner) { return inner; }
bool Contains::Literal(const Arg&, Span, std::u16string_view) { return false; }
// The key counts as a mention as well, so `T[k]` with the key `k` matches a search for `k`.
bool Contains::Offset(const Arg& sought, const bool& target, Span, Span, std::u16string_view key) { return target || key == sought; }
bool Contains::TemplateType(const Arg& sought, Span, const bool&, const bool&, std::u16string_view, Span) {
  return sought == u"template-type";
}

bool TypeNameParser::ContainsTypeName(std::u16string_view text, std::u16string_view name) {
  bool found = false;
  // Parse has to stand on the left of `&&`, because it fills found before found is read. Text that
  // does not parse contains nothing.
  return TypeNameParserMethods<bool, std::u16string_view>::Parse(text, &Contains::Instance(), name, found) && found;
}

// ---- SplitHelper ----

using SplitH = TypeNameParser::SplitHelper;
using Result = SplitResult;

namespace {

Result Single(Span span) { return Result{std::nullopt, span}; }

// Only ExpressionSpan is read from the right operand, so a chain has to be built from the left: A
// with B gives two members, and that result with C gives three.
Result Joined(const Result& left, const Result& right) {
  std::vector<Span> members;
  if (left.MemberSpans) {
    // One place more than the copied list needs, for the right member appended below.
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
  // The emptiness test guards front() and back(), which are undefined on an empty vector.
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
  // Keeps `Foo[]` as one member: element (0, 3) and span (3, 2) become (0, 5). An element with an
  // empty ExpressionSpan adds nothing.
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

// Passes the inner result through and drops the `?`, so the member reported for `?Foo` is `Foo`.
Result SplitH::Nullable(const int32_t&, Span, const Result& inner) { return inner; }
Result SplitH::Union(const int32_t&, const Result& left, const Result& right) { return Joined(left, right); }
Result SplitH::Intersection(const int32_t&, const Result& left, const Result& right) { return Joined(left, right); }
// A parenthesised group stays whole, whatever it holds: `(A&B)|C` has two members, not three.
Result SplitH::Enclosed(const int32_t&, Span span, const Result&, bool) { return Single(span); }
Result SplitH::Negation(const int32_t&, Span, const Result& inner) { return inner; }
Result SplitH::Literal(const int32_t&, Span span, std::u16string_view) { return Single(span); }

Result SplitH::Offset(const int32_t&, const Result& target, Span bracketsSpan, Span, std::u16string_view) {
  // Extent is needed because a target holding a member list has (0, 0) as its ExpressionSpan,
  // which would pull the start to 0.
  return Single(Detail::Cover(Extent(target), bracketsSpan));
}

Result SplitH::TemplateType(const int32_t&, Span span, const Result&, const Result&, std::u16string_view, Span) { return Single(span); }

// Valid only before the end, as neither the list nor the index is tested. The result is a fresh
// copy, but the iterator itself views the text of its SplitSequence, which must outlive it.
std::u16string TypeNameParser::SplitSequence::iterator::operator*() const {
  const Span span = (*spans_)[index_];
  return std::u16string(text_.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
}

TypeNameParser::SplitSequence::iterator TypeNameParser::SplitSequence::begin() const {
  iterator it;
  it.text_ = text_;
  Result result;
  // With no span list the iterator equals end(), so text that does not parse enumerates as empty.
  if (!TypeNameParserMethods<Result, int32_t>::Parse(text_, &SplitH::Instance(), 0, result)) return it;
  // Shared, so copying an iterator copies a pointer and not the list; after begin() the list is
  // only read.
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
