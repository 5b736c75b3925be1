// Which nodes a caret denotes, and where nodes are declared.
#include <algorithm>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "features/PathUtils2.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/ParserFactory.h"
#include "features/editor/NodeUtils.h"
#include "features/editor/SpanUtils.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/Locations.h"
#include "model/project/NodeHelpers.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "text/TextTracking.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using Nodes::INode;
using Nodes::NodeKind;
using Nodes::NodePtr;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;
using CodeSense::Parser::NodeUsage;
using Location = NodeUtils::Location;
using Range = NodeUtils::Range;
using Position = NodeUtils::Position;

// The tree's offset of a caret of the tokens' text: the same when both are
// of one snapshot, tracked through the edits between them, else the same
// line at the nearest column.
int32_t ToTreeOffset(const DocumentView& view, int32_t offset) {
  // The two snapshots can differ because the tree may have been parsed from another state of the
  // text than the tokens; a tree position taken straight from the caret would then be shifted by
  // the edits in between.
  auto tokensSnapshot = view.Content;
  auto treeSnapshot = view.UnitSnapshot;
  if (!tokensSnapshot || !treeSnapshot || tokensSnapshot == treeSnapshot) return offset;
  int32_t tracked = ::Quillon::Text::Tracking::TextSnapSpanOperations::TrackPosition(
      ::Quillon::Text::Tracking::TextSnapPosition(tokensSnapshot, offset), treeSnapshot, false, false);
  // A negative result means the position could not be tracked, and the line and column mapping
  // below takes over.
  if (tracked >= 0) return tracked;
  auto position = LanguageServer::SpanUtils::ToPosition(offset, *tokensSnapshot);
  int32_t lineStart = LanguageServer::SpanUtils::GetPos(position.Line, 0, *treeSnapshot);
  int32_t nextLine = LanguageServer::SpanUtils::GetPos(position.Line + 1, 0, *treeSnapshot);
  int32_t lineEnd = lineStart;
  auto text = treeSnapshot->Text().View();
  // The scan stops at the first line break, the start of the next line or the end of the text, so
  // the limit excludes the break itself. With the tree's line starting at 40 and its text ending
  // at 47, a caret in column 12 gives min(52, 47) = 47, not a place on the following line.
  while (lineEnd < nextLine && lineEnd < static_cast<int32_t>(text.size()) && text[static_cast<size_t>(lineEnd)] != u'\n' &&
         text[static_cast<size_t>(lineEnd)] != u'\r')
    ++lineEnd;
  return std::min(lineStart + position.Character, lineEnd);
}

// Null for a node that has no syntax tree behind it; callers use that to choose between the
// element's own span and other sources of a location.
const Nodes::Ast::BaseAstNode* AstOf(const INode* node) { return FastCast<const Nodes::Ast::BaseAstNode>(node); }

// Either flag is enough. The node is dereferenced at once, so it must not be null.
bool IsIgnoredOrInternal(const INode* node) { return HasAnyFlag(node->Kind(), NodeKind::IsIgnored | NodeKind::IsInternal); }

// The smallest element at an offset, of equal lengths the one met later.
class NodeAtPosition final : public Syntax::TreeVisitor {
 public:
  explicit NodeAtPosition(int32_t offset) : offset_(offset) {}
  // Points into the visited tree, so it is valid only as long as that tree lives. It stays null
  // when no element covers the offset.
  const Syntax::Ast::LangElement* Found = nullptr;
  // An element is tested before its children, and the comparison is "less or equal", so a child
  // with the same span as its parent replaces it. At offset 12, spans [10,30), [10,20) and [10,14)
  // met in that order leave the last one.
  void VisitElement(Syntax::Ast::LangElement* element) override {
    if (!element) return;
    const Text::Span span = element->Span();
    if (span.IsValid()) {
      // Spans are half-open: [5,9) covers offsets 5 to 8, and offset 9 is outside it.
      if (span.Start > offset_ || span.End() <= offset_) {
        // Children lie inside their parent; a statement list's later ones too.
        if (span.Start > offset_) return;
        // The subtree is cut off only when a non-empty span ends strictly before the offset. At
        // offset 9, [5,8) is skipped, while [5,9) is no candidate itself but its children are
        // still visited, as are those of an empty element.
        if (span.End() < offset_ && span.Length > 0) return;
      } else if (!Found || !Found->Span().IsValid() || span.Length <= Found->Span().Length) {
        Found = element;
      }
    }
    // Elements with an invalid span also get here: they cannot be the result, but their children
    // can.
    Syntax::TreeVisitor::VisitElement(element);
  }

