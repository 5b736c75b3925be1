#include "analysis/flow/ExpectedRoutineDocType.h"

#include "analysis/flow/IRoutine.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/PHPDocBlock.h"

namespace Quillon::PHP::ControlFlow {

using namespace Syntax::Ast;

std::optional<ExpectedRoutineDocType> ExpectedRoutineDocType::Resolve(const IRoutine& routine, int32_t requirementKind) {
  LangElement* element = routine.Element();
  if (!element) return std::nullopt;
  auto doc = PHPDocBlockHelper::GetDocComment(*element);
  if (!doc) return std::nullopt;
  bool satisfied = requirementKind != 1 && requirementKind != 2;
  for (auto* e = doc->FirstEntry(); e && !satisfied; e = e->Next())
    satisfied = requirementKind == 1 ? dynamic_cast<DocComments::ParamTag*>(e) != nullptr
                                     : dynamic_cast<DocComments::ReturnTag*>(e) != nullptr;
  if (!satisfied) return std::nullopt;
  ExpectedRoutineDocType result;
  result.doc_ = std::move(doc);
  result.routine_ = &routine;
  return result;
}

bool ExpectedRoutineDocType::TryResolveParameterType(TypeRef::TypeRefContext& ctx, int32_t index,
                                                     std::u16string_view name,
                                                     PHP::Nodes::TypeRef::TypeRefMask& mask) const {
  mask = 0;
  auto* tag = TypeRef::Helpers::PHPDoc::GetParamTag(doc_.get(), index, name);
  if (!tag || !tag->TypeName() || tag->TypeName()->empty()) return false;
  auto* types = dynamic_cast<const PHP::Nodes::TypeRef::ITypeContext*>(routine_);
  if (!types) return false;
  mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(ctx, *tag->TypeName(), &routine_->NamingCtx(), types);
  return true;
}

}  // namespace Quillon::PHP::ControlFlow
