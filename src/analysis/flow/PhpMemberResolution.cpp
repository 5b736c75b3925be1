/*
 * Candidates are gathered first and narrowed afterwards, so a poor match is dropped only when a
 * better one remains. A receiver's type mask, or the class name as written, becomes a list of
 * class nodes; each node is searched with its base types, and the finds pass a visibility filter
 * and, for method calls, a filter on static use and argument count. Results are appended to a list
 * the caller owns, so each step works from the size that list had on entry. Visits are tracked by
 * generation numbers stored in the graph's nodes, which means a search must take a new generation
 * before it marks anything and two searches must not interleave. Function names take a separate,
 * shorter path through the primary and secondary tables.
 */
#include "analysis/flow/PhpMemberResolution.h"

#include "analysis/PathUtils.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "model/common/TypeNodeEloquentExtension.h"
#include "model/contracts/INode.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/ListObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

namespace {

using Analysis::Tables::IMergedTableNodeOf;
using Analysis::Tables::MergedClass;
using Nodes::MixinClassRefNode;
using Syntax::PhpMemberAttributes;

// Gives the attribute enum a plain integer form so that its values can be combined with & and
// compared with 0.
constexpr uint16_t Bits(PhpMemberAttributes attributes) { return static_cast<uint16_t>(attributes); }

// More class entries than this (mixins of mixins) are not searched.
constexpr size_t MaxClassEntries = 32;
// Narrowing a merged class to the routine's own declarations stops beyond this many.
constexpr size_t MaxNarrowedDeclarations = 3;
// The member-cache kind under which a class node keeps its narrowed nodes.
constexpr int32_t NarrowedNodeCacheKind = 64;

using ClassList = std::vector<MixinClassRefNode>;
using ClassListScope = Utilities::ObjectPoolScope<ClassList>;

ClassListScope TakeClassList() {
  return ClassListScope(Utilities::ListObjectPool<MixinClassRefNode>::Allocate(), Utilities::ListObjectPool<MixinClassRefNode>::Pool());
}

// The mark goes on the definition as well, so two nodes that share one definition count as one
// visit: after the first is marked, Marked is true for the second and its declarations are not
// listed twice.
void Mark(ClassRefNode* node, int32_t generation) {
  node->VisitMark = generation;
  node->Definition()->VisitMark = generation;
}
// Marks are compared with a generation number and so need no clearing; taking the next generation
// makes the old marks stale at once.
bool Marked(ClassRefNode* node, int32_t generation) {
  return node->VisitMark == generation || node->Definition()->VisitMark == generation;
}

// A null declaration, as for code outside classes, counts as no trait.
bool IsTraitDeclaration(const Syntax::Ast::TypeDecl* declaration) {
  return declaration && (Bits(declaration->Modifiers()) & Bits(PhpMemberAttributes::Trait)) != 0;
}

// self, static or parent, as written or behind its translation.
const Syntax::Ast::ReservedTypeRef* AsReserved(const Syntax::Ast::TypeRef* typeRef) {
  if (auto* reserved = FastCast<const Syntax::Ast::ReservedTypeRef>(typeRef)) return reserved;
  if (auto* translated = FastCast<const Syntax::Ast::TranslatedTypeRef>(typeRef))
    return FastCast<const Syntax::Ast::ReservedTypeRef>(translated->WrittenType());
  return nullptr;
}

const Syntax::Ast::INamedTypeRef* AsNamed(const Syntax::Ast::TypeRef* typeRef) {
  return FastCast<const Syntax::Ast::INamedTypeRef>(typeRef);
}

// A routine that has no $this: a static method or closure, or code outside methods.
bool IsStaticRoutine(const IRoutine& routine) {
  // Functions and top-level code are neither of the two kinds tested below and fall through to
  // true.
  const Syntax::Ast::LangElement* element = routine.Element();
  if (auto* method = FastCast<const Syntax::Ast::MethodDecl>(element))
    return (Bits(method->Modifiers()) & Bits(PhpMemberAttributes::Static)) != 0;
  if (auto* lambda = FastCast<const Syntax::Ast::LambdaFunctionExpr>(element)) return lambda->IsStatic();
  return true;
}

// Only the global classes qualify: App\ArrayObject has a namespace and is rejected before its name
// is compared.
bool AllowsDynamicMembers(const Syntax::QualifiedName& name) {
  using Names = NameUtils::SpecialNames;
  return name.Namespaces().empty() &&
         (name.Equals(Names::stdClass()) || name.Equals(Names::SimpleXMLElement()) || name.Equals(Names::ArrayObject()));
}

// Appends the member, one entry per declaration when it stands for several.
template <class T>
bool AppendMember(PhpMemberResolution::ResultList<T>& result, std::shared_ptr<const T> member, ClassRefNode* context,
                  ClassRefNode* declaring, int32_t flags) {
  // Must run before the entries are built, because it may add WeakMemberFlag to flags, which each
  // entry then carries. flags is this call's own copy, so the weak mark does not spread to members
  // found further up the base types. A merged member is judged once, as a whole, and not part by
  // part.
  const bool complete = PhpMemberResolution::IsCompleteMember(member, flags);
  if (auto* merged = FastCast<const IMergedTableNodeOf<T>>(member.get()))
    for (const auto& part : merged->Parts()) result.push_back({part, context, declaring, flags});
  else
    result.push_back({std::move(member), context, declaring, flags});
  return complete;
}

// Walks the class and its base types until a complete member is found.
template <class T>
void SearchClass(ClassRefNode* start, int32_t generation, PhpMemberResolution::ResultList<T>& result,
                 PhpMemberResolution::Lookup<T> lookup, const Syntax::Name& name, ClassRefNode* context, int32_t flags,
                 ClassList* mixins, ClassRefGraph& graph, bool& sawTrait, bool& allowsDynamicMembers) {
  // An incomplete member is appended but does not end the walk. If a class names a property only
  // in a doc tag and its base class really declares it, both are listed, nearest class first; the
  // real declaration then stops the search.
  for (ClassRefGraph::BaseTypesEnumerator walk(start, generation); walk.Current(); walk.MoveNext()) {
    ClassRefNode* reached = walk.Current();
    const auto& type = reached->TableType();
    if (!type) continue;
    // The list is null for entries that are mixins themselves and for users of a trait, so mixins
    // are gathered one level deep. Collecting comes before the lookup, so a class's mixins join
    // the list even when the class itself declares the member.
    if (mixins) {
      if (type->IsTrait()) sawTrait = true;
      if (auto* withMixins = FastCast<const Nodes::IClassWithMixins>(type.get()))
        Nodes::ClassWithMixinsExtensions::CollectMixins(*withMixins, *mixins, graph, reached, start, flags);
      if (!allowsDynamicMembers) allowsDynamicMembers = AllowsDynamicMembers(reached->Name());
    }
    if (auto member = lookup(*type, name))
      if (AppendMember(result, std::move(member), context, reached, flags)) return;
  }
}

}  // namespace

