#include "text/Names.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {

char16_t UpperInvariant(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 u = u_toupper(static_cast<UChar32>(c));
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  if (n == 0) return true;
  // Names are mostly asked for as declared: texts equal as written are told
  // by one comparison of the bytes, which compares many characters a step.
  if (std::memcmp(a.data(), b.data(), n * sizeof(char16_t)) == 0) return true;
  // Else four characters at a time while they are equal as written; only
  // differing ones are folded.
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x == y) continue;
    for (size_t j = i; j < i + 4; ++j)
      if (a[j] != b[j] && UpperInvariant(a[j]) != UpperInvariant(b[j])) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i] && UpperInvariant(a[i]) != UpperInvariant(b[i])) return false;
  return true;
}

int32_t HashIgnoreCase(std::u16string_view text) {
  uint32_t h = 2166136261u;
  for (char16_t c : text) {
    h = (h ^ UpperInvariant(c)) * 16777619u;
  }
  return static_cast<int32_t>(h);
}

int32_t HashOrdinal(std::u16string_view text) {
  uint32_t h = 2166136261u;
  for (char16_t c : text) h = (h ^ c) * 16777619u;
  return static_cast<int32_t>(h);
}

namespace Detail {

constinit NameText EmptyNameText{{-1}, static_cast<int32_t>(2166136261u), static_cast<int32_t>(2166136261u), 0, {0}};

NameText* NameText::Make(std::u16string_view text, bool immortal) {
  return Make(text, immortal, Syntax::HashOrdinal(text));
}

NameText* NameText::Make(std::u16string_view text, bool immortal, int32_t hashOrdinal) {
  // A block of header and characters in one allocation; this is the one place
  // where name texts are allocated and freed.
  size_t bytes = offsetof(NameText, Chars) + (text.size() + 1) * sizeof(char16_t);
  if (bytes < sizeof(NameText)) bytes = sizeof(NameText);
  void* memory = ::operator new(bytes);
  auto* t = static_cast<NameText*>(memory);
  new (&t->Refs) std::atomic<int32_t>(immortal ? -1 : 1);
  t->HashIgnoreCase = Syntax::HashIgnoreCase(text);
  t->HashOrdinal = hashOrdinal;
  t->Length = static_cast<uint32_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) t->Chars[i] = text[i];
  t->Chars[text.size()] = 0;
  return t;
}

namespace {
// Out of line, so that the optimiser does not follow a release of the
// immortal empty text (whose count never reaches zero) into the delete and
// warn about freeing a static.
[[gnu::noinline]] void FreeText(NameText* text) noexcept {
  text->Refs.~atomic();
  ::operator delete(text);
}
}  // namespace

void NameText::ReleaseCounted() noexcept {
  if (Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeText(this);
}

NameArray* NameArray::Make(std::span<const Name> items) {
  if (items.empty()) return nullptr;
  size_t bytes = offsetof(NameArray, Items) + items.size() * sizeof(Name);
  void* memory = ::operator new(bytes);
  auto* a = static_cast<NameArray*>(memory);
  new (&a->Refs) std::atomic<int32_t>(1);
  a->Count = static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) new (&a->Items[i]) Name(items[i]);
  return a;
}

void NameArray::Release() noexcept {
  if (Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    for (uint32_t i = 0; i < Count; ++i) Items[i].~Name();
    Refs.~atomic();
    ::operator delete(this);
  }
}

}  // namespace Detail

