/*
 * Finds the documented type text of a method's return value or parameter, looking first at the
 * method itself and then along its base types until one has a value. The getter passed in decides
 * which type is read, so both questions share one walk. The text alone is not enough to resolve
 * it: the result also carries the naming and type context of the place it was found in, and a call
 * site that ties an ancestor's type to the original call. Results found on an ancestor hold shared
 * pointers for what their raw pointers refer to.
 */
#include "model/ast/TypeNameAndContext.h"

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/TypeHelpers.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/CallSiteContexts.h"
#include "platform/Exceptions.h"
#include "syntax/SourceUnit.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;
using ControlFlow::TypeRef::Helpers::ClassRefNode;

namespace {

// An empty type text counts as no text, so a tag without a type lets the search go on to the base
// types.
bool HasValue(const TypeHintValue& hint) { return (hint.TypeText && !hint.TypeText->empty()) || hint.Hint != nullptr; }

// Call this only after HasValue: with no usable text the hint is dereferenced unchecked. Text wins
// when both are present.
void FillText(TypeNameAndContext& result, const TypeHintValue& hint) {
  result.TypeName = hint.TypeText && !hint.TypeText->empty() ? *hint.TypeText : hint.Hint->ToString();
  result.NamingContext = hint.NamingContext;
}

// A node made from a doc tag, such as PhpDocMethodNode, has no file of its own, so its parent's is
// used. Null tables later limit the search to the node itself.
std::shared_ptr<const Tables::ITables> TablesOf(const IMethodNode& node) {
  auto* ast = FastCast<const BaseAstNode>(&node);
  if (!ast) {
    if (auto* parent = FastCast<const BaseNode>(&node)) ast = FastCast<const BaseAstNode>(parent->Parent());
  }
  if (!ast) return nullptr;
  Project::IProjectContainer* project = AstHelpers::GetProject(ast->GlobalCode()->SourceUnit());
  return project ? project->Tables() : nullptr;
}

// Not owned: the caller keeps what it passed in alive for the query.
std::shared_ptr<const TypeRef::ICallSiteContext> Borrow(const TypeRef::ICallSiteContext* context) {
  // The aliasing constructor with an empty owner gives a pointer that counts and deletes nothing.
  return std::shared_ptr<const TypeRef::ICallSiteContext>(std::shared_ptr<void>(), context);
}

}  // namespace

TypeHintValue TypeNameAndContext::GetReturnTypeName(const IFunctionNode* node) {
  return node ? node->GetReturnType(TypeSources::PhpDoc) : TypeHintValue();
}

TypeNameAndContext TypeNameAndContext::ResolveReturnTypeNameRecursively(const IMethodNode& node,
                                                                        const TypeRef::ICallSiteContext* callSite) {
  // This local keeps the tables alive for the whole walk, as the raw pointer alone is passed on.
  auto tables = TablesOf(node);
  return ResolveTypeNameRecursively(node, tables.get(), callSite,
                                    [](const IFunctionNode& method) { return GetReturnTypeName(&method); });
}

TypeNameAndContext TypeNameAndContext::ResolveParameterTypeNameRecursively(const IMethodNode& node,
                                                                           const TypeRef::ICallSiteContext* callSite,
                                                                           int32_t index) {
  auto tables = TablesOf(node);
  return ResolveTypeNameRecursively(node, tables.get(), callSite, [index](const IFunctionNode& method) {
    return method.GetParameterType(index, TypeSources::PhpDoc);
  });
}

