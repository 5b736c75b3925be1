/*
 * Collects the members that a type inherits, declares and takes from traits into one table keyed
 * by kind and name, and reports where they clash, override badly or stay abstract. The table
 * depends on call order: AddBase for the bases, then the AddImplementation methods for the type's
 * own members, then AddTraitUses, then FinalizeDeclaration. Each step looks up what the earlier
 * ones left under the same key, checks against it, and either keeps or replaces it. Override
 * checks run from CheckOverrides through CheckOneOverride to the signature and type comparisons,
 * which use the class graph to decide whether one class fits another. Errors go to the caller's
 * list, and the table itself is borrowed from a pool until Dispose.
 */
#include "analysis/validation/OverloadHelper.h"

#include <algorithm>

#include "analysis/errors/Err.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "analysis/types/TypeRefs.h"
#include "analysis/validation/ValidationTexts.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/library/AliasedMethodNode.h"
#include "model/project/AstExtension.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/TraitHelpers.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/SyntaxErrors.h"
#include "syntax/SyntaxFacts.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

namespace {
namespace SA = Syntax::Ast;
namespace Model = PHP::Nodes;
using ControlFlow::Analysis::Errors::CommonError;
using ControlFlow::Analysis::Errors::Err;
using ControlFlow::Analysis::Errors::LegacyErrorInfo;
using ControlFlow::Analysis::Errors::OverrideAttributeError;
using ControlFlow::Analysis::Helpers::SemanticUtils;
using ControlFlow::TypeRef::TypeRefContext;
using ControlFlow::TypeRef::Helpers::TypeHelpers;
using Model::TypeRef::TypeRefMask;
using Platform::MessageArgument;

// A member with neither the private nor the protected bit counts as public, whether or not the
// keyword is written; HasPublicModifier tells those two cases apart.
constexpr uint16_t VisibilityBits = 3;
constexpr uint16_t PrivateBit = 1;
constexpr uint16_t ProtectedBit = 2;
constexpr uint16_t StaticBit = 0x8;
constexpr uint16_t AbstractBit = 0x20;
constexpr uint16_t FinalBit = 0x40;

// Shared by all helpers in the process: the constructor adds one after borrowing a table and
// Dispose takes one off, so it counts tables not yet given back.
std::atomic<int32_t> tablesInUse{0};

uint16_t Modifiers(const Model::Tables::ITableTypeMember& member) { return static_cast<uint16_t>(member.MemberAttributes()); }
bool IsAbstract(const Model::Tables::ITableTypeMember& member) { return (Modifiers(member) & AbstractBit) != 0; }

const Model::IAliasedNode* AsAliased(const OverloadHelper::Member& member) {
  return FastCast<const Model::IAliasedNode>(member.get());
}

// The trait member an alias stands for, else the member itself.
// The trait `user`, or a trait it uses at any depth, uses the trait `used`.
bool UsesTrait(const Model::Tables::ITables& tables, const Syntax::QualifiedName& user, const Syntax::QualifiedName& used) {
  // A worklist rather than recursion: `seen` stops a trait from being expanded twice. Names that
  // were already seen still use up one of the 256 steps.
  std::vector<Syntax::QualifiedName> pending{user}, seen;
  // A bound on the walk: traits may use each other in a cycle.
  for (size_t steps = 0; !pending.empty() && steps < 256; ++steps) {
    const Syntax::QualifiedName name = std::move(pending.back());
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    // A name declared several times comes back as a merged class, so the uses of all its source
    // declarations are followed. A class that has no source node adds nothing to the walk.
    const auto type = tables.GetClass(name);
    std::vector<const Model::Ast::TypeNode*> declarations;
    if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::MergedClass>(type.get())) {
      for (const auto& part : merged->Parts())
        if (auto* node = FastCast<const Model::Ast::TypeNode>(part.get())) declarations.push_back(node);
    } else if (auto* node = FastCast<const Model::Ast::TypeNode>(type.get())) {
      declarations.push_back(node);
    }
    for (const Model::Ast::TypeNode* declaration : declarations) {
      for (const Syntax::QualifiedName& trait : declaration->UsedTraits()) {
        if (trait == used) return true;
        pending.push_back(trait);
      }
    }
  }
  // Also the answer when the step bound is reached with names still pending, so a very deep web of
  // traits reads as not using the trait.
  return false;
}

// The use statement names the trait itself.
bool NamesTrait(const SA::TraitsUse& use, const Syntax::QualifiedName& trait) {
  // Entries that are null or have no qualified name are passed over, as they cannot name the
  // trait.
  for (SA::TypeRef* named : use.TraitsList())
    if (auto name = named ? named->QualifiedName() : std::nullopt; name && *name == trait) return true;
  return false;
}

// Follows one alias step. When the alias has no target, or its target is not a type member, the
// alias itself is returned, so a non-null argument never gives null.
const Model::Tables::ITableTypeMember* Behind(const Model::Tables::ITableTypeMember* member) {
  if (auto* aliased = FastCast<const Model::IAliasedNode>(member))
    if (auto target = aliased->AliasTarget())
      if (auto* behind = FastCast<const Model::Tables::ITableTypeMember>(target.get())) return behind;
  return member;
}

// The three source forms of a property. FinalizeDeclaration and AddImplementationProperty pair
// this with IsDeclaredHere to recognise the type's own properties.
bool IsSourceProperty(const Model::Tables::ITableTypeMember* member) {
  return FastCast<const Model::Ast::FieldDeclNode>(member) || FastCast<const Model::Ast::PropertyNode>(member) ||
         FastCast<const Model::Ast::ConstructorPropertyNode>(member);
}

std::u16string ShortName(const Syntax::QualifiedName& name) { return std::u16string(name.Name().Value()); }

bool IsConstructorName(const Model::Tables::ITableTypeMember& member) { return member.MemberName().IsConstructName(); }

// One parameter as PHP writes it, optionally with another type.
std::u16string ParameterText(const Model::IFunctionNode& function, int32_t index, const Syntax::NamingContext* naming,
                             const Model::TypeHintValue* typeInstead) {
  std::u16string text;
  // Without a replacement the parameter keeps its declared hint. With one, that type is written
  // first and the parameter is then asked for without its own type, so that two types never stand
  // side by side.
  if (!typeInstead) {
    Model::Helpers::FunctionHelpers::ParameterString(function, text, index, Model::TypeSources::DeclaredHint, true, naming);
    return text;
  }
  if (auto type = Model::Helpers::FunctionHelpers::TypeText(*typeInstead, naming); type && !type->empty())
    text.append(*type).push_back(u' ');
  Model::Helpers::FunctionHelpers::ParameterString(function, text, index, Model::TypeSources::None, true, naming);
  return text;
}

