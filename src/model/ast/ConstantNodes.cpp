/*
 * Builds the nodes for global constants, class constants and enum cases, and answers what is asked
 * of them from the syntax element under each node. A type is sought from the most explicit source
 * to the least: a doc tag, a declared hint, the shape of the value expression, and last what flow
 * analysis left on that expression. ConstantNode holds the shared path, and its virtual
 * ValueExpression, PHPDocBlock, DeclaredHint and TryAnalyseType let the two member kinds swap
 * single steps. A type mask has meaning only together with the context that produced it, so the
 * two travel together or the mask is carried over into the caller's context.
 */
#include "model/ast/ConstantNodes.h"

#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/NodeSupport.h"
#include "model/ast/TypeNode.h"
#include "model/project/NodeHelpers.h"
#include "phpdoc/DocBlock.h"
#include "platform/Utf.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
namespace Values = ControlFlow::Analysis::Helpers;

namespace {
// Takes null, so the result of PHPDocBlock() can be passed in unchecked.
DocComments::TypeVarDescTag* TypedTag(SA::IDocBlock* doc) {
  return doc ? SA::DocBlockExtensions::GetElementOfType<DocComments::TypeVarDescTag>(*doc) : nullptr;
}
// The parent of a member constant must be a type node. Any other parent throws std::bad_cast
// instead of giving a wrong owner.
const TypeNode& DeclaringTypeOf(const BaseNode* node) {
  auto* type = FastCast<const TypeNode>(node->Parent());
  if (!type) throw std::bad_cast();
  return *type;
}
}  // namespace

namespace {
// True for a name like \FOO, false for FOO and for \A\FOO. This is the one form whose leading
// backslash the node keeps as a bit beside the element address.
bool IsSimpleFullyQualified(const Syntax::QualifiedName& name) { return name.Namespaces().empty() && name.IsFullyQualifiedName(); }
}  // namespace

// Packs two flags into the low bits of the element address. A define call at address 0x1000 whose
// name is \FOO is stored as 0x1003: bit 1 for the fully qualified simple name, bit 2 for the
// define call. The name itself is then kept as plain FOO. Every read of the element has to go
// through ElementOf(), which masks the flags off again.
ConstantNode::ConstantNode(const BaseNode* parent, SA::LangElement* element, Syntax::QualifiedName name)
    : BaseAstNode(parent),
      element_(reinterpret_cast<uintptr_t>(element) | (IsSimpleFullyQualified(name) ? kFullyQualifiedBit : 0) |
               (FastCast<const SA::DirectFcnCall>(element) ? kDefineCallBit : 0)),
      name_(IsSimpleFullyQualified(name) ? name.WithFullyQualified(false) : name) {
  // Both flags together make 3, so elements must be aligned to at least 4 bytes. With less, a real
  // address bit could be taken for a flag and ElementOf() would return a wrong pointer.
  static_assert(alignof(SA::LangElement) > (kFullyQualifiedBit | kDefineCallBit));
}

// Class constants and enum cases override this, so only the two global forms are handled here.
SA::Expression* ConstantNode::ValueExpression() const {
  SA::LangElement* element = ElementOf();
  // The bit was set by a successful cast in the constructor, which is what allows the unchecked
  // static_cast. In define('FOO', 5) the value is the argument at index 1, or the one passed by
  // the name value.
  if (element_ & kDefineCallBit)
    return Syntax::SyntaxFacts::GetParamExpr(&static_cast<SA::DirectFcnCall*>(element)->CallSignature().Parameters, 1, u"value");
  // An element that is not a global constant declaration has no value here, and callers take null
  // as no value.
  auto* constant = FastCast<SA::GlobalConstantDecl>(element);
  return constant ? constant->Initializer() : nullptr;
}
// The constructor accepts nothing but a ClassConstantDecl, so the cast needs no check.
// EnumCaseNode relies on its own constructor in the same way.
SA::Expression* ClassConstantNode::ValueExpression() const {
  return static_cast<const SA::ClassConstantDecl*>(Element())->Initializer();
}
// Null for a case without a value, as in a pure enum, where PHP allows none.
SA::Expression* EnumCaseNode::ValueExpression() const { return static_cast<const SA::EnumCaseDecl*>(Element())->Initializer(); }