 private:
  int32_t offset_;
};

}  // namespace

std::shared_ptr<const ICodeSenseNodeInfo> NodeUtils::FindNodeAt(const DocumentView& view, int32_t offset, FindNodeFlags options) {
  if (!view.Tokens || !view.File || !view.Unit || offset < 0) return nullptr;
  auto snapshot = view.Tokens->Snapshot();
  // An offset equal to the text size is accepted, since a caret may stand after the last
  // character.
  if (!snapshot || offset > static_cast<int32_t>(snapshot->Text().View().size())) return nullptr;
  const int32_t treeOffset = ToTreeOffset(view, offset);
  if (treeOffset < 0) return nullptr;
  std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file = view.File;
  // Both offsets are passed on: the mapped one for the tree and the original one for the tokens.
  // Swapping them goes unnoticed until the two snapshots differ.
  return CodeSense::Parser::ParserFactory::FindNodeAt(file, treeOffset, view.Tokens, offset, options);
}

// Yields the nodes under the caret and fills info and context along the way. An empty result does
// not mean both are empty: once an element was found, info, the naming context and the name span
// are set even if nothing resolves.
std::vector<BoundNode> NodeUtils::ResolveNode(const DocumentView& view, Position position, FindNodeFlags options, bool allowConstructors,
                                              bool navigate, std::shared_ptr<const ICodeSenseNodeInfo>& info,
                                              ResolvedNodeContext& context) {
  // Outputs are reset before the first early return, so a caller reusing them never sees values of
  // a previous call.
  info.reset();
  context = ResolvedNodeContext();
  context.File = view.File;
  // The context keeps a plain pointer to the view, so the view must outlive it.
  context.Document = &view;
  if (!view.File || !view.Tokens || !view.MapFromSource || !view.Project) return {};
  const int32_t offset = view.MapFromSource(position);
  if (offset < 0) return {};
  info = FindNodeAt(view, offset, options);
  if (!info) return {};
  context.NamingContext = info->Context().NamingContext;
  context.NameSpan = info->ElementSpan();
  BoundNode named;
  // A named argument is tried before general resolution and, when it matches, is the sole result;
  // the visibility sorting of ResolveVisibleNodes is not applied to it.
  if (TryResolveNamedArgument(view, offset, named)) return {named};
  return ResolveVisibleNodes(info.get(), view.Project->Tables(), allowConstructors, navigate);
}

// Works from the tokens to the call's signature, then looks up the callee there and searches its
// callables for a parameter of the typed name. The first callable that has one wins, and its
// context goes with the result.
bool NodeUtils::TryResolveNamedArgument(const DocumentView& view, int32_t offset, BoundNode& node) {
  node = BoundNode();
  if (!view.Tokens || !view.Project) return false;
  CodeSense::CodeSenseTokensFacts::NamedArgument argument;
  int32_t start = -1;
  std::u16string name;
  {
    CodeSense::Parser::TokensBuffer::Reader reader(*view.Tokens);
    if (!CodeSense::CodeSenseTokensFacts::MaybeNamedArgument(reader, offset, true, argument)) return false;
    if (!argument.TypedName || argument.TypedName->second.empty() || argument.SignatureStart < 0) return false;
    name = argument.TypedName->second;
    // SignatureStart is an index into the tokens, not a text offset, so it is turned into the
    // start of that token's span before FindNodeAt can use it.
    start = reader[argument.SignatureStart].Span.Start;
  }
  auto callee = FindNodeAt(view, start, FindNodeFlags::Inclusive);
  if (!callee) return false;
  for (const auto& callable : NodeResolver::ResolveCallable(view.Project->Tables(), *callee)) {
    auto function = std::dynamic_pointer_cast<const Nodes::IFunctionNode>(callable.Node);
    int32_t index = -1;
    if (function && function->TryGetParamByName(name, index) && index >= 0) {
      node = BoundNode(std::make_shared<NamedArgNode>(function, index), callable.Context);
      return true;
    }
  }
  return false;
}

