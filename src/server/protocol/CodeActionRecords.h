#pragma once
// Code actions, code lenses, commands and workspace edits: their wire form and
// the operations the server's code-action collection relies on (an order and
// an equality of actions, the merging of two equal actions, the merging of
// workspace edits).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/refactoring/codeactions/CodeActionInfo.h"
#include "model/contracts/NodeKind.h"
#include "server/protocol/RpcContext.h"

namespace Quillon::LanguageServer::Protocol {

template <class T>
using StringMap = ::Quillon::PHP::LanguageServer::Protocol::StringMap<T>;

// An edit of one document's text.
class TextDocumentEdit {
 public:
  // Written by the identifier's converter: "version" (null when absent), "uri".
  std::shared_ptr<OptionalVersionedTextDocumentIdentifier> TextDocument;
  std::optional<std::vector<AnnotatedTextEdit>> Edits;

  TextDocumentEdit() = default;
  // A versionless identifier of the URI.
  TextDocumentEdit(OptString uri, std::vector<AnnotatedTextEdit> edits);
  TextDocumentEdit(OptString uri, AnnotatedTextEdit edit);

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentEdit>("TextDocumentEdit",
        JsonRpc::Field("textDocument", &TextDocumentEdit::TextDocument),
        JsonRpc::Field("edits", &TextDocumentEdit::Edits));
    return fields;
  }
};

struct RenameFileOptions {
  std::optional<bool> overwrite;
  std::optional<bool> ignoreIfExists;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<RenameFileOptions>("RenameFileOptions",
        JsonRpc::Field("overwrite", &RenameFileOptions::overwrite),
        JsonRpc::Field("ignoreIfExists", &RenameFileOptions::ignoreIfExists));
    return fields;
  }
};

class RenameFile {
 public:
  OptString oldUri;
  OptString newUri;
  std::shared_ptr<RenameFileOptions> options;
  OptString AnnotationId;

  // Always "rename": written first, never read.
  std::u16string kind() const { return u"rename"; }

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<RenameFile>("RenameFile",
        JsonRpc::Field("kind", &RenameFile::kind),
        JsonRpc::Field("oldUri", &RenameFile::oldUri),
        JsonRpc::Field("newUri", &RenameFile::newUri),
        JsonRpc::Field("options", &RenameFile::options),
        JsonRpc::Field("annotationId", &RenameFile::AnnotationId));
    return fields;
  }
};

// One entry of "documentChanges". Read by its "kind": "rename" is a rename,
// no kind an edit; other kinds (creating and deleting files) are not
// supported and make the value unreadable.
using DocumentChange = std::variant<TextDocumentEdit, RenameFile>;
void FromJson(const JsonValue& json, DocumentChange& out);
void ToJson(JsonWriter& w, const DocumentChange& value);

class WorkspaceEdit {
 public:
  // Edits per document URI, in the order the URIs were added.
  std::optional<StringMap<std::vector<TextEdit>>> Changes;
  std::optional<std::vector<DocumentChange>> DocumentChanges;
  std::optional<StringMap<ChangeAnnotation>> ChangeAnnotations;

  WorkspaceEdit() = default;
  // "changes" with the one entry uri → edits.
  WorkspaceEdit(std::u16string uri, std::vector<TextEdit> edits);

  // Adds the other edit's changes, document changes and annotations (an
  // annotation key already present keeps its annotation). The other's maps and
  // lists are copied, never shared.
  WorkspaceEdit& Add(const WorkspaceEdit* other);
  // Adds edits under the URI, merged with those already there; nothing for no edits.
  void Add(const std::u16string& uri, const std::vector<TextEdit>& edits);
  // edits followed by each element of more that equals none of edits (more's
  // elements are not compared with each other); edits itself when nothing is
  // added, more when edits is empty.
  static std::vector<TextEdit> Merge(const std::vector<TextEdit>& edits, const std::vector<TextEdit>& more);

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<WorkspaceEdit>("WorkspaceEdit",
        JsonRpc::Field("changes", &WorkspaceEdit::Changes),
        JsonRpc::Field("documentChanges", &WorkspaceEdit::DocumentChanges),
        JsonRpc::Field("changeAnnotations", &WorkspaceEdit::ChangeAnnotations));
    return fields;
  }
};

