/*
 * Converts between offsets in a text and line/character positions, and filters or builds lists of
 * text edits on top of those conversions. ToRange goes through ToPosition and ToSpan through
 * GetPos, and each direction has its own way of handling input outside the text. The edit filters
 * take the regions of a mixed document and return a new list in the original order, leaving their
 * input as it is. IgnoreEditsInPhpCode hands its regions to a binary search, so they must arrive
 * sorted and disjoint. Nothing is kept between calls.
 */
#include "features/editor/SpanUtils.h"

#include <algorithm>
#include <climits>
#include <string>

#include "features/completion/parser/TokensBuffer.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Variables.h"
#include "text/TextTracking.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::LanguageServer {

using Text::TextUtils;
using Refactoring::CodeActions::ICodeAction;
using Refactoring::CodeActions::ICompoundCodeAction;
using Refactoring::CodeActions::TextReplacement;

namespace {

using LSP::Protocol::Quillon::PhpArtifactLanguage;
using LSP::Protocol::Quillon::PhpArtifactLocationKind;
using Range = SpanUtils::Range;
using TextEdit = SpanUtils::TextEdit;

// Callers add start and length in 64 bits and bring the sum back here, so a span near the top of
// the int range saturates instead of wrapping: INT32_MAX + 1 becomes INT32_MAX, not a negative
// offset.
int32_t ClampToInt(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Platform::OrdinalIgnoreCase::Equals(text.substr(i, part.size()), part)) return true;
  return false;
}

// The binary search over sorted, disjoint ranges: whether one of them
// overlaps the edit's range (touching at a boundary is no overlap).
template <class RangeOf>
bool OverlapsAny(const Range& edit, size_t count, RangeOf rangeOf) {
  // Ranges before `low` end at or before the edit's start, and ranges from `high` on start at or
  // after its end; the search stops when nothing is left between. With ranges 2:0-2:5 and 4:0-4:5
  // and the edit 2:5-4:0, the second range sets high to 1, the first sets low to 1, and the answer
  // is false.
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const Range range = rangeOf(middle);
    // The order of the tests matters: a start before the edit's end proves an overlap only because
    // the range is already known to end after the edit's start. An insertion (start equal to end)
    // therefore overlaps when it lies strictly inside a range, not on its edge.
    if (range.End <= edit.Start) low = middle + 1;
    else if (range.Start < edit.End) return true;
    else high = middle;
  }
  return false;
}

void CheckLine(int32_t line, const Text::ILineBreaks& lineBreaks) {
  if (line < 0 || line > lineBreaks.Count())
    throw Platform::ArgumentException("line " + std::to_string(line) + " is outside of linebreaks ranges [0," +
                                      std::to_string(lineBreaks.Count()) + "]");
}

}  // namespace

SpanUtils::Position SpanUtils::ToPosition(int32_t offset, const Text::ILineBreaks& lineBreaks) {
  if (offset >= lineBreaks.TextLength()) {
    const int32_t last = lineBreaks.Count();
    return Position(last, TextUtils::GetLineSpan(lineBreaks, last).Length);
  }
  if (offset < 0) return Position(-1, 0);
  int32_t line = 0, column = 0;
  TextUtils::GetLineColumnFromPosition(lineBreaks, offset, line, column);
  return Position(line, column);
}

SpanUtils::Range SpanUtils::ToRange(Text::Span span, const Text::ILineBreaks& lineBreaks) {
  if (!span.IsValid()) return Range();
  // Added in 64 bits, then clamped; an end beyond the text becomes the end of the last line in
  // ToPosition.
  const int64_t end = static_cast<int64_t>(span.Start) + span.Length;
  return Range(ToPosition(span.Start, lineBreaks), ToPosition(ClampToInt(end), lineBreaks));
}

int32_t SpanUtils::GetPos(Position position, const Text::ILineBreaks& lineBreaks) {
  // Both line checks come before the lookup, so GetLineSpan is asked only for lines that exist.
  if (position.Line > lineBreaks.Count()) return lineBreaks.TextLength();
  if (position.Line < 0) return 0;
  const Text::Span line = TextUtils::GetLineSpan(lineBreaks, position.Line);
  if (position.Character <= 0) return line.Start;
  if (position.Character < line.Length) return line.Start + position.Character;
  return line.End();
}

