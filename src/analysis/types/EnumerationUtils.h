#pragma once
// Small operations on arrays, lists, sequences and dictionaries with fixed
// rules for missing and empty inputs: an array is a std::vector (a span
// where only reading is needed), a missing one a null pointer, and an empty
// result a vector that owns no storage, so empty answers cost nothing.
// Where the syntax tools' collection helpers (text/CollectionUtils.h)
// already do a job, these forward to them.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/Exceptions.h"
#include "text/CollectionUtils.h"

namespace Quillon::PHP::ControlFlow {

struct EnumerationUtils {
  // True only when the sequence is missing or is sized and empty; a lazy
  // sequence is never enumerated to find out.
  template <class R>
  static bool IsEmptyForSure(const R* sequence) {
    if (sequence == nullptr) return true;
    if constexpr (std::ranges::sized_range<const R>)
      return std::ranges::size(*sequence) == 0;
    else
      return false;
  }
  template <class R>
  static bool IsEmptyForSure(const R& sequence) {
    return IsEmptyForSure(&sequence);
  }

  // selector(item) for every item, in order.
  template <std::ranges::input_range R, class Selector>
  static auto SelectToArray(R&& source, Selector&& selector) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Selector&, std::ranges::range_reference_t<R>>>;
    std::vector<Result> result;
    if constexpr (std::ranges::sized_range<R>) {
      const auto n = std::ranges::size(source);
      if (n == 0) return result;
      result.reserve(static_cast<size_t>(n));
    }
    for (auto&& item : source) result.push_back(selector(item));
    return result;
  }
  template <std::ranges::input_range R, class Selector>
  static auto SelectToArray(const R* source, Selector&& selector) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Selector&, std::ranges::range_reference_t<const R>>>;
    if (source == nullptr) return std::vector<Result>();
    return SelectToArray(*source, selector);
  }
  // selector(item, argument).
  template <std::ranges::input_range R, class Selector, class Argument>
  static auto SelectToArray(R&& source, Selector&& selector, const Argument& argument) {
    return SelectToArray(std::forward<R>(source), [&](auto&& item) { return selector(item, argument); });
  }

  // Every item converted to To (pointers cast down with a checked cast).
  template <class To, class From>
  static std::vector<To> CastToArray(std::span<const From> segment) {
    if (segment.empty()) return {};
    return Syntax::ListUtils::CastToArray<To>(segment);
  }

  template <std::ranges::input_range R, class Predicate>
  static int32_t IndexOf(const R& values, Predicate&& predicate) {
    int32_t index = 0;
    for (const auto& value : values) {
      if (predicate(value)) return index;
      ++index;
    }
    return -1;
  }

  template <class List, std::ranges::input_range R>
  static void AddRange(List& list, const R& values) {
    for (const auto& value : values) list.push_back(value);
  }

  template <std::ranges::input_range R, class Action>
  static void ForEach(R&& sequence, Action&& action) {
    Syntax::CollectionUtils::Foreach(std::forward<R>(sequence), std::forward<Action>(action));
  }

  template <class List>
  static auto FirstOrDefault(const List& list) {
    using T = std::remove_cvref_t<decltype(list[0])>;
    return std::size(list) == 0 ? T() : list[0];
  }
  template <class List>
  static auto LastOrDefault(const List& list) {
    using T = std::remove_cvref_t<decltype(list[0])>;
    const size_t n = std::size(list);
    return n == 0 ? T() : list[n - 1];
  }
  // Tests from the last item to the first; a missing predicate is an
  // argument-null error naming "predicate".
  template <class T>
  static T LastOrDefault(std::span<const T> list, const std::function<bool(const T&)>& predicate) {
    if (!predicate) throw Platform::ArgumentNullException("predicate");
    for (size_t i = list.size(); i-- > 0;)
      if (predicate(list[i])) return list[i];
    return T();
  }

  // A negative length is an argument error.
  template <class T>
  static std::vector<T> NewArray(int32_t length) {
    if (length < 0) throw Platform::ArgumentException(kNoMessage);
    return std::vector<T>(static_cast<size_t>(length));
  }

  template <class T>
  static std::vector<T> CloneArray(const std::vector<T>& array) {
    return array;
  }

  // combine(a[i], b[i]); arrays of different lengths are an argument error.
  template <class T, class U, class Combine>
  static auto MixArrays(std::span<const T> a, std::span<const U> b, Combine&& combine) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Combine&, const T&, const U&>>;
    if (a.size() != b.size()) throw Platform::ArgumentException(kNoMessage);
    std::vector<Result> result = NewArray<Result>(static_cast<int32_t>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) result[i] = combine(a[i], b[i]);
    return result;
  }
  template <class T, class U, class Combine>
  static auto MixArrays(const std::vector<T>& a, const std::vector<U>& b, Combine&& combine) {
    return MixArrays(std::span<const T>(a), std::span<const U>(b), std::forward<Combine>(combine));
  }

  // Equal lengths and the same bits item by item (for arrays of masks).
  template <class T>
    requires std::is_trivially_copyable_v<T>
  static bool Equals(std::span<const T> a, std::span<const T> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
  }

  // The same array, or equal lengths and items equal under their own
  // equality; only one of them missing is unequal.
  template <class T>
  static bool ArrayValueEquals(const std::vector<T>* a, const std::vector<T>* b) {
    return Syntax::ArrayUtils::Equals(a, b);
  }

  // The same dictionary, or the same count (a missing one counting as
  // empty) and every key of `a` found in `b` with an equal value.
  template <class Map, class Equal = std::equal_to<typename Map::mapped_type>>
  static bool DictionaryEquals(const Map* a, const Map* b, Equal valueEquals = {}) {
    if (a == b) return true;
    const size_t countA = a ? a->size() : 0;
    const size_t countB = b ? b->size() : 0;
    if (countA != countB) return false;
    if (countA == 0) return true;
    for (const auto& [key, value] : *a) {
      auto it = b->find(key);
      if (it == b->end() || !valueEquals(value, it->second)) return false;
    }
    return true;
  }

  // Keeps in `target` only the keys `other` has too (values not compared);
  // answers whether the target changed.
  template <class Map>
  static bool IntersectWith(Map& target, const Map* other) {
    if (target.empty()) return false;
    if (other == nullptr || other->empty()) {
      target.clear();
      return true;
    }
    std::vector<typename Map::key_type> gone;
    gone.reserve(target.size());
    for (const auto& entry : target)
      if (other->find(entry.first) == other->end()) gone.push_back(entry.first);
    if (gone.empty()) return false;
    if (gone.size() == target.size()) {
      target.clear();
      return true;
    }
    for (const auto& key : gone) target.erase(key);
    return true;
  }

  // Makes `target` hold exactly the source's entries: an empty source
  // clears an existing target (which stays an object); a missing target is
  // made with the given key hashing and comparison; an existing one keeps
  // its own.
  template <class Map>
  static void CreateOrCopyFrom(std::unique_ptr<Map>& target, const Map* source,
                               const typename Map::hasher& hash = typename Map::hasher(),
                               const typename Map::key_equal& equal = typename Map::key_equal()) {
    if (source == nullptr || source->empty()) {
      if (target) target->clear();
      return;
    }
    if (!target) {
      target = std::make_unique<Map>(source->begin(), source->end(), source->size(), hash, equal);
      return;
    }
    target->clear();
    for (const auto& entry : *source) target->insert(entry);
  }

 private:
  static constexpr const char* kNoMessage = "Value does not fall within the expected range.";
};

}  // namespace Quillon::PHP::ControlFlow