// An empty type text counts as no type, the same as a missing one.
bool HasType(const Model::TypeHintValue& value) { return value.Hint != nullptr || (value.TypeText && !value.TypeText->empty()); }

std::u16string HintText(const Model::TypeHintValue& value) {
  if (value.Hint) return value.Hint->ToString();
  return value.TypeText ? *value.TypeText : std::u16string();
}

// The text without leading backslashes, blanks and letter case, to compare.
std::u16string Canonical(const std::u16string& text) {
  // For example, "\Foo | NULL" becomes "foo|null" and "?\A\B" becomes "?a\b": a backslash goes
  // only at the start of a name, so the ones between namespace parts stay. Letters outside A to Z
  // keep their case.
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u' ') continue;
    if (c == u'\\' && (out.empty() || out.back() == u'|' || out.back() == u'?' || out.back() == u'(' || out.back() == u'&')) continue;
    out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
  }
  return out;
}

bool IsNever(const Model::TypeHintValue& value) {
  if (value.Hint) return SemanticUtils::NeverReturns(value.Hint);
  return value.TypeText && Canonical(*value.TypeText) == u"never";
}

// For a type known only as text, one leading question mark is dropped, so "?static" and "static"
// both count. A union that merely contains static does not match in this form.
bool IsStaticHint(const Model::TypeHintValue& value) {
  if (value.Hint) {
    bool nullable = false;
    return SemanticUtils::IsReservedType(value.Hint, 2, true, nullable);
  }
  if (!value.TypeText) return false;
  std::u16string text = Canonical(*value.TypeText);
  if (!text.empty() && text[0] == u'?') text.erase(0, 1);
  return text == u"static";
}

// Builds the message arguments from a reference to the members. The error's constructor relies on
// this: its base class is initialised first and reads the list, and only then is the list moved
// into members_.
std::vector<MessageArgument> UnimplementedArguments(const Syntax::QualifiedName& type, std::u16string family,
                                                    const std::vector<UnimplementedAbstractMembersError::Member>& members) {
  std::u16string list;
  for (const auto& member : members) {
    if (!list.empty()) list.append(u"\r\n");
    list.append(member.first);
  }
  return {type.ToString(), std::move(family), std::move(list)};
}

}  // namespace

// ---- errors ----

UnimplementedAbstractMembersError::UnimplementedAbstractMembersError(Text::Span span, const Syntax::QualifiedName& type,
                                                                     std::u16string family, std::vector<Member> members)
    : CommonError(span, Err::UnimplementedAbstracts(), UnimplementedArguments(type, std::move(family), members)),
      members_(std::move(members)) {}

// ---- the member table ----

