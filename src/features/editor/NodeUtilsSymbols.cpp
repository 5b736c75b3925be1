// A file's outline and the conversion of nodes into workspace symbols.
#include <algorithm>

#include "analysis/flow/MergedTableNodes.h"
#include "features/editor/NodeUtils.h"
#include "features/editor/SpanUtils.h"
#include "model/ast/BaseAstNode.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/project/NodeHelpers.h"
#include "model/contracts/Locations.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using Nodes::INode;
using Nodes::NodeKind;
using Range = NodeUtils::Range;
using Position = NodeUtils::Position;
using DocumentSymbol = NodeUtils::DocumentSymbol;
using SymbolKind = NodeUtils::SymbolKind;

// Null for a node that was not built from syntax. Callers take that as the sign to use the
// position the node itself records, see OwnRange.
const Nodes::Ast::BaseAstNode* AstOf(const INode* node) { return FastCast<const Nodes::Ast::BaseAstNode>(node); }

// Turns a text span into line and character positions by one of two routes: the view's own mapper
// for a node of the view's file, or NodeHelpers through the node's own source unit. An invalid
// span or a failed mapping gives the default Range, which the helpers below treat as "no range"
// and not as a place at 0:0.
Range MapSpan(const DocumentView* view, const Nodes::Ast::BaseAstNode* node, Text::Span span) {
  if (!span.IsValid()) return Range();
  // A span is only a pair of offsets, so the view's mapper may be used just when the node's
  // element belongs to the same source unit as the view's file. An offset from another file would
  // otherwise be mapped to an unrelated place in this document.
  if (view && view->MapToSourceRange && view->Unit && view->File && view->File->GlobalCodeElement() && node->Element() &&
      node->Element()->ContainingSourceUnit() == view->File->GlobalCodeElement()->SourceUnit())
    return view->MapToSourceRange(span);
  Nodes::PositionRange range;
  if (!Nodes::Helpers::NodeHelpers::TryMapToSource(node->Element() ? node->Element()->ContainingSourceUnit() : nullptr, span, range))
    return Range();
  return Range(Position(range.Start.Line, range.Start.Character), Position(range.End.Line, range.End.Character));
}

// The start is tested half-open and the end inclusively. With an outer range 1:0-5:1, an inner
// 2:0-5:1 is contained, while an inner that starts at 5:1 is not. Two equal non-empty ranges
// contain one another, and an empty outer range contains nothing.
bool Contains(const Range& outer, const Range& inner) {
  return !(inner.Start < outer.Start) && inner.Start < outer.End && !(outer.End < inner.End);
}

// A default Range counts as absent here. Without the two early returns, joining 4:6-4:9 with a
// range that could not be mapped would give 0:0-4:9 and stretch the symbol to the start of the
// file.
Range Union(const Range& a, const Range& b) {
  if (a == Range()) return b;
  if (b == Range()) return a;
  return Range(std::min(a.Start, b.Start), std::max(a.End, b.End));
}

// Library nodes know their own place.
Range OwnRange(const INode* node) {
  auto* withSpan = FastCast<const Nodes::INodeWithSpan>(node);
  auto span = withSpan ? withSpan->NodeSpan() : nullptr;
  if (!span) return Range();
  auto range = span->RangeInFile();
  // A negative start line marks a node whose position is not known.
  if (range.Start.Line < 0) return Range();
  return Range(Position(range.Start.Line, range.Start.Character), Position(range.End.Line, range.End.Character));
}

// Decides whether a node is worth converting at all. For a syntax node it looks at the element's
// span only, so a later mapping failure can still leave the symbol with a default range.
bool HasSpan(const INode* node) {
  if (auto* ast = AstOf(node)) return ast->Element() && ast->Element()->Span().IsValid();
  return OwnRange(node) != Range();
}

// Orders members by the start offset of their syntax. The sort is stable, so members that start at
// the same offset stay in the order in which the type listed them.
template <class T>
void SortBySpan(std::vector<std::shared_ptr<const T>>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    auto* x = AstOf(a.get());
    auto* y = AstOf(b.get());
    if (!x || !y || !x->Element() || !y->Element()) return false;
    return x->Element()->Span().Start < y->Element()->Span().Start;
  });
}

