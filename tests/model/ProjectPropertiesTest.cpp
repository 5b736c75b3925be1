/*
 * Checks the rules that guard a project's settings and the values that are read when nothing is
 * stored. The validators throw on bad input, and the setting keys carry the same checks, so a bad
 * value is refused before it reaches the storage. A small in-memory storage and a folder that
 * borrows it let settings be written and read back by key. Path mappings and the test for a PHP
 * runtime run through tables of cases that pair an input with its expected result.
 */
#include "model/contracts/ProjectProperties.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/Utf.h"

#include "model/contracts/Environments.h"

namespace {

using namespace Quillon::PHP::Nodes::Project;
using Quillon::PHP::Nodes::Environments::PhpEnvironmentId;
using Quillon::Platform::ArgumentException;
using Quillon::Platform::ArgumentOutOfRangeException;
using LCD = ProjectProperties::LaravelComponentDisplay;

TEST(ProjectPropertiesTest, ValidatorsAcceptAndRejectAtTheirEdges) {
  // Both ends belong to the range: 0 and 65535 pass, their neighbours -1 and 65536 throw.
  for (int port : {0, 65535, 9000}) EXPECT_NO_THROW(ProjectPropertiesValidation::ValidatePort(port));
  for (int port : {-1, 65536}) EXPECT_THROW(ProjectPropertiesValidation::ValidatePort(port), ArgumentOutOfRangeException);

  EXPECT_NO_THROW(ProjectPropertiesValidation::ValidateSmartyDelimiter(u"{ }"));
  // Exactly one space must part the two delimiters. No space, two spaces or a third part are
  // refused.
  for (auto text : {u"{}", u"{ } x", u"{  }"})
    EXPECT_THROW(ProjectPropertiesValidation::ValidateSmartyDelimiter(text), ArgumentException);

  for (auto text : {u"App\\Models_2", u"", u"Ünïcode\\名前"}) EXPECT_NO_THROW(ProjectPropertiesValidation::ValidateNamespace(text));
  for (auto text : {u"App.Models", u"App Models"})
    EXPECT_THROW(ProjectPropertiesValidation::ValidateNamespace(text), ArgumentException);

  for (auto text : {u"localhost", u"127.0.0.1", u"::1", u"dev.example.org"})
    EXPECT_NO_THROW(ProjectPropertiesValidation::ValidateHostName(text));
  // An empty host name is refused, while an empty namespace above is accepted.
  for (auto text : {u"", u"bad host", u"-x"})
    EXPECT_THROW(ProjectPropertiesValidation::ValidateHostName(text), ArgumentException);

  EXPECT_NO_THROW(ProjectPropertiesValidation::ValidateUrl(u"http://localhost:8080/index.php"));
  // A relative address fails with a FormatException, where the other texts give an
  // ArgumentException.
  EXPECT_THROW(ProjectPropertiesValidation::ValidateUrl(u"index.php"), Quillon::Platform::FormatException);

  EXPECT_NO_THROW(ProjectPropertiesValidation::ValidateStartupFile(u"index.php"));
  try {
    // Blanks and tabs count as empty. The exception names the setting, and rfind from position 0
    // can match only at the start of the message, so the rest of it is free to change.
    ProjectPropertiesValidation::ValidateStartupFile(u" \t");
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "StartupFile");
    EXPECT_EQ(std::string(e.what()).rfind("Value cannot be empty.", 0), 0u);
  }
  // The catalogue's keys carry the same checks.
  EXPECT_THROW(ProjectProperties::PHPDevPort().Validate()(70000), ArgumentOutOfRangeException);
  EXPECT_THROW(ProjectProperties::SmartyDelimiter().Validate()(u"{}"), ArgumentException);
}