// Not virtual, so it tells the member kinds apart itself. Callers holding a ConstantNode get the
// right span for a class constant or an enum case too.
Text::Span ConstantNode::NameSpan() const {
  const SA::LangElement* element = ElementOf();
  if (auto* constant = FastCast<const SA::GlobalConstantDecl>(element)) return constant->NameSpan();
  if (auto* constant = FastCast<const SA::ClassConstantDecl>(element)) return constant->NameSpan();
  if (auto* enumCase = FastCast<const SA::EnumCaseDecl>(element)) return enumCase->NameSpan();
  Syntax::QualifiedNameRef name;
  SA::Expression* value = nullptr;
  // A define call has no name node of its own, so the span comes from matching the call again.
  // When the match fails the invalid span is returned.
  if (SA::AstHelpers::IsDefineCall(element, name, value)) return name.Span;
  return Text::Span::Invalid();
}

// Puts back the backslash the constructor took off: FOO with the bit set is returned as the fully
// qualified \FOO. Names with namespaces are kept as they were given and need no repair.
Syntax::QualifiedName ConstantNode::QualifiedName() const {
  if (element_ & kFullyQualifiedBit) return name_.Qualified().WithFullyQualified(true);
  return name_.Qualified();
}

NodeRun<ConstantNode> ConstantNode::CreateArray(std::span<const SA::ConstantDeclarationInfo> declarations,
                                                const GlobalCodeNode* parent, NodeBlockTail tail) {
  // Room for every declaration: the few that do not resolve leave theirs unused.
  auto block = NodeBlock<ConstantNode>::Create({declarations.size()}, tail);
  // Nodes are placed in declaration order, and a declaration that does not resolve is skipped
  // without leaving a gap between nodes.
  for (const SA::ConstantDeclarationInfo& info : declarations) {
    Syntax::QualifiedNameRef name;
    SA::Expression* value = nullptr;
    std::shared_ptr<SA::IDocBlock> doc;
    if (!info.TryResolveConstant(name, value, doc)) continue;
    block->Emplace<ConstantNode>(parent, info.Declaration, name.QualifiedName);
  }
  return NodeRun<ConstantNode>::Of(block);
}

namespace {
// The doc comment written as a statement of its own right before the given
// one, in a block or at file level; null when there is none.
SA::IDocBlock* DocStatementAbove(const SA::LangElement& statement) {
  // Only a block or the file's top level has a statement list to search. A statement held by
  // anything else gives null.
  const SA::LangElement* container = statement.ContainingElement();
  const Syntax::ArrayRef<SA::Statement*>* statements = nullptr;
  if (auto* block = FastCast<const SA::BlockStmt>(container)) statements = &block->Statements();
  else if (auto* global = FastCast<const SA::GlobalCode>(container)) statements = &global->Statements();
  if (!statements) return nullptr;
  const size_t count = statements->size();
  // The statement at index 0 has nothing before it, and the check also keeps i - 1 from wrapping
  // around. A neighbour that is not a doc comment statement gives null: the comment must stand
  // directly above.
  auto above = [&](size_t i) -> SA::IDocBlock* {
    if (i == 0) return nullptr;
    auto* doc = FastCast<const SA::PHPDocStmt>((*statements)[i - 1]);
    return doc ? doc->DocComment().get() : nullptr;
  };
  // A file's top level may hold hundreds of statements, and every read of a
  // constant defined there comes here: the statements lie in source order, so
  // the one that starts where this one does is found by halving. The list is
  // only trusted when that finds the statement itself; else it is scanned.
  const int32_t start = statement.Span().Start;
  // Finds the first statement that does not start before the wanted one. With starts 0, 20, 45 and
  // 45 wanted, middle 1 (20) moves low to 2, middle 2 (45) moves high to 2, and index 2 is left. A
  // null entry counts as not before, which can lead the search astray.
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const SA::Statement* at = (*statements)[middle];
    if (at && at->Span().Start < start) low = middle + 1;
    else high = middle;
  }
  // Compares identity, not position, because another statement could share the start or the order
  // could be broken. A miss falls through to the scan.
  if (low < count && (*statements)[low] == &statement) return above(low);
  // Starts at 1, since the first statement can have no comment above it.
  for (size_t i = 1; i < count; ++i)
    if ((*statements)[i] == &statement) return above(i);
  return nullptr;
}
}  // namespace

