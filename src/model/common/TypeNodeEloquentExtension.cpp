/*
 * Gives classes and traits under App\Models the properties and methods that Eloquent supplies at
 * run time, and links models with their query builders. CreateIfAppliable puts an extension at the
 * head of a type's chain after a cheap test of name and kind; GetFields and GetMethods later make
 * the fuller model check and build synthetic nodes from the resolved attributes and declared
 * methods. Scope and where methods return a builder typed with the model. The mixin functions work
 * apart from that chain: they append graph nodes to a caller's list, so that a model leads to its
 * bound builder and that builder back to the model.
 */
#include "model/common/TypeNodeEloquentExtension.h"

#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/Projects.h"
#include "model/project/StringExtension.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace {

using Laravel = LaravelFrameworkExtensions;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;
using ControlFlow::TypeRef::Helpers::ClassRefNode;

constexpr uint16_t Bits(Syntax::PhpMemberAttributes attributes) { return static_cast<uint16_t>(attributes); }

// A node that carries no qualified name yields an empty name instead of failing.
Syntax::QualifiedName NameOf(const BaseNode* node) {
  auto* type = FastCast<const Tables::ITableWithQualifiedName>(node);
  return type ? type->QualifiedName() : Syntax::QualifiedName();
}

// Illuminate\Database\Eloquent\Builder<model>.
TypeRefMask BuilderOf(TypeRef::TypeRefContext& ctx, const Syntax::QualifiedName& model) {
  // A mask has meaning only in the context that made it, so the model and the builder around it
  // are both registered in the caller's ctx.
  const TypeRefMask argument = ctx.AddToContextMask(ctx.CreateClassTypeRef(model, {}));
  return ctx.AddToContextMask(ctx.CreateClassTypeRef(Laravel::EloquentBuilder(), std::span(&argument, 1)));
}
// The text counterpart of BuilderOf, for callers that ask for a type hint without a type context.
// The two must describe the same type. The hint writes out both class names as the model and
// builder report them, and its owner is the empty global context instead of the model's own file.
TypeHintValue BuilderHint(const Syntax::QualifiedName& model) {
  TypeHintValue hint;
  hint.TypeText = Laravel::EloquentBuilder().ToString() + u"<" + model.ToString() + u">";
  hint.Owner = &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  return hint;
}

// The one namespace gate for this code: it decides which types get the extension, which resolving
// class gets a builder of its own, and which builder arguments lead back to a model.
bool InAppModels(const Syntax::QualifiedName& name) { return ControlFlow::NameUtils::StartsWith(name, Laravel::AppModels()); }

// Keeps the declaration order. GetMethods compares these lists element by element, so a reordering
// counts as a change, just like a new name.
std::vector<std::u16string> NamesOf(const std::vector<std::shared_ptr<const IMethodNode>>& methods) {
  std::vector<std::u16string> names;
  names.reserve(methods.size());
  for (const auto& method : methods) names.emplace_back(method->MemberName().Value());
  return names;
}

}  // namespace

// ---- the extension ----

TypeNodeEloquentExtension::TypeNodeEloquentExtension(const BaseNode* node, std::weak_ptr<const Tables::ITables> tables,
                                                     std::unique_ptr<TypeNodeExtension> next)
    : TypeNodeExtension(std::move(next)), node_(node), tables_(std::move(tables)) {
  // The node is held as a raw pointer and is not owned, so it has to outlive this extension.
  if (!node) throw Platform::ArgumentNullException("node");
}

TypeNodeEloquentExtension::~TypeNodeEloquentExtension() = default;

// Source types find their tables through the project that contains their file. Without a project
// no extension is made and head stays as it was.
bool TypeNodeEloquentExtension::CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head) {
  auto* project = Ast::AstHelpers::GetProject(node.Declaration()->ContainingSourceUnit());
  return project && CreateIfAppliable(node, project->Tables(), head);
}

