/*
 * Builds a type of a library (class, interface, trait or enum) from its declaration record and
 * answers questions about its members. The constructor does all the building: it sorts the
 * members, indexes the methods by hash, parses the trait uses and chains the extensions, and the
 * const methods afterwards only read that state. A look-up by name tries the type's own members
 * first, then those of used traits, then, for methods and fields, the extension chain. The list
 * methods append the same sources in the same order as their flags ask, and GenerateCode prints
 * PHP source from those lists. Nodes are handed out through Share, which ties them to the library
 * when there is one.
 */
#include "model/library/LibraryTypeNode.h"

#include <algorithm>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/common/TypeNodeEloquentExtension.h"
#include "model/common/TypeNodeEnum.h"
#include "model/common/TypeNodeFacade.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NodeComparerByName.h"
#include "model/project/StringExtension.h"
#include "model/project/TraitHelpers.h"
#include "model/project/TypeHelpers.h"
#include "platform/StringComparison.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

namespace CT = ControlFlow::TypeRef;
using Attr = Syntax::PhpMemberAttributes;
using Helpers::TraitHelpers;

// Equal names keep the order of the record, since the sort is stable. A list searched by FindExact
// must be sorted here with the ordinal comparer, or the binary search can miss names that are
// present.
template <class T>
void SortByName(std::vector<std::unique_ptr<T>>& nodes, const NodeComparerByName& comparer) {
  if (nodes.size() < 2) return;
  std::stable_sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) { return comparer.Compare(a.get(), b.get()) < 0; });
}

// Needs a list in ordinal order, so it serves fields and constants but not methods_, which is
// sorted without regard to case. Of several equal names the first one wins.
template <class T>
const T* FindExact(const std::vector<std::unique_ptr<T>>& nodes, std::u16string_view name) {
  auto it = std::lower_bound(nodes.begin(), nodes.end(), name, [](const std::unique_ptr<T>& node, std::u16string_view n) {
    return NodeComparerByName::OrdinalComparer().CompareText(node->Name(), n) < 0;
  });
  // The search stops at the first name not below the wanted one, which need not be equal: in "a",
  // "c" a search for "b" lands on "c", and only this test turns that into null.
  return it != nodes.end() && (*it)->Name() == name ? it->get() : nullptr;
}

}  // namespace

