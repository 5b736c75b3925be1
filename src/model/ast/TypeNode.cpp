/*
 * Builds the node of one declared PHP type over its syntax and answers look-ups of its methods,
 * fields and constants. The constructor settles the names, the base class, the trait uses and the
 * chain of extensions; member nodes are made on the first request. A collector sorts the syntax or
 * the nodes by name, Lazy publishes the list with one atomic exchange, and look-ups then search
 * that order, methods through a hash table built over it. GetMethod, GetField and GetConstant add
 * what traits and, for methods and fields, the extensions offer, each in its own order of
 * precedence. Threads may race on the cached parts: losers drop their copy and use the published
 * one.
 */
#include "model/ast/TypeNode.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/NodeSupport.h"
#include "model/ast/PhpDocMethodNode.h"
#include "model/common/TypeNodeEloquentExtension.h"
#include "model/common/TypeNodeEnum.h"
#include "model/common/TypeNodeFacade.h"
#include "model/common/TypeNodeLivewireComponentExtension.h"
#include "model/contracts/CallSiteContexts.h"
#include "model/project/ProjectContainerSerializer.h"
#include "model/project/TraitHelpers.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "phpdoc/tags/MethodTag.h"
#include "platform/StringComparison.h"
#include "syntax/CodeGenerator.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using Platform::OrdinalIgnoreCase;

