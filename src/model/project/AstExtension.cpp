/*
 * Answers small questions about syntax-tree nodes without changing them. The attribute lookups
 * share one path: ForEachClassAttribute walks the attributes, Mapping supplies the Doctrine names
 * to compare with, and NameOfValue turns an argument into a class name. Methods with an output
 * parameter reset it first, so a failed call does not leave a caller's old value behind. Type
 * inference hands out a mask together with the context that gives it meaning, and WriteTo relies
 * on StringLength to size its output.
 */
#include "model/project/AstExtension.h"

#include <algorithm>
#include <climits>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefs.h"
#include "model/ast/AstHelpers.h"
#include "model/project/NodeHelpers.h"
#include "model/project/ProjectContainer.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes {

namespace {
namespace SA = Syntax::Ast;

// The names are parsed once, on first use, and the references stay valid afterwards. Any name
// other than Entity and OneToMany yields ManyToOne, so pass one of these three.
const Syntax::QualifiedName& Mapping(std::u16string_view name) {
  static const Syntax::QualifiedName entity = Syntax::QualifiedName::Parse(u"Doctrine\\ORM\\Mapping\\Entity", true);
  static const Syntax::QualifiedName oneToMany = Syntax::QualifiedName::Parse(u"Doctrine\\ORM\\Mapping\\OneToMany", true);
  static const Syntax::QualifiedName manyToOne = Syntax::QualifiedName::Parse(u"Doctrine\\ORM\\Mapping\\ManyToOne", true);
  return name == u"Entity" ? entity : name == u"OneToMany" ? oneToMany : manyToOne;
}

// The attributes whose class is written as a class name, in order.
template <class Visit>
void ForEachClassAttribute(const SA::LangElement& declaration, Visit visit) {
  // A visitor returns true to go on and false to stop; stopping leaves both loops, not just the
  // current group. Attributes whose class reference is not a named type are skipped.
  for (SA::AttributeGroup* group : SA::AstExtensions::GetAttributes(declaration))
    for (SA::AttributeElement* element : group->Attributes()) {
      auto* named = FastCast<const SA::INamedTypeRef>(element->ClassRef());
      if (named != nullptr && !visit(*element, named->ClassName())) return;
    }
}

// Accepts Foo::class and the string 'Foo'. On any other value it returns false and leaves name as
// it was, so callers clear it themselves.
bool NameOfValue(const SA::Expression* value, Syntax::QualifiedName& name) {
  if (auto* classConst = FastCast<const SA::PseudoClassConstUse>(value)) {
    auto* named = FastCast<const SA::INamedTypeRef>(classConst->TargetType());
    if (named == nullptr) return false;
    name = named->ClassName();
    return true;
  }
  if (auto* text = FastCast<const SA::StringLiteral>(value)) {
    name = Syntax::QualifiedName::Parse(text->ToString(), true);
    return true;
  }
  return false;
}
}  // namespace

Text::Span AstExtension::ModifiersSpan(const SA::MethodDecl& method) {
  const int32_t start = method.Span().Start;
  // For "public function foo" starting at 10, the name starts at 26 and the length is 26 - 10 - 1
  // = 15, which ends right after "function". With "&foo" the name starts at 27, and the second
  // decrement takes off the ampersand to give 15 again.
  int32_t length = method.Name().Span.Start - start - 1;
  if (method.Signature().AliasReturn) --length;
  return Text::Span::Unchecked(start, std::max(length, 0));
}

Text::Span AstExtension::Combine(std::span<const Text::Span> spans) {
  int32_t start = INT32_MAX, end = INT32_MIN;
  for (const Text::Span& span : spans) {
    // A negative length marks an invalid span; an empty span of length 0 still counts. Start 5
    // with length 3 and start 12 with length 2 combine to start 5 with length 9.
    if (span.Length < 0) continue;
    start = std::min(start, span.Start);
    end = std::max(end, span.End());
  }
  // start still has its initial value when no span was accepted, and then end - start would be
  // meaningless.
  if (start == INT32_MAX) return Text::Span::Invalid();
  return Text::Span::Unchecked(start, end - start);
}

bool AstExtension::IsPhp5Constructor(const SA::MethodDecl& method) {
  return Platform::OrdinalIgnoreCase::Equals(method.Name().Name.Value(), u"__construct");
}

bool AstExtension::IsClass(std::u16string_view name) { return Platform::OrdinalIgnoreCase::Equals(name, u"class"); }

bool AstExtension::Contains(std::span<SA::INamedTypeRef* const> classes, const Syntax::QualifiedName& name) {
  // Null elements are allowed in the list and match nothing.
  return std::any_of(classes.begin(), classes.end(), [&](const SA::INamedTypeRef* c) { return c && c->ClassName() == name; });
}

