#pragma once
// Collections of nodes and the projects that hold them: the contracts the
// project containers and library projects implement, their settings
// storage, and the data of the events they raise. See INode.h for the rules
// all contracts share.
#include <any>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "model/contracts/Environments.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/PropertyKey.h"
#include "model/contracts/Sequence.h"
#include "platform/Events.h"
#include "text/LanguageFeatures.h"

namespace Quillon::PHP::Nodes::Frameworks {
class IProjectFrameworks;
}

namespace Quillon::PHP::Nodes::Project {

// The node of one file of a project.
class IFileInfo {
 public:
  virtual ~IFileInfo() = default;
};

// A file node that is not a parsed file's node carries its path itself.
class IFileWithPath {
 public:
  virtual ~IFileWithPath() = default;
  virtual std::u16string_view FilePath() const = 0;
};

// The declarations a file node gives the project's symbol caches, each in
// declaration order; the node keeps the arrays for its lifetime.
class IFileDeclarations {
 public:
  virtual ~IFileDeclarations() = default;
  virtual std::span<const std::shared_ptr<const Tables::ITableFunction>> Functions() const = 0;
  virtual std::span<const std::shared_ptr<const Tables::ITableType>> Types() const = 0;
  virtual std::span<const std::shared_ptr<const Tables::ITableConstant>> Constants() const = 0;
};

// Enumerations over a whole project are lazy: they walk the files as they go.
class INodesCollection : public virtual Tables::ITables {
 public:
  virtual Sequence<std::shared_ptr<const IFunctionNode>> Functions() const = 0;
  virtual Sequence<std::shared_ptr<const ITypeNode>> Types() const = 0;
  virtual Sequence<std::shared_ptr<const IConstantNode>> Constants() const = 0;
  virtual Sequence<std::shared_ptr<const IVariableNode>> GlobalVars() const = 0;
};

class IGlobalNodesCollection {
 public:
  virtual ~IGlobalNodesCollection() = default;
  // The superglobals.
  virtual std::vector<std::shared_ptr<const IVariableNode>> AutoGlobalVars() const = 0;
  virtual std::vector<std::shared_ptr<const IKeywordNode>> Keywords() const = 0;
  virtual std::vector<std::shared_ptr<const IKeywordNode>> PHPDocKeywords() const = 0;
  // A new keyword node for self, parent or static bound to the type.
  virtual std::shared_ptr<const IKeywordNode> GetSelfNode(const Syntax::Ast::TypeDecl* type) const = 0;
  virtual std::shared_ptr<const IKeywordNode> GetParentNode(const Syntax::Ast::TypeDecl* type) const = 0;
  virtual std::shared_ptr<const IKeywordNode> GetStaticNode(const Syntax::Ast::TypeDecl* type) const = 0;
  virtual std::vector<std::shared_ptr<const IFunctionNode>> MagicFunctions() const = 0;
  virtual std::vector<std::shared_ptr<const IMethodNode>> MagicMethods() const = 0;
};

class IReference : public virtual INodesCollection {
 public:
  // The projects this one references; empty, never null.
  virtual std::vector<std::shared_ptr<const IReference>> References() const = 0;
};

class IProjectSettingsStorage {
 public:
  virtual ~IProjectSettingsStorage() = default;

  // The value kept under the key (any key of that name), empty when none.
  virtual std::any GetPropertyValue(const IPropertyKey& key) const = 0;
  virtual void SetPropertyValue(const IPropertyKey& key, std::any value, bool flag) = 0;

  // The stored value, or the key's default when the storage holds none (or
  // one of another type).
  template <class T>
  T GetProperty(const PropertyKey<T>& key) const {
    std::any value = GetPropertyValue(key);
    if (const T* typed = std::any_cast<T>(&value)) return *typed;
    return key.GetDefault();
  }
  // Checks the value with the key's validator first, which throws when it
  // is not acceptable.
  template <class T>
  void SetProperty(const PropertyKey<T>& key, T value, bool flag) {
    if (key.Validate()) key.Validate()(value);
    SetPropertyValue(key, std::any(std::move(value)), flag);
  }
};

class IProjectFolder {
 public:
  virtual ~IProjectFolder() = default;
  virtual std::u16string ProjectName() const = 0;
  // The root directory.
  virtual std::u16string ProjectDir() const = 0;
  virtual Nodes::Frameworks::IProjectFrameworks* Frameworks() const = 0;
  // Null when the folder keeps no settings.
  virtual IProjectSettingsStorage* Settings() const = 0;
};

// A project over several root folders (the editor's workspace folders): its
// ProjectDir is only the first of them, and whatever looks for the project's
// roots (Composer packages, vendor folders, include paths) asks each folder,
// in order.
class IProjectRootFolders {
 public:
  virtual ~IProjectRootFolders() = default;
  virtual std::vector<std::shared_ptr<const IProjectFolder>> RootFolders() const = 0;
};

class EnvironmentChangedEventArgs : public Platform::EventArgs {
 public:
  EnvironmentChangedEventArgs(std::shared_ptr<const Environments::IPhpEnvironment> previous,
                              std::shared_ptr<const Environments::IPhpEnvironment> current)
      : Previous(std::move(previous)), Current(std::move(current)) {}
  std::shared_ptr<const Environments::IPhpEnvironment> Previous;
  std::shared_ptr<const Environments::IPhpEnvironment> Current;
};

class IProject : public virtual IProjectFolder, public virtual INodesCollection, public virtual IReference {
 public:
  // Merged over the project and its references.
  virtual std::shared_ptr<const Nodes::Tables::ITables> Tables() const = 0;
  virtual Sequence<std::shared_ptr<const IFileInfo>> Files() const = 0;
  virtual std::shared_ptr<const Environments::IPhpEnvironment> Environment() const = 0;
  virtual Platform::HandlerList<const EnvironmentChangedEventArgs&>& EnvironmentChanged() = 0;

