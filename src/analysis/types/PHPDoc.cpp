#include "analysis/types/PHPDoc.h"

#include <algorithm>
#include <array>

#include "analysis/types/NameUtils.h"
#include "analysis/types/StringDictionary.h"
#include "analysis/types/TypeRefContext.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/NoDestructor.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

using Args = std::span<const TypeRefMask>;
constexpr TypeRefMask kMixed = TypeRefMask::AnyType();

TypeRefMask Int(TypeRefContext& c, Args) { return c.GetIntTypeMask(); }
TypeRefMask Number(TypeRefContext& c, Args) { return c.GetNumberTypeMask(); }
TypeRefMask String(TypeRefContext& c, Args) { return c.GetStringTypeMask(); }
TypeRefMask Bool(TypeRefContext& c, Args) { return c.GetBooleanTypeMask(); }
TypeRefMask Double(TypeRefContext& c, Args) { return c.GetDoubleTypeMask(); }
TypeRefMask Array(TypeRefContext& c, Args a) { return c.GetArrayTypeMask(a); }
TypeRefMask Resource(TypeRefContext& c, Args) { return c.GetResourceTypeMask(); }
TypeRefMask Null(TypeRefContext& c, Args) { return c.GetNullTypeMask(); }
TypeRefMask Void(TypeRefContext&, Args) { return 0; }
TypeRefMask Callable(TypeRefContext& c, Args) { return c.GetCallableTypeMask(); }
TypeRefMask Iterable(TypeRefContext& c, Args a) {
  TypeRefMask traversable =
      c.AddToContextMask(c.CreateClassTypeRef(NameUtils::SpecialNames::Traversable(), a)).WithIncludesSubclasses(true);
  return traversable | c.GetArrayTypeMask(a);
}
TypeRefMask Object(TypeRefContext& c, Args) { return c.GetObjectTypeMask(); }
TypeRefMask Mixed(TypeRefContext&, Args) { return kMixed; }
TypeRefMask ArrayKey(TypeRefContext& c, Args) { return c.GetIntTypeMask() | c.GetStringTypeMask(); }
TypeRefMask EmptyString(TypeRefContext& c, Args) { return c.AddToContextMask(EmptyStringTypeRef::Instance()); }
template <class Kind>
TypeRefMask StringKind(TypeRefContext& c, Args a) {
  return c.AddToContextMask(std::make_shared<const Kind>(a.size() == 1 ? a[0] : kMixed));
}
TypeRefMask NumericString(TypeRefContext& c, Args) { return c.AddToContextMask(NumericStringTypeRef::Instance()); }
TypeRefMask Scalar(TypeRefContext& c, Args) {
  return c.GetBooleanTypeMask() | c.GetIntTypeMask() | c.GetDoubleTypeMask() | c.GetStringTypeMask();
}

struct Keyword {
  std::u16string_view Key;
  bool AnyCase;
  PHPDoc::TypeMaskGetter Getter;
};

// In the order the keywords are entered; the enumeration of KnownTypes follows it.
constexpr Keyword kKeywords[] = {
    {u"int", true, Int},
    {u"uint", false, Int},
    {u"integer", false, Int},
    {u"long", false, Int},
    {u"number", false, Number},
    {u"numeric", false, Number},
    {u"string", true, String},
    {u"bool", true, Bool},
    {u"boolean", false, Bool},
    {u"true", true, Bool},
    {u"false", true, Bool},
    {u"float", true, Double},
    {u"double", false, Double},
    {u"array", true, Array},
    {u"list", false, Array},
    {u"resource", false, Resource},
    {u"null", true, Null},
    {u"void", true, Void},
    {u"never", true, Void},
    {u"none", false, Void},
    {u"callable", true, Callable},
    {u"callback", false, Callable},
    {u"iterable", false, Iterable},
    {u"object", true, Object},
    {PHPDoc::MixedTypeName, true, Mixed},
    {u"dynamic", false, Mixed},
    {u"positive-int", false, Int},
    {u"int<0, max>", false, Int},
    {u"int-mask", false, Int},
    {u"int-mask-of", false, Int},
    {u"negative-int", false, Int},
    {u"non-negative-int", false, Int},
    {u"array-key", false, ArrayKey},
    {u"non-empty-array", false, Array},
    {u"non-empty-list", false, Array},
    {u"key-of", false, ArrayKey},
    {u"value-of", false, Mixed},
    {u"non-empty-string", false, String},
    {u"empty-string", false, EmptyString},
    {u"non-empty-lowercase-string", false, String},
    {u"non-empty-mixed", false, Mixed},
    {u"lowercase-string", false, String},
    {u"non-falsy-string", false, String},
    {u"truthy-string", false, String},
    {u"never-return", false, Void},
    {u"callable-string", false, StringKind<CallableStringTypeRef>},
    {u"class-string", false, StringKind<ClassStringTypeRef>},
    {u"interface-string", false, StringKind<InterfaceStringTypeRef>},
    {u"trait-string", false, StringKind<TraitStringTypeRef>},
    {u"enum-string", false, StringKind<EnumStringTypeRef>},
    {u"numeric-string", false, NumericString},
    {u"literal-string", false, String},
    {u"scalar", false, Scalar},
    {u"literal-int", false, Int},
    {u"pure-callable", false, Callable},
    {u"pure-Closure", false, Callable},
    {u"PHP_EOL", false, String},
};
static_assert(std::size(kKeywords) == 57);

