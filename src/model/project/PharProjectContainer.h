#pragma once
// The read-only project of one Phar archive: every PHP entry becomes a file
// node under a made-up "phar://" path, so the archive's declarations are
// looked up like any project's. Derived projects decide what a node is (a
// parsed tree, a plain file record, a package's file).
#include <memory>
#include <string>

#include "model/phar/PharFile.h"
#include "model/project/ProjectContainer.h"

namespace Quillon::PHP::Nodes::Project::Containers {

class PharProjectContainer : public ProjectContainer, public virtual IPharProject {
 public:
  // A null archive is an argument-null error naming "file".
  explicit PharProjectContainer(const Phar::PharFile* file);

  // Makes the nodes of the stub and of every entry holding "<?"; the owner
  // calls it once after construction.
  void Initialize(const Phar::PharFile& file);

  std::u16string ProjectName() const override { return projectName_; }
  std::u16string ProjectDir() const override { return projectDir_; }
  bool EnableComposerNodes() const override { return false; }
  // The archive's path with '/' separators only.
  const std::u16string& ArchivePath() const { return archivePath_; }

  std::u16string FakeFullPath(std::u16string_view entryPath) const;
  // The entry a file path denotes: the remainder below the archive path, the
  // stub's entry for the archive itself; '/' separators.
  std::optional<std::u16string> GetEntryPathOfNode(const std::u16string* path) const;
  // The entry's text found by full path or by archive path plus entry path.
  std::optional<std::u16string> GetPharEntryContent(const std::u16string* path) const override;

  // The node of one entry, or null to leave the entry out; called from
  // several threads at once.
  virtual FileNodePtr CreateNode(const std::u16string& entryPath, const std::u16string& fullPath,
                                 const std::u16string& content) = 0;
  // The entry text of a node this project made; none for other nodes. The
  // base reads the text a derived project stored on the node's syntax root.
  virtual std::optional<std::u16string> GetContent(const IFileInfo& node) const;

 protected:
  // Stores the text on the root of a parsed entry, for GetContent.
  static void SetEntryContent(const IFileInfo& node, std::u16string content);

 private:
  void CreateEntryNode(const std::u16string& entryPath, const std::u16string* content);
  std::u16string StubEntryPath() const;

  std::u16string projectName_;
  std::u16string projectDir_;
  std::u16string archivePath_;
};

}  // namespace Quillon::PHP::Nodes::Project::Containers
