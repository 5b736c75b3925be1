/*
 * Defines the records exchanged when a client and this language server start up, each serving both
 * as the in-memory form and as the description of its JSON. JsonFields() ties wire names to member
 * pointers, and the FromJson and ToJson functions declared at the end follow that list in both
 * directions. Client data arrives as InitializeParams, which holds the ClientCapabilities and the
 * workspace folders. The server's answer is an InitializeResult pointing to a ServerCapabilities,
 * which in turn contains the option records. Member initializers matter twice: they are what a new
 * record announces, and what remains after reading JSON that lacks the member.
 */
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

#include "frame/JsonFields.h"
#include "frame/JsonHelper.h"
#include "frame/MessageRecords.h"

namespace Quillon::LanguageServer::Protocol {

// Picks four groups out of the client's object; ReadFields skips any other top-level member, so it
// cannot be looked up later from this record. The content of a group is not checked while reading,
// so a group of an unexpected kind is stored as it came and shows up only when it is queried.
struct ClientCapabilities {
  // Each undefined when the client left the group out.
  Platform::JsonValue Workspace;
  Platform::JsonValue TextDocument;
  Platform::JsonValue Window;
  Platform::JsonValue General;
  // The list is a function-local static: the first call builds it, with initialization guarded by
  // the language against concurrent callers, and later calls return the same object. The other
  // records follow this pattern.
  static const auto& JsonFields() {
    // The template argument has to be the record itself, because HasJsonFields compares it with
    // the type being read or written. The string is not a wire name: ReadFields gives it to
    // ExpectObject, so a JSON array passed here fails with a message ending in "could not be read
    // as ClientCapabilities."
    static const auto fields = JsonRpc::Fields<ClientCapabilities>("ClientCapabilities",
      JsonRpc::Field("workspace", &ClientCapabilities::Workspace),
      JsonRpc::Field("textDocument", &ClientCapabilities::TextDocument),
      JsonRpc::Field("window", &ClientCapabilities::Window),
      JsonRpc::Field("general", &ClientCapabilities::General));
    return fields;
  }
};

// Neither member is required when reading, as field lists have no rule for mandatory members. The
// object {} gives a folder with both members at their defaults, so users of a folder check uri
// themselves.
struct WorkspaceFolder {
  OptString uri;
  OptString name;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<WorkspaceFolder>("WorkspaceFolder",
      JsonRpc::Field("uri", &WorkspaceFolder::uri),
      JsonRpc::Field("name", &WorkspaceFolder::name));
    return fields;
  }
};

struct InitializeParams {
  // No value means the client named no parent process, which is not the same as an id of 0.
  std::optional<int32_t> ProcessId;
  // The workspace can be named by path, by URI or by the folder list below, and a client may send
  // several of them at once. They are stored side by side; choosing between them is left to the
  // code that uses the record.
  OptString RootPath;
  OptString RootUri;
  // Kept as raw JSON because the protocol leaves its shape to each server and its clients.
  Platform::JsonValue InitializationOptions;
  // Null when the client sends null or leaves the member out, so test it before use. Copying
  // InitializeParams copies only the pointer, and both copies then refer to the same capabilities
  // object.
  std::shared_ptr<ClientCapabilities> Capabilities;
  OptString Trace;
  // An empty list and no list are different states: the first has a value with zero folders, the
  // second has no value.
  std::optional<std::vector<WorkspaceFolder>> WorkspaceFolders;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InitializeParams>("InitializeParams",
      JsonRpc::Field("processId", &InitializeParams::ProcessId),
      JsonRpc::Field("rootPath", &InitializeParams::RootPath),
      JsonRpc::Field("rootUri", &InitializeParams::RootUri),
      JsonRpc::Field("initializationOptions", &InitializeParams::InitializationOptions),
      JsonRpc::Field("capabilities", &InitializeParams::Capabilities),
      JsonRpc::Field("trace", &InitializeParams::Trace),
      JsonRpc::Field("workspaceFolders", &InitializeParams::WorkspaceFolders));
    return fields;
  }
};

