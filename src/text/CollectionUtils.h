#pragma once
// Small operations on arrays, lists and sequences with fixed rules for missing
// and empty inputs. An array is a std::vector; a missing one is a null pointer.
// Operations that can answer with an existing array return a reference to it
// (the input itself, or the shared EmptyArray); the others build a new vector,
// which for an empty result owns no storage.
#include <algorithm>
#include <concepts>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "text/EmptyArray.h"

namespace Quillon::PHP::Syntax {

namespace Detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Converts one element the way a type-tested reference cast does: null stays
// null, an object of the wrong type is an invalid cast (std::bad_cast).
template <class To, class From>
To CastElement(const From& from) {
  if constexpr (std::is_convertible_v<const From&, To>) {
    return static_cast<To>(from);
  } else if constexpr (std::is_pointer_v<To> && std::is_pointer_v<From>) {
    if (from == nullptr) return nullptr;
    auto* to = dynamic_cast<To>(from);
    if (to == nullptr) throw std::bad_cast();
    return to;
  } else if constexpr (IsSharedPtr<To>::value && IsSharedPtr<From>::value) {
    if (!from) return nullptr;
    auto to = std::dynamic_pointer_cast<typename To::element_type>(from);
    if (!to) throw std::bad_cast();
    return to;
  } else {
    static_assert(std::is_convertible_v<const From&, To>, "elements cannot be cast to the target type");
  }
}

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// A sequence that is not itself an array.
template <class R>
concept OtherSequence = std::ranges::input_range<R> && !IsVector<std::remove_cvref_t<R>>::value;

template <class T>
concept PointerLike = std::is_pointer_v<T> || IsSharedPtr<T>::value;

// Equality of two elements: the same object or both null are equal, exactly
// one null is unequal, otherwise the pointee's own equality decides when it
// has one (else identity does).
template <class T>
bool ElementEquals(const T& a, const T& b) {
  if constexpr (PointerLike<T>) {
    if (a == b) return true;
    if (!a || !b) return false;
    using Pointee = std::remove_cvref_t<decltype(*a)>;
    if constexpr (std::equality_comparable<Pointee>)
      return *a == *b;
    else
      return false;
  } else {
    return a == b;
  }
}

}  // namespace Detail

struct ListUtils {
  // An array is taken as it is; nothing is copied.
  template <class T>
  static const std::vector<T>& AsArray(const std::vector<T>& array) {
    return array;
  }
  template <class T>
  static std::vector<T> AsArray(std::vector<T>&& array) {
    return std::move(array);
  }
  // A missing array is the shared empty array.
  template <class T>
  static const std::vector<T>& AsArray(const std::vector<T>* array) {
    return array != nullptr ? *array : EmptyArray<T>::Instance();
  }
  // Any other sequence is copied in its order into a new array.
  template <Detail::OtherSequence R>
  static std::vector<std::ranges::range_value_t<R>> AsArray(R&& sequence) {
    std::vector<std::ranges::range_value_t<R>> result;
    if constexpr (std::ranges::sized_range<R>) {
      auto count = std::ranges::size(sequence);
      if (count == 0) return result;
      result.reserve(static_cast<size_t>(count));
    }
    for (const auto& item : sequence) result.push_back(item);
    return result;
  }
  template <Detail::OtherSequence R>
  static std::vector<std::ranges::range_value_t<R>> AsArray(const R* sequence) {
    if (sequence == nullptr) return {};
    return AsArray(*sequence);
  }

