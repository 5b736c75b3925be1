/*
 * Builds immutable callable types and answers questions about their signatures. Each factory
 * gathers a parameter list and hands it to the constructor with the $this and return masks, and
 * from then on the queries read that shared list without changing it. A mask has meaning only in
 * the context it was made for, so a query that takes a caller's context passes the mask through
 * AddToContext first. Transfer does the same for a whole type when it moves to another context,
 * reusing the object or its list where no mask depends on the old one.
 */
#include "analysis/types/LambdaTypeRef.h"

#include <algorithm>

#include "analysis/flow/IRoutine.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/NoDestructor.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace {

// One empty list stands in for null and for empty input, so parameters_ is non-null in every
// instance and the methods dereference it unchecked. It also lets Equals settle two parameterless
// callables by comparing pointers.
const std::shared_ptr<const std::vector<LambdaTypeRef::ParameterInfo>>& NoParameters() {
  static const Platform::NoDestructor<std::shared_ptr<const std::vector<LambdaTypeRef::ParameterInfo>>> empty{
      std::make_shared<const std::vector<LambdaTypeRef::ParameterInfo>>()};
  return empty.Get();
}

bool IsVoidOrMixed(TypeRefMask mask) { return mask.IsVoid() || mask.IsAnyType(); }

}  // namespace

// The context is kept as a plain pointer and not owned, so it has to outlive this object wherever
// the masks are still read through it. It may be null; the methods that would need it then return
// the masks as they are, or an empty hint.
LambdaTypeRef::LambdaTypeRef(const TypeRefContext* context, std::shared_ptr<const std::vector<ParameterInfo>> parameters,
                             bool returnsByRef, TypeRefMask thisType, TypeRefMask returnType)
    : context_(context),
      parameters_(parameters && !parameters->empty() ? std::move(parameters) : NoParameters()),
      returnsByRef_(returnsByRef),
      thisType_(thisType),
      returnType_(returnType) {}

std::shared_ptr<const LambdaTypeRef> LambdaTypeRef::Create(const TypeRefContext* context, TypeRefMask returnType,
                                                           TypeRefMask thisType, std::span<const ParameterDescription> parameters) {
  std::vector<ParameterInfo> list;
  list.reserve(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ParameterDescription& p = parameters[i];
    if (p.Name == u"this") {
      // Only at index 0 does "this" replace the given $this type and drop out of the list. Further
      // on it is an ordinary parameter that stays, and its type is used only if nothing better
      // than void or mixed is known. For (int $a, Foo $this) with a mixed thisType, $this becomes
      // Foo and both parameters remain.
      if (i == 0) {
        thisType = p.Type;
        continue;
      }
      if (IsVoidOrMixed(thisType)) thisType = p.Type;
    }
    // Keeps the two known bits and drops the rest: flags of 7 are stored as 5. Equals compares
    // Flags as a whole, so a stray bit would make two equal signatures differ.
    list.push_back(ParameterInfo{static_cast<uint8_t>(p.Flags & (ParameterInfo::ByRef | ParameterInfo::Variadic)), p.HasDefault,
                                 p.Name, p.Type});
  }
  // Only this factory turns an empty return mask into the any type; the other two store the mask
  // they are given.
  if (returnType.Mask() == 0) returnType = TypeRefMask::AnyType();
  return std::make_shared<const LambdaTypeRef>(context, std::make_shared<const std::vector<ParameterInfo>>(std::move(list)), false,
                                               thisType, returnType);
}

Syntax::QualifiedName LambdaTypeRef::QualifiedName() const { return NameUtils::SpecialNames::Closure(); }

// Outside the list this gives a parameter without flags, name or default and with an empty type
// mask, which is why IsParamByRef and IsParamVariadic answer false there instead of failing.
LambdaTypeRef::ParameterInfo LambdaTypeRef::GetParameterOrDefault(int32_t index) const {
  if (index >= 0 && index < ParamsCount()) return (*parameters_)[static_cast<size_t>(index)];
  return ParameterInfo{};
}

// Counting ends at the first optional parameter, even if later ones have no default: ($a, $b = 1,
// $c) requires 1.
int32_t LambdaTypeRef::RequiredParamsCount() const {
  int32_t count = 0;
  for (const ParameterInfo& p : *parameters_) {
    if (p.HasDefault || (p.Flags & ParameterInfo::Variadic) != 0) break;
    ++count;
  }
  return count;
}