namespace {

int CompareIgnoreCase(std::u16string_view a, std::u16string_view b) { return OrdinalIgnoreCase::Compare(a, b); }
int CompareOrdinal(std::u16string_view a, std::u16string_view b) { return a.compare(b); }

// The sort is stable, so nodes of one name keep their declaration order and the front of a found
// range is the first one declared. A search must use the same `ignoreCase` as the sort, or the
// binary search runs over an order it does not know.
template <class T>
void SortByName(std::vector<T>& nodes, bool ignoreCase) {
  std::stable_sort(nodes.begin(), nodes.end(), [ignoreCase](const auto& a, const auto& b) {
    return (ignoreCase ? CompareIgnoreCase(a->Name(), b->Name()) : CompareOrdinal(a->Name(), b->Name())) < 0;
  });
}

// The range of nodes named `name` in a name-sorted array.
template <class T>
std::span<const std::shared_ptr<const T>> Range(std::span<const std::shared_ptr<const T>> nodes, std::u16string_view name,
                                               bool ignoreCase) {
  // An empty name finds nothing, even if the array holds nodes without a name.
  if (name.empty()) return {};
  auto cmp = [ignoreCase](std::u16string_view a, std::u16string_view b) {
    return ignoreCase ? CompareIgnoreCase(a, b) : CompareOrdinal(a, b);
  };
  // Lower bound first, then the upper bound from there on: the half-open range holds the
  // duplicates of the name, and is empty when both meet.
  auto lower = std::lower_bound(nodes.begin(), nodes.end(), name, [&](const auto& node, std::u16string_view n) { return cmp(node->Name(), n) < 0; });
  auto upper = std::upper_bound(lower, nodes.end(), name, [&](std::u16string_view n, const auto& node) { return cmp(n, node->Name()) < 0; });
  return std::span<const std::shared_ptr<const T>>(lower, upper);
}
template <class T>
NodeList<T> Range(const NodeList<T>& nodes, std::u16string_view name, bool ignoreCase) {
  if (name.empty()) return {};
  auto cmp = [ignoreCase](std::u16string_view a, std::u16string_view b) {
    return ignoreCase ? CompareIgnoreCase(a, b) : CompareOrdinal(a, b);
  };
  // A lower bound by hand, since the list is read by index through Raw. For the names a, b, b, c
  // and a search for b, the probes at 2, 1 and 0 leave `lower` at 1.
  size_t lower = 0;
  for (size_t count = nodes.size(); count > 0;) {
    const size_t half = count / 2;
    if (cmp(nodes.Raw(lower + half)->Name(), name) < 0) {
      lower += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // The upper bound starts at the lower one. In the same example the probe at 2 still equals b and
  // moves `upper` to 3, the probe at 3 finds c and stops there, so the result is the two nodes
  // from 1 up to 3.
  size_t upper = lower;
  for (size_t count = nodes.size() - lower; count > 0;) {
    const size_t half = count / 2;
    if (!(cmp(name, nodes.Raw(upper + half)->Name()) < 0)) {
      upper += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return nodes.subspan(lower, upper - lower);
}

bool IsExtendsOrImplements(const SA::IDocEntry* entry) {
  return FastCast<const DocComments::CommonExtendsImplementsTag>(entry) != nullptr;
}

// The interfaces an enum has without naming them: UnitEnum alone for a pure enum, BackedEnum with
// its type argument before UnitEnum for a backed one. A backing type `int` gives
// `\BackedEnum<int>` and UnitEnum.
const std::vector<TypeRef::QualifiedNameSpec>& EnumInterfaces(const SA::TypeRef* backing) {
  static const Syntax::QualifiedName unitEnum{Syntax::Name(u"UnitEnum"), {}, true};
  static const Syntax::QualifiedName backedEnum{Syntax::Name(u"BackedEnum"), {}, true};
  static const std::vector<TypeRef::QualifiedNameSpec> pure{TypeRef::QualifiedNameSpec(unitEnum)};
  static const std::vector<TypeRef::QualifiedNameSpec> backedString{
      TypeRef::QualifiedNameSpec(backedEnum, u"\\BackedEnum<string>"), TypeRef::QualifiedNameSpec(unitEnum)};
  if (!backing) return pure;
  const std::u16string text = backing->ToString();
  if (text == u"string") return backedString;
  // One list per thread, overwritten by the next call with a backing type other than `string`. The
  // returned reference must be copied before such a call, as Implements does.
  thread_local std::vector<TypeRef::QualifiedNameSpec> other;
  other = {TypeRef::QualifiedNameSpec(backedEnum, u"\\BackedEnum<" + text + u">"), TypeRef::QualifiedNameSpec(unitEnum)};
  return other;
}

}  // namespace

// ---- construction ----

namespace {
// A declared type's name is always fully qualified; one outside any
// namespace is kept without the mark, as the name alone (no record of its
// own), and gets it back when asked.
Syntax::QualifiedName KeptTypeName(const SA::TypeDecl* declaration) {
  // Runs in the constructor's initializers, so a null declaration throws before the constructor's
  // body reads its members.
  if (!declaration) throw Platform::ArgumentNullException("declaration");
  Syntax::QualifiedName name = declaration->QualifiedName();
  return name.Namespaces().empty() ? name.WithFullyQualified(false) : name;
}
}  // namespace

// The order of steps matters: `naming_` is needed to read the names in the doc block, and the rare
// parts must be complete before they are frozen in `rare_`. The extensions come last because their
// factories are handed the node itself.
TypeNode::TypeNode(SA::TypeDecl* declaration, const GlobalCodeNode* parent)
    : BaseAstNode(parent), declaration_(declaration), name_(KeptTypeName(declaration)) {
  naming_ = ControlFlow::NameUtils::NamingContextOf(declaration);
  // Collected in a local first. A type with no documented base arguments, no trait uses and no
  // type arguments allocates nothing and keeps `rare_` null, which the accessors below test.
  RareParts rare;
  ResolveBaseClassName(rare);
  for (SA::TypeMemberDecl* member : declaration->Members()) {
    if (auto* use = FastCast<SA::TraitsUse>(member)) rare.TraitUses.push_back(use);
    else if (auto* method = FastCast<SA::MethodDecl>(member); method && method->Name().Name.Equals(u"__toString"))
      extraFlags_.fetch_or(DeclaresToString, std::memory_order_relaxed);
  }
  CollectTypeArguments(rare);
  if (!rare.BaseSpec.empty() || !rare.TraitUses.empty() || !rare.TypeArguments.empty()) {
    rare.TraitUses.shrink_to_fit();
    rare.TypeArguments.shrink_to_fit();
    rare_ = std::make_unique<const Rare>(std::move(rare));
  }
  // Each applying extension goes in front, so the chain is walked from the
  // PHPDoc members to the language's and then the frameworks'.
  Common::TypeNodeLivewireComponentExtension::CreateIfAppliable(*this, extensions_);
  Common::TypeNodeEloquentExtension::CreateIfAppliable(*this, extensions_);
  Common::TypeNodeFacade::CreateIfAppliable(*this, extensions_);
  Common::TypeNodeEnum::CreateIfAppliable(*this, extensions_);
  PhpDocExtension::CreateIfAppliable(*this, extensions_);
}

// The low bits of `methodKeys_` carry the table's size and are masked off to get the address back.
// The block came from the aligned operator new, so it must go back with the same alignment; zero
// means no table was made.
TypeNode::~TypeNode() {
  if (const uintptr_t table = methodKeys_.load())
    ::operator delete(reinterpret_cast<void*>(table & ~kMethodTableShiftMask), std::align_val_t{kMethodTableAlign});
}

// The block's capacity is fixed when it is created, so the non-null declarations are counted
// beforehand. Null entries are skipped: an input of A, null, B gives a run of two nodes, and
// positions in the run need not match those in the input.
NodeRun<TypeNode> TypeNode::CreateArray(std::span<SA::TypeDecl* const> declarations, const GlobalCodeNode* parent,
                                        NodeBlockTail tail) {
  size_t count = 0;
  for (SA::TypeDecl* declaration : declarations) count += declaration != nullptr;
  auto block = NodeBlock<TypeNode>::Create({count}, tail);
  for (SA::TypeDecl* declaration : declarations)
    if (declaration) block->Emplace<TypeNode>(declaration, parent);
  return NodeRun<TypeNode>::Of(block);
}

// Finds the base class and the type text documented for it. With `extends Bar` and a tag
// `Bar<int>`, the member's name equals the base and its spec is kept as text. The resulting state
// tells apart a base without a doc block (None), one whose doc block gives no text for it (Empty)
// and one with a text (Text).
void TypeNode::ResolveBaseClassName(RareParts& rare) {
  SA::INamedTypeRef* extends = declaration_->BaseClass();
  if (!extends) return;
  const Syntax::QualifiedName base = extends->ClassName();
  // A reserved name leaves both `baseName_` and `baseSpec_` as they were, so the type counts as
  // having no resolved base.
  if (base.IsReservedClassName()) return;
  baseName_ = base;
  baseSpec_ = BaseSpec::None;
  SA::IDocBlock* doc = PHPDocBlock();
  if (!doc) return;
  std::optional<std::u16string> spec;
  const Syntax::QualifiedName parentName{Syntax::Name(u"parent")};
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    if (!IsExtendsOrImplements(e)) continue;
    auto* tag = FastCast<DocComments::TypeVarDescTag>(e);
    if (!tag || !tag->TypeName()) continue;
    // One tag may list several types, and each is resolved by the naming context of the
    // declaration before it is compared.
    for (const std::u16string& member : DocComments::TypeNameParser::Split(*tag->TypeName()).ToVector()) {
      auto memberSpec = ControlFlow::NameUtils::MakeQualifiedNameSpec(&member, naming_);
      memberSpec = TypeRef::QualifiedNameSpec::ReplaceParent(memberSpec, base);
      // The base may be written by its own name or as `parent`. The break leaves only the members
      // of this tag, so when several tags name the base the last one wins.
      if (memberSpec.Name == base || memberSpec.Name == parentName) {
        spec = memberSpec.Spec.value_or(std::u16string());
        break;
      }
    }
  }
  if (spec && !spec->empty()) {
    rare.BaseSpec = std::move(*spec);
    baseSpec_ = BaseSpec::Text;
  } else {
    baseSpec_ = BaseSpec::Empty;
  }
}

// Rebuilds the spec from the compact form stored by ResolveBaseClassName. None yields a name
// without a spec, while Empty yields a name with an empty spec; the two are different values to a
// caller.
TypeRef::QualifiedNameSpec TypeNode::BaseClassName() const {
  switch (baseSpec_) {
    case BaseSpec::NoBase: return {};
    case BaseSpec::None: return TypeRef::QualifiedNameSpec(baseName_);
    case BaseSpec::Empty: return TypeRef::QualifiedNameSpec(baseName_, std::u16string());
    case BaseSpec::Text: break;
  }
  // Reached only with BaseSpec::Text, which is set together with a non-empty text, and such a text
  // makes the constructor build `rare_`. Between those two steps `rare_` is still null, so
  // BaseClassName must not be asked that early.
  return TypeRef::QualifiedNameSpec(baseName_, rare_->BaseSpec);
}

std::span<SA::TraitsUse* const> TypeNode::TraitUses() const {
  if (!rare_) return {};
  return rare_->TraitUses;
}

// Types without rare parts share one static slot, so a reference can be returned in either case.
const Helpers::TraitHelpers::UseTableSlot& TypeNode::TraitUseTable() const {
  static const Helpers::TraitHelpers::UseTableSlot none;
  return rare_ ? rare_->TraitUseTable : none;
}

TypeRef::TypeAliasRefs TypeNode::TypeArguments() const {
  if (!rare_) return {};
  return rare_->TypeArguments;
}

// Gathers the template parameters of the type in tag order. The same walk notes whether an extends
// or implements tag exists, so that Implements can do without a second reading of the doc block.
void TypeNode::CollectTypeArguments(RareParts& rare) {
  SA::IDocBlock* doc = PHPDocBlock();
  if (!doc) return;
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    // Set before the checks below, which skip tags that are not aliases.
    if (IsExtendsOrImplements(e)) extraFlags_.fetch_or(ExtendsTags, std::memory_order_relaxed);
    auto* tag = FastCast<DocComments::TypeAliasTag>(e);
    if (!tag || tag->IdentifierText().empty()) continue;
    // Local type aliases and imported ones share the base class of template tags but are not
    // parameters of the type. Serialize writes them out separately.
    if (FastCast<DocComments::TypeTag>(e) || FastCast<DocComments::TypeImportTag>(e)) continue;
    rare.TypeArguments.push_back(TypeRef::TypeAliasRef::Create(tag, naming_, this));
  }
}

// ---- PHPDoc extension ----

TypeNode::PhpDocExtension::PhpDocExtension(std::unique_ptr<TypeNodeExtension> next, Array<PhpDocMethodNode> methods,
                                           Array<PhpDocFieldNode> fields)
    : TypeNodeExtension(std::move(next)), methods_(std::move(methods)), fields_(std::move(fields)) {
  // Method names in PHP ignore case and property names do not. TryGetMethod and TryGetField search
  // with the same two settings.
  if (methods_.size() > 1) SortByName(methods_, true);
  if (fields_.size() > 1) SortByName(fields_, false);
}

// Compares exact tag classes, so a tag class derived from either one is not taken. Tags without a
// name are dropped, and a doc block that yields no member adds no link to the chain.
void TypeNode::PhpDocExtension::CreateIfAppliable(const TypeNode& node, std::unique_ptr<TypeNodeExtension>& head) {
  SA::IDocBlock* doc = node.PHPDocBlock();
  if (!doc) return;
  Array<PhpDocMethodNode> methods;
  Array<PhpDocFieldNode> fields;
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    if (typeid(*e) == typeid(DocComments::MethodTag)) {
      auto* tag = static_cast<DocComments::MethodTag*>(e);
      if (!DocComments::ViewOf(tag->MethodName()).empty()) methods.push_back(std::make_shared<const PhpDocMethodNode>(&node, tag));
    } else if (typeid(*e) == typeid(DocComments::PropertyTag)) {
      auto* tag = static_cast<DocComments::PropertyTag*>(e);
      if (!DocComments::ViewOf(tag->VariableText()).empty()) fields.push_back(std::make_shared<const PhpDocFieldNode>(&node, tag));
    }
  }
  if (methods.empty() && fields.empty()) return;
  // The old head becomes the next link of the new one, which puts these members in front of the
  // extensions added earlier.
  head = std::make_unique<PhpDocExtension>(std::move(head), std::move(methods), std::move(fields));
}

Common::TypeNodeExtension::MethodList TypeNode::PhpDocExtension::GetMethods(int32_t flags) const {
  // Bit 2 of the requested sources stands for PHPDoc members. Without it the answer is empty, even
  // though the members exist.
  if (!(flags & 2)) return {};
  return MethodList(methods_.begin(), methods_.end());
}

Common::TypeNodeExtension::FieldList TypeNode::PhpDocExtension::GetFields(int32_t flags) const {
  if (!(flags & 2)) return {};
  return FieldList(fields_.begin(), fields_.end());
}

bool TypeNode::PhpDocExtension::TryGetMethod(const Syntax::Name& name, int32_t, std::shared_ptr<const IMethodNode>& method) const {
  // Cleared before the search, so a miss cannot leave the result of an earlier link in the
  // caller's pointer. GetMethod tests only that pointer after its walk.
  method = nullptr;
  auto range = Range<PhpDocMethodNode>(methods_, name.Value(), true);
  if (range.empty()) return false;
  if (range.size() == 1) {
    method = range.front();
    return true;
  }
  // Several tags of one name: the first answers as the method node.
  method = range.front();
  return true;
}

bool TypeNode::PhpDocExtension::TryGetField(std::u16string_view name, std::shared_ptr<const IFieldNode>& field) const {
  field = nullptr;
  auto range = Range<PhpDocFieldNode>(fields_, name, false);
  if (range.empty()) return false;
  field = range.front();
  return true;
}

// ---- kind and flags ----

uint16_t TypeNode::ExtraFlags() const {
  // The costlier flags are worked out on the first request and cached behind the Computed bit. Two
  // threads may both do the work; they merge the same bits, so relaxed order is enough, as no
  // other data is published through this value.
  uint16_t value = extraFlags_.load(std::memory_order_relaxed);
  if (value & Computed) return value & 0x3F;
  // Starts afresh, without the bits the constructor set. DeclaresToString and ExtendsTags are
  // therefore missing from a first answer and have to be read from `extraFlags_` itself, as
  // Implements does.
  uint16_t flags = Computed;
  SA::IDocBlock* doc = PHPDocBlock();
  if (doc && SA::DocBlockExtensions::GetElementOfType<DocComments::InternalTag>(*doc)) flags |= Internal;
  for (SA::IDocEntry* e = doc ? doc->FirstEntry() : nullptr; e && !(flags & MixinTags); e = e->Next())
    if (typeid(*e) == typeid(DocComments::MixinTag) || typeid(*e) == typeid(DocComments::RequireExtendsTag) ||
        typeid(*e) == typeid(DocComments::RequireImplementsTag))
      flags |= MixinTags;
  if (Support::IsIgnored(this)) flags |= Ignored;
  std::optional<std::u16string> reason, replacement;
  if (ControlFlow::Analysis::Helpers::SemanticUtils::IsDeprecated(declaration_, reason, replacement)) flags |= Deprecated;
  // The type's block, those of the routines around it and the file's aliases.
  if (!ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TemplateTypesEnumerator(declaration_).MoveNext()) flags |= NoTypeNames;
  // Merged rather than stored, which keeps the constructor's bits.
  extraFlags_.fetch_or(flags, std::memory_order_relaxed);
  return flags;
}

NodeKind TypeNode::Kind() const {
  NodeKind kind = NodeKind::Type;
  const uint16_t extra = ExtraFlags();
  if (extra & Ignored) kind |= NodeKind::IsIgnored;
  if (extra & Internal) kind |= NodeKind::IsInternal;
  return kind;
}

namespace {
bool HasModifier(const SA::TypeDecl* d, uint16_t bit) { return (static_cast<uint16_t>(d->Modifiers()) & bit) != 0; }
}  // namespace

bool TypeNode::IsInterface() const { return HasModifier(declaration_, 0x80); }
bool TypeNode::IsTrait() const { return HasModifier(declaration_, 0x100); }
bool TypeNode::IsEnum() const { return HasModifier(declaration_, 0x400); }
// A class is what is left: 0x580 is 0x80 + 0x100 + 0x400, the bits for interface, trait and enum
// tested above. An abstract class has 0x20, which does not meet that mask, and so still counts as
// a class.
bool TypeNode::IsClass() const { return !HasModifier(declaration_, 0x580); }
bool TypeNode::IsFinal() const { return HasModifier(declaration_, 0x40); }
bool TypeNode::IsAbstract() const { return HasModifier(declaration_, 0x20); }
bool TypeNode::IsReadOnly() const { return HasModifier(declaration_, 4); }
bool TypeNode::IsAnonymous() const { return FastCast<const SA::AnonymousTypeDecl>(declaration_) != nullptr; }

// Gives back the fully qualified mark that KeptTypeName takes off names outside a namespace.
// Comparisons with names from elsewhere should go through here and not through `name_`.
Syntax::QualifiedName TypeNode::QualifiedName() const {
  Syntax::QualifiedName name = name_.Qualified();
  return name.IsFullyQualifiedName() ? name : name.WithFullyQualified(true);
}

std::u16string TypeNode::ToString() const { return u"AST: " + std::u16string(name_.Text()); }

std::optional<std::u16string> TypeNode::Summary() const { return Support::ResolveSummary(*this); }

// First lists the interfaces, implied and declared, then lets the doc block refine them. With
// `implements Collection` and a tag `Collection<int, User>`, the entry with the empty spec is
// replaced by the one with the arguments.
std::vector<TypeRef::QualifiedNameSpec> TypeNode::Implements() const {
  std::vector<TypeRef::QualifiedNameSpec> list;
  if (IsEnum()) {
    // Copied at once, because the returned reference may point to a list the next call on this
    // thread rewrites.
    const auto& enums = EnumInterfaces(SA::AstExtensions::GetEnumBackingType(*declaration_));
    list.assign(enums.begin(), enums.end());
  }
  for (SA::INamedTypeRef* implemented : declaration_->ImplementsList())
    if (implemented) list.emplace_back(implemented->ClassName(), std::u16string());
  // A class or interface declaring __toString() implements Stringable
  // without naming it.
  if ((extraFlags_.load(std::memory_order_relaxed) & DeclaresToString) && (IsClass() || IsInterface())) {
    const Syntax::QualifiedName& stringable = ControlFlow::NameUtils::SpecialNames::Stringable();
    // Added only if the declaration does not name it already, and not to Stringable itself, which
    // would otherwise implement itself.
    const bool named = std::any_of(list.begin(), list.end(), [&](const TypeRef::QualifiedNameSpec& spec) { return spec.Name.Equals(stringable); });
    if (!named && !QualifiedName().Equals(stringable)) list.emplace_back(stringable, std::u16string());
  }
  // Most types have no such tags: their doc comment is not read again.
  if (!(extraFlags_.load(std::memory_order_relaxed) & ExtendsTags)) return list;
  if (SA::IDocBlock* doc = PHPDocBlock()) {
    for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
      if (!IsExtendsOrImplements(e)) continue;
      auto* tag = FastCast<DocComments::TypeVarDescTag>(e);
      if (!tag || !tag->TypeName()) continue;
      for (const std::u16string& member : DocComments::TypeNameParser::Split(*tag->TypeName()).ToVector()) {
        auto spec = ControlFlow::NameUtils::MakeQualifiedNameSpec(&member, naming_);
        // A tag replaces the first entry of its name and adds none: documenting an interface the
        // type does not have changes nothing here. If two tags name the same interface, the later
        // one stays.
        for (auto& entry : list) {
          if (entry.Name == spec.Name) {
            entry = spec;
            break;
          }
        }
      }
    }
  }
  return list;
}