namespace {

// Frequent texts whose names are shared by every file: keywords, type names,
// the reserved class names and the magic method names.
const std::unordered_map<std::u16string_view, Detail::NameText*>& InternTable() {
  static const auto* table = [] {
    static const char16_t* const words[] = {
        u"", u"self", u"static", u"parent", u"__autoload", u"clone", u"class@anonymous", u"AppStatic",
        u"AppStaticAttribute", u"Export", u"ExportAttribute", u"DllImport", u"DllImportAttribute", u"Out",
        u"OutAttribute", u"__construct", u"__destruct", u"__clone", u"__tostring", u"__sleep", u"__wakeup",
        u"__get", u"__set", u"__call", u"__invoke", u"__callStatic", u"__unset", u"__isset", u"__serialize",
        u"__unserialize", u"this", u"Lambda", u"null", u"true", u"false", u"array", u"object", u"mixed",
        u"never", u"int", u"integer", u"int64", u"string", u"boolean", u"bool", u"double", u"float",
        u"resource", u"callable", u"void", u"iterable", u"NULL", u"TRUE", u"FALSE", u"class", u"function",
        u"namespace", u"use", u"new", u"return", u"echo", u"print", u"isset", u"unset", u"empty", u"list",
        u"fn", u"match", u"enum", u"readonly", u"abstract", u"final", u"public", u"private", u"protected",
        u"const", u"global", u"var", u"interface", u"trait", u"extends", u"implements", u"instanceof",
        u"insteadof", u"yield", u"from", u"if", u"else", u"elseif", u"while", u"do", u"for", u"foreach", u"as",
        u"switch", u"case", u"default", u"break", u"continue", u"goto", u"try", u"catch", u"finally",
        u"throw", u"declare", u"strict_types", u"exit", u"die", u"eval", u"include", u"include_once",
        u"require", u"require_once", u"and", u"or", u"xor", u"Exception", u"Closure", u"Traversable",
        u"Iterator", u"IteratorAggregate", u"ArrayAccess", u"Countable", u"stdClass", u"define", u"count",
        u"get", u"set", u"value", u"key", u"id", u"name", u"type", u"data", u"args", u"i", u"a", u"b", u"c",
        u"x", u"y", u"v", u"k", u"e", u"_ENV", u"_SERVER", u"GLOBALS", u"_REQUEST", u"_GET", u"_POST",
        u"_COOKIE", u"HTTP_RAW_POST_DATA", u"_FILES", u"_SESSION",
    };
    auto* map = new std::unordered_map<std::u16string_view, Detail::NameText*>();  // immortal
    for (const char16_t* w : words) {
      std::u16string_view view(w);
      if (map->count(view)) continue;
      Detail::NameText* t = view.empty() ? &Detail::EmptyNameText : Detail::NameText::Make(view, /*immortal*/ true);
      map->emplace(t->View(), t);
    }
    return map;
  }();
  return *table;
}

// The shared texts again, open-addressed by their ordinal hash, for a lookup
// whose hash is at hand.
constexpr size_t InternSlotCount = 512;
const std::array<Detail::NameText*, InternSlotCount>& InternSlots() {
  static const auto* slots = [] {
    auto* s = new std::array<Detail::NameText*, InternSlotCount>();  // immortal, like the texts
    for (const auto& [view, text] : InternTable()) {
      size_t i = static_cast<uint32_t>(text->HashOrdinal) & (InternSlotCount - 1);
      while ((*s)[i]) i = (i + 1) & (InternSlotCount - 1);
      (*s)[i] = text;
    }
    return s;
  }();
  return *slots;
}

Detail::NameText* FindInterned(std::u16string_view text, int32_t hashOrdinal) {
  const auto& slots = InternSlots();
  for (size_t i = static_cast<uint32_t>(hashOrdinal) & (InternSlotCount - 1); slots[i];
       i = (i + 1) & (InternSlotCount - 1)) {
    if (slots[i]->HashOrdinal == hashOrdinal && slots[i]->View() == text) return slots[i];
  }
  return nullptr;
}

// The shared block of a frequent text, else a new block with one reference.
Detail::NameText* SharedOrNewText(std::u16string_view text) {
  const int32_t hash = HashOrdinal(text);
  Detail::NameText* t = text.size() <= 20 ? FindInterned(text, hash) : nullptr;
  return t ? t : Detail::NameText::Make(text, false, hash);
}

// The texts of the names made lately on this thread from a string, one per
// slot by ordinal hash: the same member, constant or doc-comment type name is
// made again and again while routines are analysed, and then shares the block
// made first instead of allocating one. Each slot holds one reference; a text
// of another hash or text takes the slot over. Long texts are not kept.
class RecentTexts {
 public:
  static constexpr size_t kSlots = 512;
  static constexpr size_t kLongest = 64;
  RecentTexts() = default;
  RecentTexts(const RecentTexts&) = delete;
  RecentTexts& operator=(const RecentTexts&) = delete;
  ~RecentTexts() {
    for (Detail::NameText* t : slots_)
      if (t) t->Release();
  }
  // A block of the text with one reference for the caller.
  Detail::NameText* Get(std::u16string_view text, int32_t hash) {
    Detail::NameText*& slot = slots_[static_cast<uint32_t>(hash) & (kSlots - 1)];
    if (Detail::NameText* t = slot; t && t->HashOrdinal == hash && t->View() == text) {
      t->AddRef();
      return t;
    }
    Detail::NameText* made = Detail::NameText::Make(text, false, hash);
    made->AddRef();  // the slot's
    if (slot) slot->Release();
    slot = made;
    return made;
  }

