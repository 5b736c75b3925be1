#pragma once
// The "initialize" handshake: what the client says about itself and its
// workspace, and the capabilities the server announces. Client capability
// groups stay raw JSON that the server queries by path; the server's are
// modelled in full. Members of optional or record types are left out when
// unset; plain booleans, numbers and characters are always written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/JsonHelper.h"
#include "frame/MessageRecords.h"

namespace Quillon::LanguageServer::Protocol {

struct ClientCapabilities {
  // Each undefined when the client left the group out.
  Platform::JsonValue Workspace;
  Platform::JsonValue TextDocument;
  Platform::JsonValue Window;
  Platform::JsonValue General;
};

struct WorkspaceFolder {
  OptString uri;
  OptString name;
};

struct InitializeParams {
  std::optional<int32_t> ProcessId;
  OptString RootPath;
  OptString RootUri;
  Platform::JsonValue InitializationOptions;
  std::shared_ptr<ClientCapabilities> Capabilities;
  OptString Trace;
  std::optional<std::vector<WorkspaceFolder>> WorkspaceFolders;
};

enum class TextDocumentSyncKind : int32_t { None = 0, Full = 1, Incremental = 2 };

struct TextDocumentSyncOptions {
  bool OpenClose = true;
  TextDocumentSyncKind Change = TextDocumentSyncKind::Incremental;
};

struct CompletionItemOptions {
  bool LabelDetailsSupport = false;
};

struct CompletionOptions {
  std::optional<std::vector<char16_t>> TriggerCharacters;
  std::optional<CompletionItemOptions> CompletionItem;
  bool ResolveProvider = false;
};

struct SignatureHelpOptions {
  std::optional<std::vector<char16_t>> TriggerCharacters;
};

struct DocumentLinkOptions {
  std::optional<bool> ResolveProvider;
};

struct DocumentOnTypeFormattingOptions {
  char16_t FirstTriggerCharacter = 0;
  std::optional<std::vector<char16_t>> MoreTriggerCharacter;
};

struct InlayHintOptions {
  bool ResolveProvider = true;
};

struct SemanticTokensLegend {
  std::optional<std::vector<std::u16string>> TokenTypes;
  std::optional<std::vector<std::u16string>> TokenModifiers;
};

struct SemanticTokensOptions {
  std::optional<SemanticTokensLegend> Legend;
  bool Range = false;
  bool Full = false;
};

struct ServerCapabilities {
  struct CodeActionOptions {
    std::optional<std::vector<std::u16string>> codeActionKinds;
    bool resolveProvider = false;
  };
  struct CodeLensOptions {
    std::optional<bool> resolveProvider;
  };
  struct RenameOptions {
    bool PrepareProvider = false;
  };
  struct ExecuteCommandOptions {
    std::optional<std::vector<std::u16string>> commands;
  };
  struct Workspace {
    struct WorkspaceFolders {
      bool supported = true;
      AnyValue changeNotifications = AnyValue(true);
    };
    std::optional<WorkspaceFolders> workspaceFolders = WorkspaceFolders();
  };