// Succeeds only if the nodes share one kind and at least one is declared in the file of info. Of
// three nodes of one kind with two in the file, those two are returned; if the third is of another
// kind, the list is emptied and the result is false.
bool NodeUtils::TryGetNodesInCurrentFile(const ICodeSenseNodeInfo& info, std::span<const BoundNode> nodes, std::vector<BoundNode>& list) {
  list.clear();
  if (nodes.empty() || !info.File()) return false;
  // A null first node gives Unknown here and is then rejected by the null test in the loop.
  const NodeKind kind = nodes.front().Node ? nodes.front().Node->Kind() : NodeKind::Unknown;
  for (const auto& node : nodes) {
    if (!node.Node || node.Node->Kind() != kind) {
      list.clear();
      return false;
    }
    // Kinds are compared before the alias is removed, while the file test and the returned list
    // use the node behind it.
    BoundNode plain = node.Unalias();
    auto* ast = AstOf(plain.Node.get());
    if (ast && ast->GlobalCode() == info.File()->GlobalCodeElement()) list.push_back(std::move(plain));
  }
  return !list.empty();
}

// Sorts the candidates into visible, inaccessible and ignored or internal ones, and returns the
// best group that is not empty. A caret on a member that cannot be accessed from there therefore
// still leads to its declaration.
std::vector<BoundNode> NodeUtils::ResolveVisibleNodes(const ICodeSenseNodeInfo* info, const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                      bool allowConstructors, bool navigate) {
  if (!info || !tables) return {};
  std::vector<BoundNode> visible, inaccessible, fallback;
  std::shared_ptr<ClassRefGraph> graph;
  auto graphOf = [&]() -> ClassRefGraph& {
    // The graph is fetched on first use, so calls that need neither a visibility check nor a
    // constructor do without it.
    if (!graph) graph = ClassRefGraph::Get(tables);
    return *graph;
  };
  const auto& routine = info->Context().Routine;
  for (auto& bound : NodeResolver::ResolveNodes(tables, *info, navigate)) {
    const INode* node = bound.Node.get();
    if (IsIgnoredOrInternal(node)) {
      fallback.push_back(bound);
      continue;
    }
    if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node)) {
      // The low two bits of the attributes hold the visibility. A value of 6 gives 2 and is
      // checked against the calling scope; a value of 4 gives 0 and is accepted without a check.
      const int32_t visibility = static_cast<int32_t>(static_cast<uint16_t>(member->MemberAttributes()) & 3);
      if (visibility != 0 &&
          !ControlFlow::TypeRef::Helpers::TypeHelpers::IsVisible(member, member->MemberOf(), info->Context().TypeDecl,
                                                                routine ? routine->NewScope() : std::nullopt, graphOf(), visibility)) {
        inaccessible.push_back(bound);
        continue;
      }
    }
    visible.push_back(bound);
    // Constructors are added beside the class in the same list, not in its place, and only where
    // the name is used with new.
    if (!allowConstructors || !HasAnyFlag(info->Usage(), NodeUsage::New)) continue;
    if (auto* type = FastCast<const Nodes::ITypeNode>(node)) {
      // An interface cannot be instantiated, so it has no constructor to offer.
      if (type->IsInterface()) continue;
      auto* classNode = graphOf().GetNode(type->QualifiedName());
      if (classNode) NodeResolver::ResolveConstructor(visible, *tables, graphOf(), classNode, 1);
    } else if (auto* reserved = FastCast<const Nodes::IReservedClassNode>(node)) {
      const auto name = node->Name();
      // PHP treats these names without regard to case. Another reserved name leaves -1 and adds no
      // constructor. The graph node is that of the enclosing type in all three cases, and the mode
      // alone tells them apart.
      int32_t mode = -1;
      if (Platform::OrdinalIgnoreCase::Equals(name, u"parent")) mode = 0;
      else if (Platform::OrdinalIgnoreCase::Equals(name, u"self")) mode = 1;
      else if (Platform::OrdinalIgnoreCase::Equals(name, u"static")) mode = 2;
      if (mode >= 0 && reserved->TypeDeclaration()) {
        auto* classNode = graphOf().GetNode(reserved->TypeDeclaration()->QualifiedName());
        NodeResolver::ResolveConstructor(visible, *tables, graphOf(), classNode, mode);
      }
    }
  }
  std::vector<BoundNode> here;
  // Declarations in the current file narrow the visible ones. If a class and its constructor were
  // collected and differ in kind, this fails and the whole visible list is returned instead.
  if (TryGetNodesInCurrentFile(*info, visible, here)) return here;
  if (!visible.empty()) return visible;
  if (!inaccessible.empty()) return inaccessible;
  return fallback;
}

