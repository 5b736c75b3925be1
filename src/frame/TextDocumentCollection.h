#pragma once
// The documents the editor has open, kept in step with its edits through the
// "textDocument/didOpen", "didChange" and "didClose" notifications (and
// "didSave", which asks for nothing), with events for the rest of the server.
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "frame/ClientUri.h"
#include "frame/DocumentRecords.h"
#include "frame/TextDocument.h"
#include "platform/Disposable.h"

namespace Quillon::LanguageServer {
class CommonLanguageServer;
}

namespace Quillon::PHP::LSP::Text {

using ::Quillon::LanguageServer::TextDocument::ClientUri;
using ::Quillon::LanguageServer::TextDocument::TextDocument;

class ITextDocumentFactory {
 public:
  virtual ~ITextDocumentFactory() = default;
  virtual std::shared_ptr<TextDocument> Create(const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item) = 0;
};

struct TextDocumentEventArgs {
  // A missing document is an argument-null error naming "document".
  explicit TextDocumentEventArgs(std::shared_ptr<TextDocument> document);
  std::shared_ptr<TextDocument> Document;
};

struct TextDocumentEditEventArgs {
  TextDocumentEditEventArgs(std::shared_ptr<TextDocument> document,
                            std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> oldSnapshot,
                            std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> newSnapshot);
  std::shared_ptr<TextDocument> Document;
  std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> OldSnapshot;
  std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> NewSnapshot;
};

class TextDocumentCollection;

// Handlers run synchronously, in the order they were added, on the thread
// that raised the event.
template <class Args>
class Event {
 public:
  using Handler = std::function<void(const TextDocumentCollection& sender, const Args& args)>;
  void Add(Handler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handlers_.push_back(std::make_shared<Handler>(std::move(handler)));
  }
  void Raise(const TextDocumentCollection& sender, const Args& args) const {
    std::vector<std::shared_ptr<Handler>> handlers;
    {
      std::lock_guard<std::mutex> guard(lock_);
      handlers = handlers_;
    }
    for (const auto& handler : handlers) (*handler)(sender, args);
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Handler>> handlers_;
};

class TextDocumentCollection : public Platform::IDisposable {
 public:
  // Without a factory, opened items become plain TextDocuments.
  explicit TextDocumentCollection(ITextDocumentFactory* factory = nullptr);

  // Stores the document under its URI. A document already open under that
  // URI is replaced and disposed (without DocumentClosed). Raises DocumentOpened.
  std::shared_ptr<TextDocument> AddDocument(std::shared_ptr<TextDocument> document);
  // Removes the document, raises DocumentClosed, then disposes it.
  bool CloseDocument(const ClientUri& uri, std::shared_ptr<TextDocument>* document = nullptr);
  // Moves an open document to a new URI (a close and an add of the same
  // document); false when the URIs are exactly equal or none is open.
  bool RenameDocument(const ClientUri& oldUri, const ClientUri& newUri);
  std::shared_ptr<TextDocument> TryGetDocument(const ClientUri& uri) const;
  void ForEachDocument(const std::function<void(const std::shared_ptr<TextDocument>&)>& action) const;
  std::size_t Count() const;

  // Registers the four notification handlers on the server.
  void HookRPC(::Quillon::LanguageServer::CommonLanguageServer& server);

  // Forgets every document, without events and without disposing them.
  void Dispose() override;

  Event<TextDocumentEventArgs> DocumentOpened;
  Event<TextDocumentEventArgs> DocumentClosed;
  Event<TextDocumentEditEventArgs> DocumentChanged;

 private:
  bool RemoveDocument(const ClientUri& uri, std::shared_ptr<TextDocument>* document, bool dispose);
  void OnOpen(const std::optional<::Quillon::LanguageServer::Protocol::DidOpenTextDocumentParams>& params);
  void OnChange(::Quillon::LanguageServer::CommonLanguageServer& server,
                const std::optional<::Quillon::LanguageServer::Protocol::DidChangeTextDocumentParams>& params);
  void OnClose(const std::optional<::Quillon::LanguageServer::Protocol::DidCloseTextDocumentParams>& params);

  ITextDocumentFactory* factory_;
  mutable std::shared_mutex lock_;
  std::unordered_map<ClientUri, std::shared_ptr<TextDocument>> documents_;
};

}  // namespace Quillon::PHP::LSP::Text
