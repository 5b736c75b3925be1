/*
 * Turns methods marked as computed into fields of a Livewire component. A class whose direct base
 * is the component class gets the extension when its chain is built; each field query then checks
 * the class again, filters its declared methods and wraps the matches. The field node keeps hold
 * of its method and takes type and source span from it, so no second copy of that data has to be
 * kept in step.
 */
#include "model/common/TypeNodeLivewireComponentExtension.h"

#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/common/LaravelFrameworkExtensions.h"
#include "model/contracts/Projects.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

using Laravel = LaravelFrameworkExtensions;

// Only the node is required. The tables may be empty, in which case the direct base alone decides
// whether the class is a component.
TypeNodeLivewireComponentExtension::TypeNodeLivewireComponentExtension(const Ast::TypeNode* node, std::weak_ptr<const Tables::ITables> tables,
                                                                       std::unique_ptr<TypeNodeExtension> next)
    : TypeNodeExtension(std::move(next)), node_(node), tables_(std::move(tables)) {
  if (!node) throw Platform::ArgumentNullException("node");
}

bool TypeNodeLivewireComponentExtension::CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head) {
  auto* project = Ast::AstHelpers::GetProject(node.Declaration()->ContainingSourceUnit());
  // A node without a project goes on with null tables and can still get the extension.
  return CreateIfAppliable(node, project ? project->Tables() : nullptr, head);
}

bool TypeNodeLivewireComponentExtension::CreateIfAppliable(const Ast::TypeNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                                           std::unique_ptr<TypeNodeExtension>& head) {
  // Components deriving through a base of their own are left out, as the
  // framework's own tooling leaves them.
  const auto base = node.BaseClassName();
  if (!node.IsClass() || !base.HasValue() || !base.Name.Equals(Laravel::LivewireComponent())) return false;
  head = std::make_unique<TypeNodeLivewireComponentExtension>(&node, tables ? std::weak_ptr<const Tables::ITables>(tables)
                                                                            : std::weak_ptr<const Tables::ITables>(),
                                                              std::move(head));
  return true;
}

// The direct base is compared first because that needs no tables. Any other class is looked up in
// the class graph, which also finds indirect descent, and the answer is false once the tables are
// gone.
bool TypeNodeLivewireComponentExtension::IsLivewireComponent() const {
  const auto base = node_->BaseClassName();
  if (base.HasValue() && base.Name.Equals(Laravel::LivewireComponent())) return true;
  auto tables = tables_.lock();
  return tables && ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables)->IsSubclassOf(node_->QualifiedName(), Laravel::LivewireComponent());
}

TypeNodeExtension::FieldList TypeNodeLivewireComponentExtension::GetFields(int32_t flags) const {
  if ((flags & 8) == 0 || !IsLivewireComponent()) return {};
  FieldList result;
  for (const auto& method : node_->MethodsFromDecls()) {
    // Bits 0, 1 and 3 must all be clear: a value of 4 passes, while 1, 2, 8 or 9 is skipped.
    if ((static_cast<uint16_t>(method->MemberAttributes()) & 0xB) != 0) continue;
    // Methods whose element is not a method declaration are left out before attributes are looked
    // at.
    if (!FastCast<const Syntax::Ast::MethodDecl>(method->Element())) continue;
    if (!ControlFlow::Analysis::Helpers::SemanticUtils::HasAttribute(method.get(), Laravel::ComputedAttribute())) continue;
    const std::u16string name(method->Name());
    result.push_back(std::make_shared<const LivewireComponentFieldNode>(method, &name));
  }
  return result;
}

LivewireComponentFieldNode::LivewireComponentFieldNode(std::shared_ptr<const IMethodNode> method, const std::u16string* name)
    : method_(std::move(method)) {
  if (!method_) throw Platform::ArgumentNullException("method");
  if (!name) throw Platform::ArgumentNullException("name");
  // Set here and not in the initializer list, so that the pointer is read only after the null
  // test.
  name_ = Syntax::Name(*name);
}

// The property has the type the method returns at this access; the flags are not used.
TypeRef::TypeRefMask LivewireComponentFieldNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t) const {
  AnalysisContext analysis;
  return method_->GetReturnType(ctx, access, analysis);
}

std::shared_ptr<const INodeSpan> LivewireComponentFieldNode::NodeSpan() const {
  auto* withSpan = FastCast<const INodeWithSpan>(method_.get());
  return withSpan ? withSpan->NodeSpan() : nullptr;
}

}  // namespace Quillon::PHP::Nodes::Common
