#pragma once
// Converters from setting texts (values read from .editorconfig files) to
// typed values, picked by the setting's declared value type.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Quillon::PHP::Nodes {

class IValueConverter {
 public:
  virtual ~IValueConverter() = default;
  // The value, or an empty any for none. A missing text is std::nullopt.
  virtual std::any ObjectFromString(const std::optional<std::u16string>& text) const = 0;
};

template <class T>
class ValueConverterBase : public IValueConverter {
 public:
  virtual T FromString(const std::optional<std::u16string>& text) const = 0;
  std::any ObjectFromString(const std::optional<std::u16string>& text) const override {
    T value = FromString(text);
    if constexpr (requires { value.has_value(); value.value(); }) {
      if (!value.has_value()) return {};
      return std::any(*value);
    } else {
      return std::any(std::move(value));
    }
  }
};

// A version of two to four dot-separated numbers; unset parts are -1.
struct SettingVersion {
  int32_t Major = 0, Minor = 0, Build = -1, Revision = -1;
  bool operator==(const SettingVersion&) const = default;
};

struct ConvertersFactory {
  class StringConverter final : public ValueConverterBase<std::u16string> {
   public:
    std::u16string FromString(const std::optional<std::u16string>& text) const override;
  };
  class StringArrayConverter final : public ValueConverterBase<std::vector<std::u16string>> {
   public:
    std::vector<std::u16string> FromString(const std::optional<std::u16string>& text) const override;
  };
  class BoolConverter final : public ValueConverterBase<bool> {
   public:
    bool FromString(const std::optional<std::u16string>& text) const override;
  };
  class NullableBoolConverter final : public ValueConverterBase<std::optional<bool>> {
   public:
    std::optional<bool> FromString(const std::optional<std::u16string>& text) const override;
  };
  class IntConverter final : public ValueConverterBase<int32_t> {
   public:
    int32_t FromString(const std::optional<std::u16string>& text) const override;
  };
  class NullableIntConverter final : public ValueConverterBase<std::optional<int32_t>> {
   public:
    std::optional<int32_t> FromString(const std::optional<std::u16string>& text) const override;
  };
  // A missing or malformed text is a format error.
  class VersionConverter final : public ValueConverterBase<SettingVersion> {
   public:
    SettingVersion FromString(const std::optional<std::u16string>& text) const override;
  };
  // An absolute URI; a malformed text is a format error. The value is the text.
  class UriConverter final : public ValueConverterBase<std::u16string> {
   public:
    std::u16string FromString(const std::optional<std::u16string>& text) const override;
  };
  // An enumeration's members by name (ignoring case) or by their written number.
  class EnumConverter final : public IValueConverter {
   public:
    using Member = std::pair<std::u16string_view, int64_t>;
    EnumConverter(const std::type_info& type, std::vector<Member> members)
        : type_(&type), members_(std::move(members)) {}
    const std::type_info& EnumType() const { return *type_; }
    // The member's number, or none.
    std::optional<int64_t> FromString(const std::optional<std::u16string>& text) const;
    std::any ObjectFromString(const std::optional<std::u16string>& text) const override;

   private:
    const std::type_info* type_;
    std::vector<Member> members_;
  };

  // A new converter for the value type; a type without one is not supported.
  // Types: std::u16string, std::vector<std::u16string>, bool,
  // std::optional<bool>, int32_t, std::optional<int32_t>, SettingVersion, and
  // UriConverter's own type (asked for with typeid(UriConverter)).
  static std::unique_ptr<IValueConverter> GetConverter(const std::type_info& type);
  // Enumerations carry their member names, which C++ cannot look up by type.
  static std::unique_ptr<IValueConverter> GetConverter(const std::type_info& enumType,
                                                       std::vector<EnumConverter::Member> members);
};

}  // namespace Quillon::PHP::Nodes