// The order of the steps matters: parsing the trait uses needs the name and the base class, and
// the extensions receive this type, so they come last, when its members are in place.
LibraryTypeNode::LibraryTypeNode(const Manual::Model::Type& record, const BaseNode* owner)
    : BaseLibraryNode(owner), attributes_(Common::SerializableModelExtensions::AsPhpMemberAttributes(record.Attributes)) {
  // Found once and kept, because Share and HostOf ask for it on look-ups. The owner must therefore
  // already lead to its library when the type is created.
  library_ = LibraryNode();
  SetCompatibility(LibraryNodeCompatibility::TryCreate(record.Compatibility.get(), nullptr));
  StoreUri(record.Uri.value_or(u""));
  StoreSummary(record.Summary);
  StoreSeeAlso(record.SeeAlso);
  if (record.Annotations && !record.Annotations->empty()) {
    std::shared_ptr<Syntax::Ast::IDocEntry> entries;
    Common::SerializableModelExtensions::ResolveMemberAnnotations(*record.Annotations, entries, phpAttributes_);
    // An empty list is dropped, so a null pointer is the one form of "no attributes" that this
    // constructor leaves behind.
    if (phpAttributes_ && phpAttributes_->empty()) phpAttributes_.reset();
  }
  name_ = Intern(Syntax::QualifiedName::Parse(record.Name.value_or(u""), true));
  if (record.TypeArguments)
    for (const auto& name : *record.TypeArguments)
      typeArguments_.push_back(std::make_shared<TypeRef::TypeAliasRef::SimpleTemplateTypeRef>(InternName(name), -1));
  if (record.TypeAliases) {
    for (const auto& [alias, text] : *record.TypeAliases) {
      // An alias that stands for its own name would resolve to itself and say nothing new, so it
      // is skipped like one with an empty name or text.
      if (alias.empty() || text.empty() || alias == text) continue;
      // Text with " from " names an alias imported from another type. In "Shape from App\User" the
      // separator is found at 5, so the first 5 characters give "Shape" and the text from 11 on
      // gives the type "App\User". With nothing before the separator the text is kept as a plain
      // type.
      const size_t from = text.find(u" from ");
      if (from != std::u16string::npos && from > 0) {
        typeAliases_.push_back(std::make_shared<TypeRef::TypeAliasRef::TypeRef>(
            InternName(alias), -1, std::u16string(), nullptr, this, Intern(std::u16string_view(text).substr(0, from)), false,
            Intern(Syntax::QualifiedName::Parse(std::u16string_view(text).substr(from + 6), true))));
      } else {
        typeAliases_.push_back(std::make_shared<TypeRef::TypeAliasRef::TypeRef>(InternName(alias), -1, Intern(text), nullptr, this,
                                                                                 std::nullopt, false, Syntax::QualifiedName()));
      }
    }
  }
  // Reads a base class or interface as written in the record. Only the name is interned; the rest
  // of the spec stays as parsed, and GenerateCode prints the spec text of interfaces from it.
  auto spec = [this](const std::u16string& text) {
    TypeRef::QualifiedNameSpec made = ControlFlow::NameUtils::MakeQualifiedNameSpec(&text, nullptr);
    made.Name = Intern(made.Name);
    return made;
  };
  if (record.BaseClass && !record.BaseClass->empty()) baseClass_ = spec(*record.BaseClass);
  if (record.Interfaces)
    for (const auto& text : *record.Interfaces)
      if (!text.empty()) implements_.push_back(spec(text));
  for (const auto& method : record.Methods)
    if (method) methods_.push_back(LibraryMethodNode::Create(*method, this));
  // Gives GetMethods its order. It also brings overloads of one name together, which the hash
  // index below builds on, so it has to run first.
  SortByName(methods_, NodeComparerByName::OrdinalIgnoreCaseComparer());
  methodKeys_.reserve(methods_.size());
  // The keys hold raw pointers to nodes owned by methods_, so no method may be removed or replaced
  // once the index exists.
  for (const auto& method : methods_) methodKeys_.push_back(MethodKey{method->MemberName().GetHashCode(), method->MemberName(), method.get()});
  // Stable on purpose: different names can share a hash, and keeping the name order inside such a
  // run leaves equal names side by side. GetMethod collects overloads as one unbroken stretch and
  // would lose some if they were scattered.
  std::stable_sort(methodKeys_.begin(), methodKeys_.end(), [](const MethodKey& a, const MethodKey& b) { return a.Hash < b.Hash; });
  // Gathers one bit per hash. A clear bit proves that no method has the hash; a set bit proves
  // nothing, as several hashes can map to the same bit.
  for (const MethodKey& key : methodKeys_) methodFilter_ |= MethodFilterBit(key.Hash);
  for (const auto& member : record.ConstantsAndProperties) {
    if (!member) continue;
    // The property test comes first and decides for a member that would pass both. A member that
    // is neither is left out.
    if (member->IsProperty()) fields_.push_back(std::make_unique<LibraryFieldNode>(*member, this));
    else if (member->IsConstant()) constants_.push_back(std::make_unique<LibraryClassConstantNode>(*member, this));
  }
  // Fields and constants are sorted with case respected, the order in which FindExact searches
  // them.
  SortByName(fields_, NodeComparerByName::OrdinalComparer());
  SortByName(constants_, NodeComparerByName::OrdinalComparer());
  if (record.Mixins && !record.Mixins->empty()) {
    std::u16string joined;
    for (const auto& mixin : *record.Mixins) {
      // Several mixins become one union text, "A" and "B" giving "A|B", which CollectMixins later
      // hands over as a single type text.
      if (!joined.empty()) joined += u'|';
      joined += mixin;
    }
    mixins_ = Intern(joined);
  }
  if (record.TraitUses && !record.TraitUses->empty()) {
    std::optional<Syntax::QualifiedName> base;
    if (baseClass_.HasValue()) base = baseClass_.Name;
    traitUses_ = Common::SerializableModelExtensions::ParseTraitsUse(name_, base, *record.TraitUses);
    // The look-ups test only the pointer, so an empty list must not stay behind, or they would set
    // up trait searches for nothing.
    if (traitUses_ && traitUses_->empty()) traitUses_.reset();
  }
  // Each applying extension goes in front of the chain. The extensions hold
  // the tables weakly, so tables that nothing owns (a library outside any
  // shared pointer) give none.
  std::shared_ptr<const Tables::ITables> tables;
  // A pointer can be non-null and still have a use count of zero when it has no control block. A
  // weak pointer made from it would be expired at once, so such tables are treated as absent.
  if (!TryGetTables(this, tables) || tables.use_count() == 0) tables.reset();
  if (tables) {
    Common::TypeNodeEloquentExtension::CreateIfAppliable(*this, tables, extensions_);
    if (record.FacadeAccessor) Common::TypeNodeFacade::CreateIfAppliable(*this, tables, *record.FacadeAccessor, extensions_);
  }
  // Enum members need no tables, so this runs even for a type without them. Being created last, an
  // enum extension stands at the head of the chain and is asked first.
  Common::TypeNodeEnum::CreateIfAppliable(*this, extensions_);
}

