/*
 * Declares the link that adds computed properties to a component's extension chain, and the field
 * node it hands out for each. The link contributes fields only and reads them from the type node
 * on request. The field node presents itself as a plain field but answers through the method it
 * wraps, which is also its alias target, so a caller can get from the property to the code behind
 * it.
 */
#pragma once
// A Livewire component's computed properties: each public instance method
// with the Computed attribute reads as a property of its name.
#include <memory>
#include <optional>
#include <string>

#include "model/common/TypeNodeExtension.h"
#include "model/contracts/INode.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::Nodes::Ast {
// Declared only, as pointers and references to the node are all this header needs.
class TypeNode;
}

namespace Quillon::PHP::Nodes::Common {

using TypeRef::TypeRefMask;

class TypeNodeLivewireComponentExtension final : public TypeNodeExtension {
 public:
  TypeNodeLivewireComponentExtension(const Ast::TypeNode* node, std::weak_ptr<const Tables::ITables> tables,
                                     std::unique_ptr<TypeNodeExtension> next);
  // Only a class deriving from the component class itself.
  static bool CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head);
  // The tables may be null; the link is then made with an empty weak pointer.
  static bool CreateIfAppliable(const Ast::TypeNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                std::unique_ptr<TypeNodeExtension>& head);

  // Wider than the test in CreateIfAppliable: with live tables it also accepts indirect descent.
  bool IsLivewireComponent() const;
  MethodList GetMethods(int32_t) const override { return {}; }
  FieldList GetFields(int32_t flags) const override;
  // Answers at once, since the default would scan a method list that is empty for this link.
  bool TryGetMethod(const Syntax::Name&, int32_t, std::shared_ptr<const IMethodNode>& method) const override {
    method = nullptr;
    return false;
  }

 private:
  // Not owned, so the type node must outlive this link.
  const Ast::TypeNode* node_;
  std::weak_ptr<const Tables::ITables> tables_;
};

// Holds the method through a shared pointer, so a field stays usable after the list it came from
// is gone.
class LivewireComponentFieldNode final : public virtual IFieldNode,
                                         public virtual IAliasedNode,
                                         public virtual INodeWithSpan,
                                         public virtual INodeWithHelp {
 public:
  // Argument-null errors name "method" and "name".
  LivewireComponentFieldNode(std::shared_ptr<const IMethodNode> method, const std::u16string* name);
  static constexpr std::u16string_view HelpUrl = u"https://livewire.laravel.com/docs/computed-properties";

  std::u16string_view Name() const override { return name_.Value(); }
  std::optional<std::u16string> Summary() const override { return method_->Summary(); }
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> VariableKeyword() const override { return u"computed"; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  // The field carries no attributes of its own, whatever the method has.
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::None; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override { return method_->MemberOf(); }
  TypeRef::TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags) const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  NodePtr AliasTarget() const override { return method_; }
  std::optional<std::u16string> F1HelpUrl() const override { return std::u16string(HelpUrl); }

 private:
  // Not null once constructed, which is why the members above use it without a test.
  std::shared_ptr<const IMethodNode> method_;
  Syntax::Name name_;
};

}  // namespace Quillon::PHP::Nodes::Common
