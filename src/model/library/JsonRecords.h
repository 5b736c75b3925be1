#pragma once
// Reading, writing and comparing the stub model's records, driven by each
// record's key list (RecordKeys<T>::Keys in ManualModel.h). Reading is
// event-driven over the streaming JSON reader, so a book is turned into
// records while it is being decompressed; keys are matched case-sensitively,
// in any order, unknown keys are skipped, an absent key leaves the default,
// and a later duplicate replaces an earlier one. Writing emits every key of a
// record in list order, null values as null.
//
// The package format builds on these templates with records of its own, so
// they live in a header; ContentJson.cpp instantiates them for the books.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/library/ManualModel.h"
#include "platform/Json.h"
#include "platform/JsonStream.h"
#include "platform/Utf.h"
#include "text/Names.h"

namespace Quillon::PHP::Manual::Json {

using Model::RecordKeys;

class RecordReader;

// Where the records of one read are placed, in a few large blocks: a package
// file holds tens of thousands of small records, and one allocation each
// (and one free each later) made the allocator most of the cost of loading
// the file. Each record keeps its own count and goes when its last pointer
// goes, as with make_shared; only the memory stays until every record of
// the arena has gone. One thread places records at a time.
class RecordArena {
 public:
  RecordArena() = default;
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  void* Allocate(size_t bytes, size_t alignment) {
    if (alignment > alignof(std::max_align_t)) throw std::bad_alloc();
    size_t at = (used_ + alignment - 1) & ~(alignment - 1);
    if (!blocks_.empty() && at + bytes <= capacity_) {
      used_ = at + bytes;
      return blocks_.back().get() + at;
    }
    // A record far larger than usual gets a block of its own, put before
    // the block being filled, which stays the one to fill.
    if (bytes > kBlockBytes / 4) {
      std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
      std::byte* placed = block.get();
      blocks_.insert(blocks_.begin(), std::move(block));
      return placed;
    }
    blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[kBlockBytes]));
    capacity_ = kBlockBytes;
    used_ = bytes;
    return blocks_.back().get();
  }

 private:
  static constexpr size_t kBlockBytes = size_t(32) << 10;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

// Gives a record's control block and the record room in an arena, which it
// keeps while the record lives; nothing is given back one by one.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(std::shared_ptr<RecordArena> arena) noexcept : arena_(std::move(arena)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.Arena()) {}
  T* allocate(size_t n) { return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) noexcept {}
  const std::shared_ptr<RecordArena>& Arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const noexcept {
    return arena_ == other.Arena();
  }

 private:
  std::shared_ptr<RecordArena> arena_;
};

// The start of one value: a scalar whole, or the opening of a container.
struct ValueEvent {
  enum class Kinds { Null, Boolean, Number, String, StartObject, StartArray };
  ValueEvent(Kinds kind, bool b = false, bool isInteger = false, int64_t i = 0, std::string_view text = {})
      : Kind(kind), Bool(b), IsInteger(isInteger), Int(i), Text(text) {}
  Kinds Kind;
  bool Bool = false;
  bool IsInteger = false;
  int64_t Int = 0;
  std::string_view Text;
};

const char* Describe(ValueEvent::Kinds kind);

// A container being read: receives the events between its opening and its end.
class Frame {
 public:
  virtual ~Frame() = default;
  virtual bool OnValue(RecordReader& reader, const ValueEvent& e) = 0;
  virtual bool OnKey(RecordReader& reader, std::string_view key);
  virtual bool OnEndObject(RecordReader& reader);
  virtual bool OnEndArray(RecordReader& reader);
};

template <class T>
struct ValueIO;