LibraryTypeNode::~LibraryTypeNode() = default;

// A class is whatever carries none of the three other kind bits, so abstract and final classes
// count as well.
bool LibraryTypeNode::IsClass() const {
  return (static_cast<uint16_t>(attributes_) & (static_cast<uint16_t>(Attr::Interface) | static_cast<uint16_t>(Attr::Trait) |
                                                 static_cast<uint16_t>(Attr::Enum))) == 0;
}

std::u16string LibraryTypeNode::ToString() const {
  return u"Library: " + Helpers::TypeHelpers::HeaderString(*this, true, false, nullptr);
}

// Null stays null. With a library, the library makes the pointer, so callers need not know how the
// node is owned.
template <class T>
std::shared_ptr<const T> LibraryTypeNode::Share(const T* node) const {
  if (!node) return nullptr;
  if (library_) return library_->Share(node);
  // A type outside any library lives as long as its owner keeps it; hand out
  // a non-owning pointer.
  return std::shared_ptr<const T>(std::shared_ptr<const T>(), node);
}

// The span looks into traitUses_ and is valid only as long as this type lives.
std::span<Syntax::Ast::TraitsUse* const> LibraryTypeNode::TraitUses() const {
  if (!traitUses_) return {};
  return std::span<Syntax::Ast::TraitsUse* const>(traitUses_->data(), traitUses_->size());
}

// Names come in the order of the use clauses. References without a qualified name are skipped, and
// a trait used twice is listed twice.
std::vector<Syntax::QualifiedName> LibraryTypeNode::UsedTraitNames() const {
  std::vector<Syntax::QualifiedName> names;
  for (Syntax::Ast::TraitsUse* use : TraitUses())
    for (Syntax::Ast::TypeRef* trait : use->TraitsList())
      if (auto name = trait ? trait->QualifiedName() : std::nullopt) names.push_back(*name);
  return names;
}

namespace {

// Bundles what the trait helpers need to search on behalf of this type. The host points back at
// the type and may borrow its tables, so it is built for one call and must not outlive the type.
TraitHelpers::Host HostOf(const LibraryTypeNode& type) {
  TraitHelpers::Host host;
  host.Type = &type;
  host.Owner = &type;
  host.Uses = type.TraitUses();
  if (host.Uses.empty()) return host;
  host.Table = type.TraitUseTable().Get(host.Uses, type);
  // The library found once at construction: no walk up the owners per look-up,
  // and its tables borrowed, as the caller's pointer to this type keeps them.
  if (const Library::LibraryNode* library = type.OwningLibrary()) {
    host.Library = library;
    // An override set on the library takes precedence; otherwise the library itself serves as the
    // tables.
    host.BorrowedTables = library->TablesOverride() ? library->TablesOverride().get() : static_cast<const Tables::ITables*>(library);
  } else {
    // Without a library the tables are looked up through the owners, and the host holds them by
    // shared pointer rather than borrowing.
    BaseLibraryNode::TryGetTables(&type, host.Tables);
  }
  return host;
}

}  // namespace

