/*
 * Decides which nodes a completion list offers at the caret. CompleteNodes dispatches: the usage
 * flags of the node info choose a collector, the first matching test wins, and the node kind
 * narrows what many collectors take. Sequences from FilterTypes and FilterSeq run their filters
 * only when enumerated, while lists tied to the routine or class at the caret are built at once
 * and wrapped. Keywords, magic functions and superglobals need tables that also implement
 * IGlobalNodesCollection and are left out otherwise.
 */
#include "features/completion/engine/NodeCompletion.h"

#include <algorithm>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "phpdoc/tags/TypedTags.h"
#include "analysis/types/TypeRefContext.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/Language.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/FastCast.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "phpdoc/DocBlock.h"
#include "text/Snippets.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Completion {

namespace Ast = Syntax::Ast;
using ControlFlow::TypeRef::TypeRefContext;
using Nodes::NodeKind;
using Nodes::TypeRef::TypeRefMask;
using Parser::NodeUsage;
using Syntax::Tokens;

// The first node under a name wins and later ones are refused, so callers add their preferred
// source first. False means a null node or a name already held; items_ keeps the order of
// insertion.
bool NodeNameSet::Add(NodePtr node) {
  if (!node) return false;
  if (!names_.insert(node->Name()).second) return false;
  items_.push_back(std::move(node));
  return true;
}

