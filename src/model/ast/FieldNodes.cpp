/*
 * Answers for the properties of a type in their four forms: plain field declarations, promoted
 * constructor parameters, properties with hooks, and properties that exist only as a doc tag. The
 * first three share FieldNode, which works through the virtual DocOwner, TypeHint, Initializer and
 * Getter and combines hint, relation attributes and doc text into one type mask. Where these give
 * nothing, it falls back to the analysed getter and then to the project's dynamic properties.
 * PhpDocFieldNode stands apart, as it has a tag and no syntax element. Every form needs a type
 * node as parent and throws std::bad_cast when the declaring type is asked for without one.
 */
#include "model/ast/FieldNodes.h"

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/NodeSupport.h"
#include "model/ast/TypeNode.h"
#include "model/project/NodeSpanFactory.h"
#include "phpdoc/DocBlock.h"
#include "syntax/CodeGenerator.h"
#include "syntax/SemanticComparison.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using ControlFlow::TypeRef::Helpers::TypeRefMaskParser;

namespace {

// Shared by FieldNode and PhpDocFieldNode, which have no common base that knows the declaring
// type.
const TypeNode& TypeOf(const BaseNode* node) {
  auto* type = FastCast<const TypeNode>(node->Parent());
  if (!type) throw std::bad_cast();
  return *type;
}

// A missing owner counts as no doc block, so callers need not test for a field outside a list.
SA::IDocBlock* DocOf(const SA::LangElement* owner) {
  return owner ? SA::PHPDocBlockHelper::FindDocComment(*owner) : nullptr;
}

// Null, empty, and text of spaces, tabs and line ends all count as blank. Other Unicode spaces
// count as text.
bool Blank(const std::optional<std::u16string>& text) {
  if (!text) return true;
  for (char16_t c : *text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

// Doctrine's relation attributes: the target entities of OneToMany and ManyToOne.
bool TryResolveOrm(const SA::LangElement* declaration, std::u16string& oneToMany, std::u16string& manyToOne) {
  // The outputs are cleared before any return, so an old target never survives a failed call.
  oneToMany.clear();
  manyToOne.clear();
  if (!declaration) return false;
  bool any = false;
  // The groups are walked where they are: most fields have no attribute at all.
  for (SA::AttributeGroup* group : SA::AstExtensions::GetAttributes(*declaration)) {
    if (!group) continue;
    for (const SA::AttributeElement* attribute : group->Attributes()) {
      // An attribute whose class name cannot be told is skipped, not treated as an error.
      auto name = attribute->ClassRef() ? attribute->ClassRef()->QualifiedName() : std::nullopt;
      if (!name) continue;
      const auto& ns = name->Namespaces();
      // Compares the last three namespace parts, so a name with further parts in front of
      // Doctrine\ORM\Mapping matches as well. The size test comes first because the indexes would
      // otherwise wrap below zero.
      if (ns.size() < 3 || !ns[ns.size() - 3].Equals(u"Doctrine") || !ns[ns.size() - 2].Equals(u"ORM") ||
          !ns[ns.size() - 1].Equals(u"Mapping"))
        continue;
      const bool many = name->Name().Equals(u"ManyToOne");
      if (!many && !name->Name().Equals(u"OneToMany")) continue;
      for (const SA::ActualParam& argument : attribute->CallSignature().Parameters) {
        // The target is read from the named argument alone: OneToMany(targetEntity: Item::class)
        // is understood, a target given by position is not.
        if (!argument.Name() || argument.Name()->Name().Value() != u"targetEntity") continue;
        std::u16string target;
        SA::Expression* value = argument.GetExpression();
        // The literal test fills target itself, hence the empty branch. Otherwise a class constant
        // such as Item::class gives the name of its class.
        if (Syntax::SemanticEqualityExtensions::IsStringLiteral(value, target)) {
        } else if (auto* classConst = FastCast<SA::PseudoClassConstUse>(value)) {
          if (auto qn = classConst->TargetType() ? classConst->TargetType()->QualifiedName() : std::nullopt) target = qn->ToString();
        }
        // Values of another form leave target empty and are ignored. If a relation is given twice,
        // the later target replaces the earlier one.
        if (target.empty()) continue;
        (many ? manyToOne : oneToMany) = target;
        any = true;
      }
    }
  }
  return any;
}

// Gives the mask of one class in ctx and registers the class there if needed.
TypeRefMask ClassMask(TypeRef::TypeRefContext& ctx, const Syntax::QualifiedName& name) {
  // Reserved names are resolved against the empty global context, so they are not bound to the
  // class that declares the field.
  if (name.IsReservedClassName())
    return ctx.GetTypeMaskOfReservedClassName(name.Name(), &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance(),
                                              nullptr, {});
  const int32_t slot = ctx.AddToContext(ctx.CreateClassTypeRef(name, {}));
  // A mask has room for slots 0 to 61. A class that lands at 62 or above is reported as unknown.
  return slot >= 62 ? TypeRefMask::AnyType() : TypeRef::TypeRefContext::MaskOfIndex(slot);
}

}  // namespace

// ---- FieldNode ----

FieldNode::FieldNode(const TypeNode* parent) : BaseAstNode(parent) {}

const TypeNode& FieldNode::DeclaringType() const { return TypeOf(this); }

// The derived node decides through DocOwner which element carries the comment, so one lookup
// serves all of them.
SA::IDocBlock* FieldNode::PHPDocBlock() const { return DocOf(DocOwner()); }

std::optional<std::u16string> FieldNode::Summary() const { return Support::ResolveSummary(*this); }

// Joins two places where a field may be described. For a summary "Size." and a tag @var int In
// bytes, the result is "Size.", a blank line and "In bytes". With just one of them, that one is
// returned alone.
bool FieldNode::TryGetSummary(std::u16string& summary) const {
  summary.clear();
  SA::IDocBlock* doc = PHPDocBlock();
  if (!doc) return false;
  std::optional<std::u16string> text = DocComments::DocCommentExtensions::GetSummary(doc);
  DocComments::TypeVarDescTag* tag = SA::DocBlockExtensions::GetElementOfType<DocComments::VarTag>(*doc);
  // The static form of the tag is read only when there is no ordinary one.
  if (!tag) tag = SA::DocBlockExtensions::GetElementOfType<DocComments::StaticVarTag>(*doc);
  if (tag && tag->Description() && !Blank(*tag->Description())) {
    text = Blank(text) ? *tag->Description() : *text + u"\n\n" + *tag->Description();
  }
  // Blank text counts as no summary, and the output then stays empty as cleared above.
  if (Blank(text)) return false;
  summary = *text;
  return true;
}

// Static is the one modifier that gives a keyword; for other fields the answer is null.
std::optional<std::u16string> FieldNode::VariableKeyword() const {
  if (HasFlag(MemberAttributes(), Syntax::PhpMemberAttributes::Static)) return std::u16string(u"static");
  return std::nullopt;
}

// Null means that no default is written. A default of null is an expression and gives its text.
std::optional<std::u16string> FieldNode::InitialValue() const {
  SA::Expression* value = Initializer();
  if (!value) return std::nullopt;
  return Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(value);
}

// A name is required here: an empty one throws instead of yielding a member that no lookup could
// match.
Syntax::Name FieldNode::MemberName() const {
  if (Name().empty()) throw Platform::ArgumentNullException("name");
  return Syntax::Name(Name());
}

Syntax::QualifiedName FieldNode::MemberOf() const { return DeclaringType().QualifiedName(); }

// Decides how far a doc type may replace the declared hint. An unknown or void hint gives way to a
// doc type that says something, a doc type that refines the hint wins, and where no refinement can
// be shown the two are united. Both masks must belong to ctx.
TypeRefMask FieldNode::MergeTypes(TypeRef::TypeRefContext& ctx, TypeRefMask hint, TypeRefMask doc) const {
  if (hint.IsVoid()) return doc;
  if (hint.IsAnyType()) return doc.IsAnyType() || doc.IsVoid() ? TypeRefMask::AnyType() : doc;
  if (!doc.IsVoid() && !doc.IsAnyType()) {
    TypeRefMask hintArrays;
    if (ctx.IsArray(doc) && ctx.IsArray(hint, hintArrays)) {
      // A hint of plain array says nothing about its elements, so with @var string[] the more
      // exact doc type is returned. If the hint's elements are known, the general test below
      // decides.
      const TypeRefMask element = ctx.GetElementType(hintArrays, 0, nullptr);
      if (element.IsAnyType() || element.IsVoid()) return doc;
    }
    if (Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCode()->SourceUnit())) {
      if (auto tables = project->Tables()) {
        auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
        // With hint Animal and doc type Cat, where Cat extends Animal, every Cat fits the hint and
        // Cat is returned.
        if (ControlFlow::TypeRef::Helpers::TypeHelpers::IsAssignableFrom(hint, doc, ctx, *graph, false)) return doc;
      }
    }
  }
  // Reached when the doc type does not fit the hint, for example int against string, and also when
  // no project or tables are there to check it. Keeping both loses nothing that was declared.
  return hint | doc;
}

// For callers that do not care whether the type was declared or inferred.
TypeRefMask FieldNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags) const {
  bool declared = false;
  return ExpectedType(ctx, access, flags, declared);
}

