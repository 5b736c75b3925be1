#include "model/project/ProjectGlobalsCache.h"

#include <algorithm>
#include <typeinfo>

#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/PHPDocBlock.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "model/project/NodeHelpers.h"
#include "model/project/ProjectContainer.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/NodeCast.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace SAst = Syntax::Ast;
using TypeRef::TypeRefMask;

GlobalVarNode::GlobalVarNode(Syntax::VariableName name, std::vector<GlobalVarMemento> mementos) : name_(std::move(name)) {
  if (mementos.size() == 1)
    source_ = mementos.front().Source;
  else if (mementos.size() > 1)
    source_ = std::make_shared<const std::vector<GlobalVarMemento>>(std::move(mementos));
}

TypeRefMask GlobalVarNode::GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext*, int32_t flags) const {
  return GetExpectedType(GlobalVarMemento{source_, name_}, ctx, (flags & Tables::ITableVar::WithoutAnalysis) == 0);
}

TypeRefMask GlobalVarNode::GetExpectedType(const GlobalVarMemento& memento, TypeRef::TypeRefContext& ctx, bool analyse) {
  if (const auto* expression = std::get_if<GlobalVarExpression>(&memento.Source))
    return GetExpressionType(*expression, ctx, analyse);
  if (const auto* doc = std::get_if<GlobalVarDocBlock>(&memento.Source)) {
    DocComments::GlobalTag* tag = ControlFlow::TypeRef::Helpers::PHPDoc::GetGlobalTag(doc->Statement->DocComment().get(), memento.Name.Value());
    if (!tag || !tag->TypeName() || tag->TypeName()->empty()) return TypeRefMask::AnyType();
    std::shared_ptr<ControlFlow::IRoutine> routine = Nodes::Helpers::NodeHelpers::GetContainingRoutine(doc->Statement);
    if (!routine) return TypeRefMask::AnyType();
    return ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(ctx, *tag->TypeName(), &routine->NamingCtx(), doc->File);
  }
  if (const auto* list = std::get_if<std::shared_ptr<const std::vector<GlobalVarMemento>>>(&memento.Source)) {
    TypeRefMask folded(0);
    for (const GlobalVarMemento& part : **list)
      folded = ControlFlow::TypeRef::TypeRefContextExtensions::MergeMixedAware(ctx, folded, GetExpectedType(part, ctx, analyse));
    if ((folded.Mask() & TypeRefMask::TypeSlotsMask) != 0) return folded;
  }
  return TypeRefMask::AnyType();
}

namespace {
// Nested type requests on this thread that went into an analysis; shared by
// all projects.
thread_local int32_t nesting = 0;
}  // namespace

TypeRefMask GlobalVarNode::GetExpressionType(const GlobalVarExpression& source, TypeRef::TypeRefContext& ctx, bool analyse) {
  // The routine object is made only for an analysis: most values are simple,
  // and every routine has a file's global code above it, so a value with its
  // file node is known to have a routine.
  std::shared_ptr<ControlFlow::IRoutine> routine;
  auto hasRoutine = [&] {
    if (!routine) routine = Nodes::Helpers::NodeHelpers::GetContainingRoutine(const_cast<SAst::Expression*>(source.Value));
    return routine != nullptr;
  };
  if (source.File == nullptr && !hasRoutine()) return TypeRefMask::AnyType();
  // A literal or simple expression answers without analysis.
  TypeRefMask simple = Ast::AstHelpers::GetExpressionType(source.Value, ctx, source.File);
  if (!simple.IsAnyType() || !analyse) return simple;
  if (!hasRoutine()) return TypeRefMask::AnyType();
  if (nesting > 2) return TypeRefMask::AnyType();
  auto* project = FastCast<Containers::ProjectContainer>(Ast::AstHelpers::GetProject(routine->SourceUnit()));
  if (!project) return TypeRefMask::AnyType();
  const int32_t version = project->Tables()->Version();
  SAst::LangElement* node = routine->Element();
  ControlFlow::RoutineAnalysisStatus status;
  bool running = false;
  std::shared_ptr<const ControlFlow::Analysis::LocalsTable> result;
  bool current = false;
  if (node && ControlFlow::RoutineAnalysisStatus::TryGet(*node, status)) {
    running = status.Running;
    result = ControlFlow::RoutineAnalysisStatus::GetResult(*node);
    current = result && status.TablesVersion == version;
  }
  if (!current && !running) {
    ++nesting;
    try {
      AnalysisContext context;
      result = project->Analysis().EnsureRoutineAnalysed(*routine, context, 4);
    } catch (...) {
      --nesting;
      throw;
    }
    --nesting;
  }
  if (running || !result) return TypeRefMask::AnyType();
  return ctx.AddToContext(result->TypeCtx(), TypeRefMask(source.Value->TypeMask()), 0);
}

ProjectGlobalsCache::ProjectGlobalsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context)
    : ProjectTablesCache(project, std::move(context)) {
  Initialize();
}

