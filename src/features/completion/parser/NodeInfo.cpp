#include "features/completion/parser/NodeInfo.h"

#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::CodeSense::Parser {

namespace {
bool Holds(Text::Span span, int32_t position) {
  return span.IsValid() && span.Start <= position && position < span.End();
}
}  // namespace

bool CodeSenseContext::IsInTypeDeclaration() const {
  if (!TypeDecl || !Routine) return false;
  Text::Span body = Routine->BodySpan();
  int32_t typeStart = TypeDecl->Span().Start;
  if (!Holds(body, typeStart)) return false;
  for (auto* member : TypeDecl->Members()) {
    if (!member || !Holds(member->Span(), Position)) continue;
    if (auto* fields = dynamic_cast<const Syntax::Ast::FieldDeclList*>(member)) {
      const auto& list = fields->Fields();
      for (size_t i = 0; i < list.size(); ++i)
        if (auto* field = list[i]; field && field->Initializer() && Holds(field->Initializer()->Span(), Position))
          return false;
    } else if (auto* constants = dynamic_cast<const Syntax::Ast::ConstDeclList*>(member)) {
      for (auto* constant : constants->Constants())
        if (constant && constant->Initializer() && Holds(constant->Initializer()->Span(), Position)) return false;
    }
  }
  return true;
}

std::optional<std::u16string> AstNodeText::GetText(const Syntax::Ast::LangElement* node) {
  if (!node) return std::nullopt;
  AstNodeText text;
  if (!node->TryGetProperty(text)) return std::nullopt;
  return text.Text;
}

void AstNodeText::Store(Syntax::Ast::LangElement& node, std::optional<std::u16string> text) {
  if (!text) {
    node.RemoveProperty<AstNodeText>();
    return;
  }
  node.SetProperty(AstNodeText{std::move(*text)});
}

namespace Implementation {

Syntax::Ast::LangElement* NodeInfo::Scope() const { return context_.Routine ? context_.Routine->Element() : nullptr; }

std::vector<Syntax::QualifiedName> NodeInfo::TypeNames() const {
  if (typeNames_) return *typeNames_;
  if (!ownerType_.Name().IsEmpty()) return {ownerType_};
  return {};
}

std::u16string NodeInfo::PreviewText() const {
  std::u16string name = elementName_.value_or(u"");
  if (isMemberOf_) return AstNodeText::GetText(isMemberOf_).value_or(u"") + u"->" + name;
  if (ownerType_.Name().IsEmpty()) return name;
  std::u16string text;
  for (const auto& part : ownerType_.Namespaces()) text += std::u16string(part.Value()) + u"\\";
  text += ownerType_.Name().Value();
  return text + u"::" + name;
}

std::shared_ptr<const ICodeSenseNodeInfo> NodeInfo::With(const std::shared_ptr<const INodeInfo>& other) const {
  auto self = shared_from_this();
  if (!other) return self;
  const auto& mine = elementName_;
  const auto& theirs = other->ElementName();
  if (mine.has_value() != theirs.has_value()) return self;
  if (mine && !Syntax::EqualsIgnoreCase(*mine, *theirs)) return self;
  auto merged = std::make_shared<NodeInfo>(context_);
  merged->SetElement(theirs, other->ElementSpan());
  merged->SetNodeKind(kind_ | other->NodeKind());
  merged->SetTypeNames(other->TypeNames());
  merged->SetUsage(usage_);
  return merged;
}

}  // namespace Implementation
}  // namespace Quillon::PHP::CodeSense::Parser