TEST(ProjectPropertiesTest, PathMappingsReportTheirFirstProblem) {
  struct Case {
    std::u16string Mapping;
    std::optional<std::u16string> Error;  // none: passes
  };
  // Each mapping is written local;remote. The last one passes its length, 12, because a string
  // built from the bare literal would end at the zero character inside it.
  const Case cases[] = {
      {u"C:\\site;/var/www", std::nullopt},
      {u"/home/site;C:\\inetpub\\site", std::nullopt},
      {u"C:\\site;", u"Remote path is empty."},
      {u"C:\\site; ", u"Remote path is empty."},
      {u"C:\\si*te;/var/www", u"Local path 'C:\\si*te' can't contain following characters: *, ?."},
      {u"C:\\site;/var/w?w", u"Remote path '/var/w?w' can't contain following characters: *, ?."},
      {u"C:\\site;http://x:99999", u"Remote path 'http://x:99999' is not valid."},
      {std::u16string(u"C:\\s\0te;/var", 12), u"Local path 'C:\\s" + std::u16string(1, u'\0') + u"te' contains invalid characters."},
  };
  for (const Case& c : cases) {
    // Each case needs a semicolon. Without one, npos + 1 wraps to 0 and the whole text would be
    // passed as both the local and the remote path.
    size_t semi = c.Mapping.find(u';');
    std::optional<std::u16string> error;
    bool ok = ProjectPropertiesMappingValidation::ValidateDebugPathMapping(error, c.Mapping.substr(0, semi),
                                                                           c.Mapping.substr(semi + 1));
    // Result and message must agree. The message starts out unset for each case, so a passing
    // mapping also shows that none is written.
    EXPECT_EQ(ok, !c.Error.has_value()) << Quillon::Platform::Utf16ToUtf8(c.Mapping);
    EXPECT_EQ(error, c.Error);
  }
  std::optional<std::u16string> error;
  EXPECT_TRUE(ProjectPropertiesMappingValidation::ValidateDebugPathMapping(error, std::nullopt, std::nullopt));
  // In a list, an entry without a semicolon is passed over, even with a star that a path may not
  // contain. One bad pair is enough to throw.
  EXPECT_NO_THROW(ProjectPropertiesMappingValidation::ValidateDebugPathMapping({u"no separator *", u"C:\\a;/b"}));
  EXPECT_THROW(ProjectPropertiesMappingValidation::ValidateDebugPathMapping({u"C:\\a;/b", u"C:\\a;"}), ArgumentException);
}

class MapStorage final : public IProjectSettingsStorage {
 public:
  // An empty std::any means that nothing is stored, and the reader then takes the key's default.
  std::any GetPropertyValue(const IPropertyKey& key) const override {
    auto it = values_.find(std::u16string(key.Name()));
    return it == values_.end() ? std::any() : it->second;
  }
  // Nothing is validated here. A bad value has to be stopped in SetProperty, before this call.
  void SetPropertyValue(const IPropertyKey& key, std::any value, bool) override {
    values_[std::u16string(key.Name())] = std::move(value);
  }

 private:
  std::map<std::u16string, std::any> values_;
};

class Folder final : public IProjectFolder {
 public:
  // The storage is borrowed and may be null; it must outlive the folder.
  explicit Folder(IProjectSettingsStorage* settings) : settings_(settings) {}
  std::u16string ProjectName() const override { return u"p"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  Quillon::PHP::Nodes::Frameworks::IProjectFrameworks* Frameworks() const override { return nullptr; }
  IProjectSettingsStorage* Settings() const override { return settings_; }

 private:
  IProjectSettingsStorage* settings_;
};

TEST(ProjectPropertiesTest, SettingsFallBackToTheKeysDefaults) {
  const auto& display = ProjectProperties::Laravel_ComponentDisplay();
  // Three ways lead to the default: no folder, a folder without storage, and a storage without the
  // value.
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(nullptr, display), LCD::KebabCase);
  Folder noStorage(nullptr);
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(&noStorage, display), LCD::KebabCase);
  MapStorage storage;
  Folder folder(&storage);
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(&folder, ProjectProperties::CustomXdebugPort()), 9000);
  storage.SetProperty(display, LCD::Both, false);
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(&folder, display), LCD::Both);
  EXPECT_TRUE(HasFlag(LCD::Both, LCD::Original));
  EXPECT_THROW(storage.SetProperty(ProjectProperties::PHPDevPort(), -2, false), ArgumentOutOfRangeException);
  // The refused -2 left nothing behind. The default -1 is itself outside the valid ports, so
  // defaults must not be run through the validator on reading.
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(&folder, ProjectProperties::PHPDevPort()), -1);
  EXPECT_EQ(ProjectPropertiesExtensions::GetSetting(&folder, ProjectProperties::IdeKey()), u"");

  const auto& keys = ProjectProperties::AllKeys();
  // Number and order of the keys are fixed here, so a new key needs a change in this test.
  ASSERT_EQ(keys.size(), 37u);
  EXPECT_EQ(keys.front()->Name(), u"SaveServerSettingsInUserFile");
  EXPECT_EQ(keys.back()->Name(), u"Laravel_ComponentDisplay");
  EXPECT_EQ(ProjectProperties::DisplayText(ProjectProperties::PublishEventEnum::None), u"Never");
}

TEST(ProjectPropertiesTest, OnlyPhpRuntimesArePhp) {
  struct Case {
    std::optional<std::u16string> Runtime;
    bool IsPhp;
  };
  // No runtime and an empty one count as PHP. Otherwise the whole word must match in any letter
  // case, so PHP7 and PH fail.
  const Case cases[] = {{std::nullopt, true}, {u"", true}, {u"php", true}, {u"Php", true},
                        {u"PHP", true},      {u"PHP7", false}, {u"PH", false}, {u"hhvm", false}};
  for (const Case& c : cases) {
    PhpEnvironmentId id;
    id.Runtime = c.Runtime;
    EXPECT_EQ(id.IsPhp(), c.IsPhp);
  }
  EXPECT_EQ(PhpEnvironmentId().Revision, 1);
}

}  // namespace
