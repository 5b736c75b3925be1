#include "server/PhpTextDocument.h"

#include <utility>

namespace Quillon::PHP::LanguageServer {

PhpTextDocument::PhpTextDocument(const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item,
                                 std::chrono::system_clock::time_point openedAt)
    : TextDocument(item),
      languageId_(item.LanguageId.value_or(std::u16string())),
      lastChange_(openedAt),
      cancellation_(std::make_unique<Platform::CancellationTokenSource>()),
      token_(cancellation_->Token()) {
  pending_.push_back(Snapshot());
}

bool PhpTextDocument::ApplyChanges(
    std::int32_t version, const std::vector<::Quillon::LanguageServer::Protocol::TextDocumentContentChangeEvent>& changes) {
  bool applied = TextDocument::ApplyChanges(version, changes);
  if (applied) {
    std::lock_guard<std::mutex> guard(lock_);
    auto snapshot = Snapshot();
    // Those nobody holds any more are gone for good: forget them here, so
    // that the list itself stays as short as the live ones.
    std::erase_if(pending_, [](const auto& weak) { return weak.expired(); });
    if (pending_.empty() || pending_.back().lock() != snapshot) pending_.push_back(snapshot);
    lastChange_ = std::chrono::system_clock::now();
  }
  return applied;
}

void PhpTextDocument::Dispose() {
  std::unique_ptr<Platform::CancellationTokenSource> cancellation;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.clear();
    cancellation = std::move(cancellation_);
  }
  if (cancellation) {
    try {
      cancellation->Cancel();
    } catch (...) {
    }
    cancellation->Dispose();
  }
}

std::chrono::system_clock::time_point PhpTextDocument::LastChange() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastChange_;
}

std::vector<std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>> PhpTextDocument::TakePendingSnapshots() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::shared_ptr<Quillon::Text::Snapshot::ITextSnap>> alive;
  for (const auto& weak : std::exchange(pending_, {}))
    if (auto snapshot = weak.lock()) alive.push_back(std::move(snapshot));
  return alive;
}

Platform::CancellationToken PhpTextDocument::Cancellation() const {
  std::lock_guard<std::mutex> guard(lock_);
  return token_;
}

}  // namespace Quillon::PHP::LanguageServer
