#include "model/library/JsonChunks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quillon::PHP::Manual::Json::Chunks {

namespace {

// The first quote in [p, end), or null. Sixteen bytes at a time: most texts
// of these files are a few words long, too short for a call to memchr to pay.
const char* FindQuote(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), quote));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == '"') return p;
  return nullptr;
}

class StrictScanner {
 public:
  static constexpr size_t npos = std::string_view::npos;
  // Over text still arriving, the scan waits for each byte it reads; a text
  // that ends early ends where it stopped.
  explicit StrictScanner(std::string_view text, const ArrivingText* arriving = nullptr)
      : text_(text), arriving_(arriving), ready_(arriving ? 0 : text.size()) {}

  // Whether the byte at pos is there, waiting for it while the text arrives.
  bool Has(size_t pos) const {
    if (pos < ready_) return true;
    if (!arriving_ || pos >= text_.size()) return false;
    ready_ = std::min(text_.size(), arriving_->WaitFor(pos + 1));
    return pos < ready_;
  }
  // How many of the bytes before end are there: end, or fewer where the text ended.
  size_t HasUpTo(size_t end) const {
    end = std::min(end, text_.size());
    return end == 0 || Has(end - 1) ? end : ready_;
  }

  size_t SkipSpace(size_t pos) const {
    while (Has(pos) && (text_[pos] == ' ' || text_[pos] == '\n' || text_[pos] == '\r' || text_[pos] == '\t')) ++pos;
    return pos;
  }
  // Past the closing quote of the string that opens at pos: the next quote
  // not escaped, that is after an even run of backslashes.
  size_t StringEnd(size_t pos) const {
    const char* data = text_.data();
    for (const char* p = data + pos + 1;;) {
      if (!Has(static_cast<size_t>(p - data))) return npos;
      const char* limit = data + ready_;
      const char* quote = FindQuote(p, limit);
      if (!quote) {
        p = limit;
        continue;
      }
      size_t backslashes = 0;
      for (const char* b = quote; b > data + pos + 1 && b[-1] == '\\'; --b) ++backslashes;
      if (backslashes % 2 == 0) return static_cast<size_t>(quote - data) + 1;
      p = quote + 1;
    }
  }
  // Past the value that starts at pos; npos where strict JSON cannot go on.
  size_t ValueEnd(size_t pos) const {
    if (!Has(pos)) return npos;
    const char first = text_[pos];
    if (first == '"') return StringEnd(pos);
    if (first != '{' && first != '[') {
      while (Has(pos) && !IsDelimiter(text_[pos])) ++pos;
      return pos;
    }
    return ContainerEnd(pos);
  }

  // Past the bracket that closes the object or list opening at pos; npos
  // for a comment before it or no end. Sixty-four bytes at a time: which
  // are quotes not escaped, which lie inside strings, where the brackets
  // outside them bring the depth back to none.
  size_t ContainerEnd(size_t pos) const {
    const char* data = text_.data();
    uint64_t nextEscaped = 0;  // the block's first byte follows an escaping backslash
    uint64_t inString = 0;     // all ones while a string runs on into the block
    size_t depth = 0;
    for (size_t at = pos;; at += 64) {
      const size_t upTo = HasUpTo(at + 64);
      if (upTo <= at) break;
      char tail[64];
      const char* block = data + at;
      if (upTo - at < 64) {
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, block, upTo - at);
        block = tail;
      }
      const BlockMasks m = Classify(block);
      const uint64_t quotes = m.Quote & ~EscapedBytes(m.Backslash, nextEscaped);
      const uint64_t strings = PrefixXor(quotes) ^ inString;
      inString = static_cast<uint64_t>(static_cast<int64_t>(strings) >> 63);
      const uint64_t open = m.Open & ~strings;
      const uint64_t close = m.Close & ~strings;
      const uint64_t slash = m.Slash & ~strings;
      for (uint64_t brackets = open | close; brackets; brackets &= brackets - 1) {
        const uint64_t bit = brackets & (~brackets + 1);
        if (open & bit) {
          ++depth;
        } else if (--depth == 0) {
          if (slash & (bit - 1)) return npos;
          return at + static_cast<size_t>(__builtin_ctzll(bit)) + 1;
        }
      }
      if (slash) return npos;
    }
    return npos;
  }

  // The bytes after an odd run of backslashes: each run is cut into pairs,
  // and a lone one at its end escapes the byte after it, which may be the
  // next block's first (nextEscaped carries that).
  static uint64_t EscapedBytes(uint64_t backslash, uint64_t& nextEscaped) {
    if (!backslash) {
      const uint64_t escaped = nextEscaped;
      nextEscaped = 0;
      return escaped;
    }
    constexpr uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
    const uint64_t potential = backslash & ~nextEscaped;
    // Subtracting the backslashes from the odd bits (plus the bytes after
    // them) flips the odd-aligned runs: afterwards every escaping backslash
    // and every escaped byte is set.
    const uint64_t codes = (((potential << 1) | kOddBits) - potential) ^ kOddBits;
    const uint64_t escaped = codes ^ (backslash | nextEscaped);
    nextEscaped = (codes & backslash) >> 63;
    return escaped;
  }
  // Each bit the parity of the bits up to it: set from an opening quote to
  // before its closing one.
  static uint64_t PrefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
  struct BlockMasks {
    uint64_t Quote = 0, Backslash = 0, Open = 0, Close = 0, Slash = 0;
  };
  static BlockMasks Classify(const char* block) {
    BlockMasks m;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    // '[' and '{', ']' and '}' differ in one bit only.
    const __m128i caseBit = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      const __m128i folded = _mm_or_si128(v, caseBit);
      auto mask = [&](__m128i eq) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq))) << (16 * part);
      };
      m.Quote |= mask(_mm_cmpeq_epi8(v, quote));
      m.Backslash |= mask(_mm_cmpeq_epi8(v, backslash));
      m.Slash |= mask(_mm_cmpeq_epi8(v, slash));
      m.Open |= mask(_mm_cmpeq_epi8(folded, open));
      m.Close |= mask(_mm_cmpeq_epi8(folded, close));
    }