bool TypeNodeEloquentExtension::CreateIfAppliable(const BaseNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                                  std::unique_ptr<TypeNodeExtension>& head) {
  auto* type = FastCast<const Tables::ITableType>(&node);
  if (!type || !tables) return false;
  // A class without a base cannot inherit from the Eloquent model. A trait has no base class
  // either, but its members can end up in a model, so it is let through.
  if (!type->BaseClassName().HasValue() && !type->IsTrait()) return false;
  if (type->IsInterface() || type->IsEnum() || !InAppModels(type->QualifiedName())) return false;
  // The old head is moved in as the next link and the new extension takes its place. The early
  // returns above leave the chain untouched.
  head = std::make_unique<TypeNodeEloquentExtension>(&node, tables, std::move(head));
  return true;
}

// Source types are read from their declarations, other types through ITypeNodeEx. A node that is
// neither gives an empty list, so callers can iterate without a check.
std::vector<std::shared_ptr<const IMethodNode>> TypeNodeEloquentExtension::DeclaredMethods(const BaseNode* node) {
  if (auto* declared = FastCast<const Ast::TypeNode>(node)) {
    auto methods = declared->MethodsFromDecls();
    return std::vector<std::shared_ptr<const IMethodNode>>(methods.begin(), methods.end());
  }
  if (auto* type = FastCast<const ITypeNodeEx>(node)) return type->GetMethods(nullptr, static_cast<MemberSources>(1));
  return {};
}

// The creation test looks at the namespace and at whether a base exists; this one also consults
// the tables. It therefore runs per query, when the current tables can be locked, and its answer
// may change as they do.
bool TypeNodeEloquentExtension::IsEloquentModel() const {
  auto* type = FastCast<const Tables::ITableType>(node_);
  return type && Laravel::IsEloquentModel(tables_.lock(), type->QualifiedName(), type->BaseClassName(), type->IsTrait());
}

TypeNodeExtension::FieldList TypeNodeEloquentExtension::GetFields(int32_t flags) const {
  // The lock holds the tables for the whole call. The extension itself keeps a weak pointer, so it
  // does not prolong their life, and once they are gone the result is empty.
  auto tables = tables_.lock();
  if ((flags & 8) == 0 || !tables || !IsEloquentModel()) return {};
  const Syntax::QualifiedName model = NameOf(node_);
  FieldList result;
  // Attribute fields carry a type text and no method; the method fields added below carry a method
  // and no text. GetExpectedType tells the two kinds apart by that.
  for (auto& [name, type] : Laravel::ResolveModelProperties(tables, model, true))
    result.push_back(std::make_shared<const EloquentModelFieldNode>(name, nullptr, type, model));
  // A public instance method without parameters reads as a property too (relationships).
  for (const auto& method : DeclaredMethods(node_))
    if (method->ParamsCount() == 0 && (Bits(method->MemberAttributes()) & 0x1B) == 0)
      result.push_back(std::make_shared<const EloquentModelFieldNode>(std::u16string(method->Name()), method, std::nullopt, model));
  return result;
}

