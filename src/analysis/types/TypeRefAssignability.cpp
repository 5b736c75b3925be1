// Whether a value of a source mask may be assigned to one type reference: the
// per-entry half of TypeRefHelpers::IsAssignableFrom. Besides the answer, the
// tests record what template parameters met on the way are bound to.
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefs.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

using Helpers::BoundClassRefNode;
using Helpers::ClassRefGraph;
using Helpers::ClassRefNode;
using Helpers::TypeHelpers;
using PHP::Nodes::TypeRef::TemplateBindingsSlot;

namespace {

// Called for the bindings it records; the answer is not used.
void Bind(TypeRefContext& context, TypeRefMask target, TypeRefMask source, ClassRefGraph* graph, TemplateBindingsSlot& bindings) {
  // The null expression means that nested types are judged by mask alone; the branches for class
  // constants and string literals apply only at the outermost level.
  TypeRefHelpers::IsAssignableFrom(context, target, source, nullptr, graph, bindings);
}

// Must be computed after any addition to the context whose bit the caller wants to keep, since it
// reflects the table as it is now.
TypeRefMask ClassFilter(const TypeRefContext& context) {
  return TypeRefMask(context.IsObjectMask().Mask() & ~context.IsPrimitiveMask().Mask());
}

// For these sources the class is unknown, so a class target cannot rule them out.
bool AcceptsAnyObject(const TypeRefContext& context, TypeRefMask source) {
  return context.IsAnObject(source) || context.IsTypeArgument(source) || context.IsMixed(source);
}

void BindArguments(TypeRefContext& context, std::span<const TypeRefMask> targets, std::span<const TypeRefMask> sources,
                   const TypeRefContext& sourceContext, ClassRefGraph* graph, TemplateBindingsSlot& bindings) {
  // Arguments are paired by position and the surplus of the longer list is ignored: targets K and
  // V against the single source X bind K only.
  const size_t n = std::min(targets.size(), sources.size());
  // A source mask indexes the table of its own context, so it has to be carried over before it is
  // compared. For the same context AddToContext returns it unchanged.
  for (size_t i = 0; i < n; ++i) Bind(context, targets[i], context.AddToContext(sourceContext, sources[i], 0), graph, bindings);
}

// Called only once a class relation must really be looked up, so the simpler cases work with a
// null graph.
ClassRefGraph& RequireGraph(ClassRefGraph* graph) {
  if (!graph) throw Platform::ArgumentNullException("graph");
  return *graph;
}

}  // namespace

// Judges by type code with the loose rules: a boolean accepts integers, and integer and double
// accept each other. There is no strict mode at this level, and nothing is bound, as a primitive
// has no type parameters.
bool PrimitiveTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                        TemplateBindingsSlot&) const {
  if (s.IsAnyType()) return true;
  switch (code_) {
    case TypeRefTypeCode::Null: return c.IsNull(s);
    case TypeRefTypeCode::Boolean: return c.IsBoolean(s) || c.IsInteger(s);
    case TypeRefTypeCode::Integer:
    case TypeRefTypeCode::Double: return c.IsNumber(s);
    case TypeRefTypeCode::String: return TypeHelpers::IsImplicitConversionToString(s, c, graph);
    case TypeRefTypeCode::Array: return c.IsArray(s);
    case TypeRefTypeCode::Object: return c.IsObject(s);
    case TypeRefTypeCode::Resource: return c.IsResource(s);
    case TypeRefTypeCode::Callable: return TypeHelpers::IsCallable(s, c, graph);
    case TypeRefTypeCode::Mixed: return true;
    // Codes without a rule of their own accept only the mixed source handled above.
    default: return false;
  }
}

// The empty string type takes the same sources as the plain string.
bool EmptyStringTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                          TemplateBindingsSlot&) const {
  return s.IsAnyType() || TypeHelpers::IsImplicitConversionToString(s, c, graph);
}

bool ClassTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                    TemplateBindingsSlot&) const {
  if (AcceptsAnyObject(c, s)) return true;
  // The graph compares masks, so this class is entered in the table first, which may grow it.
  const TypeRefMask self = c.AddToContextMask(std::make_shared<const ClassTypeRef>(name_));
  // The order matters: taken before the addition, the filter would lack the bit of a newly added
  // class, targets would be void and every class would be accepted.
  const TypeRefMask filter = ClassFilter(c);
  const TypeRefMask targets = self.IsAnyType() ? TypeRefMask(0) : self & filter;
  const TypeRefMask sources = s & filter;
  // A source without any class is refused here, before a graph is required.
  if (sources.IsVoid()) return false;
  // A table too full to hold this class cannot tell.
  if (targets.IsVoid()) return true;
  const std::optional<bool> answer = RequireGraph(graph).IsAssignableFrom(c, targets, c, sources, true);
  // An undecided graph counts as acceptance.
  return !answer || *answer;
}

