// The type hierarchy's items: the type or typed variable at a caret, and the
// types an item's data names. The data is the type as PHPDoc text with full
// names, so the supertypes and subtypes requests find the types again from
// the item alone.
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "features/editor/NodeUtils.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using Nodes::INode;
using TypeHierarchyItem = NodeUtils::TypeHierarchyItem;

// Finds the type behind a node: the node itself, or the first type among the parts of a merged
// node. In the second case holder takes shared ownership of that part, so it must live as long as
// the returned pointer is used. In the first case holder is untouched and the caller's own hold on
// the node has to last.
const Nodes::ITypeNode* TypeContract(const INode* node, Nodes::NodePtr& holder) {
  if (auto* type = FastCast<const Nodes::ITypeNode>(node)) return type;
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(node)) {
    for (auto& part : merged->Nodes())
      if (auto* type = FastCast<const Nodes::ITypeNode>(part.get())) {
        holder = part;
        return type;
      }
  }
  return nullptr;
}

}  // namespace

// Fails only for a null node. The selection range equals the full range because ToLocation
// supplies a single range. The data text is what the supertypes and subtypes requests later parse
// to find the type again.
std::optional<TypeHierarchyItem> NodeUtils::ToTypeHierarchyItem(const INode* node, std::u16string data) {
  if (!node) return std::nullopt;
  TypeHierarchyItem item;
  item.Name = DocumentSymbolName(node);
  item.Detail = DocumentSymbolDetails(node);
  item.Kind = GetSymbolKind(node);
  auto location = ToLocation(node, false);
  item.Uri = location.Uri;
  item.Range = location.Range;
  item.SelectionRange = location.Range;
  item.Data = std::move(data);
  return item;
}

// Gives none for a node with no type behind it. For a merged node the item describes its first
// type part, not the merged node.
std::optional<TypeHierarchyItem> NodeUtils::ToTypeHierarchyItem(const INode* node) {
  Nodes::NodePtr holder;
  const Nodes::ITypeNode* type = TypeContract(node, holder);
  if (!type) return std::nullopt;
  return ToTypeHierarchyItem(type, type->QualifiedName().ToString());
}

// Tries a declaration that starts exactly at the caret, then the nodes bound to the code under the
// caret. The item is reset first and filled only on success, so it is empty whenever the result is
// false.
bool NodeUtils::ResolveTypeHierarchyAt(const DocumentView& view, Position position, TypeHierarchyItem& item) {
  item = TypeHierarchyItem();
  if (!view.File || !view.Project || !view.MapFromSource) return false;
  // A caret at the very start of a declaration is on that type.
  for (const auto& type : view.File->TypeNodes()) {
    if (!type || type->IsAnonymous()) continue;
    if (ToLocation(type.get(), false).Range.Start == position) {
      if (auto found = ToTypeHierarchyItem(type.get())) {
        item = std::move(*found);
        return true;
      }
    }
  }
  const int32_t offset = view.MapFromSource(position);
  // A negative offset means the position has no counterpart in the parsed text.
  if (offset < 0) return false;
  auto info = FindNodeAt(view, offset, FindNodeFlags::Inclusive | FindNodeFlags::SkipWhitespace);
  if (!info) return false;
  auto tables = view.Project->Tables();
  // The first bound node that yields a type or is a variable decides the outcome; others are
  // passed over.
  for (const auto& bound : ResolveVisibleNodes(info.get(), tables, false, false)) {
    if (auto found = ToTypeHierarchyItem(bound.Node.get())) {
      item = std::move(*found);
      return true;
    }
    auto* variable = FastCast<const Nodes::IVariableNode>(bound.Node.get());
    if (!variable) continue;
    // A type mask has meaning only together with the context that produced it, so both the type
    // query and the texts below use this one.
    ControlFlow::TypeRef::TypeRefContext ctx;
    const auto mask = variable->GetExpectedType(ctx, nullptr, 0);
    // A variable of unknown or void type has no hierarchy to offer. This ends the search without
    // trying the remaining bound nodes.
    if (mask.IsAnyType() || mask.IsVoid()) return false;
    auto* infoObject = dynamic_cast<const CodeSense::Parser::NodeInfo*>(info.get());
    item.Name = infoObject ? infoObject->ToString() : u"$" + std::u16string(variable->Name());
    if (item.Name->empty()) item.Name = u"$" + std::u16string(variable->Name());
    // The detail is for reading and is written relative to the naming context at the caret. The
    // data is written without one, because it is parsed later with no namespace or aliases at
    // hand.
    item.Detail = ctx.ToString(mask, false, false, false, 0, info->Context().NamingContext.get());
    item.Data = ctx.ToString(mask);
    // GetSupertypes recognises an item made from a variable by this kind, so the two must stay in
    // step.
    item.Kind = SymbolKind::Object;
    item.Uri = view.Uri;
    if (view.MapToSourceRange) item.Range = view.MapToSourceRange(info->ElementSpan());
    item.SelectionRange = item.Range;
    return true;
  }
  return false;
}

