/*
 * Offers the instance methods of a service class as static methods of the Laravel facade that
 * stands for it. One path attaches the link: a declaration's accessor and its project's tables put
 * it at the head of the chain. The other answers queries: the accessor resolves to a class name,
 * the class reference graph turns that into type nodes, and GetMethods wraps their methods as
 * aliases. Nothing resolved is stored, so each query locks the weakly held tables again and gives
 * nothing once they are gone.
 */
#include "model/common/TypeNodeFacade.h"

#include <algorithm>

#include "analysis/types/ClassRefGraph.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Projects.h"
#include "model/library/AliasedMethodNode.h"
#include "model/project/NameHelpers.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace {

// An interface implemented more often than this is searched no further.
constexpr size_t MaxImplementations = 64;
constexpr uint16_t StaticBit = static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static);

// A node without a qualified name gives an empty one.
Syntax::QualifiedName NameOf(const BaseNode* node) {
  auto* type = FastCast<const Tables::ITableWithQualifiedName>(node);
  return type ? type->QualifiedName() : Syntax::QualifiedName();
}

}  // namespace

TypeNodeFacade::TypeNodeFacade(const BaseNode* node, std::weak_ptr<const Tables::ITables> tables, std::u16string facadeAccessor,
                               std::unique_ptr<TypeNodeExtension> next)
    : TypeNodeExtension(std::move(next)), node_(node), tables_(std::move(tables)), facadeAccessor_(std::move(facadeAccessor)) {
  if (!node) throw Platform::ArgumentNullException("node");
  if (tables_.expired()) throw Platform::ArgumentNullException("tables");
  if (facadeAccessor_.empty()) throw Platform::ArgumentNullException("facadeAccessor");
}

// False leaves the chain as it was: without an accessor or a project nothing is put in front of
// it.
bool TypeNodeFacade::CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head) {
  const std::u16string accessor = Helpers::FacadeHelpers::ResolveFacadeAccessor(node.Declaration());
  if (accessor.empty()) return false;
  auto* project = Ast::AstHelpers::GetProject(node.Declaration()->ContainingSourceUnit());
  return project && CreateIfAppliable(node, project->Tables(), accessor, head);
}

bool TypeNodeFacade::CreateIfAppliable(const BaseNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                       const std::u16string& facadeAccessor, std::unique_ptr<TypeNodeExtension>& head) {
  if (facadeAccessor.empty() || !tables) return false;
  // The old head moves into the new link as its successor, so earlier extensions stay reachable
  // behind the facade.
  head = std::make_unique<TypeNodeFacade>(&node, tables, facadeAccessor, std::move(head));
  return true;
}

bool TypeNodeFacade::TryGetFacadeAccessor(Syntax::QualifiedName& target) const {
  target = Syntax::QualifiedName();
  auto tables = tables_.lock();
  auto* laravel = FastCast<const Frameworks::ILaravelFramework>(tables.get());
  if (laravel && laravel->TryResolveServiceClass(facadeAccessor_, target) && !target.Name().IsEmpty() && !target.Equals(NameOf(node_)))
    return true;
  // The resolver may have filled the target before a later test refused it, for instance because
  // it names the facade itself, so it is emptied again.
  target = Syntax::QualifiedName();
  return false;
}

bool TypeNodeFacade::TryGetFacadeContainer(std::vector<std::shared_ptr<const ITypeNode>>& container) const {
  container.clear();
  Syntax::QualifiedName target;
  auto tables = tables_.lock();
  if (!tables || !TryGetFacadeAccessor(target)) return false;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  std::vector<ControlFlow::TypeRef::Helpers::ClassRefNode*> roots{graph->GetNode(target)};
  // An interface is served by the classes implementing it, at any depth.
  if (roots.front()->IsInterface()) {
    // The vector is both the work queue and the result, and the search for duplicates keeps shared
    // or circular subtypes from being queued twice. The limit is tested between nodes, not between
    // subtypes: at 60 roots, a node with 10 new subtypes still adds them all, and the walk stops
    // at 70.
    for (size_t i = 0; i < roots.size() && roots.size() < MaxImplementations; ++i)
      for (const auto& subType : roots[i]->GetSubTypes(*graph))
        if (auto* node = graph->GetNodeForTableType(subType); std::find(roots.begin(), roots.end(), node) == roots.end())
          roots.push_back(node);
  }
  std::vector<ControlFlow::TypeRef::Helpers::TypeNodeWithFlags> found;
  ControlFlow::TypeRef::Helpers::ClassRefGraphExtensions::CollectTypeNodesTree(graph.get(), found, roots, true);
  // Entries without a declaration are dropped, so the result can be false although the graph found
  // something.
  for (auto& entry : found)
    if (entry.Declaration) container.push_back(std::move(entry.Declaration));
  return !container.empty();
}

TypeNodeExtension::MethodList TypeNodeFacade::GetMethods(int32_t flags) const {
  if ((flags & 8) == 0) return {};
  std::vector<std::shared_ptr<const ITypeNode>> container;
  if (!TryGetFacadeContainer(container)) return {};
  const auto* own = FastCast<const ITypeNode>(node_);
  const Syntax::QualifiedName facadeName = NameOf(node_);
  MethodList result;
  for (const auto& candidate : container) {
    const ITypeNode* type = candidate.get();
    if (type == own || type->IsInterface()) continue;
    if (auto* alias = FastCast<const IAliasedNode>(type))
      if (auto* target = FastCast<const ITypeNode>(alias->AliasTarget().get())) type = target;
    // Tested a second time because the alias just followed may lead back to the facade.
    if (type == own) continue;
    std::vector<std::shared_ptr<const IMethodNode>> methods;
    // Declared, PHPDoc and trait members: another facade's members are not this one's.
    if (auto* withSources = FastCast<const ITypeNodeEx>(type))
      methods = withSources->GetMethods(nullptr, static_cast<MemberSources>(7));
    else
      methods = type->Methods();
    for (auto& method : methods) {
      if (!method) continue;
      const auto attributes = static_cast<uint16_t>(method->MemberAttributes());
      if (attributes & StaticBit) continue;
      // Bits 0 and 1 are cleared and the static bit is set, while the other bits stay: a value of
      // 2 becomes the static bit alone.
      const auto seenAs = static_cast<Syntax::PhpMemberAttributes>((attributes & ~uint16_t{3}) | StaticBit);
      // Read in a statement of its own, since the next one moves the method away.
      Syntax::Name name = method->MemberName();
      result.push_back(std::make_shared<const Library::AliasedMethodNode>(std::move(method), std::move(name), seenAs, node_, facadeName));
    }
  }
  return result;
}

bool TypeNodeFacade::TryGetFacadeAccessor(const TypeNodeExtension* chain, std::u16string& accessor, Syntax::QualifiedName& className) {
  accessor.clear();
  className = Syntax::QualifiedName();
  const TypeNodeFacade* facade = nullptr;
  if (!TypeNodeExtension::TryGetExtension(chain, facade) || !facade->TryGetFacadeAccessor(className)) return false;
  // Copied only after the class has resolved, so a failure leaves the accessor empty too.
  accessor = facade->FacadeAccessor();
  return true;
}

}  // namespace Quillon::PHP::Nodes::Common
