// How the table-aware visitor finds the callee of each kind of call (a named
// function, a method of the receiver's classes, a closure value or an
// __invoke, a constructor, assert) before the common call handling binds the
// arguments and types the result. Every call visits its arguments exactly
// once, whether a callee is found or not; the base visitor's walk is
// replaced so that binding decides how (by reference, closures last).
#include "analysis/flow/AstUtils.h"
#include "analysis/flow/IntrinsicFcnEvaluator.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/TablesAnalysisMemo.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Tables.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Variables.h"
#include "text/ListObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using TypeRef::TypeRefContextExtensions;

// ---- the walks: the target first, the arguments when the callee is known ----

void TablesAnalysisVisitor::VisitDirectFcnCall(DirectFcnCall& x, ConditionBranch branch, Access access) {
  // The receiver goes first because HandleFunctionCall reads its type to find the method. The
  // arguments are not visited here: they wait until the callee is known.
  if (Expression* object = x.IsMemberOf()) VisitWithAccess(object, Access::ReadKeepingCheck(access));
  x.SetTypeMask(HandleFunctionCall(x, branch, access).Mask());
  HandleVarLikeConstructUse(x);
}

void TablesAnalysisVisitor::VisitDirectStMtdCall(DirectStMtdCall& x, ConditionBranch branch, Access access) {
  VisitElement(x.TargetType());
  x.SetTypeMask(HandleFunctionCall(x, branch, access).Mask());
}

void TablesAnalysisVisitor::VisitIndirectFcnCall(IndirectFcnCall& x) {
  if (Expression* object = x.IsMemberOf()) VisitWithAccess(object, Access::Read());
  // HandleIndirectFunctionCall reads the type mask this visit leaves on the name expression, so
  // for `$f(1)` the type of `$f` has to be set before the call is handled.
  VisitElement(x.NameExpr());
  x.SetTypeMask(HandleIndirectFunctionCall(x).Mask());
  HandleVarLikeConstructUse(x);
}

void TablesAnalysisVisitor::VisitIndirectStMtdCall(IndirectStMtdCall& x) {
  VisitElement(x.TargetType());
  VisitElement(x.MethodNameExpr());
  x.SetTypeMask(HandleIndirectFunctionCall(x).Mask());
}

void TablesAnalysisVisitor::VisitNewEx(NewEx& x) {
  VisitElement(x.ClassNameRef());
  x.SetTypeMask(HandleNewEx(x).Mask());
}

// ---- functions ----

std::shared_ptr<const TablesAnalysisVisitor::ITableFunction> TablesAnalysisVisitor::GetFunction(const Syntax::TranslatedQualifiedName& name,
                                                                                               bool& inTables) const {
  inTables = false;
  return Helpers::PhpMemberResolution::GetFunction(*tables_, wellKnownTables_, name, inTables);
}

