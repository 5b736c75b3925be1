/*
 * Answers questions about a routine from its syntax node, its doc blocks, the class graph and the
 * project's tables, and keeps no state between calls. The kind tests cast the routine's element to
 * the declaration they care about, so a routine of another kind simply gets the negative answer.
 * The search for a @global type goes further: when the routine's own block has none, it climbs the
 * base types of a method's class and writes what it finds into the caller's type context. The
 * constructor test also depends on the PHP version the tables report.
 */
#include "analysis/flow/RoutineHelpers.h"

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/INode.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow {

using namespace Syntax::Ast;
using Analysis::Helpers::SemanticUtils;

namespace {

bool IsStatic(PhpMemberAttributes modifiers) {
  return (static_cast<uint16_t>(modifiers) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) != 0;
}

// The type text of the block's @global tag for the name, or null.
const std::u16string* GlobalTypeText(IDocBlock* doc, std::u16string_view name) {
  // A tag with a missing or empty type counts as no tag. The text is borrowed from the tag, so
  // callers hold the doc block while they parse it.
  auto* tag = TypeRef::Helpers::PHPDoc::GetGlobalTag(doc, name);
  return tag && tag->TypeName() && !tag->TypeName()->empty() ? tag->TypeName().get() : nullptr;
}

}  // namespace

// Looks in the routine's own doc block first and, for a method, then in the blocks of the same
// method in its base types. The first block with a typed @global tag for the name wins. On false,
// type stays 0.
bool RoutineHelpers::TryGetGlobalVarType(const IRoutine& routine, std::u16string_view name,
                                         TypeRef::Helpers::ClassRefGraph* graph, TypeRef::TypeRefContext& ctx,
                                         PHP::Nodes::TypeRef::TypeRefMask& type) {
  using TypeRef::Helpers::TypeRefMaskParser;
  type = 0;
  LangElement* element = routine.Element();
  if (!element) return false;
  auto doc = PHPDocBlockHelper::GetDocComment(*element);
  if (const std::u16string* text = GlobalTypeText(doc.get(), name)) {
    // Names in the text resolve as they would inside the routine: through its own imports and
    // namespace, with the routine itself as the type context.
    type = TypeRefMaskParser::GetTypeMask(ctx, *text, &routine.NamingCtx(),
                                          FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&routine));
    return true;
  }
  auto* method = FastCast<MethodDecl>(element);
  if (!method || !graph || !routine.TypeCtx()) return false;
  // Only the low two modifier bits are compared. A method with the value 1 there, or one named
  // __construct, does not take a type from its bases.
  const uint16_t visibility = static_cast<uint16_t>(method->Modifiers()) & 3;
  if (visibility == 1 || method->Name().Name.Equals(Syntax::Name::SpecialMethodNames::Construct())) return false;
  TypeRef::Helpers::ClassRefNode* start = graph->GetNode(routine.TypeCtx()->QualifiedName());
  // The enumerator gives its pooled queue back however the walk ends.
  TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator bases(start, graph->NextGeneration());
  while (bases.MoveNext()) {
    TypeRef::Helpers::ClassRefNode* base = bases.Current();
    // A base without a declared type, or whose method has no syntax element, has no doc block to
    // read. The walk goes on past it, so a block further up can still answer.
    if (!base->TableType()) continue;
    auto inherited = base->TableType()->GetMethod(method->Name().Name, nullptr);
    auto* declared = FastCast<const PHP::Nodes::INodeWithElement>(inherited.get());
    const LangElement* baseElement = declared ? declared->Element() : nullptr;
    if (!baseElement) continue;
    auto baseDoc = PHPDocBlockHelper::GetDocComment(*baseElement);
    if (const std::u16string* text = GlobalTypeText(baseDoc.get(), name)) {
      // The inherited text was written where the base is declared, so its names need the base's
      // imports and namespace, not those of the routine. Only the resulting mask belongs to the
      // caller's context.
      const auto naming = NameUtils::GetNamingContext(baseElement);
      type = TypeRefMaskParser::GetTypeMask(ctx, *text, naming.get(), base, base);
      return true;
    }
  }
  return false;
}

