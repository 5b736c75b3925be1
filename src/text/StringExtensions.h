#pragma once
// Small string operations over character views: whole-word replacement, the
// leading white space of a line, marker-delimited variables, and the chunked
// UTF-8 encoder behind compressed strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/Span.h"

namespace Quillon::Text {

enum class TextEncoding {
  // Standard UTF-8; an unpaired surrogate is written as U+FFFD.
  Utf8,
  // UTF-8 that writes an unpaired surrogate in its three-byte form, so that
  // every UTF-16 text, well-formed or not, decodes back unchanged. Identical
  // to Utf8 for well-formed text. Used for the program's own stores.
  Utf8KeepSurrogates,
  // Utf8KeepSurrogates that also writes U+0000 as the two bytes C0 80, so
  // that encoded text never holds a 0 byte and can be 0-terminated.
  Utf8NulFree,
};

class StringExtensions {
 public:
  StringExtensions() = delete;

  // Replaces every occurrence of `word` that has a delimiter (or the text's
  // edge) on both sides. Ordinal; the search resumes after each replacement.
  static std::u16string ReplaceWord(std::u16string text, std::u16string_view word, std::u16string_view replacement,
                                    std::u16string_view delimiters);

  // The leading run of tabs and spaces.
  static std::u16string_view GetWhitespaceSpan(std::u16string_view text);

  // Enumerates variables written between two marker characters, e.g. %name%.
  class VariableEnumerator {
   public:
    VariableEnumerator(std::u16string_view text, char16_t marker) : text_(text), marker_(marker) {}
    void Reset() {
      current_ = {};
      span_ = PHP::Text::Span();
    }
    bool MoveNext();
    std::u16string_view Current() const { return current_; }
    // The variable with both markers.
    PHP::Text::Span CurrentSpan() const { return span_; }

   private:
    std::u16string_view text_;
    char16_t marker_;
    std::u16string_view current_;
    PHP::Text::Span span_;
  };

  // Writes the encoding of `text` to `stream` in pieces of at most 128 code
  // units through a small fixed buffer, and returns the bytes written. A
  // surrogate pair is never split between two pieces, and no byte-order mark
  // is written. `stream` is called as stream(const uint8_t* data, size_t size).
  template <typename Stream>
  static int32_t Write(Stream&& stream, std::u16string_view text, TextEncoding encoding) {
    uint8_t buffer[MaxBytesPerPiece];
    int64_t total = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t n = PieceLength(text, pos);
      size_t bytes = EncodePiece(text.substr(pos, n), buffer, encoding);
      stream(static_cast<const uint8_t*>(buffer), bytes);
      total += static_cast<int64_t>(bytes);
      pos += n;
    }
    return static_cast<int32_t>(total);
  }

  // The encoding of a whole text as bytes.
  static std::string Encode(std::u16string_view text, TextEncoding encoding);
  // Decodes UTF-8. Malformed bytes become U+FFFD; with Utf8KeepSurrogates the
  // three-byte form of a surrogate decodes to that surrogate. A leading
  // byte-order mark is text like any other and is kept.
  static std::u16string Decode(std::string_view bytes, TextEncoding encoding);

  static constexpr size_t PieceChars = 128;
  static constexpr size_t MaxBytesPerPiece = PieceChars * 3;

 private:
  static size_t PieceLength(std::u16string_view text, size_t pos);
  static size_t EncodePiece(std::u16string_view piece, uint8_t* out, TextEncoding encoding);
};

// Incremental UTF-8 decoder: bytes may arrive in chunks that split sequences.
class Utf8StreamDecoder {
 public:
  explicit Utf8StreamDecoder(TextEncoding encoding) : encoding_(encoding) {}
  // Decodes `bytes`, appending to `out`; an incomplete sequence at the end is
  // kept for the next call.
  void Feed(const uint8_t* bytes, size_t size, std::u16string& out);
  // The input has ended: an incomplete sequence becomes U+FFFD.
  void Finish(std::u16string& out);

 private:
  TextEncoding encoding_;
  uint8_t pending_[4] = {};
  size_t pendingSize_ = 0;
};

}  // namespace Quillon::Text
