// Composer's files are read in two steps: the lenient reader turns the text
// (comments, trailing commas) into plain JSON, which is parsed once into a
// document the model maps from. The autoload sections stay parts of that
// document, so nothing is copied for them.
#include "model/composer/ComposerJsonModel.h"

#include <algorithm>

#include "platform/JsonStream.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Composer {

namespace {
using Platform::JsonValue;
using Platform::OrdinalIgnoreCase;

// Writes the events of the lenient reader back as strict JSON.
class StrictWriter final : public Platform::IJsonEventHandler {
 public:
  explicit StrictWriter(std::string& out) : writer_(out) {}
  bool Null() override { writer_.WriteNullValue(); return true; }
  bool Boolean(bool value) override { writer_.WriteBooleanValue(value); return true; }
  // Integers are written from the 64-bit value, because a double cannot hold every integer beyond
  // 2 to the power of 53.
  bool Number(bool isInteger, int64_t asInt64, double asDouble) override {
    if (isInteger) writer_.WriteNumberValue(asInt64);
    else writer_.WriteNumberValue(asDouble);
    return true;
  }
  bool String(std::string_view utf8) override { writer_.WriteStringValue(utf8); return true; }
  bool StartObject() override { writer_.WriteStartObject(); return true; }
  bool Key(std::string_view utf8) override { writer_.WritePropertyName(utf8); return true; }
  bool EndObject() override { writer_.WriteEndObject(); return true; }
  bool StartArray() override { writer_.WriteStartArray(); return true; }
  bool EndArray() override { writer_.WriteEndArray(); return true; }
  std::string Error() const override { return {}; }

