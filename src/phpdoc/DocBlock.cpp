#include "phpdoc/DocBlock.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::DocComments {

using Syntax::Ast::IDocEntry;
using Text::Span;

DocBlock::DocBlock(Text::Span span, std::u16string_view text)
    : sourceText_(std::make_shared<const std::u16string>(text)), span_(span), creationSpan_(span), extent_(span) {}

DocBlock::DocBlock(std::u16string_view text) : DocBlock(Text::Span::Invalid(), text) {}

DocBlock::~DocBlock() { std::unique_ptr<Parsed>(parsed_.load(std::memory_order_acquire)); }

void DocBlock::VisitMe(Syntax::TreeVisitor& visitor) { visitor.VisitPHPDocBlock(*this); }

const DocBlock::Parsed& DocBlock::EnsureParsedResult() {
  if (Parsed* done = parsed_.load(std::memory_order_acquire)) return *done;
  // The text stays alive while this thread holds it, whatever others do.
  std::shared_ptr<const std::u16string> text = sourceText_.load(std::memory_order_acquire);
  if (!text) {
    // The text is cleared only after a result was published.
    if (Parsed* done = parsed_.load(std::memory_order_acquire)) return *done;
    static const Platform::NoDestructor<Parsed> empty;
    return empty.Get();
  }
  auto result = std::make_unique<Parsed>();
  // The summary is copied into its kept form at once: one buffer of the
  // thread's serves every parse.
  thread_local std::u16string summary;
  const Syntax::NamingContext* naming = DocCommentExtensions::GetNamingContext(ContainingElement());
  DocParser::Parse(*text, span_.IsValid() ? span_.Start : 0, naming, summary, result->Tags);
  // Every parsed block makes one and few are read: a byte a unit, else long
  // summaries compressed with the quick codes and short ones plain. No
  // summary is no text at all.
  const bool plain = summary.size() < 128;
  if (!summary.empty())
    result->Summary = Quillon::Text::Compression::CompressedString::CreateNarrow(summary, plain);
  // A summary of hundreds of kilobytes leaves no buffer of its size behind.
  if (summary.capacity() > 65536) std::u16string().swap(summary);
  Parsed* expected = nullptr;
  if (parsed_.compare_exchange_strong(expected, result.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    expected = result.release();
  }
  sourceText_.store(nullptr, std::memory_order_release);
  return *expected;
}

void DocBlock::EnsureParsed() { EnsureParsedResult(); }

bool DocBlock::MayDeclareTypeNames() const {
  std::shared_ptr<const std::u16string> text = sourceText_.load(std::memory_order_acquire);
  // Parsed already (or being parsed): the tags are at hand.
  if (!text) return true;
  // Tag names compare ignoring ASCII case.
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  auto holds = [&](std::u16string_view needle) {
    return std::search(text->begin(), text->end(), needle.begin(), needle.end(),
                       [&](char16_t a, char16_t b) { return fold(a) == b; }) != text->end();
  };
  return holds(u"template") || holds(u"-type");
}

namespace {
// The first '@' of the text from `from` on, or npos. Most of a comment is
// prose between tags: scanned eight or four units at a time.
size_t FindTagMark(std::u16string_view text, size_t from) {
  const char16_t* const begin = text.data();
  const char16_t* p = begin + from;
  const char16_t* const end = begin + text.size();
#if defined(__SSE2__)
  const __m128i marks = _mm_set1_epi16(u'@');
  for (; end - p >= 8; p += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Two mask bits a unit; the lowest set is the first '@' of the eight.
    if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(units, marks)); found != 0)
      return static_cast<size_t>(p - begin) + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)) >> 1);
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kMarks = 0x0040004000400040ull, kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
    for (; end - p >= 4; p += 4) {
      uint64_t word;
      std::memcpy(&word, p, sizeof(word));
      const uint64_t x = word ^ kMarks;
      // The lowest unit flagged is the first '@' of the four.
      if (const uint64_t zero = (x - kOnes) & ~x & kHighs; zero != 0)
        return static_cast<size_t>(p - begin) + static_cast<size_t>(std::countr_zero(zero) >> 4);
    }
  }
  for (; p < end; ++p)
    if (*p == u'@') return static_cast<size_t>(p - begin);
  return std::u16string_view::npos;
}
}  // namespace