namespace {

using Nodes::Project::IGlobalNodesCollection;

// Null when the tables do not offer this collection. Callers must test for it and carry on without
// these nodes.
const IGlobalNodesCollection* GlobalNodes(const TablesPtr& tables) { return dynamic_cast<const IGlobalNodesCollection*>(tables.get()); }

// Unknown means the info sets no limit, so it lets every kind through; otherwise one shared bit is
// enough.
bool Allows(NodeKind kind, NodeKind bit) { return kind == NodeKind::Unknown || HasAnyFlag(kind, bit); }

bool IsIgnored(const Nodes::INode& node) { return HasFlag(node.Kind(), NodeKind::IsIgnored); }

bool IsTraitDecl(const Ast::TypeDecl* type) {
  return type && (static_cast<int32_t>(type->Modifiers()) & static_cast<int32_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
}


// The types of the tables that pass the filter, read when enumerated.
template <class F>
NodeSeq FilterTypes(const TablesPtr& tables, F filter) {
  auto source = tables->Types();
  // The closures hold copies of the sequence and the filter because they run after this function
  // has returned. Each call of the outer one starts a new walk from the first type.
  return NodeSeq([source, filter]() -> NodeSeq::Cursor {
    // The iterator sits behind a shared pointer so that the inner lambda, whose captures are
    // const, can still advance it. Copies of one cursor therefore share their position.
    auto it = std::make_shared<decltype(source.begin())>(source.begin());
    return [it, filter]() -> std::optional<NodePtr> {
      // A default-built iterator serves as the end mark.
      while (*it != decltype(source.begin())()) {
        auto type = **it;
        // Advance before the return below, or the next call would yield the same type again.
        ++*it;
        if (type && filter(*type)) return NodePtr(type);
      }
      return std::nullopt;
    };
  });
}

// The same lazy walk as FilterTypes, for a sequence of another node type.
template <class T, class F>
NodeSeq FilterSeq(Nodes::Sequence<std::shared_ptr<const T>> source, F filter) {
  return NodeSeq([source, filter]() -> NodeSeq::Cursor {
    auto it = std::make_shared<decltype(source.begin())>(source.begin());
    return [it, filter]() -> std::optional<NodePtr> {
      while (*it != decltype(source.begin())()) {
        auto node = **it;
        ++*it;
        if (node && filter(*node)) return NodePtr(node);
      }
      return std::nullopt;
    };
  });
}

template <class T>
NodeSeq AllOf(Nodes::Sequence<std::shared_ptr<const T>> source) {
  // The filter admits everything, but FilterSeq still drops null entries.
  return FilterSeq(std::move(source), [](const T&) { return true; });
}

template <class T>
NodeSeq FromList(const std::vector<std::shared_ptr<const T>>& list) {
  // Copied now, not on enumeration, so the sequence does not depend on the list afterwards.
  std::vector<NodePtr> nodes;
  nodes.reserve(list.size());
  for (const auto& node : list)
    if (node) nodes.push_back(node);
  return NodeSeq::FromVector(std::move(nodes));
}

NodeSeq Concat(std::initializer_list<NodeSeq> parts) {
  NodeSeq result;
  // Parts are joined from left to right, so the order of the arguments is the order of the result.
  for (const auto& part : parts) result = NodeSeq::ConcatSafe(result, part);
  return result;
}

// Traits pass this test; places where a trait cannot stand, such as type hints, exclude them
// themselves.
bool IsListedType(const Nodes::ITypeNode& type) {
  return !type.IsAnonymous() && !NodeResolver::IsInternal(type) && !IsIgnored(type);
}

Syntax::QualifiedName DeclaredName(const Ast::TypeDecl* type) {
  // Outside a class the name is empty, so comparing candidates with it excludes no named type.
  return type ? Parser::Language::FullName(type) : Syntax::QualifiedName();
}

// Keywords whose own test admits the caret's place.
NodeSeq ApplicableKeywords(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const auto* global = GlobalNodes(tables);
  if (!global) return {};
  const auto& context = info.Context();
  const Ast::LangElement* scope = context.Routine ? context.Routine->Element() : nullptr;
  const bool inType = context.IsInTypeDeclaration();
  std::vector<NodePtr> nodes;
  for (const auto& keyword : global->Keywords())
    if (keyword && keyword->IsApplicableIn(scope, inType)) nodes.push_back(keyword);
  return NodeSeq::FromVector(std::move(nodes));
}

// Names must match exactly. The result follows the order of the keyword table, not that of the
// expected list, and a missing list gives nothing.
NodeSeq ExpectedKeywords(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const auto* global = GlobalNodes(tables);
  const auto* expected = info.Expected();
  if (!global || !expected) return {};
  std::vector<NodePtr> nodes;
  for (const auto& keyword : global->Keywords())
    if (keyword && std::find(expected->begin(), expected->end(), keyword->Name()) != expected->end()) nodes.push_back(keyword);
  return NodeSeq::FromVector(std::move(nodes));
}

std::shared_ptr<ClassRefGraph> GraphOf(const TablesPtr& tables) {
  return ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
}

}  // namespace

// The template types declared around the caret, innermost first.
std::vector<NodePtr> TemplateTypeNames(const ICodeSenseNodeInfo& info) {
  std::vector<NodePtr> nodes;
  const auto& context = info.Context();
  auto* code = context.File ? context.File->GlobalCodeElement() : nullptr;
  if (!code) return nodes;
  auto* scope = NodeResolver::FindScopeBelow(std::span<Ast::Statement* const>(code->Statements().begin(), code->Statements().end()),
                                             context.Position);
  if (!scope) return nodes;
  // No duplicates are removed here: a name that the walk yields twice is listed twice, the inner
  // declaration first.
  for (ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TemplateTypesEnumerator walk(scope); walk.MoveNext();) {
    const auto* tag = walk.Current();
    if (!tag || tag->IdentifierText().empty()) continue;
    // A template without a bound gets an empty text.
    std::u16string bound = tag->TypeName() ? std::u16string(*tag->TypeName()) : std::u16string();
    nodes.push_back(std::make_shared<Tables::TemplateTypeNode>(context.File, std::u16string(tag->IdentifierText()), std::move(bound),
                                                               std::u16string(tag->DescriptionView())));
  }
  return nodes;
}

// ---- dispatch ----

NodeSeq NodeCompletion::CompleteNodes(const TablesPtr& tables, const std::shared_ptr<const ICodeSenseNodeInfo>& infoPtr) {
  // A missing info is an error of the caller and throws; missing tables only mean there is nothing
  // to list.
  if (!infoPtr) throw Platform::ArgumentNullException("info");
  if (!tables) return {};
  const ICodeSenseNodeInfo& info = *infoPtr;
  const NodeUsage u = info.Usage();
  const NodeKind kind = info.NodeKind();
  const auto& context = info.Context();

  // Declarations are settled entirely in this block. The flags must equal one of the pairs below,
  // and nothing falls through to the later tests, which would offer existing names where a new one
  // is being written.
  if (HasFlag(u, NodeUsage::Declaration)) {
    if (u == (NodeUsage::Declaration | NodeUsage::FunctionName)) {
      if (kind == NodeKind::Function) {
        std::vector<NodePtr> nodes;
        if (const auto* global = GlobalNodes(tables))
          for (const auto& function : global->MagicFunctions())
            if (function) nodes.push_back(std::make_shared<Tables::FunctionOverrideNode>(function, context.NamingContext.get()));
        return NodeSeq::FromVector(std::move(nodes));
      }
      // An override needs a class around the caret; a method name without one gets an empty list.
      if (kind == NodeKind::Method && context.TypeDecl) return NodeSeq::FromVector(GetPossibleOverrides(tables, info));
      return {};
    }
    if (u == (NodeUsage::Declaration | NodeUsage::NamespaceName)) return NodeSeq::FromVector(GetNamespaceCompletion(tables));
    if (u == (NodeUsage::Declaration | NodeUsage::PropertyHook)) {
      std::vector<NodePtr> hooks;
      // The get and set hooks, each in arrow, block and bodiless form. $1 and $0 are snippet tab
      // stops, $0 being where the caret ends up.
      for (const char16_t* snippet : {u"get => $1;", u"get { $0 }", u"get;", u"set => $1;", u"set { $0 }", u"set;"})
        hooks.push_back(Tables::KeywordNode::FromSnippet(snippet));
      return NodeSeq::FromVector(std::move(hooks));
    }
    return {};
  }
  if (u == NodeUsage::None) return {};

  // From here the flags are tested one by one and the first hit returns, so order decides for
  // combined usages: Locals together with Keywords is answered by GetLocals. Moving a test changes
  // which list such a caret gets.
  if (HasFlag(u, NodeUsage::Locals)) return GetLocals(tables, info);
  if (HasFlag(u, NodeUsage::LocalVariables)) return NodeSeq::FromVector(GetLocalVariables(tables, info));
  if (HasFlag(u, NodeUsage::GlobalVariables)) return AllOf(tables->GlobalVars());
  if (HasFlag(u, NodeUsage::TypeMembers)) return GetTypeMembers(tables, info);
  if (HasFlag(u, NodeUsage::ArrayKeys)) return NodeSeq::FromVector(GetArrayIndexes(tables, info));
  if (HasFlag(u, NodeUsage::FunctionStrings)) return NodeSeq::FromVector(GetFunctionStrings(tables, info));
  if (HasFlag(u, NodeUsage::TypeHints)) return GetTypeHints(tables, info);
  if (HasFlag(u, NodeUsage::New)) {
    // ThrowNew and Attribute refine New and are read only when New is set too. With both present,
    // ThrowNew decides.
    if (HasFlag(u, NodeUsage::ThrowNew)) return AfterThrowNew(tables, info);
    if (HasFlag(u, NodeUsage::Attribute))
      return FilterTypes(tables, [](const Nodes::ITypeNode& type) {
        if (!CanBeInstantiated(type) || NodeResolver::IsInternal(type) || IsIgnored(type)) return false;
        auto* attributed = FastCast<const Nodes::INodeWithPHPAttributes>(&type);
        // A node that cannot report its PHP attributes is kept, since nothing shows that it is
        // unfit.
        if (!attributed) return true;
        // Otherwise the class must itself carry the Attribute attribute, as PHP asks of classes
        // used in #[...].
        return ControlFlow::Analysis::Helpers::SemanticUtils::HasAttribute(&type, Syntax::QualifiedName(Syntax::Name(u"Attribute")));
      });
    return AfterNew(tables, info);
  }
  if (HasFlag(u, NodeUsage::Types))
    return NodeSeq::ConcatSafe(FilterTypes(tables, [](const Nodes::ITypeNode& type) { return !type.IsTrait() && IsListedType(type); }),
                               GetReserveds(tables, info));
  if (HasFlag(u, NodeUsage::Extends)) {
    // Captured by value because the filter runs after this call has returned. The class being
    // declared is left out, as it cannot extend itself.
    Syntax::QualifiedName self = DeclaredName(context.TypeDecl);
    return FilterTypes(tables, [self](const Nodes::ITypeNode& type) {
      return type.IsClass() && !type.IsFinal() && IsListedType(type) && !type.QualifiedName().Equals(self);
    });
  }
  if (HasFlag(u, NodeUsage::Implements)) {
    Syntax::QualifiedName self = DeclaredName(context.TypeDecl);
    // Unlike IsListedType this needs no test for anonymous types: only interfaces pass, and PHP
    // has no anonymous ones.
    return FilterTypes(tables, [self](const Nodes::ITypeNode& type) {
      return type.IsInterface() && !NodeResolver::IsInternal(type) && !IsIgnored(type) && !type.QualifiedName().Equals(self);
    });
  }
  if (HasFlag(u, NodeUsage::Labels)) {
    if (context.IsInTypeDeclaration() || !context.Routine) return {};
    std::vector<NodePtr> labels;
    // A goto reaches only labels of its own function, so the search keeps to the scope of this
    // routine.
    for (auto* label : Syntax::QueryExtensions::ElementsInScope<Ast::LabelStmt>(context.Routine->Element()))
      if (label) labels.push_back(std::make_shared<Tables::LabelNode>(std::u16string(label->Name())));
    return NodeSeq::FromVector(std::move(labels));
  }
  if (HasFlag(u, NodeUsage::Keywords)) return GetKeywords(tables, info);
  if (HasFlag(u, NodeUsage::Use)) {
    // Outside a class, use imports names; inside one it takes in traits, so only those are listed.
    if (!context.TypeDecl) return GetUseCompletion(tables, info);
    return FilterTypes(tables, [](const Nodes::ITypeNode& type) {
      return type.IsTrait() && !NodeResolver::IsInternal(type) && !IsIgnored(type);
    });
  }
  if (HasFlag(u, NodeUsage::TraitAdaptation)) {
    // The caret must lie in a trait use of the class body. With another member, or none, there is
    // nothing to adapt.
    auto* member = context.TypeDecl ? Syntax::QueryExtensions::TypeMemberAtPosition(context.TypeDecl, context.Position) : nullptr;
    auto* use = FastCast<Ast::TraitsUse>(member);
    if (!use) return {};
    std::vector<NodePtr> nodes;
    // "Trait::" inside the adaptations: the methods of the traits named.
    if (auto names = info.TypeNames(); !names.empty()) {
      if (HasFlag(kind, NodeKind::Method))
        for (const auto& name : names)
          if (auto type = FastPointerCast<const Nodes::ITypeNode>(tables->GetClass(name)))
            for (const auto& method : type->Methods()) nodes.push_back(method);
      return NodeSeq::FromVector(std::move(nodes));
    }
    for (auto* trait : use->TraitsList()) {
      if (!trait) continue;
      auto* named = FastCast<Ast::INamedTypeRef>(trait);
      if (!named) continue;
      auto type = FastPointerCast<const Nodes::ITypeNode>(tables->GetClass(named->ClassName()));
      if (!type) continue;
      // Bare method names are listed only when the statement uses a single trait. With "use A, B {
      // }" a bare name could belong to either, so only A and B are offered, and their methods
      // follow once a trait is named.
      if (use->TraitsList().size() == 1 && HasFlag(kind, NodeKind::Method))
        for (const auto& method : type->Methods()) nodes.push_back(method);
      if (HasFlag(kind, NodeKind::Type)) nodes.push_back(type);
    }
    return NodeSeq::FromVector(std::move(nodes));
  }
  // NoCompletion switches this branch off even when Expected is set.
  if (HasFlag(u, NodeUsage::Expected) && !HasFlag(u, NodeUsage::NoCompletion)) {
    std::vector<NodePtr> list;
    // Member kinds are answered on their own: the early return keeps global functions, constants
    // and types out of a member list.
    if (HasFlag(kind, NodeKind::IsTypeMember)) {
      if (HasFlag(kind, NodeKind::Method))
        for (auto& method : GetMethods(tables, info)) list.push_back(std::move(method));
      if (HasFlag(kind, NodeKind::ClassConstant))
        for (const auto& name : info.TypeNames())
          if (auto type = FastPointerCast<const Nodes::ITypeNode>(tables->GetClass(name)))
            for (const auto& constant : type->Constants()) list.push_back(constant);
      return NodeSeq::FromVector(std::move(list));
    }
    NodeSeq result;
    if (HasFlag(kind, NodeKind::Keyword)) {
      if (const auto* global = GlobalNodes(tables)) result = FromList(global->PHPDocKeywords());
      // Adds a ready @param line for each parameter still undocumented, after the general doc
      // keywords.
      result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(SuggestedPhpDocTags(info)));
    }
    if (HasFlag(kind, NodeKind::Type)) {
      std::vector<NodePtr> primitives;
      for (auto name : ControlFlow::TypeRef::Helpers::PHPDoc::KnownTypes())
        primitives.push_back(std::make_shared<Tables::PrimitiveTypeNode>(std::u16string(name)));
      result = Concat({result, FilterTypes(tables, IsListedType), NodeSeq::FromVector(std::move(primitives)),
                       NodeSeq::FromVector(TemplateTypeNames(info))});
    }
    if (HasFlag(kind, NodeKind::Function)) result = NodeSeq::ConcatSafe(result, AllOf(tables->Functions()));
    if (HasFlag(kind, NodeKind::Constant)) result = NodeSeq::ConcatSafe(result, AllOf(tables->Constants()));
    return result;
  }
  // Tested for equality, so a path usage combined with other flags is not answered here.
  if (u == NodeUsage::Path) return NodeSeq::FromVector(NodeResolver::CompletePathNodes(info));
  return {};
}