const Syntax::Ast::LangElement* NodeUtils::GetNodeAtPosition(const Syntax::Ast::GlobalCode* tree, int32_t offset) {
  // A negative offset throws even when there is no tree, because this test comes first.
  if (offset < 0) throw Platform::ArgumentOutOfRangeException("offset");
  if (!tree) return nullptr;
  NodeAtPosition visitor(offset);
  // The visitor interface takes mutable elements, hence the cast; NodeAtPosition itself only reads
  // them.
  visitor.VisitElement(const_cast<Syntax::Ast::GlobalCode*>(tree));
  return visitor.Found;
}

std::optional<std::u16string> NodeUtils::TryGetUri(const INode* node) {
  if (!node) return std::nullopt;
  if (auto* ast = AstOf(node)) {
    // A node with a syntax tree but no path ends the search here; the merged and span cases below
    // are not tried for it.
    auto path = ast->FileName();
    if (path.empty()) return std::nullopt;
    return PHP::Editor::PathUtils2::ToUri(path);
  }
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(node)) {
    // The first part with a URI decides, and the recursion also covers parts that are merged nodes
    // themselves.
    for (const auto& part : merged->Nodes())
      if (auto uri = TryGetUri(part.get())) return uri;
    return std::nullopt;
  }
  auto* withSpan = FastCast<const Nodes::INodeWithSpan>(node);
  if (!withSpan) return std::nullopt;
  auto span = withSpan->NodeSpan();
  if (!span || span->IsPseudoCode()) return std::nullopt;
  auto file = span->FileName();
  if (!file || file->empty()) return std::nullopt;
  return PHP::Editor::PathUtils2::ToUri(*file);
}

// A location without a Uri means that none was found, so callers must test Uri before using the
// range.
Location NodeUtils::ToLocation(const INode* node, bool nameOnly) {
  Location location;
  if (!node) return location;
  // Merged nodes are handled before TryGetUri because a part may have a URI and yet no usable
  // range; the loop then moves on to the next part.
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(node)) {
    for (const auto& part : merged->Nodes()) {
      location = ToLocation(part.get(), nameOnly);
      if (location.Uri) return location;
    }
    return Location();
  }
  auto uri = TryGetUri(node);
  if (!uri || uri->empty()) return location;
  if (auto* ast = AstOf(node)) {
    const auto* element = ast->Element();
    if (!element) return location;
    Text::Span span = nameOnly ? LanguageServer::SpanUtils::ElementNameSpan(element) : element->Span();
    // An element without a name span falls back to its whole span.
    if (!span.IsValid()) span = element->Span();
    if (!span.IsValid()) return location;
    Nodes::PositionRange range;
    if (!Nodes::Helpers::NodeHelpers::TryMapToSource(element->ContainingSourceUnit(), span, range)) return location;
    Range result(Position(range.Start.Line, range.Start.Character), Position(range.End.Line, range.End.Character));
    // A range equal to a default one counts as no location.
    if (result == Range()) return location;
    // A file inside an archive named by a drive or a name keeps the archive scheme.
    if (uri->size() > 14 && uri->starts_with(u"file:///phar:/") && (*uri)[14] != u'/') *uri = u"phar:///" + uri->substr(14);
    // Uri is set only once the range is known, which the loop over merged parts relies on to
    // recognise success.
    location.Uri = std::move(*uri);
    location.Range = result;
    return location;
  }
  // Nodes without a syntax tree give the range stored with their span; nameOnly has no effect on
  // them.
  auto* withSpan = FastCast<const Nodes::INodeWithSpan>(node);
  auto span = withSpan ? withSpan->NodeSpan() : nullptr;
  if (!span) return location;
  const auto range = span->RangeInFile();
  if (range.Start.Line < 0) return location;
  location.Uri = std::move(*uri);
  location.Range = Range(Position(range.Start.Line, range.Start.Character), Position(range.End.Line, range.End.Character));
  return location;
}