// The names as written in the use statements, in order and with repeats kept. A trait reference
// that yields no qualified name is left out.
std::vector<Syntax::QualifiedName> TypeNode::UsedTraits() const {
  std::vector<Syntax::QualifiedName> result;
  for (SA::TraitsUse* use : TraitUses())
    for (SA::TypeRef* trait : use->TraitsList())
      if (auto name = trait ? trait->QualifiedName() : std::nullopt) result.push_back(*name);
  return result;
}

// ---- declared members ----

template <class T>
typename TypeNode::Lazy<T>::Block* TypeNode::Lazy<T>::Block::Make(Built<T>&& nodes) {
  // One static block serves the lists without members. It is not null, so Get sees the list as
  // built and does not collect again.
  static Block empty;
  if (nodes.Count == 0) return &empty;
  // The block's tail is aligned for pointers.
  static_assert(alignof(Block) <= alignof(void*));
  const size_t picked = nodes.Picked.size();
  // The nodes' block holds the array, and the array keeps the block:
  // Destroy ends the hold.
  auto* block = ::new (nodes.Tail) Block();
  block->Count = static_cast<uint32_t>(nodes.Count);
  block->Picked = picked != 0;
  block->Stride = static_cast<uint16_t>(nodes.Stride);
  block->Owner = std::move(nodes.Owner);
  // Copies nothing when the nodes already lie in name order. Otherwise the tail needs room for one
  // pointer per node behind the header.
  std::copy(nodes.Picked.begin(), nodes.Picked.end(), block->Items());
  return block;
}

