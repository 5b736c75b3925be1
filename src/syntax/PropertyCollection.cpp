#include "syntax/PropertyCollection.h"

#include <array>
#include <functional>

#include "platform/Exceptions.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax {

namespace Detail {

void* Upcast(void* mostDerived, const std::type_info& dynamicType, const std::type_info& target) {
  if (!mostDerived) return nullptr;
  if (dynamicType == target) return mostDerived;
  // The run-time type information of the C++ library answers "is an object of
  // this dynamic type also a `target`" and adjusts the address to that base
  // (the same test a catch clause makes for a thrown object).
  void* p = mostDerived;
  if (target.__do_catch(&dynamicType, &p, 1)) return p;
  return nullptr;
}

}  // namespace Detail

namespace {
constexpr size_t MaxChainLength = 8;
constexpr size_t DictionaryCapacity = 13;
}  // namespace

namespace {
// Whether two type identities name one type. In this program, linked as one
// image, each type has one type_info object, so its address says it: the
// equality of type_info falls back on comparing the mangled names of two
// different types, and a look-up that passes over other keys (the usual
// case in a chain) would pay that on every key it passes. The sanitized
// build checks the answer against that comparison.
inline bool SameType(const std::type_info* a, const std::type_info* b) {
  const bool same = a == b;
#ifdef QUILLON_VERIFY_CASTS
  if (same != (*a == *b)) Quillon::Detail::FastCastMismatch();
#endif
  return same;
}

// PropertyKey's equality, with type keys compared as SameType does.
inline bool SameKey(const PropertyKey& a, const PropertyKey& b) {
  if (a.Type() || b.Type()) return a.Type() && b.Type() && SameType(a.Type(), b.Type());
  return a == b;
}

// Whether the value is stored under the key in the single-value form: the
// key is the value's runtime type.
inline bool NamesValue(const PropertyKey& key, const PropertyValue& value) {
  return key.Type() && value.RuntimeType() && SameType(key.Type(), value.RuntimeType());
}

[[noreturn, gnu::cold, gnu::noinline]] void RefuseKey(const PropertyKey& key) {
  if (key.IsMissing()) throw Platform::ArgumentNullException("key");
  throw Platform::ArgumentException("", "key");
}
}  // namespace

// Every store and look-up passes here: the test is inline, the throwing cold.
inline void PropertyCollection::CheckKey(const PropertyKey& key) {
  // Only this class can name its dictionary's type, and in the one program
  // that links it that type has one type_info: the address says it. (The
  // equality of type_info compares the mangled names of any two different
  // types, a dozen shared leading characters on every store and look-up.)
  const std::type_info* type = key.Type();
  if (type ? type == &typeid(Dictionary) : key.Text() == nullptr) [[unlikely]]
    RefuseKey(key);
}

void PropertyCollection::ReleaseSingle() {
  if ((storage_.load(std::memory_order_relaxed) & TagMask) == TagPlacedSingle) Single()->~PropertyValue();
  else std::unique_ptr<PropertyValue>(Single()).reset();
}

void PropertyCollection::Clear() {
  switch (CurrentForm()) {
    case Form::SingleValue:
      ReleaseSingle();
      break;
    case Form::Chain: {
      // Unlink iteratively: a chain is short, but keep destruction flat anyway.
      std::unique_ptr<DictionaryNode> n(Chain());
      while (n) n = std::move(n->Next);
      break;
    }
    case Form::Dictionary:
      std::unique_ptr<Dictionary>(Dict()).reset();
      break;
    case Form::Empty:
      break;
  }
  storage_.store(0, std::memory_order_release);
}

