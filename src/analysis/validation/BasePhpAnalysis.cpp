/*
 * Walks one file's syntax tree and collects language-level diagnostics on the way. The walk starts
 * in VisitGlobalCode, which sets up the per-file state; the visit overrides check their node and
 * go on into its children. Checks on the file as a whole (namespace placement, strict_types, the
 * PSR-4 class name) wait until the walk has ended, because some of them depend on what it
 * recorded. Diagnostics pass through HandleError into the caller's list. Decisions that differ
 * between PHP versions are virtual calls, which derived classes can answer differently.
 */
#include "analysis/validation/BasePhpAnalysis.h"

#include "analysis/PathUtils.h"
#include "analysis/errors/Err.h"
#include "analysis/errors/ErrorSinks.h"
#include "analysis/validation/PHPDocAnalysis.h"
#include "model/composer/ComposerNodesCollection.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "parser/ParsedFileUnit.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/Variables.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::Err;
using namespace Syntax::Ast;

namespace {

using BinaryStack = std::vector<BinaryEx*>;

// The work and done stacks of binary chains; each use takes its own pair.
Utilities::ObjectPool<BinaryStack>& BinaryStacks() {
  // The pool is allocated once and never deleted, so it stays usable while other static objects
  // are destroyed at exit.
  static auto* pool = new Utilities::ObjectPool<BinaryStack>(
      [] { return std::make_unique<BinaryStack>(); }, [](BinaryStack& s) { s.clear(); });
  return *pool;
}

// The text the unit keeps: a document unit only while it is parsed, a unit
// over a plain string always.
const std::u16string* UnitText(Syntax::SourceUnit* unit) {
  if (auto* ast = FastCast<Syntax::AstSourceUnit>(unit)) return ast->PendingText();
  // Points at the unit's own string, so the pointer must not outlive the unit.
  if (auto* code = FastCast<Syntax::CodeSourceUnit>(unit)) return &code->Code();
  return nullptr;
}

// False for any statement that is not literal inline text, so callers can pass every statement of
// a file without sorting them first.
bool IsInlineTextExempt(Statement* statement) {
  auto* html = FastCast<EchoStmt::HtmlCode>(statement);
  if (!html || !html->Literal()) return false;
  // Only a shebang line may precede the first tag of a namespaced file: PHP
  // refuses any other text there, an HTML comment included.
  return html->Literal()->ToString().starts_with(u"#!");
}

}  // namespace

// The initialisers only store the graph pointer; nothing follows it before the null test in the
// body.
BasePhpAnalysis::BasePhpAnalysis(const IClassLookup* graph, bool reportUnknown, const IValidationProject* project)
    : graph_(graph), docClasses_(graph), reportUnknown_(reportUnknown), project_(project) {
  if (!graph) throw Platform::ArgumentNullException("graph");
}

// Compares exactly, so Foo, foo and \Foo are three separate keys. Two names with the same hash
// still keep their own answers because of this comparison.
bool BasePhpAnalysis::RememberedClasses::SameSpelling::operator()(const Syntax::QualifiedName& a,
                                                                   const Syntax::QualifiedName& b) const noexcept {
  if (a.IsFullyQualifiedName() != b.IsFullyQualifiedName() || a.Name().Value() != b.Name().Value()) return false;
  const auto left = a.Namespaces(), right = b.Namespaces();
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (left[i].Value() != right[i].Value()) return false;
  return true;
}

// Asks the graph once per spelling and stores whatever comes back. The map is mutable because the
// interface makes this method const. There is no lock, so calls must not overlap.
IClassLookup::Result BasePhpAnalysis::RememberedClasses::FindClass(const Syntax::QualifiedName& name) const {
  if (auto it = found_.find(name); it != found_.end()) return it->second;
  const Result result = graph_->FindClass(name);
  found_.emplace(name, result);
  return result;
}

// The caller gets the same object that went into the list, so a property or suggestion set
// afterwards shows in the reported error. Without a list the error still comes back, and callers
// can adjust it without asking whether anyone listens.
std::shared_ptr<CommonError> BasePhpAnalysis::HandleError(std::shared_ptr<CommonError> error) {
  if (errors_ && error) errors_->push_back(error);
  return error;
}

