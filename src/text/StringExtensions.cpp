#include "text/StringExtensions.h"

namespace Quillon::Text {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

enum class Step { Complete, NeedMore, Invalid };

// Decodes one sequence at p. Complete: cp and len. Invalid: len is the
// maximal valid prefix (at least 1), which becomes one U+FFFD. NeedMore: the
// bytes so far are a valid but truncated prefix and more input may follow.
Step DecodeOne(const uint8_t* p, size_t avail, bool final, TextEncoding encoding, char32_t& cp, size_t& len) {
  uint8_t b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    len = 1;
    return Step::Complete;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 == 0xC0 && encoding == TextEncoding::Utf8NulFree) {
    need = 1;
    lo = hi = 0x80;  // only C0 80 (U+0000) is accepted
    cp = 0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED && encoding == TextEncoding::Utf8) hi = 0x9F;  // surrogates are not well-formed UTF-8
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    cp = 0xFFFD;
    len = 1;
    return Step::Invalid;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= avail) {
      if (!final) return Step::NeedMore;
      cp = 0xFFFD;
      len = i;
      return Step::Invalid;
    }
    uint8_t b = p[i];
    if (b < lo || b > hi) {
      cp = 0xFFFD;
      len = i;
      return Step::Invalid;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  len = need + 1;
  return Step::Complete;
}

void Emit(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string StringExtensions::ReplaceWord(std::u16string text, std::u16string_view word,
                                             std::u16string_view replacement, std::u16string_view delimiters) {
  if (word.empty()) return text;
  auto isDelimiter = [&](char16_t c) { return delimiters.find(c) != std::u16string_view::npos; };
  size_t from = 0;
  while (from < text.size()) {
    size_t d = text.find(word, from);
    if (d == std::u16string::npos) break;
    size_t after = d + word.size();
    if ((d > 0 && !isDelimiter(text[d - 1])) || (after < text.size() && !isDelimiter(text[after]))) {
      from = after;
      continue;
    }
    text.replace(d, word.size(), replacement);
    from = d + replacement.size();
  }
  return text;
}

std::u16string_view StringExtensions::GetWhitespaceSpan(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == u'\t' || text[n] == u' ')) ++n;
  return text.substr(0, n);
}

bool StringExtensions::VariableEnumerator::MoveNext() {
  size_t from = static_cast<size_t>(span_.End());
  if (from > text_.size()) return false;
  size_t open = text_.find(marker_, from);
  if (open == std::u16string_view::npos) return false;
  size_t close = text_.find(marker_, open + 1);
  if (close == std::u16string_view::npos) return false;
  current_ = text_.substr(open + 1, close - open - 1);
  span_ = PHP::Text::Span(static_cast<int32_t>(open), static_cast<int32_t>(current_.size() + 2));
  return true;
}

size_t StringExtensions::PieceLength(std::u16string_view text, size_t pos) {
  size_t n = text.size() - pos;
  if (n <= PieceChars) return n;
  n = PieceChars;
  // Keep a surrogate pair together so that each piece encodes on its own.
  if (IsHigh(text[pos + n - 1]) && IsLow(text[pos + n])) --n;
  return n;
}

size_t StringExtensions::EncodePiece(std::u16string_view piece, uint8_t* out, TextEncoding encoding) {
  uint8_t* o = out;
  const size_t n = piece.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = piece[i];
    if (c < 0x80) {
      if (c == 0 && encoding == TextEncoding::Utf8NulFree) {
        *o++ = 0xC0;
        *o++ = 0x80;
      } else {
        *o++ = static_cast<uint8_t>(c);
      }
      continue;
    }
    if (c < 0x800) {
      *o++ = static_cast<uint8_t>(0xC0 | (c >> 6));
      *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
      continue;
    }
    if (IsHigh(static_cast<char16_t>(c)) && i + 1 < n && IsLow(piece[i + 1])) {
      char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (piece[i + 1] - 0xDC00);
      ++i;
      *o++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
      *o++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      continue;
    }
    if ((IsHigh(static_cast<char16_t>(c)) || IsLow(static_cast<char16_t>(c))) && encoding == TextEncoding::Utf8)
      c = 0xFFFD;
    *o++ = static_cast<uint8_t>(0xE0 | (c >> 12));
    *o++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  return static_cast<size_t>(o - out);
}

std::string StringExtensions::Encode(std::u16string_view text, TextEncoding encoding) {
  std::string out;
  out.reserve(text.size());
  Write([&](const uint8_t* data, size_t size) { out.append(reinterpret_cast<const char*>(data), size); }, text,
        encoding);
  return out;
}

std::u16string StringExtensions::Decode(std::string_view bytes, TextEncoding encoding) {
  std::u16string out;
  out.reserve(bytes.size());
  Utf8StreamDecoder decoder(encoding);
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  decoder.Finish(out);
  return out;
}

void Utf8StreamDecoder::Feed(const uint8_t* bytes, size_t size, std::u16string& out) {
  size_t i = 0;
  char32_t cp;
  size_t len;
  // Complete a sequence that the previous chunk cut off.
  while (pendingSize_ > 0 && i < size) {
    pending_[pendingSize_++] = bytes[i++];
    Step step = DecodeOne(pending_, pendingSize_, false, encoding_, cp, len);
    if (step == Step::NeedMore) continue;
    Emit(cp, out);
    if (step == Step::Invalid) --i;  // the byte just added starts something new
    pendingSize_ = 0;
  }
  while (i < size) {
    if (bytes[i] < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    Step step = DecodeOne(bytes + i, size - i, false, encoding_, cp, len);
    if (step == Step::NeedMore) {
      for (; i < size; ++i) pending_[pendingSize_++] = bytes[i];
      return;
    }
    Emit(cp, out);
    i += len;
  }
}

void Utf8StreamDecoder::Finish(std::u16string& out) {
  if (pendingSize_ > 0) out.push_back(u'\uFFFD');
  pendingSize_ = 0;
}

}  // namespace Quillon::Text