bool ProjectGlobalsCache::IsVar(const SAst::Expression* expression, const std::vector<Syntax::VariableName>* declared,
                                bool globalsItems, Syntax::VariableName& name) {
  if (expression == nullptr) return false;
  if (auto* variable = FastCast<const SAst::DirectVarUse>(expression)) {
    if (variable->IsMemberOf() != nullptr) return false;
    if (declared && std::find(declared->begin(), declared->end(), variable->VarName()) == declared->end()) return false;
    name = variable->VarName();
    return true;
  }
  if (auto* item = FastCast<const SAst::ItemUse>(expression); item && globalsItems) {
    auto* array = FastCast<const SAst::DirectVarUse>(item->Array());
    if (!array || array->IsMemberOf() != nullptr || array->VarName().Value() != u"GLOBALS") return false;
    auto* literal = FastCast<const SAst::StringLiteral>(item->Index());
    if (!literal) return false;
    name = Syntax::VariableName(literal->ToString());
    return true;
  }
  return false;
}

namespace {

// Gathers the places in the order found; the nodes are made afterwards, all
// in one block. A visitor rather than a lazy walk: every element of the
// scope is met once, in the same pre-order, without a child list per node,
// and each kind of element reaches the one method that takes it.
class ScopeWalker final : public Syntax::TreeVisitor {
 public:
  ScopeWalker(bool global, ProjectGlobalsCache::NodeArray& list) : global_(global), list_(list) {}

  // The scope's own elements: nested functions and types are neither taken
  // nor entered.
  void VisitFunctionDecl(SAst::FunctionDecl&) override {}
  void VisitMethodDecl(SAst::MethodDecl&) override {}
  void VisitLambdaFunctionExpr(SAst::LambdaFunctionExpr&) override {}
  void VisitPropertyHookDecl(SAst::PropertyHookDecl&) override {}
  void VisitTypeDecl(SAst::TypeDecl&) override {}
  void VisitNamedTypeDecl(SAst::NamedTypeDecl&) override {}
  void VisitAnonymousTypeDecl(SAst::AnonymousTypeDecl&) override {}

  // Each element is taken before its children are visited.
  void VisitValueAssignEx(SAst::ValueAssignEx& x) override {
    TakeAssignment(x);
    TreeVisitor::VisitValueAssignEx(x);
  }
  void VisitRefAssignEx(SAst::RefAssignEx& x) override {
    TakeAssignment(x);
    TreeVisitor::VisitRefAssignEx(x);
  }
  void VisitUnsetStmt(SAst::UnsetStmt& unset) override {
    for (SAst::Expression* variable : unset.VarList()) {
      Syntax::VariableName name;
      if (list_.empty()) break;
      if (!ProjectGlobalsCache::IsVar(variable, nullptr, true, name)) continue;
      // The whole file's list: an unset anywhere drops every earlier node of the name.
      std::erase_if(list_, [&](const GlobalVarPlace& place) { return place.Name() == name; });
    }
    TreeVisitor::VisitUnsetStmt(unset);
  }
  void VisitPHPDocStmt(SAst::PHPDocStmt& docStatement) override {
    TakeDocComment(docStatement);
    TreeVisitor::VisitPHPDocStmt(docStatement);
  }
  void VisitGlobalStmt(SAst::GlobalStmt& statement) override {
    for (SAst::SimpleVarUse* variable : statement.VarList()) {
      Syntax::VariableName name;
      if (!ProjectGlobalsCache::IsVar(variable, nullptr, false, name)) continue;
      declared_.push_back(name);
      if (global_) list_.push_back(GlobalVarPlace::Declared(variable, name));
    }
    TreeVisitor::VisitGlobalStmt(statement);
  }

 private:
  void TakeAssignment(SAst::AssignEx& assign) {
    // Most assignments of a function set a local variable before any global
    // statement: a plain variable (its exact class, which never has an
    // object) then names no global, and IsVar is not asked.
    if (!global_ && declared_.empty() && assign.Target() != nullptr &&
        &typeid(*assign.Target()) == &typeid(SAst::DirectVarUse::LocalDirectVarUse))
      return;
    Syntax::VariableName name;
    if (assign.RValue() && ProjectGlobalsCache::IsVar(assign.Target(), global_ ? nullptr : &declared_, true, name))
      list_.push_back(GlobalVarPlace::Assigned(assign.RValue(), std::move(name)));
  }
  void TakeDocComment(SAst::PHPDocStmt& docStatement) {
    SAst::IDocBlock* doc = docStatement.DocComment().get();
    // Most free-standing comments hold no global tag: told from the text,
    // they stay unparsed until something reads them.
    if (auto* block = FastCast<DocComments::DocBlock>(doc); block && !block->MayHoldTag(u"global")) return;
    for (auto* entry = doc ? doc->FirstEntry() : nullptr; entry; entry = entry->Next()) {
      auto* tag = FastCast<DocComments::GlobalTag>(entry);
      if (!tag || tag->Variable().Name().IsEmpty()) continue;
      list_.push_back(GlobalVarPlace::Documented(&docStatement, tag->Variable().Name()));
    }
  }