void BasePhpAnalysis::Error(const Text::Span& span, const PHP::Errors::ErrorInfo& info,
                            std::span<const std::u16string> args) {
  // The parse sink wraps a parser report into its catalogue form; one borrowed
  // sink keeps that wrapping in one place.
  ControlFlow::Analysis::Helpers::ErrorSink sink;
  // The local sink only converts; its errors are then forwarded one by one, so they end up in the
  // same list as those of the checks.
  sink.Error(span, info, args);
  for (const auto& e : sink.Errors()) HandleError(e);
}

void BasePhpAnalysis::OnSyntaxError(Text::Span span, std::u16string_view tokenText) {
  // The copy has to live until Error returns, because the one-element span over it only borrows.
  const std::u16string arg(tokenText);
  Error(span, PHP::Errors::FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
}

std::shared_ptr<CommonError> BasePhpAnalysis::UnsupportedConstruct(Text::Span span, std::u16string_view feature,
                                                                   std::u16string_view version) {
  return HandleError(std::make_shared<CommonError>(span, Err::UnsupportedConstruct(),
                                                   std::initializer_list<Platform::MessageArgument>{feature, version}));
}

std::shared_ptr<CommonError> BasePhpAnalysis::ReportOperator(const BinaryEx& x, std::u16string_view op,
                                                             std::u16string_view version) {
  const int32_t start = x.Left() ? EndOf(x.Left()->Span()) : -1;
  const int32_t end = x.Right() ? StartOf(x.Right()->Span()) : -1;
  return UnsupportedConstruct(SpanFromToEnd(start, end), std::u16string(u"operator ") + std::u16string(op), version);
}

std::shared_ptr<CommonError> BasePhpAnalysis::ReportAssignOperator(const AssignEx& x, std::u16string_view op,
                                                                   std::u16string_view version) {
  const int32_t start = x.Target() ? EndOf(x.Target()->Span()) : -1;
  const int32_t end = x.RValue() ? StartOf(x.RValue()->Span()) : -1;
  return UnsupportedConstruct(SpanFromToEnd(start, end), std::u16string(u"assign operator ") + std::u16string(op),
                              version);
}

// ---- The walk ----

void BasePhpAnalysis::VisitGlobalCode(GlobalCode& x) {
  // These three are filled during the walk and read after it. Other state, such as closureUses_
  // and the remembered classes, is not reset, which fits the rule of one visitor per file.
  namespaceSeen_ = false;
  namedTypes_ = 0;
  lastNamedType_ = nullptr;
  unit_ = x.SourceUnit();
  // Has to be set before the walk starts, since SourceText() offers it to derived checks while
  // nodes are visited.
  text_ = UnitText(unit_);
  VisitList(x.Statements());
  if (namespaceSeen_) CheckNamespacePlacement(x);
  CheckStrictTypesPlacement(x);
  // With two or more named types, no single one can be held against the file name, so the check is
  // skipped. Types count wherever the walk meets them, also inside functions.
  if (namedTypes_ == 1) CheckPsrClassName();
}

// Setting the flag is what makes VisitGlobalCode run the placement check afterwards; a file
// without a namespace may hold any top-level statements.
void BasePhpAnalysis::VisitNamespaceDecl(NamespaceDecl& x) {
  namespaceSeen_ = true;
  CheckEmptyNamespace(x);
  VisitElement(x.Body());
}

void BasePhpAnalysis::VisitTypeDecl(TypeDecl& x) {
  if (HasFlag(x.Modifiers(), PhpMemberAttributes::Enum)) CheckEnum(x);
  if (HasFlag(x.Modifiers(), PhpMemberAttributes::Abstract) && HasFlag(x.Modifiers(), PhpMemberAttributes::Final)) {
    // A type without a usable name span gets the error on its heading instead.
    const Text::Span name = x.Name().Span;
    HandleError(std::make_shared<CommonError>(name.IsValid() ? name : x.HeadingSpan(), Err::FinalAbstractClass()));
  }
  TreeVisitor::VisitTypeDecl(x);
}

// Goes on through VisitTypeDecl, so named types get the enum and modifier checks too.
// lastNamedType_ is overwritten each time and is read only when the count is exactly 1, when it is
// the file's single type.
void BasePhpAnalysis::VisitNamedTypeDecl(NamedTypeDecl& x) {
  ++namedTypes_;
  lastNamedType_ = &x;
  VisitTypeDecl(x);
}

void BasePhpAnalysis::VisitMethodDecl(MethodDecl& x) {
  CheckSignature(x.Signature());
  // The modifiers run from the declaration's start to its name ("function"
  // and a by-reference marker included; the trim takes the marker off).
  const int32_t nameStart = StartOf(x.Name().Span);
  CheckModifiers(unit_, SpanFromToEnd(StartOf(x.Span()), nameStart), true, true);
  // A declared return type of __toString() is `string` and nothing else.
  if (TypeRef* returns = x.ReturnType(); returns != nullptr && returns->Span().IsValid() &&
                                         Platform::OrdinalIgnoreCase::Equals(x.Name().Name.Value(), u"__toString")) {
    // Stays null for a type that is not primitive, such as a class name, and the test below
    // reports that as well as a wrong primitive like `int`.
    const auto* primitive = FastCast<const PrimitiveTypeRef>(returns);
    TypeDecl* type = x.ContainingType();
    if ((primitive == nullptr || primitive->Type() != PrimitiveTypeRef::PrimitiveType::String) && type != nullptr) {
      // An anonymous class has no qualified name, so the message uses the label PHP itself prints
      // for one.
      const auto* named = FastCast<const NamedTypeDecl>(type);
      const std::u16string typeName = named != nullptr ? named->QualifiedName().ToString() : u"class@anonymous";
      HandleError(std::make_shared<CommonError>(returns->Span(), Err::ToStringReturnType(),
                                                std::initializer_list<Platform::MessageArgument>{typeName}));
    }
  }
  TreeVisitor::VisitMethodDecl(x);
}

void BasePhpAnalysis::VisitPropertyDecl(PropertyDecl& x) {
  CheckDuplicateHooks(x);
  TreeVisitor::VisitPropertyDecl(x);
}

// For `public static int $a, $b` the span covers the words before `int`, and both checks read it.
// The modifiers belong to the whole list, so they are checked once here and not per field.
void BasePhpAnalysis::VisitFieldDeclList(FieldDeclList& x) {
  const auto& fields = x.Fields();
  const Text::Span span =
      MemberModifiersSpan(x.Span(), x.Type(), fields.size() ? fields[0]->NameSpan() : Text::Span::Invalid());
  CheckRedundantReadonly(x, span);
  CheckModifiers(unit_, span, true, false);
  TreeVisitor::VisitFieldDeclList(x);
}

// The initialiser is tested as a constant expression and then walked, so that the checks on its
// inner nodes run too.
void BasePhpAnalysis::VisitFieldDecl(FieldDecl& x) {
  CheckConstantExpression(x.Initializer());
  VisitElement(x.Initializer());
}

void BasePhpAnalysis::VisitConstDeclList(ConstDeclList& x) {
  const auto& constants = x.Constants();
  const Text::Span span = MemberModifiersSpan(x.Span(), x.Type(),
                                              constants.size() ? constants[0]->NameSpan() : Text::Span::Invalid());
  CheckModifiers(unit_, span, true, true);
  TreeVisitor::VisitConstDeclList(x);
}

void BasePhpAnalysis::VisitConstantDecl(ConstantDecl& x) {
  CheckConstantExpression(x.Initializer());
  VisitElement(x.Initializer());
}

void BasePhpAnalysis::VisitEnumCaseDecl(EnumCaseDecl& x) {
  CheckEnumCase(x);
  TreeVisitor::VisitEnumCaseDecl(x);
}

// PHP allows `static` as a return type only inside classes, which is why VisitMethodDecl has no
// matching call.
void BasePhpAnalysis::VisitFunctionDecl(FunctionDecl& x) {
  CheckSignature(x.Signature());
  CheckFunctionReturnsStatic(x);
  TreeVisitor::VisitFunctionDecl(x);
}

// Visits the operands first and checks the operators afterwards. For `$a . $b . $c` the root
// visits $c and pushes `$a . $b`, which then visits $a and $b; the checks run on `$a . $b` and
// then on the root. Diagnostics from operands therefore need not come in source order.
void BasePhpAnalysis::VisitBinaryEx(BinaryEx& x) {
  auto* left = FastCast<BinaryEx>(x.Left());
  auto* right = FastCast<BinaryEx>(x.Right());
  if (!left && !right) {
    VisitElement(x.Left());
    VisitElement(x.Right());
    CheckBinaryEx(x);
    return;
  }
  // Long chains (concatenations, conditions) are walked with explicit stacks
  // so that their depth costs no call stack; the root is checked last.
  auto& pool = BinaryStacks();
  auto work = pool.Allocate();
  auto done = pool.Allocate();
  work->push_back(&x);
  while (!work->empty()) {
    BinaryEx* node = work->back();
    work->pop_back();
    // Parents enter this stack before their children, so popping it from the back gives children
    // first.
    done->push_back(node);
    for (Expression* operand : {node->Left(), node->Right()}) {
      if (auto* binary = FastCast<BinaryEx>(operand)) work->push_back(binary);
      else VisitElement(operand);
    }
  }
  while (!done->empty()) {
    BinaryEx* node = done->back();
    done->pop_back();
    CheckBinaryEx(*node);
  }
  pool.Free(std::move(work));
  pool.Free(std::move(done));
}

// The brace form is `$a{0}`; how it is reported is left to the virtual check.
void BasePhpAnalysis::VisitItemUse(ItemUse& x) {
  if (x.IsBraces()) CheckItemUseWithCurlyBraces(x);
  TreeVisitor::VisitItemUse(x);
}

// Reports at most one error per target, for the first null-safe access met on the way from the
// written end to the base. It ends quietly at a node that is not variable-like, or after 256
// steps.
void BasePhpAnalysis::CheckNullSafeWrite(Expression* target) {
  // The chain is walked down to its base: `$a?->b->c = 1` and `$a?->b[0] = 1`
  // write through the null-safe access as much as `$a?->b = 1` does.
  for (int32_t depth = 0; target && depth < 256; ++depth) {
    if (auto* item = FastCast<ItemUse>(target)) {
      target = item->Array();
      continue;
    }
    auto* use = FastCast<VarLikeConstructUse>(target);
    if (!use) return;
    if (use->IsNullSafe() && use->Span().IsValid()) {
      HandleError(std::make_shared<CommonError>(use->Span(), Err::NullSafeInWriteContext()));
      return;
    }
    // Null at the base variable, which ends the loop.
    target = use->IsMemberOf();
  }
}

void BasePhpAnalysis::VisitValueAssignEx(ValueAssignEx& x) {
  CheckNullSafeWrite(x.Target());
  TreeVisitor::VisitValueAssignEx(x);
}

void BasePhpAnalysis::VisitRefAssignEx(RefAssignEx& x) {
  CheckNullSafeWrite(x.Target());
  if (!AcceptsNewByReference() && FastCast<const NewEx>(x.RValue()) != nullptr && x.RValue()->Span().IsValid()) {
    // What PHP's parser says of `= &new`: the token after "&".
    const Text::Span at = Text::Span::Unchecked(StartOf(x.RValue()->Span()), 3);
    // The span is 3 long, the length of `new`, so the error marks the keyword and not the whole
    // expression. The report comes back through this object's Error, which wraps it.
    PHP::Errors::ErrorSinkExtensions::SyntaxError<Text::Span>(*this, u"new", at);
  }
  TreeVisitor::VisitRefAssignEx(x);
}

void BasePhpAnalysis::VisitUnsetStmt(UnsetStmt& x) {
  for (Expression* variable : x.VarList()) {
    CheckNullSafeWrite(variable);
    const auto* direct = FastCast<const DirectVarUse>(variable);
    // `unset($this->x)` is not caught here, because the node is then the member x and not the
    // variable itself.
    if (direct != nullptr && direct->IsMemberOf() == nullptr && direct->VarName().Value() == u"this")
      HandleError(std::make_shared<CommonError>(direct->Span(), Err::ThisUnset()));
  }
  TreeVisitor::VisitUnsetStmt(x);
}

namespace {
// A member such as `$a->this` carries the same name, but its IsMemberOf() is set, which tells it
// apart from the variable.
bool IsThisVariable(const Expression* e) {
  const auto* direct = FastCast<const DirectVarUse>(e);
  return direct != nullptr && direct->IsMemberOf() == nullptr && direct->VarName().Value() == u"this";
}
}  // namespace

// Does nothing unless the target is plain `$this` with a valid span, so callers can pass each
// variable unfiltered. The role given in `as` becomes the message argument.
void BasePhpAnalysis::CheckThisMisuse(const Expression* target, std::u16string_view as) {
  if (!IsThisVariable(target) || !target->Span().IsValid()) return;
  HandleError(std::make_shared<CommonError>(target->Span(), Err::ThisMisused(),
                                            std::initializer_list<Platform::MessageArgument>{as}));
}

void BasePhpAnalysis::VisitGlobalStmt(GlobalStmt& x) {
  for (const SimpleVarUse* variable : x.VarList()) CheckThisMisuse(variable, u"global variable");
  TreeVisitor::VisitGlobalStmt(x);
}

void BasePhpAnalysis::VisitStaticVarDecl(StaticVarDecl& x) {
  // The declaration carries a name and no variable expression, so CheckThisMisuse cannot be used
  // and the name is compared directly.
  if (x.VarName().Value() == u"this")
    HandleError(std::make_shared<CommonError>(x.NameSpan(), Err::ThisMisused(),
                                              std::initializer_list<Platform::MessageArgument>{u"static variable"}));
  // The virtual answer decides whether an initialiser such as a function call is examined as a
  // constant; the base answer is no.
  if (StaticInitializersAreConstant()) CheckConstantExpression(x.Initializer());
  TreeVisitor::VisitStaticVarDecl(x);
}

void BasePhpAnalysis::VisitForeachStmt(ForeachStmt& x) {
  // Either variable may be absent, as the key is in `foreach ($x as $v)`. Each is tested by
  // itself, so key and value can both be reported.
  for (const ForeachVar* variable : {x.KeyVariable(), x.ValueVariable()})
    if (variable != nullptr && IsThisVariable(variable->Target()) && variable->Target()->Span().IsValid())
      HandleError(std::make_shared<CommonError>(variable->Target()->Span(), Err::CannotReassignThis()));
  TreeVisitor::VisitForeachStmt(x);
}

void BasePhpAnalysis::VisitGlobalConstantDecl(GlobalConstantDecl& x) {
  CheckConstantExpression(x.Initializer());
  TreeVisitor::VisitGlobalConstantDecl(x);
}

// Goes from the outermost call inwards: for `$a->b()->c()` it handles c, then b, and finally
// visits $a as an ordinary element. The inner calls never reach VisitDirectFcnCall, so a check
// that must see each call belongs in CheckCallInChain.
void BasePhpAnalysis::VisitDirectFcnCall(DirectFcnCall& x) {
  // A chain of calls ($a->b()->c()) is followed in a loop, not by recursion.
  DirectFcnCall* call = &x;
  while (call) {
    CheckCallInChain(*call);
    VisitList(call->CallSignature().Parameters);
    Expression* target = call->IsMemberOf();
    // Only a call without a target object is a candidate, and of those only a simple local call or
    // one written without a namespace, such as `foo()` but not `A\foo()`.
    if (!target && (FastCast<DirectFcnCall::SimpleLocalDirectFcnCall>(call) ||
                    call->FullName().WrittenName.IsSimpleName()))
      CheckSimpleFunctionCall(*call);
    call = FastCast<DirectFcnCall>(target);
    if (!call) VisitElement(target);
  }
}

// The counter goes up and down for skipped items too, so it is balanced when the next sibling
// arrives. Items at counts 0 to 1023 are walked; one at 1024 is skipped with everything below it.
void BasePhpAnalysis::VisitArrayItem(ArrayItem& item) {
  // Items nested deeper than this are not examined.
  if (arrayItemDepth_++ < 1024) TreeVisitor::VisitArrayItem(item);
  --arrayItemDepth_;
}

void BasePhpAnalysis::VisitUnaryEx(UnaryEx& x) {
  // The operand is visited whichever operator it is; only these two casts have a check of their
  // own.
  if (x.Operation() == Operations::UnsetCast) CheckUnsetCast(x);
  else if (x.Operation() == Operations::VoidCast) CheckVoidCast(x);
  VisitElement(x.Expr());
}

void BasePhpAnalysis::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  CheckSignature(x.Signature());
  for (const FormalParam* use : x.UseParams()) {
    if (use == nullptr || use->VarName().Value() != u"this") continue;
    // Recorded before the base walk begins, so that the set already marks this node as a `use`
    // variable and not a parameter. Only variables named `this` are entered.
    closureUses_.insert(use);
    HandleError(std::make_shared<CommonError>(use->Span(), Err::ThisMisused(),
                                              std::initializer_list<Platform::MessageArgument>{u"lexical variable"}));
  }
  TreeVisitor::VisitLambdaFunctionExpr(x);
}