// Read from the element's bag at each call, as the other nodes do: the tree
// holds its doc blocks. The comment of a define call or of a `const`
// statement stands above that statement, where the parse leaves it a
// statement of its own; the analysis of the file's code attaches it to the
// next statement too, but only once it has run. Looked up in place, the
// constant reads the same whether or not its file was analysed first.
SA::IDocBlock* ConstantNode::PHPDocBlock() const {
  // Goes from the nearest place outwards: the element, the element around it, then the statement
  // above. The first block found wins, so a comment attached to the constant itself hides one
  // written over the whole statement.
  SA::LangElement* element = ElementOf();
  if (!element) return nullptr;
  if (SA::IDocBlock* doc = SA::PHPDocBlockHelper::FindDocComment(*element)) return doc;
  const SA::LangElement* parent = element->ContainingElement();
  if (!parent) return nullptr;
  if (SA::IDocBlock* doc = SA::PHPDocBlockHelper::FindDocComment(*parent)) return doc;
  // Limits the look above to define calls that are a statement of their own and to const
  // statements. A define call nested in a larger expression has another parent and gives null.
  if (FastCast<const SA::ExpressionStmt>(parent) || FastCast<const SA::GlobalConstDeclList>(parent)) return DocStatementAbove(*parent);
  return nullptr;
}

// Returns a pointer that is never null, so type resolution can use it without a check.
const TypeRef::ITypeContext* ConstantNode::TypeContext() const {
  if (auto* type = FastCast<const TypeNode>(Parent())) return type;
  return &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance();
}

// The text is generated from the expression, not computed. TryGetValue is the one that evaluates.
std::optional<std::u16string> ConstantNode::KnownValue() const {
  SA::Expression* value = ValueExpression();
  if (!value) return std::nullopt;
  return Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(value);
}

// A false result leaves the argument untouched, so the caller must look at the return value before
// reading it.
bool ConstantNode::TryGetValue(ConstantValue& value) const {
  Values::ValueRef known;
  SA::Expression* expression = ValueExpression();
  if (!expression || !Values::ExpressionValue::TryGetValue(expression, known)) return false;
  // The evaluation succeeded but gave no value object. That is stored as monostate and still
  // reported as success, which keeps it apart from a value that could not be computed.
  if (!known) {
    value = std::monostate();
    return true;
  }
  switch (known->GetKind()) {
    case Values::ConstantValue::Kind::Bool: value = known->BoolValue(); return true;
    // Both integer widths end in the same alternative, so readers need not tell them apart.
    case Values::ConstantValue::Kind::Int32:
    case Values::ConstantValue::Kind::Int64: value = known->IntValue(); return true;
    case Values::ConstantValue::Kind::Double: value = known->DoubleValue(); return true;
    // The model stores strings as UTF-8 while the evaluator works in UTF-16.
    case Values::ConstantValue::Kind::String: value = Platform::Utf16ToUtf8(known->StringValue()); return true;
    default: return false;
  }
}

