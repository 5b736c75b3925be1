/*
 * Checks a pattern by compiling it and shares the result through a process-wide cache keyed by
 * pattern text and options. A Regex constructor validates the options, looks in the cache if asked
 * to, and on a miss parses the pattern, writes its code and stores the result. Compilation runs
 * outside the cache's lock, so two threads may compile the same pattern at once; the later store
 * then replaces the earlier entry. Results are held through shared pointers, so an evicted one
 * lives on while a Regex still uses it.
 */
#include "pcre/Regex.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "pcre/RegexCode.h"
#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexParser.h"
#include "pcre/RegexWriter.h"

namespace Quillon::Library::RegularExpressions {

// The base is built first, from the still intact argument; only then is the argument moved into
// message_.
RegexParseException::RegexParseException(std::string message)
    : Platform::ArgumentException(message), message_(std::move(message)) {}

RegexParseException::RegexParseException(int32_t position, std::string message)
    : Platform::ArgumentException(message), message_(std::move(message)), position_(position) {}

// Defined here, where RegexCode is complete: the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
CompiledPattern::~CompiledPattern() = default;

namespace {

struct Key {
  std::string Pattern;
  int32_t Options;
  bool operator==(const Key&) const = default;
};

// A key to look up with, without copying the pattern.
struct KeyView {
  std::string_view Pattern;
  int32_t Options;
};

// The Key overload goes through a KeyView, so a stored key and a lookup view with equal content
// get the same hash; a transparent lookup relies on that.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(const KeyView& k) const noexcept {
    return std::hash<std::string_view>()(k.Pattern) * 31 + static_cast<size_t>(k.Options);
  }
  size_t operator()(const Key& k) const noexcept { return (*this)(KeyView{k.Pattern, k.Options}); }
};

struct KeyEqual {
  using is_transparent = void;
  static KeyView View(const Key& k) { return {k.Pattern, k.Options}; }
  static KeyView View(const KeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return View(a).Options == View(b).Options && View(a).Pattern == View(b).Pattern;
  }
};

struct Entry {
  std::shared_ptr<const CompiledPattern> Compiled;
  // Raised on every hit; the least stamped entry goes first. Atomic so that
  // hits under the shared lock may stamp at once.
  std::atomic<uint64_t> Stamp;
  // The size charged by Store, kept so that replacing or evicting the entry takes off exactly what
  // was added.
  size_t Bytes;
};

// The process-wide cache. Lookups share the lock; insertions and evictions
// take it alone.
class Cache {
 public:
  // Null means a miss. Only Store advances the counter: with it at 5, a hit raises an entry's
  // stamp to 5, and the next stored entry also gets 5 before the counter moves to 6.
  std::shared_ptr<const CompiledPattern> Find(const KeyView& key) {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // A hit takes the counter's value without advancing it, and writes only
    // when that changes the stamp: hits from many threads share the line.
    const uint64_t now = counter_.load(std::memory_order_relaxed);
    if (it->second.Stamp.load(std::memory_order_relaxed) != now) it->second.Stamp.store(now, std::memory_order_relaxed);
    return it->second.Compiled;
  }

