/*
 * Appends folds to the caller's vector in two independent ways. The statement route walks a parsed
 * unit's statements, recursing into namespace bodies, and turns a run of use statements into one
 * range, carried to the current text where that is possible. The token route creates a one-shot
 * pass object that reads tokens in order until the end token or the line limit. That pass keeps
 * openers on two stacks, plus single slots for an open region, heredoc and comment run, and emits
 * a fold when the closing part arrives. Its columns are offsets from the start of the current
 * line, so line tracking must run before a token is handled.
 */
#include "features/folding/FoldingHelper.h"

#include <optional>

#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/SpanUtils.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "syntax/Statements.h"
#include "text/TextTracking.h"

namespace Quillon::PHP::Features::Folding {

using CodeSense::Parser::TokenInfo;
using CodeSense::Parser::TokensBuffer;
using LanguageServer::SpanUtils;
using Syntax::TokenCategory;
using Syntax::Tokens;

namespace {

bool IsSignificant(TokenCategory category) {
  return category != TokenCategory::Comment && category != TokenCategory::LineComment &&
         category != TokenCategory::WhiteSpace;
}

// Works because a single-character token has its character code as its enum value.
bool Is(Tokens token, char16_t c) { return token == static_cast<Tokens>(c); }

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// One open fold: where it starts and what opened it.
struct Entry {
  // Line and Character give the fold's start, the latter as an offset from the line's first
  // character. Kind decides which closer fits; END marks an entry that is not matched by token
  // kind.
  int32_t Line = 0;
  int32_t Character = 0;
  Tokens Kind = Tokens::END;
};

// The statements that do not end a run of use statements.
bool IsSkippedBeforeImports(const Syntax::Ast::Statement* statement) {
  return FastCast<const Syntax::Ast::EmptyStmt>(statement) || FastCast<const Syntax::Ast::EchoStmt>(statement) ||
         FastCast<const Syntax::Ast::DeclareStmt>(statement);
}

class TokenPass {
 public:
  TokenPass(std::vector<FoldingRange>& result, TokensBuffer::Reader& tokens, const FoldingHelper::SourceRangeMapper* map)
      : result_(result), tokens_(tokens), map_(map) {
    parens_.reserve(32);
    brackets_.reserve(32);
  }