// This and the two lookups below share one signature, so that ResolveMember can take any of them
// as a pointer. They ask a single table; base types are the business of SearchClass.
std::shared_ptr<const ITableFunction> PhpMemberResolution::MethodLookup(const ITableType& type, const Syntax::Name& name) {
  return type.GetMethod(name, nullptr);
}
std::shared_ptr<const ITableVar> PhpMemberResolution::FieldLookup(const ITableType& type, const Syntax::Name& name) {
  return type.GetField(name);
}
std::shared_ptr<const ITableConstant> PhpMemberResolution::ConstantLookup(const ITableType& type, const Syntax::Name& name) {
  return type.GetConstant(name);
}

// Tests run from cheapest to broadest: the very same syntax node, then the same position in the
// same file, then the stub file names. A candidate without a class declaration behind it never
// fits.
bool PhpMemberResolution::IsBestChoice(const IRoutine& routine, const ITableType& candidate) {
  auto* withElement = FastCast<const PHP::Nodes::INodeWithElement>(&candidate);
  const Syntax::Ast::LangElement* element = withElement ? withElement->Element() : nullptr;
  if (!FastCast<const Syntax::Ast::NamedTypeDecl>(element) && !FastCast<const Syntax::Ast::AnonymousTypeDecl>(element))
    return false;
  const Syntax::SourceUnit* unit = element->ContainingSourceUnit();
  const std::u16string_view path = unit ? std::u16string_view(unit->FilePath()) : std::u16string_view();
  const Syntax::Ast::TypeDecl* own = routine.TypeCtx();
  if (element == own) return true;
  // Two different node objects can stand for one declaration, so an equal start offset in the same
  // file, with paths compared without regard to case, also counts as a match.
  if (own && element->Span().Start == own->Span().Start) {
    const Syntax::SourceUnit* routineUnit = routine.SourceUnit();
    if (Syntax::EqualsIgnoreCase(routineUnit ? std::u16string_view(routineUnit->FilePath()) : std::u16string_view(), path))
      return true;
  }
  // Stubs that IDE helper generators write for a framework's magic classes.
  if (path.find(u"ide") == std::u16string_view::npos) return false;
  // The substring test above rules out most paths cheaply, and loses nothing because every name
  // accepted from here on contains "ide".
  if (PathUtils::IndexOfPathSegment(path, u"_laravel_idea", Platform::StringComparison::Ordinal) >= 0 ||
      PathUtils::IndexOfPathSegment(path, u"_laravel_ide", Platform::StringComparison::Ordinal) >= 0)
    return true;
  // The prefix is 11 characters long, so _ide_helper.php and _ide_helper_models.php both pass.
  const std::u16string_view fileName = PathUtils::GetFileName(path);
  return fileName.size() >= 11 && fileName.starts_with(u"_ide_helper");
}

