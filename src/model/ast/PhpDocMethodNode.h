/*
 * The node stands beside declared methods behind the same method interface, so callers need not
 * know that it has no syntax element. Short answers that hold for any tag are given inline here;
 * those that depend on the tag or on the declaring type are in the source file. Both the parent
 * type and the tag are borrowed, and both must outlive the node.
 */
#pragma once
// A method a class comment declares with @method, answered through __call or
// __callStatic. No declaration and no body: name, static flag, return type,
// parameters and description all come from the tag.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "model/project/BaseNode.h"

namespace Quillon::PHP::DocComments {
class MethodTag;
}

namespace Quillon::PHP::Nodes::Ast {

using TypeRefMask = TypeRef::TypeRefMask;
class TypeNode;

// It derives from BaseNode and has no element or global code of its own; whatever needs the file
// goes through the parent type.
class PhpDocMethodNode final : public BaseNode,
                               public virtual IMethodNode,
                               public INodeFromDocComment,
                               public Common::ISerializableModel<Manual::Model::Function> {
 public:
  PhpDocMethodNode(const TypeNode* parent, const DocComments::MethodTag* tag);

  std::u16string_view Name() const override;
  NodeKind Kind() const override { return NodeKind::Method; }
  bool TryGetSummary(std::u16string& summary) const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  const DocComments::MethodTag* Tag() const { return tag_; }

  using IFunctionNode::GetReturnType;
  // Gives the type as written, before it is resolved. The overload that takes a context and a call
  // site builds its mask on this one.
  TypeHintValue GetReturnType(TypeSources sources) const override;
  // A tag has one description, which is given as the method's summary, so there is none left for
  // the return value or the parameters.
  std::optional<std::u16string> ReturnSummary() const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterName(int32_t index) const override;
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override;
  std::optional<std::u16string> GetParameterSummary(int32_t) const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override;
  // The list is cleared as well, so a caller that reuses its vector does not read the attributes
  // of an earlier parameter.
  bool GetParameterAttributes(int32_t, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    attributes.clear();
    return false;
  }

  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override { return Syntax::Name(Name()); }
  Syntax::QualifiedName MemberOf() const override;
  // The bare method name without its class; the class is given by MemberOf.
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(Syntax::Name(Name())); }

  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  Tables::NoReturnFlags NoReturnFlags() const override;
  bool ReturnsStatic() const override;
  bool ReturnsByRef() const override { return false; }
  // Counts every entry of the tag's list, optional and variadic ones too, so it can be larger than
  // RequiredParamsCount.
  int32_t ParamsCount() const override { return static_cast<int32_t>(Params().size()); }
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                   const TypeRef::ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t index) const override;

  std::shared_ptr<Manual::Model::Function> Serialize() const override;

  // A trait's with… method without a return type or one naming a Builder:
  // it returns the type it is called on.
  bool IsWellKnownReturningStatic() const;

 private:
  const TypeNode& DeclaringType() const;
  std::span<Syntax::Ast::FormalParam* const> Params() const;
  // Not owned, and not null once the constructor has returned.
  const DocComments::MethodTag* tag_;
};

}  // namespace Quillon::PHP::Nodes::Ast