std::vector<DocumentSymbol> Children(const INode* node, const DocumentView* view) {
  std::vector<DocumentSymbol> children;
  auto* type = FastCast<const Nodes::ITypeNodeEx>(node);
  if (!type) return children;
  auto methods = type->GetMethods(nullptr, Nodes::MemberSources::Declared);
  auto fields = type->GetFields(nullptr, Nodes::MemberSources::Declared);
  auto constants = type->GetConstants(nullptr, Nodes::MemberSources::Declared);
  SortBySpan(methods);
  SortBySpan(fields);
  SortBySpan(constants);
  for (const auto& m : methods)
    if (m && HasSpan(m.get())) children.push_back(NodeUtils::ToDocumentSymbol(m.get(), view));
  for (const auto& f : fields)
    if (f && HasSpan(f.get())) children.push_back(NodeUtils::ToDocumentSymbol(f.get(), view));
  for (const auto& c : constants)
    if (c && HasSpan(c.get())) children.push_back(NodeUtils::ToDocumentSymbol(c.get(), view));
  return children;
}

}  // namespace

// Puts the symbol into the innermost entry that contains its range, going down one level per
// recursive call, or appends it here when no entry does. Entries already in the list are not
// moved, so a container has to be added before its contents. With a namespace at 0:0-20:0 holding
// a class at 2:0-10:1, a function at 4:2-4:20 goes into the class.
void NodeUtils::AddDocumentSymbol(std::vector<DocumentSymbol>& list, DocumentSymbol symbol) {
  for (auto& existing : list) {
    // An entry without a range cannot be a container.
    if (existing.range == Range()) continue;
    if (Contains(existing.range, symbol.range)) {
      // Created only when unset, because emplace on an existing list would throw away the children
      // collected so far.
      if (!existing.children) existing.children.emplace();
      AddDocumentSymbol(*existing.children, std::move(symbol));
      return;
    }
  }
  list.push_back(std::move(symbol));
}

// Builds the label shown in the outline. The last part of a qualified name is preferred, then the
// node's plain name, then "_", so the result is not empty even for a null node. A function App\run
// gives "run()", a variable x gives "$x" and a property count gives "count".
std::u16string NodeUtils::DocumentSymbolName(const INode* node) {
  if (!node) return u"_";
  std::u16string name;
  if (auto* named = FastCast<const Nodes::INodeWithQualifiedName>(node)) name = std::u16string(named->QualifiedName().Name().Value());
  if (name.empty()) name = std::u16string(node->Name());
  // The equality test against Function needs the kind reduced to its type bits, whereas the member
  // test reads the full kind.
  const NodeKind kind = node->Kind() & NodeKind::TypeMask;
  if (name.empty()) return u"_";
  // Any variable, global or local, but not a property, which keeps its bare name.
  if (HasAnyFlag(kind, NodeKind::Variable) && !HasAnyFlag(node->Kind(), NodeKind::IsTypeMember)) return u"$" + name;
  if (kind == NodeKind::Function) return name + u"()";
  return name;
}

// Members show their visibility, types their flavour. The type tests run in order and the first
// hit wins, so an enum that also reports itself final is shown as "enum". A plain class, and a
// node that is neither member nor type, has no detail.
std::optional<std::u16string> NodeUtils::DocumentSymbolDetails(const INode* node) {
  if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node))
    return Syntax::SyntaxFacts::VisibilityString(member->MemberAttributes());
  if (auto* type = FastCast<const Nodes::Tables::ITableType>(node)) {
    if (type->IsInterface()) return u"interface";
    if (type->IsTrait()) return u"trait";
    if (type->IsEnum()) return u"enum";
    if (type->IsAbstract()) return u"abstract";
    if (type->IsFinal()) return u"final";
  }
  return std::nullopt;
}

// The tests run from the more specific contract to the more general one, so the order matters: a
// field that is also a variable node must be reported as Field, which is why ITableField is asked
// before IVariableNode.
NodeUtils::SymbolKind NodeUtils::GetSymbolKind(const INode* node) {
  if (!node) return SymbolKind::Null;
  if (auto* type = FastCast<const Nodes::Tables::ITableType>(node)) {
    if (type->IsInterface()) return SymbolKind::Interface;
    if (type->IsEnum()) return SymbolKind::Enum;
    // The language server protocol has no symbol kind for traits, so Struct stands in and keeps
    // them apart from classes.
    if (type->IsTrait()) return SymbolKind::Struct;
    return SymbolKind::Class;
  }
  if (FastCast<const Nodes::IFunctionNode>(node))
    return HasAnyFlag(node->Kind(), NodeKind::IsTypeMember) ? SymbolKind::Method : SymbolKind::Function;
  if (FastCast<const Nodes::Tables::ITableField>(node)) return SymbolKind::Field;
  if (FastCast<const Nodes::IVariableNode>(node)) return SymbolKind::Variable;
  if (FastCast<const Nodes::IConstantNode>(node)) return SymbolKind::Constant;
  if (FastCast<const Nodes::IKeywordNode>(node)) return SymbolKind::Key;
  if (HasAnyFlag(node->Kind(), NodeKind::Namespace)) return SymbolKind::Namespace;
  return SymbolKind::Null;
}

