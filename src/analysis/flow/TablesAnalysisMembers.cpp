// The table-aware visitor's typing of what code names on classes and in the
// tables: properties (declared, dynamic, magic, object shapes), class and
// global constants, magic constants, X::class, items of ArrayAccess objects,
// iterators and $_SERVER, and global variables. Unknown names go to the
// hooks and give mixed; nothing here fails on what the analysed code says.
#include "analysis/flow/DynamicPropertySet.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/IDynamicTables.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/flow/TablesAnalysisMemo.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "analysis/types/TypeRefs.h"
#include "model/ast/FieldNodes.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Tables.h"
#include "model/library/ManualNodes.h"
#include "model/project/DynamicPropertySet.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using TypeRef::TypeRefContextExtensions;

namespace {

// Asked at every item use: of known length.
constexpr std::u16string_view ServerName = u"_SERVER";
// The interfaces that make an object's items readable, asked of every base
// class of the object read: of known length.
constexpr std::u16string_view ArrayAccessName = u"ArrayAccess";
constexpr std::u16string_view IteratorAggregateName = u"IteratorAggregate";
constexpr std::u16string_view TraversableName = u"Traversable";
constexpr std::u16string_view IteratorName = u"Iterator";

// How many of the last dynamic property reads a new one is compared with.
constexpr size_t kRecentReads = 8;

// Tells the references whose class is looked up by its written name from those whose classes must
// be taken from a type mask. The member lookups below branch on it before they read
// QualifiedName().
bool IsNamedReference(const Syntax::Ast::TypeRef* reference) {
  return FastCast<const ClassTypeRef>(reference) != nullptr || FastCast<const TranslatedTypeRef>(reference) != nullptr;
}

}  // namespace

// Gives the current routine seen as a type context, or null when the routine is not one. It is
// handed to the mask parser and to AsObjectTypeMask as the context of the code being typed.
const PHP::Nodes::TypeRef::ITypeContext* TablesAnalysisVisitor::RoutineTypes() const {
  return FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&Routine());
}

// Reduces a mask to the bits of its class types, so that callers can list them without meeting
// scalars or primitive object types. Mixed gives 0, because it names no class. The last operand
// keeps bits 0 to 61 and clears the top two. For example, with object types at bits 0 and 3 and
// bit 3 primitive, a mask of 1001 becomes 0001.
TypeRefMask TablesAnalysisVisitor::ClassTypesOf(TypeRefMask mask) const {
  if (mask.IsAnyType()) return 0;
  return TypeRefMask(mask.Mask() & TypeCtx().IsObjectMask().Mask() & ~TypeCtx().IsPrimitiveMask().Mask() & ((uint64_t(1) << 62) - 1));
}

// ---- class references ----

TablesAnalysisVisitor::ClassRefNode* TablesAnalysisVisitor::HandleTypeRef(ClassRefNode* node, const PHP::Nodes::TypeRef::ITypeRef* written,
                                                                          Text::Span span, LangElement* syntax) {
  // The result is the node when the tables have its type and null otherwise, so callers may use
  // TableType() on what they get back. Reporting is a side effect on the way and does not change
  // the result.
  if (node == nullptr) return nullptr;
  if (node->TableType()) {
    if (IsDiagnosticsMode() && syntax != nullptr) CheckTypeUse(*node->TableType(), span, syntax);
    return node;
  }
  // Without syntax there is no place to attach a report to, so an unknown class is just skipped.
  if (syntax == nullptr) return nullptr;
  // A written type that is a scalar or a primitive object has no class in the tables by nature, so
  // its absence is not reported as an unknown type.
  if (written != nullptr && (!written->IsObject() || written->IsPrimitiveType())) return nullptr;
  CheckUnknownTypeUse(node->Name(), span, syntax);
  return nullptr;
}

// Run for its reports alone: the node found is dropped. The static property use calls it first, so
// that the class name is checked even when the property's type is then taken from the flow state.
void TablesAnalysisVisitor::CheckTypeRef(Syntax::Ast::TypeRef* reference) {
  if (!IsNamedReference(reference)) return;
  auto name = reference->QualifiedName();
  if (!name) return;
  HandleTypeRef(ClassGraph().GetNode(*name), nullptr, reference->Span(), reference);
}

