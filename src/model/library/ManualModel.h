#pragma once
// The stub model: the plain records that carry declarations of the manual
// books and of symbol packages (functions, types, constants and properties,
// their parameters, texts by language and compatibility). Absent values are
// empty optionals and null pointers, as absent keys leave them.
//
// Each record lists its JSON keys once, right after its declaration
// (RecordKeys<T>::Keys, the record's own keys first, then its base's). That
// one list drives reading, writing and comparing (ContentJson.h), so a key
// added here is read, written and compared everywhere at once.
#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Quillon::PHP::Manual::Model {

enum class MemberAttributes : int32_t {
  None = 0,
  Protected = 1,
  Private = 2,
  Final = 4,
  Abstract = 8,
  Static = 16,
  IsClass = 64,
  IsInterface = 128,
  IsTrait = 256,
  IsEnum = 512,
  TypeKind = 960,
  IsProperty = 2048,
  IsConstant = 4096,
  IsReadOnly = 8192,
  IsInternal = 16384,
  IsIgnored = 32768,
  IsFromDocBlock = 65536,
  TentativeType = 131072,
};
constexpr MemberAttributes operator|(MemberAttributes a, MemberAttributes b) {
  return static_cast<MemberAttributes>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr MemberAttributes operator&(MemberAttributes a, MemberAttributes b) {
  return static_cast<MemberAttributes>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
constexpr bool HasFlag(MemberAttributes value, MemberAttributes flag) {
  return (static_cast<int32_t>(value) & static_cast<int32_t>(flag)) != 0;
}

// A dictionary that keeps its entries in the order they were added: the
// books' objects ("d", "throws", "types") are walked in document order, and
// the first matching language or the first thrown exception depends on it.
// Entries are few, so a look-up is a scan.
template <class K, class V>
class OrderedDictionary {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedDictionary() = default;
  OrderedDictionary(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) InsertOrAssign(e.first, e.second);
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  template <class Key>
  const_iterator find(const Key& key) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
  }
  template <class Key>
  iterator find(const Key& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
  }
  template <class Key>
  bool contains(const Key& key) const { return find(key) != end(); }
  template <class Key>
  const V& at(const Key& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedDictionary::at");
    return it->second;
  }
  // The entry of the key, added at the end when new; a repeated key keeps its place.
  V& operator[](const K& key) {
    auto it = find(key);
    if (it != end()) return it->second;
    return entries_.emplace_back(key, V{}).second;
  }
  V& InsertOrAssign(const K& key, V value) { return (*this)[key] = std::move(value); }

  bool operator==(const OrderedDictionary&) const = default;

 private:
  std::vector<value_type> entries_;
};

// Language code to text.
using LocalizedString = OrderedDictionary<std::u16string, std::u16string>;

// One JSON key of a record and the member it is bound to.
template <class Owner, class T>
struct JsonKey {
  std::string_view Name;
  T Owner::*Field;
  // A list the model keeps without a null: when empty it stands for none,
  // which the compact writer leaves out.
  bool NullWhenEmpty = false;
};
template <class Owner, class T>
constexpr JsonKey<Owner, T> Key(std::string_view name, T Owner::*field) {
  return {name, field};
}
template <class Owner, class T>
constexpr JsonKey<Owner, T> KeyNullWhenEmpty(std::string_view name, T Owner::*field) {
  return {name, field, true};
}
template <class T>
struct RecordKeys;

struct CompatibilityInfo {
  std::optional<std::u16string> DeprecatedFrom;
  std::optional<std::u16string> AvailableVersionRange;
  std::optional<std::u16string> Message;
  std::optional<std::u16string> Replacement;

  // A deprecation, a range or a message is there; a replacement alone is not.
  bool HasValue() const {
    return (DeprecatedFrom && !DeprecatedFrom->empty()) || (AvailableVersionRange && !AvailableVersionRange->empty()) ||
           (Message && !Message->empty());
  }
};
template <>
struct RecordKeys<CompatibilityInfo> {
  static constexpr auto Keys =
      std::make_tuple(Key("d", &CompatibilityInfo::DeprecatedFrom), Key("a", &CompatibilityInfo::AvailableVersionRange),
                      Key("m", &CompatibilityInfo::Message), Key("r", &CompatibilityInfo::Replacement));
};

struct Member {
  std::optional<std::u16string> Name;
  std::optional<std::vector<std::u16string>> TypeArguments;
  std::optional<LocalizedString> Summary;
  MemberAttributes Attributes = MemberAttributes::None;
  std::shared_ptr<CompatibilityInfo> Compatibility;
  std::optional<std::u16string> SeeAlso;
  std::optional<std::u16string> Uri;
  std::optional<std::vector<std::u16string>> Annotations;
  virtual ~Member() = default;
};
inline constexpr auto MemberKeys =
    std::make_tuple(Key("n", &Member::Name), Key("ta", &Member::TypeArguments), Key("d", &Member::Summary),
                    Key("a", &Member::Attributes), Key("c", &Member::Compatibility), Key("see", &Member::SeeAlso),
                    Key("u", &Member::Uri), Key("an", &Member::Annotations));

struct FunctionParameter {
  std::optional<std::u16string> Name;
  std::optional<LocalizedString> Summary;
  std::optional<std::u16string> Type;
  std::optional<std::u16string> TypeHint;
  bool IsByRef = false;
  bool IsVariadic = false;
  std::optional<std::u16string> InitialValue;
  std::optional<std::vector<std::u16string>> Annotations;

  // A default value makes a parameter optional, even the text "null".
  bool IsOptional() const { return InitialValue.has_value(); }
};
template <>
struct RecordKeys<FunctionParameter> {
  static constexpr auto Keys = std::make_tuple(
      Key("n", &FunctionParameter::Name), Key("d", &FunctionParameter::Summary), Key("t", &FunctionParameter::Type),
      Key("h", &FunctionParameter::TypeHint), Key("r", &FunctionParameter::IsByRef),
      Key("...", &FunctionParameter::IsVariadic), Key("v", &FunctionParameter::InitialValue),
      Key("an", &FunctionParameter::Annotations));
};

struct Function : Member {
  // A null entry stands for a parameter the declaration lacks.
  std::optional<std::vector<std::shared_ptr<FunctionParameter>>> Parameters;
  std::optional<std::u16string> ReturnType;
  std::optional<std::u16string> ReturnTypeHint;
  std::optional<LocalizedString> ReturnSummary;
  std::optional<std::u16string> Extension;
  std::optional<std::u16string> Alias;
  // Exception class (perhaps with a leading backslash) to its description.
  std::optional<OrderedDictionary<std::u16string, std::optional<LocalizedString>>> Throws;
};
template <>
struct RecordKeys<Function> {
  static constexpr auto Keys = std::tuple_cat(
      std::make_tuple(Key("p", &Function::Parameters), Key("t", &Function::ReturnType), Key("h", &Function::ReturnTypeHint),
                      Key("r", &Function::ReturnSummary), Key("e", &Function::Extension), Key("k", &Function::Alias),
                      Key("throws", &Function::Throws)),
      MemberKeys);
};

struct ConstantOrProperty : Member {
  std::optional<std::u16string> Value;
  std::optional<std::u16string> Type;
  std::optional<std::u16string> Extension;

  bool IsConstant() const { return HasFlag(Attributes, MemberAttributes::IsConstant); }
  bool IsProperty() const { return HasFlag(Attributes, MemberAttributes::IsProperty); }
};
template <>
struct RecordKeys<ConstantOrProperty> {
  static constexpr auto Keys =
      std::tuple_cat(std::make_tuple(Key("v", &ConstantOrProperty::Value), Key("t", &ConstantOrProperty::Type),
                                     Key("e", &ConstantOrProperty::Extension)),
                     MemberKeys);
};

struct Type : Member {
  std::optional<std::u16string> BaseClass;
  std::optional<std::vector<std::u16string>> Interfaces;
  std::vector<std::shared_ptr<Function>> Methods;
  std::vector<std::shared_ptr<ConstantOrProperty>> ConstantsAndProperties;
  std::optional<std::u16string> Extension;
  std::optional<std::vector<std::u16string>> Mixins;
  std::optional<OrderedDictionary<std::u16string, std::u16string>> TypeAliases;
  std::optional<std::u16string> TraitUses;
  std::optional<std::u16string> FacadeAccessor;

  bool IsInterface() const { return HasFlag(Attributes, MemberAttributes::IsInterface); }
};
template <>
struct RecordKeys<Type> {
  static constexpr auto Keys = std::tuple_cat(
      std::make_tuple(Key("b", &Type::BaseClass), Key("i", &Type::Interfaces), Key("m", &Type::Methods),
                      Key("p", &Type::ConstantsAndProperties), Key("e", &Type::Extension), Key("mx", &Type::Mixins),
                      Key("types", &Type::TypeAliases), Key("td", &Type::TraitUses), Key("fa", &Type::FacadeAccessor)),
      MemberKeys);
};

}  // namespace Quillon::PHP::Manual::Model

