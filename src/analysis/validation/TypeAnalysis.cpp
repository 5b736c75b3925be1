/*
 * Checks a class-like declaration against the class graph and the symbol tables and appends what
 * it finds to the caller's error list. Analyse hands the bases, the declared members and the trait
 * uses to one OverloadHelper, then has it finalize the declaration. A name that resolves to the
 * wrong kind of type is always reported. One that does not resolve is reported only with
 * reportUnknown, except for a class that extends itself. Analyse sets type_ before any check,
 * since the reports and the trait messages read it.
 */
#include "analysis/validation/TypeAnalysis.h"

#include "analysis/errors/Err.h"
#include "analysis/types/ClassRefGraph.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/TypeNode.h"
#include "model/contracts/Projects.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

namespace {
namespace SA = Syntax::Ast;
using ControlFlow::Analysis::Errors::CommonError;
using ControlFlow::Analysis::Errors::Err;
using ControlFlow::Analysis::Errors::UnknownTypeError;
using Platform::MessageArgument;

// Tested against the declaration's modifiers after they are narrowed to sixteen bits; 0x400 is bit
// 10, so the narrowing keeps it.
constexpr uint16_t EnumBit = 0x400;

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const Syntax::QualifiedName& UnitEnumName() {
  static const Syntax::QualifiedName name{Syntax::Name(u"UnitEnum"), {}, true};
  return name;
}
const Syntax::QualifiedName& BackedEnumName() {
  static const Syntax::QualifiedName name{Syntax::Name(u"BackedEnum"), {}, true};
  return name;
}

// Called from the initialiser list, so a null list throws before an object exists and OnError can
// dereference errorSink_ without a test.
ErrorList* Required(ErrorList* errorSink) {
  if (!errorSink) throw Platform::ArgumentNullException("errorSink");
  return errorSink;
}

}  // namespace

// The tables and the graph are fetched before the delegated constructor runs, so a null list is
// noticed only after both lookups.
TypeAnalysis::TypeAnalysis(const PHP::Nodes::Project::IProject& project, bool reportUnknown, ErrorList* errorSink)
    : TypeAnalysis(project.Tables(), ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(project), reportUnknown, errorSink) {}

TypeAnalysis::TypeAnalysis(std::shared_ptr<const PHP::Nodes::Tables::ITables> tables, std::shared_ptr<OverloadHelper::Graph> graph,
                           bool reportUnknown, ErrorList* errorSink)
    : tables_(std::move(tables)), graph_(std::move(graph)), errorSink_(Required(errorSink)), reportUnknown_(reportUnknown) {
  // A caller may pass no graph and get the one belonging to the tables. With neither, graph_ stays
  // null and Analyse does nothing.
  if (!graph_ && tables_) graph_ = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables_);
}

// The list and the caller end up sharing one error object, which is why the pointer is copied into
// the list and then returned.
std::shared_ptr<CommonError> TypeAnalysis::OnError(std::shared_ptr<CommonError> error) {
  if (!error) throw Platform::ArgumentNullException("error");
  errorSink_->push_back(error);
  return error;
}

// The pointer in the error aliases: it points at the reference but shares ownership of type_. The
// syntax tree therefore lives as long as the error does, provided the reference belongs to the
// declaration in type_.
void TypeAnalysis::ReportUnknown(const SA::TypeRef& reference, const Syntax::QualifiedName& name) {
  OnError(std::make_shared<UnknownTypeError>(reference.Span(), std::shared_ptr<const SA::TypeRef>(type_, &reference), name));
}