Text::Span SpanUtils::ToSpan(const Range& range, const Text::ILineBreaks& lineBreaks) {
  const int32_t start = GetPos(range.Start, lineBreaks);
  if (range.Start == range.End) return Text::Span(start, 0);
  const int32_t end = GetPos(range.End, lineBreaks);
  // A reversed range collapses onto its start: 1:0 to 0:0 in "ab\ncd" gives start 3 and length 0.
  return Text::Span(start, std::max(0, end - start));
}

bool SpanUtils::IsSingleLine(Text::Span span, const Text::ILineBreaks& lineBreaks) {
  if (span.Length == 0) return true;
  if (!span.IsValid()) return false;
  int32_t first = 0, last = 0;
  if (!lineBreaks.TryGetLineAtPosition(span.Start, first)) return false;
  // The end is the offset after the last character, so a span that takes in its line's break ends
  // on the next line. In "ab\ncd", start 0 with length 2 is a single line, with length 3 it is
  // not.
  if (!lineBreaks.TryGetLineAtPosition(ClampToInt(static_cast<int64_t>(span.Start) + span.Length), last)) return false;
  return first == last;
}

SpanUtils::Range SpanUtils::GetLineRangeInSource(const Text::ILineBreaks& content, int32_t offset,
                                                 const SourceRangeMapper& map) {
  // Clamped first so that the line lookup gets an offset within the text. For offset 1 in "ab\ncd"
  // the span is then 1 to 3, which without a mapper converts to 0:1-1:0.
  offset = std::clamp(offset, 0, content.TextLength());
  int32_t line = 0, column = 0;
  TextUtils::GetLineColumnFromPosition(content, offset, line, column);
  const Text::Span lineSpan = TextUtils::GetLineSpan(content, line);
  const Text::Span span = Text::Span::FromBounds(offset, std::max(offset, lineSpan.End()));
  return map ? map(span) : ToRange(span, content);
}

std::optional<SpanUtils::Range> SpanUtils::DefaultToNull(const Range& range) {
  if (IsEmptyRange(range)) return std::nullopt;
  return range;
}

Text::Span SpanUtils::SanitizeSpan(Text::Span span, const Text::ILineBreaks& lineBreaks) {
  if (!span.IsValid()) return span;
  const int32_t length = lineBreaks.TextLength();
  // Each end is clamped on its own, so a span that sticks out loses only the outside part. In a
  // text of length 10, start 8 with length 5 becomes 8 to 10, and start 12 with length 3 becomes
  // the empty span at 10.
  const int32_t start = std::clamp(span.Start, 0, length);
  const int32_t end = std::clamp(ClampToInt(static_cast<int64_t>(span.Start) + span.Length), 0, length);
  return Text::Span::FromBounds(start, std::max(start, end));
}

Text::Span SpanUtils::OffsetSpan(Text::Span span, int32_t offset) {
  if (!span.IsValid()) return Text::Span::Invalid();
  // Only the start moves, and it saturates at the int limits. No text is consulted, so the result
  // can lie outside of one.
  return Text::Span(ClampToInt(static_cast<int64_t>(span.Start) + offset), span.Length);
}

// Plain arithmetic on the characters, with no line length consulted: an end at character 0 becomes
// -1, and a range shorter than 2n on one line ends before it starts.
SpanUtils::Range SpanUtils::ShrinkRange(const Range& range, int32_t n) {
  return Range(Position(range.Start.Line, ClampToInt(static_cast<int64_t>(range.Start.Character) + n)),
               Position(range.End.Line, ClampToInt(static_cast<int64_t>(range.End.Character) - n)));
}

// The new end compares after every real position, so in OverlapsAny nothing that follows the start
// can count as past the range.
SpanUtils::Range SpanUtils::ExtendRightSideToInfinity(const Range& range) {
  return Range(range.Start, Position(INT32_MAX, INT32_MAX));
}

