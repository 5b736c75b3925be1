#pragma once
// The server's one set of built-in declarations: the manual books the
// php.stubs setting selects, merged into one root library that every
// workspace project references, and the read-only "phpmanual://" documents
// that show a built-in symbol's generated stub.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unordered_map>

#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"
#include "model/library/ManualModel.h"
#include "platform/Events.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::LanguageServer {

class PhpManualCollection {
 public:
  // From a global function's or a type's fully qualified name (compared
  // ignoring case) to the name of the book that declares it.
  struct NameEqualIgnoreCase {
    bool operator()(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) const { return a.Equals(b); }
  };
  using BookMap = std::unordered_map<Syntax::QualifiedName, std::u16string, Nodes::Library::QualifiedNameHashIgnoreCase, NameEqualIgnoreCase>;
  using NamedBook = std::pair<std::u16string, std::shared_ptr<const Manual::Model::Content>>;

  static PhpManualCollection& Instance();

  // The root library once books are selected; empty before.
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> Roots() const;
  Platform::HandlerList<const PhpManualCollection&, const Nodes::Project::RefrencesChangedEventArgs&>& ReferencesChanged() {
    return referencesChanged_;
  }

  // Rebuilds the root from the books unless they equal the current ones in
  // the same order (and a root exists and force is off). True when rebuilt.
  bool SetStubs(const std::vector<std::u16string>& books, bool force);
  // The books last selected; empty before the first selection.
  std::vector<std::u16string> CurrentStubs() const {
    std::lock_guard lock(stubsMutex_);
    return currentStubs_;
  }
  // A path (blanks and quotes around it trimmed, made absolute) moves the
  // package cache; blank, missing or invalid returns it to the default.
  void SetCacheLocation(const std::optional<std::u16string>& value);

  static bool TryGetPhpManualUri(const Nodes::INode* node, std::u16string& uri);
  // The same, with the node's stub generated and kept for the document
  // request that follows.
  static bool TryGetPhpManualUri(const Nodes::INode* node, std::u16string& uri, int32_t& line);
  static std::optional<std::u16string> GenerateCode(const Nodes::INode* node, int32_t& line);
  // The text of a virtual document and its declaration's line.
  bool TryGetNode(std::u16string_view uri, std::u16string& text, int32_t& line) const;

  // Which book declares a function or a type, over every book carried (for
  // offering the book of an undeclared name); built on first use, which
  // reads every book once.
  const BookMap& FunctionBooks() const;
  const BookMap& TypeBooks() const;
  // The index of the books' functions or types, in book order: a name two
  // books declare belongs to the later one; a missing name is the empty name.
  static BookMap IndexBooks(const std::vector<NamedBook>& books, bool types);

 private:
  PhpManualCollection();
  std::shared_ptr<const Nodes::INode> FindNode(std::u16string_view uri) const;

  mutable std::mutex stubsMutex_;
  std::vector<std::u16string> currentStubs_;
  Platform::AtomicSharedPtr<const std::vector<std::shared_ptr<Nodes::Library::LibraryNode>>> roots_;
  std::u16string defaultCacheLocation_;
  mutable Platform::AtomicSharedPtr<const BookMap> functionBooks_, typeBooks_;
  Platform::HandlerList<const PhpManualCollection&, const Nodes::Project::RefrencesChangedEventArgs&> referencesChanged_;
};

// The collection's root as a project's reference; a change of the books
// re-analyses the project.
class PhpManualReferences final : public Nodes::Providers::IProjectReferences {
 public:
  explicit PhpManualReferences(Nodes::Project::IProject* project);
  ~PhpManualReferences() override;
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> References() const override;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }
  void Dispose();

 private:
  void OnReferencesChanged();

  Nodes::Project::IProject* project_;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&> changed_;
  uint64_t subscription_ = 0;
  bool subscribed_ = false;
};

}  // namespace Quillon::PHP::LanguageServer