template <class T>
void TypeNode::Lazy<T>::Block::Destroy(Block* block) {
  // Null (never built) and the shared empty block own nothing.
  if (!block || block->Count == 0) return;
  // The last hold on the nodes' block may be this one: the array goes first.
  std::shared_ptr<const void> owner = std::move(block->Owner);
  // No memory is released by this call itself. `owner` goes at the end of the scope, and if it was
  // the last hold, the memory under `block` goes with it.
  block->~Block();
}

template <class T>
NodeList<T> TypeNode::Lazy<T>::Get(Built<T> (TypeNode::*build)() const, const TypeNode& node) const {
  // Builds on first use without a lock. The acquire load pairs with the release in the exchange
  // below, so a thread that sees the pointer also sees the finished nodes.
  Block* current = value.load(std::memory_order_acquire);
  if (!current) {
    Block* built = Block::Make((node.*build)());
    Block* expected = nullptr;
    if (value.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
      current = built;
    } else {
      // Another thread published first. Its block, now in `expected`, is used and this one is
      // dropped, so callers get the same node objects whichever thread built them.
      Block::Destroy(built);
      current = expected;
    }
  }
  // Two layouts: picked pointers in name order, or nodes lying one after another at a distance of
  // Stride bytes. The second one reads its first node from the pointer held by Owner.
  if (current->Picked) return NodeList<T>(&current->Owner, current->Items(), current->Count);
  return NodeList<T>(&current->Owner, static_cast<const T*>(current->Owner.get()), current->Count, current->Stride);
}

NodeList<MethodNode> TypeNode::MethodsFromDecls() const {
  return methods_.Get(&TypeNode::CollectDeclaredMethods, *this);
}

namespace {
// The slot a name's hash starts probing at: the high bits after a
// multiplication, so that names differing in few letters spread.
inline uint32_t MethodHomeSlot(int32_t hash, uint32_t mask) {
  // With a mask of 7, the hashes 1 and 2 start at slots 7 and 6. Building and searching must share
  // this function, or a stored name is looked for in the wrong place.
  return ((static_cast<uint32_t>(hash) * 0x9E3779B1u) >> 16) & mask;
}
}  // namespace