// Merges what the resolver answers for each known class of the receiver. The resolver returns true
// when the class has the member and then fills in the answer. The callbacks run when no class had
// it: memberMissing needs at least one known class, while nothingResolved runs in either case,
// after memberMissing.
TypeRefMask TablesAnalysisVisitor::HandleMemberUseInternal(TypeRefMask mask, Text::Span span, Syntax::Ast::TypeRef* reference,
                                                           const MemberResolver& resolver, const MemberAction& nothingResolved,
                                                           const MemberAction& memberMissing) {
  TypeRefMask result = 0;
  int32_t found = 0;
  bool anyNode = false;
  // A mixed mask lists no types, so the class can come only from the name written in the
  // reference. A mixed receiver without such a name skips to the callbacks.
  if (mask.IsAnyType() && IsNamedReference(reference)) {
    if (auto name = reference->QualifiedName()) {
      if (ClassRefNode* node = HandleTypeRef(ClassGraph().GetNode(*name), nullptr, span, reference)) {
        anyNode = true;
        TypeRefMask answer;
        if (resolver(*node, answer)) {
          result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, answer);
          ++found;
        }
      }
    }
  } else {
    for (const auto& type : TypeCtx().GetTypes(mask)) {
      // Scalars, primitive objects and lambdas have no class node to ask, so they neither count as
      // found nor make a member missing.
      if (!type->IsObject() || type->IsPrimitiveType() || type->IsLambda()) continue;
      ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
      node = HandleTypeRef(node, type.get(), span, reference);
      if (node == nullptr) continue;
      anyNode = true;
      // The type arguments are bound before the resolver runs, because they belong to this use of
      // the class and not to its shared node.
      ClassRefNode* bound = node->Bind(ClassGraph(), TypeCtx(), type->TypeArguments());
      TypeRefMask answer;
      if (resolver(*bound, answer)) {
        result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, answer);
        ++found;
      }
    }
  }
  // One class with the member is enough. For a receiver A|B where A alone has it, found is 1, the
  // result is A's answer and neither callback runs. A receiver that is a hint makes the result a
  // hint too.
  if (found > 0) return mask.IsHint() ? result.WithIsHint(true) : result;
  if (anyNode && memberMissing) memberMissing();
  if (nothingResolved) nothingResolved();
  return TypeRefMask::AnyType();
}

// Collects the methods a call may reach. Candidates are appended to the caller's vector without
// clearing it, and magic is left as it was when no magic method is found. The return value says
// whether a class was found at all, which separates an unknown class from a known class without
// the method.
bool TablesAnalysisVisitor::ResolveMethodCandidates(TypeRefMask target, Syntax::Ast::TypeRef* staticReference, const Syntax::Name& name,
                                                    const CallSignature& signature, std::vector<CallTarget>& candidates, CallTarget& magic) {
  using Resolution = Helpers::PhpMemberResolution;
  // Of the arguments, the candidates are told apart by their count alone.
  const bool countless = signature.IsCallableConvert() || (signature.Parameters.empty() && !signature.Span.IsValid());
  // The count is -1 when there is no argument list to count, either for a callable conversion or
  // for an empty signature with no valid span. A written call with no arguments counts 0 instead,
  // so f() and a mere lookup of f get separate entries.
  const TablesAnalysisMemo::MethodKeyView methodKey{name, target.Mask(), staticReference,
                                                    countless ? -1 : Helpers::SemanticUtils::GetParamsCount(signature.Parameters)};
  auto& methods = Memo().Methods;
  auto known = methods.find(methodKey);
  if (known == methods.end()) {
    TablesAnalysisMemo::FoundMethods lookedUp;
    // The lookup fills Members and Result of one local entry, which is then moved into the memo
    // whole. A later call with an equal key reads both back and does not walk the classes again.
    lookedUp.Result =
        Resolution::ResolveMethodCall(&Routine(), ClassGraph(), TypeCtx(), lookedUp.Members, target, staticReference, name, &signature);
    // The map is searched with the view, and an owning key is built here, on a miss alone, so a
    // repeated call copies no name.
    known = methods
                .emplace(TablesAnalysisMemo::MethodKey{name, methodKey.Mask, methodKey.StaticReference, methodKey.Other},
                         std::move(lookedUp))
                .first;
  }
  const Resolution::MemberResolutionResult& result = known->second.Result;
  for (const auto& member : known->second.Members) candidates.push_back({member.Member, member.Context, member.DeclaringNode});
  if (result.MagicMethod.Member) magic = {result.MagicMethod.Member, result.MagicMethod.Context, result.MagicMethod.DeclaringNode};
  return result.HasClasses;
}

// Asks a class for the return type of a method that PHP calls implicitly, with an empty argument
// list. Returns 0 when the method is not found; the item lookup turns that into mixed.
TypeRefMask TablesAnalysisVisitor::ReturnTypeOfMethod(ClassRefNode& node, std::u16string_view method, bool includesSubclasses) {
  auto found = node.GetMethod(Syntax::Name(method), includesSubclasses, ClassGraph(), true);
  if (!found.HasValue()) return 0;
  // Named: the call context refers to its (empty) argument list.
  const CallSignature none{};
  FunctionCallContext call = CreateCallContext(CallTarget{found.Member, &node, found.DeclaringNode}, none);
  return GetReturnType(call);
}

// ---- constants ----

