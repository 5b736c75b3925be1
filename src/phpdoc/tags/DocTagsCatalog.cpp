/*
 * Maps doc-comment tag names to tag objects, editor snippets and links, ignoring ASCII case. A
 * static table groups the names by tag class; the constructor flattens it into descriptors_,
 * indexes those by name in tags_, and then copies the indexed names, folded, into an
 * open-addressing table. Find probes that table, and creation, snippet and link lookups all go
 * through it, while TagNames walks tags_ and GetFactories reads the static table directly. The
 * keys of tags_ view into descriptors_ and the slots view into folded_, so neither vector may
 * reallocate once views into it exist.
 */
#include "phpdoc/tags/DocTagsCatalog.h"

#include <atomic>
#include <cstring>

#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::DocComments {

namespace {

using Factory = std::function<std::unique_ptr<CommonTag>()>;

// The pointers refer to string literals, which last as long as the process; the constructor copies
// them into the descriptor's own strings.
struct Registration {
  const char16_t* Name;
  const char16_t* Snippet;  // null: none
  const char16_t* Uri;      // null: none
};

// One tag class with all the names that create it. Names may be empty, as for CommonTag and
// UnknownTag: such a class shows up in GetFactories but gets no descriptor, so no name leads to
// it.
struct ClassRegistrations {
  std::type_index Type;
  Factory Create;
  std::vector<Registration> Names;
};

// Pairs T's type index with a factory for T. T must be default constructible and derive from
// CommonTag, because the factory takes no arguments and returns the object through a base pointer.
template <class T>
ClassRegistrations Class(std::vector<Registration> names) {
  return ClassRegistrations{std::type_index(typeid(T)), [] { return std::unique_ptr<CommonTag>(std::make_unique<T>()); },
                            std::move(names)};
}

// Shared by "template" and "phpstan-template".
constexpr const char16_t* kTemplateUri = u"https://phpstan.org/blog/generics-in-php-using-phpdocs";

// The tag classes and their names, in registration order.
const std::vector<ClassRegistrations>& Table() {
  // Built on the first call and then reused, so the reference can be kept. The order of entries
  // matters twice: GetFactories returns the classes in it, and if a name is listed twice, the
  // later entry wins in the constructor.
  static const Platform::NoDestructor<std::vector<ClassRegistrations>> table(std::vector<ClassRegistrations>{
      Class<AbstractTag>({{u"abstract", nullptr, nullptr}}),
      Class<AccessTag>({{u"access", nullptr, nullptr},
                        {u"private", nullptr, nullptr},
                        {u"protected", nullptr, nullptr},
                        {u"public", nullptr, nullptr}}),
      Class<AnnotationTag>({{u"annotation", nullptr, u"https://www.doctrine-project.org/projects/doctrine-annotations/en/stable/custom.html"}}),
      Class<ApiTag>({{u"api", nullptr, nullptr}}),
      Class<AssertTag>({{u"phpstan-assert", nullptr, nullptr},
                        {u"phpstan-assert-if-true", nullptr, nullptr},
                        {u"phpstan-assert-if-false", nullptr, nullptr},
                        {u"psalm-assert", nullptr, nullptr},
                        {u"psalm-assert-if-true", nullptr, nullptr},
                        {u"psalm-assert-if-false", nullptr, nullptr}}),
      Class<AuthorTag>({{u"author", u"@author ${1:name} <${2:email}>", nullptr}}),
      Class<CategoryTag>({{u"category", u"@category ${1:description}", nullptr}}),
      Class<CommonTag>({}),
      Class<CopyrightTag>({{u"copyright", nullptr, nullptr}}),
      Class<DataProviderTag>({{u"dataProvider", u"@dataProvider ${1:provider}", nullptr}}),
      Class<DeprecatedTag>({{u"deprecated", u"@deprecated ${1:message}", nullptr}, {u"deprec", u"@deprec ${1:version}", nullptr}}),
      Class<ExampleTag>({{u"example", u"@example ${1:location} ${2:description}", nullptr}}),
      Class<ExceptionTag>({{u"exception", nullptr, nullptr}, {u"throws", u"@throws ${1:Exception}", nullptr}}),
      Class<ExtendsTag>({{u"extends", u"@extends ${1:parent<T>}", nullptr},
                         {u"template-extends", nullptr, nullptr},
                         {u"psalm-extends", nullptr, nullptr},
                         {u"phpstan-extends", nullptr, nullptr}}),
      Class<GlobalTag>({{u"global", nullptr, nullptr}}),
      Class<GroupTag>({{u"group", u"@group ${1:group}", nullptr}}),
      Class<IgnoreTag>({{u"ignore", u"@ignore ${1:description}", nullptr}}),
      Class<ImplementsTag>({{u"implements", u"@implements ${1:T}", nullptr},
                            {u"template-implements", nullptr, nullptr},
                            {u"psalm-implements", nullptr, nullptr},
                            {u"phpstan-implements", nullptr, nullptr}}),
      Class<InheritDocTag>({{u"inheritDoc", nullptr, nullptr}}),
      Class<InternalTag>({{u"internal", u"@internal ${1:description}", nullptr}}),
      Class<LicenseTag>({{u"license", u"@license ${1:MIT}", nullptr}}),
      Class<LinkTag>({{u"link", u"@link ${1:https://example.com}", nullptr}}),
      Class<MagicTag>({{u"magic", nullptr, nullptr}}),
      Class<MethodTag>({{u"method", u"@method ${1:mixed} ${2:name()}", nullptr}, {u"psalm-method", nullptr, nullptr}}),
      Class<MixinTag>({{u"mixin", nullptr, u"https://phpstan.org/writing-php-code/phpdocs-basics#mixins"}}),
      Class<NameTag>({{u"name", nullptr, nullptr}}),
      Class<PackageTag>({{u"package", u"@package ${1:category}", nullptr}}),
      Class<ParamClosureThisTag>({{u"param-closure-this", nullptr, nullptr}}),
      Class<ParamOutTag>({{u"param-out", nullptr, nullptr}, {u"psalm-param-out", nullptr, nullptr}}),
      Class<ParamTag>({{u"param", u"@param ${1:mixed} $${2:name}", nullptr},
                       {u"psalm-param", nullptr, nullptr},
                       {u"phpstan-param", nullptr, nullptr}}),
      Class<PropertyTag>({{u"property", u"@property ${1:mixed} $${2:name}", nullptr},
                          {u"property-read", u"@property-read ${1:mixed} $${2:name}", nullptr},
                          {u"property-write", u"@property-write ${1:mixed} $${2:name}", nullptr},
                          {u"psalm-property", nullptr, nullptr},
                          {u"psalm-property-read", nullptr, nullptr},
                          {u"psalm-property-write", nullptr, nullptr}}),
      Class<PureTag>({{u"pure", nullptr, nullptr}, {u"psalm-pure", nullptr, nullptr}, {u"phpstan-pure", nullptr, nullptr}}),
      Class<ImpureTag>({{u"phpstan-impure", nullptr, nullptr}}),
      Class<ReadOnlyTag>(
          {{u"readonly", nullptr, nullptr}, {u"psalm-readonly", nullptr, nullptr}, {u"phpstan-readonly", nullptr, nullptr}}),
      Class<RequireImplementsTag>({{u"require-implements", nullptr, nullptr},
                                   {u"phpstan-require-implements", nullptr, nullptr},
                                   {u"psalm-require-implements", nullptr, nullptr}}),
      Class<RequireExtendsTag>({{u"require-extends", nullptr, nullptr},
                                {u"phpstan-require-extends", nullptr, nullptr},
                                {u"psalm-require-extends", nullptr, nullptr}}),
      Class<ReturnTag>({{u"return", u"@return ${1:mixed}", nullptr},
                        {u"psalm-return", nullptr, nullptr},
                        {u"phpstan-return", nullptr, nullptr}}),
      Class<SeeTag>({{u"see", u"@see ${1:https://example.com}", nullptr},
                     {u"uses", u"@uses ${1:name::function} ${2:Name}", nullptr}}),
      Class<SelfOutTag>({{u"phpstan-self-out", nullptr, nullptr}, {u"phpstan-this-out", nullptr, nullptr}}),
      Class<SinceTag>({{u"since", u"@since ${1:1.0.0}", nullptr}}),
      Class<StaticTag>({{u"static", nullptr, nullptr}}),
      Class<StaticVarTag>({{u"staticvar", nullptr, nullptr}}),
      Class<SubPackageTag>({{u"subpackage", u"@subpackage ${1:category}", nullptr}}),
      Class<SuppressWarningTag>({{u"suppress", u"@suppress ${1:code}", nullptr},
                                 {u"suppresswarnings", nullptr, u"https://docs.phpdoc.org/guide/references/phpdoc/tags/index.html"},
                                 {u"phpstan-ignore", u"@phpstan-ignore ${1:identifier}", u"https://phpstan.org/user-guide/ignoring-errors"},
                                 {u"phpstan-ignore-line", nullptr, nullptr},
                                 {u"phpstan-ignore-next-line", nullptr, nullptr}}),
      Class<TemplateTag>({{u"template", u"@template ${1:T}", kTemplateUri},
                          {u"template-covariant", nullptr, u"https://phpstan.org/blog/whats-up-with-template-covariant"},
                          {u"template-contravariant", nullptr, nullptr},
                          {u"psalm-template", nullptr, u"https://psalm.dev/docs/annotating_code/templated_annotations/"},
                          {u"psalm-template-covariant", nullptr, nullptr},
                          {u"psalm-template-contravariant", nullptr, nullptr},
                          {u"phpstan-template", nullptr, kTemplateUri},
                          {u"phpstan-template-covariant", nullptr, nullptr},
                          {u"phpstan-template-contravariant", nullptr, nullptr}}),
      Class<TestTag>({{u"test", nullptr, nullptr}}),
      Class<TodoTag>({{u"todo", u"@todo ${1:text}", nullptr}}),
      Class<TraceTag>({{u"trace", nullptr, nullptr}, {u"psalm-trace", nullptr, nullptr}}),
      Class<TypeImportTag>({{u"phpstan-import-type", nullptr, nullptr}, {u"psalm-import-type", nullptr, nullptr}}),
      Class<TypeTag>({{u"phpstan-type", nullptr, nullptr}, {u"psalm-type", nullptr, nullptr}}),
      Class<UnknownTag>({}),
      Class<UseTag>({{u"use", u"@use ${1:name}", nullptr}, {u"psalm-use", nullptr, nullptr}, {u"phpstan-use", nullptr, nullptr}}),
      Class<VarTag>({{u"var", u"@var ${1:mixed}", nullptr}, {u"phpstan-var", nullptr, nullptr}, {u"psalm-var", nullptr, nullptr}}),
      Class<VersionTag>({{u"version", u"@version ${1:1.0.0}", nullptr}}),
      Class<YieldTag>({{u"psalm-yield", nullptr, nullptr}}),
  });
  return table.Get();
}

// Changes A to Z only, so "Param" becomes "param" while a letter such as "É" stays as it is. Both
// hashes, KeyEqual, the stored folded names and Find must share this one rule, or a name could be
// stored under one form and searched under another.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

// Folds each unit before mixing it in, because keys that KeyEqual calls equal must have equal
// hashes: "Return" and "return" have to land in the same bucket. The uint32_t arithmetic wraps by
// design.
size_t DocTagsCatalog::KeyHash::operator()(std::u16string_view s) const noexcept {
  uint32_t h = 2166136261u;
  for (char16_t c : s) h = (h ^ FoldAscii(c)) * 16777619u;
  return h;
}

bool DocTagsCatalog::KeyEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Copies the factories out of the static table, so it does not need the catalogue instance.
// Classes without names are included.
std::vector<std::pair<std::type_index, std::function<std::unique_ptr<CommonTag>()>>> DocTagsCatalog::GetFactories() {
  std::vector<std::pair<std::type_index, Factory>> factories;
  for (const ClassRegistrations& c : Table()) factories.emplace_back(c.Type, c.Create);
  return factories;
}

DocTagsCatalog::DocTagsCatalog() {
  const auto& table = Table();
  // The total is needed before the first push_back. If descriptors_ grew later, its strings would
  // move, and a short string can keep its characters inside the object, so the keys already in
  // tags_ would point at dead memory.
  size_t count = 0;
  for (const ClassRegistrations& c : table) count += c.Names.size();
  descriptors_.reserve(count);  // the map's keys view into the descriptors
  for (const ClassRegistrations& c : table) {
    for (const Registration& r : c.Names) {
      DocTagDescriptor d;
      d.Factory = c.Create;
      d.TagName = r.Name;
      // SharedName is never null after these two lines: a name that cannot be interned gets its
      // own shared copy. Create hands this pointer to each tag it makes for the name.
      d.SharedName = DocParser::TryIntern(d.TagName);
      if (!d.SharedName) d.SharedName = std::make_shared<const std::u16string>(d.TagName);
      d.Snippet = r.Snippet ? r.Snippet : u"";
      // TryGetTagUri decides by this flag, whereas a missing snippet is recognised by its empty
      // text.
      d.HasUri = r.Uri != nullptr;
      d.Uri = r.Uri ? r.Uri : u"";
      descriptors_.push_back(std::move(d));
      // The key is taken from the stored element and not from d, which has just been moved from.
      std::u16string_view key = descriptors_.back().TagName;
      // emplace keeps an existing entry, so the old one goes first. That lets a later registration
      // replace an earlier one, also when they differ only in case, and makes the key view into
      // the new descriptor.
      tags_.erase(key);
      tags_.emplace(key, descriptors_.size() - 1);
    }
  }
  // Doubles until there are at least four slots per name, so 100 names give 512 slots. A power of
  // two lets a mask replace the modulo, and the free slots that remain are what ends an
  // unsuccessful probe in Find.
  size_t slotCount = 16;
  while (slotCount < 4 * tags_.size()) slotCount *= 2;
  slots_.assign(slotCount, Slot{});
  // The same constraint as for descriptors_: growth would move the strings that Slot::Folded
  // already refers to.
  folded_.reserve(tags_.size());  // the slots view into the folded names
  for (const auto& [key, index] : tags_) {
    std::u16string& folded = folded_.emplace_back(key);
    for (char16_t& c : folded) c = FoldAscii(c);
    // Hashing the registered form gives the same value as hashing the folded one, since SlotHash
    // folds the units it reads.
    const uint32_t hash = SlotHash(key);
    // Linear probing: a taken slot sends the name to the next one, wrapping at the end. Find must
    // step in the same way to meet it again.
    size_t i = hash & (slotCount - 1);
    while (slots_[i].Index >= 0) i = (i + 1) & (slotCount - 1);
    slots_[i] = Slot{hash, static_cast<int32_t>(index), folded};
  }
}

// Reads the length and at most three units, so the cost does not grow with the name: for "param"
// these are units 0, 2 and 4, "p", "r" and "m". Different names may collide, which is why Find
// still compares the text.
uint32_t DocTagsCatalog::SlotHash(std::u16string_view s) {
  const size_t n = s.size();
  // An empty name has no unit to read, so it must leave before s[0].
  if (n == 0) return 0;
  uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
  h = (h ^ FoldAscii(s[0])) * 0x85EBCA77u;
  h = (h ^ FoldAscii(s[n / 2])) * 0xC2B2AE3Du;
  h = (h ^ FoldAscii(s[n - 1])) * 0x27D4EB2Fu;
  // Mixes high bits into the low ones, since the slot mask looks only at the low bits.
  return h ^ (h >> 15);
}

const DocTagsCatalog& DocTagsCatalog::Instance() {
  // Built once on first use; the language guarantees one construction even when
  // threads race on the first call.
  static const Platform::NoDestructor<DocTagsCatalog> instance;
  return instance.Get();
}

// The result points into descriptors_ and stays valid as long as the catalogue does. The loop has
// no other bound than a match or a free slot, so it relies on the constructor never filling the
// table.
const DocTagDescriptor* DocTagsCatalog::Find(std::u16string_view name) const {
  const uint32_t hash = SlotHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.Index < 0) return nullptr;
    // Equal lengths are also a precondition for the comparison below, which indexes both texts
    // with the same k.
    if (slot.Hash != hash || slot.Folded.size() != name.size()) continue;
    // Names are nearly always written in lower case: four units at a time
    // while they equal the folded name, then one at a time, folded.
    const char16_t* const folded = slot.Folded.data();
    size_t k = 0;
    // For "param" the first step compares "para" at once and leaves "m" to the loop below. memcpy
    // is used because the text need not be aligned for a uint64_t.
    for (; k + 4 <= name.size(); k += 4) {
      uint64_t a, b;
      std::memcpy(&a, name.data() + k, sizeof(a));
      std::memcpy(&b, folded + k, sizeof(b));
      // A difference here may be one of case only. k stays at the start of the block, so "Param"
      // is compared again from unit 0 with folding.
      if (a != b) break;
    }
    while (k < name.size() && FoldAscii(name[k]) == folded[k]) ++k;
    // A smaller k means another name with the same hash and length, so probing goes on.
    if (k == name.size()) return &descriptors_[static_cast<size_t>(slot.Index)];
  }
}

