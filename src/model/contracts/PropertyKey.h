#pragma once
// The key of one typed project setting: its name, the value used when no
// storage holds one, and the check a new value must pass. Keys compare by
// name ignoring case, so a storage finds a value under any key of that name.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes::Project {

class IPropertyKey {
 public:
  virtual ~IPropertyKey() = default;
  virtual std::u16string_view Name() const = 0;
  bool Equals(const IPropertyKey& other) const { return Platform::OrdinalIgnoreCase::Equals(Name(), other.Name()); }
  int32_t GetHashCode() const { return static_cast<int32_t>(Platform::OrdinalIgnoreCase::Hash(Name())); }
};

template <class T>
class PropertyKey final : public IPropertyKey {
 public:
  using DefaultFunction = std::function<T()>;
  using ValidateAction = std::function<void(const T&)>;

  explicit PropertyKey(std::u16string name, DefaultFunction defaultValue = nullptr, ValidateAction validate = nullptr)
      : name_(std::move(name)), defaultValue_(std::move(defaultValue)), validate_(std::move(validate)) {}
  // The default as a plain value.
  static PropertyKey WithDefault(std::u16string name, T defaultValue, ValidateAction validate = nullptr) {
    return PropertyKey(std::move(name), [value = std::move(defaultValue)]() { return value; }, std::move(validate));
  }

  std::u16string_view Name() const override { return name_; }
  const DefaultFunction& DefaultValue() const { return defaultValue_; }
  const ValidateAction& Validate() const { return validate_; }

  // The key's default, or T's own when the key has none.
  T GetDefault() const { return defaultValue_ ? defaultValue_() : T(); }

  bool operator==(const IPropertyKey& other) const { return Equals(other); }

 private:
  std::u16string name_;
  DefaultFunction defaultValue_;
  ValidateAction validate_;
};

}  // namespace Quillon::PHP::Nodes::Project