TypeRefMask TablesAnalysisVisitor::HandleGlobalConstant(GlobalConstUse& x) {
  // The names where the use keeps them; a key is made only for a name not
  // met before.
  const Syntax::QualifiedName& resolved = x.ResolvedQualifiedName();
  // PHP looks an unqualified constant up in the current namespace first and then globally. FOO
  // inside namespace App has App\FOO as its resolved name and FOO as its fallback.
  const std::optional<Syntax::QualifiedName>& fallback = x.FallbackQualifiedName();
  // The tables answer a name the same way while this visitor lives.
  auto& constants = Memo().Constants;
  // Both names form the key, since the same resolved name with another fallback, or with none, may
  // find a different constant.
  auto known = constants.find(TablesAnalysisMemo::FunctionKeyView{resolved, fallback});
  if (known == constants.end()) {
    // The fallback is tried only after the namespaced name failed, otherwise a global constant
    // would hide the one in the namespace. A failed search is kept as well, as a null pointer, so
    // an unknown name is searched for once.
    std::shared_ptr<const PHP::Nodes::Tables::ITableConstant> found = tables_->GetConstant(resolved);
    if (!found && fallback) found = tables_->GetConstant(*fallback);
    known = constants.emplace(TablesAnalysisMemo::FunctionKey{resolved, fallback}, std::move(found)).first;
  }
  const std::shared_ptr<const PHP::Nodes::Tables::ITableConstant>& constant = known->second;
  if (!constant) {
    // The report is made at each use although the lookup is remembered, because every use has its
    // own span.
    CheckUnknownConstantUse(resolved, x.Span(), nullptr);
    return TypeRefMask::AnyType();
  }
  PHP::Nodes::ConstantValue value;
  // A constant whose value is known passes it on to the expression beside its type, so that later
  // evaluation can work with the value itself. Kinds of value not handled here become Unknown and
  // are not stored.
  if (constant->TryGetValue(value)) {
    Helpers::ValueRef known = std::visit(
        [](const auto& v) -> Helpers::ValueRef {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>) return Helpers::ExpressionValue::Bool(v);
          else if constexpr (std::is_same_v<V, int64_t>) return Helpers::ExpressionValue::Int(v);
          else if constexpr (std::is_same_v<V, double>) return Helpers::ExpressionValue::Double(v);
          else if constexpr (std::is_same_v<V, std::string>) return Helpers::ExpressionValue::String(std::u16string(v.begin(), v.end()));
          else return Helpers::ExpressionValue::Unknown();
        },
        value);
    if (!Helpers::ExpressionValue::IsUnknown(known)) Helpers::ExpressionValue::SetValue(&x, known);
  }
  return constant->GetType(TypeCtx(), nullptr);
}

// Types A::B by asking each class the reference may stand for and merging the answers. One class
// with the constant is enough for a result; reports are made when no class is known or when none
// of the known ones has it.
TypeRefMask TablesAnalysisVisitor::HandleClassConstant(ClassConstUse& x) {
  auto* direct = FastCast<DirectClassConstUse>(&x);
  // A class constant use of another kind carries no fixed name to look up, so its type is mixed.
  if (direct == nullptr) return TypeRefMask::AnyType();
  Syntax::Ast::TypeRef* reference = direct->TargetType();
  const Syntax::Name name = direct->Name();
  TypeRefMask result = 0;
  bool hasClasses = false;
  bool found = false;
  auto lookup = [&](ClassRefNode* node) {
    if (node == nullptr || !node->TableType()) return;
    // Set before the constant is searched for, so that a known class without the constant is told
    // apart from an unknown class further down.
    hasClasses = true;
    auto constant = node->GetConstant(name, ClassGraph());
    if (!constant.HasValue()) return;
    found = true;
    result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, constant.Member->GetType(TypeCtx(), node));
    CheckClassConstantUse(reference, *constant.Member, constant.DeclaringNode, direct->NameSpan());
  };
  const TypeRefMask classes = TypeRefContextExtensions::AsObjectTypeMask(TypeCtx(), reference, RoutineTypes(), &ClassGraph(), true);
  // A written name is looked up directly. Other references go through the mask, where there may be
  // several classes; a mixed mask has none to list, so a name is the last resort there.
  if (IsNamedReference(reference) || classes.IsAnyType()) {
    if (auto className = reference ? reference->QualifiedName() : std::nullopt) lookup(ClassGraph().GetNode(*className));
  } else {
    for (const auto& type : TypeCtx().GetTypes(ClassTypesOf(classes))) lookup(ClassGraph().GetNode(type->QualifiedName()));
  }
  // The two reports exclude each other: when the class itself is unknown, its missing constant is
  // not reported on top. A reference without a written name gives no unknown type report, as there
  // is no name to put in it.
  if (!hasClasses) {
    if (IsNamedReference(reference))
      if (auto className = reference->QualifiedName()) CheckUnknownTypeUse(*className, reference->Span(), reference);
  } else if (!found) {
    CheckUnknownConstantUse(Syntax::QualifiedName(name), direct->NameSpan(), reference);
  }
  // A constant that was found but has an empty type also reads as mixed, so callers do not get
  // void from here.
  return found && !result.IsVoid() ? result : TypeRefMask::AnyType();
}

TypeRefMask TablesAnalysisVisitor::HandlePseudoConstUse(PseudoConstUse& x) {
  // The evaluator leaves the type on the node, which is why the result is read back from x. When
  // it returns false, the constant stands where it has no meaning, and the hook is told.
  if (!Helpers::PseudoConstEvaluator::HandlePseudoConstUse(x, TypeCtx(), Routine())) CheckPseudoConstWrongContext(x);
  return x.TypeMask();
}

