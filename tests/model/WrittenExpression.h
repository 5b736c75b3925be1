/*
 * Walks a syntax tree and returns the expression whose source text equals the given string, or
 * null when none does.
 */
#pragma once
// The expression of a parsed snippet written exactly so: the first or the
// last of them in tree order.
#include <string>

#include "syntax/AstNode.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::Testing {

inline PHP::Syntax::Ast::Expression* FindWritten(PHP::Syntax::Ast::LangElement* root, const std::u16string& code,
                                                 const std::u16string& written, bool last) {
  struct Walker : PHP::Syntax::TreeVisitor {
    const std::u16string* code;
    const std::u16string* text;
    bool last;
    PHP::Syntax::Ast::Expression* found = nullptr;
    void VisitElement(PHP::Syntax::Ast::LangElement* e) override {
      if (auto* x = e ? e->AsExpression() : nullptr) {
        const auto s = x->Span();
        // Spans are offsets into code, so it must be the very text the tree was parsed from; the
        // bounds check comes before compare reads it.
        if (s.IsValid() && static_cast<size_t>(s.End()) <= code->size() && (last || !found) &&
            code->compare(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length), *text) == 0)
          found = x;
      }
      // Children come after their parent, so of nested expressions with equal text, first means
      // the outer and last the inner.
      TreeVisitor::VisitElement(e);
    }
  } walker;
  walker.code = &code;
  walker.text = &written;
  walker.last = last;
  walker.VisitElement(root);
  return walker.found;
}

}  // namespace Quillon::Testing
