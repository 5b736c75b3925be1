#pragma once
// PHP names: identifiers (case-insensitive), variable names (case-sensitive),
// namespace-qualified names, their span-carrying references, and the naming
// context (current namespace and `use` aliases) that resolves them.
//
// All name values are immutable and cheap to copy: a `Name` is one pointer to a
// shared, reference-counted text block that also caches both hashes, and a
// `QualifiedName` is two pointers (the namespace array carries the
// fully-qualified flag in its low bit). Comparisons test the cached hashes
// before any text.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/Span.h"
#include "text/StringTable.h"

namespace Quillon::PHP::Syntax {

// Simple one-to-one upper-casing of one UTF-16 unit (invariant: no Turkish
// dotted i, no expansions such as sharp s to SS; surrogates stay as they are).
char16_t UpperInvariant(char16_t c);
// Ordinal comparison after UpperInvariant on both sides.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
int32_t HashIgnoreCase(std::u16string_view text);
int32_t HashOrdinal(std::u16string_view text);

namespace Detail {
// The shared text of names. Immortal blocks (statics, interned keywords) have a
// negative count and are never freed.
struct NameText {
  std::atomic<int32_t> Refs;
  int32_t HashIgnoreCase;
  int32_t HashOrdinal;
  uint32_t Length;
  char16_t Chars[1];

  std::u16string_view View() const { return {Chars, Length}; }
  static NameText* Make(std::u16string_view text, bool immortal);
  // The same with the ordinal hash of the text already known.
  static NameText* Make(std::u16string_view text, bool immortal, int32_t hashOrdinal);
  void AddRef() noexcept {
    if (Refs.load(std::memory_order_relaxed) >= 0) Refs.fetch_add(1, std::memory_order_relaxed);
  }
  // Inline for the immortal blocks (moved-from names hold the empty one).
  void Release() noexcept {
    if (Refs.load(std::memory_order_relaxed) >= 0) ReleaseCounted();
  }
  void ReleaseCounted() noexcept;
};
// The text of the empty name: immortal and ready before any code runs, so that
// the names moved from (which take it) need no call and no check.
extern constinit NameText EmptyNameText;
}  // namespace Detail

// One identifier: class, function, method, namespace part or alias. Compares and
// hashes ignoring letter case.
class Name {
 public:
  // The empty name.
  Name() noexcept;
  explicit Name(std::u16string_view value);
  // A missing text (null) is refused with an argument-null error.
  explicit Name(const char16_t* value);
  Name(const Name& other) noexcept : text_(other.text_) { text_->AddRef(); }
  Name(Name&& other) noexcept : text_(other.text_) { other.text_ = EmptyText(); }
  Name& operator=(const Name& other) noexcept;
  Name& operator=(Name&& other) noexcept;
  ~Name() { text_->Release(); }

  std::u16string_view Value() const noexcept { return text_->View(); }
  int32_t GetHashCode() const noexcept { return text_->HashIgnoreCase; }
  std::u16string ToString() const { return std::u16string(Value()); }
  bool IsEmpty() const noexcept { return text_->Length == 0; }

  bool Equals(const Name& other) const noexcept {
    return text_ == other.text_ ||
           (text_->HashIgnoreCase == other.text_->HashIgnoreCase && EqualsIgnoreCase(Value(), other.Value()));
  }
  bool Equals(std::u16string_view other) const noexcept { return EqualsIgnoreCase(Value(), other); }
  bool operator==(const Name& other) const noexcept { return Equals(other); }
  bool operator==(std::u16string_view other) const noexcept { return Equals(other); }

  bool IsCloneName() const;
  bool IsConstructName() const;
  bool IsDestructName() const;
  bool IsCallName() const;
  bool IsCallStaticName() const;
  bool IsToStringName() const;
  bool IsParentClassName() const;
  bool IsSelfClassName() const;
  bool IsStaticClassName() const;
  bool IsReservedClassName() const;
  // Generated names of anonymous classes begin with "class@anonymous".
  bool IsGenerated() const;

  // The shared instance for a frequent text (keywords, type names, the statics
  // below), or none. Allocates nothing.
  static std::optional<Name> TryIntern(std::u16string_view text);
  // The shared instance when there is one, else a new name.
  static Name Intern(std::u16string_view text);

