/*
 * Finds the declarations that the code element at the caret refers to. ResolveNodes sends type
 * members to ResolveMembers, which first finds the owning classes through GetIsMemberOf, and sends
 * the rest to ResolveLocals, which asks the symbol tables for functions, types and constants and
 * makes nodes for variables. ResolveCallable builds on this and turns a class in a "new"
 * expression into its constructor. Results are BoundNodes, pairing a node with the class it was
 * reached through or with the shared empty context.
 */
#include "features/editor/NodeResolver.h"

#include <algorithm>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Projects.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::Features::Editor {

namespace {

using Nodes::INode;
using Nodes::NodeKind;
using Nodes::NodePtr;
using Nodes::TypeRef::CallSiteContextPtr;
using Nodes::TypeRef::EmptyCallSiteContext;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;
using ControlFlow::TypeRef::Helpers::ClassRefNode;
using CodeSense::Parser::NodeUsage;
using CodeSense::Parser::QualifiedNameExtension;
namespace CSParser = CodeSense::Parser;

const CallSiteContextPtr& Empty() {
  static const CallSiteContextPtr empty = EmptyCallSiteContext::Instance();
  return empty;
}

// Requires all the bits, unlike HasAnyFlag, so a kind that shares only some bits with a composite
// kind does not match.
bool Has(NodeKind kind, NodeKind bits) { return (kind & bits) == bits; }

// The class node as a call site of what it declares: its own pointer shared
// with the graph, which outlives every request on this thread.
CallSiteContextPtr SiteOf(const std::shared_ptr<ClassRefGraph>& graph, ClassRefNode* node) {
  if (!node) return Empty();
  // The aliasing constructor points at the node but shares ownership of the graph, so the context
  // keeps the whole graph alive.
  return CallSiteContextPtr(graph, node);
}

// A leading backslash is cut off and kept as a flag: "\App\Log" is parsed as "App\Log" with
// fullyQualified set. A missing element name is parsed as empty text.
Syntax::QualifiedName ElementQualifiedName(const ICodeSenseNodeInfo& context) {
  std::u16string_view text = context.ElementName() ? std::u16string_view(*context.ElementName()) : std::u16string_view();
  bool fullyQualified = !text.empty() && text.front() == u'\\';
  if (fullyQualified) text.remove_prefix(1);
  return Syntax::QualifiedName::Parse(text, fullyQualified);
}

// Null nodes are ignored and identity is the node pointer alone: when one node is reached through
// two classes, the first context stays.
void AddUnique(std::vector<BoundNode>& list, BoundNode node) {
  if (!node.Node) return;
  for (const auto& existing : list)
    if (existing.Node == node.Node) return;
  list.push_back(std::move(node));
}

}  // namespace

// A null context becomes the shared empty one, so code that reads Context after construction need
// not test for null.
BoundNode::BoundNode(NodePtr node, CallSiteContextPtr context)
    : Node(std::move(node)), Context(context ? std::move(context) : Empty()) {}

// The context is kept, because the unwrapped node was still reached through the same class.
BoundNode BoundNode::Unalias() const {
  if (!Node) return *this;
  return BoundNode(Nodes::NodeExtensions::UnwrapAlias(Node), Context);
}

LocalVariableNode::LocalVariableNode(std::u16string name, std::shared_ptr<const ControlFlow::IRoutine> routine, int32_t position,
                                     std::shared_ptr<const Nodes::Tables::ITables> tables, std::shared_ptr<const void> file,
                                     bool isThis)
    : name_(std::move(name)),
      routine_(std::move(routine)),
      position_(position),
      tables_(std::move(tables)),
      file_(std::move(file)),
      isThis_(isThis) {}

// Compares the name with the routine's formal parameters. None is returned for $this, for a
// variable that is not a parameter and when there is no routine.
std::optional<std::u16string> LocalVariableNode::VariableKeyword() const {
  if (!routine_ || isThis_) return std::nullopt;
  for (auto* parameter : routine_->Signature().FormalParams)
    if (parameter && parameter->VarName().Value() == name_) return std::u16string(u"parameter");
  return std::nullopt;
}

