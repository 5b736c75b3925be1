#pragma once
// One field list per record: a record names its members once, beside its
// declaration, in wire order, and that list drives both its reading and its
// writing.
//
//   struct FileEvent {
//     OptString Uri;
//     FileChangeType Type{};
//     static const auto& JsonFields() {
//       static const auto fields = JsonRpc::Fields<FileEvent>("FileEvent",
//           JsonRpc::Field("uri", &FileEvent::Uri),
//           JsonRpc::Field("type", &FileEvent::Type));
//       return fields;
//     }
//   };
//
// Each field holds its wire name (escaped once, when the list is built), the
// member (a data member, or a const member function for a computed member that
// is written but never read), the way its value travels (by the value type's
// own FromJson/ToJson, or by a converter) and its rule. A derived record lists
// its own fields and the base's list, in the order it wants them on the wire.
//
// Reading takes the JSON object's members in document order, matches their
// names exactly, skips unknown ones and leaves absent ones at the record's
// default. Writing writes the fields in list order and leaves out what the
// rule says.
#include <concepts>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/JsonHelper.h"

namespace Quillon::LanguageServer::JsonRpc {

// Reference-type members: null gives none, anything else a new record.
template <class T>
void FromJson(const JsonValue& json, std::shared_ptr<T>& out) {
  if (json.IsNull() || json.IsUndefined()) {
    out.reset();
    return;
  }
  auto value = std::make_shared<T>();
  FromJson(json, *value);
  out = std::move(value);
}
template <class T>
void ToJson(JsonWriter& w, const std::shared_ptr<T>& value) {
  if (value) ToJson(w, *value);
  else w.WriteNullValue();
}
template <class T>
bool IsJsonNull(const std::shared_ptr<T>& value) { return !value; }

// A record with a field list of its own (not merely one inherited from a base).
template <class R>
concept HasJsonFields = requires {
  { R::JsonFields() };
  requires std::same_as<typename std::decay_t<decltype(R::JsonFields())>::Record, R>;
};

template <class R>
  requires HasJsonFields<R>
void ReadFields(const JsonValue& json, R& out);
template <class R>
  requires HasJsonFields<R>
void WriteFields(JsonWriter& w, const R& value);

// Records with a field list and no reader or writer of their own are read and
// written by it.
template <class R>
  requires HasJsonFields<R>
void FromJson(const JsonValue& json, R& out) { ReadFields(json, out); }
template <class R>
  requires HasJsonFields<R>
void ToJson(JsonWriter& w, const R& value) { WriteFields(w, value); }

enum class FieldRule : uint8_t {
  // Left out when null (a missing record, string, array or optional value);
  // numbers, booleans, enumerations and value records are always written.
  Default,
  // Written also when null, as null.
  Always,
  // Left out when it holds its type's default value (false, 0, empty).
  OmitDefault,
  // Written, but ignored when read.
  WriteOnly,
};

// A member that travels by its value type's own FromJson and ToJson.
struct ByType {};

namespace Detail {

template <class C, class T>
void ReadWith(const JsonValue& json, T& out) {
  if constexpr (std::is_same_v<C, ByType>) FromJson(json, out);
  else if constexpr (requires { C::Read(json, out); }) C::Read(json, out);
  else out = C::Read(json);
}

template <class C, class T>
void WriteWith(JsonWriter& w, const T& value) {
  if constexpr (!std::is_same_v<C, ByType> && requires { C::Write(w, value); }) C::Write(w, value);
  else ToJson(w, value);
}

template <class T>
bool IsDefaultValue(const T& value) {
  if constexpr (requires { value.empty(); }) return value.empty();
  else return value == T{};
}

}  // namespace Detail

template <class Member, class Converter, FieldRule Rule>
class FieldOf {
 public:
  static constexpr bool IsComputed = std::is_member_function_pointer_v<Member>;
  static constexpr FieldRule RuleOf = IsComputed ? FieldRule::WriteOnly : Rule;

  FieldOf(std::string_view name, Member member) : name_(name), member_(member) {}

  std::string_view Name() const { return name_.Value(); }

  template <class R>
  decltype(auto) Get(const R& record) const {
    if constexpr (IsComputed) return (record.*member_)();
    else return (record.*member_);
  }

