#pragma once
// The property bag of tree nodes, source units and doc blocks: optional extra
// data keyed mostly by the type of the value, stored in one word that changes
// shape as entries arrive (empty, a single value, a chain of up to eight nodes,
// a hash map).
//
// Values are type-erased. A value stored through the generic operations as
// `T` is boxed (copied into an object of its own); pointers and shared
// pointers to classes are kept as object references whose runtime type is the
// dynamic class of the object, so a stored object is found by any of its public
// base classes (GetPropertyOfType). The key of a generic operation over `U*` or
// `std::shared_ptr<U>` is the class `U` itself, as it would be for a reference.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

class SyntaxArena;

namespace Detail {
template <class T>
struct PointerTraits {
  static constexpr bool IsRaw = false;
  static constexpr bool IsShared = false;
  using Class = T;
};
template <class U>
struct PointerTraits<U*> {
  static constexpr bool IsRaw = std::is_class_v<U>;
  static constexpr bool IsShared = false;
  using Class = std::remove_cv_t<U>;
};
template <class U>
struct PointerTraits<std::shared_ptr<U>> {
  static constexpr bool IsRaw = false;
  static constexpr bool IsShared = std::is_class_v<U>;
  using Class = std::remove_cv_t<U>;
};

// The address of the `target` base of the object at `mostDerived` whose dynamic
// type is `dynamicType`; null when the object is no `target`.
void* Upcast(void* mostDerived, const std::type_info& dynamicType, const std::type_info& target);

// The rest of UpcastTo past the class's own slot, out of line.
template <class U>
[[gnu::noinline]] void* UpcastToSlow(void* mostDerived, const std::type_info& dynamicType) {
  auto& table = Quillon::Detail::g_fastCastSlots<U, void>;
  const uintptr_t type = reinterpret_cast<uintptr_t>(&dynamicType);
  bool found = false;
  std::ptrdiff_t offset = 0;
  if (table.Find(type, found, offset)) {
    void* answer = found ? static_cast<char*>(mostDerived) + offset : nullptr;
#ifdef QUILLON_VERIFY_CASTS
    if (answer != Upcast(mostDerived, dynamicType, typeid(U))) Quillon::Detail::FastCastMismatch();
#endif
    return answer;
  }
  void* p = Upcast(mostDerived, dynamicType, typeid(U));
  table.Remember(type, p != nullptr, p ? static_cast<char*>(p) - static_cast<char*>(mostDerived) : 0);
  return p;
}

// Upcast to `U`, its answer per dynamic type remembered in the tables of
// FastCast: a property is looked up by base class on every read of a doc
// comment or a project, and the runtime's answer walks the hierarchy. The
// class's own slot is read inline, as FastCast reads it: that is where the
// answer nearly always is.
template <class U>
inline void* UpcastTo(void* mostDerived, const std::type_info& dynamicType) {
  if (!mostDerived) return nullptr;
  using Slots = Quillon::Detail::FastCastSlots;
  const uintptr_t type = reinterpret_cast<uintptr_t>(&dynamicType);
  const uint64_t v = Quillon::Detail::g_fastCastSlots<U, void>.Slots[Slots::Index(type)].load(std::memory_order_relaxed);
  if ((v >> Slots::OffsetBits) == static_cast<uint64_t>(type >> 3)) {
    const uint64_t enc = v & Slots::OffsetMask;
    void* answer = enc != 0 ? static_cast<char*>(mostDerived) + (static_cast<std::intptr_t>(enc) - Slots::Bias) : nullptr;
#ifdef QUILLON_VERIFY_CASTS
    if (answer != Upcast(mostDerived, dynamicType, typeid(U))) Quillon::Detail::FastCastMismatch();
#endif
    return answer;
  }
  return UpcastToSlow<U>(mostDerived, dynamicType);
}
}  // namespace Detail

