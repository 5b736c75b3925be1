#pragma once
// A small lossy cache that lets repeated identifier texts of one lexer share one
// string: 256 slots chosen by a hash of the text's length and a few of its
// characters (cheap, and a slot is only used after a full comparison), each
// holding the last string stored there. Used by one thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Quillon::PHP::Syntax {

class TokenStringCache {
 public:
  std::shared_ptr<const std::u16string> GetOrAdd(std::u16string_view text) {
    if (text.empty()) return Empty();
    const size_t n = text.size();
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
    h ^= text[0] * 0x85EBCA6Bu;
    h ^= text[n - 1] * 0xC2B2AE35u;
    h ^= text[n / 2] * 0x27D4EB2Fu;
    if (n > 3) h ^= text[1] * 0x165667B1u;
    h ^= h >> 15;
    Entry& e = slots_[h & 255];
    if (e.hash == h && e.text && *e.text == text) return e.text;
    e.hash = h;
    e.text = std::make_shared<const std::u16string>(text);
    return e.text;
  }

  void Clear() { slots_ = {}; }

  static const std::shared_ptr<const std::u16string>& Empty() {
    static const std::shared_ptr<const std::u16string> empty = std::make_shared<const std::u16string>();
    return empty;
  }

 private:
  struct Entry {
    uint32_t hash = 0;
    std::shared_ptr<const std::u16string> text;
  };
  std::array<Entry, 256> slots_{};
};

}  // namespace Quillon::PHP::Syntax