TypeRefMask LambdaTypeRef::GetParameterType(int32_t index) const {
  if (index < 0) return TypeRefMask::AnyType();
  if (index < ParamsCount()) return (*parameters_)[static_cast<size_t>(index)].ParamType;
  // For (int $a, string ...$rest) index 4 lies past the two entries, and the last one is variadic,
  // so its string type is the answer. Without the variadic flag the argument has no declared type
  // and any is returned.
  if (!parameters_->empty() && (parameters_->back().Flags & ParameterInfo::Variadic) != 0) return parameters_->back().ParamType;
  return TypeRefMask::AnyType();
}

// Names are compared exactly and without the dollar sign. On a miss the index is overwritten with
// -1, so a caller that needs its earlier value must keep a copy.
bool LambdaTypeRef::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  for (size_t i = 0; i < parameters_->size(); ++i)
    if ((*parameters_)[i].ParamName == name) {
      index = static_cast<int32_t>(i);
      return true;
    }
  index = -1;
  return false;
}

TypeRefMask LambdaTypeRef::GetExpectedParamType(TypeRefContext& context, int32_t index,
                                                const PHP::Nodes::TypeRef::ICallSiteContext*) const {
  const TypeRefMask mask = GetParameterType(index);
  // Without a context of its own the mask cannot be translated and goes out unchanged.
  if (!context_) return mask;
  return context.AddToContext(*context_, mask, 0);
}

std::optional<std::u16string> LambdaTypeRef::GetParameterInitValue(int32_t index) const {
  // Only the existence of a default is recorded, not its text, so an empty string means "has one".
  // CreateCallableConvert tests just has_value(), so the fact survives when this type is itself
  // converted.
  if (GetParameterOrDefault(index).HasDefault) return std::u16string();
  return std::nullopt;
}

// None means the index is out of range; a parameter whose name was not known gives an empty string
// instead.
std::optional<std::u16string> LambdaTypeRef::GetParameterName(int32_t index) const {
  if (index < 0 || index >= ParamsCount()) return std::nullopt;
  return (*parameters_)[static_cast<size_t>(index)].ParamName;
}

TypeRefMask LambdaTypeRef::GetReturnType(TypeRefContext& context, const PHP::Nodes::TypeRef::ICallSiteContext*,
                                         PHP::Nodes::AnalysisContext&) const {
  // The mask belongs to this callable's context; a caller in another context gets it copied.
  if (!context_) return returnType_;
  return context.AddToContext(*context_, returnType_, 0);
}

PHP::Nodes::TypeHintValue LambdaTypeRef::HintOf(TypeRefMask mask, PHP::Nodes::TypeSources sources) const {
  PHP::Nodes::TypeHintValue hint;
  // The text can be produced only by the context the mask belongs to, so a missing context gives
  // the same empty hint as an untyped mask.
  if (sources == PHP::Nodes::TypeSources::None || IsVoidOrMixed(mask) || !context_) return hint;
  hint.TypeText = context_->ToString(mask, true, false, true, 0, nullptr, 0, 3);
  hint.Owner = &TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  return hint;
}

PHP::Nodes::TypeHintValue LambdaTypeRef::GetReturnType(PHP::Nodes::TypeSources sources) const { return HintOf(returnType_, sources); }

PHP::Nodes::TypeHintValue LambdaTypeRef::GetParameterType(int32_t index, PHP::Nodes::TypeSources sources) const {
  return HintOf(GetParameterType(index), sources);
}

std::shared_ptr<const LambdaTypeRef> LambdaTypeRef::CreateCallableConvert(TypeRefContext& context, TypeRefMask returnType,
                                                                          const PHP::Nodes::Tables::ITableFunction& function,
                                                                          const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
  auto* node = FastCast<const PHP::Nodes::IFunctionNode>(&function);
  auto list = std::make_shared<std::vector<ParameterInfo>>();
  const int32_t count = function.ParamsCount();
  // A negative count would turn into a huge size_t and make reserve throw; the loop below simply
  // does not run for it.
  list->reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    ParameterInfo p;
    p.ParamType = function.GetExpectedParamType(context, i, callSite);
    p.Flags = static_cast<uint8_t>((function.IsParamVariadic(i) ? ParameterInfo::Variadic : 0) |
                                   (function.IsParamByRef(i) ? ParameterInfo::ByRef : 0));
    // Names and defaults are available only from a symbol that is also a function node. For others
    // the name stays empty and HasDefault false, so RequiredParamsCount counts every parameter
    // before a variadic one.
    if (node) {
      p.ParamName = node->GetParameterName(i).value_or(std::u16string());
      p.HasDefault = node->GetParameterInitValue(i).has_value();
    }
    list->push_back(std::move(p));
  }
  return std::make_shared<const LambdaTypeRef>(&context, std::move(list), false, TypeRefMask::AnyType(), returnType);
}