  static std::span<const Name> EmptyNames() noexcept { return {}; }
  static const Name& EmptyName();
  static const Name& SelfClassName();
  static const Name& StaticClassName();
  static const Name& ParentClassName();
  static const Name& AutoloadName();
  static const Name& CloneFunctionName();
  static const Name& AnonymousClassName();

  // The PHP magic method names, stored exactly as written here ("__tostring" in
  // lower case, "__callStatic" with a capital S); comparisons ignore case.
  struct SpecialMethodNames {
    static const Name& Construct();
    static const Name& Destruct();
    static const Name& Clone();
    static const Name& ToStringName();
    static const Name& Sleep();
    static const Name& Wakeup();
    static const Name& Get();
    static const Name& Set();
    static const Name& Call();
    static const Name& Invoke();
    static const Name& CallStatic();
    static const Name& Unset();
    static const Name& Isset();
    static const Name& Serialize();
    static const Name& Unserialize();
    struct Hash {
      size_t operator()(const Name& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
    };
    using Map = std::unordered_map<Name, Name, Hash>;
    // Each of the fifteen names mapped to itself.
    static const Map& ByName();
  };

 private:
  friend class VariableName;
  friend class QualifiedName;
  friend class NameTable;
  explicit Name(Detail::NameText* adopted) noexcept : text_(adopted) {}
  static Detail::NameText* EmptyText() noexcept { return &Detail::EmptyNameText; }
  Detail::NameText* text_;
};

// A variable name without its "$". Compares and hashes ordinally (case-sensitive).
class VariableName {
 public:
  VariableName() noexcept;
  explicit VariableName(std::u16string_view value);
  VariableName(const VariableName& other) noexcept : text_(other.text_) { text_->AddRef(); }
  VariableName(VariableName&& other) noexcept : text_(other.text_) { other.text_ = Name::EmptyText(); }
  VariableName& operator=(const VariableName& other) noexcept;
  VariableName& operator=(VariableName&& other) noexcept;
  ~VariableName() { text_->Release(); }

  std::u16string_view Value() const noexcept { return text_->View(); }
  int32_t GetHashCode() const noexcept { return text_->HashOrdinal; }
  std::u16string ToString() const { return std::u16string(Value()); }
  bool IsEmpty() const noexcept { return text_->Length == 0; }

  bool Equals(const VariableName& other) const noexcept {
    return text_ == other.text_ || (text_->HashOrdinal == other.text_->HashOrdinal && Value() == other.Value());
  }
  bool Equals(std::u16string_view other) const noexcept { return Value() == other; }
  bool operator==(const VariableName& other) const noexcept { return Equals(other); }
  bool operator==(std::u16string_view other) const noexcept { return Equals(other); }

  // The same text as an identifier (compared ignoring case), sharing this
  // name's block: both hashes are kept in it, so nothing is copied.
  Name AsName() const noexcept {
    text_->AddRef();
    return Name(text_);
  }

  static const VariableName& ThisVariableName();
  static const std::unordered_set<std::u16string_view>& SuperGlobalNames();
  static bool IsAutoGlobalVariableName(const VariableName& name);

 private:
  friend class NameTable;
  explicit VariableName(Detail::NameText* adopted) noexcept : text_(adopted) {}
  Detail::NameText* text_;
};

// An immutable array of namespace parts, shared between copies.
namespace Detail {
struct NameArray {
  std::atomic<int32_t> Refs;
  uint32_t Count;
  Name Items[1];

  static NameArray* Make(std::span<const Name> items);
  void AddRef() noexcept { Refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept;
};
}  // namespace Detail

class QualifiedName {
 public:
  // The empty simple name.
  QualifiedName() noexcept : bits_(0) {}
  explicit QualifiedName(Syntax::Name name) : bits_(0), name_(std::move(name)) {}
  QualifiedName(Syntax::Name name, std::span<const Syntax::Name> namespaces, bool fullyQualified = false);
  QualifiedName(Syntax::Name name, std::initializer_list<Syntax::Name> namespaces, bool fullyQualified = false)
      : QualifiedName(std::move(name), std::span<const Syntax::Name>(namespaces.begin(), namespaces.size()), fullyQualified) {}
  // The last string becomes the name when hasBaseName, else every string is a
  // namespace part and the name is empty.
  QualifiedName(std::span<const std::u16string_view> names, bool hasBaseName, bool fullyQualified);
  // Namespaces and flag of namespaceName (its own name part is ignored).
  QualifiedName(Syntax::Name name, const QualifiedName& namespaceName);
  // The namespaces of namespaceName followed by those of name; the flag of namespaceName.
  QualifiedName(const QualifiedName& name, const QualifiedName& namespaceName);

