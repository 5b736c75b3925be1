#include "model/library/AliasedMethodNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

AliasedMethodNode::AliasedMethodNode(std::shared_ptr<const IMethodNode> target, Syntax::Name name,
                                     Syntax::PhpMemberAttributes attributes, const BaseNode* owner, Syntax::QualifiedName memberOf)
    : BaseNode(owner), target_(std::move(target)), name_(std::move(name)), attributes_(attributes), memberOf_(std::move(memberOf)) {}

bool AliasedMethodNode::TryGetSummary(std::u16string& summary) const {
  if (auto text = target_->Summary()) {
    summary = *text;
    return true;
  }
  return false;
}

std::optional<std::u16string> AliasedMethodNode::F1HelpUrl() const {
  auto* help = FastCast<const INodeWithHelp>(target_.get());
  return help ? help->F1HelpUrl() : std::nullopt;
}

std::shared_ptr<const INodeSpan> AliasedMethodNode::NodeSpan() const {
  auto* span = FastCast<const INodeWithSpan>(target_.get());
  return span ? span->NodeSpan() : nullptr;
}

}  // namespace Quillon::PHP::Nodes::Library
