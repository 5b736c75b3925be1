#pragma once
// A library built from one stub record: a manual book (or the merged books
// of the root library) or a package's content, with the package's container
// services, configuration values and Blade components for the framework
// support.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/contracts/Frameworks.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodeContent.h"
#include "model/project/PharProjectContainer.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Syntax {
class SyntaxArena;
}

namespace Quillon::PHP::Nodes::Library {

class LibraryNodeFromContent : public LibraryNode,
                               public virtual Frameworks::ILaravelFramework,
                               public virtual Frameworks::Blade::IBladeComponentsProvider,
                               public virtual Project::IProjectWithPharFiles {
 public:
  // A .phar archive of the package as a read-only project whose entries stay
  // unparsed texts: the stub's declarations come from the cached record, the
  // archive only answers what its entries hold.
  class PharProject;
  // One entry of such an archive: its made-up full path and its text.
  class PharEntryFileInfo final : public Project::IFileInfo, public Project::IFileWithPath {
   public:
    PharEntryFileInfo(std::u16string fileName, std::u16string text, const PharProject* project)
        : fileName_(std::move(fileName)), text_(std::move(text)), project_(project) {}
    std::u16string_view FilePath() const override { return fileName_; }
    const std::u16string& Text() const { return text_; }
    const PharProject* Project() const { return project_; }

   private:
    std::u16string fileName_;
    std::u16string text_;
    const PharProject* project_;
  };

  LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                         std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                         std::shared_ptr<const Tables::ITables> tables = nullptr);
  ~LibraryNodeFromContent() override;
  // A library filled content by content (the merged books, each read while
  // the ones before it become nodes, so the records of all books are never
  // held at once): AddContent for each, in the order of the merged lists,
  // then Finish before the first look-up. The nodes are those the one
  // content of all the lists, concatenated, gives. A function alias whose
  // target came in an earlier content asks `reopen` for that content again
  // (the rare case: the books sign their aliases themselves).
  using ContentSource = std::function<std::shared_ptr<const PHP::Manual::Model::Content>(size_t ordinal)>;
  struct Incremental {
    ContentSource Reopen;
    // `Reopen` hands back contents kept in memory: the function names of the
    // contents are then indexed for aliases only once the first alias comes
    // (a package has none, and indexing every name costs more than the rest
    // of adding them), the earlier contents asked again for theirs.
    bool ReopenIsCheap = false;
  };
  LibraryNodeFromContent(Incremental incremental, std::u16string name, std::u16string language,
                         std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                         std::shared_ptr<const Tables::ITables> tables = nullptr);
  // The content's nodes; `ordinal` counts the contents added before it.
  void AddContent(const PHP::Manual::Model::Content& content, size_t ordinal);
  void Finish();

  static std::shared_ptr<LibraryNodeFromContent> Create(const PHP::Manual::Model::Content& content, std::u16string name,
                                                        std::u16string language,
                                                        std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                                                        std::shared_ptr<const Tables::ITables> tables = nullptr) {
    return std::make_shared<LibraryNodeFromContent>(content, std::move(name), std::move(language), std::move(location),
                                                    std::move(tables));
  }

  // Services: a definition's class, following at most two alias hops.
  bool TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const override;
  // A package's symbol file carries no model attributes: they come from the workspace's own analysis.
  bool TryGetModelAttributes(const std::u16string&, std::vector<std::pair<std::u16string, std::u16string>>&) const override {
    return false;
  }
  std::vector<std::u16string> Services() const override { return serviceNames_; }
  std::vector<std::u16string> Configs() const override;
  std::vector<std::u16string> Paths() const override { return {}; }
  bool TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                   std::optional<std::u16string>& alias) const override;
  // A string literal of the stored value; false for a key without a value.
  bool TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const override;

  // The library's types, then the primitive-type extensions of its aliases
  // and the aliases of classes that other tables declare.
  Sequence<std::shared_ptr<const ITypeNode>> Types() const override;

  std::vector<Frameworks::Blade::BladeComponentMeta> Views() const override;
  std::vector<Frameworks::Blade::BladeComponentMeta> Components() const override;
  std::vector<Frameworks::Blade::BladeComponentMeta> LivewireViews() const override;

  // The archive at a path below the package's folder, opened on first use;
  // null for a library that is no package, a path outside its folder or no
  // file. A broken archive throws the reader's error and is not kept.
  std::shared_ptr<Project::IPharProject> GetPharFile(std::u16string_view path) const override;

 protected:
  // Functions a derived library adds beside the record's, owned by it.
  using ExtraFunctions = std::function<void(const LibraryNode& owner, NodeList& functions)>;
  LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                         std::shared_ptr<const ILibraryNodeLocation> location, std::shared_ptr<const Tables::ITables> tables,
                         const ExtraFunctions& extraFunctions);
  LibraryNodeFromContent(Incremental incremental, std::u16string name, std::u16string language,
                         std::shared_ptr<const ILibraryNodeLocation> location, std::shared_ptr<const Tables::ITables> tables,
                         ExtraFunctions extraFunctions);

 private:
  struct Building;
  void AddClassAliases(const std::vector<std::shared_ptr<PHP::Manual::Model::ClassAlias>>& records);
  std::vector<Frameworks::Blade::BladeComponentMeta> ComponentsOf(Frameworks::Blade::BladeComponentType type) const;

  using ServiceMap = std::unordered_map<std::u16string, std::shared_ptr<const PHP::Manual::Model::ServiceDefinition>,
                                        Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;
  std::vector<std::shared_ptr<const ITypeNode>> extensions_;
  std::vector<std::pair<Syntax::QualifiedName, Syntax::QualifiedName>> foreignAliases_;
  ServiceMap services_;
  std::vector<std::u16string> serviceNames_;
  std::optional<Builtin::TextMap> configs_;
  std::optional<std::vector<Frameworks::Blade::BladeComponentMeta>> components_;
  // The literals handed out for configuration values live as long as the library.
  std::unique_ptr<Syntax::SyntaxArena> arena_;
  std::unordered_map<std::u16string, const Syntax::Ast::Expression*> configLiterals_;
  mutable std::mutex pharMutex_;  // guards phars_
  mutable std::unordered_map<std::u16string, std::shared_ptr<PharProject>> phars_;
  // Between the first AddContent and Finish only.
  std::unique_ptr<Building> building_;
};

class LibraryNodeFromContent::PharProject final : public Project::Containers::PharProjectContainer {
 public:
  explicit PharProject(const Phar::PharFile& file);
  Project::FileNodePtr CreateNode(const std::u16string& entryPath, const std::u16string& fullPath,
                                  const std::u16string& content) override;
  std::optional<std::u16string> GetContent(const Project::IFileInfo& node) const override;
};

// The merged manual books: the same library with the constructs that look
// like functions (include, require, clone) added.
class PhpManualLibrary final : public LibraryNodeFromContent {
 public:
  PhpManualLibrary(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                   std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                   std::shared_ptr<const Tables::ITables> tables = nullptr);
  PhpManualLibrary(Incremental incremental, std::u16string name, std::u16string language,
                   std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                   std::shared_ptr<const Tables::ITables> tables = nullptr);
  static std::shared_ptr<PhpManualLibrary> Create(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                                                  std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                                                  std::shared_ptr<const Tables::ITables> tables = nullptr) {
    return std::make_shared<PhpManualLibrary>(content, std::move(name), std::move(language), std::move(location),
                                              std::move(tables));
  }
  // $argv and $argc as the library's global variables.
  void SetConsoleGlobalVariables();
};

}  // namespace Quillon::PHP::Nodes::Library