std::unique_ptr<CommonTag> DocTagsCatalog::Create(const SharedString& name) const {
  if (const DocTagDescriptor* d = Find(ViewOf(name))) {
    std::unique_ptr<CommonTag> tag = d->Factory();
    // The registered form, whatever letter case the comment used.
    tag->SetName(d->SharedName);
    return tag;
  }
  auto tag = std::make_unique<UnknownTag>();
  // An unknown name keeps its spelling; a null one is replaced by the shared empty string.
  tag->SetName(name ? name : Utilities::StringInterns::Empty());
  return tag;
}

// The view may refer to text that does not outlive the tag, so the name becomes an interned or
// newly allocated string before the other overload runs.
std::unique_ptr<CommonTag> DocTagsCatalog::Create(std::u16string_view name) const {
  SharedString s = DocParser::TryIntern(name);
  return Create(s ? s : std::make_shared<const std::u16string>(name));
}

// The view points into the descriptor, nothing is copied. "throws" gives its snippet and true;
// "exception" is registered without one and gives an empty view and false, just like an unknown
// name.
bool DocTagsCatalog::TryGetTagSnippet(std::u16string_view name, std::u16string_view& snippet) const {
  if (const DocTagDescriptor* d = Find(name)) {
    snippet = d->Snippet;
    return !snippet.empty();
  }
  snippet = {};
  return false;
}

// "mixin" gives its link; "param" is registered but has none, so it fails the same way as an
// unknown name.
bool DocTagsCatalog::TryGetTagUri(std::u16string_view name, std::u16string_view& uri) const {
  if (const DocTagDescriptor* d = Find(name); d && d->HasUri) {
    uri = d->Uri;
    return true;
  }
  uri = {};
  return false;
}

// Going through tags_ rather than descriptors_ leaves out entries that a later registration
// replaced. The views keep the registered case, such as "dataProvider", and depend on the
// catalogue staying alive.
std::vector<std::u16string_view> DocTagsCatalog::TagNames() const {
  std::vector<std::u16string_view> names;
  names.reserve(tags_.size());
  for (const auto& [key, index] : tags_) names.push_back(descriptors_[index].TagName);
  return names;
}

}  // namespace Quillon::PHP::DocComments