OverloadHelper::Entry* OverloadHelper::MemberTable::Find(const MemberName& key) {
  // The pointer goes into the entries vector, so it must not be used after a Set that adds a key,
  // which may move the entries.
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// The index maps a key to a position in the vector. A replaced entry keeps the position of the
// first one under its key, so the order in which FinalizeDeclaration lists members follows first
// insertion.
void OverloadHelper::MemberTable::Set(const MemberName& key, Entry entry) {
  auto [it, added] = index_.emplace(key, entries_.size());
  if (added)
    entries_.emplace_back(key, std::move(entry));
  else
    entries_[it->second].second = std::move(entry);
}

// Both containers must be emptied together: an index left behind would point at positions that no
// longer exist.
void OverloadHelper::MemberTable::Clear() {
  entries_.clear();
  index_.clear();
}

Utilities::ObjectPool<OverloadHelper::MemberTable>& OverloadHelper::Pool() {
  // One pool for the process. The last callback empties a table, so that members of one type do
  // not show up in the check of the next.
  static Utilities::ObjectPool<MemberTable> pool([] { return std::make_unique<MemberTable>(); },
                                                 Utilities::ObjectPool<MemberTable>::DefaultSize(),
                                                 [](MemberTable& table) { table.Clear(); });
  return pool;
}

int32_t OverloadHelper::TablesInUse() { return tablesInUse.load(); }

// ---- life ----

OverloadHelper::OverloadHelper(Graph* graph, const Model::Ast::TypeNode* type, ErrorList* errorSink)
    : type_(type), errorSink_(errorSink), graph_(graph) {
  // The arguments are checked before a table is borrowed. A throwing constructor runs no
  // destructor, so a later throw would leave the table and the count unreturned.
  if (!graph) throw Platform::ArgumentNullException("graph");
  if (!type) throw Platform::ArgumentNullException("type");
  if (!errorSink) throw Platform::ArgumentNullException("errorSink");
  table_ = Pool().Allocate();
  ++tablesInUse;
}

OverloadHelper::~OverloadHelper() { Dispose(); }

void OverloadHelper::Dispose() {
  // The exchange lets one caller through, so calling Dispose by hand and then running the
  // destructor gives the table back once. Afterwards table_ is empty, and the Add methods and
  // FinalizeDeclaration must not be called.
  if (disposed_.exchange(1) != 0) return;
  if (table_) {
    Pool().Free(std::move(table_));
    --tablesInUse;
  }
}

// One set bit out of the mask is enough. The mask 0x1A0 contains the abstract bit 0x20, so an
// abstract class is not asked to implement what it inherits.
bool OverloadHelper::AllowsAbstracts() const { return (static_cast<uint16_t>(type_->Declaration()->Modifiers()) & 0x1A0) != 0; }

// Compares names, not nodes. The wrapped trait methods that AddTraitUses makes carry this type's
// name as well, so callers that mean members written in the body also test for an alias or a
// source node.
bool OverloadHelper::IsDeclaredHere(const Member& member) const { return member->MemberOf() == type_->QualifiedName(); }

// ---- adopting members ----

bool OverloadHelper::AddBaseMember(MemberKind kind, const Member& member, const SA::TraitsUse* use, bool concrete, Member& existing) {
  // `existing` tells the caller what stood under the key, even when the new member is then
  // refused. The result is true only when the member was put in the table.
  existing = nullptr;
  // A member without a name (code being typed, `var $`) has no key.
  if (!member || member->Name().empty()) return false;
  const uint16_t modifiers = Modifiers(*member);
  // A private member is not visible to the types below it, so it is dropped before the lookup. An
  // abstract private one, as a trait may declare, still has to be implemented and goes on.
  if ((modifiers & VisibilityBits) == PrivateBit && (modifiers & AbstractBit) == 0) return false;
  const MemberName key = MemberName::Create(kind, *member);
  if (Entry* entry = table_->Find(key)) {
    existing = entry->Value;
    // The same node can arrive by two paths, for instance an interface reached through two bases;
    // it neither conflicts with itself nor needs replacing.
    if (existing.get() == member.get()) return false;
    // Concrete is never lost on replacement: once a concrete class was answerable for this key, a
    // later abstract declaration of it from further up must not be demanded from this type.
    concrete = concrete || entry->Concrete;
    const bool memberAbstract = (modifiers & AbstractBit) != 0;
    const bool existingAbstract = IsAbstract(*existing);
    // From here a trait member meets one that reads as the class's own: either written in the
    // body, or brought by a trait earlier and wrapped.
    if (use && IsDeclaredHere(existing)) {
      if (!AsAliased(existing)) {
        // The class's own member wins over the trait's; an abstract trait
        // method it implements satisfies the #[Override] of that member.
        if (!memberAbstract) return false;
        const Syntax::Name name = existing->MemberName();
        // Takes back what AddImplementationMethod reported when it saw the method before its
        // traits. Those errors carry the bare method name as first argument, while the ones for
        // trait methods carry "Trait::method" and so do not match.
        std::erase_if(*errorSink_, [&](const std::shared_ptr<CommonError>& error) {
          if (!FastCast<const OverrideAttributeError>(error.get()) || error->Arguments().empty()) return false;
          const auto& argument = error->Arguments()[0];
          return argument.IsText() && name.Equals(argument.ToString());
        });
        return false;
      }
      // An abstract method of one trait is satisfied by a concrete one of another trait, so the
      // concrete one stays.
      if (memberAbstract && !existingAbstract) return false;
      if (AsAliased(member) && !memberAbstract && !existingAbstract) {
        // Both are compared by the trait that really declares them. One trait method that arrives
        // twice by different routes is therefore no conflict.
        const auto* mine = Behind(member.get());
        const auto* theirs = Behind(existing.get());
        // Brought by one statement, a trait's own method has replaced the
        // one of a trait it uses, unless the statement names both traits.
        bool replaced = false;
        // For example, with "use A;" where A uses B and both declare f: if B::f comes after A::f,
        // it is refused here. If A::f comes after B::f, `replaced` becomes true and A::f takes the
        // entry without a report. tables_ is set only while AddTraitUses runs.
        if (entry->Use == use && tables_ != nullptr && !(mine->MemberOf() == theirs->MemberOf())) {
          if (!NamesTrait(*use, mine->MemberOf()) && UsesTrait(*tables_, theirs->MemberOf(), mine->MemberOf())) return false;
          replaced = !NamesTrait(*use, theirs->MemberOf()) && UsesTrait(*tables_, mine->MemberOf(), theirs->MemberOf());
        }
        // A conflict is reported on the use statement, and the later method then still takes the
        // entry.
        if (!replaced && !(mine->MemberOf() == theirs->MemberOf()))
          Report(std::make_shared<CommonError>(
              use->Span(), Err::TraitMethodConflict(),
              std::initializer_list<MessageArgument>{mine->MemberOf().ToString(), member->MemberName().ToString(),
                                                     theirs->MemberOf().ToString(), existing->MemberName().ToString()}));
      }
    } else {
      // From here the member meets an inherited one, or an own one when no trait is involved. An
      // abstract declaration does not displace an implementation already found.
      if (memberAbstract && !existingAbstract) return false;
      // A static and an instance member cannot stand in for each other, so the first one found
      // stays.
      if ((modifiers & StaticBit) != (Modifiers(*existing) & StaticBit)) return false;
      // Between two abstract or two concrete methods the one with more parameters stays. With
      // f($a, $b) in the table, a further f($a) is refused since 1 < 2, and an override is then
      // checked against the longer list.
      if (kind == MemberKind::Method && memberAbstract == existingAbstract) {
        auto* mine = FastCast<const Model::Tables::ITableFunction>(member.get());
        auto* theirs = FastCast<const Model::Tables::ITableFunction>(existing.get());
        if (mine && theirs && mine->ParamsCount() < theirs->ParamsCount()) return false;
      }
      // An alias of the same type as the method it meets takes its place only when it supplies a
      // body for an abstract one.
      if (kind == MemberKind::Method && AsAliased(member) && member->MemberOf() == existing->MemberOf() &&
          !(!memberAbstract && existingAbstract))
        return false;
    }
  }
  if (use) {
    // The attribute sits on the source method, so for an alias the method behind it is examined
    // and named in the message.
    const Model::Tables::ITableTypeMember* carrier = member.get();
    if (const auto* behind = Behind(member.get()); behind != member.get() && FastCast<const Model::IMethodNode>(behind)) carrier = behind;
    SA::AttributeElement* attribute = nullptr;
    auto* node = FastCast<const Model::INodeWithElement>(carrier);
    // Nothing stood under this key, so a trait method marked #[Override] overrides nothing in the
    // class that uses it. This can be judged only at the use, which is why AddImplementationMethod
    // leaves traits out.
    if (!existing && node && node->Element() && Model::AstExtension::TryGetOverride(*node->Element(), attribute)) {
      const int32_t start = use->Span().Start;
      // While a use statement is being typed its heading may end before it starts; the maximum
      // keeps the length from going negative.
      const int32_t end = std::max(start, use->HeadingEndPosition());
      Report(std::make_shared<OverrideAttributeError>(
          Text::Span(start, end - start), Err::OverrideNotSatisfied(),
          std::initializer_list<MessageArgument>{Joined(carrier->MemberOf().ToString() + u"::", carrier->MemberName().Value())}));
    }
  }
  // This overwrites the old entry. `existing` holds its own reference to the old member, so the
  // caller can still check the new one against it.
  table_->Set(key, Entry{member, concrete, use});
  // Only the abstract bit is read later; the others would meet the
  // incomplete-hierarchy bit (0x4000 is also protected(set)).
  flags_ |= static_cast<uint16_t>(modifiers & AbstractBit);
  return true;
}

// True tells AddBase that members were read from this type, which lets it go on to the PHPDoc
// contracts. Null, the type itself and an alias all give false.
bool OverloadHelper::AddBaseMembers(const Model::Tables::ITableType* type, bool concrete) {
  if (!type) return false;
  // A cycle of parents leads back to the declaration; its own members are not inherited.
  if (type == static_cast<const Model::Tables::ITableType*>(type_) || type->QualifiedName() == type_->QualifiedName()) return false;
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::MergedClass>(type)) {
    // Each declaration of a merged class adds its members in turn. The rules of AddBaseMember
    // settle which of several same-named ones stays.
    for (const auto& part : merged->Parts()) AddBaseMembers(part.get(), concrete);
    return true;
  }
  if (auto* alias = FastCast<const Model::IAliasedTypeNode>(type)) {
    // The comparison with `type` stops an alias that points at itself from recursing without end.
    if (auto target = FastPointerCast<const Model::Tables::ITableType>(alias->AliasTarget()); target && target.get() != type)
      AddBaseMembers(target.get(), concrete);
    return false;
  }
  Member existing;
  // This interface is tried first because it can also hand over the members that the base takes
  // from its traits.
  if (auto* members = FastCast<const Model::ITypeNodeEx>(type)) {
    const auto sources = Model::MemberSources::Declared | Model::MemberSources::Traits;
    for (const auto& method : members->GetMethods(nullptr, sources)) AddBaseMember(MemberKind::Method, method, nullptr, concrete, existing);
    for (const auto& field : members->GetFields(nullptr, sources)) AddBaseMember(MemberKind::Property, field, nullptr, concrete, existing);
    return true;
  }
  if (auto* node = FastCast<const Model::ITypeNode>(type)) {
    for (const auto& method : node->Methods()) AddBaseMember(MemberKind::Method, method, nullptr, concrete, existing);
    for (const auto& field : node->Fields()) AddBaseMember(MemberKind::Property, field, nullptr, concrete, existing);
    return true;
  }
  return false;
}