namespace {

// A class type that may have a declaration of its own (not a primitive, not a closure).
bool IsClassType(const Nodes::TypeRef::ITypeRef& type) {
  // The callers look the type up by its qualified name, so one without a name is refused too.
  return type.IsObject() && !type.IsPrimitiveType() && !type.IsLambda() && !type.IsTemplateArgument() &&
         !type.QualifiedName().Name().IsEmpty();
}

Nodes::NodePtr NodeOfTable(const std::shared_ptr<const Nodes::Tables::ITableType>& type) {
  if (!type) return nullptr;
  // The new pointer shares ownership with the table type while pointing at its node interface, so
  // the type lives as long as the node is held.
  if (auto* node = FastCast<const INode>(type.get())) return Nodes::NodePtr(type, node);
  return nullptr;
}

// Appends nothing when the type is null or has no node, so callers can pass a failed lookup
// straight in. The optional name replaces the short label, for lists where the full name is
// wanted.
void AddTypeItem(std::vector<TypeHierarchyItem>& items, const std::shared_ptr<const Nodes::Tables::ITableType>& type,
                 std::optional<std::u16string> name = std::nullopt) {
  auto node = NodeOfTable(type);
  if (!node) return;
  auto item = NodeUtils::ToTypeHierarchyItem(node.get());
  if (!item) return;
  if (name) item->Name = std::move(*name);
  items.push_back(std::move(*item));
}

}  // namespace

