#pragma once
// Every diagnostic the server publishes passes through the error bucket of
// its project: per document, the latest errors of four producers (parser,
// analysis, code-action hints, unreferenced private members), the documents
// whose errors changed since they were last handed out (open documents
// first), and the descriptors and conventions that belong to that path: the
// hint descriptor and the problem exclusions of the settings.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "features/editor/ErrorUtils.h"
#include "features/editor/SubPathMatchFactory.h"
#include "features/refactoring/codeactions/CodeActionInfo.h"
#include "frame/ClientUri.h"
#include "model/config/IConventionContext.h"
#include "model/config/Workspace.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Events.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::LanguageServer {

class PhpSourceUnit;
class WorkspaceProject;

using ErrorPtr = std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>;
using ErrorList = std::vector<ErrorPtr>;

// The errors of one producer for one document. A slot never written has no
// list; a written one always has one (empty when there are no errors). The
// unit is kept only beside errors, so a clean file's tree is not held here.
struct ErrorsSnapshot {
  std::shared_ptr<const ErrorList> Errors;
  std::shared_ptr<const PhpSourceUnit> Unit;
  bool HasErrors() const { return Errors && !Errors->empty(); }
};

// The four slots of a document. Slots are replaced whole (copy on write), so a
// publisher holding the object reads each slot consistently while producers
// store newer ones.
class FileErrors {
 public:
  static constexpr int SlotCount = 4;
  enum Slot : int { Parser = 0, Analysis = 1, Hints = 2, UnusedMembers = 3 };

  explicit FileErrors(::Quillon::LanguageServer::TextDocument::ClientUri uri) : uri_(std::move(uri)) {}
  const ::Quillon::LanguageServer::TextDocument::ClientUri& Uri() const { return uri_; }
  // IndexOutOfRangeException outside 0 to 3.
  std::shared_ptr<const ErrorsSnapshot> Get(int slot) const;
  void Set(int slot, std::shared_ptr<const ErrorsSnapshot> snapshot);
  // No slot holds errors.
  bool IsEmpty() const;
  // Every stored error, slot by slot.
  ErrorList AllErrors() const;

 private:
  ::Quillon::LanguageServer::TextDocument::ClientUri uri_;
  std::array<Platform::AtomicSharedPtr<const ErrorsSnapshot>, SlotCount> slots_;
};

class ErrorBucket {
 public:
  using ClientUri = ::Quillon::LanguageServer::TextDocument::ClientUri;
  // Whether the unit's document is the one open in the editor for its URI.
  using OpenInEditor = std::function<bool(const PhpSourceUnit&)>;

  // Called, outside the bucket's locks, each time an open document's
  // diagnostics changed (it is marked priority dirty): its publisher need not
  // wait for a tick.
  using PriorityChanged = std::function<void()>;

  explicit ErrorBucket(OpenInEditor isOpenInEditor = {}, PriorityChanged priorityChanged = {});

  // Stores one producer's errors for the unit's document; true when they
  // differ from what the slot held (and the document is marked dirty:
  // priority when `priority` is set).
  bool UpdateErrors(const ErrorList& errors, int slot, const std::shared_ptr<const PhpSourceUnit>& unit, bool priority);
  // The parser's errors after a parse. A unit without a tree also empties the
  // analysis slot, unless its document is open (an open document keeps its
  // last analysis diagnostics while it cannot be parsed).
  bool UpdateParserErrors(const ErrorList& errors, const std::shared_ptr<const PhpSourceUnit>& unit);
  bool UpdateAnalysisErrors(const ErrorList& errors, const std::shared_ptr<const PhpSourceUnit>& unit);
  // An empty list over stored errors of that slot (normal dirty set).
  void RemoveAnalysisErrors(const ClientUri& uri);
  void RemoveHints(const ClientUri& uri);
  // Drops the document's entry and marks it, so that its diagnostics are
  // cleared. The text form is the project's file key (a normalised URI).
  void NodeRemoved(const ClientUri& uri);
  void NodeRemoved(std::u16string_view uriText);
  // Marks every document that has an entry (conventions change severities).
  void AllDirty();
  // Up to `maximum` changed documents, taken out of their dirty set: the
  // priority set while it holds any (or always with `priorityOnly`), else
  // the normal one. A document without entry comes with four unwritten slots.
  std::vector<std::shared_ptr<const FileErrors>> GetDirtyErrors(int maximum, bool priorityOnly);

  std::shared_ptr<const FileErrors> TryGet(const ClientUri& uri) const;
  // Documents with an entry.
  std::vector<ClientUri> Uris() const;
  bool IsEmpty() const;
  size_t DirtyCount() const;

  // Equal for publishing: code, severity, span and message.
  static bool ErrorsEqual(const ErrorList* a, const ErrorList* b);

 private:
  bool IsOpen(const PhpSourceUnit& unit) const { return isOpenInEditor_ && isOpenInEditor_(unit); }
  // Keyed by the URI's text, as the project keys its files.
  using Key = std::u16string;
  template <class V>
  using Map = std::unordered_map<Key, V, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;
  struct DirtySet {
    std::vector<Key> Order;
    Map<ClientUri> Uris;
  };
  void ClearSlot(const ClientUri& uri, int slot);
  void MarkDirty(const ClientUri& uri, bool priority);

  OpenInEditor isOpenInEditor_;
  PriorityChanged priorityChanged_;
  mutable std::mutex lock_;  // guards errors_; never held while calling out
  Map<std::shared_ptr<FileErrors>> errors_;
  mutable std::mutex dirtyLock_;  // guards both dirty sets; taken after lock_ when both are held
  DirtySet dirty_;
  DirtySet priority_;
};

// The descriptor of a code-action hint lives beside the diagnostics that read
// its action's key.
using HintError = Features::Editor::HintError;

// The problem exclusions of the settings: path patterns that switch
// diagnostics "off" for the files they match, every code or a chosen few.
class WorkspaceConventions final : public Utils::EditorConfig::IConventionProvider {
 public:
  // Takes a convention name ("php_diagnostic_php0413").
  using CodePredicate = std::function<bool(std::string_view conventionName)>;

  // A missing project is an ArgumentNullException naming "project".
  explicit WorkspaceConventions(const WorkspaceProject* project);

  // A pattern that makes no matcher is ignored; no predicate takes every code.
  void SetProblemsSelector(std::u16string_view pathPattern, CodePredicate predicate = {});
  void ClearProblemsSelector();
  Platform::HandlerList<const IConventionProvider&>& OnChange() override { return onChange_; }
  // The selectors come from the settings, not from files.
  bool InvalidateDirectory(std::string_view) override { return false; }

  // The predicate of a list of codes ("PHP0413", "413").
  static CodePredicate CodesPredicate(const std::vector<std::u16string>& codes);

  class FileContext final : public Utils::EditorConfig::IConventionContext {
   public:
    FileContext(const WorkspaceConventions& conventions, std::u16string path);
    bool IsEmpty() const override;
    bool TryGetConvention(std::string_view name, std::string& value) const override;

   private:
    std::shared_ptr<const std::vector<std::pair<Editor::SubPathMatchCallback, CodePredicate>>> selectors_;
    // The path relative to its workspace folder; the whole path outside them.
    std::u16string relative_;
  };

 private:
  using Selectors = std::vector<std::pair<Editor::SubPathMatchCallback, CodePredicate>>;
  const WorkspaceProject* project_;
  std::mutex writeLock_;
  Platform::AtomicSharedPtr<const Selectors> selectors_;
  Platform::HandlerList<const IConventionProvider&> onChange_;
};

}  // namespace Quillon::PHP::LanguageServer