TypeNodeExtension::MethodList TypeNodeEloquentExtension::GetMethods(int32_t flags) const {
  auto tables = tables_.lock();
  if ((flags & 8) == 0 || !tables || !IsEloquentModel()) return {};
  // The version is read before the inputs are gathered. If the tables change in between, the
  // record carries the older number and the next query checks the inputs again; read afterwards,
  // it could label old lists as current.
  const int32_t version = tables->Version();
  // A library type's methods own their library, which owns this extension:
  // kept here they would keep the library alive for ever, so a library model
  // builds its few scope and where methods per query.
  const bool cacheable = FastCast<const Ast::TypeNode>(node_) != nullptr;
  // The acquire load pairs with the release store at the end, so a reader sees a completely filled
  // record. Two threads may build records at the same time; each returns a valid list and the
  // later store stays.
  std::shared_ptr<const MethodCache> cached = cacheable ? cache_.load(std::memory_order_acquire) : nullptr;
  if (cached && cached->Version == version) return cached->Methods;

  // The inputs are compared as lists: names that cancel out in a hash must not
  // hide a change.
  const auto declared = DeclaredMethods(node_);
  auto attributes = Laravel::ResolveModelProperties(tables, NameOf(node_), false);
  auto record = std::make_shared<MethodCache>();
  record->Version = version;
  record->DeclaredNames = NamesOf(declared);
  // Empty names are skipped here by the same test as in the loop that makes the where methods, so
  // the compared list matches the methods that were built.
  for (const auto& [name, type] : attributes)
    if (!name.empty()) record->AttributeNames.push_back(name);
  // Attribute types are left out of the comparison because where methods ignore them: a type
  // change alone does not require new nodes. Reuse also keeps the node objects identical across
  // versions.
  if (cached && cached->DeclaredNames == record->DeclaredNames && cached->AttributeNames == record->AttributeNames) {
    // Unchanged inputs: the same methods, remembered under the new version.
    record->Methods = cached->Methods;
  } else {
    for (const auto& method : declared)
      if (EloquentScopeMethodNode::IsScopeMethod(method.get()))
        record->Methods.push_back(std::make_shared<const EloquentScopeMethodNode>(method, node_));
    for (const auto& [name, type] : attributes)
      if (!name.empty()) record->Methods.push_back(std::make_shared<const EloquentWhereMethodNode>(name, type, node_));
  }
  // Copied before the store, since the record is moved into the cache on the next line.
  MethodList methods = record->Methods;
  if (cacheable) cache_.store(std::move(record), std::memory_order_release);
  return methods;
}

// ---- attribute and relationship properties ----

EloquentModelFieldNode::EloquentModelFieldNode(std::u16string name, std::shared_ptr<const Tables::ITableFunction> method,
                                               std::optional<std::u16string> typeText, Syntax::QualifiedName memberOf)
    : name_(std::move(name)), method_(std::move(method)), typeText_(std::move(typeText)), memberOf_(std::move(memberOf)) {}

// The position is that of the method behind the field. If the method node offers no span, the
// result is null.
std::shared_ptr<const INodeSpan> EloquentModelFieldNode::NodeSpan() const {
  auto* withSpan = FastCast<const INodeWithSpan>(method_.get());
  return withSpan ? withSpan->NodeSpan() : nullptr;
}

// An attribute's type text is tried first as a type PHPDoc knows, then as a class name, which
// gives that class or null. Without a usable text the method's return type decides, and where that
// leaves doubt the answer is any type.
TypeRefMask EloquentModelFieldNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t) const {
  if (typeText_ && !typeText_->empty()) {
    TypeRefMask known;
    if (ControlFlow::TypeRef::Helpers::PHPDoc::TryGetKnownTypeMask(ctx, *typeText_, {}, known)) return known;
    const Syntax::QualifiedName name = Syntax::QualifiedName::Parse(*typeText_, true);
    if (!name.Name().IsEmpty()) {
      // self and static stand for the model; its parent is not known here.
      if (name.IsParentClassName()) return TypeRefMask::AnyType();
      const bool own = name.IsSelfClassName() || name.IsStaticClassName();
      return ctx.AddToContextMask(ctx.CreateClassTypeRef(own ? memberOf_ : name, {})) | ctx.GetNullTypeMask();
    }
  }
  if (!method_) return TypeRefMask::AnyType();
  // A relationship documented as returning HasMany<Related> reads as Related.
  AnalysisContext analysis;
  const TypeRefMask returned = method_->GetReturnType(ctx, access, analysis);
  // Primitive types are masked out, so a return type such as HasMany<Post>|null still counts as
  // one class.
  const TypeRefMask classes = ctx.GetObjectsFromMask(returned) & ~ctx.IsPrimitiveMask();
  auto types = ctx.GetTypes(classes);
  // Exactly one class must remain. With two there is no telling whose argument is meant, and with
  // none the unchecked MoveNext below would have nothing to stand on.
  if (__builtin_popcountll(types.Bits()) != 1) return TypeRefMask::AnyType();
  auto e = types.GetEnumerator();
  e.MoveNext();
  const auto arguments = e.Current()->TypeArguments();
  // The first type argument is taken as the related model; a bare HasMany without arguments gives
  // any type.
  return arguments.empty() ? TypeRefMask::AnyType() : arguments.front();
}