// An entry of the same name binds its arguments directly. Any other entry is followed through its
// base types until the name turns up, so for a class Users that implements Collection<User> a
// target Collection<T> binds T to User.
bool GenericClassTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                           TemplateBindingsSlot& bindings) const {
  bool matched = false;
  const Syntax::QualifiedName name = QualifiedName();
  for (const auto& entry : c.GetTypes(s, ClassFilter(c))) {
    if (entry->QualifiedName().Equals(name)) {
      BindArguments(c, typeArguments_, entry->TypeArguments(), c, graph, bindings);
      matched = true;
      // The walk goes on after a match, so that each entry of a union adds its bindings.
      continue;
    }
    ClassRefGraph& g = RequireGraph(graph);
    const auto arguments = entry->TypeArguments();
    // Binding the node to the arguments of the entry lets them flow into the arguments of its base
    // types.
    ClassRefNode* node = g.GetNode(entry->QualifiedName())->Bind(g, c, arguments);
    ClassRefGraph::BaseTypesEnumerator walk(node, g.NextGeneration());
    while (walk.MoveNext()) {
      ClassRefNode* base = walk.Current();
      if (!base->Name().Equals(name)) continue;
      matched = true;
      // A base without bound arguments still matches by name but has nothing to bind. Bound
      // arguments come from a context of their own, which BindArguments translates.
      if (auto* bound = FastCast<BoundClassRefNode>(base); bound && !bound->BoundTypeArguments().empty())
        BindArguments(c, typeArguments_, bound->BoundTypeArguments(), *bound->BoundContext(), graph, bindings);
      break;
    }
  }
  // The loop runs first even for a source that accepts any object, because the bindings are wanted
  // whatever the answer.
  return matched || AcceptsAnyObject(c, s);
}

bool StructuredObjectTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph*,
                                               TemplateBindingsSlot&) const {
  // The properties of the shape are not compared with those of the source.
  return AcceptsAnyObject(c, s);
}

bool ArrayTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                    TemplateBindingsSlot& bindings) const {
  if (!c.IsArray(s)) return false;
  // The element type serves the bindings only: a mismatch such as array<string> for array<int>
  // does not change the answer. Mode 0 unites the elements of all arrays in the source.
  Bind(c, elementType_, c.GetElementType(s, 0, nullptr), graph, bindings);
  return true;
}

bool TemplateArgumentTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                               TemplateBindingsSlot& bindings) const {
  // A void source says nothing about the parameter, so no binding is recorded.
  if (s.IsVoid() && !s.IsAnyType()) return true;
  bindings.GetOrCreate().Add(name_, s);
  // The constraint is visited for its own parameters: with T constrained to Collection<U>, a
  // Collection<X> binds both T and U. The result does not depend on whether the constraint holds.
  Bind(c, ofType_, s, graph, bindings);
  return true;
}

// The expression is looked at before the mask, since a class constant or a literal tells which
// class the string names. Otherwise the mask decides, and other string kinds pass on the class
// type they carry.
bool StringTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement* e, ClassRefGraph* graph,
                                     TemplateBindingsSlot& bindings) const {
  if (auto* pseudo = FastCast<const Syntax::Ast::PseudoClassConstUse>(e)) {
    // The context of the expression is needed to resolve a target that depends on where the code
    // stands.
    TypeContextExtensions::TypeContext typeContext(e);
    const TypeRefMask classMask = c.GetTypeMask(pseudo->TargetType(), &typeContext, nullptr);
    Bind(c, ofType_, classMask, graph, bindings);
    return true;
  }
  if (auto* literal = FastCast<const Syntax::Ast::StringLiteral>(e)) {
    const std::u16string text = literal->ToString();
    // A literal must look like a class name and, below, name a class the graph knows; otherwise it
    // is refused although it is a string.
    if (!TypeHelpers::IsValidClassName(text)) return false;
    const Syntax::QualifiedName name = Syntax::QualifiedName::Parse(text, true);
    ClassRefGraph& g = RequireGraph(graph);
    if (!g.GetNode(name)->TableType()) return false;
    TypeRefMask classMask;
    if (name.IsReservedClassName()) {
      TypeContextExtensions::TypeContext typeContext(e);
      classMask = c.GetTypeMaskOfReservedClassName(name.Name(), &typeContext, nullptr, {});
    } else {
      classMask = c.GetClassTypeMask(name);
    }
    Bind(c, ofType_, classMask, graph, bindings);
    return true;
  }
  // A plain string is accepted without a binding. Only a string kind with a known class type has
  // something to bind.
  if (c.IsString(s)) {
    for (const auto& entry : c.GetTypes(s, c.IsStringMask()))
      if (auto* kind = FastCast<const StringTypeRef>(entry.get()); kind && !kind->OfType().IsAnyType())
        Bind(c, ofType_, kind->OfType(), graph, bindings);
    return true;
  }
  return TypeHelpers::IsObjectConvertibleToString(s, c, graph);
}

// Compares the return type and each parameter of this signature with those of each lambda in the
// source, binding on the way.
bool LambdaTypeRef::IsAssignableFrom(TypeRefContext& c, TypeRefMask s, const Syntax::Ast::LangElement*, ClassRefGraph* graph,
                                     TemplateBindingsSlot& bindings) const {
  bool ok = true;
  for (const auto& entry : c.GetTypes(s)) {
    if (!entry->IsLambda()) continue;
    // The call stands to the left of the old result on purpose: put the other way round, one
    // failure would short-circuit the calls that follow and lose their bindings.
    ok = TypeRefHelpers::IsAssignableFrom(c, returnType_, entry->LambdaReturnType(), nullptr, graph, bindings) && ok;
    if (auto* lambda = FastCast<const LambdaTypeRef>(entry.get()))
      for (size_t j = 0; j < parameters_->size(); ++j)
        ok = TypeRefHelpers::IsAssignableFrom(c, (*parameters_)[j].ParamType, lambda->GetParameterType(static_cast<int32_t>(j)), nullptr,
                                              graph, bindings) &&
             ok;
  }
  // The flag is still true when the source has no lambda at all, hence the second test. An array
  // may be a callable made of an object and a method name, so it is accepted whatever the
  // signatures say.
  if (ok && c.IsLambda(s)) return true;
  return c.IsArray(s);
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