std::shared_ptr<const Tables::ITableFunction> LibraryTypeNode::GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const {
  const int32_t hash = name.GetHashCode();
  // A clear filter bit skips the binary search altogether. Otherwise the search lands on the first
  // key of the hash run. With hashes 5, 9, 9, 9 for a, b, c, c, a search for c starts at index 1,
  // steps over b to 2 and ends at 4, leaving two methods to merge.
  auto it = (methodFilter_ & MethodFilterBit(hash)) == 0 ? methodKeys_.end() : std::lower_bound(methodKeys_.begin(), methodKeys_.end(), hash, [](const MethodKey& key, int32_t h) { return key.Hash < h; });
  // Skip other names of the same hash; equal names follow each other.
  while (it != methodKeys_.end() && it->Hash == hash && !it->Name.Equals(name)) ++it;
  if (it != methodKeys_.end() && it->Hash == hash) {
    auto last = it + 1;
    while (last != methodKeys_.end() && last->Hash == hash && last->Name.Equals(name)) ++last;
    // The usual single match is returned as it is, without building a merged function.
    if (last - it == 1) return Share(it->Node);
    // A real method and a doc-comment one of the same name, or overloads.
    std::vector<std::shared_ptr<const Tables::ITableFunction>> parts;
    parts.reserve(static_cast<size_t>(last - it));
    for (; it != last; ++it) parts.push_back(Share(it->Node));
    return ControlFlow::Analysis::Tables::MergedFunction::Merge(std::move(parts));
  }
  // Reached only when the type has no method of that name itself, so its own methods hide those of
  // its traits, as in PHP.
  if (traitUses_)
    if (auto fromTrait = TraitHelpers::FindTraitMethod(HostOf(*this), visited, name)) return fromTrait;
  std::shared_ptr<const IMethodNode> extension;
  // The first link that knows the name wins, so the order of the chain decides between extensions.
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next())
    if (link->TryGetMethod(name, 0, extension)) return extension;
  return nullptr;
}

// Names must match exactly, including case. Unlike methods and fields, constants are never asked
// of the extensions.
std::shared_ptr<const Tables::ITableConstant> LibraryTypeNode::GetConstant(const Syntax::Name& name) const {
  if (auto* own = FindExact(constants_, name.Value())) return Share(own);
  if (!traitUses_) return nullptr;
  // Asks for trait constants alone, as the type's own were just searched. The list is built anew
  // on each such call, and the first match wins.
  for (const auto& constant : GetConstants(nullptr, Traits))
    if (constant && constant->Name() == name.Value()) return constant;
  return nullptr;
}

// The type's own field hides a trait's field of the same name, and both hide one from an
// extension.
std::shared_ptr<const Tables::ITableVar> LibraryTypeNode::GetField(const Syntax::Name& name) const {
  if (auto* own = FindExact(fields_, name.Value())) return Share(own);
  if (traitUses_)
    for (const auto& field : GetFields(nullptr, Traits))
      if (field && field->Name() == name.Value()) return field;
  // An enum's name and value, a model's attributes: members the type has
  // without declaring them are read like declared ones.
  std::shared_ptr<const IFieldNode> extension;
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next())
    if (link->TryGetField(name.Value(), extension)) return extension;
  return nullptr;
}