// The handler of the streaming reader: a stack of the containers being read.
class RecordReader final : public Platform::IJsonEventHandler {
 public:
  explicit RecordReader(std::unique_ptr<Frame> root) : root_(std::move(root)) { frames_.push_back(root_.get()); }
  ~RecordReader() override {
    while (frames_.size() > 1) Pop();
  }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool Null() override { return Value(ValueEvent(ValueEvent::Kinds::Null)); }
  bool Boolean(bool value) override { return Value(ValueEvent(ValueEvent::Kinds::Boolean, value)); }
  bool Number(bool isInteger, int64_t asInt64, double) override {
    return Value(ValueEvent(ValueEvent::Kinds::Number, false, isInteger, asInt64));
  }
  bool String(std::string_view utf8) override { return Value(ValueEvent(ValueEvent::Kinds::String, false, false, 0, utf8)); }
  bool StartObject() override { return Value(ValueEvent(ValueEvent::Kinds::StartObject)); }
  bool StartArray() override { return Value(ValueEvent(ValueEvent::Kinds::StartArray)); }
  bool Key(std::string_view utf8) override { return frames_.back()->OnKey(*this, utf8); }
  bool EndObject() override { return frames_.back()->OnEndObject(*this); }
  bool EndArray() override { return frames_.back()->OnEndArray(*this); }
  std::string Error() const override { return error_; }

  // Frames live in slots reused as the stack of open containers shrinks and
  // grows (a book opens tens of thousands of objects, but only a few at a
  // time), rather than each on the heap.
  template <class F, class... Args>
  void Push(Args&&... args) {
    static_assert(sizeof(F) <= sizeof(Slot) && alignof(F) <= alignof(Slot));
    const size_t depth = frames_.size() - 1;
    if (depth == slots_.size()) slots_.emplace_back();
    frames_.push_back(::new (static_cast<void*>(slots_[depth].Bytes)) F(std::forward<Args>(args)...));
  }
  // Ends the top container; the frame calling it is gone afterwards.
  bool Pop() {
    Frame* top = frames_.back();
    frames_.pop_back();
    top->~Frame();
    return true;
  }
  // The key whose value is being read, for messages.
  void SetKey(std::string_view key) { key_ = key; }
  // Records are placed in the arena when there is one, else each on its own.
  void SetArena(std::shared_ptr<RecordArena> arena) { arena_ = std::move(arena); }
  const std::shared_ptr<RecordArena>& Arena() const { return arena_; }
  bool Fail(std::string_view expected, ValueEvent::Kinds found);

 private:
  bool Value(const ValueEvent& e) { return frames_.back()->OnValue(*this, e); }

  struct alignas(std::max_align_t) Slot {
    std::byte Bytes[64];
  };
  std::unique_ptr<Frame> root_;
  std::deque<Slot> slots_;  // stable addresses while it grows
  std::vector<Frame*> frames_;
  std::string_view key_;
  std::string error_;
  std::shared_ptr<RecordArena> arena_;
};

// Skips one value of any shape (an unknown key's).
class SkipFrame final : public Frame {
 public:
  bool OnValue(RecordReader& reader, const ValueEvent& e) override;
  bool OnKey(RecordReader&, std::string_view) override { return true; }
  bool OnEndObject(RecordReader& reader) override { return --depth_ == 0 ? reader.Pop() : true; }
  bool OnEndArray(RecordReader& reader) override { return --depth_ == 0 ? reader.Pop() : true; }

 private:
  int depth_ = 1;
};
bool SkipValue(RecordReader& reader, const ValueEvent& e);

template <class R>
class RecordFrame final : public Frame {
 public:
  explicit RecordFrame(R& record) : record_(record) {}

