#include "syntax/PHPDocBlock.h"

#include <mutex>
#include <vector>

#include "syntax/TreeVisitor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quillon::PHP::Syntax::Ast {

namespace {
bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// The position of the next line break at or after pos and its length, or npos.
size_t NextLineBreak(std::u16string_view text, size_t pos, size_t& length) {
  for (size_t i = pos; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r') {
      length = (i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      return i;
    }
    if (c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      length = 1;
      return i;
    }
  }
  length = 0;
  return std::u16string_view::npos;
}
}  // namespace

namespace {
// Writes the text to `out` one byte a unit and tells whether every unit fits
// in one (the text is Latin-1); what `out` holds is of no use when not. The
// loop runs over whole comments, which are a good part of real code: one pass
// both narrows and tests, without early exits.
bool NarrowLatin1(std::u16string_view text, char* out) {
  const char16_t* const s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  bool fits = true;
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i all = _mm_setzero_si128();
    auto sixteen = [&](size_t at) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 8));
      all = _mm_or_si128(all, _mm_or_si128(low, high));
      // Exact for units up to 0xFF; the others only make `all` tell.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(low, high));
    };
    for (; i + 16 <= n; i += 16) sixteen(i);
    // The last sixteen again, over some already done, in place of a unit-by-unit tail.
    if (i < n) sixteen(n - 16);
    i = n;
    fits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(all, 8), _mm_setzero_si128())) == 0xFFFF;
  }
#endif
  char16_t rest = 0;
  for (; i < n; ++i) {
    rest |= s[i];
    out[i] = static_cast<char>(static_cast<unsigned char>(s[i]));
  }
  return fits && rest <= 0xFF;
}
}  // namespace

std::shared_ptr<const PHPDocBlock::RawText> PHPDocBlock::MakeRawText(std::u16string_view text) {
  auto raw = std::make_shared<RawText>();
  raw->Narrow.resize(text.size());
  if (!NarrowLatin1(text, raw->Narrow.data())) {
    raw->Narrow.clear();
    raw->Wide = std::u16string(text);
    raw->IsWide = true;
  }
  return raw;
}

PHPDocBlock::PHPDocBlock(Text::Span span, std::u16string_view text)
    : LangElementEntireSpan(span), text_(MakeRawText(text)), extent_(span) {}

PHPDocBlock::PHPDocBlock(Text::Span span, std::u16string_view text, SyntaxArena& arena)
    : LangElementEntireSpan(span), arenaTextLive_(!text.empty()), extent_(span) {
  // Narrowed in the same pass that finds out whether it may be: the few comments
  // beyond Latin-1 leave their narrowed bytes unused in the arena and take their
  // text as it is.
  bool fits = true;
  ArrayRef<uint8_t> narrow = arena.NewArrayFilled<uint8_t>(
      text.size(), [&](uint8_t* out) { fits = NarrowLatin1(text, reinterpret_cast<char*>(out)); });
  if (fits) {
    arenaNarrow_ = narrow;
  } else {
    arenaText_ = arena.NewText(text);
  }
}

std::u16string PHPDocBlock::ArenaText() const {
  if (!arenaText_.empty()) return std::u16string(arenaText_.View());
  return std::u16string(arenaNarrow_.begin(), arenaNarrow_.end());
}

PHPDocBlock::~PHPDocBlock() { std::unique_ptr<Parsed>(parsed_.load(std::memory_order_acquire)).reset(); }

void PHPDocBlock::VisitMe(TreeVisitor& visitor) { visitor.VisitPHPDocBlock(*this); }

bool PHPDocBlock::ParseNoLock(std::u16string_view text, int32_t offset, std::unique_ptr<IDocEntry>& firstEntry,
                              std::u16string& summary) {
  firstEntry.reset();
  summary.clear();
  if (text.empty()) return false;
  const size_t n = text.size();
  CommonDocEntry* last = nullptr;
  size_t pos = 0;
  while (true) {
    size_t breakLength;
    size_t lineBreak = NextLineBreak(text, pos, breakLength);
    size_t lineEnd = lineBreak == std::u16string_view::npos ? n : lineBreak;
    size_t s = pos;
    while (s < lineEnd && (IsWhiteSpace(text[s]) || text[s] == u'*' || (s == 0 && text[s] == u'/'))) ++s;
    size_t e = lineEnd;
    if (lineEnd + 2 >= n && e - s >= 2 && text[e - 2] == u'*' && text[e - 1] == u'/') {
      e -= 2;
    } else if (lineEnd + 1 >= n && e > s && text[e - 1] == u'/') {
      if (e - s == 1) break;
      e -= 1;
    }
    while (e > s && IsWhiteSpace(text[e - 1])) --e;
    std::u16string_view line = text.substr(s, e - s);
    int32_t lineStart = offset + static_cast<int32_t>(s);
    int32_t lineLength = static_cast<int32_t>(e - s);
    if (!line.empty() && line[0] == u'@') {
      auto entry = std::make_unique<CommonDocEntry>(std::u16string(line), Text::Span::Unchecked(lineStart, lineLength));
      CommonDocEntry* raw = entry.get();
      if (!last) firstEntry = std::move(entry);
      else last->next_ = std::move(entry);
      last = raw;
    } else if (last) {
      last->text_ += u'\n';
      last->text_ += line;
      int32_t end = lineStart + lineLength;
      if (end > last->span_.Start) last->span_ = Text::Span::Unchecked(last->span_.Start, end - last->span_.Start);
    } else {
      if (!summary.empty()) summary += u'\n';
      if (!(summary.empty() && line.empty())) summary += line;
    }
    if (lineBreak == std::u16string_view::npos) break;
    pos = lineBreak + breakLength;
  }
  return true;
}

