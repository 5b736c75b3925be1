/*
 * Resolves what self, static, parent and template parameters mean at one analysed call, and
 * answers in type masks. Argument matching goes through the assignability helper, which hands each
 * target entry a bindings slot. When that is the call's own slot, later lookups read the bindings
 * back, so matching has to come before the return type is asked for. A mask belongs to one type
 * context, so bindings taken from the slot are carried over from the call's context into the
 * asking one. Lookups run from the most specific source to the most general.
 */
#include "analysis/types/FunctionCallContext.h"

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "platform/Exceptions.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

using Helpers::BoundClassRefNode;
using Helpers::ClassRefNode;
using Helpers::IsPlainTypeAlias;

// Inside the initializer the named parameter is an lvalue, so this delegates to the
// const-reference constructor and not to itself. The move happens only after that constructor has
// returned.
FunctionCallContext::FunctionCallContext(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables,
                                         PHP::Nodes::Environments::PhpEnvironmentId&& environment,
                                         std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> function, TypeRefContext* context,
                                         const Arguments* arguments, ClassRefNode* callingType, ClassRefNode* selfType)
    : FunctionCallContext(std::move(tables), environment, std::move(function), context, arguments, callingType, selfType) {
  // The context can be neither copied nor moved (its bindings slot), so the
  // pointer to its own copy stays valid.
  ownEnvironment_.emplace(std::move(environment));
  // Until here the pointer refers to the caller's temporary, which would dangle once the full
  // expression ends.
  environment_ = &*ownEnvironment_;
}

FunctionCallContext::FunctionCallContext(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables,
                                         const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                         std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> function, TypeRefContext* context,
                                         const Arguments* arguments, ClassRefNode* callingType, ClassRefNode* selfType)
    : ownTables_(std::move(tables)),
      ownFunction_(std::move(function)),
      tables_(&ownTables_),
      environment_(&environment),
      function_(&ownFunction_),
      context_(context),
      arguments_(arguments),
      callingType_(callingType),
      selfType_(selfType) {
  // The checks test the members because the parameters have already been moved from and are empty.
  if (!ownTables_) throw Platform::ArgumentNullException("tables");
  if (!ownFunction_) throw Platform::ArgumentNullException("function");
  if (!context_) throw Platform::ArgumentNullException("ctx");
}

void FunctionCallContext::ThrowNull(const char* parameter) { throw Platform::ArgumentNullException(parameter); }

std::span<const Syntax::Ast::ActualParam> FunctionCallContext::ArgumentList() const {
  return arguments_ ? arguments_->Span() : std::span<const Syntax::Ast::ActualParam>();
}

// Fetched on first use and then held by this context, so the returned reference stays valid as
// long as the context does.
Helpers::ClassRefGraph& FunctionCallContext::Graph() const {
  if (!graph_) graph_ = Helpers::ClassRefGraph::Get(*tables_);
  return *graph_;
}

// The flags are compared as a whole, so an argument carrying any further flag does not count.
bool FunctionCallContext::IsCallableConvert() const {
  const auto arguments = ArgumentList();
  return arguments.size() == 1 && arguments[0].GetFlags() == Syntax::Ast::ActualParam::IsCallableConvert;
}

// Built from the function's address, so two contexts for the same function object hash alike.
size_t FunctionCallContext::Hash() const { return std::hash<const void*>()(function_->get()) ^ 0x7B; }

std::optional<Syntax::QualifiedName> FunctionCallContext::GetCallingTypeName() const {
  if (!callingType_) return std::nullopt;
  return callingType_->Name();
}