std::vector<NodePtr> NodeCompletion::CollectExpectedNodes(const TablesPtr& tables, const ICodeSenseNodeInfo& info, bool& hasConstantUse) {
  std::vector<NodePtr> list;
  NodeResolver::CollectExpectedNodes(list, tables, info, hasConstantUse, true);
  return list;
}

// ---- collectors ----

NodeSeq NodeCompletion::GetLocals(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const NodeKind kind = info.NodeKind();
  NodeSeq result;
  // The order of these steps is the order of the joined sequence: types, functions, constants,
  // keywords, variables.
  if (Allows(kind, NodeKind::Type)) result = FilterTypes(tables, IsListedType);
  if (Allows(kind, NodeKind::Function))
    result = NodeSeq::ConcatSafe(result, FilterSeq(tables->Functions(), [](const Nodes::IFunctionNode& f) { return !IsIgnored(f); }));
  if (Allows(kind, NodeKind::Constant)) result = NodeSeq::ConcatSafe(result, AllOf(tables->Constants()));
  if (Allows(kind, NodeKind::Keyword)) result = NodeSeq::ConcatSafe(result, ApplicableKeywords(tables, info));
  if (Allows(kind, NodeKind::Variable)) result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(GetLocalVariables(tables, info)));
  // The reserved class names and magic constants are added whatever the kind says, since they
  // depend only on where the caret stands.
  return Concat({result, NodeSeq::FromVector(GetReserveds(tables, info)), NodeSeq::FromVector(GetPseudoConsts(tables, info))});
}