// Assembles one outline entry with its nested members. A node with syntax gets its ranges through
// MapSpan; a node without it uses the position it records for itself.
DocumentSymbol NodeUtils::ToDocumentSymbol(const INode* node, const DocumentView* view) {
  DocumentSymbol symbol;
  symbol.name = DocumentSymbolName(node);
  symbol.detail = DocumentSymbolDetails(node);
  symbol.kind = GetSymbolKind(node);
  if (auto* ast = AstOf(node)) {
    const auto* element = ast->Element();
    if (element) {
      symbol.selectionRange = MapSpan(view, ast, LanguageServer::SpanUtils::ElementNameSpan(element));
      // The protocol requires the selection range to lie inside the full range, and the union
      // guarantees that. A name at 3:6-3:9 in an element at 3:0-8:1 gives 3:0-8:1; if the element
      // cannot be mapped, the name's range serves as both.
      symbol.range = Union(symbol.selectionRange, MapSpan(view, ast, element->Span()));
    }
  } else {
    symbol.selectionRange = OwnRange(node);
    symbol.range = symbol.selectionRange;
  }
  // Tags stay unset for a node that is not deprecated, rather than becoming an empty list.
  if (IsDeprecated(node, view ? view->Project : nullptr)) symbol.Tags = std::vector<LanguageServer::Protocol::SymbolTag>{LanguageServer::Protocol::SymbolTag::Deprecated};
  symbol.children = Children(node, view);
  return symbol;
}

// Builds the outline in passes: namespaces, types, functions, constants. The passes after the
// first go through AddDocumentSymbol, which looks for a container only among symbols already
// present, so changing their order changes the nesting. The list is empty when the view lacks a
// file, a unit or global code.
std::vector<DocumentSymbol> NodeUtils::GetDocumentSymbols(const DocumentView& view, bool includeNamespaces) {
  std::vector<DocumentSymbol> list;
  if (!view.File || !view.Unit || !view.File->GlobalCodeElement()) return list;
  const auto& file = *view.File;
  if (includeNamespaces) {
    for (auto* statement : file.GlobalCodeElement()->Statements()) {
      auto* ns = FastCast<Syntax::Ast::NamespaceDecl>(statement);
      if (!ns) continue;
      DocumentSymbol symbol;
      std::u16string name;
      const auto& qualified = ns->QualifiedName().QualifiedName;
      // The parts are joined with backslashes: the parts App and Models with the name User give
      // "App\Models\User". A namespace block without a name ends up as "_".
      for (const auto& part : qualified.Namespaces()) name += (name.empty() ? u"" : u"\\") + part.ToString();
      if (!qualified.Name().IsEmpty()) name += (name.empty() ? u"" : u"\\") + qualified.Name().ToString();
      symbol.name = name.empty() ? u"_" : name;
      symbol.kind = SymbolKind::Namespace;
      symbol.children.emplace();
      // Without the mapper both ranges stay default. AddDocumentSymbol then passes over the
      // namespace, and its types appear beside it instead of inside it.
      if (view.MapToSourceRange) {
        symbol.selectionRange = ns->QualifiedName().Span.IsValid() ? view.MapToSourceRange(ns->QualifiedName().Span) : Range();
        symbol.range = view.MapToSourceRange(ns->Span());
        // An unnamed namespace has no name to select, so the whole declaration is selected.
        if (symbol.selectionRange == Range()) symbol.selectionRange = symbol.range;
      }
      list.push_back(std::move(symbol));
    }
  }
  for (const auto& type : file.TypeNodes()) {
    if (!type || type->IsAnonymous() || !HasSpan(type.get())) continue;
    AddDocumentSymbol(list, ToDocumentSymbol(type.get(), &view));
  }
  std::vector<DocumentSymbol> functions;
  for (const auto& function : file.FunctionNodes())
    if (function && HasSpan(function.get())) functions.push_back(ToDocumentSymbol(function.get(), &view));
  // Sorting by start puts an enclosing function before the ones nested in it. With outer at
  // 2:0-9:1 and inner at 4:2-6:3, inner lands among outer's children; added the other way round,
  // the two would stay siblings.
  std::stable_sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) { return a.range.Start < b.range.Start; });
  for (auto& function : functions) AddDocumentSymbol(list, std::move(function));
  for (const auto& constant : file.ConstantNodes())
    if (constant && HasSpan(constant.get())) AddDocumentSymbol(list, ToDocumentSymbol(constant.get(), &view));
  return list;
}

