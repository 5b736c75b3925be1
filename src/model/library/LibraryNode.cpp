#include "model/library/LibraryNode.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "analysis/flow/MergedTableNodes.h"
#include "model/library/AliasedTypeNode.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "platform/StringComparison.h"
#include "model/project/NodeComparerByName.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

std::atomic<int32_t> versionCounter{99};

using MergedClass = ControlFlow::Analysis::Tables::MergedClass;
using MergedFunction = ControlFlow::Analysis::Tables::MergedFunction;
using MergedConstant = ControlFlow::Analysis::Tables::MergedConstant;
using MergedVar = ControlFlow::Analysis::Tables::MergedVar;

Syntax::QualifiedName NameOf(const BaseLibraryNode* node) {
  if (auto* q = FastCast<const INodeWithQualifiedName>(node)) return q->QualifiedName();
  return Syntax::QualifiedName(Syntax::Name(node->Name()), std::span<const Syntax::Name>());
}

// The nodes as the contract T, one merged node for several.
template <class T, class TMerged>
std::shared_ptr<const T> Answer(const LibraryNode& library, std::span<const BaseLibraryNode* const> nodes) {
  // One node, the usual answer, without a list.
  if (nodes.size() == 1) {
    // Most answers are library types: a type test and a static cast spare the
    // cross cast, which walks the whole hierarchy.
    if constexpr (std::is_same_v<T, Tables::ITableType>)
      if (typeid(*nodes[0]) == typeid(LibraryTypeNode)) return library.Share<T>(static_cast<const LibraryTypeNode*>(nodes[0]));
    auto* t = FastCast<const T>(nodes[0]);
    return t ? library.Share(t) : nullptr;
  }
  std::vector<std::shared_ptr<const T>> parts;
  for (const BaseLibraryNode* node : nodes)
    if (auto* t = FastCast<const T>(node)) parts.push_back(library.Share(t));
  if (parts.size() != nodes.size()) return nullptr;
  return TMerged::Merge(std::move(parts));
}

template <class T>
Sequence<std::shared_ptr<const T>> SequenceOf(const LibraryNode& library, const LibraryNode::NodeList& nodes) {
  std::vector<std::shared_ptr<const T>> items;
  items.reserve(nodes.size());
  for (const auto& node : nodes)
    if (auto* t = FastCast<const T>(node.get())) items.push_back(library.Share(t));
  return Sequence<std::shared_ptr<const T>>::FromVector(std::move(items));
}

}  // namespace

int32_t LibraryNode::NextVersion(bool forEmpty) {
  if (!forEmpty) Empty();
  return versionCounter.fetch_add(1) + 1;
}

const std::shared_ptr<LibraryNode>& LibraryNode::Empty() {
  static const auto* empty = new std::shared_ptr<LibraryNode>([] {
    auto library = std::make_shared<LibraryNode>(EmptyTag{}, u"(empty)", u"en");
    library->FreeStringTable();
    return library;
  }());
  return *empty;
}

LibraryNode::LibraryNode(EmptyTag, std::u16string name, std::u16string language)
    : LibraryNode(std::move(name), std::move(language), nullptr, nullptr, true) {}

LibraryNode::LibraryNode(std::u16string name, std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                         std::shared_ptr<const Tables::ITables> tables)
    : LibraryNode(std::move(name), std::move(language), std::move(location), std::move(tables), false) {}

LibraryNode::LibraryNode(std::u16string name, std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                         std::shared_ptr<const Tables::ITables> tables, bool isEmpty)
    : BaseLibraryNode(nullptr),
      version_(NextVersion(isEmpty)),
      tables_(std::move(tables)),
      location_(location ? std::move(location) : std::make_shared<const DefaultLibraryNodeLocation>()),
      stringTable_(Utilities::StringTable::Pool().Allocate()),
      namespaceCache_(std::make_unique<std::unordered_map<Syntax::QualifiedName, std::vector<Syntax::Name>,
                                                          QualifiedNameHashIgnoreCase>>()),
      addressBuilder_(std::make_unique<::Quillon::Text::Compression::PackedStringPool::CharSeparatedPoolBuilder>()),
      name_(std::move(name)),
      language_(std::move(language)),
      aliasDepth_(std::make_unique<std::unordered_map<std::thread::id, int32_t>>()) {}