// ---- scopes ----

EloquentScopeMethodNode::EloquentScopeMethodNode(std::shared_ptr<const IMethodNode> method, const BaseNode* owner)
    : AliasedMethodNode(method, Syntax::Name(AsLocalScopeName(method->Name())),
                        static_cast<Syntax::PhpMemberAttributes>((Bits(method->MemberAttributes()) & ~uint16_t{3}) |
                                                                 Bits(Syntax::PhpMemberAttributes::Static)),
                        owner, method->MemberOf()) {}

// The first parameter receives the builder, so a method without parameters cannot be a scope. By
// name, scopeActive qualifies, while scope alone and scopeactive do not: a capital from A to Z
// must follow the prefix.
bool EloquentScopeMethodNode::IsScopeMethod(const IMethodNode* method) {
  if (!method || method->ParamsCount() == 0) return false;
  const std::u16string_view name = method->Name();
  if (name.size() > 5 && name.starts_with(u"scope") && name[5] >= u'A' && name[5] <= u'Z') return true;
  // Since Laravel 12 a non-public method with the Scope attribute is one too.
  return FastCast<const INodeWithElement>(method) && (Bits(method->MemberAttributes()) & 3) != 0 &&
         ControlFlow::Analysis::Helpers::SemanticUtils::HasAttribute(method, Laravel::ScopeAttribute());
}

// scopeActive becomes active. A method recognised by its attribute, such as popular, has no prefix
// to lose and keeps its name.
std::u16string EloquentScopeMethodNode::AsLocalScopeName(std::u16string_view name) {
  if (name.starts_with(u"scope")) name.remove_prefix(5);
  return StringExtension::ToLowerFirstChar(name);
}

// Leaves out the builder: a target with three parameters reports two, and one with a single
// parameter reports none. The per-parameter methods add one to the index to match.
int32_t EloquentScopeMethodNode::ParamsCount() const {
  const int32_t n = Target()->ParamsCount();
  return n < 2 ? 0 : n - 1;
}
int32_t EloquentScopeMethodNode::RequiredParamsCount() const {
  const int32_t n = Target()->RequiredParamsCount();
  return n < 2 ? 0 : n - 1;
}
// The inverse shift: target position 2 becomes 1. Position 0 is the hidden builder, so its name is
// reported as not found, with index set to -1.
bool EloquentScopeMethodNode::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  int32_t inner = -1;
  if (Target()->TryGetParamByName(name, inner) && inner > 0) {
    index = inner - 1;
    return true;
  }
  index = -1;
  return false;
}
TypeHintValue EloquentScopeMethodNode::GetReturnType(TypeSources) const { return BuilderHint(Target()->MemberOf()); }
TypeRefMask EloquentScopeMethodNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*, AnalysisContext&) const {
  return BuilderOf(ctx, Target()->MemberOf());
}

// ---- where-methods ----

EloquentWhereMethodNode::EloquentWhereMethodNode(std::u16string_view attributeName, std::u16string_view, const BaseNode* model)
    : BaseNode(model), name_(StringExtension::AdjustIdentifier(u"where", attributeName, StringExtension::NamingConvention::camelCase)) {}

// Read from the parent node on request; both return types below build on this name.
Syntax::QualifiedName EloquentWhereMethodNode::MemberOf() const { return NameOf(Parent()); }
TypeHintValue EloquentWhereMethodNode::GetReturnType(TypeSources) const { return BuilderHint(MemberOf()); }
TypeRefMask EloquentWhereMethodNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*, AnalysisContext&) const {
  return BuilderOf(ctx, MemberOf());
}

// ---- mixins ----

