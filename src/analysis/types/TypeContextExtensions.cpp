#include "analysis/types/TypeContextExtensions.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

const TypeContextExtensions::EmptyGlobalTypeContext& TypeContextExtensions::EmptyGlobalTypeContext::Instance() {
  static const EmptyGlobalTypeContext instance;
  return instance;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