// X::class is a string whatever X is. The value is known as well when the reference carries a
// name: Foo::class inside namespace App gives "App\Foo". An unknown class is reported but still
// gets its value, because PHP does not load the class to evaluate the expression.
TypeRefMask TablesAnalysisVisitor::HandlePseudoClassConstUse(PseudoClassConstUse& x) {
  Syntax::Ast::TypeRef* reference = x.TargetType();
  const bool named = IsNamedReference(reference);
  std::optional<Syntax::QualifiedName> name = named ? reference->QualifiedName() : std::nullopt;
  if (name) {
    ClassRefNode* node = ClassGraph().GetNode(*name);
    if (node == nullptr || !node->TableType()) CheckUnknownTypeUse(*name, reference->Span(), reference);
  }
  if (name) Helpers::ExpressionValue::SetValue(&x, Helpers::ExpressionValue::String(name->ToString()));
  return TypeCtx().GetStringTypeMask();
}

// ---- items ----

bool TablesAnalysisVisitor::TryGetServerVariableProvider(const PHP::Nodes::ManualHelp::ServerVariableProvider*& provider) const {
  // Only a project serves pages; other tables (a library's, a test's) know
  // nothing of the server's keys.
  provider = FastCast<const PHP::Nodes::Project::ProjectTablesWithReferences>(tables_) != nullptr
                 ? &PHP::Nodes::ManualHelp::ServerVariableProvider::Instance()
                 : nullptr;
  // The out parameter is null exactly when this returns false, so callers must test the result
  // before they use it.
  return provider != nullptr;
}

// Splits the array's type into its parts and merges what each gives: class objects through their
// interfaces, arrays through the base visitor, strings as string, and mixed as mixed. For a mask
// array|string where the array's items are int, the result is int|string. Foreach comes here too,
// with isForeach set and no index.
TypeRefMask TablesAnalysisVisitor::HandleArrayItemUse(Expression* array, Expression* index, Access access, bool isForeach) {
  if (!isForeach) CheckArrayUse(array, access);
  // The key's class is told before the array's name is compared.
  if (auto* literal = array != nullptr && index != nullptr ? FastCast<StringLiteral>(index) : nullptr;
      literal && ControlFlow::NameUtils::IsDirectVarUse(array, ServerName)) {
    const PHP::Nodes::ManualHelp::ServerVariableProvider* server = nullptr;
    if (TryGetServerVariableProvider(server)) {
      // The keys the server sets have documented types; any other key is an
      // item of the array like any other.
      if (const std::u16string* text = server->TypeOf(literal->ToString()))
        return TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), *text, nullptr, RoutineTypes());
    }
  }
  const TypeRefMask m = array ? TypeRefMask(array->TypeMask()) : TypeRefMask::AnyType();
  // Nothing can be split out of an empty or mixed type, so both end here. A missing array
  // expression was made mixed just above and takes the same way.
  if (m.IsVoid() || m.IsAnyType()) return TypeRefMask::AnyType();
  TypeRefMask objects = 0;
  bool anyObject = false;
  if (TypeCtx().IsObject(m)) {
    // The item access goes through the object's methods, so it counts as a use of the variable
    // even when it writes, unlike a write into a plain array. A variable that is a member of
    // another expression is a property and no local, so it is left out.
    if (auto* variable = FastCast<DirectVarUse>(array); variable && variable->IsMemberOf() == nullptr)
      State().SetVarUsed(variable->VarName().Value());
    for (const auto& type : TypeCtx().GetTypes(ClassTypesOf(m))) {
      if (type->IsLambda()) continue;
      ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
      if (node == nullptr || !node->TableType()) continue;
      anyObject = true;
      node = node->Bind(ClassGraph(), TypeCtx(), type->TypeArguments());
      TypeRefMask item = 0;
      // The extension hook comes first and its answer is final for this class: the interfaces are
      // not walked and the hint below is not added.
      if (ExtensionArrayItemType(node, index, item)) {
        objects = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), objects, item);
        continue;
      }
      // The walk starts at the class itself and goes on through its base types. The first
      // interface that decides the item type ends it, so the order of the base types matters when
      // a class has several.
      TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(node, ClassGraph().NextGeneration());
      for (TypeRef::Helpers::ClassRefNode* current = node; current; current = walk.MoveNext() ? walk.Current() : nullptr) {
        const Syntax::QualifiedName& name = current->Name();
        // The interfaces wanted are PHP's global ones. A class App\Iterator shares the last part
        // of the name but says nothing about items.
        if (!name.Namespaces().empty()) continue;
        if (name.Name().Equals(ArrayAccessName)) {
          // The method is asked of the object's class and not of the interface, so an overriding
          // offsetGet with a narrower return type is the one used. On a write nothing is read, the
          // item stays 0 and becomes mixed below.
          if (!access.IsWrite()) item = ReturnTypeOfMethod(*node, u"offsetGet", m.IncludesSubclasses());
          break;
        }
        if (!access.IsWrite() && (name.Name().Equals(IteratorAggregateName) || name.Name().Equals(TraversableName))) {
          // The item type is known here only through bound type arguments. With two or more the
          // second is the value, with one that one is: Traversable<int, User> and
          // IteratorAggregate<User> both give User. The argument is a mask of the bound context
          // and must be carried into this one.
          if (auto* bound = FastCast<TypeRef::Helpers::BoundClassRefNode>(current)) {
            const auto& arguments = bound->BoundTypeArguments();
            if (!arguments.empty() && bound->BoundContext()) {
              item = TypeCtx().AddToContext(*bound->BoundContext(), arguments.size() >= 2 ? arguments[1] : arguments[0], 0);
              break;
            }
          }
          // Without type arguments the interface says nothing about the items, so the walk goes
          // on: a later base type may still tell.
          continue;
        }
        if (name.Name().Equals(IteratorName)) {
          if (!access.IsWrite()) item = ReturnTypeOfMethod(*node, u"current", m.IncludesSubclasses());
          break;
        }
      }
      // A class that none of the interfaces explained contributes mixed, so the result does not
      // claim to be narrower than what the object may return.
      objects = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), objects, item.IsVoid() ? TypeRefMask::AnyType() : item);
      if (m.IsHint() || m.IncludesSubclasses()) objects = objects.WithIsHint(true);
    }
  }
  // From here the parts are merged. Arrays come first because they assign the result, while
  // strings, objects and mixed are merged into it; in another order the array part would overwrite
  // theirs.
  TypeRefMask result = 0;
  if (TypeCtx().IsArray(m))
    result = isForeach && index == nullptr ? TypeCtx().GetElementType(TypeCtx().GetArraysFromMask(m), 0, nullptr)
                                           : ExpressionAnalysisVisitor::HandleArrayItemUse(array, index, access, isForeach);
  if (TypeCtx().IsString(m)) result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, TypeCtx().GetStringTypeMask());
  if (anyObject) result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, objects);
  // A mask may hold the mixed type as one of several without being mixed itself, so the early
  // return did not catch it.
  if ((m & TypeCtx().IsMixedMask()).Mask() != 0) result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, TypeRefMask::AnyType());
  return result.IsVoid() ? TypeRefMask::AnyType() : result;
}