Nodes::TypeRef::TypeRefMask LocalVariableNode::GetExpectedType(Nodes::TypeRef::TypeRefContext& ctx,
                                                               const Nodes::TypeRef::ICallSiteContext*, int32_t flags) const {
  // Answering without analysis is what the flag asks; a variable knows its
  // type only from the analysis of its routine.
  if ((flags & Nodes::Tables::ITableVar::WithoutAnalysis) != 0 || !routine_ || !tables_) return Nodes::TypeRef::TypeRefMask::AnyType();
  // The analysis is asked for the state at position_, so the answer is the type the variable has
  // there, not one for the whole routine.
  auto state = ControlFlow::Analysis::State::AnalyseStateAt(nullptr, position_, routine_, tables_.get(), 1);
  if (!state) return Nodes::TypeRef::TypeRefMask::AnyType();
  const auto mask = state->GetVarType(std::u16string_view(name_));
  if (mask.IsAnyType()) return Nodes::TypeRef::TypeRefMask::AnyType();
  // A type mask has meaning only in the context that produced it. The routine's mask must be
  // carried over into the caller's context before it is returned; its bits could name other types
  // there.
  return ctx.AddToContext(state->Common().Locals().TypeCtx(), mask, 3);
}

// The name is read through the member because the parameter has been moved from, which relies on
// function_ being declared before name_. The function must not be null; a parameter without a name
// gives an empty string.
NamedArgNode::NamedArgNode(std::shared_ptr<const Nodes::IFunctionNode> function, int32_t index)
    : function_(std::move(function)), index_(index), name_(function_->GetParameterName(index).value_or(std::u16string())) {}

Nodes::TypeRef::TypeRefMask NamedArgNode::GetExpectedType(Nodes::TypeRef::TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* access,
                                                          int32_t) const {
  // The access context is passed on so that the function can work out the type for the class it
  // was called on.
  return function_->GetExpectedParamType(ctx, index_, access);
}

// The value of "Foo::class" is a string whatever the class is, so neither the class nor the call
// site is consulted.
Nodes::TypeRef::TypeRefMask PseudoClassConstNode::GetType(Nodes::TypeRef::TypeRefContext& ctx,
                                                          const Nodes::TypeRef::ICallSiteContext*) const {
  return ctx.GetStringTypeMask();
}

bool PseudoClassConstNode::TryGetValue(Nodes::ConstantValue& value) const {
  // Constant values hold UTF-8 here, so the UTF-16 class name is converted.
  value = Platform::Utf16ToUtf8(className_.ToString());
  return true;
}

// Expands one table entry into its declarations. A merged entry gives the nodes it collects;
// another entry gives a single pointer that shares ownership with the entry while pointing at its
// node interface. A null entry or a null node gives an empty list.
std::vector<NodePtr> NodeResolver::NodesOf(const std::shared_ptr<const void>& entry, const INode* asNode) {
  std::vector<NodePtr> result;
  if (!entry) return result;
  if (asNode) {
    if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(asNode)) return merged->Nodes();
    result.emplace_back(entry, asNode);
  }
  return result;
}

void NodeResolver::AddToList(std::vector<BoundNode>& list, const NodePtr& node, const CallSiteContextPtr& context) {
  if (!node) return;
  // Merged nodes are split first, so the duplicate check works on single declarations.
  for (auto& part : NodesOf(node, node.get())) AddUnique(list, BoundNode(part, context));
}

namespace {

// Takes an entry of some table interface that need not be a node type itself. An entry that is a
// node goes through NodesOf; one that is not can still be a merged entry, whose parts are added
// directly. Anything else adds nothing.
template <class T>
void AddTableEntry(std::vector<BoundNode>& list, const std::shared_ptr<const T>& entry, const CallSiteContextPtr& context) {
  if (!entry) return;
  const INode* node = FastCast<const INode>(entry.get());
  if (!node) {
    if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(entry.get())) {
      for (auto& part : merged->Nodes()) AddUnique(list, BoundNode(part, context));
    }
    return;
  }
  for (auto& part : NodeResolver::NodesOf(entry, node)) AddUnique(list, BoundNode(part, context));
}