// Passes the remembering lookup instead of graph_, so a class named in many doc comments is looked
// up once per spelling.
void BasePhpAnalysis::VisitPHPDocBlock(IDocBlock& x) { PHPDocAnalysis::AnalysePHPDoc(x, docClasses_, *this, reportUnknown_); }

void BasePhpAnalysis::VisitAttribute(AttributeElement& x) {
  // A class reference that is not a plain name is not looked up. The arguments are checked either
  // way, since PHP requires constant expressions there.
  if (auto* classRef = x.ClassRef(); classRef && FastCast<INamedTypeRef>(classRef)) CheckAttributeClass(*classRef);
  CheckConstantExpression(x.CallSignature().Parameters);
  TreeVisitor::VisitAttribute(x);
}

// This hook and the next do nothing here, so the base analysis stays silent on both; a version
// class overrides them to report.
void BasePhpAnalysis::CheckCallInChain(DirectFcnCall&) {}
void BasePhpAnalysis::CheckVoidCast(UnaryEx&) {}

// ---- File-level checks ----

void BasePhpAnalysis::CheckNamespacePlacement(GlobalCode& x) {
  // Looks at statements after a namespace as well as before it, and stops at the first offender.
  // In a file with `echo 1; namespace A; ` the echo is reported, and any later stray statement is
  // not.
  for (Statement* statement : x.Statements()) {
    if (!statement) continue;
    if (FastCast<NamespaceDecl>(statement) || FastCast<PHPDocStmt>(statement) ||
        FastCast<DeclareStmt>(statement) || FastCast<EmptyStmt>(statement))
      continue;
    const Text::Span span = statement->Span();
    if (!span.IsValid() || IsInlineTextExempt(statement)) continue;
    HandleError(std::make_shared<CommonError>(span, Err::NamespaceMustBeTheOnlyStatement()));
    return;
  }
}

