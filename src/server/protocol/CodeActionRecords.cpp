/*
 * Builds, reads, combines and compares the records that carry code actions and their edits between
 * server and client. Workspace edits grow through Add, which folds one edit into another, and
 * TryMerge uses it to join two code actions into the first. CodeActionComparer orders and matches
 * actions for lists and hash lookups. The parameter records compare by content, so two separately
 * parsed requests can be equal.
 */
#include "server/protocol/CodeActionRecords.h"

#include <algorithm>

namespace Quillon::LanguageServer::Protocol {

// --- Workspace edits ------------------------------------------------------------

TextDocumentEdit::TextDocumentEdit(OptString uri, std::vector<AnnotatedTextEdit> edits)
    : TextDocument(std::make_shared<OptionalVersionedTextDocumentIdentifier>()), Edits(std::move(edits)) {
  TextDocument->Uri = std::move(uri);
}

TextDocumentEdit::TextDocumentEdit(OptString uri, AnnotatedTextEdit edit)
    : TextDocumentEdit(std::move(uri), std::vector<AnnotatedTextEdit>{std::move(edit)}) {}

// A change without a kind, or with a null one, is a text edit; "rename" is the one named kind read
// here, and any other throws. Each branch fills a local first, so `out` keeps its old value when
// reading the fields throws.
void FromJson(const JsonValue& json, DocumentChange& out) {
  JsonRpc::ExpectObject(json, "a document change");
  JsonValue kind = json.Find("kind");
  if (kind.IsUndefined() || kind.IsNull()) {
    TextDocumentEdit edit;
    JsonRpc::ReadFields(json, edit);
    out = std::move(edit);
  } else if (kind.StringEquals("rename")) {
    RenameFile rename;
    JsonRpc::ReadFields(json, rename);
    out = std::move(rename);
  } else {
    throw Platform::JsonException("The document change of kind " + std::string(kind.RawText()) + " is not supported.");
  }
}

void ToJson(JsonWriter& w, const DocumentChange& value) {
  std::visit([&](const auto& change) { JsonRpc::WriteFields(w, change); }, value);
}

// The map is created in place because the body writes through it at once. Unlike Add, this stores
// an entry even for an empty list of edits.
WorkspaceEdit::WorkspaceEdit(std::u16string uri, std::vector<TextEdit> edits) : Changes(std::in_place) {
  Changes->Set(std::move(uri), std::move(edits));
}

// Null adds nothing. A part that is missing here is copied whole from `other`; one present on both
// sides is combined by its own rule.
WorkspaceEdit& WorkspaceEdit::Add(const WorkspaceEdit* other) {
  if (!other) return *this;
  if (other->Changes && !other->Changes->empty()) {
    if (!Changes) {
      Changes = other->Changes;
    } else {
      for (const auto& [uri, edits] : *other->Changes) Add(uri, edits);
    }
  }
  // Document changes are appended in order and, unlike the edits per URI, without dropping
  // duplicates: two here and two there give four, even if they are the same.
  if (other->DocumentChanges && !other->DocumentChanges->empty()) {
    if (!DocumentChanges) DocumentChanges = other->DocumentChanges;
    else DocumentChanges->insert(DocumentChanges->end(), other->DocumentChanges->begin(), other->DocumentChanges->end());
  }
  if (other->ChangeAnnotations && !other->ChangeAnnotations->empty()) {
    if (!ChangeAnnotations) {
      ChangeAnnotations = other->ChangeAnnotations;
    } else {
      for (const auto& [key, annotation] : *other->ChangeAnnotations) ChangeAnnotations->TryAdd(key, annotation);
    }
  }
  return *this;
}

void WorkspaceEdit::Add(const std::u16string& uri, const std::vector<TextEdit>& edits) {
  if (edits.empty()) return;
  if (!Changes) Changes.emplace();
  // `held` points into the map, so Merge builds a separate vector before Set replaces the entry.
  if (const std::vector<TextEdit>* held = Changes->Find(uri)) Changes->Set(uri, Merge(*held, edits));
  else Changes->Set(uri, edits);
}

// The edits already held come first, then those of `more` that they lack. Only `edits` is
// searched, so repeats within `more` stay: [A] with [A, B, B] gives [A, B, B].
std::vector<TextEdit> WorkspaceEdit::Merge(const std::vector<TextEdit>& edits, const std::vector<TextEdit>& more) {
  if (more.empty()) return edits;
  if (edits.empty()) return more;
  std::vector<TextEdit> merged = edits;
  for (const TextEdit& e : more)
    if (std::find(edits.begin(), edits.end(), e) == edits.end()) merged.push_back(e);
  return merged;
}

ApplyWorkspaceEditParams ApplyWorkspaceEditParams::Snippet(std::u16string uri, TextEdit edit) {
  return ApplyWorkspaceEditParams(std::nullopt, std::make_shared<WorkspaceEdit>(std::move(uri), std::vector<TextEdit>{std::move(edit)}));
}

// --- Code-action parameters ------------------------------------------------------

namespace {
template <class T, class Eq>
bool SameArrays(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b, Eq eq) {
  // An absent array equals only another absent one, not an empty one. Elements are compared by
  // position, so the same items in another order differ.
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (!eq((*a)[i], (*b)[i])) return false;
  return true;
}
}  // namespace

bool CodeActionContext::Equals(const CodeActionContext& other) const {
  if (this == &other) return true;
  return SameArrays(only, other.only, [](const std::u16string& a, const std::u16string& b) { return a == b; }) &&
         SameArrays(diagnostics, other.diagnostics, [](const Diagnostic& a, const Diagnostic& b) { return a.Equals(b); });
}

bool CodeActionParams::Equals(const CodeActionParams* other) const {
  if (!other) return false;
  if (!(range == other->range)) return false;
  if (!textDocument || !other->textDocument) {
    if (textDocument || other->textDocument) return false;
  } else if (!textDocument->Equals(other->textDocument.get())) {
    return false;
  }
  // Covers both the shared context and the case where neither side has one; after it, a single
  // null means a difference.
  if (context == other->context) return true;
  if (!context || !other->context) return false;
  return context->Equals(*other->context);
}

// --- Code actions ------------------------------------------------------------------

CodeAction::CodeAction(OptString title, std::shared_ptr<WorkspaceEdit> edit)
    : title(std::move(title)), kind(u"quickfix"), diagnostics(std::vector<Diagnostic>()), edit(std::move(edit)) {}

// The title is read from the command before the pointer is moved into its member. Members are
// initialised in declaration order, so `title` has to stay declared ahead of `command`.
CodeAction::CodeAction(std::shared_ptr<Protocol::Command> command)
    : title(command ? command->title : std::nullopt), kind(u"quickfix"), diagnostics(std::vector<Diagnostic>()),
      command(std::move(command)) {}

std::u16string CodeAction::ToString() const {
  std::u16string text(u"[");
  if (kind) text.append(*kind);
  text.append(u"] ");
  if (title) text.append(*title);
  return text;
}

// Any code other than 3, 4 and 5 falls back to a quick fix instead of failing.
std::u16string CodeActionKind::From(int32_t kindCode) {
  switch (kindCode) {
    case 3: return u"refactor";
    case 4: return u"refactor.extract";
    case 5: return u"refactor.inline";
    default: return u"quickfix";
  }
}

namespace {

// The range from 0x2000 stops at 0x200A, so the zero-width space 0x200B is not trimmed, while the
// no-break space 0xA0 is.
bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The view points into the action's own title and is valid only while that string is unchanged. A
// missing title gives the same result as a blank one.
std::u16string_view TrimmedTitle(const CodeAction& action) {
  std::u16string_view t = action.title ? std::u16string_view(*action.title) : std::u16string_view();
  while (!t.empty() && IsWhiteSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsWhiteSpace(t.back())) t.remove_suffix(1);
  return t;
}

size_t Backslashes(const OptString& title) { return title ? std::count(title->begin(), title->end(), u'\\') : 0; }
size_t DiagnosticCount(const CodeAction& a) { return a.diagnostics ? a.diagnostics->size() : 0; }

}  // namespace

const CodeActionComparer CodeActionComparer::Default{};

// Null sorts last. Then the lower SortKey wins, then the title with fewer backslashes, then the
// title by code unit, then the action with more diagnostics. With equal keys, "Use Foo" (0
// backslashes) comes before "Use \A\Foo" (2), whatever the letters say.
int CodeActionComparer::Compare(const CodeAction* x, const CodeAction* y) const {
  if (x == y) return 0;
  if (!x) return 1;
  if (!y) return -1;
  if (x->SortKey != y->SortKey) return x->SortKey < y->SortKey ? -1 : 1;
  size_t bx = Backslashes(x->title), by = Backslashes(y->title);
  if (bx != by) return bx < by ? -1 : 1;
  std::u16string_view tx = x->title ? std::u16string_view(*x->title) : std::u16string_view();
  std::u16string_view ty = y->title ? std::u16string_view(*y->title) : std::u16string_view();
  if (int c = tx.compare(ty); c != 0) return c < 0 ? -1 : 1;
  size_t dx = DiagnosticCount(*x), dy = DiagnosticCount(*y);
  if (dx != dy) return dx > dy ? -1 : 1;
  return 0;
}

// Looks at trimmed titles alone, so it is looser than Compare: "Fix" and "Fix " are equal here yet
// have an order there, as do equal titles with different sort keys.
bool CodeActionComparer::Equals(const CodeAction* x, const CodeAction* y) const {
  if (x == y) return true;
  if (!x || !y) return false;
  return TrimmedTitle(*x) == TrimmedTitle(*y);
}

// Hashes the same trimmed title that Equals compares, so equal actions get equal hashes; change
// the two together.
int32_t CodeActionComparer::GetHashCode(const CodeAction* x) const {
  return x ? Detail::StringHash(TrimmedTitle(*x)) : 0;
}

// Joins `second` into `first` when neither is disabled, their Info ids match and their commands
// combine. The combined command is held in a local, and `first` is assigned to only after all
// these checks.
bool CodeActionExtensions::TryMerge(CodeAction* first, CodeAction* second) {
  if (!first || !second || first->disabled || second->disabled) return false;
  if (first->Info.Id != second->Info.Id) return false;
  std::shared_ptr<Protocol::Command> combined;
  if (!CommandExtensions::TryCombine(first->command, second->command, combined)) return false;
  first->command = std::move(combined);
  // Diagnostics are appended without a search for duplicates. After a merge the list is present on
  // `first`, if only as an empty one.
  if (second->diagnostics && !second->diagnostics->empty()) {
    if (!first->diagnostics) first->diagnostics.emplace();
    first->diagnostics->insert(first->diagnostics->end(), second->diagnostics->begin(), second->diagnostics->end());
  } else if (!first->diagnostics) {
    first->diagnostics.emplace();
  }
  // Add accepts a null edit from `second`. When `first` has none, both actions then share one edit
  // object, and later additions through either show in both.
  if (first->edit) first->edit->Add(second->edit.get());
  else first->edit = second->edit;
  return true;
}

}  // namespace Quillon::LanguageServer::Protocol