// A key: a type identity, or a fixed text.
class PropertyKey {
 public:
  PropertyKey() = default;  // the missing key, refused by every operation
  explicit PropertyKey(const std::type_info& type) : type_(&type) {}
  explicit PropertyKey(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  template <class T>
  static PropertyKey Of() {
    return PropertyKey(typeid(typename Detail::PointerTraits<T>::Class));
  }

  bool IsMissing() const { return type_ == nullptr && !text_; }
  const std::type_info* Type() const { return type_; }
  const std::string* Text() const { return text_.get(); }
  bool operator==(const PropertyKey& other) const {
    if (type_ || other.type_) return type_ && other.type_ && *type_ == *other.type_;
    if (!text_ || !other.text_) return !text_ && !other.text_;
    return *text_ == *other.text_;
  }
  size_t Hash() const { return type_ ? type_->hash_code() : (text_ ? std::hash<std::string>()(*text_) : 0); }

 private:
  const std::type_info* type_ = nullptr;
  std::shared_ptr<const std::string> text_;  // keys are mostly types: texts kept out of line
};

// One stored value, or none.
class PropertyValue {
 public:
  PropertyValue() = default;

  template <class T>
  static PropertyValue Of(T value) {
    using Traits = Detail::PointerTraits<T>;
    using U = typename Traits::Class;
    PropertyValue v;
    if constexpr (Traits::IsRaw || Traits::IsShared) {
      if (!value) return v;
      const U* p = &*value;
      if constexpr (std::is_polymorphic_v<U>) {
        v.object_ = dynamic_cast<void*>(const_cast<U*>(p));
        v.type_ = &typeid(*p);
      } else {
        v.object_ = const_cast<U*>(p);
        v.type_ = &typeid(U);
        (void)p;
      }
      if constexpr (Traits::IsShared) {
        v.owner_ = std::const_pointer_cast<void>(std::static_pointer_cast<const void>(value));
        v.kind_ = Kind::Shared;
      } else {
        v.kind_ = Kind::Raw;
      }
    } else {
      auto box = std::make_shared<T>(std::move(value));
      v.object_ = box.get();
      v.owner_ = std::move(box);
      v.type_ = &typeid(T);
      v.kind_ = Kind::Boxed;
    }
    return v;
  }

  bool IsNone() const { return kind_ == Kind::None; }
  // The runtime type of the value: the boxed type, or the dynamic class of an object.
  const std::type_info* RuntimeType() const { return type_; }

  // Whether the value is a T: the boxed type exactly, or an object that is a
  // U or derives from U for T = U* or std::shared_ptr<U>. None is never a T.
  template <class T>
  bool Is() const {
    using Traits = Detail::PointerTraits<T>;
    if (kind_ == Kind::None) return false;
    if constexpr (Traits::IsShared) {
      return kind_ == Kind::Shared && Detail::UpcastTo<typename Traits::Class>(object_, *type_);
    } else if constexpr (Traits::IsRaw) {
      return kind_ != Kind::Boxed && Detail::UpcastTo<typename Traits::Class>(object_, *type_);
    } else {
      return kind_ == Kind::Boxed && *type_ == typeid(T);
    }
  }

  // Whether the value is a T, as Is, and if so the value as a T in `out`:
  // one upcast for the pair of questions.
  template <class T>
  bool TryAs(T& out) const {
    using Traits = Detail::PointerTraits<T>;
    using U = typename Traits::Class;
    if constexpr (Traits::IsShared) {
      void* p = kind_ == Kind::Shared ? Detail::UpcastTo<U>(object_, *type_) : nullptr;
      if (!p) return false;
      out = std::shared_ptr<U>(owner_, static_cast<U*>(p));
    } else if constexpr (Traits::IsRaw) {
      void* p = kind_ == Kind::Raw || kind_ == Kind::Shared ? Detail::UpcastTo<U>(object_, *type_) : nullptr;
      if (!p) return false;
      out = static_cast<T>(p);
    } else {
      if (kind_ != Kind::Boxed || *type_ != typeid(T)) return false;
      out = *static_cast<const T*>(object_);
    }
    return true;
  }