  // A book has tens of thousands of keys. The writer puts a record's keys
  // in list order, so the key after the last one matched is tried first;
  // otherwise the names are tried in order up to the first that matches.
  bool OnKey(RecordReader& reader, std::string_view key) override {
    const int next = field_ + 1;
    field_ = -1;
    if (next < kKeyCount && SameKey(KeyName(next), key)) {
      field_ = next;
      reader.SetKey(KeyName(next));
      return true;
    }
    int index = 0;
    std::apply(
        [&](const auto&... k) {
          (void)((SameKey(k.Name, key)
                      ? (field_ = index, reader.SetKey(k.Name), true)
                      : (++index, false)) ||
                 ...);
        },
        RecordKeys<R>::Keys);
    return true;
  }
  bool OnValue(RecordReader& reader, const ValueEvent& e) override {
    if (field_ < 0) return SkipValue(reader, e);
    bool ok = true;
    int index = 0;
    std::apply(
        [&](const auto&... k) { (void)((index++ == field_ ? (ok = Start(reader, record_.*(k.Field), e), true) : false) || ...); },
        RecordKeys<R>::Keys);
    return ok;
  }
  bool OnEndObject(RecordReader& reader) override { return reader.Pop(); }

 private:
  template <class T>
  static bool Start(RecordReader& reader, T& target, const ValueEvent& e) {
    target = T{};  // a repeated key starts over
    return ValueIO<T>::Start(reader, target, e);
  }

  static constexpr auto kNames =
      std::apply([](const auto&... k) { return std::array<std::string_view, sizeof...(k)>{k.Name...}; }, RecordKeys<R>::Keys);
  static constexpr int kKeyCount = static_cast<int>(kNames.size());
  // A name twice in a list would make the guess pick another field than
  // the search does.
  static constexpr bool UniqueNames() {
    for (size_t i = 0; i < kNames.size(); ++i)
      for (size_t j = i + 1; j < kNames.size(); ++j)
        if (kNames[i] == kNames[j]) return false;
    return true;
  }
  static_assert(UniqueNames());
  static std::string_view KeyName(int index) { return kNames[static_cast<size_t>(index)]; }
  // Keys are a few bytes long: compared in place rather than by a call.
  static bool SameKey(std::string_view name, std::string_view key) {
    if (name.size() != key.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (name[i] != key[i]) return false;
    return true;
  }

  R& record_;
  int field_ = -1;
};

template <class E>
class ArrayFrame final : public Frame {
 public:
  explicit ArrayFrame(std::vector<E>& items) : items_(items) {}
  bool OnValue(RecordReader& reader, const ValueEvent& e) override {
    return ValueIO<E>::Start(reader, items_.emplace_back(), e);
  }
  bool OnEndArray(RecordReader& reader) override { return reader.Pop(); }

 private:
  std::vector<E>& items_;
};

template <class V>
class DictionaryFrame final : public Frame {
 public:
  explicit DictionaryFrame(Model::OrderedDictionary<std::u16string, V>& map) : map_(map) {}
  bool OnKey(RecordReader&, std::string_view key) override {
    key_ = Platform::Utf8ToUtf16(key);
    return true;
  }
  bool OnValue(RecordReader& reader, const ValueEvent& e) override {
    V& value = map_[key_];
    value = V{};
    return ValueIO<V>::Start(reader, value, e);
  }
  bool OnEndObject(RecordReader& reader) override { return reader.Pop(); }

