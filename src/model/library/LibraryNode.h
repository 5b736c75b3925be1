#pragma once
// One library: the symbol tables of a manual book, of the merged books of a
// project, or of one package's stub. It owns its nodes (sorted arrays of
// them, indexes by name built on first use) and, while it is being built, the
// string table, namespace cache and address pool its nodes intern into. A
// node handed out is an aliasing shared pointer that keeps the library alive,
// so a library must itself be owned by a shared pointer (Create).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/types/ITypeInheritanceGraph.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "model/library/BaseLibraryNode.h"
#include "model/library/LibraryNodeLocation.h"
#include "text/PackedStringPool.h"
#include "text/StringTable.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Library {

// A library type node that uses traits names them through this (the trait
// users index reads it).
class ITraitUsesSource {
 public:
  virtual ~ITraitUsesSource() = default;
  virtual std::vector<Syntax::QualifiedName> UsedTraitNames() const = 0;
};

struct QualifiedNameHashIgnoreCase {
  size_t operator()(const Syntax::QualifiedName& name) const { return static_cast<uint32_t>(name.GetHashCode()); }
};

class LibraryNode : public BaseLibraryNode,
                    public virtual Project::IReference,
                    public virtual Project::IGlobalNodesCollection,
                    public virtual ControlFlow::Analysis::Tables::ITypeInheritanceGraph,
                    public virtual ILibraryNodeLocation,
                    public virtual Text::IStringTable,
                    public std::enable_shared_from_this<LibraryNode> {
 public:
  using NodeList = std::vector<std::unique_ptr<BaseLibraryNode>>;
  using Node = std::shared_ptr<const BaseLibraryNode>;

  // One declaration of a table: a node given made, or the record a node is
  // made of on its first use. Readers on many threads may ask for it at once:
  // the first made is published with a compare-exchange, and the record goes
  // once its node is there (the name the index reads is copied beforehand).
  enum class EntryKind : uint8_t { Made, Function, Constant, MagicConstant, Type };
  class Entry {
   public:
    explicit Entry(std::unique_ptr<BaseLibraryNode> node);
    Entry(std::shared_ptr<const Manual::Model::Member> record, EntryKind kind);
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();
    EntryKind Kind() const { return kind_; }
    // The node once made; null before.
    const BaseLibraryNode* Made() const { return node_.load(std::memory_order_acquire); }

   private:
    friend class LibraryNode;
    mutable std::atomic<const BaseLibraryNode*> node_{nullptr};  // owned
    mutable Platform::AtomicSharedPtr<const Manual::Model::Member> record_;
    // The record's name, in the table's copy of the names; or the name made
    // when it is not read from a text (a node given made, a text with spaces
    // at its ends).
    std::u16string_view name_;
    std::unique_ptr<const Syntax::QualifiedName> parsed_;
    int32_t hash_ = 0;      // the name's case-blind hash, as QualifiedName::GetHashCode
    uint32_t nextSame_ = 0;  // the next entry of the same name in list order, plus one
    EntryKind kind_;
    bool deprecated_ = false;
  };
  using EntryList = std::vector<Entry>;

  // location null: a DefaultLibraryNodeLocation; tables null: the library itself.
  LibraryNode(std::u16string name, std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
              std::shared_ptr<const Tables::ITables> tables = nullptr);
  // The empty library's own.
  struct EmptyTag {};
  LibraryNode(EmptyTag, std::u16string name, std::u16string language);
  ~LibraryNode() override;
  // The library of no content, "(empty)" in "en": made before any other
  // library, so it always has version 100.
  static const std::shared_ptr<LibraryNode>& Empty();
  static std::shared_ptr<LibraryNode> Create(std::u16string name, std::u16string language,
                                             std::shared_ptr<const ILibraryNodeLocation> location = nullptr,
                                             std::shared_ptr<const Tables::ITables> tables = nullptr) {
    return std::make_shared<LibraryNode>(std::move(name), std::move(language), std::move(location), std::move(tables));
  }

  std::u16string_view Name() const override { return name_; }
  NodeKind Kind() const override { return NodeKind::Unknown; }
  const std::u16string& Language() const { return language_; }
  void GenerateCode(std::vector<std::u16string>&, const BaseLibraryNode*, int32_t&) const override {}
  std::vector<Syntax::Name> Intern(std::vector<Syntax::Name> names) const override;
  using BaseLibraryNode::Intern;

  // Building (before the first look-up), in the order of the records: the
  // tables enumerate sorted by name, and a name's declarations come in list
  // order with deprecated ones last.
  void SetFunctions(EntryList entries);
  void SetTypes(EntryList entries);
  void SetConstants(EntryList entries);
  void SetFunctions(NodeList nodes) { SetFunctions(Entries(std::move(nodes))); }
  void SetTypes(NodeList nodes) { SetTypes(Entries(std::move(nodes))); }
  void SetConstants(NodeList nodes) { SetConstants(Entries(std::move(nodes))); }
  static EntryList Entries(NodeList nodes);
  void SetGlobalVars(NodeList nodes);
  // Made nodes after the types set.
  void AddTypes(NodeList nodes);
  // Aliases (alias, class) of classes the library does not declare, in order.
  void SetClassAliases(std::vector<std::pair<Syntax::QualifiedName, Syntax::QualifiedName>> aliases);
  // Gives the string table back, drops the namespace cache and freezes the address pool.
  void FreeStringTable();
  void Dispose();

  // The nodes in name order, each made now when it is not yet.
  std::vector<const BaseLibraryNode*> FunctionNodes() const;
  std::vector<const BaseLibraryNode*> TypeNodes() const;
  std::vector<const BaseLibraryNode*> ConstantNodes() const;
  // The entry's node, made now when it is not yet.
  const BaseLibraryNode* NodeOf(const Entry& entry) const;
  // The entry of the types of that name that the list gives last; null for none.
  const Entry* LastTypeNamed(const Syntax::QualifiedName& name) const;
  // A node of this library as a shared pointer that keeps the library alive.
  template <class T>
  std::shared_ptr<const T> Share(const T* node) const {
    return node ? std::shared_ptr<const T>(weak_from_this().lock(), node) : nullptr;
  }

  // ITables
  int32_t Version() const override { return version_; }
  std::shared_ptr<const Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableVar> GetGlobalVar(std::u16string_view name) const override;
  std::shared_ptr<const Project::IFileInfo> GetFile(std::u16string_view) const override { return nullptr; }

  // INodesCollection, IGlobalNodesCollection, IReference
  Sequence<std::shared_ptr<const IFunctionNode>> Functions() const override;
  Sequence<std::shared_ptr<const ITypeNode>> Types() const override;
  Sequence<std::shared_ptr<const IConstantNode>> Constants() const override;
  Sequence<std::shared_ptr<const IVariableNode>> GlobalVars() const override;
  std::vector<std::shared_ptr<const IVariableNode>> AutoGlobalVars() const override { return {}; }
  std::vector<std::shared_ptr<const IKeywordNode>> Keywords() const override { return {}; }
  std::vector<std::shared_ptr<const IKeywordNode>> PHPDocKeywords() const override { return {}; }
  std::shared_ptr<const IKeywordNode> GetSelfNode(const Syntax::Ast::TypeDecl*) const override { return nullptr; }
  std::shared_ptr<const IKeywordNode> GetParentNode(const Syntax::Ast::TypeDecl*) const override { return nullptr; }
  std::shared_ptr<const IKeywordNode> GetStaticNode(const Syntax::Ast::TypeDecl*) const override { return nullptr; }
  std::vector<std::shared_ptr<const IFunctionNode>> MagicFunctions() const override { return {}; }
  std::vector<std::shared_ptr<const IMethodNode>> MagicMethods() const override { return {}; }
  std::vector<std::shared_ptr<const Project::IReference>> References() const override { return {}; }

  // ITypeInheritanceGraph
  std::vector<std::shared_ptr<const Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const override;
  std::vector<std::shared_ptr<const Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const override;

  // ILibraryNodeLocation: the location object's answers.
  std::shared_ptr<const INodeSpan> GetNodeSpan(const INode* node) const override { return location_->GetNodeSpan(node); }
  bool TryGetHelpUri(const INode* node, std::u16string& address) const override {
    return location_->TryGetHelpUri(node, address);
  }

  // IStringTable: the shared instance while building, a new string afterwards.
  Text::SharedString GetOrAdd(std::u16string_view text) override;
  Text::SharedString GetOrAddShared(std::u16string_view text) const;

  // The address's id in the pool (0 once frozen), and back.
  int32_t PackUri(std::u16string_view address) const;
  std::optional<std::u16string> UnpackUri(int32_t id) const;

  const std::shared_ptr<const Tables::ITables>& TablesOverride() const { return tables_; }
  const std::shared_ptr<const ILibraryNodeLocation>& LocationObject() const { return location_; }
  // The tables aliases resolve through: the override, else this library.
  const Tables::ITables& AliasTables() const { return tables_ ? *tables_ : *this; }

 private:
  using VarIndex = std::unordered_map<std::u16string, std::vector<const BaseLibraryNode*>, Platform::OrdinalIgnoreCaseHash,
                                      Platform::OrdinalIgnoreCaseEqual>;
  // Plain pointers and names: a shared pointer to one of our own nodes kept
  // in the library would keep the library alive for ever.
  using SubTypeMap = std::unordered_map<Syntax::QualifiedName, std::vector<const Tables::ITableType*>, QualifiedNameHashIgnoreCase>;
  using NameMap = std::unordered_map<Syntax::QualifiedName, std::vector<Syntax::QualifiedName>, QualifiedNameHashIgnoreCase>;

  LibraryNode(std::u16string name, std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
              std::shared_ptr<const Tables::ITables> tables, bool isEmpty);
  static int32_t NextVersion(bool forEmpty);
  // The positions of the entries in name order.
  static std::vector<uint32_t> SortedOrder(const EntryList& entries, bool caseSensitive);
  // A name index built on first use: open addressing over the entries' name
  // hashes, each slot the first entry of one name (plus one), the others
  // chained through the entries. Readers take the published plain pointer
  // (no shared count that every reading thread would contend on).
  struct NameTable {
    std::vector<uint32_t> Slots;
    size_t Mask = 0;
  };
  // A table's entries with what is made of them on first use.
  struct Table {
    EntryList Entries;
    std::atomic<const NameTable*> Index{nullptr};
    std::atomic<const std::vector<uint32_t>*> Order{nullptr};
    std::mutex Building;  // guards making Index and Order
    std::unique_ptr<const NameTable> OwnedIndex;
    std::unique_ptr<const std::vector<uint32_t>> OwnedOrder;
    // Names copied and hashed and deprecations read, once, by the first to
    // build Index or Order (before any node is made and its record goes).
    bool Prepared = false;
    std::u16string Names;
    void Reset(EntryList entries);
    void Prepare();
  };
  // Up to one node without a list, the usual answer.
  struct Found {
    const BaseLibraryNode* One = nullptr;
    std::vector<const BaseLibraryNode*> Many;
    std::span<const BaseLibraryNode* const> Nodes() const {
      return Many.empty() ? std::span<const BaseLibraryNode* const>(&One, One ? 1 : 0) : std::span<const BaseLibraryNode* const>(Many);
    }
  };
  static void Prepare(Entry& entry, std::u16string& names);
  static bool NameEquals(const Entry& entry, const Syntax::QualifiedName& name);
  static bool SameName(const Entry& a, const Entry& b);
  const NameTable& IndexOf(Table& table) const;
  const std::vector<uint32_t>& OrderOf(Table& table, bool caseSensitive) const;
  // The first entry of the name's chain, or null.
  const Entry* FirstNamed(Table& table, const Syntax::QualifiedName& name) const;
  Found Find(Table& table, const Syntax::QualifiedName& name) const;
  // Every entry's node, in name order.
  template <class T>
  Sequence<std::shared_ptr<const T>> SequenceOf(Table& table, bool caseSensitive) const;
  template <class Visit>
  void ForEachSorted(Table& table, Visit visit) const;
  std::shared_ptr<const Tables::ITableType> ResolveAlias(const Syntax::QualifiedName& name) const;
  int32_t& AliasDepthOfThisThread() const;

  int32_t version_;
  std::shared_ptr<const Tables::ITables> tables_;
  std::shared_ptr<const ILibraryNodeLocation> location_;
  std::vector<std::pair<Syntax::QualifiedName, Syntax::QualifiedName>> classAliases_;
  mutable Table functions_, types_, constants_, globalVars_;
  mutable Platform::AtomicSharedPtr<const VarIndex> varIndex_;
  // Building state; the string table and the namespace cache are used from
  // the building thread only.
  std::unique_ptr<Utilities::StringTable> stringTable_;
  mutable std::unique_ptr<std::unordered_map<Syntax::QualifiedName, std::vector<Syntax::Name>, QualifiedNameHashIgnoreCase>>
      namespaceCache_;
  // Nodes made after building store their addresses too: a library with
  // records left to make keeps the pool open, behind the lock.
  mutable std::mutex addressMutex_;
  mutable std::unique_ptr<::Quillon::Text::Compression::PackedStringPool::CharSeparatedPoolBuilder> addressBuilder_;
  std::shared_ptr<const ::Quillon::Text::Compression::ICompressedStringPool> addressPool_;
  std::u16string name_;
  std::u16string language_;
  // Alias look-ups under way, per thread (a second hop on one thread is refused).
  mutable std::mutex aliasDepthMutex_;
  mutable std::unique_ptr<std::unordered_map<std::thread::id, int32_t>> aliasDepth_;
  mutable std::once_flag subTypesOnce_, traitUsersOnce_;
  mutable SubTypeMap subTypes_;
  mutable NameMap traitUsers_;
  std::atomic<int32_t> disposed_{0};
};

}  // namespace Quillon::PHP::Nodes::Library
