/*
 * Keeps the doc blocks of a parse in a list and hands each to at most one node. Append adds at the
 * end, the two binary searches find a block by position or by span, and a release takes it out of
 * the list so that it cannot be attached twice. The searches need extents that ascend and do not
 * overlap, so blocks must arrive in source order.
 */
#include "parser/DocCommentContainer.h"

#include "syntax/PHPDocBlock.h"

namespace Quillon::PHP::Syntax {

const std::shared_ptr<IDocBlock>& DocCommentContainer::Append(std::shared_ptr<IDocBlock> block, Tokens previousToken,
                                                              Text::Span previousPosition) {
  if (previousToken == Tokens::T_WHITESPACE) {
    // White space at 10 to 12 before a comment at 12 to 30 gives the extent 10 to 30.
    Text::Span extent = block->Extent();
    block->SetExtent(Text::Span::Unchecked(previousPosition.Start, extent.End() - previousPosition.Start));
  }
  // Room for several from the first: a file with doc comments mostly has a
  // few waiting at once, which would otherwise move the list as it grows.
  if (blocks_.capacity() == 0) blocks_.reserve(8);
  blocks_.push_back(std::move(block));
  // The reference points into the vector: the next append or release may leave it dangling.
  return blocks_.back();
}

int32_t DocCommentContainer::FindIndex(int32_t position) const {
  if (blocks_.empty()) return -1;
  // Mostly the block asked for is the last one: the blocks inside a
  // declaration have gone to its statements by the time it is annotated.
  const int32_t last = static_cast<int32_t>(blocks_.size()) - 1;
  if (Contains(blocks_[last]->Extent(), position)) return last;
  if (!Contains(Extent(), position)) return -1;
  int32_t i = FindIndex(blocks_, position);
  return i >= 0 && Contains(blocks_[i]->Extent(), position) ? i : -1;
}

int32_t DocCommentContainer::FindIndex(const BlockList& blocks, int32_t position) {
  int32_t lo = 0, hi = static_cast<int32_t>(blocks.size()) - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    Text::Span e = blocks[mid]->Extent();
    if (Contains(e, position)) return mid;
    // The block does not hold the position, so a smaller start means it ends at or before it. A
    // position in a gap ends the loop with -1.
    if (e.Start < position)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

int32_t DocCommentContainer::FindFirstIn(const BlockList& blocks, Text::Span span) {
  int32_t result = static_cast<int32_t>(blocks.size());
  int32_t lo = 0, hi = result - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    Text::Span e = blocks[mid]->Extent();
    if (e.Start >= span.End()) {
      hi = mid - 1;
    } else if (span.Start >= e.End()) {
      lo = mid + 1;
    } else {
      // A hit is only a candidate, as an earlier block may intersect too. With extents 0-5, 5-9
      // and 12-20 and the span 4-13, index 1 hits first, then index 0 replaces it.
      result = mid;
      hi = mid - 1;
    }
  }
  return result;
}

bool DocCommentContainer::TryReleaseIndexedBlock(int32_t index, std::shared_ptr<IDocBlock>& block) {
  if (index < 0 || index >= static_cast<int32_t>(blocks_.size())) {
    block = nullptr;
    return false;
  }
  block = std::move(blocks_[index]);
  // Later blocks move down by one, so indexes found before a release no longer hold.
  blocks_.erase(blocks_.begin() + index);
  return true;
}

void DocCommentContainer::Annotate(Ast::LangElement& node) {
  std::shared_ptr<IDocBlock> block;
  if (TryReleaseIndexedBlock(FindIndex(node.Span().Start - 1), block))
    Ast::PHPDocBlockHelper::SetPHPDocNoLock(node, std::move(block), nodeArena_);
}

void DocCommentContainer::AnnotateSpan(Ast::LangElement& node) {
  Text::Span span = node.Span();
  Text::Span widened = Text::Span::Unchecked(span.Start - 1, span.Length + 1);
  std::shared_ptr<IDocBlock> block;
  if (TryReleaseIndexedBlock(FindFirstIn(blocks_, widened), block))
    Ast::PHPDocBlockHelper::SetPHPDocNoLock(node, std::move(block), nodeArena_);
}

}  // namespace Quillon::PHP::Syntax