std::vector<NodePtr> NodeCompletion::GetLocalVariables(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const auto& context = info.Context();
  // A routine without a body, such as an abstract method, has no locals to offer.
  if (!context.Routine || !context.Routine->Body()) return {};
  // The set keeps the first node of a name, so sources run from the most to the least informed:
  // $this, the flow analysis, superglobals, globals, and last the raw tokens.
  NodeNameSet set;
  // One view of the locals at the caret, shared by all the variable nodes created for this
  // request.
  auto locals = std::make_shared<Tables::LocalsAtCaret>(context.Routine, context.Position, tables.get());
  if (ControlFlow::RoutineHelpers::HasThisVariable(*context.Routine)) set.Add(std::make_shared<Tables::ThisVariableNode>(locals));
  if (const auto* table = locals->Table())
    for (const auto& variable : table->Variables())
      if (!variable.VarName.empty()) set.Add(std::make_shared<Tables::VariableNode>(variable.VarName, locals, context.Position));
  if (const auto* global = GlobalNodes(tables))
    for (const auto& variable : global->AutoGlobalVars()) set.Add(variable);
  // At file level the locals are the global variables, so those known to the tables belong in the
  // list too.
  if (FastCast<Ast::GlobalCode>(context.Routine->Element()) && !context.Routine->TypeCtx())
    for (const auto& variable : tables->GlobalVars()) set.Add(variable);
  // Finds variables that stand in the text being typed but have not come out of the analysis.
  if (context.TokenBuffer) CollectVariablesFromTokens(*context.TokenBuffer, context.CaretPosition, set, locals);
  return std::move(set.Items());
}