Text::Span SpanUtils::ElementNameSpan(const Syntax::Ast::LangElement* element) {
  using namespace Syntax::Ast;
  if (!element) return Text::Span::Invalid();
  auto* mutableElement = const_cast<LangElement*>(element);
  if (auto* function = FastCast<FunctionDecl>(mutableElement)) return function->NameSpan();
  if (auto* method = FastCast<MethodDecl>(mutableElement)) return method->Name().Span;
  if (auto* hook = FastCast<PropertyHookDecl>(mutableElement)) return hook->NameSpan();
  if (auto* type = FastCast<NamedTypeDecl>(mutableElement)) return type->NameSpan();
  return element->Span();
}

bool SpanUtils::IsDefineCall(const Syntax::Ast::LangElement* element) {
  using namespace Syntax::Ast;
  auto* call = FastCast<DirectFcnCall>(const_cast<LangElement*>(element));
  if (!call || call->IsMemberOf()) return false;
  const auto name = call->FullName();
  // `global` points into `name`, so `name` has to stay alive until the comparison below.
  const Syntax::QualifiedName* global = &name.ResolvedName.QualifiedName;
  // "define" written inside a namespace resolves to the global function.
  if (!global->Namespaces().empty() && name.FallbackName) global = &*name.FallbackName;
  return global->Namespaces().empty() && Platform::OrdinalIgnoreCase::Equals(global->Name().Value(), u"define");
}

bool SpanUtils::Equals(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b, bool ignoreCase) {
  auto same = [ignoreCase](std::u16string_view x, std::u16string_view y) {
    return ignoreCase ? Platform::OrdinalIgnoreCase::Equals(x, y) : x == y;
  };
  if (!same(a.Name().Value(), b.Name().Value())) return false;
  const auto left = a.Namespaces(), right = b.Namespaces();
  // Equal part counts are required before the loop, which indexes both lists with the same i.
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (!same(left[i].Value(), right[i].Value())) return false;
  return true;
}

std::vector<SpanUtils::Range> SpanUtils::CodeSpanToRangeArray(std::span<const Text::Span> spans, const SourceRangeMapper& map) {
  std::vector<Range> ranges;
  ranges.reserve(spans.size());
  // A missing mapper still yields one all-zero range per span, so result i always belongs to span
  // i.
  for (const Text::Span span : spans) ranges.push_back(map ? map(span) : Range());
  return ranges;
}

std::vector<Text::Span> SpanUtils::GetFormatIgnoreSpans(CodeSense::Parser::TokensBuffer& tokens) {
  using CodeSense::Parser::TokensBuffer;
  std::vector<Text::Span> spans;
  const auto snapshot = tokens.Snapshot();
  if (!snapshot) return spans;
  const auto chars = snapshot->Text();
  // A view into `chars`, which therefore has to outlive the loop.
  const std::u16string_view text = chars.View();
  tokens.Tokenize(TokensBuffer::Any, TokensBuffer::Any);
  const int32_t count = tokens.Count();
  bool off = false;
  int32_t start = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto token = tokens[i];
    if (token.Token != Syntax::Tokens::T_COMMENT || !token.Span.IsValid()) continue;
    // Keeps the substr below within the text; a token reaching past its end is skipped.
    if (token.Span.Start < 0 || static_cast<size_t>(token.Span.End()) > text.size()) continue;
    const std::u16string_view comment = text.substr(static_cast<size_t>(token.Span.Start), static_cast<size_t>(token.Span.Length));
    // The off test comes first, so a comment that holds both markers counts as off.
    if (ContainsIgnoreCase(comment, u"@php-format off")) {
      off = true;
      start = token.Span.End();
    } else if (off && ContainsIgnoreCase(comment, u"@php-format on")) {
      // Both marker comments stay outside the span: an off comment at 10 to 30 and an on comment
      // at 50 to 70 protect 30 to 50.
      spans.push_back(Text::Span::FromBounds(start, std::max(start, token.Span.Start)));
      off = false;
    }
  }
  if (off) spans.push_back(Text::Span::FromBounds(start, std::max(start, static_cast<int32_t>(text.size()))));
  return spans;
}