// Walks the sources in order of weight. The declared sources build on each other, while the getter
// and the dynamic properties are asked only if those gave nothing. On return, declared tells the
// two groups apart.
TypeRefMask FieldNode::ExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags,
                                    bool& declared) const {
  declared = false;
  TypeRefMask result = TypeRefMask::AnyType();
  bool found = false;
  const TypeNode& type = DeclaringType();
  if (SA::TypeRef* hint = TypeHint()) {
    result = ctx.GetTypeMask(hint, &type, nullptr);
    found = true;
  }
  SA::LangElement* owner = DocOwner();
  std::u16string oneToMany, manyToOne;
  if (TryResolveOrm(owner, oneToMany, manyToOne)) {
    // A to-many relation to Item is typed as Collection|Item[], so both collection methods and
    // iteration over items resolve. It replaces the hint, which could at best name the collection.
    if (!oneToMany.empty()) {
      static const Syntax::QualifiedName collection{Syntax::Name(u"Collection"),
                                                    {Syntax::Name(u"Doctrine"), Syntax::Name(u"Common"), Syntax::Name(u"Collections")},
                                                    true};
      result = ClassMask(ctx, collection) |
               ctx.GetArrayTypeMask(ClassMask(ctx, Syntax::QualifiedName::Parse(oneToMany, true)));
      found = true;
    }
    // Comes second, so if both relations are present this one stands.
    if (!manyToOne.empty()) {
      result = ClassMask(ctx, Syntax::QualifiedName::Parse(manyToOne, true));
      found = true;
    }
  }
  // The @var text is read where the tag keeps it, not copied: the same
  // address at every ask is what the parsed texts are found by first.
  if (SA::IDocBlock* doc = DocOf(owner)) {
    const auto* tag = SA::DocBlockExtensions::GetElementOfType<DocComments::VarTag>(*doc);
    if (tag && tag->TypeName() && !tag->TypeName()->empty()) {
      // The text is read with the names and imports of the declaring type. The mask is marked as a
      // hint before merging, so the mark goes into the merged result.
      const TypeRefMask mask = TypeRefMaskParser::GetTypeMask(ctx, *tag->TypeName(), type.Naming(), &type, access).WithIsHint(true);
      result = MergeTypes(ctx, result, mask);
      // Set anew rather than just raised: if the merge ends in any or void, as it can with @var
      // mixed, the search goes on to the getter even when a hint had been found.
      found = !result.IsAnyType() && !result.IsVoid();
    }
  }
  // A default of null is a value the field really holds, so null is added to the type. An unknown
  // type is left as it is, since it covers null already.
  if (!result.IsAnyType() && ctx.IsNullable(result) && Syntax::SemanticEqualityExtensions::IsNullConstant(Initializer()))
    result = result | ctx.GetNullTypeMask();
  if (found) {
    declared = true;
    return result;
  }
  // A get hook without a body, as in an interface, has nothing to analyse.
  if (auto getter = Getter(); getter && getter->Body()) {
    if (Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCode()->SourceUnit())) {
      // A getter whose analysis is running has no return type yet: unknown,
      // and no second analysis is asked for (getters that read each other
      // would otherwise read as void).
      ControlFlow::RoutineAnalysisStatus status;
      if (ControlFlow::RoutineAnalysisStatus::TryGet(*getter->Element(), status) && status.Running) {
        ControlFlow::Analysis::RoutineAnalysis::NoteRunningCallee(*getter->Element());
        result = TypeRefMask::AnyType();
      } else {
        AnalysisContext analysis;
        if (auto locals = Support::EnsureRoutineAnalysed(*project, *getter, analysis)) {
          // The getter's mask belongs to the context of its own analysis and has to be carried
          // over into ctx.
          result = ctx.AddToContext(locals->TypeCtx(), locals->ResultType(), 0);
          // Void from a getter that is listed among the routines being analysed may just mean that
          // it is unfinished, so unknown is reported. Void from any other getter is kept.
          if (result.IsVoid() && analysis.analysingRoutines && analysis.analysingRoutines->count(getter->Element()))
            result = TypeRefMask::AnyType();
        }
      }
    }
  }
  // A nonzero low byte in flags ends the search before the dynamic properties. Serialize passes 1,
  // so its record holds no type found there.
  if (flags & 0xFF) return result;
  if (Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCode()->SourceUnit())) {
    auto tables = project->Tables();
    if (auto* dynamicTables = FastCast<const ControlFlow::Analysis::Tables::IDynamicTables>(tables.get())) {
      // Dynamic properties are found by the class that declares the field and the name together. A
      // hit replaces what the getter gave.
      ControlFlow::Analysis::Tables::DynamicPropertyKey key{type.QualifiedName(), std::u16string(Name())};
      if (auto dynamic = dynamicTables->GetDynamicProperty(key)) return dynamic->GetExpectedType(ctx, access, 0);
    }
  }
  return result;
}

