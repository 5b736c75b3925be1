/*
 * Builds the starting point of a routine's flow analysis and answers for the result type at its
 * end. Create lets LocalsVisitor collect the variables, makes one type context, wraps both in a
 * LocalsTable and a LocalsState, then gives each variable its entry state by kind. A variable's
 * position in the collected list is its index in the table and in the state alike. Masks made here
 * belong to that one context. In the helpers a mask of 0 means that nothing is known yet, while
 * AnyType is a real answer.
 */
#include "analysis/flow/LocalsTable.h"

#include "analysis/flow/ExpectedRoutineDocType.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/IRoutine.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsVisitor.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SyntaxFacts.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

using namespace Syntax::Ast;
using PHP::Nodes::TypeRef::ITypeContext;
using TypeRef::Helpers::PHPDoc;
using TypeRef::Helpers::TypeRefMaskParser;

namespace {

constexpr uint16_t VariadicFlag = 4;

const ITypeContext* TypesOf(const IRoutine& routine) { return FastCast<const ITypeContext>(&routine); }

// A parameter's own doc comment (@var, or @param of its name), else an array-shape attribute.
TypeRefMask GetParamTypeFromAnnotations(TypeRefContext& ctx, const IRoutine& routine, const FormalParam& p) {
  if (auto doc = PHPDocBlockHelper::GetDocComment(p)) {
    for (auto* e = doc->FirstEntry(); e; e = e->Next()) {
      const std::u16string* text = nullptr;
      if (auto* var = FastCast<DocComments::VarTag>(e)) {
        if (var->TypeName() && !var->TypeName()->empty()) text = var->TypeName().get();
      } else if (auto* param = FastCast<DocComments::ParamTag>(e)) {
        const auto variable = param->Variable();
        if (param->TypeName() && !param->TypeName()->empty() && variable.Name().Value() == p.VarName().Value())
          text = param->TypeName().get();
      }
      // The first tag with a usable type wins; tags with an empty type, or a @param of another
      // name, are passed over.
      if (text) return TypeRefMaskParser::GetTypeMask(ctx, *text, &routine.NamingCtx(), TypesOf(routine));
    }
  }
  for (AttributeGroup* group : AstExtensions::GetAttributes(p)) {
    for (AttributeElement* attribute : group->Attributes()) {
      TypeRefMask mask;
      if (TypeRef::TypeRefContextExtensions::TryGetArrayShapeTypeMask(ctx, &routine, nullptr, attribute, mask))
        return mask;
    }
  }
  // Zero sends GetParamType on to the routine's own doc comment.
  return 0;
}

// A documented int[] of a variadic parameter without an array hint is the
// whole array already; a documented int is one element.
bool ShouldWrapVarArgPhpDocTypeToArray(const TypeRefContext& ctx, TypeRefMask doc, TypeRefMask hint) {
  if (doc.IsVoid() || doc.IsAnyType()) return false;
  const TypeRefMask arrays = ctx.GetArraysFromMask(doc);
  // No array in the documented type: int describes one element, so the caller makes it int[].
  if (arrays.IsVoid()) return true;
  // Masking with TypeSlotsMask keeps flag bits from passing for a further type. A mix such as
  // int|string[] can only describe an element, so it is wrapped as well.
  if (!(TypeRefMask(doc.Mask() & TypeRefMask::TypeSlotsMask & ~arrays.Mask())).IsVoid()) return true;
  // Only arrays are left. With the hint "array ...$rows", a documented int[] is one row and the
  // whole is int[][]; without a hint, hint is AnyType and int[] stays as it is.
  return !hint.IsAnyType() && ctx.IsArray(hint);
}

// Merges the documented type with the declared one. Documentation is usually more precise and is
// preferred, the declaration fills gaps or overrules a contradicting class, and a null default is
// added last.
TypeRefMask GetParamType(TypeRefContext& ctx, const IRoutine& routine, const std::optional<ExpectedRoutineDocType>& docType,
                         std::span<FormalParam* const> parameters, int32_t index, std::u16string_view name) {
  bool variadic = false, nullDefault = false;
  TypeRefMask annotation = 0, declared = 0, hint = TypeRefMask::AnyType();
  if (index >= 0 && static_cast<size_t>(index) < parameters.size() && parameters[static_cast<size_t>(index)] != nullptr) {
    const FormalParam& p = *parameters[static_cast<size_t>(index)];
    variadic = (p.AllFlags() & VariadicFlag) != 0;
    nullDefault = Helpers::ExpressionValue::IsNullValue(p.InitValue());
    annotation = GetParamTypeFromAnnotations(ctx, routine, p);
    if (p.TypeHint()) {
      hint = ctx.GetTypeMask(p.TypeHint(), TypesOf(routine), nullptr);
      declared = variadic ? ctx.GetArrayTypeMask(hint) : hint;
    }
  } else if (auto* hook = FastCast<PropertyHookDecl>(routine.Element())) {
    // A set hook without a parameter list still has the variable "value", which the visitor adds
    // itself. No formal parameter stands at its index, so its type is that of the property.
    Syntax::VariableNameRef property;
    Syntax::Ast::TypeRef* type = nullptr;
    if (Syntax::SyntaxFacts::TryGetPropertyDesc(hook, property, type) && name == u"value")
      declared = type ? ctx.GetTypeMask(type, TypesOf(routine), nullptr) : TypeRefMask::AnyType();
  }
  TypeRefMask doc = annotation;
  // The parameter's own annotation comes first, then the routine's doc comment; a lookup that
  // succeeds with 0 counts as no answer.
  if (doc == 0 && !(docType && docType->TryResolveParameterType(ctx, index, name, doc) && doc != 0))
    doc = TypeRefMask::AnyType();
  if (variadic && ShouldWrapVarArgPhpDocTypeToArray(ctx, doc, hint)) doc = ctx.GetArrayTypeMask(doc);

  // AnyType becomes 0 here so that a declared type can take its place below.
  TypeRefMask result = doc.IsAnyType() ? TypeRefMask(0) : doc;
  if (!declared.IsVoid() && !declared.IsAnyType()) {
    // Two array types keep the documented elements and gain only the declared objects: int[] with
    // array|Countable gives int[]|Countable. An empty result takes the declaration. A single
    // documented class gives way to a declaration without objects, so Foo against int gives int.
    // Otherwise the documentation stands.
    if (ctx.IsArray(result) && ctx.IsArray(declared)) result |= ctx.GetObjectsFromMask(declared);
    else if (result.IsVoid()) result |= declared;
    else if (result.IsSingleType() && ctx.IsAnObject(result)) result = ctx.IsAnObject(declared) ? result : declared;
  }
  // For "int $x = null" this gives int|null.
  if (!result.IsVoid()) return nullDefault ? result | ctx.GetNullTypeMask() : result;
  // Even with nothing known, a variadic parameter is an array.
  return variadic ? ctx.GetArrayTypeMask() : TypeRefMask::AnyType();
}

TypeRefMask InitThisVar(TypeRefContext& ctx, const IRoutine& routine) {
  if (RoutineHelpers::HasThisVariable(routine)) {
    const ITypeContext* types = TypesOf(routine);
    const TypeRefMask self = types ? types->GetSelfTypeRef(ctx) : TypeRefMask::AnyType();
    // The object may be of a derived class, so the mask must not claim the exact class.
    return self.IsAnyType() ? self : self.WithIncludesSubclasses(true);
  }
  // A file can be included from inside a method and then sees that method's $this, so some object
  // of unknown class is assumed.
  if (routine.Element() && routine.Element()->AsGlobalCode()) {
    const TypeRefMask object = ctx.GetObjectTypeMask();
    return object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
  }
  return 0;
}

}  // namespace