 private:
  std::array<Detail::NameText*, kSlots> slots_{};
};

// A name's text made from a string: shared, recent or new.
Detail::NameText* TextOf(std::u16string_view text) {
  const int32_t hash = HashOrdinal(text);
  if (text.size() <= 20)
    if (Detail::NameText* t = FindInterned(text, hash)) return t;
  if (text.empty() || text.size() > RecentTexts::kLongest) return Detail::NameText::Make(text, false, hash);
  thread_local RecentTexts recent;
  return recent.Get(text, hash);
}

Detail::NameText* Shared(std::u16string_view text) {
  auto& table = InternTable();
  auto it = table.find(text);
  if (it == table.end()) throw Platform::InvalidOperationException("name missing from the shared table");
  return it->second;
}

}  // namespace

// ---- Name ----


Name::Name() noexcept : text_(EmptyText()) {}

Name::Name(std::u16string_view value) : text_(TextOf(value)) {}

Name::Name(const char16_t* value) : Name(value ? std::u16string_view(value) : (throw Platform::ArgumentNullException("value"), std::u16string_view())) {}

Name& Name::operator=(const Name& other) noexcept {
  if (text_ != other.text_) {
    other.text_->AddRef();
    text_->Release();
    text_ = other.text_;
  }
  return *this;
}

Name& Name::operator=(Name&& other) noexcept {
  if (this != &other) {
    text_->Release();
    text_ = other.text_;
    other.text_ = EmptyText();
  }
  return *this;
}

std::optional<Name> Name::TryIntern(std::u16string_view text) {
  auto& table = InternTable();
  auto it = table.find(text);
  if (it == table.end()) return std::nullopt;
  return Name(it->second);
}

Name Name::Intern(std::u16string_view text) { return Name(text); }

#define QUILLON_SHARED_NAME(func, text) \
  const Name& func() {                  \
    static const Name n(Shared(text));  \
    return n;                           \
  }

QUILLON_SHARED_NAME(Name::EmptyName, u"")
QUILLON_SHARED_NAME(Name::SelfClassName, u"self")
QUILLON_SHARED_NAME(Name::StaticClassName, u"static")
QUILLON_SHARED_NAME(Name::ParentClassName, u"parent")
QUILLON_SHARED_NAME(Name::AutoloadName, u"__autoload")
QUILLON_SHARED_NAME(Name::CloneFunctionName, u"clone")
QUILLON_SHARED_NAME(Name::AnonymousClassName, u"class@anonymous")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Construct, u"__construct")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Destruct, u"__destruct")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Clone, u"__clone")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::ToStringName, u"__tostring")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Sleep, u"__sleep")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Wakeup, u"__wakeup")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Get, u"__get")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Set, u"__set")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Call, u"__call")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Invoke, u"__invoke")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::CallStatic, u"__callStatic")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Unset, u"__unset")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Isset, u"__isset")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Serialize, u"__serialize")
QUILLON_SHARED_NAME(Name::SpecialMethodNames::Unserialize, u"__unserialize")
#undef QUILLON_SHARED_NAME