// Matches when the query's characters occur in the name in the same order, gaps allowed. An
// upper-case ASCII letter matches only itself, a lower-case one matches both cases, and other
// characters must be equal. "gDS" matches "GetDocumentSymbols", while "DG" does not, since no G
// follows the D. An empty query matches everything.
bool NodeUtils::IsQueryMatch(std::u16string_view name, std::u16string_view query) {
  size_t at = 0;
  for (char16_t q : query) {
    const bool upper = q >= u'A' && q <= u'Z';
    const char16_t lower = upper ? static_cast<char16_t>(q + 32) : (q >= u'a' && q <= u'z' ? q : q);
    bool found = false;
    while (at < name.size()) {
      // The position moves past a character once it has been looked at and does not go back, so
      // "aa" does not match "a". Taking the earliest hit is enough, because it leaves the longest
      // rest of the name for the remaining query.
      char16_t c = name[at++];
      if (upper ? c == q : (c == q || (c >= u'A' && c <= u'Z' && static_cast<char16_t>(c + 32) == lower))) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Builds the label for workspace search, which has to make sense outside its file. Unlike
// DocumentSymbolName it gives a property its dollar sign and puts the owning type in front, as in
// "App\User::$name", and it adds no parentheses to functions.
std::u16string NodeUtils::GetDisplayText(const INode* node) {
  if (!node) return {};
  std::u16string name(node->Name());
  // Types and functions answer their name with the namespace; the symbol shows it only in its container.
  if (auto* named = FastCast<const Nodes::INodeWithQualifiedName>(node); named && !FastCast<const Nodes::Tables::ITableTypeMember>(node)) {
    auto simple = named->QualifiedName().Name().Value();
    // If the qualified name has no last part, the node's own name is kept.
    if (!simple.empty()) name = std::u16string(simple);
  }
  if (HasAnyFlag(node->Kind(), NodeKind::Variable)) name = u"$" + name;
  // This has to come after the dollar sign was added, so that the sign precedes the member's name
  // and not the type's.
  if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node)) return member->MemberOf().ToString() + u"::" + name;
  return name;
}

// A null node gives an empty record. Only members get a container name. The location may lack a
// Uri, and FindWorkspaceSymbols drops such records.
NodeUtils::SymbolInformation NodeUtils::ToSymbolInformation(const INode* node, const Nodes::Project::IProject* project) {
  SymbolInformation info;
  if (!node) return info;
  if (auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(node)) info.ContainerName = member->MemberOf().ToString();
  info.Name = GetDisplayText(node);
  info.Kind = GetSymbolKind(node);
  info.Location = ToLocation(node, false);
  if (IsDeprecated(node, project)) info.Tags = std::vector<LanguageServer::Protocol::SymbolTag>{LanguageServer::Protocol::SymbolTag::Deprecated};
  return info;
}

namespace {

bool IsSpaceChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// The result is a view into the caller's buffer, so that text must outlive it.
std::u16string_view TrimView(std::u16string_view text) {
  while (!text.empty() && IsSpaceChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpaceChar(text.back())) text.remove_suffix(1);
  return text;
}

bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  if (part.empty()) return true;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  // The bound is written as a sum, so a part longer than the text skips the loop instead of making
  // an unsigned subtraction wrap around.
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < part.size() && lower(text[i + j]) == lower(part[j])) ++j;
    if (j == part.size()) return true;
  }
  return false;
}

// A node without a span does not count as generated.
bool IsGenerated(const INode* node) {
  auto* withSpan = FastCast<const Nodes::INodeWithSpan>(node);
  if (!withSpan) return false;
  auto span = withSpan->NodeSpan();
  return span && span->IsPseudoCode();
}

}  // namespace

