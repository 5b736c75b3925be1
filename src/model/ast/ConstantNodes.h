#pragma once
// Constants as the model sees them: global constants (a const statement or a
// define call with a literal name), class constants and enum cases. Each
// answers its value as PHP text and as a computed value, its type as text and
// as a mask, and its stub-model record. Immutable after construction.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/ast/BaseAstNode.h"
#include "model/ast/KeptName.h"
#include "model/ast/NodeBlock.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "parser/CheckingNodesFactory.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Nodes::Ast {

class GlobalCodeNode;
class TypeNode;

class ConstantNode : public BaseAstNode,
                     public virtual IConstantNode,
                     public Common::ISerializableModel<Manual::Model::ConstantOrProperty> {
 public:
  // A global constant (a const statement's or a define call's), or the
  // base of a class constant or enum case; the name's span and the value
  // are read from the element.
  ConstantNode(const BaseNode* parent, Syntax::Ast::LangElement* element, Syntax::QualifiedName name);
  // The accepted declarations in order (a name declared twice gives two nodes).
  static NodeRun<ConstantNode> CreateArray(std::span<const Syntax::Ast::ConstantDeclarationInfo> declarations,
                                          const GlobalCodeNode* parent, NodeBlockTail tail = {});

  std::u16string_view Name() const override { return name_.Text(); }
  NodeKind Kind() const override { return NodeKind::Constant; }
  const Syntax::Ast::LangElement* Element() const override { return ElementOf(); }
  // The element's own doc block, else that of the element around it (the
  // statement of a define call, the list of a const statement).
  Syntax::Ast::IDocBlock* PHPDocBlock() const override;
  Syntax::QualifiedName QualifiedName() const override;
  Text::Span NameSpan() const;
  // The declared value; null for none.
  virtual Syntax::Ast::Expression* ValueExpression() const;

  std::optional<std::u16string> KnownType() const override;
  std::optional<std::u16string> KnownValue() const override;
  TypeRefMask GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const override;
  bool TryGetValue(ConstantValue& value) const override;
  std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const override;

  // What the flow analysis left on the value: the context of the mask and
  // the mask; never starts an analysis. The context keeps the result it
  // belongs to alive, so another thread's newer result may replace it meanwhile.
  virtual bool TryAnalyseType(std::shared_ptr<const TypeRef::TypeRefContext>& context, TypeRefMask& mask) const;
  virtual TypeRefMask GetTypeInternal(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const;

 protected:
  // self, static and templates: the declaring type, else the global context.
  const TypeRef::ITypeContext* TypeContext() const;
  // A class constant's list hint.
  virtual Syntax::Ast::TypeRef* DeclaredHint() const { return nullptr; }

 private:
  Syntax::Ast::LangElement* ElementOf() const {
    return reinterpret_cast<Syntax::Ast::LangElement*>(element_ & ~(kFullyQualifiedBit | kDefineCallBit));
  }
  // The element's address and, in its low bits (the element is aligned),
  // whether the name is a fully qualified one without namespaces (a define
  // call's): the kept name holds such a name alone, as any simple one; and
  // whether the element is a define call, whose arguments give the value.
  static constexpr uintptr_t kFullyQualifiedBit = 1;
  static constexpr uintptr_t kDefineCallBit = 2;
  uintptr_t element_;
  KeptName name_;
};

// A class constant reads its name from its declaration, as a method does: no
// table finds a member by its name once the member's tree is gone (the type
// that holds it is found by its own kept name), and the declaration keeps the
// name's text where a name of the node's own would be one more block.
class ClassConstantNode final : public ConstantNode, public virtual Tables::ITableTypeMember {
 public:
  ClassConstantNode(Syntax::Ast::ClassConstantDecl* constant, const TypeNode* parent);
  NodeKind Kind() const override { return NodeKind::ClassConstant; }
  std::u16string_view Name() const override;
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(Syntax::Name(Name())); }
  Syntax::Ast::ConstDeclList* ConstDeclList() const;
  // The doc block of the constant's list.
  Syntax::Ast::IDocBlock* PHPDocBlock() const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override { return Syntax::Name(Name()); }
  Syntax::QualifiedName MemberOf() const override;
  Syntax::Ast::Expression* ValueExpression() const override;
  bool TryAnalyseType(std::shared_ptr<const TypeRef::TypeRefContext>& context, TypeRefMask& mask) const override;
  std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const override;

 protected:
  Syntax::Ast::TypeRef* DeclaredHint() const override;
};

class EnumCaseNode final : public ConstantNode, public virtual IEnumCaseNode {
 public:
  EnumCaseNode(Syntax::Ast::EnumCaseDecl* enumCase, const TypeNode* parent);
  NodeKind Kind() const override { return NodeKind::ClassConstant; }
  // The case's own doc block.
  Syntax::Ast::IDocBlock* PHPDocBlock() const override { return BaseAstNode::PHPDocBlock(); }
  std::optional<std::u16string> KnownType() const override { return std::nullopt; }
  TypeRefMask GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::Static; }
  Syntax::Name MemberName() const override { return QualifiedName().Name(); }
  Syntax::QualifiedName MemberOf() const override;
  Syntax::Ast::Expression* ValueExpression() const override;
  bool TryAnalyseType(std::shared_ptr<const TypeRef::TypeRefContext>&, TypeRefMask&) const override { return false; }
  // The enum's own class.
  TypeRefMask GetTypeInternal(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const override;
  std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const override;
};

}  // namespace Quillon::PHP::Nodes::Ast