bool DocBlock::MayHoldTag(std::u16string_view name) const {
  std::shared_ptr<const std::u16string> text = sourceText_.load(std::memory_order_acquire);
  if (!text) return true;
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  const std::u16string_view view(*text);
  for (size_t at = FindTagMark(view, 0); at != std::u16string_view::npos; at = FindTagMark(view, at + 1)) {
    if (view.size() - at - 1 < name.size()) return false;
    size_t i = 0;
    while (i < name.size() && fold(view[at + 1 + i]) == name[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

IDocEntry* DocBlock::FirstEntry() {
  const Parsed& p = EnsureParsedResult();
  return p.Tags.empty() ? nullptr : p.Tags.front().get();
}

bool DocBlock::HasSummary() { return !EnsureParsedResult().Summary.IsEmpty(); }

bool DocBlock::HasSummary(std::u16string& summary) {
  const Parsed& p = EnsureParsedResult();
  summary = p.Summary.ToString();
  return !summary.empty();
}

DocBlockFactory& DocBlockFactory::Instance() {
  static Platform::NoDestructor<DocBlockFactory> instance;
  return instance.Get();
}

std::shared_ptr<IDocBlock> DocBlockFactory::CreateDocBlock(Span span, std::u16string_view text) {
  return std::make_shared<DocBlock>(span, text);
}

namespace {

using Syntax::Ast::Statement;

// The statements of a block-like element, or null.
const Syntax::ArrayRef<Statement*>* StatementsOf(const LangElement* element) {
  if (auto* block = FastCast<const Syntax::Ast::BlockStmt>(element)) return &block->Statements();
  if (auto* global = FastCast<const Syntax::Ast::GlobalCode>(element)) return &global->Statements();
  return nullptr;
}

bool TryGetIndexOf(const Syntax::ArrayRef<Statement*>& list, const Statement* item, int32_t& index) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == item) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = -1;
  return false;
}

}  // namespace

std::shared_ptr<IDocBlock> DocCommentExtensions::GuessPHPDocAbove(const Syntax::Ast::AstNode* element) {
  if (!element) return nullptr;
  if (auto own = element->GetPropertyOfType<std::shared_ptr<IDocBlock>>()) return own;
  auto* lang = FastCast<const LangElement>(element);
  if (!lang) return nullptr;
  const Statement* statement = Syntax::Ast::AstExtensions::LookupContainingElement<Statement>(lang);
  if (!statement) return nullptr;
  const auto* statements = StatementsOf(statement->ContainingElement());
  if (!statements || statements->size() <= 1) return nullptr;
  int32_t index;
  if (!TryGetIndexOf(*statements, statement, index) || index == 0) return nullptr;
  if (auto* doc = FastCast<const Syntax::Ast::PHPDocStmt>((*statements)[static_cast<size_t>(index) - 1]))
    return doc->DocComment();
  return nullptr;
}

Syntax::Ast::AstNode* DocCommentExtensions::SetPHPDoc(Syntax::Ast::AstNode* node, std::shared_ptr<IDocBlock> block) {
  if (!node) throw Platform::ArgumentNullException("node");
  if (block) {
    Syntax::PropertyKey key(typeid(*block));
    node->SetProperty(key, Syntax::PropertyValue::Of<std::shared_ptr<IDocBlock>>(std::move(block)));
  } else if (auto current = node->GetPropertyOfType<std::shared_ptr<IDocBlock>>()) {
    node->RemoveProperty(Syntax::PropertyKey(typeid(*current)));
  }
  return node;
}

SharedString DocCommentExtensions::GetTypeNameString(const TypeVarDescTag* tag) {
  if (!tag || ViewOf(tag->TypeName()).empty()) return nullptr;
  return tag->TypeName();
}

ReturnTag* DocCommentExtensions::GetReturn(IDocBlock* block) {
  if (!block) return nullptr;
  ReturnTag* last = nullptr;
  for (IDocEntry* e = block->FirstEntry(); e; e = e->Next()) {
    if (typeid(*e) == typeid(ReturnTag)) last = static_cast<ReturnTag*>(e);
  }
  return last;
}

bool DocCommentExtensions::HasInternalTag(IDocBlock* block, InternalTag*& tag) {
  tag = block ? Syntax::Ast::DocBlockExtensions::GetElementOfType<InternalTag>(*block) : nullptr;
  return tag != nullptr;
}

std::optional<std::u16string> DocCommentExtensions::GetSummary(IDocBlock* block) {
  if (!block) return std::nullopt;
  std::u16string summary;
  if (!block->HasSummary(summary)) return std::nullopt;
  return summary;
}

namespace {

// Whether the block has a summary, without a copy of it (a long one would be
// inflated for nothing).
bool HasAnySummary(IDocBlock& block) {
  if (auto* own = FastCast<DocBlock>(&block)) return own->HasSummary();
  std::u16string summary;
  return block.HasSummary(summary);
}

}  // namespace

bool DocCommentExtensions::IsInheritDoc(IDocBlock* block) {
  if (!block) return true;
  IDocEntry* first = block->FirstEntry();
  if (!first) {
    // Only a summary alone can be the marker: its text is read then only.
    std::u16string summary;
    if (!block->HasSummary(summary)) return true;
    // "{@inheritdoc}" in any letter case
    static constexpr std::u16string_view kMarker = u"{@inheritdoc}";
    if (summary.size() == kMarker.size()) {
      bool same = true;
      for (size_t i = 0; i < summary.size() && same; ++i) {
        char16_t c = summary[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        same = c == kMarker[i];
      }
      if (same) return true;
    }
    return false;
  }
  if (HasAnySummary(*block)) return false;
  for (IDocEntry* e = first; e; e = e->Next()) {
    if (typeid(*e) != typeid(InheritDocTag)) return false;
  }
  return true;
}

const Syntax::NamingContext* DocCommentExtensions::GetNamingContext(const LangElement* element) {
  for (const LangElement* e = element; e; e = e->ContainingElement()) {
    if (auto* ns = FastCast<const Syntax::Ast::NamespaceDecl>(e)) return ns->Naming().get();
    if (auto* global = FastCast<const Syntax::Ast::GlobalCode>(e)) {
      Syntax::SourceUnit* unit = global->SourceUnit();
      return unit ? unit->Naming().get() : nullptr;
    }
  }
  return nullptr;
}

}  // namespace Quillon::PHP::DocComments