  void Run() {
    const int32_t textLength = static_cast<int32_t>(tokens_.Text().size());
    for (int32_t index = 0;; ++index) {
      const TokenInfo token = tokens_[index];
      if (token.Token == Tokens::END) return;
      // The first token with a new line number supplies the line's start offset, from which the
      // columns on that line are computed.
      if (token.Line != line_) {
        line_ = token.Line;
        lineStart_ = token.Span.Start;
        firstOnLine_ = true;
        if (line_ > FoldingHelper::MaxLine) return;
      }
      const Tokens kind = token.Token;
      // Plain parentheses are pushed too, although they never fold: otherwise the ')' of a call
      // inside array(...) would pop the array's entry.
      if (Is(kind, u'(')) {
        const int32_t before = PreviousSignificant(index);
        const Tokens opener = before >= 0 && tokens_[before].Token == Tokens::T_ARRAY ? Tokens::T_ARRAY : Tokens::T_LPAREN;
        parens_.push_back({line_, token.Span.End() - lineStart_, opener});
      } else if (Is(kind, u')')) {
        if (!parens_.empty()) {
          const Entry entry = parens_.back();
          parens_.pop_back();
          if (entry.Kind == Tokens::T_ARRAY && entry.Line < line_ - 1 && parens_.size() < FoldingHelper::MaxDepth)
            Add(entry.Line, entry.Character, line_ - 1, 0, nullptr);
        }
      } else if (Is(kind, u':')) {
        // Colons of ternaries, case labels and return types yield END here and push nothing.
        const Tokens keyword = ColonBlockKeyword(index);
        if (keyword != Tokens::END) parens_.push_back({line_, token.Span.End() - lineStart_, keyword});
      } else if (kind == Tokens::T_ENDIF || kind == Tokens::T_ENDWHILE || kind == Tokens::T_ENDFOREACH ||
                 kind == Tokens::T_ENDFOR || kind == Tokens::T_ENDSWITCH) {
        if (!parens_.empty()) {
          const Entry entry = parens_.back();
          parens_.pop_back();
          // The entry has been popped even when its kind does not fit this end keyword; in that
          // case no fold results.
          if (FoldingHelper::GetClosing(entry.Kind) == kind && entry.Line < line_ - 1)
            Add(entry.Line, entry.Character, line_ - 1, 0, nullptr);
        }
      } else if ((Is(kind, u'[') || Is(kind, u'{')) && token.Category == TokenCategory::Delimiter) {
        brackets_.push_back(AdjustOpeningPosition(index, token, kind));
      } else if ((Is(kind, u']') || Is(kind, u'}')) && token.Category == TokenCategory::Delimiter) {
        // Openers that do not fit the closer are discarded on the way down. With '{' and then '['
        // open, a '}' drops the '[' and pairs with the '{'. A closer that fits nothing empties the
        // stack.
        while (!brackets_.empty()) {
          const Entry entry = brackets_.back();
          brackets_.pop_back();
          if (FoldingHelper::GetClosing(entry.Kind) != kind) continue;
          if (entry.Line < line_ - 1 && brackets_.size() < FoldingHelper::MaxDepth)
            Add(entry.Line, entry.Character, line_ - 1, 0, nullptr);
          break;
        }
      } else if ((kind == Tokens::T_COMMENT || kind == Tokens::T_DOC_COMMENT) && firstOnLine_ &&
                 token.Span.End() <= textLength) {
        Comment(token);
      } else if (kind == Tokens::T_START_HEREDOC) {
        // The 3 skips the "<<<", so the fold starts just after it. Unlike the bracket folds, this
        // one extends to the end of the closing label on its own line.
        heredoc_ = Entry{line_, token.Span.Start - lineStart_ + 3, kind};
      } else if (kind == Tokens::T_END_HEREDOC) {
        if (heredoc_) {
          Add(heredoc_->Line, heredoc_->Character, line_, token.Span.End() - lineStart_, nullptr);
          heredoc_.reset();
        }
      }

      // Must follow the branches above, because the comment branch still needs to know whether
      // this token came first. White space leaves the flag set, so an indented comment counts.
      if (token.Category != TokenCategory::WhiteSpace) firstOnLine_ = false;
      if (block_ && token.Category != TokenCategory::WhiteSpace && token.Category != block_->Category) {
        if (block_->StartLine < block_->LastLine - 1)
          Add(block_->StartLine, block_->StartColumn, block_->LastLine, block_->EndColumn, u"comment");
        block_.reset();
      }
    }
  }

 private:
  // The start and the category are fixed by the run's first comment; LastLine and EndColumn move
  // with each comment that joins.
  struct CommentBlock {
    int32_t StartLine = 0;
    int32_t StartColumn = 0;
    TokenCategory Category = TokenCategory::Comment;
    int32_t LastLine = 0;
    int32_t EndColumn = 0;
  };

  // The nearest token before `index` that is not white space or a comment; -1 for none.
  int32_t PreviousSignificant(int32_t index) {
    for (int32_t i = index - 1; i >= 0; --i)
      if (IsSignificant(tokens_[i].Category)) return i;
    return -1;
  }

  // A bracket or brace folds from the line of the significant token before
  // it, just after that token: a function's brace on its own line folds from
  // the function's head.
  Entry AdjustOpeningPosition(int32_t index, const TokenInfo& opener, Tokens kind) {
    const int32_t before = PreviousSignificant(index);
    if (before < 0) return {line_, opener.Span.Start - lineStart_, kind};
    const TokenInfo token = tokens_[before];
    // On the current line the column follows from lineStart_. For a token on an earlier line that
    // offset does not apply, so the snapshot converts the position instead.
    if (token.Line == line_) return {line_, token.Span.End() - lineStart_, kind};
    const auto& snapshot = *tokens_.Snapshot();
    const auto position = SpanUtils::ToPosition(token.Span.End(), snapshot);
    return {position.Line, position.Character, kind};
  }