const Name::SpecialMethodNames::Map& Name::SpecialMethodNames::ByName() {
  static const Map* map = [] {
    auto* m = new Map(16);  // immortal, like the names it holds
    for (const Name* n : {&Construct(), &Destruct(), &Clone(), &ToStringName(), &Sleep(), &Wakeup(), &Get(), &Set(),
                          &Call(), &Invoke(), &CallStatic(), &Unset(), &Isset(), &Serialize(), &Unserialize()}) {
      m->emplace(*n, *n);
    }
    return m;
  }();
  return *map;
}

bool Name::IsCloneName() const { return Equals(SpecialMethodNames::Clone()); }
bool Name::IsConstructName() const { return Equals(SpecialMethodNames::Construct()); }
bool Name::IsDestructName() const { return Equals(SpecialMethodNames::Destruct()); }
bool Name::IsCallName() const { return Equals(SpecialMethodNames::Call()); }
bool Name::IsCallStaticName() const { return Equals(SpecialMethodNames::CallStatic()); }
bool Name::IsToStringName() const { return Equals(SpecialMethodNames::ToStringName()); }
bool Name::IsParentClassName() const { return Equals(ParentClassName()); }
bool Name::IsSelfClassName() const { return Equals(SelfClassName()); }
bool Name::IsStaticClassName() const { return Equals(StaticClassName()); }
bool Name::IsReservedClassName() const { return IsParentClassName() || IsSelfClassName() || IsStaticClassName(); }
bool Name::IsGenerated() const { return Value().starts_with(AnonymousClassName().Value()); }

// ---- VariableName ----

VariableName::VariableName() noexcept : text_(Name::EmptyText()) {}

VariableName::VariableName(std::u16string_view value) : text_(TextOf(value)) {}

VariableName& VariableName::operator=(const VariableName& other) noexcept {
  if (text_ != other.text_) {
    other.text_->AddRef();
    text_->Release();
    text_ = other.text_;
  }
  return *this;
}

VariableName& VariableName::operator=(VariableName&& other) noexcept {
  if (this != &other) {
    text_->Release();
    text_ = other.text_;
    other.text_ = Name::EmptyText();
  }
  return *this;
}

const VariableName& VariableName::ThisVariableName() {
  static const VariableName n(Shared(u"this"));
  return n;
}

const std::unordered_set<std::u16string_view>& VariableName::SuperGlobalNames() {
  static const std::unordered_set<std::u16string_view> names = {
      u"_ENV", u"_SERVER", u"GLOBALS", u"_REQUEST", u"_GET", u"_POST", u"_COOKIE", u"HTTP_RAW_POST_DATA", u"_FILES",
      u"_SESSION"};
  return names;
}

bool VariableName::IsAutoGlobalVariableName(const VariableName& name) {
  std::u16string_view v = name.Value();
  if (v.empty()) return false;
  switch (v[0]) {
    case u'G':
      return v == u"GLOBALS";
    case u'H':
      return v == u"HTTP_RAW_POST_DATA";
    case u'_':
      return SuperGlobalNames().count(v) != 0;
    default:
      return false;
  }
}

// ---- QualifiedName ----

namespace {
// One array of the parts of both, or none for none.
Detail::NameArray* Joined(std::span<const Name> first, std::span<const Name> second) {
  if (first.empty()) return Detail::NameArray::Make(second);
  if (second.empty()) return Detail::NameArray::Make(first);
  const size_t count = first.size() + second.size();
  void* memory = ::operator new(offsetof(Detail::NameArray, Items) + count * sizeof(Name));
  auto* a = static_cast<Detail::NameArray*>(memory);
  new (&a->Refs) std::atomic<int32_t>(1);
  a->Count = static_cast<uint32_t>(count);
  size_t i = 0;
  for (const Name& n : first) new (&a->Items[i++]) Name(n);
  for (const Name& n : second) new (&a->Items[i++]) Name(n);
  return a;
}
}  // namespace

