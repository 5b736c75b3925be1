#pragma once
// A set of formatter settings by name, each explicitly set or left to the
// formatter's default. The server keeps two of them (what the editor says and
// what the "php.format.rules." settings say); the formatter reads them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Quillon::PHP::Formatter {

// The code style presets; Off leaves the code as written.
enum class CodeStyle : std::int32_t { Off = 0, Default = 6 };

using FormatSettingValue = std::variant<bool, std::int32_t, std::string>;

class FormatSettings {
 public:
  FormatSettings() = default;

  void SetSettingValue(std::string_view setting, FormatSettingValue value) {
    values_.insert_or_assign(std::string(setting), std::move(value));
  }
  // The setting goes back to the formatter's default.
  void RemoveSettingValue(std::string_view setting) {
    auto found = values_.find(setting);
    if (found != values_.end()) values_.erase(found);
  }
  std::optional<FormatSettingValue> TryGetValue(std::string_view setting) const {
    auto found = values_.find(setting);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  bool Empty() const { return values_.empty(); }
  std::size_t Count() const { return values_.size(); }

 private:
  std::map<std::string, FormatSettingValue, std::less<>> values_;
};

}  // namespace Quillon::PHP::Formatter
