/*
 * Keeps the text of one PHP or Blade document together with its tokens and latest parse, and
 * delays parsing until typing pauses. An edit goes through ApplyChanges, which swaps in the new
 * content, cancels work tied to the old one, classifies the effect on nearby tokens and leaves one
 * dirty entry. DirtyDocumentsSet later calls ParseDirty, which parses into a new PhpSourceUnit,
 * publishes its node and may pass it to the workspace project. Content, tokens and node are
 * swapped atomically, while the dirty list has its own mutex.
 */
#include "server/PhpTextDocument.h"

#include <utility>

#include "features/PathUtils2.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/project/ProjectAnalysis.h"
#include "platform/Exceptions.h"
#include "server/BladeProjectionUtils.h"
#include "server/PhpSourceUnit.h"
#include "server/WorkspaceProject.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

using Syntax::TokenCategory;
using Syntax::Tokens;

const char* ToString(TextChangeSideEffect effect) {
  switch (effect) {
    case TextChangeSideEffect::None: return "None";
    case TextChangeSideEffect::TokensDiffer: return "TokensDiffer";
    case TextChangeSideEffect::BracesDiffer: return "BracesDiffer";
    case TextChangeSideEffect::Destructive: return "Destructive";
  }
  return "";
}

std::string PhpTextDocument::DirtySnapshot::ToString() const {
  std::string version;
  if (auto* snap = FastCast<const Quillon::Text::Snapshot::TextSnap>(Snapshot.get()))
    version = std::to_string(snap->Version());
  return "Snapshot " + version + " (" + LanguageServer::ToString(Effect) + ")";
}

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
std::function<void(const PhpSourceUnit&)>& Hook() {
  static std::function<void(const PhpSourceUnit&)> hook;
  return hook;
}

int32_t VersionOf(const ITextSnap* snapshot) {
  return FastCast<const Quillon::Text::Snapshot::TextSnap>(snapshot) ? snapshot->Version() : 0;
}

}  // namespace

void PhpTextDocument::SetParseHook(std::function<void(const PhpSourceUnit&)> hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(hook);
}

PhpTextDocument::PhpTextDocument(Nodes::Project::IProject* project,
                                 const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item,
                                 Syntax::LanguageFeatures features, int64_t time)
    : TextDocument(item), project_(project), languageId_(item.LanguageId.value_or(std::u16string())) {
  features_.store(features);
  Initialize(time, item.Version);
}

PhpTextDocument::PhpTextDocument(Nodes::Project::IProject* project, ClientUri uri, std::shared_ptr<ITextSnap> snapshot,
                                 Syntax::LanguageFeatures features, int64_t time, int32_t version)
    : TextDocument(std::move(uri), std::move(snapshot)), project_(project) {
  features_.store(features);
  Initialize(time, version);
}

PhpTextDocument::~PhpTextDocument() = default;

void PhpTextDocument::Initialize(int64_t time, int32_t version) {
  auto [content, projection] = BuildProjection(Uri(), Snapshot());
  // Text, projection and stamp go into one immutable object, so a reader on another thread gets
  // three values that belong together.
  content_.store(std::make_shared<const Content>(Content{content, projection, VersionStamp(time, version)}));
  sourceView_ = projection ? projection->SourceSnapshot() : content;
  contentView_ = content;
}

std::pair<std::shared_ptr<const ITextSnap>, std::shared_ptr<const TextProjection>> PhpTextDocument::BuildProjection(
    const ClientUri& uri, const std::shared_ptr<ITextSnap>& snapshot) {
  if (Editor::PathUtils2::IsBladeFile(uri.ToString())) {
    auto projection = BladeProjectionUtils::CreateBladeProjection(snapshot);
    return {FastPointerCast<const ITextSnap>(projection->ContentSnapshot()), projection};
  }
  return {snapshot, nullptr};
}

// Tells a document open in the editor, whose snapshot names it as owner, from one that is not. The
// answer decides whether literals and text are kept and whether a failed first parse gets an empty
// tree.
bool PhpTextDocument::OwnsSnapshot() const {
  auto snapshot = Snapshot();
  return snapshot && snapshot->Owner() == static_cast<const TextDocument*>(this);
}

std::shared_ptr<const ITextSnap> PhpTextDocument::ContentSnapshotValue() const { return content_.load()->Snapshot; }
std::shared_ptr<const TextProjection> PhpTextDocument::ProjectionValue() const { return content_.load()->Projection; }
VersionStamp PhpTextDocument::Stamp() const { return content_.load()->Stamp; }

