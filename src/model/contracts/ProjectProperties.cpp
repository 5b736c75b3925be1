/*
 * Builds one immutable catalogue of setting keys on first use and hands out references into it, so
 * callers share the same key objects. A key carries its default and, where it has one, a check
 * wrapped around a function further down. Control reaches those checks through
 * IProjectSettingsStorage::SetProperty, which runs them before storing; reading a setting runs
 * none, so a default is never checked. The checks report by throwing, except the one for a single
 * path mapping, which returns a reason that the check of the whole list turns into an exception.
 */
#include "model/contracts/ProjectProperties.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/Exceptions.h"
#include "platform/HostName.h"
#include "platform/Uri.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Nodes::Project {

namespace {

using Text = ProjectProperties::Text;
using Texts = ProjectProperties::Texts;
using V = ProjectPropertiesValidation;

// The text of an argument error that carries no message of its own.
constexpr const char* kNoMessage = "Value does not fall within the expected range.";

// With neither default nor check, GetDefault() yields T(), which is empty text for the keys made
// here, and SetProperty stores whatever it is given.
template <class T>
PropertyKey<T> Plain(std::u16string name) {
  return PropertyKey<T>(std::move(name));
}
// The default is T() and bypasses the check: an unset StartupFile reads as empty text, though
// storing empty text under it throws.
template <class T>
PropertyKey<T> Checked(std::u16string name, void (*check)(const T&)) {
  // The pointer is captured by value and called without a null test, so callers must pass a real
  // function.
  return PropertyKey<T>(std::move(name), nullptr, [check](const T& value) { check(value); });
}
// The check takes T by value, which suits the numbers, booleans and enums used with it.
template <class T>
PropertyKey<T> Defaulted(std::u16string name, T value, void (*check)(T) = nullptr) {
  typename PropertyKey<T>::ValidateAction validate;
  // Without a check the std::function must stay empty, because SetProperty tests it before
  // calling. A lambda around a null pointer would count as set and crash when called.
  if (check != nullptr) validate = [check](const T& v) { check(v); };
  return PropertyKey<T>::WithDefault(std::move(name), std::move(value), std::move(validate));
}
// Separate from Defaulted because the text checks take a const reference, and a pointer to such a
// function does not convert to one taking T by value.
PropertyKey<Text> DefaultedText(std::u16string name, Text value, void (*check)(const Text&)) {
  return PropertyKey<Text>::WithDefault(std::move(name), std::move(value), [check](const Text& v) { check(v); });
}
void CheckMappings(const Texts& mappings) { ProjectPropertiesMappingValidation::ValidateDebugPathMapping(mappings); }

// Members in catalogue order: the order of construction is that of the keys.
struct Catalogue {
  PropertyKey<Text> SaveServerSettingsInUserFile = Plain<Text>(u"SaveServerSettingsInUserFile");
  PropertyKey<Text> ProjectTypeGuids = Plain<Text>(u"ProjectTypeGuids");
  PropertyKey<Text> RootNamespace = Checked<Text>(u"RootNamespace", &V::ValidateNamespace);
  PropertyKey<Text> Runtime = PropertyKey<Text>::WithDefault(u"Runtime", u"PHP");
  PropertyKey<Text> RuntimeVersion = Plain<Text>(u"RuntimeVersion");
  PropertyKey<Text> EnvName = Plain<Text>(u"EnvName");
  PropertyKey<Text> RuntimePath = Plain<Text>(u"RuntimePath");
  PropertyKey<Text> WebRoot = Plain<Text>(u"WebRoot");
  PropertyKey<Text> IncludePath = Plain<Text>(u"IncludePath");
  PropertyKey<Text> EnvVars = Plain<Text>(u"EnvVars");
  PropertyKey<Text> ShortOpenTag = Plain<Text>(u"ShortOpenTag");
  PropertyKey<Text> StartupFile = Checked<Text>(u"StartupFile", &V::ValidateStartupFile);
  PropertyKey<ProjectProperties::StartActionEnum> StartAction =
      Defaulted(u"StartAction", ProjectProperties::StartActionEnum::SpecificPage);
  PropertyKey<Text> SpecificPageValue = Plain<Text>(u"SpecificPageValue");
  PropertyKey<Text> StartUrlValue = Checked<Text>(u"StartUrlValue", &V::ValidateUrl);
  // The default -1 lies outside the 0 to 65535 that ValidatePort accepts, so an unset port reads
  // as a number that SetProperty would refuse to store.
  PropertyKey<int32_t> PHPDevPort = Defaulted<int32_t>(u"PHPDevPort", -1, &V::ValidatePort);
  PropertyKey<Text> PHPDevHostName = DefaultedText(u"PHPDevHostName", u"localhost", &V::ValidateHostName);
  PropertyKey<Text> PHPDevRouting = Plain<Text>(u"PHPDevRouting");
  PropertyKey<bool> PHPDevAutoPort = Defaulted(u"PHPDevAutoPort", true);
  PropertyKey<Text> IISProjectUrl = Checked<Text>(u"IISProjectUrl", &V::ValidateUrl);
  PropertyKey<Text> IISExpressSecurePort = Plain<Text>(u"IISExpressSecurePort");
  PropertyKey<int32_t> IISExpressPort = Defaulted<int32_t>(u"IISExpressPort", -1, &V::ValidatePort);
  PropertyKey<Text> IISExpressSslEnabled = Plain<Text>(u"IISExpressSslEnabled");
  PropertyKey<Text> CommandLineArguments = Plain<Text>(u"CommandLineArguments");
  PropertyKey<Text> InterpreterArguments = Plain<Text>(u"InterpreterArguments");
  PropertyKey<Text> WorkingDirectory = Plain<Text>(u"WorkingDirectory");
  PropertyKey<int32_t> CustomXdebugPort = Defaulted<int32_t>(u"CustomXdebugPort", 9000, &V::ValidatePort);
  PropertyKey<Text> CustomServerUrl = Checked<Text>(u"CustomServerUrl", &V::ValidateUrl);
  PropertyKey<ProjectProperties::PublishEventEnum> PublishEvent =
      Defaulted(u"PublishEvent", ProjectProperties::PublishEventEnum::None);
  PropertyKey<Text> PublishBeforeDebugProfile = Plain<Text>(u"PublishBeforeDebugProfile");
  PropertyKey<Text> SilverlightDebugging = Plain<Text>(u"SilverlightDebugging");
  PropertyKey<bool> NativeDebugger = Defaulted(u"NativeDebugger", false);
  PropertyKey<ProjectProperties::DebugMappingMethodEnum> DebugMappingMethod =
      Defaulted(u"DebugMappingMethod", ProjectProperties::DebugMappingMethodEnum::Automatic);
  PropertyKey<Texts> DebugPathMapping = Checked<Texts>(u"DebugPathMapping", &CheckMappings);
  PropertyKey<Text> IdeKey = Plain<Text>(u"IdeKey");
  // The default has one space and so two parts, "{" and "}", as its check demands.
  PropertyKey<Text> SmartyDelimiter = DefaultedText(u"SmartyDelimiter", u"{ }", &V::ValidateSmartyDelimiter);
  PropertyKey<ProjectProperties::LaravelComponentDisplay> Laravel_ComponentDisplay =
      Defaulted(u"Laravel_ComponentDisplay", ProjectProperties::LaravelComponentDisplay::KebabCase);

