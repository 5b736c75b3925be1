#pragma once
// A small lossy cache that lets repeated identifier texts of one lexer share one
// string: 256 slots chosen by the FNV-1a hash of the text, each holding the last
// string stored there. Used by one thread at a time.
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
    uint32_t h = 2166136261u;
    for (char16_t c : text) h = (h ^ c) * 16777619u;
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
