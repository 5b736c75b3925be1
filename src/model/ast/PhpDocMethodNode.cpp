/*
 * Answers the questions asked of a method from a @method tag alone. Each call reads the tag again,
 * and nothing is cached. The type that carries the comment supplies what the tag lacks: the file,
 * the naming context and the owner against which type names are resolved. Return types start as a
 * TypeHintValue, which the mask and the serialized record are then built from, so both follow the
 * same choice between static and the written type.
 */
#include "model/ast/PhpDocMethodNode.h"

#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/NodeSupport.h"
#include "model/ast/TypeNode.h"
#include "model/project/NodeSpanFactory.h"
#include "phpdoc/tags/MethodTag.h"
#include "syntax/CodeGenerator.h"
#include "syntax/SemanticComparison.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using DocComments::MethodTagFlags;

// A null tag is refused here, which is why the other methods use tag_ without a check. The parent
// is not checked until DeclaringType is called.
PhpDocMethodNode::PhpDocMethodNode(const TypeNode* parent, const DocComments::MethodTag* tag) : BaseNode(parent), tag_(tag) {
  if (!tag) throw Platform::ArgumentNullException("tag");
}

// Returns a reference, so callers need no null check: a parent that is missing or not a type
// throws instead.
const TypeNode& PhpDocMethodNode::DeclaringType() const {
  auto* type = FastCast<const TypeNode>(Parent());
  if (!type) throw std::bad_cast();
  return *type;
}

// A tag written without a parameter list gives an empty span, so loops and index checks treat it
// as having no parameters. The span looks into the tag's own list, and its entries can be null.
std::span<SA::FormalParam* const> PhpDocMethodNode::Params() const {
  const auto& params = tag_->FormalParameters();
  if (!params) return {};
  return std::span<SA::FormalParam* const>(params->data(), params->size());
}

std::u16string_view PhpDocMethodNode::Name() const { return DocComments::ViewOf(tag_->MethodName()); }

// The output is overwritten even when the answer is false: an empty description counts as no
// summary.
bool PhpDocMethodNode::TryGetSummary(std::u16string& summary) const {
  summary = std::u16string(tag_->DescriptionView());
  return !summary.empty();
}

std::shared_ptr<const INodeSpan> PhpDocMethodNode::NodeSpan() const {
  return NodeSpanFactory::CreateSpanRef(DeclaringType().GlobalCode(), tag_->Span());
}

// The prefix is compared with case and the type text is searched as plain text. In a trait,
// withTrashed without a type and withCount typed Builder<Post> both match; withCount typed int
// does not, nor does WithCount.
bool PhpDocMethodNode::IsWellKnownReturningStatic() const {
  if (!DeclaringType().IsTrait()) return false;
  const std::u16string_view name = Name();
  if (name.size() < 4 || name.substr(0, 4) != u"with") return false;
  return !tag_->TypeName() || tag_->TypeName()->find(u"Builder") != std::u16string::npos;
}

// A tag is a PhpDoc source, so asking for declared hints alone gives an empty value. The static
// flag is tested before the type name and wins over it. Naming and owner are set only along with a
// text, since they serve to resolve the names in it.
TypeHintValue PhpDocMethodNode::GetReturnType(TypeSources sources) const {
  TypeHintValue value;
  if (!HasFlag(sources, TypeSources::PhpDoc)) return value;
  if (DocComments::HasFlag(tag_->Flags(), MethodTagFlags::ReturnsStatic)) value.TypeText = u"static";
  else if (tag_->TypeName()) value.TypeText = *tag_->TypeName();
  else return value;
  value.NamingContext = DeclaringType().Naming();
  value.Owner = &DeclaringType();
  return value;
}

std::optional<std::u16string> PhpDocMethodNode::GetParameterName(int32_t index) const {
  auto params = Params();
  if (index < 0 || static_cast<size_t>(index) >= params.size() || !params[index]) return std::nullopt;
  return params[index]->VarName().ToString();
}

// Unlike the return type, a parameter's type is passed as a parsed hint and not as text, so no
// naming context is set. A default of null makes it nullable: for int $a = null the hint stays int
// and IsNullable is true.
TypeHintValue PhpDocMethodNode::GetParameterType(int32_t index, TypeSources sources) const {
  TypeHintValue value;
  auto params = Params();
  if (!HasFlag(sources, TypeSources::PhpDoc) || index < 0 || static_cast<size_t>(index) >= params.size()) return value;
  SA::FormalParam* parameter = params[index];
  if (!FastCast<SA::FormalParamEx>(parameter) || !parameter->TypeHint()) return value;
  value.Hint = parameter->TypeHint();
  value.Owner = &DeclaringType();
  value.IsNullable = Syntax::SemanticEqualityExtensions::IsNullConstant(parameter->InitValue());
  return value;
}

// The default is turned back into source text from its expression. No value means either no
// default or no such parameter.
std::optional<std::u16string> PhpDocMethodNode::GetParameterInitValue(int32_t index) const {
  auto params = Params();
  if (index < 0 || static_cast<size_t>(index) >= params.size() || !params[index] || !params[index]->InitValue()) return std::nullopt;
  return Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(params[index]->InitValue());
}

