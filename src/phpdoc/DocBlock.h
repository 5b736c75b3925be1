#pragma once
// A doc comment attached to a syntax element: it keeps the comment's text and
// position and is parsed into a summary and a linked list of tags on first use.
//
// Any thread may read a block. The parse takes no lock: the text is held by
// shared ownership, so a reader that still finds it keeps it alive while it
// parses; the result (tags and summary together) is one immutable object,
// published once with a compare-and-exchange; a racing thread's equal result
// is dropped; the text is released last.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/DocParser.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/PropertyCollection.h"
#include "text/CompressedString.h"
#include "platform/FastCast.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::DocComments {

using Syntax::Ast::IDocBlock;
using Syntax::Ast::LangElement;

class DocBlock final : public Syntax::PropertyCollectionClass, public IDocBlock {
 public:
  // A block for a comment at a place in a file.
  DocBlock(Text::Span span, std::u16string_view text);
  // A block over a text alone (assembled annotations): both spans invalid; it
  // parses with file offset 0 and no naming context.
  explicit DocBlock(std::u16string_view text);
  ~DocBlock() override;

  Text::Span Span() const override { return span_; }
  // The span given at creation; the lexer may widen it.
  Text::Span Extent() const override { return extent_; }
  void SetExtent(Text::Span extent) override { extent_ = extent; }
  LangElement* ContainingElement() const override { return containingElement_.load(std::memory_order_acquire); }
  void SetContainingElement(LangElement* element) override {
    containingElement_.store(element, std::memory_order_release);
  }
  // The block's own property bag.
  Syntax::PropertyCollectionClass& Properties() { return *this; }
  void VisitMe(Syntax::TreeVisitor& visitor) override;

  // Parses once; every reader of parsed content calls it first.
  void EnsureParsed();
  // The first tag, null when there are none.
  Syntax::Ast::IDocEntry* FirstEntry() override;
  Syntax::Ast::IDocEntry* Entries() { return FirstEntry(); }
  bool HasSummary();
  // The summary (empty when none); true when it is not empty.
  bool HasSummary(std::u16string& summary) override;
  // False only when no tag of the block declares or imports a type name
  // (TypeAliasTag), told without parsing a block that is not parsed yet:
  // every such tag's name holds "template" or "-type".
  bool MayDeclareTypeNames() const;
  // False only when no tag of the block is named `name` (given in lower
  // case), told without parsing a block that is not parsed yet: a tag is "@"
  // and its name, which compares ignoring ASCII case.
  bool MayHoldTag(std::u16string_view name) const;
  // Whether the text is still held (not parsed yet).
  bool IsParsed() const { return parsed_.load(std::memory_order_acquire) != nullptr; }

 private:
  struct Parsed {
    DocTagList Tags;
    Quillon::Text::Compression::CompressedString Summary;
  };
  const Parsed& EnsureParsedResult();

  Platform::AtomicSharedPtr<const std::u16string> sourceText_;
  std::atomic<Parsed*> parsed_{nullptr};
  std::atomic<LangElement*> containingElement_{nullptr};
  Text::Span span_;
  Text::Span creationSpan_;
  Text::Span extent_;
};

// Makes a DocBlock per doc comment the lexer meets.
class DocBlockFactory final : public Syntax::Ast::IDocBlockFactory {
 public:
  static DocBlockFactory& Instance();
  std::shared_ptr<IDocBlock> CreateDocBlock(Text::Span span, std::u16string_view text) override;
};

// The doc blocks collected for a source unit.
class IDocBlocksContainer {
 public:
  virtual ~IDocBlocksContainer() = default;
  virtual const std::vector<std::shared_ptr<IDocBlock>>& PhpDocBlocks() const = 0;
};

// Helpers over either doc-block class.
struct DocCommentExtensions {
  // The element's block, else a doc comment standing as the statement right
  // before the element's statement, else null.
  static std::shared_ptr<IDocBlock> GuessPHPDocAbove(const Syntax::Ast::AstNode* element);
  // Stores the block under its runtime class (a block of the same class is
  // replaced), or removes the node's block when the block is null. The block's
  // containing element is not touched.
  static Syntax::Ast::AstNode* SetPHPDoc(Syntax::Ast::AstNode* node, std::shared_ptr<IDocBlock> block);
  // The tag's type text; null when there is none or it is empty.
  static SharedString GetTypeNameString(const TypeVarDescTag* tag);
  // The last tag that is exactly a ReturnTag.
  static ReturnTag* GetReturn(IDocBlock* block);
  static bool HasInternalTag(IDocBlock* block, InternalTag*& tag);
  // The summary, none when it is empty.
  static std::optional<std::u16string> GetSummary(IDocBlock* block);
  // Whether the block only inherits its documentation: none, empty, only
  // "{@inheritdoc}", or nothing but inherit-doc tags.
  static bool IsInheritDoc(IDocBlock* block);
  // The naming context in force at an element: of its namespace, else of its
  // file; null when neither is found.
  static const Syntax::NamingContext* GetNamingContext(const LangElement* element);
  template <class T>
  static T* GetContainingElementOfType(const IDocBlock* block) {
    if (!block) return nullptr;
    for (LangElement* e = block->ContainingElement(); e; e = e->ContainingElement()) {
      if (auto* t = FastCast<T>(e)) return t;
    }
    return nullptr;
  }
};

}  // namespace Quillon::PHP::DocComments
