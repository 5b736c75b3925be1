/*
 * Types calls to PHP functions whose result or effect depends on the arguments, and narrows
 * variables where such a call is a condition. Find looks a name up in a table built once;
 * HandleFunction then visits the arguments and runs the handler on a Call. A handler works by side
 * effects: it sets the call's type mask, may fold the call to a constant, and changes variables or
 * constraints in the flow state. Returning true means the type is settled; after false
 * HandleFunction puts the declared return type on the call, over any mask the handler had set.
 */
#include "analysis/flow/IntrinsicFcnEvaluator.h"

#include <functional>
#include <unordered_map>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefs.h"
#include "platform/Ascii.h"
#include "platform/StringComparison.h"
#include "syntax/AstNode.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;
using Visitors::ConditionBranch;
using Visitors::TablesAnalysisVisitor;
using TypeRef::TypeRefContextExtensions;

namespace {

// Asked of every call to a function without a handler: of known length.
constexpr std::u16string_view FileGetContentsName = u"file_get_contents";
constexpr std::u16string_view FopenName = u"fopen";

// What a handler is given: the visitor, the call and its arguments.
struct Call {
  TablesAnalysisVisitor& V;
  DirectFcnCall& X;
  ConditionBranch Branch;

  TypeRefContext& Ctx() const { return V.TypeCtx(); }
  LocalsState& State() const { return V.State(); }
  const Syntax::ArrayRef<ActualParam>& Args() const { return X.CallSignature().Parameters; }
  size_t Count() const { return Args().size(); }
  // Null past the last argument, so a handler may ask for an argument without testing Count first.
  Expression* Arg(size_t i) const { return i < Count() ? Args()[i].GetExpression() : nullptr; }
  // Takes the parameter's name as well, for calls with named arguments; handlers that use the
  // other overload go by position alone.
  Expression* Arg(size_t position, std::u16string_view name) const {
    return Syntax::SyntaxFacts::GetParamExpr(&Args(), static_cast<int32_t>(position), name);
  }
  // A missing expression counts as any type, the answer that claims nothing about it.
  TypeRefMask MaskOf(const Expression* e) const { return e ? TypeRefMask(e->TypeMask()) : TypeRefMask::AnyType(); }
  // Returns true so that a handler can set the type and report it settled in one return statement.
  bool Type(TypeRefMask mask) const {
    X.SetTypeMask(mask.Mask());
    return true;
  }
  // True when the call is the condition of a branch, so that what it proves may be written into
  // the state of that branch.
  bool Narrowing() const { return Branch != ConditionBranch::AnyResult; }
};

// Accepts only a literal written in the call itself; KnownString also accepts other expressions
// whose value the analysis has worked out to be a string.
std::optional<std::u16string> StringLiteralText(const Expression* e) {
  if (auto* literal = FastCast<const StringLiteral>(e)) return literal->ToString();
  return std::nullopt;
}

std::optional<std::u16string> KnownString(const Expression* e) {
  ValueRef value;
  if (e && ExpressionValue::TryGetValue(e, value) && value && value->GetKind() == ConstantValue::Kind::String)
    return value->StringValue();
  return std::nullopt;
}

// Has three answers: true, false, or none when the value is not known. Callers compare with ==
// true and == false, so that none matches neither.
std::optional<bool> KnownTruth(const Expression* e) {
  ValueRef value;
  if (e == nullptr || !ExpressionValue::TryGetValue(e, value)) return std::nullopt;
  return ExpressionValue::ObjectToBool(value);
}

TypeRefMask StringOrInt(TypeRefContext& ctx) { return ctx.GetStringTypeMask() | ctx.GetIntTypeMask(); }

// The array types within the mask, or the empty mask when it has none; callers tell the two apart
// with IsVoid or by testing the bits.
TypeRefMask ArrayPart(TypeRefContext& ctx, TypeRefMask mask) {
  TypeRefMask arrays;
  return ctx.IsArray(mask, arrays) ? arrays : TypeRefMask(0);
}

TypeRefMask PlainArray(TypeRefContext& ctx) { return ctx.GetArrayTypeMask(); }

void SetVariable(Call& c, DirectVarUse* variable, TypeRefMask mask) {
  c.State().SetVarInternal(c.State().Common().IndexOf(variable->VarName()), mask);
}

// is_string($x) and its kin.
bool HandleIsOfType(Call& c, TypeRefMask tested, Expression* argument) {
  if (argument == nullptr) return false;
  const TypeRefMask m = c.MaskOf(argument);
  DirectVarUse* variable = AstUtils::PlainVariable(argument);
  if (c.Branch == ConditionBranch::ToTrue && variable) {
    // On the true branch the tested type replaces the old one altogether: after is_string($x) an
    // int|string variable is just string.
    SetVariable(c, variable, tested);
  } else if (c.Branch == ConditionBranch::ToFalse) {
    // Removes the tested type on the false branch, and only when the mask holds all of it:
    // int|string without is_int leaves string. An unknown type stays as it is, since nothing can
    // be taken out of it.
    if (!m.IsVoid() && !m.IsAnyType() && (tested & m) == tested && variable) SetVariable(c, variable, TypeRefMask(m.Mask() & ~tested.Mask()));
  } else if (c.Branch == ConditionBranch::AnyResult) {
    // Folds to true when no type bit lies outside the tested type; bits 62 and 63 are left out of
    // the comparison. For is_int, a mask of int leaves 0 and folds, while int|string leaves the
    // string bit and does not. A mask marked as a hint does not suffice for the fold.
    if (!m.IsAnyType() && !m.IsVoid() && !m.IsHint() && (m.Mask() & ~tested.Mask() & ((uint64_t(1) << 62) - 1)) == 0)
      ExpressionValue::SetValue(&c.X, ExpressionValue::Bool(true));
    else
      // A later visit (the variable widened in a loop) must not keep the fold.
      ExpressionValue::RemoveValue(&c.X);
  }
  return c.Type(c.Ctx().GetBooleanTypeMask());
}

bool HandleIsArray(Call& c) {
  Expression* a = c.Arg(0);
  if (a == nullptr) return false;
  const TypeRefMask m = c.MaskOf(a);
  if (c.Branch == ConditionBranch::ToTrue) {
    TypeRefMask arrays = ArrayPart(c.Ctx(), m);
    // Goes through SetExpressionType and so is not limited to plain variables, unlike the false
    // branch. The known array types are kept, int|string[] becoming string[]; a plain array stands
    // in when there are none.
    c.State().SetExpressionType(a, arrays.IsVoid() ? PlainArray(c.Ctx()) : arrays);
  } else if (c.Branch == ConditionBranch::ToFalse) {
    if (DirectVarUse* variable = AstUtils::PlainVariable(a)) {
      const TypeRefMask rest(m.Mask() & ~ArrayPart(c.Ctx(), m).Mask());
      // When the array types were all there was, nothing is left, and the variable becomes any
      // type instead of carrying an empty mask.
      SetVariable(c, variable, (rest.Mask() & ((uint64_t(1) << 62) - 1)) == 0 ? TypeRefMask::AnyType() : rest);
    }
  }
  return c.Type(c.Ctx().GetBooleanTypeMask());
}

bool HandleIsObject(Call& c) {
  Expression* a = c.Arg(0);
  if (c.Branch == ConditionBranch::ToTrue) {
    // A variable that already has an object type is left alone, because its class says more than
    // the general object type would.
    if (DirectVarUse* variable = AstUtils::PlainVariable(a); variable && (c.MaskOf(a).IsAnyType() || !c.Ctx().IsObject(c.MaskOf(a)))) {
      const TypeRefMask object = c.Ctx().GetObjectTypeMask();
      SetVariable(c, variable, object.IsAnyType() ? object : object.WithIncludesSubclasses(true));
    }
  }
  return c.Type(c.Ctx().GetBooleanTypeMask());
}

bool HandleIsNumeric(Call& c) {
  // Set first for the paths that return true; the paths that return false give it up for the
  // declared return type.
  c.Type(c.Ctx().GetBooleanTypeMask());
  Expression* a = c.Arg(0, u"value");
  DirectVarUse* variable = AstUtils::PlainVariable(a);
  if (variable == nullptr) return true;
  TypeRefContext& ctx = c.Ctx();
  TypeRefMask m = c.MaskOf(a);
  if (c.Branch == ConditionBranch::AnyResult) return false;
  if (c.Branch == ConditionBranch::ToTrue) {
    if (m.IsVoid() || m.IsAnyType()) {
      // With nothing known beforehand, the true branch settles on int|string.
      m = ctx.GetIntTypeMask() | ctx.GetStringTypeMask();
    } else {
      // Of a known type only int and float survive a true answer, so int|null becomes int. Strings
      // are added back below, as a string may be numeric.
      TypeRefMask numbers = m & (ctx.IsIntMask() | ctx.IsDoubleMask());
      TypeRefMask strings;
      // The original string types stay beside the numeric string type, so the result is a union
      // and not a replacement.
      if (ctx.IsString(m, strings)) numbers = numbers | strings | ctx.AddToContextMask(TypeRef::NumericStringTypeRef::Instance());
      m = numbers;
    }
  } else {
    if (m.IsVoid() || m.IsAnyType()) return false;
    // Strings are not removed on the false branch: a string that is not numeric gets here as well.
    // For int|string this leaves string.
    m = TypeRefMask(m.Mask() & ~(ctx.IsIntMask() | ctx.IsDoubleMask()).Mask());
  }
  // Narrowing can remove each type, as for a bool on the true branch or an int on the false one;
  // int is then used so that the variable does not get an empty mask.
  if ((m.Mask() & ((uint64_t(1) << 62) - 1)) == 0) m = ctx.GetIntTypeMask();
  SetVariable(c, variable, m);
  return true;
}

bool HandleIsA(Call& c) {
  // is_a and is_subclass_of share this handler. The call is boolean whatever happens below; the
  // rest only looks for a class to narrow the first argument to.
  c.Type(c.Ctx().GetBooleanTypeMask());
  Expression* second = c.Arg(1);
  if (c.Count() < 2 || second == nullptr) return true;
  std::optional<Syntax::QualifiedName> name;
  // The class may be given as Foo::class, whose name is taken from the type reference, or below as
  // an expression with a known string value.
  if (auto* classConst = FastCast<PseudoClassConstUse>(second);
      classConst && (FastCast<Syntax::Ast::ClassTypeRef>(classConst->TargetType()) ||
                     FastCast<Syntax::Ast::TranslatedTypeRef>(classConst->TargetType())))
    name = classConst->TargetType()->QualifiedName();
  if (!name) {
    auto text = KnownString(second);
    if (!text || text->empty()) return true;
    name = Syntax::QualifiedName::Parse(*text, true);
  }
  TypeRefContext& ctx = c.Ctx();
  TypeRefMask classMask;
  // Only an unqualified self, static or parent is resolved through the routine's class; with a
  // namespace in front it is an ordinary class name.
  if (name->Namespaces().empty() && (name->Name().Equals(u"self") || name->Name().Equals(u"static") || name->Name().Equals(u"parent")))
    classMask = ctx.GetTypeMaskOfReservedClassName(name->Name(), c.V.RoutineTypes(), nullptr, {});
  else
    classMask = ctx.AddToContextMask(ctx.CreateClassTypeRef(*name, {}));
  // Only a true answer narrows. The false branch keeps the old type.
  if (classMask.IsAnyType() || c.Branch != ConditionBranch::ToTrue) return true;
  DirectVarUse* variable = AstUtils::PlainVariable(c.Arg(0));
  if (variable == nullptr) return true;
  const TypeRefMask m = c.MaskOf(c.Arg(0));
  // A variable that holds nothing but strings names a class and is not an object of it, so it
  // becomes a class-string of the class.
  if (TypeRef::Helpers::TypeHelpers::IsStringOnly(m, ctx))
    SetVariable(c, variable, ctx.AddToContextMask(std::make_shared<TypeRef::ClassStringTypeRef>(classMask)));
  else
    SetVariable(c, variable, m.IsAnyType() ? classMask : TypeRefContextExtensions::MergeMixedAware(ctx, m, classMask));
  return true;
}

bool HandleMinMax(Call& c) {
  const int32_t n = SemanticUtils::GetParamsCount(c.Args());
  TypeRefMask result = 0;
  if (n > 1) {
    // With several arguments the result may be any of them, so their types are merged: min(1, 2.5)
    // gives int|float.
    for (int32_t i = 0; i < n; ++i) result = TypeRefContextExtensions::MergeMixedAware(c.Ctx(), result, c.MaskOf(c.Arg(static_cast<size_t>(i))));
  } else if (n == 1) {
    // A single argument is the array to search, and the result has its element type.
    result = c.Ctx().GetElementType(c.MaskOf(c.Arg(0)), 0, nullptr);
  }
  // Nothing useful was found, so the declared return type is left to apply.
  if (result.IsVoid() || result.IsAnyType()) return false;
  return c.Type(result);
}

bool ContainingClassHasNoParent(Call& c, bool& isTrait) {
  auto* type = AstExtensions::LookupContainingElement<TypeDecl>(&c.X);
  isTrait = type && (static_cast<uint16_t>(type->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
  // False outside a type as well as for a class with a parent. A trait has no base class of its
  // own, so callers must look at isTrait before they conclude that there is no parent.
  return type && !type->BaseClass();
}

using Handler = std::function<bool(Call&)>;

}  // namespace

// A handler of the table, or none for the functions whose calls only make
// $http_response_header.
class IntrinsicFcnEntry {
 public:
  Handler Handle;
};

namespace {

// The handlers keyed by name: a call's name carries its hash ignoring case,
// so the look-up made for each global function's name neither copies
// nor lowers the name. A name matches only as PHP matches function names,
// ignoring the case of ASCII letters alone (FindHandler).
struct NameHash {
  size_t operator()(const Syntax::Name& name) const noexcept { return static_cast<uint32_t>(name.GetHashCode()); }
};

// Keys are written in lower case; the table is built once and only read.
class HandlerTable {
 public:
  // Inserts the name when it is new. The reference stays good when a later insertion rehashes the
  // map, which the chained assignments for shared handlers below rely on.
  Handler& operator[](const char16_t* name) { return map_[Syntax::Name(name)].Handle; }
  const std::unordered_map<Syntax::Name, IntrinsicFcnEntry, NameHash>& Map() const { return map_; }

 private:
  std::unordered_map<Syntax::Name, IntrinsicFcnEntry, NameHash> map_;
};

const HandlerTable& Table() {
  // Built on the first call; the language makes the initialisation of a local static safe between
  // threads, and afterwards the table is const.
  static const HandlerTable table = [] {
    HandlerTable t;
    auto boolResult = [](Call& c) { return c.Type(c.Ctx().GetBooleanTypeMask()); };
    t[u"extract"] = [](Call& c) {
      LocalsState& state = c.State();
      const auto& variables = state.Common().Locals().Variables();
      // extract may overwrite any local by name, so each one loses its known type. Entries of
      // other kinds keep theirs.
      for (size_t i = 0; i < variables.size(); ++i)
        if (variables[i].Kind() == VarKind::Local) state.SetVarInternal(static_cast<int32_t>(i), TypeRefMask::AnyType());
      // Runs over all the slots that can be tracked, not just the variables present, so that no
      // variable is taken for uninitialised after the call.
      for (int32_t i = 0; i < LocalsTable::TrackedVariables; ++i) {
        state.SetVarInitialized(i, true);
        state.Common().SetInitialized(i);
      }
      return c.Type(c.Ctx().GetIntTypeMask());
    };
    t[u"compact"] = [](Call& c) {
      // compact reads variables by names that are not followed here, so each tracked slot counts
      // as used.
      for (int32_t i = 0; i < LocalsTable::TrackedVariables; ++i) c.State().Common().SetUsed(i);
      return c.Type(c.Ctx().GetArrayTypeMask());
    };
    t[u"microtime"] = [](Call& c) {
      // No argument means false, hence a string. microtime(true) gives a float, and an argument of
      // unknown value gives string|float.
      const std::optional<bool> truth = c.Count() > 0 ? KnownTruth(c.Arg(0)) : std::optional<bool>(false);
      if (truth == true) return c.Type(c.Ctx().GetDoubleTypeMask());
      if (truth == false) return c.Type(c.Ctx().GetStringTypeMask());
      return c.Type(c.Ctx().GetStringTypeMask() | c.Ctx().GetDoubleTypeMask());
    };
    t[u"min"] = t[u"max"] = HandleMinMax;
    t[u"get_parent_class"] = [](Call& c) {
      if (c.Count() > 0) {
        // With an argument, only __CLASS__ is handled, as it names the same class as the form
        // without arguments.
        auto* use = FastCast<PseudoConstUse>(c.Arg(0));
        if (use == nullptr || use->Type() != PseudoConstUse::Types::Class) return false;
      }
      auto* type = AstExtensions::LookupContainingElement<TypeDecl>(&c.X);
      if (type == nullptr) return false;
      if (auto* base = type->BaseClass()) {
        auto name = base->QualifiedName();
        if (!name) return false;
        // The parent is fixed by the declaration, so the call is folded to its name, not merely
        // typed as a string.
        ExpressionValue::SetValue(&c.X, ExpressionValue::String(name->ToString()));
        return c.Type(c.Ctx().GetStringTypeMask());
      }
      bool isTrait = false;
      ContainingClassHasNoParent(c, isTrait);
      // In a trait the answer depends on the class using it, so the call is not folded to false
      // there.
      if (isTrait) return false;
      ExpressionValue::SetValue(&c.X, ExpressionValue::Bool(false));
      return c.Type(c.Ctx().GetBooleanTypeMask());
    };
    t[u"function_exists"] = [](Call& c) {
      // Records for this branch whether the function exists: true in the true branch, false in the
      // false one.
      if (c.Narrowing() && c.Count() == 1)
        if (auto text = StringLiteralText(c.Arg(0)))
          c.State().SetConstraint(LocalsState::FunctionConstraint, *text, c.Branch == ConditionBranch::ToTrue);
      return c.Type(c.Ctx().GetBooleanTypeMask());
    };
    t[u"method_exists"] = [](Call& c) {
      Expression* method = c.Arg(1, u"method");
      auto methodName = StringLiteralText(method);
      if (methodName && c.Count() > 0) {
        ValueRef value;
        Expression* first = c.Arg(0, u"object_or_class");
        if (first && ExpressionValue::TryGetValue(first, value)) {
          if (value && value->GetKind() == ConstantValue::Kind::String) {
            // For a first argument known to be "Foo" and the method "bar", the constraint is
            // stored under "Foo::bar", in the same table as plain function names.
            if (!value->StringValue().empty() && c.Narrowing())
              c.State().SetConstraint(LocalsState::FunctionConstraint, value->StringValue() + u"::" + *methodName,
                                      c.Branch == ConditionBranch::ToTrue);
          } else if (!value || value->GetKind() == ConstantValue::Kind::Bool) {
            ExpressionValue::SetValue(&c.X, ExpressionValue::Bool(false));
          }
        } else if (first && c.Narrowing()) {
          // The first argument has no known value, so a constraint is recorded for each class its
          // type may have.
          for (const auto& type : c.Ctx().GetTypes(c.V.ClassTypesOf(c.MaskOf(first))))
            c.State().SetConstraint(LocalsState::FunctionConstraint, type->QualifiedName().ToString() + u"::" + *methodName,
                                    c.Branch == ConditionBranch::ToTrue);
        }
      }
      return c.Type(c.Ctx().GetBooleanTypeMask());
    };
    t[u"property_exists"] = [](Call& c) {
      // Property constraints hold the bare property name with no class, so only a check on $this
      // is recorded.
      if (c.Narrowing() && c.Count() >= 2 && ControlFlow::NameUtils::IsDirectVarUse(c.Arg(0), u"this"))
        if (auto text = StringLiteralText(c.Arg(1)))
          c.State().SetConstraint(LocalsState::PropertyConstraint, *text, c.Branch == ConditionBranch::ToTrue);
      return c.Type(c.Ctx().GetBooleanTypeMask());
    };
    t[u"date"] = [](Call& c) {
      auto format = StringLiteralText(c.Arg(0));
      // Only a format of one listed letter is typed here, such as date("Y"), which gives
      // int|string. The length is tested first, so that [0] is not read from an empty format.
      if (!format || format->size() != 1 || std::u16string_view(u"djNwzWmntLoYyGhHisuvZU").find((*format)[0]) == std::u16string_view::npos)
        return false;
      return c.Type(StringOrInt(c.Ctx()));
    };
    auto exists = [](int32_t kind) {
      return [kind](Call& c) {
        // Only success is recorded; the false branch learns nothing. Returning false leaves the
        // declared return type to apply.
        if (c.Branch == ConditionBranch::ToTrue)
          if (auto text = KnownString(c.Arg(0))) c.State().SetConstraint(kind, *text, true);
        return false;
      };
    };
    t[u"class_exists"] = exists(LocalsState::ClassConstraint);
    t[u"defined"] = exists(LocalsState::ConstantConstraint);
    t[u"array_pad"] = [](Call& c) {
      if (c.Count() < 3 || !c.Ctx().IsArray(c.MaskOf(c.Arg(0)))) return false;
      const TypeRefMask element = c.Ctx().GetElementType(c.MaskOf(c.Arg(0)), 0, nullptr);
      const TypeRefMask pad = c.Arg(2) ? c.MaskOf(c.Arg(2)) : TypeRefMask::AnyType();
      // The padded array may hold old elements and the pad value alike: an array of int padded
      // with null has elements of int|null.
      return c.Type(c.Ctx().GetArrayTypeMask(TypeRefContextExtensions::MergeMixedAware(c.Ctx(), element, pad)));
    };
    t[u"array_fill"] = [](Call& c) {
      if (c.Count() < 3) return false;
      return c.Type(c.Ctx().GetArrayTypeMask(c.Arg(2) ? c.MaskOf(c.Arg(2)) : TypeRefMask::AnyType()));
    };
    t[u"array_flip"] = [](Call& c) {
      if (c.Count() < 1) return false;
      const TypeRefMask m = c.MaskOf(c.Arg(0));
      TypeRefMask arrays = ArrayPart(c.Ctx(), m);
      const bool none = (arrays.Mask() & ((uint64_t(1) << 62) - 1)) == 0;
      if (none) arrays = arrays | PlainArray(c.Ctx());
      // Null joins the result unless the argument was purely arrays: an array of int stays as it
      // is, while the same array or string gives the array part and null.
      if (m != arrays || none) arrays = arrays | c.Ctx().GetNullTypeMask();
      return c.Type(arrays);
    };
    t[u"array_unshift"] = [](Call& c) {
      DirectVarUse* variable = AstUtils::PlainVariable(c.Arg(0));
      if (variable) {
        TypeRefContext& ctx = c.Ctx();
        const TypeRefMask m = c.MaskOf(c.Arg(0));
        TypeRefMask result = ArrayPart(ctx, m);
        // Without a known array type the variable still ends up as an array, only with no known
        // element type.
        if (result.IsVoid() || result.IsAnyType()) result = PlainArray(ctx);
        if (c.Count() == 2 && ctx.IsArray(c.MaskOf(c.Arg(1)))) {
          if (!TypeRef::Helpers::TypeHelpers::IsEmptyArray(c.MaskOf(c.Arg(1)), ctx)) result = result | ArrayPart(ctx, c.MaskOf(c.Arg(1)));
        } else {
          for (size_t i = 1; i < c.Count(); ++i)
            result = result | (c.Args()[i].IsUnpacked() ? ArrayPart(ctx, c.MaskOf(c.Arg(i))) : ctx.GetArrayTypeMask(c.MaskOf(c.Arg(i))));
        }
        SetVariable(c, variable, result);
      }
      return c.Type(c.Ctx().GetIntTypeMask());
    };
    t[u"array_pop"] = [](Call& c) {
      if (c.Count() != 1) return false;
      const TypeRefMask element = c.Ctx().GetElementType(c.MaskOf(c.Arg(0)), 0, nullptr);
      // No element type is known, so the declared return type is used. Otherwise null is added
      // below, for popping an empty array.
      if (element.IsVoid()) return false;
      return c.Type(element | c.Ctx().GetNullTypeMask());
    };
    t[u"array_rand"] = [](Call& c) {
      if (c.Count() < 1) return false;
      auto* count = FastCast<LongIntLiteral>(c.Arg(1));
      // One key is returned when the count is absent or the literal 1; a literal above 1 gives an
      // array of keys. Any other count is left to the declared return type.
      if (c.Count() < 2 || (count && count->Value() == 1)) return c.Type(StringOrInt(c.Ctx()));
      if (count && count->Value() > 1) return c.Type(c.Ctx().GetArrayTypeMask(StringOrInt(c.Ctx())));
      return false;
    };
    t[u"sort"] = t[u"ksort"] = t[u"krsort"] = boolResult;
    t[u"str_replace"] = [](Call& c) {
      if (c.Count() < 3 || c.Arg(2) == nullptr) return false;
      const TypeRefMask subject = c.MaskOf(c.Arg(2));
      TypeRefMask strings;
      // The result follows the third argument, the subject: one string type gives that type back.
      if (!subject.IsAnyType() && subject.IsSingleType() && c.Ctx().IsString(subject, strings) && strings == subject) return c.Type(subject);
      const TypeRefMask plain(subject.Mask() & ((uint64_t(1) << 62) - 1));
      // A subject made only of array types gives those back. A mix of strings and arrays matches
      // neither test and gets the declared return type.
      if (!subject.IsAnyType() && !plain.IsVoid() && (plain & c.Ctx().IsArrayMask()) == plain) return c.Type(subject);
      return false;
    };
    auto printing = [](bool boolInsteadOfNull) {
      return [boolInsteadOfNull](Call& c) {
        const TypeRefMask other = boolInsteadOfNull ? c.Ctx().GetBooleanTypeMask() : c.Ctx().GetNullTypeMask();
        // Without a second argument the text is printed, so print_r($x) is a bool and
        // var_export($x) null. A true second argument gives the string, and an unknown one gives
        // both types.
        const std::optional<bool> truth = c.Count() < 2 ? std::optional<bool>(false) : KnownTruth(c.Arg(1));
        if (truth == true) return c.Type(c.Ctx().GetStringTypeMask());
        if (truth == false) return c.Type(other);
        return c.Type(c.Ctx().GetStringTypeMask() | other);
      };
    };
    t[u"var_export"] = printing(false);
    t[u"print_r"] = printing(true);
    auto isOfType = [](std::function<TypeRefMask(TypeRefContext&)> tested) {
      return [tested](Call& c) { return HandleIsOfType(c, tested(c.Ctx()), c.Arg(0)); };
    };
    t[u"is_string"] = isOfType([](TypeRefContext& ctx) { return ctx.GetStringTypeMask(); });
    t[u"is_int"] = isOfType([](TypeRefContext& ctx) { return ctx.GetIntTypeMask(); });
    t[u"is_float"] = isOfType([](TypeRefContext& ctx) { return ctx.GetDoubleTypeMask(); });
    t[u"is_bool"] = isOfType([](TypeRefContext& ctx) { return ctx.GetBooleanTypeMask(); });
    t[u"is_null"] = isOfType([](TypeRefContext& ctx) { return ctx.GetNullTypeMask(); });
    t[u"is_resource"] = isOfType([](TypeRefContext& ctx) { return ctx.GetResourceTypeMask(); });
    t[u"is_wp_error"] = isOfType([](TypeRefContext& ctx) { return ctx.GetClassTypeMask(ControlFlow::NameUtils::SpecialNames::WP_Error()); });
    t[u"is_array"] = HandleIsArray;
    t[u"is_numeric"] = HandleIsNumeric;
    t[u"is_object"] = HandleIsObject;
    t[u"is_a"] = t[u"is_subclass_of"] = HandleIsA;
    t[u"exit"] = t[u"die"] = [](Call& c) {
      // The mark goes on the declaration of the routine that contains the call, not on the call.
      if (LangElement* declaration = c.V.Routine().Element()) NoReturnsFlagsProperty::Add(*declaration, 4);
      return false;
    };
    t[u"is_callable"] = [](Call& c) {
      c.Type(c.Ctx().GetBooleanTypeMask());
      if (c.Branch != ConditionBranch::ToTrue) return false;
      auto text = StringLiteralText(c.Arg(0));
      if (!text) return false;
      const size_t p = text->find(u"::");
      // Needs text on both sides of the separator. In "parent::run" it is at 6, and 6 + 2 is below
      // the length of 11; "parent::" and "::run" are turned away.
      if (p == std::u16string::npos || p == 0 || p + 2 >= text->size()) return false;
      if (!Platform::OrdinalIgnoreCase::Equals(std::u16string_view(*text).substr(0, p), u"parent")) return false;
      bool isTrait = false;
      // With no parent class "parent::run" cannot be called, so the check folds to false. The type
      // still comes from the declared return type, as the handler returns false.
      if (ContainingClassHasNoParent(c, isTrait) && !isTrait) ExpressionValue::SetValue(&c.X, ExpressionValue::Bool(false));
      return false;
    };
    t[u"explode"] = [](Call& c) {
      // An unknown version also fails this test, because an empty optional differs from true. From
      // PHP 8.0 on, explode returns an array of strings and no longer false.
      if (SemanticUtils::IsPhpVersionOrHigher(c.V.TargetEnvironment(), 8, 0) != true) return false;
      return c.Type(c.Ctx().GetArrayTypeMask(c.Ctx().GetStringTypeMask()));
    };
    t[u"clone"] = [](Call& c) {
      Expression* object = c.Arg(0, u"object");
      if (object == nullptr) return false;
      return c.Type(IntrinsicFcnEvaluator::HandleClone(c.Ctx(), object));
    };
    return t;
  }();
  return table;
}

const IntrinsicFcnEntry* FindHandler(const Syntax::Name& name) {
  const auto& map = Table().Map();
  auto found = map.find(name);
  if (found == map.end() || !Platform::EqualsAsciiIgnoreCase(name.Value(), found->first.Value())) return nullptr;
  // The pointer stays valid for the rest of the program's run, as the table is static and does not
  // change once built.
  return &found->second;
}

}  // namespace

bool IntrinsicFcnEvaluator::IsIntrinsic(std::u16string_view name) { return FindHandler(Syntax::Name(name)) != nullptr; }

const IntrinsicFcnEntry* IntrinsicFcnEvaluator::Find(const Syntax::Name& name) {
  // Shared by file_get_contents and fopen. Its empty Handle is what HandleFunction tests for,
  // while IsIntrinsic and Count look only at the table and leave both names out.
  static const IntrinsicFcnEntry responseHeader;
  if (const IntrinsicFcnEntry* found = FindHandler(name)) return found;
  return name.Equals(FileGetContentsName) || name.Equals(FopenName) ? &responseHeader : nullptr;
}

// Counts names, not handlers: is_a and is_subclass_of make two.
size_t IntrinsicFcnEvaluator::Count() { return Table().Map().size(); }

bool IntrinsicFcnEvaluator::HandleFunction(TablesAnalysisVisitor& visitor, DirectFcnCall& call, const Syntax::QualifiedNameRef& name,
                                           const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& function,
                                           const IntrinsicFcnEntry& entry, ConditionBranch branch) {
  // These calls define $http_response_header as an array of strings in the caller's scope. This
  // path returns false before the arguments have been visited, so they are still to be done by
  // whoever called.
  if (!entry.Handle) {
    visitor.State().SetVar(u"http_response_header", visitor.TypeCtx().GetArrayTypeMask(visitor.TypeCtx().GetStringTypeMask()));
    return false;
  }
  // Every argument carries its type (and by-reference ones their effect)
  // before the handler reads them.
  TypeRef::FunctionCallContext context = visitor.CreateCallContext(Visitors::CallTarget{function, nullptr, nullptr}, call.CallSignature());
  visitor.HandleCallSignature(visitor, context, name);
  Call c{visitor, call, branch};
  // From here on the answer is true in either case. Returning false would tell the caller that the
  // arguments are still unvisited.
  if (entry.Handle(c)) return true;
  // Not decided here: the declared return type applies, the arguments
  // having been visited already.
  call.SetTypeMask(visitor.GetReturnType(context).Mask());
  return true;
}

TypeRefMask IntrinsicFcnEvaluator::HandleClone(TypeRefContext& ctx, const Syntax::Ast::Expression* expression) {
  const TypeRefMask mask = expression ? TypeRefMask(expression->TypeMask()) : TypeRefMask::AnyType();
  // Only the object types of the operand can come out of a clone: Foo|null gives Foo.
  TypeRefMask result = ctx.GetObjectsFromMask(mask);
  if (result.IsVoid() || result.IsAnyType()) {
    const TypeRefMask object = ctx.GetObjectTypeMask();
    // With no object type known the result is the general object type, marked to include
    // subclasses unless it is already any type.
    result = object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
  }
  // Carries the operand's subclass mark over to the result, since a clone of a subclass instance
  // is again of that subclass.
  if (mask.IncludesSubclasses() && !result.IsAnyType()) result = result.WithIncludesSubclasses(true);
  return result;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
