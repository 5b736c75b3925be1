/*
 * Turns a caret in a document view into protocol completion items, and later adds documentation to
 * a chosen one. A request is mapped to a caret offset, filtered by what was typed and resolved to
 * a context; the nodes found for that context are named and ordered by the list, then converted to
 * items. An item carries its index in that list, which is kept as a member, so a resolve works
 * only against the latest request.
 */
#include "features/completion/CompletionProvider.h"

#include <algorithm>

#include "analysis/types/TypeRefContext.h"
#include "features/completion/engine/CompletionNodes.h"
#include "features/completion/engine/NodeCompletion.h"
#include "features/completion/parser/ParserFactory.h"
#include "features/completion/parser/TokensBuffer.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Features::Completion {

namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace Engine = CodeSense::Completion;
using Nodes::NodeKind;
using Syntax::Tokens;
using Syntax::TokenCategory;

namespace {

// Kinds are flags that can occur together, so the order of the tests decides and the first match
// wins. A variable that is also a type member leaves as Property and does not reach the plain
// Variable test further down.
Lsp::CompletionItemKind ItemKind(const Nodes::INode& node) {
  const NodeKind kind = node.Kind();
  if (HasFlag(kind, NodeKind::IsMagicConstant) || HasFlag(kind, NodeKind::ClassConstant)) return Lsp::CompletionItemKind::Constant;
  if (HasFlag(kind, NodeKind::Method)) return Lsp::CompletionItemKind::Method;
  if (HasFlag(kind, NodeKind::IsTypeMember) && HasAnyFlag(kind, NodeKind::Variable)) return Lsp::CompletionItemKind::Property;
  if (HasFlag(kind, NodeKind::Function)) return Lsp::CompletionItemKind::Function;
  if (HasFlag(kind, NodeKind::Type)) {
    // A type node that does not cast to ITypeNode still ends as Class.
    if (auto* type = FastCast<const Nodes::ITypeNode>(&node)) {
      if (type->IsInterface()) return Lsp::CompletionItemKind::Interface;
      if (type->IsEnum()) return Lsp::CompletionItemKind::Enum;
    }
    return Lsp::CompletionItemKind::Class;
  }
  if (HasFlag(kind, NodeKind::Constant)) return Lsp::CompletionItemKind::Constant;
  if (HasFlag(kind, NodeKind::Namespace)) return Lsp::CompletionItemKind::Module;
  if (HasFlag(kind, NodeKind::Keyword)) {
    if (auto* snippet = FastCast<const Nodes::INodeWithSnippet>(&node); snippet && snippet->Snippet())
      return Lsp::CompletionItemKind::Snippet;
    return Lsp::CompletionItemKind::Keyword;
  }
  if (HasFlag(kind, NodeKind::Path)) return Lsp::CompletionItemKind::File;
  if (HasFlag(kind, NodeKind::NamedArgument) || HasAnyFlag(kind, NodeKind::Variable)) return Lsp::CompletionItemKind::Variable;
  if (HasFlag(kind, NodeKind::Value)) return Lsp::CompletionItemKind::Value;
  return Lsp::CompletionItemKind::Text;
}

// Clients compare this text to order the items, so the index is padded with zeros to six digits:
// 42 gets four zeros and becomes 000042, and 9 stays ahead of 10. An index of six or more digits
// gets no padding and is not cut.
std::u16string SortKey(size_t index) {
  std::u16string key = Platform::Utf8ToUtf16(std::to_string(index));
  return std::u16string(std::max<size_t>(0, 6 - std::min<size_t>(6, key.size())), u'0') + key;
}

// The type a variable or field has where it is offered, as the detail.
std::optional<std::u16string> Detail(const Nodes::INode& node) {
  if (auto* variable = FastCast<const Nodes::IVariableNode>(&node)) {
    // The mask is obtained against this local context, so the same context has to turn it into
    // text.
    ControlFlow::TypeRef::TypeRefContext context;
    auto mask = variable->GetExpectedType(context, nullptr, Nodes::Tables::ITableVar::WithoutAnalysis);
    if (mask.IsAnyType() || mask.IsVoid()) return std::nullopt;
    return context.ToString(mask);
  }
  return std::nullopt;
}

}  // namespace