// Sends enumerees with a class among their types through the item lookup, as a read without an
// index. Mixed and class-free masks give no class types and stay with the base visitor.
TypeRefMask TablesAnalysisVisitor::ForeachElementType(Expression* enumeree) {
  const TypeRefMask mask = enumeree ? TypeRefMask(enumeree->TypeMask()) : TypeRefMask::AnyType();
  if (ClassTypesOf(mask).IsVoid()) return ExpressionAnalysisVisitor::ForeachElementType(enumeree);
  return HandleArrayItemUse(enumeree, nullptr, Access::Read(), true);
}

// The operand is visited before the check, so the hook gets an index that has already been typed.
void TablesAnalysisVisitor::HandleArrayIndex(Expression* index) {
  VisitOperand(index);
  CheckArrayIndex(index);
}

// The base handles the item first, so a spread value has been dealt with by the time the unpacking
// check sees it.
TypeRefMask TablesAnalysisVisitor::HandleArrayItem(ArrayItem& item) {
  const TypeRefMask result = ExpressionAnalysisVisitor::HandleArrayItem(item);
  if (item.IsSpread() && item.Value != nullptr) CheckArgumentUnpack(item.Value);
  return result;
}

// What the routine knows about the name wins over the tables, which are asked second. A name
// neither knows is mixed and gives no report here.
TypeRefMask TablesAnalysisVisitor::HandleGlobalVar(std::u16string_view name, Text::Span) {
  TypeRefMask mask;
  if (RoutineHelpers::TryGetGlobalVarType(Routine(), name, &ClassGraph(), TypeCtx(), mask)) return mask;
  if (auto variable = tables_->GetGlobalVar(name)) return variable->GetExpectedType(TypeCtx(), nullptr, 0);
  return TypeRefMask::AnyType();
}

// ---- properties ----

namespace {
// A property or an item is no plain variable: only a state that holds
// expression types can know one's type, told before the use is hashed.
bool TryGetNarrowedType(const LocalsState& state, Expression* use, TypeRefMask& type) {
  const LocalsState::ExpressionTypeMap* types = state.ExpressionTypes();
  return types && !types->empty() && state.TryGetExpressionType(use, type);
}
}  // namespace

// A type the flow state holds for this very expression, for instance after is_int($this->x),
// answers at once: the class lookup and the property checks are then skipped. Otherwise the common
// overload does the work, with a null static reference marking an instance property.
TypeRefMask TablesAnalysisVisitor::HandleFieldUse(DirectVarUse& member, TypeRefMask objectMask, Access access) {
  TypeRefMask narrowed;
  if (TryGetNarrowedType(State(), &member, narrowed)) return narrowed;
  Expression* object = member.IsMemberOf();
  return HandleFieldUse(member.VarName().AsName(), member.NameSpan(), objectMask, object ? object->Span() : member.Span(), nullptr, access);
}

