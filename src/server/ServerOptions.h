#pragma once
// The settings object of the PHP server: made from the command line by the
// process entry, then written by client settings (on the request loop) and
// read by the features from any thread. Every member is an atomic word or an
// immutable snapshot replaced whole, so a reader sees the old value or the
// new one, never a torn one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/formatter/settings/FormatSettings.h"
#include "frame/ProtocolLog.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/StringTables.h"
#include "server/CommandLine.h"

namespace Quillon::PHP::LanguageServer {

enum class ClientIDE { Unknown = 0, VSCode = 1, Zed = 2 };

// How far "find references" looks: Any also counts members reached through
// an unknown or loosely typed receiver.
enum class ReferencesScope { Any = 0, Strict = 1, Default = 0 };

// One line naming the program and its version ("version" switch).
std::string ProgramIdentity();

class ServerOptions {
 public:
  using FormatSettings = Formatter::FormatSettings;

  // The completion usage of a name inside a PHPDoc comment.
  static constexpr std::int32_t kPhpDocUsage = 0x800000;
  static constexpr const char* kDefaultGetterSnippet = "return {PROPERTY};";
  static constexpr const char* kDefaultSetterSnippet = "{PROPERTY} = ${NAME};\nreturn {THIS};";

  // The UI culture at construction is both the start-up and the current one.
  ServerOptions();
  ServerOptions(const ServerOptions&) = delete;
  ServerOptions& operator=(const ServerOptions&) = delete;

  // A new options object with its defaults, after the switches of the
  // command line (arguments without the program name). "help" and "version"
  // print to `out` and raise ProgramExitRequested(0); bad values raise
  // argument errors; an unusable protocol-log path raises std::system_error.
  static std::shared_ptr<ServerOptions> ParseFromArguments(std::span<const std::string> arguments,
                                                           std::ostream& out = std::cout);

  // Registers the server's switches on a parser that fills a ServerOptions.
  static void AddCommandLineParameters(Parser<ServerOptions>& parser, std::ostream& out);

  // The auto-import mode a setting text names: "default"/"undefined" 0,
  // "fqn" 2, "0"/"no"/"none"/"false"/"disable" 3, "hide" 4,
  // "import-grouped"/"auto-import-grouped" 5, anything else 1.
  static std::int32_t ResolveAutoImport(std::string_view text);
  // The auto-import mode for a completion usage: the PHPDoc mode inside doc
  // comments (when it is not 0), else the general one.
  std::int32_t ResolveAutoImport(std::int32_t usage) const;
  // The flags of the use-sorting refactoring: 0x11, 0x4 for case-sensitive
  // sorting, 0x20 for grouped imports (auto-import mode 5).
  std::int32_t SortUsesFlags() const;
  // The culture a "tarnwick.language" text names: the start-up culture for
  // none, "" and "en", and for a name the platform does not know.
  const Platform::CultureInfo& ResolveCulture(std::optional<std::string_view> text) const;

  // Set before the server exists (start-up thread only).
  const ::Quillon::LanguageServer::JsonRpc::LspLogger& ProtocolLogger() const { return protocolLogger_; }
  void SetProtocolLogger(::Quillon::LanguageServer::JsonRpc::LspLogger logger) { protocolLogger_ = std::move(logger); }
  // The process id as decimal text; filled in by the process entry.
  const std::string& ProcessIdText() const { return processIdText_; }
  void SetProcessIdText(std::string text) { processIdText_ = std::move(text); }

  // Snapshots: each update copies the current settings, changes the copy and
  // publishes it.
  std::shared_ptr<const FormatSettings> EditorFormatSettings() const { return editorFormat_.load(); }
  void UpdateEditorFormatSettings(const std::function<void(FormatSettings&)>& change) { Update(editorFormat_, change); }
  std::shared_ptr<const FormatSettings> RuleFormatSettings() const { return ruleFormat_.load(); }
  void UpdateRuleFormatSettings(const std::function<void(FormatSettings&)>& change) { Update(ruleFormat_, change); }

  // Null for a setting that gave no text.
  std::shared_ptr<const std::string> GetterSnippet() const { return getterSnippet_.load(); }
  void SetGetterSnippet(std::optional<std::string> text) { getterSnippet_.store(Text(std::move(text))); }
  std::shared_ptr<const std::string> SetterSnippet() const { return setterSnippet_.load(); }
  void SetSetterSnippet(std::optional<std::string> text) { setterSnippet_.store(Text(std::move(text))); }

  const Platform::CultureInfo& StartupUICulture() const { return *startupCulture_; }
  const Platform::CultureInfo& UICulture() const { return *uiCulture_.load(); }
  void SetUICulture(const Platform::CultureInfo& culture) { uiCulture_.store(&culture); }

