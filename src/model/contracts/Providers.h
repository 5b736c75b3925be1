#pragma once
// Services a project's tables may offer beside the node contracts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Projects.h"
#include "platform/Events.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
}

namespace Quillon::PHP::Nodes::Providers {

class IProjectReferences {
 public:
  virtual ~IProjectReferences() = default;
  virtual std::vector<std::shared_ptr<const Project::IReference>> References() const = 0;
  virtual Platform::HandlerList<const Project::RefrencesChangedEventArgs&>& ReferencesChanged() = 0;
};

// One variable a component class hands to the template it renders.
struct BladeComponentVariable {
  std::u16string Name;
  std::optional<Syntax::QualifiedName> ClassName;
};

class IBladeFileScopeProvider {
 public:
  virtual ~IBladeFileScopeProvider() = default;
  // The variables of the component class that renders the template file,
  // none when no component does.
  virtual std::optional<std::vector<BladeComponentVariable>> GetCorrespondingComponentData(
      const Syntax::SourceUnit& templateFile) const = 0;
};

}  // namespace Quillon::PHP::Nodes::Providers
