// The hover text of one node: a header and the documentation in Markdown.
// Doc comments are outside input (vendor code's too): a see-also becomes a
// link only to web, file or archive targets, and the characters that would
// end a link or open another are escaped.
#include <algorithm>

#include "analysis/flow/MergedTableNodes.h"
#include "features/editor/NodeUtils.h"
#include "features/PathUtils2.h"
#include "features/editor/PHPDocUtils.h"
#include "model/ast/BaseAstNode.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NodeHelpers.h"
#include "model/project/StringExtension.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "syntax/AstNode.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using Nodes::INode;
using Nodes::NodeKind;
using Nodes::Helpers::FunctionHelpers;
using Nodes::Helpers::HeaderOptions;
using Nodes::Helpers::NodeHelpers;

// Only the six ASCII blanks count, so a no-break space survives trimming.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// Gives an owned copy, so the result may outlive the text passed in. Text made only of blanks ends
// with start equal to end and yields an empty string.
std::u16string Trim(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && IsSpace(text[start])) ++start;
  while (end > start && IsSpace(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

bool IsBlank(const std::optional<std::u16string>& text) { return !text || Trim(*text).empty(); }

// Link text: the characters that end it or open another are escaped.
std::u16string EscapeLinkText(std::u16string_view text) {
  // The backslash is escaped too; otherwise one already in the text would cancel the one added
  // before a bracket. "a[b]\" becomes "a\[b\]\\".
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'[' || c == u']' || c == u'(' || c == u')' || c == u'\\') result += u'\\';
    result += c;
  }
  return result;
}

// A link target: brackets, parentheses, blanks and angle brackets percent-encoded.
std::u16string EscapeLinkTarget(std::u16string_view uri) {
  // The percent sign passes unchanged, so a target that is already encoded isn't encoded twice:
  // "a%20b (1)" becomes "a%20b%20%281%29".
  std::u16string result;
  result.reserve(uri.size());
  for (char16_t c : uri) {
    switch (c) {
      case u'(': result += u"%28"; break;
      case u')': result += u"%29"; break;
      case u'[': result += u"%5B"; break;
      case u']': result += u"%5D"; break;
      case u' ': result += u"%20"; break;
      case u'<': result += u"%3C"; break;
      case u'>': result += u"%3E"; break;
      default:
        // This break leaves only the switch: control characters, line breaks among them, are
        // dropped and the loop goes on with the next character.
        if (c < 0x20) break;
        result += c;
    }
  }
  return result;
}

bool HasAllowedScheme(std::u16string_view uri) {
  const size_t colon = uri.find(u':');
  if (colon == std::u16string_view::npos) return false;
  const auto scheme = uri.substr(0, colon);
  return Platform::OrdinalIgnoreCase::Equals(scheme, u"http") || Platform::OrdinalIgnoreCase::Equals(scheme, u"https") ||
         Platform::OrdinalIgnoreCase::Equals(scheme, u"file") || Platform::OrdinalIgnoreCase::Equals(scheme, u"phar");
}