// None means the item carries no data, while an empty list means nothing was found. An item for a
// variable or for several types is first split into those types; an item for one class yields its
// base class, interfaces and mixins.
std::optional<std::vector<TypeHierarchyItem>> NodeUtils::GetSupertypes(const Nodes::Project::IProject& project,
                                                                        const TypeHierarchyItem& item) {
  if (!item.Data || item.Data->empty()) return std::nullopt;
  ControlFlow::TypeRef::TypeRefContext context;
  Nodes::TypeRef::TypeRefMask mask;
  auto types = EnumerateTypeHierarchyTypes(item, context, mask);
  auto tables = project.Tables();
  std::vector<TypeHierarchyItem> items;
  if (!tables) return items;
  // For a variable of type "App\User|int" this level lists App\User and int themselves. Asking
  // again for the App\User entry then reaches its real supertypes.
  if (item.Kind == SymbolKind::Object || types.size() > 1) {
    for (const auto& type : context.GetTypes(mask)) {
      if (!type) continue;
      if (!IsClassType(*type)) {
        TypeHierarchyItem entry;
        entry.Name = context.ToString(context.AddToContextMask(type));
        entry.Kind = SymbolKind::Struct;
        // The entry carries its own text as data so that it can be sent back. For "int" the next
        // request finds a single type that is not a class and returns an empty list.
        entry.Data = entry.Name;
        items.push_back(std::move(entry));
        continue;
      }
      AddTypeItem(items, tables->GetClass(type->QualifiedName()));
    }
    return items;
  }
  if (types.empty() || !types.front() || !IsClassType(*types.front())) return items;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  auto type = tables->GetClass(types.front()->QualifiedName());
  if (!type || !graph) return items;
  if (auto* node = graph->GetNode(types.front()->QualifiedName())) {
    // The base class comes from the class graph, whereas the interfaces below are looked up by
    // name in the tables.
    if (auto* base = node->BaseClass()) AddTypeItem(items, base->TableType());
  }
  for (const auto& name : type->Implements())
    if (name.HasValue()) AddTypeItem(items, tables->GetClass(name.Name));
  // The classes its @mixin tags lend it members of, named in full.
  auto* node = graph->GetNode(types.front()->QualifiedName());
  // The mixin search also needs the class's node in the graph, and MayHaveMixins spares classes
  // without such tags the collection.
  if (auto* mixins = FastCast<const ControlFlow::Nodes::IClassWithMixins>(type.get()); mixins && node && mixins->MayHaveMixins()) {
    std::vector<ControlFlow::Nodes::MixinClassRefNode> list;
    mixins->CollectMixins(list, *graph, node, node);
    for (const auto& mixin : list)
      if (mixin.ClassRefNode && mixin.ClassRefNode->TableType())
        AddTypeItem(items, mixin.ClassRefNode->TableType(), mixin.ClassRefNode->Name().ToString());
  }
  return items;
}

// Lists one level down: the users of a trait, or the subtypes of another class type. For several
// types the results are appended in turn with no removal of duplicates, so a class that derives
// from two of them appears twice.
std::optional<std::vector<TypeHierarchyItem>> NodeUtils::GetSubtypes(const Nodes::Project::IProject& project,
                                                                      const TypeHierarchyItem& item) {
  if (!item.Data || item.Data->empty()) return std::nullopt;
  ControlFlow::TypeRef::TypeRefContext context;
  Nodes::TypeRef::TypeRefMask mask;
  auto types = EnumerateTypeHierarchyTypes(item, context, mask);
  std::vector<TypeHierarchyItem> items;
  auto tables = project.Tables();
  auto graph = tables ? ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables) : nullptr;
  if (!graph) return items;
  for (const auto& type : types) {
    if (!type || !IsClassType(*type)) continue;
    auto* node = graph->GetNode(type->QualifiedName());
    if (!node || !node->TableType()) continue;
    // A trait is used and not extended, so its users take the place of subtypes.
    if (node->IsTrait()) {
      for (const auto& user : node->GetTraitUsers(*graph)) AddTypeItem(items, user, user->QualifiedName().ToString());
    } else {
      for (const auto& sub : node->GetSubTypes(*graph))
        if (sub) AddTypeItem(items, sub, sub->QualifiedName().ToString());
    }
  }
  return items;
}

// Parses the item's data back into types. The mask belongs to the given context, and the caller
// must keep both together. The list is empty when there is no data and also when the text means an
// unknown or void type.
std::vector<std::shared_ptr<const Nodes::TypeRef::ITypeRef>> NodeUtils::EnumerateTypeHierarchyTypes(
    const TypeHierarchyItem& item, ControlFlow::TypeRef::TypeRefContext& context, Nodes::TypeRef::TypeRefMask& mask) {
  std::vector<std::shared_ptr<const Nodes::TypeRef::ITypeRef>> types;
  mask = 0;
  if (!item.Data || item.Data->empty()) return types;
  // No naming context is passed, so the names in the data have to be full already.
  mask = ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(
      context, *item.Data, nullptr, &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance(), nullptr, true);
  if (mask.IsAnyType() || mask.IsVoid()) return types;
  for (const auto& type : context.GetTypes(mask)) types.push_back(type);
  return types;
}

}  // namespace Quillon::PHP::Features::Editor