// Starts from the graph's node for the name. When the name is the routine's own class and several
// declarations were merged under it, the node is swapped for one built from the fitting
// declarations alone, so that members of an unrelated class with the same name stay out.
ClassRefNode* PhpMemberResolution::ResolveClassNode(const IRoutine* routine, ClassRefGraph& graph, const TypeRefContext& context,
                                                    const Syntax::QualifiedName& name, std::span<const TypeRefMask> typeArguments) {
  ClassRefNode* node = graph.GetNode(name);
  // An unknown class is returned as it is, even when type arguments were given: there is nothing
  // to narrow or bind.
  if (!node->TableType()) return node;
  const MergedClass::Parts_t* parts = nullptr;
  const Syntax::Ast::TypeDecl* own = routine ? routine->TypeCtx() : nullptr;
  if (own && MergedClass::IsMerged(node->TableType(), parts) && parts->size() <= MaxNarrowedDeclarations &&
      own->QualifiedName().Equals(name)) {
    // Bit i stands for declaration i. With three declarations of which the first and last fit,
    // accepted is 1 + 4 = 5 and all is 7, so those two are merged. If none or all fit, the merged
    // node stays in use.
    uint32_t accepted = 0;
    for (size_t i = 0; i < parts->size(); ++i)
      if (IsBestChoice(*routine, *(*parts)[i])) accepted |= 1u << i;
    const uint32_t all = (1u << parts->size()) - 1;
    if (accepted != 0 && accepted != all) {
      // The narrowed node is kept on the merged one, so that repeated
      // look-ups of the same selection reuse one node of the graph.
      ClassRefNode::CacheKey key{Syntax::Name::EmptyName(), static_cast<int32_t>(accepted), NarrowedNodeCacheKind};
      // The lookup key only points at the name inside key, so key may be moved into the cache only
      // after this lookup. The accepted bits are part of the key, which keeps different selections
      // of one class apart.
      if (const ClassRefNode::CacheValue* hit = node->LookupCache(ClassRefNode::CacheKeyRef{&key.NameText, key.Extra, key.Kind})) {
        node = hit->DeclaringNode;
      } else {
        // The graph node has to be made before the cache entry, since the entry takes over the
        // narrowed pointer.
        auto narrowed = MergedClass::Merge(*parts, accepted);
        ClassRefNode* narrowedNode = graph.GetNodeForTableType(narrowed);
        node->UpdateCache(std::move(key), ClassRefNode::CacheValue{std::move(narrowed), narrowedNode});
        node = narrowedNode;
      }
    }
  }
  // Binding comes last so that the type arguments apply to the narrowed node.
  if (!typeArguments.empty()) return node->Bind(graph, context, typeArguments);
  return node;
}

