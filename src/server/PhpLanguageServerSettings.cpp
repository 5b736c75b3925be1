// The client's settings: one descriptor per key, in a fixed order. Values
// whose subsystem is not part of the server yet are kept in the options,
// where that subsystem reads them.
#include <set>

#include "model/composer/ComposerReferencesSetup.h"
#include "model/library/LibraryNodesProvider.h"
#include "features/formatter/settings/FormatSettingsExtension.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/ClientMessages.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpManualCollection.h"
#include "server/ServerSettings.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
using Frame::OptionDescriptor;
using Platform::JsonValue;
using OptText = std::optional<std::u16string>;

namespace {

// The caller owns the storage and has to keep it unchanged for as long as the view is used;
// returning a view of a local string would leave it dangling. A missing text gives no view, which
// differs from a view of an empty string.
std::optional<std::string_view> Utf8View(const OptText& text, std::string& storage) {
  if (!text) return std::nullopt;
  storage = Platform::Utf16ToUtf8(*text);
  return std::string_view(storage);
}

}  // namespace

namespace {

// One row per formatter setting: "php.format.rules." and the setting's name
// with a lower-case first letter, stored in the rules store (no value clears
// the rule).
void AddFormatRuleRows(ServerOptions& o, std::vector<OptionDescriptor>& rows) {
  for (const auto& metadata : Formatter::FormatSettingsProvider::AllMetadata()) {
    const std::string& name = metadata.Definition().Name();
    std::string key = "php.format.rules." + name;
    // The prefix "php.format.rules." is 17 characters long, so index 17 is the first letter of the
    // setting's name. A setting named "SpaceAfterComma", for instance, would get the key
    // "php.format.rules.spaceAfterComma".
    key[17] = Platform::AsciiToLower(key[17]);
    const Formatter::SettingType type = metadata.Definition().Type();
    // The name is captured by copy, so the descriptor owns the string it needs when the client's
    // value arrives. It keeps its original capital letter, since the rules store is addressed by
    // the setting's own name and not by the client's key.
    auto store = [&o, name](std::optional<Formatter::FormatSettingValue> value) {
      o.UpdateRuleFormatSettings([&](Formatter::FormatSettings& settings) { settings.SetSettingValue(name, value); });
    };
    // The setting's type picks the descriptor. All of them pass a missing value on as nullopt, so
    // removing a key in the client removes the rule instead of storing false or 0.
    switch (type) {
      case Formatter::SettingType::Bool:
        rows.push_back(OptionDescriptor::CreateOptionalBool(key, [store](std::optional<bool> value) {
          store(value ? std::optional<Formatter::FormatSettingValue>(*value) : std::nullopt);
        }));
        break;
      case Formatter::SettingType::Int:
      case Formatter::SettingType::NullableInt:
        rows.push_back(OptionDescriptor::CreateOptionalInt(key, [store](std::optional<std::int32_t> value) {
          store(value ? std::optional<Formatter::FormatSettingValue>(*value) : std::nullopt);
        }));
        break;
      // Text settings get no row, so the client cannot set them through these keys.
      case Formatter::SettingType::Text: break;
      default:
        // The remaining types are treated as enumerations: the client sends a name, and
        // ParseEnumOption turns it into a value of that type.
        rows.push_back(OptionDescriptor::CreateString(key, [store, type](const std::optional<std::u16string>& text) {
          store(text ? Formatter::FormatSettingsExtension::ParseEnumOption(type, *text) : std::nullopt);
        }));
        break;
    }
  }
}

}  // namespace

