#include "analysis/flow/LocalsTable.h"

#include "analysis/types/NameUtils.h"

namespace Quillon::PHP::ControlFlow::Analysis {


LocalsTable::LocalsTable(std::shared_ptr<TypeRefContext> ctx, std::vector<LocalVariable::VarInfo> variables)
    : typeCtx_(std::move(ctx)), varTypes_(variables.size(), TypeRefMask(0)), variables_(std::move(variables)) {
  if (!typeCtx_) throw Platform::ArgumentNullException("ctx");
}

TypeRefMask LocalsTable::GetResolvedResultType(const IRoutine&) { return resultType_; }

TypeRefMask LocalsTable::GetVarType(std::u16string_view name) const {
  for (size_t i = 0; i < variables_.size(); ++i)
    if (variables_[i].VarName == name) return varTypes_[i];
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
  if (unknownOrVoid(yieldValueType_) && unknownOrVoid(yieldKeyType_))
    return ctx.AddToContextMask(ctx.CreateClassTypeRef(generator, {}));
  const auto orMixed = [](TypeRefMask m) { return m.IsVoid() ? TypeRefMask::AnyType() : m; };
  const TypeRefMask arguments[] = {orMixed(yieldKeyType_), orMixed(yieldValueType_), TypeRefMask::AnyType(),
                                   resultType_};
  return ctx.AddToContextMask(ctx.CreateClassTypeRef(generator, arguments));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
