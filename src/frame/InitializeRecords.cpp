/*
 * Reads and writes the records of the initialize handshake by handing each one to
 * JsonRpc::ReadFields or JsonRpc::WriteFields, which walk the record's own JsonFields() list. The
 * functions hold no state and no wire knowledge, so names, order and omission rules are changed in
 * the field lists and not here. Code that calls these ordinary functions does not have to
 * instantiate the two templates itself.
 */
#include "frame/InitializeRecords.h"

namespace Quillon::LanguageServer::Protocol {


// ReadFields stores straight into out and does not clear it first, so a reused record keeps its
// earlier values for members the JSON lacks. If one field throws, the fields read before it stay
// changed. Pass a fresh record and drop it on failure; the same goes for the readers below.
void FromJson(const JsonValue& json, ClientCapabilities& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ClientCapabilities& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, WorkspaceFolder& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const WorkspaceFolder& value) { JsonRpc::WriteFields(w, value); }

// A nested capabilities object goes through the shared_ptr reader, which makes a new
// ClientCapabilities and fills it with the reader above. A null there clears the pointer instead
// of throwing.
void FromJson(const JsonValue& json, InitializeParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const InitializeParams& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, TextDocumentSyncOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextDocumentSyncOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, CompletionItemOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionItemOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, CompletionOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, SignatureHelpOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const SignatureHelpOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, DocumentLinkOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const DocumentLinkOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, DocumentOnTypeFormattingOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const DocumentOnTypeFormattingOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, InlayHintOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const InlayHintOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, SemanticTokensLegend& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const SemanticTokensLegend& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, SemanticTokensOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const SemanticTokensOptions& value) { JsonRpc::WriteFields(w, value); }

// The option types nested in ServerCapabilities still get free functions in this namespace.
// Argument-dependent lookup on a nested class searches the namespace around its outer class, so
// the JsonRpc templates find these overloads too.
void FromJson(const JsonValue& json, ServerCapabilities::CodeActionOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::CodeActionOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities::CodeLensOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::CodeLensOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities::RenameOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::RenameOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities::ExecuteCommandOptions& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::ExecuteCommandOptions& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities::Workspace::WorkspaceFolders& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::Workspace::WorkspaceFolders& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities::Workspace& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities::Workspace& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ServerCapabilities& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ServerCapabilities& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, InitializeResult& out) { JsonRpc::ReadFields(json, out); }

// With a null Capabilities the only field is dropped by the default rule, and the output is an
// empty object, not one with a null member.
void ToJson(JsonWriter& w, const InitializeResult& value) { JsonRpc::WriteFields(w, value); }

}  // namespace Quillon::LanguageServer::Protocol