  // Every element cast to T (pointers and shared pointers cast down with a
  // checked cast); an element of the wrong type throws std::bad_cast before
  // any result exists. An array that already holds T is returned as it is.
  template <class T>
  static const std::vector<T>& CastToArray(const std::vector<T>& array) {
    return array;
  }
  template <class T>
  static const std::vector<T>& CastToArray(const std::vector<T>* array) {
    return array != nullptr ? *array : EmptyArray<T>::Instance();
  }
  template <class T, std::ranges::input_range R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, std::vector<T>>)
  static std::vector<T> CastToArray(R&& sequence) {
    std::vector<T> result;
    if constexpr (std::ranges::sized_range<R>) {
      auto count = std::ranges::size(sequence);
      if (count == 0) return result;
      result.reserve(static_cast<size_t>(count));
    }
    for (const auto& item : sequence) result.push_back(Detail::CastElement<T>(item));
    return result;
  }
  template <class T, std::ranges::input_range R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, std::vector<T>>)
  static std::vector<T> CastToArray(const R* sequence) {
    if (sequence == nullptr) return {};
    return CastToArray<T>(*sequence);
  }

  // Visits by index and reads the count before every step, so elements the
  // action appends are visited too and removing elements ends the loop early.
  // The action gets a copy of the element: appending may move the storage.
  template <class List, class Action>
  static void Foreach(List& list, Action&& action) {
    for (size_t i = 0; i < static_cast<size_t>(std::size(list)); ++i) {
      auto item = list[i];
      action(item);
    }
  }
};

struct CollectionUtils {
  template <std::ranges::input_range R, class Action>
  static void Foreach(R&& sequence, Action&& action) {
    for (auto&& item : sequence) action(item);
  }

  // Copies every pair into the target; a key already present gets the new value.
  template <class Map, std::ranges::input_range Source>
  static void Add(Map& target, const Source& source) {
    for (const auto& pair : source) target.insert_or_assign(pair.first, pair.second);
  }
};

struct ArrayUtils {
  template <class T>
  static bool Equals(const std::vector<T>* x, const std::vector<T>* y) {
    if (x == y) return true;
    if (x == nullptr || y == nullptr) return false;
    return Equals(*x, *y);
  }
  template <class T>
  static bool Equals(const std::vector<T>& x, const std::vector<T>& y) {
    if (&x == &y) return true;
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!Detail::ElementEquals<T>(x[i], y[i])) return false;
    return true;
  }
  template <class T>
  static bool Equals(const std::optional<std::vector<T>>& x, const std::optional<std::vector<T>>& y) {
    return Equals(x ? &*x : nullptr, y ? &*y : nullptr);
  }

  // x's elements followed by y's, always in a new array.
  template <class T>
  static std::vector<T> Concat(const std::vector<T>* x, const std::vector<T>* y) {
    if (x == nullptr) throw Platform::ArgumentNullException("x");
    if (y == nullptr) throw Platform::ArgumentNullException("y");
    return Concat(*x, *y);
  }
  template <class T>
  static std::vector<T> Concat(const std::vector<T>& x, const std::vector<T>& y) {
    std::vector<T> result;
    result.reserve(x.size() + y.size());
    result.insert(result.end(), x.begin(), x.end());
    result.insert(result.end(), y.begin(), y.end());
    return result;
  }

  // The array's elements followed by item; a missing array gives just the item.
  template <class T>
  static std::vector<T> Concat(const std::vector<T>* array, T item) {
    if (array == nullptr) {
      std::vector<T> result;
      result.push_back(std::move(item));
      return result;
    }
    return Concat(*array, std::move(item));
  }
  template <class T>
  static std::vector<T> Concat(const std::vector<T>& array, T item) {
    std::vector<T> result;
    result.reserve(array.size() + 1);
    result.insert(result.end(), array.begin(), array.end());
    result.push_back(std::move(item));
    return result;
  }

  // A new array without the element at idx.
  template <class T>
  static std::vector<T> RemoveAt(const std::vector<T>* array, size_t idx) {
    if (array == nullptr) throw Platform::ArgumentNullException("array");
    if (idx >= array->size()) throw Platform::ArgumentOutOfRangeException("idx");
    std::vector<T> result;
    result.reserve(array->size() - 1);
    result.insert(result.end(), array->begin(), array->begin() + static_cast<std::ptrdiff_t>(idx));
    result.insert(result.end(), array->begin() + static_cast<std::ptrdiff_t>(idx) + 1, array->end());
    return result;
  }
};

