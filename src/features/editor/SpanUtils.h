#pragma once
// The one place where offsets of the model become protocol positions and
// ranges and back, and where the text edits of formatting are cleaned before
// they are sent. Offsets, lengths and characters all count UTF-16 units; no
// encoding is converted here. Every conversion is total: out-of-range input
// is clamped as each function says.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "features/refactoring/codeactions/CodeActionInfo.h"
#include "frame/DocumentRecords.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "text/LineBreaks.h"
#include "text/Names.h"
#include "text/Span.h"
#include "text/TextSnap.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
}
namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::LanguageServer {

class SpanUtils {
 public:
  SpanUtils() = delete;
  using Position = Quillon::LanguageServer::Protocol::Position;
  using Range = Quillon::LanguageServer::Protocol::Range;
  using TextEdit = Quillon::LanguageServer::Protocol::TextEdit;
  using PhpArtifact = LSP::Protocol::Quillon::PhpArtifact;
  using ITextSnap = Quillon::Text::Snapshot::ITextSnap;
  // A span of the parsed text as a range of the client's document (the
  // document's text mapping); the all-zero range when it cannot be mapped.
  using SourceRangeMapper = std::function<Range(Text::Span)>;

  // An offset at or past the end is the end of the last line; a negative one
  // is line -1, character 0.
  static Position ToPosition(int32_t offset, const Text::ILineBreaks& lineBreaks);
  // From the position of the start to that of the end; the invalid span gives
  // the all-zero range.
  static Range ToRange(Text::Span span, const Text::ILineBreaks& lineBreaks);
  // A line past the last gives the text's length, a negative one 0; a
  // character past the end of its line lands after the line's break.
  static int32_t GetPos(Position position, const Text::ILineBreaks& lineBreaks);
  static int32_t GetPos(int32_t line, int32_t character, const Text::ILineBreaks& lineBreaks) {
    return GetPos(Position(line, character), lineBreaks);
  }
  // Both ends by GetPos; an empty range gives length 0 without converting
  // the end again. An end before the start gives length 0 too.
  static Text::Span ToSpan(const Range& range, const Text::ILineBreaks& lineBreaks);
  // Length 0: true; invalid: false; otherwise whether both ends are found on
  // one line.
  static bool IsSingleLine(Text::Span span, const Text::ILineBreaks& lineBreaks);
  // From `offset` to the end of its line, its break included, in the
  // client's document.
  static Range GetLineRangeInSource(const Text::ILineBreaks& content, int32_t offset, const SourceRangeMapper& map);
  // None for the all-zero range.
  static std::optional<Range> DefaultToNull(const Range& range);
  static bool IsEmptyRange(const Range& range) { return range == Range(); }
  // Start and end clamped to the text; the invalid span stays as it is.
  static Text::Span SanitizeSpan(Text::Span span, const Text::ILineBreaks& lineBreaks);
  // The span moved by `offset`; the invalid span stays invalid.
  static Text::Span OffsetSpan(Text::Span span, int32_t offset);
  // n more characters at the start, n fewer at the end; lines stay.
  static Range ShrinkRange(const Range& range, int32_t n);
  static Range ExtendRightSideToInfinity(const Range& range);

  // The declared name of a function, method, property hook or named type;
  // the element's own span otherwise; invalid for none.
  static Text::Span ElementNameSpan(const Syntax::Ast::LangElement* element);
  // A direct call of the global function `define` (any letter case), not a
  // member call.
  static bool IsDefineCall(const Syntax::Ast::LangElement* element);
  // Simple names and every namespace part equal, letter case ignored or not.
  static bool Equals(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b, bool ignoreCase);

  // Every span mapped, in order.
  static std::vector<Range> CodeSpanToRangeArray(std::span<const Text::Span> spans, const SourceRangeMapper& map);

  // The spans between "@php-format off" and "@php-format on" comments
  // (ordinary comments only, letter case ignored): an off without an on
  // protects to the end of the text; a later off moves the start; an on
  // without an off is ignored.
  static std::vector<Text::Span> GetFormatIgnoreSpans(CodeSense::Parser::TokensBuffer& tokens);

  // The edits that overlap none of the sorted, disjoint ranges (none: all
  // edits stay). Touching a range at its boundary is no overlap.
  static std::vector<TextEdit> IgnoreEditsRanges(std::span<const TextEdit> edits, const std::vector<Range>* ranges);
  // The edits of the client's HTML formatter that leave PHP code alone: PHP
  // regions are shrunk by one character at each end, and one without a
  // closing tag reaches to the end of everything.
  static std::vector<TextEdit> IgnoreEditsInPhpCode(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts);
  // Without the edits that put a line break right before a "<!DOCTYPE" that
  // follows an HTML region.
  static std::vector<TextEdit> FilterUnwantedEdits(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts,
                                                   const ITextSnap& snapshot);
  // Without the edits that insert text inside a PHP opening or closing tag;
  // deletions always stay.
  static std::vector<TextEdit> FilterEditsInPhpTags(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts,
                                                    const Text::ILineBreaks& lineBreaks);

  // The next snapshot with the edits applied. A line outside the text is an
  // argument error; a read-only snapshot cannot be edited (not supported).
  static std::shared_ptr<ITextSnap> WithEdits(ITextSnap& snapshot, std::span<const TextEdit> edits);
  // Each change's span carried from `snapshot` to `target` (none: the same)
  // and converted there; a missing text becomes empty.
  static std::vector<TextEdit> ToTextEdits(std::span<const std::pair<Text::Span, std::optional<std::u16string>>> changes,
                                           const std::shared_ptr<const ITextSnap>& snapshot,
                                           const std::shared_ptr<const ITextSnap>& target = nullptr);
  // The edits of a code action. An action of several replacements gives one
  // edit each and an invalid placeholder; any other action its single
  // replacement, and the placeholder covers the text it inserts (invalid,
  // and no edit, when its span cannot be mapped).
  static std::vector<TextEdit> GetTextEdits(const Refactoring::CodeActions::ICodeAction& action,
                                            CodeSense::Parser::TokensBuffer& tokens, const SourceRangeMapper& map,
                                            int32_t offset, Text::Span& placeholder);
};

class EnumeratorExtension {
 public:
  EnumeratorExtension() = delete;
  // Takes the last element off: false and a default item for an empty list.
  template <class T>
  static bool TryPop(std::vector<T>& list, T& item) {
    if (list.empty()) {
      item = T();
      return false;
    }
    item = std::move(list.back());
    list.pop_back();
    return true;
  }
};

}  // namespace Quillon::PHP::LanguageServer
