#include "frame/InitializeRecords.h"

namespace Quillon::LanguageServer::Protocol {

using JsonRpc::ExpectObject;
using JsonRpc::WriteMember;
using Platform::JsonMember;

void FromJson(const JsonValue& json, ClientCapabilities& out) {
  ExpectObject(json, "ClientCapabilities");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("workspace")) out.Workspace = m.Value();
    else if (m.NameIs("textDocument")) out.TextDocument = m.Value();
    else if (m.NameIs("window")) out.Window = m.Value();
    else if (m.NameIs("general")) out.General = m.Value();
  }
}

void ToJson(JsonWriter& w, const ClientCapabilities& value) {
  w.WriteStartObject();
  WriteMember(w, "workspace", value.Workspace);
  WriteMember(w, "textDocument", value.TextDocument);
  WriteMember(w, "window", value.Window);
  WriteMember(w, "general", value.General);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, WorkspaceFolder& out) {
  ExpectObject(json, "WorkspaceFolder");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("uri")) FromJson(m.Value(), out.uri);
    else if (m.NameIs("name")) FromJson(m.Value(), out.name);
  }
}

void ToJson(JsonWriter& w, const WorkspaceFolder& value) {
  w.WriteStartObject();
  WriteMember(w, "uri", value.uri);
  WriteMember(w, "name", value.name);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, InitializeParams& out) {
  ExpectObject(json, "InitializeParams");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("processId")) FromJson(m.Value(), out.ProcessId);
    else if (m.NameIs("rootPath")) FromJson(m.Value(), out.RootPath);
    else if (m.NameIs("rootUri")) FromJson(m.Value(), out.RootUri);
    else if (m.NameIs("initializationOptions")) out.InitializationOptions = m.Value();
    else if (m.NameIs("capabilities")) FromJson(m.Value(), out.Capabilities);
    else if (m.NameIs("trace")) FromJson(m.Value(), out.Trace);
    else if (m.NameIs("workspaceFolders")) FromJson(m.Value(), out.WorkspaceFolders);
  }
}

void ToJson(JsonWriter& w, const InitializeParams& value) {
  w.WriteStartObject();
  WriteMember(w, "processId", value.ProcessId);
  WriteMember(w, "rootPath", value.RootPath);
  WriteMember(w, "rootUri", value.RootUri);
  WriteMember(w, "initializationOptions", value.InitializationOptions);
  WriteMember(w, "capabilities", value.Capabilities);
  WriteMember(w, "trace", value.Trace);
  WriteMember(w, "workspaceFolders", value.WorkspaceFolders);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, TextDocumentSyncOptions& out) {
  ExpectObject(json, "TextDocumentSyncOptions");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("openClose")) FromJson(m.Value(), out.OpenClose);
    else if (m.NameIs("change")) FromJson(m.Value(), out.Change);
  }
}

void ToJson(JsonWriter& w, const TextDocumentSyncOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "openClose", value.OpenClose);
  WriteMember(w, "change", value.Change);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, CompletionItemOptions& out) {
  ExpectObject(json, "CompletionItemOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("labelDetailsSupport")) FromJson(m.Value(), out.LabelDetailsSupport);
}

void ToJson(JsonWriter& w, const CompletionItemOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "labelDetailsSupport", value.LabelDetailsSupport);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, CompletionOptions& out) {
  ExpectObject(json, "CompletionOptions");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("triggerCharacters")) FromJson(m.Value(), out.TriggerCharacters);
    else if (m.NameIs("completionItem")) FromJson(m.Value(), out.CompletionItem);
    else if (m.NameIs("resolveProvider")) FromJson(m.Value(), out.ResolveProvider);
  }
}

void ToJson(JsonWriter& w, const CompletionOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "triggerCharacters", value.TriggerCharacters);
  WriteMember(w, "completionItem", value.CompletionItem);
  WriteMember(w, "resolveProvider", value.ResolveProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, SignatureHelpOptions& out) {
  ExpectObject(json, "SignatureHelpOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("triggerCharacters")) FromJson(m.Value(), out.TriggerCharacters);
}

void ToJson(JsonWriter& w, const SignatureHelpOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "triggerCharacters", value.TriggerCharacters);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, DocumentLinkOptions& out) {
  ExpectObject(json, "DocumentLinkOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("resolveProvider")) FromJson(m.Value(), out.ResolveProvider);
}

void ToJson(JsonWriter& w, const DocumentLinkOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "resolveProvider", value.ResolveProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, DocumentOnTypeFormattingOptions& out) {
  ExpectObject(json, "DocumentOnTypeFormattingOptions");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("firstTriggerCharacter")) FromJson(m.Value(), out.FirstTriggerCharacter);
    else if (m.NameIs("moreTriggerCharacter")) FromJson(m.Value(), out.MoreTriggerCharacter);
  }
}