std::optional<bool> PhpMemberResolution::IsStaticCall(const IRoutine* routine, ClassRefGraph& graph,
                                                      const Syntax::Ast::TypeRef* typeRef) {
  // Without a class reference the call is not made through a class name, so it is not static.
  if (!typeRef) return false;
  const Syntax::Ast::TypeDecl* own = routine ? routine->TypeCtx() : nullptr;
  // Outside a class there is no $this, so a call through a class name can only be static. Past
  // this line routine is not null, because own came from it.
  if (!own) return true;
  const bool isStatic = IsStaticRoutine(*routine);
  // self, static and parent keep the current $this, so the call is as static as the routine around
  // it.
  if (AsReserved(typeRef)) return isStatic;
  if (auto* named = AsNamed(typeRef)) {
    if (isStatic) return true;
    // Through its own class or an ancestor, an instance method may call either kind.
    if (graph.IsAssignableFrom(named->ClassName(), own->QualifiedName())) return std::nullopt;
    return true;
  }
  return true;
}

// Two independent checks: whether the method may be called this way, then whether the number of
// arguments fits. An undecided IsStaticCall differs from true, so it rejects nothing.
bool PhpMemberResolution::IsValidMethodCall(const IRoutine* routine, ClassRefGraph& graph, const ITableFunction& member,
                                            int32_t flags, const Syntax::Ast::TypeRef* typeRef,
                                            const Syntax::Ast::CallSignature* signature) {
  if (auto* typeMember = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(&member)) {
    const bool staticMember = (Bits(typeMember->MemberAttributes()) & Bits(PhpMemberAttributes::Static)) != 0;
    // Eloquent's where-methods and scopes are called statically on the model.
    if (!staticMember && (flags & StaticCallableFlag) == 0 && IsStaticCall(routine, graph, typeRef) == std::optional<bool>(true) &&
        !FastCast<const PHP::Nodes::Common::EloquentWhereMethodNode>(&member) &&
        !FastCast<const PHP::Nodes::Common::EloquentScopeMethodNode>(&member))
      return false;
  }
  // There are no arguments to count without a signature, for the callable form foo(...), or for an
  // empty list with no source position. A written foo() has a position and goes on with a count of
  // 0.
  if (!signature || signature->IsCallableConvert() || (signature->Parameters.empty() && !signature->Span.IsValid())) return true;
  const int32_t given = SemanticUtils::GetParamsCount(signature->Parameters);
  const int32_t required = member.RequiredParamsCount();
  const int32_t declared = member.ParamsCount();
  if (given < required) return false;
  // Surplus arguments need a variadic last parameter. With 1 required and 2 declared parameters, 2
  // arguments pass, while 3 pass only if parameter 1, counted from 0, is variadic. Testing
  // declared > 0 first keeps the index from becoming -1.
  if (given > required && given > declared) return declared > 0 && member.IsParamVariadic(declared - 1);
  return true;
}

// Runs the general member search for a method, then uses the call's form and arguments to choose
// among several candidates.
PhpMemberResolution::MemberResolutionResult PhpMemberResolution::ResolveMethodCall(
    const IRoutine* routine, ClassRefGraph& graph, TypeRefContext& context, ResultList<ITableFunction>& result, TypeRefMask mask,
    const Syntax::Ast::TypeRef* typeRef, const Syntax::Name& methodName, const Syntax::Ast::CallSignature* signature) {
  const size_t start = result.size();
  // An undecided call counts as an instance call here, so its magic method is __call and not
  // __callStatic.
  const bool isStatic = IsStaticCall(routine, graph, typeRef) == std::optional<bool>(true);
  const Syntax::Name& magic =
      isStatic ? Syntax::Name::SpecialMethodNames::CallStatic() : Syntax::Name::SpecialMethodNames::Call();
  MemberResolutionResult answer = ResolveMember<ITableFunction>(routine, graph, context, result, mask, typeRef, &MethodLookup,
                                                                methodName, magic);
  // A lone candidate is kept without a check, since dropping it would leave nothing. Only entries
  // from start on are touched; earlier ones belong to the caller.
  if (result.size() - start > 1) {
    ResultList<ITableFunction> removed;
    auto fits = [&](const ResolvedMember<ITableFunction>& candidate) {
      return IsValidMethodCall(routine, graph, *candidate.Member, candidate.Flags, typeRef, signature);
    };
    // Better all candidates than none: the caller reports against them.
    if (!FilterMembers(result, start, result.size() - start, fits, removed))
      result.insert(result.end(), std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));
    // ResolveMember counted before this filter ran, so the count is taken again.
    answer.Count = static_cast<int32_t>(result.size() - start);
  }
  return answer;
}