uintptr_t TypeNode::MethodKeys() const {
  // Makes an open-addressing table from each distinct method name to its run in the sorted list.
  // Two methods of one name share a slot with a Count of 2.
  if (const uintptr_t table = methodKeys_.load(std::memory_order_acquire)) return table;
  auto methods = MethodsFromDecls();
  // The methods are sorted by name: equal names (ignoring case) are adjacent.
  size_t runs = 0;
  size_t chars = 0;
  for (size_t i = 0; i < methods.size(); ++i) {
    // Counts the distinct names and their characters beforehand, since both sizes go into one
    // allocation.
    if (i == 0 || !methods.Raw(i)->MemberName().Equals(methods.Raw(i - 1)->MemberName())) {
      ++runs;
      chars += methods.Raw(i)->MemberName().Value().size();
    }
  }
  // The capacity is a power of two, at least 4 and at least twice the number of names. Five names
  // need 10 slots and get 16, with a shift of 4. At most half the slots are filled, so a probe
  // always meets an empty one and ends.
  uint32_t shift = 2;
  while ((size_t(1) << shift) < runs * 2) ++shift;
  const uint32_t capacity = uint32_t(1) << shift;
  const uint32_t mask = capacity - 1;
  // The slots, then the names' characters, in one block.
  void* block = ::operator new(capacity * sizeof(MethodSlot) + chars * sizeof(char16_t), std::align_val_t{kMethodTableAlign});
  auto* slots = static_cast<MethodSlot*>(block);
  // A Count of zero marks an empty slot. Stored runs hold at least one method, so the two cannot
  // be confused.
  for (uint32_t i = 0; i < capacity; ++i) new (slots + i) MethodSlot();
  auto* text = reinterpret_cast<char16_t*>(slots + capacity);
  uint64_t filter = 0;
  uint32_t at = 0;
  for (size_t i = 0; i < methods.size();) {
    const Syntax::Name name = methods.Raw(i)->MemberName();
    size_t end = i + 1;
    while (end < methods.size() && methods.Raw(end)->MemberName().Equals(name)) ++end;
    const int32_t hash = name.GetHashCode();
    // On a collision the next free slot is taken, wrapping round at the end. The search below
    // follows the same path.
    uint32_t slot = MethodHomeSlot(hash, mask);
    while (slots[slot].Count != 0) slot = (slot + 1) & mask;
    // The characters are copied behind the slots, which lets a look-up compare names without
    // reading a method node. `NameAt` counts in characters from the end of the slots.
    const std::u16string_view value = name.Value();
    std::copy(value.begin(), value.end(), text + at);
    slots[slot] = MethodSlot{hash, static_cast<uint32_t>(i), static_cast<uint32_t>(end - i), at, static_cast<uint32_t>(value.size())};
    at += static_cast<uint32_t>(value.size());
    filter |= MethodFilterBit(hash);
    i = end;
  }
  // Stored before the table is published: a thread that gets the table by an acquire load also
  // sees the filter. A thread that loses the race has stored the same value, as it comes from the
  // same methods.
  methodFilter_.store(filter, std::memory_order_relaxed);
  // The block's alignment leaves the low bits of its address free, and the shift is kept there.
  // One atomic word thus publishes address and size together.
  const uintptr_t made = reinterpret_cast<uintptr_t>(block) | shift;
  uintptr_t expected = 0;
  if (methodKeys_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  ::operator delete(block, std::align_val_t{kMethodTableAlign});
  // The other thread's table is used; this one was freed just above.
  return expected;
}

// Answers from the table and returns a slice of the declared list, so overloads by repeated
// declaration come out together. An empty result means the type itself does not declare the name;
// traits and extensions are not asked here.
NodeList<MethodNode> TypeNode::FindDeclaredMethods(const Syntax::Name& name) const {
  if (name.IsEmpty()) return {};
  // Made once: a look-up mostly finds the table here, without a call.
  uintptr_t table = methodKeys_.load(std::memory_order_acquire);
  if (table == 0) table = MethodKeys();
  const int32_t hash = name.GetHashCode();
  // A clear bit proves that no method has this hash and saves the probing. A set bit proves
  // nothing, since different hashes can share it. The filter is read after the table, on whose
  // publication it depends.
  if ((methodFilter_.load(std::memory_order_relaxed) & MethodFilterBit(hash)) == 0) return {};
  const auto* slots = reinterpret_cast<const MethodSlot*>(table & ~kMethodTableShiftMask);
  const uint32_t capacity = uint32_t(1) << (table & kMethodTableShiftMask);
  const uint32_t mask = capacity - 1;
  for (uint32_t at = MethodHomeSlot(hash, mask);; at = (at + 1) & mask) {
    const MethodSlot& slot = slots[at];
    // An empty slot ends the probe path: had the name been stored, it would lie at or before this
    // place.
    if (slot.Count == 0) return {};
    // The hash is compared first as the cheap test; equal hashes can still belong to different
    // names, so the text decides.
    if (slot.Hash == hash &&
        Syntax::EqualsIgnoreCase(name.Value(), std::u16string_view(reinterpret_cast<const char16_t*>(slots + capacity) + slot.NameAt, slot.NameLength)))
      return MethodsFromDecls().subspan(slot.Start, slot.Count);
  }
}
NodeList<FieldNode> TypeNode::FieldsFromDecls() const {
  return fields_.Get(&TypeNode::CollectDeclaredFields, *this);
}
NodeList<ConstantNode> TypeNode::ClassConstantsFromDecls() const {
  return constants_.Get(&TypeNode::CollectDeclaredConstants, *this);
}

namespace {

// Calls `visit` with the syntax of each declared method.
template <class Visit>
void VisitDeclaredMethods(const SA::TypeDecl& declaration, Visit&& visit) {
  // Methods without a containing element are passed over, and the others are visited in
  // declaration order.
  for (SA::TypeMemberDecl* member : declaration.Members())
    if (auto* method = FastCast<SA::MethodDecl>(member); method && method->ContainingElement()) visit(method);
}

// Calls `visit` with the syntax of each declared field: a field of a
// property list, a promoted parameter of the constructor, a hooked property.
template <class Visit>
void VisitDeclaredFields(const SA::TypeDecl& declaration, Visit&& visit) {
  for (SA::TypeMemberDecl* member : declaration.Members()) {
    if (auto* fields = FastCast<SA::FieldDeclList>(member)) {
      for (size_t i = 0; i < fields->Fields().size(); ++i) {
        SA::FieldDecl* field = fields->Fields()[i];
        if (field && field->ContainingElement()) visit(field);
      }
    } else if (auto* method = FastCast<SA::MethodDecl>(member)) {
      // Only a constructor can promote parameters to fields, so the parameters of other methods
      // are not looked at.
      if (!method->ContainingElement() || !method->Name().Name.IsConstructName()) continue;
      for (SA::FormalParam* parameter : method->Signature().FormalParams)
        if (FastCast<SA::FormalParamEx>(parameter) && (parameter->AllFlags() & 0xF8)) visit(parameter);
    } else if (auto* property = FastCast<SA::PropertyDecl>(member)) {
      if (property->ContainingElement()) visit(property);
    }
  }
}

// Calls `visit` with the syntax of each class constant and enum case.
template <class Visit>
void VisitDeclaredConstants(const SA::TypeDecl& declaration, Visit&& visit) {
  for (SA::TypeMemberDecl* member : declaration.Members()) {
    if (auto* constants = FastCast<SA::ConstDeclList>(member)) {
      // The containing element is checked on the list, which covers the constants declared in it.
      if (!constants->ContainingElement()) continue;
      for (SA::ClassConstantDecl* constant : constants->Constants())
        if (constant) visit(constant);
    } else if (auto* enumCase = FastCast<SA::EnumCaseDecl>(member)) {
      if (enumCase->ContainingElement()) visit(enumCase);
    }
  }
}

}  // namespace

TypeNode::Built<MethodNode> TypeNode::CollectDeclaredMethods() const {
  // Made in the order of their names, so that the block is the array.
  std::vector<SA::MethodDecl*> declarations;
  VisitDeclaredMethods(*declaration_, [&](SA::MethodDecl* method) { declarations.push_back(method); });
  // Must order names as MethodKeys compares them, ignoring case, because the table stores each
  // name as one unbroken run. Stability keeps repeated declarations in source order.
  std::stable_sort(declarations.begin(), declarations.end(), [](const SA::MethodDecl* a, const SA::MethodDecl* b) {
    return CompareIgnoreCase(a->Name().Name.Value(), b->Name().Name.Value()) < 0;
  });
  // The tail has room for the list header alone. Nodes made in sorted order need no pointers
  // beside them.
  auto block = NodeBlock<MethodNode>::Create({declarations.size()}, {sizeof(Lazy<MethodNode>::Block), 0});
  for (SA::MethodDecl* method : declarations) block->Emplace<MethodNode>(method, this);
  auto run = NodeRun<MethodNode>::Of(block);
  return Built<MethodNode>{std::move(run.Owner), run.Count, {}, run.Tail};
}

namespace {
// A built member list takes the block its picked nodes lie in: the block's
// count keeps them, and the tail holds the list once it is published.
template <class List, class Block>
void TakeBlock(List& list, const std::shared_ptr<Block>& block) {
  list.Count = list.Picked.size();
  if (!block) return;
  // Shares the block's count but carries a null pointer. Get reaches these nodes through the
  // picked pointers and does not read the address from Owner.
  list.Owner = std::shared_ptr<const void>(block, nullptr);
  list.Tail = block->Tail();
}
}  // namespace

namespace {
// The members of one class made in the order of their names, so that the
// run of that class in the block is the array: no picked pointers. `syntax`
// is in declaration order and `name` gives the text the node's Name gives,
// so the order is the one a stable sort of the nodes gives.
template <class TList, class TNode, class TBuilt, class TBlock, class TSyntax, class TName>
TBuilt SortedRun(const std::shared_ptr<TBlock>& block, std::vector<TSyntax*>& syntax, TName name, const TypeNode* parent) {
  // Uses the same ordinal order as the case-sensitive Range search. `syntax` is the caller's
  // vector and is reordered in place.
  std::stable_sort(syntax.begin(), syntax.end(),
                   [&](const TSyntax* a, const TSyntax* b) { return CompareOrdinal(name(a), name(b)) < 0; });
  for (TSyntax* item : syntax) block->template Emplace<TNode>(item, parent);
  TBuilt list;
  list.Count = syntax.size();
  // Converted to the list's element type before it becomes an untyped pointer, because Get casts
  // it back to exactly that type. Going straight from the node class could give another address if
  // the base does not lie at its start.
  const TList* first = block->template Items<TNode>();
  list.Owner = std::shared_ptr<const void>(block, static_cast<const void*>(first));
  list.Tail = block->Tail();
  // The step is the size of the concrete node, not of the base class the list is typed by.
  list.Stride = sizeof(TNode);
  return list;
}
}  // namespace

// Works in two passes over the declaration: the first counts the fields by kind, as the block
// needs its sizes in advance, and the second makes the nodes. Both use one visitor, so the counts
// match what is then placed. Two plain fields and one promoted parameter give counts of 2, 1 and 0
// and take the mixed layout.
TypeNode::Built<FieldNode> TypeNode::CollectDeclaredFields() const {
  std::array<size_t, 3> counts{};
  std::vector<SA::FieldDecl*> plain;
  VisitDeclaredFields(*declaration_, [&]<class TSyntax>(TSyntax* syntax) {
    if constexpr (std::is_same_v<TSyntax, SA::FieldDecl>) {
      ++counts[0];
      plain.push_back(syntax);
    } else if constexpr (std::is_same_v<TSyntax, SA::FormalParam>) {
      ++counts[1];
    } else {
      ++counts[2];
    }
  });
  // Most types declare plain fields alone: their block is made for that
  // class alone, with one count in its header rather than three.
  if (!plain.empty() && counts[1] == 0 && counts[2] == 0) {
    auto block = NodeBlock<FieldDeclNode>::Create({plain.size()}, {sizeof(Lazy<FieldNode>::Block), 0});
    return SortedRun<FieldNode, FieldDeclNode, Built<FieldNode>>(
        block, plain, [](const SA::FieldDecl* field) { return field->Name().Value(); }, this);
  }
  // The tail reserves one pointer per node besides the header. With no fields at all the picked
  // list stays empty and Make falls back to the shared empty block.
  auto block = NodeBlock<FieldDeclNode, ConstructorPropertyNode, PropertyNode>::Create(
      counts, {sizeof(Lazy<FieldNode>::Block), sizeof(const FieldNode*)});
  Built<FieldNode> list;
  list.Picked.reserve(counts[0] + counts[1] + counts[2]);
  VisitDeclaredFields(*declaration_, [&]<class TSyntax>(TSyntax* syntax) {
    if constexpr (std::is_same_v<TSyntax, SA::FieldDecl>) list.Picked.push_back(block->Emplace<FieldDeclNode>(syntax, this));
    else if constexpr (std::is_same_v<TSyntax, SA::FormalParam>) list.Picked.push_back(block->Emplace<ConstructorPropertyNode>(syntax, this));
    else list.Picked.push_back(block->Emplace<PropertyNode>(syntax, this));
  });
  // The block does not hold nodes of different classes in name order, so the pointers are sorted
  // instead. Being stable, the sort leaves the first declared of equal names in front.
  SortByName(list.Picked, false);
  TakeBlock(list, block);
  return list;
}

// Follows the two passes of CollectDeclaredFields, with class constants and enum cases as the
// kinds. A type with an enum case takes the mixed layout, where constants and cases are sorted
// together and found by the same search.
TypeNode::Built<ConstantNode> TypeNode::CollectDeclaredConstants() const {
  std::array<size_t, 2> counts{};
  std::vector<SA::ClassConstantDecl*> plain;
  VisitDeclaredConstants(*declaration_, [&]<class TSyntax>(TSyntax* syntax) {
    if constexpr (std::is_same_v<TSyntax, SA::ClassConstantDecl>) {
      ++counts[0];
      plain.push_back(syntax);
    } else {
      ++counts[1];
    }
  });
  // Enum cases are rare beside class constants: a block of class constants
  // alone, as for plain fields.
  if (!plain.empty() && counts[1] == 0) {
    auto block = NodeBlock<ClassConstantNode>::Create({plain.size()}, {sizeof(Lazy<ConstantNode>::Block), 0});
    return SortedRun<ConstantNode, ClassConstantNode, Built<ConstantNode>>(
        block, plain, [](const SA::ClassConstantDecl* constant) { return constant->Name(); }, this);
  }
  auto block = NodeBlock<ClassConstantNode, EnumCaseNode>::Create(counts, {sizeof(Lazy<ConstantNode>::Block), sizeof(const ConstantNode*)});
  Built<ConstantNode> list;
  list.Picked.reserve(counts[0] + counts[1]);
  VisitDeclaredConstants(*declaration_, [&]<class TSyntax>(TSyntax* syntax) {
    if constexpr (std::is_same_v<TSyntax, SA::ClassConstantDecl>) list.Picked.push_back(block->Emplace<ClassConstantNode>(syntax, this));
    else list.Picked.push_back(block->Emplace<EnumCaseNode>(syntax, this));
  });
  SortByName(list.Picked, false);
  TakeBlock(list, block);
  return list;
}

// ---- lookups ----

std::shared_ptr<const Tables::ITableFunction> TypeNode::GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const {
  using ControlFlow::Analysis::Tables::MergedFunction;
  // A declared method hides one of the same name from a trait: traits are searched only if the
  // type declares none. Several declarations of one name are merged into one function.
  auto range = FindDeclaredMethods(name);
  std::shared_ptr<const Tables::ITableFunction> declared;
  if (range.size() == 1) declared = range.front();
  else if (!range.empty()) declared = MergedFunction::Merge(std::vector<std::shared_ptr<const Tables::ITableFunction>>(range.begin(), range.end()));
  else declared = Helpers::TraitHelpers::FindTraitMethod(*this, visited, name);
  std::shared_ptr<const IMethodNode> extension;
  // Stops at the first link that knows the name, so the PHPDoc members, which are in front, win
  // over the later extensions.
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next())
    if (link->TryGetMethod(name, 0, extension)) break;
  if (!extension) return declared;
  if (!declared) return extension;
  // An extension method does not replace the declared or trait one; both are merged, the latter
  // first.
  return MergedFunction::Merge(std::vector<std::shared_ptr<const Tables::ITableFunction>>{declared, extension});
}