void OverloadHelper::AddBase(GraphNode* node, const SA::INamedTypeRef* reference) {
  // A base that could not be resolved adds nothing and raises no error here.
  if (!node || !node->TableType()) return;
  const auto type = node->TableType();
  // A base that is a concrete class must itself have implemented its abstract members, so they are
  // recorded as settled and not demanded again from this type.
  const bool concrete = !(type->IsAbstract() || type->IsInterface() || type->IsTrait());
  if (!AddBaseMembers(type.get(), concrete)) return;
  CheckExtendsImplements(type.get(), reference);
  ControlFlow::TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(node, graph_->NextGeneration());
  while (walk.MoveNext()) {
    const auto ancestor = walk.Current()->TableType();
    // Above a concrete base all ancestors count as settled. Above an abstract base or an
    // interface, only an ancestor that is itself neither abstract nor an interface does.
    const bool reached = concrete || !ancestor || !(ancestor->IsAbstract() || ancestor->IsInterface());
    // An ancestor is not written in the declaration, so there is no reference to point at; a
    // broken contract is then reported on the type's name. A null ancestor is turned away by
    // AddBaseMembers.
    if (AddBaseMembers(ancestor.get(), reached)) CheckExtendsImplements(ancestor.get(), nullptr);
  }
}

void OverloadHelper::AddImplementationMethod(const std::shared_ptr<const Model::Ast::MethodNode>& method) {
  if (!method || method->Name().empty()) return;
  const MemberName key = MemberName::Create(MemberKind::Method, *method);
  Member base;
  // At this point the table should hold the inherited members. What is found is either the method
  // being overridden or an earlier declaration of the same name in this body.
  if (Entry* entry = table_->Find(key)) {
    base = entry->Value;
    if (FastCast<const Model::Ast::MethodNode>(base.get()) && IsDeclaredHere(base)) {
      // Built once and shared by later reports, as a static initialised on first use.
      static const auto info = std::make_shared<const LegacyErrorInfo>(
          PHP::Errors::Errors::MethodRedeclared.Id, "method_redeclared",
          LegacyErrorInfo::FromLegacy(PHP::Errors::Errors::MethodRedeclared.Severity), ControlFlow::Analysis::Errors::ErrorKind::Semantic,
          PHP::Errors::Errors::MethodRedeclared);
      Report(std::make_shared<CommonError>(
          method->Declaration()->Name().Span, info,
          std::initializer_list<MessageArgument>{ShortName(type_->QualifiedName()), method->MemberName().ToString()}));
      // The first declaration keeps the entry, and the repeated one gets no override checks.
      return;
    }
    CheckOverrides(base, *method, nullptr);
  }
  SA::AttributeElement* attribute = nullptr;
  if (!type_->IsTrait() && Model::AstExtension::TryGetOverride(*method->Declaration(), attribute) && attribute) {
    const uint16_t modifiers = Modifiers(*method);
    std::shared_ptr<const ControlFlow::Analysis::Errors::ErrorInfo> info;
    std::u16string argument = method->MemberName().ToString();
    // The order of the cases matters. A private method overrides nothing whatever the base holds,
    // so it is decided first; the last case reads the base and needs the test for a missing one
    // before it.
    if ((modifiers & VisibilityBits) == PrivateBit) {
      info = Err::OverrideIgnoredOnPrivateMethod();
    } else if (!base || IsConstructorName(*method) || Model::AstExtension::IsPhp5Constructor(*method->Declaration())) {
      // Constructors land here even when a base has one, since a constructor does not count as
      // overriding.
      info = Err::OverrideNotSatisfied();
    } else if ((Modifiers(*base) & VisibilityBits) == PrivateBit) {
      // AddBaseMember lets a private method into the table only when it is abstract, so this
      // concerns abstract private methods.
      info = Err::PrivateMethodDoesNotSatisfyOverride();
      argument = base->MemberName().ToString();
    }
    // No info means that the attribute is satisfied.
    if (info) Report(std::make_shared<OverrideAttributeError>(attribute->Span(), info, std::initializer_list<MessageArgument>{argument}));
  }
  // Replaces the inherited entry, so an abstract method implemented here is no longer found by
  // FinalizeDeclaration.
  table_->Set(key, Entry{method, false});
}

void OverloadHelper::AddImplementationProperty(const std::shared_ptr<const Model::Ast::FieldNode>& property) {
  if (!property || property->Name().empty()) return;
  const MemberName key = MemberName::Create(MemberKind::Property, *property);
  // When a property is declared twice in the body, the first declaration stays.
  if (Entry* entry = table_->Find(key))
    if (IsSourceProperty(entry->Value.get()) && IsDeclaredHere(entry->Value)) return;
  // Properties are adopted without diagnostics of their own here.
  table_->Set(key, Entry{property, false});
}

