#pragma once
// Immutable text snapshots. An edit makes a new snapshot from the old one and
// a set of changes, and links the old one to the new one together with those
// changes; the chain of one document's snapshots is its history, and offsets
// taken in one version are carried to another by replaying or undoing the
// changes (see TextTracking.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicSharedPtr.h"
#include "text/CompressedString.h"
#include "text/LineBreaks.h"
#include "text/Span.h"

namespace Quillon::Text::Snapshot {

// One change: the span of the old text and the text that replaces it.
class TextSnapChange {
 public:
  // A span of negative length is refused naming "span".
  TextSnapChange(PHP::Text::Span span, std::u16string text);
  const PHP::Text::Span& Span() const { return span_; }
  const std::u16string& Text() const { return text_; }
  bool IsNoOp() const { return span_.Length == 0 && text_.empty(); }

 private:
  std::u16string text_;
  PHP::Text::Span span_;
};

class ITextSnap;

// The changes that lead from a snapshot to its next version, and that version.
// Published as one immutable unit, so a reader that finds the link also finds
// its changes.
struct TextSnapLink {
  std::vector<TextSnapChange> Changes;  // sorted by start
  std::shared_ptr<ITextSnap> Next;
};

class ITextSnap : public PHP::Text::ILineBreaks, public std::enable_shared_from_this<ITextSnap> {
 public:
  // Identifies the buffer; all versions of one document share it. Compared by identity.
  virtual const void* Owner() const = 0;
  virtual Compression::SharedChars Text() const = 0;
  virtual std::u16string GetText(PHP::Text::Span span) const = 0;
  virtual int32_t Version() const = 0;
  // The sorted changes to the next version (empty while there is none).
  virtual std::shared_ptr<const std::vector<TextSnapChange>> Changes() const = 0;
  virtual std::shared_ptr<ITextSnap> Next() const = 0;
  // Changes and next version read together; null while there is no next version.
  virtual std::shared_ptr<const TextSnapLink> Link() const = 0;
  // A new version with `changes` applied simultaneously (all spans refer to
  // this text); a negative version means Version() + 1. No changes: this
  // snapshot itself, with its link dropped.
  virtual std::shared_ptr<ITextSnap> CreateNext(std::span<const TextSnapChange> changes, int32_t version) = 0;
  // Strictly increasing in creation order across all snapshots of the
  // process: a later version always has a larger number, even when version
  // numbers repeat.
  virtual uint64_t Sequence() const = 0;
  // The line-end table alone, for holders that keep positions convertible
  // after they let the text go.
  virtual std::shared_ptr<const PHP::Text::LineBreaks> LineBreaksTable() const = 0;
};

class TextSnap final : public ITextSnap {
 public:
  // Snapshots live in shared pointers (CreateNext may hand back this one);
  // create them through Create. A negative version is refused naming "version".
  static std::shared_ptr<TextSnap> Create(const void* owner, std::u16string text, int32_t version);
  TextSnap(const void* owner, std::u16string text, int32_t version);
  // Releases the chain of newer versions iteratively, however long it is.
  ~TextSnap() override;

  int32_t Count() const override { return lineBreaks_->Count(); }
  int32_t TextLength() const override { return lineBreaks_->TextLength(); }
  int32_t EndOfLineBreak(int32_t index) const override { return lineBreaks_->EndOfLineBreak(index); }
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override {
    return lineBreaks_->TryGetLineAtPosition(position, line);
  }

  const void* Owner() const override { return owner_; }
  Compression::SharedChars Text() const override { return Compression::SharedChars(text_, *text_); }
  // The text without copying; valid while this snapshot lives.
  std::u16string_view TextView() const { return *text_; }
  std::u16string GetText(PHP::Text::Span span) const override;
  int32_t Version() const override { return version_; }
  std::shared_ptr<const std::vector<TextSnapChange>> Changes() const override;
  std::shared_ptr<ITextSnap> Next() const override;
  std::shared_ptr<const TextSnapLink> Link() const override { return link_.load(std::memory_order_acquire); }
  std::shared_ptr<ITextSnap> CreateNext(std::span<const TextSnapChange> changes, int32_t version) override;
  uint64_t Sequence() const override { return sequence_; }
  std::shared_ptr<const PHP::Text::LineBreaks> LineBreaksTable() const override { return lineBreaks_; }

  // Links this snapshot straight to `newest`, a later version on its chain,
  // with the changes of the steps between composed: the versions in between
  // (each with its whole text) are then no longer held through this one. A
  // holder of an old version that keeps getting edited (the parsed text of
  // an open document) holds two texts, not one per edit. False when newest
  // is not on the chain or is the next version already. Offsets tracked from
  // here land in newest as before, more coarsely inside merged changes.
  bool ShortenHistoryTo(const std::shared_ptr<ITextSnap>& newest) const;

 private:
  const void* owner_;
  std::shared_ptr<const std::u16string> text_;
  std::shared_ptr<const PHP::Text::LineBreaks> lineBreaks_;
  // Replaced by ShortenHistoryTo, which keeps what it means.
  mutable Platform::AtomicSharedPtr<const TextSnapLink> link_;
  int32_t version_;
  uint64_t sequence_;
};

// A single-version snapshot of a file that is not open: its text is kept compressed.
class ReadOnlyTextSnap final : public ITextSnap {
 public:
  explicit ReadOnlyTextSnap(std::u16string text);

  int32_t Count() const override { return lineBreaks_->Count(); }
  int32_t TextLength() const override { return lineBreaks_->TextLength(); }
  int32_t EndOfLineBreak(int32_t index) const override { return lineBreaks_->EndOfLineBreak(index); }
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override {
    return lineBreaks_->TryGetLineAtPosition(position, line);
  }

  const void* Owner() const override { return nullptr; }
  Compression::SharedChars Text() const override { return text_.AsSpan(); }
  std::u16string GetText(PHP::Text::Span span) const override;
  int32_t Version() const override { return 0; }
  std::shared_ptr<const std::vector<TextSnapChange>> Changes() const override;
  std::shared_ptr<ITextSnap> Next() const override { return nullptr; }
  std::shared_ptr<const TextSnapLink> Link() const override { return nullptr; }
  // Refused with NotSupportedException.
  std::shared_ptr<ITextSnap> CreateNext(std::span<const TextSnapChange> changes, int32_t version) override;
  uint64_t Sequence() const override { return sequence_; }
  std::shared_ptr<const PHP::Text::LineBreaks> LineBreaksTable() const override { return lineBreaks_; }

 private:
  std::shared_ptr<const PHP::Text::LineBreaks> lineBreaks_;
  Compression::CompressedString text_;
  uint64_t sequence_;
};

class TextSnapOperations {
 public:
  TextSnapOperations() = delete;
  // The changes ordered by start (equal starts in no particular order).
  static std::vector<TextSnapChange> GetSortedChanges(std::span<const TextSnapChange> changes);
  // One set of changes doing what `first` (sorted, on some text A) and then
  // `second` (sorted, on the text `first` made) do together, on A; `result`
  // is the text after both. Changes that touch or overlap merge into one.
  static std::vector<TextSnapChange> Compose(std::span<const TextSnapChange> first,
                                             std::span<const TextSnapChange> second, const ITextSnap& result);
};

}  // namespace Quillon::Text::Snapshot
