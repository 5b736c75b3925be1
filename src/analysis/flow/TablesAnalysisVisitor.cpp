#include "analysis/flow/TablesAnalysisVisitor.h"

#include "analysis/flow/DynamicPropertySet.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/TablesAnalysisMemo.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Tables.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

namespace {
const PHP::Nodes::Tables::ITables* RequiredTables(const PHP::Nodes::Tables::ITables* tables) {
  if (tables == nullptr) throw Platform::ArgumentNullException("tables");
  return tables;
}
std::shared_ptr<IRoutine> RequiredRoutine(std::shared_ptr<IRoutine> routine) {
  if (!routine) throw Platform::ArgumentNullException("routine");
  return routine;
}
bool IsConstructorName(const MethodDecl& method) {
  return Platform::OrdinalIgnoreCase::Equals(method.Name().Name.Value(), u"__construct");
}
}  // namespace

TablesAnalysisVisitor::TablesAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                                             const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine,
                                             RecursionSet* recursion, uint8_t contextFlags,
                                             const PHP::Nodes::Tables::ITables* wellKnownTables)
    : ExpressionAnalysisVisitor(std::move(ctx), RequiredRoutine(std::move(routine))),
      lambdaHandler_(std::move(lambdaHandler)),
      tables_(RequiredTables(tables)),
      sharedTables_(std::shared_ptr<const PHP::Nodes::Tables::ITables>(), tables_),
      environment_(Tables::PhpEnvironmentProjectExtensions::EnvironmentIdOrDefault(FastCast<const Tables::IHasPhpEnvironment>(tables_))),
      wellKnownTables_(wellKnownTables),
      dynamicProperties_(std::make_unique<Dynamic::DynamicPropertySet>(&TypeCtx(), &Routine())),
      // Cross casts over the tables' many bases are slow, and calls and
      // property reads ask for these all the time.
      extension_(FastCast<const PHP::Nodes::Frameworks::ICfgAnalysisExtension>(tables_)),
      projectTables_(FastCast<const PHP::Nodes::Project::ProjectTablesWithReferences>(tables_)),
      dynamicTables_(FastCast<const Tables::IDynamicTables>(tables_)),
      recursion_(recursion),
      contextFlags_(contextFlags) {}

TablesAnalysisVisitor::~TablesAnalysisVisitor() = default;

TypeRef::Helpers::ClassRefGraph& TablesAnalysisVisitor::ClassGraph() {
  if (!graph_) graph_ = TypeRef::Helpers::ClassRefGraph::Get(sharedTables_);
  return *graph_;
}

TablesAnalysisMemo& TablesAnalysisVisitor::MakeMemo() {
  memo_ = std::make_unique<TablesAnalysisMemo>();
  return *memo_;
}

bool TablesAnalysisVisitor::ExtensionAnalyseFunction(Expression& call, ClassRefNode* type, const Syntax::QualifiedName& name,
                                                     const CallSignature& signature, TypeRefMask& result) {
  if (extension_ == nullptr) return false;
  // Nearly every call is typed without frameworks: no request is made then.
  if (projectTables_ != nullptr && !projectTables_->MayAnswerRequests()) return false;
  // Made whole at once: the name is copied in, not assigned over an empty one.
  PHP::Nodes::Frameworks::FunctionAnalysisRequest request{.Call = &call,
                                                          .Context = &TypeCtx(),
                                                          .Result = result,
                                                          .State = CurrentState(),
                                                          .Graph = &ClassGraph(),
                                                          .Routine = &Routine(),
                                                          .Class = type,
                                                          .Name = name,
                                                          .Signature = &signature};
  if (!extension_->TryAnalyseFunction(request)) return false;
  result = request.Result;
  return true;
}

TypeRefMask TablesAnalysisVisitor::ExtensionExpectedLambdaType(LambdaFunctionExpr& closure, const FunctionCallContext& call, int32_t index,
                                                             TypeRefMask expected) {
  if (extension_ == nullptr) return expected;
  if (projectTables_ != nullptr && !projectTables_->MayAnswerRequests()) return expected;
  PHP::Nodes::Frameworks::ExpectedLambdaTypeRequest request;
  request.Lambda = &closure;
  request.Context = &TypeCtx();
  request.Result = expected;
  request.Call = &call;
  request.ParameterIndex = index;
  return extension_->TryGetExpectedLambdaType(request) ? request.Result : expected;
}

