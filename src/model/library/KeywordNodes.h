#pragma once
// Keywords as nodes, so completion offers and hover explains them like
// declarations: language keywords (with an optional snippet) and the
// reserved class names self, static and parent inside a type declaration.
#include <functional>
#include <optional>
#include <string>

#include "model/contracts/INode.h"
#include "model/project/BaseNode.h"
#include "text/Snippets.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeDecl;
}

namespace Quillon::PHP::Nodes::Library {

class KeywordNode : public BaseNode, public virtual IKeywordNode {
 public:
  KeywordNode() : BaseNode(nullptr) {}
  NodeKind Kind() const override { return NodeKind::Keyword; }
  // "php_keyword_<name>_url" of the manual texts.
  std::optional<std::u16string> F1HelpUrl() const override;
  // "php_keyword_<name>" of the manual texts.
  bool TryGetSummary(std::u16string& summary) const override;
  bool IsApplicableIn(const Syntax::Ast::LangElement*, bool) const override { return true; }
};

class CommonKeywordNode final : public KeywordNode, public virtual INodeWithSnippet {
 public:
  using Applicability = std::function<bool(const Syntax::Ast::LangElement* scope, bool inTypeDeclaration)>;
  // An empty name is an error.
  explicit CommonKeywordNode(std::u16string name, Applicability applicability = nullptr);

  std::u16string_view Name() const override { return name_; }
  void SetSnippet(std::optional<::Quillon::Text::Snippets::SnippetDefinition> snippet) { snippet_ = std::move(snippet); }
  std::optional<std::u16string> Snippet() const override;
  // The manual's text, else the snippet as Markdown.
  bool TryGetSummary(std::u16string& summary) const override;
  bool IsApplicableIn(const Syntax::Ast::LangElement* scope, bool inTypeDeclaration) const override {
    return !applicability_ || applicability_(scope, inTypeDeclaration);
  }

 private:
  Applicability applicability_;
  std::u16string name_;
  std::optional<::Quillon::Text::Snippets::SnippetDefinition> snippet_;
};

// self, static and parent inside a type declaration; help is the manual's
// page on class basics.
class ReservedClassNode : public KeywordNode, public virtual IReservedClassNode {
 public:
  explicit ReservedClassNode(const Syntax::Ast::TypeDecl* type) : type_(type) {}
  std::optional<std::u16string> F1HelpUrl() const override;
  const Syntax::Ast::TypeDecl* TypeDeclaration() const override { return type_; }

 private:
  const Syntax::Ast::TypeDecl* type_;
};

class SelfNode final : public ReservedClassNode {
 public:
  using ReservedClassNode::ReservedClassNode;
  std::u16string_view Name() const override { return u"self"; }
  bool TryGetSummary(std::u16string& summary) const override;
};

class StaticNode final : public ReservedClassNode {
 public:
  using ReservedClassNode::ReservedClassNode;
  std::u16string_view Name() const override { return u"static"; }
};

class ParentNode final : public ReservedClassNode {
 public:
  using ReservedClassNode::ReservedClassNode;
  std::u16string_view Name() const override { return u"parent"; }
  // None without a base class.
  bool TryGetSummary(std::u16string& summary) const override;
};

}  // namespace Quillon::PHP::Nodes::Library