  const bool global_;
  ProjectGlobalsCache::NodeArray& list_;
  std::vector<Syntax::VariableName> declared_;
};

void WalkScope(SAst::LangElement* scope, bool global, ProjectGlobalsCache::NodeArray& list) {
  // A function's scope starts at its body.
  if (auto* function = FastCast<SAst::IFunctionDeclaration>(scope)) scope = function->GetBody();
  ScopeWalker walker(global, list);
  walker.VisitElement(scope);
}

}  // namespace

ProjectGlobalsCache::NodeArray ProjectGlobalsCache::Collect(const Ast::GlobalCodeNode& file) {
  NodeArray places;
  SAst::GlobalCode* code = file.GlobalCodeElement();
  if (code == nullptr) return places;
  WalkScope(code, true, places);
  for (SAst::FunctionDecl* function : Ast::AstHelpers::GetDeclaredFunctions(code)) WalkScope(function, false, places);
  places.shrink_to_fit();
  return places;
}

ProjectGlobalsCache::NodeArray ProjectGlobalsCache::GetNodes(const IFileInfo& file) const {
  if (auto* code = FastCast<const Ast::GlobalCodeNode>(&file)) return Collect(*code);
  return {};
}

namespace {
// The node of the file whose tree holds the element.
const Ast::GlobalCodeNode* FileOf(const SAst::LangElement* element) {
  SAst::GlobalCode* code = SAst::AstExtensions::LookupContainingElement<SAst::GlobalCode>(element);
  return code ? Ast::GlobalCodeNode::GetNode(code) : nullptr;
}
}  // namespace

GlobalVarSource GlobalVarPlace::Source() const {
  auto* element = reinterpret_cast<void*>(source_ & ~kTagMask);
  switch (source_ & kTagMask) {
    case kAssigned: {
      auto* value = static_cast<const SAst::Expression*>(element);
      return GlobalVarExpression{value, FileOf(value)};
    }
    case kDocumented: {
      auto* statement = static_cast<SAst::PHPDocStmt*>(element);
      return GlobalVarDocBlock{statement, FileOf(statement)};
    }
    default:
      return GlobalVarSource{};
  }
}

GlobalVarNodePtr ProjectGlobalsCache::Merge(std::span<const GlobalVarPlace> places) {
  if (places.empty()) return nullptr;
  std::vector<GlobalVarMemento> mementos;
  mementos.reserve(places.size());
  for (const GlobalVarPlace& place : places) {
    GlobalVarSource source = place.Source();
    if (!std::holds_alternative<std::monostate>(source)) mementos.push_back({std::move(source), place.Name()});
  }
  return std::make_shared<const GlobalVarNode>(places.front().Name(), std::move(mementos));
}

GlobalVarNodePtr ProjectGlobalsCache::GetNode(const Syntax::VariableName& name) const {
  // The count is read before the places and again before a made node is
  // handed out: a node is only given for the places it was made from, in a
  // map that did not change in between, so none of its places can have
  // gone with a file since (a file's tree outlives its update of the map).
  // A made node's places are compared with the map's where they lie: most
  // calls find one, and a copy of the places would cost an array each.
  const int32_t changes = ChangeCount();
  {
    std::lock_guard lock(madeMutex_);
    if (madeChanges_ == changes)
      if (auto it = made_.find(name); it != made_.end() && HoldsExactly(name, it->second.Places) && ChangeCount() == changes)
        return it->second.Node;
  }
  NodeArray places = NodesUnder(name);
  if (places.empty()) return nullptr;
  GlobalVarNodePtr node = places.size() == 1 ? std::make_shared<const GlobalVarNode>(places.front().Name(), places.front().Source())
                                             : Merge(places);
  std::lock_guard lock(madeMutex_);
  if (madeChanges_ != changes) {
    made_.clear();
    madeChanges_ = changes;
  }
  made_.insert_or_assign(name, MadeNode{std::move(places), node});
  return node;
}

Sequence<GlobalVarNodePtr> ProjectGlobalsCache::EnumerateVars() const {
  Sequence<GlobalVarPlace> places = EnumerateNodes();
  return Sequence<GlobalVarNodePtr>([places]() -> Sequence<GlobalVarNodePtr>::Cursor {
    auto it = std::make_shared<Sequence<GlobalVarPlace>::iterator>(places.begin());
    return [places, it]() -> std::optional<GlobalVarNodePtr> {
      if (*it == places.end()) return std::nullopt;
      const GlobalVarPlace& place = **it;
      auto node = std::make_shared<const GlobalVarNode>(place.Name(), place.Source());
      ++*it;
      return node;
    };
  });
}

}  // namespace Quillon::PHP::Nodes::Project
