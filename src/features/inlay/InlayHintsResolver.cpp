/*
 * Walks the syntax tree of a file and turns type masks left by the flow analysis into hints. Each
 * routine entered pushes a scope holding its variables table, and the masks of the expressions
 * inside are read against that table, so scope and mask must belong together. Visit methods make
 * the hints of their own element first and then descend. Callees are looked up in the project's
 * tables or class graph, and their parameters matched to the arguments by index. The hints gather
 * in walk order and are sorted at the end.
 */
#include "features/inlay/InlayHintsResolver.h"

#include <algorithm>
#include <vector>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/MergedFunctionHelper.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/parser/DocParser.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::CodeSense::InlayHints {

namespace Ast = Syntax::Ast;
namespace Flow = ControlFlow;
using Flow::Analysis::LocalsTable;
using Flow::TypeRef::TypeRefContext;
using Flow::TypeRef::Helpers::ClassRefGraph;
using Flow::TypeRef::Helpers::ClassRefNode;
using Nodes::Tables::ITableFunction;
using Nodes::TypeRef::TypeRefMask;

namespace {

// Type texts longer than this are cut to their first 28 characters and "...".
constexpr size_t kMaxVariableTypeText = 32;

bool IsConstructorOrDestructor(const Syntax::Name& name) {
  return name.Equals(std::u16string_view(u"__construct")) || name.Equals(std::u16string_view(u"__destruct"));
}

// The start of an argument: for an item of an array (of an item of an array
// ...), the start of the innermost array expression.
int32_t ExpressionStart(Ast::Expression* expression) {
  Ast::Expression* at = expression;
  // For $a[0][1] the loop goes from the outer item to $a[0] and then to $a, so the hint lands
  // before $a. An item without an array ends the loop and gives its own start.
  while (auto* item = FastCast<Ast::ItemUse>(at)) {
    if (!item->Array()) break;
    at = item->Array();
  }
  return at->Span().Start;
}

// The comparison is exact, case included: an argument $count matches the parameter name count,
// while $Count or $this->count does not.
bool IsPlainVariable(const Ast::Expression* expression, std::u16string_view name) {
  auto* use = FastCast<const Ast::DirectVarUse>(expression);
  return use && !use->IsMemberOf() && use->VarName().Value() == name;
}

bool IsAllowedParameterName(const std::optional<std::u16string>& name, const Ast::Expression* argument, int32_t features) {
  if (!name || name->empty()) return false;
  if ((features & SuppressNameMatchingValue) == 0) return true;
  return !IsPlainVariable(argument, *name);
}

// One routine being walked: its analysis and how its nodes' masks read.
struct Scope {
  std::shared_ptr<Flow::IRoutine> Routine;
  // Null when there is no analysis; the visit methods test it before reading any mask. Enter sets
  // it only beside a non-null Routine, so a table implies a routine.
  std::shared_ptr<const LocalsTable> Table;
};

// Serves a single walk. Visit methods that open a scope must pop it on their normal way out, or
// later elements would read their masks against the wrong table.
class Walker final : public Syntax::TreeVisitor {
 public:
  Walker(const InlayHintsResolver::Project& project, Text::Span range, int32_t features, const Platform::CancellationToken& token,
         std::vector<InlayHintValue>& hints)
      : project_(project), range_(range), features_(features), token_(token), hints_(hints) {
    // An unknown version counts as not PHP 7, and environment_ then keeps its default id.
    php7_ = InlayHintsResolver::IsPhp7(project.Environment.get()).value_or(false);
    if (project.Environment)
      if (auto id = project.Environment->EnvironmentId()) environment_ = *id;
  }

  // The file's top-level code is a routine too; its scope lies at the bottom of the stack, so
  // Top() is valid throughout the walk.
  void Run(Ast::GlobalCode& file) {
    token_.ThrowIfCancellationRequested();
    Enter(Flow::RoutineFactory::CreateRoutine(file));
    VisitList(file.Statements());
    scopes_.pop_back();
  }

  void VisitElement(Ast::LangElement* element) override {
    if (!element) return;
    const Text::Span span = element->Span();
    // Cuts off whole subtrees that miss the range, which also spares the analysis of the routines
    // in them. An element with an invalid span is still visited, since its children may lie in the
    // range.
    if (span.IsValid() && !span.IntersectsWith(range_)) return;
    TreeVisitor::VisitElement(element);
  }

