#pragma once
// The folding ranges of a document: the "imports" folds of the leading use
// statements, read from the syntax tree, and one forward pass over the
// document's tokens for everything else (multi-line array(...) calls, bracket
// and brace pairs, colon blocks such as if (...): ... endif;, region comments,
// runs of comments, heredoc texts). The pass needs tokens only, so a file that
// does not parse still folds.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "frame/DocumentRecords.h"
#include "server/protocol/RpcContext.h"
#include "syntax/AstNode.h"
#include "text/Span.h"
#include "text/TextSnap.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {
class ParsedUnit;
}
namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::Features::Folding {

using FoldingRange = ::Quillon::PHP::LanguageServer::Protocol::FoldingRange;

class FoldingHelper {
 public:
  FoldingHelper() = delete;
  using Range = ::Quillon::LanguageServer::Protocol::Range;
  using Position = ::Quillon::LanguageServer::Protocol::Position;
  using ITextSnap = ::Quillon::Text::Snapshot::ITextSnap;
  // A span of the buffer's text as a range of the client's document; the
  // all-zero range when it cannot be mapped.
  using SourceRangeMapper = std::function<Range(Text::Span)>;

  // Lines after this one are not scanned.
  static constexpr int32_t MaxLine = 16000;
  // Bracket, brace and array(...) folds are given while fewer entries than
  // this remain open on their stack.
  static constexpr int32_t MaxDepth = 16;

  // The "imports" folds of a parsed unit: the unit's own statements and those
  // of each namespace body. `current` is the document's text now; the spans
  // are carried to it from the snapshot the unit was parsed from. A null
  // result is an argument-null error naming "result".
  static void CollectFoldingRanges(std::vector<FoldingRange>* result, const Syntax::ParsedUnit* unit,
                                   const std::shared_ptr<const ITextSnap>& unitSnapshot,
                                   const std::shared_ptr<const ITextSnap>& current);
  static void CollectUseRanges(std::vector<FoldingRange>& result, const Syntax::ArrayRef<Syntax::Ast::Statement*>& statements,
                               const Text::ILineBreaks& unitLines, const std::shared_ptr<const ITextSnap>& unitSnapshot,
                               const std::shared_ptr<const ITextSnap>& current);

  // The token pass. Without a mapper the folds are in the buffer's own text;
  // with one (a projected document) each is mapped to the client's text. A
  // null result is an argument-null error naming "result".
  static void CollectFoldingRanges(std::vector<FoldingRange>* result, CodeSense::Parser::TokensBuffer& tokens,
                                   const SourceRangeMapper* map);

  // The closing token of an opening kind; END for a kind that has none.
  static Syntax::Tokens GetClosing(Syntax::Tokens kind);
  // Whether a comment is the region marker `word` ("region", "endregion").
  static bool HasPrefix(std::u16string_view text, std::u16string_view word);
};

}  // namespace Quillon::PHP::Features::Folding
