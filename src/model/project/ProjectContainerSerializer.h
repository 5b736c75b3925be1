#pragma once
// Writing a parsed package project's declarations and framework data into
// the package symbol file's model.
#include <memory>

#include "model/contracts/Projects.h"
#include "model/library/LibraryNodeContent.h"
#include "model/library/ManualModel.h"

namespace Quillon::PHP::Nodes::Project {

struct ProjectContainerSerializer {
  // The functions declared in the project's source (ignored ones only for a
  // polyfill package, whose ignored declarations are the point of it), its
  // named types and constants, and the data of its serialisable references
  // and frameworks. Null is an argument-null error naming "project".
  static std::shared_ptr<Builtin::LibraryNodeContent> Serialize(const INodesCollection* project);

  // Drops what a reader derives anyway: a return type that is empty, equals
  // the hint or is mixed; a parameter type equal to its hint or mixed; an
  // empty parameter list. The same record, or null for null.
  static std::shared_ptr<Manual::Model::Function> Cleanup(std::shared_ptr<Manual::Model::Function> function);
};

}  // namespace Quillon::PHP::Nodes::Project