// Walks back from the caret to a function or class keyword, then forward past the caret, and adds
// each variable in that stretch. In "function f($a) { if ($a) { $b = 1; $" two opening braces
// bring the balance to -2, the walk stops at function, and $a and $b are gathered. Names already
// in the set keep the node they have.
void NodeCompletion::CollectVariablesFromTokens(Parser::TokensBuffer& buffer, int32_t caret, NodeNameSet& set,
                                                const std::shared_ptr<Tables::LocalsAtCaret>& locals) {
  Parser::TokensBuffer::Reader tokens(buffer);
  tokens.Tokenize(caret, Parser::TokensBuffer::Any);
  // Looks up the character left of the caret, which belongs to the token being typed; at offset 0
  // there is none, so 0 itself is used.
  const int32_t caretIndex = tokens.FindTokenIndex(caret > 0 ? caret - 1 : 0);
  if (caretIndex < 0) return;
  int32_t start = caretIndex;
  int32_t balance = 0;
  for (;;) {
    // Goes back at most 512 tokens: with the caret at token 600 the stretch begins at token 88.
    if (caretIndex - start >= 512) {
      start = caretIndex - 512;
      break;
    }
    if (start <= 0) break;
    const Tokens token = tokens[start].Token;
    // Read backwards, an opening brace lowers the balance and a closing one raises it, so a
    // complete block cancels out and a negative value counts the blocks open around the caret.
    if (token == Tokens::T_LBRACE) --balance;
    if (token == Tokens::T_RBRACE) ++balance;
    // A function keyword counts only at balance zero or below; above zero it lies inside a block
    // that was closed before the caret. The third unclosed brace ends the walk as well.
    if ((token == Tokens::T_FUNCTION && balance <= 0) || token == Tokens::T_CLASS || balance < -2) break;
    --start;
  }
  // The whole file is the routine here: the analysis already knows its variables.
  if (start <= 0) return;
  int32_t end = caretIndex;
  // Forward the stretch ends at the next brace or after 128 tokens, so variables further along in
  // the same block are offered too.
  for (int32_t steps = 0; steps < 128; ++steps, ++end) {
    const Tokens token = tokens[end].Token;
    if (token == Tokens::END || token == Tokens::T_LBRACE || token == Tokens::T_RBRACE) break;
  }
  for (int32_t i = start; i < end; ++i) {
    const auto token = tokens[i];
    if (token.Token != Tokens::T_VARIABLE) continue;
    // Skips the variable the caret touches, both ends included, or a half-typed name would propose
    // itself.
    if (token.Span.Start <= caret && caret <= token.Span.End()) continue;
    std::u16string_view text = tokens.TextOf(token.Span);
    // A lone dollar sign carries no name.
    if (text.size() < 2) continue;
    // The set holds names without the dollar sign. Testing first spares building a node that Add
    // would refuse.
    if (!set.Contains(text.substr(1)))
      set.Add(std::make_shared<Tables::VariableNode>(std::u16string(text.substr(1)), locals, token.Span.Start));
  }
}

