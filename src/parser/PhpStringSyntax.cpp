/*
 * Decodes the body of a PHP string literal into a value that can be read as UTF-16 text or as
 * bytes. A body without a backslash becomes a plain shared string. Any other body goes through
 * ProcessStringTextWith, which copies the runs between backslashes and lets a processor for the
 * quote style append each escape to a PhpStringBuilder. Its ChunkList opens a new chunk whenever
 * the input switches between characters and bytes, so source order is kept. Build moves the chunks
 * into the finished value, which joins them again on request; the encoding matters only when bytes
 * are read as text.
 */
#include "parser/PhpStringSyntax.h"
#include "platform/NoDestructor.h"

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Text {

namespace {

class Utf8Encoding final : public Encoding {
 public:
  std::u16string GetString(std::span<const uint8_t> bytes) const override {
    return Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

class AsciiEncoding final : public Encoding {
 public:
  std::u16string GetString(std::span<const uint8_t> bytes) const override {
    std::u16string s;
    s.reserve(bytes.size());
    for (uint8_t b : bytes) s.push_back(b < 128 ? static_cast<char16_t>(b) : u'?');
    return s;
  }
};

}  // namespace

// The instance is made on the first call. Builders and literal values keep a bare pointer to their
// encoding, so an encoding passed to them must outlive every value built with it.
const Encoding& Encoding::UTF8() {
  static const Platform::NoDestructor<Utf8Encoding> e;
  return e.Get();
}

const Encoding& Encoding::ASCII() {
  static const Platform::NoDestructor<AsciiEncoding> e;
  return e.Get();
}

}  // namespace Quillon::PHP::Text

namespace Quillon::PHP::Syntax {

// ------------------------------------------------------------------- chunks

bool PhpStringBuilder::Chunk::EnsureCapacityChars(int32_t needed) {
  if (needed < 0) throw Platform::ArgumentOutOfRangeException("needed");
  // The first successful call fixes the element type for good. A refusal changes nothing, and the
  // chunk list answers it by opening another chunk.
  if (typed_ && isBytes_) return false;
  typed_ = true;
  isBytes_ = false;
  // Growing to at least double keeps many small appends cheap: with capacity 20 and 21 needed,
  // room for 40 is requested.
  if (chars_.capacity() < static_cast<size_t>(needed)) chars_.reserve(std::max<size_t>(chars_.capacity() * 2, needed));
  return true;
}

bool PhpStringBuilder::Chunk::EnsureCapacityBytes(int32_t needed) {
  if (needed < 0) throw Platform::ArgumentOutOfRangeException("needed");
  if (typed_ && !isBytes_) return false;
  typed_ = true;
  isBytes_ = true;
  if (bytes_.capacity() < static_cast<size_t>(needed)) bytes_.reserve(std::max<size_t>(bytes_.capacity() * 2, needed));
  return true;
}

// Chunk borders affect the result. The bytes C3 A9 in one chunk are decoded together, and UTF-8
// makes one character of them; with a character between them they are two chunks of one byte each,
// and become U+00C3 and U+00A9 without the encoding being asked.
void PhpStringBuilder::Chunk::AppendTo(std::u16string& out, const Text::Encoding& encoding) const {
  if (!isBytes_) {
    out.append(chars_.begin(), chars_.end());
  } else if (bytes_.size() == 1) {
    // A single byte stands for the character of the same code.
    out.push_back(static_cast<char16_t>(bytes_[0]));
  } else if (!bytes_.empty()) {
    out += encoding.GetString(bytes_);
  }
}

// No encoding takes part here: bytes are copied unchanged and characters are written as UTF-8. A
// lone byte E9 therefore stays one byte, though AppendTo shows it as U+00E9.
void PhpStringBuilder::Chunk::AppendBytesTo(std::string& out) const {
  if (isBytes_) {
    out.append(bytes_.begin(), bytes_.end());
  } else {
    Platform::AppendUtf16ToUtf8(std::u16string_view(chars_.data(), chars_.size()), out);
  }
}

std::u16string PhpStringBuilder::Chunk::ToString(const Text::Encoding& encoding) const {
  std::u16string s;
  AppendTo(s, encoding);
  return s;
}

// Returns room for the caller to fill, already counted as part of the chunk. The span points into
// the chunk's own storage, so it must be filled before the next append, which may move that
// storage.
std::span<char16_t> PhpStringBuilder::ChunkList::GetAppendBufferChars(int32_t count) {
  if (count <= 0) return {};
  if (chunks_.empty() || !chunks_.back().EnsureCapacityChars(chunks_.back().Count() + count)) {
    chunks_.emplace_back();
    // A fresh chunk has no type yet, so this call cannot be refused; it also marks the chunk as
    // characters.
    chunks_.back().EnsureCapacityChars(std::max<int32_t>(count, static_cast<int32_t>(firstChars_)));
    // The reserve is spent once. Character chunks that follow a byte chunk start with just the
    // room they ask for, not with room for the whole literal again.
    firstChars_ = 0;
  }
  auto& v = chunks_.back().chars_;
  size_t old = v.size();
  v.resize(old + count);
  return std::span<char16_t>(v.data() + old, count);
}

std::span<uint8_t> PhpStringBuilder::ChunkList::GetAppendBufferBytes(int32_t count) {
  if (count <= 0) return {};
  if (chunks_.empty() || !chunks_.back().EnsureCapacityBytes(chunks_.back().Count() + count)) {
    chunks_.emplace_back();
    chunks_.back().EnsureCapacityBytes(count);
  }
  auto& v = chunks_.back().bytes_;
  size_t old = v.size();
  v.resize(old + count);
  return std::span<uint8_t>(v.data() + old, count);
}

bool PhpStringBuilder::ChunkList::Contains8bitText() const {
  for (const Chunk& c : chunks_)
    if (c.IsBytes()) return true;
  return false;
}

std::u16string PhpStringBuilder::ChunkList::ToString(const Text::Encoding* encoding) const {
  if (encoding == nullptr) throw Platform::ArgumentNullException("encoding");
  std::u16string s;
  for (const Chunk& c : chunks_) c.AppendTo(s, *encoding);
  return s;
}

std::string PhpStringBuilder::ChunkList::ToBytes() const {
  std::string s;
  for (const Chunk& c : chunks_) c.AppendBytesTo(s);
  return s;
}

// Takes over the chunks but not the encoding, which stays owned by the caller.
PhpStringBuilder::StringLiteralValue::StringLiteralValue(const Text::Encoding* encoding, ChunkList chunks)
    : encoding_(encoding), chunks_(std::move(chunks)) {
  if (encoding == nullptr) throw Platform::ArgumentNullException("encoding");
}

// ASCII values join the surrounding characters, since their UTF-8 form is the same single byte. So
// \x41 (65) leaves a literal in one character chunk, which TextView can show without a copy, while
// \xE9 (233) starts or extends a byte chunk. Callers keep the value within 0..255, as the cast
// would drop higher bits.
void PhpStringBuilder::AppendByteValue(int value) {
  if (value < 128)
    Append(static_cast<char16_t>(value));
  else
    AppendByte(static_cast<uint8_t>(value));
}

// ---------------------------------------------------------- string syntax

namespace {

// The walk over a literal's text, with the escape processor called directly
// (the decoders of this file pass their own, so no std::function is made for
// each literal).
template <class Processor>
ObjectRef ProcessStringTextWith(std::u16string_view text, Processor&& processor, const Text::Encoding* encoding,
                                Text::IStringTable* table) {
  if (text.empty()) return ObjectRef::FromString(Utilities::StringInterns::Empty());
  size_t first = text.find(u'\\');
  if (first == std::u16string_view::npos) {
    // Shared strings are tried first, then the caller's table; a new string is made only when the
    // text is not interned and there is no table.
    if (auto interned = Utilities::StringInterns::TryIntern(text)) return ObjectRef::FromString(std::move(interned));
    return ObjectRef::FromString(table ? table->GetOrAdd(text) : std::make_shared<const std::u16string>(text));
  }
  PhpStringBuilder builder(encoding);
  // Escapes only shorten the text: one piece of room holds the characters
  // unless bytes come between them.
  builder.ReserveChars(text.size());
  builder.Append(text.substr(0, first));
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = static_cast<int32_t>(first);
  // At the top of each pass i is at a backslash or at the start of a plain run. For a\nb the loop
  // starts at i = 1, the processor gets index 2 and returns 2, and i = 3 copies the final b.
  while (i < length) {
    if (text[i] != u'\\') {
      // The characters up to the next backslash go in as one run: they would
      // all go to the same chunk one by one too.
      size_t next = text.find(u'\\', static_cast<size_t>(i));
      if (next == std::u16string_view::npos) next = text.size();
      builder.Append(text.substr(static_cast<size_t>(i), next - static_cast<size_t>(i)));
      i = static_cast<int32_t>(next);
      continue;
    }
    if (i + 1 < length) {
      // A processor must append nothing when it returns -1, because the backslash is then added
      // below. Success is at least 1, since the index passed in is never smaller.
      int32_t r = processor(text, i + 1, builder);
      if (r >= 1) {
        i = r + 1;
        continue;
      }
    }
    // Reached for an unknown escape or a backslash that ends the text. Only the backslash is
    // consumed, so \q keeps both characters: the q goes in with the next run.
    builder.Append(u'\\');
    ++i;
  }
  return ObjectRef(builder.Build(), ValueObjectKind::StringLiteral);
}

}  // namespace

ObjectRef PhpStringSyntax::ProcessString(std::u16string_view text, Text::Span position, LanguageFeatures features,
                                         Errors::IErrorSink<Text::Span>* errors, char16_t quote, bool /*prefixed*/,
                                         const Text::Encoding* encoding, Text::IStringTable* table) {
  switch (quote) {
    case 0:
    case u'"':
      return ProcessInterpolatedString(text, position, features, errors, false, encoding, table);
    case u'\'':
      return ProcessStringTextWith(text, &ProcessSingleQuotedEscape, encoding, table);
    case u'`':
      return ProcessInterpolatedString(text, position, features, errors, true, encoding, table);
    default:
      throw Platform::ArgumentOutOfRangeException("quote");
  }
}

ObjectRef PhpStringSyntax::ProcessInterpolatedString(std::u16string_view text, Text::Span position,
                                                     LanguageFeatures features, Errors::IErrorSink<Text::Span>* errors,
                                                     bool backquote, const Text::Encoding* encoding,
                                                     Text::IStringTable* table) {
  bool codePoints = HasFeatures(features, LanguageFeatures::Php70Set);
  // Escape errors add indexes within the text to this offset, so the span has to start at the
  // text's first character, not at an opening quote.
  int32_t start = position.Start;
  return ProcessStringTextWith(
      text,
      [=](std::u16string_view chars, int32_t index, PhpStringBuilder& builder) {
        return ProcessDoubleQuotedStringImpl(chars, index, builder, start, errors, backquote, codePoints);
      },
      encoding, table);
}

// The processor runs only for a backslash with a character after it; text without one never calls
// it.
ObjectRef PhpStringSyntax::ProcessStringText(std::u16string_view text, const ProcessStringDelegate& processor, bool,
                                             const Text::Encoding* encoding, Text::IStringTable* table) {
  return ProcessStringTextWith(text, processor, encoding, table);
}

// Everything but an escaped backslash or single quote is refused, so \n in single quotes stays two
// characters.
int32_t PhpStringSyntax::ProcessSingleQuotedEscape(std::u16string_view text, int32_t index, PhpStringBuilder& builder) {
  char16_t c = text[index];
  if (c == u'\\' || c == u'\'') {
    builder.Append(c);
    return index;
  }
  return -1;
}

// Expects index to be inside the text, which the walk checks before calling. Each path that
// returns -1 leaves the builder untouched.
int32_t PhpStringSyntax::ProcessDoubleQuotedStringImpl(std::u16string_view text, int32_t index,
                                                       PhpStringBuilder& builder, int32_t position,
                                                       Errors::IErrorSink<Text::Span>* errors, bool backquoteAllowed,
                                                       bool codePointsAllowed) {
  const int32_t length = static_cast<int32_t>(text.size());
  char16_t ch = text[index];
  switch (ch) {
    case u'"':
    case u'$':
    case u'\\':
      builder.Append(ch);
      return index;
    case u'`':
      if (!backquoteAllowed) return -1;
      builder.Append(ch);
      return index;
    case u'e': builder.Append(char16_t(27)); return index;
    case u'f': builder.Append(char16_t(12)); return index;
    case u'n': builder.Append(char16_t(10)); return index;
    case u'r': builder.Append(char16_t(13)); return index;
    case u't': builder.Append(char16_t(9)); return index;
    case u'v': builder.Append(char16_t(11)); return index;
    case u'0': case u'1': case u'2': case u'3': case u'4': case u'5': case u'6': case u'7': {
      int value = ch - u'0';
      int32_t last = index;
      // Takes up to two more octal digits. The huge value for a non-digit fails the same test as 8
      // and 9: \1018 reads 1, 8, 65, giving A, and leaves the 8 as text.
      for (int k = 0; k < 2 && last + 1 < length && Convert::NumericToDigit(text[last + 1]) < 8; ++k) {
        ++last;
        value = value * 8 + (text[last] - u'0');
      }
      // Three digits can reach 511, so only the low eight bits count: \400 (256) becomes 0 and
      // \777 becomes 255.
      builder.AppendByteValue(value & 0xFF);
      return last;
    }
    case u'x': {
      int value = 0;
      int32_t last = index;
      for (int k = 0; k < 2 && last + 1 < length && Convert::AlphaNumericToDigit(text[last + 1]) < 16; ++k) {
        ++last;
        value = value * 16 + Convert::AlphaNumericToDigit(text[last]);
      }
      // Without a hexadecimal digit this is no escape, so \xg stays as written. At most two digits
      // are read: \x414 is A followed by 4.
      if (last == index) return -1;
      builder.AppendByteValue(value);
      return last;
    }
    case u'u': {
      if (!codePointsAllowed) return -1;
      int32_t i = index;
      std::u16string chars;
      if (!TryParseCodePoint(text, i, chars, position, errors)) return -1;
      builder.Append(chars);
      return i;
    }
    default:
      return -1;
  }
}

// Fails in two ways: a malformed brace form returns false without a report, while well-formed
// digits that name no valid code point are also reported. On both, index and out stay as they
// were.
bool PhpStringSyntax::TryParseCodePoint(std::u16string_view text, int32_t& index, std::u16string& out, int32_t position,
                                        Errors::IErrorSink<Text::Span>* errors) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = index + 1;
  if (i >= length || text[i] != u'{') return false;
  ++i;
  int32_t digitsStart = i;
  while (i < length && Convert::AlphaNumericToDigit(text[i]) < 16) ++i;
  if (i >= length || text[i] != u'}' || i == digitsStart) return false;
  // The value of however many digits there are; past 0x10FFFF it only matters that
  // it is too big, so it is kept saturated rather than wrapped.
  uint64_t value = 0;
  for (int32_t k = digitsStart; k < i; ++k) {
    value = value * 16 + Convert::AlphaNumericToDigit(text[k]);
    // The cap keeps the next step at no more than 0x100000000 * 16 + 15, far within 64 bits,
    // however many digits follow.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  // Surrogate values are refused because they are halves of UTF-16 pairs, not characters of their
  // own.
  if (value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
    out.clear();
    if (value > 0xFFFF) {
      // For 0x1F600 the rest is 0xF600: its high bits 0x3D give D83D and its low ten bits 0x200
      // give DE00.
      uint32_t v = static_cast<uint32_t>(value) - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
    index = i;
    return true;
  }
  if (errors != nullptr) {
    // The digits in lowercase without leading zeros.
    std::u16string arg;
    int32_t k = digitsStart;
    while (k < i - 1 && text[k] == u'0') ++k;
    for (; k < i; ++k) {
      char16_t c = text[k];
      arg.push_back(c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    Text::Span span = Text::Span::Unchecked(position + index + 1, i - index);
    errors->Error(span, Errors::Errors::InvalidCodePoint, std::span<const std::u16string>(&arg, 1));
  }
  return false;
}

}  // namespace Quillon::PHP::Syntax