 private:
  Platform::JsonWriter writer_;
};

// The callback hands over as many bytes as the reader asks for, or what is left. With 10 bytes of
// text and a buffer of 4 it returns 4, 4 and 2, then 0 as nothing remains.
JsonValue ParseLenient(std::string_view utf8) {
  std::string strict;
  strict.reserve(utf8.size());
  StrictWriter writer(strict);
  size_t offset = 0;
  Platform::ReadJsonStream(
      [&](char* buffer, size_t count) {
        size_t n = std::min(count, utf8.size() - offset);
        std::copy_n(utf8.data() + offset, n, buffer);
        offset += n;
        return n;
      },
      writer, {}, Platform::JsonSyntax::Lenient);
  return JsonValue::Parse(strict);
}

// The member of that name, its letter case ignored; the last one wins, as a
// later key overrides an earlier one.
JsonValue Member(const JsonValue& object, std::string_view name) {
  // Stays undefined when no key matches, which lets TextOr tell an absent key from a null one.
  JsonValue found;
  for (const auto& member : object.Members())
    if (OrdinalIgnoreCase::Equals(member.Name(), name)) found = member.Value();
  return found;
}

// Nothing is converted: a version written as the number 2 gives no value, not the text "2".
std::optional<std::u16string> Text(const JsonValue& value) {
  if (value.IsString()) return value.GetString();
  return std::nullopt;
}

// A text member with a default for an absent key; null and other kinds give
// no value.
std::optional<std::u16string> TextOr(const JsonValue& object, std::string_view name, std::u16string_view fallback) {
  JsonValue value = Member(object, name);
  // For "vendor-dir" with the default "vendor", an empty object gives "vendor", the text "lib"
  // gives "lib", and null gives no value.
  if (value.IsUndefined()) return std::u16string(fallback);
  return Text(value);
}

// An entry whose value is not text keeps its place with an empty string, so the package name is
// not lost. Repeated names stay as separate pairs.
std::vector<std::pair<std::u16string, std::u16string>> TextMap(const JsonValue& value) {
  std::vector<std::pair<std::u16string, std::u16string>> map;
  for (const auto& member : value.Members())
    map.emplace_back(Platform::Utf8ToUtf16(member.Name()), member.Value().IsString() ? member.Value().GetString() : std::u16string());
  return map;
}

// A null result marks an element that is not an object; ReadPackages leaves it out of the list.
std::shared_ptr<const PackageModel> ReadPackage(const JsonValue& value) {
  if (!value.IsObject()) return nullptr;
  auto package = std::make_shared<PackageModel>();
  package->Name = Text(Member(value, "name"));
  package->Version = Text(Member(value, "version"));
  package->Require = TextMap(Member(value, "require"));
  package->RequireDev = TextMap(Member(value, "require-dev"));
  package->Type = Text(Member(value, "type"));
  // An object without a text "type" still sets Dist, only with no type in it.
  if (JsonValue dist = Member(value, "dist"); dist.IsObject()) package->Dist = DistModel{Text(Member(dist, "type"))};
  package->InstallPath = Text(Member(value, "install-path"));
  package->Description = Text(Member(value, "description"));
  return package;
}

// No value means the list is missing or not an array, which stays distinct from an array that is
// empty. The returned list holds no null pointers, and HasPackage relies on that.
std::optional<PackageList> ReadPackages(const JsonValue& value) {
  if (!value.IsArray()) return std::nullopt;
  PackageList list;
  list.reserve(value.Count());
  for (const auto& element : value.Elements())
    if (auto package = ReadPackage(element)) list.push_back(std::move(package));
  return list;
}

// Strips only these six ASCII characters at both ends; a no-break space, for example, stays.
std::u16string Trim(std::u16string_view text) {
  auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// Adds a separator only where one is needed: "src" and "src/" both give "src/Acme" for the
// namespace folder "Acme", and an empty folder gives just "Acme". The folder is trimmed first, so
// a trailing blank cannot hide its slash.
std::u16string JoinPsr0(std::u16string_view folder, std::u16string_view namespaceFolder) {
  std::u16string path = Trim(folder);
  if (namespaceFolder.empty()) return path;
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += namespaceFolder;
  return path;
}

// One prefix may map to a single folder or to an array of them, and each folder becomes a rule of
// its own: "App\" with "src/" and "lib/" gives two rules with the same prefix, in that order. The
// caller's makePath decides how prefix and folder combine. Values and elements that are not text
// yield no rule.
template <class MakePath>
void ReadRules(const JsonValue& mapping, PsrRuleKind kind, MakePath makePath, std::vector<PsrRule>& rules) {
  for (const auto& entry : mapping.Members()) {
    std::u16string prefix = Platform::Utf8ToUtf16(entry.Name());
    const JsonValue& value = entry.Value();
    if (value.IsString()) {
      rules.push_back({prefix, makePath(prefix, value.GetString()), kind});
    } else if (value.IsArray()) {
      for (const auto& element : value.Elements())
        if (element.IsString()) rules.push_back({prefix, makePath(prefix, element.GetString()), kind});
    }
  }
}
}  // namespace

std::shared_ptr<ComposerJsonModel> ComposerJsonModel::Parse(std::string_view utf8) {
  JsonValue root = ParseLenient(utf8);
  // Tested before the object check, which would otherwise throw for it.
  if (root.IsNull()) return nullptr;
  if (!root.IsObject()) throw Platform::JsonException(std::string("A Composer file holds an object, not ") + ToString(root.Kind()) + ".");
  auto model = std::make_shared<ComposerJsonModel>();
  model->ContentHash = Text(Member(root, "content-hash"));
  model->Packages = ReadPackages(Member(root, "packages"));
  model->PackagesDev = ReadPackages(Member(root, "packages-dev"));
  // Config is set only for an object. An empty one yields "vendor" and "vendor/bin", while a
  // missing one leaves the member without a value, so a reader of the model must supply the
  // defaults itself.
  if (JsonValue config = Member(root, "config"); config.IsObject())
    model->Config = ConfigModel{TextOr(config, "vendor-dir", u"vendor"), TextOr(config, "bin-dir", u"vendor/bin")};
  if (JsonValue extra = Member(root, "extra"); extra.IsObject()) {
    ExtraModel model2;
    // The bin plugin keeps its settings under its vendor's name and "-bin".
    if (JsonValue plugin = Member(extra, "bamarni-bin"); plugin.IsObject())
      model2.BinPlugin = BinPluginModel{TextOr(plugin, "target-directory", u"vendor-bin")};
    // Set for every "extra" object, with or without the plugin's settings; only BinPlugin tells
    // whether those were there.
    model->Extra = std::move(model2);
  }
  // Stored without a check of their kind; the rule enumeration tests that when it reads them.
  model->Autoload = Member(root, "autoload");
  model->AutoloadDev = Member(root, "autoload-dev");
  return model;
}

PackageList ComposerJsonModel::ParsePackageList(std::string_view utf8) {
  JsonValue root = ParseLenient(utf8);
  if (!root.IsArray()) throw Platform::JsonException(std::string("A package list is an array, not ") + ToString(root.Kind()) + ".");
  // ReadPackages gives no value only for something that is not an array, and that has been ruled
  // out above.
  return *ReadPackages(root);
}

bool ComposerJsonModel::HasPackage(const std::optional<PackageList>& packages, std::u16string_view name,
                                   std::shared_ptr<const PackageModel>& package) {
  package = nullptr;
  if (!packages) return false;
  // Packages without a name are passed over and can never match.
  for (const auto& candidate : *packages)
    if (candidate->Name && OrdinalIgnoreCase::Equals(*candidate->Name, name)) {
      package = candidate;
      return true;
    }
  return false;
}

// Both calls append to the same vector, so equal rules from the two sections both remain.
std::vector<PsrRule> ComposerJsonModel::EnumeratePsrAutoloadRules() const {
  std::vector<PsrRule> rules;
  EnumeratePsrAutoloadRules(Autoload, rules);
  EnumeratePsrAutoloadRules(AutoloadDev, rules);
  return rules;
}

void ComposerJsonModel::EnumeratePsrAutoloadRules(const JsonValue& section, std::vector<PsrRule>& rules) {
  // An absent section is undefined and ends here, adding nothing and leaving earlier rules in
  // place.
  if (!section.IsObject()) return;
  for (const auto& property : section.Members()) {
    if (!property.Value().IsObject()) continue;
    // Rule kinds are Composer's own keys and match exactly.
    if (property.Name() == "psr-4") {
      // The prefix plays no part in a PSR-4 folder: "App\" with " src/ " gives "src/".
      ReadRules(property.Value(), PsrRuleKind::Psr4, [](const std::u16string&, const std::u16string& folder) { return Trim(folder); }, rules);
    } else if (property.Name() == "psr-0") {
      ReadRules(
          property.Value(), PsrRuleKind::Psr0,
          [](const std::u16string& prefix, const std::u16string& folder) {
            // The part after the last '\' is a class-name prefix, not a folder.
            size_t last = prefix.rfind(u'\\');
            // "Acme\Log\Writer" has its last backslash at index 8 and gives "Acme\Log", as does
            // "Acme\Log\". "Acme_" has none and "\Acme" has it at 0, so both give an empty part
            // and the folder is used alone. Backslashes inside the part are kept: with "src" the
            // path is "src/Acme\Log".
            std::u16string_view namespaceFolder = last == std::u16string::npos || last == 0 ? std::u16string_view() : std::u16string_view(prefix).substr(0, last);
            return JoinPsr0(folder, namespaceFolder);
          },
          rules);
    }
  }
}

}  // namespace Quillon::PHP::Composer
