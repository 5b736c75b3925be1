/*
 * Turns the newline field of the option bits into a set of kind bits, and that set into either a
 * character class or a node that consumes one newline. Where the plain nodes don't serve, the dot
 * negates the class, and the anchors put the node inside a lookaround so that they test for a
 * newline without consuming it. No state is kept between calls: new nodes go into the caller's
 * arena, and the returned root has no parent until the caller attaches it.
 */
#include "pcre/RegexNewlines.h"

#include <vector>

#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"

namespace Quillon::Library::RegularExpressions {

namespace {

// PCRE_NEWLINE_ANYCRLF, 0x500000, comes out as 5; 0 means that no convention was set.
int32_t NewlineField(int32_t options) { return (options & RegexOptions::NewlineMask) >> RegexOptions::NewlineShift; }

// Line feed, or no convention at all: the plain nodes serve.
bool HasConvention(int32_t options) {
  const int32_t field = NewlineField(options);
  return field != 0 && field != 2;
}

}  // namespace

// Field 3 gives CrLf alone, so a lone \r or \n is then no newline. Field 0 falls to the default
// and counts as line feed.
int32_t RegexNewlines::GetNewlineTypes(int32_t options) {
  switch (NewlineField(options)) {
    case 1: return NewlineKinds::CarriageReturn;
    case 3: return NewlineKinds::CrLf;
    case 4: return NewlineKinds::CarriageReturn | NewlineKinds::LineFeed | NewlineKinds::CrLf | NewlineKinds::OtherUnicode;
    case 5: return NewlineKinds::CarriageReturn | NewlineKinds::LineFeed | NewlineKinds::CrLf;
    default: return NewlineKinds::LineFeed;
  }
}

// CrLf adds nothing, being two characters, so CrLf alone gives an empty class. CreateDot relies on
// that.
RegexCharClass RegexNewlines::GetNewlineCharClass(int32_t kinds, int32_t options) {
  RegexCharClass cc;
  if ((kinds & NewlineKinds::CarriageReturn) != 0) cc.AddChar(u'\r');
  if ((kinds & NewlineKinds::LineFeed) != 0) cc.AddChar(u'\n');
  if ((kinds & NewlineKinds::OtherUnicode) != 0) {
    cc.AddChar(u'\v');
    cc.AddChar(u'\f');
    cc.AddChar(u'\u0085');
    // These two lie above U+00FF and need the UTF flag; U+0085 goes in without it.
    if ((options & RegexOptions::PCRE_UTF8) != 0) {
      cc.AddChar(u'\u2028');
      cc.AddChar(u'\u2029');
    }
  }
  return cc;
}

RegexNode* RegexNewlines::CreateNewLineParseNode(RegexNodeArena& arena, int32_t kinds, int32_t options) {
  std::vector<RegexNode*> alternatives;
  if ((kinds & NewlineKinds::AtMatchStart) != 0) alternatives.push_back(arena.New(RegexNode::MatchStart, options));
  if ((kinds & NewlineKinds::AtTextEnd) != 0) alternatives.push_back(arena.New(RegexNode::TextEnd, options));
  // The pair has to come before the set: tried first, the set would take the \r and leave the \n
  // behind.
  if ((kinds & NewlineKinds::CrLf) != 0) alternatives.push_back(arena.NewText(RegexNode::Text, options, u"\r\n"));
  constexpr int32_t singles = NewlineKinds::CarriageReturn | NewlineKinds::LineFeed | NewlineKinds::OtherUnicode;
  if ((kinds & singles) != 0)
    alternatives.push_back(arena.NewText(RegexNode::Set, options, GetNewlineCharClass(kinds, options).ToStringClass()));
  // Not reduced yet. The caller's AddChild does that, and makes a set of \r alone a plain Char.
  if (alternatives.size() == 1) return alternatives[0];
  RegexNode* alternation = arena.New(RegexNode::Alternation, options);
  for (RegexNode* a : alternatives) alternation->AddChild(a);
  // Keeps the matched pair whole. Without it, \R\n could match "\r\n" by backtracking to \r alone.
  RegexNode* atomic = arena.New(RegexNode::Atomic, options);
  atomic->AddChild(alternation);
  return atomic;
}

RegexNode* RegexNewlines::CreateDot(RegexNodeArena& arena, int32_t options) {
  // Tested before the convention, since a dot that matches everything has no newline to leave out.
  if ((options & RegexOptions::PCRE_DOTALL) != 0)
    return arena.NewText(RegexNode::Set, options, RegexCharClass::AnyClass());
  if (!HasConvention(options)) return arena.NewChar(RegexNode::NotChar, options, u'\n');
  RegexCharClass cc = GetNewlineCharClass(GetNewlineTypes(options), options);
  // Under CRLF alone no single character is a newline: the negated empty set
  // holds every character.
  cc.SetNegated(true);
  return arena.NewText(RegexNode::Set, options, cc.ToStringClass());
}

RegexNode* RegexNewlines::CreateCircumflex(RegexNodeArena& arena, int32_t options) {
  const bool multiline = (options & RegexOptions::Multiline) != 0;
  // Without multiline only the start of the text counts, whatever the convention, so no sub-tree
  // is needed.
  if (!HasConvention(options) || !multiline)
    return arena.New(multiline ? RegexNode::LineStart : RegexNode::TextStart, options);
  // The newline ends at the current position, so it is matched backwards; the nodes inside carry
  // the same direction.
  const int32_t behind = options | RegexOptions::RightToLeft;
  RegexNode* lookbehind = arena.New(RegexNode::PositiveLookaround, behind);
  lookbehind->AddChild(
      CreateNewLineParseNode(arena, GetNewlineTypes(options) | NewlineKinds::AtMatchStart, behind));
  return lookbehind;
}

RegexNode* RegexNewlines::CreateDollar(RegexNodeArena& arena, int32_t options) {
  const bool multiline = (options & RegexOptions::Multiline) != 0;
  const bool endOnly = (options & RegexOptions::PCRE_DOLLAR_ENDONLY) != 0;
  // Multiline gets into this branch only without a convention, and there it wins over
  // PCRE_DOLLAR_ENDONLY.
  if (!HasConvention(options) || (!multiline && endOnly)) {
    if (multiline) return arena.New(RegexNode::LineEnd, options);
    return arena.New(endOnly ? RegexNode::TextEnd : RegexNode::TextEndOrFinalNewline, options);
  }
  if (!multiline) return CreateEndZ(arena, options);
  // The newline to test follows the position, even when the "$" itself stands in a right-to-left
  // part.
  const int32_t ahead = options & ~RegexOptions::RightToLeft;
  RegexNode* lookahead = arena.New(RegexNode::PositiveLookaround, ahead);
  lookahead->AddChild(CreateNewLineParseNode(arena, GetNewlineTypes(options) | NewlineKinds::AtTextEnd, ahead));
  return lookahead;
}

// Builds a lookahead for an optional newline and then the end of the text. Under CRLF, in
// "ab\r\n", it holds at 2, where the loop takes the pair, and at 4, where it takes nothing.
RegexNode* RegexNewlines::CreateEndZ(RegexNodeArena& arena, int32_t options) {
  if (!HasConvention(options)) return arena.New(RegexNode::TextEndOrFinalNewline, options);
  const int32_t ahead = options & ~RegexOptions::RightToLeft;
  RegexNode* optional = arena.NewLoop(RegexNode::Loop, ahead, 0, 1);
  optional->AddChild(CreateNewLineParseNode(arena, GetNewlineTypes(options), ahead));
  RegexNode* sequence = arena.New(RegexNode::Concatenation, ahead);
  sequence->AddChild(optional);
  sequence->AddChild(arena.New(RegexNode::TextEnd, ahead));
  RegexNode* lookahead = arena.New(RegexNode::PositiveLookaround, ahead);
  lookahead->AddChild(sequence);
  return lookahead;
}

RegexNode* RegexNewlines::CreateLineBreak(RegexNodeArena& arena, int32_t options) {
  // This field is separate from the newline convention, so choosing CR leaves \R as it was. With
  // the field unset, \R takes the wide set.
  const bool anyCrLf = (options & RegexOptions::BsrMask) == RegexOptions::PCRE_BSR_ANYCRLF;
  const int32_t kinds = anyCrLf ? NewlineKinds::CarriageReturn | NewlineKinds::LineFeed | NewlineKinds::CrLf
                                : NewlineKinds::CarriageReturn | NewlineKinds::LineFeed | NewlineKinds::CrLf |
                                      NewlineKinds::OtherUnicode;
  return CreateNewLineParseNode(arena, kinds, options);
}

}  // namespace Quillon::Library::RegularExpressions