  QualifiedName(const QualifiedName& other) noexcept : bits_(other.bits_), name_(other.name_) {
    if (auto* a = Array()) a->AddRef();
  }
  QualifiedName(QualifiedName&& other) noexcept : bits_(other.bits_), name_(std::move(other.name_)) { other.bits_ = 0; }
  QualifiedName& operator=(const QualifiedName& other) noexcept;
  QualifiedName& operator=(QualifiedName&& other) noexcept;
  ~QualifiedName() {
    if (auto* a = Array()) a->Release();
  }

  std::span<const Syntax::Name> Namespaces() const noexcept {
    auto* a = Array();
    return a ? std::span<const Syntax::Name>(a->Items, a->Count) : std::span<const Syntax::Name>();
  }
  const Syntax::Name& Name() const noexcept { return name_; }
  bool IsFullyQualifiedName() const noexcept { return (bits_ & 1) != 0; }
  // Reserved to name resolution (this file and the parser).
  void SetIsFullyQualifiedName(bool value) noexcept { bits_ = (bits_ & ~uintptr_t(1)) | (value ? 1 : 0); }
  QualifiedName WithFullyQualified(bool value) const;

  bool IsSimpleName() const noexcept { return Array() == nullptr || Array()->Count == 0; }
  bool IsPrimitiveTypeName() const;
  bool IsParentClassName() const { return IsSimpleName() && name_.IsParentClassName(); }
  bool IsSelfClassName() const { return IsSimpleName() && name_.IsSelfClassName(); }
  bool IsStaticClassName() const { return IsSimpleName() && name_.IsStaticClassName(); }
  bool IsReservedClassName() const { return IsSimpleName() && name_.IsReservedClassName(); }
  bool IsAutoloadName() const;
  bool IsAppStaticAttributeName() const;
  bool IsExportAttributeName() const;
  bool IsDllImportAttributeName() const;
  bool IsOutAttributeName() const;
  std::u16string NamespacePhpName() const;

  // Namespace parts each followed by a backslash, then the name; never a leading backslash.
  std::u16string ToString() const;
  // The same followed by "->" (instance) or "::" and the member, when a member is given.
  std::u16string ToString(const Syntax::Name* member, bool instance) const;

  // Names that share their texts and their namespace array (copies of one
  // another, or names made from the same interned texts) are told without a
  // call; the fully-qualified flag takes no part.
  bool Equals(const QualifiedName& other) const noexcept {
    if (!name_.Equals(other.name_)) return false;
    return Array() == other.Array() || NamespacesEqual(other);
  }
  bool operator==(const QualifiedName& other) const noexcept { return Equals(other); }
  int32_t GetHashCode() const noexcept {
    return Array() ? HashWithNamespaces() : name_.GetHashCode();
  }

  static QualifiedName Parse(std::u16string_view text, bool fullyQualified);

  static const QualifiedName& LambdaName();
  static const QualifiedName& NullName();
  static const QualifiedName& TrueName();
  static const QualifiedName& FalseName();
  static const QualifiedName& ArrayName();
  static const QualifiedName& ObjectName();
  static const QualifiedName& MixedName();
  static const QualifiedName& NeverName();
  static const QualifiedName& IntName();
  static const QualifiedName& IntegerName();
  static const QualifiedName& Int64Name();
  static const QualifiedName& StringName();
  static const QualifiedName& BooleanName();
  static const QualifiedName& BoolName();
  static const QualifiedName& DoubleName();
  static const QualifiedName& FloatName();
  static const QualifiedName& ResourceName();
  static const QualifiedName& CallableName();
  static const QualifiedName& VoidName();
  static const QualifiedName& IterableName();

  struct Hash {
    size_t operator()(const QualifiedName& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
  };