void PhpTextDocument::SetLanguageFeatures(Syntax::LanguageFeatures features) {
  if (features_.exchange(features) == features) return;
  // Both were made under the old features; without a node, the next ParseDirty parses the text
  // even if no edit is pending.
  tokens_.store(nullptr);
  parsedNode_.store(nullptr);
}

bool PhpTextDocument::ApplyChanges(std::int32_t version, const std::vector<ContentChange>& changes) {
  TokenInfo before[TextChangeSideEffectHelper::Capacity];
  // Has to run before the edit is applied, because it reads the tokens of the old text around the
  // change.
  auto state = TextChangeSideEffectHelper::GetStateAt(before, TextChangeSideEffectHelper::Capacity, *this, changes);
  if (!TextDocument::ApplyChanges(version, changes)) return false;
  // The parsed text stays until the next parse; the versions typed since
  // must not stay with it.
  if (auto unit = ParsedUnit())
    if (auto parsed = FastPointerCast<const Quillon::Text::Snapshot::TextSnap>(unit->TextSnapshot()))
      parsed->ShortenHistoryTo(Snapshot());
  if (Update(Snapshot(), LanguageFeatures())) {
    auto effect = TextChangeSideEffect::Destructive;
    if (auto tokens = tokens_.load())
      effect = TextChangeSideEffectHelper::GetEffect(before, TextChangeSideEffectHelper::Capacity, *tokens, state);
    std::lock_guard<std::mutex> guard(dirtyLock_);
    // One entry stands for every edit since the last parse: the newest text
    // with all their effects. Older texts are not kept to fall back on.
    if (!dirty_.empty()) effect = effect | dirty_.back().Effect;
    dirty_.assign(1, DirtySnapshot{ContentSnapshotValue(), effect});
    hasDirty_.store(true);
  }
  return true;
}

bool PhpTextDocument::Update(const std::shared_ptr<ITextSnap>& snapshot, Syntax::LanguageFeatures features) {
  VersionStamp stamp = VersionStamp::Now(VersionOf(snapshot.get()));
  // A stamp equal to or older than the current one is refused, so a late update cannot replace
  // newer text; ApplyChanges then records nothing to parse.
  if (Stamp().CompareTo(stamp) >= 0) return false;
  auto [content, projection] = BuildProjection(Uri(), snapshot);
  SetLanguageFeatures(features);
  UpdateText(std::move(content), std::move(projection), stamp);
  return true;
}

void PhpTextDocument::UpdateText(std::shared_ptr<const ITextSnap> content,
                                 std::shared_ptr<const TextProjection> projection, VersionStamp stamp) {
  auto old = content_.load();
  content_.store(std::make_shared<const Content>(Content{content, projection, stamp}));
  sourceView_ = projection ? projection->SourceSnapshot() : content;
  contentView_ = content;
  if (auto tokens = tokens_.load()) {
    int32_t first = old && old->Snapshot ? TextDocument::DetermineFirstChange(old->Snapshot.get(), content.get()) : 0;
    tokens->Invalidate(first, content);
  }
  // Comes last so that work restarted after the cancellation reads the new content.
  RefreshCancellationSource();
}

std::shared_ptr<TokensBuffer> PhpTextDocument::Tokens() {
  if (auto tokens = tokens_.load()) return tokens;
  auto created = std::make_shared<TokensBuffer>(ContentSnapshotValue(), LanguageFeatures());
  std::shared_ptr<TokensBuffer> expected;
  // If two threads race here, the loser drops its buffer and returns the winner's, which the
  // failed exchange put in expected, so both share one buffer.
  if (tokens_.compare_exchange_strong(expected, created)) return created;
  return expected;
}

Platform::CancellationToken PhpTextDocument::CurrentSnapshotToken() {
  auto source = cancellation_.load();
  if (!source) {
    auto created = std::make_shared<Platform::CancellationTokenSource>();
    std::shared_ptr<Platform::CancellationTokenSource> expected;
    source = cancellation_.compare_exchange_strong(expected, created) ? created : expected;
  }
  // A content change may take and dispose the source after it was loaded here; the caller then
  // gets an exception instead of a token for outdated text.
  if (source->IsDisposed()) throw Platform::ObjectDisposedException("CancellationTokenSource");
  return source->Token();
}

void PhpTextDocument::RefreshCancellationSource() {
  // The exchange hands a source to one caller only, so it is cancelled once, and the next
  // CurrentSnapshotToken creates a new one.
  if (auto source = cancellation_.exchange(nullptr)) {
    try {
      source->Cancel();
    } catch (...) {
      // A callback's failure is its own; the content has changed regardless.
    }
    source->Dispose();
  }
}