bool AstExtension::TryResolveAttributeParam(const SA::AttributeElement& attribute, std::u16string_view argument,
                                            Syntax::QualifiedName& name) {
  name = Syntax::QualifiedName();
  for (const SA::ActualParam& parameter : attribute.CallSignature().Parameters) {
    auto argumentName = parameter.Name();
    // Positional arguments have no name and are passed over; the comparison is case-sensitive. The
    // first argument that matches decides the result, even when its value is not a class name.
    if (!argumentName || argumentName->Name().Value() != argument) continue;
    if (!NameOfValue(parameter.GetExpression(), name)) name = Syntax::QualifiedName();
    return true;
  }
  return false;
}

bool AstExtension::TryGetORMRepositoryClass(const SA::LangElement& type, Syntax::QualifiedName& repository) {
  repository = Syntax::QualifiedName();
  if (FastCast<const SA::TypeDecl>(&type) == nullptr) return false;
  const SA::AttributeElement* entity = nullptr;
  ForEachClassAttribute(type, [&](const SA::AttributeElement& element, const Syntax::QualifiedName& name) {
    if (name == Mapping(u"Entity")) entity = &element;
    // Stops at the first Entity attribute. The pointer kept in entity refers to the tree's own
    // node, so it is still usable after the walk.
    return entity == nullptr;
  });
  if (entity == nullptr) return false;
  const auto& parameters = entity->CallSignature().Parameters;
  const SA::Expression* value = nullptr;
  // A positional first argument takes precedence over a named repositoryClass. If that argument is
  // not a class name the method returns false, and the named one is not tried.
  if (!parameters.empty() && !parameters[0].Name()) value = parameters[0].GetExpression();
  for (const SA::ActualParam& parameter : parameters)
    if (value == nullptr && parameter.Name() && parameter.Name()->Name().Value() == u"repositoryClass") value = parameter.GetExpression();
  return value != nullptr && NameOfValue(value, repository);
}

bool AstExtension::TryResolve_ORM(const SA::LangElement& member, Syntax::QualifiedName& collectionTarget,
                                  Syntax::QualifiedName& singleTarget) {
  collectionTarget = singleTarget = Syntax::QualifiedName();
  bool found = false;
  ForEachClassAttribute(member, [&](const SA::AttributeElement& element, const Syntax::QualifiedName& name) {
    Syntax::QualifiedName target;
    // found also becomes true when targetEntity is present but its value names no class, so a
    // caller has to be ready for an empty target.
    if (name == Mapping(u"ManyToOne") && TryResolveAttributeParam(element, u"targetEntity", target)) {
      singleTarget = target;
      found = true;
    } else if (name == Mapping(u"OneToMany") && TryResolveAttributeParam(element, u"targetEntity", target)) {
      collectionTarget = target;
      found = true;
    }
    // Goes on through all attributes, so one member can fill both outputs; of several attributes
    // of the same kind, the last one with a targetEntity wins.
    return true;
  });
  return found;
}

int32_t AstExtension::GetLiteralPrimitiveType(const SA::Expression* expression) {
  using Primitive = SA::PrimitiveTypeRef::PrimitiveType;
  // A string with embedded expressions counts as a string too, although its text is not constant.
  if (FastCast<const SA::StringLiteral>(expression) || FastCast<const SA::BinaryStringLiteral>(expression) ||
      FastCast<const SA::EncapsedExpression::StringEncapsedExpression>(expression))
    return static_cast<int32_t>(Primitive::String);
  if (FastCast<const SA::LongIntLiteral>(expression)) return static_cast<int32_t>(Primitive::Int);
  if (FastCast<const SA::DoubleLiteral>(expression)) return static_cast<int32_t>(Primitive::Float);
  if (FastCast<const SA::BoolLiteral>(expression)) return static_cast<int32_t>(Primitive::Bool);
  if (FastCast<const SA::NullLiteral>(expression)) return static_cast<int32_t>(Primitive::Object);
  // The parser keeps null, true and false as constant uses of those names.
  if (auto* constant = FastCast<const SA::GlobalConstUse>(expression)) {
    // Compared without regard to case, as PHP treats these names: TRUE gives Bool and NULL gives
    // Object, while a constant such as FOO falls through to -1.
    if (const Syntax::Name* written = constant->WrittenSimpleName()) {
      std::u16string_view text = written->Value();
      if (Platform::OrdinalIgnoreCase::Equals(text, u"null")) return static_cast<int32_t>(Primitive::Object);
      if (Platform::OrdinalIgnoreCase::Equals(text, u"true") || Platform::OrdinalIgnoreCase::Equals(text, u"false"))
        return static_cast<int32_t>(Primitive::Bool);
    }
  }
  return -1;
}