namespace {
// One matching directive is enough, so `declare(ticks=1, strict_types=1)` counts.
bool DeclaresStrictTypes(const DeclareStmt& declare) {
  for (const GlobalConstantDecl* c : declare.ConstantDeclarations())
    if (c && c->Name() == u"strict_types") return true;
  return false;
}
}  // namespace

// strict_types may follow nothing but other declare directives; a namespace
// opens a new statement list, so one inside it always comes too late.
void BasePhpAnalysis::CheckStrictTypesPlacement(GlobalCode& x) {
  // Stays true until a statement appears that is neither a declare nor one of the kinds skipped
  // below. Inline text is skipped only while this holds.
  bool first = true;
  for (Statement* statement : x.Statements()) {
    if (!statement || FastCast<PHPDocStmt>(statement) || FastCast<EmptyStmt>(statement) ||
        (first && IsInlineTextExempt(statement)))
      continue;
    if (auto* declare = FastCast<DeclareStmt>(statement)) {
      if (!first && DeclaresStrictTypes(*declare) && declare->Span().IsValid())
        HandleError(std::make_shared<CommonError>(declare->Span(), Err::StrictTypesNotFirst()));
      // A declare leaves `first` unchanged: after `declare(ticks=1);` a strict_types directive is
      // still in time, while after `echo 1;` it is reported.
      continue;
    }
    first = false;
    auto* ns = FastCast<NamespaceDecl>(statement);
    BlockStmt* body = ns ? ns->Body() : nullptr;
    if (!body) continue;
    // Only the direct statements of the namespace body are examined, not those nested in its
    // blocks.
    for (Statement* inner : body->Statements())
      if (auto* declare = FastCast<DeclareStmt>(inner); declare && DeclaresStrictTypes(*declare) && declare->Span().IsValid())
        HandleError(std::make_shared<CommonError>(declare->Span(), Err::StrictTypesNotFirst()));
  }
}

