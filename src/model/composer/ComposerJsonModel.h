#pragma once
// What is read from Composer's JSON files: a project's composer.json (config,
// extra, the autoload sections), composer.lock and vendor/composer/
// installed.json (the package lists). One model serves all three; values are
// only read. The files are written by hand or by tools of every age, so they
// are read leniently (comments, trailing commas) and member names match
// whatever their letter case.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/composer/ComposerNodesCollection.h"
#include "platform/Json.h"

namespace Quillon::PHP::Composer {

// PsrRule (prefix, folder, kind) is the model's own type of an autoload rule.
inline bool operator==(const PsrRule& a, const PsrRule& b) {
  return a.Prefix == b.Prefix && a.Directory == b.Directory && a.Kind == b.Kind;
}
// "'App\' => 'src/'"
inline std::u16string ToString(const PsrRule& rule) { return u"'" + rule.Prefix + u"' => '" + rule.Directory + u"'"; }

struct DistModel {
  std::optional<std::u16string> Type;
  // For display only: "type": "zip".
  std::u16string ToString() const { return u"\"type\": \"" + Type.value_or(u"") + u"\""; }
};

struct PackageModel {
  std::optional<std::u16string> Name;
  std::optional<std::u16string> Version;
  // Package or platform name to constraint, in document order.
  std::vector<std::pair<std::u16string, std::u16string>> Require;
  std::vector<std::pair<std::u16string, std::u16string>> RequireDev;
  std::optional<std::u16string> Type;
  std::optional<DistModel> Dist;
  // Relative to the vendor/composer folder (Composer 2).
  std::optional<std::u16string> InstallPath;
  std::optional<std::u16string> Description;
};

struct ConfigModel {
  // A key missing from a present "config" takes the default; a JSON null is
  // kept as no value (the reader of the folder treats it as the default).
  std::optional<std::u16string> VendorDir = u"vendor";
  std::optional<std::u16string> BinDir = u"vendor/bin";
};

struct BinPluginModel {
  std::optional<std::u16string> TargetDirectory = u"vendor-bin";
};

struct ExtraModel {
  std::optional<BinPluginModel> BinPlugin;
};

using PackageList = std::vector<std::shared_ptr<const PackageModel>>;

class ComposerJsonModel {
 public:
  std::optional<std::u16string> ContentHash;
  std::optional<PackageList> Packages;
  std::optional<PackageList> PackagesDev;
  std::optional<ConfigModel> Config;
  std::optional<ExtraModel> Extra;
  // Kept as parsed: undefined when absent.
  Platform::JsonValue Autoload;
  Platform::JsonValue AutoloadDev;

  // A composer.json-like object. Null for the JSON null; malformed text or a
  // value of another kind throws JsonException.
  static std::shared_ptr<ComposerJsonModel> Parse(std::string_view utf8);
  // The older installed.json: a bare array of packages.
  static PackageList ParsePackageList(std::string_view utf8);

  // The first package named so, ignoring case; false for a missing list.
  static bool HasPackage(const std::optional<PackageList>& packages, std::u16string_view name,
                         std::shared_ptr<const PackageModel>& package);

  // The rules of autoload, then of autoload-dev, in document order.
  std::vector<PsrRule> EnumeratePsrAutoloadRules() const;
  // The rules of one autoload section.
  static void EnumeratePsrAutoloadRules(const Platform::JsonValue& section, std::vector<PsrRule>& rules);
};

}  // namespace Quillon::PHP::Composer