// The tag contributes no more than the static flag; no other modifier is reported.
Syntax::PhpMemberAttributes PhpDocMethodNode::MemberAttributes() const {
  return DocComments::HasFlag(tag_->Flags(), MethodTagFlags::Static) ? Syntax::PhpMemberAttributes::Static
                                                                      : Syntax::PhpMemberAttributes::None;
}

Syntax::QualifiedName PhpDocMethodNode::MemberOf() const { return DeclaringType().QualifiedName(); }

TypeRefMask PhpDocMethodNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                            AnalysisContext&) const {
  TypeRefMask mask = ControlFlow::TypeRef::Helpers::TypeHelpers::GetTypeMask(GetReturnType(TypeSources::PhpDoc | TypeSources::DeclaredHint),
                                                                    ctx, nullptr, callSite);
  // The calling type is added to the tag's type, not put in its place: withTrashed typed Builder
  // and called on Post gives Builder or Post. Without a call site the tag's type stands alone.
  if (callSite && IsWellKnownReturningStatic()) mask = mask | callSite->GetCallingTypeRef(ctx, {});
  return mask;
}

// The whole type text must be exactly never; a union that contains it, such as never|null, does
// not count.
Tables::NoReturnFlags PhpDocMethodNode::NoReturnFlags() const {
  return tag_->TypeName() && *tag_->TypeName() == u"never" ? Tables::NoReturnFlags::NeverReturns : Tables::NoReturnFlags::None;
}

bool PhpDocMethodNode::ReturnsStatic() const { return DocComments::HasFlag(tag_->Flags(), MethodTagFlags::ReturnsStatic); }

// Counting stops at the first parameter that can be left out, so ($a, $b = 1, $c) gives 1 although
// $c has no default.
int32_t PhpDocMethodNode::RequiredParamsCount() const {
  int32_t count = 0;
  for (SA::FormalParam* parameter : Params()) {
    if (!parameter || parameter->InitValue() || parameter->IsVariadicParam()) break;
    ++count;
  }
  return count;
}

// On failure index is set to 0, which is also the first parameter's index, so the return value has
// to be checked.
bool PhpDocMethodNode::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  auto params = Params();
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i] && params[i]->VarName().Value() == name) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = 0;
  return false;
}

// Parameters that do not exist or have no hint accept any type, so a caller has nothing to report
// against them. A null default widens the hint: int $a = null expects int or null.
TypeRefMask PhpDocMethodNode::GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index, const TypeRef::ICallSiteContext*) const {
  auto params = Params();
  if (index < 0 || static_cast<size_t>(index) >= params.size() || !params[index]) return TypeRefMask::AnyType();
  SA::FormalParam* parameter = params[index];
  if (!parameter->TypeHint()) return TypeRefMask::AnyType();
  TypeRefMask mask = ctx.GetTypeMask(parameter->TypeHint(), &DeclaringType(), nullptr);
  if (Syntax::SemanticEqualityExtensions::IsNullConstant(parameter->InitValue())) mask = mask | ctx.GetNullTypeMask();
  return mask;
}

bool PhpDocMethodNode::IsParamVariadic(int32_t index) const {
  auto params = Params();
  return index >= 0 && static_cast<size_t>(index) < params.size() && FastCast<SA::FormalParamEx>(params[index]) &&
         params[index]->IsVariadicParam();
}

std::shared_ptr<Manual::Model::Function> PhpDocMethodNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  auto record = std::make_shared<Manual::Model::Function>();
  record->Name = std::u16string(Name());
  std::u16string summary;
  record->Summary = Ext::AsLocalizedString(TryGetSummary(summary) ? std::optional<std::u16string>(summary) : std::nullopt, u"en");
  std::optional<std::u16string> type = ControlFlow::TypeRef::Helpers::TypeHelpers::ToString(
      GetReturnType(TypeSources::PhpDoc | TypeSources::DeclaredHint), nullptr, nullptr, false, true, nullptr, 2);
  // The text gets the same addition that the mask gets from a call site: Builder becomes
  // static|Builder, and a missing or empty type becomes static. A type that already mentions
  // static is left alone, so it is not named twice.
  if (IsWellKnownReturningStatic() && (!type || type->find(u"static") == std::u16string::npos))
    type = type && !type->empty() ? u"static|" + *type : std::u16string(u"static");
  record->ReturnType = type;
  record->TypeArguments = Ext::GetTypeArgumentsName(this);
  // The extra flag lets readers of the record tell a method known from a comment from a declared
  // one.
  record->Attributes = Ext::AsMemberAttributes(MemberAttributes()) | Manual::Model::MemberAttributes::IsFromDocBlock;
  record->Parameters = Ext::GetFunctionParametersModel(Params());
  int32_t line = 0;
  // The link is the zero-based line of the tag itself, so a tag on the tenth line gives #9.
  // Without a line the Uri is left unset.
  if (Support::TryGetLine(DeclaringType().GlobalCode(), tag_->Span(), line)) record->Uri = u"#" + Support::Numeral(line);
  return record;
}

}  // namespace Quillon::PHP::Nodes::Ast
