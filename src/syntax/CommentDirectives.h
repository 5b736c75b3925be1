#pragma once
// Tool instructions in line comments (phpcs, phpstan-ignore, formatter
// switches, folding regions) and the frozen comment data of a parsed file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/PHPDocBlock.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {

// The doc comments of a file, in source order.
class IDocBlocksContainer {
 public:
  virtual ~IDocBlocksContainer() = default;
  virtual std::vector<std::shared_ptr<Ast::IDocBlock>> PhpDocBlocks() const = 0;
};

enum CodeCommentDirectiveKind : int32_t { Region = 1, EndRegion = 2, Phpcs = 4, Formatter = 8, PhpStanIgnore = 16 };

struct CodeCommentDirective {
  // Empty (kind 0, no text) when nothing was recognised.
  std::u16string Prefix;
  std::u16string Text;
  int32_t Kind = 0;
  Text::Span Span = Text::Span::Unchecked(0, 0);
};

struct CodeCommentDirectiveParser {
  // Recognises one directive in the text of one line comment.
  static bool TryParser(std::u16string_view commentText, Text::Span span, CodeCommentDirective& directive);
};

using CodeBlockSpans = std::pair<Text::Span, Text::Span>;  // open tag, close tag or end of file

class ICodeComments : public IDocBlocksContainer {
 public:
  virtual const std::vector<Text::Span>& BlockComments() const = 0;
  virtual const std::vector<Text::Span>& LineComments() const = 0;
  virtual const std::vector<CodeBlockSpans>& CodeBlocks() const = 0;
  virtual const std::vector<CodeCommentDirective>& Directives() const = 0;
};

// An immutable snapshot of a file's comment data; snapshots of snapshots share
// their arrays.
class CodeComments final : public ICodeComments {
 public:
  CodeComments();
  explicit CodeComments(const ICodeComments* source);
  static const std::shared_ptr<const CodeComments>& Empty();

  const std::vector<Text::Span>& BlockComments() const override { return *blockComments_; }
  const std::vector<Text::Span>& LineComments() const override { return *lineComments_; }
  const std::vector<CodeBlockSpans>& CodeBlocks() const override { return *codeBlocks_; }
  const std::vector<CodeCommentDirective>& Directives() const override { return *directives_; }
  std::vector<std::shared_ptr<Ast::IDocBlock>> PhpDocBlocks() const override { return *docBlocks_; }
  // Whether two snapshots hold the very same arrays.
  bool SharesArraysWith(const CodeComments& other) const;

 private:
  std::shared_ptr<const std::vector<Text::Span>> blockComments_;
  std::shared_ptr<const std::vector<std::shared_ptr<Ast::IDocBlock>>> docBlocks_;
  std::shared_ptr<const std::vector<Text::Span>> lineComments_;
  std::shared_ptr<const std::vector<CodeBlockSpans>> codeBlocks_;
  std::shared_ptr<const std::vector<CodeCommentDirective>> directives_;
};

}  // namespace Quillon::PHP::Syntax
