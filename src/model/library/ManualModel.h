#pragma once
// The stub model: the plain records that carry declarations of the manual
// books and of symbol packages (functions, types, constants and properties,
// their parameters, texts by language and compatibility). Absent values are
// empty optionals and null pointers, as absent keys leave them.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

// Language code to text.
using LocalizedString = std::map<std::u16string, std::u16string>;

struct CompatibilityInfo {
  std::optional<std::u16string> DeprecatedFrom;
  std::optional<std::u16string> AvailableVersionRange;
  std::optional<std::u16string> Message;
  std::optional<std::u16string> Replacement;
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

struct FunctionParameter {
  std::optional<std::u16string> Name;
  std::optional<LocalizedString> Summary;
  std::optional<std::u16string> Type;
  std::optional<std::u16string> TypeHint;
  bool IsByRef = false;
  bool IsVariadic = false;
  std::optional<std::u16string> InitialValue;
  std::optional<std::vector<std::u16string>> Annotations;
};

struct Function : Member {
  // A null entry stands for a parameter the declaration lacks.
  std::optional<std::vector<std::shared_ptr<FunctionParameter>>> Parameters;
  std::optional<std::u16string> ReturnType;
  std::optional<std::u16string> ReturnTypeHint;
  std::optional<LocalizedString> ReturnSummary;
  std::optional<std::u16string> Extension;
  std::optional<std::u16string> Alias;
  std::optional<std::map<std::u16string, std::optional<LocalizedString>>> Throws;
};

struct ConstantOrProperty : Member {
  std::optional<std::u16string> Value;
  std::optional<std::u16string> Type;
  std::optional<std::u16string> Extension;
};

struct Type : Member {
  std::optional<std::u16string> BaseClass;
  std::optional<std::vector<std::u16string>> Interfaces;
  std::vector<std::shared_ptr<Function>> Methods;
  std::vector<std::shared_ptr<ConstantOrProperty>> ConstantsAndProperties;
  std::optional<std::u16string> Extension;
  std::optional<std::vector<std::u16string>> Mixins;
  std::optional<std::map<std::u16string, std::u16string>> TypeAliases;
  std::optional<std::u16string> TraitUses;
  std::optional<std::u16string> FacadeAccessor;
};

// One book or package: its global functions, constants and types.
struct Content {
  std::optional<std::u16string> PhpVersion;
  bool IsPrefered = false;
  std::vector<std::shared_ptr<Function>> Functions;
  std::vector<std::shared_ptr<ConstantOrProperty>> Constants;
  std::vector<std::shared_ptr<Type>> Types;
};

}  // namespace Quillon::PHP::Manual::Model