// Builds a list of class entries, searches them in order, and falls back in stages when nothing
// turns up: users of a trait, then the magic method, then members the scope may not see. The
// numbered steps depend on each other's marks and on the result's size at entry, so their order
// matters.
template <class T>
PhpMemberResolution::MemberResolutionResult PhpMemberResolution::ResolveMember(const IRoutine* routine, ClassRefGraph& graph,
                                                                               TypeRefContext& context, ResultList<T>& result,
                                                                               TypeRefMask mask, const Syntax::Ast::TypeRef* typeRef,
                                                                               Lookup<T> lookup, const Syntax::Name& name,
                                                                               const Syntax::Name& magicName) {
  MemberResolutionResult answer;
  const size_t start = result.size();
  ClassListScope listScope = TakeClassList();
  ClassList& classes = *listScope;
  const Syntax::Ast::TypeDecl* own = routine ? routine->TypeCtx() : nullptr;

  // 1. the classes to search
  const auto* named = AsNamed(typeRef);
  // A mask that says nothing useful gives way to the class name as written.
  if ((mask.IsVoid() || mask.IsAnyType()) && named) {
    classes.emplace_back(ResolveClassNode(routine, graph, context, named->ClassName()), 0);
  } else {
    if (mask == 0)
      mask = TypeRef::TypeRefContextExtensions::AsObjectTypeMask(context, typeRef, FastCast<const PHP::Nodes::TypeRef::ITypeContext>(routine),
                                                                 &graph, true);
    const auto* reserved = AsReserved(typeRef);
    // parent is excluded because it does not name the using class itself.
    if (mask.IsAnyType() && reserved && reserved->Type() != Syntax::Ast::ReservedTypeRef::ReservedType::Parent &&
        IsTraitDeclaration(own)) {
      // self:: inside a trait means whichever class uses it.
      for (const auto& user : graph.SubTypes().GetTraitUsers(own->QualifiedName()))
        classes.emplace_back(graph.GetNodeForTableType(user), 0);
      // The trait goes last but is always present, so its own members are found even when no class
      // uses it.
      classes.emplace_back(graph.GetNode(own->QualifiedName()), 0);
    } else {
      for (auto e = context.GetTypes(mask).GetEnumerator(); e.MoveNext();) {
        const auto& type = e.Current();
        classes.emplace_back(ResolveClassNode(routine, graph, context, type->QualifiedName(), type->TypeArguments()), 0);
      }
    }
  }

  // 2.-3. each class entry with its base types; mixins of the first entries join the list
  const int32_t generation = graph.NextGeneration();
  // Taken before the loop because mixins are appended to the same list; entries at or beyond this
  // index are mixins.
  const size_t firstEntries = classes.size();
  // When one class was asked about, it stays the context of everything found, including members
  // that come from its mixins or from users of a trait.
  ClassRefNode* lone = firstEntries == 1 ? classes[0].ClassRefNode : nullptr;
  bool sawTrait = false;
  for (size_t i = 0; i < classes.size() && i < MaxClassEntries; ++i) {
    // Copied and not referenced: the search below may append to classes and move its storage.
    const MixinClassRefNode entry = classes[i];
    ClassRefNode* node = entry.ClassRefNode;
    // Skips unknown classes and repeats. If every entry is unknown, HasClasses stays false, which
    // tells the caller apart "no class" from "no such member".
    if (!node->TableType() || Marked(node, generation)) continue;
    answer.HasClasses = true;
    Mark(node, generation);
    SearchClass<T>(node, generation, result, lookup, name, lone ? lone : node, entry.Flags, i < firstEntries ? &classes : nullptr,
                   graph, sawTrait, answer.AllowsDynamicMembers);
  }

  // 4. a trait's member may be declared by the classes that use it
  if (sawTrait && result.size() == start) {
    for (size_t i = 0; i < firstEntries && i < classes.size(); ++i) {
      ClassRefNode* node = classes[i].ClassRefNode;
      // sawTrait may have been set by a trait met among the base types; only entries that are
      // traits themselves are followed to their users.
      if (!node->TableType() || !node->TableType()->IsTrait()) continue;
      for (const auto& user : node->GetTraitUsers(graph)) {
        ClassRefNode* userNode = graph.GetNodeForTableType(user);
        // The generation is still that of the main search, so a user already searched as an entry
        // is not searched again.
        if (Marked(userNode, generation)) continue;
        Mark(userNode, generation);
        // Placeholders for the reference parameters; with no mixin list the search leaves both
        // untouched.
        bool ignoredTrait = false, ignoredDynamic = true;
        SearchClass<T>(userNode, generation, result, lookup, name, lone ? lone : userNode, 0, nullptr, graph, ignoredTrait,
                       ignoredDynamic);
      }
    }
  }

  // 5. visibility from the routine's scope
  ResultList<T> removed;
  const size_t appended = result.size() - start;
  if (appended > 0) {
    const std::optional<Syntax::QualifiedName> scopeName = routine ? routine->NewScope() : std::nullopt;
    // Visibility is judged against the class whose table holds the member, not the context class:
    // a private method found in a base class is private to that base. A candidate that is no class
    // member has no visibility and passes.
    auto visible = [&](const ResolvedMember<T>& candidate) {
      auto* member = FastCast<const PHP::Nodes::Tables::ITableTypeMember>(candidate.Member.get());
      if (!member) return true;
      return TypeRef::Helpers::TypeHelpers::IsVisible(member, candidate.DeclaringNode->Name(), own, scopeName, graph,
                                                      Bits(member->MemberAttributes()) & 3);
    };
    FilterMembers(result, start, appended, visible, removed);
  }

  // 6. nothing found: the magic method of the first class that has one
  if (result.size() == start && !magicName.IsEmpty()) {
    // A fresh generation is essential: the searched classes still carry the previous mark and
    // would all be skipped.
    const int32_t magicGeneration = graph.NextGeneration();
    // The list now includes the mixins, so their magic methods count too. This step also runs when
    // members exist but are hidden, as PHP itself calls __call for an inaccessible method; the
    // answer may then hold both the magic method and the hidden members restored in step 7.
    for (size_t i = 0; i < classes.size() && i < MaxClassEntries; ++i) {
      ClassRefNode* node = classes[i].ClassRefNode;
      if (!node->TableType() || Marked(node, magicGeneration)) continue;
      Mark(node, magicGeneration);
      auto found = node->GetMethod(magicName, false, graph);
      if (found.HasValue()) {
        answer.MagicMethod = {std::move(found.Member), node, found.DeclaringNode, classes[i].Flags};
        break;
      }
    }
  }

  // 7. hidden members are better than none
  if (result.size() == start && !removed.empty())
    result.insert(result.end(), std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));

  // Counts the appended members, restored hidden ones included; a magic method is reported apart
  // and not counted.
  answer.Count = static_cast<int32_t>(result.size() - start);
  return answer;
}

