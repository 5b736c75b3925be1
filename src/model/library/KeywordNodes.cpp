#include "model/library/KeywordNodes.h"

#include <stdexcept>

#include "model/library/PhpManual.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

std::string Key(std::u16string_view name, std::string_view suffix) {
  std::string key = "php_keyword_";
  for (char16_t c : name) key.push_back(static_cast<char>(c));
  key += suffix;
  return key;
}

}  // namespace

std::optional<std::u16string> KeywordNode::F1HelpUrl() const { return Resources::PhpManual::GetString(Key(Name(), "_url")); }

bool KeywordNode::TryGetSummary(std::u16string& summary) const {
  auto text = Resources::PhpManual::GetString(Key(Name(), ""));
  if (!text) return false;
  summary = std::move(*text);
  return true;
}

CommonKeywordNode::CommonKeywordNode(std::u16string name, Applicability applicability)
    : applicability_(std::move(applicability)), name_(std::move(name)) {
  if (name_.empty()) throw std::invalid_argument("name");
}

std::optional<std::u16string> CommonKeywordNode::Snippet() const {
  if (!snippet_) return std::nullopt;
  return snippet_->Text();
}

bool CommonKeywordNode::TryGetSummary(std::u16string& summary) const {
  if (KeywordNode::TryGetSummary(summary)) return true;
  if (!snippet_ || snippet_->Text().empty()) return false;
  summary.clear();
  snippet_->GetMarkdownText(summary);
  return true;
}

std::optional<std::u16string> ReservedClassNode::F1HelpUrl() const {
  return std::u16string(u"https://www.php.net/manual/language.oop5.basic.php");
}

bool SelfNode::TryGetSummary(std::u16string& summary) const {
  if (!TypeDeclaration()) return false;
  auto text = Resources::PhpManual::KeywordSelf(TypeDeclaration()->QualifiedName().ToString());
  if (!text) return false;
  summary = std::move(*text);
  return true;
}

bool ParentNode::TryGetSummary(std::u16string& summary) const {
  if (!TypeDeclaration() || !TypeDeclaration()->BaseClass()) return false;
  auto text = Resources::PhpManual::KeywordParent(TypeDeclaration()->BaseClass()->ClassName().ToString());
  if (!text) return false;
  summary = std::move(*text);
  return true;
}

}  // namespace Quillon::PHP::Nodes::Library