  void VisitFunctionDecl(Ast::FunctionDecl& x) override {
    token_.ThrowIfCancellationRequested();
    VisitAttributesOf(x);
    // Leaves before Enter, so there is no scope to pop. The attributes were handled above because
    // their constructors are found by name and need no table.
    if (!x.Body()) return;
    Enter(Flow::RoutineFactory::CreateRoutine(&x));
    Safely([&] { Heading(x.HeadingSpan(), x.ReturnType(), FunctionReturnType, false, nullptr); });
    VisitElement(x.Body());
    scopes_.pop_back();
  }

  void VisitTypeDecl(Ast::TypeDecl& x) override {
    token_.ThrowIfCancellationRequested();
    VisitAttributesOf(x);
    // Member initializers are typed by no routine of this walk: a scope
    // without analysis keeps them without hints; methods and hooks open
    // their own.
    scopes_.push_back(Scope{scopes_.empty() ? nullptr : scopes_.back().Routine, nullptr});
    VisitList(x.Members());
    scopes_.pop_back();
  }

  void VisitMethodDecl(Ast::MethodDecl& x) override {
    VisitAttributesOf(x);
    // A method without a body, as in an interface, gets hints for its attributes alone.
    if (!x.Body()) return;
    token_.ThrowIfCancellationRequested();
    Enter(Flow::RoutineFactory::CreateRoutine(&x));
    const bool special = IsConstructorOrDestructor(x.Name().Name);
    // Kind 0 makes Heading skip the return type, so constructors and destructors get none.
    Safely([&] { Heading(x.HeadingSpan(), x.ReturnType(), special ? 0 : FunctionReturnType, false, nullptr); });
    VisitElement(x.Body());
    scopes_.pop_back();
  }

  void VisitPropertyDecl(Ast::PropertyDecl& x) override {
    VisitAttributesOf(x);
    VisitElement(x.Initializer());
    // Hands the property to its hooks, which need its name and declared type; cleared afterwards
    // so that no later hook takes it for its own.
    property_ = &x;
    VisitList(x.Hooks());
    property_ = nullptr;
  }

  void VisitPropertyHookDecl(Ast::PropertyHookDecl& x) override {
    if (!x.Body()) return;
    Ast::PropertyDecl* property = property_;
    // Cleared while the body is walked, because an anonymous class in it may declare properties
    // and hooks of its own. The guard puts it back for the next hook of the same property, even
    // when an exception leaves this method.
    property_ = nullptr;
    struct Restore {
      Ast::PropertyDecl*& slot;
      Ast::PropertyDecl* value;
      ~Restore() { slot = value; }
    } restore{property_, property};
    Enter(Flow::RoutineFactory::CreateRoutine(&x));
    // A get hook of an untyped property tells the property's type.
    if ((features_ & PropertyTypeFromGetHook) && property && !property->Type() && Top().Table &&
        x.Name().Equals(std::u16string_view(u"get")) && property->NameSpan().IntersectsWith(range_))
      Safely([&] { Add(ReturnText(Top()) + u" ", std::nullopt, property->NameSpan().Start, PropertyTypeFromGetHook); });
    VisitElement(x.Body());
    scopes_.pop_back();
  }

  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override {
    token_.ThrowIfCancellationRequested();
    VisitAttributesOf(x);
    Enter(Flow::RoutineFactory::CreateRoutine(x));
    // Passing the signature lets Heading hint untyped parameters as well; functions and methods
    // pass null and get the return type alone.
    Safely([&] { Heading(x.HeadingSpan(), x.ReturnType(), LambdaReturnType, true, &x.Signature()); });
    VisitElement(x.Body());
    scopes_.pop_back();
  }

