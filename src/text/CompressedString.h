#pragma once
// A text kept either as it is, a byte a unit, or as raw-DEFLATE-compressed
// UTF-8, for texts that live long and are read seldom. Every read of a
// compressed or narrow text makes its characters anew.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/Span.h"

namespace Quillon::Text::Compression {

// Read-only characters that keep their storage alive: a view into a shared
// plain text, or into a freshly decompressed one.
class SharedChars {
 public:
  SharedChars() = default;
  SharedChars(std::shared_ptr<const std::u16string> owner, std::u16string_view view)
      : owner_(std::move(owner)), view_(view) {}
  explicit SharedChars(std::u16string text)
      : owner_(std::make_shared<const std::u16string>(std::move(text))), view_(*owner_) {}

  std::u16string_view View() const { return view_; }
  // The whole shared string when the view is all of it (a reader that needs a
  // string spares the copy), else none.
  const std::u16string* Whole() const {
    return owner_ && owner_->data() == view_.data() && owner_->size() == view_.size() ? owner_.get() : nullptr;
  }
  operator std::u16string_view() const { return view_; }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const char16_t* data() const { return view_.data(); }
  char16_t operator[](size_t i) const { return view_[i]; }

 private:
  std::shared_ptr<const std::u16string> owner_;
  std::u16string_view view_;
};

class CompressedString {
 public:
  // No text at all.
  CompressedString() = default;

  // Texts of 9 or more code units are compressed unless `keepPlain` is set,
  // and kept so only when the compressed bytes are fewer than twice the code
  // unit count (smaller than the UTF-16 form). Every text comes back exactly,
  // including unpaired surrogates and a leading U+FEFF.
  static CompressedString Create(std::u16string text, bool keepPlain = false);
  // As Create, but a compressed text is one block of DEFLATE's fixed codes
  // whatever its length: several times cheaper to make than the best codes,
  // some tenth larger on prose. For the many texts made in bulk and seldom
  // read (the summaries of doc comments).
  static CompressedString CreateQuick(std::u16string text, bool keepPlain = false);
  // A text whose units are all below 0x100 (nearly every doc comment's) is
  // kept a byte a unit in one allocation: on prose of a few hundred units
  // hardly larger than the quick codes' form, and made at the cost of a copy.
  // Any other text as CreateQuick.
  static CompressedString CreateNarrow(std::u16string_view text, bool keepPlain = false);

  std::u16string ToString() const;
  // No text, or an empty plain text.
  bool IsEmpty() const;
  bool IsCompressed() const { return std::holds_alternative<Bytes>(value_); }
  bool IsNarrow() const { return std::holds_alternative<Narrow>(value_); }
  SharedChars AsSpan() const;
  // The characters of `range`; a plain text refuses a range outside it with
  // ArgumentOutOfRangeException, a compressed one that ends too early with
  // InvalidOperationException("Unexpected data length.").
  SharedChars AsSpan(PHP::Text::Span range) const;

  static std::vector<uint8_t> Compress(std::u16string_view text);
  // The UTF-8 of the text in one block of the fixed codes (CreateQuick's form).
  static std::vector<uint8_t> CompressQuick(std::u16string_view text);
  static std::u16string Decompress(std::span<const uint8_t> bytes);
  // Decompresses only up to the end of `range` and keeps only its characters.
  static std::u16string Decompress(std::span<const uint8_t> bytes, PHP::Text::Span range);

 private:
  // Create's rule of what stays plain, with the given compressor.
  static CompressedString Make(std::u16string text, bool keepPlain, std::vector<uint8_t> (*compress)(std::u16string_view));
  using Plain = std::shared_ptr<const std::u16string>;
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  // The unit count (32 bits, native order), then a byte a unit.
  using Narrow = std::shared_ptr<const uint8_t[]>;
  static constexpr size_t kNarrowHeader = sizeof(uint32_t);
  static size_t NarrowSize(const Narrow& narrow);
  static std::u16string Widen(const Narrow& narrow, size_t from, size_t count);
  std::variant<std::monostate, Plain, Bytes, Narrow> value_;
};

}  // namespace Quillon::Text::Compression