void PHPDocBlock::EnsureParsed() {
  std::shared_ptr<const RawText> raw = text_.load(std::memory_order_acquire);
  bool inArena = arenaTextLive_.load(std::memory_order_acquire);
  if ((!raw && !inArena) || parsed_.load(std::memory_order_acquire)) return;
  auto result = std::make_unique<Parsed>();
  std::u16string text = raw ? raw->ToWide() : ArenaText();
  if (ParseNoLock(text, LangElementEntireSpan::Span().Start, result->Entries, result->Summary)) {
    // Entries and summary go out together: whoever publishes first wins, and no
    // reader ever sees entries without their summary.
    Parsed* expected = nullptr;
    if (parsed_.compare_exchange_strong(expected, result.get(), std::memory_order_acq_rel)) result.release();
  }
  text_.store(nullptr, std::memory_order_release);
  arenaTextLive_.store(false, std::memory_order_release);
}

IDocEntry* PHPDocBlock::FirstEntry() {
  EnsureParsed();
  Parsed* p = parsed_.load(std::memory_order_acquire);
  return p ? p->Entries.get() : nullptr;
}

bool PHPDocBlock::HasSummary(std::u16string& summary) {
  EnsureParsed();
  Parsed* p = parsed_.load(std::memory_order_acquire);
  summary = p ? p->Summary : std::u16string();
  return p && !p->Summary.empty();
}

std::u16string PHPDocBlock::ToString() {
  std::u16string summary;
  HasSummary(summary);
  return summary;
}

std::u16string PHPDocBlock::Text() const {
  auto raw = text_.load(std::memory_order_acquire);
  if (raw) return raw->ToWide();
  return arenaTextLive_.load(std::memory_order_acquire) ? ArenaText() : std::u16string();
}

void PHPDocBlockHelper::SetPHPDocNoLock(LangElement& element, std::shared_ptr<IDocBlock> docBlock, SyntaxArena* arena) {
  if (docBlock) {
    // Under the block's own runtime type: the bag keeps it as its single value.
    IDocBlock* raw = docBlock.get();
    PropertyKey key(typeid(*raw));
    if (arena) element.PropertiesNoLock().SetProperty(key, PropertyValue::Of(std::move(docBlock)), *arena);
    else element.PropertiesNoLock().SetProperty(key, PropertyValue::Of(std::move(docBlock)));
    raw->SetContainingElement(&element);
    return;
  }
  auto stored = element.GetPropertyOfType<std::shared_ptr<IDocBlock>>();
  if (!stored) return;
  element.PropertiesNoLock().RemoveProperty(PropertyKey(typeid(IDocBlock)));
  element.PropertiesNoLock().RemoveProperty(PropertyKey(typeid(*stored)));
}

namespace {
// The look-up in a bag that holds something, under the node's lock (the one
// its own locked reads take); kept out of line so that the common answer for
// a bare node costs no more than a load. The block is built straight into the
// caller's result: the lock covers the walk and the one count taken, nothing
// is moved or released after it.
[[gnu::noinline]] std::shared_ptr<IDocBlock> StoredDocComment(const AstNode& node) {
  std::shared_ptr<IDocBlock> doc;
  std::lock_guard lock(PropertyLockFor(static_cast<const PropertyCollectionClass*>(&node)));
  node.PropertiesNoLock().TryGetPropertyOfType(doc);
  return doc;
}
}  // namespace

IDocBlock* PHPDocBlockHelper::FindStoredDocComment(const AstNode& node) {
  IDocBlock* doc = nullptr;
  std::lock_guard lock(PropertyLockFor(static_cast<const PropertyCollectionClass*>(&node)));
  node.PropertiesNoLock().TryGetPropertyOfType(doc);
  return doc;
}

std::shared_ptr<IDocBlock> PHPDocBlockHelper::GetDocComment(const AstNode& node) {
  // Most nodes asked carry no property at all: the same test the locked read
  // makes first, taken before anything else is set up.
  if (node.PropertiesNoLock().IsEmpty()) return nullptr;
  return StoredDocComment(node);
}

}  // namespace Quillon::PHP::Syntax::Ast
