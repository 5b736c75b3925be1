#include "model/library/LibraryFunctionNodes.h"

#include <algorithm>

#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeMaskProgram.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/TypeNameAndContext.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/library/AliasedMethodNode.h"
#include "model/library/LibraryNode.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NodeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/library/PhpManual.h"
#include "platform/StringComparison.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

using Manual::Model::MemberAttributes;
using TypeRef::TypeRefMask;

// A trait's method called through the type that uses the trait reads self,
// parent and templates in that type.
const TypeRef::ITypeContext* TypesOf(const LibraryFunctionNodeBase& function, const TypeRef::ICallSiteContext* callSite) {
  if (auto* inUser = FastCast<const AliasedMethodNode::TraitMemberTypeContext>(callSite)) return inUser;
  return &function;
}

namespace CT = ControlFlow::TypeRef;

void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with, std::u16string_view notBefore = {}) {
  for (size_t at = text.find(what); at != std::u16string::npos;) {
    const size_t after = at + what.size();
    if (!notBefore.empty() && std::u16string_view(text).substr(after, notBefore.size()) == notBefore) {
      at = text.find(what, after);
      continue;
    }
    text.replace(at, what.size(), with);
    at = text.find(what, at + with.size());
  }
}

TypeHintValue HintOf(const std::u16string& type, const std::u16string& hint, TypeSources sources, const TypeRef::ITypeContext* owner) {
  TypeHintValue value;
  const std::u16string* text = nullptr;
  if (HasFlag(sources, TypeSources::PhpDoc) && !type.empty()) text = &type;
  else if (HasFlag(sources, TypeSources::DeclaredHint) && !hint.empty()) text = &hint;
  if (!text) return value;
  value.TypeText = *text;
  value.Owner = owner;
  return value;
}

}  // namespace

std::optional<std::u16string> LibraryFunctionNodeBase::NormalizeTypeName(std::optional<std::u16string_view> input) {
  if (!input || input->empty()) return std::nullopt;
  std::u16string text(*input);
  ReplaceAll(text, u"CurlHandle", u"CurlHandle|resource");
  ReplaceAll(text, u"GdImage", u"GdImage|resource");
  ReplaceAll(text, u"LDAP\\Connection|array", u"LDAP\\Connection|array|resource");
  ReplaceAll(text, u"LDAP\\ResultEntry", u"LDAP\\ResultEntry|resource");
  ReplaceAll(text, u"LDAP\\Result", u"LDAP\\Result|resource", u"Entry");
  // The handle classes of PHP 8 that replaced resources, named whole.
  static constexpr std::u16string_view handles[] = {u"Socket", u"FTP\\Connection", u"IMAP\\Connection", u"PgSql\\Connection",
                                                    u"PgSql\\Result", u"PgSql\\Lob"};
  if (std::any_of(std::begin(handles), std::end(handles), [&](std::u16string_view h) { return text.find(h) != std::u16string::npos; })) {
    std::u16string joined;
    size_t start = 0;
    while (true) {
      const size_t bar = text.find(u'|', start);
      const std::u16string_view part = std::u16string_view(text).substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
      std::u16string_view bare = part;
      if (!bare.empty() && bare.front() == u'?') bare.remove_prefix(1);
      if (!bare.empty() && bare.front() == u'\\') bare.remove_prefix(1);
      if (start > 0) joined += u'|';
      joined += part;
      if (std::find(std::begin(handles), std::end(handles), bare) != std::end(handles)) joined += u"|resource";
      if (bar == std::u16string::npos) break;
      start = bar + 1;
    }
    text = std::move(joined);
  }
  if (text == u"?") return std::nullopt;
  if (text[0] == u'?') return text.substr(1) + u"|null";
  return text;
}

LibraryFunctionNodeBase::Annotations& LibraryFunctionNodeBase::EnsureAnnotations() {
  if (!annotations_) annotations_ = std::make_unique<Annotations>();
  return *annotations_;
}

