#pragma once
// Decoding of PHP string literals. PhpStringSyntax walks a literal's text and calls
// an escape processor at every backslash; PhpStringBuilder collects the result in
// chunks of characters or of raw bytes, since octal and hexadecimal escapes yield
// bytes of PHP's byte strings. Bytes become text only when asked, through an encoding.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/SemanticValueType.h"
#include "syntax/IStringLiteralValue.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"
#include "text/Span.h"
#include "text/StringTable.h"

namespace Quillon::PHP::Text {

// Turns bytes into text.
class Encoding {
 public:
  virtual ~Encoding() = default;
  virtual std::u16string GetString(std::span<const uint8_t> bytes) const = 0;
  static const Encoding& UTF8();
  // Bytes above 127 become '?'.
  static const Encoding& ASCII();
};

}  // namespace Quillon::PHP::Text

namespace Quillon::PHP::Syntax {

// Digit values of characters for numbers and escapes; 2147483647 for a non-digit.
struct Convert {
  static int32_t NumericToDigit(char16_t c) { return c >= u'0' && c <= u'9' ? c - u'0' : 2147483647; }
  static int32_t AlphaNumericToDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 2147483647;
  }
};

class PhpStringBuilder {
 public:
  // Either characters or bytes, never both.
  class Chunk {
   public:
    bool IsBytes() const { return isBytes_; }
    int32_t Count() const { return isBytes_ ? static_cast<int32_t>(bytes_.size()) : static_cast<int32_t>(chars_.size()); }
    // False when the chunk already holds the other element type.
    bool EnsureCapacityChars(int32_t needed);
    bool EnsureCapacityBytes(int32_t needed);
    std::u16string ToString(const Text::Encoding& encoding) const;
    void AppendTo(std::u16string& out, const Text::Encoding& encoding) const;
    void AppendBytesTo(std::string& out) const;

   private:
    friend class PhpStringBuilder;
    bool isBytes_ = false;
    bool typed_ = false;
    // A string rather than a vector: the characters of most escaped literals
    // are few and stay in the string's own room.
    std::u16string chars_;
    std::vector<uint8_t> bytes_;
  };

  class ChunkList {
   public:
    // Characters at the end: into the last chunk when it holds characters, as
    // GetAppendBufferChars would put them, without asking for room first.
    void AppendChars(std::u16string_view s) {
      if (!chunks_.empty() && !chunks_.back().isBytes_) [[likely]] {
        chunks_.back().chars_.append(s.data(), s.size());
        return;
      }
      auto buffer = GetAppendBufferChars(static_cast<int32_t>(s.size()));
      std::copy(s.begin(), s.end(), buffer.begin());
    }
    void AppendChar(char16_t c) {
      if (!chunks_.empty() && !chunks_.back().isBytes_) [[likely]] {
        chunks_.back().chars_.push_back(c);
        return;
      }
      GetAppendBufferChars(1)[0] = c;
    }
    std::span<char16_t> GetAppendBufferChars(int32_t count);
    std::span<uint8_t> GetAppendBufferBytes(int32_t count);
    bool Contains8bitText() const;
    // The characters when they are all of one chunk of characters (or none).
    bool TextView(std::u16string_view& text) const {
      if (chunks_.empty()) {
        text = {};
        return true;
      }
      if (chunks_.size() != 1 || chunks_[0].isBytes_) return false;
      text = chunks_[0].chars_;
      return true;
    }
    std::u16string ToString(const Text::Encoding* encoding) const;
    std::string ToBytes() const;
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    // Room for the first chunk of characters, made when it is: about as many as
    // the whole result will hold.
    void ReserveFirstChars(size_t count) { firstChars_ = count; }

   private:
    std::vector<Chunk> chunks_;
    size_t firstChars_ = 0;
  };

  class StringLiteralValue final : public IStringLiteralValue {
   public:
    StringLiteralValue(const Text::Encoding* encoding, ChunkList chunks);
    bool Contains8bitText() const override { return chunks_.Contains8bitText(); }
    std::u16string ToString() const override { return chunks_.ToString(encoding_); }
    bool TextView(std::u16string_view& text) const override { return chunks_.TextView(text); }
    std::string ToBytes() const override { return chunks_.ToBytes(); }
    const ChunkList& Chunks() const { return chunks_; }

   private:
    const Text::Encoding* encoding_;
    ChunkList chunks_;
  };

  explicit PhpStringBuilder(const Text::Encoding* encoding) : encoding_(encoding ? encoding : &Text::Encoding::UTF8()) {}
  // The result holds about `count` characters: the first chunk of them takes room for all.
  void ReserveChars(size_t count) { chunks_.ReserveFirstChars(count); }

  void Append(char16_t c) { chunks_.AppendChar(c); }
  void Append(std::u16string_view s) {
    if (!s.empty()) chunks_.AppendChars(s);
  }
  void AppendByte(uint8_t b) { chunks_.GetAppendBufferBytes(1)[0] = b; }
  // Values 0..127 are characters, 128..255 bytes.
  void AppendByteValue(int value);

  std::shared_ptr<const StringLiteralValue> Build() { return std::make_shared<StringLiteralValue>(encoding_, std::move(chunks_)); }

 private:
  const Text::Encoding* encoding_;
  ChunkList chunks_;
};

struct PhpStringSyntax {
  // An escape processor: given the text, the index after a backslash and the builder,
  // appends what the escape means and returns the index of its last character, or -1
  // when the characters form no escape.
  using ProcessStringDelegate = std::function<int32_t(std::u16string_view text, int32_t index, PhpStringBuilder& builder)>;

  // The decoded value of a literal's body: a string when it holds no backslash, else
  // an IStringLiteralValue. quote: 0 or '"' (double-quoted rules), '\'' or '`'.
  static ObjectRef ProcessString(std::u16string_view text, Text::Span position, LanguageFeatures features,
                                 Errors::IErrorSink<Text::Span>* errors, char16_t quote, bool prefixed,
                                 const Text::Encoding* encoding, Text::IStringTable* table);
  // The double-quoted escapes, and with `backquote` the escaped backquote too.
  static ObjectRef ProcessInterpolatedString(std::u16string_view text, Text::Span position, LanguageFeatures features,
                                             Errors::IErrorSink<Text::Span>* errors, bool backquote,
                                             const Text::Encoding* encoding, Text::IStringTable* table);
  static ObjectRef ProcessStringText(std::u16string_view text, const ProcessStringDelegate& processor, bool prefixed,
                                     const Text::Encoding* encoding, Text::IStringTable* table);
  static int32_t ProcessSingleQuotedEscape(std::u16string_view text, int32_t index, PhpStringBuilder& builder);
  static int32_t ProcessDoubleQuotedStringImpl(std::u16string_view text, int32_t index, PhpStringBuilder& builder,
                                               int32_t position, Errors::IErrorSink<Text::Span>* errors,
                                               bool backquoteAllowed, bool codePointsAllowed);
  // index: of the 'u' on entry, of the closing brace on success.
  static bool TryParseCodePoint(std::u16string_view text, int32_t& index, std::u16string& out, int32_t position,
                                Errors::IErrorSink<Text::Span>* errors);
};

}  // namespace Quillon::PHP::Syntax
