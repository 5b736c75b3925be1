#include "text/TextSnap.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/Exceptions.h"
#include "text/TextObjectPools.h"
#include "text/TextUtils.h"

namespace Quillon::Text::Snapshot {

using PHP::Text::Span;

namespace {

uint64_t NextSequence() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

const std::shared_ptr<const std::vector<TextSnapChange>>& NoChanges() {
  static const std::shared_ptr<const std::vector<TextSnapChange>> empty =
      std::make_shared<const std::vector<TextSnapChange>>();
  return empty;
}

std::string ToText(int64_t value) { return std::to_string(value); }

}  // namespace

TextSnapChange::TextSnapChange(PHP::Text::Span span, std::u16string text) : text_(std::move(text)), span_(span) {
  if (span.Length < 0) throw Platform::ArgumentOutOfRangeException("span");
}

std::vector<TextSnapChange> TextSnapOperations::GetSortedChanges(std::span<const TextSnapChange> changes) {
  std::vector<TextSnapChange> sorted(changes.begin(), changes.end());
  if (sorted.size() > 1)
    std::sort(sorted.begin(), sorted.end(),
              [](const TextSnapChange& a, const TextSnapChange& b) { return a.Span().Start < b.Span().Start; });
  return sorted;
}

std::vector<TextSnapChange> TextSnapOperations::Compose(std::span<const TextSnapChange> first,
                                                        std::span<const TextSnapChange> second, const ITextSnap& result) {
  // Every change as a stretch of the middle text (after `first`, before
  // `second`) with what it does to the length: stretches that touch merge,
  // and a merged stretch maps back to the old text by the length changes of
  // `first` before it and forward to the result by those of `second`.
  struct Stretch {
    int64_t Start, End;
    int64_t FirstDelta, SecondDelta;
  };
  std::vector<Stretch> stretches;
  stretches.reserve(first.size() + second.size());
  int64_t shift = 0;
  for (const TextSnapChange& change : first) {
    if (change.IsNoOp()) continue;
    const int64_t start = change.Span().Start + shift;
    const int64_t length = static_cast<int64_t>(change.Text().size());
    stretches.push_back({start, start + length, length - change.Span().Length, 0});
    shift += length - change.Span().Length;
  }
  for (const TextSnapChange& change : second) {
    if (change.IsNoOp()) continue;
    stretches.push_back({change.Span().Start, change.Span().End(), 0,
                         static_cast<int64_t>(change.Text().size()) - change.Span().Length});
  }
  std::stable_sort(stretches.begin(), stretches.end(),
                   [](const Stretch& a, const Stretch& b) { return a.Start < b.Start; });
  std::vector<TextSnapChange> composed;
  int64_t firstBefore = 0, secondBefore = 0;
  for (size_t i = 0; i < stretches.size();) {
    const int64_t start = stretches[i].Start;
    int64_t end = stretches[i].End;
    int64_t firstDelta = 0, secondDelta = 0;
    for (; i < stretches.size() && stretches[i].Start <= end; ++i) {
      end = std::max(end, stretches[i].End);
      firstDelta += stretches[i].FirstDelta;
      secondDelta += stretches[i].SecondDelta;
    }
    const int64_t oldStart = start - firstBefore;
    const int64_t oldEnd = end - firstBefore - firstDelta;
    const int64_t newStart = start + secondBefore;
    const int64_t newEnd = end + secondBefore + secondDelta;
    composed.emplace_back(Span(static_cast<int32_t>(oldStart), static_cast<int32_t>(oldEnd - oldStart)),
                          result.GetText(Span(static_cast<int32_t>(newStart), static_cast<int32_t>(newEnd - newStart))));
    firstBefore += firstDelta;
    secondBefore += secondDelta;
  }
  return composed;
}

// ---- TextSnap ----

std::shared_ptr<TextSnap> TextSnap::Create(const void* owner, std::u16string text, int32_t version) {
  return std::make_shared<TextSnap>(owner, std::move(text), version);
}

TextSnap::TextSnap(const void* owner, std::u16string text, int32_t version)
    : owner_(owner), version_(version), sequence_(NextSequence()) {
  if (version < 0) throw Platform::ArgumentOutOfRangeException("version");
  text_ = std::make_shared<const std::u16string>(std::move(text));
  lineBreaks_ = PHP::Text::LineBreaks::Create(*text_);
}

TextSnap::~TextSnap() {
  // Releasing a snapshot may release the next version, and that one the next:
  // left to the destructors, a long history would recurse once per version.
  // Instead the first destructor on a thread drains a list of links to
  // release, and the destructors it sets off only add their own link to it.
  struct Release {
    bool draining = false;
    std::vector<std::shared_ptr<const TextSnapLink>> pending;
  };
  thread_local Release release;
  std::shared_ptr<const TextSnapLink> link = link_.exchange(nullptr, std::memory_order_acq_rel);
  if (!link) return;
  release.pending.push_back(std::move(link));
  if (release.draining) return;
  release.draining = true;
  while (!release.pending.empty()) {
    std::shared_ptr<const TextSnapLink> next = std::move(release.pending.back());
    release.pending.pop_back();
    next.reset();  // may run further destructors, which only append
  }
  release.draining = false;
}

std::u16string TextSnap::GetText(Span span) const { return PHP::Text::TextUtils::Substring(*text_, span); }

std::shared_ptr<const std::vector<TextSnapChange>> TextSnap::Changes() const {
  std::shared_ptr<const TextSnapLink> link = Link();
  if (!link) return NoChanges();
  return std::shared_ptr<const std::vector<TextSnapChange>>(link, &link->Changes);
}

std::shared_ptr<ITextSnap> TextSnap::Next() const {
  std::shared_ptr<const TextSnapLink> link = Link();
  return link ? link->Next : nullptr;
}

bool TextSnap::ShortenHistoryTo(const std::shared_ptr<ITextSnap>& newest) const {
  std::shared_ptr<const TextSnapLink> link = Link();
  if (!link || !newest || link->Next == newest) return false;
  std::vector<TextSnapChange> composed = link->Changes;
  std::shared_ptr<ITextSnap> reached = link->Next;
  while (reached != newest) {
    std::shared_ptr<const TextSnapLink> step = reached ? reached->Link() : nullptr;
    if (!step || !step->Next) return false;
    composed = TextSnapOperations::Compose(composed, step->Changes, *step->Next);
    reached = step->Next;
  }
  auto shortened = std::make_shared<const TextSnapLink>(TextSnapLink{std::move(composed), newest});
  // Another writer (a new version made from this one) wins.
  return link_.compare_exchange_strong(link, std::move(shortened));
}

std::shared_ptr<ITextSnap> TextSnap::CreateNext(std::span<const TextSnapChange> changes, int32_t version) {
  if (changes.empty()) {
    std::shared_ptr<const TextSnapLink> old = link_.exchange(nullptr, std::memory_order_acq_rel);
    old.reset();
    return shared_from_this();
  }
  // The largest version has no next one: it stays.
  if (version < 0) version = version_ == std::numeric_limits<int32_t>::max() ? version_ : version_ + 1;
  std::vector<TextSnapChange> sorted = TextSnapOperations::GetSortedChanges(changes);
  const std::u16string& old = *text_;
  const int32_t length = static_cast<int32_t>(old.size());

  // Check everything first: a refused edit leaves this snapshot as it was.
  int64_t newLength = length;
  int32_t copied = 0;
  for (const TextSnapChange& change : sorted) {
    if (change.IsNoOp()) continue;
    const Span span = change.Span();
    if (span.Start < copied) throw Platform::ArgumentOutOfRangeException("change", "overlaps");
    const int64_t end = static_cast<int64_t>(span.Start) + span.Length;
    if (end > length)
      throw Platform::ArgumentOutOfRangeException("change", "end " + ToText(end) + " out of range " + ToText(length));
    if (span.Length < 0)
      throw Platform::ArgumentOutOfRangeException("change", "negative length " + ToText(span.Length));
    newLength += static_cast<int64_t>(change.Text().size()) - span.Length;
    copied = static_cast<int32_t>(end);
  }
  if (newLength > INT32_MAX) throw Platform::ArgumentOutOfRangeException("change", "text too long");

  std::unique_ptr<std::u16string> builder = ObjectPools::StringBuilderPool().Allocate();
  std::u16string& text = *builder;
  text.reserve(static_cast<size_t>(newLength));
  copied = 0;
  for (const TextSnapChange& change : sorted) {
    if (change.IsNoOp()) continue;
    const Span span = change.Span();
    text.append(old, static_cast<size_t>(copied), static_cast<size_t>(span.Start - copied));
    text.append(change.Text());
    copied = span.End();
  }
  text.append(old, static_cast<size_t>(copied), std::u16string::npos);

  auto next = TextSnap::Create(owner_, text, version);
  ObjectPools::StringBuilderPool().Free(std::move(builder));
  auto link = std::make_shared<const TextSnapLink>(TextSnapLink{std::move(sorted), next});
  // The old branch, if any, is released here rather than inside the atomic.
  std::shared_ptr<const TextSnapLink> replaced = link_.exchange(std::move(link), std::memory_order_acq_rel);
  replaced.reset();
  return next;
}

// ---- ReadOnlyTextSnap ----

ReadOnlyTextSnap::ReadOnlyTextSnap(std::u16string text) : sequence_(NextSequence()) {
  lineBreaks_ = PHP::Text::LineBreaks::Create(text);
  text_ = Compression::CompressedString::Create(std::move(text), false);
}

std::u16string ReadOnlyTextSnap::GetText(Span span) const { return std::u16string(text_.AsSpan(span).View()); }

std::shared_ptr<const std::vector<TextSnapChange>> ReadOnlyTextSnap::Changes() const { return NoChanges(); }

std::shared_ptr<ITextSnap> ReadOnlyTextSnap::CreateNext(std::span<const TextSnapChange>, int32_t) {
  throw Platform::NotSupportedException();
}

}  // namespace Quillon::Text::Snapshot