// Scope 1 is the given file, 2 the project's own files, 3 the files enumerated from the project
// and 4 those from the workspace. Other values, or a missing file or project, give an empty list.
std::vector<std::shared_ptr<const Nodes::Project::IFileInfo>> NodeUtils::GetFiles(
    const std::shared_ptr<const Nodes::Project::IProject>& project, const std::shared_ptr<const Nodes::Project::IFileInfo>& file,
    int32_t scope, const std::shared_ptr<const Nodes::Project::IProject>& workspace) {
  std::vector<std::shared_ptr<const Nodes::Project::IFileInfo>> files;
  switch (scope) {
    case 1:
      if (file) files.push_back(file);
      break;
    case 2:
      if (project)
        for (const auto& each : project->Files()) files.push_back(each);
      break;
    case 3:
    case 4: {
      // Scope 4 without a workspace behaves like scope 3.
      auto start = scope == 4 && workspace ? workspace : project;
      if (start) files = Nodes::Helpers::NodeHelpers::EnumerateFiles(start);
      break;
    }
    default:
      break;
  }
  return files;
}

// Returns true as soon as the file is known. If the span cannot be mapped, the range keeps its
// default value, unlike in ToLocation, which then reports no location.
bool NodeUtils::TryGetLocation(const Syntax::Ast::LangElement* element, Location& location) {
  location = Location();
  if (!element) return false;
  const Syntax::SourceUnit* unit = element->ContainingSourceUnit();
  if (!unit || unit->FilePath().empty()) return false;
  location.Uri = PHP::Editor::PathUtils2::ToUri(unit->FilePath());
  Nodes::PositionRange range;
  if (element->Span().IsValid() && Nodes::Helpers::NodeHelpers::TryMapToSource(unit, element->Span(), range))
    location.Range = Range(Position(range.Start.Line, range.Start.Character), Position(range.End.Line, range.End.Character));
  return true;
}

Location NodeUtils::ToLocation(const DocumentView& view, Text::Span span) {
  Location location;
  location.Uri = view.Uri;
  // The URI is already set at this point, so an unusable span still names the document, with a
  // default range.
  if (!span.IsValid() || span.Start < 0 || !view.MapToSourceRange) return location;
  location.Range = view.MapToSourceRange(span);
  return location;
}

bool NodeUtils::ContainsClass(const Nodes::Ast::GlobalCodeNode& file, const Syntax::QualifiedName& name) {
  for (const auto& type : file.Types())
    if (type && type->QualifiedName().Equals(name)) return true;
  return false;
}

// Both outputs are cleared first. A node without platform data, or a missing environment, counts
// as not deprecated; a removed one counts as deprecated. The suggested replacement is not handed
// to the caller.
bool NodeUtils::IsDeprecated(const INode* node, const Nodes::Environments::PhpEnvironmentId* environment,
                             std::optional<std::u16string>& message, std::optional<Nodes::Environments::Version>& version) {
  message.reset();
  version.reset();
  auto* platform = FastCast<const Nodes::INodePlatform>(node);
  if (!platform || !environment) return false;
  std::optional<std::u16string> replacement;
  const auto result = platform->CheckTargetPlatform(*environment, version, message, replacement);
  return result == Nodes::PlatformCheckResult::Removed || result == Nodes::PlatformCheckResult::DeprecatedSince ||
         result == Nodes::PlatformCheckResult::Deprecated;
}

// The default environment applies unless the project has one with its own id, so the check also
// works without a project.
bool NodeUtils::IsDeprecated(const INode* node, const Nodes::Project::IProject* project) {
  Nodes::Environments::PhpEnvironmentId id = ControlFlow::Analysis::Tables::PhpEnvironmentProjectExtensions::DefaultId();
  if (project)
    if (auto environment = project->Environment())
      if (auto configured = environment->EnvironmentId()) id = *configured;
  std::optional<std::u16string> message;
  std::optional<Nodes::Environments::Version> version;
  return IsDeprecated(node, &id, message, version);
}

}  // namespace Quillon::PHP::Features::Editor