  // The boxed T of this value when nothing but this value holds the box, so
  // that the bag may assign a new T in place of boxing one; null otherwise.
  template <class T>
  T* SoleBox() {
    if (kind_ != Kind::Boxed || *type_ != typeid(T) || owner_.use_count() != 1) return nullptr;
    // Pairs with the release of the last other holder's count: what it read
    // of the box happened before the new value is written.
    std::atomic_thread_fence(std::memory_order_acquire);
    return static_cast<T*>(object_);
  }

  // The value as a T; the default of T for none; std::bad_cast when the value is no T.
  template <class T>
  T As() const {
    using Traits = Detail::PointerTraits<T>;
    using U = typename Traits::Class;
    if (kind_ == Kind::None) return T{};
    if constexpr (Traits::IsShared) {
      void* p = kind_ == Kind::Shared ? Detail::UpcastTo<U>(object_, *type_) : nullptr;
      if (!p) throw std::bad_cast();
      return std::shared_ptr<U>(owner_, static_cast<U*>(p));
    } else if constexpr (Traits::IsRaw) {
      void* p = kind_ != Kind::Boxed ? Detail::UpcastTo<U>(object_, *type_) : nullptr;
      if (!p) throw std::bad_cast();
      return static_cast<T>(p);
    } else {
      if (kind_ != Kind::Boxed || *type_ != typeid(T)) throw std::bad_cast();
      return *static_cast<const T*>(object_);
    }
  }

 private:
  enum class Kind : uint8_t { None, Boxed, Raw, Shared };
  std::shared_ptr<void> owner_;
  void* object_ = nullptr;
  const std::type_info* type_ = nullptr;
  Kind kind_ = Kind::None;
};

using PropertyEntry = std::pair<PropertyKey, PropertyValue>;

// The bare bag: no synchronization; its holder guarantees exclusive access.
class PropertyCollection {
 public:
  struct DictionaryNode {
    PropertyKey Key;
    PropertyValue Value;
    std::unique_ptr<DictionaryNode> Next;
  };
  struct KeyHash {
    size_t operator()(const PropertyKey& k) const { return k.Hash(); }
  };
  using Dictionary = std::unordered_map<PropertyKey, PropertyValue, KeyHash>;
  enum class Form { Empty, SingleValue, Chain, Dictionary };

  PropertyCollection() = default;
  PropertyCollection(const PropertyCollection&) = delete;
  PropertyCollection& operator=(const PropertyCollection&) = delete;
  // Most bags stay empty: their end costs no call.
  ~PropertyCollection() {
    if (storage_.load(std::memory_order_relaxed) != 0) Clear();
  }

  // Key forms. A missing key is an argument-null error, the dictionary type an
  // argument error, both for the parameter "key".
  // Returns the value it replaced (none when the key was new), so that a locked
  // holder can release it after unlocking.
  PropertyValue SetProperty(const PropertyKey& key, PropertyValue value);
  // The same for a bag whose holder lives in `arena` (and so goes no later
  // than it): the first value of an empty bag takes its room from the arena
  // instead of the heap. The bag still destroys the value; the arena frees
  // the room with the rest of the tree.
  PropertyValue SetProperty(const PropertyKey& key, PropertyValue value, SyntaxArena& arena);
  bool TryGetProperty(const PropertyKey& key, PropertyValue& value) const;
  // The value stored under `key`, null when there is none: the bag's own
  // entry, valid until the bag is next written (its holder's lock held).
  const PropertyValue* Find(const PropertyKey& key) const;
  // The same for the key of a type, with no key object made: the typed reads
  // of every node go through here.
  const PropertyValue* Find(const std::type_info& type) const;
  PropertyValue GetProperty(const PropertyKey& key) const;
  bool RemoveProperty(const PropertyKey& key) {
    PropertyValue removed;
    return RemoveProperty(key, removed);
  }
  bool RemoveProperty(const PropertyKey& key, PropertyValue& removed);

