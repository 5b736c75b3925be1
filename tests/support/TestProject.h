#pragma once
// A project container for tests of the project model, and file nodes that
// carry their path and declarations themselves.
#include <memory>
#include <string>
#include <vector>

#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/project/ProjectContainer.h"
#include "parser/ParsedFileUnit.h"
#include "support/InMemoryTables.h"
#include "support/ParsedModelFile.h"

namespace Quillon::Testing {

namespace ProjectNs = PHP::Nodes::Project;

class TestProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  // Disposed while still whole: a background pass that is under way may yet
  // ask for the directory, which only this class answers.
  ~TestProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"test"; }
  std::u16string ProjectDir() const override { return u"/p"; }
};

class TestFile final : public ProjectNs::IFileInfo, public ProjectNs::IFileWithPath, public ProjectNs::IFileDeclarations {
 public:
  explicit TestFile(std::u16string path) : path_(std::move(path)) {}
  std::u16string_view FilePath() const override { return path_; }
  std::span<const std::shared_ptr<const TablesNs::ITableFunction>> Functions() const override { return functions; }
  std::span<const std::shared_ptr<const TablesNs::ITableType>> Types() const override { return types; }
  std::span<const std::shared_ptr<const TablesNs::ITableConstant>> Constants() const override { return constants; }

  std::vector<std::shared_ptr<const TablesNs::ITableFunction>> functions;
  std::vector<std::shared_ptr<const TablesNs::ITableType>> types;
  std::vector<std::shared_ptr<const TablesNs::ITableConstant>> constants;

 private:
  std::u16string path_;
};

inline std::shared_ptr<TestFile> MakeFile(std::u16string path) { return std::make_shared<TestFile>(std::move(path)); }

inline std::shared_ptr<TestMember> MakeFunction(std::u16string name) {
  return std::make_shared<TestMember>(std::move(name), QualifiedName());
}

// A file parsed the way a project parses it, with the file node the project
// keeps (alive as long as its unit).
struct Parsed {
  std::shared_ptr<PHP::Syntax::SourceUnit> unit;
  std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
  ProjectNs::FileNodePtr node;
};

inline Parsed Parse(const std::u16string& code, const std::u16string& path,
                    ProjectNs::Containers::ProjectContainer* project = nullptr) {
  ParsedFile file = ParseFile(code, project, path);
  auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast());
  return Parsed{file.unit, std::move(file.factory), ProjectNs::FileNodePtr(file.unit, node)};
}

}  // namespace Quillon::Testing