QualifiedName::QualifiedName(Syntax::Name name, std::span<const Syntax::Name> namespaces, bool fullyQualified)
    : bits_(reinterpret_cast<uintptr_t>(Detail::NameArray::Make(namespaces)) | (fullyQualified ? 1 : 0)),
      name_(std::move(name)) {}

QualifiedName::QualifiedName(std::span<const std::u16string_view> names, bool hasBaseName, bool fullyQualified)
    : bits_(fullyQualified ? 1 : 0) {
  size_t nsCount = hasBaseName && !names.empty() ? names.size() - 1 : names.size();
  std::vector<Syntax::Name> parts;
  parts.reserve(nsCount);
  for (size_t i = 0; i < nsCount; ++i) parts.emplace_back(names[i]);
  bits_ |= reinterpret_cast<uintptr_t>(Detail::NameArray::Make(parts));
  if (hasBaseName && !names.empty()) name_ = Syntax::Name(names.back());
}

QualifiedName::QualifiedName(Syntax::Name name, const QualifiedName& namespaceName)
    : bits_(namespaceName.bits_), name_(std::move(name)) {
  if (auto* a = Array()) a->AddRef();
}

QualifiedName::QualifiedName(const QualifiedName& name, const QualifiedName& namespaceName)
    : bits_(0), name_(name.name_) {
  auto inner = name.Namespaces();
  if (inner.empty()) {
    bits_ = namespaceName.bits_;
    if (auto* a = Array()) a->AddRef();
    return;
  }
  bits_ = reinterpret_cast<uintptr_t>(Joined(namespaceName.Namespaces(), inner)) | (namespaceName.IsFullyQualifiedName() ? 1 : 0);
}

QualifiedName& QualifiedName::operator=(const QualifiedName& other) noexcept {
  if (this != &other) {
    if (auto* a = other.Array()) a->AddRef();
    if (auto* a = Array()) a->Release();
    bits_ = other.bits_;
    name_ = other.name_;
  }
  return *this;
}

QualifiedName& QualifiedName::operator=(QualifiedName&& other) noexcept {
  if (this != &other) {
    if (auto* a = Array()) a->Release();
    bits_ = other.bits_;
    other.bits_ = 0;
    name_ = std::move(other.name_);
  }
  return *this;
}

QualifiedName QualifiedName::WithFullyQualified(bool value) const {
  QualifiedName copy(*this);
  copy.SetIsFullyQualifiedName(value);
  return copy;
}

bool QualifiedName::IsPrimitiveTypeName() const {
  if (!IsSimpleName()) return false;
  // Sorted by length first: a compare ignoring case needs equal lengths, most
  // names have none of these, and a length leaves at most four to compare.
  const std::u16string_view n = name_.Value();
  switch (n.size()) {
    case 3: return EqualsIgnoreCase(n, u"int");
    case 4: return EqualsIgnoreCase(n, u"bool") || EqualsIgnoreCase(n, u"void");
    case 5:
      return EqualsIgnoreCase(n, u"float") || EqualsIgnoreCase(n, u"array") || EqualsIgnoreCase(n, u"mixed") ||
             EqualsIgnoreCase(n, u"never");
    case 6: return EqualsIgnoreCase(n, u"string") || EqualsIgnoreCase(n, u"object");
    case 8: return EqualsIgnoreCase(n, u"callable") || EqualsIgnoreCase(n, u"iterable");
    default: return false;
  }
}