void LibraryFunctionNodeBase::Read(const Manual::Model::Function& record) {
  using Common::SerializableModelExtensions;
  if (record.Annotations && !record.Annotations->empty()) {
    std::shared_ptr<Syntax::Ast::IDocEntry> entries;
    SerializableModelExtensions::AttributeGroups groups;
    SerializableModelExtensions::ResolveMemberAnnotations(*record.Annotations, entries, groups);
    if (groups && groups->empty()) groups.reset();
    if (entries || groups) {
      EnsureAnnotations().Entries = std::move(entries);
      annotations_->Attributes = std::move(groups);
    }
  }
  SetCompatibility(LibraryNodeCompatibility::TryCreate(record.Compatibility.get(), nullptr));
  StoreUri(record.Uri.value_or(u""));
  StoreSummary(record.Summary);
  StoreReturnSummary(record.ReturnSummary);
  StoreSeeAlso(record.SeeAlso);
  StoreThrows(record.Throws);
  if (auto type = NormalizeTypeName(record.ReturnType)) returnType_ = Intern(*type);
  if (auto hint = NormalizeTypeName(record.ReturnTypeHint)) returnTypeHint_ = Intern(*hint);
  if (record.Parameters) {
    int32_t index = 0;
    parameters_.reserve(record.Parameters->size());
    for (const auto& parameter : *record.Parameters) {
      ParameterNode node;
      if (parameter) {
        node.Name = Intern(parameter->Name.value_or(u""));
        if (auto type = NormalizeTypeName(parameter->Type)) node.Type = Intern(*type);
        if (auto hint = NormalizeTypeName(parameter->TypeHint)) node.TypeHint = Intern(*hint);
        if (parameter->InitialValue) node.InitialValue = Intern(*parameter->InitialValue);
        node.Flags = static_cast<uint8_t>((parameter->IsByRef ? ParameterNode::ByRef : 0) |
                                          (parameter->IsVariadic ? ParameterNode::Variadic : 0));
        StoreParamSummary(parameter->Summary, index);
        if (parameter->Annotations && !parameter->Annotations->empty()) {
          std::shared_ptr<Syntax::Ast::IDocEntry> unused;
          SerializableModelExtensions::AttributeGroups groups;
          SerializableModelExtensions::ResolveMemberAnnotations(*parameter->Annotations, unused, groups);
          if (groups && !groups->empty()) {
            auto& list = EnsureAnnotations().ParameterAttributes;
            auto same = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == index; });
            if (same != list.end()) same->second = std::move(groups);
            else list.emplace_back(index, std::move(groups));
          }
        }
      }
      parameters_.push_back(std::move(node));
      ++index;
    }
  }
  if (record.TypeArguments) {
    for (const auto& name : *record.TypeArguments)
      typeArguments_.push_back(std::make_shared<TypeRef::TypeAliasRef::SimpleTemplateTypeRef>(InternName(name), -1));
  }
}

bool LibraryFunctionNodeBase::GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const {
  attributes.clear();
  if (!annotations_) return false;
  for (const auto& [at, groups] : annotations_->ParameterAttributes) {
    if (at != index) continue;
    attributes = Common::SerializableModelExtensions::AttributesOf(groups);
    return !attributes.empty();
  }
  return false;
}

std::vector<const Syntax::Ast::AttributeElement*> LibraryFunctionNodeBase::PHPAttributes() const {
  return annotations_ ? Common::SerializableModelExtensions::AttributesOf(annotations_->Attributes)
                      : std::vector<const Syntax::Ast::AttributeElement*>();
}

bool LibraryFunctionNodeBase::PostFlow(const ControlFlow::IRoutine& caller, TypeRef::TypeRefContext& context,
                                       const TypeRef::ICallSiteContext* callSite,
                                       std::vector<ControlFlow::PostFlowAssertion>& assertions) const {
  if (!Entries()) return false;
  return Common::FlowTroughBehavior::PostFlow(*this, true, true, caller, context, callSite, assertions);
}

TypeHintValue LibraryFunctionNodeBase::GetReturnType(TypeSources sources) const {
  return HintOf(returnType_, returnTypeHint_, sources, this);
}

std::optional<std::u16string> LibraryFunctionNodeBase::ReturnSummary() const { return LibraryNodeText::ResolveReturnSummary(Texts()); }

std::optional<std::u16string> LibraryFunctionNodeBase::GetParameterName(int32_t index) const {
  if (index < 0 || index >= ParamsCount()) return std::nullopt;
  return parameters_[static_cast<size_t>(index)].Name;
}

