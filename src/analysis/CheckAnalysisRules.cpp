/*
 * Turns facts about calls, symbols and versions into message texts, source spans and version
 * bounds, without keeping state between calls. Each function answers from its arguments alone, and
 * one that finds nothing to say returns an empty optional or an empty string. The version
 * functions meet in the guard lookup, which takes an integer literal out of a comparison with
 * PHP_VERSION_ID and splits it into major and minor. The two version texts differ on purpose in
 * how they show a minor part of zero.
 */
#include "analysis/CheckAnalysisRules.h"

#include "syntax/Expressions.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

namespace {

// std::to_string yields only ASCII digits and a minus sign, so widening char by char is exact.
std::u16string Decimal(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// PHP_VERSION_ID itself, also written \PHP_VERSION_ID or reached by a
// namespace's fallback to the global constant.
bool IsPhpVersionId(const Expression* e) {
  auto* use = FastCast<const GlobalConstUse>(e);
  if (use == nullptr) return false;
  const std::optional<Syntax::QualifiedName>& fallback = use->FallbackQualifiedName();
  // The namespace must be empty, so a constant of the same name declared in a namespace does not
  // count. The comparison is case-sensitive, as PHP's constant names are.
  auto global = [](const Syntax::QualifiedName& q) { return q.Namespaces().empty() && q.Name().Value() == u"PHP_VERSION_ID"; };
  return global(use->ResolvedQualifiedName()) || (fallback && global(*fallback));
}

// Only a literal counts; a sum such as 80000 + 100 is not evaluated.
std::optional<int64_t> IntegerOf(const Expression* e) {
  if (auto* literal = FastCast<const LongIntLiteral>(e)) return literal->Value();
  return std::nullopt;
}

}  // namespace

std::u16string CheckAnalysisRules::SymbolKindName(int32_t kind) {
  switch (kind) {
    case FunctionKind:
      return u"Function";
    case TypeKind:
      return u"Type";
    default:
      return u"Symbol";
  }
}

// Bit i stands for the parameter at index i, so 64 parameters can be told. With bits 0, 2, 3 and 4
// set and the first parameter named a, the result is "$a,3..5": bit 0 stands alone and shows its
// name, while bits 2 to 4 form a run shown by 1-based numbers.
std::u16string CheckAnalysisRules::MissingParametersText(uint64_t missing,
                                                         const std::function<std::u16string(int32_t)>& parameterName) {
  std::u16string text;
  for (int32_t i = 0; i < 64; ++i) {
    if ((missing & (uint64_t(1) << i)) == 0) continue;
    // j stops at the last set bit of the run. The test against 64 comes first because shifting a
    // 64-bit value by 64 is undefined.
    int32_t j = i;
    while (j + 1 < 64 && (missing & (uint64_t(1) << (j + 1))) != 0) ++j;
    if (!text.empty()) text += u',';
    if (i == j) {
      std::u16string name = parameterName ? parameterName(i) : std::u16string();
      text += name.empty() ? Decimal(i + 1) : u"$" + name;
    } else {
      text += Decimal(i + 1) + u".." + Decimal(j + 1);
    }
    // The loop's own increment then moves past the run, so no bit is shown twice.
    i = j;
  }
  return text;
}

// For f($a, $b, $c) with one accepted argument, Error covers "$b, $c" and Remove covers ", $b,
// $c".
std::optional<CheckAnalysisRules::TooManyArgsSpans> CheckAnalysisRules::SurplusArguments(std::span<const ActualParam> arguments,
                                                                                         int32_t accepted) {
  // The sign is tested before the cast, which would turn a negative count into a huge one. Past
  // this line the index accepted is within the arguments.
  if (accepted < 0 || static_cast<size_t>(accepted) >= arguments.size()) return std::nullopt;
  const Text::Span first = arguments[static_cast<size_t>(accepted)].Span();
  const Text::Span last = arguments.back().Span();
  if (!first.IsValid() || !last.IsValid()) return std::nullopt;
  const int32_t end = last.End();
  TooManyArgsSpans spans;
  spans.Error = Text::Span::FromBounds(first.Start, end);
  const Text::Span kept = accepted > 0 ? arguments[static_cast<size_t>(accepted) - 1].Span() : Text::Span::Invalid();
  // With no accepted argument, or one without a valid span, there is no end to start from, and the
  // removal begins at the first surplus argument.
  const int32_t removeStart = kept.IsValid() ? kept.End() : first.Start;
  spans.Remove = Text::Span::FromBounds(removeStart, end);
  return spans;
}

// The minor part is written even when it is zero: 8.0 gives "8.0" here but "8" in
// RemovedVersionString.
std::u16string CheckAnalysisRules::SinceVersionString(const std::optional<Version>& version) {
  if (!version || version->Major <= 0) return {};
  return Decimal(version->Major) + u"." + Decimal(version->Minor);
}

std::u16string CheckAnalysisRules::RemovedVersionString(const std::optional<Version>& version) {
  if (!version) return {};
  // A version keeps no "undefined" part of its own: a zero build and revision
  // stand for parts that were never given.
  if (version->Minor == 0 && version->Major != 0 && version->Build == 0 && version->Revision == 0) return Decimal(version->Major);
  std::u16string text = Decimal(version->Major) + u"." + Decimal(version->Minor);
  if (version->Build != 0 || version->Revision != 0) text += u"." + Decimal(version->Build);
  if (version->Revision != 0) text += u"." + Decimal(version->Revision);
  return text;
}

// For 80123, major is 8 and minor is 801 - 800 = 1; the last two digits are dropped.
CheckAnalysisRules::Version CheckAnalysisRules::ParseVersionId(int64_t id) {
  const int64_t major = id / 10000;
  const int64_t minor = id / 100 - major * 100;
  return Version(static_cast<int32_t>(major), static_cast<int32_t>(minor));
}

// Accepts only the four forms that split versions exactly at N. "PHP_VERSION_ID > 80000" or an
// equality test gives no bound, and neither does a comparison nested inside a larger condition
// such as an "and".
std::optional<CheckAnalysisRules::VersionBound> CheckAnalysisRules::LookupPhpVersionCheck(const LangElement* node) {
  Expression* condition = nullptr;
  if (node == nullptr || !Syntax::SyntaxFacts::IsConditional(node, condition) || condition == nullptr) return std::nullopt;
  auto* binary = FastCast<const BinaryEx>(condition);
  if (binary == nullptr) return std::nullopt;
  const Operations op = binary->Operation();
  const Expression* left = binary->Left();
  const Expression* right = binary->Right();
  std::optional<int64_t> n;
  bool lower = false;
  // The assignment is tested for holding a value, not for being nonzero, so a literal 0 counts as
  // found. When the operator or the constant does not match, n is not assigned at all.
  if (op == Operations::GreaterThanOrEqual && IsPhpVersionId(left) && (n = IntegerOf(right))) {
    lower = true;
  } else if (op == Operations::LessThanOrEqual && IsPhpVersionId(right) && (n = IntegerOf(left))) {
    lower = true;
  } else if (op == Operations::LessThan && IsPhpVersionId(left) && (n = IntegerOf(right))) {
    lower = false;
  } else if (op == Operations::GreaterThan && IsPhpVersionId(right) && (n = IntegerOf(left))) {
    lower = false;
  } else {
    return std::nullopt;
  }
  return VersionBound{ParseVersionId(*n), lower};
}

std::optional<std::u16string> CheckAnalysisRules::StringLiteralText(const Expression* expression) {
  if (auto* literal = FastCast<const StringLiteral>(expression)) return literal->ToString();
  return std::nullopt;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