bool QualifiedName::IsAutoloadName() const { return IsSimpleName() && name_.Equals(Syntax::Name::AutoloadName()); }
bool QualifiedName::IsAppStaticAttributeName() const {
  return IsSimpleName() && (name_.Equals(u"AppStatic") || name_.Equals(u"AppStaticAttribute"));
}
bool QualifiedName::IsExportAttributeName() const {
  return IsSimpleName() && (name_.Equals(u"Export") || name_.Equals(u"ExportAttribute"));
}
bool QualifiedName::IsDllImportAttributeName() const {
  return IsSimpleName() && (name_.Equals(u"DllImport") || name_.Equals(u"DllImportAttribute"));
}
bool QualifiedName::IsOutAttributeName() const {
  return IsSimpleName() && (name_.Equals(u"Out") || name_.Equals(u"OutAttribute"));
}

std::u16string QualifiedName::NamespacePhpName() const {
  std::u16string result;
  bool first = true;
  for (const auto& part : Namespaces()) {
    if (!first) result += u'\\';
    result += part.Value();
    first = false;
  }
  return result;
}

std::u16string QualifiedName::ToString() const { return ToString(nullptr, false); }

std::u16string QualifiedName::ToString(const Syntax::Name* member, bool instance) const {
  std::u16string result;
  for (const auto& part : Namespaces()) {
    result += part.Value();
    result += u'\\';
  }
  result += name_.Value();
  if (member) {
    result += instance ? u"->" : u"::";
    result += member->Value();
  }
  return result;
}

bool QualifiedNameExtension::HasAlias(const QualifiedName& name, const NamingContext* context, Name& alias) {
  const auto* aliases = context ? context->Aliases() : nullptr;
  if (!aliases) return false;
  for (const auto& [key, target] : *aliases) {
    if (key.Kind != AliasKind::Type || !target.Equals(name)) continue;
    alias = key.Name;
    return true;
  }
  return false;
}

bool QualifiedName::NamespacesEqual(const QualifiedName& other) const noexcept {
  auto a = Namespaces();
  auto b = other.Namespaces();
  if (a.size() != b.size()) return false;
  if (a.data() == b.data()) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].Equals(b[i])) return false;
  }
  return true;
}

int32_t QualifiedName::HashWithNamespaces() const noexcept {
  uint32_t h = static_cast<uint32_t>(name_.GetHashCode());
  auto parts = Namespaces();
  for (size_t i = 0; i < parts.size(); ++i) {
    h ^= static_cast<uint32_t>(parts[i].GetHashCode()) << (i % 16);
  }
  return static_cast<int32_t>(h);
}

namespace {
bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || (c > 0xFF && u_isUWhiteSpace(c));
}
}  // namespace

QualifiedName QualifiedName::Parse(std::u16string_view text, bool fullyQualified) {
  if (!text.empty() && (IsWhiteSpace(text.front()) || IsWhiteSpace(text.back()))) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  }
  if (text.empty()) return QualifiedName();
  if (text.front() == u'\\') {
    text.remove_prefix(1);
    fullyQualified = true;
  }
  size_t last = text.rfind(u'\\');
  if (last == std::u16string_view::npos) {
    return QualifiedName(Detail::NameArray::Make({}), Syntax::Name::Intern(text), fullyQualified);
  }
  std::vector<Syntax::Name> parts;
  size_t start = 0;
  while (start <= last) {
    size_t sep = text.find(u'\\', start);
    if (sep > start) parts.push_back(Syntax::Name::Intern(text.substr(start, sep - start)));
    start = sep + 1;
  }
  return QualifiedName(Detail::NameArray::Make(parts), Syntax::Name::Intern(text.substr(last + 1)), fullyQualified);
}

#define QUILLON_SHARED_QNAME(func, text)                    \
  const QualifiedName& QualifiedName::func() {              \
    static const QualifiedName n{Syntax::Name(Shared(text))}; \
    return n;                                               \
  }