// Asks the same kinds of source as GetTypeInternal but answers in text. Enum cases override it and
// give null.
std::optional<std::u16string> ConstantNode::KnownType() const {
  if (auto* tag = TypedTag(PHPDocBlock())) {
    // A tag without a type text ends the search with null; the hint and the value are not asked.
    if (!tag->TypeName() || tag->TypeName()->empty()) return std::nullopt;
    return TranslatePHPDocTypeNames(this, *tag->TypeName());
  }
  if (SA::TypeRef* hint = DeclaredHint()) return hint->ToString();
  SA::Expression* value = ValueExpression();
  if (!value) return std::nullopt;
  if (auto name = AstHelpers::GetExpressionTypeName(value)) return std::u16string(*name);
  std::shared_ptr<const TypeRef::TypeRefContext> context;
  TypeRefMask mask;
  // Reads what an earlier analysis left and starts none, so the answer can change from null to a
  // type once the file has been analysed.
  if (TryAnalyseType(context, mask)) return context->ToString(mask);
  return std::nullopt;
}

TypeRefMask ConstantNode::GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const {
  return GetTypeInternal(ctx, access);
}

// The result is expressed in ctx, whichever source it came from. Without a tag, hint or value the
// type is unknown, not void.
TypeRefMask ConstantNode::GetTypeInternal(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const {
  if (auto* tag = TypedTag(PHPDocBlock()); tag && tag->TypeName() && !tag->TypeName()->empty()) {
    return ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(
        ctx, *tag->TypeName(), DocComments::DocCommentExtensions::GetNamingContext(ElementOf()), TypeContext(), access);
  }
  if (SA::TypeRef* hint = DeclaredHint()) return ctx.GetTypeMask(hint, TypeContext(), access);
  SA::Expression* value = ValueExpression();
  if (!value) return TypeRefMask::AnyType();
  const TypeRefMask literal = AstHelpers::GetExpressionType(value, ctx, TypeContext());
  // Any or void here means that the shape of the expression did not tell the type, as opposed to a
  // real answer. The analysis result is tried next.
  if (!literal.IsAnyType() && !literal.IsVoid()) return literal;
  std::shared_ptr<const TypeRef::TypeRefContext> context;
  TypeRefMask mask;
  // The mask refers to types listed in the analysis context, so it cannot be returned as it is.
  // AddToContext carries those types into ctx and gives the mask that fits there.
  if (TryAnalyseType(context, mask)) return ctx.AddToContext(*context, mask, 3);
  return TypeRefMask::AnyType();
}

bool ConstantNode::TryAnalyseType(std::shared_ptr<const TypeRef::TypeRefContext>& context, TypeRefMask& mask) const {
  // Both outputs are cleared first, so each early return leaves a null context and an empty mask.
  context.reset();
  mask = 0;
  SA::Expression* value = ValueExpression();
  if (!value) return false;
  if (value->TypeMask() == 0) {
    // Its routine has not typed it yet (or runs now): a later read may find a type.
    ControlFlow::RoutineAnalysisStatus::NoteUnsettledRead();
    return false;
  }
  // A global constant's value is typed as part of the routine it stands in, and that routine's
  // result holds the context needed to read the mask.
  auto routine = Helpers::NodeHelpers::GetContainingRoutine(value);
  if (!routine || !routine->Element()) return false;
  // A run under way has published nothing final yet.
  ControlFlow::RoutineAnalysisStatus status;
  if (ControlFlow::RoutineAnalysisStatus::TryGet(*routine->Element(), status) && status.Running) return false;
  auto locals = ControlFlow::RoutineAnalysisStatus::GetResult(*routine->Element());
  if (!locals) return false;
  // The pointer shares ownership of the whole analysis result but points at the context inside it.
  // A plain pointer to the context could outlive the result.
  context = std::shared_ptr<const TypeRef::TypeRefContext>(locals, &locals->TypeCtx());
  mask = value->TypeMask();
  return true;
}

// Class constants and enum cases call this first and then add their line. GetType and PHPDocBlock
// are virtual, so the record already follows the rules of the derived node.
std::shared_ptr<Manual::Model::ConstantOrProperty> ConstantNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  auto record = std::make_shared<Manual::Model::ConstantOrProperty>();
  record->Name = std::u16string(Name());
  record->Value = KnownValue();
  record->Attributes = Manual::Model::MemberAttributes::IsConstant;
  std::u16string summary;
  record->Summary = Ext::AsLocalizedString(TryGetSummary(summary) ? std::optional<std::u16string>(summary) : std::nullopt, u"en");
  TypeRef::TypeRefContext ctx;
  const TypeRefMask mask = GetType(ctx, nullptr);
  // An unknown type is left out rather than written as mixed.
  if (!mask.IsVoid() && !mask.IsAnyType()) {
    // The mask and its text must use the same ctx, because the mask's types are listed there.
    record->Type = Support::StubText(ctx, mask);
  } else if (SA::Expression* value = mask.IsAnyType() ? ValueExpression() : nullptr;
             value && !ControlFlow::Analysis::RoutineAnalysis::RunsOnThisThread()) {
    // A value only the analysis types: from its routine's settled result,
    // asked here, so that what is stored does not depend on whether some
    // earlier reader had that routine analysed.
    auto routine = Helpers::NodeHelpers::GetContainingRoutine(value);
    // Without a routine there is no project either, so the single test on project below covers
    // both.
    Project::IProjectContainer* project = routine ? AstHelpers::GetProject(routine->SourceUnit()) : nullptr;
    bool final = false;
    if (project && routine->Element() && Support::SettledResult(*project, *routine, 0, final)) {
      TypeRef::TypeRefContext analysed;
      // Asks again with a fresh context now that a settled result exists, which lets GetType reach
      // the analysed type. A type that is still unknown leaves the record without one.
      const TypeRefMask type = GetType(analysed, nullptr);
      if (!type.IsVoid() && !type.IsAnyType()) record->Type = Support::StubText(analysed, type);
    }
  }
  if (SA::IDocBlock* doc = PHPDocBlock())
    if (auto* see = SA::DocBlockExtensions::GetElementOfType<DocComments::SeeTag>(*doc); see && see->Description())
      record->SeeAlso = *see->Description();
  return record;
}