void ToJson(JsonWriter& w, const DocumentOnTypeFormattingOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "firstTriggerCharacter", value.FirstTriggerCharacter);
  WriteMember(w, "moreTriggerCharacter", value.MoreTriggerCharacter);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, InlayHintOptions& out) {
  ExpectObject(json, "InlayHintOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("resolveProvider")) FromJson(m.Value(), out.ResolveProvider);
}

void ToJson(JsonWriter& w, const InlayHintOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "resolveProvider", value.ResolveProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, SemanticTokensLegend& out) {
  ExpectObject(json, "SemanticTokensLegend");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("tokenTypes")) FromJson(m.Value(), out.TokenTypes);
    else if (m.NameIs("tokenModifiers")) FromJson(m.Value(), out.TokenModifiers);
  }
}

void ToJson(JsonWriter& w, const SemanticTokensLegend& value) {
  w.WriteStartObject();
  WriteMember(w, "tokenTypes", value.TokenTypes);
  WriteMember(w, "tokenModifiers", value.TokenModifiers);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, SemanticTokensOptions& out) {
  ExpectObject(json, "SemanticTokensOptions");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("legend")) FromJson(m.Value(), out.Legend);
    else if (m.NameIs("range")) FromJson(m.Value(), out.Range);
    else if (m.NameIs("full")) FromJson(m.Value(), out.Full);
  }
}

void ToJson(JsonWriter& w, const SemanticTokensOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "legend", value.Legend);
  WriteMember(w, "range", value.Range);
  WriteMember(w, "full", value.Full);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::CodeActionOptions& out) {
  ExpectObject(json, "CodeActionOptions");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("codeActionKinds")) FromJson(m.Value(), out.codeActionKinds);
    else if (m.NameIs("resolveProvider")) FromJson(m.Value(), out.resolveProvider);
  }
}

void ToJson(JsonWriter& w, const ServerCapabilities::CodeActionOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "codeActionKinds", value.codeActionKinds);
  WriteMember(w, "resolveProvider", value.resolveProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::CodeLensOptions& out) {
  ExpectObject(json, "CodeLensOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("resolveProvider")) FromJson(m.Value(), out.resolveProvider);
}

void ToJson(JsonWriter& w, const ServerCapabilities::CodeLensOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "resolveProvider", value.resolveProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::RenameOptions& out) {
  ExpectObject(json, "RenameOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("prepareProvider")) FromJson(m.Value(), out.PrepareProvider);
}

void ToJson(JsonWriter& w, const ServerCapabilities::RenameOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "prepareProvider", value.PrepareProvider);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::ExecuteCommandOptions& out) {
  ExpectObject(json, "ExecuteCommandOptions");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("commands")) FromJson(m.Value(), out.commands);
}

void ToJson(JsonWriter& w, const ServerCapabilities::ExecuteCommandOptions& value) {
  w.WriteStartObject();
  WriteMember(w, "commands", value.commands);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::Workspace::WorkspaceFolders& out) {
  ExpectObject(json, "WorkspaceFolders");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("supported")) FromJson(m.Value(), out.supported);
    else if (m.NameIs("changeNotifications")) FromJson(m.Value(), out.changeNotifications);
  }
}

void ToJson(JsonWriter& w, const ServerCapabilities::Workspace::WorkspaceFolders& value) {
  w.WriteStartObject();
  WriteMember(w, "supported", value.supported);
  WriteMember(w, "changeNotifications", value.changeNotifications);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities::Workspace& out) {
  ExpectObject(json, "Workspace");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("workspaceFolders")) FromJson(m.Value(), out.workspaceFolders);
}

