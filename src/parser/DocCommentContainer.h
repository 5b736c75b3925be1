#pragma once
// The doc comments of one parse, in source order, and the tests that place a doc
// block above or below a node. The parser takes blocks out to attach them to the
// declarations they document; blocks left inside a statement list become doc
// statements of that list.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "syntax/AstNode.h"
#include "syntax/DocBlock.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax {

struct DocBlockExtent {
  // The end of a block: the later of its extent's end and its span's end.
  static int32_t End(const IDocBlock& block) { return std::max(block.Extent().End(), block.Span().End()); }
  // A node is given and starts at or after the end of the block.
  static bool IsAbove(const IDocBlock& block, const Ast::ITreeNode* node) {
    return node != nullptr && node->Span().Start >= End(block);
  }
  // No node is given, or the node ends before the end of the block.
  static bool IsBelowOrNull(const IDocBlock& block, const Ast::ITreeNode* node) {
    return node == nullptr || node->Span().End() < End(block);
  }
};

class DocCommentContainer {
 public:
  using BlockList = std::vector<std::shared_ptr<IDocBlock>>;

  // Adds a block; white space just before it (the previous token of the same
  // call of the adapter) becomes part of its extent.
  const std::shared_ptr<IDocBlock>& Append(std::shared_ptr<IDocBlock> block, Tokens previousToken,
                                           Text::Span previousPosition);
  // From the first block's extent to the last one's; the invalid span when empty.
  Text::Span Extent() const {
    if (blocks_.empty()) return Text::Span::Invalid();
    int32_t start = blocks_.front()->Extent().Start;
    return Text::Span::Unchecked(start, blocks_.back()->Extent().End() - start);
  }
  std::shared_ptr<IDocBlock> LastDocBlock() const { return blocks_.empty() ? nullptr : blocks_.back(); }
  size_t Count() const { return blocks_.size(); }
  const BlockList& Blocks() const { return blocks_; }

  // The index of the block whose extent contains the position, or -1.
  int32_t FindIndex(int32_t position) const;
  static int32_t FindIndex(const BlockList& blocks, int32_t position);
  // The lowest index of a block whose extent intersects the span, or the count.
  static int32_t FindFirstIn(const BlockList& blocks, Text::Span span);
  // Removes and gives the block at the index when the index is valid.
  bool TryReleaseIndexedBlock(int32_t index, std::shared_ptr<IDocBlock>& block);

  // The arena that holds every node given to Annotate and AnnotateSpan, when
  // the caller knows one: the nodes' bag entries for their blocks go there.
  void SetNodeArena(SyntaxArena* arena) { nodeArena_ = arena; }
  // Attaches the block whose extent holds the character just before the node.
  void Annotate(Ast::LangElement& node);
  // Attaches the first block within the node's span widened by one character to the left.
  void AnnotateSpan(Ast::LangElement& node);

  // Moves the blocks within the span into the statement list: a block between
  // statements (or after the last) becomes a doc statement made by the factory's
  // PHPDoc(span, block); a block inside a statement is dropped. The list needs
  // size(), operator[], begin() and insert(); the factory's result must convert to
  // the list's element type.
  template <class TList, class TFactory>
  void Merge(Text::Span span, TList& statements, TFactory& factory) {
    // Most lists have no block within them: that is told inline, mostly from
    // the last block alone (the blocks are in source order).
    if (blocks_.empty() || span.Start >= blocks_.back()->Extent().End() || !Intersects(Extent(), span)) return;
    MergeWithin(span, statements, factory);
  }

  // Two spans intersect when the larger start is below the smaller end.
  static bool Intersects(Text::Span a, Text::Span b) { return std::max(a.Start, b.Start) < std::min(a.End(), b.End()); }
  static bool Contains(Text::Span s, int32_t p) { return s.Start <= p && p < s.End(); }

 private:
  template <class TList, class TFactory>
  [[gnu::noinline]] void MergeWithin(Text::Span span, TList& statements, TFactory& factory) {
    const int32_t first = FindFirstIn(blocks_, span);
    int32_t k = first;
    size_t i = 0;
    int32_t moved = 0;
    while (k < static_cast<int32_t>(blocks_.size())) {
      const std::shared_ptr<IDocBlock>& b = blocks_[k];
      if (!Intersects(b->Extent(), span)) break;
      while (i < statements.size() && DocBlockExtent::IsBelowOrNull(*b, statements[i])) ++i;
      if (i == statements.size() || DocBlockExtent::IsAbove(*b, statements[i])) {
        statements.insert(statements.begin() + i, factory.PHPDoc(b->Span(), b));
        ++i;
      }
      ++moved;
      ++k;
    }
    if (moved > 0) blocks_.erase(blocks_.begin() + first, blocks_.begin() + first + moved);
  }

  BlockList blocks_;
  SyntaxArena* nodeArena_ = nullptr;
};

}  // namespace Quillon::PHP::Syntax