std::shared_ptr<const Tables::ITableVar> TypeNode::GetField(const Syntax::Name& name) const {
  // Unlike GetMethod, the extensions are asked first and their answer is final: a documented
  // property hides a declared field of the same name. Then come the declared fields and, last,
  // those of the traits.
  std::shared_ptr<const IFieldNode> field;
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next())
    if (link->TryGetField(name.Value(), field)) return field;
  auto range = Range<FieldNode>(FieldsFromDecls(), name.Value(), false);
  if (!range.empty()) return range.front();
  if (TraitUses().empty()) return nullptr;
  return Helpers::TraitHelpers::GetMemberFromTrait<IFieldNode>(
      *this, name.Value(), &Helpers::TraitHelpers::TraitFields);
}

std::shared_ptr<const Tables::ITableConstant> TypeNode::GetConstant(const Syntax::Name& name) const {
  // Declared constants and enum cases come before trait constants. The extensions are not asked,
  // as they take no part in constants here.
  auto range = Range<ConstantNode>(ClassConstantsFromDecls(), name.Value(), false);
  if (!range.empty()) return range.front();
  if (TraitUses().empty()) return nullptr;
  return Helpers::TraitHelpers::GetMemberFromTrait<IConstantNode>(
      *this, name.Value(), &Helpers::TraitHelpers::TraitConstants);
}