TypeHintValue LibraryFunctionNodeBase::GetParameterType(int32_t index, TypeSources sources) const {
  if (index < 0 || index >= ParamsCount()) return {};
  const auto& p = parameters_[static_cast<size_t>(index)];
  return HintOf(p.Type, p.TypeHint, sources, this);
}

std::optional<std::u16string> LibraryFunctionNodeBase::GetParameterSummary(int32_t index) const {
  return LibraryNodeText::ResolveParamSummary(Texts(), index);
}

std::optional<std::u16string> LibraryFunctionNodeBase::GetParameterInitValue(int32_t index) const {
  if (index < 0 || index >= ParamsCount()) return std::nullopt;
  return parameters_[static_cast<size_t>(index)].InitialValue;
}

TypeRefMask LibraryFunctionNodeBase::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                                   AnalysisContext&) const {
  TypeHintValue hint = GetReturnType(TypeSources::DeclaredHint | TypeSources::PhpDoc);
  if (!hint.TypeText) return TypeRefMask::AnyType();
  return CT::Helpers::TypeHelpers::GetTypeMask(hint, ctx, TypesOf(*this, callSite), callSite).WithIsHint(true);
}

Tables::NoReturnFlags LibraryFunctionNodeBase::NoReturnFlags() const {
  return returnTypeHint_ == u"never" || returnType_ == u"never" ? Tables::NoReturnFlags::NeverReturns : Tables::NoReturnFlags::None;
}

int32_t LibraryFunctionNodeBase::RequiredParamsCount() const {
  int32_t count = 0;
  for (const auto& p : parameters_) {
    if (p.InitialValue) break;
    if (!p.IsVariadic()) ++count;
  }
  return count;
}

bool LibraryFunctionNodeBase::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  for (size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].Name == name) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = 0;
  return false;
}

bool LibraryFunctionNodeBase::IsParamByRef(int32_t index) const {
  if (index < 0 || parameters_.empty()) return false;
  if (index < ParamsCount()) return parameters_[static_cast<size_t>(index)].IsByRef();
  const auto& last = parameters_.back();
  return last.IsVariadic() && last.IsByRef();
}

bool LibraryFunctionNodeBase::IsParamVariadic(int32_t index) const {
  return index >= 0 && index < ParamsCount() && parameters_[static_cast<size_t>(index)].IsVariadic();
}

TypeRefMask LibraryFunctionNodeBase::GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                                          const TypeRef::ICallSiteContext* callSite) const {
  if (index < 0 || parameters_.empty()) return TypeRefMask::AnyType();
  size_t at = static_cast<size_t>(index);
  if (at >= parameters_.size()) {
    if (!parameters_.back().IsVariadic()) return TypeRefMask::AnyType();
    at = parameters_.size() - 1;
  }
  const ParameterNode& p = parameters_[at];
  const std::u16string& text = p.TypeText();
  if (text.empty()) return GetExpectedParamTypeFallback(ctx, index, callSite);
  const TypeRef::ITypeContext* types = TypesOf(*this, callSite);
  TypeRefMask mask = CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, text, nullptr, types, callSite);
  if (p.IsVariadic() && at + 1 < parameters_.size()) {
    const std::u16string& next = parameters_[at + 1].TypeText();
    if (!next.empty()) mask = mask | CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, next, nullptr, types, callSite);
  } else if (!mask.IsAnyType()) {
    if (p.InitialValue && Platform::OrdinalIgnoreCase::Equals(*p.InitialValue, u"null")) mask = mask | ctx.GetNullTypeMask();
    if (std::u16string_view(p.TypeHint) == u"iterable") {
      const TypeRefMask traversable = ctx.GetClassTypeMask(Syntax::QualifiedName::Parse(u"Traversable", true));
      mask = traversable.IsAnyType() ? TypeRefMask::AnyType() : mask | traversable;
    }
  }
  if (!p.IsVariadic()) return mask;
  if (ctx.IsArray(mask) && (p.Type.ends_with(u"[]") || p.Type.starts_with(u"array"))) return ctx.GetElementType(mask, 0, nullptr);
  return mask;
}