  std::int32_t CodeStyle() const { return codeStyle_.load(); }
  void SetCodeStyle(std::int32_t value) { codeStyle_.store(value); }
  std::int32_t AutoImport() const { return autoImport_.load(); }
  void SetAutoImport(std::int32_t value) { autoImport_.store(value); }
  std::int32_t AutoImportDocBlock() const { return autoImportDocBlock_.load(); }
  void SetAutoImportDocBlock(std::int32_t value) { autoImportDocBlock_.store(value); }
  std::int32_t InlayHintFlags() const { return inlayHintFlags_.load(); }
  void SetInlayHintFlags(std::int32_t value) { inlayHintFlags_.store(value); }
  std::int32_t NamingConvention() const { return namingConvention_.load(); }
  void SetNamingConvention(std::int32_t value) { namingConvention_.store(value); }
  ReferencesScope GetReferencesScope() const { return referencesScope_.load(); }
  void SetReferencesScope(ReferencesScope value) { referencesScope_.store(value); }
  std::int32_t CompletionFlags() const { return completionFlags_.load(); }
  void SetCompletionFlags(std::int32_t value) { completionFlags_.store(value); }
  std::int32_t PhpDocColorMode() const { return phpDocColorMode_.load(); }
  void SetPhpDocColorMode(std::int32_t value) { phpDocColorMode_.store(value); }
  // Files published per project by one heartbeat.
  std::int32_t DiagnosticsBatchSize() const { return diagnosticsBatchSize_; }

  ClientIDE ClientKind() const { return clientKind_.load(); }
  void SetClientKind(ClientIDE kind) { clientKind_.store(kind); }
  bool ComposerNodes() const { return composerNodes_.load(); }
  void SetComposerNodes(bool value) { composerNodes_.store(value); }

  bool HoverParameters() const { return hoverParameters_.load(); }
  void SetHoverParameters(bool value) { hoverParameters_.store(value); }
  bool HoverParametersFullName() const { return hoverParametersFullName_.load(); }
  void SetHoverParametersFullName(bool value) { hoverParametersFullName_.store(value); }
  bool HoverFullName() const { return hoverFullName_.load(); }
  void SetHoverFullName(bool value) { hoverFullName_.store(value); }
  bool HoverContainingClass() const { return hoverContainingClass_.load(); }
  void SetHoverContainingClass(bool value) { hoverContainingClass_.store(value); }
  bool HoverDocumentation() const { return hoverDocumentation_.load(); }
  void SetHoverDocumentation(bool value) { hoverDocumentation_.store(value); }
  bool OutlineShowNamespaces() const { return outlineShowNamespaces_.load(); }
  void SetOutlineShowNamespaces(bool value) { outlineShowNamespaces_.store(value); }
  bool InsertInlayHintOnDoubleClick() const { return insertInlayHintOnDoubleClick_.load(); }
  void SetInsertInlayHintOnDoubleClick(bool value) { insertInlayHintOnDoubleClick_.store(value); }
  bool StarredSuggestions() const { return starredSuggestions_.load(); }
  void SetStarredSuggestions(bool value) { starredSuggestions_.store(value); }
  bool SortUsesCaseSensitive() const { return sortUsesCaseSensitive_.load(); }
  void SetSortUsesCaseSensitive(bool value) { sortUsesCaseSensitive_.store(value); }
  bool CodeActionsEnabled() const { return codeActionsEnabled_.load(); }
  void SetCodeActionsEnabled(bool value) { codeActionsEnabled_.store(value); }

  // Degree of parallelism of the read-file, parse and analysis queues; none
  // = the queues' own defaults. Set on the start-up thread only.
  std::optional<int> Parallelism() const { return parallelism_; }
  void SetParallelism(std::optional<int> value) { parallelism_ = value; }