// "base/dir/" + relative, with "." and ".." segments resolved; the query
// and fragment of the relative text are kept.
std::optional<std::u16string> ResolveRelative(std::u16string_view base, std::u16string_view relative) {
  const size_t schemeEnd = base.find(u"://");
  if (schemeEnd == std::u16string_view::npos) return std::nullopt;
  size_t pathStart = base.find(u'/', schemeEnd + 3);
  if (pathStart == std::u16string_view::npos) return std::nullopt;
  std::u16string prefix(base.substr(0, pathStart));
  std::u16string_view basePath = base.substr(pathStart);
  if (auto cut = basePath.find_first_of(u"?#"); cut != std::u16string_view::npos) basePath = basePath.substr(0, cut);
  std::u16string_view rest = relative;
  std::u16string suffix;
  // The query and fragment come off before the segments are split, so a slash or ".." inside them
  // is never taken for part of the path.
  if (auto cut = rest.find_first_of(u"?#"); cut != std::u16string_view::npos) {
    suffix = std::u16string(rest.substr(cut));
    rest = rest.substr(0, cut);
  }
  std::u16string combined;
  // A leading slash replaces the whole base path; only the scheme and host of the base remain.
  if (!rest.empty() && rest.front() == u'/') {
    combined = std::u16string(rest);
  } else {
    // The base path begins with a slash, so the search succeeds. Cutting after the last slash
    // drops the file name and keeps its directory.
    const size_t slash = basePath.rfind(u'/');
    combined = std::u16string(basePath.substr(0, slash + 1)) + std::u16string(rest);
  }
  std::vector<std::u16string> segments;
  size_t at = 1;
  // The bound includes the size itself, so a path ending in a slash yields one last empty segment,
  // which restores that slash when the path is joined: "/a/" gives "a" and "".
  while (at <= combined.size()) {
    size_t next = combined.find(u'/', at);
    if (next == std::u16string::npos) next = combined.size();
    std::u16string segment = combined.substr(at, next - at);
    if (segment == u"..") {
      // A ".." at the root has nothing to remove and is ignored, so the path can't climb above the
      // root or into the host.
      if (!segments.empty()) segments.pop_back();
      // A closing ".." names a directory; the empty segment keeps its trailing slash, so "/a/b/.."
      // becomes "/a/". A closing "." is treated the same way.
      if (next == combined.size()) segments.emplace_back();
    } else if (segment == u".") {
      if (next == combined.size()) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    at = next + 1;
  }
  std::u16string path;
  for (const auto& segment : segments) path += u"/" + segment;
  if (path.empty()) path = u"/";
  return prefix + path + suffix;
}

// Backquotes around the magic constants, so Markdown keeps their underscores.
std::u16string QuoteMagicConstants(std::u16string text) {
  for (std::u16string_view name : NodeUtils::MagicConstants()) {
    size_t at = 0;
    while ((at = text.find(name, at)) != std::u16string::npos) {
      // The closing quote goes in first, because inserting the opening one would shift the end of
      // the name. The position then moves past the name and both quotes, or the same name would be
      // found again without end: "__LINE__" at 0 continues at 10.
      text.insert(at + name.size(), u"`");
      text.insert(at, u"`");
      at += name.size() + 2;
    }
  }
  return text;
}

std::u16string QualifiedText(const Syntax::QualifiedName& name) { return name.ToString(); }

std::u16string Summary(const INode* node, const std::shared_ptr<const Nodes::Tables::ITables>& tables) {
  std::u16string summary;
  // When the tables resolve a summary it is final, even if it trims to nothing; the node's own
  // text is used only when there are no tables or they resolve none.
  if (tables && NodeHelpers::TryResolveSummary(node, tables, summary)) return Trim(summary);
  return Trim(node->Summary().value_or(std::u16string()));
}

}  // namespace

std::span<const std::u16string_view> NodeUtils::MagicConstants() {
  // Static storage keeps the returned span valid after the call. No name contains another, so the
  // quoting in QuoteMagicConstants doesn't depend on their order.
  static constexpr std::u16string_view names[] = {u"__FILE__",     u"__LINE__",   u"__DIR__",   u"__CLASS__",
                                                  u"__FUNCTION__", u"__METHOD__", u"__TRAIT__", u"__NAMESPACE__"};
  return names;
}

