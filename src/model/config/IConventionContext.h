#pragma once
// The conventions that .editorconfig files give one file: raw text values by
// key, uninterpreted. Consumers build their own keys ("php_diagnostic_php0413",
// "php_format_...") and read the values as they need.
#include <string>
#include <string_view>

namespace Quillon::Utils::EditorConfig {

class IConventionContext {
 public:
  virtual ~IConventionContext() = default;
  // No .editorconfig section applies to the file.
  virtual bool IsEmpty() const = 0;
  // The value written for the key (matched exactly, letter case included);
  // false when no section sets it.
  virtual bool TryGetConvention(std::string_view name, std::string& value) const = 0;
};

}  // namespace Quillon::Utils::EditorConfig