// A member call goes on to HandleMethodCall and assert to HandleAssert. Any other name is answered
// from the memo, filled from the tables on a miss, and then typed by an intrinsic handler or by
// the common call handling.
TypeRefMask TablesAnalysisVisitor::HandleFunctionCall(DirectFcnCall& x, ConditionBranch branch, Access access) {
  const CallSignature& signature = x.CallSignature();
  if (Expression* object = x.IsMemberOf()) {
    TypeRefMask narrowed;
    // A type the state already holds for this same call expression is the answer, and no method is
    // looked up or checked. The arguments still need their visit here, since nothing later on this
    // path makes it.
    if (State().TryGetExpressionType(&x, narrowed)) {
      VisitCallSignature(signature);
      return narrowed;
    }
    return HandleMethodCall(x.SimpleName(), x.NameSpan(), MemberOfTypeRefMask(object), object->Span(), nullptr, x, branch, access);
  }
  // The name as written. A plain call's name is its simple name alone (no
  // namespace, no fallback), so the memo is asked with that and the whole
  // translated name is made only when it is needed.
  // A translated call keeps its translation, which is read where it is.
  static const std::optional<Syntax::QualifiedName> noFallback;
  const auto* plain = FastCast<const DirectFcnCall::SimpleLocalDirectFcnCall>(&x);
  const auto* local = plain ? nullptr : FastCast<const DirectFcnCall::LocalDirectFcnCall>(&x);
  std::optional<Syntax::TranslatedQualifiedName> made;
  if (!plain && !local) made.emplace(x.FullName());
  // After this line `full` is null for a plain call alone, which is why the two look-up names
  // below may read through it whenever `plain` is null.
  const Syntax::TranslatedQualifiedName* full = local ? &local->Translated() : (made ? &*made : nullptr);
  // The call's own name, borrowed for the look-ups: the call outlives them.
  const Syntax::BorrowedQualifiedName simple(plain ? plain->SimpleName() : Syntax::Name::EmptyName());
  const Syntax::QualifiedName& resolved = plain ? simple.Get() : full->ResolvedName.QualifiedName;
  const std::optional<Syntax::QualifiedName>& fallback = plain ? noFallback : full->FallbackName;
  // Builds the translated name at first use and keeps it in `made`. A plain call that hits the
  // memo and is in the tables gets through without building it.
  auto written = [&]() -> const Syntax::TranslatedQualifiedName& {
    if (!full) full = &made.emplace(x.FullName());
    return *full;
  };
  // In a namespace App, `assert($x)` resolves to App\assert with the fallback assert, so the
  // fallback is the name to test when there is one. `assert(...)` passes no arguments to narrow by
  // and is looked up like any other function.
  if (!signature.IsCallableConvert() && Helpers::AstUtils::IsAssert(fallback ? *fallback : resolved)) return HandleAssert(x);

  // The tables answer a name the same way while this visitor lives.
  auto& functions = Memo().Functions;
  // Both names make the key because both decide the answer: in namespace App, `foo()` may fall
  // back to the global foo, while `\App\foo()` may not, though both resolve to App\foo.
  auto known = functions.find(TablesAnalysisMemo::FunctionKeyView{resolved, fallback});
  if (known == functions.end()) {
    bool inTables = false;
    std::shared_ptr<const ITableFunction> found = GetFunction(written(), inTables);
    const Tables::MergedFunction::Parts_t* parts = nullptr;
    const bool merged = Tables::MergedFunction::IsMerged(found, parts);
    // The name, the merged flag and the intrinsic are all read from `found` before it is moved
    // into the memo entry below.
    Syntax::QualifiedName qualified = found ? found->QualifiedName() : Syntax::QualifiedName();
    // The test is on the name of the function found, not on the name written: `count($a)` in a
    // namespace still gets the intrinsic through its fallback, while a user's own App\count does
    // not.
    const Helpers::IntrinsicFcnEntry* intrinsic =
        found && qualified.Namespaces().empty() ? Helpers::IntrinsicFcnEvaluator::Find(qualified.Name()) : nullptr;
    // A failed look-up is stored too, with a null function and an empty name, so an unknown name
    // called many times is searched for once.
    known = functions
                .emplace(TablesAnalysisMemo::FunctionKey{resolved, fallback},
                         TablesAnalysisMemo::FoundFunction{std::move(found), std::move(qualified), inTables, merged, intrinsic})
                .first;
  }
  const bool inTables = known->second.InTables;
  // The memo's entries stay where they are while the visitor lives.
  const std::shared_ptr<const ITableFunction>& function = known->second.Function;
  // This runs on memo hits as well, so every call site of an unknown name is checked. `inTables`
  // and `function` are separate answers: a function may be present with `inTables` false, and the
  // call is then checked here and still typed below.
  if (!inTables) CheckUnknownFunctionCall(written().ResolvedName, std::nullopt);
  if (!function) {
    if (signature.IsCallableConvert()) return DefaultCallableConvertType();
    VisitCallSignature(signature);
    return TypeRefMask::AnyType();
  }
  // The memo's entry stays while the visitor lives: its name is borrowed.
  const Syntax::BorrowedQualifiedNameRef borrowedName(x.NameSpan(), known->second.Name);
  const Syntax::QualifiedNameRef& name = borrowedName;
  // A handler that returns true has taken over the whole call: its type is read back from the
  // node, and nothing after it visits the arguments. One that returns false leaves the call to the
  // ordinary path.
  if (known->second.Intrinsic && !signature.IsCallableConvert() &&
      Helpers::IntrinsicFcnEvaluator::HandleFunction(*this, x, name, function, *known->second.Intrinsic, branch))
    return x.TypeMask();
  // The overload depends on the arguments of this call, so it is chosen at each call site and not
  // kept in the memo; the memo just tells whether there is a choice to make.
  CallTarget callee{known->second.Merged ? SelectAppliableOverload(function, signature) : function, nullptr, nullptr};
  return HandleFunctionCall(*this, callee, name, x, signature, false, branch, access);
}

// The first argument is walked as a condition that came out true, so the code after `assert($x
// instanceof Foo)` sees `$x` as Foo. Further arguments, such as the message, are visited as
// ordinary ones.
TypeRefMask TablesAnalysisVisitor::HandleAssert(DirectFcnCall& x) {
  const auto& arguments = x.CallSignature().Parameters;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0 && arguments[i].GetExpression() != nullptr)
      VisitCondition(arguments[i].GetExpression(), ConditionBranch::ToTrue);
    else
      VisitActualParam(arguments[i]);
  }
  return TypeCtx().GetBooleanTypeMask();
}