// ---- class constants ----

namespace {
// In const A = 1, B = 2; the comment stands over the whole list, so both constants read the same
// block.
SA::IDocBlock* ListDoc(const SA::LangElement* constant) {
  auto* list = FastCast<const SA::ConstDeclList>(constant->ContainingElement());
  return list ? SA::PHPDocBlockHelper::FindDocComment(*list) : nullptr;
}
}  // namespace

// Reads the list's block alone. The wider search in ConstantNode is not used for class constants.
SA::IDocBlock* ClassConstantNode::PHPDocBlock() const { return ListDoc(Element()); }

// The name passed to the base is empty on purpose: Name() and QualifiedName() are overridden to
// read the declaration.
ClassConstantNode::ClassConstantNode(SA::ClassConstantDecl* constant, const TypeNode* parent)
    : ConstantNode(parent, constant, Syntax::QualifiedName()) {}

std::u16string_view ClassConstantNode::Name() const { return static_cast<const SA::ClassConstantDecl*>(Element())->Name(); }

// No container gives null, which callers treat as no hint and no modifiers. A container of another
// kind throws std::bad_cast.
SA::ConstDeclList* ClassConstantNode::ConstDeclList() const {
  SA::LangElement* container = const_cast<SA::LangElement*>(Element())->ContainingElement();
  if (!container) return nullptr;
  auto* list = FastCast<SA::ConstDeclList>(container);
  if (!list) throw std::bad_cast();
  return list;
}