#else
    for (int i = 0; i < 64; ++i) {
      const uint64_t bit = uint64_t(1) << i;
      switch (block[i]) {
        case '"': m.Quote |= bit; break;
        case '\\': m.Backslash |= bit; break;
        case '/': m.Slash |= bit; break;
        case '{': case '[': m.Open |= bit; break;
        case '}': case ']': m.Close |= bit; break;
        default: break;
      }
    }
#endif
    return m;
  }

 private:
  static bool IsDelimiter(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/';
  }
  std::string_view text_;
  const ArrivingText* arriving_;
  mutable size_t ready_;  // the bytes known to be there
};

// Past the list that opens at begin, its elements cut into chunks on the
// way (each a run of whole elements, as written, commas between them
// included; none for an empty list); npos where it is no plain list.
size_t CutListAt(const StrictScanner& scan, std::string_view text, size_t begin, std::string_view key,
                 std::vector<std::string_view>& chunks, const ChunkFound* found) {
  auto cut = [&](size_t from, size_t to) {
    chunks.push_back(text.substr(from, to - from));
    if (found) (*found)(key, chunks.back());
  };
  size_t pos = scan.SkipSpace(begin + 1);
  if (scan.Has(pos) && text[pos] == ']') return pos + 1;
  size_t chunkStart = pos;
  while (scan.Has(pos)) {
    const size_t elementEnd = scan.ValueEnd(pos);
    if (elementEnd == StrictScanner::npos || elementEnd == pos) return StrictScanner::npos;
    pos = scan.SkipSpace(elementEnd);
    if (!scan.Has(pos)) return StrictScanner::npos;
    if (text[pos] == ']') {
      cut(chunkStart, elementEnd);
      return pos + 1;
    }
    if (text[pos] != ',') return StrictScanner::npos;
    pos = scan.SkipSpace(pos + 1);
    if (!scan.Has(pos) || text[pos] == ']') return StrictScanner::npos;  // a trailing comma
    if (elementEnd - chunkStart >= kChunkBytes) {
      cut(chunkStart, elementEnd);
      chunkStart = pos;
    }
  }
  return StrictScanner::npos;
}

}  // namespace

// One pass over the text: a list is cut while its end is looked for.
bool ScanMembers(std::string_view text, std::vector<Member>& members, const ArrivingText* arriving, const ChunkFound* found) {
  const StrictScanner scan(text, arriving);
  size_t pos = scan.SkipSpace(0);
  if (!scan.Has(pos) || text[pos] != '{') return false;
  pos = scan.SkipSpace(pos + 1);
  if (scan.Has(pos) && text[pos] == '}') return scan.SkipSpace(pos + 1) == text.size();
  while (scan.Has(pos)) {
    if (text[pos] != '"') return false;
    const size_t keyEnd = scan.StringEnd(pos);
    if (keyEnd == StrictScanner::npos) return false;
    Member member;
    member.Key = text.substr(pos + 1, keyEnd - pos - 2);
    if (member.Key.find('\\') != std::string_view::npos) return false;
    pos = scan.SkipSpace(keyEnd);
    if (!scan.Has(pos) || text[pos] != ':') return false;
    member.Begin = scan.SkipSpace(pos + 1);
    member.End = StrictScanner::npos;
    if (scan.Has(member.Begin) && text[member.Begin] == '[') {
      member.End = CutListAt(scan, text, member.Begin, member.Key, member.Chunks, found);
      if (member.End == StrictScanner::npos) member.Chunks.clear();  // no plain list: not cut
    }
    if (member.End == StrictScanner::npos) member.End = scan.ValueEnd(member.Begin);
    if (member.End == StrictScanner::npos || member.End == member.Begin) return false;
    members.push_back(std::move(member));
    pos = scan.SkipSpace(members.back().End);
    if (!scan.Has(pos)) return false;
    if (text[pos] == '}') return scan.SkipSpace(pos + 1) == text.size();
    if (text[pos] != ',') return false;
    pos = scan.SkipSpace(pos + 1);
  }
  return false;
}

// The text of a list made of one chunk's elements.
std::string RestTextOf(std::string_view text, std::span<const Member* const> cut) {
  std::string rest;
  rest.reserve(text.size() / 16);
  size_t copied = 0;
  for (const Member* member : cut) {
    rest.append(text.substr(copied, member->Begin - copied));
    rest.append("[]");
    copied = member->End;
  }
  rest.append(text.substr(copied));
  return rest;
}

std::string ListTextOf(std::string_view chunk) {
  std::string text(chunk.size() + 2, '[');
  std::copy(chunk.begin(), chunk.end(), text.begin() + 1);
  text.back() = ']';
  return text;
}


}  // namespace Quillon::PHP::Manual::Json::Chunks