  // Generic forms over the type of T.
  template <class T>
  void SetProperty(T value) {
    SetProperty(PropertyKey::Of<T>(), PropertyValue::Of<T>(std::move(value)));
  }
  template <class T>
  void SetProperty(T value, SyntaxArena& arena) {
    SetProperty(PropertyKey::Of<T>(), PropertyValue::Of<T>(std::move(value)), arena);
  }
  template <class T>
  bool TryGetProperty(T& value) const {
    const PropertyValue* found = Find(typeid(typename Detail::PointerTraits<T>::Class));
    value = found ? found->As<T>() : T{};
    return found != nullptr;
  }
  template <class T>
  T GetProperty() const {
    T value{};
    TryGetProperty(value);
    return value;
  }
  template <class T>
  bool RemoveProperty() {
    return RemoveProperty(PropertyKey::Of<T>());
  }
  // A T stored boxed under its own type whose box the bag alone holds is
  // swapped with `value` in place, the bag's form and order kept; false, and
  // nothing done, otherwise.
  template <class T>
  bool TrySwapBoxed(T& value) {
    auto* stored = const_cast<PropertyValue*>(Find(typeid(typename Detail::PointerTraits<T>::Class)));
    T* box = stored ? stored->template SoleBox<T>() : nullptr;
    if (!box) return false;
    using std::swap;
    swap(*box, value);
    return true;
  }
  // The first stored value that is a T (newest first in a chain).
  template <class T>
  bool TryGetPropertyOfType(T& value) const {
    T result{};
    const bool found = FindFirst([&result](const PropertyValue& v) { return v.TryAs(result); }) != nullptr;
    value = std::move(result);
    return found;
  }
  template <class T>
  T GetPropertyOfType() const {
    T value{};
    TryGetPropertyOfType(value);
    return value;
  }
  // Only in the single-value form: the stored value when it is a T.
  template <class T>
  bool TryGetPropertyOfTypeFast(T& value) const {
    if (CurrentForm() == Form::SingleValue && Single()->Is<T>()) {
      value = Single()->As<T>();
      return true;
    }
    value = T{};
    return false;
  }

  // The entries as (key, value) pairs: the single value under its runtime type,
  // the chain newest first, the dictionary in its own order.
  std::vector<PropertyEntry> Enumerable() const;
  size_t Count() const;
  // Inline: every look-up asks it first.
  Form CurrentForm() const {
    const uintptr_t s = storage_.load(std::memory_order_acquire);
    if (s == 0) return Form::Empty;
    switch (s & TagMask) {
      case TagChain:
        return Form::Chain;
      case TagDictionary:
        return Form::Dictionary;
      default:
        return Form::SingleValue;
    }
  }
  bool IsEmpty() const { return storage_.load(std::memory_order_acquire) == 0; }

 private:
  // A single value is on the heap (TagSingle) or in its holder's arena
  // (TagPlacedSingle), where it is destroyed in place and not freed.
  static constexpr uintptr_t TagSingle = 0, TagChain = 1, TagDictionary = 2, TagPlacedSingle = 3, TagMask = 3;
  static void CheckKey(const PropertyKey& key);
  template <class F>
  const PropertyValue* FindFirst(F&& test) const {
    switch (CurrentForm()) {
      case Form::SingleValue:
        return test(*Single()) ? Single() : nullptr;
      case Form::Chain:
        for (const DictionaryNode* n = Chain(); n; n = n->Next.get()) {
          if (test(n->Value)) return &n->Value;
        }
        return nullptr;
      case Form::Dictionary:
        for (const auto& [k, v] : *Dict()) {
          if (test(v)) return &v;
        }
        return nullptr;
      default:
        return nullptr;
    }
  }
  PropertyValue* Single() const { return reinterpret_cast<PropertyValue*>(Raw()); }
  DictionaryNode* Chain() const { return reinterpret_cast<DictionaryNode*>(Raw()); }
  Dictionary* Dict() const { return reinterpret_cast<Dictionary*>(Raw()); }
  uintptr_t Raw() const { return storage_.load(std::memory_order_relaxed) & ~TagMask; }
  void Store(void* p, uintptr_t tag) { storage_.store(p ? (reinterpret_cast<uintptr_t>(p) | tag) : 0, std::memory_order_release); }
  void Clear();
  // Ends the single value; the caller stores what the bag holds next.
  void ReleaseSingle();
  static bool IsKeyOfValue(const PropertyKey& key, const PropertyValue& value) {
    return key.Type() && value.RuntimeType() && *key.Type() == *value.RuntimeType();
  }