 private:
  Model::OrderedDictionary<std::u16string, V>& map_;
  std::u16string key_;
};

// What the compact writer leaves out: null values, false, zero numbers and
// flags. Texts, lists and maps that are there are written, even when empty.
template <class T>
bool IsDefault(const T& value) {
  if constexpr (std::is_same_v<T, bool>) return !value;
  else if constexpr (std::is_enum_v<T> || std::is_arithmetic_v<T>) return value == T{};
  else return false;
}
template <class T>
bool IsDefault(const std::optional<T>& value) { return !value.has_value(); }
template <class T>
bool IsDefault(const std::shared_ptr<T>& value) { return value == nullptr; }
template <class T>
bool IsEmptyList(const T&) { return false; }
template <class E>
bool IsEmptyList(const std::vector<E>& items) { return items.empty(); }

template <class R>
concept HasRecordKeys = requires { RecordKeys<R>::Keys; };

template <>
struct ValueIO<int32_t> {
  static bool Start(RecordReader& reader, int32_t& target, const ValueEvent& e) {
    if (e.Kind != ValueEvent::Kinds::Number || !e.IsInteger || e.Int < INT32_MIN || e.Int > INT32_MAX)
      return reader.Fail("a 32-bit integer", e.Kind);
    target = static_cast<int32_t>(e.Int);
    return true;
  }
  static void Write(Platform::JsonWriter& w, int32_t value, bool = false) { w.WriteNumberValue(value); }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// A qualified name is one text: a backslash when fully qualified, each
// namespace part with a backslash after it, the name.
template <>
struct ValueIO<Syntax::QualifiedName> {
  static bool Start(RecordReader& reader, Syntax::QualifiedName& target, const ValueEvent& e) {
    if (e.Kind != ValueEvent::Kinds::String) return reader.Fail("a qualified name", e.Kind);
    target = Syntax::QualifiedName::Parse(Platform::Utf8ToUtf16(e.Text), false);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const Syntax::QualifiedName& name, bool = false) {
    w.WriteStringValue(ToText(name));
  }
  static bool Equal(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) {
    return a.IsFullyQualifiedName() == b.IsFullyQualifiedName() && ToText(a) == ToText(b);
  }
  static std::u16string ToText(const Syntax::QualifiedName& name) {
    std::u16string text = name.ToString();
    if (name.IsFullyQualifiedName()) text.insert(text.begin(), u'\\');
    return text;
  }
};

template <>
struct ValueIO<std::u16string> {
  static bool Start(RecordReader& reader, std::u16string& target, const ValueEvent& e) {
    if (e.Kind != ValueEvent::Kinds::String) return reader.Fail("a text", e.Kind);
    target = Platform::Utf8ToUtf16(e.Text);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const std::u16string& value, bool = false) { w.WriteStringValue(value); }
  static bool Equal(const std::u16string& a, const std::u16string& b) { return a == b; }
};

template <>
struct ValueIO<bool> {
  static bool Start(RecordReader& reader, bool& target, const ValueEvent& e) {
    if (e.Kind != ValueEvent::Kinds::Boolean) return reader.Fail("a boolean", e.Kind);
    target = e.Bool;
    return true;
  }
  static void Write(Platform::JsonWriter& w, bool value, bool = false) { w.WriteBooleanValue(value); }
  static bool Equal(bool a, bool b) { return a == b; }
};

// Flag enumerations are numbers.
template <class T>
  requires std::is_enum_v<T>
struct ValueIO<T> {
  using Underlying = std::underlying_type_t<T>;
  static bool Start(RecordReader& reader, T& target, const ValueEvent& e) {
    if (e.Kind != ValueEvent::Kinds::Number || !e.IsInteger || e.Int < INT32_MIN || e.Int > INT32_MAX)
      return reader.Fail("a 32-bit integer", e.Kind);
    target = static_cast<T>(static_cast<Underlying>(e.Int));
    return true;
  }
  static void Write(Platform::JsonWriter& w, T value, bool = false) { w.WriteNumberValue(static_cast<int64_t>(value)); }
  static bool Equal(T a, T b) { return a == b; }
};

template <class T>
struct ValueIO<std::optional<T>> {
  static bool Start(RecordReader& reader, std::optional<T>& target, const ValueEvent& e) {
    if (e.Kind == ValueEvent::Kinds::Null) {
      target.reset();
      return true;
    }
    return ValueIO<T>::Start(reader, target.emplace(), e);
  }
  static void Write(Platform::JsonWriter& w, const std::optional<T>& value, bool compact = false) {
    if (value) ValueIO<T>::Write(w, *value, compact);
    else w.WriteNullValue();
  }
  static bool Equal(const std::optional<T>& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || ValueIO<T>::Equal(*a, *b));
  }
};

// A record: its keys, in list order.
template <class R>
struct ValueIO<std::shared_ptr<R>> {
  static bool Start(RecordReader& reader, std::shared_ptr<R>& target, const ValueEvent& e) {
    if (e.Kind == ValueEvent::Kinds::Null) {
      target.reset();
      return true;
    }
    if (e.Kind != ValueEvent::Kinds::StartObject) return reader.Fail("an object", e.Kind);
    if (reader.Arena()) target = std::allocate_shared<R>(ArenaAllocator<R>(reader.Arena()));
    else target = std::make_shared<R>();
    reader.Push<RecordFrame<R>>(*target);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const std::shared_ptr<R>& value, bool compact = false) {
    if (value) WriteRecord(w, *value, compact);
    else w.WriteNullValue();
  }
  // Compact: keys whose value is its type's default are left out.
  static void WriteRecord(Platform::JsonWriter& w, const R& record, bool compact = false) {
    w.WriteStartObject();
    std::apply([&](const auto&... k) { (WriteKey(w, record, k, compact), ...); }, RecordKeys<R>::Keys);
    w.WriteEndObject();
  }
  template <class K>
  static void WriteKey(Platform::JsonWriter& w, const R& record, const K& key, bool compact) {
    const auto& value = record.*(key.Field);
    if (compact && (IsDefault(value) || (key.NullWhenEmpty && IsEmptyList(value)))) return;
    w.WritePropertyName(key.Name);
    ValueIO<std::remove_cvref_t<decltype(value)>>::Write(w, value, compact);
  }
  static bool Equal(const std::shared_ptr<R>& a, const std::shared_ptr<R>& b) {
    if (!a || !b) return !a && !b;
    return EqualRecords(*a, *b);
  }
  static bool EqualRecords(const R& a, const R& b) {
    return std::apply(
        [&](const auto&... k) {
          return (ValueIO<std::remove_cvref_t<decltype(a.*(k.Field))>>::Equal(a.*(k.Field), b.*(k.Field)) && ...);
        },
        RecordKeys<R>::Keys);
  }
};

// A record kept by value (a value record of the package format): null
// reads as the default record.
template <class R>
  requires HasRecordKeys<R>
struct ValueIO<R> {
  static bool Start(RecordReader& reader, R& target, const ValueEvent& e) {
    target = R{};
    if (e.Kind == ValueEvent::Kinds::Null) return true;
    if (e.Kind != ValueEvent::Kinds::StartObject) return reader.Fail("an object", e.Kind);
    reader.Push<RecordFrame<R>>(target);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const R& value, bool compact = false) {
    ValueIO<std::shared_ptr<R>>::WriteRecord(w, value, compact);
  }
  static bool Equal(const R& a, const R& b) { return ValueIO<std::shared_ptr<R>>::EqualRecords(a, b); }
};

// A list; null reads as the empty list where the model has no null for it.
template <class E>
struct ValueIO<std::vector<E>> {
  static bool Start(RecordReader& reader, std::vector<E>& target, const ValueEvent& e) {
    target.clear();
    if (e.Kind == ValueEvent::Kinds::Null) return true;
    if (e.Kind != ValueEvent::Kinds::StartArray) return reader.Fail("an array", e.Kind);
    reader.Push<ArrayFrame<E>>(target);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const std::vector<E>& items, bool compact = false) {
    w.WriteStartArray();
    for (const E& item : items) ValueIO<E>::Write(w, item, compact);
    w.WriteEndArray();
  }
  static bool Equal(const std::vector<E>& a, const std::vector<E>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!ValueIO<E>::Equal(a[i], b[i])) return false;
    return true;
  }
};