// Follows aliases to the node that carries the text, picks the summary, then converts it to
// Markdown. Without documentation only the "(From ...)" note of an aliased member can start the
// text. A null node gives an empty string.
std::u16string NodeUtils::GetSummary(const INode* node, bool documentation, const std::shared_ptr<const Nodes::Tables::ITables>& tables) {
  if (!node) return {};
  std::u16string prefix;
  // Owns the alias target while the raw pointer refers to it; without it the target could be
  // released at the end of each pass.
  Nodes::NodePtr held;
  // Three steps at most, so aliases that lead back to each other can't loop forever. When several
  // targets on the way are members, the last one supplies the prefix.
  for (int32_t i = 0; i < 3; ++i) {
    auto* aliased = FastCast<const Nodes::IAliasedNode>(node);
    if (!aliased) break;
    auto target = aliased->AliasTarget();
    if (!target) break;
    if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(target.get()))
      prefix = u"(From " + QualifiedText(member->MemberOf()) + u"::" + member->MemberName().ToString() + u")";
    held = std::move(target);
    node = held.get();
  }
  std::u16string text = documentation ? Summary(node, tables) : std::u16string();
  // A constructor with no summary of its own shows that of its class. PHP method names ignore
  // case, hence the comparison. If the class entry isn't itself a node, the text stays empty.
  if (documentation && text.empty() && node->Kind() == NodeKind::Method &&
      Platform::OrdinalIgnoreCase::Equals(node->Name(), u"__construct") && tables) {
    if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node)) {
      auto type = tables->GetClass(member->MemberOf());
      if (auto* typeNode = FastCast<const INode>(type.get())) text = Trim(typeNode->Summary().value_or(std::u16string()));
    }
  }
  if (!prefix.empty()) text = text.empty() ? prefix : prefix + u"\n\n" + text;
  // The facade note below is only added to existing text; a facade type with no summary returns
  // here and gets no note.
  if (text.empty()) return text;
  // The constants are quoted before the conversion, so the converter already sees them as code.
  // The facade note is put in front afterwards and doesn't go through it.
  text = PHPDocUtils::DocCommentTextToMarkdown(QuoteMagicConstants(std::move(text)));
  if (auto* facade = FastCast<const Nodes::Tables::ITableTypeWithFacade>(node)) {
    std::u16string accessor;
    Syntax::QualifiedName target;
    if (facade->TryGetFacadeAccessor(accessor, target) && !accessor.empty()) text = u"(Facade to '" + accessor + u"')\n" + text;
  }
  return Trim(text);
}

std::u16string NodeUtils::GetDefaultNodeDetail(const INode* node) {
  if (!node) return {};
  // The modifier flags are masked off because the switch compares whole values; a kind that still
  // carried one would fall through to "unknown".
  NodeKind kind = node->Kind() & ~(NodeKind::IsTypeMember | NodeKind::IsSimpleName | NodeKind::IsTemplateTypeName);
  std::u16string label;
  switch (kind) {
    case NodeKind::GlobalVariable: label = u"global variable"; break;
    case NodeKind::LocalVariable: label = u"local variable"; break;
    case NodeKind::ThisVariable: label = u"this variable"; break;
    case NodeKind::Variable: label = u"variable"; break;
    case NodeKind::Function: label = u"function"; break;
    case NodeKind::Type: label = u"type"; break;
    case NodeKind::Constant: label = u"constant"; break;
    case NodeKind::Namespace: label = u"namespace"; break;
    case NodeKind::Label: label = u"label"; break;
    case NodeKind::Keyword: label = u"keyword"; break;
    case NodeKind::MagicConstant: label = u"magic constant"; break;
    case NodeKind::NamedArgument: label = u"named argument"; break;
    case NodeKind::Path: label = u"path"; break;
    default: label = u"unknown"; break;
  }
  return u"(" + label + u") " + std::u16string(node->Name());
}

bool NodeUtils::TryMakeAbsoluteUri(const INode* node, std::u16string_view text, std::u16string& uri) {
  uri.clear();
  std::u16string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  const size_t marker = trimmed.find(u"://");
  if (marker != std::u16string::npos && marker > 0) {
    if (!HasAllowedScheme(trimmed)) return false;
    uri = std::move(trimmed);
    return true;
  }
  // Anything else with a scheme (javascript:, data:, command:) stays text.
  if (auto colon = trimmed.find(u':'); colon != std::u16string::npos) {
    // A colon counts as ending a scheme only when it comes before the first slash, question mark
    // or hash: "data:x" is refused, while "a/b:c" is an ordinary relative path.
    const auto slash = trimmed.find_first_of(u"/?#");
    if (slash == std::u16string::npos || colon < slash) return false;
  }
  auto base = ToLocation(node, true).Uri;
  if (!base || base->empty()) return false;
  auto resolved = ResolveRelative(*base, trimmed);
  // The resolved URI inherits the scheme of the node's file, which has not been checked yet, so a
  // file under another scheme yields no link.
  if (!resolved || !HasAllowedScheme(*resolved)) return false;
  uri = std::move(*resolved);
  return true;
}

std::u16string NodeUtils::GetNodeAsMarkdown(const INode* node, std::u16string_view text) {
  if (!node) return std::u16string(text);
  auto location = ToLocation(node, true);
  if (!location.Uri || location.Uri->empty() || !HasAllowedScheme(*location.Uri)) return std::u16string(text);
  // Protocol lines count from 0 and the link's fragment from 1, so a declaration whose start line
  // is 11 ends in "#12".
  return u"[" + EscapeLinkText(text) + u"](" + EscapeLinkTarget(*location.Uri) + u"#" +
         Platform::Utf8ToUtf16(std::to_string(location.Range.Start.Line + 1)) + u")";
}