NodeSeq NodeCompletion::GetKeywords(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  if (!GlobalNodes(tables)) return {};
  // A list of expected names takes over completely, even when empty: the keywords' own tests of
  // the place are then not asked.
  if (info.Expected()) return ExpectedKeywords(tables, info);
  return ApplicableKeywords(tables, info);
}

// Gives self, static and parent as they apply to the class at the caret; outside a class there are
// none.
std::vector<NodePtr> NodeCompletion::GetReserveds(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const auto* type = info.Context().TypeDecl;
  const auto* global = GlobalNodes(tables);
  if (!type || !global) return {};
  std::vector<NodePtr> nodes;
  if (auto self = global->GetSelfNode(type)) nodes.push_back(self);
  if (auto statics = global->GetStaticNode(type)) nodes.push_back(statics);
  // parent needs a base class. A trait gets it regardless, because its parent is that of whichever
  // class uses it.
  if (type->BaseClass() || IsTraitDecl(type))
    if (auto parent = global->GetParentNode(type)) nodes.push_back(parent);
  return nodes;
}

// Offers only magic constants that mean something at the caret: line, file and directory
// everywhere, the others by the enclosing class, routine or namespace.
std::vector<NodePtr> NodeCompletion::GetPseudoConsts(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  using Types = Ast::PseudoConstUse::Types;
  const auto& context = info.Context();
  auto* summaries = dynamic_cast<const Tables::ISummaryTables*>(tables.get());
  Ast::LangElement* element = context.Routine ? context.Routine->Element() : nullptr;
  std::vector<NodePtr> nodes;
  auto add = [&](Types kind) { nodes.push_back(std::make_shared<Tables::PseudoConstNode>(summaries, kind, context)); };
  add(Types::Line);
  add(Types::File);
  add(Types::Dir);
  if (context.TypeDecl) add(Types::Class);
  if (IsTraitDecl(context.TypeDecl)) add(Types::Trait);
  // Element kinds are tested singly, so a method gets both the function and the method constant,
  // while a plain function or closure gets only the first.
  if (FastCast<Ast::MethodDecl>(element) || FastCast<Ast::FunctionDecl>(element) || FastCast<Ast::LambdaFunctionExpr>(element))
    add(Types::Function);
  if (FastCast<Ast::MethodDecl>(element)) add(Types::Method);
  if (FastCast<Ast::PropertyHookDecl>(element)) add(Types::Property);
  if (context.NamingContext && context.NamingContext->CurrentNamespace) add(Types::Namespace);
  return nodes;
}

NodeSeq NodeCompletion::GetTypeHints(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const NodeKind kind = info.NodeKind();
  NodeSeq result;
  if (Allows(kind, NodeKind::Type))
    result = FilterTypes(tables, [](const Nodes::ITypeNode& type) { return IsListedType(type) && !type.IsTrait(); });
  // A kind that names no keywords leaves them out, but the reserved class names are still added.
  if (kind != NodeKind::Unknown && !HasFlag(kind, NodeKind::Keyword))
    return NodeSeq::ConcatSafe(result, NodeSeq::FromVector(GetReserveds(tables, info)));
  return Concat({result, ApplicableKeywords(tables, info), NodeSeq::FromVector(GetReserveds(tables, info))});
}

// Internal types still pass; the attribute branch of CompleteNodes and IsExceptionClass exclude
// them on their own.
bool NodeCompletion::CanBeInstantiated(const Nodes::ITypeNode& type) {
  return type.IsClass() && !type.IsAbstract() && !type.IsAnonymous();
}

bool NodeCompletion::IsExceptionClass(const Nodes::ITypeNode& type, ClassRefGraph& graph) {
  if (!CanBeInstantiated(type) || NodeResolver::IsInternal(type)) return false;
  static const Syntax::QualifiedName exception{Syntax::Name(u"Exception")};
  auto name = type.QualifiedName();
  // The base class is compared by name first, so Exception itself is accepted without relying on
  // the subclass test.
  return name.Equals(exception) || graph.IsSubclassOf(name, exception);
}

NodeSeq NodeCompletion::AfterNew(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  // Variables belong here because PHP allows "new $class", and the reserved names because of "new
  // self" and "new static".
  NodeSeq result = Concat({FilterTypes(tables, [](const Nodes::ITypeNode& type) { return CanBeInstantiated(type); }),
                           NodeSeq::FromVector(GetReserveds(tables, info)), NodeSeq::FromVector(GetLocalVariables(tables, info))});
  // Anonymous classes exist since PHP 7; offered too when the version is unknown.
  bool offerClass = true;
  // A major version of 0 counts as unknown and leaves the offer on; 5 turns it off, 7 and 8 keep
  // it.
  if (auto* environment = dynamic_cast<const ControlFlow::Analysis::Tables::IHasPhpEnvironment*>(tables.get()))
    if (auto id = environment->PhpEnvironmentId(); id && id->Version.Major != 0) offerClass = id->Version.Major >= 7;
  // Reuses the keyword's node from the tables, so without a keyword collection "class" is not
  // offered.
  if (offerClass)
    if (const auto* global = GlobalNodes(tables))
      for (const auto& keyword : global->Keywords())
        if (keyword && keyword->Name() == u"class") {
          result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(std::vector<NodePtr>{keyword}));
          break;
        }
  return result;
}

