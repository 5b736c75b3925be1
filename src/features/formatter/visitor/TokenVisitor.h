#pragma once
// The formatter's walk over the syntax tree: the composer interfaces that
// receive its tokens, the visitor that keeps the tree context's stack in step
// with the walk, and the walk's least token-emitting base.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "features/formatter/visitor/TreeContext.h"
#include "syntax/TreeVisitor.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Formatter {

// The walk's least base: it hands every token to the head of the chain.
class ITokenComposer {
 public:
  virtual ~ITokenComposer() = default;
  virtual bool ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) = 0;
};
class IFormattingComposer : public ITokenComposer {
 public:
  virtual std::u16string GetSourceCode() = 0;
  // The source stretch the produced text replaces; invalid for the whole
  // document, or while a selection has not been printed yet.
  virtual Text::Span SourceCodeSpan() = 0;
};

// Keeps the context's stack in step with the walk; the pop happens whatever
// way the visit ends.
class TreeContextVisitor : public Syntax::TreeVisitor {
 public:
  // A missing context is an argument error naming "context".
  explicit TreeContextVisitor(TreeContext* context);
  void VisitElement(Syntax::Ast::LangElement* element) override;
  void VisitConditionalStmt(Syntax::Ast::ConditionalStmt& conditional) override;
  virtual bool IsScopeElement(const Syntax::Ast::LangElement* element) const;
  TreeContext& Context() const { return *context_; }

 protected:
  // Pushes around the element's own visit (the tree visitor's deep-tree
  // guard included).
  void VisitScoped(Syntax::Ast::LangElement* element);

 private:
  TreeContext* context_;
};

class TokenVisitor : public TreeContextVisitor {
 public:
  // A missing composer is an argument error naming "composer"; a missing
  // provider is replaced by one that records no tokens.
  TokenVisitor(TreeContext* context, IFormattingComposer* composer, Syntax::ISourceTokenProvider* provider);
  void ConsumeToken(Syntax::Tokens kind, std::u16string_view text, Text::Span span) {
    composer_->ConsumeToken(kind, text, span);
  }
  IFormattingComposer& Composer() const { return *composer_; }
  Syntax::ISourceTokenProvider& Provider() const { return *provider_; }

 private:
  IFormattingComposer* composer_;
  Syntax::ISourceTokenProvider* provider_;
};

// The formatter's walk: every visited node on the stack, the walk ends once
// a selection has been printed, cancellation is honoured, and the stream
// closes with the end token.
class PhpTokenVisitor : public TokenVisitor {
 public:
  using TokenVisitor::TokenVisitor;
  void SetSelection(Text::Span selection) { selection_ = selection; }
  void SetCancellation(std::function<bool()> isCancellationRequested) {
    cancelled_ = std::move(isCancellationRequested);
  }

  bool IsScopeElement(const Syntax::Ast::LangElement* element) const override { return element != nullptr; }
  bool VisitPredicate(const Syntax::Ast::LangElement* element);
  void VisitElement(Syntax::Ast::LangElement* element) override;
  void VisitGlobalCode(Syntax::Ast::GlobalCode& code) override;

  static constexpr int32_t kEndTokenStart = 2147483647;

 private:
  Text::Span selection_ = Text::Span::Invalid();
  std::function<bool()> cancelled_;
};

}  // namespace Quillon::PHP::Formatter
