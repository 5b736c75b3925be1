#pragma once
// The tree a pattern is read into. Every node is reduced to a simpler
// equivalent the moment it is added to its parent, so a finished tree is
// already normalised for the code writer and the start-of-match analyses.
//
// Nodes live in the arena of their parse and point to each other with plain
// pointers (parents too); the arena frees them all at once, so no tree walk,
// not even destruction, recurses.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quillon::Library::RegularExpressions {

class RegexNodeArena;

class RegexNode {
 public:
  // The kinds. The leaf kinds 3 to 22 and 41 to 45 are also opcodes of the
  // written program.
  static constexpr int32_t CharLoop = 3;
  static constexpr int32_t NotCharLoop = 4;
  static constexpr int32_t SetLoop = 5;
  static constexpr int32_t CharLazy = 6;
  static constexpr int32_t NotCharLazy = 7;
  static constexpr int32_t SetLazy = 8;
  static constexpr int32_t Char = 9;
  static constexpr int32_t NotChar = 10;
  static constexpr int32_t Set = 11;
  static constexpr int32_t Text = 12;
  static constexpr int32_t Backreference = 13;
  static constexpr int32_t LineStart = 14;
  static constexpr int32_t LineEnd = 15;
  static constexpr int32_t WordBoundary = 16;
  static constexpr int32_t NonWordBoundary = 17;
  static constexpr int32_t TextStart = 18;
  static constexpr int32_t MatchStart = 19;
  static constexpr int32_t TextEndOrFinalNewline = 20;
  static constexpr int32_t TextEnd = 21;
  static constexpr int32_t Nothing = 22;
  static constexpr int32_t Empty = 23;
  static constexpr int32_t Alternation = 24;
  static constexpr int32_t Concatenation = 25;
  static constexpr int32_t Loop = 26;
  static constexpr int32_t LazyLoop = 27;
  static constexpr int32_t Capture = 28;
  static constexpr int32_t Group = 29;
  static constexpr int32_t PositiveLookaround = 30;
  static constexpr int32_t NegativeLookaround = 31;
  static constexpr int32_t Atomic = 32;
  static constexpr int32_t ReferenceConditional = 33;
  static constexpr int32_t ExpressionConditional = 34;
  static constexpr int32_t Define = 35;
  static constexpr int32_t EcmaWordBoundary = 41;
  static constexpr int32_t NonEcmaWordBoundary = 42;
  static constexpr int32_t ResetMatchStart = 43;
  static constexpr int32_t SubroutineCall = 44;
  static constexpr int32_t BacktrackingVerb = 45;

  static constexpr int32_t Infinite = 2147483647;

  int32_t Kind() const { return kind_; }
  int32_t Options() const { return options_; }
  char16_t Ch() const { return ch_; }
  const std::u16string& Str() const { return str_; }
  int32_t M() const { return m_; }
  int32_t N() const { return n_; }
  RegexNode* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  RegexNode* Child(size_t i) const { return children_[i]; }
  RegexNodeArena& Arena() const { return *arena_; }

  void SetKind(int32_t kind) { kind_ = kind; }
  void SetOptions(int32_t options) { options_ = options; }
  void SetCh(char16_t ch) { ch_ = ch; }
  void SetStr(std::u16string str) { str_ = std::move(str); }
  void SetM(int32_t m) { m_ = m; }
  void SetN(int32_t n) { n_ = n; }
  void SetParent(RegexNode* parent) { parent_ = parent; }

  // Reduces the child, appends the result and becomes its parent.
  void AddChild(RegexNode* child);
  // Appends without reducing (for nodes built already reduced).
  void AddChildUnreduced(RegexNode* child);
  // The quantified form: Empty for {0}, the node itself for {1}, a loop kind
  // for a character or set, else a Loop / LazyLoop around the node.
  RegexNode* MakeQuantifier(bool lazy, int32_t min, int32_t max);
  RegexNode* MakePossessive();
  // A right-to-left concatenation keeps its children in matching order.
  void ReverseLeft();
  // The simpler equivalent of this node (possibly itself, changed in place).
  RegexNode* Reduce();

  // The children, for the byte-range folding that rewrites them in place.
  std::vector<RegexNode*>& MutableChildren() { return children_; }

 private:
  friend class RegexNodeArena;
  RegexNode(RegexNodeArena* arena, int32_t kind, int32_t options) : arena_(arena), kind_(kind), options_(options) {}

  RegexNode* ReduceGroup();
  RegexNode* ReduceRep();
  RegexNode* ReduceSet();
  RegexNode* ReduceAlternation();
  RegexNode* ReduceConcatenation();
  RegexNode* StripEnation(int32_t emptyKind);

  RegexNodeArena* arena_;
  int32_t kind_;
  int32_t options_;
  int32_t m_ = 0;
  int32_t n_ = 0;
  char16_t ch_ = 0;
  std::u16string str_;
  std::vector<RegexNode*> children_;
  RegexNode* parent_ = nullptr;
};

// Owns the nodes of one parse.
class RegexNodeArena {
 public:
  RegexNodeArena() = default;
  RegexNodeArena(const RegexNodeArena&) = delete;
  RegexNodeArena& operator=(const RegexNodeArena&) = delete;

  RegexNode* New(int32_t kind, int32_t options);
  RegexNode* NewChar(int32_t kind, int32_t options, char16_t ch);
  RegexNode* NewText(int32_t kind, int32_t options, std::u16string str);
  RegexNode* NewLoop(int32_t kind, int32_t options, int32_t m, int32_t n);
  size_t Count() const { return nodes_.size(); }

 private:
  std::deque<RegexNode> nodes_;
};

// What parsing a pattern gives: the root and the capture numbering.
struct RegexTree {
  std::unique_ptr<RegexNodeArena> Arena;
  RegexNode* Root = nullptr;
  // Capture number to the index of its opening parenthesis.
  std::unordered_map<int32_t, int32_t> CaptureMap;
  // The sorted capture numbers, only when they are not exactly 0 to n - 1.
  std::optional<std::vector<int32_t>> CaptureNumberList;
  std::unordered_map<std::u16string, int32_t> GroupNameMap;
  std::vector<std::u16string> GroupNameList;
  // The highest capture number plus one.
  int32_t CaptureTop = 1;
  int32_t Options = 0;
};

}  // namespace Quillon::Library::RegularExpressions