  // Not a protocol member: a flag of this server's own.
  bool SelfProfiler = false;
  std::optional<TextDocumentSyncOptions> TextDocumentSync;
  std::optional<bool> HoverProvider;
  std::optional<Protocol::CompletionOptions> CompletionProvider;
  std::optional<bool> ImplementationProvider;
  std::optional<bool> ReferencesProvider;
  std::optional<bool> DefinitionProvider;
  bool TypeDefinitionProvider = false;
  std::optional<bool> DocumentSymbolProvider;
  std::optional<bool> WorkspaceSymbolProvider;
  std::optional<CodeActionOptions> codeActionProvider;
  std::optional<CodeLensOptions> codeLensProvider;
  std::optional<RenameOptions> RenameProvider;
  std::optional<bool> ColorProvider;
  std::optional<DocumentLinkOptions> DocumentLinkProvider;
  std::optional<bool> DocumentHighlightProvider;
  std::optional<bool> DocumentFormattingProvider;
  std::optional<bool> DocumentRangeFormattingProvider;
  std::optional<DocumentOnTypeFormattingOptions> DocumentOnTypeFormattingProvider;
  std::optional<SignatureHelpOptions> SignatureHelpProvider;
  bool SelectionRangeProvider = false;
  std::optional<InlayHintOptions> InlayHintProvider;
  bool LinkedEditingRangeProvider = false;
  std::optional<SemanticTokensOptions> SemanticTokensProvider;
  bool TypeHierarchyProvider = false;
  bool foldingRangeProvider = false;
  std::optional<ExecuteCommandOptions> ExecuteCommandProvider;
  std::optional<Workspace> workspace = Workspace();
};

struct InitializeResult {
  std::shared_ptr<ServerCapabilities> Capabilities;
};

void FromJson(const JsonValue& json, ClientCapabilities& out);
void ToJson(JsonWriter& w, const ClientCapabilities& value);
void FromJson(const JsonValue& json, WorkspaceFolder& out);
void ToJson(JsonWriter& w, const WorkspaceFolder& value);
void FromJson(const JsonValue& json, InitializeParams& out);
void ToJson(JsonWriter& w, const InitializeParams& value);
void FromJson(const JsonValue& json, TextDocumentSyncOptions& out);
void ToJson(JsonWriter& w, const TextDocumentSyncOptions& value);
void FromJson(const JsonValue& json, CompletionItemOptions& out);
void ToJson(JsonWriter& w, const CompletionItemOptions& value);
void FromJson(const JsonValue& json, CompletionOptions& out);
void ToJson(JsonWriter& w, const CompletionOptions& value);
void FromJson(const JsonValue& json, SignatureHelpOptions& out);
void ToJson(JsonWriter& w, const SignatureHelpOptions& value);
void FromJson(const JsonValue& json, DocumentLinkOptions& out);
void ToJson(JsonWriter& w, const DocumentLinkOptions& value);
void FromJson(const JsonValue& json, DocumentOnTypeFormattingOptions& out);
void ToJson(JsonWriter& w, const DocumentOnTypeFormattingOptions& value);
void FromJson(const JsonValue& json, InlayHintOptions& out);
void ToJson(JsonWriter& w, const InlayHintOptions& value);
void FromJson(const JsonValue& json, SemanticTokensLegend& out);
void ToJson(JsonWriter& w, const SemanticTokensLegend& value);
void FromJson(const JsonValue& json, SemanticTokensOptions& out);
void ToJson(JsonWriter& w, const SemanticTokensOptions& value);
void FromJson(const JsonValue& json, ServerCapabilities::CodeActionOptions& out);
void ToJson(JsonWriter& w, const ServerCapabilities::CodeActionOptions& value);
void FromJson(const JsonValue& json, ServerCapabilities::CodeLensOptions& out);
void ToJson(JsonWriter& w, const ServerCapabilities::CodeLensOptions& value);
void FromJson(const JsonValue& json, ServerCapabilities::RenameOptions& out);
void ToJson(JsonWriter& w, const ServerCapabilities::RenameOptions& value);
void FromJson(const JsonValue& json, ServerCapabilities::ExecuteCommandOptions& out);
void ToJson(JsonWriter& w, const ServerCapabilities::ExecuteCommandOptions& value);
void FromJson(const JsonValue& json, ServerCapabilities::Workspace::WorkspaceFolders& out);
void ToJson(JsonWriter& w, const ServerCapabilities::Workspace::WorkspaceFolders& value);
void FromJson(const JsonValue& json, ServerCapabilities::Workspace& out);
void ToJson(JsonWriter& w, const ServerCapabilities::Workspace& value);
void FromJson(const JsonValue& json, ServerCapabilities& out);
void ToJson(JsonWriter& w, const ServerCapabilities& value);
void FromJson(const JsonValue& json, InitializeResult& out);
void ToJson(JsonWriter& w, const InitializeResult& value);

}  // namespace Quillon::LanguageServer::Protocol