void TypeNodeMixins::CollectWellKnownMixins(const Syntax::QualifiedName& typeName, std::vector<ControlFlow::Nodes::MixinClassRefNode>& list,
                                            ClassRefGraph& graph, ClassRefNode* callSite, ClassRefNode* resolving) {
  if (typeName.Equals(Laravel::EloquentModel())) {
    if (resolving && InAppModels(resolving->Name())) {
      // The model's static calls go to a builder of that very model.
      auto context = std::make_shared<ControlFlow::TypeRef::TypeRefContext>();
      // The mask refers to types inside this new context, so the context is shared with the bound
      // node and has to stay with it.
      const TypeRefMask model = resolving->GetTypeRefMask(*context, std::span<const TypeRefMask>());
      list.emplace_back(graph.GetNode(Laravel::EloquentBuilder())->Bind(graph, context, std::span(&model, 1)), 14);
    } else {
      list.emplace_back(graph.GetNode(Laravel::EloquentBuilder()), 10);
    }
    list.emplace_back(graph.GetNode(Laravel::QueryBuilder()), 10);
    return;
  }
  if (!typeName.Equals(Laravel::EloquentBuilder())) return;
  // Added before the binding is examined, so a builder whose model is unknown still forwards to
  // the query builder.
  list.emplace_back(graph.GetNode(Laravel::QueryBuilder()), 10);
  if (!callSite || callSite->IsEmptyBinding()) return;
  ControlFlow::TypeRef::TypeRefContext fresh;
  const ControlFlow::TypeRef::TypeRefContext* context = &fresh;
  TypeRefMask model = 0;
  auto* bound = FastCast<ControlFlow::TypeRef::Helpers::BoundClassRefNode>(callSite);
  // A single bound argument is taken directly as the model. With another count, or an unbound
  // node, the template parameter TModel is looked up instead.
  if (bound && bound->BoundTypeArguments().size() == 1) {
    model = bound->BoundTypeArguments().front();
    // Mask and context must change together: bits from the bound node read against the fresh
    // context would name the wrong types.
    context = bound->BoundContext().get();
  } else if (!callSite->TryBindTemplateType(Syntax::Name(u"TModel"), fresh, model)) {
    // Zero selects no types, so the loop below adds nothing.
    model = 0;
  }
  if (!context) return;
  const TypeRefMask classes = context->GetObjectsFromMask(model) & ~context->IsPrimitiveMask();
  // The model may be a union: Builder<Post|User> adds both classes if both lie in App\Models.
  for (auto e = context->GetTypes(classes).GetEnumerator(); e.MoveNext();) {
    const Syntax::QualifiedName name = e.Current()->QualifiedName();
    if (InAppModels(name)) list.emplace_back(graph.GetNode(name), 6);
  }
}

void TypeNodeMixins::CollectMixinsOfText(std::u16string_view text, const Syntax::NamingContext* naming, const TypeRef::ITypeContext* owner,
                                         int32_t flags, std::unique_ptr<ControlFlow::TypeRef::TypeRefContext>& ctx,
                                         std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ClassRefGraph& graph,
                                         ClassRefNode* reached, ClassRefNode* origin) {
  if (text.empty()) return;
  // Made on first need and left with the caller, so several texts can share one context and an
  // empty text costs none.
  if (!ctx) ctx = std::make_unique<ControlFlow::TypeRef::TypeRefContext>();
  const TypeRef::ICallSiteContext* callSite = reached ? static_cast<const TypeRef::ICallSiteContext*>(reached) : origin;
  TypeRefMask mask = ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(*ctx, text, naming, owner, callSite);
  // Types that appear as constraints are collected along with those named in the text.
  mask = mask | ctx->TypeArgumentsConstraints(mask, false);
  for (const auto& type : ctx->GetTypes(mask, ctx->IsObjectMask() & ~ctx->IsPrimitiveMask())) {
    const Syntax::QualifiedName name = type->QualifiedName();
    // An existing node is reused before one is added. A graph without tables still gets a node,
    // with a null class.
    auto* node = graph.FindNode(name);
    if (!node) node = graph.AddNodeInternal(name, graph.Tables() ? graph.Tables()->GetClass(name) : nullptr);
    if (!node) continue;
    auto arguments = type->TypeArguments();
    if (!arguments.empty()) node = node->Bind(graph, *ctx, arguments);
    list.emplace_back(node, flags);
  }
}

}  // namespace Quillon::PHP::Nodes::Common