std::vector<TextEdit> SpanUtils::IgnoreEditsRanges(std::span<const TextEdit> edits, const std::vector<Range>* ranges) {
  std::vector<TextEdit> kept;
  kept.reserve(edits.size());
  // A null list counts as empty, so the search never calls the lambda that would dereference it.
  const size_t count = ranges ? ranges->size() : 0;
  for (const auto& edit : edits)
    if (!OverlapsAny(edit.Range, count, [&](size_t i) { return (*ranges)[i]; })) kept.push_back(edit);
  return kept;
}

std::vector<TextEdit> SpanUtils::IgnoreEditsInPhpCode(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts) {
  std::vector<Range> regions;
  regions.reserve(artifacts.size());
  for (const auto& artifact : artifacts) {
    // Regions in another language are protected over their full range, without the shrinking
    // below.
    if (artifact.language() != PhpArtifactLanguage::PHP) {
      regions.push_back(artifact.range());
      continue;
    }
    // Shrinking lets an edit reach one character into the region from either side. A region
    // 2:0-5:2 becomes 2:1-5:1, so an edit 1:4-2:1 only touches it and is kept.
    Range range = ShrinkRange(artifact.range(), 1);
    // No closing separator means the region runs to the end of the document. The endless range has
    // to be the last one, or the list would no longer be disjoint for the search.
    if (artifact.rightSeparatorLength() == 0) range = ExtendRightSideToInfinity(range);
    regions.push_back(range);
  }
  return IgnoreEditsRanges(edits, &regions);
}

std::vector<TextEdit> SpanUtils::FilterUnwantedEdits(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts,
                                                     const ITextSnap& snapshot) {
  constexpr std::u16string_view doctype = u"<!DOCTYPE";
  const int32_t length = snapshot.TextLength();
  for (const auto& artifact : artifacts) {
    if (artifact.locationKind() != PhpArtifactLocationKind::HTML) continue;
    const int32_t offset = GetPos(artifact.range().End, snapshot);
    if (offset < 0) throw Platform::ArgumentOutOfRangeException("start");
    // Ensures that the nine units read next lie inside the text.
    if (static_cast<int64_t>(offset) + static_cast<int64_t>(doctype.size()) >= length) continue;
    const std::u16string text = snapshot.GetText(Text::Span(offset, static_cast<int32_t>(doctype.size())));
    if (!Platform::OrdinalIgnoreCase::Equals(text, doctype)) continue;
    std::vector<TextEdit> kept;
    kept.reserve(edits.size());
    // An edit is dropped only if it both contains a line feed and starts exactly at the region's
    // end; positions are compared as given, not as offsets. The first region followed by a doctype
    // decides, and later ones are not looked at.
    for (const auto& edit : edits)
      if (edit.NewText.find(u'\n') == std::u16string::npos || edit.Range.Start != artifact.range().End) kept.push_back(edit);
    return kept;
  }
  return std::vector<TextEdit>(edits.begin(), edits.end());
}

std::vector<TextEdit> SpanUtils::FilterEditsInPhpTags(std::span<const TextEdit> edits, std::span<const PhpArtifact> artifacts,
                                                      const Text::ILineBreaks& lineBreaks) {
  std::vector<TextEdit> kept;
  kept.reserve(edits.size());
  for (const auto& edit : edits) {
    if (edit.NewText.empty()) {
      kept.push_back(edit);
      continue;
    }
    // Only the start of the edit is tested against the tags; where it ends plays no part.
    const int64_t offset = GetPos(edit.Range.Start, lineBreaks);
    bool inTag = false;
    for (const auto& artifact : artifacts) {
      if (artifact.language() != PhpArtifactLanguage::PHP) continue;
      const int64_t start = artifact.outerSpan().Start;
      const int64_t end = start + artifact.outerSpan().Length;
      // Take an outer span of 10 to 30, a left separator of 5 and a right one of 2. Offsets 11 to
      // 14 and 28 to 29 are inside a tag, while 10, 15 and 30 are not. With a right separator of 0
      // the second test can't hold.
      if ((start < offset && offset < start + artifact.leftSeparatorLength()) ||
          (end - artifact.rightSeparatorLength() <= offset && offset < end)) {
        inTag = true;
        break;
      }
    }
    if (!inTag) kept.push_back(edit);
  }
  return kept;
}