// The type is written once for the list: in const int A = 1, B = 2; it applies to both.
SA::TypeRef* ClassConstantNode::DeclaredHint() const {
  SA::ConstDeclList* list = ConstDeclList();
  return list ? list->Type() : nullptr;
}

Syntax::PhpMemberAttributes ClassConstantNode::MemberAttributes() const {
  SA::ConstDeclList* list = ConstDeclList();
  Syntax::PhpMemberAttributes attributes = list ? list->Modifiers() : Syntax::PhpMemberAttributes::None;
  // A class constant is reached through the class, not an instance, so it counts as static though
  // PHP has no such modifier for it.
  return attributes | Syntax::PhpMemberAttributes::Static;
}

Syntax::QualifiedName ClassConstantNode::MemberOf() const { return DeclaringTypeOf(this).QualifiedName(); }

// The value of a class constant stands outside any routine, so the context is read from a property
// stored on the expression itself rather than from a routine's result.
bool ClassConstantNode::TryAnalyseType(std::shared_ptr<const TypeRef::TypeRefContext>& context, TypeRefMask& mask) const {
  context.reset();
  mask = 0;
  SA::Expression* value = ValueExpression();
  if (!value) return false;
  if (value->TypeMask() == 0) {
    // Its routine has not typed it yet (or runs now): a later read may find a type.
    ControlFlow::RoutineAnalysisStatus::NoteUnsettledRead();
    return false;
  }
  std::shared_ptr<TypeRef::TypeRefContext> stored;
  // A mask without its context cannot be read, so a missing context counts as no type even when
  // the mask is set.
  if (!value->TryGetProperty(stored) || !stored) return false;
  context = std::move(stored);
  mask = value->TypeMask();
  return true;
}

std::shared_ptr<Manual::Model::ConstantOrProperty> ClassConstantNode::Serialize() const {
  auto record = ConstantNode::Serialize();
  int32_t line = 0;
  // The address within the file is # followed by the line. If the line cannot be found, the field
  // stays unset.
  if (Support::TryGetLine(*this, line)) record->Uri = u"#" + Support::Numeral(line);
  return record;
}

// ---- enum cases ----

EnumCaseNode::EnumCaseNode(SA::EnumCaseDecl* enumCase, const TypeNode* parent)
    : ConstantNode(parent, enumCase, Syntax::QualifiedName(enumCase->Name())) {}

TypeRefMask EnumCaseNode::GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const {
  return GetTypeInternal(ctx, access);
}

// The type of a case is its enum, whatever value it carries: for enum Suit { case Hearts; } it is
// Suit, not the type of a backing value.
TypeRefMask EnumCaseNode::GetTypeInternal(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*) const {
  const Syntax::QualifiedName name = DeclaringTypeOf(this).QualifiedName();
  // Reserved names have a resolution of their own and must not be entered as ordinary classes.
  if (name.IsReservedClassName()) return ctx.GetTypeMaskOfReservedClassName(name.Name(), TypeContext(), nullptr, {});
  const int32_t slot = ctx.AddToContext(ctx.CreateClassTypeRef(name, {}));
  // Slots 0 to 61 can be expressed in a mask. From 62 on the type is given up as unknown rather
  // than mixed up with another one.
  return slot >= 62 ? TypeRefMask::AnyType() : TypeRef::TypeRefContext::MaskOfIndex(slot);
}

Syntax::QualifiedName EnumCaseNode::MemberOf() const { return DeclaringTypeOf(this).QualifiedName(); }

// The base record holds the backing value, if there is one, and the enum as type, since GetType is
// overridden.
std::shared_ptr<Manual::Model::ConstantOrProperty> EnumCaseNode::Serialize() const {
  auto record = ConstantNode::Serialize();
  int32_t line = 0;
  if (Support::TryGetLine(*this, line)) record->Uri = u"#" + Support::Numeral(line);
  return record;
}

}  // namespace Quillon::PHP::Nodes::Ast