bool CompletionProvider::IsAllowed(CodeSense::Parser::TokensBuffer& buffer, int32_t caret, int32_t triggerKind,
                                   std::u16string_view triggerCharacter) {
  // Kind 2 is the protocol's value for a typed trigger character; other requests skip the token
  // checks.
  if (triggerKind != 2) return true;
  CodeSense::Parser::TokensBuffer::Reader tokens(buffer);
  tokens.Tokenize(caret, CodeSense::Parser::TokensBuffer::Any);
  // The character just typed lies left of the caret, so the lookup uses caret - 1, clamped for a
  // caret at 0.
  const int32_t index = tokens.FindTokenIndex(std::max(0, caret - 1));
  if (index < 0) return false;
  const auto typed = tokens[index];
  auto previous = tokens[index - 1];
  // One whitespace token is stepped over, so in "$a [" the bracket is judged by the variable
  // before it.
  if (previous.Category == TokenCategory::WhiteSpace) previous = tokens[index - 2];
  const char16_t trigger = triggerCharacter.empty() ? u'\0' : triggerCharacter.front();
  switch (typed.Token) {
    case Tokens::T_DOLLAR:
    case Tokens::T_OBJECT_OPERATOR:
    case Tokens::T_NULLSAFE_OBJECT_OPERATOR:
    case Tokens::T_OPEN_TAG:
    case Tokens::T_DOUBLE_COLON:
    case Tokens::T_NS_SEPARATOR:
    case Tokens::T_VARIABLE:
      return true;
    case Tokens::T_INLINE_HTML:
      return trigger == u'<';
    case Tokens::T_CONSTANT_ENCAPSED_STRING:
      // An opening quote counts only while the literal is at most two characters long: for '' at
      // offset 10 the caret must be at 11. A slash or dollar sign is accepted in a literal of any
      // length.
      return (typed.Span.Length <= 2 && caret == typed.Span.Start + 1) || trigger == u'/' || trigger == u'$';
    case Tokens::T_LBRACKET: {
      if (trigger != u'[') return false;
      const auto category = previous.Category;
      if (category == TokenCategory::Comment || category == TokenCategory::LineComment || category == TokenCategory::WhiteSpace ||
          category == TokenCategory::Operator)
        return false;
      // A closing bracket is the one delimiter let through, so the second bracket of $a['x'][
      // still asks for keys, while a bracket that opens an array literal after another delimiter
      // does not.
      if (category == TokenCategory::Delimiter && previous.Token != Tokens::T_RBRACKET) return false;
      return previous.Token != Tokens::T_RETURN;
    }
    case Tokens::T_DOC_COMMENT: {
      if (trigger == u'@' || trigger == u'\\') return true;
      std::u16string_view text = tokens.Text();
      // The caret bounds keep both substr calls inside the text: the smallest caret that passes is
      // 9, which reads from offset 7 here and from offset 4 in the @see test.
      if (trigger == u':' && caret > 8 && caret <= static_cast<int32_t>(text.size())) return text.substr(caret - 2, 2) == u"::";
      if (trigger == u' ' && caret > 8 && caret <= static_cast<int32_t>(text.size())) return text.substr(caret - 5, 5) == u"@see ";
      return false;
    }
    case Tokens::T_WHITESPACE:
      return trigger == u' ' && (previous.Token == Tokens::T_NEW || previous.Token == Tokens::T_INSTANCEOF ||
                                 previous.Token == Tokens::T_USE || previous.Token == Tokens::T_EXTENDS ||
                                 previous.Token == Tokens::T_IMPLEMENTS);
    default:
      return false;
  }
}

