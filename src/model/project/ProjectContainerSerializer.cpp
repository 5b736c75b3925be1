#include "model/project/ProjectContainerSerializer.h"

namespace Quillon::PHP::Nodes::Project {

std::shared_ptr<Manual::Model::Function> ProjectContainerSerializer::Cleanup(std::shared_ptr<Manual::Model::Function> function) {
  if (!function) return function;
  if (function->ReturnType &&
      (function->ReturnType->empty() || function->ReturnType == function->ReturnTypeHint || *function->ReturnType == u"mixed"))
    function->ReturnType.reset();
  if (function->Parameters) {
    for (auto& parameter : *function->Parameters) {
      if (parameter && parameter->Type && (parameter->Type == parameter->TypeHint || *parameter->Type == u"mixed"))
        parameter->Type.reset();
    }
    if (function->Parameters->empty()) function->Parameters.reset();
  }
  return function;
}

}  // namespace Quillon::PHP::Nodes::Project