TypeRefMask TablesAnalysisVisitor::HandleFieldUse(DirectStFldUse& use, Access access) {
  // Comes before the narrowed type is asked for, since that return would otherwise skip the check
  // of the class name.
  CheckTypeRef(use.TargetType());
  TypeRefMask narrowed;
  if (TryGetNarrowedType(State(), &use, narrowed)) return narrowed;
  const TypeRefMask object = TypeRefContextExtensions::AsObjectTypeMask(TypeCtx(), use.TargetType(), RoutineTypes(), &ClassGraph(), true);
  return HandleFieldUse(use.PropertyName().AsName(), use.NameSpan(), object, use.TargetType() ? use.TargetType()->Span() : use.Span(),
                        use.TargetType(), access);
}

// The common path of instance and static properties. It finds the declared property or magic
// method, adds what object shapes say, and then either records the type written or completes the
// read with the types seen on dynamic properties. Lookups are remembered per receiver, but the
// checks run again at each use that gets here.
TypeRefMask TablesAnalysisVisitor::HandleFieldUse(const Syntax::Name& fieldName, Text::Span nameSpan, TypeRefMask objectMask,
                                                  Text::Span objectSpan, Syntax::Ast::TypeRef* staticReference, Access access) {
  const std::u16string_view name = fieldName.Value();
  // A property named by an expression, or not yet typed in, has no name to search by.
  if (name.empty()) return TypeRefMask::AnyType();
  const bool isStatic = staticReference != nullptr;
  using Resolution = Helpers::PhpMemberResolution;
  // Left empty when it cannot be told whether the access is static. PHP has no magic access for
  // static properties, so magic is ruled out only when the answer is a certain true.
  std::optional<bool> staticCall = isStatic ? Resolution::IsStaticCall(&Routine(), ClassGraph(), staticReference) : std::optional<bool>(false);
  // Static because the memo's key keeps the address of the magic name: a local would have another
  // address, or a reused one, at the next call. The same holds for choosing by reference below.
  static const Syntax::Name noMagic;
  const Syntax::Name& magicName = staticCall == true ? noMagic
                                  : access.IsWrite() ? Syntax::Name::SpecialMethodNames::Set()
                                                     : Syntax::Name::SpecialMethodNames::Get();
  // The classes searched, each with the property it declares: the same for
  // every use of the name on the same receiver while this visitor lives.
  const TablesAnalysisMemo::FieldKeyView fieldKey{fieldName, objectMask.Mask(), staticReference, &magicName};
  auto& fields = Memo().Fields;
  auto known = fields.find(fieldKey);
  if (known == fields.end()) {
    TablesAnalysisMemo::FoundFields lookedUp;
    lookedUp.Result = Resolution::ResolveMember<PHP::Nodes::Tables::ITableVar>(
        &Routine(), ClassGraph(), TypeCtx(), lookedUp.Members, objectMask, staticReference, &Resolution::FieldLookup, fieldName, magicName);
    known = fields.emplace(TablesAnalysisMemo::FieldKey{fieldName, fieldKey.Mask, staticReference, &magicName}, std::move(lookedUp)).first;
  }
  const Resolution::ResultList<PHP::Nodes::Tables::ITableVar>& found = known->second.Members;
  const Resolution::MemberResolutionResult& resolution = known->second.Result;
  const Resolution::ResultList<PHP::Nodes::Tables::ITableVar>& candidates = found;
  const bool hasClasses = resolution.HasClasses;
  const bool dynamicMembers = resolution.AllowsDynamicMembers;
  // The memo's entries stay where they are while this visitor lives.
  const std::shared_ptr<const ITableFunction>& magic = resolution.MagicMethod.Member;
  ClassRefNode* magicContext = resolution.MagicMethod.Context;
  ClassRefNode* magicDeclaring = resolution.MagicMethod.DeclaringNode;
  TablesAnalysisMemo::FoundFields& entry = known->second;
  std::optional<TypeRefMask> declared = entry.Declared;
  if (!entry.DeclaredKept) {
    // Kept when every member's type came from its declaration alone (see
    // the memo); a get hook's or another kind of member's is asked each time.
    bool byDeclarations = true;
    // The flag starts true and is cleared by the first member whose type needs more than its
    // declaration. With no members found it stays true, and the absent type is kept as well.
    declared = Resolution::MergeType(
        TypeCtx(), found, 0, found.size(),
        [&byDeclarations](const Resolution::ResolvedMember<PHP::Nodes::Tables::ITableVar>& member,
                          const PHP::Nodes::TypeRef::ICallSiteContext* site, TablesAnalysisVisitor& visitor) {
          if (const auto* field = FastCast<const PHP::Nodes::Ast::FieldNode>(member.Member.get())) {
            bool byDeclaration = false;
            const TypeRefMask mask = field->ExpectedType(visitor.TypeCtx(), site, 1, byDeclaration);
            byDeclarations = byDeclarations && byDeclaration;
            return mask;
          }
          byDeclarations = false;
          return member.Member->GetExpectedType(visitor.TypeCtx(), site, 1);
        },
        *this);
    if (byDeclarations) {
      entry.Declared = declared;
      entry.DeclaredKept = true;
    }
  }
  // No merged type means that nothing declared was found, and mixed is what the steps below
  // refine.
  TypeRefMask result = declared ? *declared : TypeRefMask::AnyType();
  bool reportUnknown = false;
  if (hasClasses) {
    // A class that allows dynamic members may hold something other than the declaration says, so
    // mixed is merged in and the result becomes a hint.
    if (dynamicMembers) result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), TypeRefMask::AnyType(), result).WithIsHint(true);
    if (objectMask.IsHint()) result = result.WithIsHint(true);
    if (!candidates.empty()) {
      for (const auto& c : candidates) CheckPropertyUse(*c.Member, c.DeclaringNode->Name(), nameSpan, access, isStatic);
    } else {
      // A test such as isset($o->x) is a normal way to ask for a property that may be absent, so
      // it is not reported. The flag is only raised here: a matching object shape or a known
      // dynamic type can still keep the report from being made.
      reportUnknown = !dynamicMembers && !magic && !access.IsCheck();
    }
    if (result.IsVoid()) result = TypeRefMask::AnyType();
    // PHP calls the magic method when the property is not accessible, so its return type counts
    // only if no declared property was found and nothing else gave a type.
    if (candidates.empty() && magic && result.IsAnyType()) {
      PHP::Nodes::AnalysisContext analysis;
      analysis.analysisFlags = 4;
      const Resolution::MemberSite site(magicDeclaring, magicContext);
      result = magic->GetReturnType(TypeCtx(), site.Get(), analysis);
      CheckGetterSetterPropertyUse(objectMask, nameSpan, name, isStatic, access, *magic, result);
    }
  }
  if (TypeCtx().IsAnObject(objectMask)) {
    // Object shapes are primitive types and so are not among the classes searched above. They are
    // looked through here for an item with the property's name.
    for (const auto& type : TypeCtx().GetTypes(objectMask & TypeCtx().IsPrimitiveMask())) {
      if (!FastCast<const TypeRef::StructuredObjectTypeRef>(type.get())) continue;
      const auto* items = type->ArrayItems();
      if (items == nullptr) continue;
      for (const auto& item : *items) {
        if (item.Key != name) continue;
        // The first match replaces mixed and later ones are added. Reading a from object{a:
        // int}|object{a: string} goes from mixed to int and then to int|string.
        result = result.IsAnyType() ? item.Mask : result | item.Mask;
        result = result.WithIsHint(true);
        reportUnknown = false;
      }
    }
  }
  CheckPropertyUse(name, nameSpan, objectMask, objectSpan);

  // Both follow from the classes found and the receiver's mask, which the
  // memo's key holds: worked out at the first use of the entry.
  if (!entry.Settled) {
    // The key names the declaring class and not the receiver's, so that subclasses share one entry
    // for an inherited property. An undeclared property needs a receiver of a single type; for A|B
    // the key is left unset, and nothing is then recorded or reported as unknown.
    if (!candidates.empty()) {
      entry.DynamicKey = {candidates.front().DeclaringNode->Name(), std::u16string(name)};
    } else if (!objectMask.IsAnyType() && objectMask.IsSingleType()) {
      for (const auto& type : TypeCtx().GetTypes(ClassTypesOf(objectMask)))
        entry.DynamicKey = {type->QualifiedName(), std::u16string(name)};
    }
    entry.ThisType = TypeRef::Helpers::TypeHelpers::IsThisType(TypeCtx(), &Routine(), objectMask);
    entry.Settled = true;
  }
  const Tables::DynamicPropertyKey& key = entry.DynamicKey;
  const bool thisType = entry.ThisType;
  if (access.IsWrite()) {
    // Only a firm type can be violated by an assignment: void, mixed and hints are left out.
    if (!result.IsVoid() && !result.IsAnyType() && !result.IsHint())
      CheckPropertyAssignment(name, nameSpan, objectMask, objectSpan, result, access.Mask, access.ValueSpan);
    if (key.IsValid() && (result.IsVoid() || result.IsAnyType())) {
      // The written type is remembered for properties without a useful declaration, and later
      // reads under the same key find it through GetPropertyType.
      DynamicProperties().SetPropertyType(key, access.Mask);
      if (reportUnknown) ReportUnknownPropertyUse(nameSpan, name, objectMask, isStatic);
      if (candidates.empty() && thisType) State().SetConstraint(LocalsState::PropertyConstraint, std::u16string(name), true);
    }
    // The value of an assignment is what was assigned, so the written mask is returned and not the
    // property's declared type.
    return access.Mask;
  }
  if (key.IsValid()) {
    // Must come before the next line: it makes this very read count as pending in the first pass.
    // The property of $this may be written further on, and a read settled too early would miss
    // that type.
    if (thisType) SetRequires2ndPass(true);
    const bool pendingFirstPass = Requires2ndPass() && !SecondPass();
    // A firm declared type needs no help from the dynamic types and goes straight to the return.
    if (result.IsVoid() || result.IsAnyType() || result.IsHint()) {
      TypeRefMask dynamicType = 0;
      // The project's stored type is asked for once no second pass is awaited, and wins over the
      // type seen in this walk, which is the substitute when the store has none.
      if (!pendingFirstPass) dynamicType = StoredPropertyType(key);
      const TypeRefMask own = DynamicProperties().GetPropertyType(key);
      if (dynamicType.IsVoid()) dynamicType = own;
      // A stored null says little about what the property holds when read, so it is dropped. A
      // type of null alone thereby becomes void and is treated as unknown.
      dynamicType = TypeCtx().WithoutNull(dynamicType);
      // Whether a second pass would read the same is told from these (once
      // it is sure to walk again, nothing is left to tell).
      if (!SecondPass() && !RepeatsWalk()) {
        // The same read again (a loop's next visit of the block) tells no
        // more: only the last few are compared, which is where it recurs.
        bool again = false;
        const size_t reads = dynamicReads_.size();
        // With 12 reads kept and a window of 8, i runs from 4 to 11; with 5 reads it starts at 0.
        // The test avoids subtracting below zero, as the counts are unsigned.
        for (size_t i = reads > kRecentReads ? reads - kRecentReads : 0; i < reads && !again; ++i) {
          const DynamicRead& read = dynamicReads_[i];
          again = read.Own == own && read.Read == dynamicType && read.Declared == result &&
                  read.EnsureArray == access.IsEnsureArray() && read.ReportUnknown == reportUnknown &&
                  (read.Key == &key || *read.Key == key);
        }
        // The read keeps a pointer to the key inside the memo's entry and no copy, so that entry
        // must outlive the list and must not move.
        if (!again) dynamicReads_.push_back({&key, own, dynamicType, result, access.IsEnsureArray(), reportUnknown});
      }
      if (reportUnknown && dynamicType.IsVoid()) ReportUnknownPropertyUse(nameSpan, name, objectMask, isStatic);
      // Code such as $this->list[] = 1 turns an unset property into an array, so the array type is
      // both the result and the type recorded for later reads.
      if (access.IsEnsureArray() && (result.IsHint() || dynamicType.IsVoid())) {
        dynamicType = TypeCtx().GetArrayTypeMask(access.Mask);
        DynamicProperties().SetPropertyType(key, dynamicType);
      }
      if (result.IsAnyType())
        result = dynamicType.IsVoid() && !pendingFirstPass ? TypeRefMask::AnyType() : dynamicType;
      else {
        // A hint is widened by the dynamic type, not replaced by it.
        result = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), result, dynamicType);
        if (result.IsVoid() && !pendingFirstPass) result = TypeRefMask::AnyType();
      }
      // Read as nothing only until the second pass: that one reads it as mixed.
      if (pendingFirstPass && result.IsVoid()) MarkWalkRepeated();
    }
  }
  // The hint mark served the merging above and is taken off the final type; mixed is returned as
  // it stands.
  return result.IsAnyType() ? result : result.WithIsHint(false);
}

