/*
 * Presents a class under an alias by forwarding to the wrapped type, with only the name taken from
 * the alias. The plain pointer type_ serves every call, while keepAlive_ is set only when the type
 * was handed over as shared. Type() therefore has two ways to produce an owning pointer. Optional
 * abilities such as help, spans and mixins are found by cast, and a type lacking them gives an
 * empty result.
 */
#include "model/library/AliasedTypeNode.h"

#include "model/library/LibraryNode.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

AliasedTypeNode::AliasedTypeNode(const ITypeNode* type, Syntax::QualifiedName alias, const BaseNode* owner)
    : BaseLibraryNode(owner), type_(type), alias_(std::move(alias)) {
  if (!type) throw Platform::ArgumentNullException("node");
}

AliasedTypeNode::AliasedTypeNode(std::shared_ptr<const ITypeNode> type, Syntax::QualifiedName alias, const BaseNode* owner)
    : BaseLibraryNode(owner), type_(type.get()), keepAlive_(std::move(type)), alias_(std::move(alias)) {
  // Tests type_ because the parameter has been moved from. type_ is declared before keepAlive_ and
  // so is read from the parameter before the move; swapping the two fields would break this.
  if (!type_) throw Platform::ArgumentNullException("node");
}

std::shared_ptr<const ITypeNode> AliasedTypeNode::Type() const {
  if (keepAlive_) return keepAlive_;
  // A type given by plain pointer is shared through the library; an alias outside any library
  // returns null.
  const Library::LibraryNode* library = LibraryNode();
  return library ? library->Share(type_) : nullptr;
}

int32_t AliasedTypeNode::GetHashCode() const {
  int32_t typeHash = 0;
  // A type without a qualified name adds 0, which leaves the alias's hash alone.
  if (auto* named = FastCast<const Tables::ITableWithQualifiedName>(type_)) typeHash = named->QualifiedName().GetHashCode();
  return typeHash ^ alias_.GetHashCode();
}

std::optional<std::u16string> AliasedTypeNode::F1HelpUrl() const {
  if (auto* help = FastCast<const INodeWithHelp>(type_)) return help->F1HelpUrl();
  return std::nullopt;
}

std::shared_ptr<const INodeSpan> AliasedTypeNode::NodeSpan() const {
  if (auto* span = FastCast<const INodeWithSpan>(type_)) return span->NodeSpan();
  return nullptr;
}

void AliasedTypeNode::GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const {
  // A caller looking for this alias has to find the wrapped node, as the alias writes no lines
  // itself; any other target passes through unchanged.
  if (auto* node = FastCast<const BaseLibraryNode>(type_)) node->GenerateCode(lines, target == this ? node : target, lineIndex);
}

void AliasedTypeNode::CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list,
                                    ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                                    ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                                    ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const {
  if (auto* mixins = FastCast<const ControlFlow::Nodes::IClassWithMixins>(type_))
    mixins->CollectMixins(list, graph, reached, origin);
}

}  // namespace Quillon::PHP::Nodes::Library