bool AstExtension::TryGetOverride(const SA::LangElement& declaration, SA::AttributeElement*& attribute) {
  static const Syntax::QualifiedName override = Syntax::QualifiedName::Parse(u"Override", true);
  attribute = nullptr;
  ForEachClassAttribute(declaration, [&](const SA::AttributeElement& element, const Syntax::QualifiedName& name) {
    // The walk hands out const elements while the caller receives a mutable pointer, hence the
    // cast.
    if (name == override) attribute = const_cast<SA::AttributeElement*>(&element);
    return attribute == nullptr;
  });
  return attribute != nullptr;
}

bool AstExtension::TryInferType(const SA::LangElement* expression, InferedTypeProvider& provider, bool analyse) {
  provider = InferedTypeProvider();
  auto* typed = FastCast<const SA::Expression>(expression);
  if (typed == nullptr) return false;
  std::shared_ptr<ControlFlow::IRoutine> routine = Helpers::NodeHelpers::GetContainingRoutine(expression);
  // Each link from the expression to its routine and project is needed; when one is absent the
  // method returns false with the provider still in its default state.
  if (!routine) return false;
  auto* project = FastCast<Project::Containers::ProjectContainer>(Ast::AstHelpers::GetProject(routine->SourceUnit()));
  if (project == nullptr) return false;
  std::shared_ptr<const ControlFlow::Analysis::LocalsTable> result;
  if (analyse) {
    AnalysisContext context;
    result = project->Analysis().EnsureRoutineAnalysed(*routine, context, 0);
  } else if (routine->Element()) {
    // Without analyse no analysis is started here: a routine that has no stored result gives
    // false.
    result = ControlFlow::RoutineAnalysisStatus::GetResult(*routine->Element());
  }
  if (!result) return false;
  provider.Context = result->SharedTypeCtx();
  // Read after the analysis step, because that step may be what records the mask on the
  // expression. The mask has to be looked up in the Context taken from the same result.
  provider.Mask = TypeRef::TypeRefMask(typed->TypeMask());
  return true;
}

bool AstExtension::InferedTypeProvider::TryGetSingleTypeName(Syntax::QualifiedName& name) const {
  name = Syntax::QualifiedName();
  if (!Context) return false;
  auto types = Context->GetTypes(Mask);
  auto walk = types.GetEnumerator();
  if (!walk.MoveNext()) return false;
  auto single = walk.Current();
  // A second type makes the answer ambiguous: a mask for Foo|Bar gives false, just as an empty
  // mask does.
  if (walk.MoveNext()) return false;
  name = single->QualifiedName();
  return !name.Name().Value().empty();
}

// Must count exactly what WriteTo writes. For \App\Model\User with all parts this is 1 + (3 + 1) +
// (5 + 1) + 4 = 15; with NamespaceParts alone it is 10, because each namespace part includes its
// trailing backslash.
int32_t AstExtension::StringLength(const Syntax::QualifiedName& name, int32_t parts) {
  int32_t length = 0;
  if ((parts & LeadingSlash) && name.IsFullyQualifiedName()) ++length;
  if (parts & NamespaceParts)
    for (const Syntax::Name& part : name.Namespaces()) length += static_cast<int32_t>(part.Value().size()) + 1;
  if (parts & NamePart) length += static_cast<int32_t>(name.Name().Value().size());
  return length;
}

std::span<char16_t> AstExtension::WriteTo(const Syntax::QualifiedName& name, std::span<char16_t> buffer, int32_t parts) {
  const size_t needed = static_cast<size_t>(StringLength(name, parts));
  // Checked before the first copy, so a buffer that is too small is left untouched and put needs
  // no bounds test of its own.
  if (buffer.size() < needed) throw Platform::ArgumentOutOfRangeException("buffer");
  size_t at = 0;
  auto put = [&](std::u16string_view text) {
    std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    at += text.size();
  };
  if ((parts & LeadingSlash) && name.IsFullyQualifiedName()) put(u"\\");
  if (parts & NamespaceParts)
    for (const Syntax::Name& part : name.Namespaces()) {
      put(part.Value());
      put(u"\\");
    }
  if (parts & NamePart) put(name.Name().Value());
  // The result is a view of the caller's buffer, cut to the characters written; no terminating
  // zero is added.
  return buffer.first(at);
}

}  // namespace Quillon::PHP::Nodes