std::shared_ptr<Manual::Model::ConstantOrProperty> FieldNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  auto record = std::make_shared<Manual::Model::ConstantOrProperty>();
  TypeRef::TypeRefContext ctx;
  // The context is local to this call, and the type text is produced from it before it goes away.
  const TypeRefMask mask = GetExpectedType(ctx, nullptr, 1);
  record->Name = std::u16string(Name());
  record->Attributes = Ext::AsMemberAttributes(MemberAttributes()) | Manual::Model::MemberAttributes::IsProperty;
  record->Summary = Ext::AsLocalizedString(Summary(), u"en");
  // An unknown or void type is left out of the record.
  if (!mask.IsAnyType() && !mask.IsVoid()) record->Type = Support::StubText(ctx, mask);
  if (SA::IDocBlock* doc = PHPDocBlock())
    if (auto* see = SA::DocBlockExtensions::GetElementOfType<DocComments::SeeTag>(*doc); see && see->Description())
      record->SeeAlso = *see->Description();
  return record;
}

// ---- FieldDeclNode ----

FieldDeclNode::FieldDeclNode(SA::FieldDecl* declaration, const TypeNode* parent)
    : FieldNode(parent), declaration_(reinterpret_cast<uintptr_t>(declaration)) {
  // The low bits of the address hold the cached readonly answer, so the alignment of a declaration
  // must leave them free.
  static_assert(alignof(SA::FieldDecl) > kReadOnlyBits);
}

