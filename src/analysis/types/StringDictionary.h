#pragma once
// A table keyed by text in which every entry carries its own case rule: an
// entry added ignoring case is found in any letter case, one added exactly
// only in its own. Every key is hashed ignoring case whatever its rule, so
// keys that differ only in case share one bucket and the rule of each entry
// decides there; among several matching entries the first added wins.
//
// Made to be filled once (by one writer) and then read from many threads.
// Buckets are published whole: a change copies the bucket and publishes the
// copy, so a reader never sees a half-written slot. Keys longer than every
// key added are refused before any hashing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tbb/concurrent_unordered_map.h>

#include "platform/Exceptions.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::ControlFlow::Collections {

template <class T>
class StringDictionary {
 public:
  struct Entry {
    // Absent in a free slot.
    std::optional<std::u16string> Key;
    T Value{};
    Platform::StringComparison Comparison = Platform::StringComparison::Ordinal;

    // The highest index from `start` whose slot has a key, -1 when none.
    static int32_t FindLast(const std::vector<Entry>& bucket, int32_t start = 0) {
      for (int32_t i = static_cast<int32_t>(bucket.size()) - 1; i >= start; --i)
        if (bucket[static_cast<size_t>(i)].Key) return i;
      return -1;
    }
  };

  StringDictionary() = default;
  StringDictionary(const StringDictionary&) = delete;
  StringDictionary& operator=(const StringDictionary&) = delete;

  // Exact comparison. A key already present is an argument error.
  void Add(std::u16string_view key, T value) { Add(key, Platform::StringComparison::Ordinal, std::move(value)); }
  void Add(std::u16string_view key, Platform::StringComparison comparison, T value) {
    if (!Insert(key, comparison, std::move(value), false)) throw Platform::ArgumentException(kNoMessage);
  }
  // Adds with exact comparison, or replaces the value and rule of the entry that matches.
  void Set(std::u16string_view key, T value) { Insert(key, Platform::StringComparison::Ordinal, std::move(value), true); }

  bool TryGetValue(std::u16string_view key, T& value) const {
    if (static_cast<int64_t>(key.size()) > longestKey_.load(std::memory_order_acquire)) {
      value = T();
      return false;
    }
    if (auto bucket = Find(HashOf(key))) {
      for (const Entry& entry : *bucket) {
        if (entry.Key && Platform::Equals(*entry.Key, key, entry.Comparison)) {
          value = entry.Value;
          return true;
        }
      }
    }
    value = T();
    return false;
  }
  bool ContainsKey(std::u16string_view key) const {
    T ignored;
    return TryGetValue(key, ignored);
  }

  int32_t Count() const {
    int32_t count = 0;
    for (const auto& [hash, bucket] : buckets_) count += Entry::FindLast(*bucket.load()) + 1;
    return count;
  }

  // Every used slot: buckets in the map's order, slots in index order.
  std::vector<std::pair<std::u16string, T>> Entries() const {
    std::vector<std::pair<std::u16string, T>> result;
    for (const auto& [hash, slot] : buckets_)
      for (const Entry& entry : *slot.load())
        if (entry.Key) result.emplace_back(*entry.Key, entry.Value);
    return result;
  }
  void CopyTo(std::vector<std::pair<std::u16string, T>>& target, int32_t index) const {
    if (index < 0) throw Platform::ArgumentOutOfRangeException("index");
    for (auto& pair : Entries()) {
      if (static_cast<size_t>(index) >= target.size()) throw Platform::IndexOutOfRangeException();
      target[static_cast<size_t>(index++)] = std::move(pair);
    }
  }

 private:
  using Bucket = std::vector<Entry>;
  using BucketPtr = std::shared_ptr<const Bucket>;
  static constexpr const char* kNoMessage = "Value does not fall within the expected range.";

  static int32_t HashOf(std::u16string_view key) { return static_cast<int32_t>(Platform::OrdinalIgnoreCase::Hash(key)); }

  BucketPtr Find(int32_t hash) const {
    auto it = buckets_.find(hash);
    return it == buckets_.end() ? nullptr : it->second.load();
  }

  bool Insert(std::u16string_view key, Platform::StringComparison comparison, T value, bool overwrite) {
    const auto length = static_cast<int64_t>(key.size());
    if (length > longestKey_.load(std::memory_order_relaxed)) longestKey_.store(length, std::memory_order_release);
    const int32_t hash = HashOf(key);
    auto it = buckets_.find(hash);
    if (it == buckets_.end()) {
      auto bucket = std::make_shared<Bucket>(2);
      (*bucket)[0] = Entry{std::u16string(key), std::move(value), comparison};
      buckets_.emplace(hash, BucketPtr(std::move(bucket)));
      return true;
    }
    BucketPtr current = it->second.load();
    for (size_t i = 0; i < current->size(); ++i) {
      const Entry& slot = (*current)[i];
      if (!slot.Key) {
        auto next = std::make_shared<Bucket>(*current);
        (*next)[i] = Entry{std::u16string(key), std::move(value), comparison};
        it->second.store(std::move(next));
        return true;
      }
      if (Platform::Equals(*slot.Key, key, slot.Comparison)) {
        if (!overwrite) return false;
        auto next = std::make_shared<Bucket>(*current);
        (*next)[i].Value = std::move(value);
        (*next)[i].Comparison = comparison;
        it->second.store(std::move(next));
        return true;
      }
    }
    auto grown = std::make_shared<Bucket>(current->size() * 2 + 2);
    std::copy(current->begin(), current->end(), grown->begin());
    (*grown)[current->size()] = Entry{std::u16string(key), std::move(value), comparison};
    it->second.store(std::move(grown));
    return true;
  }

  tbb::concurrent_unordered_map<int32_t, std::atomic<BucketPtr>> buckets_{1};
  std::atomic<int64_t> longestKey_{-1};
};

}  // namespace Quillon::PHP::ControlFlow::Collections