// An object of names to values, in document order.
template <class V>
struct ValueIO<Model::OrderedDictionary<std::u16string, V>> {
  using Map = Model::OrderedDictionary<std::u16string, V>;
  static bool Start(RecordReader& reader, Map& target, const ValueEvent& e) {
    target = Map{};
    if (e.Kind == ValueEvent::Kinds::Null) return true;
    if (e.Kind != ValueEvent::Kinds::StartObject) return reader.Fail("an object", e.Kind);
    reader.Push<DictionaryFrame<V>>(target);
    return true;
  }
  static void Write(Platform::JsonWriter& w, const Map& map, bool compact = false) {
    w.WriteStartObject();
    for (const auto& [key, value] : map) {
      w.WritePropertyName(key);
      ValueIO<V>::Write(w, value, compact);
    }
    w.WriteEndObject();
  }
  static bool Equal(const Map& a, const Map& b) {
    if (a.size() != b.size()) return false;
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
      if (ia->first != ib->first || !ValueIO<V>::Equal(ia->second, ib->second)) return false;
    return true;
  }
};

// Holds the one value of a whole document.
template <class R>
class DocumentFrame final : public Frame {
 public:
  explicit DocumentFrame(std::shared_ptr<R>& target) : target_(target) {}
  bool OnValue(RecordReader& reader, const ValueEvent& e) override {
    return ValueIO<std::shared_ptr<R>>::Start(reader, target_, e);
  }