void OverloadHelper::AddTraitUses(const std::shared_ptr<const Model::Tables::ITables>& tables, std::span<SA::TraitsUse* const> uses) {
  if (uses.empty() || !tables) return;
  // A borrowed pointer for AddBaseMember, which needs the tables to see how traits use each other.
  // The guard below clears it on each way out, exceptions included, so it never outlives the
  // caller's tables.
  tables_ = tables.get();
  struct Reset {
    const Model::Tables::ITables*& tables;
    ~Reset() { tables = nullptr; }
  } reset{tables_};
  const auto* owner = FastCast<const Model::BaseNode>(static_cast<const Model::Tables::ITableType*>(type_));
  const Syntax::QualifiedName self = type_->QualifiedName();
  Model::Tables::VisitedTypes visited;
  Member existing;
  // Statement by statement, so that each method knows the use that brought it.
  for (size_t i = 0; i < uses.size(); ++i) {
    Model::Helpers::TraitHelpers::Host one{type_, uses.subspan(i, 1), tables};
    for (const auto& method : Model::Helpers::TraitHelpers::EnumerateTraitMethods(one, &visited)) {
      if (!method) continue;
      // An insteadof rule of a later statement excludes the method as well.
      bool hidden = false;
      // For example, in "use A; use B { B::f insteadof A; }" the method A::f comes from the first
      // statement alone, where no rule excludes it. This loop finds the rule in the second
      // statement and hides it.
      for (size_t j = i + 1; j < uses.size() && !hidden; ++j) {
        SA::TraitAdaptationBlock* block = uses[j]->TraitAdaptationBlock();
        if (!block) continue;
        for (SA::TraitAdaptation* adaptation : block->Adaptations())
          if (auto* precedence = FastCast<SA::TraitAdaptationPrecedence>(adaptation);
              precedence && precedence->TraitMemberName().Member.Name.Equals(method->MemberName()))
            for (SA::TypeRef* ignored : precedence->IgnoredTypes())
              if (auto name = ignored->QualifiedName(); name && *name == Behind(method.get())->MemberOf()) hidden = true;
      }
      if (hidden) continue;
      // A method the rules leave as it is gets wrapped, so that it reads as the class's own.
      std::shared_ptr<const Model::IMethodNode> wrapped = method;
      if (!FastCast<const Model::IAliasedNode>(method.get()))
        wrapped = std::make_shared<const Model::Library::AliasedMethodNode>(method, method->MemberName(), method->MemberAttributes(), owner, self);
      // When the trait's method has replaced an entry, it is checked against the old one. The
      // method behind the wrapper is passed, because CheckOverrides ignores methods that are not
      // source nodes.
      if (AddBaseMember(MemberKind::Method, wrapped, uses[i], false, existing) && existing)
        if (const auto* declared = FastCast<const Model::IMethodNode>(Behind(wrapped.get())))
          CheckOverrides(existing, *declared, uses[i]);
    }
  }
  // Properties: every one with the class's first trait use.
  for (SA::TraitsUse* use : uses) {
    Model::Helpers::TraitHelpers::Host host{type_, std::span<SA::TraitsUse* const>(&use, 1), tables};
    Model::Tables::VisitedTypes seen;
    for (const auto& trait : Model::Helpers::TraitHelpers::GetUsedTraits(host, &seen)) {
      auto* members = FastCast<const Model::ITypeNodeEx>(trait.get());
      // The plain field list is the fallback for a trait that cannot also give the fields of the
      // traits it uses.
      auto fields = members ? members->GetFields(nullptr, Model::MemberSources::Declared | Model::MemberSources::Traits) : trait->Fields();
      for (const auto& field : fields) AddBaseMember(MemberKind::Property, field, uses.front(), false, existing);
    }
  }
}

// ---- PHPDoc parent contracts ----

void OverloadHelper::CheckExtendsImplements(const Model::Tables::ITableType* base, const SA::INamedTypeRef* reference) {
  // Such a contract binds the class that finally uses the interface or trait, so interfaces and
  // traits are not checked themselves.
  if (!type_->IsClass()) return;
  auto* node = FastCast<const Model::Ast::TypeNode>(base);
  if (!node || !(node->IsInterface() || node->IsTrait())) return;
  // The cast is needed only because the doc-block entries are walked through non-const methods;
  // the entries are just read here.
  auto* docBlock = const_cast<SA::IDocBlock*>(node->DocBlock());
  if (!docBlock) return;
  for (SA::IDocEntry* entry = docBlock->FirstEntry(); entry; entry = entry->Next()) {
    auto* tag = FastCast<DocComments::ExtendsImplementsTag>(entry);
    if (!tag) continue;
    int kind = tag->ExtendsKind();
    // An interface can extend only interfaces, so its plain extends tag is reported as expecting
    // an interface. `kind` does nothing but choose between the two messages.
    if (kind == 1 && !tag->IsRequire() && node->IsInterface()) kind = 2;
    const std::u16string_view text = DocComments::ViewOf(tag->TypeName());
    if (text.empty()) continue;
    // A mask has meaning only together with the context that made it, so each tag gets a fresh
    // one.
    TypeRefContext context;
    const TypeRefMask mask = ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(context, text, node->Naming(), node);
    if (mask.IsAnyType() || mask.IsVoid()) continue;
    for (const auto& required : context.GetTypes(mask)) {
      // The bare object type and other primitive types name no class that could be required.
      if (!required || !required->IsObject() || required->IsPrimitiveType()) continue;
      const Syntax::QualifiedName name = required->QualifiedName();
      // The interface already extends the required one in code, so a class implementing it has it
      // as well.
      if (node->IsInterface() && Model::AstExtension::Contains(node->Declaration()->ImplementsList(), name)) continue;
      if (graph_->IsAssignableFrom(name, type_->QualifiedName())) continue;
      const Text::Span span = reference ? reference->Span() : type_->Declaration()->Name().Span;
      Report(std::make_shared<CommonError>(
          span, kind == 1 ? Err::TypeExpectsParent() : Err::TypeExpectsInterface(),
          std::initializer_list<MessageArgument>{std::u16string(node->IsTrait() ? u"trait" : u"interface"), node->QualifiedName().ToString(),
                                                 name.ToString()}));
    }
  }
}

// ---- override checks ----

bool OverloadHelper::CheckOverrideVisibility(uint16_t baseModifiers, uint16_t overrideModifiers) {
  // Private is 1, protected 2 and public 0. A protected override of a public method fails since
  // the base is 0, and a private override of a protected one fails since 2 is not 1. A public
  // override fits all three.
  const uint16_t base = baseModifiers & VisibilityBits;
  switch (overrideModifiers & VisibilityBits) {
    case PrivateBit:
      return base == PrivateBit;
    case ProtectedBit:
      return base != 0;
    default:
      return true;
  }
}

void OverloadHelper::CheckOverrides(const Member& base, const Model::IMethodNode& override, const SA::TraitsUse* traitUse) {
  // Only methods with source can be checked, as the spans and parameter nodes are needed for the
  // report.
  auto* method = FastCast<const Model::Ast::MethodNode>(&override);
  if (!method || !base) return;
  std::shared_ptr<CommonError> error;
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::MergedFunction>(base.get())) {
    // One declaration that takes the override is enough.
    for (const auto& part : merged->Parts()) {
      auto* declaration = FastCast<const Model::IMethodNode>(part.get());
      if (!declaration) continue;
      // Cleared for each part, so when all of them refuse the override, the error reported is that
      // of the last one.
      error = nullptr;
      if (CheckOneOverride(*declaration, *method, traitUse, error)) return;
    }
  } else if (auto* declaration = FastCast<const Model::IMethodNode>(base.get())) {
    CheckOneOverride(*declaration, *method, traitUse, error);
  }
  if (error) Report(std::move(error));
}

