#pragma once
// What a test project is given in place of a server's setup: a target PHP
// version, and a library as the project's reference (PHP's built-ins from the
// default manual books, read once for all tests of the process).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/flow/MergedTableNodes.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "support/TestProject.h"

namespace Quillon::Testing {

class TargetEnvironment final : public PHP::Nodes::Environments::IPhpEnvironment,
                                public PHP::ControlFlow::Analysis::Tables::IHasPhpEnvironment {
 public:
  TargetEnvironment(int32_t major, int32_t minor) : major_(major), minor_(minor) {}
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> EnvironmentId() const override { return PhpEnvironmentId(); }
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> PhpEnvironmentId() const override {
    PHP::Nodes::Environments::PhpEnvironmentId id;
    id.Name = u"test";
    id.Version = PHP::Nodes::Environments::Version(major_, minor_);
    return id;
  }

 private:
  int32_t major_, minor_;
};

// A library as a project references it; PHP's built-ins when none is given.
class LibraryReferences final : public PHP::Nodes::Providers::IProjectReferences {
 public:
  explicit LibraryReferences(std::shared_ptr<PHP::Nodes::Library::LibraryNode> library = Builtins())
      : library_(std::move(library)) {}
  static std::shared_ptr<PHP::Nodes::Library::LibraryNode> Builtins() {
    static const auto library = [] {
      auto& provider = PHP::Nodes::Builtin::LibraryNodesProvider::Instance();
      return provider.GetNodeForBooks(&PHP::Nodes::Builtin::ManualNodes::DefaultStubs(), provider.CurrentLanguageId());
    }();
    return library;
  }
  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override { return {library_}; }
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

 private:
  std::shared_ptr<PHP::Nodes::Library::LibraryNode> library_;
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&> changed_;
};

}  // namespace Quillon::Testing