void LocalsTable::Create(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables,
                         std::span<Expression* const> extraNodes, std::shared_ptr<LocalsTable>& table,
                         std::unique_ptr<LocalsState>& state) {
  LocalsVisitor::Result found = LocalsVisitor::Visit(routine, tables, extraNodes);
  auto ctx = std::make_shared<TypeRefContext>();
  std::optional<ExpectedRoutineDocType> docType;
  // Looked up only if there is a parameter or closure use; otherwise docType stays empty, which
  // the code below has to allow for.
  if (found.NeedsDocType) docType = RoutineHelpers::GetRoutineDocType(routine, tables, 1);
  table = found.HasYield ? std::make_shared<LocalsTableWithYield>(ctx, std::move(found.Variables))
                         : std::make_shared<LocalsTable>(ctx, std::move(found.Variables));
  // The slots hold indexes into the table's variables and pointers into the text of the tree
  // names, so both move into the common state together.
  auto common = std::make_shared<LocalsState::CommonState>(table, std::move(found.TreeNames),
                                                            std::move(found.NameSlots));
  state = std::make_unique<LocalsState>(table, common);

  const std::span<FormalParam* const> parameters(routine.Signature().FormalParams.data(),
                                                 routine.Signature().FormalParams.size());
  // A trailing comma leaves an empty last entry in the list.
  for (FormalParam* p : parameters)
    if (p != nullptr && p->PassedByRef()) table->SetReference(common->IndexOf(p->VarName()));

  std::shared_ptr<Syntax::Ast::IDocBlock> routineDoc;
  // Counts the Parameter entries met so far. GetParamType takes it as a position in the signature,
  // so the visitor must collect parameters in signature order.
  int32_t parameter = 0;
  const auto& vars = table->Variables();
  for (int32_t i = 0; i < static_cast<int32_t>(vars.size()); ++i) {
    const LocalVariable::VarInfo& v = vars[static_cast<size_t>(i)];
    switch (v.Kind()) {
      case VarKind::Local:
        break;
      case VarKind::Global:
        state->SetVarInitialized(i, true);
        // Superglobals and variables of global code can be read or changed elsewhere, so they
        // count as used and as references; a name from a global statement is only initialised
        // here.
        if (!v.IsGlobalStatement()) {
          common->SetUsed(i);
          table->SetReference(i);
        }
        break;
      case VarKind::Parameter:
        state->SetVarInternal(i, GetParamType(*ctx, routine, docType, parameters, parameter, v.VarName));
        // The value also lands in a property, so it is used even if the body never reads it.
        if (v.IsPromotedProperty()) common->SetUsed(i);
        ++parameter;
        break;
      case VarKind::UseVariable: {
        TypeRefMask mask = 0;
        if (docType) {
          auto* tag = PHPDoc::GetVarTag(docType->DocBlock(), v.VarName);
          if (tag && tag->TypeName() && !tag->TypeName()->empty())
            mask = TypeRefMaskParser::GetTypeMask(*ctx, *tag->TypeName(), &routine.NamingCtx(), TypesOf(routine));
        }
        state->SetVarInternal(i, mask);
        state->SetVarInitialized(i, true);  // its real type comes from the parent routine
        break;
      }
      case VarKind::This: {
        TypeRefMask mask = InitThisVar(*ctx, routine);
        // The class named by the Blade component data replaces the general object type of global
        // code.
        if (found.BladeThisType) {
          const Syntax::QualifiedName& name = *found.BladeThisType;
          mask = name.IsSimpleName() && name.Name().IsReservedClassName()
                     ? ctx->GetTypeMaskOfReservedClassName(name.Name(), TypesOf(routine), nullptr, {})
                     : ctx->GetClassTypeMask(name);
        }
        // A mask of 0 means the routine has no $this.
        if (mask != 0) common->SetUsed(i);
        state->SetVarInternal(i, mask);
        break;
      }
      case VarKind::Static:
        // A static keeps its value between calls, so it may be set before its declaration is
        // reached.
        state->SetVarInitialized(i, true);
        break;
      case VarKind::ComponentData:
        state->SetVarInternal(i, TypeRefMask::AnyType());
        break;
    }
  }
}