bool OverloadHelper::CheckOneOverride(const Model::IMethodNode& base, const Model::Ast::MethodNode& override, const SA::TraitsUse* traitUse,
                                      std::shared_ptr<CommonError>& error) {
  if (IsConstructorName(override)) return true;
  const uint16_t baseModifiers = Modifiers(base);
  const uint16_t modifiers = Modifiers(override);
  // An abstract method brought by a trait only states a requirement, so a final or more visible
  // base method may meet it. Its signature is still compared further down.
  const bool abstractFromTrait = traitUse && (modifiers & AbstractBit) != 0;
  // A trait's method may stand in another file, so its errors go on the use statement in the class
  // being checked.
  const Text::Span span = traitUse ? traitUse->Span() : override.Declaration()->HeadingSpan();
  const Syntax::NamingContext* naming = override.Naming();
  if ((baseModifiers & FinalBit) != 0) {
    if (abstractFromTrait) return true;
    error = std::make_shared<CommonError>(span, Err::OverridingFinal(),
                                          std::initializer_list<MessageArgument>{base.MemberOf().ToString(), base.MemberName().ToString()});
    return false;
  }
  if (!CheckOverrideVisibility(baseModifiers, modifiers)) {
    if (abstractFromTrait) return true;
    error = std::make_shared<CommonError>(
        span, Err::OverrideVisibilityMismatch(),
        std::initializer_list<MessageArgument>{override.MemberOf().ToString(), Joined(override.MemberName().Value(), u"()"),
                                               base.MemberOf().ToString(),
                                               Syntax::SyntaxFacts::VisibilityString(static_cast<Syntax::PhpMemberAttributes>(baseModifiers))});
    return false;
  }
  Compatibility compatibility = CheckOverrideCompatibility(base, override);
  if (compatibility.Compatible) return true;
  // The narrower span and its fix refer to the override's own text. They are used only when the
  // method stands in this class, not when a trait brings it.
  const bool ownSpan = !traitUse && compatibility.Span.IsValid();
  error = std::make_shared<CommonError>(ownSpan ? compatibility.Span : span, Err::OverrideMismatch(),
                                        std::initializer_list<MessageArgument>{ShortName(override.MemberOf()), HeaderText(override, naming),
                                                                               ShortName(base.MemberOf()), HeaderText(base, naming)});
  if (ownSpan && compatibility.Suggestion && !compatibility.Suggestion->empty()) error->SetSuggestion(compatibility.Suggestion);
  return false;
}

OverloadHelper::Compatibility OverloadHelper::CheckOverrideCompatibility(const Model::IMethodNode& base, const Model::Ast::MethodNode& override) {
  // The check stops at the first mismatch: the return type first, then the parameters from left to
  // right, then the extra ones.
  Compatibility result;
  const SA::MethodDecl& declaration = *override.Declaration();
  const auto& parameters = declaration.Signature().FormalParams;
  // The fixes copy the base's types: their class names are written the way
  // the overriding class's file reads them (its namespace and imports, else
  // fully qualified), so that they name the base's classes.
  const Syntax::NamingContext* naming = override.Naming();

  const Model::TypeHintValue baseReturn = base.GetReturnType(Model::TypeSources::DeclaredHint);
  const Model::TypeHintValue ownReturn = override.GetReturnType(Model::TypeSources::DeclaredHint);
  // PHP gives a __toString() declared without a return type the type string.
  const bool implicitString = !declaration.ReturnType() && override.MemberName().Equals(u"__toString");
  if (!implicitString && !CheckOverrideCompatibility(baseReturn, ownReturn, true) && !IsIgnoredBaseMethodReturnType(base) &&
      !SemanticUtils::HasAttribute(&override, Syntax::QualifiedName(Syntax::Name(u"ReturnTypeWillChange"), {}, true))) {
    result.Compatible = false;
    if (declaration.ReturnType()) {
      // A written return type is marked but gets no suggestion.
      result.Span = declaration.ReturnType()->Span();
    } else {
      const Text::Span parentheses = declaration.Signature().Span;
      // An empty span right after the closing parenthesis, so the suggestion is an insertion. If
      // the base returns int, ": int" is put there.
      if (parentheses.IsValid()) result.Span = Text::Span(parentheses.End(), 0);
      result.Suggestion = Joined(u": ", Model::Helpers::FunctionHelpers::TypeText(baseReturn, naming).value_or(HintText(baseReturn)));
    }
    return result;
  }

  int32_t count = base.ParamsCount();
  // The nameless variadic stands for the arguments a body reads through
  // func_get_args(): PHP asks no override to take them.
  if (count > 0) {
    const std::optional<std::u16string> last = base.GetParameterName(count - 1);
    if (!last || last->empty()) --count;
  }
  // A trailing comma leaves an empty last entry, and a list being typed may
  // hold entries without a name; only written parameters count.
  int32_t own = static_cast<int32_t>(parameters.size());
  while (own > 0 && parameters[own - 1] == nullptr) --own;
  const auto written = [&](int32_t j) { return j < own && parameters[j] && !parameters[j]->VarName().Value().empty(); };
  for (int32_t j = 0; j < count; ++j) {
    if (written(j)) {
      // Parameters are matched by position; their names play no part in compatibility.
      const Model::TypeHintValue baseType = base.GetParameterType(j, Model::TypeSources::DeclaredHint);
      if (!CheckOverrideCompatibility(baseType, override.GetParameterType(j, Model::TypeSources::DeclaredHint), false)) {
        result.Compatible = false;
        // The fix writes the override's own parameter with the base's type, so the name in the
        // overriding method stays.
        result.Suggestion = ParameterText(override, j, naming, &baseType);
        result.Span = parameters[j]->Span();
        return result;
      }
      // Neither a span nor a fix is set here, so the error goes on the method's heading.
      if (base.IsParamVariadic(j) != parameters[j]->IsVariadicParam()) {
        result.Compatible = false;
        return result;
      }
      // A call that leaves this argument out is valid on the base, so it must stay valid on the
      // override. For a base "$n = 5" and an own "int $n" the fix replaces "$n" by "$n = 5" and
      // the type before it stays.
      if (auto value = base.GetParameterInitValue(j); value && !value->empty() && !parameters[j]->InitValue()) {
        result.Compatible = false;
        result.Span = parameters[j]->Name().Span();
        result.Suggestion = Joined(u"$", parameters[j]->VarName().Value()) + u" = " + *value;
        return result;
      }
      continue;
    }
    result.Compatible = false;
    // Fewer parameters than the base: the missing ones go before ")", when
    // the list and its last parameter are whole; otherwise the report goes on
    // the method's name and offers no fix.
    const Text::Span list = declaration.Signature().Span;
    const Text::Span last = own > 0 && parameters[own - 1] ? parameters[own - 1]->Span() : Text::Span::Invalid();
    // With j < own the gap is a nameless parameter in the middle of the list, which cannot be
    // filled by appending.
    if (j < own || !list.IsValid() || list.Length < 2 ||
        (own > 0 && (!last.IsValid() || last.Start <= list.Start || last.End() >= list.End()))) {
      result.Span = declaration.Name().Span;
      return result;
    }
    // For "($a)" at offsets 10 to 14 and a base ($a, $b), the last parameter ends at 13. The span
    // covers the one character ")" and the text is ", $b)". In "($a,)" the trailing comma is
    // replaced too. In "()" the span starts after the opening parenthesis and the text is "$b)".
    const int32_t from = own > 0 ? last.End() : list.Start + 1;
    result.Span = Text::Span(from, list.End() - from);
    std::u16string text = own > 0 ? u", " : u"";
    for (int32_t k = j; k < count; ++k) {
      // When the base cannot name a parameter the text stops there, and the fix closes the list
      // with those gathered so far.
      if (!base.GetParameterName(k)) break;
      if (k > j) text.append(u", ");
      text.append(ParameterText(base, k, naming, nullptr));
    }
    text.push_back(u')');
    result.Suggestion = std::move(text);
    return result;
  }
  // Parameters beyond those of the base get no value from callers who know only the base, so each
  // must be optional or variadic. An extra "$x" gets the fix "$x = null".
  for (int32_t j = std::max(count, 0); j < own; ++j) {
    const SA::FormalParam* parameter = parameters[j];
    if (!parameter || parameter->InitValue() || parameter->IsVariadicParam() || parameter->VarName().Value().empty()) continue;
    result.Compatible = false;
    result.Suggestion = ParameterText(override, j, naming, nullptr) + u" = null";
    result.Span = parameter->Span();
    return result;
  }
  return result;
}