bool NodeUtils::TryGetSeeAlsoAsMarkdown(const Nodes::Project::IProject* project, const ICodeSenseNodeInfo* info, const INode* node,
                                        std::u16string_view see, std::u16string& markdown) {
  markdown.clear();
  DocComments::SeeTag::SeeTarget target;
  // On failure the markdown stays empty and GetNodeHover shows the raw text, escaped. After a
  // successful parse the result is true even when no name could be resolved.
  if (!DocComments::SeeTag::ParseSee(see, 0, target)) return false;
  auto tables = project ? project->Tables() : nullptr;
  // Names in a doc comment are written under the namespace and imports of the file that declares
  // the node, so those come first; the names in force at the caret are only the fallback. The
  // context can remain null.
  const Syntax::NamingContext* naming = nullptr;
  if (auto* ast = FastCast<const Nodes::Ast::BaseAstNode>(node); ast && ast->Element())
    naming = DocComments::DocCommentExtensions::GetNamingContext(ast->Element());
  if (!naming && info) naming = info->Context().NamingContext.get();
  auto translate = [&](const Syntax::QualifiedName& name) {
    return CodeSense::Parser::QualifiedNameExtension::Translate(name, naming, false);
  };
  if (target.LinkSpan.IsValid()) {
    // The span is used directly as an index into the see text, which is parsed from its start.
    const std::u16string link(see.substr(static_cast<size_t>(target.LinkSpan.Start), static_cast<size_t>(target.LinkSpan.Length)));
    std::u16string uri;
    if (TryMakeAbsoluteUri(node, link, uri))
      markdown = u"[" + EscapeLinkText(link) + u"](" + EscapeLinkTarget(uri) + u")";
    else
      markdown = EscapeLinkText(link);
  } else if (target.ClassName.HasValue()) {
    // The translated name serves the lookup only; the link shows the name as the comment wrote it.
    const auto written = target.ClassName.QualifiedName;
    auto type = tables ? tables->GetClass(translate(written)) : nullptr;
    const INode* typeNode = FastCast<const INode>(type.get());
    // A class declared in several places comes back as a merged entry that may not be a node
    // itself; the link then goes to its first part. With no parts the name falls through to plain
    // escaped text.
    if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(type.get()); !typeNode && merged) {
      auto parts = merged->Nodes();
      if (!parts.empty()) {
        markdown = GetNodeAsMarkdown(parts.front().get(), written.ToString());
        typeNode = nullptr;
      }
    }
    if (markdown.empty()) markdown = typeNode ? GetNodeAsMarkdown(typeNode, written.ToString()) : EscapeLinkText(written.ToString());
    // The member stays outside the link, which leads to the class: the link for "Foo" is followed
    // by "::bar". The member itself is not looked up.
    if (target.MemberName.HasValue()) markdown += u"::" + EscapeLinkText(target.MemberName.ToString());
  } else if (target.FunctionName.HasValue()) {
    const auto written = target.FunctionName.QualifiedName;
    auto function = tables ? tables->GetFunction(translate(written)) : nullptr;
    // PHP tries an unqualified function in the current namespace first and then globally, so "foo"
    // written in namespace A is looked up as A\foo and then as \foo. A name with a namespace part
    // gets no second try.
    if (!function && tables && written.Namespaces().empty()) function = tables->GetFunction(Syntax::QualifiedName(written.Name(), {}, true));
    const INode* functionNode = FastCast<const INode>(function.get());
    markdown = u"function " + (functionNode ? GetNodeAsMarkdown(functionNode, written.ToString()) : EscapeLinkText(written.ToString())) + u"()";
  } else if (target.MemberName.HasValue()) {
    markdown = EscapeLinkText(target.MemberName.ToString());
  } else if (target.PlainName.HasValue()) {
    markdown = EscapeLinkText(target.PlainName.ToString());
  }
  if (target.Description) {
    auto description = Trim(*target.Description);
    if (!description.empty()) markdown += u" " + EscapeLinkText(description);
  }
  return true;
}

