/*
 * Holds each documentation text of a library node as one small object that owns the next one.
 * Subclasses differ in where the text comes from: compressed storage, or a function called on each
 * read. The static factories take the old head and return the new one, and the Resolve functions
 * search from the head by kind. Nodes are handed out as const, so a chain is extended but not
 * edited in place.
 */
#pragma once
// The documentation texts of a library node: a singly linked chain that grows
// only at its head, so a text stored later shadows an earlier one of its kind.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/CompressedString.h"

namespace Quillon::PHP::Nodes::Library {

class LibraryNodeText {
 public:
  // Resolve compares these values with Kind(), so a new subclass must return the value of the kind
  // under which it should be found.
  enum Kinds : int32_t { Summary = 0, Return = 1, Param = 2, SeeAlso = 3, Throws = 4 };

  virtual ~LibraryNodeText() = default;
  // May do work on each call, such as expanding stored text or calling a getter, so a caller that
  // needs the text twice should keep it.
  virtual std::u16string Text() const = 0;
  virtual int32_t Kind() const = 0;
  // The -1 stands for "no index"; ParamText replaces it, and Resolve looks at it only for Param.
  virtual int32_t Index() const { return -1; }
  // Does not pass on ownership: the pointer is valid only while the node before it lives.
  const LibraryNodeText* Next() const { return next_.get(); }

  using Chain = std::unique_ptr<const LibraryNodeText>;

  // Each returns the new head; an empty text leaves the head as it is.
  static Chain CreateSummary(std::u16string_view text, Chain head, bool keepPlain);
  static Chain CreateReturn(std::u16string_view text, Chain head, bool keepPlain);
  static Chain CreateSeeAlso(std::u16string_view text, Chain head, bool keepPlain);
  // The index is stored as given and must equal the one later passed to ResolveParamSummary.
  static Chain CreateParam(std::u16string_view text, int32_t index, Chain head, bool keepPlain);
  // Needs an exception name; a missing text is stored as the empty text.
  static Chain CreateThrows(std::u16string_view exception, std::optional<std::u16string_view> text, Chain head,
                            bool keepPlain);

  // Gives nullopt when the chain holds no text of this kind, which also covers a null head.
  static std::optional<std::u16string> ResolveSummary(const LibraryNodeText* head) { return Resolve(head, Summary, -1); }
  static std::optional<std::u16string> ResolveReturnSummary(const LibraryNodeText* head) { return Resolve(head, Return, -1); }
  static std::optional<std::u16string> ResolveSeeAlso(const LibraryNodeText* head) { return Resolve(head, SeeAlso, -1); }
  static std::optional<std::u16string> ResolveParamSummary(const LibraryNodeText* head, int32_t index) {
    return Resolve(head, Param, index);
  }

 protected:
  explicit LibraryNodeText(Chain next) : next_(std::move(next)) {}

 private:
  static std::optional<std::u16string> Resolve(const LibraryNodeText* head, int32_t kind, int32_t index);
  // Destroying a node destroys those behind it, so whoever holds the head owns the whole chain.
  Chain next_;
};

class CompressedLibraryNodeText : public LibraryNodeText {
 public:
  std::u16string Text() const override { return text_.ToString(); }

 protected:
  CompressedLibraryNodeText(::Quillon::Text::Compression::CompressedString text, Chain next)
      : LibraryNodeText(std::move(next)), text_(std::move(text)) {}

 private:
  ::Quillon::Text::Compression::CompressedString text_;
};

class SummaryText final : public CompressedLibraryNodeText {
 public:
  SummaryText(::Quillon::Text::Compression::CompressedString text, Chain next) : CompressedLibraryNodeText(std::move(text), std::move(next)) {}
  int32_t Kind() const override { return Summary; }
};
class ReturnText final : public CompressedLibraryNodeText {
 public:
  ReturnText(::Quillon::Text::Compression::CompressedString text, Chain next) : CompressedLibraryNodeText(std::move(text), std::move(next)) {}
  int32_t Kind() const override { return Return; }
};
class SeeAlsoText final : public CompressedLibraryNodeText {
 public:
  SeeAlsoText(::Quillon::Text::Compression::CompressedString text, Chain next) : CompressedLibraryNodeText(std::move(text), std::move(next)) {}
  int32_t Kind() const override { return SeeAlso; }
};
class ParamText final : public CompressedLibraryNodeText {
 public:
  ParamText(::Quillon::Text::Compression::CompressedString text, int32_t index, Chain next)
      : CompressedLibraryNodeText(std::move(text), std::move(next)), index_(index) {}
  int32_t Kind() const override { return Param; }
  int32_t Index() const override { return index_; }

 private:
  int32_t index_;
};
class ThrowsText final : public CompressedLibraryNodeText {
 public:
  ThrowsText(::Quillon::Text::Compression::CompressedString text, std::u16string exception, Chain next)
      : CompressedLibraryNodeText(std::move(text), std::move(next)), exception_(std::move(exception)) {}
  int32_t Kind() const override { return Throws; }
  // Throws texts have no Resolve function. Several may stand in one chain, each with its own
  // exception name, so a reader walks Next() and checks Kind().
  const std::u16string& Exception() const { return exception_; }

 private:
  std::u16string exception_;
};

// A text computed on every read; the getter must be safe on any thread.
class SummaryTextFunc final : public LibraryNodeText {
 public:
  SummaryTextFunc(std::function<std::u16string()> getter, Chain next);
  std::u16string Text() const override { return getter_(); }
  // Shares its kind with SummaryText, so ResolveSummary returns whichever of the two is nearer to
  // the head.
  int32_t Kind() const override { return Summary; }

 private:
  std::function<std::u16string()> getter_;
};
class ReturnTextFunc final : public LibraryNodeText {
 public:
  ReturnTextFunc(std::function<std::u16string()> getter, Chain next);
  std::u16string Text() const override { return getter_(); }
  int32_t Kind() const override { return Return; }

 private:
  std::function<std::u16string()> getter_;
};

}  // namespace Quillon::PHP::Nodes::Library