  // Holds addresses of the members above, so a Catalogue must stay where it was built; a copy
  // would still point into the first object. A new key needs an entry here besides its member and
  // accessor: without it the accessor works, but AllKeys() leaves the key out.
  std::vector<const IPropertyKey*> All{
      &SaveServerSettingsInUserFile, &ProjectTypeGuids, &RootNamespace, &Runtime, &RuntimeVersion, &EnvName,
      &RuntimePath, &WebRoot, &IncludePath, &EnvVars, &ShortOpenTag, &StartupFile, &StartAction, &SpecificPageValue,
      &StartUrlValue, &PHPDevPort, &PHPDevHostName, &PHPDevRouting, &PHPDevAutoPort, &IISProjectUrl,
      &IISExpressSecurePort, &IISExpressPort, &IISExpressSslEnabled, &CommandLineArguments, &InterpreterArguments,
      &WorkingDirectory, &CustomXdebugPort, &CustomServerUrl, &PublishEvent, &PublishBeforeDebugProfile,
      &SilverlightDebugging, &NativeDebugger, &DebugMappingMethod, &DebugPathMapping, &IdeKey, &SmartyDelimiter,
      &Laravel_ComponentDisplay};
};

// The local static is built once even when threads race to the first call, and is ready for
// callers that run during static initialization. The references handed out stay valid until the
// program's statics are destroyed.
const Catalogue& Keys() {
  static const Catalogue catalogue;
  return catalogue;
}

// Calls `test` with each code point (a lone surrogate as itself) until it answers false.
template <class Test>
bool AllCodePoints(std::u16string_view text, Test&& test) {
  const int32_t length = static_cast<int32_t>(text.size());
  // The loop has no increment because U16_NEXT moves i itself, by one unit or by two for a
  // surrogate pair. For "a" followed by a pair, i goes 0, 1, 3.
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    if (!test(c)) return false;
  }
  // Empty text gets here without a single test, so it counts as passing.
  return true;
}

