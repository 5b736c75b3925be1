/*
 * Keeps the functions, types, constants and global variables of one library and answers lookups by
 * name, in sorted order and by relation (subtypes, trait users). An entry can start as a bare
 * record: its name, hash and deprecation are read from the record, and NodeOf makes the node when
 * a lookup or listing first needs it. Lookups run through FirstNamed and Find to Answer, which
 * merges several nodes of one name; listings run through OrderOf and ForEachSorted. A table's hash
 * index and order are built on first use under its mutex and published through atomic pointers, so
 * later readers take no lock.
 */
#include "model/library/LibraryNode.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "analysis/flow/MergedTableNodes.h"
#include "model/library/AliasedTypeNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "platform/StringComparison.h"
#include "model/project/NodeComparerByName.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

// The first number handed out is 100: fetch_add returns the old 99 and NextVersion adds one. The
// counter is shared by all libraries of the process, so no two get the same version.
std::atomic<int32_t> versionCounter{99};

using MergedClass = ControlFlow::Analysis::Tables::MergedClass;
using MergedFunction = ControlFlow::Analysis::Tables::MergedFunction;
using MergedConstant = ControlFlow::Analysis::Tables::MergedConstant;
using MergedVar = ControlFlow::Analysis::Tables::MergedVar;

// A node without a qualified name gets its plain name with no namespace parts, so the index and
// the order can treat all nodes alike.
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
  // Callers must not pass an empty list: it would get past the size check below and reach Merge
  // with nothing in it.
  std::vector<std::shared_ptr<const T>> parts;
  for (const BaseLibraryNode* node : nodes)
    if (auto* t = FastCast<const T>(node)) parts.push_back(library.Share(t));
  // One node that is not a T makes the whole answer null; a merge of only the fitting ones is not
  // given.
  if (parts.size() != nodes.size()) return nullptr;
  return TMerged::Merge(std::move(parts));
}

// A yes too many only sends the name through Parse, which is slower but gives the same parts. A no
// for a real space would leave that space in the name, its hash and its comparisons.
bool IsWhiteSpaceEnd(char16_t c) { return c <= 0x20 || c == 0x85 || c == 0xA0 || c > 0xFF; }

// A record's name as QualifiedName::Parse(text, true) splits it, read in
// place: the text after a leading backslash, its parts between the
// backslashes, the last one the name and the empty others dropped. False
// for a text with a space (or anything that may be one) at either end,
// which Parse trims.
struct NameText {
  // Views the text given to Read, so it must not outlive that buffer. For "\A\B\c" Text is
  // "A\B\c", Last is 3, the name is "c" and the namespace parts are "A" and "B".
  std::u16string_view Text;
  size_t Last = std::u16string_view::npos;  // the last backslash
  static bool Read(std::u16string_view text, NameText& into) {
    if (!text.empty() && (IsWhiteSpaceEnd(text.front()) || IsWhiteSpaceEnd(text.back()))) return false;
    if (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
    into.Text = text;
    into.Last = text.rfind(u'\\');
    return true;
  }
  std::u16string_view Name() const { return Last == std::u16string_view::npos ? Text : Text.substr(Last + 1); }
  // Each namespace part, in order.
  template <class Visit>
  void ForEachNamespace(Visit visit) const {
    if (Last == std::u16string_view::npos) return;
    size_t start = 0;
    // The backslash at Last is still ahead while start <= Last, so find cannot fail here. Two
    // backslashes in a row give sep == start, and that empty part is skipped. The visitor ends the
    // walk by returning false.
    while (start <= Last) {
      size_t sep = Text.find(u'\\', start);
      if (sep > start && !visit(Text.substr(start, sep - start))) return;
      start = sep + 1;
    }
  }
};

// The view points into the record, so the caller has to keep the record alive while using it. A
// missing record or name gives an empty view.
std::u16string_view RecordName(const Manual::Model::Member* record) {
  return record && record->Name ? std::u16string_view(*record->Name) : std::u16string_view();
}

size_t NameLength(const std::shared_ptr<const Manual::Model::Member>& record) { return RecordName(record.get()).size(); }

}  // namespace

// An ordinary library first brings Empty() into being, so the empty one takes 100 and the others
// count from 101. The empty library passes true, because calling Empty() during its own
// construction would re-enter the initialisation of the static there.
int32_t LibraryNode::NextVersion(bool forEmpty) {
  if (!forEmpty) Empty();
  return versionCounter.fetch_add(1) + 1;
}