// Null when the declaration has no container; a container of another kind throws std::bad_cast.
SA::FieldDeclList* FieldDeclNode::FieldDeclList() const {
  SA::LangElement* container = Declaration()->ContainingElement();
  if (!container) return nullptr;
  auto* list = FastCast<SA::FieldDeclList>(container);
  if (!list) throw std::bad_cast();
  return list;
}

// In public int $a, $b; the comment, type and modifiers are written once for the list, so both
// fields read them there.
SA::LangElement* FieldDeclNode::DocOwner() const { return FieldDeclList(); }

SA::TypeRef* FieldDeclNode::TypeHint() const {
  SA::FieldDeclList* list = FieldDeclList();
  return list ? list->Type() : nullptr;
}

// The @readonly tag is looked up once and remembered in the low bits of declaration_: 0 is not
// asked yet, 1 is no tag, 2 is a tag. Code that adds a value must keep 0 for not asked.
Syntax::PhpMemberAttributes FieldDeclNode::MemberAttributes() const {
  SA::FieldDeclList* list = FieldDeclList();
  Syntax::PhpMemberAttributes attributes = list ? list->Modifiers() : Syntax::PhpMemberAttributes::None;
  uintptr_t readOnly = declaration_.load(std::memory_order_relaxed) & kReadOnlyBits;
  if (readOnly == 0) {
    SA::IDocBlock* doc = PHPDocBlock();
    readOnly = doc && SA::DocBlockExtensions::GetElementOfType<DocComments::ReadOnlyTag>(*doc) ? 2 : 1;
    // fetch_or leaves the address bits alone. Two threads may both do the lookup, but they set the
    // same bit, so the second write changes nothing. Relaxed order is enough because the bits
    // announce no other data.
    declaration_.fetch_or(readOnly, std::memory_order_relaxed);
  }
  if (readOnly == 2) attributes |= Syntax::PhpMemberAttributes::ReadOnly;
  return attributes;
}