PropertyValue PropertyCollection::SetProperty(const PropertyKey& key, PropertyValue value) {
  CheckKey(key);
  Form form = CurrentForm();
  if (form == Form::SingleValue && NamesValue(key, *Single()) && !value.IsNone() && NamesValue(key, value)) {
    // The single value replaced by another of its type: the bag keeps its
    // room (on the heap or in the arena) and its form.
    PropertyValue old = std::move(*Single());
    *Single() = std::move(value);
    return old;
  }
  if (form == Form::Empty || (form == Form::SingleValue && NamesValue(key, *Single()))) {
    PropertyValue old;
    if (form == Form::SingleValue) {
      old = std::move(*Single());
      ReleaseSingle();
      storage_.store(0, std::memory_order_release);
    }
    if (!value.IsNone() && NamesValue(key, value)) {
      Store(std::make_unique<PropertyValue>(std::move(value)).release(), TagSingle);
    } else {
      auto node = std::make_unique<DictionaryNode>();
      node->Key = key;
      node->Value = std::move(value);
      Store(node.release(), TagChain);
    }
    return old;
  }
  if (form == Form::Chain) {
    size_t length = 0;
    for (DictionaryNode* n = Chain(); n; n = n->Next.get(), ++length) {
      if (SameKey(n->Key, key)) {
        PropertyValue old = std::move(n->Value);
        n->Value = std::move(value);
        return old;
      }
    }
    if (length >= MaxChainLength) {
      auto dict = std::make_unique<Dictionary>(DictionaryCapacity);
      std::unique_ptr<DictionaryNode> n(Chain());
      for (DictionaryNode* p = n.get(); p; p = p->Next.get()) (*dict)[p->Key] = std::move(p->Value);
      while (n) n = std::move(n->Next);
      (*dict)[key] = std::move(value);
      Store(dict.release(), TagDictionary);
      return PropertyValue();
    }
    auto node = std::make_unique<DictionaryNode>();
    node->Key = key;
    node->Value = std::move(value);
    node->Next.reset(Chain());
    Store(node.release(), TagChain);
    return PropertyValue();
  }
  if (form == Form::Dictionary) {
    auto& slot = (*Dict())[key];
    PropertyValue old = std::move(slot);
    slot = std::move(value);
    return old;
  }
  // Single value under another key: a chain of two, newest first.
  auto older = std::make_unique<DictionaryNode>();
  older->Key = PropertyKey(*Single()->RuntimeType());
  older->Value = std::move(*Single());
  ReleaseSingle();
  auto newer = std::make_unique<DictionaryNode>();
  newer->Key = key;
  newer->Value = std::move(value);
  newer->Next = std::move(older);
  Store(newer.release(), TagChain);
  return PropertyValue();
}

PropertyValue PropertyCollection::SetProperty(const PropertyKey& key, PropertyValue value, SyntaxArena& arena) {
  CheckKey(key);
  if (storage_.load(std::memory_order_relaxed) == 0 && !value.IsNone() && NamesValue(key, value)) {
    void* room = arena.AllocateUnmanaged(sizeof(PropertyValue));
    Store(::new (room) PropertyValue(std::move(value)), TagPlacedSingle);
    return PropertyValue();
  }
  return SetProperty(key, std::move(value));
}

const PropertyValue* PropertyCollection::Find(const std::type_info& type) const {
  if (&type == &typeid(Dictionary)) [[unlikely]]
    RefuseKey(PropertyKey(type));
  switch (CurrentForm()) {
    case Form::SingleValue: {
      const PropertyValue* single = Single();
      return single->RuntimeType() && SameType(&type, single->RuntimeType()) ? single : nullptr;
    }
    case Form::Chain:
      // A type key matches only a node keyed by the same type: one address
      // compared per node passed.
      for (const DictionaryNode* n = Chain(); n; n = n->Next.get()) {
        if (n->Key.Type() && SameType(n->Key.Type(), &type)) return &n->Value;
      }
      return nullptr;
    case Form::Dictionary: {
      auto it = Dict()->find(PropertyKey(type));
      return it != Dict()->end() ? &it->second : nullptr;
    }
    case Form::Empty:
      break;
  }
  return nullptr;
}

const PropertyValue* PropertyCollection::Find(const PropertyKey& key) const {
  // Nearly every look-up is by a type.
  if (const std::type_info* type = key.Type()) return Find(*type);
  CheckKey(key);
  switch (CurrentForm()) {
    case Form::SingleValue:
      return NamesValue(key, *Single()) ? Single() : nullptr;
    case Form::Chain:
      for (const DictionaryNode* n = Chain(); n; n = n->Next.get()) {
        if (SameKey(n->Key, key)) return &n->Value;
      }
      return nullptr;
    case Form::Dictionary: {
      auto it = Dict()->find(key);
      return it != Dict()->end() ? &it->second : nullptr;
    }
    case Form::Empty:
      break;
  }
  return nullptr;
}

bool PropertyCollection::TryGetProperty(const PropertyKey& key, PropertyValue& value) const {
  if (const PropertyValue* found = Find(key)) {
    value = *found;
    return true;
  }
  value = PropertyValue();
  return false;
}

PropertyValue PropertyCollection::GetProperty(const PropertyKey& key) const {
  PropertyValue v;
  TryGetProperty(key, v);
  return v;
}