// The template's body is in this source file, so callers elsewhere link against these three
// instantiations; another kind of member needs its own line here.
template PhpMemberResolution::MemberResolutionResult PhpMemberResolution::ResolveMember<ITableFunction>(
    const IRoutine*, ClassRefGraph&, TypeRefContext&, ResultList<ITableFunction>&, TypeRefMask, const Syntax::Ast::TypeRef*,
    Lookup<ITableFunction>, const Syntax::Name&, const Syntax::Name&);
template PhpMemberResolution::MemberResolutionResult PhpMemberResolution::ResolveMember<ITableVar>(
    const IRoutine*, ClassRefGraph&, TypeRefContext&, ResultList<ITableVar>&, TypeRefMask, const Syntax::Ast::TypeRef*,
    Lookup<ITableVar>, const Syntax::Name&, const Syntax::Name&);
template PhpMemberResolution::MemberResolutionResult PhpMemberResolution::ResolveMember<ITableConstant>(
    const IRoutine*, ClassRefGraph&, TypeRefContext&, ResultList<ITableConstant>&, TypeRefMask, const Syntax::Ast::TypeRef*,
    Lookup<ITableConstant>, const Syntax::Name&, const Syntax::Name&);

// The answer decides whether SearchClass goes on to the base types, and flags is changed only for
// the weak case.
bool PhpMemberResolution::IsCompleteMember(const PHP::Nodes::INode* member, int32_t& flags) {
  if (FastCast<const PHP::Nodes::INodeFromDocComment>(member)) return false;
  auto* withElement = FastCast<const PHP::Nodes::INodeWithElement>(member);
  auto* field = withElement ? FastCast<const Syntax::Ast::FieldDecl>(withElement->Element()) : nullptr;
  auto* withDoc = FastCast<const PHP::Nodes::INodeWithDocBlock>(member);
  // Methods, constants and documented properties end here as complete; only a property without a
  // doc comment goes on to the trait test.
  if (!field || !withDoc || withDoc->DocBlock()) return true;
  // An undocumented trait property: the class may document it better.
  if (IsTraitDeclaration(field->ContainingType())) {
    // MergeType sets weak members aside. If a trait declares a bare $x and a class further along
    // documents it as int, the type is int; the trait's own type is asked for only when the others
    // yield 0.
    flags |= WeakMemberFlag;
    return false;
  }
  return true;
}

