#pragma once
// The server's document: an editor document open in the client, or a
// temporary one built around a snapshot (a file read from disk, a range being
// formatted). Edits only record the new text with a cheap estimate of how
// much they changed the tokens; parsing happens when a feature needs the tree
// (ParseDirty) or once typing pauses (DirtyDocumentsSet).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "frame/TextDocument.h"
#include "model/contracts/Projects.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Cancellation.h"
#include "server/TextProjection.h"
#include "server/VersionStamp.h"
#include "text/LanguageFeatures.h"

namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
}

namespace Quillon::PHP::LanguageServer {

class PhpSourceUnit;
using CodeSense::Parser::TokenInfo;
using CodeSense::Parser::TokensBuffer;

// How much an edit changed the tokens around it. A brace change always comes
// with TokensDiffer, so the values met are 0, 1 and 3.
enum class TextChangeSideEffect : int32_t { None = 0, TokensDiffer = 1, BracesDiffer = 2, Destructive = 3 };
constexpr TextChangeSideEffect operator|(TextChangeSideEffect a, TextChangeSideEffect b) {
  return static_cast<TextChangeSideEffect>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
const char* ToString(TextChangeSideEffect effect);

class PhpTextDocument final : public ::Quillon::LanguageServer::TextDocument::TextDocument,
                              public ITextProjection,
                              public std::enable_shared_from_this<PhpTextDocument> {
 public:
  using ClientUri = ::Quillon::LanguageServer::TextDocument::ClientUri;
  using ContentChange = ::Quillon::LanguageServer::Protocol::TextDocumentContentChangeEvent;
  using ParsedNode = std::shared_ptr<Nodes::Ast::GlobalCodeNode>;
  // What the parse of a document decides on; the language-level value a
  // document starts with.
  static constexpr Syntax::LanguageFeatures InitialFeatures = static_cast<Syntax::LanguageFeatures>(0x1FFF0);

  // A content snapshot produced by an edit and not parsed yet, with the
  // effects of the edits it stands for.
  struct DirtySnapshot {
    std::shared_ptr<const ITextSnap> Snapshot;
    TextChangeSideEffect Effect = TextChangeSideEffect::None;
    std::string ToString() const;
  };

  // The editor form: the item's text (empty when none) at its version, in a
  // snapshot this document owns.
  PhpTextDocument(Nodes::Project::IProject* project, const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item,
                  Syntax::LanguageFeatures features, int64_t time);
  // The temporary form around a given snapshot, which the document does not own.
  PhpTextDocument(Nodes::Project::IProject* project, ClientUri uri, std::shared_ptr<ITextSnap> snapshot,
                  Syntax::LanguageFeatures features, int64_t time, int32_t version);
  ~PhpTextDocument() override;

  // Applies the changes like any document and records the new content with
  // the edit's effect for the next parse.
  bool ApplyChanges(std::int32_t version, const std::vector<ContentChange>& changes) override;
  // Takes a new text when its stamp (now, its version) is newer than the
  // stored one; false and nothing changed otherwise.
  bool Update(const std::shared_ptr<ITextSnap>& snapshot, Syntax::LanguageFeatures features);

  // Parses the newest pending content, falling back on the current content
  // (or an empty tree, for an editor document) when there is no parsed node.
  // True when a pending content was parsed. `reason` names the caller.
  bool ParseDirty(std::u16string_view reason);
  // True when the parse produced a tree.
  bool TryParseSnapshot(const std::shared_ptr<const ITextSnap>& snapshot, std::u16string_view reason);

  Syntax::LanguageFeatures LanguageFeatures() const { return features_.load(); }
  // A different value drops the token buffer and the parsed node.
  void SetLanguageFeatures(Syntax::LanguageFeatures features);

  // Created on first use over the content.
  std::shared_ptr<TokensBuffer> Tokens();
  std::shared_ptr<TokensBuffer> TryGetTokens() const { return tokens_.load(); }
  // Cancelled by the next change of the content.
  Platform::CancellationToken CurrentSnapshotToken();
  void RefreshCancellationSource();

  ParsedNode ParsedNodeValue() const { return parsedNode_.load(); }
  // The unit behind the parsed node, kept alive by it.
  std::shared_ptr<PhpSourceUnit> ParsedUnit() const;
  std::shared_ptr<const ITextSnap> ContentSnapshotValue() const;
  std::shared_ptr<const TextProjection> ProjectionValue() const;
  VersionStamp Stamp() const;
  std::vector<DirtySnapshot> DirtySnapshots() const;
  bool OwnsSnapshot() const;
  bool IsDisposed() const { return disposed_.load() != 0; }
  bool LastParseNeededRecovery() const { return lastParseNeededRecovery_.load(); }
  bool LastParseHadSyntaxErrors() const { return lastParseHadSyntaxErrors_.load(); }
  Nodes::Project::IProject* Project() const { return project_; }
  const std::u16string& LanguageId() const { return languageId_; }

  // The first Dispose frees the text of the parsed unit; every one drops the
  // cancellation source.
  void Dispose() override;

  // ITextProjection, for the request loop (where edits arrive); other threads
  // take ContentSnapshotValue and ProjectionValue.
  const std::shared_ptr<const Text::ILineBreaks>& SourceSnapshot() const override;
  const std::shared_ptr<const Text::ILineBreaks>& ContentSnapshot() const override;
  const std::vector<ProjectionArtifact>* ProjectionMapping() const override;

  // What a parse calls for every document before its parse; tests use it to
  // make a parse fail.
  static void SetParseHook(std::function<void(const PhpSourceUnit&)> hook);

 private:
  struct Content {
    std::shared_ptr<const ITextSnap> Snapshot;
    std::shared_ptr<const TextProjection> Projection;
    VersionStamp Stamp;
  };
  void Initialize(int64_t time, int32_t version);
  static std::pair<std::shared_ptr<const ITextSnap>, std::shared_ptr<const TextProjection>> BuildProjection(
      const ClientUri& uri, const std::shared_ptr<ITextSnap>& snapshot);
  void UpdateText(std::shared_ptr<const ITextSnap> content, std::shared_ptr<const TextProjection> projection,
                  VersionStamp stamp);
  void Publish(std::shared_ptr<PhpSourceUnit> unit, Syntax::Ast::GlobalCode* tree);

  Nodes::Project::IProject* project_;
  std::u16string languageId_;
  Platform::AtomicSharedPtr<const Content> content_;
  std::atomic<Syntax::LanguageFeatures> features_{InitialFeatures};
  Platform::AtomicSharedPtr<TokensBuffer> tokens_;
  Platform::AtomicSharedPtr<Platform::CancellationTokenSource> cancellation_;
  Platform::AtomicSharedPtr<Nodes::Ast::GlobalCodeNode> parsedNode_;
  // The waiting content, at most one entry: an edit replaces the entry with
  // the new content and the union of the effects. Its lock is also the
  // document's parse lock while an entry waits.
  mutable std::mutex dirtyLock_;
  std::vector<DirtySnapshot> dirty_;
  std::atomic<bool> hasDirty_{false};
  std::atomic<int32_t> disposed_{0};
  std::atomic<bool> lastParseNeededRecovery_{false};
  std::atomic<bool> lastParseHadSyntaxErrors_{false};
  // Loop-side views for ITextProjection.
  std::shared_ptr<const Text::ILineBreaks> sourceView_;
  std::shared_ptr<const Text::ILineBreaks> contentView_;
};

// The token state around an edit: the kinds, starts and lengths of the tokens
// in front of it, before and after, compared to classify the edit.
class TextChangeSideEffectHelper {
 public:
  TextChangeSideEffectHelper() = delete;
  struct State {
    int32_t Position = 0;
    int32_t Count = 0;
  };
  static constexpr int32_t Capacity = 8;
  // Before the edit is applied; count 0 for anything but one change of at
  // most 8 characters.
  static State GetStateAt(TokenInfo* buffer, int32_t capacity, PhpTextDocument& document,
                          const std::vector<PhpTextDocument::ContentChange>& changes);
  static State GetStateAt(TokenInfo* buffer, int32_t capacity, TokensBuffer& tokens, int32_t position);
  static TextChangeSideEffect GetEffect(const TokenInfo* before, int32_t capacity, TokensBuffer& tokens, State state);
};

// The documents edited since their last parse. Lazy parsing waits until no
// document has been edited for 250 ms: TryParseLazily then parses one per
// call, ParseDue all of them.
class DirtyDocumentsSet {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;
  static constexpr std::chrono::milliseconds Delay{250};

  explicit DirtyDocumentsSet(Clock clock = {});
  void Add(const std::shared_ptr<PhpTextDocument>& document);
  bool TryRemove(const std::shared_ptr<::Quillon::LanguageServer::TextDocument::TextDocument>& document);
  bool TryParseLazily();
  // Parses every waiting document once the pause has passed. When documents
  // still wait (edited meanwhile), the time the pause now ends.
  std::optional<TimePoint> ParseDue();
  // When the pause after the last edit ends.
  TimePoint PauseEnd() const { return TimePoint(TimePoint::duration(nextParse_.load())); }
  size_t Count() const;
  void Clear();

 private:
  std::chrono::steady_clock::time_point Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
  Clock clock_;
  mutable std::mutex lock_;
  std::unordered_map<PhpTextDocument*, std::shared_ptr<PhpTextDocument>> documents_;
  std::atomic<std::chrono::steady_clock::time_point::rep> nextParse_;
};

}  // namespace Quillon::PHP::LanguageServer
