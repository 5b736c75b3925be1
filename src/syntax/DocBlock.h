#pragma once
// The doc-block types the lexer hands out: the interface of a doc comment, the
// parser-side block that keeps the comment's text until it is parsed, and the
// factory through which the lexer makes one per doc comment.
#include <memory>
#include <string>
#include <string_view>

#include "text/Span.h"

namespace Quillon::PHP::Syntax {

class IDocBlock {
 public:
  virtual ~IDocBlock() = default;
  // Where the comment itself stands.
  virtual Text::Span Span() const = 0;
  // The stretch the block claims: starts equal to Span and is widened over the
  // white space, comments and attributes around the comment.
  virtual Text::Span Extent() const = 0;
  virtual void SetExtent(Text::Span extent) = 0;
};

class PHPDocBlock : public IDocBlock {
 public:
  PHPDocBlock(Text::Span span, std::u16string text) : span_(span), extent_(span), text_(std::move(text)) {}
  Text::Span Span() const override { return span_; }
  Text::Span Extent() const override { return extent_; }
  void SetExtent(Text::Span extent) override { extent_ = extent; }
  // The comment's text as written, kept until the block is parsed.
  const std::u16string& Text() const { return text_; }

 private:
  Text::Span span_;
  Text::Span extent_;
  std::u16string text_;
};

class IDocBlockFactory {
 public:
  virtual ~IDocBlockFactory() = default;
  // A new block for one doc comment, its extent equal to the span.
  virtual std::shared_ptr<IDocBlock> CreateDocBlock(Text::Span span, std::u16string_view text) = 0;
};

}  // namespace Quillon::PHP::Syntax
