#pragma once
// A Laravel facade's members: the instance methods of the service class the
// facade stands for, and of the classes that implement it, offered as public
// static methods of the facade. They are made anew on every query, so the
// facade follows changes of the service binding and of the target classes.
#include <memory>
#include <string>
#include <vector>

#include "model/common/TypeNodeExtension.h"
#include "model/contracts/Tables.h"
#include "model/project/BaseNode.h"

namespace Quillon::PHP::Nodes::Ast {
class TypeNode;
}

namespace Quillon::PHP::Nodes::Common {

class TypeNodeFacade final : public TypeNodeExtension {
 public:
  // Argument-null errors name "node", "tables" and "facadeAccessor", in that
  // order. The tables are held weakly: the project owns both them and the node.
  TypeNodeFacade(const BaseNode* node, std::weak_ptr<const Tables::ITables> tables, std::u16string facadeAccessor,
                 std::unique_ptr<TypeNodeExtension> next);
  // The accessor its getFacadeAccessor returns and the tables of its project.
  static bool CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head);
  static bool CreateIfAppliable(const BaseNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                const std::u16string& facadeAccessor, std::unique_ptr<TypeNodeExtension>& head);

  const std::u16string& FacadeAccessor() const { return facadeAccessor_; }
  // A type's answer from its extension chain: the facade's accessor and the
  // class it resolves to; false (both empty) when the chain has no facade or
  // the accessor resolves to nothing else.
  static bool TryGetFacadeAccessor(const TypeNodeExtension* chain, std::u16string& accessor, Syntax::QualifiedName& className);
  // The class the accessor resolves to, other than the facade itself.
  bool TryGetFacadeAccessor(Syntax::QualifiedName& target) const;
  // The target and the types assignable to it.
  bool TryGetFacadeContainer(std::vector<std::shared_ptr<const ITypeNode>>& container) const;

  MethodList GetMethods(int32_t flags) const override;
  FieldList GetFields(int32_t) const override { return {}; }
  bool TryGetField(std::u16string_view, std::shared_ptr<const IFieldNode>& field) const override {
    field = nullptr;
    return false;
  }

 private:
  const BaseNode* node_;
  std::weak_ptr<const Tables::ITables> tables_;
  std::u16string facadeAccessor_;
};

}  // namespace Quillon::PHP::Nodes::Common