  // Only the holder's own thread writes; lock-free readers load it atomically
  // to see whether the bag is empty.
  std::atomic<uintptr_t> storage_{0};
};

// A re-entrant lock of one word of state, for the short critical sections of
// property bags: taking it untaken, or again on the thread that holds it, is
// one atomic operation and no call; a thread that finds it taken spins a
// little, then sleeps until the holder lets go. Meets BasicLockable.
class PropertyLock {
 public:
  PropertyLock() = default;
  PropertyLock(const PropertyLock&) = delete;
  PropertyLock& operator=(const PropertyLock&) = delete;

  void lock() {
    const uintptr_t self = ThreadToken();
    // Only this thread ever stores its own token, so seeing it means this
    // thread holds the lock.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    uint32_t expected = Unlocked;
    if (!state_.compare_exchange_strong(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
      LockContended();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(Unlocked, std::memory_order_release) == LockedWithWaiters) WakeOne();
  }

 private:
  static constexpr uint32_t Unlocked = 0, Locked = 1, LockedWithWaiters = 2;
  static uintptr_t ThreadToken() {
    static thread_local const char token = 0;
    return reinterpret_cast<uintptr_t>(&token);
  }
  void LockContended();
  void WakeOne();

  std::atomic<uint32_t> state_{Unlocked};
  uint32_t depth_ = 0;  // written only by the holder
  std::atomic<uintptr_t> owner_{0};
};

namespace Detail {
// One stripe to a cache line: neighbouring stripes taken by different threads
// must not bounce one line between the cores.
struct alignas(64) PropertyStripe {
  PropertyLock Mutex;
};
// Enough stripes that the analyses of all cores, each reading and writing
// the bags of its own file's nodes, rarely meet on one.
inline constexpr size_t PropertyStripeCount = 1024;
extern PropertyStripe g_propertyStripes[PropertyStripeCount];
}  // namespace Detail

// The re-entrant locks that guard property bags: a fixed set of stripes chosen
// by the address of the bag's holder, so that no holder carries a mutex of its own.
inline PropertyLock& PropertyLockFor(const void* holder) {
  auto h = reinterpret_cast<uintptr_t>(holder);
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  return Detail::g_propertyStripes[(h >> 54) & (Detail::PropertyStripeCount - 1)].Mutex;
}
// A node's lock is its bag's: a caller that locks a node before reading its
// bag takes one stripe, not two (two stripes taken in either order by two
// threads deadlock).
class PropertyCollectionClass;
inline PropertyLock& PropertyLockFor(const PropertyCollectionClass* bag) {
  return PropertyLockFor(static_cast<const void*>(bag));
}

// A bag guarded by its holder's lock. Nodes and doc blocks derive from it. Every
// operation takes the lock except reads of an empty bag. Enumeration copies the
// entries under the lock and hands out that snapshot.
class PropertyCollectionClass {
 public:
  PropertyCollectionClass() = default;
  PropertyCollectionClass(const PropertyCollectionClass&) = delete;
  PropertyCollectionClass& operator=(const PropertyCollectionClass&) = delete;