// Builds the header and the documentation separately: the summary may come from an alias's target,
// but the header, parameters, deprecation, see-also and exceptions are read from the bound node
// itself.
bool NodeUtils::GetNodeHover(const Nodes::Project::IProject* project, const ICodeSenseNodeInfo* info, const BoundNode& bound,
                             bool parameters, bool deprecation, HoverOptions options, MarkedString& header,
                             std::u16string& documentation) {
  header = MarkedString();
  documentation.clear();
  const INode* node = bound.Node.get();
  if (!node || !info) return false;
  auto tables = project ? project->Tables() : nullptr;
  documentation = GetSummary(node, options.Documentation, tables);
  // A keyword is worth a hover only when it has documentation; other kinds go on with their header
  // alone.
  if (documentation.empty() && HasAnyFlag(node->Kind(), NodeKind::Keyword)) return false;
  const Syntax::NamingContext* naming = info->Context().NamingContext.get();
  std::u16string text;
  if (auto* function = FastCast<const Nodes::IFunctionNode>(node)) {
    const uint64_t flags = HeaderOptions::ShowName | (options.ContainingClass ? HeaderOptions::ShowType : 0);
    // Types in the header come from declared hints and PHPDoc only; the same set is passed for
    // both source arguments.
    const auto sources = Nodes::TypeSources::DeclaredHint | Nodes::TypeSources::PhpDoc;
    text = FunctionHelpers::HeaderString(*function, true, sources, sources, true, false, 3 | 8 | 32 | 64,
                                         HeaderOptions::Pack(flags, 60), options.FullParameterNames ? nullptr : naming);
    if (parameters) {
      for (int32_t i = 0; i < function->ParamsCount(); ++i) {
        auto name = function->GetParameterName(i);
        auto description = function->GetParameterSummary(i);
        // Parameters without a name or a description are left out, since the header already lists
        // them. Sections added to the documentation open with an empty line so that Markdown
        // starts a new paragraph.
        if (!name || name->empty() || IsBlank(description)) continue;
        documentation += u"\n\n_@param_ `$" + *name + u"`: " + PHPDocUtils::DocCommentTextToMarkdown(Trim(*description));
      }
      if (auto returns = function->ReturnSummary(); !IsBlank(returns))
        documentation += u"\n\n_@return_ " + PHPDocUtils::DocCommentTextToMarkdown(Trim(*returns));
    }
  } else {
    text = NodeHelpers::ConstructNodeHeader(node, true, naming).value_or(std::u16string());
    // No header could be built, so a label and the name stand in, such as "(constant) X".
    if (text.empty()) text = GetDefaultNodeDetail(node);
  }
  if (options.FullName) {
    // Membership is tested before the qualified name because a node can have both, as
    // PseudoClassConstNode does; for a class C its line reads "# C::class".
    if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node))
      text = u"# " + QualifiedText(member->MemberOf()) + u"::" + member->MemberName().ToString() + u"\n" + text;
    else if (auto* named = FastCast<const Nodes::INodeWithQualifiedName>(node))
      text = u"# " + QualifiedText(named->QualifiedName()) + u"\n" + text;
  }
  if (options.Documentation && HasAnyFlag(node->Kind(), NodeKind::IsInternal)) {
    DocComments::InternalTag* tag = nullptr;
    auto* withBlock = FastCast<const Nodes::INodeWithDocBlock>(node);
    // The cast is there because HasInternalTag takes a mutable block. A node flagged internal that
    // has no block, tag or description still gets the bare mark.
    auto* block = withBlock ? const_cast<Syntax::Ast::IDocBlock*>(withBlock->DocBlock()) : nullptr;
    std::u16string note;
    if (block && DocComments::DocCommentExtensions::HasInternalTag(block, tag) && tag && tag->Description())
      note = Trim(*tag->Description());
    documentation += note.empty() ? u"\n\n_@internal_" : u"\n\n_@internal_ " + note;
  }
  if (deprecation) {
    std::optional<std::u16string> message;
    std::optional<Nodes::Environments::Version> version;
    // The default environment applies unless the project has one configured, so deprecation can be
    // judged without a project too.
    Nodes::Environments::PhpEnvironmentId id = ControlFlow::Analysis::Tables::PhpEnvironmentProjectExtensions::DefaultId();
    if (project)
      if (auto environment = project->Environment())
        if (auto configured = environment->EnvironmentId()) id = *configured;
    if (IsDeprecated(node, &id, message, version)) documentation += u"\n\n_@deprecated_ " + message.value_or(std::u16string());
  }
  if (auto* withSee = FastCast<const Nodes::INodeWithSeeAlso>(node)) {
    if (auto see = withSee->SeeAlso(); see && !Trim(*see).empty()) {
      std::u16string markdown;
      if (!TryGetSeeAlsoAsMarkdown(project, info, node, *see, markdown)) markdown = EscapeLinkText(*see);
      documentation += u"\n\n_@see_ " + markdown;
    }
  }
  if (auto* throws = FastCast<const Nodes::INodeWithThrows>(node)) {
    for (const auto& thrown : throws->Exceptions())
      documentation += u"\n\n_@throws_ `" + thrown.TypeText + u"` " + thrown.Description;
  }
  header.Language = u"phpx";
  header.Value = std::move(text);
  // GetHover relies on this URI to recognize headers that come from IDE helper files; a node
  // without one is never dropped there.
  if (auto uri = TryGetUri(node)) header.Uri = std::move(*uri);
  return true;
}