LibraryNode::~LibraryNode() {
  if (stringTable_) Utilities::StringTable::Pool().Free(std::move(stringTable_));
}

void LibraryNode::Sort(NodeList& nodes, bool caseSensitive) {
  const NodeComparerByName& comparer =
      caseSensitive ? NodeComparerByName::OrdinalComparer() : NodeComparerByName::OrdinalIgnoreCaseComparer();
  // The comparer's order, with what it asks of each node (its qualified
  // name, whether it is deprecated) taken once per node rather than once per
  // comparison: a core-sized book sorts thousands of nodes.
  struct Keyed {
    std::optional<Syntax::QualifiedName> Qualified;
    std::u16string_view Name;
    int32_t Live;
    size_t Index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const BaseLibraryNode* node = nodes[i].get();
    Keyed k{std::nullopt, {}, 0, i};
    if (node) {
      if (auto* q = FastCast<const INodeWithQualifiedName>(node)) k.Qualified = q->QualifiedName();
      k.Name = node->Name();
      k.Live = node->Compatibility()->IsDeprecated() ? 0 : 1;
    }
    keyed.push_back(std::move(k));
  }
  auto less = [&](const Keyed& a, const Keyed& b) {
    const BaseLibraryNode* na = nodes[a.Index].get();
    const BaseLibraryNode* nb = nodes[b.Index].get();
    if (na == nb) return false;
    if (!na || !nb) return !na;
    int32_t c = a.Qualified && b.Qualified ? comparer.Compare(*a.Qualified, *b.Qualified) : comparer.CompareText(a.Name, b.Name);
    if (c != 0) return c < 0;
    return b.Live - a.Live < 0;
  };
  // Books mostly list their records in order already.
  if (std::is_sorted(keyed.begin(), keyed.end(), less)) return;
  std::stable_sort(keyed.begin(), keyed.end(), less);
  NodeList sorted;
  sorted.reserve(nodes.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(nodes[k.Index]));
  nodes = std::move(sorted);
}

void LibraryNode::SetFunctions(NodeList nodes) {
  if (nodes.size() > 1) Sort(nodes, false);
  functions_ = std::move(nodes);
  functionIndex_.Reset();
}
void LibraryNode::SetTypes(NodeList nodes) {
  Sort(nodes, false);
  types_ = std::move(nodes);
  typeIndex_.Reset();
}
void LibraryNode::SetConstants(NodeList nodes) {
  Sort(nodes, false);
  constants_ = std::move(nodes);
}
void LibraryNode::SetGlobalVars(NodeList nodes) {
  Sort(nodes, true);
  globalVars_ = std::move(nodes);
}
void LibraryNode::SetClassAliases(std::vector<std::pair<Syntax::QualifiedName, Syntax::QualifiedName>> aliases) {
  classAliases_ = std::move(aliases);
}

std::vector<Syntax::Name> LibraryNode::Intern(std::vector<Syntax::Name> names) const {
  if (names.empty()) return names;
  if (!namespaceCache_) return BaseLibraryNode::Intern(std::move(names));
  Syntax::QualifiedName key(Syntax::Name::EmptyName(), names);
  auto it = namespaceCache_->find(key);
  if (it != namespaceCache_->end()) return it->second;
  names = BaseLibraryNode::Intern(std::move(names));
  namespaceCache_->emplace(std::move(key), names);
  return names;
}

Text::SharedString LibraryNode::GetOrAdd(std::u16string_view text) { return GetOrAddShared(text); }

Text::SharedString LibraryNode::GetOrAddShared(std::u16string_view text) const {
  if (text.empty()) return Utilities::StringInterns::Empty();
  if (auto known = Utilities::StringInterns::TryIntern(text)) return known;
  if (stringTable_) return stringTable_->Add(text);
  return std::make_shared<const std::u16string>(text);
}

int32_t LibraryNode::PackUri(std::u16string_view address) const {
  if (address.empty() || !addressBuilder_) return 0;
  return addressBuilder_->AddString(address);
}