// True for empty text as well, which both callers rely on to refuse a missing value.
bool IsBlank(std::u16string_view text) {
  return AllCodePoints(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

bool HasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace

std::u16string_view ProjectProperties::DisplayText(PublishEventEnum value) {
  switch (value) {
    case PublishEventEnum::None: return u"Never";
    case PublishEventEnum::BeforeRun: return u"Before run";
    case PublishEventEnum::AfterSave: return u"On save";
    case PublishEventEnum::AfterChange: return u"On file change (including external changes)";
  }
  // Reached only by a number cast to the enum that matches no enumerator; the answer is then an
  // empty view.
  return {};
}

// The accessor and the catalogue member must share one name. The return type stands before the
// class scope is entered, so the enum types need their ProjectProperties:: prefix and Text comes
// from the alias above.
#define QUILLON_PROJECT_KEY(Type, Name) \
  const PropertyKey<Type>& ProjectProperties::Name() { return Keys().Name; }
QUILLON_PROJECT_KEY(Text, SaveServerSettingsInUserFile)
QUILLON_PROJECT_KEY(Text, ProjectTypeGuids)
QUILLON_PROJECT_KEY(Text, RootNamespace)
QUILLON_PROJECT_KEY(Text, Runtime)
QUILLON_PROJECT_KEY(Text, RuntimeVersion)
QUILLON_PROJECT_KEY(Text, EnvName)
QUILLON_PROJECT_KEY(Text, RuntimePath)
QUILLON_PROJECT_KEY(Text, WebRoot)
QUILLON_PROJECT_KEY(Text, IncludePath)
QUILLON_PROJECT_KEY(Text, EnvVars)
QUILLON_PROJECT_KEY(Text, ShortOpenTag)
QUILLON_PROJECT_KEY(Text, StartupFile)
QUILLON_PROJECT_KEY(ProjectProperties::StartActionEnum, StartAction)
QUILLON_PROJECT_KEY(Text, SpecificPageValue)
QUILLON_PROJECT_KEY(Text, StartUrlValue)
QUILLON_PROJECT_KEY(int32_t, PHPDevPort)
QUILLON_PROJECT_KEY(Text, PHPDevHostName)
QUILLON_PROJECT_KEY(Text, PHPDevRouting)
QUILLON_PROJECT_KEY(bool, PHPDevAutoPort)
QUILLON_PROJECT_KEY(Text, IISProjectUrl)
QUILLON_PROJECT_KEY(Text, IISExpressSecurePort)
QUILLON_PROJECT_KEY(int32_t, IISExpressPort)
QUILLON_PROJECT_KEY(Text, IISExpressSslEnabled)
QUILLON_PROJECT_KEY(Text, CommandLineArguments)
QUILLON_PROJECT_KEY(Text, InterpreterArguments)
QUILLON_PROJECT_KEY(Text, WorkingDirectory)
QUILLON_PROJECT_KEY(int32_t, CustomXdebugPort)
QUILLON_PROJECT_KEY(Text, CustomServerUrl)
QUILLON_PROJECT_KEY(ProjectProperties::PublishEventEnum, PublishEvent)
QUILLON_PROJECT_KEY(Text, PublishBeforeDebugProfile)
QUILLON_PROJECT_KEY(Text, SilverlightDebugging)
QUILLON_PROJECT_KEY(bool, NativeDebugger)
QUILLON_PROJECT_KEY(ProjectProperties::DebugMappingMethodEnum, DebugMappingMethod)
QUILLON_PROJECT_KEY(Texts, DebugPathMapping)
QUILLON_PROJECT_KEY(Text, IdeKey)
QUILLON_PROJECT_KEY(Text, SmartyDelimiter)
QUILLON_PROJECT_KEY(ProjectProperties::LaravelComponentDisplay, Laravel_ComponentDisplay)
#undef QUILLON_PROJECT_KEY

const std::vector<const IPropertyKey*>& ProjectProperties::AllKeys() { return Keys().All; }

// Judges characters one by one, not their arrangement, and empty text passes. "App\Models_2" is
// accepted; "My-App" stops at the hyphen and throws.
void ProjectPropertiesValidation::ValidateNamespace(const std::u16string& value) {
  bool valid = AllCodePoints(value, [](UChar32 c) {
    if (c == U'_' || c == U'\\') return true;
    // Going by Unicode category admits letters of any script, including those outside the basic
    // plane. Combining marks and lone surrogates fall to the default and are refused.
    switch (u_charType(c)) {
      case U_UPPERCASE_LETTER:
      case U_LOWERCASE_LETTER:
      case U_TITLECASE_LETTER:
      case U_MODIFIER_LETTER:
      case U_OTHER_LETTER:
      case U_DECIMAL_DIGIT_NUMBER:
        return true;
      default:
        return false;
    }
  });
  if (!valid) throw Platform::ArgumentException(kNoMessage);
}

void ProjectPropertiesValidation::ValidatePort(int32_t value) {
  if (value < 0 || value > 65535) throw Platform::ArgumentOutOfRangeException("");
}

void ProjectPropertiesValidation::ValidateHostName(const std::u16string& value) {
  if (Platform::HostName::Check(value) == Platform::UriHostNameType::Unknown) throw Platform::ArgumentException(kNoMessage);
}

// Constructing the Uri is the whole check: the object is discarded, and an exception from its
// constructor reaches the caller.
void ProjectPropertiesValidation::ValidateUrl(const std::u16string& value) { Platform::Uri uri(value); }

void ProjectPropertiesValidation::ValidateSmartyDelimiter(const std::u16string& value) {
  // Text without a space is one part and each space adds one: "{}" gives 1 and throws, "{ }" gives
  // 2 and passes, and two spaces in a row give 3 and throw.
  size_t parts = 1;
  for (char16_t c : value)
    if (c == u' ') ++parts;
  if (parts != 2) throw Platform::ArgumentException(kNoMessage);
}

void ProjectPropertiesValidation::ValidateStartupFile(const std::u16string& value) {
  if (IsBlank(value)) throw Platform::ArgumentException("Value cannot be empty.", "StartupFile");
}

// An absent path counts as having no invalid characters; the wildcard test below treats it
// likewise.
bool ProjectPropertiesMappingValidation::FilePathHasInvalidChars(const std::optional<std::u16string>& path) {
  return path && path->find(u'\0') != std::u16string::npos;
}

bool ProjectPropertiesMappingValidation::FilePathHasWildcardChars(const std::optional<std::u16string>& path) {
  return path && HasWildcard(*path);
}

// A fault in the local path does not end the check. If the remote path is bad too, its message
// replaces the local one; if it is good or absent, the local message stands and the result is
// false.
bool ProjectPropertiesMappingValidation::ValidateDebugPathMapping(std::optional<std::u16string>& error,
                                                                  const std::optional<std::u16string>& local,
                                                                  const std::optional<std::u16string>& remote) {
  // The result is derived from whether error is set, so text left by an earlier call would make a
  // good pair fail.
  error.reset();
  if (local) {
    if (FilePathHasInvalidChars(local))
      error = u"Local path '" + *local + u"' contains invalid characters.";
    else if (FilePathHasWildcardChars(local))
      error = u"Local path '" + *local + u"' can't contain following characters: *, ?.";
  }
  if (!remote) return !error;
  if (IsBlank(*remote)) {
    error = u"Remote path is empty.";
    return false;
  }
  std::u16string suffix;
  if (HasWildcard(*remote)) {
    suffix = u"' can't contain following characters: *, ?.";
  } else {
    static constexpr std::u16string_view scheme = u"file://";
    std::u16string text = remote->starts_with(scheme) ? *remote : std::u16string(scheme) + *remote;
    Platform::Uri uri;
    // A good remote path is not enough for true, since error may still hold the local path's
    // reason.
    if (Platform::Uri::TryCreate(text, Platform::UriKind::Absolute, uri)) return !error;
    suffix = u"' is not valid.";
  }
  // Each suffix begins with the quote that closes the one opened here. The message shows the path
  // as given, without an added scheme.
  error = u"Remote path '" + *remote + suffix;
  return false;
}

void ProjectPropertiesMappingValidation::ValidateDebugPathMapping(const std::vector<std::u16string>& mappings) {
  for (const std::u16string& mapping : mappings) {
    // Only the first semicolon separates, so "/src;/var/a;b" gives local "/src" and remote
    // "/var/a;b".
    size_t semicolon = mapping.find(u';');
    // An entry without a semicolon is passed over, not refused.
    if (semicolon == std::u16string::npos) continue;
    std::optional<std::u16string> error;
    // Both halves are always present here, though either may be empty. "/src;" fails because its
    // remote half is blank, while ";/var/www" passes, since an empty local path breaks no rule.
    if (!ValidateDebugPathMapping(error, mapping.substr(0, semicolon), mapping.substr(semicolon + 1)))
      throw Platform::ArgumentException(Platform::Utf16ToUtf8(error.value_or(u"")));
  }
}

}  // namespace Quillon::PHP::Nodes::Project
