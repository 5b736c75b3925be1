/*
 * Answers the project container's questions from three sources: values fixed at construction, a
 * public reference list the test fills in, and one shared set of in-memory tables. A test adds
 * classes and constants through TablesSource(), and the look-ups by name and the version then
 * forward to those same tables, so a change shows at once through the project. The listing calls
 * do not consult the tables and stay empty whatever has been added.
 */
#pragma once
// A project held in memory for tests of the declaration nodes, standing in for
// the project container: a directory, a list of files, the in-memory tables,
// the default environment, no services and no analysis. Units made for it
// carry it the way the container's units will.
#include <memory>
#include <string>
#include <vector>

#include "model/contracts/Projects.h"
#include "platform/Events.h"
#include "support/InMemoryTables.h"

namespace Quillon::Testing {

namespace ProjectNs = PHP::Nodes::Project;

class InMemoryProject final : public ProjectNs::IProjectContainer {
 public:
  // Both settings are fixed here, since nothing changes them afterwards. The tables start empty
  // and at version 0.
  explicit InMemoryProject(std::u16string projectDir = u"/p",
                           PHP::Syntax::LanguageFeatures features = PHP::Syntax::LanguageFeatures::Php84Set)
      : projectDir_(std::move(projectDir)), features_(features), tables_(std::make_shared<InMemoryTables>()) {}

  std::vector<std::u16string> FilePaths;
  // What References() answers.
  std::vector<std::shared_ptr<const ProjectNs::IReference>> ReferenceList;
  // Gives write access to the same object that Tables() hands out as const. The reference does not
  // keep the tables alive, so use it only while the project or a pointer from Tables() exists.
  InMemoryTables& TablesSource() { return *tables_; }

  PHP::Syntax::LanguageFeatures LanguageFeatures() const override { return features_; }
  // Its files never change, so its file events are never raised.
  ProjectNs::NodeUpdatedHandlers& NodeUpdated() override { return nodeUpdated_; }
  ProjectNs::NodeRemovedHandlers& NodeRemoved() override { return nodeRemoved_; }
  std::u16string ProjectName() const override { return u"test"; }
  std::u16string ProjectDir() const override { return projectDir_; }
  // Null even though the tables implement ILaravelFramework: a test that wants those answers has
  // to go to the tables directly.
  PHP::Nodes::Frameworks::IProjectFrameworks* Frameworks() const override { return nullptr; }
  ProjectNs::IProjectSettingsStorage* Settings() const override { return nullptr; }

  // Shares ownership, so a caller may keep the tables after the project is gone.
  std::shared_ptr<const TablesNs::ITables> Tables() const override { return tables_; }
  PHP::Nodes::Sequence<std::shared_ptr<const ProjectNs::IFileInfo>> Files() const override { return {}; }
  std::shared_ptr<const PHP::Nodes::Environments::IPhpEnvironment> Environment() const override { return nullptr; }
  Platform::HandlerList<const ProjectNs::EnvironmentChangedEventArgs&>& EnvironmentChanged() override {
    return environmentChanged_;
  }
  std::shared_ptr<void> GetService(const std::type_info&) const override { return nullptr; }

  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override { return ReferenceList; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IFunctionNode>> Functions() const override { return {}; }
  // Empty even when the tables hold classes. Code that has to see them must look them up by name
  // with GetClass.
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::ITypeNode>> Types() const override { return {}; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IConstantNode>> Constants() const override { return {}; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IVariableNode>> GlobalVars() const override { return {}; }

  // The tables' own counter: adding one class to a new project moves it from 0 to 1.
  int32_t Version() const override { return tables_->Version(); }
  // Follows aliases, merges repeated declarations and counts in ClassLookups, because the tables
  // do all of that.
  std::shared_ptr<const TablesNs::ITableType> GetClass(const QualifiedName& name) const override {
    return tables_->GetClass(name);
  }
  std::shared_ptr<const TablesNs::ITableFunction> GetFunction(const QualifiedName& name) const override {
    return tables_->GetFunction(name);
  }
  std::shared_ptr<const TablesNs::ITableConstant> GetConstant(const QualifiedName& name) const override {
    return tables_->GetConstant(name);
  }
  std::shared_ptr<const TablesNs::ITableVar> GetGlobalVar(std::u16string_view name) const override {
    return tables_->GetGlobalVar(name);
  }
  std::shared_ptr<const ProjectNs::IFileInfo> GetFile(std::u16string_view path) const override {
    return tables_->GetFile(path);
  }

 private:
  std::u16string projectDir_;
  PHP::Syntax::LanguageFeatures features_;
  // Set in the constructor and not replaced later, so the forwarding methods use it without a null
  // check.
  std::shared_ptr<InMemoryTables> tables_;
  Platform::HandlerList<const ProjectNs::EnvironmentChangedEventArgs&> environmentChanged_;
  ProjectNs::NodeUpdatedHandlers nodeUpdated_;
  ProjectNs::NodeRemovedHandlers nodeRemoved_;
};

}  // namespace Quillon::Testing
