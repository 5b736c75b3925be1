/*
 * Presents a type's static methods as methods of a primitive value by wrapping nodes. CreateFrom
 * wraps the type, and the wrapper then wraps methods as Methods or GetMethod hands them out. Each
 * method wrapper takes the receiver out of counts and found positions by subtracting one, the
 * inverse of the index shift in the header, so the two sides must change together.
 */
#include "model/library/PrimitiveTypeExtensionNode.h"

#include <stdexcept>

#include "analysis/flow/MergedTableNodes.h"
#include "model/project/FunctionHelpers.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

ExtensionMethodNode::ExtensionMethodNode(std::shared_ptr<const IMethodNode> method) : method_(std::move(method)) {
  // The forwarding members dereference method_ without a test, so null has to be stopped here.
  if (!method_) throw std::invalid_argument("extensionmethod");
}

std::u16string ExtensionMethodNode::ToString() const {
  using Helpers::HeaderOptions;
  // Passing *this rather than the wrapped method makes the helper ask the wrapper, which answers
  // without the receiver and without the Static flag.
  return u"(extension) " + Helpers::FunctionHelpers::HeaderString(*this, false, TypeSources::DeclaredHint, TypeSources::None, false,
                                                                 false, 0,
                                                                 HeaderOptions::Pack(HeaderOptions::ShowName, HeaderOptions::NoWrap),
                                                                 nullptr);
}

Syntax::PhpMemberAttributes ExtensionMethodNode::MemberAttributes() const {
  // Clears the Static bit alone; the other bits of the wrapped method, such as its visibility,
  // pass through unchanged.
  return static_cast<Syntax::PhpMemberAttributes>(static_cast<uint16_t>(method_->MemberAttributes()) &
                                                  ~static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static));
}

int32_t ExtensionMethodNode::ParamsCount() const {
  const int32_t count = method_->ParamsCount();
  // Three wrapped parameters give 2 and one gives 0. The test also keeps a method with no
  // parameters from reporting -1.
  return count <= 1 ? 0 : count - 1;
}

int32_t ExtensionMethodNode::RequiredParamsCount() const {
  const int32_t count = method_->RequiredParamsCount();
  // Two required parameters, the receiver among them, give 1. If the receiver is itself optional
  // the wrapped count is 0 and stays 0.
  return count <= 1 ? 0 : count - 1;
}

bool ExtensionMethodNode::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  const bool found = method_->TryGetParamByName(name, index);
  // A parameter found at position 2 of the wrapped method is reported as 1, and passing that 1 to
  // an index-taking member leads back to 2.
  index -= 1;
  return found;
}

PrimitiveTypeExtensionNode::PrimitiveTypeExtensionNode(std::shared_ptr<const ITypeNode> type) : type_(std::move(type)) {
  if (!type_) throw std::invalid_argument("type");
}

std::shared_ptr<const Tables::ITableType> PrimitiveTypeExtensionNode::CreateFrom(const std::shared_ptr<const Tables::ITableType>& node) {
  using Merged = ControlFlow::Analysis::Tables::MergedClass;
  if (auto* merged = FastCast<const Merged>(node.get())) {
    std::vector<std::shared_ptr<const Tables::ITableType>> parts;
    // Each part is wrapped on its own so that it keeps its own target; a part that is not a type
    // node is left out of the new merge.
    for (const auto& part : merged->Parts())
      if (auto type = FastPointerCast<const ITypeNode>(part)) parts.push_back(std::make_shared<PrimitiveTypeExtensionNode>(type));
    return Merged::Merge(std::move(parts));
  }
  if (auto type = FastPointerCast<const ITypeNode>(node)) return std::make_shared<PrimitiveTypeExtensionNode>(type);
  return nullptr;
}

std::u16string PrimitiveTypeExtensionNode::ToString() const { return u"(extension) " + type_->QualifiedName().ToString(); }

std::vector<std::shared_ptr<const IMethodNode>> PrimitiveTypeExtensionNode::Methods() const {
  std::vector<std::shared_ptr<const IMethodNode>> result;
  for (const auto& method : type_->Methods()) {
    // Without parameters there is nothing to receive the value, so such a method can't be offered.
    if (!method || method->ParamsCount() == 0) continue;
    if ((static_cast<uint16_t>(method->MemberAttributes()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) == 0) continue;
    result.push_back(std::make_shared<ExtensionMethodNode>(method));
  }
  return result;
}

std::shared_ptr<const Tables::ITableFunction> PrimitiveTypeExtensionNode::GetMethod(const Syntax::Name& name,
                                                                                   Tables::VisitedTypes* visited) const {
  auto method = FastPointerCast<const IMethodNode>(type_->GetMethod(name, visited));
  if (!method) return nullptr;
  // A new wrapper is made on each call, so two lookups of one method give different pointers;
  // AliasTarget is what they have in common.
  return std::make_shared<ExtensionMethodNode>(method);
}

}  // namespace Quillon::PHP::Nodes::Library