void ToJson(JsonWriter& w, const ServerCapabilities::Workspace& value) {
  w.WriteStartObject();
  WriteMember(w, "workspaceFolders", value.workspaceFolders);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ServerCapabilities& out) {
  ExpectObject(json, "ServerCapabilities");
  for (const JsonMember& m : json.Members()) {
    std::string_view n = m.Name();
    const JsonValue& v = m.Value();
    if (n == "selfProfiler") FromJson(v, out.SelfProfiler);
    else if (n == "textDocumentSync") FromJson(v, out.TextDocumentSync);
    else if (n == "hoverProvider") FromJson(v, out.HoverProvider);
    else if (n == "completionProvider") FromJson(v, out.CompletionProvider);
    else if (n == "implementationProvider") FromJson(v, out.ImplementationProvider);
    else if (n == "referencesProvider") FromJson(v, out.ReferencesProvider);
    else if (n == "definitionProvider") FromJson(v, out.DefinitionProvider);
    else if (n == "typeDefinitionProvider") FromJson(v, out.TypeDefinitionProvider);
    else if (n == "documentSymbolProvider") FromJson(v, out.DocumentSymbolProvider);
    else if (n == "workspaceSymbolProvider") FromJson(v, out.WorkspaceSymbolProvider);
    else if (n == "codeActionProvider") FromJson(v, out.codeActionProvider);
    else if (n == "codeLensProvider") FromJson(v, out.codeLensProvider);
    else if (n == "renameProvider") FromJson(v, out.RenameProvider);
    else if (n == "colorProvider") FromJson(v, out.ColorProvider);
    else if (n == "documentLinkProvider") FromJson(v, out.DocumentLinkProvider);
    else if (n == "documentHighlightProvider") FromJson(v, out.DocumentHighlightProvider);
    else if (n == "documentFormattingProvider") FromJson(v, out.DocumentFormattingProvider);
    else if (n == "documentRangeFormattingProvider") FromJson(v, out.DocumentRangeFormattingProvider);
    else if (n == "documentOnTypeFormattingProvider") FromJson(v, out.DocumentOnTypeFormattingProvider);
    else if (n == "signatureHelpProvider") FromJson(v, out.SignatureHelpProvider);
    else if (n == "selectionRangeProvider") FromJson(v, out.SelectionRangeProvider);
    else if (n == "inlayHintProvider") FromJson(v, out.InlayHintProvider);
    else if (n == "linkedEditingRangeProvider") FromJson(v, out.LinkedEditingRangeProvider);
    else if (n == "semanticTokensProvider") FromJson(v, out.SemanticTokensProvider);
    else if (n == "typeHierarchyProvider") FromJson(v, out.TypeHierarchyProvider);
    else if (n == "foldingRangeProvider") FromJson(v, out.foldingRangeProvider);
    else if (n == "executeCommandProvider") FromJson(v, out.ExecuteCommandProvider);
    else if (n == "workspace") FromJson(v, out.workspace);
  }
}

void ToJson(JsonWriter& w, const ServerCapabilities& value) {
  w.WriteStartObject();
  WriteMember(w, "selfProfiler", value.SelfProfiler);
  WriteMember(w, "textDocumentSync", value.TextDocumentSync);
  WriteMember(w, "hoverProvider", value.HoverProvider);
  WriteMember(w, "completionProvider", value.CompletionProvider);
  WriteMember(w, "implementationProvider", value.ImplementationProvider);
  WriteMember(w, "referencesProvider", value.ReferencesProvider);
  WriteMember(w, "definitionProvider", value.DefinitionProvider);
  WriteMember(w, "typeDefinitionProvider", value.TypeDefinitionProvider);
  WriteMember(w, "documentSymbolProvider", value.DocumentSymbolProvider);
  WriteMember(w, "workspaceSymbolProvider", value.WorkspaceSymbolProvider);
  WriteMember(w, "codeActionProvider", value.codeActionProvider);
  WriteMember(w, "codeLensProvider", value.codeLensProvider);
  WriteMember(w, "renameProvider", value.RenameProvider);
  WriteMember(w, "colorProvider", value.ColorProvider);
  WriteMember(w, "documentLinkProvider", value.DocumentLinkProvider);
  WriteMember(w, "documentHighlightProvider", value.DocumentHighlightProvider);
  WriteMember(w, "documentFormattingProvider", value.DocumentFormattingProvider);
  WriteMember(w, "documentRangeFormattingProvider", value.DocumentRangeFormattingProvider);
  WriteMember(w, "documentOnTypeFormattingProvider", value.DocumentOnTypeFormattingProvider);
  WriteMember(w, "signatureHelpProvider", value.SignatureHelpProvider);
  WriteMember(w, "selectionRangeProvider", value.SelectionRangeProvider);
  WriteMember(w, "inlayHintProvider", value.InlayHintProvider);
  WriteMember(w, "linkedEditingRangeProvider", value.LinkedEditingRangeProvider);
  WriteMember(w, "semanticTokensProvider", value.SemanticTokensProvider);
  WriteMember(w, "typeHierarchyProvider", value.TypeHierarchyProvider);
  WriteMember(w, "foldingRangeProvider", value.foldingRangeProvider);
  WriteMember(w, "executeCommandProvider", value.ExecuteCommandProvider);
  WriteMember(w, "workspace", value.workspace);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, InitializeResult& out) {
  ExpectObject(json, "InitializeResult");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("capabilities")) FromJson(m.Value(), out.Capabilities);
}

void ToJson(JsonWriter& w, const InitializeResult& value) {
  w.WriteStartObject();
  WriteMember(w, "capabilities", value.Capabilities);
  w.WriteEndObject();
}

}  // namespace Quillon::LanguageServer::Protocol
