// The server's reactions to the disk and to the editor's workspace: watched
// files, workspace folders and contents the client read itself.
#include <cctype>
#include <chrono>
#include <cwctype>

#include "features/editor/PHPDocUtils.h"
#include "phpdoc/DocBlock.h"

#include "platform/StringComparison.h"
#include "server/PhpLanguageServer.h"
#include "server/ClientMessages.h"
#include "server/TextProjection.h"
#include "server/VersionStamp.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
using Platform::CancellationToken;

// Three notification handlers that pass the editor's events on. The first two drop a message
// without parameters here; the third hands its optional over as it is, since
// ProcessDocumentContent makes that check itself.
void PhpLanguageServer::RegisterEventMethods() {
  AddMethod(Frame::MethodDescriptor::CreateNotificationHandler<std::optional<Lsp::DidChangeWatchedFilesParams>>(
      *this, "workspace/didChangeWatchedFiles",
      [this](const std::optional<Lsp::DidChangeWatchedFilesParams>& params, CancellationToken) {
        if (params) ProcessFileSystemChanges(*params);
      }));
  AddMethod(Frame::MethodDescriptor::CreateNotificationHandler<std::optional<Lsp::WorkspaceFoldersChangeEvent>>(
      *this, "workspace/didChangeWorkspaceFolders",
      [this](const std::optional<Lsp::WorkspaceFoldersChangeEvent>& change, CancellationToken) {
        if (change) ProcessWorkspaceChangeFolders(*change);
      }));
  AddMethod(Frame::MethodDescriptor::CreateNotificationHandler<std::optional<Lsp::Quillon::DidReadFileParams>>(
      *this, "quillon/didReadFile",
      [this](const std::optional<Lsp::Quillon::DidReadFileParams>& params, CancellationToken) {
        ProcessDocumentContent(params);
      }));
}

// True for a batch of exactly two events, one deletion and one creation, in either order. Two
// deletions, or a change beside a creation, leave one pointer null and give false. The URIs are
// not compared here, so the caller decides how alike they must be. Both out pointers may be null,
// and they stay untouched when the answer is false.
bool PhpLanguageServer::IsRenameEvent(const std::vector<Lsp::FileEvent>& events, ClientUri* oldUri, ClientUri* newUri) {
  if (events.size() != 2 || !events[0].Uri || !events[1].Uri) return false;
  const Lsp::FileEvent* deleted = nullptr;
  const Lsp::FileEvent* created = nullptr;
  for (const auto& event : events) {
    if (event.Type == Lsp::FileChangeType::Deleted) deleted = &event;
    if (event.Type == Lsp::FileChangeType::Created) created = &event;
  }
  if (!deleted || !created) return false;
  if (oldUri) *oldUri = ClientUri(*deleted->Uri);
  if (newUri) *newUri = ClientUri(*created->Uri);
  return true;
}

void PhpLanguageServer::ProcessFileSystemChanges(const Lsp::DidChangeWatchedFilesParams& params) {
  if (!params.Changes || !fileChanges_) return;
  // One entry without a URI must not cost the other entries.
  std::vector<Lsp::FileEvent> events;
  events.reserve(params.Changes->size());
  for (const auto& event : *params.Changes) {
    if (event.Uri) {
      events.push_back(event);
      continue;
    }
    MessageWriter().WriteMessage("workspace/didChangeWatchedFiles: a change without \"uri\" was skipped.",
                                 MessageType::Log);
  }
  ClientUri oldUri, newUri;
  // The rename test runs on the filtered list, so a skipped entry does not hide a pair. A deleted
  // Foo.php with a created foo.php differs in case only and is offered to the handler as one
  // rename. If the handler declines, both events go into the queue below like others.
  if (IsRenameEvent(events, &oldUri, &newUri) &&
      Platform::OrdinalIgnoreCase::Equals(oldUri.ToString(), newUri.ToString()) &&
      fileChanges_->HandleCaseSensitiveRenameEvent(oldUri, newUri))
    return;
  for (const auto& event : events) fileChanges_->EnqueueFileEvent(event);
}

void PhpLanguageServer::ProcessWorkspaceChangeFolders(const Lsp::WorkspaceFoldersChangeEvent& change) {
  // Additions run before removals, so a folder named in both lists has its removal applied last.
  if (change.added)
    for (const auto& folder : *change.added)
      if (folder.uri) project_->AddFolder(ClientUri(*folder.uri));
  if (change.removed)
    for (const auto& folder : *change.removed)
      if (folder.uri) project_->RemoveFolder(ClientUri(*folder.uri));
}

void PhpLanguageServer::ProcessDocumentContent(const std::optional<Lsp::Quillon::DidReadFileParams>& params) {
  if (!params || !params->files) return;
  // One stamp is taken before the loop, so all files of a notification carry the same time.
  const std::int64_t time = VersionStamp::NowTicks();
  for (const auto& file : *params->files) {
    if (!file.uri) {
      MessageWriter().WriteMessage("quillon/didReadFile: a file without \"uri\" was skipped.", MessageType::Log);
      continue;
    }
    const ClientUri uri(*file.uri);
    // The project is looked up for each file, as it depends on the URI. A file sent without
    // content is still queued, with an empty text.
    EnsureProject(uri)->ParseQueueValue().Enqueue(ParseItem{file.content.value_or(std::u16string()), true, uri, time, -1});
  }
}

}  // namespace Quillon::PHP::LanguageServer

