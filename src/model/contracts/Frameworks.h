#pragma once
// The framework contracts: a framework found for a project, the resolvers
// that find them, and the set a project folder keeps.
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/Disposable.h"
#include "platform/Events.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Project {
class IProject;
}

namespace Quillon::PHP::Nodes::Frameworks {

class IPhpFramework {
 public:
  virtual ~IPhpFramework() = default;
  virtual bool Equals(const IPhpFramework& other) const = 0;
};

class IPhpFrameworkProjectSession : public Platform::IDisposable {};

class IPhpFrameworkResolver {
 public:
  virtual ~IPhpFrameworkResolver() = default;
  virtual std::vector<std::shared_ptr<const IPhpFramework>> ResolveFrameworks(const Project::IProject& project) const = 0;
};

class FrameworksChangedEventArgs : public Platform::EventArgs {
 public:
  // The project whose frameworks changed; null is an argument-null error.
  explicit FrameworksChangedEventArgs(const Project::IProject* project) : project_(project) {
    if (project == nullptr) throw Platform::ArgumentNullException("project");
  }
  const Nodes::Project::IProject& Project() const { return *project_; }

 private:
  const Project::IProject* project_;
};

class IProjectFrameworks {
 public:
  virtual ~IProjectFrameworks() = default;
  virtual std::vector<std::shared_ptr<const IPhpFramework>> Frameworks() const = 0;
  virtual Platform::HandlerList<const FrameworksChangedEventArgs&>& FrameworksChanged() = 0;
};

// The base of the framework objects the resolvers make. Two frameworks are
// the same framework when they are objects of the same class, so a set of
// frameworks holds each kind once; object identity is left as it is.
class BasePhpFramework : public IPhpFramework {
 public:
  bool Equals(const IPhpFramework& other) const override { return typeid(*this) == typeid(other); }
};

}  // namespace Quillon::PHP::Nodes::Frameworks