// The numbers are the protocol's own codes, so they must not be renumbered. Full asks the client
// for the whole text on each change, Incremental for the changed ranges only.
enum class TextDocumentSyncKind : int32_t { None = 0, Full = 1, Incremental = 2 };

// A default record already asks for open and close notifications and for incremental changes.
// Reading {} gives the same two values, since absent members keep these initializers.
struct TextDocumentSyncOptions {
  bool OpenClose = true;
  TextDocumentSyncKind Change = TextDocumentSyncKind::Incremental;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentSyncOptions>("TextDocumentSyncOptions",
      JsonRpc::Field("openClose", &TextDocumentSyncOptions::OpenClose),
      JsonRpc::Field("change", &TextDocumentSyncOptions::Change));
    return fields;
  }
};

struct CompletionItemOptions {
  bool LabelDetailsSupport = false;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionItemOptions>("CompletionItemOptions",
      JsonRpc::Field("labelDetailsSupport", &CompletionItemOptions::LabelDetailsSupport));
    return fields;
  }
};

struct CompletionOptions {
  // Each entry is a single UTF-16 code unit, so a two-character sequence such as -> does not fit
  // in one entry, nor does a character that needs a surrogate pair.
  std::optional<std::vector<char16_t>> TriggerCharacters;
  std::optional<CompletionItemOptions> CompletionItem;
  bool ResolveProvider = false;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionOptions>("CompletionOptions",
      JsonRpc::Field("triggerCharacters", &CompletionOptions::TriggerCharacters),
      JsonRpc::Field("completionItem", &CompletionOptions::CompletionItem),
      JsonRpc::Field("resolveProvider", &CompletionOptions::ResolveProvider));
    return fields;
  }
};

// Without trigger characters this is written as an empty object. That still announces the feature,
// because the client looks for the presence of the object.
struct SignatureHelpOptions {
  std::optional<std::vector<char16_t>> TriggerCharacters;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SignatureHelpOptions>("SignatureHelpOptions",
      JsonRpc::Field("triggerCharacters", &SignatureHelpOptions::TriggerCharacters));
    return fields;
  }
};

struct DocumentLinkOptions {
  // Has three states: no value leaves the member out, while true and false are both written.
  // CompletionOptions uses a plain bool instead and so writes false explicitly.
  std::optional<bool> ResolveProvider;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentLinkOptions>("DocumentLinkOptions",
      JsonRpc::Field("resolveProvider", &DocumentLinkOptions::ResolveProvider));
    return fields;
  }
};

struct DocumentOnTypeFormattingOptions {
  // The zero is not treated as "no character": the member is written whatever it holds, so set it
  // before announcing the feature. When read, it must be a string of exactly one code unit: "}" is
  // accepted, "" and "=>" throw.
  char16_t FirstTriggerCharacter = 0;
  std::optional<std::vector<char16_t>> MoreTriggerCharacter;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DocumentOnTypeFormattingOptions>("DocumentOnTypeFormattingOptions",
      JsonRpc::Field("firstTriggerCharacter", &DocumentOnTypeFormattingOptions::FirstTriggerCharacter),
      JsonRpc::Field("moreTriggerCharacter", &DocumentOnTypeFormattingOptions::MoreTriggerCharacter));
    return fields;
  }
};

struct InlayHintOptions {
  // Starts as true, unlike the resolve flags of the completion and code action options, so a
  // default record already promises that the server can resolve hints.
  bool ResolveProvider = true;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InlayHintOptions>("InlayHintOptions",
      JsonRpc::Field("resolveProvider", &InlayHintOptions::ResolveProvider));
    return fields;
  }
};

// The order of both lists is part of the contract with the client, because tokens refer to entries
// by position and not by name. A token type of 2 means the third entry of TokenTypes. Modifiers
// are a bit set: 5 is binary 101 and selects entries 0 and 2 of TokenModifiers. Reordering a list
// without changing the code that encodes tokens alters what the client shows.
struct SemanticTokensLegend {
  std::optional<std::vector<std::u16string>> TokenTypes;
  std::optional<std::vector<std::u16string>> TokenModifiers;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SemanticTokensLegend>("SemanticTokensLegend",
      JsonRpc::Field("tokenTypes", &SemanticTokensLegend::TokenTypes),
      JsonRpc::Field("tokenModifiers", &SemanticTokensLegend::TokenModifiers));
    return fields;
  }
};