// Works in three steps: the query text is turned into a set of flags and an optional type filter,
// the matching nodes are collected from the workspace's collections, and these are converted and
// filtered by location. Results keep the order of collection and are not ranked. Both callbacks
// may be empty.
std::vector<NodeUtils::SymbolInformation> NodeUtils::FindWorkspaceSymbols(
    const std::shared_ptr<const Nodes::Project::IReference>& workspace, const Nodes::Project::IProject* project,
    std::u16string_view rawQuery, const std::function<bool(std::u16string_view uri)>& keep,
    const std::function<void(std::u16string_view line)>& trace) {
  constexpr int32_t Functions = 0x8, Types = 0x10, Constants = 0x20, Members = 0x200, Properties = 0x2;
  std::u16string_view query = TrimView(rawQuery);
  // An empty query gets 0x38, which is functions, types and constants, so no members are listed. A
  // non-empty one gets 0x23a, which adds Members (0x200) and Properties (0x2).
  int32_t flags = query.empty() ? 0x38 : 0x23a;
  std::u16string_view typePart;
  if (auto at = query.find(u"::"); at != std::u16string_view::npos) {
    typePart = TrimView(query.substr(0, at));
    query = TrimView(query.substr(at + 2));
    // After "::" a type is no longer a possible answer: 0x23a & 0x22a clears the Types bit and
    // keeps the others. "User::" leaves an empty query, which matches each member of the types the
    // filter lets through.
    flags &= 0x22a;
  }
  if (!query.empty() && query.front() == u'$') {
    query.remove_prefix(1);
    // A dollar sign asks for properties: both 0x23a and 0x22a come down to 0x202, Members and
    // Properties. The sign itself is removed because field names are stored without it.
    // "User::$na" becomes the type filter "User" and the query "na".
    flags &= 0x207;
  }
  if (trace)
    trace(u"workspace symbols: '" + std::u16string(query) + u"', memberOf: '" + std::u16string(typePart) + u"' ...");
  std::vector<Nodes::NodePtr> found;
  for (const auto& collection : Nodes::Helpers::NodeHelpers::EnumerateReferences<Nodes::Project::INodesCollection>(workspace)) {
    if (flags & Functions)
      for (const auto& function : collection->Functions())
        if (function && IsQueryMatch(function->Name(), query)) found.push_back(function);
    if (flags & Constants)
      for (const auto& constant : collection->Constants())
        if (constant && IsQueryMatch(constant->Name(), query)) found.push_back(constant);
    if (flags & Types)
      for (const auto& type : collection->Types())
        if (type && !type->IsAnonymous() && IsQueryMatch(type->Name(), query)) found.push_back(type);
    if (flags & Members) {
      for (const auto& type : collection->Types()) {
        if (!type || type->IsAnonymous()) continue;
        // The type filter is a plain substring test without regard to ASCII case, not the looser
        // match used for names: "ser" finds User, "Usr" does not.
        if (!typePart.empty() && !ContainsIgnoreCase(type->Name(), typePart)) continue;
        if (flags & Functions)
          for (const auto& method : type->Methods())
            if (method && IsQueryMatch(method->Name(), query)) found.push_back(method);
        if (flags & Constants)
          for (const auto& constant : type->Constants())
            if (constant && IsQueryMatch(constant->Name(), query)) found.push_back(constant);
        if (flags & Properties)
          for (const auto& field : type->Fields())
            if (field && IsQueryMatch(field->Name(), query)) found.push_back(field);
      }
    }
  }
  // The count is taken before the filters below, so it can be higher than the number of symbols
  // returned.
  if (trace) trace(u"workspace symbols: " + Platform::Utf8ToUtf16(std::to_string(found.size())) + u".");
  std::vector<SymbolInformation> result;
  for (const auto& node : found) {
    if (IsGenerated(node.get())) continue;
    auto info = ToSymbolInformation(node.get(), project);
    // A symbol without a Uri cannot be opened. The test must come before the keep callback, which
    // dereferences the Uri.
    if (!info.Location.Uri || info.Location.Uri->empty()) continue;
    if (keep && !keep(*info.Location.Uri)) continue;
    result.push_back(std::move(info));
  }
  return result;
}

}  // namespace Quillon::PHP::Features::Editor