constexpr size_t LongestKey() {
  size_t longest = 0;
  for (const Keyword& k : kKeywords) longest = std::max(longest, k.Key.size());
  return longest;
}

// The keyword table: each key with its own case rule.
struct KeywordTable {
  static constexpr size_t kLongestKey = LongestKey();

  Collections::StringDictionary<PHPDoc::TypeMaskGetter> KnownTypeMasks;

  // The ASCII letters (folded to lower case) and signs that begin a key: most names
  // asked for are class names, and most of those are turned away by their first letter
  // without hashing. A name that begins with another character goes to the table.
  uint64_t FirstChars[2] = {0, 0};

  // The keys by length and folded first and last letter, each list in the
  // order the keys are entered. Every key is ASCII, and an ASCII name matches
  // a key ignoring case exactly when the two agree letter by letter once
  // folded; a name with another character may still match ignoring case (the
  // dotless i is an upper-case I) and is asked of the dictionary.
  //
  // A name whose first and last units are ASCII can match only the keys of
  // its own slot, under either rule: a unit of another kind that equals a
  // key's letter ignoring case is one unit too, so the lengths agree, and
  // the first and last letters agree folded. With four times as many slots
  // as keys most such names meet an empty slot and are turned away there.
  static constexpr size_t kAsciiSlots = 256;
  std::array<std::vector<uint8_t>, kAsciiSlots> AsciiSlots;

  static char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
  static size_t AsciiSlot(std::u16string_view name) {
    return (name.size() * 31 + Fold(name.front()) * 7 + Fold(name.back())) & (kAsciiSlots - 1);
  }
  static bool IsAscii(std::u16string_view name) {
    char16_t all = 0;
    for (char16_t c : name) all |= c;
    return all < 128;
  }
  static bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
  }

  KeywordTable() {
    for (size_t i = 0; i < std::size(kKeywords); ++i) {
      const Keyword& k = kKeywords[i];
      KnownTypeMasks.Add(k.Key, k.AnyCase ? Platform::StringComparison::OrdinalIgnoreCase : Platform::StringComparison::Ordinal,
                         k.Getter);
      const char16_t first = Fold(k.Key.front());
      FirstChars[first >> 6] |= uint64_t(1) << (first & 63);
      AsciiSlots[AsciiSlot(k.Key)].push_back(static_cast<uint8_t>(i));
    }
  }

  PHPDoc::TypeMaskGetter Find(std::u16string_view name) const {
    // No key is longer than the longest (the dictionary's own first test).
    if (name.empty() || name.size() > kLongestKey) return nullptr;
    const char16_t first = Fold(name.front());
    if (first < 128 && (FirstChars[first >> 6] & (uint64_t(1) << (first & 63))) == 0) return nullptr;
    const std::vector<uint8_t>& slot = AsciiSlots[AsciiSlot(name)];
    if (slot.empty() && name.front() < 128 && name.back() < 128) return nullptr;
    if (IsAscii(name)) {
      for (uint8_t index : slot) {
        const Keyword& k = kKeywords[index];
        // Most names are written as the key is: that test comes first.
        if (k.Key == name || (k.AnyCase && EqualsFolded(k.Key, name))) return k.Getter;
      }
      return nullptr;
    }
    PHPDoc::TypeMaskGetter getter = nullptr;
    return KnownTypeMasks.TryGetValue(name, getter) ? getter : nullptr;
  }

  // Destroyed at exit like any static: its buckets live in the concurrent map's own
  // memory, where only a table that lets go of them shows them as not leaked.
  static const KeywordTable& Instance() {
    static const KeywordTable table;
    return table;
  }
};

// The keyword table's fast look-up relies on it.
constexpr bool AllKeysAscii() {
  for (const Keyword& k : kKeywords)
    for (char16_t c : k.Key)
      if (c >= 128) return false;
  return true;
}
static_assert(AllKeysAscii());

bool CanBeKeyword(std::u16string_view name) { return name.size() > 2 && name.find(u'\\') == std::u16string_view::npos; }

}  // namespace

