#include "frame/TextDocument.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "text/TextTracking.h"

namespace Quillon::LanguageServer::TextDocument {

using Text::Snapshot::ITextSnap;
using Text::Snapshot::TextSnap;
using Text::Snapshot::TextSnapChange;

TextDocument::TextDocument(ClientUri uri, std::shared_ptr<ITextSnap> snapshot) : uri_(std::move(uri)) {
  if (!snapshot) throw Platform::ArgumentNullException("snapshot");
  SetSnapshot(std::move(snapshot));
}

TextDocument::TextDocument(const Protocol::TextDocumentItem& item) : uri_(item.Uri) {
  SetSnapshot(TextSnap::Create(this, item.Text.value_or(std::u16string()), item.Version));
}

ClientUri TextDocument::Uri() const {
  std::lock_guard<std::mutex> guard(uriLock_);
  return uri_;
}

void TextDocument::SetUri(ClientUri uri) {
  std::lock_guard<std::mutex> guard(uriLock_);
  uri_ = std::move(uri);
}

namespace {

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// An offset between the two halves of a surrogate pair moves to the pair's
// start: an edit there would leave two lone halves behind.
std::int32_t OutsideSurrogatePair(const ITextSnap& snapshot, std::int32_t offset) {
  if (offset <= 0 || offset >= snapshot.TextLength()) return offset;
  std::u16string around = snapshot.GetText(PHP::Text::Span(offset - 1, 2));
  return IsHighSurrogate(around[0]) && IsLowSurrogate(around[1]) ? offset - 1 : offset;
}

std::string RangeText(const Protocol::Range& r) {
  return std::to_string(r.Start.Line) + ":" + std::to_string(r.Start.Character) + "-" + std::to_string(r.End.Line) +
         ":" + std::to_string(r.End.Character);
}

// The span of a change's range in `snapshot`; a range that is not inside the
// text is refused with a message that names it.
PHP::Text::Span SpanOfRange(const ITextSnap& snapshot, const Protocol::Range& r, std::size_t index, std::size_t count) {
  auto refuse = [&](const std::string& why) {
    return Platform::ArgumentOutOfRangeException(
        "", "the range " + RangeText(r) + " of change " + std::to_string(index + 1) + " of " + std::to_string(count) +
                     " " + why);
  };
  const std::int32_t lines = snapshot.Count() + 1;
  for (std::int32_t line : {r.Start.Line, r.End.Line})
    if (line < 0 || line >= lines)
      throw refuse("lies outside the text, which has " + std::to_string(lines) + (lines == 1 ? " line" : " lines"));
  PHP::Text::Span span;
  try {
    span = Text::Position::PositionExtensions::GetSpan(snapshot, r.Start.Line, r.Start.Character, r.End.Line,
                                                       r.End.Character);
  } catch (const Platform::ArgumentOutOfRangeException&) {
    throw refuse("ends before it starts");
  }
  const std::int32_t start = OutsideSurrogatePair(snapshot, span.Start);
  const std::int32_t end = OutsideSurrogatePair(snapshot, span.End());
  return PHP::Text::Span(start, end - start);
}

// Applies the changes one after another from `start`; returns the last
// snapshot (start itself when every change was a no-op).
std::shared_ptr<ITextSnap> ApplyInOrder(std::shared_ptr<ITextSnap> current, std::int32_t version,
                                        const std::vector<Protocol::TextDocumentContentChangeEvent>& changes) {
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    PHP::Text::Span span;
    if (change.range) {
      span = SpanOfRange(*current, *change.range, i, changes.size());
    } else {
      span = PHP::Text::Span(0, current->TextLength());
    }
    TextSnapChange snapChange(span, change.Text.value_or(std::u16string()));
    if (snapChange.IsNoOp()) continue;
    current = current->CreateNext(std::span<const TextSnapChange>(&snapChange, 1), version);
  }
  return current;
}

}  // namespace

bool TextDocument::ApplyChanges(std::int32_t version, const std::vector<Protocol::TextDocumentContentChangeEvent>& changes) {
  if (changes.empty()) return false;
  std::shared_ptr<ITextSnap> current = Snapshot();
  if (changes.size() > 1) {
    // A later change may refer to text that an earlier one made; try them all
    // on a private copy first, so that a bad one leaves the document (and
    // its chain of snapshots) untouched.
    auto text = current->Text();
    ApplyInOrder(TextSnap::Create(nullptr, std::u16string(text.View()), std::max(version, 0)),
                 std::max(version, 0), changes);
  }
  SetSnapshot(ApplyInOrder(std::move(current), version, changes));
  return true;
}

std::int32_t TextDocument::DetermineFirstChange(const ITextSnap* first, const ITextSnap* second) {
  if (!first || !second) throw Platform::ArgumentNullException("");
  std::int32_t n = std::min(first->TextLength(), second->TextLength());
  if (first->Owner() != nullptr && first->Owner() == second->Owner()) {
    if (first == second) return n;
    // Two versions of one document: the changes along the chain say where
    // they start.
    std::shared_ptr<const ITextSnap> cur = first->shared_from_this();
    while (cur) {
      auto link = cur->Link();
      if (cur.get() == second) {
        break;
      }
      if (!link) break;
      if (!link->Changes.empty()) n = std::min(n, link->Changes.front().Span().Start);
      cur = link->Next;
    }
    return n;
  }
  auto a = first->Text();
  auto b = second->Text();
  for (std::int32_t i = 0; i < n; ++i)
    if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) return i;
  return n;
}

}  // namespace Quillon::LanguageServer::TextDocument