QUILLON_SHARED_QNAME(LambdaName, u"Lambda")
QUILLON_SHARED_QNAME(NullName, u"null")
QUILLON_SHARED_QNAME(TrueName, u"true")
QUILLON_SHARED_QNAME(FalseName, u"false")
QUILLON_SHARED_QNAME(ArrayName, u"array")
QUILLON_SHARED_QNAME(ObjectName, u"object")
QUILLON_SHARED_QNAME(MixedName, u"mixed")
QUILLON_SHARED_QNAME(NeverName, u"never")
QUILLON_SHARED_QNAME(IntName, u"int")
QUILLON_SHARED_QNAME(IntegerName, u"integer")
QUILLON_SHARED_QNAME(Int64Name, u"int64")
QUILLON_SHARED_QNAME(StringName, u"string")
QUILLON_SHARED_QNAME(BooleanName, u"boolean")
QUILLON_SHARED_QNAME(BoolName, u"bool")
QUILLON_SHARED_QNAME(DoubleName, u"double")
QUILLON_SHARED_QNAME(FloatName, u"float")
QUILLON_SHARED_QNAME(ResourceName, u"resource")
QUILLON_SHARED_QNAME(CallableName, u"callable")
QUILLON_SHARED_QNAME(VoidName, u"void")
QUILLON_SHARED_QNAME(IterableName, u"iterable")
#undef QUILLON_SHARED_QNAME

// ---- Aliases and naming contexts ----

bool AliasComparer::operator()(const Alias& a, const Alias& b) const noexcept {
  if (a.Kind != b.Kind) return false;
  if (a.Kind == AliasKind::Constant) return a.Name.Value() == b.Name.Value();
  return a.Name.Equals(b.Name);
}

size_t AliasComparer::operator()(const Alias& a) const noexcept {
  int32_t h = a.Kind == AliasKind::Constant ? HashOrdinal(a.Name.Value()) : a.Name.GetHashCode();
  return static_cast<uint32_t>(h);
}

NamingContext::AliasMap& NamingContext::EnsureAliases() {
  if (!aliases_) aliases_ = std::make_unique<AliasMap>(0, AliasComparer(), AliasComparer());
  return *aliases_;
}

bool TryTranslateAlias(const QualifiedName& name, AliasKind kind, const NamingContext::AliasMap* aliases,
                       const std::optional<QualifiedName>& currentNamespace, QualifiedName& translated) {
  if (name.IsFullyQualifiedName()) {
    translated = name;
    return false;
  }
  auto ns = name.Namespaces();
  if (aliases) {
    // The first part is looked up as it is: a copy shares its text.
    auto it = aliases->find(Alias(kind, ns.empty() ? name.Name() : ns[0]));
    if (it != aliases->end()) {
      const QualifiedName& target = it->second;
      if (!ns.empty()) {
        std::vector<Name> parts(target.Namespaces().begin(), target.Namespaces().end());
        parts.push_back(target.Name());
        parts.insert(parts.end(), ns.begin() + 1, ns.end());
        translated = QualifiedName(name.Name(), parts, true);
      } else {
        translated = target.WithFullyQualified(true);
      }
      return true;
    }
  }
  if (!currentNamespace) {
    translated = name.WithFullyQualified(true);
    return false;
  }
  // The namespaces of the current one, then the name's own.
  translated = QualifiedName(name, *currentNamespace);
  translated.SetIsFullyQualifiedName(true);
  return true;
}

// ---- NameTable ----

Detail::NameText* NameTable::Lookup(std::u16string_view text) {
  if (count_ * 2 >= slots_.size()) Grow();
  const int32_t hash = HashOrdinal(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<uint32_t>(hash) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.Text) {
      // A frequent text keeps its shared block (as Name would); the table then holds that.
      Detail::NameText* t = text.size() <= 20 ? FindInterned(text, hash) : nullptr;
      slot.Text = t ? t : Detail::NameText::Make(text, false, hash);
      slot.Hash = hash;
      ++count_;
      return slot.Text;
    }
    if (slot.Hash == hash && slot.Text->View() == text) return slot.Text;
  }
}

