/*
 * Turns the resolver's offset-based hints into protocol hints for one client request. A request
 * passes the staleness checks, has its range mapped to a span of the parsed text, and goes through
 * the resolver once; each hint is then mapped back to a client position, filtered against the
 * range, and given its kind and optional edit. No state is kept between calls.
 */
#include "features/inlay/InlayHintProvider.h"

#include "features/editor/SpanUtils.h"
#include "model/ast/GlobalCodeNode.h"
#include "parser/ParsedFileUnit.h"
#include "platform/StringComparison.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::CodeSense::InlayHints {

namespace Lsp = ::Quillon::LanguageServer::Protocol;

// Kinds without a case, such as VariableTypes or LambdaReturnType, fall to 0, so their hints reach
// the client without a protocol kind.
int32_t InlayHintProvider::GetKind(int32_t kind) {
  switch (kind) {
    case FunctionReturnType:
    case TraceTypes: return static_cast<int32_t>(InlayHintKind::Type);
    case ParameterNames:
    case ByReference:
    case 0x10: return static_cast<int32_t>(InlayHintKind::Parameter);
    default: return 0;
  }
}

bool InlayHintProvider::AllowInsert(int32_t kind, const Nodes::Environments::IPhpEnvironment* environment) {
  if ((kind & (ByReference | VariableTypes | TraceTypes)) != 0) return false;
  if (kind != ParameterNames) return true;
  // A null environment does not count as below 8.0, so parameter names stay insertable when the
  // version is unknown.
  return !InlayHintsResolver::IsBelowPhp80(environment);
}

std::vector<Lsp::InlayHint> InlayHintProvider::GetInlayHints(const Features::Editor::DocumentView& view,
                                                             const InlayHintsResolver::Project& project, const Range& range,
                                                             int32_t flags, bool insertOnDoubleClick,
                                                             const Platform::CancellationToken& token) {
  std::vector<Lsp::InlayHint> result;
  if (range.Start == Lsp::Position() && range.End == Lsp::Position()) return result;
  if (!view.Unit || !view.Unit->Ast() || !view.Content || !view.UnitSnapshot) return result;
  // The parse must be of the text the client sees now.
  if (view.UnitSnapshot != view.Content &&
      (view.UnitSnapshot->Owner() != view.Content->Owner() || view.UnitSnapshot->Version() != view.Content->Version()))
    return result;
  const int32_t length = view.Content->TextLength();
  Text::Span span(0, length);
  if (view.MapFromSource) {
    // If either end fails to map, or the ends come out inverted, the span stays the whole text;
    // the position test in the loop still keeps the answer within the range.
    const int32_t start = view.MapFromSource(range.Start), end = view.MapFromSource(range.End);
    if (start >= 0 && end >= start) span = Text::Span(start, end - start);
  }
  // Manual pages declare what they document; their return types say nothing.
  if (Platform::OrdinalIgnoreCase::StartsWith(view.Uri, u"phpmanual://")) flags &= ~FunctionReturnType;
  auto* file = const_cast<Syntax::Ast::GlobalCode*>(view.Unit->Ast());
  const auto values = InlayHintsResolver::Resolve(file, project, span, flags, token);
  for (const auto& value : values) {
    Lsp::Position position;
    if (view.MapToSourceRange) {
      const Lsp::Range mapped = view.MapToSourceRange(Text::Span(value.Position, 0));
      position = mapped.Start;
    } else {
      position = ::Quillon::PHP::LanguageServer::SpanUtils::ToPosition(value.Position, *view.Content);
    }
    // The resolver selects by the element's span, so a hint may stand outside the range although
    // its element touches it. The half-open test also gives a hint on the border of two adjoining
    // ranges to just one of them.
    if (range.Start > position || position >= range.End) continue;
    Lsp::InlayHint hint;
    hint.position = position;
    hint.label = value.Label;
    hint.tooltip = value.Tooltip.value_or(std::u16string());
    hint.kind = static_cast<Lsp::InlayHintKind>(GetKind(value.Kind));
    if (insertOnDoubleClick && AllowInsert(value.Kind, project.Environment.get())) {
      hint.textEdits.emplace();
      // The empty range makes the edit a pure insertion of the label, including its colon or
      // space.
      hint.textEdits->push_back(Lsp::TextEdit(Lsp::Range(position, position), value.Label));
    }
    result.push_back(std::move(hint));
  }
  return result;
}

}  // namespace Quillon::PHP::CodeSense::InlayHints