// ---- methods ----

TypeRefMask TablesAnalysisVisitor::HandleFunctionCall(DirectStMtdCall& x, ConditionBranch branch, Access access) {
  TypeRefMask narrowed;
  if (State().TryGetExpressionType(&x, narrowed)) {
    VisitCallSignature(x.CallSignature());
    return narrowed;
  }
  CheckTypeRef(x.TargetType());
  TypeRefMask target =
      TypeRefContextExtensions::AsObjectTypeMask(TypeCtx(), x.TargetType(), RoutineTypes(), &ClassGraph(), true);
  // The call names its class, so the mask is cut down to that class without its subclasses. The
  // any type is left as it is.
  if (!target.IsAnyType()) target = target.WithIncludesSubclasses(false);
  return HandleMethodCall(x.MethodName(), x.NameSpan(), target, x.TargetType() ? x.TargetType()->Span() : x.Span(), x.TargetType(),
                          x, branch, access);
}

// Serves both `$a->m()`, where `staticReference` is null, and `A::m()`. The arguments are bound to
// the first candidate, the results of all candidates are merged, and without a candidate the
// extension is asked last.
TypeRefMask TablesAnalysisVisitor::HandleMethodCall(const Syntax::Name& name, Text::Span nameSpan, TypeRefMask target,
                                                    Text::Span targetSpan, Syntax::Ast::TypeRef* staticReference, FunctionCall& x,
                                                    ConditionBranch branch, Access access) {
  const CallSignature& signature = x.CallSignature();
  CheckMethodUse(name, nameSpan, target, targetSpan);
  // Every method call makes this list: it comes from a pool, not the heap.
  auto& lists = Utilities::ListObjectPool<CallTarget>::Pool();
  Utilities::ObjectPoolScope<std::vector<CallTarget>> candidateList(lists.Allocate(), lists);
  std::vector<CallTarget>& candidates = *candidateList;
  CallTarget magic;
  // `hasClasses` tells a receiver of unknown type from one whose classes lack the method; the
  // latter alone is reported as an unknown call below.
  const bool hasClasses = ResolveMethodCandidates(target, staticReference, name, signature, candidates, magic);
  // The caller's name outlives the call: borrowed, not copied.
  const Syntax::BorrowedQualifiedNameRef borrowedCallName(nameSpan, name);
  const Syntax::QualifiedNameRef& callName = borrowedCallName;
  if (!candidates.empty()) {
    auto& pool = Helpers::CommonErrorSinkPool::Pool();
    // Errors collect here instead of going straight to the visitor, because whether they count is
    // known after the last candidate. If one candidate passes, the errors of the others are
    // dropped.
    Utilities::ObjectPoolScope<Helpers::CommonErrorSink> sink(pool.Allocate(), pool);
    // Results are kept apart by outcome: if A::m passes and gives int while B::m fails its check
    // and gives string, the call on A|B is int, not int|string.
    TypeRefMask clean = 0;
    TypeRefMask other = 0;
    bool anyClean = false;
    bool first = true;
    for (const CallTarget& candidate : candidates) {
      // The sink is shared by all candidates, so a candidate is clean when the count has not grown
      // since this point. For the first one that includes the errors from binding the arguments.
      const size_t before = sink->Errors().size();
      CheckMethodCall(*sink, *candidate.Member, candidate.DeclaringNode, candidate.Context, staticReference, nameSpan);
      TypeRefMask result;
      if (first) {
        result = HandleFunctionCall(*sink, candidate, callName, x, signature, false, branch, access);
        first = false;
      } else {
        // The arguments were visited with the first candidate; the others
        // only give their results at this call site.
        FunctionCallContext call = CreateCallContext(candidate, signature);
        result = signature.IsCallableConvert() ? HandleCallableConvert(call, GetReturnType(call)) : GetReturnType(call);
      }
      if (sink->Errors().size() == before) {
        clean = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), clean, result);
        anyClean = true;
      } else {
        other = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), other, result);
      }
    }
    if (anyClean) return clean;
    sink->CopyTo(*this);
    return other;
  }
  // A magic member replaces the unknown-method report with its own check, but it does not type the
  // call: the result still comes from the extension or is any.
  if (magic.Member) {
    CheckMethodCalledViaMagic(callName, target, magic);
  } else if (hasClasses) {
    CheckUnknownFunctionCall(callName, target);
  }
  if (signature.IsCallableConvert()) return DefaultCallableConvertType();
  // Visited before the extension is asked, so that it finds the types of the arguments already
  // set.
  VisitCallSignature(signature);
  // Asked once per class of the target; the first that answers a type decides.
  if (Extension() != nullptr)
    for (const auto& type : TypeCtx().GetTypes(ClassTypesOf(target))) {
      TypeRefMask result = TypeRefMask::AnyType();
      if (ExtensionAnalyseFunction(x, ClassGraph().GetNode(type->QualifiedName()), callName.QualifiedName, signature, result) &&
          !result.IsVoid())
        return result;
    }
  return TypeRefMask::AnyType();
}