struct EnumerableExtension {
  // Makes the collection hold exactly the distinct new items: items not among
  // them go, items already held keep their place, missing ones are appended
  // in order of first occurrence. Answers whether the collection changed.
  template <class T>
  static bool UpdateList(std::vector<T>* collection, const std::vector<T>* newItems) {
    if (collection == nullptr) throw Platform::ArgumentNullException("collection");
    if (newItems == nullptr) throw Platform::ArgumentNullException("newItems");
    auto contains = [](const std::vector<T>& list, const T& item) {
      for (const T& x : list)
        if (x == item) return true;
      return false;
    };
    const size_t before = collection->size();
    bool changed = false;
    std::erase_if(*collection, [&](const T& item) { return !contains(*newItems, item); });
    changed = collection->size() != before;
    for (const T& item : *newItems) {
      if (contains(*collection, item)) continue;
      collection->push_back(item);
      changed = true;
    }
    return changed;
  }

  // Every item whose key repeats the key of an earlier item that passed the
  // filter: the second and later occurrences, never the first.
  template <class T, class KeySelector, class Filter>
  static std::vector<T> SelectDuplicities(const std::vector<T>& items, const KeySelector& keySelector,
                                          const Filter& filter) {
    std::vector<T> result;
    if (items.size() < 2) return result;
    using Key = std::remove_cvref_t<decltype(keySelector(items[0]))>;
    std::vector<Key> seen;
    seen.reserve(items.size());
    for (const T& item : items) {
      if (!filter(item)) continue;
      Key key = keySelector(item);
      bool repeated = false;
      for (const Key& k : seen)
        if (k == key) {
          repeated = true;
          break;
        }
      if (repeated)
        result.push_back(item);
      else
        seen.push_back(std::move(key));
    }
    return result;
  }
  template <class T, class KeySelector>
  static std::vector<T> SelectDuplicities(const std::vector<T>& items, const KeySelector& keySelector) {
    return SelectDuplicities(items, keySelector, [](const T&) { return true; });
  }

  // The distinct items in order of first occurrence; an array of fewer than
  // two items is its own answer.
  template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
  static std::vector<T> DistinctToArray(const std::vector<T>* items) {
    if (items == nullptr || items->empty()) return {};
    if (items->size() < 2) return *items;
    std::unordered_set<T, Hash, Equal> seen;
    seen.reserve(items->size());
    std::vector<T> result;
    for (const T& item : *items)
      if (seen.insert(item).second) result.push_back(item);
    return result;
  }
};

// One value or an array of values: what a multi-map keeps per key, so that the
// common case of a single item needs no array.
template <class T>
class ArrayOrSingle {
 public:
  ArrayOrSingle() = default;
  explicit ArrayOrSingle(T single) : value_(std::move(single)) {}
  explicit ArrayOrSingle(std::vector<T> array) : value_(std::move(array)) {}

  bool IsArray() const { return std::holds_alternative<std::vector<T>>(value_); }
  const T& Single() const { return std::get<T>(value_); }
  const std::vector<T>& Array() const { return std::get<std::vector<T>>(value_); }
  size_t Count() const { return IsArray() ? Array().size() : 1; }
  const T& operator[](size_t i) const { return IsArray() ? Array()[i] : Single(); }

  // Per key, in order of first occurrence: the single item, or an array of
  // all items of that key in their order.
  template <class Key, class KeySelector, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
  static std::vector<std::pair<Key, ArrayOrSingle>> ToMultiDictionary(const std::vector<T>& items, const KeySelector& keySelector,
                                                                     Hash hash = {}, Equal equal = {}) {
    std::unordered_map<Key, size_t, Hash, Equal> index(items.size(), hash, equal);
    std::vector<std::pair<Key, std::vector<T>>> groups;
    for (const T& item : items) {
      Key key = keySelector(item);
      auto [it, added] = index.try_emplace(key, groups.size());
      if (added) groups.emplace_back(std::move(key), std::vector<T>());
      groups[it->second].second.push_back(item);
    }
    std::vector<std::pair<Key, ArrayOrSingle>> result;
    result.reserve(groups.size());
    for (auto& [key, group] : groups) {
      if (group.size() == 1)
        result.emplace_back(std::move(key), ArrayOrSingle(std::move(group.front())));
      else
        result.emplace_back(std::move(key), ArrayOrSingle(std::move(group)));
    }
    return result;
  }

 private:
  std::variant<T, std::vector<T>> value_;
};

}  // namespace Quillon::PHP::Syntax