TypeRefMask FunctionCallContext::GetCallingTypeRef(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const {
  return BindTypeRefMask(context, callingType_, 0, typeArguments);
}

// Within a trait, self means the class using it, which is not known here, hence any type.
// Otherwise self is exactly the named class, so the subclasses flag is dropped; without a self
// type the answer is the empty mask 0.
TypeRefMask FunctionCallContext::GetSelfTypeRef(TypeRefContext& context) const {
  if (selfType_ && selfType_->IsTrait()) return TypeRefMask::AnyType();
  const TypeRefMask mask = BindTypeRefMask(context, selfType_, 0, {});
  return mask.IsAnyType() ? mask : mask.WithIncludesSubclasses(false);
}

TypeRefMask FunctionCallContext::GetParentTypeRef(TypeRefContext& context) const {
  return selfType_ ? selfType_->GetParentTypeRef(context) : TypeRefMask(0);
}

TypeRefMask FunctionCallContext::BindTypeRefMask(TypeRefContext& context, ClassRefNode* node, TypeRefMask fallback,
                                                 std::span<const TypeRefMask> explicitArguments) const {
  if (!node) return fallback;
  const auto declared = node->TypeArguments();
  PHP::Nodes::TypeRef::TemplateBindings* bindings = bindings_.Get();
  // With nothing to bind from, or no parameters to bind to, the node's plain mask is enough.
  if ((!bindings && explicitArguments.empty()) || declared.empty()) return node->GetTypeRefMask(context, std::span<const TypeRefMask>());
  auto* bound = FastCast<BoundClassRefNode>(node);
  std::vector<TypeRefMask> masks;
  bool anyBound = false;
  size_t i = 0;
  for (const auto& alias : declared) {
    // Plain aliases take no position: for declared T, alias, U with two explicit arguments, T
    // takes index 0 and U index 1, because i does not advance on the alias.
    if (IsPlainTypeAlias(*alias)) continue;
    TypeRefMask mask = TypeRefMask::AnyType();
    // An explicit argument that is itself still a template parameter settles nothing, so the
    // node's own binding is tried instead.
    if (i < explicitArguments.size() && !context.IsTypeArgument(explicitArguments[i])) {
      mask = explicitArguments[i];
      anyBound = true;
    } else if (!bound || !bound->TryBindTemplateType(alias->Name(), context, mask)) {
      // Resets whatever the failed lookup may have left in the mask.
      mask = TypeRefMask::AnyType();
    }
    TypeRefMask fromCall;
    // Bindings from the call fill only positions still open, so a concrete type found above wins
    // over them.
    if ((mask.IsAnyType() || context.IsTypeArgument(mask)) && bindings && bindings->TryGet(alias->Name(), fromCall)) {
      mask = context.AddToContext(*context_, fromCall, 0);
      anyBound = true;
    }
    masks.push_back(mask);
    ++i;
  }
  // A type found only through the node's own binding does not set anyBound, so that case also ends
  // here with the node's plain mask.
  if (!anyBound) return node->GetTypeRefMask(context, std::span<const TypeRefMask>());
  // A class that an edited file names self, parent or static: resolving that
  // name as a reserved one would come back here, so it is taken as the class's
  // own name.
  return context.AddToContextMask(context.CreateClassTypeRef(node->Name(), masks));
}

// Tries the call's own bindings, then those of a bound self node, then the class's table type; the
// first hit wins. On failure the mask is set to 0, so callers wanting any type must set it
// themselves.
bool FunctionCallContext::TryBindTemplateType(const Syntax::Name& name, TypeRefContext& context, TypeRefMask& mask) const {
  TypeRefMask bound;
  if (auto* bindings = bindings_.Get(); bindings && bindings->TryGet(name, bound)) {
    mask = context.AddToContext(*context_, bound, 0);
    return true;
  }
  if (auto* boundSelf = FastCast<BoundClassRefNode>(selfType_))
    if (boundSelf->TryBindTemplateType(name, context, mask)) return true;
  if (selfType_ && selfType_->TableType() && selfType_->TableType()->TryGetTypeArgument(context, name, this, mask)) return true;
  mask = 0;
  return false;
}

// The call site passed in is ignored and this context is handed on in its place. The function is
// asked first, then each part of a merged function, then the self class.
bool FunctionCallContext::TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const PHP::Nodes::TypeRef::ICallSiteContext*,
                                             TypeRefMask& mask) const {
  if (auto* typeContext = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(function_->get()))
    if (typeContext->TryGetTypeArgument(context, name, this, mask)) return true;
  const Analysis::Tables::MergedFunction::Parts_t* parts = nullptr;
  if (Analysis::Tables::MergedFunction::IsMerged(*function_, parts))
    for (const auto& part : *parts)
      if (auto* typeContext = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(part.get()))
        if (typeContext->TryGetTypeArgument(context, name, this, mask)) return true;
  if (selfType_ && selfType_->TableType() && selfType_->TableType()->TryGetTypeArgument(context, name, this, mask)) return true;
  mask = 0;
  return false;
}

bool TypeRefHelpers::AnyEntryAssignableFrom(TypeRefContext& context, TypeRefMask target, TypeRefMask source,
                                            const Syntax::Ast::LangElement* expression, Helpers::ClassRefGraph* graph,
                                            PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) {
  // Returning at the first match would skip the bindings that later entries could still record in
  // the slot.
  bool any = false;
  for (const auto& type : context.GetTypes(target))
    if (type->IsAssignableFrom(context, source, expression, graph, bindings)) any = true;
  return any;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

// Unbound parameters hold their place as any type: if only U of T, U is bound, the list is any,
// U's type. If none is bound the list is emptied, so the class is named without arguments.
TypeRefMask ClassRefNode::GetTypeRefMask(TypeRefContext& context, const FunctionCallContext& call) const {
  std::vector<TypeRefMask> arguments;
  bool any = false;
  for (const auto& alias : TypeArguments()) {
    if (IsPlainTypeAlias(*alias)) continue;
    TypeRefMask mask;
    if (call.TryBindTemplateType(alias->Name(), context, mask))
      any = true;
    else
      mask = TypeRefMask::AnyType();
    arguments.push_back(mask);
  }
  if (!any) arguments.clear();
  return MaskOfName(context, arguments, &call, &call);
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
