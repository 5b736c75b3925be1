#pragma once
// An open PHP (or template) document: the frame's document plus what the PHP
// server keeps of it between parses.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/TextDocument.h"
#include "platform/Cancellation.h"

namespace Quillon::PHP::LanguageServer {

class PhpTextDocument final : public ::Quillon::LanguageServer::TextDocument::TextDocument {
 public:
  // A negative version is refused by the first snapshot, naming "version".
  PhpTextDocument(const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item,
                  std::chrono::system_clock::time_point openedAt);

  // Applies the changes like any document; when they were applied, the new
  // snapshots wait for the next parse.
  bool ApplyChanges(std::int32_t version,
                    const std::vector<::Quillon::LanguageServer::Protocol::TextDocumentContentChangeEvent>& changes) override;

  // Releases what the document keeps for parsing; the document stays usable.
  void Dispose() override;

  const std::u16string& LanguageId() const { return languageId_; }
  std::chrono::system_clock::time_point LastChange() const;
  // The snapshots made since the last parse that are still alive, oldest
  // first; taking them empties the list. The latest is always among them;
  // an older one only while something else holds it.
  std::vector<std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>> TakePendingSnapshots();
  // Cancelled when the document is disposed: work on this document stops.
  Platform::CancellationToken Cancellation() const;

 private:
  std::u16string languageId_;
  mutable std::mutex lock_;
  std::chrono::system_clock::time_point lastChange_;
  // Weak: each snapshot holds a whole copy of the text, and an editor sends
  // thousands of changes between two parses.
  std::vector<std::weak_ptr<Quillon::Text::Snapshot::ITextSnap>> pending_;
  std::unique_ptr<Platform::CancellationTokenSource> cancellation_;
  Platform::CancellationToken token_;
};

}  // namespace Quillon::PHP::LanguageServer
