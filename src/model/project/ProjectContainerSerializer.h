#pragma once
// Writing a project's declarations into the stub model. This form cleans one
// function record for storage; collecting the project's records grows here.
#include <memory>

#include "model/library/ManualModel.h"

namespace Quillon::PHP::Nodes::Project {

struct ProjectContainerSerializer {
  // Drops what a reader derives anyway: a return type that is empty, equals
  // the hint or is mixed; a parameter type equal to its hint or mixed; an
  // empty parameter list. The same record, or null for null.
  static std::shared_ptr<Manual::Model::Function> Cleanup(std::shared_ptr<Manual::Model::Function> function);
};

}  // namespace Quillon::PHP::Nodes::Project
