#include "model/project/FileNodes.h"

#include "model/ast/GlobalCodeNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

std::u16string_view FileNodes::GetPath(const IFileInfo* file) {
  if (file == nullptr) return {};
  if (auto* code = FastCast<const Ast::GlobalCodeNode>(file)) return code->Name();
  if (auto* withPath = FastCast<const IFileWithPath>(file)) return withPath->FilePath();
  return {};
}

}  // namespace Quillon::PHP::Nodes::Project