std::optional<Quillon::LanguageServer::Protocol::Hover> NodeUtils::GetHover(const DocumentView& view, Position position,
                                                                           bool parameters, HoverOptions options, bool phpx) {
  namespace Lsp = Quillon::LanguageServer::Protocol;
  std::shared_ptr<const ICodeSenseNodeInfo> info;
  ResolvedNodeContext context;
  // Fills both info and context, so it has to run before the loop: GetNodeHover refuses a null
  // info, and the context supplies the range at the end.
  auto nodes = ResolveNode(view, position, FindNodeFlags::Hover, true, false, info, context);
  if (nodes.empty()) return std::nullopt;
  std::vector<MarkedString> headers;
  std::u16string best;
  for (const auto& node : nodes) {
    MarkedString header;
    std::u16string documentation;
    if (!GetNodeHover(view.Project, info.get(), node, parameters, true, options, header, documentation)) continue;
    // A repeated header is dropped, but its documentation still competes for the longest text.
    if (std::find(headers.begin(), headers.end(), header) == headers.end()) headers.push_back(std::move(header));
    // Of equal lengths the first stays.
    if (documentation.size() > best.size()) best = std::move(documentation);
  }
  // Filtering needs at least two headers, and if all of them come from helper files the full list
  // stays, so the hover never loses its last header. The chosen documentation is not affected,
  // even if it came from a dropped node.
  if (headers.size() > 1) {
    std::vector<MarkedString> kept;
    for (const auto& header : headers)
      if (!header.Uri || !PHP::Editor::PathUtils2::IsIdeHelper(*header.Uri)) kept.push_back(header);
    if (!kept.empty()) headers = std::move(kept);
  }
  std::vector<Lsp::HoverContent> contents;
  for (auto& header : headers) contents.emplace_back(std::move(header));
  if (!best.empty()) contents.emplace_back(std::move(best));
  if (contents.empty()) return std::nullopt;
  // Without the "phpx" language each such header becomes a fenced PHP block that starts with an
  // opening tag, since PHP reads text before that tag as plain output. The parts are joined by
  // line breaks in the same order, documentation last.
  if (!phpx) {
    std::u16string folded;
    for (size_t i = 0; i < contents.size(); ++i) {
      if (i > 0) folded += u"\n";
      if (auto* marked = std::get_if<MarkedString>(&contents[i])) {
        if (marked->Language == u"phpx") folded += u"```php\n<?php \n" + marked->Value.value_or(u"") + u"\n```";
        else folded += marked->Value.value_or(u"");
      } else if (auto* text = std::get_if<std::u16string>(&contents[i])) {
        folded += *text;
      }
    }
    contents.clear();
    contents.emplace_back(std::move(folded));
  }
  Lsp::Hover hover;
  hover.Contents = std::move(contents);
  hover.Range = Range();
  // The name's span refers to the parsed text and must be mapped to the client's document. With no
  // valid span or no mapping function the default range stays.
  if (context.NameSpan.IsValid() && view.MapToSourceRange) hover.Range = view.MapToSourceRange(context.NameSpan);
  return hover;
}

}  // namespace Quillon::PHP::Features::Editor
