/*
 * Turns candidate nodes into completion items by choosing the text each one needs at the caret.
 * ResolveDisplayText takes one of four branches, depending on what is typed and how the name is
 * used, and its lambdas hand text and node to a Builder made for that one call. The Builder drops
 * duplicates and writes the node list directly, while the items stay inside it until they are
 * moved out. Exclusion, the "@" prefix and sorting then run on the finished items, in that order.
 */
#include "features/completion/engine/NodeItemList.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "features/completion/engine/CompletionNodes.h"
#include "model/contracts/Nodes.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "text/Names.h"

namespace Quillon::PHP::CodeSense::Completion {

using Nodes::NodeKind;
using Nodes::NodePtr;
using Parser::NodeUsage;

namespace {

int32_t KindBits(const NodePtr& node) { return node ? static_cast<int32_t>(node->Kind()) : 0; }

struct ItemKey {
  const NodeItem* Item;
};

// Empty for a null node and for a node that carries no qualified name, so callers must test the
// result before use.
std::optional<Syntax::QualifiedName> QualifiedNameOf(const NodePtr& node) {
  if (auto* named = node ? FastCast<const Nodes::INodeWithQualifiedName>(node.get()) : nullptr) return named->QualifiedName();
  return std::nullopt;
}

// Compares whole segments from the left, ignoring case. The last segment of a name is not among
// its Namespaces(), so under the prefix [App, Models] the name App\Models\User is inside, while
// App\Models itself, whose only part is [App], is not. An empty prefix accepts every name.
bool IsInNamespace(std::span<const Syntax::Name> prefix, const Syntax::QualifiedName& name) {
  auto parts = name.Namespaces();
  if (parts.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i].Value().size() != parts[i].Value().size()) return false;
    if (!Platform::OrdinalIgnoreCase::Equals(prefix[i].Value(), parts[i].Value())) return false;
  }
  return true;
}

// 0x78 covers the bits 8, 16, 32 and 64; listAliases uses 8 for functions, 32 for constants and
// 80, which is 64 + 16, for the remaining aliases. Type members are left out because they are
// listed by plain name, not by namespace.
bool IsNamedKind(NodeKind kind) {
  return (static_cast<int32_t>(kind) & 0x78) != 0 && !HasFlag(kind, NodeKind::IsTypeMember);
}

}  // namespace

// The set of one call: items in the order they came, duplicates by the chosen equality.
class NodeItemList::Builder {
 public:
  // The node list is held by reference and filled during Add, so it must outlive the Builder and
  // be cleared before the first Add.
  Builder(int32_t comparer, std::vector<NodePtr>& nodes) : comparer_(comparer), nodes_(nodes) {
    if (comparer < 0 || comparer > 2) throw Platform::ArgumentException("kind");
  }

  // True when the item is new.
  bool Add(std::u16string name, NodePtr node, uint8_t kind = 0, bool listNode = true) {
    // Equal items must land in one bucket, so the hash may be coarser than Same but not finer: it
    // ignores case and leaves out the kind bit 0x40, both of which Same checks under comparers 1
    // and 2. "TRUE" and "true" thus share a bucket, yet those comparers keep both.
    const size_t hash = Platform::OrdinalIgnoreCase::Hash(name) ^ static_cast<size_t>(KindBits(node) & 0x1bf);
    auto& bucket = buckets_[hash];
    for (size_t index : bucket)
      if (Same(items_[index], name, node)) return false;
    bucket.push_back(items_.size());
    // A node can have several items but enters the node list once. This has to run before the next
    // statement, which moves the node away.
    if (listNode && node && seenNodes_.insert(node.get()).second) nodes_.push_back(node);
    items_.push_back(NodeItem{std::move(name), std::move(node), kind});
    return true;
  }
  std::vector<NodeItem>& Items() { return items_; }

 private:
  bool Same(const NodeItem& item, const std::u16string& name, const NodePtr& node) const {
    if (comparer_ == 0) return item.Node == node;
    if ((KindBits(item.Node) & 0x1ff) != (KindBits(node) & 0x1ff) || item.Name != name) return false;
    if (comparer_ == 1) return true;
    // Comparer 2 keeps App\User and Lib\User apart although both read "User". Two nodes without a
    // qualified name count as equal here; one with and one without do not.
    auto a = QualifiedNameOf(item.Node), b = QualifiedNameOf(node);
    if (a.has_value() != b.has_value()) return false;
    return !a || a->Equals(*b);
  }

  int32_t comparer_;
  std::vector<NodePtr>& nodes_;
  std::vector<NodeItem> items_;
  // Positions in items_ rather than pointers, because the vector reallocates as it grows.
  std::unordered_map<size_t, std::vector<size_t>> buckets_;
  // The raw pointers stay valid because each node recorded here is also pushed to nodes_, which
  // shares its ownership.
  std::unordered_set<const Nodes::INode*> seenNodes_;
};