bool PHPDoc::IsStringType(std::u16string_view name) {
  const size_t dash = name.rfind(u'-');
  return (dash == std::u16string_view::npos ? name : name.substr(dash + 1)) == u"string";
}

bool PHPDoc::IsKnownType(std::u16string_view name) {
  if (!CanBeKeyword(name)) return false;
  return KeywordTable::Instance().Find(name) != nullptr || IsStringType(name);
}

PHPDoc::KnownTypeMask PHPDoc::FindKnownTypeMask(std::u16string_view name) {
  KnownTypeMask known;
  if (!CanBeKeyword(name)) return known;
  known.Getter = KeywordTable::Instance().Find(name);
  known.IsString = known.Getter == nullptr && IsStringType(name);
  return known;
}

TypeRefMask PHPDoc::KnownTypeMask::Apply(TypeRefContext& context, std::span<const TypeRefMask> typeArguments) const {
  if (Getter) return Getter(context, typeArguments).WithIsHint(true);
  return IsString ? context.GetStringTypeMask() : TypeRefMask(0);
}

bool PHPDoc::TryGetKnownTypeMask(TypeRefContext& context, std::u16string_view name, std::span<const TypeRefMask> typeArguments,
                                 TypeRefMask& mask) {
  const KnownTypeMask known = FindKnownTypeMask(name);
  mask = known.Apply(context, typeArguments);
  return known.Found();
}

std::vector<std::u16string_view> PHPDoc::KnownTypes() {
  std::vector<std::u16string_view> keys;
  for (const Keyword& k : kKeywords) {
    if (k.Key == u"callback" || k.Key == u"uint" || k.Key == u"long") continue;
    if (k.Key.front() >= u'A' && k.Key.front() <= u'Z') continue;
    keys.push_back(k.Key);
  }
  return keys;
}

namespace {

std::u16string_view VariableOf(const DocComments::TypeVarDescTag* tag) {
  const auto& v = tag->VariableText();
  return v ? std::u16string_view(*v) : std::u16string_view();
}

}  // namespace

DocComments::ParamTag* PHPDoc::GetParamTag(Syntax::Ast::IDocBlock* block, int32_t index, std::u16string_view variableName) {
  if (!block) return nullptr;
  DocComments::ParamTag* result = nullptr;
  int32_t position = 0;
  for (auto* e = block->FirstEntry(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::ParamTag>(e);
    if (!tag) continue;
    const std::u16string_view variable = VariableOf(tag);
    if (!variable.empty() && !variableName.empty()) {
      if (variable == variableName) {
        result = tag;
        // A prefixed variant (a tool's own param tag) is final; a plain one may still be overridden.
        if (tag->NameView().size() != 5) return result;
      }
    } else if (position == index && !result) {
      result = tag;
    }
    ++position;
  }
  return result;
}

DocComments::VarTag* PHPDoc::GetVarTag(Syntax::Ast::IDocBlock* block, std::u16string_view variableName) {
  if (!block || variableName.empty()) return nullptr;
  for (auto* e = block->FirstEntry(); e; e = e->Next())
    if (auto* tag = FastCast<DocComments::VarTag>(e); tag && VariableOf(tag) == variableName) return tag;
  return nullptr;
}

DocComments::GlobalTag* PHPDoc::GetGlobalTag(Syntax::Ast::IDocBlock* block, std::u16string_view variableName) {
  if (!block) return nullptr;
  DocComments::GlobalTag* pending = nullptr;
  for (auto* e = block->FirstEntry(); e; e = e->Next()) {
    if (auto* tag = FastCast<DocComments::GlobalTag>(e)) {
      const std::u16string_view variable = VariableOf(tag);
      if (variable.empty())
        pending = tag;
      else if (variable == variableName)
        return tag;
    } else if (auto* name = FastCast<DocComments::NameTag>(e); name && pending) {
      Syntax::VariableNameRef ref;
      if (name->HasVariableName(ref) && ref.Name().Value() == variableName) return pending;
    }
  }
  return nullptr;
}

PHP::Nodes::TypeRef::QualifiedNameSpec PHPDoc::GetTraitUseSpec(Syntax::Ast::IDocBlock* block, const Syntax::QualifiedName& traitName) {
  if (block) {
    const auto naming = NameUtils::GetNamingContext(block->ContainingElement());
    for (auto* e = block->FirstEntry(); e; e = e->Next()) {
      auto* tag = FastCast<DocComments::UseTag>(e);
      if (!tag || !tag->TypeName() || tag->TypeName()->empty()) continue;
      for (const std::u16string& member : DocComments::TypeNameParser::Split(*tag->TypeName())) {
        auto spec = NameUtils::MakeQualifiedNameSpec(&member, naming.get());
        if (spec.Name.Equals(traitName)) return spec;
      }
    }
  }
  return PHP::Nodes::TypeRef::QualifiedNameSpec(traitName);
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