std::shared_ptr<SpanUtils::ITextSnap> SpanUtils::WithEdits(ITextSnap& snapshot, std::span<const TextEdit> edits) {
  std::vector<Quillon::Text::Snapshot::TextSnapChange> changes;
  changes.reserve(edits.size());
  for (const auto& edit : edits) {
    // Lines are checked for every edit before CreateNext runs, so a bad line throws before any
    // change is applied.
    CheckLine(edit.Range.Start.Line, snapshot);
    CheckLine(edit.Range.End.Line, snapshot);
    const Text::Span span = SanitizeSpan(ToSpan(edit.Range, snapshot), snapshot);
    changes.emplace_back(span, edit.NewText);
  }
  // The snapshot applies the changes at once, over its own text.
  return snapshot.CreateNext(changes, -1);
}

std::vector<TextEdit> SpanUtils::ToTextEdits(std::span<const std::pair<Text::Span, std::optional<std::u16string>>> changes,
                                             const std::shared_ptr<const ITextSnap>& snapshot,
                                             const std::shared_ptr<const ITextSnap>& target) {
  std::vector<TextEdit> edits;
  if (!snapshot) return edits;
  const auto& to = target ? target : snapshot;
  edits.reserve(changes.size());
  for (const auto& [span, text] : changes) {
    Text::Span tracked = span;
    // Tracking is needed only between two different snapshots, told apart by pointer. An invalid
    // span skips it and ends up as the all-zero range.
    if (to != snapshot && span.IsValid()) {
      // Clamped against the snapshot the span was measured in, before it is carried to the other
      // one.
      const Text::Span inside = SanitizeSpan(span, *snapshot);
      tracked = Quillon::Text::Tracking::TextSnapSpanOperations::TrackSpan(
          Quillon::Text::Tracking::TextSnapSpan(snapshot, inside), to, false, false);
    }
    // The tracked offsets belong to the target, so its line breaks must do the conversion.
    edits.emplace_back(ToRange(tracked, *to), text);
  }
  return edits;
}

std::vector<TextEdit> SpanUtils::GetTextEdits(const ICodeAction& action, CodeSense::Parser::TokensBuffer& tokens,
                                              const SourceRangeMapper& map, int32_t offset, Text::Span& placeholder) {
  std::vector<TextEdit> edits;
  // A missing mapper and an invalid span both give the all-zero range, which the
  // single-replacement path below reads as unmappable.
  auto mapped = [&map](Text::Span span) { return map && span.IsValid() ? map(span) : Range(); };
  if (const auto* compound = dynamic_cast<const ICompoundCodeAction*>(&action)) {
    placeholder = Text::Span::Invalid();
    for (const TextReplacement& replacement : compound->Replacements(tokens))
      edits.emplace_back(mapped(replacement.Span), replacement.NewText);
    return edits;
  }
  const TextReplacement replacement = action.Apply(tokens, offset);
  const Range range = mapped(replacement.Span);
  if (IsEmptyRange(range)) {
    placeholder = Text::Span::Invalid();
    return edits;
  }
  const std::u16string text = replacement.NewText.value_or(std::u16string());
  // The placeholder stays in offsets of the parsed text, while the edit carries the mapped range.
  // Its length is that of the new text: replacing 40 to 45 with 12 units gives start 40, length
  // 12.
  placeholder = Text::Span(replacement.Span.Start, static_cast<int32_t>(text.size()));
  edits.emplace_back(range, text);
  return edits;
}

}  // namespace Quillon::PHP::LanguageServer