// ---- object creation ----

TypeRefMask TablesAnalysisVisitor::HandleNewEx(NewEx& x) {
  const CallSignature& signature = x.CallSignature();
  TypeRefMask object =
      TypeRefContextExtensions::AsObjectTypeMask(TypeCtx(), x.ClassNameRef(), RoutineTypes(), &ClassGraph(), true);
  if (!object.IsAnyType()) object = object.WithIncludesSubclasses(false);
  // Each class is one bit of the mask, so classes at indexes 0 and 2 give mask 5 and a count of 2.
  // The constructor is bound for a count of 1 alone, since the arguments can be bound just once.
  const bool single = !object.IsAnyType() && __builtin_popcountll(ClassTypesOf(object).Mask()) == 1;
  const Text::Span referenceSpan = x.ClassNameRef() ? x.ClassNameRef()->Span() : x.Span();
  bool argumentsVisited = false;
  // Called back by HandleMemberUseInternal with a class node. CheckNewEx runs for each node passed
  // in; returning false means no constructor was bound and `mask` was left untouched.
  auto resolver = [&](ClassRefNode& node, TypeRefMask& mask) {
    CheckNewEx(node, x.ClassNameRef());
    if (!single || argumentsVisited) return false;
    auto constructor = node.ResolveConstructor(ClassGraph());
    if (constructor.HasValue()) {
      // Set before the binding, so that neither a further callback nor the plain visit after the
      // walk goes through the arguments again.
      argumentsVisited = true;
      const CallTarget target{SelectAppliableOverload(constructor.Member, signature), &node, constructor.DeclaringNode};
      mask = HandleFunctionCall(*this, target, Syntax::QualifiedNameRef(referenceSpan, Syntax::QualifiedName::Parse(u"__construct", true)),
                                x, signature, true, ConditionBranch::AnyResult, Access::Read());
      return true;
    }
    const Tables::MergedClass::Parts_t* parts = nullptr;
    if (!Tables::MergedClass::IsMerged(node.TableType(), parts)) CheckNewExWithoutCtor(node, x.ClassNameRef(), signature);
    return false;
  };
  TypeRefMask result = HandleMemberUseInternal(object, referenceSpan, x.ClassNameRef(), resolver, nullptr, nullptr);
  // Covers the cases where no constructor was bound: an unknown class, several possible classes,
  // or a class without a constructor.
  if (!argumentsVisited) VisitCallSignature(signature);
  // The fallbacks go from exact to broad: the walk's result, then the type named by the class
  // reference, then object with subclasses. So `new $name` with an unknown `$name` is still typed
  // as some object.
  if (result.IsVoid() || result.IsAnyType()) result = object;
  if (!result.IsVoid() && !result.IsAnyType()) return result;
  const TypeRefMask any = TypeCtx().GetObjectTypeMask();
  return any.IsAnyType() ? any : any.WithIncludesSubclasses(true);
}

// ---- calls through a value ----

