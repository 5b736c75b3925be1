#pragma once
// Editor snippet texts: numbered tab stops, placeholders with defaults and
// named variables, with "$" as the only escaped character.
//
// SnippetBuilder writes the small subset that the server sends; the
// SnippetDefinition reader understands a little more, so that snippets taken
// from data files render as plain text or Markdown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/ObjectPool.h"
#include "text/Span.h"

namespace Quillon::Text::Snippets {

class SnippetBuilder {
 public:
  explicit SnippetBuilder(std::u16string indentation = {});
  ~SnippetBuilder();
  SnippetBuilder(const SnippetBuilder&) = delete;
  SnippetBuilder& operator=(const SnippetBuilder&) = delete;

  // Appends plain text: "$" is escaped and every line feed is followed by the indentation.
  void Add(std::u16string_view text);
  // Appends the next placeholder, braced with its default when there is one; returns its number.
  int32_t AddPlaceholder(std::u16string_view defaultText);
  // Replaces every occurrence of `find` in the whole text so far with the next placeholder.
  int32_t ReplaceWithPlaceholder(std::u16string_view find, std::optional<std::u16string_view> defaultText);
  // Writes the final tab stop "$0"; a second one is an error.
  void AddTabStop();
  // The snippet text, with "$0" appended when no final tab stop was written.
  std::u16string Build() const;
  // Gives the buffer back to its pool; the builder is unusable afterwards.
  void Dispose();
  std::u16string& ThrowIfDisposed() const;

  // Brings a builder back to its fresh state (used when it returns to its pool).
  void Reset();
  const std::u16string& Indentation() const { return indentation_; }

 private:
  std::unique_ptr<std::u16string> buffer_;
  std::u16string indentation_;
  int32_t counter_ = 0;
  int32_t finalTabStop_ = -1;
};

struct SnippetSegment {
  enum Kinds : int32_t { Text = 0, Placeholder = 1, Variable = 2 };

  std::u16string TextValue;                   // literal text, placeholder digits or variable name
  std::optional<std::u16string> DefaultText;  // none when absent or empty
  int32_t Kind = Text;
  PHP::Text::Span Span;

  bool operator==(const SnippetSegment&) const = default;
};

class SnippetDefinition {
 public:
  SnippetDefinition() = default;
  explicit SnippetDefinition(std::u16string text) : text_(std::move(text)) {}

  const std::u16string& Text() const { return text_; }

  void GetPlainText(std::u16string& builder, bool includeDefaults) const;
  std::u16string GetPlainText(bool includeDefaults) const;
  void GetMarkdownText(std::u16string& builder) const;

  class Enumerator {
   public:
    explicit Enumerator(std::u16string_view text) : text_(text) {}
    bool MoveNext();
    const SnippetSegment& Current() const { return current_; }

   private:
    bool ConsumePlaceholder(int32_t& position, SnippetSegment& result) const;
    bool ConsumeNumber(int32_t& position) const;
    bool ConsumeIdentifier(int32_t& position) const;
    bool ConsumeDefault(int32_t& position) const;

    std::u16string_view text_;
    int32_t position_ = 0;
    SnippetSegment current_;
  };

  Enumerator GetEnumerator() const { return Enumerator(text_); }

 private:
  std::u16string text_;
};

}  // namespace Quillon::Text::Snippets

namespace Quillon::PHP::DocComments::ObjectPool {

// Reusable snippet builders; a builder keeps its buffer while it waits here.
Utilities::ObjectPool<::Quillon::Text::Snippets::SnippetBuilder>& SnippetBuilderPool();

// The built text (null for no builder); the builder goes back to SnippetBuilderPool.
std::optional<std::u16string> GetTexMateSnippetAndFree(std::unique_ptr<::Quillon::Text::Snippets::SnippetBuilder> builder);

}  // namespace Quillon::PHP::DocComments::ObjectPool
