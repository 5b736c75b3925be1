/*
 * Finds the doc block, or the inherited declaration, that gives a routine's parameter and return
 * types, then turns the type texts into masks. Resolve first looks at the routine's own block and
 * walks the base types only for a method whose own block does not settle the matter. A result
 * holds either a block or an inherited declaration, never both, together with the naming and type
 * contexts in which its texts must be read. The TryResolve methods consult the block first and the
 * declaration after it.
 */
#include "analysis/flow/ExpectedRoutineDocType.h"

#include "analysis/flow/IRoutine.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow {

using namespace Syntax::Ast;
using PHP::Nodes::TypeRef::TypeRefMask;

namespace {
// Whether a method's own block (or its lack) is the answer: for a private
// method, a constructor, or a block that satisfies the requirement.
bool OwnBlockDecides(const MethodDecl& method, IDocBlock* own, int32_t requirementKind) {
  // The lowest modifier bit marks a private method, which overrides nothing and so has no base to
  // take a block from.
  const bool isPrivate = (static_cast<uint16_t>(method.Modifiers()) & 1) != 0;
  // True does not promise a block: a private method or constructor answers true with a null one,
  // so both callers test for null afterwards.
  return isPrivate || method.Name().Name.IsConstructName() || ExpectedRoutineDocType::Satisfies(own, requirementKind);
}
}  // namespace

bool ExpectedRoutineDocType::Satisfies(IDocBlock* doc, int32_t requirementKind) {
  if (!doc) return false;
  if (requirementKind == 1 || requirementKind == 2) {
    for (auto* e = doc->FirstEntry(); e; e = e->Next())
      if (requirementKind == 1 ? FastCast<DocComments::ParamTag>(e) != nullptr : FastCast<DocComments::ReturnTag>(e) != nullptr)
        return true;
    return false;
  }
  // Any other kind accepts a block with no tags at all, as long as it does more than inherit.
  return !DocComments::DocCommentExtensions::IsInheritDoc(doc);
}

std::optional<ExpectedRoutineDocType> ExpectedRoutineDocType::Resolve(const IRoutine& routine, int32_t requirementKind,
                                                                      const PHP::Nodes::Tables::ITables* tables) {
  LangElement* element = routine.Element();
  if (!element) return std::nullopt;
  auto doc = PHPDocBlockHelper::GetDocComment(*element);
  if (tables) {
    // Without tables there are no base types to search, so a method is then handled like a plain
    // function.
    if (auto* method = FastCast<MethodDecl>(element)) {
      // A method's own block is read in the routine the caller holds, as
      // any other routine's; only a block from a base needs the walk.
      if (!OwnBlockDecides(*method, doc.get(), requirementKind)) return Resolve(nullptr, tables, *method, requirementKind);
      if (!doc) return std::nullopt;
      ExpectedRoutineDocType result;
      result.doc_ = std::move(doc);
      // Only borrowed, so the caller's routine must outlive the result. The type context stays
      // unset, and TypeContext() falls back to this routine.
      result.routine_ = &routine;
      return result;
    }
  }
  if (!doc) return std::nullopt;
  if ((requirementKind == 1 || requirementKind == 2) && !Satisfies(doc.get(), requirementKind)) return std::nullopt;
  ExpectedRoutineDocType result;
  result.doc_ = std::move(doc);
  result.routine_ = &routine;
  return result;
}