// The setters outlive this call. They refer to the options object behind options_ and to the
// server, so both must stay in place while the descriptors are in use. Helpers such as
// completionBit and setInlay are locals of this function and are therefore captured by copy.
std::vector<OptionDescriptor> PhpLanguageServer::GetOptions() {
  ServerOptions& o = *options_;
  std::vector<OptionDescriptor> rows;
  auto flag = [&](std::string name, bool fallback, std::function<void(bool)> set) {
    rows.push_back(OptionDescriptor::Create(std::move(name), std::move(set), fallback));
  };
  auto text = [&](std::string name, std::function<void(const OptText&)> set) {
    rows.push_back(OptionDescriptor::CreateString(std::move(name), std::move(set)));
  };
  // Raw rows receive the JSON value as it is, so each of these setters has to deal with undefined,
  // null and unexpected kinds itself.
  auto json = [&](std::string name, std::function<void(const JsonValue&)> set) {
    rows.push_back(OptionDescriptor::CreateRaw(std::move(name), std::move(set)));
  };
  // Several settings share one integer of completion flags. Each changes only its own bit: with
  // flags 0x130, switching 0x20 off gives 0x110 and leaves the others alone.
  auto completionBit = [&o](std::int32_t bit, bool on) {
    o.SetCompletionFlags(on ? (o.CompletionFlags() | bit) : (o.CompletionFlags() & ~bit));
  };
  // Refreshes the client's hints only when the flags really changed.
  auto setInlay = [this, &o](std::int32_t flags) {
    if (flags == o.InlayHintFlags()) return;
    o.SetInlayHintFlags(flags);
    MessageWriterExtensions::SendInlayHintRefresh(*this);
  };
  // Builds the setter for one hint flag. The flags are read when the setter runs, not when it is
  // built, so settings applied one after another add up: 0x4 on and then 0x8 on gives 0xC.
  auto inlayBit = [&o, setInlay](std::int32_t bit) {
    return [&o, setInlay, bit](bool on) { setInlay(on ? (o.InlayHintFlags() | bit) : (o.InlayHintFlags() & ~bit)); };
  };

  json("files.associations", [this](const JsonValue& value) {
    if (value.IsUndefined() || value.IsNull()) return;
    // A wrong kind for the whole setting is only logged and changes nothing, whereas a member that
    // is not a string throws below.
    if (!value.IsObject()) {
      std::string kind = Platform::ToString(value.Kind());
      for (auto& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      project_->LogText(true, Platform::Utf8ToUtf16("The setting 'files.associations' has an unexpected type '" + kind +
                                                    "'. Expecting JSON object."));
      return;
    }
    for (const auto& member : value.Members()) {
      if (!member.Value().IsString())
        throw Platform::InvalidOperationException("The value of a file association must be a string.");
      // Associations with other languages are ignored. The member's name is the file pattern, so
      // {"*.inc": "php"} adds the filter "*.inc".
      if (member.Value().StringEquals("php")) project_->AddFileFilter(Platform::Utf8ToUtf16(member.Name()));
    }
  });
  json("files.exclude", [this](const JsonValue& value) {
    // The list is the task's own copy: the settings message is gone by the
    // time the exclusions are applied.
    std::vector<std::u16string> patterns;
    // Only a literal true excludes. A pattern set to false, or to an object with a condition, is
    // left out of the list.
    for (const auto& member : value.Members())
      if (member.Value().Kind() == Platform::JsonValueKind::True) patterns.push_back(Platform::Utf8ToUtf16(member.Name()));
    project_->SetExclude(std::move(patterns));
  });
  json("search.exclude", [this, &o](const JsonValue& value) {
    std::vector<std::u16string> patterns;
    for (const auto& member : value.Members())
      if (member.Value().Kind() == Platform::JsonValueKind::True) patterns.push_back(Platform::Utf8ToUtf16(member.Name()));
    // The whole list is replaced, so a pattern that is gone from the settings stops excluding.
    o.SetSearchExcludes(std::move(patterns));
    MessageWriterExtensions::SendCodeLensRefresh(*this);
  });
  flag("outline.showNamespaces", true, [&o](bool v) { o.SetOutlineShowNamespaces(v); });
  flag("php.codeActions.enabled", true, [&o](bool v) { o.SetCodeActionsEnabled(v); });
  text("tarnwick.language", [&o](const OptText& value) {
    // The language id is the first two characters, so "en-US" gives "en"; anything shorter than
    // two gives no language. The culture below is resolved from the full value and keeps the
    // region.
    const OptText language = value && value->size() >= 2 ? OptText(value->substr(0, 2)) : std::nullopt;
    o.SetLanguageId(language);
    Nodes::Builtin::LibraryNodesProvider::Instance().SetCurrentLanguageId(language);
    // Backs the view passed to ResolveCulture, so it has to be declared outside that call.
    std::string storage;
    const Platform::CultureInfo& culture = o.ResolveCulture(Utf8View(value, storage));
    o.SetUICulture(culture);
    Platform::CultureInfo::SetCurrentUICulture(culture);
    // The books read so far carry the texts of the old language.
    auto& manual = PhpManualCollection::Instance();
    // The selection stays the same here, so the second argument is true, unlike in the "php.stubs"
    // row. With no books selected there is nothing to renew.
    if (auto books = manual.CurrentStubs(); !books.empty()) manual.SetStubs(books, true);
  });
  rows.push_back(OptionDescriptor::CreateOptionalInt("tarnwick.heartBeatInterval", [this, &o](std::optional<std::int32_t> value) {
    // 0 or below ("keep") keeps the current period: the beat must neither
    // spin nor stop.
    const std::int32_t interval = value.value_or(1000);
    if (interval <= 0) return;
    // A missing value arrives here as 1000 ms. The interval is stored even when no heartbeat
    // exists yet; a running one is changed at once.
    o.SetHeartBeatInterval(interval);
    if (heartbeat_) heartbeat_->SetInterval(std::chrono::milliseconds(interval));
  }));
  json("php.problems.exclude", [this](const JsonValue& value) {
    auto& conventions = project_->Conventions();
    // The old selectors go first, so each message replaces the earlier ones and a null or missing
    // value leaves none.
    conventions.ClearProblemsSelector();
    if (value.IsNull() || value.IsUndefined()) return;
    if (!value.IsObject()) throw Platform::InvalidOperationException("'php.problems.exclude' must be an object.");
    for (const auto& member : value.Members()) {
      auto codes = ServerSettings::ProblemCodes(member.Value());
      // No result means that the member's value does not define an exclusion, and the pattern is
      // skipped. That differs from an empty list, which is handled next.
      if (!codes) continue;
      const std::u16string pattern = Platform::Utf8ToUtf16(member.Name());
      // An empty list of codes sets the pattern without a name filter, so it is not tied to
      // particular problems.
      if (codes->empty()) {
        conventions.SetProblemsSelector(pattern);
        continue;
      }
      // The selector's function may be copied, and the shared pointer lets all copies use one set.
      // The transparent comparison std::less<> allows a lookup by string_view without building a
      // string.
      auto names = std::make_shared<const std::set<std::string, std::less<>>>(codes->begin(), codes->end());
      conventions.SetProblemsSelector(pattern, [names](std::string_view name) { return names->count(name) != 0; });
    }
  });
  text("php.problems.scope", [this](const OptText& value) { project_->SetProblemsAnalysisScope(ServerSettings::ProblemsScope(value)); });
  json("php.workspace.includePath", [this](const JsonValue& value) {
    std::u16string warning;
    auto paths = ServerSettings::IncludePaths(value, &warning);
    // A warning ends the update, so a faulty value leaves the include path as it was.
    if (!warning.empty()) {
      MessageWriter().WriteMessage(warning, MessageType::Warning);
      return;
    }
    // An empty list clears the folders of an include-path project that already exists, and does
    // nothing when there is none.
    if (paths.empty()) {
      if (auto project = TryGetIncludePathProject()) project->Clear();
      return;
    }
    auto project = IncludePathProject();
    std::vector<ClientUri> uris;
    for (const auto& path : paths) {
      project->LogText(false, u"Processing include path " + path + u" ...");
      uris.push_back(ClientUri::FromLocalPath(path));
    }
    // The complete list is handed over in one call, after every path has been turned into a URI.
    project->UpdateFolders(uris);
  });
  json("php.stubs", [&o](const JsonValue& value) {
#ifdef _WIN32
    auto names = ServerSettings::StubNames(value, true);
#else
    auto names = ServerSettings::StubNames(value, false);
#endif
    o.SetStubs(names);
    // The same selection again keeps the books already read.
    PhpManualCollection::Instance().SetStubs(names, false);
  });
  text("php.version", [this](const OptText& value) {
    std::u16string message;
    const auto version = ServerSettings::ParsePhpVersion(value, &message);
    // The message is only logged; the version that came with it is still applied below.
    if (!message.empty()) project_->LogText(true, message);
    auto current = Environment();
    // An unchanged version stops here, so sending the same settings again does not update the
    // environment.
    if (current->PhpVersion() == version) return;
    // The new environment is derived from the current one, so what other settings put there, such
    // as the short open tags, is carried along.
    UpdatePhpEnvironment(current->WithPhpVersion(version));
  });
  flag("php.linkedEditing.variables", false, [&o](bool v) { o.SetLinkedEditingVariables(v); });
  json("php.workspace.shortOpenTag", [this](const JsonValue& value) {
    UpdatePhpEnvironment(Environment()->WithShortOpenTags(ShortOpenTagExtension::ToEnum(value)));
  });
  text("php.navigation.referencesScope", [&o](const OptText& v) { o.SetReferencesScope(ServerSettings::ParseReferencesScope(v)); });
  text("php.cache.location", [this, &o](const OptText& v) {
    o.SetCacheLocation(v);
    // A location that cannot be used is reported to the user and does not stop the settings that
    // follow. The option itself has already been stored.
    try {
      PhpManualCollection::Instance().SetCacheLocation(v);
    } catch (const std::exception& error) {
      MessageWriter().WriteMessage("Unable to change cache location; " + std::string(error.what()), MessageType::Error);
    }
  });
  flag("php.cache.enableOnlineCache", true, [&o](bool v) {
    o.SetOnlineCache(v);
    // The composer setup reads its own static switch and not the options, so the value is written
    // to both places.
    Composer::ComposerReferencesSetup::Online.store(v);
  });
  flag("php.codeLens.enabled", true, [this, &o](bool v) {
    o.SetCodeLensEnabled(v);
    // During start-up the settings may arrive before the client is ready for requests, so the
    // refresh waits for initialization.
    if (IsInitialized()) MessageWriterExtensions::SendCodeLensRefresh(*this);
  });
  flag("php.completion.starredSuggestions", true, [&o](bool v) { o.SetStarredSuggestions(v); });
  text("php.completion.namingConvention", [&o](const OptText& v) { o.SetNamingConvention(ServerSettings::ParseNamingConvention(v)); });
  text("php.completion.getterSnippet", [&o](const OptText& v) {
    o.SetGetterSnippet(v ? std::optional<std::string>(Platform::Utf16ToUtf8(*v)) : std::nullopt);
  });
  text("php.completion.setterSnippet", [&o](const OptText& v) {
    o.SetSetterSnippet(v ? std::optional<std::string>(Platform::Utf16ToUtf8(*v)) : std::nullopt);
  });
  text("php.completion.parameters", [&o](const OptText& v) {
    // The current flags are merged with the new choice, which keeps the bits owned by the other
    // completion settings.
    o.SetCompletionFlags(ServerSettings::MergeCompletionParameters(o.CompletionFlags(), ServerSettings::CompletionParentheses(v)));
  });
  flag("php.completion.docblock", true, [completionBit](bool v) { completionBit(0x100, v); });
  flag("php.completion.showNamespaceLabel", true, [completionBit](bool v) { completionBit(0x10, v); });
  flag("php.completion.showParameters", false, [completionBit](bool v) { completionBit(0x20, v); });
  json("php.completion.showDeprecated", [&o](const JsonValue& value) {
    // This setting owns two bits, 0x40 and 0x80. Both are cleared before the new state is added,
    // so a state that uses one bit cannot keep the other from before.
    o.SetCompletionFlags((o.CompletionFlags() & ~0xC0) | ServerSettings::ShowDeprecated(value));
  });
  // The completion and the format key share this setter and one stored value, so whichever is
  // applied last decides. A missing value is resolved as an empty string. The doc-block pair below
  // works in the same way.
  auto autoImport = [&o](const OptText& v) {
    o.SetAutoImport(ServerOptions::ResolveAutoImport(v ? Platform::Utf16ToUtf8(*v) : std::string()));
  };
  auto autoImportDoc = [&o](const OptText& v) {
    o.SetAutoImportDocBlock(ServerOptions::ResolveAutoImport(v ? Platform::Utf16ToUtf8(*v) : std::string()));
  };
  text("php.completion.autoimport", autoImport);
  text("php.completion.autoimport-docblock", autoImportDoc);
  text("php.format.autoimport", autoImport);
  text("php.format.autoimport-docblock", autoImportDoc);
  flag("php.sortUses.caseSensitive", false, [&o](bool v) { o.SetSortUsesCaseSensitive(v); });
  flag("php.hover.parameters", true, [&o](bool v) { o.SetHoverParameters(v); });
  flag("php.hover.parametersFullName", false, [&o](bool v) { o.SetHoverParametersFullName(v); });
  flag("php.hover.fullname", false, [&o](bool v) { o.SetHoverFullName(v); });
  flag("php.hover.containingClass", true, [&o](bool v) { o.SetHoverContainingClass(v); });
  flag("php.hover.documentation", true, [&o](bool v) { o.SetHoverDocumentation(v); });
  text("php.docblock.colorMode", [&o](const OptText& v) { o.SetPhpDocColorMode(ServerSettings::PhpDocColorMode(v)); });
  // The position in this array is the kind passed to SetDocSnippet, so the order has to match the
  // order of the kinds in the options. Index 1 gives the key "php.docblock.classSnippet".
  const char* snippets[ServerOptions::kDocSnippetKinds] = {"package", "class", "property", "function", "variable", "getterSetter"};
  for (int kind = 0; kind < ServerOptions::kDocSnippetKinds; ++kind)
    json(std::string("php.docblock.") + snippets[kind] + "Snippet",
         [&o, kind](const JsonValue& value) { o.SetDocSnippet(kind, value.IsUndefined() ? "null" : value.ToJsonString()); });
  flag("php.inlayHints.insertOnDoubleClick", true, [&o](bool v) { o.SetInsertInlayHintOnDoubleClick(v); });
  // The fallbacks of the hint rows are false, so hints of these kinds appear only when the client
  // asks for them. Each row goes through setInlay, and a value that changes nothing sends no
  // refresh.
  flag("php.inlayHints.parameters.enabled", false, inlayBit(0x4));
  flag("php.inlayHints.parameters.byReference", false, inlayBit(0x8));
  flag("php.inlayHints.parameters.suppressNameMatchingValue", false, inlayBit(0x1000));
  flag("php.inlayHints.types.variable", false, inlayBit(0x20));
  flag("php.inlayHints.types.lambdaParameter", false, inlayBit(0x80));
  flag("php.inlayHints.types.suppressVariableFromLiteral", false, inlayBit(0x400));
  json("php.inlayHints.types.return", [&o, setInlay](const JsonValue& value) {
    // The return-type setting is not a plain switch, so the whole flag value is recomputed from
    // the current flags and the JSON value.
    setInlay(ServerSettings::InlayReturnFlags(o.InlayHintFlags(), value));
  });
  text("php.format.codeStyle", [&o](const OptText& v) {
    // Both forms are kept: the name as the client sent it and the number of the style it resolves
    // to.
    o.SetCodeStyleName(v);
    o.SetCodeStyle(static_cast<std::int32_t>(Formatter::FormatSettingsExtension::ResolveCodeStyle(
        v ? std::optional<std::u16string_view>(*v) : std::nullopt)));
  });
  // These editor settings go to a store separate from the "php.format.rules." rows. A missing
  // value removes the entry, which is not the same as storing false.
  rows.push_back(OptionDescriptor::CreateOptionalBool("files.insertFinalNewline", [&o](std::optional<bool> value) {
    o.UpdateEditorFormatSettings([&](Formatter::FormatSettings& settings) {
      const std::string& name = Formatter::KnownSettings::EndWithNewLine.Name();
      if (value)
        settings.SetSettingValue(name, *value);
      else
        settings.RemoveSettingValue(name);
    });
  }));
  // A missing text and one that is not accepted as a line ending both remove the entry, so an old
  // choice does not linger.
  text("files.eol", [&o](const OptText& v) {
    o.UpdateEditorFormatSettings([&](Formatter::FormatSettings& settings) {
      if (!v || !Formatter::FormatSettingExtensions::TrySetNewLineString(settings, *v))
        settings.RemoveSettingValue(Formatter::KnownSettings::NewLine.Name());
    });
  });
  // The formatter rows come last, after all fixed keys, in the order in which AllMetadata() lists
  // them.
  AddFormatRuleRows(o, rows);
  return rows;
}

}  // namespace Quillon::PHP::LanguageServer