// The records of framework packages keep a namespace of their own.
namespace Quillon::Php::Manual::Model::Specialized {

struct ClassAlias {
  ClassAlias() = default;
  ClassAlias(std::u16string alias, std::u16string className) : Alias(std::move(alias)), ClassName(std::move(className)) {}
  std::optional<std::u16string> Alias;
  std::optional<std::u16string> ClassName;
};

struct ServiceDefinition {
  std::optional<std::u16string> ServiceName;
  std::optional<std::u16string> ServiceClass;
  std::optional<std::u16string> ServiceAliasTarget;

  // The service name, or "(unknown)".
  std::u16string ToString() const { return ServiceName ? *ServiceName : std::u16string(u"(unknown)"); }
};

}  // namespace Quillon::Php::Manual::Model::Specialized

namespace Quillon::PHP::Manual::Model {

using Php::Manual::Model::Specialized::ClassAlias;
using Php::Manual::Model::Specialized::ServiceDefinition;

template <>
struct RecordKeys<ClassAlias> {
  static constexpr auto Keys = std::make_tuple(Key("a", &ClassAlias::Alias), Key("c", &ClassAlias::ClassName));
};
template <>
struct RecordKeys<ServiceDefinition> {
  static constexpr auto Keys =
      std::make_tuple(Key("n", &ServiceDefinition::ServiceName), Key("c", &ServiceDefinition::ServiceClass),
                      Key("a", &ServiceDefinition::ServiceAliasTarget));
};

// One book or package: its global functions, constants and types.
struct Content {
  // A package's content extends it, and merging tells the two apart.
  virtual ~Content() = default;
  std::optional<std::u16string> PhpVersion;
  // In memory only: set by whoever loads the content, never read or written.
  bool IsPrefered = false;
  std::vector<std::shared_ptr<Function>> Functions;
  std::vector<std::shared_ptr<ConstantOrProperty>> Constants;
  std::vector<std::shared_ptr<Type>> Types;
  std::vector<std::shared_ptr<ClassAlias>> ClassAliases;
  std::vector<std::shared_ptr<ServiceDefinition>> Services;
};
template <>
struct RecordKeys<Content> {
  static constexpr auto Keys =
      std::make_tuple(Key("v", &Content::PhpVersion), Key("f", &Content::Functions), Key("c", &Content::Constants),
                      Key("t", &Content::Types), KeyNullWhenEmpty("a", &Content::ClassAliases),
                      KeyNullWhenEmpty("s", &Content::Services));
};

}  // namespace Quillon::PHP::Manual::Model