bool RoutineHelpers::HasThisVariable(const IRoutine& routine) {
  const LangElement* element = routine.Element();
  // A method is settled by its modifiers alone. Functions and global code match none of the casts
  // and answer false.
  if (auto* method = FastCast<const MethodDecl>(element)) return !IsStatic(method->Modifiers());
  return FastCast<const PropertyHookDecl>(element) || FastCast<const LambdaFunctionExpr>(element);
}

bool RoutineHelpers::TargetsLegacyConstructors(const PHP::Nodes::Tables::ITables* tables) {
  auto* project = FastCast<const Analysis::Tables::IHasPhpEnvironment>(tables);
  if (!project) return false;
  const auto id = Analysis::Tables::PhpEnvironmentProjectExtensions::EnvironmentIdOrDefault(project);
  // A target of 7.4 answers true and 8.0 false. The test against 0 keeps a version with no major
  // number from passing as an old PHP.
  return id.Version.Major > 0 && id.Version.Major < 8;
}

bool RoutineHelpers::IsConstructor(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables) {
  auto* method = FastCast<const MethodDecl>(routine.Element());
  if (!method) return false;
  const Syntax::Name& name = method->Name().Name;
  if (name.Equals(Syntax::Name::SpecialMethodNames::Construct())) return true;
  auto* type = FastCast<const NamedTypeDecl>(routine.TypeCtx());
  // A legacy constructor needs a named class outside any namespace and an instance method. The
  // cheap syntax tests run before the tables are asked for a version.
  if (!type || !type->QualifiedName().IsSimpleName() || IsStatic(method->Modifiers())) return false;
  if (!name.Equals(type->Name().Name) || !TargetsLegacyConstructors(tables)) return false;
  // An explicit __construct takes the role from a method named like the class. With a target of
  // 7.4, method Foo of class Foo is a constructor, but not if Foo declares __construct too.
  for (const TypeMemberDecl* member : type->Members()) {
    auto* other = FastCast<const MethodDecl>(member);
    if (other && other->Name().Name.Equals(Syntax::Name::SpecialMethodNames::Construct())) return false;
  }
  return true;
}

bool RoutineHelpers::IsDestructor(const IRoutine& routine) {
  auto* method = FastCast<const MethodDecl>(routine.Element());
  return method && method->Name().Name.Equals(Syntax::Name::SpecialMethodNames::Destruct());
}

bool RoutineHelpers::IsMethod(const IRoutine& routine, MethodDecl*& method) {
  // The out parameter is always written: it is null when the answer is false.
  method = FastCast<MethodDecl>(routine.Element());
  return method != nullptr;
}

std::optional<ExpectedRoutineDocType> RoutineHelpers::GetRoutineDocType(const IRoutine& routine,
                                                                       const PHP::Nodes::Tables::ITables* tables,
                                                                       int32_t requirementKind) {
  return ExpectedRoutineDocType::Resolve(routine, requirementKind, tables);
}

std::shared_ptr<IDocBlock> RoutineHelpers::GetContainingRoutinePHPDoc(const LangElement* element) {
  for (const LangElement* e = element; e; e = e->ContainingElement()) {
    // The block is looked for before the stop test, so one on the statement or member itself still
    // counts. Without the stop, an element could pick up the doc block of an unrelated outer
    // declaration.
    if (auto doc = PHPDocBlockHelper::GetDocComment(*e)) return doc;
    if (FastCast<const Statement>(e) || FastCast<const TypeMemberDecl>(e)) break;
  }
  return nullptr;
}

bool RoutineHelpers::NeverReturns(const IRoutine& routine) {
  // A hint ends the question either way: with a hint of int, a @return never in the doc block is
  // not looked at.
  if (const Syntax::Ast::TypeRef* hint = routine.ReturnType()) return SemanticUtils::NeverReturns(hint);
  const LangElement* element = routine.Element();
  if (!element) return false;
  if (SemanticUtils::NeverReturns(AstExtensions::GetAttributes(*element))) return true;
  auto doc = PHPDocBlockHelper::GetDocComment(*element);
  return doc && SemanticUtils::NeverReturns(doc.get());
}

}  // namespace Quillon::PHP::ControlFlow