// The classes an expression's type names, by flow analysis at the caret.
void ClassesOfExpression(ClassRefGraph& graph, const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                         const ICodeSenseNodeInfo& context, std::vector<ClassRefNode*>& result) {
  auto* expression = context.IsMemberOf();
  const auto& routine = context.Context().Routine;
  // Without a routine there is no flow to analyse, so the expression yields no classes.
  if (!expression || !routine) return;
  // $this inside a trait is the trait itself.
  if (auto* type = context.Context().TypeDecl) {
    if (ControlFlow::Analysis::Helpers::AstUtils::IsThisVariable(expression) &&
        (static_cast<uint16_t>(type->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0) {
      result.push_back(graph.GetNode(type->QualifiedName()));
      return;
    }
  }
  auto state = ControlFlow::Analysis::State::AnalyseStateAt(expression, context.Context().Position, routine, tables.get(), 1);
  if (!state) return;
  Nodes::TypeRef::TypeRefMask mask;
  // When the flow state has no type for the expression, the mask stored on the expression itself
  // is used.
  if (!state->TryGetExpressionType(expression, mask)) mask = Nodes::TypeRef::TypeRefMask(expression->TypeMask());
  auto& ctx = state->Common().Locals().TypeCtx();
  // Neither mask names a class, so the result stays empty rather than covering the whole graph.
  if (mask.IsAnyType() || mask.IsVoid()) return;
  // Keeps the object types and removes the primitive ones, because only classes can be looked up
  // in the graph.
  const auto objects = ctx.IsObjectMask() & ~ctx.IsPrimitiveMask();
  for (const auto& type : ctx.GetTypes(mask, objects)) {
    if (!type) continue;
    ClassRefNode* node = graph.GetNode(type->QualifiedName());
    // Different types of a union can lead to the same graph node, which is listed once.
    if (node && std::find(result.begin(), result.end(), node) == result.end()) result.push_back(node);
  }
}

}  // namespace

// Finds the classes whose member the caret is on. An owner expression, as in "$x->run", is decided
// by its type alone; otherwise the written type names, as in "Foo::run", are translated by the
// naming context and looked up. Names without a graph node are dropped, and each class appears
// once, in the order found.
std::vector<ClassRefNode*> NodeResolver::GetIsMemberOf(ClassRefGraph& graph, const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                       const ICodeSenseNodeInfo& context) {
  std::vector<ClassRefNode*> result;
  if (context.IsMemberOf()) {
    ClassesOfExpression(graph, tables, context, result);
    return result;
  }
  const auto* naming = context.Context().NamingContext.get();
  auto* typeDecl = context.Context().TypeDecl;
  for (const auto& written : context.TypeNames()) {
    Syntax::QualifiedName name = written;
    // Only a plain name can be self, static or parent, so only that form gets the reserved-word
    // translation after the naming rules. A name with a namespace or a leading backslash skips it.
    if (!name.IsFullyQualifiedName() && name.Namespaces().empty()) {
      name = CSParser::NameUtils::TranslateReserved(QualifiedNameExtension::Translate(name, naming, false), typeDecl);
    } else {
      name = QualifiedNameExtension::Translate(name, naming, false);
    }
    const auto simple = name.Name().Value();
    // A reserved word that is still there after translation stands for no known class, and looking
    // it up would search for a class really called "self".
    if (name.Namespaces().empty() && (Platform::OrdinalIgnoreCase::Equals(simple, u"self") ||
                                      Platform::OrdinalIgnoreCase::Equals(simple, u"static") ||
                                      Platform::OrdinalIgnoreCase::Equals(simple, u"parent")))
      continue;
    if (auto* node = graph.GetNode(name); node && std::find(result.begin(), result.end(), node) == result.end()) result.push_back(node);
  }
  return result;
}

namespace {

// Looks the name up in each owning class, so a union type can give one member per class. The
// element name must be present, which ResolveNodes checks before the call.
std::vector<BoundNode> ResolveMembers(const std::shared_ptr<const Nodes::Tables::ITables>& tables, const ICodeSenseNodeInfo& context,
                                      bool unalias) {
  std::vector<BoundNode> result;
  auto graph = ClassRefGraph::Get(tables);
  if (!graph) return result;
  std::u16string name = *context.ElementName();
  const NodeKind kind = context.NodeKind();
  for (ClassRefNode* classNode : NodeResolver::GetIsMemberOf(*graph, tables, context)) {
    // A class without a table entry has no declaration to search.
    if (!classNode || !classNode->TableType()) continue;
    const CallSiteContextPtr site = SiteOf(graph, classNode);
    if (Has(kind, NodeKind::Method)) {
      // Method names written in callable arrays keep their quotes.
      std::u16string_view bare = name;
      // One quote is removed at each end: 'run' in a callable array is looked up as run.
      if (!bare.empty() && bare.front() == u'\'') bare.remove_prefix(1);
      if (!bare.empty() && bare.back() == u'\'') bare.remove_suffix(1);
      auto found = classNode->GetMethod(Syntax::Name(bare), false, *graph);
      AddTableEntry(result, found.Member, site);
    } else if (Has(kind, NodeKind::Field)) {
      auto found = classNode->ResolveField(Syntax::Name(std::u16string_view(name)), *graph);
      AddTableEntry(result, found.Member, site);
    } else if (Has(kind, NodeKind::ClassConstant)) {
      // Tested before the constant lookup, because "Foo::class" is no declared constant. It is
      // matched without regard to case, and the node made for it carries the class name.
      if (Platform::OrdinalIgnoreCase::Equals(name, u"class")) {
        AddUnique(result, BoundNode(std::make_shared<PseudoClassConstNode>(classNode->Name()), Empty()));
        continue;
      }
      auto found = classNode->GetConstant(Syntax::Name(std::u16string_view(name)), *graph);
      AddTableEntry(result, found.Member, site);
    }
  }
  if (unalias)
    for (auto& node : result) node = node.Unalias();
  return result;
}

// Collects candidates in two ranks and returns the second only when the first is empty. The kind
// is a set of flags, so the branches are not exclusive: an element that could be both a type and a
// constant gathers results from both.
std::vector<BoundNode> ResolveLocals(const std::shared_ptr<const Nodes::Tables::ITables>& tables, const ICodeSenseNodeInfo& context) {
  std::vector<BoundNode> primary, secondary;
  const NodeKind kind = context.NodeKind();
  const auto* naming = context.Context().NamingContext.get();
  const Syntax::QualifiedName name = ElementQualifiedName(context);
  const auto& file = context.File();

  if (HasAnyFlag(kind, NodeKind::Function)) {
    auto translated = QualifiedNameExtension::TranslateFunctionName(name, context.ElementSpan(), naming);
    auto function = tables->GetFunction(translated.ResolvedName.QualifiedName);
    // The name as resolved in the current namespace comes first. Within namespace App a plain
    // "strlen" asks for App\strlen, then for the global strlen.
    if (!function && translated.FallbackName) function = tables->GetFunction(*translated.FallbackName);
    if (function) {
      std::vector<BoundNode> all;
      AddTableEntry(all, function, Empty());
      // Declarations of this file win over those elsewhere.
      for (auto& node : all) {
        auto* ast = FastCast<const Nodes::Ast::BaseAstNode>(node.Node.get());
        // A declaration counts as local when its file node is the very object the caret's file
        // has. A single declaration is accepted wherever it is.
        bool here = ast && file && ast->GlobalCode() == file->GlobalCodeElement();
        (here || all.size() == 1 ? primary : secondary).push_back(node);
      }
      if (primary.empty()) {
        // None here: every declaration, those removed before the project's
        // PHP version only when nothing else is left.
        auto environment = ControlFlow::Analysis::Tables::PhpEnvironmentProjectExtensions::EnvironmentIdOrDefault(
            FastCast<const ControlFlow::Analysis::Tables::IHasPhpEnvironment>(tables.get()));
        std::vector<BoundNode> removed;
        for (auto& node : secondary) {
          auto* platform = FastCast<const Nodes::INodePlatform>(node.Node.get());
          std::optional<Nodes::Environments::Version> version;
          std::optional<std::u16string> message, replacement;
          const bool gone = platform && platform->CheckTargetPlatform(environment, version, message, replacement) ==
                                            Nodes::PlatformCheckResult::Removed;
          (gone ? removed : primary).push_back(std::move(node));
        }
        // With three declarations elsewhere, one of them removed, two are now primary and the
        // removed one is secondary. If all three are removed, primary stays empty and they are
        // returned at the end, unless a later branch adds something.
        secondary = std::move(removed);
      }
    }
  }
  if (HasAnyFlag(kind, NodeKind::Type)) {
    const bool simple = name.Namespaces().empty() && !name.IsFullyQualifiedName();
    auto* typeDecl = context.Context().TypeDecl;
    const auto text = name.Name().Value();
    const bool reserved = Platform::OrdinalIgnoreCase::Equals(text, u"self") ||
                          Platform::OrdinalIgnoreCase::Equals(text, u"static") ||
                          Platform::OrdinalIgnoreCase::Equals(text, u"parent");
    // A reserved word is resolved to a keyword node tied to the enclosing type. Outside a type
    // nothing is added, and neither is it for parent in a type without a base class.
    if (simple && reserved) {
      if (auto* global = FastCast<const Nodes::Project::IGlobalNodesCollection>(tables.get()); global && typeDecl) {
        std::shared_ptr<const Nodes::IKeywordNode> keyword;
        if (Platform::OrdinalIgnoreCase::Equals(text, u"self")) keyword = global->GetSelfNode(typeDecl);
        else if (Platform::OrdinalIgnoreCase::Equals(text, u"static")) keyword = global->GetStaticNode(typeDecl);
        else if (typeDecl->BaseClass()) keyword = global->GetParentNode(typeDecl);
        if (keyword) primary.emplace_back(keyword, Empty());
      }
    } else {
      Syntax::QualifiedName typeName;
      // Names imported by a use statement are absolute even without a leading backslash: "use
      // App\Log;" means \App\Log whatever the namespace. Inside a type declaration "use" names
      // traits, which follow the ordinary rules in the last branch.
      if (context.Usage() == NodeUsage::Use && !context.Context().IsInTypeDeclaration()) {
        typeName = Syntax::QualifiedName(name.Name(), name.Namespaces(), true);
      } else if (HasAnyFlag(context.Usage(), NodeUsage::Declaration) || name.IsFullyQualifiedName()) {
        // A declaration's name is taken as it stands; translating it through the imports could
        // lead to another class.
        typeName = name;
      } else {
        typeName = CSParser::NameUtils::TranslateReserved(QualifiedNameExtension::Translate(name, naming, false), typeDecl);
      }
      AddTableEntry(primary, tables->GetClass(typeName), Empty());
    }
  }
  if (HasAnyFlag(kind, NodeKind::Constant) && !HasAnyFlag(kind, NodeKind::IsTypeMember)) {
    Syntax::Ast::PseudoConstUse::Types pseudo;
    // Pseudo constants are not looked up in the tables, so they add no node.
    if (!CSParser::ParserFactory::IsPseudoConstant(name, pseudo)) {
      auto translated = QualifiedNameExtension::TranslateConstName(name, context.ElementSpan(), naming);
      auto constant = tables->GetConstant(translated.ResolvedName.QualifiedName);
      if (!constant && translated.FallbackName) constant = tables->GetConstant(*translated.FallbackName);
      // Last attempt for a name written without a namespace: the same name as a global constant.
      if (!constant && name.Namespaces().empty() && !name.IsFullyQualifiedName())
        constant = tables->GetConstant(Syntax::QualifiedName(name.Name(), {}, true));
      AddTableEntry(primary, constant, Empty());
    }
  }
  // Variables are not in the symbol tables, so a node is made from the name, routine and caret
  // position. Its type is not worked out here but only when GetExpectedType is called.
  if (HasAnyFlag(kind, NodeKind::Variable) && !HasAnyFlag(kind, NodeKind::IsTypeMember) && context.Context().Routine) {
    const auto& variable = *context.ElementName();
    const bool isThis = variable == u"this";
    // $this gives a node only where the routine has a type context; other variables do not need
    // one.
    if (!isThis || context.Context().Routine->TypeCtx()) {
      auto node = std::make_shared<LocalVariableNode>(variable, context.Context().Routine, context.Context().Position, tables,
                                                      std::static_pointer_cast<const void>(file), isThis);
      primary.emplace_back(std::move(node), Empty());
    }
  }
  return primary.empty() ? secondary : primary;
}

}  // namespace

// Returns an empty list for missing tables, an empty name or a path. The name check must stay
// ahead of the dispatch, since both helpers dereference the element name.
std::vector<BoundNode> NodeResolver::ResolveNodes(const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                  const ICodeSenseNodeInfo& context, bool unalias) {
  if (!tables) return {};
  if (!context.ElementName() || context.ElementName()->empty()) return {};
  const NodeKind kind = context.NodeKind();
  if (HasAnyFlag(kind, NodeKind::Path)) return {};
  if (!HasAnyFlag(kind, NodeKind::IsTypeMember)) return ResolveLocals(tables, context);
  // Only members reach this test, so a type name in a trait adaptation is still resolved by
  // ResolveLocals.
  if (context.Usage() == NodeUsage::TraitAdaptation) return {};
  return ResolveMembers(tables, context, unalias);
}

// Functions and methods are kept as they are. A type counts only under "new" and when it is not an
// interface, and is then replaced by its constructor. The other nodes are left out.
std::vector<BoundNode> NodeResolver::ResolveCallable(const std::shared_ptr<const Nodes::Tables::ITables>& tables,
                                                     const ICodeSenseNodeInfo& context) {
  std::vector<BoundNode> result;
  if (!tables) return result;
  std::shared_ptr<ClassRefGraph> graph;
  // Aliases are kept here, so a method's node is tested and returned as the class exposes it.
  for (auto& bound : ResolveNodes(tables, context, false)) {
    if (FastCast<const Nodes::IFunctionNode>(bound.Node.get())) {
      AddUnique(result, bound);
    } else if (auto* type = FastCast<const Nodes::ITypeNode>(bound.Node.get());
               type && HasAnyFlag(context.Usage(), NodeUsage::New) && !type->IsInterface()) {
      // The graph is fetched for the first type that needs it and reused for the rest.
      if (!graph) graph = ClassRefGraph::Get(tables);
      if (graph) ResolveConstructor(result, *tables, *graph, graph->GetNode(type->QualifiedName()), 1);
    }
  }
  return result;
}

// Mode 0 takes the constructor of the base class, mode 1 that of the class itself, and mode 2
// those of its subtypes followed by its own; another mode adds nothing. The result tells whether
// the list grew, so it is false when the constructor found was already in the list.
bool NodeResolver::ResolveConstructor(std::vector<BoundNode>& list, const Nodes::Tables::ITables& tables, ClassRefGraph& graph,
                                      ClassRefNode* classNode, int32_t mode) {
  if (!classNode || !classNode->TableType() || classNode->IsInterface()) return false;
  const size_t before = list.size();
  auto add = [&](ClassRefNode* node) {
    // Repeats the checks for base classes and subtypes, which can be absent, undeclared or
    // interfaces even when the starting class is not.
    if (!node || !node->TableType() || node->IsInterface()) return;
    auto found = node->ResolveConstructor(graph);
    if (found.Member) AddTableEntry(list, found.Member, Empty());
  };
  switch (mode) {
    case 0:
      add(classNode->BaseClass());
      break;
    case 1:
      add(classNode);
      break;
    case 2:
      // Subtypes are known only to tables that keep an inheritance graph; with others, mode 2
      // gives the same as mode 1. Subtypes that share an inherited constructor add it once.
      if (auto* inheritance = FastCast<const ControlFlow::Analysis::Tables::ITypeInheritanceGraph>(&tables)) {
        for (const auto& sub : inheritance->GetSubTypes(classNode->Name()))
          if (sub) add(graph.GetNode(sub->QualifiedName()));
      }
      add(classNode);
      break;
    default:
      break;
  }
  return list.size() > before;
}

}  // namespace Quillon::PHP::Features::Editor