// Setting this option with its defaults offers neither kind of request: Legend is left out, and
// range and full are both written as false. Fill in the legend together with at least one of the
// flags.
struct SemanticTokensOptions {
  std::optional<SemanticTokensLegend> Legend;
  bool Range = false;
  bool Full = false;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SemanticTokensOptions>("SemanticTokensOptions",
      JsonRpc::Field("legend", &SemanticTokensOptions::Legend),
      JsonRpc::Field("range", &SemanticTokensOptions::Range),
      JsonRpc::Field("full", &SemanticTokensOptions::Full));
    return fields;
  }
};

// A default object is not written as {}. The six plain booleans appear as false and the workspace
// group appears with its own defaults, while the other optional members are left out. The wire
// name comes from the string in the field list, so the mixed capitalization of the members has no
// effect on the JSON, and renaming a member does not change the protocol.
struct ServerCapabilities {
  struct CodeActionOptions {
    std::optional<std::vector<std::u16string>> codeActionKinds;
    bool resolveProvider = false;
    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<ServerCapabilities::CodeActionOptions>("CodeActionOptions",
        JsonRpc::Field("codeActionKinds", &ServerCapabilities::CodeActionOptions::codeActionKinds),
        JsonRpc::Field("resolveProvider", &ServerCapabilities::CodeActionOptions::resolveProvider));
      return fields;
    }
  };
  struct CodeLensOptions {
    std::optional<bool> resolveProvider;
    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<ServerCapabilities::CodeLensOptions>("CodeLensOptions",
        JsonRpc::Field("resolveProvider", &ServerCapabilities::CodeLensOptions::resolveProvider));
      return fields;
    }
  };
  // The presence of this object announces renaming itself. PrepareProvider only says whether the
  // client may first ask if a position can be renamed.
  struct RenameOptions {
    bool PrepareProvider = false;
    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<ServerCapabilities::RenameOptions>("RenameOptions",
        JsonRpc::Field("prepareProvider", &ServerCapabilities::RenameOptions::PrepareProvider));
      return fields;
    }
  };
  struct ExecuteCommandOptions {
    // Names the commands the client may ask the server to run.
    std::optional<std::vector<std::u16string>> commands;
    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<ServerCapabilities::ExecuteCommandOptions>("ExecuteCommandOptions",
        JsonRpc::Field("commands", &ServerCapabilities::ExecuteCommandOptions::commands));
      return fields;
    }
  };
  struct Workspace {
    // Describes the server's support for several folders. It is unrelated in content to
    // InitializeParams::WorkspaceFolders, which lists the folders themselves.
    struct WorkspaceFolders {
      bool supported = true;
      // Held as AnyValue because the protocol allows either a boolean or a string registration id
      // here.
      AnyValue changeNotifications = AnyValue(true);
      static const auto& JsonFields() {
        static const auto fields = JsonRpc::Fields<ServerCapabilities::Workspace::WorkspaceFolders>("WorkspaceFolders",
          JsonRpc::Field("supported", &ServerCapabilities::Workspace::WorkspaceFolders::supported),
          JsonRpc::Field("changeNotifications", &ServerCapabilities::Workspace::WorkspaceFolders::changeNotifications));
        return fields;
      }
    };
    // Starts with a value, so folder support is announced unless the member is reset. For the same
    // reason, reading a workspace object without workspaceFolders leaves support switched on.
    std::optional<WorkspaceFolders> workspaceFolders = WorkspaceFolders();
    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<ServerCapabilities::Workspace>("Workspace",
        JsonRpc::Field("workspaceFolders", &ServerCapabilities::Workspace::workspaceFolders));
      return fields;
    }
  };

  // Not a protocol member: a flag of this server's own.
  bool SelfProfiler = false;
  // Models only the object form; the protocol also lets a server send a bare sync kind number in
  // this place.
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
  std::optional<bool> InlineValueProvider;
  bool LinkedEditingRangeProvider = false;
  std::optional<SemanticTokensOptions> SemanticTokensProvider;
  bool TypeHierarchyProvider = false;
  bool foldingRangeProvider = false;
  std::optional<ExecuteCommandOptions> ExecuteCommandProvider;
  // Engaged from the start, like the member inside it: an untouched ServerCapabilities announces
  // folder support with both of its values true.
  std::optional<Workspace> workspace = Workspace();
  static const auto& JsonFields() {
    // List order is wire order. A new capability needs a member and an entry here; a member
    // without an entry compiles but is neither read nor written.
    static const auto fields = JsonRpc::Fields<ServerCapabilities>("ServerCapabilities",
      JsonRpc::Field("selfProfiler", &ServerCapabilities::SelfProfiler),
      JsonRpc::Field("textDocumentSync", &ServerCapabilities::TextDocumentSync),
      JsonRpc::Field("hoverProvider", &ServerCapabilities::HoverProvider),
      JsonRpc::Field("completionProvider", &ServerCapabilities::CompletionProvider),
      JsonRpc::Field("implementationProvider", &ServerCapabilities::ImplementationProvider),
      JsonRpc::Field("referencesProvider", &ServerCapabilities::ReferencesProvider),
      JsonRpc::Field("definitionProvider", &ServerCapabilities::DefinitionProvider),
      JsonRpc::Field("typeDefinitionProvider", &ServerCapabilities::TypeDefinitionProvider),
      JsonRpc::Field("documentSymbolProvider", &ServerCapabilities::DocumentSymbolProvider),
      JsonRpc::Field("workspaceSymbolProvider", &ServerCapabilities::WorkspaceSymbolProvider),
      JsonRpc::Field("codeActionProvider", &ServerCapabilities::codeActionProvider),
      JsonRpc::Field("codeLensProvider", &ServerCapabilities::codeLensProvider),
      JsonRpc::Field("renameProvider", &ServerCapabilities::RenameProvider),
      JsonRpc::Field("colorProvider", &ServerCapabilities::ColorProvider),
      JsonRpc::Field("documentLinkProvider", &ServerCapabilities::DocumentLinkProvider),
      JsonRpc::Field("documentHighlightProvider", &ServerCapabilities::DocumentHighlightProvider),
      JsonRpc::Field("documentFormattingProvider", &ServerCapabilities::DocumentFormattingProvider),
      JsonRpc::Field("documentRangeFormattingProvider", &ServerCapabilities::DocumentRangeFormattingProvider),
      JsonRpc::Field("documentOnTypeFormattingProvider", &ServerCapabilities::DocumentOnTypeFormattingProvider),
      JsonRpc::Field("signatureHelpProvider", &ServerCapabilities::SignatureHelpProvider),
      JsonRpc::Field("selectionRangeProvider", &ServerCapabilities::SelectionRangeProvider),
      JsonRpc::Field("inlayHintProvider", &ServerCapabilities::InlayHintProvider),
      JsonRpc::Field("inlineValueProvider", &ServerCapabilities::InlineValueProvider),
      JsonRpc::Field("linkedEditingRangeProvider", &ServerCapabilities::LinkedEditingRangeProvider),
      JsonRpc::Field("semanticTokensProvider", &ServerCapabilities::SemanticTokensProvider),
      JsonRpc::Field("typeHierarchyProvider", &ServerCapabilities::TypeHierarchyProvider),
      JsonRpc::Field("foldingRangeProvider", &ServerCapabilities::foldingRangeProvider),
      JsonRpc::Field("executeCommandProvider", &ServerCapabilities::ExecuteCommandProvider),
      JsonRpc::Field("workspace", &ServerCapabilities::workspace));
    return fields;
  }
};

struct InitializeResult {
  // The pointer is followed only when the result is written, so changes made to the shared object
  // before then do reach the client.
  std::shared_ptr<ServerCapabilities> Capabilities;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<InitializeResult>("InitializeResult",
      JsonRpc::Field("capabilities", &InitializeResult::Capabilities));
    return fields;
  }
};

// These overloads stand in the records' own namespace so that templates in JsonRpc, such as the
// shared_ptr reader and writer, find them by argument-dependent lookup. Being ordinary functions,
// they are preferred over the constrained JsonRpc templates of the same signature.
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