std::shared_ptr<const LambdaTypeRef> LambdaTypeRef::FromLambdaExpression(TypeRefContext& context, const IRoutine* routine,
                                                                         TypeRefMask returnType,
                                                                         const Syntax::Ast::LambdaFunctionExpr& closure) {
  namespace Ast = Syntax::Ast;
  auto doc = Ast::PHPDocBlockHelper::GetDocComment(closure);
  const Syntax::NamingContext* naming = routine ? &routine->NamingCtx() : nullptr;
  const PHP::Nodes::TypeRef::ITypeContext* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(routine);
  // The routine may be null or not a type context; the shared empty context then takes its place,
  // so the type parsers below get a non-null one.
  if (!types) types = &TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  auto list = std::make_shared<std::vector<ParameterInfo>>();
  const auto& parameters = closure.GetSignature().FormalParams;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Ast::FormalParam* parameter = parameters[i];
    // A nameless parameter is left out of the list, but i still advances, so the tag look-up below
    // works with the position in the source rather than the position in the list.
    if (!parameter || parameter->VarName().IsEmpty()) continue;
    ParameterInfo p;
    p.ParamName = parameter->VarName().ToString();
    const DocComments::ParamTag* tag = Helpers::PHPDoc::GetParamTag(doc.get(), static_cast<int32_t>(i), p.ParamName);
    const auto typeText = tag ? DocComments::DocCommentExtensions::GetTypeNameString(tag) : nullptr;
    if (typeText)
      p.ParamType = Helpers::TypeRefMaskParser::GetTypeMask(context, *typeText, naming, types);
    else if (parameter->TypeHint())
      p.ParamType = context.GetTypeMask(parameter->TypeHint(), types, nullptr);
    else
      p.ParamType = TypeRefMask::AnyType();
    // Variadic, by-reference and default value are read from the extended parameter class alone;
    // any other parameter keeps zero flags and no default.
    if (auto* extended = FastCast<const Ast::FormalParamEx>(parameter)) {
      p.Flags = static_cast<uint8_t>((extended->IsVariadicParam() ? ParameterInfo::Variadic : 0) |
                                     (extended->PassedByRef() ? ParameterInfo::ByRef : 0));
      p.HasDefault = extended->InitValue() != nullptr;
    }
    list->push_back(std::move(p));
  }
  return std::make_shared<const LambdaTypeRef>(&context, std::move(list), closure.GetSignature().AliasReturn, TypeRefMask::AnyType(),
                                               returnType);
}

TypeRefPtr LambdaTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                   int32_t depth) const {
  if (&source == &target) return self;
  // Void and any mean the same in every context, so with no parameters there is nothing to
  // translate and the object itself can be shared.
  if (IsVoidOrMixed(returnType_) && IsVoidOrMixed(thisType_) && parameters_->empty()) return self;
  const TypeRefMask returnType = target.AddToContext(source, returnType_, depth + 1);
  const TypeRefMask thisType = target.AddToContext(source, thisType_, depth + 1);
  std::shared_ptr<const std::vector<ParameterInfo>> parameters = parameters_;
  bool allUntyped = true;
  for (const ParameterInfo& p : *parameters_) allUntyped &= IsVoidOrMixed(p.ParamType);
  // The list is const and may be shared with other callables, so it is copied before its masks are
  // rewritten. When every parameter is void or any, the old list is passed on and no allocation is
  // made.
  if (!allUntyped) {
    auto copied = std::make_shared<std::vector<ParameterInfo>>(*parameters_);
    for (ParameterInfo& p : *copied) p.ParamType = target.AddToContext(source, p.ParamType, 0);
    parameters = std::move(copied);
  }
  return std::make_shared<const LambdaTypeRef>(&target, std::move(parameters), returnsByRef_, thisType, returnType);
}

// Masks are compared bit by bit, so the answer is meaningful for two types held in the same
// context. The return mask is the sole input of GetHashCode, and equal types must agree on it
// here; loosening this test would require changing the hash as well.
bool LambdaTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = FastCast<const LambdaTypeRef>(&other);
  if (!o || o->returnType_ != returnType_ || o->thisType_ != thisType_) return false;
  if (o->parameters_ == parameters_) return true;
  if (o->parameters_->size() != parameters_->size()) return false;
  for (size_t i = 0; i < parameters_->size(); ++i) {
    const ParameterInfo &a = (*parameters_)[i], &b = (*o->parameters_)[i];
    if (a.ParamName != b.ParamName || a.Flags != b.Flags || a.ParamType != b.ParamType || a.HasDefault != b.HasDefault) return false;
  }
  return true;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
