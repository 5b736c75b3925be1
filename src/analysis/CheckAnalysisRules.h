#pragma once
// The parts of the call, member and target-version checks that need no
// analysis state: the texts their messages carry, the spans they cover and
// the version guards read off the syntax around a use. Kept apart from the
// checking visitor so that they can be reasoned about (and tested) alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "model/contracts/Environments.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class Expression;
struct ActualParam;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

struct CheckAnalysisRules {
  using Version = PHP::Nodes::Environments::Version;

  // The symbol kinds the target-version checks name in their messages.
  static constexpr int32_t FunctionKind = 8;
  static constexpr int32_t TypeKind = 16;
  static std::u16string SymbolKindName(int32_t kind);

  // The missing parameters as a message shows them: runs of consecutive
  // indexes become "2..4", a lone one "$name" when the parameter has a name
  // (else its 1-based number), joined with ",".
  static std::u16string MissingParametersText(uint64_t missing, const std::function<std::u16string(int32_t)>& parameterName);

  // What a call with too many arguments covers: the surplus arguments, and
  // what a fix removes (from the end of the last accepted argument, so the
  // separating comma goes too). None when nothing is surplus.
  struct TooManyArgsSpans {
    Text::Span Error;
    Text::Span Remove;
  };
  static std::optional<TooManyArgsSpans> SurplusArguments(std::span<const Syntax::Ast::ActualParam> arguments, int32_t accepted);

  // "8.1"; empty without a version or with a major part of 0 or less.
  static std::u16string SinceVersionString(const std::optional<Version>& version);
  // "8" for a whole major version, else the version's own text; empty without one.
  static std::u16string RemovedVersionString(const std::optional<Version>& version);
  // 80100 is 8.1.
  static Version ParseVersionId(int64_t id);

  // The PHP_VERSION_ID comparison of the condition a node lies in.
  struct VersionBound {
    Version Bound;
    bool IsLower = false;  // PHP_VERSION_ID >= N (or N <= PHP_VERSION_ID); else PHP_VERSION_ID < N (or N > PHP_VERSION_ID)
  };
  static std::optional<VersionBound> LookupPhpVersionCheck(const Syntax::Ast::LangElement* node);

  // The text of a string literal, when the expression is one.
  static std::optional<std::u16string> StringLiteralText(const Syntax::Ast::Expression* expression);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