void TypeAnalysis::Analyse(const std::shared_ptr<const PHP::Nodes::Ast::TypeNode>& type) {
  // Leaves before type_ changes, so a skipped call keeps the previous declaration there.
  if (!type || !type->Declaration() || !graph_) return;
  type_ = type;
  const SA::TypeDecl& declaration = *type->Declaration();
  const Syntax::QualifiedName self = type->QualifiedName();
  const uint16_t modifiers = static_cast<uint16_t>(declaration.Modifiers());
  OverloadHelper helper(graph_.get(), type.get(), errorSink_);

  for (SA::INamedTypeRef* reference : declaration.ImplementsList()) {
    if (!reference) continue;
    OverloadHelper::GraphNode* node = graph_->GetNode(reference->ClassName());
    // A node without a table type counts as unresolved, just like a missing node.
    if (node && node->TableType()) {
      if (node->TableType()->IsInterface())
        helper.AddBase(node, reference);
      else
        OnError(std::make_shared<CommonError>(reference->Span(), Err::NotInterface(),
                                              std::initializer_list<MessageArgument>{reference->ClassName().ToString()}));
    } else if (reportUnknown_) {
      ReportUnknown(*reference, reference->ClassName());
    }
  }

  if ((modifiers & EnumBit) != 0) {
    // What the enum interfaces declare, PHP implements for every enum.
    if (auto* unitEnum = graph_->GetNode(UnitEnumName()); unitEnum && unitEnum->TableType())
      helper.AddBaseMembers(unitEnum->TableType().get(), true);
    // A plain "enum Suit" gets the members of UnitEnum only; "enum Suit: string" has a backing
    // type and gets those of BackedEnum as well.
    if (SA::AstExtensions::GetEnumBackingType(declaration))
      if (auto* backedEnum = graph_->GetNode(BackedEnumName()); backedEnum && backedEnum->TableType())
        helper.AddBaseMembers(backedEnum->TableType().get(), true);
  }

  if (SA::INamedTypeRef* parent = declaration.BaseClass()) {
    // "class A extends A" is caught before the graph lookup, so the class never becomes its own
    // base in the helper. It is reported whatever reportUnknown_ says.
    if (parent->ClassName() == self) {
      helper.SetFlags(OverloadHelper::IncompleteHierarchy);
      ReportUnknown(*parent, parent->ClassName());
    } else {
      OverloadHelper::GraphNode* node = graph_->GetNode(parent->ClassName());
      // The conditional yields a temporary pointer whose life the const reference extends to the
      // end of this block.
      const auto& base = node ? node->TableType() : nullptr;
      if (base) {
        // Interfaces and traits are excluded here so that they reach their own messages below. A
        // parent of the wrong kind is reported but not added as a base.
        if (base->IsFinal() && !base->IsInterface() && !base->IsTrait()) {
          OnError(std::make_shared<CommonError>(parent->Span(), Err::ParentFinalClass(),
                                                std::initializer_list<MessageArgument>{parent->ClassName().ToString()}));
        } else if (base->IsTrait()) {
          OnError(std::make_shared<CommonError>(parent->Span(), Err::ParentTrait(),
                                                std::initializer_list<MessageArgument>{self.ToString(), parent->ClassName().ToString()}));
        } else if (base->IsInterface()) {
          OnError(std::make_shared<CommonError>(parent->Span(), Err::ParentInterface(),
                                                std::initializer_list<MessageArgument>{self.ToString(), parent->ClassName().ToString()}));
        } else {
          helper.AddBase(node, parent);
        }
      } else if (reportUnknown_) {
        // Set together with the report: with reportUnknown_ off, an unresolved parent leaves
        // neither a flag nor an error.
        helper.SetFlags(OverloadHelper::IncompleteHierarchy);
        ReportUnknown(*parent, parent->ClassName());
      }
    }
  }

  for (const auto& method : type->MethodsFromDecls()) helper.AddImplementationMethod(method);
  for (const auto& field : type->FieldsFromDecls()) helper.AddImplementationProperty(field);
  AnalyseTraitUses(helper, type->TraitUses());

  // Covers property types, including promoted ones: "__construct(private Foo $foo)" has Foo
  // checked here, while the hint of an ordinary parameter is passed over.
  if (reportUnknown_) {
    for (SA::TypeMemberDecl* member : declaration.Members()) {
      if (auto* list = FastCast<SA::FieldDeclList>(member)) {
        CheckTypeHint(list->Type());
      } else if (auto* property = FastCast<SA::PropertyDecl>(member)) {
        CheckTypeHint(property->Type());
      } else if (auto* method = FastCast<SA::MethodDecl>(member); method && method->Name().Name.IsConstructName()) {
        for (SA::FormalParam* parameter : method->Signature().FormalParams)
          if (parameter && parameter->IsConstructorProperty()) CheckTypeHint(parameter->TypeHint());
      }
    }
  }

  // Has to follow the last base, member and trait use, as nothing is added to the helper after it.
  helper.FinalizeDeclaration();
  helper.Dispose();
}

// Names are checked one by one first; then the whole list goes to the helper, including uses whose
// names were just reported.
void TypeAnalysis::AnalyseTraitUses(OverloadHelper& helper, std::span<SA::TraitsUse* const> uses) {
  if (uses.empty()) return;
  for (SA::TraitsUse* use : uses) {
    for (SA::TypeRef* reference : use->TraitsList()) {
      auto* named = FastCast<SA::INamedTypeRef>(reference);
      if (!named) continue;
      // Traits are looked up in the tables, not in the graph as parents and interfaces are.
      // Without tables each trait name counts as unknown.
      auto trait = tables_ ? tables_->GetClass(named->ClassName()) : nullptr;
      if (trait && trait->IsTrait()) {
        helper.CheckExtendsImplements(trait.get(), named);
      } else if (trait) {
        OnError(std::make_shared<CommonError>(
            named->Span(), Err::NotTrait(),
            std::initializer_list<MessageArgument>{type_->QualifiedName().ToString(), named->ClassName().ToString()}));
      } else if (reportUnknown_) {
        ReportUnknown(*named, named->ClassName());
      }
    }
  }
  helper.AddTraitUses(tables_, uses);
}

// Unwraps compound hints down to single class names: "?Foo" leads to Foo, and "Foo|Bar" to Foo and
// then Bar. Other kinds of hint are ignored.
void TypeAnalysis::CheckTypeHint(const SA::TypeRef* hint) {
  if (!hint) return;
  if (FastCast<const SA::ClassTypeRef>(hint) || FastCast<const SA::TranslatedTypeRef>(hint)) {
    CheckUnknownType(*hint);
  } else if (auto* nullable = FastCast<const SA::NullableTypeRef>(hint)) {
    CheckTypeHint(nullable->TargetType());
  } else if (auto* multiple = FastCast<const SA::MultipleTypeRef>(hint)) {
    for (SA::TypeRef* member : multiple->MultipleTypes()) CheckTypeHint(member);
  }
}

void TypeAnalysis::CheckUnknownType(const SA::TypeRef& hint) {
  auto* named = FastCast<const SA::INamedTypeRef>(&hint);
  if (!named) return;
  const Syntax::QualifiedName& name = named->ClassName();
  if (tables_ && tables_->GetClass(name)) return;
  // A reference written as a reserved type is skipped even when the name it was translated to is
  // not in the tables.
  if (auto* translated = FastCast<const SA::TranslatedTypeRef>(&hint);
      translated && FastCast<const SA::ReservedTypeRef>(translated->WrittenType()))
    return;
  // Only an unqualified name can be reserved; the same word behind a namespace is an ordinary
  // class name and gets reported.
  if (name.IsSimpleName() && name.Name().IsReservedClassName()) return;
  ReportUnknown(hint, name);
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