const std::shared_ptr<LibraryNode>& LibraryNode::Empty() {
  // Held by a pointer that is not deleted, so the empty library stays usable while other static
  // objects are destroyed at exit.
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

// Takes over the node; from here on the entry deletes it, in its destructor or when it is assigned
// over.
LibraryNode::Entry::Entry(std::unique_ptr<BaseLibraryNode> node) : node_(node.release()), kind_(EntryKind::Made) {}

LibraryNode::Entry::Entry(std::shared_ptr<const Manual::Model::Member> record, EntryKind kind)
    : record_(std::move(record)), kind_(kind) {}

// Relaxed order is enough because entries are moved only while their list is being put together.
// The copied name_ still views the names buffer of the table the entry came from; it must not be
// read again until Prepare has set it anew.
LibraryNode::Entry::Entry(Entry&& other) noexcept
    : node_(other.node_.exchange(nullptr, std::memory_order_relaxed)),
      record_(other.record_.exchange(nullptr, std::memory_order_relaxed)),
      name_(other.name_),
      parsed_(std::move(other.parsed_)),
      hash_(other.hash_),
      nextSame_(other.nextSame_),
      kind_(other.kind_),
      deprecated_(other.deprecated_) {}

LibraryNode::Entry& LibraryNode::Entry::operator=(Entry&& other) noexcept {
  if (this == &other) return *this;
  // The node held so far is deleted and the other entry is left with null, so one node never has
  // two owners.
  delete node_.exchange(other.node_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
  record_.store(other.record_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
  name_ = other.name_;
  parsed_ = std::move(other.parsed_);
  hash_ = other.hash_;
  nextSame_ = other.nextSame_;
  kind_ = other.kind_;
  deprecated_ = other.deprecated_;
  return *this;
}

LibraryNode::Entry::~Entry() { delete node_.load(std::memory_order_relaxed); }

// What the index and the order ask of an entry, taken once: the name's hash
// (read from the record's text without making the name), and whether it is
// deprecated.
void LibraryNode::Prepare(Entry& entry, std::u16string& names) {
  // Cleared first because an entry moved from an earlier table still carries the name it had
  // there. Afterwards either parsed_ is set or name_ holds a text that NameText::Read accepts;
  // NameEquals, SameName and SortedOrder build on that.
  entry.name_ = {};
  entry.parsed_.reset();
  if (const BaseLibraryNode* node = entry.Made()) {
    entry.parsed_ = std::make_unique<const Syntax::QualifiedName>(NameOf(node));
    entry.deprecated_ = node->Compatibility()->IsDeprecated();
  } else {
    const auto record = entry.record_.load(std::memory_order_relaxed);
    const auto* info = record ? record->Compatibility.get() : nullptr;
    entry.deprecated_ = info && info->HasValue() && info->DeprecatedFrom.has_value();
    // Into the names' buffer, reserved for all of them, so views stay put.
    const std::u16string_view name = RecordName(record.get());
    // A copy rather than a view into the record: NodeOf drops the record once its node is
    // published, while the index goes on comparing name_.
    const size_t from = names.size();
    names.append(name);
    entry.name_ = std::u16string_view(names).substr(from, name.size());
    NameText text;
    if (!NameText::Read(entry.name_, text))
      entry.parsed_ = std::make_unique<const Syntax::QualifiedName>(Syntax::QualifiedName::Parse(entry.name_, true));
    // Has to give the same number as GetHashCode for an equal name, since FirstNamed searches with
    // that one. For "A\B\C" it is hash(C) ^ hash(A) << 0 ^ hash(B) << 1; the shift starts again at
    // 0 with the 17th part.
    if (!entry.parsed_) {
      // As QualifiedName::GetHashCode combines its parts' hashes.
      uint32_t h = static_cast<uint32_t>(Syntax::HashIgnoreCase(text.Name()));
      size_t i = 0;
      text.ForEachNamespace([&](std::u16string_view part) {
        h ^= static_cast<uint32_t>(Syntax::HashIgnoreCase(part)) << (i++ % 16);
        return true;
      });
      entry.hash_ = static_cast<int32_t>(h);
      return;
    }
  }
  entry.hash_ = entry.parsed_->GetHashCode();
}

// Expects a prepared entry. The result of Read can be ignored, as Prepare has parsed each name
// that Read refuses.
bool LibraryNode::NameEquals(const Entry& entry, const Syntax::QualifiedName& name) {
  if (entry.parsed_) return entry.parsed_->Equals(name);
  NameText text;
  NameText::Read(entry.name_, text);
  if (!Syntax::EqualsIgnoreCase(text.Name(), name.Name().Value())) return false;
  auto parts = name.Namespaces();
  size_t i = 0;
  bool same = true;
  text.ForEachNamespace([&](std::u16string_view part) {
    same = i < parts.size() && Syntax::EqualsIgnoreCase(part, parts[i].Value());
    ++i;
    return same;
  });
  // The count catches an entry with fewer parts: "A\C" against "A\B\C" matches name and first
  // part, but i is 1 and not 2. An entry with more parts has already failed inside the walk.
  return same && i == parts.size();
}

// Called with Building held, by whichever of IndexOf and OrderOf comes first; the other finds it
// done. The lengths are summed before the copy because a buffer that grew midway would leave the
// earlier views dangling.
void LibraryNode::Table::Prepare() {
  if (Prepared) return;
  size_t total = 0;
  for (const Entry& entry : Entries)
    if (!entry.Made()) total += NameLength(entry.record_.load(std::memory_order_relaxed));
  Names.clear();
  Names.reserve(total);
  for (Entry& entry : Entries) LibraryNode::Prepare(entry, Names);
  Prepared = true;
}

// Compares two entries while the index is built. If either has a parsed name, NameEquals does the
// work; otherwise both texts are split in place and no QualifiedName is made.
bool LibraryNode::SameName(const Entry& a, const Entry& b) {
  if (b.parsed_) return NameEquals(a, *b.parsed_);
  if (a.parsed_) return NameEquals(b, *a.parsed_);
  NameText ta, tb;
  NameText::Read(a.name_, ta);
  NameText::Read(b.name_, tb);
  if (!Syntax::EqualsIgnoreCase(ta.Name(), tb.Name())) return false;
  std::vector<std::u16string_view> parts;
  ta.ForEachNamespace([&](std::u16string_view part) {
    parts.push_back(part);
    return true;
  });
  size_t i = 0;
  bool same = true;
  tb.ForEachNamespace([&](std::u16string_view part) {
    same = i < parts.size() && Syntax::EqualsIgnoreCase(part, parts[i]);
    ++i;
    return same;
  });
  return same && i == parts.size();
}

// Frees the index and order that readers may hold by reference, and the nodes of the old entries,
// without taking Building. It must not run while another thread is using the table.
void LibraryNode::Table::Reset(EntryList entries) {
  Entries = std::move(entries);
  Prepared = false;
  Index.store(nullptr, std::memory_order_relaxed);
  Order.store(nullptr, std::memory_order_relaxed);
  OwnedIndex.reset();
  OwnedOrder.reset();
}

// Returns positions and leaves the entries where they are, since the index slots and nextSame_
// refer to them by position. Case-blind, the list "b\C", "A\Z" gets the keys "B NUL C" and "A NUL
// Z" and gives the order 1, 0.
std::vector<uint32_t> LibraryNode::SortedOrder(const EntryList& entries, bool caseSensitive) {
  const NodeComparerByName& comparer =
      caseSensitive ? NodeComparerByName::OrdinalComparer() : NodeComparerByName::OrdinalIgnoreCaseComparer();
  // The comparer's order by qualified name, then the deprecated last. An
  // ASCII name (nearly every one) gets its parts joined by NUL, upper-cased
  // for the case-blind order, into one buffer: one plain comparison of those
  // orders two names as the comparer does part by part (NUL sorts below
  // every character, as a part's end does below a longer part).
  struct Keyed {
    uint32_t Index;
    // Offsets and not views, because folded keeps growing while the keys are collected and may
    // move.
    uint32_t From, Length;
    bool Ascii;
    bool Live;
  };
  std::u16string folded;
  auto fold = [&](std::u16string_view part) {
    for (char16_t c : part) {
      // A NUL inside a name would look like the end of a part, so such a name goes to the comparer
      // too.
      if (c == 0 || c >= 0x80) return false;
      // The direction matters: '_' (0x5F) lies between the upper and lower case letters.
      // Upper-cased, "ab" sorts before "a_"; lower-cased, it would sort after it.
      folded.push_back(!caseSensitive && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c);
    }
    return true;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    Keyed k{static_cast<uint32_t>(i), static_cast<uint32_t>(folded.size()), 0, true, !entry.deprecated_};
    if (entry.parsed_) {
      for (const auto& part : entry.parsed_->Namespaces()) {
        k.Ascii = k.Ascii && fold(part.Value());
        // Keeps "A\B\X" before "A\BA\X": NUL is below 'A', whereas the backslash (0x5C) is above
        // it and would turn the two round. After a part that failed to fold, the key is
        // incomplete, but less() does not read it then.
        folded.push_back(u'\0');
      }
      k.Ascii = k.Ascii && fold(entry.parsed_->Name().Value());
    } else {
      NameText text;
      NameText::Read(entry.name_, text);
      text.ForEachNamespace([&](std::u16string_view part) {
        k.Ascii = k.Ascii && fold(part);
        folded.push_back(u'\0');
        return true;
      });
      k.Ascii = k.Ascii && fold(text.Name());
    }
    k.Length = static_cast<uint32_t>(folded.size()) - k.From;
    keyed.push_back(k);
  }
  // Names outside ASCII are compared as names: made only for them.
  auto nameOf = [&](const Keyed& k) {
    const Entry& entry = entries[k.Index];
    return entry.parsed_ ? *entry.parsed_ : Syntax::QualifiedName::Parse(entry.name_, true);
  };
  auto less = [&](const Keyed& a, const Keyed& b) {
    if (a.Index == b.Index) return false;
    int32_t c = a.Ascii && b.Ascii ? std::u16string_view(folded).substr(a.From, a.Length).compare(std::u16string_view(folded).substr(b.From, b.Length))
                                   : comparer.Compare(nameOf(a), nameOf(b));
    if (c != 0) return c < 0;
    // Two entries with the same name and the same state are equal here, so the stable sort leaves
    // them in list order.
    return a.Live && !b.Live;
  };
  // Books mostly list their records in order already.
  if (!std::is_sorted(keyed.begin(), keyed.end(), less)) std::stable_sort(keyed.begin(), keyed.end(), less);
  std::vector<uint32_t> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.Index);
  return order;
}

void LibraryNode::SetFunctions(EntryList entries) { functions_.Reset(std::move(entries)); }
void LibraryNode::SetTypes(EntryList entries) { types_.Reset(std::move(entries)); }
void LibraryNode::SetConstants(EntryList entries) { constants_.Reset(std::move(entries)); }
LibraryNode::EntryList LibraryNode::Entries(NodeList nodes) {
  EntryList entries;
  entries.reserve(nodes.size());
  for (auto& node : nodes) entries.emplace_back(std::move(node));
  return entries;
}

// The new nodes go after the present ones, which makes them the ones LastTypeNamed finds. The
// whole table is reset because its index and order know nothing of the new positions.
void LibraryNode::AddTypes(NodeList nodes) {
  if (nodes.empty()) return;
  EntryList entries = std::move(types_.Entries);
  for (auto& node : nodes) entries.emplace_back(std::move(node));
  types_.Reset(std::move(entries));
}
void LibraryNode::SetGlobalVars(NodeList nodes) {
  globalVars_.Reset(Entries(std::move(nodes)));
  // The variable index holds plain pointers to the nodes just deleted, so it has to go with them.
  varIndex_.store(nullptr);
}
// Each pair is the alias first and the class name it stands for second. If an alias is listed
// twice, ResolveAlias takes the first.
void LibraryNode::SetClassAliases(std::vector<std::pair<Syntax::QualifiedName, Syntax::QualifiedName>> aliases) {
  classAliases_ = std::move(aliases);
}

std::vector<Syntax::Name> LibraryNode::Intern(std::vector<Syntax::Name> names) const {
  if (names.empty()) return names;
  if (!namespaceCache_) return BaseLibraryNode::Intern(std::move(names));
  // The cache is keyed by qualified names, so a bare namespace is stored under an empty last name.
  // Once FreeStringTable has dropped the cache, the base class does the interning alone.
  Syntax::QualifiedName key(Syntax::Name::EmptyName(), names);
  auto it = namespaceCache_->find(key);
  if (it != namespaceCache_->end()) return it->second;
  names = BaseLibraryNode::Intern(std::move(names));
  namespaceCache_->emplace(std::move(key), names);
  return names;
}

Text::SharedString LibraryNode::GetOrAdd(std::u16string_view text) { return GetOrAddShared(text); }

// Tries the process-wide interned strings first, then this library's table. After FreeStringTable
// there is no table, and a node made later gets a string of its own.
Text::SharedString LibraryNode::GetOrAddShared(std::u16string_view text) const {
  if (text.empty()) return Utilities::StringInterns::Empty();
  if (auto known = Utilities::StringInterns::TryIntern(text)) return known;
  if (stringTable_) return stringTable_->Add(text);
  return std::make_shared<const std::u16string>(text);
}

// Returns 0 for an empty address and also once the builder is gone. Other ids come from the
// builder and are read back by UnpackUri, from the builder at first and from the pool after
// FreeStringTable has built it.
int32_t LibraryNode::PackUri(std::u16string_view address) const {
  if (address.empty()) return 0;
  std::lock_guard lock(addressMutex_);
  return addressBuilder_ ? addressBuilder_->AddString(address) : 0;
}

std::optional<std::u16string> LibraryNode::UnpackUri(int32_t id) const {
  std::u16string text;
  bool found;
  {
    std::lock_guard lock(addressMutex_);
    found = addressBuilder_ ? addressBuilder_->TryGetString(id, text) : addressPool_ && addressPool_->TryGetString(id, text);
  }
  if (!found) return std::nullopt;
  return text;
}

void LibraryNode::FreeStringTable() {
  if (stringTable_) Utilities::StringTable::Pool().Free(std::move(stringTable_));
  namespaceCache_.reset();
  // Records not yet made into nodes will still store their addresses.
  auto unmade = [](const Table& table) {
    for (const Entry& entry : table.Entries)
      if (!entry.Made()) return true;
    return false;
  };
  // With an unmade record left, the builder stays and PackUri goes on giving ids; a later call can
  // still finish the step. Global variables need no test, as SetGlobalVars accepts finished nodes
  // only.
  if (unmade(functions_) || unmade(types_) || unmade(constants_)) return;
  std::lock_guard lock(addressMutex_);
  if (addressBuilder_) {
    addressPool_ = addressBuilder_->Build();
    addressBuilder_.reset();
  }
}

void LibraryNode::Dispose() {
  // Only the first call does the work; further calls just raise the counter, which ResolveAlias
  // reads as a sign to stop.
  if (disposed_.fetch_add(1) != 0) return;
  FreeStringTable();
  std::lock_guard lock(aliasDepthMutex_);
  aliasDepth_.reset();
}

// Makes the node on first need and returns the same one ever after; the entry owns it. Null comes
// back for an entry with neither node nor record. The casts below are unchecked, so kind_ must
// match the real type of the record.
const BaseLibraryNode* LibraryNode::NodeOf(const Entry& entry) const {
  if (const BaseLibraryNode* made = entry.Made()) return made;
  // Null once another thread has published the node (it is stored first).
  const std::shared_ptr<const Manual::Model::Member> record = entry.record_.load(std::memory_order_acquire);
  if (!record) return entry.Made();
  std::unique_ptr<BaseLibraryNode> node;
  switch (entry.kind_) {
    case EntryKind::Function:
      node = std::make_unique<LibraryFunctionNode>(static_cast<const Manual::Model::Function&>(*record), this);
      break;
    case EntryKind::Constant:
      node = std::make_unique<LibraryConstantNode>(static_cast<const Manual::Model::ConstantOrProperty&>(*record), this);
      break;
    case EntryKind::MagicConstant:
      node = std::make_unique<BuiltinConstantNode>(static_cast<const Manual::Model::ConstantOrProperty&>(*record), this);
      break;
    case EntryKind::Type:
      node = std::make_unique<LibraryTypeNode>(static_cast<const Manual::Model::Type&>(*record), this);
      break;
    case EntryKind::Made:
      return nullptr;
  }
  // Of two threads making one node, the first published stays; the other's goes.
  const BaseLibraryNode* expected = nullptr;
  // The loser returns the winner's node, which the failed exchange has put into expected, and its
  // own is deleted on return. Both threads thus hand out the same pointer.
  if (!entry.node_.compare_exchange_strong(expected, node.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return expected;
  // Must come after the node is stored: a reader that finds the record gone looks for the node
  // again and relies on it being there. The local copy keeps the record alive until this call
  // returns.
  entry.record_.store(nullptr, std::memory_order_release);
  return node.release();
}

const LibraryNode::NameTable& LibraryNode::IndexOf(Table& table) const {
  if (const NameTable* index = table.Index.load(std::memory_order_acquire)) return *index;
  std::lock_guard lock(table.Building);
  // Another thread may have built the index while this one waited. Building again would replace
  // OwnedIndex and free a table others already hold by reference.
  if (const NameTable* index = table.Index.load(std::memory_order_acquire)) return *index;
  table.Prepare();
  auto built = std::make_unique<NameTable>();
  // A power of two, so the mask can stand for a modulo, and at least twice the number of entries,
  // so a free slot is left to end each search. For 20 entries it goes 16, 32, 64 and the mask is
  // 63.
  size_t size = 16;
  while (size < table.Entries.size() * 2) size *= 2;
  // A slot holds the position of an entry plus one; 0 means free. nextSame_ uses the same scheme,
  // with 0 for the end of the chain.
  built->Slots.assign(size, 0);
  built->Mask = size - 1;
  // Chains in list order: the tail of each name's chain while it is built.
  std::vector<uint32_t> tails(table.Entries.size(), 0);
  for (size_t i = 0; i < table.Entries.size(); ++i) {
    Entry& entry = table.Entries[i];
    // An entry taken over from an earlier table may still have a link from there.
    entry.nextSame_ = 0;
    for (size_t slot = static_cast<uint32_t>(entry.hash_) & built->Mask;; slot = (slot + 1) & built->Mask) {
      uint32_t& at = built->Slots[slot];
      if (at == 0) {
        at = static_cast<uint32_t>(i + 1);
        tails[i] = static_cast<uint32_t>(i + 1);
        break;
      }
      const Entry& first = table.Entries[at - 1];
      if (first.hash_ == entry.hash_ && SameName(first, entry)) {
        // One slot serves all entries of a name. With the same name at 0, 3 and 5, the slot holds
        // 1, entry 0 links to 4, entry 3 to 6 and entry 5 to 0, while tails[0] ends as 6.
        table.Entries[tails[at - 1] - 1].nextSame_ = static_cast<uint32_t>(i + 1);
        tails[at - 1] = static_cast<uint32_t>(i + 1);
        break;
      }
    }
  }
  const NameTable* published = built.get();
  table.OwnedIndex = std::move(built);
  table.Index.store(published, std::memory_order_release);
  return *published;
}

// Gives the first entry of the name in list order, without making its node, or null at the first
// free slot. The cheap hash test comes before the comparison of names.
const LibraryNode::Entry* LibraryNode::FirstNamed(Table& table, const Syntax::QualifiedName& name) const {
  const NameTable& index = IndexOf(table);
  const int32_t hash = name.GetHashCode();
  for (size_t slot = static_cast<uint32_t>(hash) & index.Mask;; slot = (slot + 1) & index.Mask) {
    uint32_t at = index.Slots[slot];
    if (at == 0) return nullptr;
    const Entry& entry = table.Entries[at - 1];
    if (entry.hash_ == hash && NameEquals(entry, name)) return &entry;
  }
}

// A single match goes into One and needs no list; several go into Many. The nodes of the matches
// are made here, and of no other entries.
LibraryNode::Found LibraryNode::Find(Table& table, const Syntax::QualifiedName& name) const {
  Found found;
  const Entry* first = FirstNamed(table, name);
  if (!first) return found;
  if (first->nextSame_ == 0) {
    found.One = NodeOf(*first);
    return found;
  }
  // Several of one name: in list order, the deprecated after the others.
  std::vector<const Entry*> same;
  // Links are positions plus one, hence the minus one.
  for (const Entry* e = first; e; e = e->nextSame_ ? &table.Entries[e->nextSame_ - 1] : nullptr) same.push_back(e);
  std::stable_partition(same.begin(), same.end(), [](const Entry* e) { return !e->deprecated_; });
  for (const Entry* e : same) found.Many.push_back(NodeOf(*e));
  return found;
}

// Gives the last entry of the name in the list, deprecated or not, where Find would put a
// deprecated one behind the others. It returns the entry without making its node.
const LibraryNode::Entry* LibraryNode::LastTypeNamed(const Syntax::QualifiedName& name) const {
  const Entry* last = FirstNamed(types_, name);
  while (last && last->nextSame_) last = &types_.Entries[last->nextSame_ - 1];
  return last;
}

// A table keeps one order, so caseSensitive counts only for the call that builds it. Each table
// therefore has to be asked with the same flag every time, as ForEachSorted does.
const std::vector<uint32_t>& LibraryNode::OrderOf(Table& table, bool caseSensitive) const {
  if (const auto* order = table.Order.load(std::memory_order_acquire)) return *order;
  std::lock_guard lock(table.Building);
  if (const auto* order = table.Order.load(std::memory_order_acquire)) return *order;
  table.Prepare();
  auto built = std::make_unique<const std::vector<uint32_t>>(SortedOrder(table.Entries, caseSensitive));
  const auto* published = built.get();
  table.OwnedOrder = std::move(built);
  table.Order.store(published, std::memory_order_release);
  return *published;
}

template <class Visit>
void LibraryNode::ForEachSorted(Table& table, Visit visit) const {
  // Global variables are sorted with regard to case, as PHP keeps $a and $A apart; the other
  // tables are sorted case-blind. Walking a table makes the nodes of all its records.
  for (uint32_t i : OrderOf(table, &table == &globalVars_))
    if (const BaseLibraryNode* node = NodeOf(table.Entries[i])) visit(node);
}

// The pointers belong to the entries and stay valid until the functions are set again or the
// library goes.
std::vector<const BaseLibraryNode*> LibraryNode::FunctionNodes() const {
  std::vector<const BaseLibraryNode*> nodes;
  ForEachSorted(functions_, [&](const BaseLibraryNode* node) { nodes.push_back(node); });
  return nodes;
}
std::vector<const BaseLibraryNode*> LibraryNode::TypeNodes() const {
  std::vector<const BaseLibraryNode*> nodes;
  ForEachSorted(types_, [&](const BaseLibraryNode* node) { nodes.push_back(node); });
  return nodes;
}
std::vector<const BaseLibraryNode*> LibraryNode::ConstantNodes() const {
  std::vector<const BaseLibraryNode*> nodes;
  ForEachSorted(constants_, [&](const BaseLibraryNode* node) { nodes.push_back(node); });
  return nodes;
}

template <class T>
Sequence<std::shared_ptr<const T>> LibraryNode::SequenceOf(Table& table, bool) const {
  std::vector<std::shared_ptr<const T>> items;
  // An upper bound: nodes that do not offer T are left out.
  items.reserve(table.Entries.size());
  ForEachSorted(table, [&](const BaseLibraryNode* node) {
    if (auto* t = FastCast<const T>(node)) items.push_back(Share(t));
  });
  return Sequence<std::shared_ptr<const T>>::FromVector(std::move(items));
}

namespace {

bool IsPrimitiveTypeName(const Syntax::QualifiedName& name) {
  // A name in a namespace, such as "A\int", is an ordinary class name.
  if (!name.IsSimpleName()) return false;
  static constexpr std::u16string_view names[] = {u"array", u"bool", u"callable", u"float", u"int", u"iterable",
                                                  u"mixed", u"object", u"string"};
  for (auto primitive : names)
    if (Platform::OrdinalIgnoreCase::Equals(name.Name().Value(), primitive)) return true;
  return false;
}

}  // namespace

std::shared_ptr<const Tables::ITableType> LibraryNode::GetClass(const Syntax::QualifiedName& name) const {
  Found result = Find(types_, name);
  auto found = result.Nodes();
  // The cheap type test comes first: a LibraryTypeNode cannot be an alias, so the usual answer
  // needs no cast here.
  if (found.size() == 1 && typeid(*found.front()) != typeid(LibraryTypeNode)) {
    // A class alias alone under its name answers the class itself.
    if (auto* alias = FastCast<const AliasedTypeNode>(found.front())) {
      // May be null when the alias has no class behind it. That null is the answer; the alias list
      // is not searched then.
      auto target = alias->Type();
      if (target && IsPrimitiveTypeName(name)) return PrimitiveTypeExtensionNode::CreateFrom(target);
      return target;
    }
  }
  if (!found.empty()) return Answer<Tables::ITableType, MergedClass>(*this, found);
  // Reached only if no type has this name, so a type of the library hides a class alias of the
  // same name.
  return ResolveAlias(name);
}

// The caller must hold aliasDepthMutex_. A thread not seen before gets a fresh entry of 0.
int32_t& LibraryNode::AliasDepthOfThisThread() const { return (*aliasDepth_)[std::this_thread::get_id()]; }

std::shared_ptr<const Tables::ITableType> LibraryNode::ResolveAlias(const Syntax::QualifiedName& name) const {
  auto alias = std::find_if(classAliases_.begin(), classAliases_.end(), [&](const auto& a) { return a.first.Equals(name); });
  // An alias that stands for itself would only lead back here, so it has no answer.
  if (alias == classAliases_.end() || alias->second.Equals(alias->first) || disposed_.load() != 0) return nullptr;
  {
    // Held for the counter only and released before the GetClass below, because that lookup can
    // come back to this method and take the lock again. The map is tested once more because
    // Dispose may have run since the check above.
    std::lock_guard lock(aliasDepthMutex_);
    if (!aliasDepth_) return nullptr;
    int32_t& depth = AliasDepthOfThisThread();
    if (depth > 0) return nullptr;  // a second hop through this library on this thread: a cycle
    ++depth;
  }
  // Lowers the count on each way out, an exception included. Entries at zero are erased so the map
  // does not grow with each thread that ever asked, and the map itself may be gone if Dispose ran
  // during the lookup.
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
  // With the aliases A for B and B for A, asking for A raises the depth to 1 and looks up B; if
  // that arrives here again, the depth is already above 0 and the answer is null.
  auto target = AliasTables().GetClass(alias->second);
  // An alias named like a primitive type offers the class's static methods
  // on values of that type.
  if (target && IsPrimitiveTypeName(name)) return PrimitiveTypeExtensionNode::CreateFrom(target);
  return target;
}

std::shared_ptr<const Tables::ITableFunction> LibraryNode::GetFunction(const Syntax::QualifiedName& name) const {
  Found found = Find(functions_, name);
  return found.Nodes().empty() ? nullptr : Answer<Tables::ITableFunction, MergedFunction>(*this, found.Nodes());
}

std::shared_ptr<const Tables::ITableConstant> LibraryNode::GetConstant(const Syntax::QualifiedName& name) const {
  Found found = Find(constants_, name);
  return found.Nodes().empty() ? nullptr : Answer<Tables::ITableConstant, MergedConstant>(*this, found.Nodes());
}

std::shared_ptr<const Tables::ITableVar> LibraryNode::GetGlobalVar(std::u16string_view name) const {
  auto index = varIndex_.load(std::memory_order_acquire);
  if (!index) {
    auto built = std::make_shared<VarIndex>();
    // The nodes of one name are collected in sorted order, so deprecated ones come last in a
    // merge. No list in the index is empty, as Answer requires.
    ForEachSorted(globalVars_, [&](const BaseLibraryNode* node) { (*built)[std::u16string(node->Name())].push_back(node); });
    std::shared_ptr<const VarIndex> expected, fresh = built;
    // Two threads may both build an index; the first one stored is kept, and the other thread goes
    // on with that one.
    index = varIndex_.compare_exchange_strong(expected, fresh) ? fresh : expected;
  }
  auto it = index->find(name);
  return it == index->end() ? nullptr : Answer<Tables::ITableVar, MergedVar>(*this, it->second);
}

Sequence<std::shared_ptr<const IFunctionNode>> LibraryNode::Functions() const { return SequenceOf<IFunctionNode>(functions_, false); }
Sequence<std::shared_ptr<const ITypeNode>> LibraryNode::Types() const { return SequenceOf<ITypeNode>(types_, false); }
Sequence<std::shared_ptr<const IConstantNode>> LibraryNode::Constants() const { return SequenceOf<IConstantNode>(constants_, false); }
Sequence<std::shared_ptr<const IVariableNode>> LibraryNode::GlobalVars() const { return SequenceOf<IVariableNode>(globalVars_, true); }

std::vector<std::shared_ptr<const Tables::ITableType>> LibraryNode::GetSubTypes(const Syntax::QualifiedName& name) const {
  // The first call makes all type nodes and files them for all names at once; later calls only
  // look up.
  std::call_once(subTypesOnce_, [&] {
    ForEachSorted(types_, [&](const BaseLibraryNode* node) {
      auto* type = FastCast<const Tables::ITableType>(node);
      if (!type) return;
      if (auto base = type->BaseClassName(); base.HasValue()) subTypes_[base.Name].push_back(type);
      for (const auto& i : type->Implements()) subTypes_[i.Name].push_back(type);
    });
  });
  std::vector<std::shared_ptr<const Tables::ITableType>> result;
  if (auto it = subTypes_.find(name); it != subTypes_.end())
    for (const Tables::ITableType* type : it->second) result.push_back(Share(type));
  return result;
}

std::vector<std::shared_ptr<const Tables::ITableType>> LibraryNode::GetTraitUsers(const Syntax::QualifiedName& name) const {
  std::call_once(traitUsersOnce_, [&] {
    ForEachSorted(types_, [&](const BaseLibraryNode* node) {
      auto* type = FastCast<const Tables::ITableType>(node);
      auto* uses = FastCast<const ITraitUsesSource>(node);
      // Only classes count as users: a trait or enum that uses a trait is left out.
      if (!type || !uses || type->IsInterface() || type->IsTrait() || type->IsEnum()) return;
      // Names are kept here, not nodes, and looked up at each call, so the answer is the class as
      // the tables give it at that time. A user they do not find is dropped from the result.
      for (const auto& trait : uses->UsedTraitNames()) traitUsers_[trait].push_back(type->QualifiedName());
    });
  });
  std::vector<std::shared_ptr<const Tables::ITableType>> result;
  if (auto it = traitUsers_.find(name); it != traitUsers_.end())
    for (const auto& user : it->second)
      if (auto found = AliasTables().GetClass(user)) result.push_back(std::move(found));
  return result;
}

}  // namespace Quillon::PHP::Nodes::Library
