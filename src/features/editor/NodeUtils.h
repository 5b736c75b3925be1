#pragma once
// The editor's questions about the semantic model: which nodes a caret
// denotes, where a node is declared, the hover text of a node, a file's
// outline, the workspace-symbol conversion and the type hierarchy's items.
// Everything works on the document view and the project as they are at the
// call; nothing is kept between calls. Sources by family: NodeUtilsResolve,
// NodeUtilsHover, NodeUtilsSymbols, NodeUtilsTypeHierarchy.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/completion/parser/FindNodeFlags.h"
#include "features/completion/parser/NodeInfo.h"
#include "features/editor/DocumentView.h"
#include "features/editor/NodeResolver.h"
#include "frame/CompletionRecords.h"
#include "frame/DocumentRecords.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "server/protocol/LanguageFeatureRecords.h"

namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
}
namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
class LangElement;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::Features::Editor {

// What node resolution reports beside the nodes: the file, the document, the
// names in force at the caret and the span of the name there (in the
// parsed text; invalid when there is none).
struct ResolvedNodeContext {
  std::shared_ptr<const Nodes::Ast::GlobalCodeNode> File;
  const DocumentView* Document = nullptr;
  std::shared_ptr<const Syntax::NamingContext> NamingContext;
  Text::Span NameSpan = Text::Span::Invalid();
};

// The client's hover settings that shape the text.
struct HoverOptions {
  bool FullParameterNames = false;
  bool ContainingClass = true;
  bool FullName = false;
  bool Documentation = true;

  // Byte 0 full parameter names, byte 1 containing class, byte 2 full name, byte 3 documentation.
  uint32_t Pack() const {
    return (FullParameterNames ? 1u : 0u) | (ContainingClass ? 1u << 8 : 0u) | (FullName ? 1u << 16 : 0u) |
           (Documentation ? 1u << 24 : 0u);
  }
  static HoverOptions Unpack(uint32_t packed) {
    return {(packed & 0xFF) != 0, (packed & 0xFF00) != 0, (packed & 0xFF0000) != 0, (packed & 0xFF000000) != 0};
  }
};

class NodeUtils {
 public:
  NodeUtils() = delete;
  using Location = Quillon::LanguageServer::Protocol::Location;
  using Range = Quillon::LanguageServer::Protocol::Range;
  using Position = Quillon::LanguageServer::Protocol::Position;
  using MarkedString = Quillon::LanguageServer::Protocol::MarkedString;
  using DocumentSymbol = Quillon::LanguageServer::Protocol::DocumentSymbol;
  using SymbolInformation = Quillon::LanguageServer::Protocol::SymbolInformation;
  using SymbolKind = Quillon::LanguageServer::Protocol::SymbolKind;
  using TypeHierarchyItem = PHP::LanguageServer::Protocol::TypeHierarchyItem;
  using FindNodeFlags = CodeSense::Parser::FindNodeFlags;

  // ---- resolution (NodeUtilsResolve.cpp) ----

  // The caret's context at an offset of the view's content; null without a
  // parsed file or tokens, or for an offset past the end.
  static std::shared_ptr<const ICodeSenseNodeInfo> FindNodeAt(const DocumentView& view, int32_t offset, FindNodeFlags options);
  // The nodes a caret of the client's document denotes. Hover passes
  // options 1 with constructors, definition 2 with constructors and navigation.
  static std::vector<BoundNode> ResolveNode(const DocumentView& view, Position position, FindNodeFlags options,
                                            bool allowConstructors, bool navigate,
                                            std::shared_ptr<const ICodeSenseNodeInfo>& info, ResolvedNodeContext& context);
  // The nodes of a context: visible ones first, then members the caret
  // cannot see, then ignored or internal ones; a declaration of this file
  // wins over same-kind ones elsewhere. After `new`, the constructor follows
  // its class.
  static std::vector<BoundNode> ResolveVisibleNodes(const ICodeSenseNodeInfo* info,
                                                    const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                    bool allowConstructors, bool navigate);
  // The parameter a named argument of a call names, when the caret is on its name.
  static bool TryResolveNamedArgument(const DocumentView& view, int32_t offset, BoundNode& node);
  // The nodes declared in the info's file, when every node has one kind.
  static bool TryGetNodesInCurrentFile(const ICodeSenseNodeInfo& info, std::span<const BoundNode> nodes,
                                       std::vector<BoundNode>& list);
  // The shortest element that intersects the one character at `offset`
  // (of equal ones the later); a negative offset is an argument error.
  static const Syntax::Ast::LangElement* GetNodeAtPosition(const Syntax::Ast::GlobalCode* tree, int32_t offset);