bool OverloadHelper::CheckOverrideCompatibility(const Model::TypeHintValue& base, const Model::TypeHintValue& override, bool isReturn) {
  // The cases without a type come first. An untyped parameter accepts whatever the base did, and a
  // return type may be added but not dropped. never fits all return types, as such a method does
  // not return.
  const bool hasBase = HasType(base), hasOwn = HasType(override);
  if (!hasBase && !hasOwn) return true;
  if (!isReturn && !hasOwn) return true;
  if (isReturn) {
    if (!hasOwn) return false;
    if (!hasBase) return true;
    if (IsNever(override)) return true;
  }
  // Equal text settles most signatures without building type masks. A text containing "parent" is
  // excluded, because parent means one class in the base and another in the override.
  const std::u16string baseText = Canonical(HintText(base)), ownText = Canonical(HintText(override));
  const bool baseStatic = IsStaticHint(base), ownStatic = IsStaticHint(override);
  if (baseStatic || ownStatic) {
    if (baseStatic && ownStatic && baseText == ownText) return true;
    // A base returning static is satisfied by static alone.
    if (isReturn && baseStatic) return false;
  } else if (baseText == ownText && baseText.find(u"parent") == std::u16string::npos) {
    return true;
  }

  // Both types go into one context, so that their mask bits can be compared. Passing this object
  // makes self and static resolve through GetCallingTypeRef.
  TypeRefContext context;
  const TypeRefMask baseMask = TypeHelpers::GetTypeMask(base, context, nullptr, this);
  const TypeRefMask ownMask = TypeHelpers::GetTypeMask(override, context, nullptr, this);
  // A return type may narrow and a parameter type may widen, so the roles swap. For a base
  // parameter int and an own int|string, int is offered to int|string and passes; as return types,
  // int|string is offered to int and fails.
  const TypeRefMask offered = isReturn ? ownMask : baseMask;
  const TypeRefMask accepting = isReturn ? baseMask : ownMask;
  const uint64_t mixed = context.IsMixedMask().Mask();
  auto isAny = [&](TypeRefMask mask) { return mask.IsAnyType() || (mixed != 0 && (mask.Mask() & mixed) != 0); };
  // The accepting side is tested first: mixed against mixed passes, while mixed offered to a
  // narrower type fails below.
  if (isAny(accepting)) return true;
  if (isAny(offered)) return false;
  if (accepting.IsVoid()) return offered.IsVoid();
  if (offered.IsVoid()) return false;
  const auto offeredTypes = context.GetTypes(offered);
  for (auto it = offeredTypes.begin(); it != offeredTypes.end(); ++it) {
    const auto& type = *it;
    if (!type) return false;
    // The type's own bit is set in the accepting mask, so it is the very same type. The index
    // bounds keep the shift valid; types outside them are compared one by one below.
    if (it.Index() >= 0 && it.Index() < 62 && ((uint64_t(1) << it.Index()) & accepting.Mask()) != 0) continue;
    const auto code = type->TypeCode();
    // never holds no values, so as part of a union it adds nothing that must be accepted.
    if (code == Model::TypeRef::TypeRefTypeCode::Never) continue;
    bool passes = false;
    for (const auto& candidate : context.GetTypes(accepting)) {
      if (!candidate) continue;
      if (code == Model::TypeRef::TypeRefTypeCode::Object) {
        if (candidate->TypeCode() != Model::TypeRef::TypeRefTypeCode::Object) continue;
        // The object keyword takes every object; a class never takes the keyword.
        if (candidate->IsPrimitiveType())
          passes = true;
        else if (!type->IsPrimitiveType() && graph_->IsAssignableFrom(candidate->QualifiedName(), type->QualifiedName()))
          passes = true;
      } else if (candidate->TypeCode() == code && code != Model::TypeRef::TypeRefTypeCode::None) {
        // One kind of scalar: bool takes false, string takes its refinements.
        passes = true;
      }
      if (passes) break;
    }
    // Each offered type must find a place of its own, so one that fits nowhere fails the whole
    // comparison.
    if (!passes) return false;
  }
  return true;
}

bool OverloadHelper::IsIgnoredBaseMethodReturnType(const Model::IMethodNode& base) const {
  // Only methods whose kind carries the tentative flag are considered. PHP merely deprecates a
  // mismatch with such a return type, where it refuses one with an ordinary type.
  if ((static_cast<int32_t>(base.Kind()) & static_cast<int32_t>(Model::NodeKind::TentativeType)) == 0) return false;
  const auto* code = type_->GlobalCode();
  Model::Project::IProjectContainer* project = Model::Ast::AstHelpers::GetProject(code ? code->SourceUnit() : nullptr);
  // When the project, its environment or its version is unknown, the mismatch is let pass instead
  // of being reported on a guess.
  if (!project) return true;
  auto environment = project->Environment();
  if (!environment) return true;
  auto id = environment->EnvironmentId();
  if (!id) return true;
  // From version 9.0 on the tentative type is treated as binding. A comparison without an answer
  // counts as an older version.
  return !SemanticUtils::IsPhpVersionOrHigher(*id, 9, 0).value_or(false);
}

