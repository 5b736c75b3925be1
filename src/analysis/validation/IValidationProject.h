#pragma once
// What the validation of a file asks of its project: the classes that
// attributes name, the PHP environment and the Composer packages. The project
// container answers these; tests answer them with small fakes.
#include <optional>

#include "model/contracts/Environments.h"
#include "text/Names.h"

namespace Quillon::PHP::Composer {
class ComposerNodesCollection;
}
namespace Quillon::PHP::Syntax::Ast {
class TypeDecl;
}

namespace Quillon::PHP::Language::Nodes::Validation {

// Finds a class by its qualified name among the project's classes (the class
// graph adds a node for the name when it has none yet and resolves it).
class IClassLookup {
 public:
  struct Result {
    bool Found = false;
    // The class's declaration in source; null for a class known without one.
    const Syntax::Ast::TypeDecl* Declaration = nullptr;
  };
  virtual ~IClassLookup() = default;
  virtual Result FindClass(const Syntax::QualifiedName& name) const = 0;
};

class IValidationProject {
 public:
  virtual ~IValidationProject() = default;
  // Never null.
  virtual const IClassLookup& ClassGraph() const = 0;
  // None when the project has no environment.
  virtual std::optional<::Quillon::PHP::Nodes::Environments::PhpEnvironmentId> Environment() const = 0;
  // Null when the project has no Composer packages.
  virtual const Composer::ComposerNodesCollection* ComposerNodes() const = 0;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