std::shared_ptr<PhpSourceUnit> PhpTextDocument::ParsedUnit() const {
  auto node = parsedNode_.load();
  if (!node || !node->GlobalCodeElement()) return nullptr;
  auto* unit = FastCast<PhpSourceUnit>(node->GlobalCodeElement()->SourceUnit());
  // The node's owner is the unit itself (aliasing), so this shares it.
  return unit ? std::shared_ptr<PhpSourceUnit>(node, unit) : nullptr;
}

std::vector<PhpTextDocument::DirtySnapshot> PhpTextDocument::DirtySnapshots() const {
  std::lock_guard<std::mutex> guard(dirtyLock_);
  return dirty_;
}

// Returns true only when a pending edit was parsed; the parse of a document that has no node yet
// still ends in false. dirtyLock_ is held while an edit is parsed, so ApplyChanges waits to record
// the next one, and nothing called from TryParseSnapshot may take that lock.
bool PhpTextDocument::ParseDirty(std::u16string_view reason) {
  if (hasDirty_.load()) {
    std::lock_guard<std::mutex> guard(dirtyLock_);
    // After a parse that needed recovery, an entry whose edit left the tokens as they were is
    // dropped without a new parse.
    if (lastParseNeededRecovery_.load())
      while (!dirty_.empty() && dirty_.front().Effect == TextChangeSideEffect::None) dirty_.erase(dirty_.begin());
    while (!dirty_.empty()) {
      auto entry = std::move(dirty_.back());
      dirty_.pop_back();
      if (TryParseSnapshot(entry.Snapshot, reason)) {
        dirty_.clear();
        hasDirty_.store(false);
        return true;
      }
    }
    hasDirty_.store(false);
  }
  if (!parsedNode_.load()) {
    auto content = ContentSnapshotValue();
    // An editor document that cannot be parsed gets a tree without statements, so a node exists
    // and this branch is not repeated on the next call.
    if (!TryParseSnapshot(content, reason) && OwnsSnapshot()) {
      auto unit = std::make_shared<PhpSourceUnit>(*this, content);
      Publish(unit, unit->ParseEmptyAst(project_));
    }
  }
  return false;
}

// The stored pointer names the node but owns the unit, so whoever holds the node keeps the unit
// and its tree alive.
void PhpTextDocument::Publish(std::shared_ptr<PhpSourceUnit> unit, Syntax::Ast::GlobalCode* tree) {
  auto* node = Nodes::Ast::GlobalCodeNode::GetNode(tree);
  parsedNode_.store(ParsedNode(std::move(unit), node));
}