bool LibraryFunctionNodeBase::ExpectedParamTypeReadsContextOnly(int32_t index) const {
  using CT::Helpers::TypeMaskProgram;
  if (index < 0 || parameters_.empty()) return true;
  size_t at = static_cast<size_t>(index);
  if (at >= parameters_.size()) {
    if (!parameters_.back().IsVariadic()) return true;
    at = parameters_.size() - 1;
  }
  const ParameterNode& p = parameters_[at];
  const std::u16string& text = p.TypeText();
  // Without a text a method asks its fallback; a function answers mixed.
  if (text.empty()) return FastCast<const LibraryFunctionNode>(this) != nullptr;
  auto readsContextOnly = [](const std::u16string& text) {
    const TypeMaskProgram* program = TypeMaskProgram::Cached(text);
    return program && program->ReadsContextOnly();
  };
  if (!readsContextOnly(text)) return false;
  if (!p.IsVariadic() || at + 1 >= parameters_.size()) return true;
  const std::u16string& next = parameters_[at + 1].TypeText();
  return next.empty() || readsContextOnly(next);
}

Sequence<ThrownException> LibraryFunctionNodeBase::Exceptions() const {
  std::vector<ThrownException> items;
  for (auto& [type, text] : ResolveThrows(this)) items.push_back(ThrownException{type, text});
  return Sequence<ThrownException>::FromVector(std::move(items));
}

bool LibraryFunctionNodeBase::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                                 const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const {
  std::shared_ptr<const TypeRef::TypeAliasRef> entry;
  if (TypeRef::TypeAliasRefExtensions::TryFind(typeArguments_, name.Value(), entry)) {
    auto* alias = FastCast<const TypeRef::TypeAliasRef::TypeRef>(entry.get());
    mask = alias && alias->ImportedTypeName() ? TypeRefMask::AnyType()
                                               : CT::TypeRefContextExtensions::GetTypeMask(ctx, entry.get(), callSite);
    return true;
  }
  mask = TypeRefMask(0);
  return false;
}

std::u16string LibraryFunctionNodeBase::ToString() const {
  using Helpers::HeaderOptions;
  return u"Library: " + Helpers::FunctionHelpers::HeaderString(*this, false, TypeSources::DeclaredHint, TypeSources::DeclaredHint,
                                                               false, true, 0,
                                                               HeaderOptions::Pack(HeaderOptions::ShowName, HeaderOptions::NoWrap),
                                                               nullptr);
}

void LibraryFunctionNodeBase::GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target,
                                           int32_t& lineIndex) const {
  using Helpers::HeaderOptions;
  auto* type = Parent() ? FastCast<const Tables::ITableType>(Parent()) : nullptr;
  const auto naming = type ? ControlFlow::NameUtils::CreateNamingContext(FastCast<const INode>(Parent())) : nullptr;
  Helpers::FunctionHelpers::GenerateDocComment(*this, lines, std::u16string_view(), naming.get());
  if (annotations_) Helpers::DocCommentHelpers::GenerateAttributes(lines, annotations_->Attributes.get(), naming.get());
  if (target == this) lineIndex = static_cast<int32_t>(lines.size());
  std::u16string header = Helpers::FunctionHelpers::HeaderString(
      *this, true, TypeSources::DeclaredHint, TypeSources::DeclaredHint, true, false, 0xFFFF,
      HeaderOptions::Pack(HeaderOptions::ShowName, HeaderOptions::NoWrap), naming.get());
  bool bodyless = false;
  if (auto* member = FastCast<const Tables::ITableTypeMember>(this)) {
    bodyless = (type && type->IsInterface()) ||
               (static_cast<uint16_t>(member->MemberAttributes()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Abstract));
  }
  if (bodyless) header += u";";
  else header.append(u" { ").append(Resources::Texts::GetString("Autogenerated_UnknownFuncBody").value_or(u"")).append(u" }");
  lines.push_back(std::move(header));
}

LibraryFunctionNode::LibraryFunctionNode(const Manual::Model::Function& record, const BaseNode* owner)
    : LibraryFunctionNodeBase(owner) {
  name_ = Intern(Syntax::QualifiedName::Parse(record.Name.value_or(u""), true));
  Read(record);
}

