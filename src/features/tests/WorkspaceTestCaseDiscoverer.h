#pragma once
// Test discovery over the workspace's model: the trees the projects already
// hold are searched instead of reading their files again, base classes are
// looked up in the projects' tables, and Pest tests are looked for when the
// workspace knows Pest's test suite class.
#include <memory>
#include <vector>

#include "features/tests/TestCaseDiscoverer.h"

namespace Quillon::PHP::Nodes::Project {
class IProject;
}

namespace Quillon::PHP::Features::Tests {

class WorkspaceTestCaseDiscoverer final : public TestCaseDiscoverer {
 public:
  // The projects are searched in order; null ones are skipped.
  WorkspaceTestCaseDiscoverer(std::u16string phpunitXmlPath, std::vector<std::shared_ptr<Nodes::Project::IProject>> projects,
                              DiscoveryLog log = nullptr);

  // Whether the first project (with its references) knows Pest\TestSuite.
  static bool KnowsPest(const Nodes::Project::IProject* project);
  void SetSupportsPest(bool value) { pest_ = value; }

 protected:
  Syntax::Ast::GlobalCode* ParseSourceFile(const std::u16string& path) override;
  Syntax::Ast::TypeDecl* ResolveClass(const Syntax::QualifiedName& name) override;
  bool SupportsPest() const override { return pest_; }

 private:
  std::vector<std::shared_ptr<Nodes::Project::IProject>> projects_;
  // Keeps the trees taken from the projects alive while the cases point into them.
  std::vector<std::shared_ptr<const void>> held_;
  bool pest_ = false;
};

}  // namespace Quillon::PHP::Features::Tests