  // The project's service of that type, or null.
  template <class T>
  std::shared_ptr<T> GetService() const {
    return std::static_pointer_cast<T>(GetService(typeid(T)));
  }
  // Answers an object of exactly the asked type, or null.
  virtual std::shared_ptr<void> GetService(const std::type_info& type) const = 0;
};

// What one file update of a container was.
enum class ContainerUpdateFlags : int32_t {
  None = 0,
  // The path was not in the container before.
  Added = 1,
  // The path's node was replaced.
  Updated = 2,
  // The caller states that the file's declarations did not change.
  NoChange = 4,
  // The file is open in the editor.
  ChangedInEditor = 8,
  // The new content has syntax errors.
  ContainsErrors = 16,
};

}  // namespace Quillon::PHP::Nodes::Project

namespace Quillon::PHP::Nodes {
template <>
struct IsFlagsEnum<Project::ContainerUpdateFlags> : std::true_type {};
}  // namespace Quillon::PHP::Nodes

namespace Quillon::PHP::Nodes::Project {

using Nodes::operator|;
using Nodes::operator&;
using Nodes::HasFlag;
using Nodes::HasAnyFlag;

using FileNodePtr = std::shared_ptr<const IFileInfo>;
using NodeUpdatedHandlers = Platform::HandlerList<const FileNodePtr&, const std::u16string&, ContainerUpdateFlags>;
using NodeRemovedHandlers = Platform::HandlerList<const std::u16string&>;

// A project whose files this program parses and analyses itself.
class IProjectContainer : public virtual IProject {
 public:
  // The language level its files are parsed with.
  virtual Syntax::LanguageFeatures LanguageFeatures() const = 0;
  // Raised on the updating thread after the version moved: the node, the
  // content it was given with, the update's flags.
  virtual NodeUpdatedHandlers& NodeUpdated() = 0;
  // Raised with the removed path.
  virtual NodeRemovedHandlers& NodeRemoved() = 0;
};

// The read-only project of one .phar archive.
class IPharProject : public virtual IProject {
 public:
  // The text of the entry a path denotes: the entry's made-up full path, or
  // the archive's path followed by the entry's; none for no such entry.
  virtual std::optional<std::u16string> GetPharEntryContent(const std::u16string* path) const = 0;
};

// A project whose folders may ship .phar archives, each served as a project.
class IProjectWithPharFiles {
 public:
  virtual ~IProjectWithPharFiles() = default;
  // The archive's project, or null when this project serves no archive there.
  virtual std::shared_ptr<IPharProject> GetPharFile(std::u16string_view path) const = 0;
};

class IProjectMultipleFolders {
 public:
  virtual ~IProjectMultipleFolders() = default;
};

class FileUpdatedEventArgs : public Platform::EventArgs {
 public:
  FileUpdatedEventArgs(std::shared_ptr<const IFileInfo> file, std::any argument)
      : File(std::move(file)), Argument(std::move(argument)) {}
  // The added or replaced file node.
  std::shared_ptr<const IFileInfo> File;
  // What the container's update was given with it.
  std::any Argument;
};

class FileRemovedEventArgs : public Platform::EventArgs {
 public:
  FileRemovedEventArgs(std::u16string path, std::shared_ptr<const IFileInfo> file)
      : Path(std::move(path)), File(std::move(file)) {}
  std::u16string Path;
  std::shared_ptr<const IFileInfo> File;
};

class RefrencesChangedEventArgs : public Platform::EventArgs {
 public:
  explicit RefrencesChangedEventArgs(const IProject* project) : Project(project) {}
  const IProject* Project;
};

}  // namespace Quillon::PHP::Nodes::Project