std::optional<std::u16string> LibraryNode::UnpackUri(int32_t id) const {
  std::u16string text;
  bool found = addressBuilder_ ? addressBuilder_->TryGetString(id, text) : addressPool_ && addressPool_->TryGetString(id, text);
  if (!found) return std::nullopt;
  return text;
}

void LibraryNode::FreeStringTable() {
  if (stringTable_) Utilities::StringTable::Pool().Free(std::move(stringTable_));
  namespaceCache_.reset();
  if (addressBuilder_) {
    addressPool_ = addressBuilder_->Build();
    addressBuilder_.reset();
  }
}

void LibraryNode::Dispose() {
  if (disposed_.fetch_add(1) != 0) return;
  FreeStringTable();
  std::lock_guard lock(aliasDepthMutex_);
  aliasDepth_.reset();
}

const LibraryNode::Index& LibraryNode::IndexOf(const NodeList& nodes, IndexSlot& slot) const {
  if (const Index* index = slot.Published.load(std::memory_order_acquire)) return *index;
  std::lock_guard lock(slot.Building);
  if (const Index* index = slot.Published.load(std::memory_order_acquire)) return *index;
  auto built = std::make_unique<Index>();
  for (const auto& node : nodes) (*built)[NameOf(node.get())].push_back(node.get());
  const Index* published = built.get();
  slot.Kept.push_back(std::move(built));
  slot.Published.store(published, std::memory_order_release);
  return *published;
}

std::span<const BaseLibraryNode* const> LibraryNode::Find(const NodeList& nodes, IndexSlot& slot,
                                                          const Syntax::QualifiedName& name) const {
  const Index& index = IndexOf(nodes, slot);
  // Keys are not fully qualified; a copy only for a name that is (copying
  // takes a count on every part, which all reading threads share).
  auto it = name.IsFullyQualifiedName() ? index.find(name.WithFullyQualified(false)) : index.find(name);
  if (it == index.end()) return {};
  return std::span<const BaseLibraryNode* const>(it->second.data(), it->second.size());
}

namespace {

bool IsPrimitiveTypeName(const Syntax::QualifiedName& name) {
  if (!name.IsSimpleName()) return false;
  static constexpr std::u16string_view names[] = {u"array", u"bool", u"callable", u"float", u"int", u"iterable",
                                                  u"mixed", u"object", u"string"};
  for (auto primitive : names)
    if (Platform::OrdinalIgnoreCase::Equals(name.Name().Value(), primitive)) return true;
  return false;
}

}  // namespace

std::shared_ptr<const Tables::ITableType> LibraryNode::GetClass(const Syntax::QualifiedName& name) const {
  auto found = Find(types_, typeIndex_, name);
  if (found.size() == 1 && typeid(*found.front()) != typeid(LibraryTypeNode)) {
    // A class alias alone under its name answers the class itself.
    if (auto* alias = FastCast<const AliasedTypeNode>(found.front())) {
      auto target = alias->Type();
      if (target && IsPrimitiveTypeName(name)) return PrimitiveTypeExtensionNode::CreateFrom(target);
      return target;
    }
  }
  if (!found.empty()) return Answer<Tables::ITableType, MergedClass>(*this, found);
  return ResolveAlias(name);
}

int32_t& LibraryNode::AliasDepthOfThisThread() const { return (*aliasDepth_)[std::this_thread::get_id()]; }

std::shared_ptr<const Tables::ITableType> LibraryNode::ResolveAlias(const Syntax::QualifiedName& name) const {
  auto alias = std::find_if(classAliases_.begin(), classAliases_.end(), [&](const auto& a) { return a.first.Equals(name); });
  if (alias == classAliases_.end() || alias->second.Equals(alias->first) || disposed_.load() != 0) return nullptr;
  {
    std::lock_guard lock(aliasDepthMutex_);
    if (!aliasDepth_) return nullptr;
    int32_t& depth = AliasDepthOfThisThread();
    if (depth > 0) return nullptr;  // a second hop through this library on this thread: a cycle
    ++depth;
  }
  struct Restore {
    const LibraryNode& library;
    ~Restore() {
      std::lock_guard lock(library.aliasDepthMutex_);
      if (library.aliasDepth_) {
        auto it = library.aliasDepth_->find(std::this_thread::get_id());
        if (it != library.aliasDepth_->end() && --it->second <= 0) library.aliasDepth_->erase(it);
      }
    }
  } restore{*this};
  auto target = AliasTables().GetClass(alias->second);
  // An alias named like a primitive type offers the class's static methods
  // on values of that type.
  if (target && IsPrimitiveTypeName(name)) return PrimitiveTypeExtensionNode::CreateFrom(target);
  return target;
}

