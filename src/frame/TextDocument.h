#pragma once
// One open editor document: its URI and its current text snapshot, and the
// application of the editor's content changes to it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "frame/ClientUri.h"
#include "frame/DocumentRecords.h"
#include "platform/Disposable.h"
#include "text/TextSnap.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::LanguageServer::TextDocument {

class TextDocument : public Platform::IDisposable {
 public:
  // A missing snapshot is an argument-null error naming "snapshot".
  TextDocument(ClientUri uri, std::shared_ptr<Text::Snapshot::ITextSnap> snapshot);
  // The document of an opened item: its first snapshot holds the item's text
  // (empty when missing) at the item's version and is owned by this document.
  explicit TextDocument(const Protocol::TextDocumentItem& item);
  ~TextDocument() override = default;
  TextDocument(const TextDocument&) = delete;
  TextDocument& operator=(const TextDocument&) = delete;

  // The current snapshot; readers on any thread see the old or the new one.
  std::shared_ptr<Text::Snapshot::ITextSnap> Snapshot() const { return snapshot_.load(std::memory_order_acquire); }
  ClientUri Uri() const;
  void SetUri(ClientUri uri);

  // Applies the changes in order, each to the text the one before it made,
  // all at `version`. All or nothing: when one change cannot be applied (a
  // range beyond the document, a read-only snapshot), the error is raised
  // and the document keeps the snapshot it had. An empty list: false.
  virtual bool ApplyChanges(std::int32_t version, const std::vector<Protocol::TextDocumentContentChangeEvent>& changes);
  void Dispose() override {}

  // The offset of the first code unit that may differ between two snapshots
  // (missing snapshots: argument-null error).
  static std::int32_t DetermineFirstChange(const Text::Snapshot::ITextSnap* first, const Text::Snapshot::ITextSnap* second);

 protected:
  void SetSnapshot(std::shared_ptr<Text::Snapshot::ITextSnap> snapshot) {
    snapshot_.store(std::move(snapshot), std::memory_order_release);
  }

 private:
  mutable std::mutex uriLock_;
  ClientUri uri_;
  Platform::AtomicSharedPtr<Text::Snapshot::ITextSnap> snapshot_;
};

}  // namespace Quillon::LanguageServer::TextDocument
