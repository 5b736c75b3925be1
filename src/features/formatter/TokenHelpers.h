#pragma once
// Small pieces the formatter's stages and the on-type request rest on: token
// predicates, the keyword table, span arithmetic with the invalid span,
// line-break counting, the provider that records no tokens, and the
// re-indentation of a block of lines.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "text/Span.h"
#include "text/TextSnap.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax::Ast {
class AstNode;
class LangElement;
class FunctionDecl;
class MethodDecl;
class TypeDecl;
class NamespaceDecl;
class ConstDeclList;
class EnumCaseDecl;
class FieldDeclList;
struct ArrayItem;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Formatter {

class IFormatSettings;
using Syntax::Tokens;

struct TokenExtensions {
  // The end of input; or a comment, open tag, doc comment, white space or
  // heredoc end whose text has a line feed followed by white space only.
  static bool IsEndLine(Tokens kind, std::u16string_view text);
  static bool IsRightParenthesis(Tokens kind);
  static bool IsDelimiter(Tokens kind);
  static bool IsKeyword(Tokens kind);
  static bool IsEndControlStatement(Tokens kind);
  static bool IsType(Tokens kind, const Syntax::Ast::AstNode* node);
  static bool IsControlflowStatement(const Syntax::Ast::AstNode* node);
  static bool IsIfElseChain(const Syntax::Ast::AstNode* node, Tokens kind, bool flag);
  // The node itself, or else its parent, when it is of the kind; else null.
  static Syntax::Ast::LangElement* IsFunctionOrMethod(Syntax::Ast::AstNode* node);
  static Syntax::Ast::TypeDecl* IsTypeDecl(Syntax::Ast::AstNode* node);
  static Syntax::Ast::NamespaceDecl* IsNamespaceDecl(Syntax::Ast::AstNode* node);
  static Syntax::Ast::ConstDeclList* IsClassConstant(Syntax::Ast::AstNode* node);
  static Syntax::Ast::EnumCaseDecl* IsEnumCase(Syntax::Ast::AstNode* node);
  static Syntax::Ast::FieldDeclList* IsProperty(Syntax::Ast::AstNode* node);
  // The directive occurs (ignoring case) with only '/', '#', spaces and tabs
  // before it and no letter or digit right after it.
  static bool IsCommentDirective(std::u16string_view comment, std::u16string_view directive);
};

// Keyword texts (ignoring case) to their token kinds: a name that spells a
// keyword is printed as that keyword.
struct TokenFacts {
  static std::optional<Tokens> TryGetKeyword(std::u16string_view text);
  static bool IsKeywordToken(Tokens kind);
  static size_t Count();
};

struct NewLinesUtils {
  // CR LF counts once.
  static int32_t CountNewLines(std::u16string_view text);
  static bool ContainsNewLine(std::u16string_view text);
};

// Span arithmetic where the invalid span (0, -1) stands for none.
struct SpanUtils {
  static Text::Span SafeSpan(int32_t start, int32_t length);
  static Text::Span SafeCombineSpan(Text::Span a, Text::Span b);
  static Text::Span CombineValid(Text::Span a, Text::Span b, Text::Span c);
  // The gap from a's end to b's start; invalid when either is, or b starts
  // before a ends.
  static Text::Span SpanIntermission(Text::Span a, Text::Span b);
  static Text::Span SpanIntermission(int32_t aEnd, Text::Span b);
  static Text::Span SpanIntermission(Text::Span a, int32_t bStart);
  static Text::Span ItemSpan(const Syntax::Ast::ArrayItem& item);
  // From the first item with a key or value to the last one; invalid when
  // there is none.
  static Text::Span ItemsSpan(std::span<const Syntax::Ast::ArrayItem> items);
  static int32_t StartOrInvalid(Text::Span span) { return span.IsValid() ? span.Start : -1; }
  static int32_t EndOrInvalid(Text::Span span) { return span.IsValid() ? span.End() : -1; }
};

// A provider that records no tokens: every lookup gives its default.
class EmptySourceTokenProvider final : public Syntax::ISourceTokenProvider {
 public:
  static const std::shared_ptr<EmptySourceTokenProvider>& Instance();
  std::shared_ptr<const Syntax::ISourceToken> GetTokenAt(
      Text::Span, Tokens, std::shared_ptr<const Syntax::ISourceToken> defaultToken) override {
    return defaultToken;
  }
  std::u16string GetTokenText(const Syntax::ISourceToken*, std::u16string_view defaultText) override {
    return std::u16string(defaultText);
  }
};

// Small collection queries the stages share.
struct Extensions {
  // -1 when absent.
  template <class Range, class T>
  static int32_t IndexOf(const Range& items, const T& value) {
    int32_t index = 0;
    for (const auto& item : items) {
      if (item == value) return index;
      ++index;
    }
    return -1;
  }
  // A missing array is an argument error naming "arr".
  template <class T, class Predicate>
  static bool All(const std::vector<T>* items, Predicate&& predicate) {
    if (!items) throw Platform::ArgumentNullException("arr");
    for (const auto& item : *items)
      if (!predicate(item)) return false;
    return true;
  }
  // Whether some element's span contains the span; a missing list is an
  // argument error naming "list".
  template <class T>
  static bool AnyContains(const std::vector<T*>* items, Text::Span span) {
    if (!items) throw Platform::ArgumentNullException("list");
    for (const T* item : *items) {
      if (!item) continue;
      Text::Span own = item->Span();
      if (own.IsValid() && span.IsValid() && own.Start <= span.Start && own.End() >= span.End()) return true;
    }
    return false;
  }
  // The index of the item whose value is the node; -1 when none is.
  static int32_t IndexOfValue(std::span<const Syntax::Ast::ArrayItem> items, const Syntax::Ast::AstNode* node);
};

struct SnapshotExtensions {
  // Re-indents lines first+1 .. last of the snapshot below line `first`: the
  // inner lines keep their relative depth one level in, the last line goes
  // to the first line's level, blank lines lose their white space. Missing
  // arguments are argument errors; nothing changes when first >= last or
  // first < 0.
  static std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap> IndentBlock(
      std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap> snapshot, const IFormatSettings* settings, int32_t first,
      int32_t last);
};

}  // namespace Quillon::PHP::Formatter
