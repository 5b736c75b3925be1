/*
 * Keeps the open documents in a map keyed by URI and drives it from the editor's didOpen,
 * didChange and didClose notifications. HookRPC registers the handlers; they check the parameters
 * and then go through AddDocument, CloseDocument or the document's own ApplyChanges. A shared
 * mutex guards the map alone: it is released before events are raised, documents disposed after
 * removal or callbacks run, so such code may call back into the collection. Renaming is a removal
 * followed by an addition, and listeners see it as a close and an open.
 */
#include "frame/TextDocumentCollection.h"

#include <limits>

#include "frame/CommonLanguageServer.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LSP::Text {

using ::Quillon::LanguageServer::MethodDescriptor;
using ::Quillon::LanguageServer::Protocol::DidChangeTextDocumentParams;
using ::Quillon::LanguageServer::Protocol::DidCloseTextDocumentParams;
using ::Quillon::LanguageServer::Protocol::DidOpenTextDocumentParams;
using Platform::CancellationToken;

TextDocumentEventArgs::TextDocumentEventArgs(std::shared_ptr<TextDocument> document) : Document(std::move(document)) {
  // Tests the member, not the parameter, which has been moved from by now and is always empty.
  if (!Document) throw Platform::ArgumentNullException("document");
}

TextDocumentEditEventArgs::TextDocumentEditEventArgs(std::shared_ptr<TextDocument> document,
                                                     std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> oldSnapshot,
                                                     std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> newSnapshot)
    : Document(std::move(document)), OldSnapshot(std::move(oldSnapshot)), NewSnapshot(std::move(newSnapshot)) {
  if (!Document) throw Platform::ArgumentNullException("document");
  if (!OldSnapshot) throw Platform::ArgumentNullException("oldSnapshot");
  if (!NewSnapshot) throw Platform::ArgumentNullException("newSnapshot");
}

// The factory is held as a plain pointer and may be null; one that is given has to outlive its use
// in OnOpen.
TextDocumentCollection::TextDocumentCollection(ITextDocumentFactory* factory) : factory_(factory) {}

// The key is the document's URI at this moment. A later SetUri does not move the entry, which is
// why a rename has to take the document out and add it again.
std::shared_ptr<TextDocument> TextDocumentCollection::AddDocument(std::shared_ptr<TextDocument> document) {
  if (!document) throw Platform::ArgumentNullException("document");
  std::shared_ptr<TextDocument> replaced;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    auto& slot = documents_[document->Uri()];
    // For a new URI, operator[] has just made an empty slot, so nothing is replaced. Adding the
    // document that is already there must not count as a replacement either, or it would be
    // disposed while still in the map.
    if (slot != document) replaced = std::move(slot);
    slot = document;
  }
  // The replaced document is gone from the collection: release what it holds.
  if (replaced) replaced->Dispose();
  // Raised after the lock is released: a handler that calls TryGetDocument would otherwise wait
  // for a lock its own thread holds. A document that was replaced gets no DocumentClosed.
  DocumentOpened.Raise(*this, TextDocumentEventArgs(document));
  return document;
}

bool TextDocumentCollection::CloseDocument(const ClientUri& uri, std::shared_ptr<TextDocument>* document) {
  return RemoveDocument(uri, document, true);
}

bool TextDocumentCollection::RemoveDocument(const ClientUri& uri, std::shared_ptr<TextDocument>* document, bool dispose) {
  std::shared_ptr<TextDocument> removed;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    auto found = documents_.find(uri);
    if (found == documents_.end()) {
      // Clears the caller's pointer, so a failed removal cannot be mistaken for a success through
      // a value left from before.
      if (document) document->reset();
      return false;
    }
    // Taken out before the erase, which destroys the entry and makes the iterator invalid.
    removed = std::move(found->second);
    documents_.erase(found);
  }
  // Listeners run before Dispose and so still see the document with what it holds, but it can no
  // longer be found in the collection. The pointer is moved to the caller last because both steps
  // above need it.
  DocumentClosed.Raise(*this, TextDocumentEventArgs(removed));
  if (dispose) removed->Dispose();
  if (document) *document = std::move(removed);
  return true;
}

bool TextDocumentCollection::RenameDocument(const ClientUri& oldUri, const ClientUri& newUri) {
  // Equal URIs stop here, so listeners get no needless close and open.
  if (oldUri.ToString() == newUri.ToString()) return false;
  std::shared_ptr<TextDocument> document;
  // The same document lives on under the new URI: it keeps what it holds.
  if (!RemoveDocument(oldUri, &document, false)) return false;
  // Must come between the two steps: DocumentClosed has then been raised with the old URI, and
  // AddDocument reads the new one as its key. The lock is not held across the rename, so for a
  // moment other threads find the document under neither URI.
  document->SetUri(newUri);
  AddDocument(std::move(document));
  return true;
}

// The caller shares ownership, so the document stays alive even if another thread closes it right
// after the lookup.
std::shared_ptr<TextDocument> TextDocumentCollection::TryGetDocument(const ClientUri& uri) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : found->second;
}