// Gives the type the project's store has for a dynamic property, as a mask of this visitor's
// context, or 0 when there is no store or no entry.
TypeRefMask TablesAnalysisVisitor::StoredPropertyType(const Tables::DynamicPropertyKey& key) {
  if (dynamicTables_ == nullptr) return 0;
  // A type the project's store keeps is a mask of its own context: taken into
  // this context once per mask (see the memo), as the store's node would
  // answer for its expected type.
  auto inThisContext = [this](std::shared_ptr<const TypeRef::TypeRefContext> context, TypeRefMask type) {
    auto& types = Memo().StoredTypes;
    // The key holds the context's bare address. The entry made below takes shared ownership of
    // that context, so the address cannot be reused by another context while the entry lives.
    const TablesAnalysisMemo::StoredTypeKey memoKey{context.get(), type.Mask()};
    if (auto found = types.find(memoKey); found != types.end()) return found->second.Mask;
    // Done before the entry is made, because the context pointer is moved away there.
    const TypeRefMask mask = TypeCtx().AddToContext(*context, type, 0);
    types.emplace(memoKey, TablesAnalysisMemo::StoredType{std::move(context), mask});
    return mask;
  };
  // The store tells that type without making the node.
  std::shared_ptr<const TypeRef::TypeRefContext> context;
  TypeRefMask type;
  // None ends the search. Found with a context is answered here, while Found without one and
  // Unknown both fall through to the slower way of asking for the node.
  switch (dynamicTables_->GetDynamicPropertyType(key, context, type)) {
    case Tables::IDynamicTables::StoredType::None:
      return 0;
    case Tables::IDynamicTables::StoredType::Found:
      if (context) return inThisContext(std::move(context), type);
      break;
    case Tables::IDynamicTables::StoredType::Unknown:
      break;
  }
  std::shared_ptr<const PHP::Nodes::IFieldNode> stored = dynamicTables_->GetDynamicProperty(key);
  if (!stored) return 0;
  const auto* var = FastCast<const PHP::Nodes::Project::Helpers::DynamicPropertyVar>(stored.get());
  // A node of another kind, or one without a context, has no mask that could be carried over, so
  // it is asked for its expected type directly.
  if (var == nullptr || !var->Context()) return stored->GetExpectedType(TypeCtx(), nullptr, 0);
  return inThisContext(var->Context(), var->Type());
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