  // Whether this field takes a member of that name when reading.
  bool Reads(std::string_view name) const { return RuleOf != FieldRule::WriteOnly && name == name_.Value(); }

  template <class R>
  void Read(const JsonValue& json, R& record) const {
    if constexpr (!IsComputed) Detail::ReadWith<Converter>(json, record.*member_);
  }

  template <class R>
  void Write(JsonWriter& w, const R& record) const {
    decltype(auto) value = Get(record);
    if constexpr (RuleOf == FieldRule::OmitDefault) {
      if (IsJsonNull(value) || Detail::IsDefaultValue(value)) return;
    } else if constexpr (RuleOf != FieldRule::Always) {
      if (IsJsonNull(value)) return;
    }
    w.WritePropertyName(name_);
    Detail::WriteWith<Converter>(w, value);
  }

 private:
  JsonEncodedText name_;
  Member member_;
};

// A field whose value travels by its type's own rules. A const member function
// makes a computed field, written and never read.
template <FieldRule Rule = FieldRule::Default, class Member>
  requires std::is_member_pointer_v<Member>
FieldOf<Member, ByType, Rule> Field(std::string_view name, Member member) {
  return FieldOf<Member, ByType, Rule>(name, member);
}

// A field whose value travels through a converter: a type with a static Read
// (JSON → value, or JSON and value by reference) and, optionally, a static
// Write (without one the value's own ToJson writes it).
template <class Converter, FieldRule Rule = FieldRule::Default, class Member>
  requires std::is_member_pointer_v<Member>
FieldOf<Member, Converter, Rule> FieldVia(std::string_view name, Member member) {
  return FieldOf<Member, Converter, Rule>(name, member);
}

template <class R, class... Fs>
class FieldList {
 public:
  using Record = R;
  FieldList(const char* recordName, std::tuple<Fs...> fields) : recordName_(recordName), fields_(std::move(fields)) {}
  const char* RecordName() const { return recordName_; }
  const std::tuple<Fs...>& Fields() const { return fields_; }

 private:
  const char* recordName_;
  std::tuple<Fs...> fields_;
};

namespace Detail {
template <class F>
auto AsTuple(F field) { return std::make_tuple(std::move(field)); }
template <class B, class... Fs>
auto AsTuple(const FieldList<B, Fs...>& base) { return base.Fields(); }
}  // namespace Detail

// The field list of record R; a part may be a field or the list of a base
// record, whose fields then stand at that place.
template <class R, class... Parts>
auto Fields(const char* recordName, Parts... parts) {
  auto all = std::tuple_cat(Detail::AsTuple(std::move(parts))...);
  return std::apply([&](auto&&... f) { return FieldList<R, std::decay_t<decltype(f)>...>(recordName, std::tuple(std::move(f)...)); },
                    std::move(all));
}


template <class R>
  requires HasJsonFields<R>
void ReadFields(const JsonValue& json, R& out) {
  const auto& list = R::JsonFields();
  ExpectObject(json, list.RecordName());
  for (const Platform::JsonMember& m : json.Members()) {
    std::string_view name = m.Name();
    std::apply(
        [&](const auto&... f) {
          (void)((f.Reads(name) && (f.Read(m.Value(), out), true)) || ...);
        },
        list.Fields());
  }
}

template <class R>
  requires HasJsonFields<R>
void WriteFields(JsonWriter& w, const R& value) {
  const auto& list = R::JsonFields();
  w.WriteStartObject();
  std::apply([&](const auto&... f) { (f.Write(w, value), ...); }, list.Fields());
  w.WriteEndObject();
}


// A string member whose null or absence reads as the empty string.
struct NullAsEmpty {
  static void Read(const JsonValue& json, std::u16string& out) {
    std::optional<std::u16string> text;
    FromJson(json, text);
    out = text ? std::move(*text) : std::u16string();
  }
};

// A member whose JSON null keeps its default instead of failing the read.
struct NullKeepsDefault {
  template <class T>
  static void Read(const JsonValue& json, T& out) {
    if (!json.IsNull()) FromJson(json, out);
  }
};

}  // namespace Quillon::LanguageServer::JsonRpc