std::vector<std::shared_ptr<const IMethodNode>> TypeNode::GetMethods(Tables::VisitedTypes* visited, MemberSources sources) const {
  // Bit 1 selects the declared methods, bit 4 those of the traits, and the whole value is passed
  // on to the extensions. The parts are joined in that order without removing repeats, so a name
  // GetMethod would hide or merge can appear more than once.
  const auto flags = static_cast<int32_t>(sources);
  std::vector<std::shared_ptr<const IMethodNode>> result;
  if (flags & 1) {
    auto declared = MethodsFromDecls();
    result.reserve(declared.size());
    for (size_t i = 0; i < declared.size(); ++i) result.push_back(declared[i]);
  }
  if ((flags & 4) && !TraitUses().empty()) {
    // Adapted by the uses' rules and bound to their arguments, as a look-up finds them.
    auto fromTraits = Helpers::TraitHelpers::EnumerateTraitMethods(*this, visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next()) {
    auto part = link->GetMethods(flags);
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

std::vector<std::shared_ptr<const IFieldNode>> TypeNode::GetFields(Tables::VisitedTypes* visited, MemberSources sources) const {
  // Joined as in GetMethods. The order of the parts is not the precedence of GetField: extension
  // fields come last here although they win a single look-up.
  const auto flags = static_cast<int32_t>(sources);
  std::vector<std::shared_ptr<const IFieldNode>> result;
  if (flags & 1) {
    auto declared = FieldsFromDecls();
    result.reserve(declared.size());
    for (size_t i = 0; i < declared.size(); ++i) result.push_back(declared[i]);
  }
  if ((flags & 4) && !TraitUses().empty()) {
    auto fromTraits = Helpers::TraitHelpers::GetMembersFromTraits<IFieldNode>(
        *this, &Helpers::TraitHelpers::TraitFields, visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next()) {
    auto part = link->GetFields(flags);
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

std::vector<std::shared_ptr<const IConstantNode>> TypeNode::GetConstants(Tables::VisitedTypes* visited, MemberSources sources) const {
  // Only bits 1 and 4 have an effect here, for there is no extension part.
  const auto flags = static_cast<int32_t>(sources);
  std::vector<std::shared_ptr<const IConstantNode>> result;
  if (flags & 1) {
    auto declared = ClassConstantsFromDecls();
    result.reserve(declared.size());
    for (size_t i = 0; i < declared.size(); ++i) result.push_back(declared[i]);
  }
  if ((flags & 4) && !TraitUses().empty()) {
    auto fromTraits = Helpers::TraitHelpers::GetMembersFromTraits<IConstantNode>(
        *this, &Helpers::TraitHelpers::TraitConstants, visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  return result;
}

std::vector<std::shared_ptr<const IMethodNode>> TypeNode::Methods() const {
  // A fresh set for each call, so one listing does not inherit the types another has visited.
  Tables::VisitedTypes visited;
  return GetMethods(&visited, MemberSources::All);
}
std::vector<std::shared_ptr<const IFieldNode>> TypeNode::Fields() const {
  Tables::VisitedTypes visited;
  return GetFields(&visited, MemberSources::All);
}
std::vector<std::shared_ptr<const IConstantNode>> TypeNode::Constants() const {
  Tables::VisitedTypes visited;
  return GetConstants(&visited, MemberSources::All);
}

// ---- mixins, attributes, platform ----

void TypeNode::CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                             ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                             ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const {
  // A node of this very type carries its name: no name built per look-up.
  const bool own = reached && reached->TableType().get() == static_cast<const Tables::ITableType*>(this);
  // Mixins known by the type's name are collected even when the doc block has no mixin tag, hence
  // before the flag is tested.
  Common::TypeNodeMixins::CollectWellKnownMixins(own ? reached->Name() : QualifiedName(), list, graph, reached, origin);
  if (!(ExtraFlags() & MixinTags)) return;
  SA::IDocBlock* doc = PHPDocBlock();
  if (!doc) return;
  // Passed by reference to each call below, so a context made for one tag can serve the following
  // ones.
  std::unique_ptr<TypeRef::TypeRefContext> ctx;
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    int32_t relation = 0;
    if (typeid(*e) == typeid(DocComments::MixinTag)) relation = 1;
    else if (typeid(*e) == typeid(DocComments::RequireExtendsTag)) relation = 19;
    else if (typeid(*e) == typeid(DocComments::RequireImplementsTag)) relation = 35;
    else continue;
    // The cast is unchecked and relies on the exact type tests above having let through only the
    // three tag classes.
    auto* tag = static_cast<DocComments::TypeVarDescTag*>(e);
    if (!tag->TypeName()) continue;
    Common::TypeNodeMixins::CollectMixinsOfText(*tag->TypeName(), naming_, this, relation, ctx, list, graph, reached, origin);
  }
}

bool TypeNode::MayHaveMixins() const {
  // The test to make before CollectMixins: it covers the same two sources, tags and well-known
  // names. A source added to one has to be added to the other, or its mixins may be passed over.
  return (ExtraFlags() & MixinTags) || Common::TypeNodeMixins::HasWellKnownMixins(QualifiedName());
}

std::vector<const SA::AttributeElement*> TypeNode::PHPAttributes() const { return Support::AttributesOf(declaration_); }

PlatformCheckResult TypeNode::CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                                  std::optional<Environments::Version>& version,
                                                  std::optional<std::u16string>& message,
                                                  std::optional<std::u16string>& replacement) const {
  return BaseAstNode::CheckTargetPlatform((ExtraFlags() & Deprecated) != 0, environment, version, message, replacement);
}

bool TypeNode::TryGetFacadeAccessor(std::u16string& accessor, Syntax::QualifiedName& className) const {
  return Common::TypeNodeFacade::TryGetFacadeAccessor(extensions_.get(), accessor, className);
}

// ---- type context ----

TypeRefMask TypeNode::GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const {
  // Inside a trait, `self` means the class that uses it, which is not known here, so the answer is
  // any type.
  if (IsTrait()) return TypeRefMask::AnyType();
  const Syntax::QualifiedName name = QualifiedName();
  TypeRefMask mask;
  if (name.IsReservedClassName()) {
    mask = ctx.GetTypeMaskOfReservedClassName(name.Name(), this, nullptr, {});
  } else {
    const int32_t slot = ctx.AddToContext(ctx.CreateClassTypeRef(name, {}));
    // The mask keeps one bit per type index and has room for indexes below 62. Slot 61 still gets
    // its bit, while slot 62 widens to any type.
    mask = slot >= 62 ? TypeRefMask::AnyType() : TypeRef::TypeRefContext::MaskOfIndex(slot);
  }
  if (mask.IsAnyType()) return mask;
  // A value typed by a class may be an instance of a subclass, unless the class is final. Any type
  // returns before this point and carries no such mark.
  return mask.WithIncludesSubclasses(!IsFinal());
}

TypeRefMask TypeNode::GetParentTypeRef(TypeRef::TypeRefContext& ctx) const {
  if (IsTrait()) return TypeRefMask::AnyType();
  // The documented arguments of the base go along in the spec, so a parent written as `Bar<int>`
  // keeps its argument.
  return ControlFlow::TypeRef::TypeRefContextExtensions::GetTypeMask(ctx, BaseClassName(), naming_, this, nullptr);
}

bool TypeNode::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext*,
                                  TypeRefMask& mask) const {
  // The mask is zero whenever false is returned. The call site takes no part in the answer.
  mask = 0;
  const DocComments::TypeAliasTag* tag = nullptr;
  const SA::LangElement* owner = nullptr;
  // Asked for each class name of each type text read in the type's scope.
  if ((ExtraFlags() & NoTypeNames) != 0) return false;
  if (!ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(declaration_, name, tag, owner)) return false;
  // The tag found may belong to an enclosing element, yet it is resolved with this type's naming
  // context.
  mask = Support::TemplateMask(ctx, tag, naming_, this, GlobalCode());
  return true;
}

// ---- stub model ----

std::shared_ptr<Manual::Model::Type> TypeNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  // Turns the type into a stub record. The members are the type's own and the documented ones;
  // traits appear as use statements in text, not as copies of their members.
  auto record = std::make_shared<Manual::Model::Type>();
  SA::IDocBlock* doc = PHPDocBlock();
  record->Name = std::u16string(name_.Text());
  record->Attributes = Ext::AsMemberAttributes(declaration_->Modifiers());
  record->Summary = Ext::AsLocalizedString(DocComments::DocCommentExtensions::GetSummary(doc), u"en");
  record->TypeArguments = Ext::GetTypeArgumentsName(this);
  if (const auto base = BaseClassName(); base.HasValue()) record->BaseClass = ControlFlow::TypeRef::Helpers::TypeHelpers::ReduceTypeSpec(base, declaration_);
  record->Interfaces = Ext::GetTypeInterfacesName(this, declaration_);
  record->Mixins = Ext::GetTypeMixinsName(this, AstHelpers::GetProject(GlobalCode()->SourceUnit()));
  record->Uri = Ext::GetRelativeUri(this);
  if (doc)
    if (auto* see = SA::DocBlockExtensions::GetElementOfType<DocComments::SeeTag>(*doc); see && see->Description())
      record->SeeAlso = *see->Description();
  const auto declaredAndDoc = MemberSources::Declared | MemberSources::PhpDoc;
  // The visited set is read only by the trait step, so null will do for declared and PHPDoc
  // members. Nodes that do not offer the serializable interface are skipped.
  for (const auto& method : GetMethods(nullptr, declaredAndDoc)) {
    if (auto* serializable = FastCast<const Common::ISerializableModel<Manual::Model::Function>>(method.get()))
      record->Methods.push_back(Project::ProjectContainerSerializer::Cleanup(serializable->Serialize()));
  }
  for (const auto& field : GetFields(nullptr, declaredAndDoc)) {
    // The fields dropped here for other types are kept for a trait, because a trait's members
    // become members of the classes that use it.
    if (!IsTrait() && (static_cast<uint16_t>(field->MemberAttributes()) & 3) == 1) continue;
    if (HasAnyFlag(field->Kind(), NodeKind::IsInternal | NodeKind::IsIgnored)) continue;
    if (auto* serializable = FastCast<const Common::ISerializableModel<Manual::Model::ConstantOrProperty>>(field.get()))
      record->ConstantsAndProperties.push_back(serializable->Serialize());
  }
  for (const auto& constant : GetConstants(nullptr, declaredAndDoc)) {
    if (auto* serializable = FastCast<const Common::ISerializableModel<Manual::Model::ConstantOrProperty>>(constant.get()))
      record->ConstantsAndProperties.push_back(serializable->Serialize());
  }
  if (doc) {
    for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
      auto* import = FastCast<DocComments::TypeImportTag>(e);
      auto* local = FastCast<DocComments::TypeTag>(e);
      if (!import && !local) continue;
      // Created at the first alias tag, so a type without one leaves it unset.
      if (!record->TypeAliases) record->TypeAliases.emplace();
      // An import of `Row` from `Repo` is stored under the tag's identifier as `Row from Repo`. If
      // either part is missing, the tag is treated below like a local alias and needs a type text
      // and an identifier. A repeated identifier replaces the earlier entry.
      if (import && import->ImportedType() && import->ImportedFrom()) {
        record->TypeAliases->InsertOrAssign(std::u16string(import->IdentifierText()),
                                            *import->ImportedType() + u" from " +
                                                ControlFlow::TypeRef::Helpers::TypeHelpers::ReduceTypeSpec(*import->ImportedFrom(), declaration_));
      } else {
        auto* tag = import ? static_cast<DocComments::TypeAliasTag*>(import) : local;
        if (tag->TypeName() && !tag->TypeName()->empty() && !tag->IdentifierText().empty())
          record->TypeAliases->InsertOrAssign(std::u16string(tag->IdentifierText()), *tag->TypeName());
      }
    }
  }
  // A non-empty list of uses implies that `rare_` exists, so it can be read directly.
  if (!TraitUses().empty()) record->TraitUses = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(rare_->TraitUses, nullptr);
  std::vector<std::u16string> annotations;
  for (SA::AttributeGroup* group : SA::AstExtensions::GetAttributes(*declaration_)) {
    std::u16string text = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(group);
    // Keeps only groups whose generated code starts with `#`, the form of PHP attributes. The test
    // for empty text has to come first, as front() needs a character.
    if (!text.empty() && text.front() == u'#') annotations.push_back(std::move(text));
  }
  if (!annotations.empty()) record->Annotations = std::move(annotations);
  std::optional<std::u16string> reason, replacement;
  // Asked again instead of reading the cached Deprecated flag, because the record also needs the
  // reason and the replacement, which the flag does not keep.
  if (ControlFlow::Analysis::Helpers::SemanticUtils::IsDeprecated(declaration_, reason, replacement)) {
    record->Compatibility = std::make_shared<Manual::Model::CompatibilityInfo>();
    record->Compatibility->DeprecatedFrom = u"*";
    record->Compatibility->Message = reason;
    record->Compatibility->Replacement = replacement;
  }
  return record;
}

}  // namespace Quillon::PHP::Nodes::Ast
