#pragma once
// The typed settings a project system stores per project folder: one key
// per setting with its default and its check, the checks themselves, and
// the one way the server reads a setting (GetSetting).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/Projects.h"
#include "model/contracts/PropertyKey.h"

namespace Quillon::PHP::Nodes::Project {

class ProjectProperties {
 public:
  ProjectProperties() = delete;

  enum class StartActionEnum : int32_t { CurrentPage = 0, SpecificPage = 1, StartUrl = 2, DontOpenPage = 3 };
  enum class PublishEventEnum : int32_t { None = 0, BeforeRun = 1, AfterSave = 2, AfterChange = 3 };
  enum class DebugMappingMethodEnum : int32_t { Automatic = 0, Manual = 1 };
  // Flags: bit 1 the kebab-case form of component names, bit 2 the form as written.
  enum class LaravelComponentDisplay : int32_t { None = 0, KebabCase = 1, Original = 2, Both = 3 };

  // The text shown wherever the setting is presented.
  static std::u16string_view DisplayText(PublishEventEnum value);

  using Text = std::u16string;
  using Texts = std::vector<std::u16string>;

  // All keys are made together, in catalogue order, on first use.
  static const PropertyKey<Text>& SaveServerSettingsInUserFile();
  static const PropertyKey<Text>& ProjectTypeGuids();
  static const PropertyKey<Text>& RootNamespace();
  static const PropertyKey<Text>& Runtime();
  static const PropertyKey<Text>& RuntimeVersion();
  static const PropertyKey<Text>& EnvName();
  static const PropertyKey<Text>& RuntimePath();
  static const PropertyKey<Text>& WebRoot();
  static const PropertyKey<Text>& IncludePath();
  static const PropertyKey<Text>& EnvVars();
  static const PropertyKey<Text>& ShortOpenTag();
  static const PropertyKey<Text>& StartupFile();
  static const PropertyKey<StartActionEnum>& StartAction();
  static const PropertyKey<Text>& SpecificPageValue();
  static const PropertyKey<Text>& StartUrlValue();
  static const PropertyKey<int32_t>& PHPDevPort();
  static const PropertyKey<Text>& PHPDevHostName();
  static const PropertyKey<Text>& PHPDevRouting();
  static const PropertyKey<bool>& PHPDevAutoPort();
  static const PropertyKey<Text>& IISProjectUrl();
  static const PropertyKey<Text>& IISExpressSecurePort();
  static const PropertyKey<int32_t>& IISExpressPort();
  static const PropertyKey<Text>& IISExpressSslEnabled();
  static const PropertyKey<Text>& CommandLineArguments();
  static const PropertyKey<Text>& InterpreterArguments();
  static const PropertyKey<Text>& WorkingDirectory();
  static const PropertyKey<int32_t>& CustomXdebugPort();
  static const PropertyKey<Text>& CustomServerUrl();
  static const PropertyKey<PublishEventEnum>& PublishEvent();
  static const PropertyKey<Text>& PublishBeforeDebugProfile();
  static const PropertyKey<Text>& SilverlightDebugging();
  static const PropertyKey<bool>& NativeDebugger();
  static const PropertyKey<DebugMappingMethodEnum>& DebugMappingMethod();
  static const PropertyKey<Texts>& DebugPathMapping();
  static const PropertyKey<Text>& IdeKey();
  static const PropertyKey<Text>& SmartyDelimiter();
  static const PropertyKey<LaravelComponentDisplay>& Laravel_ComponentDisplay();

  // Every key, in catalogue order.
  static const std::vector<const IPropertyKey*>& AllKeys();
};

constexpr bool HasFlag(ProjectProperties::LaravelComponentDisplay value, ProjectProperties::LaravelComponentDisplay flag) {
  return (static_cast<int32_t>(value) & static_cast<int32_t>(flag)) != 0;
}

// The checks of the settings; each throws when the value is not acceptable.
struct ProjectPropertiesValidation {
  // Letters, decimal digits, "_" and "\" only.
  static void ValidateNamespace(const std::u16string& value);
  // 0 to 65535.
  static void ValidatePort(int32_t value);
  // A DNS name or an IPv4 or IPv6 address.
  static void ValidateHostName(const std::u16string& value);
  // An absolute URI (the parser's own error otherwise).
  static void ValidateUrl(const std::u16string& value);
  // Exactly two parts when split at spaces, empty parts counted.
  static void ValidateSmartyDelimiter(const std::u16string& value);
  // Not empty and not only white space.
  static void ValidateStartupFile(const std::u16string& value);
};

// Checks of the local;remote path mappings of the debugger.
struct ProjectPropertiesMappingValidation {
  // A character no path may hold (on this platform only NUL).
  static bool FilePathHasInvalidChars(const std::optional<std::u16string>& path);
  static bool FilePathHasWildcardChars(const std::optional<std::u16string>& path);
  // False with the reason in `error` when the pair is not acceptable.
  static bool ValidateDebugPathMapping(std::optional<std::u16string>& error, const std::optional<std::u16string>& local,
                                       const std::optional<std::u16string>& remote);
  // Every entry holding ";" is split at the first one into local and remote;
  // the first failing pair throws an argument error with its reason.
  static void ValidateDebugPathMapping(const std::vector<std::u16string>& mappings);
};

struct ProjectPropertiesExtensions {
  // The folder's stored value, or the key's default when there is no folder,
  // no storage or no value.
  template <class T>
  static T GetSetting(const IProjectFolder* folder, const PropertyKey<T>& key) {
    if (folder != nullptr) {
      if (const IProjectSettingsStorage* settings = folder->Settings()) return settings->GetProperty(key);
    }
    return key.GetDefault();
  }
};

}  // namespace Quillon::PHP::Nodes::Project