bool TablesAnalysisVisitor::ExtensionArrayItemType(ClassRefNode* type, const Expression* index, TypeRefMask& item) {
  if (extension_ == nullptr) return false;
  if (projectTables_ != nullptr && !projectTables_->MayAnswerRequests()) return false;
  PHP::Nodes::Frameworks::ArrayItemTypeRequest request{&TypeCtx(), &ClassGraph(), type, index, {}, TypeRefMask::AnyType()};
  if (!extension_->TryGetArrayItemType(request)) return false;
  // What a framework says of a class's items is a hint, not a declaration.
  item = request.Result.WithIsHint(true);
  return true;
}

void TablesAnalysisVisitor::VisitCFG(Graph::ControlFlowGraph& graph) {
  // Each walk starts without the properties of the one before, so what is
  // written at its end is this walk's alone.
  dynamicProperties_->Clear();
  dynamicReads_.clear();
  ForgetRepeatedWalk();
  if (auto* method = FastCast<MethodDecl>(Routine().Element()); method && IsConstructorName(*method)) AnalyzeCtorInit(*method);
  ExpressionAnalysisVisitor::VisitCFG(graph);
  if (dynamicTables_ != nullptr) dynamicProperties_->WriteProperties(const_cast<Tables::IDynamicTables*>(dynamicTables_));
  // A first pass that will be repeated does not know its exits yet.
  if (Requires2ndPass() && !SecondPass()) return;
  EndFinalPass(graph);
}

void TablesAnalysisVisitor::EndFinalPass(Graph::ControlFlowGraph& graph) {
  const UnreachableBlockVisitor::Result result = UnreachableBlockVisitor::CollectUnreachableBlocks(&graph);
  HandleUnreachableBlocks(result);
  CheckExitPaths(graph, result);
}

namespace {
// Whether a read of a dynamic property that found `second` where the first
// pass found `read.Read` gives what the first pass's read gave (see the read
// in HandleFieldUse): the same reports, the same property written and the
// same type. The first pass's read gave a type with slots, or that pass is
// walked again anyway.
template <class Read>
bool ReadsAlike(const Read& read, TypeRefMask second) {
  const TypeRefMask first = read.Read;
  if (second == first) return true;
  const TypeRefMask declared = read.Declared;
  // Whether the property has a type at all decides the report of an unknown
  // property, whether an array is made for an item written into it, and the
  // type read where nothing is declared.
  const bool emptinessCounts = read.ReportUnknown || declared.IsAnyType() || (read.EnsureArray && !declared.IsHint());
  if (emptinessCounts && second.IsVoid() != first.IsVoid()) return false;
  // An item written into it: both reads made the same array of the item.
  if (read.EnsureArray && (declared.IsHint() || second.IsVoid())) return true;
  // Otherwise the type read is merged into the declared one.
  return !declared.IsAnyType() && !first.IsAnyType() && !second.IsAnyType() && (declared | first) == (declared | second);
}
}  // namespace

bool TablesAnalysisVisitor::SecondPassRepeatsFirst() {
  if (RepeatsWalk() || !Requires2ndPass() || SecondPass()) return false;
  // The second pass reads each property from the store first and falls
  // back on what the routine wrote itself, which is all the first knew.
  for (const DynamicRead& read : dynamicReads_) {
    const TypeRefMask stored = StoredPropertyType(*read.Key);
    if (!ReadsAlike(read, TypeCtx().WithoutNull(stored.IsVoid() ? read.Own : stored))) return false;
  }
  return true;
}

void TablesAnalysisVisitor::EndWithoutSecondPass(Graph::ControlFlowGraph& graph) {
  OnSecondPass();
  EndFinalPass(graph);
}