// Parameters of the server's edit requests ("workspace/applyEdit",
// "workspace/applyExtractMethod", "workspace/applySnippet").
struct ApplyWorkspaceEditParams {
  OptString label;
  std::shared_ptr<WorkspaceEdit> edit;

  ApplyWorkspaceEditParams() = default;
  ApplyWorkspaceEditParams(OptString label, std::shared_ptr<WorkspaceEdit> edit) : label(std::move(label)), edit(std::move(edit)) {}
  // The snippet shorthand: only "edit", the one entry uri → [edit].
  static ApplyWorkspaceEditParams Snippet(std::u16string uri, TextEdit edit);

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ApplyWorkspaceEditParams>("ApplyWorkspaceEditParams",
        JsonRpc::Field("label", &ApplyWorkspaceEditParams::label),
        JsonRpc::Field("edit", &ApplyWorkspaceEditParams::edit));
    return fields;
  }
};

struct CodeActionDisabled {
  OptString Reason;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeActionDisabled>("CodeActionDisabled",
        JsonRpc::Field("reason", &CodeActionDisabled::Reason));
    return fields;
  }
};

enum class CodeActionTriggerKind : int32_t { Invoked = 1, Automatic = 2 };

struct CodeActionContext {
  std::optional<std::vector<Diagnostic>> diagnostics;
  // The kinds the client asks for; none means all.
  std::optional<std::vector<std::u16string>> only;
  CodeActionTriggerKind TriggerKind = static_cast<CodeActionTriggerKind>(0);

  // The "only" arrays and the diagnostics equal (both missing, or the same
  // length with equal elements); the trigger kind is not compared.
  bool Equals(const CodeActionContext& other) const;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeActionContext>("CodeActionContext",
        JsonRpc::Field("diagnostics", &CodeActionContext::diagnostics),
        JsonRpc::Field("only", &CodeActionContext::only),
        JsonRpc::Field("triggerKind", &CodeActionContext::TriggerKind));
    return fields;
  }
};

struct CodeActionParams {
  std::shared_ptr<TextDocumentIdentifier> textDocument;
  Range range;
  std::shared_ptr<CodeActionContext> context;

  // Equal ranges, documents equal by the identifier's own equality, contexts
  // both missing or equal.
  bool Equals(const CodeActionParams* other) const;
  // The range's hash.
  int32_t GetHashCode() const { return range.GetHashCode(); }

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeActionParams>("CodeActionParams",
        JsonRpc::Field("textDocument", &CodeActionParams::textDocument),
        JsonRpc::Field("range", &CodeActionParams::range),
        JsonRpc::Field("context", &CodeActionParams::context));
    return fields;
  }
};

class CodeAction {
 public:
  OptString title;
  OptString Detail;
  OptString kind;
  // Written also when missing, as null.
  std::optional<std::vector<Diagnostic>> diagnostics;
  bool IsPreferred = false;
  std::shared_ptr<CodeActionDisabled> disabled;
  std::shared_ptr<WorkspaceEdit> edit;
  std::shared_ptr<Protocol::Command> command;
  // Raw JSON for a later resolve; undefined when unset.
  Platform::JsonValue data;
  // Never on the wire: the first key of the order (smaller first) and the
  // action's identity.
  int32_t SortKey = 0;
  ::Quillon::PHP::Refactoring::CodeActions::CodeActionInfo Info;

  // Kind "quickfix" and no diagnostics.
  CodeAction(OptString title, std::shared_ptr<WorkspaceEdit> edit);
  // The command's title, kind "quickfix" and no diagnostics.
  explicit CodeAction(std::shared_ptr<Protocol::Command> command);