// Chooses between pointing at an existing node and building a combined site inside this object.
PhpMemberResolution::MemberSite::MemberSite(ClassRefNode* declaringNode, ClassRefNode* contextNode) {
  // Both pointers are brought to the interface type first, so that the comparison below is between
  // like addresses.
  const ICallSiteContext* declaring = declaringNode ? static_cast<const ICallSiteContext*>(declaringNode) : nullptr;
  const ICallSiteContext* calling = contextNode ? static_cast<const ICallSiteContext*>(contextNode) : nullptr;
  // No context, or the declaring class itself: its node answers alone.
  if (calling == nullptr || calling == declaring) {
    site_ = declaring;
    return;
  }
  // Pointers that share no ownership (the graph keeps the nodes); a missing
  // declaring node is refused by the wrapper as ever.
  auto unowned = [](const ICallSiteContext* site) {
    // The aliasing constructor with an empty owner gives a pointer without a reference count, so
    // it must not outlive the graph's nodes.
    return site ? PHP::Nodes::TypeRef::CallSiteContextPtr(std::shared_ptr<void>(), site) : PHP::Nodes::TypeRef::CallSiteContextPtr();
  };
  with_.emplace(unowned(declaring), unowned(calling), nullptr);
  // site_ now points into this object's own with_, so a copy would refer to the original's
  // storage; this is why copying is deleted.
  site_ = &*with_;
}

std::shared_ptr<const ITableFunction> PhpMemberResolution::GetFunction(const ITables& primary, const ITables* secondary,
                                                                       const Syntax::TranslatedQualifiedName& name,
                                                                       bool& foundInPrimary) {
  const Syntax::QualifiedName& resolved = name.ResolvedName.QualifiedName;
  // A fallback equal to the resolved name would only repeat the same lookup. For strlen() called
  // in namespace App, the resolved name is App\strlen and the fallback strlen.
  const bool hasFallback = name.FallbackName && !name.FallbackName->Equals(resolved);
  auto function = primary.GetFunction(resolved);
  if (!function && hasFallback) function = primary.GetFunction(*name.FallbackName);
  // Set before the secondary tables are asked, so it is false both for a function found there and
  // for none at all. A fallback match in the primary tables wins over an exact match in the
  // secondary ones.
  foundInPrimary = function != nullptr;
  if (function || !secondary) return function;
  function = secondary->GetFunction(resolved);
  if (!function && hasFallback) function = secondary->GetFunction(*name.FallbackName);
  return function;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