void TextDocumentCollection::ForEachDocument(const std::function<void(const std::shared_ptr<TextDocument>&)>& action) const {
  // The action runs on a copy of the list, without the lock, so it may add or close documents. It
  // can therefore still be handed a document that was closed in the meantime, and misses those
  // added after the copy.
  std::vector<std::shared_ptr<TextDocument>> documents;
  {
    std::shared_lock<std::shared_mutex> guard(lock_);
    documents.reserve(documents_.size());
    for (const auto& entry : documents_) documents.push_back(entry.second);
  }
  for (const auto& document : documents) action(document);
}

std::size_t TextDocumentCollection::Count() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return documents_.size();
}

void TextDocumentCollection::Dispose() {
  std::unique_lock<std::shared_mutex> guard(lock_);
  documents_.clear();
}

void TextDocumentCollection::OnOpen(const std::optional<DidOpenTextDocumentParams>& params) {
  if (!params || !params->TextDocument) return;
  std::shared_ptr<TextDocument> document =
      factory_ ? factory_->Create(*params->TextDocument) : std::make_shared<TextDocument>(*params->TextDocument);
  AddDocument(std::move(document));
}

void TextDocumentCollection::OnChange(::Quillon::LanguageServer::CommonLanguageServer& server,
                                      const std::optional<DidChangeTextDocumentParams>& params) {
  if (!params) return;
  if (!params->ContentChanges) throw Platform::ArgumentNullException("contentChanges");
  // Tested before the document identifier, so an empty change list is ignored even when the
  // identifier is missing.
  if (params->ContentChanges->empty()) return;
  if (!params->TextDocument) throw Platform::ArgumentNullException("textDocument");
  ClientUri uri(params->TextDocument->Uri);
  std::shared_ptr<TextDocument> document = TryGetDocument(uri);
  // Changes for a URI that is not open are dropped without a message.
  if (!document) return;
  // Taken before the changes are applied, as the document then holds only the new snapshot and the
  // event needs both.
  auto oldSnapshot = document->Snapshot();
  // The snapshot's version is the one after the client's; the client may
  // send any 32-bit version, the largest one included.
  const std::int32_t version = params->TextDocument->Version;
  // Version 7 from the client gives snapshot version 8; 2147483647 stays as it is, because adding
  // 1 would overflow a signed integer.
  const std::int32_t next = version == std::numeric_limits<std::int32_t>::max() ? version : version + 1;
  bool applied = false;
  try {
    applied = document->ApplyChanges(next, *params->ContentChanges);
  } catch (const std::exception& error) {
    // The document keeps its text; say so, since the editor and the server
    // now disagree about it.
    server.MessageWriter().WriteMessage(
        "The changes to '" + Platform::Utf16ToUtf8(uri.ToString()) + "' could not be applied: " + error.what(),
        MessageType::Error);
    server.MessageWriter().WriteExceptionTelemetry(error);
    // Leaves without raising DocumentChanged, as there is no new text to report.
    return;
  }
  // An applied list does not prove the text differs: if each change was a no-op,
  // TextDocument::ApplyChanges still returns true and both snapshots in the event are the same
  // object.
  if (applied) DocumentChanged.Raise(*this, TextDocumentEditEventArgs(document, oldSnapshot, document->Snapshot()));
}

void TextDocumentCollection::OnClose(const std::optional<DidCloseTextDocumentParams>& params) {
  if (!params) return;
  if (!params->textDocument) throw Platform::ArgumentNullException("textDocument");
  CloseDocument(ClientUri(params->textDocument->Uri));
}

// The handlers capture this collection by plain pointer, and the change handler also captures the
// server by reference, so both must stay alive for as long as notifications can arrive.
void TextDocumentCollection::HookRPC(::Quillon::LanguageServer::CommonLanguageServer& server) {
  server.AddMethod(MethodDescriptor::CreateNotificationHandler<std::optional<DidOpenTextDocumentParams>>(
      server, "textDocument/didOpen",
      [this](const std::optional<DidOpenTextDocumentParams>& params, CancellationToken) { OnOpen(params); }));
  server.AddMethod(MethodDescriptor::CreateNotificationHandler<std::optional<DidChangeTextDocumentParams>>(
      server, "textDocument/didChange",
      [this, &server](const std::optional<DidChangeTextDocumentParams>& params, CancellationToken) {
        OnChange(server, params);
      }));
  server.AddMethod(MethodDescriptor::CreateNotificationHandler<std::optional<DidCloseTextDocumentParams>>(
      server, "textDocument/didClose",
      [this](const std::optional<DidCloseTextDocumentParams>& params, CancellationToken) { OnClose(params); }));
  // A save changes nothing held here: the editor's text is the document's
  // already, and the disk's is read again when the document closes.
  server.AddMethod(MethodDescriptor::CreateNotificationHandler<Platform::JsonValue>(
      server, "textDocument/didSave", [](const Platform::JsonValue&, CancellationToken) {}));
}

}  // namespace Quillon::PHP::LSP::Text
