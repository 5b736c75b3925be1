/*
 * Gives semantic nodes their shared answers about position, file, documentation and deprecation,
 * mostly by asking the syntax element behind the node and its doc block. Nothing is cached here:
 * each call starts again from the element, and file-level answers climb to the root node first.
 * Tag texts are trimmed or split locally before they become a help link or a version and message.
 * Type names in doc text take a separate path, where a reducer calls back into a resolver that
 * looks at the node's scopes before its namespace and aliases.
 */
#include "model/ast/BaseAstNode.h"

#include <typeinfo>

#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeNameReduce.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/project/NodeHelpers.h"
#include "model/project/NodeSpanFactory.h"
#include "phpdoc/DocBlock.h"
#include "platform/Uri.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;

namespace {

// The result is a view into the caller's text, so that text must outlive it. Text made up of
// blanks comes back empty.
std::u16string_view Trim(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts a null block, so callers can pass the result of a doc lookup unchecked.
template <class T>
T* FirstTag(SA::IDocBlock* doc) {
  return doc ? SA::DocBlockExtensions::GetElementOfType<T>(*doc) : nullptr;
}

// The address in the form a browser is given: scheme, "://", authority, a
// path ("/" when none), query and fragment.
std::u16string AbsoluteForm(const Platform::Uri& uri) {
  std::u16string text = uri.Scheme() + u"://";
  if (!uri.UserInfo().empty()) text += uri.UserInfo() + u"@";
  text += uri.Host();
  // A negative port means none was given and is left out; port 0 would still be written.
  if (uri.Port() >= 0) text += u":" + Text::TextUtils::GetNumeral(uri.Port());
  text += uri.Path().empty() ? std::u16string(u"/") : uri.Path();
  if (!uri.Query().empty()) text += u"?" + uri.Query();
  if (!uri.Fragment().empty()) text += u"#" + uri.Fragment();
  return text;
}

// The search starts at the node itself and moves outward. A node without a type argument table is
// skipped and does not end the search.
bool HasTypeArgument(const BaseNode* node, std::u16string_view name) {
  for (; node; node = node->Parent()) {
    auto* withArguments = FastCast<const Tables::ITableWithTypeArguments>(node);
    if (!withArguments) continue;
    std::shared_ptr<const TypeRef::TypeAliasRef> entry;
    if (TypeRef::TypeAliasRefExtensions::TryFind(withArguments->TypeArguments(), name, entry)) return true;
  }
  return false;
}

// Resolves one name for the type reducer. The order matters: names with a fixed meaning return
// early, and what is left goes through the aliases and current namespace. The state must have been
// passed as a BaseAstNode pointer, because the cast back from void does no check or address
// adjustment.
std::u16string TranslateName(std::u16string_view name, const void* state) {
  auto* node = static_cast<const BaseAstNode*>(state);
  if (name.empty()) return std::u16string();
  // A leading backslash marks a full name, so \Foo\Bar becomes Foo\Bar without consulting aliases.
  if (name.front() == u'\\') return std::u16string(name.substr(1));
  if (ControlFlow::TypeRef::Helpers::PHPDoc::IsKnownType(name)) return std::u16string(name);
  if (name.find(u'\\') == std::u16string_view::npos) {
    const Syntax::Name simple(name);
    if (simple.IsSelfClassName()) {
      const ITypeNode* type = Helpers::NodeHelpers::GetTypeScope(node);
      // In a trait, an anonymous class or outside a type, self has no fixed name to put in its
      // place, so the keyword stays.
      if (!type || type->IsTrait() || type->IsAnonymous()) return std::u16string(name);
      return type->QualifiedName().ToString();
    }
    if (simple.IsStaticClassName() || simple.IsParentClassName()) return std::u16string(name);
    // Type arguments and template variables win over imports. Without these two checks a template
    // T would be translated like a class name.
    if (HasTypeArgument(node, name)) return std::u16string(name);
    const DocComments::TypeAliasTag* tag = nullptr;
    const SA::LangElement* owner = nullptr;
    if (ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(node->Element(), simple, tag, owner))
      return std::u16string(name);
  }
  const auto naming = ControlFlow::NameUtils::GetNamingContext(node->Element());
  if (ControlFlow::NameUtils::IsEmpty(naming.get())) return std::u16string(name);
  Syntax::QualifiedName parsed = Syntax::QualifiedName::Parse(name, false);
  Syntax::QualifiedName translated;
  Syntax::TryTranslateAlias(parsed, Syntax::AliasKind::Type, naming->Aliases(), naming->CurrentNamespace,
                            translated);
  return translated.ToString();
}

}  // namespace

SA::IDocBlock* BaseAstNode::PHPDocBlock() const {
  const SA::LangElement* element = Element();
  return element ? SA::PHPDocBlockHelper::FindDocComment(*element) : nullptr;
}

Text::Span BaseAstNode::Span() const {
  const SA::LangElement* element = Element();
  return element ? element->Span() : Text::Span::Invalid();
}

std::shared_ptr<const INodeSpan> BaseAstNode::NodeSpan() const {
  return NodeSpanFactory::CreateSpanRef(GlobalCode(), Span());
}

// Throws std::bad_cast when the topmost node is not a file node, so NodeSpan and FileName need a
// node already attached to a file's tree.
const SA::GlobalCode* BaseAstNode::GlobalCode() const {
  auto* file = FastCast<const GlobalCodeNode>(Helpers::NodeHelpers::GetRoot(this));
  if (!file) throw std::bad_cast();
  return file->GlobalCodeElement();
}

std::u16string BaseAstNode::FileName() const {
  const SA::GlobalCode* globalCode = GlobalCode();
  return globalCode && globalCode->SourceUnit() ? globalCode->SourceUnit()->FilePath() : std::u16string();
}

std::optional<std::u16string> BaseAstNode::F1HelpUrl() const {
  auto* link = FirstTag<DocComments::LinkTag>(PHPDocBlock());
  if (!link || !link->Description()) return std::nullopt;
  std::u16string_view text = Trim(link->DescriptionView());
  // The first space ends the address and the rest is link text. A tab or line break does not end
  // it.
  const size_t blank = text.find(u' ');
  if (blank != std::u16string_view::npos && blank > 0) text = text.substr(0, blank);
  Platform::Uri uri;
  if (!Platform::Uri::TryCreate(text, Platform::UriKind::Absolute, uri)) return std::nullopt;
  // Doc comments of workspace and vendor code are outside input: only a web
  // address may become a link the editor opens.
  if ((uri.Scheme() != u"http" && uri.Scheme() != u"https") || uri.Host().empty()) return std::nullopt;
  return AbsoluteForm(uri);
}

// Returns the tag's description as stored, untrimmed, so the result can be an empty string as well
// as none.
std::optional<std::u16string> BaseAstNode::SeeAlso() const {
  const SA::LangElement* element = Element();
  if (!element) return std::nullopt;
  auto* see = FirstTag<DocComments::SeeTag>(SA::PHPDocBlockHelper::FindDocComment(*element));
  if (!see || !see->Description()) return std::nullopt;
  return *see->Description();
}

bool BaseAstNode::TryGetSummary(std::u16string& summary) const {
  summary.clear();
  std::optional<std::u16string> text = DocComments::DocCommentExtensions::GetSummary(PHPDocBlock());
  if (!text || text->empty()) return false;
  summary = std::move(*text);
  return true;
}

// The outputs are reset first, so a None returned for mayBeDeprecated being false leaves no stale
// values. The environment argument does not affect the result.
PlatformCheckResult BaseAstNode::CheckTargetPlatform(bool mayBeDeprecated, const Environments::PhpEnvironmentId&,
                                                     std::optional<Environments::Version>& version,
                                                     std::optional<std::u16string>& message,
                                                     std::optional<std::u16string>& replacement) const {
  version.reset();
  message.reset();
  replacement.reset();
  if (!mayBeDeprecated) return PlatformCheckResult::None;
  std::optional<std::u16string> reason;
  if (!ControlFlow::Analysis::Helpers::SemanticUtils::IsDeprecated(Element(), reason, replacement))
    return PlatformCheckResult::None;
  if (!reason || reason->empty()) return PlatformCheckResult::Deprecated;
  const std::u16string_view text = *reason;
  // Splits a leading version from the message. With "7.2: use foo" the separator is at index 3,
  // giving version 7.2 and message "use foo". With "7.2 - use foo" the space separates, so the
  // message keeps its dash.
  const size_t separator = text.find_first_of(u" \t\n\r-:");
  Environments::Version parsed;
  if (separator != std::u16string_view::npos && separator > 0 &&
      Environments::Version::TryParse(text.substr(0, separator), parsed)) {
    version = parsed;
    message = std::u16string(Trim(text.substr(separator + 1)));
    return PlatformCheckResult::Deprecated;
  }
  // Reached when no version stands before a separator. A bare "7.2" sets just the version; "use
  // foo" becomes the message whole.
  if (Environments::Version::TryParse(text, parsed)) version = parsed;
  else message = std::u16string(text);
  return PlatformCheckResult::Deprecated;
}

std::optional<std::u16string> BaseAstNode::TranslatePHPDocTypeNames(const BaseAstNode* node,
                                                                     std::u16string_view typeText) {
  if (typeText.empty()) return std::nullopt;
  // The resolver holds no state, so one instance serves all calls; the node travels separately as
  // the state argument.
  static const ControlFlow::TypeRef::Helpers::TypeNameReduce::NameResolver resolver = TranslateName;
  return ControlFlow::TypeRef::Helpers::TypeNameReduce::Reduce(typeText, resolver, node, false, true);
}

}  // namespace Quillon::PHP::Nodes::Ast