 private:
  friend class BorrowedQualifiedName;
  friend class BorrowedQualifiedNameRef;
  struct BorrowTag {};
  // The texts of another name without references of its own: made only by
  // the borrowing holders below, which never destroy it.
  QualifiedName(BorrowTag, const QualifiedName& other) noexcept : bits_(other.bits_), name_(other.name_.text_) {}
  QualifiedName(BorrowTag, const Syntax::Name& name) noexcept : bits_(0), name_(name.text_) {}
  bool NamespacesEqual(const QualifiedName& other) const noexcept;
  int32_t HashWithNamespaces() const noexcept;
  Detail::NameArray* Array() const noexcept { return reinterpret_cast<Detail::NameArray*>(bits_ & ~uintptr_t(1)); }
  QualifiedName(Detail::NameArray* adopted, Syntax::Name name, bool fullyQualified) noexcept
      : bits_(reinterpret_cast<uintptr_t>(adopted) | (fullyQualified ? 1 : 0)), name_(std::move(name)) {}
  uintptr_t bits_;  // Detail::NameArray* (or null for none) | fully-qualified flag
  Syntax::Name name_;
};

// A qualified name read in place of another, for as long as that one lives:
// it takes no references of its own, so making and dropping it costs no
// counting. It is only read; a copy made of it is an ordinary name holding
// its own references. For the name of a call or a look-up key that a
// function takes by reference and does not keep.
class BorrowedQualifiedName {
 public:
  explicit BorrowedQualifiedName(const QualifiedName& name) noexcept : name_(QualifiedName::BorrowTag{}, name) {}
  // The simple name of that text.
  explicit BorrowedQualifiedName(const Name& name) noexcept : name_(QualifiedName::BorrowTag{}, name) {}
  BorrowedQualifiedName(const BorrowedQualifiedName&) = delete;
  BorrowedQualifiedName& operator=(const BorrowedQualifiedName&) = delete;
  // Holds no references, so gives none back.
  ~BorrowedQualifiedName() {}
  const QualifiedName& Get() const noexcept { return name_; }
  operator const QualifiedName&() const noexcept { return name_; }