// Parses first, without the file's lock, and takes that lock only to hand over the result. Returns
// whether a tree was made, even if the text had errors.
bool PhpTextDocument::TryParseSnapshot(const std::shared_ptr<const ITextSnap>& snapshot, std::u16string_view) {
  auto unit = std::make_shared<PhpSourceUnit>(*this, snapshot);
  std::vector<PhpSourceUnit::ErrorPtr> errors;
  int32_t recovery = 0;
  bool parsed = false;
  {
    std::function<void(const PhpSourceUnit&)> hook;
    {
      std::lock_guard<std::mutex> guard(HookLock());
      // Copied so that it runs outside the lock; a hook that throws makes this parse count as
      // failed, and ParseUnit is not called.
      hook = Hook();
    }
    bool failed = false;
    if (hook) {
      try {
        hook(*unit);
      } catch (...) {
        failed = true;
      }
    }
    parsed = !failed && unit->ParseUnit(project_, OwnsSnapshot(), errors, recovery);
  }
  auto* workspace = FastCast<WorkspaceProject>(project_);
  // What goes to the project goes under the file's lock, and only while this
  // document holds the file (the editor may open or close it meanwhile).
  std::unique_lock<std::recursive_mutex> fileLock;
  bool standsForFile = true;
  if (workspace) {
    fileLock = workspace->LockFile(Uri());
    standsForFile = workspace->StandsForFile(*this);
  }
  if (parsed) {
    // A document not open in the editor keeps the tree, not the text; freed
    // before the node is published, while this thread alone sees the unit.
    bool keepsText = OwnsSnapshot() && !IsDisposed();
    if (!keepsText) unit->FreeSourceSnapshots();
    // Read before Publish replaces it: the footprints of the old and the new node are compared
    // below to see whether declarations changed.
    const ParsedNode previous = parsedNode_.load();
    Publish(unit, unit->Ast());
    if (keepsText && standsForFile && workspace && !workspace->IsDisposed()) {
      auto flags = Nodes::Project::ContainerUpdateFlags::Updated | Nodes::Project::ContainerUpdateFlags::ChangedInEditor;
      // Text in the middle of an edit: its declarations are not worth a
      // refresh of the whole project.
      const bool midEdit = (unit->UnitFlags() & PhpSourceUnit::HadSyntaxError) != 0;
      if (midEdit) flags = flags | Nodes::Project::ContainerUpdateFlags::ContainsErrors;
      const ParsedNode node = parsedNode_.load();
      workspace->UpdateNode(node, std::u16string(snapshot->Text().View()), flags);
      // The other open documents may use what this one declares: when that
      // changed, they are checked again now, not at the project's next
      // re-analysis.
      if (!midEdit && previous && node &&
          Nodes::Project::NodeFootPrint::GetFootPrint(previous.get()) != Nodes::Project::NodeFootPrint::GetFootPrint(node.get()))
        workspace->RecheckOpenDocuments(node.get());
    }
  }
  // A text overtaken by a newer edit reports no errors and leaves the two flags alone, since its
  // parse says nothing about the current content. A failed parse of the current text does get here
  // and sets the recovery flag.
  if (snapshot == ContentSnapshotValue() && !IsDisposed()) {
    if (workspace && standsForFile) workspace->Bucket().UpdateParserErrors(errors, unit);
    lastParseNeededRecovery_.store(!parsed || (unit->UnitFlags() & PhpSourceUnit::NeededRecovery) != 0);
    lastParseHadSyntaxErrors_.store((unit->UnitFlags() & PhpSourceUnit::HadSyntaxError) != 0);
  }
  return parsed;
}

void PhpTextDocument::Dispose() {
  if (disposed_.exchange(1) == 0) {
    if (auto unit = ParsedUnit()) unit->FreeSourceSnapshots();
    std::lock_guard<std::mutex> guard(dirtyLock_);
    dirty_.clear();
    hasDirty_.store(false);
  }
  RefreshCancellationSource();
}

const std::shared_ptr<const Text::ILineBreaks>& PhpTextDocument::SourceSnapshot() const { return sourceView_; }
const std::shared_ptr<const Text::ILineBreaks>& PhpTextDocument::ContentSnapshot() const { return contentView_; }
const std::vector<ProjectionArtifact>* PhpTextDocument::ProjectionMapping() const {
  auto projection = ProjectionValue();
  return projection ? projection->ProjectionMapping() : nullptr;
}

// ---- edit classification ----

TextChangeSideEffectHelper::State TextChangeSideEffectHelper::GetStateAt(TokenInfo* buffer, int32_t capacity,
                                                                         PhpTextDocument& document,
                                                                         const std::vector<PhpTextDocument::ContentChange>& changes) {
  // Only a single edit with at most 8 characters of new text is classified: typing one letter is,
  // while pasting 9 characters gives Count 0, which GetEffect takes as Destructive.
  if (changes.size() != 1 || (changes[0].Text && changes[0].Text->size() > 8)) return {0, 0};
  ::Quillon::LanguageServer::Protocol::Position start{};
  if (changes[0].range) start = changes[0].range->Start;
  int32_t offset;
  if (auto projection = document.ProjectionValue()) {
    // Turns the edit's position in the template into an offset in the generated PHP, where the
    // tokens are; a negative result ends the classification below.
    offset = TextMapping::MapFromSource(*projection, start, 1, false);
  } else {
    IdentityTextProjection identity(document.ContentSnapshotValue());
    offset = TextMapping::MapFromSource(identity, start, 1, false);
  }
  if (offset < 0) return {0, 0};
  return GetStateAt(buffer, capacity, *document.Tokens(), offset);
}

TextChangeSideEffectHelper::State TextChangeSideEffectHelper::GetStateAt(TokenInfo* buffer, int32_t capacity,
                                                                         TokensBuffer& tokens, int32_t position) {
  tokens.Tokenize(position - 1, TokensBuffer::Any);
  // Starts one token before the one at the character left of the edit, then moves back over white
  // space. For position 10, with character 9 in token 5, the window starts at token 4, or at 3
  // when 4 is white space; at the start of the text it is held at 0.
  int32_t index = tokens.FindTokenIndex(position - 1) - 1;
  while (index > 0 && tokens[index].Category == TokenCategory::WhiteSpace) --index;
  if (index < 0) index = 0;
  int32_t count = 0;
  for (; count < capacity; ++index) {
    TokenInfo token = tokens[index];
    if (token.Token == Tokens::END) break;
    if (token.Category == TokenCategory::WhiteSpace) continue;
    buffer[count++] = token;
  }
  return {position, count};
}