TypeRefMask TablesAnalysisVisitor::HandleIndirectFunctionCall(IndirectFcnCall& x) {
  const CallSignature& signature = x.CallSignature();
  auto fallback = [&] {
    if (signature.IsCallableConvert()) return DefaultCallableConvertType();
    VisitCallSignature(signature);
    return TypeRefMask::AnyType();
  };
  // With a computed method name, as in `$a->$m()`, the name is checked but no method is looked up,
  // so the result is any even when the receiver's class is known.
  if (x.IsMemberOf() != nullptr) {
    CheckIndirectMethodCallName(x.NameExpr());
    return fallback();
  }
  Expression* callee = x.NameExpr();
  CheckIndirectFunctionCallName(callee);
  const TypeRefMask mask = callee ? TypeRefMask(callee->TypeMask()) : TypeRefMask::AnyType();
  // A null callee has been given the any type above and leaves here, so `callee` may be
  // dereferenced below. A callee with no object in its mask, such as the string 'strlen', leaves
  // here too.
  if (mask.IsVoid() || mask.IsAnyType() || !TypeCtx().IsObject(mask)) return fallback();
  TypeRefMask result = 0;
  bool handled = false;
  bool argumentsVisited = false;
  bool anyClosure = false;
  const Syntax::QualifiedNameRef callableName(callee->Span(), Syntax::QualifiedName::Parse(u"callable", true));
  // The enumerator is stepped by hand because the closure branch needs the index of the current
  // type.
  for (auto types = TypeCtx().GetTypes(TypeCtx().GetObjectsFromMask(mask)).GetEnumerator(); types.MoveNext();) {
    const auto& type = types.Current();
    if (type->IsLambda()) {
      auto closure = FastPointerCast<const ITableFunction>(type);
      if (!closure) continue;
      handled = true;
      if (signature.IsCallableConvert()) {
        // `$f(...)` on a closure gives that same closure, so its own type bit is the result.
        result = result | TypeRefContext::MaskOfIndex(types.CurrentIndex());
        continue;
      }
      FunctionCallContext call = CreateCallContext(CallTarget{closure, nullptr, nullptr}, signature);
      if (!argumentsVisited) {
        HandleCallSignature(*this, call, callableName);
        argumentsVisited = true;
      }
      result = result | GetReturnType(call);
      continue;
    }
    if (type->IsPrimitiveType() || !type->IsObject()) continue;
    if (type->QualifiedName().Equals(NameUtils::SpecialNames::Closure())) {
      // A closure whose function is not known here takes the arguments of
      // that function: the class's own __invoke says nothing of them.
      handled = true;
      // One such closure makes the whole result any, but the loop goes on, because another type in
      // the mask may still bind the arguments.
      anyClosure = true;
      continue;
    }
    ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
    if (node == nullptr || !node->TableType()) continue;
    ClassRefNode* bound = node->Bind(ClassGraph(), TypeCtx(), type->TypeArguments());
    auto invoke = bound->GetMethod(Syntax::Name(u"__invoke"), mask.IncludesSubclasses(), ClassGraph(), true);
    if (!invoke.HasValue()) continue;
    handled = true;
    const CallTarget target{invoke.Member, bound, invoke.DeclaringNode};
    if (argumentsVisited) {
      // The arguments are bound once; a further callee only adds its result.
      FunctionCallContext call = CreateCallContext(target, signature);
      result = result | GetReturnType(call);
      continue;
    }
    argumentsVisited = true;
    result = result | HandleFunctionCall(*this, target, Syntax::QualifiedNameRef(callee->Span(), Syntax::QualifiedName::Parse(u"__invoke", true)),
                                         x, signature, false, ConditionBranch::AnyResult, Access::Read());
  }
  if (!handled) return fallback();
  // Reached with unvisited arguments when every callee that counted was a closure whose function
  // is unknown.
  if (!argumentsVisited && !signature.IsCallableConvert()) VisitCallSignature(signature);
  if (anyClosure) return signature.IsCallableConvert() ? DefaultCallableConvertType() : TypeRefMask::AnyType();
  // If the callee's type was a hint, or may stand for a subclass with another __invoke, the result
  // is no more certain than that and is marked as a hint.
  return mask.IsHint() || mask.IncludesSubclasses() ? result.WithIsHint(true) : result;
}

// No method is looked up for `A::$m()`, even when the class is known: the name is checked, the
// arguments are visited and the result is any.
TypeRefMask TablesAnalysisVisitor::HandleIndirectFunctionCall(IndirectStMtdCall& x) {
  CheckIndirectMethodCallName(x.MethodNameExpr());
  if (x.CallSignature().IsCallableConvert()) return DefaultCallableConvertType();
  VisitCallSignature(x.CallSignature());
  return TypeRefMask::AnyType();
}

// Gives what calling a value of this type returns, without a call site: it reads the return types
// the closures carry. Other types are passed over, so a closure returning int beside a string
// gives int.
TypeRefMask TablesAnalysisVisitor::HandleCallableResultTypeRefMask(TypeRefMask mask) {
  TypeRefMask result = 0;
  bool any = false;
  for (const auto& type : TypeCtx().GetTypes(mask)) {
    auto* closure = FastCast<const TypeRef::LambdaTypeRef>(type.get());
    if (closure == nullptr) continue;
    any = true;
    result = result | closure->ReturnType();
  }
  // The flag keeps two cases apart that an empty mask would blur: no closure at all gives any,
  // while a closure with an empty return type keeps it.
  return any ? result : TypeRefMask::AnyType();
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