namespace Quillon::PHP::LanguageServer {

namespace {

using Syntax::Tokens;

bool IsLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return std::iswalpha(static_cast<wint_t>(c)) != 0;
}

// What may stand right before a type name: white space, punctuation, '|'.
bool MayPrecedeTypeName(char16_t c) {
  if (c == u'|') return true;
  // The bound of 0x80 keeps the value in the range that the narrow character functions accept;
  // other characters go to the wide ones.
  if (c < 0x80) return std::isspace(static_cast<int>(c)) != 0 || std::ispunct(static_cast<int>(c)) != 0;
  return std::iswspace(static_cast<wint_t>(c)) != 0 || std::iswpunct(static_cast<wint_t>(c)) != 0;
}

}  // namespace

void PhpLanguageServer::ExamineTypedChanges(const std::shared_ptr<PhpTextDocument>& document,
                                            const std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>& oldSnapshot,
                                            const std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>& newSnapshot) {
  if (!document || !oldSnapshot || !newSnapshot || oldSnapshot == newSnapshot) return;
  // Only the step that produced the new text: earlier steps of the same
  // notification were typed before it and are stale.
  std::shared_ptr<const Quillon::Text::Snapshot::TextSnapLink> last;
  // Follows the links from the old snapshot towards the new one. With S0, S1 and S2, where S2 is
  // new, the link S0 to S1 is passed over and the changes of S1 to S2 are kept. A chain that ends
  // before the new snapshot means nothing is examined.
  for (auto snapshot = oldSnapshot; snapshot && snapshot != newSnapshot;) {
    auto link = snapshot->Link();
    if (!link) return;
    if (link->Next == newSnapshot) {
      last = std::move(link);
      break;
    }
    snapshot = link->Next;
  }
  if (!last) return;
  std::shared_ptr<WorkspaceProject> project;
  for (const auto& change : last->Changes) {
    const auto length = change.Text().size();
    if (length < 1 || length > 7) continue;
    try {
      // Looked up inside the try block and only once a change qualifies, so a failure is reported
      // and the next change is still examined.
      if (!project) project = EnsureProject(document->Uri());
      OnTypeChange(*project, *document, newSnapshot, change.Text(), change.Span().Start);
    } catch (const std::exception& error) {
      ReportException(error);
    }
  }
}

void PhpLanguageServer::OnTypeChange(WorkspaceProject& project, PhpTextDocument& document,
                                     const std::shared_ptr<const Quillon::Text::Snapshot::ITextSnap>& snapshot,
                                     std::u16string_view text, std::int32_t position) {
  // Text with an asterisk never reaches the suggestion logic below; OnDocBlockTyped does its own,
  // stricter test of the text.
  if (text.find(u'*') != std::u16string_view::npos) return OnDocBlockTyped(project, document, snapshot, text, position);
  const bool typeName = text.size() == 1 && (IsLetter(text[0]) || text[0] == u'\\') && position > 0;
  const bool variable = text == u"$";
  if (!typeName && !variable) return;
  if (typeName) {
    // Only the start of a word counts: in "@param st" the "s" follows a space and goes on, while
    // the "t" follows a letter and stops here. The check on position above keeps this
    // one-character span from starting below zero.
    const std::u16string before = snapshot->GetText(Text::Span(position - 1, 1));
    if (before.size() != 1 || !MayPrecedeTypeName(before[0])) return;
  }
  // The snapshot is addressed by position, but the tokens belong to the document's projected text,
  // so the lookups below use the mapped offset.
  std::int32_t mapped = -1;
  if (!TextProjectionExtensions::TryMapFromSource(document, position, mapped, true)) return;
  auto tokens = document.Tokens();
  if (!tokens) return;
  tokens->Tokenize(mapped, TokensBuffer::Any);
  const std::int32_t index = tokens->FindTokenIndex(mapped);
  if (index < 0) return;
  const auto token = (*tokens)[index];
  auto content = tokens->Snapshot();
  bool trigger = false;
  if (typeName) {
    if (token.Token != Tokens::T_DOC_COMMENT || !content) return;
    DocComments::DocBlock block(token.Span, content->GetText(token.Span));
    trigger = Features::Editor::PHPDocUtils::IsInTypeName(&block, mapped);
  } else if (token.Token == Tokens::T_DOLLAR) {
    // A lone dollar sign counts only right after the brace that opens an expression inside a
    // string, as in "{$}". In plain code it triggers nothing.
    trigger = index > 0 && (*tokens)[index - 1].Token == Tokens::T_CURLY_OPEN;
  } else if (token.Token == Tokens::T_VARIABLE || token.Token == Tokens::T_ENCAPSED_AND_WHITESPACE) {
    trigger = true;
  } else if (token.Token == Tokens::T_CONSTANT_ENCAPSED_STRING && content) {
    // A double-quoted string the lexer took whole, as it has no variable yet.
    const std::u16string literal = content->GetText(token.Span);
    // Both ends are checked because of the binary prefix: 'a$' fails at the front, while b'a$'
    // starts with a letter and fails only at the back. The size test comes first, so front and
    // back never read an empty string.
    trigger = literal.size() >= 2 && literal.front() != u'\'' && literal.back() != u'\'';
  }
  if (trigger) QuillonNotifications::SendTriggerSuggestion(*this);
}

}  // namespace Quillon::PHP::LanguageServer