Detail::NameText* NameTable::MakeText(std::u16string_view text) { return SharedOrNewText(text); }

namespace {
// Doubles an open-addressed table (to at least `minimum` slots) and places
// its entries again: `home(slot, mask)` is an entry's first slot, `taken(slot)`
// whether a slot holds one.
template <class TSlot, class THome, class TTaken>
void GrowTable(std::vector<TSlot>& slots, size_t minimum, THome home, TTaken taken) {
  std::vector<TSlot> old(std::max<size_t>(minimum, slots.size() * 2));
  old.swap(slots);
  const size_t mask = slots.size() - 1;
  for (const TSlot& s : old) {
    if (!taken(s)) continue;
    size_t i = home(s, mask);
    while (taken(slots[i])) i = (i + 1) & mask;
    slots[i] = s;
  }
}
}  // namespace

void NameTable::Grow() {
  GrowTable(
      slots_, 64, [](const Slot& s, size_t mask) { return static_cast<uint32_t>(s.Hash) & mask; },
      [](const Slot& s) { return s.Text != nullptr; });
}

Detail::NameText* NameTable::LookupSource(const std::u16string& text, const std::shared_ptr<const void>& keeper) {
  if (!sources_.empty()) {
    const size_t mask = sources_.size() - 1;
    for (size_t i = SourceIndex(&text, mask);; i = (i + 1) & mask) {
      const SourceSlot& slot = sources_[i];
      if (slot.Source == &text) return slot.Text;
      if (!slot.Source) break;
    }
  }
  return AddShared(text, keeper);
}

Detail::NameText* NameTable::AddShared(const std::u16string& text, const std::shared_ptr<const void>& keeper) {
  Detail::NameText* t = Lookup(text);
  // Without a reference count to hold, nothing keeps the address from being reused.
  if (keeper.use_count() == 0) return t;
  const bool kept = !keepers_.empty() && !keepers_.back().owner_before(keeper) && !keeper.owner_before(keepers_.back());
  if (!kept) {
    bool found = false;
    for (const auto& k : keepers_) {
      if (!k.owner_before(keeper) && !keeper.owner_before(k)) {
        found = true;
        break;
      }
    }
    // Few strings come with an owner of their own; a file full of them is
    // looked up by text instead of holding each.
    if (!found) {
      if (keepers_.size() >= 64) return t;
      keepers_.push_back(keeper);
    }
  }
  if ((sourceCount_ + 1) * 2 > sources_.size()) GrowSources();
  const size_t mask = sources_.size() - 1;
  size_t i = SourceIndex(&text, mask);
  while (sources_[i].Source) i = (i + 1) & mask;
  sources_[i] = SourceSlot{&text, t};
  ++sourceCount_;
  return t;
}

void NameTable::GrowSources() {
  GrowTable(
      sources_, 256, [](const SourceSlot& s, size_t mask) { return SourceIndex(s.Source, mask); },
      [](const SourceSlot& s) { return s.Source != nullptr; });
}

void NameTable::Clear() {
  // The addresses go before the texts and owners they stand for.
  if (sourceCount_ != 0) {
    if (sources_.size() > 4096) std::vector<SourceSlot>().swap(sources_);
    else std::fill(sources_.begin(), sources_.end(), SourceSlot());
    sourceCount_ = 0;
  }
  keepers_.clear();
  thread_ = nullptr;
  for (Slot& s : slots_) {
    if (s.Text) s.Text->Release();
    s = Slot();
  }
  // A table grown for one huge file does not stay that large.
  if (slots_.size() > 4096) std::vector<Slot>().swap(slots_);
  count_ = 0;
}

Name NameTable::GetName(std::u16string_view text) {
  Detail::NameText* t = Lookup(text);
  t->AddRef();
  return Name(t);
}

VariableName NameTable::GetVariableName(std::u16string_view text) {
  Detail::NameText* t = Lookup(text);
  t->AddRef();
  return VariableName(t);
}

}  // namespace Quillon::PHP::Syntax