  // Where a node is declared: its name only or the whole declaration. An
  // empty location (no URI, zero range) for a node without a place.
  static Location ToLocation(const Nodes::INode* node, bool nameOnly);
  // The files a search of that scope walks: 1 the file alone, 2 the
  // project's own files, 3 those of the project and of every project it
  // references (each once), 4 the same from the workspace project. An
  // unknown scope, or scope 1 without a file, gives none.
  static std::vector<std::shared_ptr<const Nodes::Project::IFileInfo>> GetFiles(
      const std::shared_ptr<const Nodes::Project::IProject>& project, const std::shared_ptr<const Nodes::Project::IFileInfo>& file,
      int32_t scope, const std::shared_ptr<const Nodes::Project::IProject>& workspace);
  // The location of a syntax element of a parsed file; false without one.
  static bool TryGetLocation(const Syntax::Ast::LangElement* element, Location& location);
  // A span of the view's parsed text as a location of the client's document.
  static Location ToLocation(const DocumentView& view, Text::Span span);
  // The URI of the file that declares the node; none for generated code.
  static std::optional<std::u16string> TryGetUri(const Nodes::INode* node);
  // Whether a type declared in the file has that name.
  static bool ContainsClass(const Nodes::Ast::GlobalCodeNode& file, const Syntax::QualifiedName& name);
  // Deprecated for the environment (deprecated since a version, deprecated,
  // or removed), with what the node says about it.
  static bool IsDeprecated(const Nodes::INode* node, const Nodes::Environments::PhpEnvironmentId* environment,
                           std::optional<std::u16string>& message, std::optional<Nodes::Environments::Version>& version);
  static bool IsDeprecated(const Nodes::INode* node, const Nodes::Project::IProject* project);

  // ---- hover (NodeUtilsHover.cpp) ----

  // The header of one node as a "phpx" marked string and its documentation
  // as Markdown (possibly empty); false when the node has no hover.
  static bool GetNodeHover(const Nodes::Project::IProject* project, const ICodeSenseNodeInfo* info, const BoundNode& node,
                           bool parameters, bool deprecation, HoverOptions options, MarkedString& header,
                           std::u16string& documentation);
  // The whole hover of a caret: each distinct header once, then the longest
  // documentation; headers of IDE helper files dropped while another stays;
  // folded into one Markdown string for a client without "phpx". None when
  // nothing at the caret has a hover.
  static std::optional<Quillon::LanguageServer::Protocol::Hover> GetHover(const DocumentView& view, Position position,
                                                                          bool parameters, HoverOptions options, bool phpx);
  static std::u16string GetSummary(const Nodes::INode* node, bool documentation,
                                   const std::shared_ptr<const Nodes::Tables::ITables>& tables = nullptr);
  static bool TryGetSeeAlsoAsMarkdown(const Nodes::Project::IProject* project, const ICodeSenseNodeInfo* info,
                                      const Nodes::INode* node, std::u16string_view see, std::u16string& markdown);
  static std::u16string GetNodeAsMarkdown(const Nodes::INode* node, std::u16string_view text);
  // Only http, https, file and phar targets; a relative one against the node's file.
  static bool TryMakeAbsoluteUri(const Nodes::INode* node, std::u16string_view text, std::u16string& uri);
  static std::u16string GetDefaultNodeDetail(const Nodes::INode* node);
  // The names written between backquotes in hover texts.
  static std::span<const std::u16string_view> MagicConstants();

  // ---- symbols (NodeUtilsSymbols.cpp) ----

  static std::vector<DocumentSymbol> GetDocumentSymbols(const DocumentView& view, bool includeNamespaces);
  static void AddDocumentSymbol(std::vector<DocumentSymbol>& list, DocumentSymbol symbol);
  static DocumentSymbol ToDocumentSymbol(const Nodes::INode* node, const DocumentView* view);
  static std::u16string DocumentSymbolName(const Nodes::INode* node);
  static std::optional<std::u16string> DocumentSymbolDetails(const Nodes::INode* node);
  static SymbolKind GetSymbolKind(const Nodes::INode* node);
  // The query's characters in order in the name; upper-case ones exactly.
  static bool IsQueryMatch(std::u16string_view name, std::u16string_view query);
  static SymbolInformation ToSymbolInformation(const Nodes::INode* node, const Nodes::Project::IProject* project);
  static std::u16string GetDisplayText(const Nodes::INode* node);
  // The workspace-symbol search over every project the workspace sees (the
  // query's "Type::member" and "$property" forms included); `keep` decides
  // on each answer's URI (ignored and excluded files).
  static std::vector<SymbolInformation> FindWorkspaceSymbols(const std::shared_ptr<const Nodes::Project::IReference>& workspace,
                                                             const Nodes::Project::IProject* project, std::u16string_view query,
                                                             const std::function<bool(std::u16string_view uri)>& keep,
                                                             const std::function<void(std::u16string_view line)>& trace = nullptr);

  // ---- type hierarchy (NodeUtilsTypeHierarchy.cpp) ----

  static bool ResolveTypeHierarchyAt(const DocumentView& view, Position position, TypeHierarchyItem& item);
  // The item of a type node (the first declaration of a merged one); none for other nodes.
  static std::optional<TypeHierarchyItem> ToTypeHierarchyItem(const Nodes::INode* node);
  static std::optional<TypeHierarchyItem> ToTypeHierarchyItem(const Nodes::INode* node, std::u16string data);
  // What the item's types extend, implement or mix in; none for an item
  // without data.
  static std::optional<std::vector<TypeHierarchyItem>> GetSupertypes(const Nodes::Project::IProject& project,
                                                                     const TypeHierarchyItem& item);
  // The types derived from the item's types (a trait's users).
  static std::optional<std::vector<TypeHierarchyItem>> GetSubtypes(const Nodes::Project::IProject& project,
                                                                   const TypeHierarchyItem& item);
  // Parses the item's data as PHPDoc type text; the mask's types in order.
  static std::vector<std::shared_ptr<const Nodes::TypeRef::ITypeRef>> EnumerateTypeHierarchyTypes(const TypeHierarchyItem& item,
                                                                             ControlFlow::TypeRef::TypeRefContext& context,
                                                                             Nodes::TypeRef::TypeRefMask& mask);
};

}  // namespace Quillon::PHP::Features::Editor
