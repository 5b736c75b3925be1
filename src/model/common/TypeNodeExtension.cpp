/*
 * Default lookups by name for one link of an extension chain: each scans the full member lists of
 * its own link and does not go on to the next one.
 */
#include "model/common/TypeNodeExtension.h"

namespace Quillon::PHP::Nodes::Common {

bool TypeNodeExtension::TryGetMethod(const Syntax::Name& name, int32_t, std::shared_ptr<const IMethodNode>& method) const {
  method = nullptr;
  for (auto& candidate : GetMethods(15)) {
    // A null entry in the list is passed over.
    if (candidate && name.Equals(candidate->Name())) {
      method = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool TypeNodeExtension::TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const {
  field = nullptr;
  for (auto& candidate : GetFields(15)) {
    if (candidate && candidate->Name() == name) {
      field = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace Quillon::PHP::Nodes::Common