  // Three cases: a call on an object looks for the method in the classes of the object's mask, a
  // clone call gets nothing, and any other name is looked up as a function. The base visit at the
  // end reaches calls nested in the arguments.
  void VisitDirectFcnCall(Ast::DirectFcnCall& x) override {
    if (CallHints() && Calls(x.CallSignature())) Safely([&] {
      if (Ast::Expression* object = x.IsMemberOf()) {
        const TypeRefMask mask = object->TypeMask();
        // A void or unrestricted mask names no class to search, so the call goes without hints.
        if (!mask.IsAnyType() && !mask.IsVoid()) Parameters(MethodOf(mask, x.SimpleName()), x.CallSignature());
      } else if (!FastCast<Ast::DirectFcnCall::CloneFcnCall>(&x)) {
        bool primary = false;
        Parameters(Flow::Analysis::Helpers::PhpMemberResolution::GetFunction(*project_.Tables, nullptr, x.FullName(), primary),
                   x.CallSignature());
      }
    });
    TreeVisitor::VisitDirectFcnCall(x);
  }

  void VisitDirectStMtdCall(Ast::DirectStMtdCall& x) override {
    if (CallHints() && Calls(x.CallSignature()) && x.TargetType()) Safely([&] {
      // A class written by name goes straight to the class graph; another type reference is first
      // turned into a mask, whose classes are tried in turn.
      if (auto* named = FastCast<Ast::INamedTypeRef>(x.TargetType()))
        Parameters(MethodOfClass(named->ClassName(), x.MethodName()), x.CallSignature());
      else
        Parameters(MethodOf(TypeOf(x.TargetType()), x.MethodName()), x.CallSignature());
    });
    TreeVisitor::VisitDirectStMtdCall(x);
  }

  void VisitIndirectFcnCall(Ast::IndirectFcnCall& x) override {
    // Covers calls such as $f(1), where the type of the name expression decides the callee. A call
    // through an object with a computed method name gets no hints.
    if (CallHints() && Calls(x.CallSignature()) && !x.IsMemberOf() && x.NameExpr())
      Safely([&] { Parameters(InvokedBy(x.NameExpr()->TypeMask()), x.CallSignature()); });
    TreeVisitor::VisitIndirectFcnCall(x);
  }

  void VisitNewEx(Ast::NewEx& x) override {
    // Follows the same split as static calls, but looks for the constructor.
    if (CallHints() && Calls(x.CallSignature()) && x.ClassNameRef()) Safely([&] {
      if (auto* named = FastCast<Ast::INamedTypeRef>(x.ClassNameRef()))
        Parameters(ConstructorOf(named->ClassName()), x.CallSignature());
      else
        Parameters(ConstructorOf(TypeOf(x.ClassNameRef())), x.CallSignature());
    });
    TreeVisitor::VisitNewEx(x);
  }

  void VisitPHPDocStmt(Ast::PHPDocStmt& x) override {
    if ((features_ & TraceTypes) == 0 || scopes_.empty() || !Top().Table || !x.DocComment()) return;
    Safely([&] {
    for (Ast::IDocEntry* entry = x.DocComment()->FirstEntry(); entry; entry = entry->Next()) {
      auto* trace = FastCast<DocComments::TraceTag>(entry);
      Ast::Expression* expression = trace ? trace->Expression() : nullptr;
      // A mask of 0 is skipped before any text is made, and each traced expression is tested
      // against the range on its own, as one comment may hold several.
      if (!expression || expression->TypeMask() == 0 || !expression->Span().IntersectsWith(range_)) continue;
      const TypeRefMask mask = expression->TypeMask();
      std::u16string text = mask.IsVoid()      ? std::u16string(TypeRefMask::VoidTypeName)
                            : mask.IsAnyType() ? std::u16string(u"mixed")
                                               : TypeText(*Top().Table, mask);
      Add(u": " + text, std::nullopt, expression->Span().End(), TraceTypes);
    }
    });
  }

  void VisitValueAssignEx(Ast::ValueAssignEx& x) override {
    // Only the plain assignment operator qualifies; compound ones such as += get no type hint,
    // though their operands are still visited.
    if (x.Operation() == Ast::Operations::AssignValue) Safely([&] { Assignment(x); });
    TreeVisitor::VisitValueAssignEx(x);
  }
  void VisitRefAssignEx(Ast::RefAssignEx& x) override {
    Safely([&] { Assignment(x); });
    TreeVisitor::VisitRefAssignEx(x);
  }

 private:
  Scope& Top() { return scopes_.back(); }