  void SetProperty(const PropertyKey& key, PropertyValue value) {
    PropertyValue old;
    {
      std::lock_guard lock(Lock());
      old = properties_.SetProperty(key, std::move(value));
    }
  }
  bool TryGetProperty(const PropertyKey& key, PropertyValue& value) const {
    if (properties_.IsEmpty()) {
      if (key.IsMissing()) PropertyCollection().GetProperty(key);  // raises the argument error
      value = PropertyValue();
      return false;
    }
    std::lock_guard lock(Lock());
    return properties_.TryGetProperty(key, value);
  }
  PropertyValue GetProperty(const PropertyKey& key) const {
    PropertyValue v;
    TryGetProperty(key, v);
    return v;
  }
  bool RemoveProperty(const PropertyKey& key);

  // A boxed value replaced by another of its type reuses its box when no
  // reader holds it; the replaced value goes after unlocking either way.
  template <class T>
  void SetProperty(T value) {
    using Traits = Detail::PointerTraits<T>;
    if constexpr (!Traits::IsRaw && !Traits::IsShared && std::is_swappable_v<T>) {
      PropertyValue old;
      std::lock_guard lock(Lock());
      if (properties_.TrySwapBoxed(value)) return;
      old = properties_.SetProperty(PropertyKey::Of<T>(), PropertyValue::Of<T>(std::move(value)));
    } else {
      SetProperty(PropertyKey::Of<T>(), PropertyValue::Of<T>(std::move(value)));
    }
  }
  // The generic reads take their T out of the bag's own entry under the lock
  // and hand it over after unlocking: what the caller's old value releases
  // runs unlocked.
  template <class T>
  bool TryGetProperty(T& value) const {
    T result{};
    bool found = false;
    if (!properties_.IsEmpty()) {
      std::lock_guard lock(Lock());
      if (const PropertyValue* stored = properties_.Find(typeid(typename Detail::PointerTraits<T>::Class))) {
        result = stored->As<T>();
        found = true;
      }
    }
    value = std::move(result);
    return found;
  }
  template <class T>
  T GetProperty() const {
    T value{};
    TryGetProperty(value);
    return value;
  }
  template <class T>
  bool RemoveProperty() {
    return RemoveProperty(PropertyKey::Of<T>());
  }
  template <class T>
  bool TryGetPropertyOfType(T& value) const {
    T result{};
    bool found = false;
    if (!properties_.IsEmpty()) {
      std::lock_guard lock(Lock());
      found = properties_.TryGetPropertyOfType(result);
    }
    value = std::move(result);
    return found;
  }
  template <class T>
  T GetPropertyOfType() const {
    T value{};
    TryGetPropertyOfType(value);
    return value;
  }

  std::vector<PropertyEntry> PropertiesSnapshot() const;
  // The bare bag, for holders that guarantee exclusive access (tree building).
  PropertyCollection& PropertiesNoLock() { return properties_; }
  const PropertyCollection& PropertiesNoLock() const { return properties_; }

 protected:
  PropertyLock& Lock() const { return PropertyLockFor(this); }

 private:
  PropertyCollection properties_;
};

// What every holder of a bag offers (nodes, doc blocks, source units, the bag
// itself): the generic, type-keyed operations.
template <class C>
concept IPropertyCollection = requires(C& c, const C& cc, int& out) {
  c.template SetProperty<int>(0);
  { cc.template GetProperty<int>() } -> std::same_as<int>;
  { cc.template GetPropertyOfType<int>() } -> std::same_as<int>;
  { cc.template TryGetProperty<int>(out) } -> std::same_as<bool>;
  { c.template RemoveProperty<int>() } -> std::same_as<bool>;
};
static_assert(IPropertyCollection<PropertyCollection>);
static_assert(IPropertyCollection<PropertyCollectionClass>);

}  // namespace Quillon::PHP::Syntax
