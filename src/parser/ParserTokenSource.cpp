/*
 * Filters the lexer's tokens for the grammar and queues doc comments until the next forwarded
 * token supplies their start. Some tokens get a copied value that carries their source text.
 * Compact drops taken queue entries; both methods share an index separating entries whose next
 * token is known from those still waiting.
 */
#include "parser/ParserTokenSource.h"

#include <algorithm>

namespace Quillon::PHP::Syntax {

Tokens ParserTokenSource::GetNextToken() {
  for (;;) {
    Tokens t = lexer_.GetNextToken();
    switch (t) {
      case Tokens::T_WHITESPACE:
      case Tokens::T_COMMENT:
      case Tokens::T_OPEN_TAG:
        continue;
      case Tokens::T_DOC_COMMENT: {
        Text::Span span = lexer_.TokenPosition();
        std::shared_ptr<IDocBlock> block = lexer_.DocComment();
        if (!block && docFactory_) block = docFactory_->CreateDocBlock(span, lexer_.TokenTextSpan());
        if (block) docs_.push_back(PendingDocComment{span, std::move(block)});
        continue;
      }
      default:
        break;
    }
    if (t == Tokens::T_OPEN_TAG_WITH_ECHO) t = Tokens::T_ECHO;
    if (t == Tokens::T_CLOSE_TAG) t = Tokens::T_SEMI;
    int32_t start = lexer_.TokenPosition().Start;
    // Consecutive comments all get the same start: two before a token at 40 both record 40.
    for (; awaitingNext_ < docs_.size(); ++awaitingNext_) {
      docs_[awaitingNext_].NextTokenStart = start;
      docs_[awaitingNext_].BeforeAttribute = t == Tokens::T_ATTRIBUTE;
    }

    // Literals keep their written form: the number and string tokens carry
    // their source characters beside their value.
    withText_ = false;
    switch (t) {
      case Tokens::T_LNUMBER:
      case Tokens::T_DNUMBER:
      case Tokens::T_CONSTANT_ENCAPSED_STRING:
      case Tokens::T_NUM_STRING:
      case Tokens::T_STRING: {
        value_ = lexer_.TokenValue();
        withText_ = true;
        ReferenceTypes refs = value_.References();
        TokenSourceSlice source = lexer_.TokenSource();
        // Only Memory is replaced; the other references stay as the lexer set them.
        refs.Memory = TextMemory{source.Owner, source.Text};
        value_.SetReferences(std::move(refs));
        break;
      }
      default:
        break;
    }
    return t;
  }
}

void ParserTokenSource::Compact() {
  size_t kept = 0;
  size_t awaiting = awaitingNext_;
  for (size_t i = 0; i < docs_.size(); ++i) {
    if (docs_[i].Taken) {
      // Tested against the old index, since i counts old positions: with index 3 and entries 0 and
      // 2 taken, the new index is 1.
      if (i < awaitingNext_) --awaiting;
      continue;
    }
    if (kept != i) docs_[kept] = std::move(docs_[i]);
    ++kept;
  }
  docs_.resize(kept);
  awaitingNext_ = std::min(awaiting, docs_.size());
}

}  // namespace Quillon::PHP::Syntax
