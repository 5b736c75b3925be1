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

// Where a project's background failures and messages go: level 0 a message,
// any other level an error.
class IProjectLogger {
 public:
  virtual ~IProjectLogger() = default;
  virtual void Log(int32_t level, const std::u16string& text) = 0;
};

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