// ---- ConstructorPropertyNode ----

ConstructorPropertyNode::ConstructorPropertyNode(SA::FormalParam* parameter, const TypeNode* parent)
    : FieldNode(parent), parameter_(parameter), memberAttributes_(parameter->ConstructorPropertyFlags()) {
  // In a readonly class each promoted property is readonly without saying so itself.
  if (parent->IsReadOnly()) memberAttributes_ |= Syntax::PhpMemberAttributes::ReadOnly;
  // Unlike FieldDeclNode, this reads the tag at construction, so later reads need no
  // synchronisation. The parameter and the parent must not be null.
  if (SA::IDocBlock* doc = DocOf(parameter); doc && SA::DocBlockExtensions::GetElementOfType<DocComments::ReadOnlyTag>(*doc))
    memberAttributes_ |= Syntax::PhpMemberAttributes::ReadOnly;
}

// Looks at the parameter's own comment first, for a var tag and then for a param tag with its
// name, and last at the param tag in the constructor's comment. The closest description wins.
std::optional<std::u16string> ConstructorPropertyNode::DocTypeHint() const {
  SA::IDocBlock* own = DocOf(parameter_);
  if (auto text = AstHelpers::GetTypeFromVarTag(own); text && !text->empty()) return text;
  const std::u16string_view name = parameter_->VarName().Value();
  DocComments::ParamTag* tag = AstHelpers::GetParamTag(own, name);
  if (!tag) {
    auto routineDoc = ControlFlow::RoutineHelpers::GetContainingRoutinePHPDoc(parameter_->ContainingElement());
    tag = ControlFlow::TypeRef::Helpers::PHPDoc::GetParamTag(routineDoc.get(), -1, name);
  }
  // A param tag without a type ends the search; null sends ExpectedType on to the native hint.
  if (!tag || !tag->TypeName()) return std::nullopt;
  return *tag->TypeName();
}

// Replaces the whole search of FieldNode: relations, getters and dynamic properties are not asked,
// and flags has no effect. The type counts as declared even when it is unknown.
TypeRefMask ConstructorPropertyNode::ExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access,
                                                  int32_t, bool& declared) const {
  declared = true;
  const TypeNode& type = DeclaringType();
  // The doc type takes the place of the native hint and is not merged with it: array $ids with
  // @param int[] $ids gives int[].
  if (auto text = DocTypeHint(); text && !text->empty())
    return TypeRefMaskParser::GetTypeMask(ctx, *text, type.Naming(), &type, access).WithIsHint(true);
  // A parameter without a native type is unknown, not void.
  if (!FastCast<const SA::FormalParamEx>(parameter_) || !parameter_->TypeHint()) return TypeRefMask::AnyType();
  return ctx.GetTypeMask(parameter_->TypeHint(), &type, nullptr);
}

// ---- PropertyNode ----

PropertyNode::PropertyNode(SA::PropertyDecl* declaration, const TypeNode* parent) : FieldNode(parent), declaration_(declaration) {}

Syntax::PhpMemberAttributes PropertyNode::MemberAttributes() const {
  Syntax::PhpMemberAttributes attributes = declaration_->Modifiers();
  // A property in an interface has no implementation of its own, so it is marked abstract though
  // the source does not say so.
  if (DeclaringType().IsInterface()) attributes |= Syntax::PhpMemberAttributes::Abstract;
  return attributes;
}