CompletionProvider::CompletionList CompletionProvider::Complete(const Editor::DocumentView& view, Editor::DocumentView::Position position,
                                                                int32_t triggerKind, std::u16string_view triggerCharacter) {
  CompletionList result;
  // Early returns below yield an empty list rather than an absent one. Since list_ is cleared here
  // too, items of the previous request can no longer be resolved.
  result.Items.emplace();
  list_ = Engine::NodeItemList();
  if (!view.File || !view.Tokens || !view.Project || !view.MapFromSource) return result;
  const int32_t caret = view.MapFromSource(position);
  if (caret < 0) return result;
  if (!IsAllowed(*view.Tokens, caret, triggerKind, triggerCharacter)) return result;
  auto tables = std::dynamic_pointer_cast<const Nodes::Project::INodesCollection>(view.Project->Tables());
  if (!tables) return result;
  std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file = view.File;
  auto info = CodeSense::Parser::ParserFactory::FindNodeAt(
      file, caret, view.Tokens, caret, CodeSense::Parser::FindNodeFlags::Completion | CodeSense::Parser::FindNodeFlags::Inclusive);
  if (!info) return result;

  std::vector<Nodes::NodePtr> candidates;
  for (const auto& node : Engine::NodeCompletion::CompleteNodes(tables, info))
    if (node && !HasFlag(node->Kind(), NodeKind::IsIgnored)) candidates.push_back(node);
  bool exclusive = false;
  auto expected = Engine::NodeCompletion::CollectExpectedNodes(tables, *info, exclusive);
  if (!expected.empty()) {
    // Exclusive takes effect only when there is at least one expected node; otherwise the general
    // candidates stay. Expected nodes do not pass the IsIgnored filter above.
    if (exclusive) candidates.clear();
    candidates.insert(candidates.end(), expected.begin(), expected.end());
  }
  list_.ResolveDisplayText(Nodes::Sequence<Nodes::NodePtr>::FromVector(std::move(candidates)), *info, false, 1, true);

  const Text::Span nameSpan = info->NameSpan();
  std::optional<Lsp::Range> editRange;
  if (nameSpan.IsValid() && view.MapToSourceRange) editRange = view.MapToSourceRange(nameSpan);
  Lsp::CompletionItemDefaults defaults;
  defaults.EditRange = editRange;
  defaults.InsertTextFormat = Lsp::InsertTextFormat::PlainText;
  result.ItemDefaults = defaults;

  const auto& items = list_.Items();
  for (size_t index = 0; index < items.size(); ++index) {
    const auto& entry = items[index];
    // A skipped entry still uses up its index, so data keeps matching the position in list_ that
    // Resolve looks up.
    if (!entry.Node) continue;
    CompletionItem item;
    item.Label = entry.Name;
    item.Kind = ItemKind(*entry.Node);
    item.SortText = SortKey(index);
    item.data = static_cast<int32_t>(index);
    if (auto detail = Detail(*entry.Node)) item.LabelDetails.Description = std::move(detail);
    std::optional<std::u16string> insert;
    Text::Span span = nameSpan;
    // A non-empty snippet wins over a completion text. The item must then override the plain-text
    // default, or the client would insert the placeholders literally.
    if (auto* snippet = FastCast<const Nodes::INodeWithSnippet>(entry.Node.get()); snippet && snippet->Snippet() && !snippet->Snippet()->empty()) {
      insert = *snippet->Snippet();
      item.InsertTextFormat = Lsp::InsertTextFormat::Snippet;
    } else if (auto* text = FastCast<const Nodes::INodeWithCompletionText>(entry.Node.get())) {
      std::u16string replacement = text->Replacement();
      if (!replacement.empty() && entry.Kind == 0) insert = std::move(replacement);
      // The node's own span replaces the name span, but it has an effect only when there is text
      // to insert.
      if (text->ReplacementSpan().IsValid()) span = text->ReplacementSpan();
    }
    if (insert && span.IsValid() && view.MapToSourceRange) {
      item.TextEdit = std::make_shared<Lsp::TextEdit>(view.MapToSourceRange(span), *insert);
    } else if (insert) {
      // With no span to map, only the text is sent. An item with neither edit nor text leaves the
      // client to insert the label.
      item.TextEditText = *insert;
    }
    result.Items->push_back(std::move(item));
  }
  return result;
}

CompletionProvider::CompletionItem CompletionProvider::Resolve(const CompletionItem& item) const {
  CompletionItem resolved = item;
  // The index comes back from the client, so it is checked against the current list before use.
  if (!item.data || *item.data < 0 || static_cast<size_t>(*item.data) >= list_.Items().size()) return resolved;
  const auto& entry = list_.Items()[static_cast<size_t>(*item.data)];
  // After a newer request the same index can belong to another node; a label that differs from the
  // entry's name reveals this, and the item goes back unchanged.
  if (!entry.Node || (item.Label && *item.Label != entry.Name)) return resolved;
  if (auto summary = entry.Node->Summary(); summary && !summary->empty())
    resolved.Documentation = std::make_shared<Lsp::MarkupContent>(u"markdown", *summary);
  return resolved;
}

}  // namespace Quillon::PHP::Features::Completion