void TablesAnalysisVisitor::HandleUnreachableBlocks(const UnreachableBlockVisitor::Result& result) {
  LangElement* declaration = Routine().Element();
  if (declaration == nullptr || result.Incomplete) return;
  uint8_t flags = 0;
  if (result.ExceptionExitReachable) flags |= 2;
  if (result.ExitUnreachable && FastCast<GlobalCode>(declaration) == nullptr) {
    MethodDecl* method = nullptr;
    flags |= RoutineHelpers::IsMethod(Routine(), method) ? 16 : 8;
  }
  if (flags != 0) NoReturnsFlagsProperty::Add(*declaration, flags);
}

TypeRefMask TablesAnalysisVisitor::GetPropertyExpectedType(Syntax::Ast::TypeRef* hint, IDocBlock* docBlock, Expression* initializer) {
  const auto* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&Routine());
  if (hint != nullptr) return TypeCtx().GetTypeMask(hint, types, nullptr).WithIncludesSubclasses(true);
  if (docBlock == nullptr || types == nullptr) return 0;
  DocComments::VarTag* tag = nullptr;
  for (DocComments::IDocEntry* e = docBlock->FirstEntry(); e && !tag; e = e->Next())
    if (typeid(*e) == typeid(DocComments::VarTag)) tag = static_cast<DocComments::VarTag*>(e);
  if (tag == nullptr || DocComments::ViewOf(tag->TypeName()).empty()) return 0;
  const Syntax::NamingContext* naming = DocComments::DocCommentExtensions::GetNamingContext(docBlock->ContainingElement());
  TypeRefMask mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), DocComments::ViewOf(tag->TypeName()), naming, types);
  if (!mask.IsAnyType() && FastCast<NullLiteral>(initializer) != nullptr) mask = mask | TypeCtx().GetNullTypeMask();
  return mask.WithIsHint(true);
}

void TablesAnalysisVisitor::AnalyzeCtorInit(MethodDecl& constructor) {
  TypeDecl* type = constructor.ContainingType();
  if (type == nullptr) return;
  const Syntax::QualifiedName className = type->QualifiedName();
  const Text::Span classSpan = type->Name().Span;
  const auto* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&Routine());
  const TypeRefMask self = types ? types->GetSelfTypeRef(TypeCtx()) : TypeRefMask::AnyType();
  auto record = [&](std::u16string_view name, TypeRefMask mask) {
    dynamicProperties_->SetPropertyType({className, std::u16string(name)}, mask);
  };
  for (TypeMemberDecl* member : type->Members()) {
    if (auto* list = FastCast<FieldDeclList>(member)) {
      std::shared_ptr<IDocBlock> doc = PHPDocBlockHelper::GetDocComment(*list);
      for (size_t i = 0; i < list->Fields().size(); ++i) {
        FieldDecl* field = list->Fields()[i];
        Expression* init = field ? field->Initializer() : nullptr;
        if (init == nullptr) continue;
        VisitElement(init);
        const TypeRefMask expected = GetPropertyExpectedType(list->Type(), doc.get(), init);
        if (!expected.IsAnyType() && !expected.IsVoid() && !expected.IsHint())
          CheckPropertyAssignment(field->Name().Value(), field->NameSpan(), self, classSpan, expected, init->TypeMask(), init->Span());
        record(field->Name().Value(), init->TypeMask());
      }
    } else if (auto* constants = FastCast<ConstDeclList>(member)) {
      for (ClassConstantDecl* constant : constants->Constants())
        if (constant && constant->Initializer()) VisitElement(constant->Initializer());
    }
  }
  for (FormalParam* param : constructor.Signature().FormalParams) {
    if (param == nullptr || !param->IsConstructorProperty() || param->InitValue() == nullptr) continue;
    Expression* value = param->InitValue();
    VisitElement(value);
    if (param->TypeHint() != nullptr) {
      const TypeRefMask declared = TypeCtx().GetTypeMask(param->TypeHint(), types, nullptr).WithIncludesSubclasses(true);
      CheckPropertyAssignment(param->VarName().Value(), param->Name().Span(), self, classSpan, declared, value->TypeMask(), value->Span());
    } else {
      record(param->VarName().Value(), value->TypeMask());
    }
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