NodeSeq NodeCompletion::AfterThrowNew(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  auto graph = GraphOf(tables);
  std::vector<NodePtr> exceptions;
  // The types are walked at once rather than lazily, so the graph is needed only during this call.
  for (const auto& type : tables->Types())
    if (type && IsExceptionClass(*type, *graph)) exceptions.push_back(type);
  NodeSeq result = NodeSeq::ConcatSafe(NodeSeq::FromVector(std::move(exceptions)), NodeSeq::FromVector(GetLocalVariables(tables, info)));
  static const Syntax::QualifiedName exception{Syntax::Name(u"Exception")};
  // "throw new self" makes sense only when the enclosing class is itself an exception, so the
  // reserved names wait for that.
  if (const auto* type = info.Context().TypeDecl; type && graph->IsSubclassOf(Parser::Language::FullName(type), exception))
    result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(GetReserveds(tables, info)));
  return result;
}

// The kind decides what can be imported. Keywords come only with an expected list, since the
// general keywords have no place in a use statement.
NodeSeq NodeCompletion::GetUseCompletion(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const NodeKind kind = info.NodeKind();
  NodeSeq result;
  if (HasFlag(kind, NodeKind::Type)) result = FilterTypes(tables, IsListedType);
  if (HasFlag(kind, NodeKind::Function)) result = NodeSeq::ConcatSafe(result, AllOf(tables->Functions()));
  if (HasFlag(kind, NodeKind::Constant)) result = NodeSeq::ConcatSafe(result, AllOf(tables->Constants()));
  if (HasFlag(kind, NodeKind::Keyword) && info.Expected()) result = NodeSeq::ConcatSafe(result, ExpectedKeywords(tables, info));
  return result;
}

// Namespaces are derived from the types alone: App\Models\User yields App\Models, and one that
// holds only functions does not appear.
std::vector<NodePtr> NodeCompletion::GetNamespaceCompletion(const TablesPtr& tables) {
  std::vector<NodePtr> nodes;
  std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> seen;
  for (const auto& type : tables->Types()) {
    if (!type || type->IsAnonymous()) continue;
    auto name = type->QualifiedName();
    auto parts = name.Namespaces();
    // A type in the global namespace has no namespace to offer.
    if (parts.empty()) continue;
    auto node = std::make_shared<Tables::NamespaceNode>(parts);
    // Namespace names ignore case in PHP, so spellings that differ only in case give one node, the
    // first one met.
    if (seen.insert(std::u16string(node->Name())).second) nodes.push_back(std::move(node));
  }
  return nodes;
}

std::vector<NodePtr> NodeCompletion::GetArrayIndexes(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  Ast::Expression* array = info.ArrayExpression();
  // With no array expression to examine, the caret is treated as an ordinary expression and gets
  // the locals.
  if (!array) return GetLocals(tables, info).ToVector();
  std::shared_ptr<TypeRefContext> typeContext;
  TypeRefMask mask = NodeResolver::ResolveExpressionType(tables, info.Context(), array, 0, typeContext);
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  // A type that could be anything tells nothing about its keys, so the array types are read only
  // from a known mask.
  if (typeContext && !mask.IsAnyType()) {
    for (const auto& type : typeContext->GetTypes(typeContext->GetArraysFromMask(mask))) {
      const auto* items = type->ArrayItems();
      if (!items) continue;
      for (const auto& item : *items) {
        std::u16string text;
        // These two masks are worded here and do not reach ToString.
        if (item.Mask.IsVoid())
          text = u"void";
        else if (item.Mask.IsAnyType())
          text = u"mixed";
        else
          text = typeContext->ToString(item.Mask, false, false, false, 0, info.Context().NamingContext.get());
        // A vector with a linear search keeps the keys in the order found. When a later array type
        // repeats a key, the key stays in place and takes the later type: id as int, then id as
        // string, lists one id of type string.
        auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return key.first == item.Key; });
        if (at != keys.end())
          at->second = std::move(text);
        else
          keys.emplace_back(item.Key, std::move(text));
      }
    }
  }
  std::vector<NodePtr> nodes;
  for (auto& [key, text] : keys) nodes.push_back(std::make_shared<Tables::ArrayKeyNode>(key, text));
  // Keys found by the analysis win; the fixed lists below serve only when it found none.
  if (!nodes.empty()) return nodes;
  auto* variable = ControlFlow::Analysis::Helpers::AstUtils::PlainVariable(array);
  if (!variable) return nodes;
  const auto name = ControlFlow::Analysis::Helpers::AstUtils::VarNameRef(*variable).Name();
  // Names are compared without the dollar sign and with case, as PHP variable names are
  // case-sensitive.
  if (name.Value() == u"_SERVER") {
    for (const auto& [key, type] : Tables::ServerVariables::Keys())
      nodes.push_back(std::make_shared<Tables::ServerVarArrayKeyNode>(std::u16string(key)));
  } else if (name.Value() == u"GLOBALS") {
    // Keys of $GLOBALS are names of variables: first the superglobals, then the global variables
    // known to the tables.
    if (const auto* global = GlobalNodes(tables))
      for (const auto& auto_ : global->AutoGlobalVars()) {
        auto* typed = FastCast<const Nodes::INodeWithTypeString>(auto_.get());
        nodes.push_back(std::make_shared<Tables::ArrayKeyNode>(std::u16string(auto_->Name()),
                                                               typed ? typed->TypeString() : std::nullopt));
      }
    for (const auto& variable : tables->GlobalVars())
      if (variable) nodes.push_back(std::make_shared<Tables::GlobalsVarArrayKeyNode>(variable));
  }
  return nodes;
}

}  // namespace Quillon::PHP::CodeSense::Completion

