#pragma once
// The lexer's first stop for the text of a name: 4096 slots chosen by a hash of the
// whole text, each holding the last string stored there (a slot is only used after
// a full comparison). A miss asks the string table, whose string is then kept here.
// One cache serves all the lexers of a thread, so the names common to many files
// are found without the string table. Used by one thread at a time.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace Quillon::PHP::Syntax {

class TokenStringCache {
 public:
  static constexpr size_t kSlots = 4096;

  template <class TMiss>
  std::shared_ptr<const std::u16string> GetOrAdd(std::u16string_view text, TMiss&& miss) {
    if (text.empty()) return Empty();
    uint32_t h = static_cast<uint32_t>(text.size()) * 0x9E3779B1u;
    for (char16_t c : text) h = (h ^ c) * 0x01000193u;
    h ^= h >> 16;
    Entry& e = slots_[h & (kSlots - 1)];
    if (e.hash == h && e.text && e.text->size() == text.size() &&
        std::memcmp(e.text->data(), text.data(), text.size() * sizeof(char16_t)) == 0)
      return e.text;
    e.hash = h;
    e.text = miss(text);
    return e.text;
  }

  void Clear() { slots_ = {}; }

  static const std::shared_ptr<const std::u16string>& Empty() {
    static const std::shared_ptr<const std::u16string> empty = std::make_shared<const std::u16string>();
    return empty;
  }

  // The calling thread's cache.
  static TokenStringCache& OfThisThread() {
    thread_local TokenStringCache cache;
    return cache;
  }

 private:
  struct Entry {
    uint32_t hash = 0;
    std::shared_ptr<const std::u16string> text;
  };
  std::array<Entry, kSlots> slots_{};
};

}  // namespace Quillon::PHP::Syntax