  // Makes the hints of one element. A routine analysed again on another
  // thread meanwhile may leave masks its table does not hold yet: the
  // element then gets no hint, and the request goes on.
  template <class F>
  void Safely(F&& make) {
    try {
      make();
    } catch (const Platform::OperationCanceledException&) {
      throw;
    } catch (const std::exception&) {
    }
  }

  // Pushes one scope whether or not the analysis succeeds, so callers may pop without checking.
  // With a null table the routine is still walked, and nested routines are analysed on their own.
  void Enter(std::shared_ptr<Flow::IRoutine> routine) {
    Scope scope;
    scope.Routine = std::move(routine);
    if (scope.Routine && project_.Analyse) {
      scope.Table = project_.Analyse(*scope.Routine);
      // Refused while another thread analyses the routine: its result is
      // what that pass leaves, once it ends.
      if (!scope.Table && !Flow::Analysis::RoutineAnalysis::RunsOnThisThread()) {
        Flow::Analysis::RoutineAnalysis::WaitWhileRunning(*scope.Routine, token_);
        scope.Table = project_.Analyse(*scope.Routine);
      }
    }
    scopes_.push_back(std::move(scope));
  }

  // Checks all that the call visitors rely on: a table for reading masks, and project tables for
  // Graph() and the function lookup.
  bool CallHints() const {
    return (features_ & (ParameterNames | ByReference)) != 0 && !scopes_.empty() && scopes_.back().Table && project_.Tables;
  }
  static bool Calls(const Ast::CallSignature& signature) {
    // Excludes calls without arguments and the callable form f(...), which passes none.
    return !signature.Parameters.empty() && !signature.IsCallableConvert();
  }

  void Add(std::u16string label, std::optional<std::u16string> tooltip, int32_t position, int32_t kind) {
    hints_.push_back(InlayHintValue{std::move(label), std::move(tooltip), position, kind});
  }

  std::u16string TypeText(const LocalsTable& table, TypeRefMask mask) const {
    // Uses the naming context of the innermost scope, whichever table is given; callers therefore
    // pass the table of that scope.
    const Syntax::NamingContext* naming = scopes_.empty() ? nullptr : &scopes_.back().Routine->NamingCtx();
    return table.TypeCtx().ToString(mask, true, false, false, php7_ ? 2 : 0, naming, 0);
  }

  // The return type of the routine: static for one documented to return
  // $this or static, never for one that never returns, else what the
  // analysis found.
  std::u16string ReturnText(Scope& scope) {
    // The order decides: a documented static wins over never, never over the generator type, and
    // the analysed result comes last. The table must be non-null, which callers test beforehand.
    if (Ast::LangElement* element = scope.Routine->Element()) {
      if (auto doc = Ast::PHPDocBlockHelper::GetDocComment(*element))
        if (auto* tag = DocComments::DocCommentExtensions::GetReturn(doc.get())) {
          const std::u16string_view type = DocComments::ViewOf(tag->TypeName());
          if (type == u"$this" || Syntax::Name(type).Equals(std::u16string_view(u"static"))) return u"static";
        }
      uint8_t flags = 0;
      if (Flow::RoutineHelpers::NeverReturns(*scope.Routine) ||
          (Flow::NoReturnsFlagsProperty::TryGet(*element, flags) && (flags & (8 | 16)) != 0))
        return u"never";
    }
    // A generator returns its Generator. Its type is not added to the
    // routine's table here: another thread's analysis may be appending to it.
    if (FastCast<const LocalsTable::LocalsTableWithYield>(scope.Table.get()))
      return Flow::NameUtils::ToShortString(Flow::NameUtils::SpecialNames::Generator(), Syntax::AliasKind::Type,
                                            &scope.Routine->NamingCtx());
    // The mask is an index into this table's own type context, so it is turned into text through
    // the same table.
    const TypeRefMask mask = scope.Table->ResultType();
    if (mask.IsVoid()) return std::u16string(TypeRefMask::VoidTypeName);
    return TypeText(*scope.Table, mask);
  }