// Finds the hook whether or not it has a body; callers that want to analyse it must check that, as
// ExpectedType does. Each call makes a new routine object, so routines should be compared by their
// element, not by pointer.
bool PropertyNode::TryGetGetter(std::shared_ptr<ControlFlow::IRoutine>& routine) const {
  routine = nullptr;
  for (SA::PropertyHookDecl* hook : declaration_->Hooks()) {
    if (hook && hook->Name().Equals(u"get")) {
      routine = std::make_shared<ControlFlow::PropertyHookRoutine>(*hook);
      return true;
    }
  }
  return false;
}

// Null when the property has no get hook, since TryGetGetter clears the pointer first.
std::shared_ptr<ControlFlow::IRoutine> PropertyNode::Getter() const {
  std::shared_ptr<ControlFlow::IRoutine> routine;
  TryGetGetter(routine);
  return routine;
}

// ---- PhpDocFieldNode ----

PhpDocFieldNode::PhpDocFieldNode(const TypeNode* parent, const DocComments::PropertyTag* tag) : BaseNode(parent), tag_(tag) {}

const TypeNode& PhpDocFieldNode::DeclaringType() const { return TypeOf(this); }

// The view reads the tag's text, so it must not be kept longer than the tag.
std::u16string_view PhpDocFieldNode::Name() const { return DocComments::ViewOf(tag_->VariableText()); }

// The tag's description is the whole summary. Success means that it is not empty, and text of
// spaces alone does count here.
bool PhpDocFieldNode::TryGetSummary(std::u16string& summary) const {
  summary = std::u16string(tag_->DescriptionView());
  return !summary.empty();
}

// There is no syntax element to point at, so navigation leads to the tag inside the class comment.
std::shared_ptr<const INodeSpan> PhpDocFieldNode::NodeSpan() const {
  return NodeSpanFactory::CreateSpanRef(DeclaringType().GlobalCode(), tag_->Span());
}

// Only property-read makes the property readonly. Other tag names, property-write among them, give
// no attribute.
Syntax::PhpMemberAttributes PhpDocFieldNode::MemberAttributes() const {
  return tag_->NameView() == u"property-read" ? Syntax::PhpMemberAttributes::ReadOnly : Syntax::PhpMemberAttributes::None;
}

Syntax::Name PhpDocFieldNode::MemberName() const {
  if (Name().empty()) throw Platform::ArgumentNullException("name");
  return Syntax::Name(Name());
}

Syntax::QualifiedName PhpDocFieldNode::MemberOf() const { return DeclaringType().QualifiedName(); }

// Gives the tag's type with class names resolved as at the declaring type, or null if the tag
// names no type.
std::optional<std::u16string> PhpDocFieldNode::KnownType() const {
  if (!tag_->TypeName()) return std::nullopt;
  return BaseAstNode::TranslatePHPDocTypeNames(&DeclaringType(), *tag_->TypeName());
}

// The tag is the one source of the type, so there is no hint to merge with and flags is ignored.
TypeRefMask PhpDocFieldNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t) const {
  const TypeNode& type = DeclaringType();
  return TypeRefMaskParser::GetTypeMask(ctx, DocComments::ViewOf(tag_->TypeName()), type.Naming(), &type, access);
}

std::shared_ptr<Manual::Model::ConstantOrProperty> PhpDocFieldNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  auto record = std::make_shared<Manual::Model::ConstantOrProperty>();
  record->Name = std::u16string(Name());
  // The extra flag lets readers of the record tell such a property from one that is declared in
  // code.
  record->Attributes = Ext::AsMemberAttributes(MemberAttributes()) | Manual::Model::MemberAttributes::IsProperty |
                       Manual::Model::MemberAttributes::IsFromDocBlock;
  std::u16string summary;
  record->Summary = Ext::AsLocalizedString(TryGetSummary(summary) ? std::optional<std::u16string>(summary) : std::nullopt, u"en");
  // Written from the tag's text and not from a mask, so the type keeps the form its author gave
  // it, apart from qualified names.
  record->Type = KnownType();
  return record;
}

}  // namespace Quillon::PHP::Nodes::Ast