  // The keyword whose block a ":" opens (if, for, while, foreach, switch);
  // END when the colon opens none.
  Tokens ColonBlockKeyword(int32_t colon) {
    int32_t i = colon - 1;
    while (i >= 0 && !IsSignificant(tokens_[i].Category)) --i;
    if (i < 0) return Tokens::END;
    // Steps back over the condition to its '(' and looks at the token before it. For "if (f($a)):"
    // the depth goes 1, 2, 1, 0, which leaves the scan on the outer '(' with T_IF before it.
    if (Is(tokens_[i].Token, u')')) {
      // Bounds the backward walk, so a colon after a very long parenthesized expression costs a
      // limited number of steps.
      const int32_t limit = std::max(0, colon - 513);
      int32_t depth = 0;
      for (; i >= limit; --i) {
        const Tokens t = tokens_[i].Token;
        if (Is(t, u')')) ++depth;
        else if (Is(t, u'(') && --depth == 0) break;
      }
      if (i < limit) i = limit;
      --i;
      while (i >= 0 && !IsSignificant(tokens_[i].Category)) --i;
      if (i < 0) return Tokens::END;
    }
    const Tokens reached = tokens_[i].Token;
    switch (reached) {
      case Tokens::T_IF:
      case Tokens::T_FOR:
      case Tokens::T_WHILE:
      case Tokens::T_FOREACH:
      case Tokens::T_SWITCH:
        return reached;
      // "else:" and "elseif (...):" end up here, so a whole if ... endif chain has one entry,
      // opened by its first colon.
      default:
        return Tokens::END;
    }
  }

  void Comment(const TokenInfo& token) {
    const std::u16string_view text = tokens_.TextOf(token.Span);
    const int32_t column = token.Span.Start - lineStart_;
    // Regions do not nest: while one is open, another region marker is handled as an ordinary
    // comment.
    if (!region_ && FoldingHelper::HasPrefix(text, u"region")) {
      region_ = Entry{line_, column, Tokens::END};
      return;
    }
    if (region_ && FoldingHelper::HasPrefix(text, u"endregion")) {
      // The fold keeps the endregion line visible by ending on the line before it.
      Add(region_->Line, region_->Character, line_ - 1, 0, u"region");
      region_.reset();
      return;
    }
    // A '#' comment that is no marker neither starts nor extends a run.
    if (!text.empty() && text.front() == u'#') return;
    if (!block_) block_ = CommentBlock{line_, column, token.Category, line_, 0};
    // A line comment, and each line of a block comment, carries its line's
    // break: the fold ends before it, on the comment's own line.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u'\r')) --end;
    block_->LastLine = line_;
    // With the line starting at 96, a comment at 100 and the text "// ab" plus "\r\n", end is 5
    // and the column is 100 + 5 - 96 = 9.
    block_->EndColumn = token.Span.Start + static_cast<int32_t>(end) - lineStart_;
  }

  void Add(int32_t startLine, int32_t startCharacter, int32_t endLine, int32_t endCharacter, const char16_t* kind) {
    FoldingHelper::Range range(FoldingHelper::Position(startLine, startCharacter), FoldingHelper::Position(endLine, endCharacter));
    // Both a null pointer and an empty function mean no mapping. The mapper takes a span, so the
    // line and column pair is first converted back through the buffer's snapshot.
    if (map_ && *map_ && range != FoldingHelper::Range()) {
      const auto& snapshot = *tokens_.Snapshot();
      range = (*map_)(SpanUtils::ToSpan(range, snapshot));
    }
    std::optional<std::u16string> kindText;
    if (kind) kindText = std::u16string(kind);
    result_.emplace_back(range.Start, range.End, std::move(kindText));
  }

