#include "model/project/FileNodes.h"

#include "model/ast/GlobalCodeNode.h"

namespace Quillon::PHP::Nodes::Project {

std::u16string_view FileNodes::GetPath(const IFileInfo* file) {
  if (file == nullptr) return {};
  if (auto* code = dynamic_cast<const Ast::GlobalCodeNode*>(file)) return code->Name();
  if (auto* withPath = dynamic_cast<const IFileWithPath*>(file)) return withPath->FilePath();
  return {};
}

}  // namespace Quillon::PHP::Nodes::Project