namespace Quillon::PHP::CodeSense::Completion {

// Builds one @param snippet for each parameter that the doc comment at the caret does not mention
// yet. The result stays empty unless the caret is in a doc comment standing before the signature.
std::vector<NodePtr> NodeCompletion::SuggestedPhpDocTags(const ICodeSenseNodeInfo& info) {
  std::vector<NodePtr> result;
  const auto& context = info.Context();
  if (!context.Routine || !context.TokenBuffer) return result;
  const auto& signature = context.Routine->Signature();
  // The signature must begin after the caret, as it does when the comment precedes the routine;
  // without parameters there is nothing to suggest.
  if (!signature.Span.IsValid() || signature.Span.Start <= context.Position || signature.FormalParams.empty()) return result;
  Parser::TokensBuffer::Reader tokens(*context.TokenBuffer);
  tokens.Tokenize(context.CaretPosition, Parser::TokensBuffer::Any);
  const int32_t index = tokens.FindTokenIndex(context.CaretPosition);
  if (index < 0) return result;
  const auto token = tokens[index];
  if (token.Token != Tokens::T_DOC_COMMENT) return result;
  // The whole comment: parameters documented on any of its lines are not offered again.
  // The buffer lexes line by line: a comment over several lines is a run of tokens.
  int32_t first = index, last = index;
  // Spans must touch to count as one comment, so a doc comment separated by whitespace is not
  // drawn in.
  while (first > 0 && tokens[first - 1].Token == Tokens::T_DOC_COMMENT && tokens[first - 1].Span.End() == tokens[first].Span.Start)
    --first;
  for (;;) {
    auto next = tokens[last + 1];
    if (next.Token != Tokens::T_DOC_COMMENT || next.Span.Start != tokens[last].Span.End()) break;
    ++last;
  }
  // The block is parsed from the joined run; a single token would show only the tags of the
  // caret's own line.
  const Text::Span run = Text::Span::FromBounds(tokens[first].Span.Start, tokens[last].Span.End());
  DocComments::DocBlock block(run, tokens.TextOf(run));
  for (auto* parameter : signature.FormalParams) {
    if (!parameter) continue;
    const std::u16string name(parameter->VarName().Value());
    // The tag is looked up without and with the dollar sign, so either way of recording the name
    // counts as documented.
    if (ControlFlow::TypeRef::Helpers::PHPDoc::GetParamTag(&block, -1, name) ||
        ControlFlow::TypeRef::Helpers::PHPDoc::GetParamTag(&block, -1, u"$" + name))
      continue;
    // Stays mixed when the parameter has no type hint or its code comes out empty.
    std::u16string type = u"mixed";
    if (auto* hint = parameter->TypeHint()) {
      std::u16string text = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(hint, context.NamingContext.get());
      if (!text.empty()) type = std::move(text);
    }
    ::Quillon::Text::Snippets::SnippetBuilder snippet;
    // For "?User $owner" this builds "@param ?User $owner ", with the type as a placeholder to
    // overwrite and a last tab stop for the description.
    snippet.Add(u"@param ");
    snippet.AddPlaceholder(type);
    snippet.Add(u" $" + name + u" ");
    snippet.AddTabStop();
    result.push_back(std::make_shared<Tables::DocTagKeywordNode>(u"param", snippet.Build()));
    snippet.Dispose();
  }
  return result;
}

}  // namespace Quillon::PHP::CodeSense::Completion