  // ---- client settings kept for the subsystems that apply them ----
  // The heartbeat's period in milliseconds ("tarnwick.heartBeatInterval").
  std::int32_t HeartBeatInterval() const { return heartBeatInterval_.load(); }
  void SetHeartBeatInterval(std::int32_t value) { heartBeatInterval_.store(value); }
  // The language of the built-in library's texts: two letters, or null.
  std::shared_ptr<const std::u16string> LanguageId() const { return languageId_.load(); }
  void SetLanguageId(std::optional<std::u16string> id) {
    languageId_.store(id ? std::make_shared<const std::u16string>(std::move(*id)) : nullptr);
  }
  // The stub names the built-in library loads ("php.stubs").
  std::shared_ptr<const std::vector<std::u16string>> Stubs() const { return stubs_.load(); }
  void SetStubs(std::vector<std::u16string> names) {
    stubs_.store(std::make_shared<const std::vector<std::u16string>>(std::move(names)));
  }
  // The stub names' cache folder ("php.cache.location"); null for the default.
  std::shared_ptr<const std::u16string> CacheLocation() const { return cacheLocation_.load(); }
  void SetCacheLocation(std::optional<std::u16string> path) {
    cacheLocation_.store(path ? std::make_shared<const std::u16string>(std::move(*path)) : nullptr);
  }
  bool OnlineCache() const { return onlineCache_.load(); }
  void SetOnlineCache(bool value) { onlineCache_.store(value); }
  bool CodeLensEnabled() const { return codeLensEnabled_.load(); }
  void SetCodeLensEnabled(bool value) { codeLensEnabled_.store(value); }
  bool LinkedEditingVariables() const { return linkedEditingVariables_.load(); }
  void SetLinkedEditingVariables(bool value) { linkedEditingVariables_.store(value); }
  // The code-style text ("php.format.codeStyle"), resolved by the formatter.
  std::shared_ptr<const std::u16string> CodeStyleName() const { return codeStyleName_.load(); }
  void SetCodeStyleName(std::optional<std::u16string> text) {
    codeStyleName_.store(text ? std::make_shared<const std::u16string>(std::move(*text)) : nullptr);
  }
  // The PHPDoc snippet settings as the client sent them (JSON text), by
  // kind: package, class, property, function, variable, getter/setter.
  static constexpr int kDocSnippetKinds = 6;
  std::shared_ptr<const std::string> DocSnippet(int kind) const { return docSnippets_[kind].load(); }
  void SetDocSnippet(int kind, std::string json) { docSnippets_[kind].store(std::make_shared<const std::string>(std::move(json))); }
  // Paths the search features leave out ("search.exclude").
  std::shared_ptr<const std::vector<std::u16string>> SearchExcludes() const { return searchExcludes_.load(); }
  void SetSearchExcludes(std::vector<std::u16string> patterns) {
    searchExcludes_.store(std::make_shared<const std::vector<std::u16string>>(std::move(patterns)));
  }

  // The "debug" switch: the server also answers requests that inspect its state.
  bool Debug() const { return debug_; }
  void SetDebug(bool value) { debug_ = value; }

 private:
  static std::shared_ptr<const std::string> Text(std::optional<std::string> text) {
    return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
  }
  static void Update(Platform::AtomicSharedPtr<const FormatSettings>& slot,
                     const std::function<void(FormatSettings&)>& change);

  ::Quillon::LanguageServer::JsonRpc::LspLogger protocolLogger_;
  std::string processIdText_;
  Platform::AtomicSharedPtr<const FormatSettings> editorFormat_{std::make_shared<const FormatSettings>()};
  Platform::AtomicSharedPtr<const FormatSettings> ruleFormat_{std::make_shared<const FormatSettings>()};
  Platform::AtomicSharedPtr<const std::string> getterSnippet_{std::make_shared<const std::string>(kDefaultGetterSnippet)};
  Platform::AtomicSharedPtr<const std::string> setterSnippet_{std::make_shared<const std::string>(kDefaultSetterSnippet)};
  const Platform::CultureInfo* startupCulture_;
  std::atomic<const Platform::CultureInfo*> uiCulture_;
  std::atomic<std::int32_t> codeStyle_{static_cast<std::int32_t>(Formatter::CodeStyle::Default)};
  std::atomic<std::int32_t> autoImport_{1};
  std::atomic<std::int32_t> autoImportDocBlock_{2};
  std::atomic<std::int32_t> inlayHintFlags_{0x21DF};
  std::atomic<std::int32_t> namingConvention_{0};
  std::atomic<ReferencesScope> referencesScope_{ReferencesScope::Any};
  std::atomic<std::int32_t> completionFlags_{0x1F1};
  std::atomic<std::int32_t> phpDocColorMode_{0};
  const std::int32_t diagnosticsBatchSize_ = 512;
  std::atomic<ClientIDE> clientKind_{ClientIDE::Unknown};
  std::atomic<bool> composerNodes_{true};
  std::atomic<bool> hoverParameters_{true};
  std::atomic<bool> hoverParametersFullName_{false};
  std::atomic<bool> hoverFullName_{false};
  std::atomic<bool> hoverContainingClass_{true};
  std::atomic<bool> hoverDocumentation_{true};
  std::atomic<bool> outlineShowNamespaces_{true};
  std::atomic<bool> insertInlayHintOnDoubleClick_{true};
  std::atomic<bool> starredSuggestions_{true};
  std::atomic<bool> sortUsesCaseSensitive_{false};
  std::atomic<bool> codeActionsEnabled_{true};
  std::atomic<std::int32_t> heartBeatInterval_{1000};
  Platform::AtomicSharedPtr<const std::u16string> languageId_;
  Platform::AtomicSharedPtr<const std::vector<std::u16string>> stubs_;
  Platform::AtomicSharedPtr<const std::u16string> cacheLocation_;
  std::atomic<bool> onlineCache_{true};
  std::atomic<bool> codeLensEnabled_{true};
  std::atomic<bool> linkedEditingVariables_{false};
  Platform::AtomicSharedPtr<const std::u16string> codeStyleName_;
  Platform::AtomicSharedPtr<const std::string> docSnippets_[kDocSnippetKinds];
  Platform::AtomicSharedPtr<const std::vector<std::u16string>> searchExcludes_;
  std::optional<int> parallelism_;
  bool debug_ = false;
};

}  // namespace Quillon::PHP::LanguageServer