 private:
  union {
    QualifiedName name_;
  };
};

struct NameHash {
  size_t operator()(const Name& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
  size_t operator()(const VariableName& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
  size_t operator()(const QualifiedName& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
};

// A name with the span it was written at.
struct NameRef {
  Text::Span Span = Text::Span::Invalid();
  Syntax::Name Name;

  NameRef() = default;
  NameRef(Text::Span span, Syntax::Name name) : Span(span), Name(std::move(name)) {}
  NameRef(Text::Span span, std::u16string_view text) : Span(span), Name(text) {}
  bool HasValue() const { return !Name.IsEmpty(); }
  static NameRef Invalid() { return NameRef(); }
  std::u16string ToString() const { return Name.ToString(); }
};

struct QualifiedNameRef {
  Text::Span Span = Text::Span::Invalid();
  Syntax::QualifiedName QualifiedName;

  QualifiedNameRef() = default;
  QualifiedNameRef(Text::Span span, Syntax::QualifiedName name) : Span(span), QualifiedName(std::move(name)) {}
  bool HasValue() const { return !QualifiedName.Name().IsEmpty() || !QualifiedName.Namespaces().empty(); }
  static QualifiedNameRef Invalid() { return QualifiedNameRef(); }
  std::u16string ToString() const { return QualifiedName.ToString(); }
};

// A QualifiedNameRef over a borrowed name (see BorrowedQualifiedName): valid
// while the name it was made from lives.
class BorrowedQualifiedNameRef {
 public:
  BorrowedQualifiedNameRef(Text::Span span, const QualifiedName& name) noexcept
      : ref_(span, QualifiedName(QualifiedName::BorrowTag{}, name)) {}
  BorrowedQualifiedNameRef(Text::Span span, const Name& name) noexcept
      : ref_(span, QualifiedName(QualifiedName::BorrowTag{}, name)) {}
  BorrowedQualifiedNameRef(const BorrowedQualifiedNameRef&) = delete;
  BorrowedQualifiedNameRef& operator=(const BorrowedQualifiedNameRef&) = delete;
  ~BorrowedQualifiedNameRef() {}
  const QualifiedNameRef& Get() const noexcept { return ref_; }
  operator const QualifiedNameRef&() const noexcept { return ref_; }

 private:
  union {
    QualifiedNameRef ref_;
  };
};

// A variable name with the offset of its "$"; the span covers "$" and the name.
class VariableNameRef {
 public:
  VariableNameRef() = default;
  VariableNameRef(Text::Span span, std::u16string_view text) : start_(span.Start), name_(text) {}
  VariableNameRef(Text::Span span, VariableName name) : start_(span.Start), name_(std::move(name)) {}
  const VariableName& Name() const { return name_; }
  int32_t Start() const { return start_; }
  Text::Span Span() const {
    if (name_.IsEmpty()) return Text::Span::Invalid();
    return Text::Span::Unchecked(start_, static_cast<int32_t>(name_.Value().size()) + 1);
  }
  // Only the texts take part, ordinally.
  bool operator==(const VariableNameRef& other) const { return name_ == other.name_; }
  bool operator==(const VariableName& other) const { return name_ == other; }
  bool operator==(std::u16string_view other) const { return name_ == other; }
  int32_t GetHashCode() const { return name_.GetHashCode(); }
  std::u16string ToString() const { return name_.ToString(); }

 private:
  int32_t start_ = 0;
  VariableName name_;
};

// A function or constant name as written and as resolved, with the global name
// to fall back to when the namespaced one does not exist.
struct TranslatedQualifiedName {
  QualifiedNameRef ResolvedName;
  QualifiedName WrittenName;
  std::optional<QualifiedName> FallbackName;

  TranslatedQualifiedName() = default;
  TranslatedQualifiedName(const QualifiedName& name, Text::Span span) : ResolvedName(span, name), WrittenName(name) {}
  TranslatedQualifiedName(QualifiedName&& name, Text::Span span) : ResolvedName(span, name), WrittenName(std::move(name)) {}
  TranslatedQualifiedName(QualifiedNameRef resolved, QualifiedName written, std::optional<QualifiedName> fallback)
      : ResolvedName(std::move(resolved)), WrittenName(std::move(written)), FallbackName(std::move(fallback)) {}
};

enum class AliasKind : int32_t { Type = 0, Function = 1, Constant = 2 };

struct Alias {
  AliasKind Kind = AliasKind::Type;
  Syntax::Name Name;
  Alias() = default;
  Alias(AliasKind kind, Syntax::Name name) : Kind(kind), Name(std::move(name)) {}
};

// Aliases of constants compare case-sensitively, the others as names.
struct AliasComparer {
  bool operator()(const Alias& a, const Alias& b) const noexcept;
  size_t operator()(const Alias& a) const noexcept;
};

class NamingContext {
 public:
  using AliasMap = std::unordered_map<Alias, QualifiedName, AliasComparer, AliasComparer>;

  NamingContext() = default;
  explicit NamingContext(std::optional<QualifiedName> currentNamespace) : CurrentNamespace(std::move(currentNamespace)) {}

  // The enclosing namespace as a namespace path; absent in the global namespace.
  std::optional<QualifiedName> CurrentNamespace;
  // The `use` aliases, created by EnsureAliases on the first alias.
  const AliasMap* Aliases() const { return aliases_.get(); }
  AliasMap& EnsureAliases();

  static const AliasComparer& AliasComparerInstance() {
    static const AliasComparer comparer;
    return comparer;
  }

 private:
  std::unique_ptr<AliasMap> aliases_;
};

struct QualifiedNameExtension {
  // Whether a class alias of the context stands for the name (compared ignoring
  // case and a leading backslash); the first such alias goes to `alias`.
  static bool HasAlias(const QualifiedName& name, const NamingContext* context, Name& alias);
};

// Applies the aliases and the current namespace to a name written in the source.
// Returns whether a translation took place; the output is always fully qualified.
bool TryTranslateAlias(const QualifiedName& name, AliasKind kind, const NamingContext::AliasMap* aliases,
                       const std::optional<QualifiedName>& currentNamespace, QualifiedName& translated);

// De-duplicates the texts of the names made while one file is parsed, so that a
// name used a thousand times in a file is stored once. Not thread-safe: one per
// parse, used on the thread of the parse (Clear lets it move to another).
// The strings of the lexer's table for the thread keep their blocks beside
// them, so each of their texts gets one block for all the files the thread
// parses. Other texts go through an open-addressing table (each text holding
// one reference), probed by the ordinal hash the text block keeps anyway.
class NameTable {
 public:
  NameTable() = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  ~NameTable() { Clear(); }

  Name GetName(std::u16string_view text);
  VariableName GetVariableName(std::u16string_view text);
  // The same for a shared, immutable string that `keeper` keeps alive (the
  // lexer hands out one string object per distinct text). A string of the
  // thread's string table takes the block kept beside it; another is found
  // again by its address, without hashing or comparing its text, and the
  // table holds on to `keeper` until Clear, so that the address cannot come to
  // denote another text meanwhile. A keeper that owns nothing (no reference
  // count) is not remembered and the text is looked up as above.
  Name GetName(const std::u16string& text, const std::shared_ptr<const void>& keeper) {
    Detail::NameText* t = LookupShared(text, keeper);
    t->AddRef();
    return Name(t);
  }
  VariableName GetVariableName(const std::u16string& text, const std::shared_ptr<const void>& keeper) {
    Detail::NameText* t = LookupShared(text, keeper);
    t->AddRef();
    return VariableName(t);
  }
  // The same for a string that the thread's string table of the calling
  // thread handed out (Find) from a store the caller keeps alive: the block
  // kept beside the string.
  Name GetTableName(const std::u16string& text) {
    Detail::NameText* t = LookupTable(text);
    t->AddRef();
    return Name(t);
  }
  VariableName GetTableVariableName(const std::u16string& text) {
    Detail::NameText* t = LookupTable(text);
    t->AddRef();
    return VariableName(t);
  }
  size_t Count() const { return count_; }
  // Forgets the texts; the names handed out keep theirs.
  void Clear();

 private:
  // A string object seen before and the text block of its text.
  struct SourceSlot {
    const std::u16string* Source = nullptr;  // null for a free slot
    Detail::NameText* Text = nullptr;
  };
  static size_t SourceIndex(const std::u16string* source, size_t mask) noexcept {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(source) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask;
  }
  Detail::NameText* LookupShared(const std::u16string& text, const std::shared_ptr<const void>& keeper) {
    if (!thread_) [[unlikely]] thread_ = &Utilities::ThreadStringTable::OfThisThread();
    if (Detail::NameText** kept = thread_->NameSlot(&text, keeper)) [[likely]] {
      if (Detail::NameText* t = *kept) [[likely]] return t;
      return *kept = MakeText(text);
    }
    return LookupSource(text, keeper);
  }
  static Detail::NameText* LookupTable(const std::u16string& text) {
    Detail::NameText** kept = Utilities::ThreadStringTable::NameSlotOf(&text);
    if (Detail::NameText* t = *kept) [[likely]] return t;
    return *kept = MakeText(text);
  }
  // A string not of the thread's table: by its address, else by its text.
  Detail::NameText* LookupSource(const std::u16string& text, const std::shared_ptr<const void>& keeper);
  Detail::NameText* AddShared(const std::u16string& text, const std::shared_ptr<const void>& keeper);
  // A new block for a text (or the shared one of a frequent text) with one
  // reference for the caller.
  static Detail::NameText* MakeText(std::u16string_view text);
  void GrowSources();
  // The string table of the thread the table is used on; found on first use.
  Utilities::ThreadStringTable* thread_ = nullptr;
  std::vector<SourceSlot> sources_;  // a power of two long, at most half full
  size_t sourceCount_ = 0;
  // The owners of the strings in sources_, each once (mostly one store of strings).
  std::vector<std::shared_ptr<const void>> keepers_;

  // The hash beside the text, so a probe reads no text block but the one it finds.
  struct Slot {
    Detail::NameText* Text = nullptr;  // null for a free slot
    int32_t Hash = 0;
  };
  Detail::NameText* Lookup(std::u16string_view text);
  void Grow();
  std::vector<Slot> slots_;  // a power of two long
  size_t count_ = 0;
};

}  // namespace Quillon::PHP::Syntax

template <>
struct std::hash<Quillon::PHP::Syntax::Name> {
  size_t operator()(const Quillon::PHP::Syntax::Name& n) const noexcept { return static_cast<uint32_t>(n.GetHashCode()); }
};
template <>
struct std::hash<Quillon::PHP::Syntax::VariableName> {
  size_t operator()(const Quillon::PHP::Syntax::VariableName& n) const noexcept {
    return static_cast<uint32_t>(n.GetHashCode());
  }
};
template <>
struct std::hash<Quillon::PHP::Syntax::QualifiedName> {
  size_t operator()(const Quillon::PHP::Syntax::QualifiedName& n) const noexcept {
    return static_cast<uint32_t>(n.GetHashCode());
  }
};