  // "[kind] title"
  std::u16string ToString() const;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeAction>("CodeAction",
        JsonRpc::Field("title", &CodeAction::title),
        JsonRpc::Field("detail", &CodeAction::Detail),
        JsonRpc::Field("kind", &CodeAction::kind),
        JsonRpc::Field<JsonRpc::FieldRule::Always>("diagnostics", &CodeAction::diagnostics),
        JsonRpc::Field("isPreferred", &CodeAction::IsPreferred),
        JsonRpc::Field("disabled", &CodeAction::disabled),
        JsonRpc::Field("edit", &CodeAction::edit),
        JsonRpc::Field("command", &CodeAction::command),
        JsonRpc::Field("data", &CodeAction::data));
    return fields;
  }
};

// The server makes code actions; it never reads one.
void FromJson(const JsonValue& json, CodeAction& out) = delete;

namespace CodeActionKind {
// 3 "refactor", 4 "refactor.extract", 5 "refactor.inline", anything else "quickfix".
std::u16string From(int32_t kindCode);
}  // namespace CodeActionKind

// The order and equality of code actions. Missing actions sort last.
struct CodeActionComparer {
  static const CodeActionComparer Default;
  // Sort key ascending, then fewer backslashes in the title, then the title
  // (ordinal), then more diagnostics first.
  int Compare(const CodeAction* x, const CodeAction* y) const;
  // The titles without surrounding white space, compared ordinally.
  bool Equals(const CodeAction* x, const CodeAction* y) const;
  int32_t GetHashCode(const CodeAction* x) const;
};

namespace CodeActionExtensions {
// Merges second into first: the combined command, both diagnostics, second's
// edit added to first's. Refused, with nothing changed, when either is missing
// or disabled, when their identities differ or their commands cannot be
// combined.
bool TryMerge(CodeAction* first, CodeAction* second);
}  // namespace CodeActionExtensions

class CodeLens {
 public:
  enum class CodeLensCommand : int32_t { None = 0, References = 1, BaseImplementation = 2, Implementations = 3, TraitUses = 4 };

  // What the server needs to resolve the lens; it comes back with it.
  struct Data {
    OptString uri;
    CodeLensCommand codeLensCmd = CodeLensCommand::None;
    ::Quillon::PHP::Nodes::NodeKind nodeKind = ::Quillon::PHP::Nodes::NodeKind::Unknown;
    OptString elementName;
    OptString containingType;

    static const auto& JsonFields() {
      static const auto fields = JsonRpc::Fields<Data>("CodeLens.Data",
          JsonRpc::Field("uri", &Data::uri),
          JsonRpc::Field("codeLensCmd", &Data::codeLensCmd),
          JsonRpc::Field("nodeKind", &Data::nodeKind),
          JsonRpc::Field("elementName", &Data::elementName),
          JsonRpc::Field("containingType", &Data::containingType));
      return fields;
    }
  };

  Protocol::Range range;
  std::shared_ptr<Protocol::Command> command;
  std::shared_ptr<Data> data;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeLens>("CodeLens",
        JsonRpc::Field("range", &CodeLens::range),
        JsonRpc::Field("command", &CodeLens::command),
        JsonRpc::Field("data", &CodeLens::data));
    return fields;
  }
};

struct CodeLensParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CodeLensParams>("CodeLensParams",
        JsonRpc::Field("textDocument", &CodeLensParams::TextDocument));
    return fields;
  }
};

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::PHP::LanguageServer::Protocol {

// Parameters of "workspace/executeCommand": the arguments exactly as sent.
struct ExecuteCommandParams {
  OptString command;
  std::optional<std::vector<JsonValue>> arguments;

  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<ExecuteCommandParams>("ExecuteCommandParams",
        Rpc::Field("command", &ExecuteCommandParams::command),
        Rpc::Field("arguments", &ExecuteCommandParams::arguments));
    return fields;
  }
};

}  // namespace Quillon::PHP::LanguageServer::Protocol