TypeNameAndContext TypeNameAndContext::ResolveTypeNameRecursively(const IMethodNode& node, const Tables::ITables* tables,
                                                                  const TypeRef::ICallSiteContext* callSite,
                                                                  const Getter& getter) {
  TypeNameAndContext result;
  const TypeHintValue own = getter(node);
  if (HasValue(own)) {
    FillText(result, own);
    result.CallSite = callSite;
    auto* callAsContext = FastCast<const TypeRef::ITypeContext>(callSite);
    auto* nodeAsContext = FastCast<const TypeRef::ITypeContext>(&node);
    // For a type found on the node itself the call site's context is preferred, then the node's,
    // then the owner the hint names. The raw pointers belong to the caller and the holders stay
    // empty, so the result must not outlive the node or the call site.
    result.TypeContext = callAsContext ? callAsContext : nodeAsContext ? nodeAsContext : own.Owner;
    return result;
  }
  if (!tables) return result;
  // When the two low attribute bits equal 1, base types are not asked: a method of the same name
  // there is not what this one takes its documentation from.
  if ((static_cast<uint16_t>(node.MemberAttributes()) & 3) == 1) return result;
  // Constructors do not take types from base constructors, whose parameters may be quite
  // different.
  if (node.MemberName().IsConstructName()) return result;

  // The graph of the calling thread: shared pointers to the tables are what
  // it is keyed by, so take the project's own when the node has one.
  std::shared_ptr<ClassRefGraph> graph;
  ClassRefNode* start = nullptr;
  auto* call = FastCast<const ControlFlow::TypeRef::FunctionCallContext>(callSite);
  if (call && call->CallingType()) {
    // The call already knows the type it is made on, which can be more derived than the class that
    // declares the method, so the walk starts there.
    start = call->CallingType();
  } else {
    auto* ast = FastCast<const BaseAstNode>(&node);
    Project::IProjectContainer* project = ast ? AstHelpers::GetProject(ast->GlobalCode()->SourceUnit()) : nullptr;
    std::shared_ptr<const Tables::ITables> shared = project ? project->Tables() : nullptr;
    // If the tables passed in are not the project's current ones, they are wrapped without
    // ownership, so that the walk uses exactly what the caller asked for.
    if (!shared || shared.get() != tables) shared = std::shared_ptr<const Tables::ITables>(std::shared_ptr<void>(), tables);
    graph = ClassRefGraph::Get(shared);
    start = graph->GetNode(node.MemberOf());
  }
  if (!start) return result;
  // The graph is null only when the start came from the call, so call is not null in that branch.
  ClassRefGraph& walkGraph = graph ? *graph : call->Graph();
  const Syntax::Name name = node.MemberName();
  if (name.IsEmpty()) throw Platform::ArgumentNullException("name");
  ClassRefGraph::BaseTypesEnumerator walk(start, walkGraph.NextGeneration());
  while (walk.MoveNext()) {
    ClassRefNode* ancestor = walk.Current();
    const auto& type = ancestor->TableType();
    if (!type) continue;
    std::shared_ptr<const Tables::ITableFunction> found = type->GetMethod(name, nullptr);
    // Follows aliases to the method they stand for, at most six steps, so a ring of aliases still
    // ends. An alias without a usable target is kept as it is.
    for (int i = 0; i < 6 && found; ++i) {
      auto* alias = FastCast<const IAliasedNode>(found.get());
      if (!alias) break;
      auto target = FastPointerCast<const Tables::ITableFunction>(alias->AliasTarget());
      if (!target) break;
      found = std::move(target);
    }
    std::shared_ptr<const IMethodNode> method;
    if (!ControlFlow::Analysis::Tables::TablesHelpers::TryGetNodeContract<IMethodNode>(found, method)) continue;
    const TypeHintValue hint = getter(*method);
    // An override without a documented type does not end the search. With C extending B extending
    // A, and only A documented, B is passed over and A's text is used.
    if (!HasValue(hint)) continue;
    FillText(result, hint);
    auto* methodAsContext = FastCast<const TypeRef::ITypeContext>(method.get());
    result.TypeContext = methodAsContext ? methodAsContext : hint.Owner ? hint.Owner : ancestor;
    // The type context may point into this method, so the result keeps it alive.
    result.ContextHolder = method;
    auto ancestorSite = Borrow(ancestor);
    auto original = Borrow(callSite);
    // The ancestor's site comes first and is joined with the original call, which also serves as
    // the fallback for bindings. Without a call the ancestor stands alone.
    auto with = callSite ? TypeRef::CallSiteContextExtensions::With(ancestorSite, original, nullptr) : ancestorSite;
    result.CallSiteHolder = callSite ? TypeRef::CallSiteContextExtensions::WithBindingFallback(with, original) : with;
    // CallSite points into CallSiteHolder, so code that copies the result must keep the two
    // together.
    result.CallSite = result.CallSiteHolder.get();
    return result;
  }
  return result;
}

// This form reads one doc block and walks no base types. An explicit type context wins over the
// hint's owner, and both contexts are set even when the block has no type, so an empty TypeName is
// what tells that nothing was found.
TypeNameAndContext TypeNameAndContext::ResolveTypeNameRecursively(
    SA::IDocBlock* doc, const TypeRef::ITypeContext* typeContext, const TypeRef::ICallSiteContext* callSite,
    const std::function<TypeHintValue(SA::IDocBlock& doc)>& getter) {
  TypeNameAndContext result;
  if (!doc) return result;
  const TypeHintValue hint = getter(*doc);
  result.TypeContext = typeContext ? typeContext : hint.Owner;
  result.CallSite = callSite;
  if (HasValue(hint)) FillText(result, hint);
  return result;
}

}  // namespace Quillon::PHP::Nodes::Ast