TextChangeSideEffect TextChangeSideEffectHelper::GetEffect(const TokenInfo* before, int32_t capacity,
                                                           TokensBuffer& tokens, State state) {
  if (state.Count <= 0) return TextChangeSideEffect::Destructive;
  std::vector<TokenInfo> after(static_cast<size_t>(capacity));
  State now = GetStateAt(after.data(), capacity, tokens, state.Position);
  // Both windows must hold the same number of tokens and start at the same offset, or they cannot
  // be compared pair by pair.
  if (now.Count != state.Count || after[0].Span.Start != before[0].Span.Start) return TextChangeSideEffect::Destructive;
  auto result = TextChangeSideEffect::None;
  auto isBrace = [](Tokens kind) { return kind == Tokens::T_LBRACE || kind == Tokens::T_RBRACE; };
  // Typing a letter at the end of the name foo lengthens a token near the front of the window but
  // keeps its kind, so the result stays None. Changing a semicolon into a brace gives TokensDiffer
  // and BracesDiffer.
  for (int32_t i = 0; i < state.Count && result != TextChangeSideEffect::Destructive; ++i) {
    const auto& a = before[i];
    const auto& b = after[static_cast<size_t>(i)];
    if (a.Token != b.Token) {
      result = result | TextChangeSideEffect::TokensDiffer;
      if (isBrace(a.Token) || isBrace(b.Token)) result = result | TextChangeSideEffect::BracesDiffer;
    } else if (i >= 3 && a.Span.Length != b.Span.Length) {
      // The first three tokens may change length, as they surround the edit; from index 3 on, a
      // new length means that later text was cut into tokens differently.
      result = result | TextChangeSideEffect::TokensDiffer;
    }
  }
  return result;
}

// ---- lazy parsing ----

DirtyDocumentsSet::DirtyDocumentsSet(Clock clock) : clock_(std::move(clock)) {
  nextParse_.store((Now() + Delay).time_since_epoch().count());
}

void DirtyDocumentsSet::Add(const std::shared_ptr<PhpTextDocument>& document) {
  nextParse_.store((Now() + Delay).time_since_epoch().count());
  if (!document) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Keyed by address, so repeated edits of one document leave a single entry.
  documents_[document.get()] = document;
}

bool DirtyDocumentsSet::TryRemove(const std::shared_ptr<::Quillon::LanguageServer::TextDocument::TextDocument>& document) {
  auto php = FastPointerCast<PhpTextDocument>(document);
  if (!php) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return documents_.erase(php.get()) > 0;
}

void DirtyDocumentsSet::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  documents_.clear();
}

size_t DirtyDocumentsSet::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return documents_.size();
}

// Takes at most one document per call and starts a new pause, so three waiting documents need
// three calls, spaced by at least Delay. True means that a document was handed to ParseDirty,
// whatever came of it.
bool DirtyDocumentsSet::TryParseLazily() {
  std::shared_ptr<PhpTextDocument> document;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (documents_.empty()) return false;
    auto now = Now();
    if (now.time_since_epoch().count() < nextParse_.load()) return false;
    nextParse_.store((now + Delay).time_since_epoch().count());
    auto first = documents_.begin();
    document = std::move(first->second);
    // Removed before parsing and parsed outside the lock, so an edit made meanwhile can add the
    // document again and is not lost.
    documents_.erase(first);
  }
  document->ParseDirty(u"parsing dirty lazily");
  return true;
}

// Parses the waiting documents in a row, with no pause between them, until none is left (no value)
// or a pause is running (the time to try again). With three waiting, an edit during the second
// parse makes it return the new end and leave the rest for later.
std::optional<DirtyDocumentsSet::TimePoint> DirtyDocumentsSet::ParseDue() {
  for (;;) {
    std::shared_ptr<PhpTextDocument> document;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (documents_.empty()) return std::nullopt;
      // An edit during the parses starts the pause again.
      if (Now() < PauseEnd()) return PauseEnd();
      auto first = documents_.begin();
      document = std::move(first->second);
      documents_.erase(first);
    }
    document->ParseDirty(u"parsing dirty lazily");
  }
}

}  // namespace Quillon::PHP::LanguageServer