// Appends the type's own methods in name order, then trait methods, then those of extensions.
// Nothing here removes a name that occurs in more than one source.
std::vector<std::shared_ptr<const IMethodNode>> LibraryTypeNode::GetMethods(Tables::VisitedTypes* visited, int32_t flags) const {
  std::vector<std::shared_ptr<const IMethodNode>> result;
  if (flags & (Own | DocComment)) {
    for (const auto& method : methods_) {
      // Methods from doc comments share methods_ with real ones and are told apart only by their
      // class. Own alone leaves them out, DocComment alone gives just them, and both flags
      // together give the whole list.
      const bool fromDoc = FastCast<const PhpDocLibraryMethodNode>(method.get()) != nullptr;
      if ((fromDoc && (flags & DocComment)) || (!fromDoc && (flags & Own))) result.push_back(Share<IMethodNode>(method.get()));
    }
  }
  if ((flags & Traits) && traitUses_) {
    auto fromTraits = TraitHelpers::EnumerateTraitMethods(HostOf(*this), visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next()) {
    // Extensions are asked whatever the flags are; they receive the flags and have to apply them
    // themselves.
    auto part = link->GetMethods(flags);
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

std::vector<std::shared_ptr<const IFieldNode>> LibraryTypeNode::GetFields(Tables::VisitedTypes* visited, int32_t flags) const {
  std::vector<std::shared_ptr<const IFieldNode>> result;
  if (flags & Own)
    for (const auto& field : fields_) result.push_back(Share<IFieldNode>(field.get()));
  if ((flags & Traits) && traitUses_) {
    auto fromTraits = TraitHelpers::GetMembersFromTraits<IFieldNode>(
        HostOf(*this), &TraitHelpers::TraitFields, visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  for (const Common::TypeNodeExtension* link = extensions_.get(); link; link = link->Next()) {
    auto part = link->GetFields(flags);
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

void LibraryTypeNode::CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list,
                                    ControlFlow::TypeRef::Helpers::ClassRefGraph& graph, ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                                    ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const {
  // Comes before the test for an empty text, because a type can have well-known mixins by its name
  // while its record lists none.
  Common::TypeNodeMixins::CollectWellKnownMixins(name_, list, graph, reached, origin);
  if (mixins_.empty()) return;
  std::unique_ptr<TypeRef::TypeRefContext> ctx;
  Common::TypeNodeMixins::CollectMixinsOfText(mixins_, nullptr, this, 1, ctx, list, graph, reached, origin);
}

// A quick test that lets callers skip CollectMixins. It must cover the same two sources, so a new
// source there has to be added here too.
bool LibraryTypeNode::MayHaveMixins() const { return !mixins_.empty() || Common::TypeNodeMixins::HasWellKnownMixins(name_); }

bool LibraryTypeNode::TryGetFacadeAccessor(std::u16string& accessor, Syntax::QualifiedName& className) const {
  return Common::TypeNodeFacade::TryGetFacadeAccessor(extensions_.get(), accessor, className);
}

std::vector<const Syntax::Ast::AttributeElement*> LibraryTypeNode::PHPAttributes() const {
  return Common::SerializableModelExtensions::AttributesOf(phpAttributes_);
}

std::vector<std::shared_ptr<const IConstantNode>> LibraryTypeNode::GetConstants(Tables::VisitedTypes* visited, int32_t flags) const {
  std::vector<std::shared_ptr<const IConstantNode>> result;
  if (flags & Own)
    for (const auto& constant : constants_) result.push_back(Share<IConstantNode>(constant.get()));
  if ((flags & Traits) && traitUses_) {
    auto fromTraits = TraitHelpers::GetMembersFromTraits<IConstantNode>(
        HostOf(*this), &TraitHelpers::TraitConstants, visited);
    result.insert(result.end(), fromTraits.begin(), fromTraits.end());
  }
  return result;
}

TypeRefMask LibraryTypeNode::GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const {
  // Inside a trait, self means the class that uses it, which is not known here, so the answer is
  // any type.
  if (IsTrait()) return TypeRefMask::AnyType();
  if (!!name_.IsSimpleName() && name_.Name().IsReservedClassName())
    return ctx.GetTypeMaskOfReservedClassName(name_.Name(), this, nullptr, {});
  return ctx.GetClassTypeMask(name_);
}

TypeRefMask LibraryTypeNode::GetParentTypeRef(TypeRef::TypeRefContext& ctx) const {
  return CT::TypeRefContextExtensions::GetTypeMask(ctx, baseClass_, nullptr, this, nullptr);
}

// Type arguments come before aliases, so an argument hides an alias of the same name. The mask is
// written in every case, as zero when the name is unknown.
bool LibraryTypeNode::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                         const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const {
  std::shared_ptr<const TypeRef::TypeAliasRef> entry;
  if (TypeRef::TypeAliasRefExtensions::TryFind(typeArguments_, name.Value(), entry)) {
    mask = CT::TypeRefContextExtensions::GetTypeMask(ctx, entry.get(), callSite);
    return true;
  }
  for (const auto& alias : typeAliases_) {
    if (!Platform::OrdinalIgnoreCase::Equals(alias->Name().Value(), name.Value())) continue;
    // The cast holds because the constructor puts nothing but this kind of entry into
    // typeAliases_. Another kind added there would break it.
    auto* typed = static_cast<const TypeRef::TypeAliasRef::TypeRef*>(alias.get());
    if (typed->ImportedTypeName()) {
      // An imported alias is declared on another type, so resolving it needs the tables to find
      // that type; a local alias carries its own text.
      std::shared_ptr<const Tables::ITables> tables;
      TryGetTables(this, tables);
      mask = CT::TypeRefContextExtensions::GetImportedTypeMask(ctx, tables.get(), alias.get(), callSite);
      return true;
    }
    mask = CT::TypeRefContextExtensions::GetTypeMask(ctx, alias.get(), callSite);
    return true;
  }
  mask = TypeRefMask(0);
  return false;
}

// Appends the type as PHP source and descends into its members. lineIndex is written when the
// target's header is reached, so the caller learns at which line to show it.
void LibraryTypeNode::GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const {
  const auto naming = ControlFlow::NameUtils::CreateNamingContext(this);
  if (!name_.IsSimpleName()) {
    lines.push_back(u"namespace " + name_.NamespacePhpName() + u";");
    lines.emplace_back();
  }
  lines.push_back(u"/**");
  if (auto summary = Summary()) Helpers::DocCommentHelpers::GenerateDocCommentSummary(lines, u" *", u"", *summary);
  Helpers::DocCommentHelpers::GenerateDocComment(lines, typeArguments_);
  for (const auto& spec : implements_)
    if (spec.Spec && !spec.Spec->empty()) lines.push_back(u" * @implements " + *spec.Spec);
  lines.push_back(u" */");
  Helpers::DocCommentHelpers::GenerateAttributes(lines, phpAttributes_.get(), naming.get());
  // Taken just before the header is appended, so the size is the header's zero-based index: with 5
  // lines already in the list it is 5. Doc comment and attributes must be written before this
  // point.
  if (target == this) lineIndex = static_cast<int32_t>(lines.size());
  lines.push_back(Helpers::TypeHelpers::HeaderString(*this, false, true, naming.get()));
  lines.push_back(u"{");
  if (traitUses_) {
    const std::u16string uses = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(*traitUses_, naming.get());
    if (!uses.empty()) {
      lines.emplace_back();
      StringExtension::SplitLinesEnumerator split(uses, false);
      while (split.MoveNext())
        if (!split.Current().empty()) lines.push_back(u"\t" + std::u16string(split.Current()));
    }
  }
  // Writes one region of members sorted by name without regard to case, which mixes own, trait and
  // extension members. An empty group leaves no region behind.
  auto group = [&](std::u16string_view title, std::vector<const BaseLibraryNode*> members) {
    if (members.empty()) return;
    std::stable_sort(members.begin(), members.end(), [](const BaseLibraryNode* a, const BaseLibraryNode* b) {
      return Platform::OrdinalIgnoreCase::Compare(a->Name(), b->Name()) < 0;
    });
    const size_t start = lines.size();
    // Separates the region from what stands above it, except directly after the opening brace.
    if (lines.back() != u"{") lines.emplace_back();
    lines.push_back(u"#region " + std::u16string(title));
    for (const BaseLibraryNode* member : members) {
      lines.emplace_back();
      member->GenerateCode(lines, target, lineIndex);
    }
    lines.emplace_back();
    lines.push_back(u"#endregion");
    // Members write themselves without indentation, and the whole region is then moved in by one
    // tab. Only the text of lines changes, not their number, so a lineIndex set by a member stays
    // right.
    for (size_t i = start; i < lines.size(); ++i)
      if (!lines[i].empty()) lines[i] = u"\t" + lines[i];
  };
  auto libraryNodes = [](const auto& nodes) {
    std::vector<const BaseLibraryNode*> result;
    // Only library nodes can print themselves, so members of another kind are left out of the
    // source.
    for (const auto& node : nodes)
      if (auto* library = FastCast<const BaseLibraryNode>(node.get())) result.push_back(library);
    return result;
  };
  // The list of shared pointers is a temporary that lives until the group call ends and keeps its
  // nodes alive meanwhile. Storing the raw pointers in a variable first would leave nodes owned by
  // that list alone dangling.
  group(u"Constants", libraryNodes(GetConstants(nullptr, All)));
  group(u"Properties", libraryNodes(GetFields(nullptr, All)));
  group(u"Functions", libraryNodes(GetMethods(nullptr, All)));
  lines.push_back(u"}");
}

}  // namespace Quillon::PHP::Nodes::Library
