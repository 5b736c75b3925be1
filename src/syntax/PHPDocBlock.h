#pragma once
// Doc comments ("/**" ... "*/") in the tree: the interface both doc-block models
// implement, and the light model of the parser side, which splits the comment
// into a summary and a list of "@" entries on first use.
//
// Doc blocks are shared objects (std::shared_ptr): the lexer makes them before
// any node exists, and the node they document keeps them in its property bag.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "syntax/AstNode.h"
#include "platform/FastCast.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Syntax::Ast {

// One entry of a doc block.
class IDocEntry {
 public:
  virtual ~IDocEntry() = default;
  virtual Text::Span Span() const = 0;
  virtual std::u16string ToString() const = 0;
  virtual IDocEntry* Next() const = 0;
};

class IDocBlock {
 public:
  virtual ~IDocBlock() = default;
  // Where the comment stands.
  virtual Text::Span Span() const = 0;
  // The stretch the block claims: starts equal to Span; the lexer widens it over
  // the white space before and the trivia after the comment.
  virtual Text::Span Extent() const = 0;
  virtual void SetExtent(Text::Span extent) = 0;
  virtual LangElement* ContainingElement() const = 0;
  virtual void SetContainingElement(LangElement* element) = 0;
  virtual void VisitMe(TreeVisitor& visitor) = 0;
  // The first parsed entry (the block is parsed on first use), or null.
  virtual IDocEntry* FirstEntry() = 0;
  // Whether the block has a non-empty summary; the summary goes to the output.
  virtual bool HasSummary(std::u16string& summary) = 0;
  // The block as a tree element when it is one (the parser-side block is).
  virtual LangElement* AsLangElement() { return nullptr; }
};

class IDocBlockFactory {
 public:
  virtual ~IDocBlockFactory() = default;
  // A new block for one doc comment, its extent equal to the span.
  virtual std::shared_ptr<IDocBlock> CreateDocBlock(Text::Span span, std::u16string_view text) = 0;
};

class CommonDocEntry final : public IDocEntry {
 public:
  CommonDocEntry(std::u16string text, Text::Span span) : text_(std::move(text)), span_(span) {}
  Text::Span Span() const override { return span_; }
  std::u16string ToString() const override { return text_; }
  IDocEntry* Next() const override { return next_.get(); }
  const std::u16string& Text() const { return text_; }

 private:
  friend class PHPDocBlock;
  std::unique_ptr<IDocEntry> next_;
  std::u16string text_;
  Text::Span span_;
};

class PHPDocBlock final : public LangElementEntireSpan, public IDocBlock {
 public:
  PHPDocBlock(Text::Span span, std::u16string_view text);
  // A block whose text is kept in the arena of the tree it belongs to.
  PHPDocBlock(Text::Span span, std::u16string_view text, SyntaxArena& arena);
  ~PHPDocBlock() override;

  Text::Span Span() const override { return LangElementEntireSpan::Span(); }
  Text::Span Extent() const override { return extent_; }
  void SetExtent(Text::Span extent) override { extent_ = extent; }
  LangElement* ContainingElement() const override { return LangElement::ContainingElement(); }
  void SetContainingElement(LangElement* element) override { LangElement::SetContainingElement(element); }
  void VisitMe(TreeVisitor& visitor) override;
  IDocEntry* FirstEntry() override;
  bool HasSummary(std::u16string& summary) override;
  LangElement* AsLangElement() override { return this; }
  // The summary (parsing the block if needed).
  std::u16string ToString();
  // The raw comment while it is not parsed; empty afterwards.
  std::u16string Text() const;

  // Parses once; later calls do nothing. Summary and entries are published
  // together in one step, so a reader sees both or neither.
  void EnsureParsed();
  // Splits a comment into its entries and summary. False for an empty text.
  static bool ParseNoLock(std::u16string_view text, int32_t offset, std::unique_ptr<IDocEntry>& firstEntry,
                          std::u16string& summary);

 private:
  struct Parsed {
    std::unique_ptr<IDocEntry> Entries;
    std::u16string Summary;
  };
  // The raw text until parsed; comments are almost always Latin-1 and are then
  // kept one byte per character.
  struct RawText {
    std::u16string Wide;
    std::string Narrow;
    bool IsWide = false;
    std::u16string ToWide() const {
      if (IsWide) return Wide;
      std::u16string w;
      w.reserve(Narrow.size());
      for (char c : Narrow) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      return w;
    }
  };
  static std::shared_ptr<const RawText> MakeRawText(std::u16string_view text);
  Platform::AtomicSharedPtr<const RawText> text_;
  // Text kept in the tree's arena: one byte per character when it is Latin-1.
  TextRef arenaText_;
  ArrayRef<uint8_t> arenaNarrow_;
  std::atomic<bool> arenaTextLive_{false};
  std::u16string ArenaText() const;
  std::atomic<Parsed*> parsed_{nullptr};
  Text::Span extent_;
};

struct PHPDocBlockHelper {
  // Attaches the block to the element (bag key: IDocBlock) and sets its
  // containing element; null removes a stored block. No lock: tree building only.
  // Given the arena that holds the element, the bag's entry takes its room there.
  static void SetPHPDocNoLock(LangElement& element, std::shared_ptr<IDocBlock> docBlock, SyntaxArena* arena = nullptr);
  // The doc comment stored on a node, or null.
  static std::shared_ptr<IDocBlock> GetDocComment(const AstNode& node);
  // The same without a count of its own, for a reader done with the block
  // before the node goes: the node keeps it, and only tree building replaces
  // or removes it.
  static IDocBlock* FindDocComment(const AstNode& node) {
    return node.PropertiesNoLock().IsEmpty() ? nullptr : FindStoredDocComment(node);
  }

 private:
  static IDocBlock* FindStoredDocComment(const AstNode& node);
};

// Walks the entries of a doc block that are a T.
template <class T>
struct DocBlockEntriesEnumerator {
  explicit DocBlockEntriesEnumerator(IDocEntry* first) : next_(first) {}
  bool MoveNext() {
    while (next_) {
      IDocEntry* e = next_;
      next_ = e->Next();
      if (auto* t = FastCast<T>(e)) {
        current_ = t;
        return true;
      }
    }
    current_ = nullptr;
    return false;
  }
  T* Current() const { return current_; }

 private:
  IDocEntry* next_;
  T* current_ = nullptr;
};

struct DocBlockExtensions {
  template <class T>
  static T* GetElementOfType(IDocBlock& block) {
    DocBlockEntriesEnumerator<T> e(block.FirstEntry());
    return e.MoveNext() ? e.Current() : nullptr;
  }
};

}  // namespace Quillon::PHP::Syntax::Ast