std::unique_ptr<LibraryMethodNode> LibraryMethodNode::Create(const Manual::Model::Function& record, const BaseNode* owner) {
  if (HasFlag(record.Attributes, MemberAttributes::IsFromDocBlock)) return std::make_unique<PhpDocLibraryMethodNode>(record, owner);
  return std::make_unique<LibraryMethodNode>(record, owner);
}

LibraryMethodNode::LibraryMethodNode(const Manual::Model::Function& record, const BaseNode* owner) : LibraryFunctionNodeBase(owner) {
  name_ = InternName(record.Name.value_or(u""));
  Read(record);
  attributes_ = Common::SerializableModelExtensions::AsPhpMemberAttributes(record.Attributes);
  auto kind = static_cast<int32_t>(NodeKind::Method);
  if (HasFlag(record.Attributes, MemberAttributes::IsInternal)) kind |= static_cast<int32_t>(NodeKind::IsInternal);
  if (HasFlag(record.Attributes, MemberAttributes::IsIgnored)) kind |= static_cast<int32_t>(NodeKind::IsIgnored);
  if (HasFlag(record.Attributes, MemberAttributes::TentativeType)) kind |= static_cast<int32_t>(NodeKind::TentativeType);
  kind_ = static_cast<NodeKind>(kind);
}

Syntax::QualifiedName LibraryMethodNode::QualifiedName() const { return Syntax::QualifiedName(name_, {}, false); }

std::optional<std::u16string> LibraryMethodNode::Summary() const {
  std::shared_ptr<const Tables::ITables> tables;
  TryGetTables(this, tables);
  std::u16string summary;
  if (Helpers::NodeHelpers::TryResolveSummary(this, tables, summary)) return summary;
  return std::nullopt;
}

Syntax::QualifiedName LibraryMethodNode::MemberOf() const {
  auto* type = Parent() ? FastCast<const Tables::ITableWithQualifiedName>(Parent()) : nullptr;
  return type ? type->QualifiedName() : Syntax::QualifiedName();
}

const TypeRef::ITypeContext* LibraryMethodNode::DeclaringContext() const {
  return Parent() ? FastCast<const TypeRef::ITypeContext>(Parent()) : nullptr;
}

TypeRefMask LibraryMethodNode::GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const {
  auto* type = DeclaringContext();
  return type ? type->GetSelfTypeRef(ctx) : TypeRefMask::AnyType();
}

TypeRefMask LibraryMethodNode::GetParentTypeRef(TypeRef::TypeRefContext& ctx) const {
  auto* type = DeclaringContext();
  return type ? type->GetParentTypeRef(ctx) : TypeRefMask::AnyType();
}

bool LibraryMethodNode::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                           const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const {
  if (LibraryFunctionNodeBase::TryGetTypeArgument(ctx, name, callSite, mask)) return true;
  auto* type = DeclaringContext();
  return type && type->TryGetTypeArgument(ctx, name, callSite, mask);
}

TypeRefMask LibraryMethodNode::GetExpectedParamTypeFallback(TypeRef::TypeRefContext& ctx, int32_t index,
                                                            const TypeRef::ICallSiteContext* callSite) const {
  const Ast::TypeNameAndContext found = Ast::TypeNameAndContext::ResolveParameterTypeNameRecursively(*this, callSite, index);
  if (!found.TypeName || found.TypeName->empty()) return TypeRefMask::AnyType();
  TypeRefMask mask;
  if (!CT::Helpers::PHPDoc::TryGetKnownTypeMask(ctx, *found.TypeName, {}, mask) || mask.IsVoid())
    mask = CT::Helpers::TypeRefMaskParser::GetTypeMask(ctx, *found.TypeName, found.NamingContext, found.TypeContext ? found.TypeContext : this,
                                              found.CallSite);
  if (mask.IsVoid()) return TypeRefMask::AnyType();
  if (IsParamVariadic(index) && ctx.IsArray(mask)) {
    const TypeRefMask element = ctx.GetElementType(mask, 0, nullptr);
    return element.IsVoid() ? TypeRefMask::AnyType() : element;
  }
  return mask;
}

std::u16string PhpDocLibraryMethodNode::ToString() const {
  std::u16string text = LibraryFunctionNodeBase::ToString();
  return u"Library (@method): " + text.substr(std::u16string_view(u"Library: ").size());
}

}  // namespace Quillon::PHP::Nodes::Library