  // The hints of a routine's heading: its return type when it declares none,
  // and for a closure the inferred types of its untyped parameters.
  void Heading(Text::Span heading, Ast::TypeRef* declared, int32_t kind, bool lambda, const Ast::Signature* signature) {
    Scope& scope = Top();
    if (!scope.Table || !heading.IsValid() || !heading.IntersectsWith(range_)) return;
    // A declared type suppresses the hint. The label goes to the end of the heading, so function
    // f() reads as function f(): int when the analysis finds int.
    if (kind != 0 && !declared && (features_ & kind)) Add(u": " + ReturnText(scope), std::nullopt, heading.End(), kind);
    if (!lambda || !signature || (features_ & LambdaParameterTypes) == 0) return;
    for (Ast::FormalParam* parameter : signature->FormalParams) {
      if (!parameter || parameter->TypeHint()) continue;
      std::shared_ptr<TypeRefContext> context;
      TypeRefMask mask = 0;
      // The inferred mask comes with a type context of its own. It has to be printed through that
      // context, since the same bits may mean other types in the closure's table.
      if (!Flow::Analysis::State::HasInferredType(parameter, context, mask) || !context) continue;
      if (mask.IsVoid() || mask.IsAnyType()) continue;
      // Written before the parameter: for an inferred int, fn($x) reads as fn(int $x).
      Add(context->ToString(mask, true, false, false, php7_ ? 2 : 0, &scope.Routine->NamingCtx(), 0) + u" ", std::nullopt,
          parameter->Span().Start, LambdaParameterTypes);
    }
  }

  void Assignment(Ast::AssignEx& x) {
    if ((features_ & VariableTypes) == 0 || scopes_.empty() || !Top().Table) return;
    // Only an assignment that is a whole statement gets a hint. In $a = $b = 1; the inner
    // assignment is contained in the outer one, so just $a is labelled.
    if (!FastCast<Ast::ExpressionStmt>(x.ContainingElement())) return;
    Ast::Expression* value = x.RValue();
    Ast::VarLikeConstructUse* target = x.Target();
    if (!value || !target) return;
    // With this option on, $a = 5 and $a = new Foo() stay unlabelled, as the right side already
    // shows the type.
    if ((features_ & SuppressVariableFromLiteral) && (FastCast<Ast::Literal>(value) || FastCast<Ast::NewEx>(value))) return;
    // A destructuring target has no single variable to label.
    if (FastCast<Ast::ArrayEx>(target)) return;
    const TypeRefMask mask = value->TypeMask();
    if (mask.IsVoid()) return;
    std::u16string text = TypeText(*Top().Table, mask);
    // A text of 32 characters is kept whole; one of 33 becomes 28 characters plus three dots, 31
    // in all, so a cut text is never longer than the limit.
    if (text.size() > kMaxVariableTypeText) text = text.substr(0, 28) + u"...";
    Add(u": " + text, std::nullopt, target->Span().End(), VariableTypes);
  }

  std::shared_ptr<ClassRefGraph>& Graph() {
    // Built at the first lookup and shared by the rest of the walk. Callers have checked that the
    // project's tables are not null.
    if (!graph_) graph_ = ClassRefGraph::Get(project_.Tables);
    return graph_;
  }

  TypeRefMask TypeOf(Ast::TypeRef* type) {
    // Yields a mask of the current scope's table, so it may be passed to ClassesOf or InvokedBy
    // while this scope is on top.
    Scope& scope = Top();
    auto* context = FastCast<const Nodes::TypeRef::ITypeContext>(scope.Routine.get());
    return scope.Table->TypeCtx().GetTypeMask(type, context, nullptr);
  }

  // The class names of the mask's object types.
  std::vector<Syntax::QualifiedName> ClassesOf(TypeRefMask mask) {
    std::vector<Syntax::QualifiedName> names;
    if (mask.IsVoid() || mask.IsAnyType()) return names;
    for (auto e = Top().Table->TypeCtx().GetTypes(mask).GetEnumerator(); e.MoveNext();) {
      const auto& type = *e.Current();
      if (type.IsObject() && !type.IsPrimitiveType() && !type.IsLambda() && !type.IsTemplateArgument())
        names.push_back(type.QualifiedName());
    }
    return names;
  }