std::shared_ptr<const Tables::ITableFunction> LibraryNode::GetFunction(const Syntax::QualifiedName& name) const {
  auto found = Find(functions_, functionIndex_, name);
  return found.empty() ? nullptr : Answer<Tables::ITableFunction, MergedFunction>(*this, found);
}

std::shared_ptr<const Tables::ITableConstant> LibraryNode::GetConstant(const Syntax::QualifiedName& name) const {
  auto found = Find(constants_, constantIndex_, name);
  return found.empty() ? nullptr : Answer<Tables::ITableConstant, MergedConstant>(*this, found);
}

std::shared_ptr<const Tables::ITableVar> LibraryNode::GetGlobalVar(std::u16string_view name) const {
  auto index = varIndex_.load(std::memory_order_acquire);
  if (!index) {
    auto built = std::make_shared<VarIndex>();
    for (const auto& node : globalVars_) (*built)[std::u16string(node->Name())].push_back(node.get());
    std::shared_ptr<const VarIndex> expected, fresh = built;
    index = varIndex_.compare_exchange_strong(expected, fresh) ? fresh : expected;
  }
  auto it = index->find(name);
  return it == index->end() ? nullptr : Answer<Tables::ITableVar, MergedVar>(*this, it->second);
}

Sequence<std::shared_ptr<const IFunctionNode>> LibraryNode::Functions() const { return SequenceOf<IFunctionNode>(*this, functions_); }
Sequence<std::shared_ptr<const ITypeNode>> LibraryNode::Types() const { return SequenceOf<ITypeNode>(*this, types_); }
Sequence<std::shared_ptr<const IConstantNode>> LibraryNode::Constants() const { return SequenceOf<IConstantNode>(*this, constants_); }
Sequence<std::shared_ptr<const IVariableNode>> LibraryNode::GlobalVars() const { return SequenceOf<IVariableNode>(*this, globalVars_); }

std::vector<std::shared_ptr<const Tables::ITableType>> LibraryNode::GetSubTypes(const Syntax::QualifiedName& name) const {
  std::call_once(subTypesOnce_, [&] {
    for (const auto& node : types_) {
      auto* type = FastCast<const Tables::ITableType>(node.get());
      if (!type) continue;
      if (auto base = type->BaseClassName(); base.HasValue()) subTypes_[base.Name].push_back(type);
      for (const auto& i : type->Implements()) subTypes_[i.Name].push_back(type);
    }
  });
  std::vector<std::shared_ptr<const Tables::ITableType>> result;
  if (auto it = subTypes_.find(name); it != subTypes_.end())
    for (const Tables::ITableType* type : it->second) result.push_back(Share(type));
  return result;
}

std::vector<std::shared_ptr<const Tables::ITableType>> LibraryNode::GetTraitUsers(const Syntax::QualifiedName& name) const {
  std::call_once(traitUsersOnce_, [&] {
    for (const auto& node : types_) {
      auto* type = FastCast<const Tables::ITableType>(node.get());
      auto* uses = FastCast<const ITraitUsesSource>(node.get());
      if (!type || !uses || type->IsInterface() || type->IsTrait() || type->IsEnum()) continue;
      for (const auto& trait : uses->UsedTraitNames()) traitUsers_[trait].push_back(type->QualifiedName());
    }
  });
  std::vector<std::shared_ptr<const Tables::ITableType>> result;
  if (auto it = traitUsers_.find(name); it != traitUsers_.end())
    for (const auto& user : it->second)
      if (auto found = AliasTables().GetClass(user)) result.push_back(std::move(found));
  return result;
}

}  // namespace Quillon::PHP::Nodes::Library
