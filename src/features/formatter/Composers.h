#pragma once
// The composer chain's frame: the per-run services (settings, token provider,
// white space), the base of the stages between head and printer, the head
// that puts the source's white space and comments back between the walk's
// tokens, and the two printing stages (whole document, or a selection).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "features/formatter/settings/FormatSettings.h"
#include "features/formatter/visitor/TokenVisitor.h"
#include "text/CompressedString.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::Formatter {

class IWhiteSpaceService {
 public:
  virtual ~IWhiteSpaceService() = default;
  // levels * TabSize + extra columns; empty for a width of 0 or less.
  virtual std::u16string GetIndentationString(int32_t levels, int32_t extra) = 0;
  // The line break of the run.
  virtual const std::u16string& NewLineString() = 0;
  virtual std::u16string NewLinesString(int32_t count, const std::u16string& newLine) = 0;
};

// The services of one run, looked up by type. Its computed values are made
// on first use and never locked: a run uses one thread.
class PhpComposerBuilder final : public IWhiteSpaceService {
 public:
  PhpComposerBuilder(std::shared_ptr<IFormatSettings> settings, Syntax::ISourceTokenProvider* provider,
                     TreeContext* context);

  // A registration replaces one of the same type; a missing instance is an
  // argument error naming "instance".
  template <class T>
  void Register(T* instance) {
    if (!instance) throw Platform::ArgumentNullException("instance");
    services_[std::type_index(typeid(T))] = instance;
  }
  template <class T>
  T* GetService() const {
    auto found = services_.find(std::type_index(typeid(T)));
    return found == services_.end() ? nullptr : static_cast<T*>(found->second);
  }
  // Invalid-operation errors when the service (or the root's line breaks) is missing.
  IFormatSettings& Settings() const;
  Syntax::ISourceTokenProvider& SourceTokenProvider() const;
  const Text::ILineBreaks& LineBreaks() const;

  std::u16string GetIndentationString(int32_t levels, int32_t extra) override;
  const std::u16string& NewLineString() override;
  std::u16string NewLinesString(int32_t count, const std::u16string& newLine) override;

 private:
  void ReadWidths();

  std::shared_ptr<IFormatSettings> settings_;
  std::unordered_map<std::type_index, void*> services_;
  std::optional<bool> insertSpaces_;
  int32_t tabSize_ = 4;
  std::optional<std::u16string> newLine_;
  std::optional<std::u16string> newLines_[10];
};

// The base of every stage between the head and the printer.
class WrapperComposer : public IFormattingComposer {
 public:
  // The context and the next stage are required (argument errors).
  WrapperComposer(TreeContext* context, IFormattingComposer* next, IWhiteSpaceService* whiteSpace);
  // Passes the token on and tells whether the text so far ends a line.
  bool ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) override;
  std::u16string GetSourceCode() override { return next_->GetSourceCode(); }
  Text::Span SourceCodeSpan() override { return next_->SourceCodeSpan(); }

  // The node is a T whose span encloses the span.
  template <class T>
  static bool IsIn(const AstNode* node, Text::Span span) {
    auto* t = dynamic_cast<const T*>(node);
    if (!t) return false;
    Text::Span own = t->Span();
    return own.IsValid() && span.IsValid() && own.Start <= span.Start && own.End() >= span.End();
  }
  static bool IsInCallLike(const AstNode* node, Text::Span span);

 protected:
  TreeContext& Context() const { return *context_; }
  IWhiteSpaceService* WhiteSpace() const { return whiteSpace_; }
  const std::u16string& LastText() const { return lastText_; }
  Syntax::Tokens LastKind() const { return lastKind_; }
  bool AtNewLine() const { return newLine_; }

 private:
  TreeContext* context_;
  IFormattingComposer* next_;
  IWhiteSpaceService* whiteSpace_;
  std::u16string lastText_;
  Syntax::Tokens lastKind_ = Syntax::Tokens::END;
  bool newLine_ = true;
};

// The head: before each token of the walk, the source's white space,
// comments, doc comments and PHP tags since the token before it; a ';' the
// source does not have is dropped.
class MergingComposer final : public IFormattingComposer {
 public:
  MergingComposer(Syntax::ISourceTokenProvider* provider, IFormattingComposer* next);
  bool ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) override;
  std::u16string GetSourceCode() override { return next_->GetSourceCode(); }
  Text::Span SourceCodeSpan() override { return next_->SourceCodeSpan(); }

 private:
  bool SourceHasSemicolonAt(int32_t position);

  Syntax::ISourceTokenProvider* provider_;
  CodeSense::Parser::TokensBuffer* buffer_;
  IFormattingComposer* next_;
  Text::Span last_ = Text::Span::Invalid();
  ::Quillon::Text::Compression::SharedChars text_;
};

// Prints every token: the whole document.
class PrintingComposer : public IFormattingComposer {
 public:
  bool ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) override;
  std::u16string GetSourceCode() override { return builder_; }
  Text::Span SourceCodeSpan() override { return Text::Span::Invalid(); }

 protected:
  std::u16string builder_;
};

// Prints the tokens of a selection: from the first token that starts in it
// to the one that reaches its end, with the white space between them.
class TokenPrintingComposer final : public PrintingComposer {
 public:
  explicit TokenPrintingComposer(Text::Span selection) : selection_(selection) {}
  bool ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) override;
  // From the end of the token before the first printed one to the end of
  // the last; invalid until the selection has been printed.
  Text::Span SourceCodeSpan() override;

 private:
  std::u16string pending_;
  int32_t pendingStart_ = -1;
  int32_t outputStart_ = -1, outputEnd_ = -1;
  Text::Span selection_;
  int32_t lastStart_ = 0, lastLength_ = -1;
  bool inside_ = false;
};

}  // namespace Quillon::PHP::Formatter