bool PropertyCollection::RemoveProperty(const PropertyKey& key, PropertyValue& removed) {
  CheckKey(key);
  switch (CurrentForm()) {
    case Form::Empty:
      return false;
    case Form::SingleValue:
      if (!NamesValue(key, *Single())) return false;
      removed = std::move(*Single());
      Clear();
      return true;
    case Form::Chain: {
      DictionaryNode* head = Chain();
      if (SameKey(head->Key, key)) {
        removed = std::move(head->Value);
        std::unique_ptr<DictionaryNode> old(head);
        Store(old->Next.release(), TagChain);
        return true;
      }
      for (DictionaryNode* prev = head; prev->Next; prev = prev->Next.get()) {
        if (SameKey(prev->Next->Key, key)) {
          removed = std::move(prev->Next->Value);
          std::unique_ptr<DictionaryNode> gone = std::move(prev->Next);
          prev->Next = std::move(gone->Next);
          return true;
        }
      }
      return false;
    }
    case Form::Dictionary: {
      Dictionary* dict = Dict();
      auto it = dict->find(key);
      if (it == dict->end()) return false;
      removed = std::move(it->second);
      dict->erase(it);
      if (dict->size() < MaxChainLength) {
        // Back to a chain, which then holds the entries in the reverse of the
        // dictionary's enumeration order.
        std::unique_ptr<Dictionary> owned(dict);
        std::unique_ptr<DictionaryNode> chain;
        for (auto& [k, v] : *owned) {
          auto node = std::make_unique<DictionaryNode>();
          node->Key = k;
          node->Value = std::move(v);
          node->Next = std::move(chain);
          chain = std::move(node);
        }
        Store(chain.release(), TagChain);
      }
      return true;
    }
  }
  return false;
}

std::vector<PropertyEntry> PropertyCollection::Enumerable() const {
  std::vector<PropertyEntry> entries;
  switch (CurrentForm()) {
    case Form::SingleValue:
      entries.emplace_back(PropertyKey(*Single()->RuntimeType()), *Single());
      break;
    case Form::Chain:
      for (const DictionaryNode* n = Chain(); n; n = n->Next.get()) entries.emplace_back(n->Key, n->Value);
      break;
    case Form::Dictionary:
      for (const auto& [k, v] : *Dict()) entries.emplace_back(k, v);
      break;
    case Form::Empty:
      break;
  }
  return entries;
}

size_t PropertyCollection::Count() const {
  switch (CurrentForm()) {
    case Form::SingleValue:
      return 1;
    case Form::Chain: {
      size_t n = 0;
      for (const DictionaryNode* p = Chain(); p; p = p->Next.get()) ++n;
      return n;
    }
    case Form::Dictionary:
      return Dict()->size();
    default:
      return 0;
  }
}

void PropertyLock::LockContended() {
  // A bag's critical sections are a few loads and stores: a holder on
  // another core is usually done within a short spin.
  for (int spin = 0; spin < 64; ++spin) {
    uint32_t expected = Unlocked;
    if (state_.load(std::memory_order_relaxed) == Unlocked &&
        state_.compare_exchange_weak(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
      return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  // Then sleep. Marking the lock as waited on before sleeping makes its
  // holder's unlock wake a sleeper; a thread that takes it this way keeps the
  // mark, since others may still sleep on it (at worst one wake too many).
  while (state_.exchange(LockedWithWaiters, std::memory_order_acquire) != Unlocked)
    state_.wait(LockedWithWaiters, std::memory_order_relaxed);
}

void PropertyLock::WakeOne() { state_.notify_one(); }

namespace Detail {
// Constant-initialized: usable from the first static constructor on.
constinit PropertyStripe g_propertyStripes[PropertyStripeCount];
}  // namespace Detail

bool PropertyCollectionClass::RemoveProperty(const PropertyKey& key) {
  if (properties_.IsEmpty()) {
    if (key.IsMissing()) throw Platform::ArgumentNullException("key");
    return false;
  }
  PropertyValue removed;
  bool result;
  {
    std::lock_guard lock(Lock());
    result = properties_.RemoveProperty(key, removed);
  }
  return result;
}

std::vector<PropertyEntry> PropertyCollectionClass::PropertiesSnapshot() const {
  if (properties_.IsEmpty()) return {};
  std::lock_guard lock(Lock());
  return properties_.Enumerable();
}

}  // namespace Quillon::PHP::Syntax