// The "$" is removed before the cut to 16, so "$count" and "count" tie on text. Names that agree
// in their first 16 characters tie as well, and then kind 0 goes before kind 3.
int NodeItemList::Compare(const NodeItem& a, const NodeItem& b) {
  auto part = [](const std::u16string& name) {
    std::u16string_view view(name);
    if (!view.empty() && view.front() == u'$') view.remove_prefix(1);
    return view.substr(0, std::min<size_t>(view.size(), 16));
  };
  int order = Platform::OrdinalIgnoreCase::Compare(part(a.Name), part(b.Name));
  if (order != 0) return order;
  return static_cast<int>(a.Kind) - static_cast<int>(b.Kind);
}

void NodeItemList::ResolveDisplayText(const Nodes::Sequence<NodePtr>& nodes, const Parser::ICodeSenseNodeInfo& context,
                                      bool addFullyQualifiedOnly, int32_t comparer, bool sort) {
  // The Builder appends to nodes_ itself, so leftovers of an earlier call would otherwise stay in
  // the result.
  nodes_.clear();
  items_.clear();
  Builder set(comparer, nodes_);
  const NodeUsage usage = context.Usage();
  const auto& csContext = context.Context();
  const Syntax::NamingContext* naming = csContext.NamingContext.get();
  // A missing element name is parsed as empty text, which leads to the last two branches, those
  // without a typed namespace.
  const Syntax::QualifiedName typed = Syntax::QualifiedName::Parse(context.ElementName().value_or(u""), false);
  const bool typedFullyQualified = context.ElementName() && context.ElementName()->starts_with(u"\\");
  const bool namespaceOrUse = usage == (NodeUsage::Declaration | NodeUsage::NamespaceName) || usage == NodeUsage::Use;
  std::vector<NodePtr> notListed;

  // cut is the number of leading segments to keep and must be between 1 and the number of parts:
  // App\Http\Kernel with cut 2 gives a node for App\Http shown as "Http". The node is new each
  // time, so two classes below App\Http collapse into one item by text, not by node.
  auto namespaceItem = [&](const Syntax::QualifiedName& name, size_t cut) {
    auto parts = name.Namespaces();
    auto node = std::make_shared<Tables::NamespaceNode>(parts.subspan(0, cut));
    set.Add(std::u16string(parts[cut - 1].Value()), node);
  };
  // A name under the prefix: its last segment, or the next namespace segment.
  auto addQualifiedName = [&](const NodePtr& node, const Syntax::QualifiedName& name, std::span<const Syntax::Name> prefix,
                              std::vector<NodePtr>* others) {
    if (!IsInNamespace(prefix, name)) {
      if (others) others->push_back(node);
      return;
    }
    const auto parts = name.Namespaces();
    // With the prefix [App], App\User has just as many parts as the prefix and is listed as
    // "User"; App\Http\Kernel has one more and gives the segment "Http" instead.
    if (parts.size() == prefix.size()) {
      set.Add(std::u16string(name.Name().Value()), node);
      return;
    }
    namespaceItem(name, prefix.size() + 1);
    // Only the segment was listed, not the node, so the caller may still offer the node in another
    // form.
    if (others) others->push_back(node);
  };
  auto translateAndAdd = [&](const NodePtr& node, std::span<const Syntax::Name> prefix, const Syntax::NamingContext* names,
                             std::vector<NodePtr>* others) {
    auto qualified = QualifiedNameOf(node);
    if (!qualified) return;
    // Inside a namespace, names are first made relative to it. In App\Http, the class
    // App\Http\Admin\Home becomes Admin\Home, so with an empty prefix the segment "Admin" is
    // listed.
    if (names && names->CurrentNamespace) {
      const Syntax::QualifiedName& current = *names->CurrentNamespace;
      std::vector<Syntax::Name> currentParts(current.Namespaces().begin(), current.Namespaces().end());
      if (!current.Name().IsEmpty()) currentParts.push_back(current.Name());
      if (IsInNamespace(currentParts, *qualified)) {
        // The offset cannot pass the end, as IsInNamespace has just shown that the name has at
        // least that many parts.
        std::vector<Syntax::Name> relative(qualified->Namespaces().begin() + static_cast<ptrdiff_t>(currentParts.size()),
                                           qualified->Namespaces().end());
        addQualifiedName(node, Syntax::QualifiedName(qualified->Name(), relative), prefix, others);
        return;
      }
      const NodeKind kind = node->Kind();
      const bool functionOrConstant = HasAnyFlag(kind, NodeKind::Function | NodeKind::Constant) && !HasFlag(kind, NodeKind::Type);
      if (functionOrConstant && prefix.empty()) {
        // PHP falls back to the global function or constant.
        if (qualified->Namespaces().empty())
          set.Add(std::u16string(qualified->Name().Value()), node);
        else if (others)
          others->push_back(node);
        return;
      }
      // An unqualified name does not reach a type of another namespace, so it is handed back
      // instead of listed.
      if (HasAnyFlag(kind, NodeKind::Type) && others) others->push_back(node);
      return;
    }
    addQualifiedName(node, *qualified, prefix, others);
  };

  auto listAliases = [&](const std::vector<NodePtr>& candidates) {
    const Syntax::NamingContext::AliasMap* aliases = naming ? naming->Aliases() : nullptr;
    if (!aliases || aliases->empty() || context.NodeKind() == NodeKind::Unknown) return;
    if ((static_cast<uint64_t>(usage) & 0x5501e00) != 0) return;
    if (context.NodeKind() == NodeKind::Keyword && usage != NodeUsage::Expected) return;
    struct AliasInfo {
      std::u16string Alias;
      int32_t Kind;
      Syntax::QualifiedName Target;
    };
    std::vector<AliasInfo> pending;
    for (const auto& [alias, target] : *aliases) {
      int32_t kind = alias.Kind == Syntax::AliasKind::Function ? 8 : alias.Kind == Syntax::AliasKind::Constant ? 32 : 80;
      // The fully qualified mark is removed here and on the candidate's name below, so that a
      // leading backslash cannot make equal names differ.
      pending.push_back({std::u16string(alias.Name.Value()), kind, target.WithFullyQualified(false)});
    }
    // Source order of the aliases is not kept by the map: name order keeps the result stable.
    std::sort(pending.begin(), pending.end(), [](const AliasInfo& a, const AliasInfo& b) { return a.Alias < b.Alias; });
    // Each alias goes to the first candidate that matches both name and kind and is then removed,
    // while one candidate may serve several aliases.
    for (const auto& node : candidates) {
      if (pending.empty()) break;
      auto qualified = QualifiedNameOf(node);
      if (!qualified) continue;
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->Target.Equals(qualified->WithFullyQualified(false)) && (it->Kind & static_cast<int32_t>(node->Kind())) != 0) {
          set.Add(it->Alias, node);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (usage == NodeUsage::Expected) return;
    // What is left matched no candidate. If its kind shares a bit with Namespace it is taken for
    // an imported namespace: "use App\Models;" can give "Models".
    for (const auto& entry : pending)
      if (entry.Kind & static_cast<int32_t>(NodeKind::Namespace))
        set.Add(entry.Alias, std::make_shared<Tables::NamespaceNode>(entry.Target));
  };

  // Nulls are dropped once here, since the loops below dereference each node unchecked.
  std::vector<NodePtr> all;
  for (const auto& node : nodes)
    if (node) all.push_back(node);

  // A fully qualified name is absolute, so neither the current namespace nor the aliases take
  // part.
  if (typedFullyQualified || typed.IsFullyQualifiedName()) {
    for (const auto& node : all)
      if (IsNamedKind(node->Kind()))
        if (auto qualified = QualifiedNameOf(node)) addQualifiedName(node, *qualified, typed.Namespaces(), nullptr);
  } else if (!typed.Namespaces().empty()) {
    // In a namespace declaration or a use statement names are written from the root, so the naming
    // context is left out.
    const Syntax::NamingContext* names = namespaceOrUse ? nullptr : naming;
    std::vector<Syntax::Name> prefix(typed.Namespaces().begin(), typed.Namespaces().end());
    if (!prefix.empty() && prefix.front().Value() == u"namespace") {
      prefix.erase(prefix.begin());
      if (names && names->CurrentNamespace) {
        const auto& current = *names->CurrentNamespace;
        std::vector<Syntax::Name> head(current.Namespaces().begin(), current.Namespaces().end());
        if (!current.Name().IsEmpty()) head.push_back(current.Name());
        prefix.insert(prefix.begin(), head.begin(), head.end());
      }
    }
    for (const auto& node : all)
      if (IsNamedKind(node->Kind())) translateAndAdd(node, prefix, names, nullptr);
    if (names && names->Aliases() && !prefix.empty()) {
      for (const auto& [alias, target] : *names->Aliases()) {
        if (alias.Kind != Syntax::AliasKind::Type || !Platform::OrdinalIgnoreCase::Equals(alias.Name.Value(), prefix.front().Value()))
          continue;
        // Replaces the alias by its target: with "use App\Models;" and "Models\" typed, expanded
        // is [App, Models] and App\Models\User is listed as "User".
        std::vector<Syntax::Name> expanded(target.Namespaces().begin(), target.Namespaces().end());
        expanded.push_back(target.Name());
        expanded.insert(expanded.end(), prefix.begin() + 1, prefix.end());
        for (const auto& node : all)
          if (IsNamedKind(node->Kind()))
            if (auto qualified = QualifiedNameOf(node)) addQualifiedName(node, *qualified, expanded, nullptr);
      }
    }
  } else if (namespaceOrUse && !csContext.IsInTypeDeclaration()) {
    for (const auto& node : all) {
      if (auto* type = FastCast<const Nodes::ITypeNode>(node.get()); type && type->IsAnonymous()) continue;
      set.Add(std::u16string(node->Name()), node);
      // Besides the short name, the first segment is offered, so that a longer name can be typed
      // step by step.
      if (auto qualified = QualifiedNameOf(node); qualified && !qualified->Namespaces().empty())
        namespaceItem(*qualified, 1);
    }
  } else {
    for (const auto& node : all) {
      const NodeKind kind = node->Kind();
      const int32_t bits = static_cast<int32_t>(kind);
      if (HasFlag(kind, NodeKind::IsTemplateTypeName)) {
        // Template names of doc comments belong to no namespace.
        set.Add(std::u16string(node->Name()), node);
      } else if (HasFlag(kind, NodeKind::IsTypeMember)) {
        // A static field is written with its "$" after "::", whereas an instance field has none
        // after "->".
        const bool staticAccess = usage == (NodeUsage::TypeMembers | NodeUsage::StaticField) ||
                                  usage == (NodeUsage::TypeMembers | NodeUsage::StaticMember);
        if (HasAnyFlag(kind, NodeKind::Variable) && staticAccess)
          set.Add(u"$" + std::u16string(node->Name()), node);
        else
          set.Add(std::u16string(node->Name()), node);
      } else if ((bits & 0x580) != 0) {
        set.Add(std::u16string(node->Name()), node);
        if (HasFlag(kind, NodeKind::IsMagicConstant)) {
          std::u16string_view name = node->Name();
          if (!name.starts_with(u"_") && (name == u"TRUE" || name == u"FALSE" || name == u"NULL")) {
            // PHP accepts these three in either case, so a lower-case item is added for the same
            // node: 'T' is 84 and becomes 116, 't'.
            std::u16string lower(name);
            for (auto& c : lower) c = static_cast<char16_t>(c + (c >= u'A' && c <= u'Z' ? 32 : 0));
            set.Add(lower, node, 0, false);
          }
        }
      } else if ((bits & 0x78) != 0) {
        translateAndAdd(node, {}, naming, &notListed);
      } else if (HasAnyFlag(kind, NodeKind::Variable)) {
        set.Add(u"$" + std::u16string(node->Name()), node);
      } else if (HasFlag(kind, NodeKind::NamedArgument)) {
        set.Add(std::u16string(node->Name()) + u":", node);
      } else if (HasFlag(kind, NodeKind::Value)) {
        set.Add(std::u16string(node->Name()), node);
      } else if (kind == NodeKind::Path) {
        std::u16string_view name = node->Name();
        size_t slash = name.find_last_of(u"/\\");
        set.Add(std::u16string(slash == std::u16string_view::npos ? name : name.substr(slash + 1)), node);
      }
    }
    // Runs after the ordinary items, so when alias and item count as equal, the item already
    // listed stays.
    listAliases(all);
    if (!HasAnyFlag(usage, NodeUsage::Declaration | NodeUsage::TypeMembers)) {
      // These nodes are not reachable by their short name. In namespace App the global class
      // DateTime gets "\DateTime" and, unless only qualified forms are wanted, "DateTime" with
      // kind 3. Under comparer 1 the latter is dropped if an item of that text and kind is already
      // there.
      for (const auto& node : notListed) {
        auto qualified = QualifiedNameOf(node);
        if (!qualified) continue;
        if (qualified->Namespaces().empty()) set.Add(u"\\" + std::u16string(qualified->Name().Value()), node);
        if (!addFullyQualifiedOnly) set.Add(std::u16string(qualified->Name().Value()), node, 3);
      }
    }
  }

  items_ = std::move(set.Items());
  if (const auto* except = context.Except(); except && !except->empty()) {
    // Tests the node's own name, not the display text, so all forms of an excluded node go. The
    // node list is not filtered.
    std::erase_if(items_, [&](const NodeItem& item) { return item.Node && except->count(std::u16string(item.Node->Name())) != 0; });
  }
  // Done before sorting, so that the order is based on the final text.
  if (usage == NodeUsage::Expected && context.NodeKind() == NodeKind::Keyword)
    for (auto& item : items_)
      if (!item.Name.starts_with(u"@")) item.Name.insert(0, u"@");
  // Stability matters because Compare ties on long common beginnings; such items keep the order in
  // which they were added.
  if (sort) std::stable_sort(items_.begin(), items_.end(), [](const NodeItem& a, const NodeItem& b) { return Compare(a, b) < 0; });
}

}  // namespace Quillon::PHP::CodeSense::Completion