std::optional<ExpectedRoutineDocType> ExpectedRoutineDocType::Resolve(const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                                                      const PHP::Nodes::Tables::ITables* tables, MethodDecl& method,
                                                                      int32_t requirementKind) {
  auto own = PHPDocBlockHelper::GetDocComment(method);
  if (OwnBlockDecides(method, own.get(), requirementKind)) {
    if (!own) return std::nullopt;
    ExpectedRoutineDocType result;
    result.doc_ = std::move(own);
    // No routine was passed in here, so one is made for the method. The type context, naming
    // context and routine pointers all lead into it, and ownRoutine_ keeps it alive for them, also
    // in copies of the result.
    auto routine = std::make_shared<const MethodDeclRoutine>(method);
    result.typeContext_ = routine.get();
    result.naming_ = &routine->NamingCtx();
    result.routine_ = routine.get();
    result.ownRoutine_ = std::move(routine);
    result.callSite_ = callSite;
    return result;
  }
  if (!tables || !method.ContainingElement()) return std::nullopt;
  auto* type = FastCast<const TypeDecl>(method.ContainingElement());
  if (!type) return std::nullopt;
  // This shared pointer has no owner behind it, so the graph never frees the tables; the caller
  // must keep them alive while the graph uses them.
  auto graph = TypeRef::Helpers::ClassRefGraph::Get(
      std::shared_ptr<const PHP::Nodes::Tables::ITables>(std::shared_ptr<void>(), tables));
  auto* start = graph->GetNode(type->QualifiedName());
  if (!start) return std::nullopt;
  TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(start, graph->NextGeneration());
  while (walk.MoveNext()) {
    auto* base = walk.Current();
    const auto& table = base->TableType();
    if (!table) continue;
    auto found = table->GetMethod(method.Name().Name, nullptr);
    if (!found) continue;
    ExpectedRoutineDocType result;
    // The base node serves as both contexts, so the inherited texts are read from the base's side
    // and not from the overriding class. These are raw pointers into the graph, hence the
    // reference kept in graph_.
    result.typeContext_ = base;
    result.callSite_ = base;
    result.graph_ = graph;
    if (auto* withElement = FastCast<const PHP::Nodes::INodeWithElement>(found.get())) {
      const LangElement* element = withElement->Element();
      auto doc = element ? PHPDocBlockHelper::GetDocComment(*element) : nullptr;
      // An unsuitable block does not end the walk. With kind 2, if the nearest base method has
      // only @param tags and a further one has @return, the further block is taken.
      if (!Satisfies(doc.get(), requirementKind)) continue;
      // Names in the block are resolved as at the base declaration, whose namespace and imports
      // may differ from the overriding method's.
      result.naming_ = DocComments::DocCommentExtensions::GetNamingContext(element);
      result.doc_ = std::move(doc);
      return result;
    }
    // With no syntax tree there is no block to test, so the first such declaration ends the walk
    // whatever the kind.
    result.inherited_ = std::move(found);
    return result;
  }
  return std::nullopt;
}

const PHP::Nodes::TypeRef::ITypeContext* ExpectedRoutineDocType::TypeContext() const {
  if (typeContext_) return typeContext_;
  return FastCast<const PHP::Nodes::TypeRef::ITypeContext>(routine_);
}

bool ExpectedRoutineDocType::TryResolveParameterType(TypeRef::TypeRefContext& ctx, int32_t index, std::u16string_view name,
                                                     TypeRefMask& mask) const {
  // Cleared first, so a false answer leaves 0 and not the caller's old value.
  mask = 0;
  // A tag without type text counts as no tag. The block is null when an inherited declaration was
  // found, and control then goes on to that declaration.
  if (auto* tag = TypeRef::Helpers::PHPDoc::GetParamTag(doc_.get(), index, name);
      tag && tag->TypeName() && !tag->TypeName()->empty()) {
    const PHP::Nodes::TypeRef::ITypeContext* types = TypeContext();
    if (!types) return false;
    // The naming context set by Resolve comes first; a result built on the caller's routine has
    // none and uses that routine's own.
    const Syntax::NamingContext* naming = naming_ ? naming_ : routine_ ? &routine_->NamingCtx() : nullptr;
    mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(ctx, *tag->TypeName(), naming, types, callSite_);
    return true;
  }
  if (inherited_) {
    // The declaration is asked by position alone, so a parameter renamed in the override still
    // gets its type.
    mask = inherited_->GetExpectedParamType(ctx, index, callSite_);
    return true;
  }
  return false;
}

bool ExpectedRoutineDocType::TryResolveReturnType(TypeRef::TypeRefContext& ctx, TypeRefMask& mask) const {
  mask = 0;
  if (auto* tag = DocComments::DocCommentExtensions::GetReturn(doc_.get())) {
    if (!tag->TypeName() || tag->TypeName()->empty()) return false;
    const PHP::Nodes::TypeRef::ITypeContext* types = TypeContext();
    if (!types) return false;
    const Syntax::NamingContext* naming = naming_ ? naming_ : routine_ ? &routine_->NamingCtx() : nullptr;
    mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(ctx, *tag->TypeName(), naming, types, callSite_);
    return true;
  }
  if (inherited_) {
    PHP::Nodes::AnalysisContext analysis;
    mask = inherited_->GetReturnType(ctx, callSite_, analysis);
    return true;
  }
  return false;
}

}  // namespace Quillon::PHP::ControlFlow