  std::vector<FoldingRange>& result_;
  TokensBuffer::Reader& tokens_;
  const FoldingHelper::SourceRangeMapper* map_;
  // Holds parentheses and colon blocks together, since both nest in each other; brackets and
  // braces have their own stack, so an unclosed one there does not disturb this one.
  std::vector<Entry> parens_;
  std::vector<Entry> brackets_;
  int32_t line_ = -1;
  int32_t lineStart_ = 0;
  bool firstOnLine_ = false;
  std::optional<Entry> region_;
  std::optional<Entry> heredoc_;
  std::optional<CommentBlock> block_;
};

}  // namespace

Tokens FoldingHelper::GetClosing(Tokens kind) {
  switch (kind) {
    case Tokens::T_LPAREN: return Tokens::T_RPAREN;
    case Tokens::T_LBRACKET: return Tokens::T_RBRACKET;
    case Tokens::T_LBRACE: return Tokens::T_RBRACE;
    case Tokens::T_IF: return Tokens::T_ENDIF;
    case Tokens::T_FOR: return Tokens::T_ENDFOR;
    case Tokens::T_WHILE: return Tokens::T_ENDWHILE;
    case Tokens::T_FOREACH: return Tokens::T_ENDFOREACH;
    case Tokens::T_SWITCH: return Tokens::T_ENDSWITCH;
    // T_ARRAY also lands here; its ')' is checked by the entry's kind instead.
    default: return Tokens::END;
  }
}

// Compares a whole word, not a prefix. "#region Helpers" loses the '#', is cut at the blank and
// equals "region", while "#regions" does not match. The word has to follow the comment sign
// directly.
bool FoldingHelper::HasPrefix(std::u16string_view text, std::u16string_view word) {
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  if (text.front() == u'#') text.remove_prefix(1);
  else if (text.size() > 1 && text.starts_with(u"//")) text.remove_prefix(2);
  const size_t cut = text.find_first_of(u" \t");
  if (cut != std::u16string_view::npos) text = text.substr(0, cut);
  return text == word;
}

void FoldingHelper::CollectFoldingRanges(std::vector<FoldingRange>* result, const Syntax::ParsedUnit* unit,
                                         const std::shared_ptr<const ITextSnap>& unitSnapshot,
                                         const std::shared_ptr<const ITextSnap>& current) {
  if (!result) throw Platform::ArgumentNullException("result");
  // Without a syntax tree the result is left as it was.
  if (!unit || !unit->Ast()) return;
  CollectUseRanges(*result, unit->Ast()->Statements(), *unit, unitSnapshot, current);
}

void FoldingHelper::CollectUseRanges(std::vector<FoldingRange>& result,
                                     const Syntax::ArrayRef<Syntax::Ast::Statement*>& statements,
                                     const Text::ILineBreaks& unitLines, const std::shared_ptr<const ITextSnap>& unitSnapshot,
                                     const std::shared_ptr<const ITextSnap>& current) {
  const Syntax::Ast::Statement* first = nullptr;
  const Syntax::Ast::Statement* last = nullptr;
  for (const Syntax::Ast::Statement* statement : statements) {
    if (!statement || IsSkippedBeforeImports(statement)) continue;
    if (FastCast<const Syntax::Ast::UseStatement>(statement)) {
      if (!first) first = statement;
      last = statement;
      continue;
    }
    if (const auto* ns = FastCast<const Syntax::Ast::NamespaceDecl>(statement)) {
      // Each namespace body gets its own fold, appended before that of the enclosing list.
      if (ns->Body()) CollectUseRanges(result, ns->Body()->Statements(), unitLines, unitSnapshot, current);
      continue;
    }
    break;
  }
  // A single use statement gives no fold, even when it spans several lines.
  if (!first || first == last) return;
  Text::Span span(first->Span().Start, last->Span().End() - first->Span().Start);
  Range range;
  // Tracking needs two different snapshots of the same owner. The span is fitted to the unit's
  // snapshot first, then moved along with the edits made since.
  if (current && unitSnapshot && current != unitSnapshot && current->Owner() == unitSnapshot->Owner()) {
    const Text::Span tracked = ::Quillon::Text::Tracking::TextSnapSpanOperations::TrackSpan(
        ::Quillon::Text::Tracking::TextSnapSpan(unitSnapshot, SpanUtils::SanitizeSpan(span, *unitSnapshot)), current, false,
        true);
    range = SpanUtils::ToRange(tracked, *current);
  } else if (current) {
    // Reached for the same snapshot, a missing unit snapshot or a different owner: the offsets are
    // applied to the current text as they are.
    range = SpanUtils::ToRange(span, *current);
  } else {
    range = SpanUtils::ToRange(span, unitLines);
  }
  result.emplace_back(range.Start, range.End, std::optional<std::u16string>(std::u16string(u"imports")));
}

void FoldingHelper::CollectFoldingRanges(std::vector<FoldingRange>* result, TokensBuffer& tokens, const SourceRangeMapper* map) {
  if (!result) throw Platform::ArgumentNullException("result");
  TokensBuffer::Reader reader(tokens);
  // The pass carries its stacks and line state in members, so each call needs a new one.
  TokenPass(*result, reader, map).Run();
}

}  // namespace Quillon::PHP::Features::Folding
