#include "syntax/AstNode.h"

namespace Quillon::PHP::Syntax::Ast {

TypeDecl* LangElement::ContainingType() const {
  for (LangElement* e = ContainingElement(); e; e = e->ContainingElement()) {
    if (TypeDecl* t = e->AsTypeDecl()) return t;
  }
  return nullptr;
}

SourceUnit* LangElement::ContainingSourceUnit() const {
  for (auto* e = const_cast<LangElement*>(this); e; e = e->ContainingElement()) {
    if (e->AsGlobalCode()) return e->ContainingSourceUnit();
  }
  return nullptr;
}

const std::shared_ptr<const VarLikeConstructUse::NullSafeOperationFlag>& VarLikeConstructUse::NullSafeOperationFlag::Instance() {
  static const auto instance = std::make_shared<const NullSafeOperationFlag>();
  return instance;
}

}  // namespace Quillon::PHP::Syntax::Ast
