#pragma once
// The properties of a type: a property of a property list, a promoted
// constructor parameter, a property with hooks and a @property tag of the
// class doc block. All answer the field contracts; the declared forms combine
// hint, Doctrine relations, @var, a null default, the get hook's inferred
// type and properties assigned at run time into the expected type. They
// hold no state beyond what construction fixes, save a declared field's
// memo of its doc comment's @readonly.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/ast/BaseAstNode.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::DocComments {
class PropertyTag;
}

namespace Quillon::PHP::ControlFlow {
class IRoutine;
}

namespace Quillon::PHP::Nodes::Ast {

class TypeNode;

class FieldNode : public BaseAstNode,
                  public virtual IFieldNode,
                  public virtual INodeWithDocBlock,
                  public Common::ISerializableModel<Manual::Model::ConstantOrProperty> {
 public:
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> Summary() const override;
  bool TryGetSummary(std::u16string& summary) const override;
  Syntax::Ast::IDocBlock* PHPDocBlock() const override;
  const Syntax::Ast::IDocBlock* DocBlock() const override { return PHPDocBlock(); }
  std::optional<std::u16string> VariableKeyword() const override;
  std::optional<std::u16string> InitialValue() const override;
  Syntax::Name MemberName() const override;
  Syntax::QualifiedName MemberOf() const override;
  TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access,
                              int32_t flags) const override;
  // The same, telling whether the declaration alone gave the type (hint,
  // relation attribute, @var, null default). Such a type is the same at
  // every ask of one context for one call site; a get hook's inferred type
  // and the types assigned at run time may change as other analyses run.
  virtual TypeRefMask ExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags,
                                   bool& declared) const;
  std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const override;

  // The declared hint and PHPDoc mask merged: the doc wins where it refines.
  TypeRefMask MergeTypes(TypeRef::TypeRefContext& ctx, TypeRefMask hint, TypeRefMask doc) const;

 protected:
  explicit FieldNode(const TypeNode* parent);
  const TypeNode& DeclaringType() const;
  // Where the doc comment, the hint, the attributes and the initializer are.
  virtual Syntax::Ast::LangElement* DocOwner() const = 0;
  virtual Syntax::Ast::TypeRef* TypeHint() const = 0;
  virtual Syntax::Ast::Expression* Initializer() const = 0;
  // A property with a get hook gives its routine.
  virtual std::shared_ptr<ControlFlow::IRoutine> Getter() const { return nullptr; }
};

class FieldDeclNode final : public FieldNode {
 public:
  FieldDeclNode(Syntax::Ast::FieldDecl* declaration, const TypeNode* parent);
  std::u16string_view Name() const override { return Declaration()->Name().Value(); }
  const Syntax::Ast::LangElement* Element() const override { return Declaration(); }
  Syntax::Ast::FieldDecl* Declaration() const {
    return reinterpret_cast<Syntax::Ast::FieldDecl*>(declaration_.load(std::memory_order_relaxed) & ~kReadOnlyBits);
  }
  // The list around the field; null when it has none.
  Syntax::Ast::FieldDeclList* FieldDeclList() const;
  Syntax::PhpMemberAttributes MemberAttributes() const override;

 protected:
  Syntax::Ast::LangElement* DocOwner() const override;
  Syntax::Ast::TypeRef* TypeHint() const override;
  Syntax::Ast::Expression* Initializer() const override { return Declaration()->Initializer(); }

 private:
  // The declaration's address and, in its two low bits (the element is
  // aligned), whether the field's doc comment says @readonly, read on the
  // first ask of the attributes (member look-ups ask for every candidate):
  // 0 not read yet, 1 no, 2 yes. Set with fetch_or, the address never
  // changes.
  static constexpr uintptr_t kReadOnlyBits = 3;
  mutable std::atomic<uintptr_t> declaration_;
};

class ConstructorPropertyNode final : public FieldNode {
 public:
  ConstructorPropertyNode(Syntax::Ast::FormalParam* parameter, const TypeNode* parent);
  std::u16string_view Name() const override { return parameter_->VarName().Value(); }
  const Syntax::Ast::LangElement* Element() const override { return parameter_; }
  Syntax::PhpMemberAttributes MemberAttributes() const override { return memberAttributes_; }
  // The @var of the parameter's own block, else its @param there or in the
  // constructor's block.
  std::optional<std::u16string> DocTypeHint() const;
  // Always from the declaration.
  TypeRefMask ExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags,
                           bool& declared) const override;

 protected:
  Syntax::Ast::LangElement* DocOwner() const override { return parameter_; }
  Syntax::Ast::TypeRef* TypeHint() const override { return parameter_->TypeHint(); }
  Syntax::Ast::Expression* Initializer() const override { return parameter_->InitValue(); }

 private:
  Syntax::Ast::FormalParam* parameter_;
  Syntax::PhpMemberAttributes memberAttributes_;
};

class PropertyNode final : public FieldNode {
 public:
  PropertyNode(Syntax::Ast::PropertyDecl* declaration, const TypeNode* parent);
  std::u16string_view Name() const override { return declaration_->Name().Value(); }
  const Syntax::Ast::LangElement* Element() const override { return declaration_; }
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  // The first hook named get, as a routine.
  bool TryGetGetter(std::shared_ptr<ControlFlow::IRoutine>& routine) const;

 protected:
  Syntax::Ast::LangElement* DocOwner() const override { return declaration_; }
  Syntax::Ast::TypeRef* TypeHint() const override { return declaration_->Type(); }
  Syntax::Ast::Expression* Initializer() const override { return declaration_->Initializer(); }
  std::shared_ptr<ControlFlow::IRoutine> Getter() const override;

 private:
  Syntax::Ast::PropertyDecl* declaration_;
};

// A @property, @property-read or @property-write tag of the class comment.
class PhpDocFieldNode final : public BaseNode,
                              public virtual IFieldNode,
                              public INodeFromDocComment,
                              public Common::ISerializableModel<Manual::Model::ConstantOrProperty> {
 public:
  PhpDocFieldNode(const TypeNode* parent, const DocComments::PropertyTag* tag);
  std::u16string_view Name() const override;
  NodeKind Kind() const override { return NodeKind::Field; }
  bool TryGetSummary(std::u16string& summary) const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override;
  Syntax::QualifiedName MemberOf() const override;
  std::optional<std::u16string> VariableKeyword() const override { return std::u16string(u"@property"); }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  // The tag's type with its class names written out in full.
  std::optional<std::u16string> KnownType() const;
  TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access,
                              int32_t flags) const override;
  std::shared_ptr<Manual::Model::ConstantOrProperty> Serialize() const override;
  const DocComments::PropertyTag* Tag() const { return tag_; }

 private:
  const TypeNode& DeclaringType() const;
  const DocComments::PropertyTag* tag_;
};

}  // namespace Quillon::PHP::Nodes::Ast