  void Store(Key key, std::shared_ptr<const CompiledPattern> compiled) {
    // Measured before the key and the result are moved from.
    const size_t bytes = compiled->Bytes + key.Pattern.capacity() + sizeof(Entry) + sizeof(Key);
    if (bytes > Regex::CacheByteBudget / 4) return;
    std::unique_lock lock(mutex_);
    // Builds the Entry in place, since its atomic member can be neither copied nor moved.
    const auto [it, inserted] = entries_.try_emplace(std::move(key));
    // The key is already present when another thread stored it after this one's miss. Without the
    // subtraction bytes_ would count both results.
    if (!inserted) bytes_ -= it->second.Bytes;
    it->second.Compiled = std::move(compiled);
    it->second.Bytes = bytes;
    it->second.Stamp.store(counter_.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    // The loop below ends with at least one entry left, since a single entry takes no more than a
    // quarter of the budget.
    bytes_ += bytes;
    while (entries_.size() > Regex::CacheLimit || bytes_ > Regex::CacheByteBudget) DropLeastStamped();
  }

  size_t Count() {
    std::shared_lock lock(mutex_);
    return entries_.size();
  }
  size_t Bytes() {
    std::shared_lock lock(mutex_);
    return bytes_;
  }
  bool Contains(const KeyView& key) {
    std::shared_lock lock(mutex_);
    return entries_.contains(key);
  }

 private:
  // Needs the exclusive lock and a non-empty map, as least is dereferenced unchecked. Among equal
  // stamps the first in iteration order goes.
  void DropLeastStamped() {
    auto least = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (least == entries_.end() || it->second.Stamp.load(std::memory_order_relaxed) <
                                         least->second.Stamp.load(std::memory_order_relaxed))
        least = it;
    bytes_ -= least->second.Bytes;
    entries_.erase(least);
  }

  std::shared_mutex mutex_;
  std::unordered_map<Key, Entry, KeyHash, KeyEqual> entries_;
  size_t bytes_ = 0;
  std::atomic<uint64_t> counter_{0};
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

std::atomic<uint64_t> parses{0};

// Counts capacities rather than sizes, because the spare room is allocated too. Map entries are
// charged a flat amount instead of being measured.
size_t CodeBytes(const RegexCode& code) {
  size_t bytes = sizeof(RegexCode) + code.Codes.capacity() * sizeof(int32_t) +
                 code.GroupStarts.capacity() * sizeof(int32_t);
  for (const auto& s : code.Strings) bytes += sizeof(s) + s.capacity() * sizeof(char16_t);
  if (code.Caps) bytes += code.Caps->size() * 32;
  if (code.FirstChars) bytes += code.FirstChars->Set.capacity() * sizeof(char16_t);
  if (code.BMPrefix) {
    const RegexBoyerMoore& bm = *code.BMPrefix;
    bytes += sizeof(RegexBoyerMoore) + bm.Pattern().capacity() * sizeof(char16_t) +
             bm.Positive().capacity() * sizeof(int32_t);
    for (size_t page = 0; page < 256; ++page)
      if (bm.NegativeUnicodePage(page)) bytes += sizeof(std::array<int32_t, 256>);
  }
  return bytes;
}

std::shared_ptr<const CompiledPattern> Compile(std::string_view pattern, int32_t options) {
  // Counted before parsing, so refused patterns are included.
  parses.fetch_add(1, std::memory_order_relaxed);
  RegexTree tree = RegexParser::Parse(pattern, options);
  auto compiled = std::make_shared<CompiledPattern>();
  compiled->Code = RegexWriter::Write(tree);
  // The names are moved out only after the writer has seen the whole tree.
  compiled->GroupNameMap = std::move(tree.GroupNameMap);
  compiled->GroupNameList = std::move(tree.GroupNameList);
  // A copy of the code's map, which is why the total below charges for both.
  compiled->Caps = compiled->Code->Caps;
  compiled->CapSize = compiled->Code->CapSize;
  size_t bytes = sizeof(CompiledPattern) + CodeBytes(*compiled->Code);
  for (const auto& [name, number] : compiled->GroupNameMap) bytes += 48 + name.capacity() * sizeof(char16_t);
  for (const auto& name : compiled->GroupNameList) bytes += sizeof(name) + name.capacity() * sizeof(char16_t);
  if (compiled->Caps) bytes += compiled->Caps->size() * 32;
  compiled->Bytes = bytes;
  return compiled;
}

}  // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, RegexOptions::CultureInvariant, true) {}

Regex::Regex(std::string_view pattern, int32_t options, bool useCache) : pattern_(pattern), options_(options) {
  constexpr int32_t EcmaCompatible = RegexOptions::IgnoreCase | RegexOptions::Multiline | RegexOptions::ECMAScript |
                                     RegexOptions::CultureInvariant;
  if (options < 0 || options >= 1024 ||
      ((options & RegexOptions::ECMAScript) != 0 && (options & ~EcmaCompatible) != 0))
    throw Platform::ArgumentOutOfRangeException("options");
  if (useCache) {
    compiled_ = TheCache().Find(KeyView{pattern_, options});
    if (compiled_) return;
  }
  // A refused pattern throws from here, before Store, so failures are not cached and the same bad
  // pattern is parsed anew each time.
  compiled_ = Compile(pattern_, options);
  if (useCache) TheCache().Store(Key{pattern_, options}, compiled_);
}

// Slot 0 is the whole match and not a capture group.
int32_t Regex::CaptureCount() const noexcept { return compiled_->CapSize - 1; }
const RegexCode& Regex::Code() const noexcept { return *compiled_->Code; }

size_t Regex::CacheCount() { return TheCache().Count(); }
size_t Regex::CacheBytes() { return TheCache().Bytes(); }
// Leaves the stamp alone, so asking does not change the eviction order.
bool Regex::IsCached(std::string_view pattern, int32_t options) {
  return TheCache().Contains(KeyView{pattern, options});
}
uint64_t Regex::ParseCount() { return parses.load(std::memory_order_relaxed); }

}  // namespace Quillon::Library::RegularExpressions