  std::shared_ptr<const ITableFunction> MethodOfClass(const Syntax::QualifiedName& name, const Syntax::Name& method) {
    ClassRefNode* node = Graph()->GetNode(name);
    // A class missing from the graph gives null, which Parameters takes as no hints.
    if (!node) return nullptr;
    return node->GetMethod(method, false, *Graph()).Member;
  }
  std::shared_ptr<const ITableFunction> MethodOf(TypeRefMask mask, const Syntax::Name& method) {
    // The first class that has the method wins: for A|B with the method in both, the parameter
    // names are those of the class enumerated first.
    for (const auto& name : ClassesOf(mask))
      if (auto found = MethodOfClass(name, method)) return found;
    return nullptr;
  }
  std::shared_ptr<const ITableFunction> ConstructorOf(const Syntax::QualifiedName& name) {
    ClassRefNode* node = Graph()->GetNode(name);
    if (!node) return nullptr;
    return node->ResolveConstructor(*Graph()).Member;
  }
  std::shared_ptr<const ITableFunction> ConstructorOf(TypeRefMask mask) {
    for (const auto& name : ClassesOf(mask))
      if (auto found = ConstructorOf(name)) return found;
    return nullptr;
  }
  // What calling a value of the mask calls: a closure, else the __invoke of a class.
  std::shared_ptr<const ITableFunction> InvokedBy(TypeRefMask mask) {
    if (mask.IsVoid() || mask.IsAnyType()) return nullptr;
    // Callable types are searched before any class, so in a union of a closure and an object the
    // closure supplies the parameters.
    for (auto e = Top().Table->TypeCtx().GetTypes(mask).GetEnumerator(); e.MoveNext();)
      if (auto callable = FastPointerCast<const Nodes::TypeRef::ICallableTypeRef>(e.Current())) return callable;
    static const Syntax::Name invoke(u"__invoke");
    return MethodOf(mask, invoke);
  }

  // Works with two views of the callee: function gives the parameter count and the by-reference
  // flags, named gives the names and summaries. They differ when several declarations were merged
  // into one.
  void Parameters(std::shared_ptr<const ITableFunction> function, const Ast::CallSignature& signature) {
    if (!function) return;
    // Names and documentation come from the declaration that fits the call.
    std::shared_ptr<const ITableFunction> named = function;
    const Flow::Analysis::Tables::MergedFunction::Parts_t* parts = nullptr;
    if (Flow::Analysis::Tables::MergedFunction::IsMerged(function, parts) && parts && !parts->empty()) {
      std::shared_ptr<const ITableFunction> best;
      // Without a fitting overload the first part supplies the names. The chosen part may be
      // merged itself, so the next test unwraps one more level by taking its first part.
      named = Flow::TypeRef::Helpers::MergedFunctionHelper::TrySelectBestOverload(*parts, environment_, signature, best) && best
                  ? best
                  : parts->front();
      if (Flow::Analysis::Tables::MergedFunction::IsMerged(named, parts) && parts && !parts->empty()) named = parts->front();
    }
    // Null when the callee has no function node; names are then skipped, but by-reference marks
    // are still made.
    auto* node = FastCast<const Nodes::IFunctionNode>(named.get());
    const int32_t count = function->ParamsCount();
    const auto& arguments = signature.Parameters;
    // Ends at the shorter of the two lists: with two declared parameters and five arguments, the
    // last three get no hint.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < arguments.size(); ++i) {
      const Ast::ActualParam& argument = arguments[static_cast<size_t>(i)];
      // After an unpacked argument, positions no longer tell which parameter an argument belongs
      // to, so the rest go without hints.
      if (argument.IsUnpacked()) break;
      Ast::Expression* expression = argument.GetExpression();
      if (!expression) continue;
      const int32_t start = ExpressionStart(expression);
      // An argument already written with a name needs no label.
      if ((features_ & ParameterNames) && node && !argument.Name()) {
        auto name = node->GetParameterName(i);
        if (IsAllowedParameterName(name, expression, features_)) {
          std::optional<std::u16string> tooltip;
          if (features_ & ParameterTooltips) {
            tooltip = node->GetParameterSummary(i);
            if (tooltip && tooltip->empty()) tooltip.reset();
          }
          Add(*name + u": ", std::move(tooltip), start, ParameterNames);
        }
      }
      // Follows the name hint deliberately in the same pass: both stand at one offset, and the
      // stable sort keeps them reading as name: &$x. Arguments that are not variable-like are
      // never marked.
      if ((features_ & ByReference) && FastCast<Ast::VarLikeConstructUse>(expression) && function->IsParamByRef(i))
        Add(u"&", std::nullopt, start, ByReference);
    }
  }