// Compares the file's single named type with its file name under the Composer rule for the path.
// Each missing piece (project, unit, Composer data, matching rule) ends the check without a
// report, because there is then nothing to compare against.
void BasePhpAnalysis::CheckPsrClassName() {
  if (!project_ || !unit_ || !lastNamedType_) return;
  const auto* composer = project_->ComposerNodes();
  if (!composer) return;
  const std::u16string& path = unit_->FilePath();
  std::u16string root;
  Composer::PsrRule rule;
  if (!composer->TryGetPsrRule(path, root, rule)) return;
  std::u16string relative;
  if (!ControlFlow::PathUtils::IsSubPath(root, path, relative, Platform::StringComparison::OrdinalIgnoreCase)) return;
  if (rule.Kind != Composer::PsrRuleKind::Psr4) return;

  NamedTypeDecl& type = *lastNamedType_;
  const Syntax::Name name = type.Name().Name;
  if (name.IsEmpty()) return;
  const std::u16string fileName(ControlFlow::PathUtils::GetFileNameWithoutExtension(relative));
  // Letter case is ignored, so class User in user.php is accepted.
  if (Platform::OrdinalIgnoreCase::Equals(fileName, name.Value())) return;
  const Syntax::QualifiedName qualified = type.QualifiedName();
  const std::u16string fullName = qualified.ToString();
  // A class outside the rule's prefix is left alone. The substr below also depends on this test,
  // since it guarantees that the name is at least as long as the prefix.
  if (!Platform::OrdinalIgnoreCase::StartsWith(fullName, rule.Prefix)) return;

  // The rest of the name after the prefix names directories: its separators
  // become "/" so the path reads like every other path of the project.
  std::u16string rest = fullName.substr(rule.Prefix.size());
  for (auto& c : rest)
    if (c == u'\\') c = u'/';
  std::u16string expectedPath = root;
  // Strips leading separators from the part and adds one only where the path lacks it, so src/
  // followed by /Models gives src/Models. An empty part changes nothing.
  auto join = [&expectedPath](std::u16string_view part) {
    while (!part.empty() && (part.front() == u'/' || part.front() == u'\\')) part.remove_prefix(1);
    if (part.empty()) return;
    if (!expectedPath.empty() && expectedPath.back() != u'/' && expectedPath.back() != u'\\') expectedPath += u'/';
    expectedPath += part;
  };
  join(rule.Directory);
  join(rest + u".php");

  const bool validName = Syntax::SyntaxFacts::IsValidIdentifier(fileName, false);
  // The message offers both ways out: the class name that would suit the present file, and the
  // file name that would suit the present class.
  const Syntax::QualifiedName expected(Syntax::Name(validName ? fileName : std::u16string()), qualified);
  const std::u16string expectedFile(ControlFlow::PathUtils::GetFileName(expectedPath));
  auto error = HandleError(std::make_shared<CommonError>(
      type.NameSpan(), Err::PsrClassNameMismatch(),
      std::initializer_list<Platform::MessageArgument>{fullName, expected.ToString(), expectedFile}));
  // Set after the error was handed on; the list holds the same object, so the path and the
  // suggestion still reach its readers.
  error->Properties().SetProperty(PsrExpectedPath{expectedPath});
  error->SetSuggestion(fileName);
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