// The sizes are read before the list is moved, which relies on varTypes_ being declared before
// variables_.
LocalsTable::LocalsTable(std::shared_ptr<TypeRefContext> ctx, std::vector<LocalVariable::VarInfo> variables)
    : typeCtx_(std::move(ctx)), varTypes_(variables.size(), TypeRefMask(0)), variables_(std::move(variables)) {
  // Tests the member, since the argument has been moved from.
  if (!typeCtx_) throw Platform::ArgumentNullException("ctx");
}

TypeRefMask LocalsTable::GetResolvedResultType(const IRoutine&) { return resultType_; }

TypeRefMask LocalsTable::GetVarType(std::u16string_view name) const {
  for (size_t i = 0; i < variables_.size(); ++i)
    if (variables_[i].VarName == name) return varTypes_[i];
  // Also the answer for a known variable that has received no type yet.
  return 0;
}

LocalVariable::VarInfo LocalsTable::GetVarInfo(std::u16string_view name) const {
  for (const auto& v : variables_)
    if (v.VarName == name) return v;
  return {};
}

TypeRefMask LocalsTable::LocalsTableWithYield::GetResolvedResultType(const IRoutine&) {
  TypeRefContext& ctx = TypeCtx();
  const auto unknownOrVoid = [](TypeRefMask m) { return m.IsVoid() || m.IsAnyType(); };
  const Syntax::QualifiedName& generator = NameUtils::SpecialNames::Generator();
  // With neither key nor value known, the result is a plain Generator without type arguments, and
  // the returned type is left out.
  if (unknownOrVoid(yieldValueType_) && unknownOrVoid(yieldKeyType_))
    return ctx.AddToContextMask(ctx.CreateClassTypeRef(generator, {}));
  const auto orMixed = [](TypeRefMask m) { return m.IsVoid() ? TypeRefMask::AnyType() : m; };
  // In the order key, value, sent, returned. A generator yielding int without a known key becomes
  // Generator<mixed, int, mixed, R>, where R is the union of returned types, passed on even if
  // void.
  const TypeRefMask arguments[] = {orMixed(yieldKeyType_), orMixed(yieldValueType_), TypeRefMask::AnyType(),
                                   resultType_};
  return ctx.AddToContextMask(ctx.CreateClassTypeRef(generator, arguments));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