  void VisitAttributesOf(Ast::LangElement& element) {
    if ((features_ & ParameterNames) == 0 || !project_.Tables) return;
    // A cheap exit for the common element without attributes, before they are looked up.
    if (element.Properties().IsEmpty()) return;
    Syntax::ArrayRef<Ast::AttributeGroup*> groups = Ast::AstExtensions::GetAttributes(element);
    for (Ast::AttributeGroup* group : groups) {
      if (!group) continue;
      for (Ast::AttributeElement* attribute : group->Attributes()) {
        if (!attribute || !attribute->Span().IntersectsWith(range_) || attribute->CallSignature().Parameters.empty()) continue;
        auto* named = FastCast<Ast::INamedTypeRef>(attribute->ClassRef());
        // Attribute classes are resolved by name alone; this keeps the method independent of
        // scopes_, so it may run before a scope is entered.
        if (!named) continue;
        // Only the names: an attribute's arguments are constant expressions.
        const int32_t saved = features_;
        features_ &= ~ByReference;
        Parameters(ConstructorOf(named->ClassName()), attribute->CallSignature());
        features_ = saved;
      }
    }
  }

  const InlayHintsResolver::Project& project_;
  Text::Span range_;
  // Not constant, since the attribute pass switches ByReference off for the length of one call.
  int32_t features_;
  const Platform::CancellationToken& token_;
  std::vector<InlayHintValue>& hints_;
  // Innermost scope last. The entry of a type declaration has a null table and borrows the routine
  // around it.
  std::vector<Scope> scopes_;
  std::shared_ptr<ClassRefGraph> graph_;
  // The property whose hooks are about to be visited; null elsewhere, including inside a hook's
  // body.
  Ast::PropertyDecl* property_ = nullptr;
  Nodes::Environments::PhpEnvironmentId environment_ = Flow::Analysis::Tables::PhpEnvironmentProjectExtensions::DefaultId();
  bool php7_ = false;
};

}  // namespace

std::vector<InlayHintValue> InlayHintsResolver::Resolve(Ast::GlobalCode* file, const Project& project, Text::Span range,
                                                        int32_t features, const Platform::CancellationToken& token) {
  std::vector<InlayHintValue> hints;
  // Option bits alone select nothing: SuppressVariableFromLiteral with ParameterTooltips is
  // 0x2400, and 0x2400 & 0x1ff is 0.
  if ((features & SelectingBits) == 0 || !file || range.Length < 1 || token.IsCancellationRequested()) return hints;
  Walker walker(project, range, features, token, hints);
  walker.Run(*file);
  // Walk order is not text order. In f(g(1), 2) the outer call adds its hints at offsets 2 and 8
  // before the inner call adds the one at 4.
  std::stable_sort(hints.begin(), hints.end(),
                   [](const InlayHintValue& a, const InlayHintValue& b) { return a.Position < b.Position; });
  return hints;
}

std::optional<bool> InlayHintsResolver::IsPhp7(const Nodes::Environments::IPhpEnvironment* environment) {
  if (!environment) return std::nullopt;
  auto id = environment->EnvironmentId();
  // A major version of 0 counts as no version.
  if (!id || id->Version.Major == 0) return std::nullopt;
  return id->Version.Major == 7;
}

bool InlayHintsResolver::IsBelowPhp80(const Nodes::Environments::IPhpEnvironment* environment) {
  if (!environment) return false;
  auto id = environment->EnvironmentId();
  if (!id) return false;
  // The comparison is with a present false, so an empty answer does not count as below 8.0. For
  // 7.4 the helper yields false and this returns true; for 8.1 it is the reverse.
  return Flow::Analysis::Helpers::SemanticUtils::IsPhpVersionOrHigher(*id, 8, 0) == std::optional<bool>(false);
}

}  // namespace Quillon::PHP::CodeSense::InlayHints