// ---- unimplemented abstract members ----

void OverloadHelper::FinalizeDeclaration() {
  // The abstract flag is not cleared when an implementation arrives, so it can only rule the scan
  // out. With an incomplete hierarchy the unresolved base might supply the missing bodies, and
  // nothing is reported.
  if ((flags_ & AbstractBit) == 0 || AllowsAbstracts() || (flags_ & IncompleteHierarchy) != 0) return;
  std::vector<UnimplementedAbstractMembersError::Member> methods, properties;
  const Syntax::NamingContext* naming = type_->Naming();
  for (const auto& [key, entry] : table_->Entries()) {
    if (entry.Concrete || !entry.Value || !IsAbstract(*entry.Value)) continue;
    if (key.Kind == MemberKind::Method) {
      // An abstract method written in the body is not an inherited obligation. One that a trait
      // brought is a wrapper and not a source method, so it is still listed as unimplemented.
      if (FastCast<const Model::Ast::MethodNode>(entry.Value.get()) && IsDeclaredHere(entry.Value)) continue;
      if (auto* method = FastCast<const Model::IMethodNode>(entry.Value.get()))
        methods.emplace_back(AsSignature(*method, naming), method->MemberName().ToString());
    } else {
      if (IsSourceProperty(entry.Value.get()) && IsDeclaredHere(entry.Value)) continue;
      if (auto* field = FastCast<const Model::IFieldNode>(entry.Value.get()))
        properties.emplace_back(AsSignature(*field, naming), field->MemberName().ToString());
    }
  }
  const Text::Span heading = type_->Declaration()->HeadingSpan();
  // Methods and properties are reported apart, each as one error on the heading that lists all the
  // missing ones.
  if (!methods.empty()) Report(std::make_shared<UnimplementedAbstractMethodsError>(heading, type_->QualifiedName(), std::move(methods)));
  if (!properties.empty())
    Report(std::make_shared<UnimplementedAbstractPropertiesError>(heading, type_->QualifiedName(), std::move(properties)));
}

std::u16string OverloadHelper::HeaderText(const Model::IFunctionNode& method, const Syntax::NamingContext* naming) {
  std::u16string text;
  // Gives text such as "&find(int $id): array", shared by the mismatch message and by AsSignature.
  if (method.ReturnsByRef()) text.push_back(u'&');
  auto* member = FastCast<const Model::Tables::ITableTypeMember>(&method);
  if (member)
    text.append(member->MemberName().Value());
  else
    text.append(method.Name());
  text.push_back(u'(');
  for (int32_t i = 0; i < method.ParamsCount(); ++i) {
    if (i > 0) text.append(u", ");
    Model::Helpers::FunctionHelpers::ParameterString(method, text, i, Model::TypeSources::DeclaredHint, true, naming);
  }
  text.push_back(u')');
  // A constructor has no return type to show.
  if (!(member && IsConstructorName(*member)))
    if (auto type = Model::Helpers::FunctionHelpers::TypeText(method.GetReturnType(Model::TypeSources::DeclaredHint), naming);
        type && !type->empty())
      text.append(u": ").append(*type);
  return text;
}

bool OverloadHelper::HasPublicModifier(const Model::IMethodNode& method) {
  const uint16_t modifiers = Modifiers(method);
  // Public methods alone go on from here; what remains is whether the keyword was written.
  if ((modifiers & VisibilityBits) != 0) return false;
  auto* node = FastCast<const Model::Ast::MethodNode>(&method);
  if (!node) return false;
  // The answer comes from the length of the modifiers, since the bits do not tell written from
  // implied public. For a static method, a length of 22 leaves 22 - 8 - 7 = 7, enough for the six
  // letters of "public"; a length of 15 leaves 0.
  int32_t n = Model::AstExtension::ModifiersSpan(*node->Declaration()).Length - 8;
  if (modifiers & AbstractBit) n -= 9;
  if (modifiers & FinalBit) n -= 6;
  if (modifiers & StaticBit) n -= 7;
  return n >= 6;
}

std::u16string OverloadHelper::AsSignature(const Model::IMethodNode& method, const Syntax::NamingContext* naming) {
  std::u16string text;
  // Visibility is written as the base wrote it, so a method with an implied public starts directly
  // with "function".
  if ((Modifiers(method) & VisibilityBits) == ProtectedBit)
    text = u"protected ";
  else if (HasPublicModifier(method))
    text = u"public ";
  text.append(u"function ").append(HeaderText(method, naming));
  return text;
}

std::u16string OverloadHelper::AsSignature(const Model::IFieldNode& property, const Syntax::NamingContext* naming) {
  // Unlike a method, a property is given its visibility in any case. Its type is added only for a
  // property node that declares one.
  std::u16string text = Syntax::SyntaxFacts::VisibilityString(property.MemberAttributes());
  if (auto* hooked = FastCast<const Model::Ast::PropertyNode>(&property))
    if (auto* declaration = FastCast<const SA::PropertyDecl>(hooked->Element()); declaration && declaration->Type())
      text.append(u" ").append(ControlFlow::NameUtils::ToShortString(declaration->Type(), naming));
  text.append(u" $").append(property.MemberName().Value());
  return text;
}

// ---- what self and static mean while types are compared ----

TypeRefMask OverloadHelper::GetCallingTypeRef(Model::TypeRef::TypeRefContext& target, std::span<const TypeRefMask>) const {
  // Inside a trait, self and static mean the class that will use it, which is not known here. Any
  // type makes the comparison let them through.
  if (type_->IsTrait()) return TypeRefMask::AnyType();
  const Syntax::QualifiedName name = type_->QualifiedName();
  auto& context = static_cast<TypeRefContext&>(target);
  // A class whose single-part name is a reserved one gets the mask the context keeps for that
  // name, not a reference to an ordinary class.
  if (name.IsSimpleName() && name.Name().IsReservedClassName())
    return context.GetTypeMaskOfReservedClassName(name.Name(), type_, nullptr, {});
  return context.AddToContextMask(std::make_shared<const ControlFlow::TypeRef::ClassTypeRef>(name));
}

bool OverloadHelper::TryBindTemplateType(const Syntax::Name&, Model::TypeRef::TypeRefContext&, TypeRefMask& mask) const {
  // Template parameters are not bound in these comparisons; the mask is emptied so that the caller
  // finds no stale value in it.
  mask = 0;
  return false;
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
