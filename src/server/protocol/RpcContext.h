#pragma once
// The PHP server's serializer context: the entry points through which its
// method parameters are read and its results, notifications and requests are
// written, under the frame's rules (lenient strings and numbers, positions and
// spans by their converters, the self-writing records by their own writers,
// null members left out). There is no run-time registry: a type is known when
// it has a reader or writer, so an unknown type cannot be written at all; only
// members that hold "any value" decide their form while writing.
//
// Also here: the string-keyed map that keeps insertion order, and the one PHP
// record with a hand-written form, FoldingRange.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/CompletionRecords.h"
#include "frame/DocumentRecords.h"
#include "frame/InitializeRecords.h"
#include "frame/JsonFields.h"
#include "frame/JsonHelper.h"
#include "frame/MessageRecords.h"
#include "platform/Json.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LanguageServer::Protocol {

namespace Rpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::LanguageServer::Protocol::OptString;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;
using Rpc::FromJson;
using Rpc::IsJsonNull;
using Rpc::ToJson;

// A map from string keys (compared ordinally) to values, iterated in the order
// in which its keys were first added; it travels as a JSON object with one
// member per entry.
template <class T>
class StringMap {
 public:
  using Entry = std::pair<std::u16string, T>;

  StringMap() = default;
  StringMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) Set(e.first, e.second);
  }

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const T* Find(std::u16string_view key) const {
    auto it = index_.find(std::u16string(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool Contains(std::u16string_view key) const { return Find(key) != nullptr; }

  // Stores the value under the key; a key already present keeps its place.
  void Set(std::u16string key, T value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) entries_.emplace_back(std::move(key), std::move(value));
    else entries_[it->second].second = std::move(value);
  }
  // Adds the entry unless the key is present; true when it was added.
  bool TryAdd(std::u16string key, T value) {
    if (Contains(key)) return false;
    Set(std::move(key), std::move(value));
    return true;
  }

  bool operator==(const StringMap& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::u16string, size_t> index_;
};

template <class T>
void FromJson(const JsonValue& json, StringMap<T>& out) {
  Rpc::ExpectObject(json, "a map");
  out = StringMap<T>();
  for (const Platform::JsonMember& m : json.Members()) {
    T value{};
    FromJson(m.Value(), value);
    out.Set(Platform::Utf8ToUtf16(m.Name()), std::move(value));
  }
}

template <class T>
void ToJson(JsonWriter& w, const StringMap<T>& map) {
  w.WriteStartObject();
  for (const auto& [key, value] : map) {
    w.WritePropertyName(std::u16string_view(key));
    ToJson(w, value);
  }
  w.WriteEndObject();
}

// A folding range of "textDocument/foldingRange": zero-based lines and
// characters and an optional kind. It writes itself: the four numbers always,
// "kind" last and only when not empty.
class FoldingRange {
 public:
  int32_t StartLine = 0;
  int32_t StartCharacter = 0;
  int32_t EndLine = 0;
  int32_t EndCharacter = 0;
  OptString Kind;

  FoldingRange() = default;
  FoldingRange(::Quillon::LanguageServer::Protocol::Position start, ::Quillon::LanguageServer::Protocol::Position end,
               OptString kind)
      : StartLine(start.Line), StartCharacter(start.Character), EndLine(end.Line), EndCharacter(end.Character),
        Kind(std::move(kind)) {}

  bool operator==(const FoldingRange&) const = default;
  void Serialize(JsonWriter& w) const;
};

namespace Converters {

// Reads a folding range member by member: the four numbers by the lenient
// position-number rules (a value that is none reads as 0), "kind" only from a
// string. Unknown members are skipped whole, nested objects and arrays
// included. Each oddity goes to the message sink when there is one.
class FoldingRangeConverter {
 public:
  using MessageSink = std::function<void(std::string_view)>;

  FoldingRangeConverter() = default;
  explicit FoldingRangeConverter(MessageSink sink) : sink_(std::move(sink)) {}

  // Nothing for a value that is not an object.
  std::optional<FoldingRange> Read(const JsonValue& json) const;
  static void Write(JsonWriter& w, const FoldingRange& value) { value.Serialize(w); }

 private:
  void Report(std::string_view message) const {
    if (sink_) sink_(message);
  }
  MessageSink sink_;
};

}  // namespace Converters

// Through the converter without a sink; a value that gives no range is a
// JsonException.
void FromJson(const JsonValue& json, FoldingRange& out);
inline void ToJson(JsonWriter& w, const FoldingRange& value) { value.Serialize(w); }

// Records that can only be built through a constructor with arguments read
// themselves with a function found by argument-dependent lookup:
//   T FromJsonValue(const JsonValue&, std::type_identity<T>);
template <class T>
concept RpcReadable = requires(const JsonValue& json, T& value) { FromJson(json, value); } ||
                      requires(const JsonValue& json) { FromJsonValue(json, std::type_identity<T>{}); };

template <class T>
concept RpcWritable = requires(JsonWriter& w, const T& value) { ToJson(w, value); };

struct RpcContext {
  // Reads a whole value (a method's parameters, say). A member of the wrong
  // kind makes the whole value unreadable: JsonException, and no partial
  // record comes out.
  template <class T>
    requires RpcReadable<T>
  static T Read(const JsonValue& json) {
    if constexpr (requires { FromJsonValue(json, std::type_identity<T>{}); }) {
      return FromJsonValue(json, std::type_identity<T>{});
    } else {
      T value{};
      FromJson(json, value);
      return value;
    }
  }
  // Parses the text first (comments and trailing commas never get this far:
  // the frame parses a message body whole).
  template <class T>
    requires RpcReadable<T>
  static T Read(std::string_view utf8) {
    return Read<T>(JsonValue::Parse(utf8));
  }

  template <class T>
    requires RpcWritable<T>
  static void Write(JsonWriter& w, const T& value) {
    ToJson(w, value);
  }
  // The compact JSON text of a value.
  template <class T>
    requires RpcWritable<T>
  static std::string Write(const T& value) {
    std::string text;
    JsonWriter w(text);
    ToJson(w, value);
    return text;
  }
};

}  // namespace Quillon::PHP::LanguageServer::Protocol