 private:
  std::shared_ptr<R>& target_;
};

// One record (or null) read from a JSON stream; malformed JSON and values of
// the wrong kind throw Platform::JsonException.
template <class R>
std::shared_ptr<R> ReadRecord(const Platform::JsonChunkSource& source, const Platform::JsonReadOptions& options,
                              Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict) {
  std::shared_ptr<R> result;
  RecordReader reader(std::make_unique<DocumentFrame<R>>(result));
  Platform::ReadJsonStream(source, reader, options, syntax);
  return result;
}

// The same from text held whole in memory: the fast in-memory reader first,
// and where it gives up, the streaming reader over a fresh record, so the
// result and any error are the streaming reader's.
template <class R>
std::shared_ptr<R> ReadRecord(std::string_view text, const Platform::JsonReadOptions& options,
                              Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict) {
  {
    std::shared_ptr<R> result;
    RecordReader reader(std::make_unique<DocumentFrame<R>>(result));
    if (Platform::TryReadJsonText(text, reader, options)) return result;
  }
  return ReadRecord<R>(Platform::JsonTextSource(text), options, syntax);
}

// Any one value of the model (a list of records, say) as a whole document.
template <class T>
class ValueDocumentFrame final : public Frame {
 public:
  explicit ValueDocumentFrame(T& target) : target_(target) {}
  bool OnValue(RecordReader& reader, const ValueEvent& e) override { return ValueIO<T>::Start(reader, target_, e); }

 private:
  T& target_;
};
// The records read are placed in `arena` when one is given.
template <class T>
T ReadValue(const Platform::JsonChunkSource& source, const Platform::JsonReadOptions& options,
            Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict, const std::shared_ptr<RecordArena>& arena = nullptr) {
  T result{};
  RecordReader reader(std::make_unique<ValueDocumentFrame<T>>(result));
  reader.SetArena(arena);
  Platform::ReadJsonStream(source, reader, options, syntax);
  return result;
}

template <class T>
T ReadValue(std::string_view text, const Platform::JsonReadOptions& options,
            Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict, const std::shared_ptr<RecordArena>& arena = nullptr) {
  {
    T result{};
    RecordReader reader(std::make_unique<ValueDocumentFrame<T>>(result));
    reader.SetArena(arena);
    if (Platform::TryReadJsonText(text, reader, options)) return result;
  }
  return ReadValue<T>(Platform::JsonTextSource(text), options, syntax, arena);
}

template <class R>
void WriteRecord(Platform::JsonWriter& writer, const R& record, bool compact = false) {
  ValueIO<std::shared_ptr<R>>::WriteRecord(writer, record, compact);
}

// Every key's value equal, records and lists compared by content.
template <class R>
bool RecordsEqual(const R& a, const R& b) {
  return ValueIO<std::shared_ptr<R>>::EqualRecords(a, b);
}

}  // namespace Quillon::PHP::Manual::Json
