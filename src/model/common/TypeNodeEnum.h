#pragma once
// The members PHP gives every enum without a declaration: the static methods
// cases, from and tryFrom, and the properties name and value. They are made
// anew on every query, as library member nodes owned by the enum's node.
#include <memory>
#include <optional>
#include <string>

#include "model/common/TypeNodeExtension.h"
#include "model/project/BaseNode.h"

namespace Quillon::PHP::Nodes::Common {

class TypeNodeEnum final : public TypeNodeExtension {
 public:
  // A null node is an argument-null error ("node").
  TypeNodeEnum(const BaseNode* node, std::unique_ptr<TypeNodeExtension> next);
  // Puts the extension in front of the chain when the node is an enum.
  static void CreateIfAppliable(const BaseNode& node, std::unique_ptr<TypeNodeExtension>& head);

  // The interfaces every enum implements (the backed one also the second).
  static const Syntax::QualifiedName& UnitEnum();
  static const Syntax::QualifiedName& BackedEnum();

  // "int" or "string" for a backed enum; false for a pure one.
  bool TryResolveBackingType(std::optional<std::u16string>& backingType) const;
  std::shared_ptr<const IFieldNode> CreateNameField() const;
  std::shared_ptr<const IFieldNode> CreateValueField(const std::optional<std::u16string>& backingType) const;

  MethodList GetMethods(int32_t flags) const override;
  FieldList GetFields(int32_t flags) const override;
  bool TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const override;

 private:
  const BaseNode* node_;
};

}  // namespace Quillon::PHP::Nodes::Common
