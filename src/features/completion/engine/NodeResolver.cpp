/*
 * Answers what the name at the caret stands for and what could be written there. ResolveNodes
 * looks names up in the project tables; for members it first asks GetIsMemberOf for the classes
 * and array shapes on the left side, which may run flow analysis. ResolveCallable narrows that
 * result to functions and constructors, and CollectExpectedNodes uses it to offer argument values
 * for the call around the caret. Path completion stands apart: it works out base directories and
 * reads the file system. Most lookups answer an unknown with an empty result rather than an error.
 */
#include "features/completion/engine/NodeResolver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefs.h"
#include "features/completion/engine/ExpectedArguments.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/Language.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Frameworks.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/Expressions.h"
#include "syntax/NodesFactory.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::CodeSense::Completion {

namespace Ast = Syntax::Ast;
using ControlFlow::TypeRef::TypeRefContext;
using Nodes::NodeKind;
using Nodes::TypeRef::TypeRefMask;
using Parser::NodeUsage;

namespace {

bool IsTraitDecl(const Ast::TypeDecl* type) {
  return type && (static_cast<int32_t>(type->Modifiers()) & static_cast<int32_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
}

// The class nodes of the object types of a mask (not the shapes nor other primitives).
void ClassesOfMask(ClassRefGraph& graph, const TypeRefContext& context, TypeRefMask mask, std::vector<ClassRefNode*>& classes) {
  // Primitive types are removed from the mask first and checked again per type below, so only real
  // class types reach the graph.
  TypeRefMask objects = context.GetObjectsFromMask(mask) & ~context.IsPrimitiveMask();
  for (const auto& type : context.GetTypes(objects)) {
    if (!type->IsObject() || type->IsPrimitiveType()) continue;
    ClassRefNode* node = graph.GetNode(type->QualifiedName());
    if (!node) continue;
    // A generic type is bound to its arguments, which gives a different node than the plain class.
    // Binding may yield null, hence the second check.
    if (!type->TypeArguments().empty()) node = node->Bind(graph, context, type->TypeArguments());
    // Several types of one mask can lead to the same node, which must be listed once.
    if (node && std::find(classes.begin(), classes.end(), node) == classes.end()) classes.push_back(node);
  }
}

}  // namespace

// Expects statements in source order. Returns the innermost declaration around the position or, in
// a gap, the next statement: with spans 10-20 and 30-40, position 25 gives the second, 20 still
// gives the first, and 45 gives null.
Ast::LangElement* NodeResolver::FindScopeBelow(std::span<Ast::Statement* const> statements, int32_t position) {
  for (Ast::Statement* statement : statements) {
    if (!statement) continue;
    Text::Span span = statement->Span();
    auto* ns = FastCast<Ast::NamespaceDecl>(statement);
    // The span of a namespace is stretched to the end of its body, since otherwise a position
    // inside the body could count as lying behind the namespace.
    if (ns && ns->Body()) span = Text::Span(span.Start, std::max(span.End(), ns->Body()->Span().End()) - span.Start);
    if (span.End() < position) continue;
    if (position < span.Start || position >= span.End()) return statement;
    if (ns && ns->Body()) {
      auto* inner = FindScopeBelow(std::span<Ast::Statement* const>(ns->Body()->Statements().begin(), ns->Body()->Statements().end()), position);
      // In an empty body, or behind its last statement, the namespace itself is the answer.
      return inner ? inner : statement;
    }
    if (auto* type = FastCast<Ast::TypeDecl>(statement)) {
      // A member must contain the position, end excluded. Between members the type is returned,
      // not the next member.
      for (auto* member : type->Members())
        if (member && member->Span().Start <= position && position < member->Span().End()) return member;
      return statement;
    }
    return statement;
  }
  return nullptr;
}

// The flag alone is not enough: a node that has a syntax element behind it was declared in source
// and does not count as internal.
bool NodeResolver::IsInternal(const Nodes::INode& node) {
  return HasFlag(node.Kind(), NodeKind::IsInternal) && FastCast<const Nodes::INodeWithElement>(&node) == nullptr;
}

// Handles "$this" inside a trait without flow analysis by taking the trait's own class node. On
// false, node is null and the caller goes on with the general way, also when the graph does not
// know the trait.
bool NodeResolver::TryResolveClassNameFast(ClassRefGraph& graph, const ICodeSenseNodeInfo& info, ClassRefNode*& node) {
  node = nullptr;
  const auto& context = info.Context();
  if (!ControlFlow::Analysis::Helpers::AstUtils::IsThisVariable(info.IsMemberOf()) || !IsTraitDecl(context.TypeDecl)) return false;
  node = graph.GetNode(Parser::Language::FullName(context.TypeDecl));
  return node != nullptr;
}

// Gives the types an expression can have at the caret. Failure is reported as the any type
// together with a null typeContext; a mask can be read only with the context returned beside it,
// so callers must check that pointer first.
TypeRefMask NodeResolver::ResolveExpressionType(const TablesPtr& tables, const Parser::CodeSenseContext& context,
                                                Ast::Expression* expression, int32_t flags,
                                                std::shared_ptr<TypeRefContext>& typeContext) {
  typeContext.reset();
  if (!expression || !context.Routine || !tables) return TypeRefMask::AnyType();
  auto state = ControlFlow::Analysis::State::AnalyseStateAt(expression, context.Position, context.Routine, tables.get(),
                                                            flags == 0 ? 1 : flags);
  if (!state) return TypeRefMask::AnyType();
  typeContext = state->Common().Locals().SharedTypeCtx();
  // The mask is read from the expression after the analysis has run. Void here means nothing was
  // recorded on the expression, so the state is asked for its own entry.
  TypeRefMask mask = TypeRefMask(expression->TypeMask());
  if (mask.IsVoid()) {
    TypeRefMask stored;
    if (state->TryGetExpressionType(expression, stored)) mask = stored;
  }
  // Constraints are added to the mask, not put in its place, so the types already found remain.
  if (typeContext) mask = mask | typeContext->TypeArgumentsConstraints(mask, true);
  return mask;
}

// Finds what "parent" may mean inside a trait, which has no parent class of its own. What can be
// told from the trait comes first; if that is the any type, the classes that use the trait are
// returned instead.
std::vector<ClassRefNode*> NodeResolver::GuessTraitParentType(const TablesPtr& tables, ClassRefGraph& graph, const Ast::TypeDecl* trait) {
  std::vector<ClassRefNode*> result;
  if (!trait) return result;
  TypeRefContext context;
  TypeRefMask mask = ControlFlow::TypeRef::TypeRefContextExtensions::ResolveTraitParentTypeMask(context, trait);
  if (mask.IsAnyType()) {
    // The graph of trait users is an optional ability of the tables. Without it the result stays
    // empty.
    if (auto* inheritance = dynamic_cast<const ControlFlow::Analysis::Tables::ITypeInheritanceGraph*>(tables.get())) {
      for (const auto& user : inheritance->GetTraitUsers(Parser::Language::FullName(trait))) {
        if (!user) continue;
        ClassRefNode* node = graph.GetNode(user->QualifiedName());
        if (node && std::find(result.begin(), result.end(), node) == result.end()) result.push_back(node);
      }
    }
    return result;
  }
  ClassesOfMask(graph, context, mask, result);
  return result;
}

// Fills classes and shapes for the left side of a member access. An expression is resolved through
// its type and the written type names are then ignored; only without an expression are the names
// looked up. Both lists are replaced, and both empty means the owner is unknown.
void NodeResolver::GetIsMemberOf(ClassRefGraph& graph, const TablesPtr& tables, const ICodeSenseNodeInfo& info, int32_t flags,
                                 std::vector<ClassRefNode*>& classes, std::vector<StructuredObjectNode>& shapes) {
  classes.clear();
  shapes.clear();
  const auto& context = info.Context();
  if (Ast::Expression* expression = info.IsMemberOf()) {
    ClassRefNode* fast = nullptr;
    if (TryResolveClassNameFast(graph, info, fast)) {
      classes.push_back(fast);
      return;
    }
    std::shared_ptr<TypeRefContext> typeContext;
    TypeRefMask mask = ResolveExpressionType(tables, context, expression, flags, typeContext);
    // Any and void name no class, so there is nothing to collect from them.
    if (!typeContext || mask.IsAnyType() || mask.IsVoid()) return;
    ClassesOfMask(graph, *typeContext, mask, classes);
    // Tried only when no object type was found, so for a value that may be an object or a
    // class-string the object decides.
    if (classes.empty()) {
      // A class-string names the class whose static members follow "::".
      TypeRefMask named = 0;
      for (const auto& type : typeContext->GetTypes(mask))
        if (auto* stringLike = dynamic_cast<const ControlFlow::TypeRef::IStringLikeTypeRef*>(type.get()))
          if (!stringLike->OfType().IsAnyType()) named = named | stringLike->OfType();
      if (!named.IsVoid()) ClassesOfMask(graph, *typeContext, named, classes);
    }
    // The second pass over the same mask takes the primitive types, which ClassesOfMask left out.
    for (const auto& type : typeContext->GetTypes(mask)) {
      if (!type->IsPrimitiveType()) continue;
      if (auto* shape = FastCast<const ControlFlow::TypeRef::StructuredObjectTypeRef>(type.get())) {
        // The shape keeps the type context alive, since its property masks have a meaning only
        // within that context.
        StructuredObjectNode node{typeContext, {}};
        for (const auto& property : shape->Properties()) node.Properties.emplace_back(property.Key, property.Mask);
        shapes.push_back(std::move(node));
        continue;
      }
      // Libraries may declare members of primitive types.
      ClassRefNode* primitive = graph.GetNode(type->QualifiedName());
      // A graph node alone is not enough: without a table type no declaration stands behind the
      // primitive.
      if (primitive && primitive->TableType() && std::find(classes.begin(), classes.end(), primitive) == classes.end())
        classes.push_back(primitive);
    }
    return;
  }
  for (const auto& written : info.TypeNames()) {
    // Works on a copy, as the name may be rewritten twice before the lookup.
    Syntax::QualifiedName name = written;
    // Reserved names such as "self" must not be translated here, or they would be read as a class
    // of the current namespace. Names with several segments are taken as written.
    if (name.IsSimpleName() && !name.IsFullyQualifiedName() && !name.IsReservedClassName())
      name = Parser::QualifiedNameExtension::Translate(name, context.NamingContext.get(), false);
    // Turns a reserved name into the class it means. One that is still reserved afterwards has no
    // known class here and is skipped, except "parent" inside a trait, for which candidates are
    // guessed.
    if (name.IsReservedClassName()) name = Parser::NameUtils::TranslateReserved(name, context.TypeDecl);
    if (name.IsReservedClassName()) {
      if (name.IsParentClassName() && IsTraitDecl(context.TypeDecl))
        for (ClassRefNode* parent : GuessTraitParentType(tables, graph, context.TypeDecl)) classes.push_back(parent);
      continue;
    }
    if (ClassRefNode* node = graph.GetNode(name.WithFullyQualified(false))) classes.push_back(node);
  }
}

// ---- callables ----

std::vector<BoundNode> NodeResolver::ResolveNodes(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  if (!tables) throw Platform::ArgumentNullException("tables");
  std::vector<BoundNode> primary, secondary;
  const auto& name = info.ElementName();
  if (!name || name->empty()) return {};
  const auto& context = info.Context();
  const NodeKind kind = info.NodeKind();
  // Drops null nodes, so lookups below can pass their result unchecked. For a node added twice,
  // the first call site is kept.
  auto add = [](std::vector<BoundNode>& list, NodePtr node, std::shared_ptr<const Nodes::TypeRef::ICallSiteContext> site = nullptr) {
    if (!node) return;
    for (const auto& existing : list)
      if (existing.Node == node) return;
    list.emplace_back(std::move(node), std::move(site));
  };
  auto graphPtr = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  ClassRefGraph& graph = *graphPtr;

  if (HasFlag(kind, NodeKind::IsTypeMember)) {
    std::vector<ClassRefNode*> classes;
    std::vector<StructuredObjectNode> shapes;
    GetIsMemberOf(graph, tables, info, 0, classes, shapes);
    Syntax::Name member(*name);
    std::vector<BoundNode> hidden;
    const Syntax::QualifiedName caller = context.TypeDecl ? Parser::Language::FullName(context.TypeDecl) : Syntax::QualifiedName();
    // Visibility from the caret: 0 is open to all, 1 only to the declaring class itself, and the
    // remaining values to classes assignable to the declaring one. Outside a type only 0 passes. A
    // node that is no table member counts as visible.
    auto visible = [&](const NodePtr& node) {
      auto* typed = FastCast<const Nodes::Tables::ITableTypeMember>(node.get());
      if (!typed) return true;
      const int32_t visibility = static_cast<int32_t>(typed->MemberAttributes()) & 3;
      if (visibility == 0) return true;
      if (!context.TypeDecl) return false;
      if (visibility == 1) return typed->MemberOf().Equals(caller);
      return graph.IsAssignableFrom(typed->MemberOf(), caller);
    };
    for (ClassRefNode* node : classes) {
      if (!node || !node->TableType()) continue;
      NodePtr found;
      if (HasFlag(kind, NodeKind::Method)) {
        std::u16string unquoted = *name;
        // A method may be named by a string, as in a callable array, so 'save' with its quotes
        // becomes save. The length check keeps a lone quote from matching as both ends, where size
        // - 2 would wrap around.
        if (unquoted.size() >= 2 && unquoted.front() == u'\'' && unquoted.back() == u'\'') unquoted = unquoted.substr(1, unquoted.size() - 2);
        auto method = node->GetMethod(Syntax::Name(unquoted), false, graph);
        found = FastPointerCast<const Nodes::INode>(method.Member);
      } else if (HasFlag(kind, NodeKind::ClassConstant)) {
        // "Foo::class" is no declared constant, so a node is made for it and the table lookup is
        // skipped.
        if (Platform::OrdinalIgnoreCase::Equals(*name, u"class")) {
          add(primary, std::make_shared<Tables::PseudoClassConstNode>(node->Name()));
          continue;
        }
        found = FastPointerCast<const Nodes::INode>(node->GetConstant(member, graph).Member);
      } else if (HasFlag(kind, NodeKind::Field)) {
        found = FastPointerCast<const Nodes::INode>(node->ResolveField(member, graph).Member);
      }
      if (!found) continue;
      if (visible(found))
        add(primary, found);
      else
        add(hidden, found);
    }
    // Shape properties have no declaration either; a node is built from key and mask. Keys must
    // match exactly.
    if (HasFlag(kind, NodeKind::Field))
      for (const auto& shape : shapes)
        for (const auto& [key, mask] : shape.Properties)
          if (key == *name) add(primary, std::make_shared<Tables::DynamicInstanceFieldNode>(shape.TypeContext, mask, key));
    // A member nobody may reach from here is still what the name stands for.
    return primary.empty() ? hidden : primary;
  }

  // From here on the kinds are tested one after another, not as alternatives, because the kind is
  // a set of flags and a name can stand for several things at once.
  Syntax::QualifiedName written = Syntax::QualifiedName::Parse(*name, false);
  const std::u16string filePath = context.File ? std::u16string(context.File->Name()) : std::u16string();
  if (HasFlag(kind, NodeKind::Function)) {
    auto translated = Parser::QualifiedNameExtension::TranslateFunctionName(written, Text::Span::Invalid(), context.NamingContext.get());
    std::shared_ptr<const Nodes::Tables::ITableFunction> function = tables->GetFunction(translated.ResolvedName.QualifiedName);
    // An unqualified call looks in the current namespace first: in App, strlen is tried as
    // App\strlen and then as the global strlen.
    if (!function && translated.FallbackName) function = tables->GetFunction(*translated.FallbackName);
    const ControlFlow::Analysis::Tables::MergedFunction::Parts_t* parts = nullptr;
    // A merged function stands for several declarations of one name. Those in the current file
    // win; declarations elsewhere are the answer only if this file has none. A part without a
    // syntax element has no unit and counts as elsewhere.
    if (function && ControlFlow::Analysis::Tables::MergedFunction::IsMerged(function, parts)) {
      std::vector<NodePtr> here, elsewhere;
      for (const auto& part : *parts) {
        auto node = FastPointerCast<const Nodes::INode>(part);
        if (!node) continue;
        auto* element = FastCast<const Nodes::INodeWithElement>(node.get());
        const Ast::LangElement* declaration = element ? element->Element() : nullptr;
        const Syntax::SourceUnit* unit = declaration ? declaration->ContainingSourceUnit() : nullptr;
        (unit && unit->FilePath() == filePath ? here : elsewhere).push_back(node);
      }
      if (!here.empty()) {
        for (auto& node : here) add(primary, node);
        for (auto& node : elsewhere) add(secondary, node);
      } else {
        for (auto& node : elsewhere) add(primary, node);
      }
    } else if (function) {
      add(primary, FastPointerCast<const Nodes::INode>(function));
    }
  }
  if (HasFlag(kind, NodeKind::Type)) {
    Syntax::QualifiedName typeName = written;
    // Names in a use statement are absolute already. Inside a type, "use" names a trait, which is
    // resolved like any other class name.
    if (info.Usage() == NodeUsage::Use && !context.IsInTypeDeclaration())
      typeName = typeName.WithFullyQualified(true);
    else if (!typeName.IsReservedClassName())
      typeName = Parser::QualifiedNameExtension::Translate(typeName, context.NamingContext.get(), false);
    typeName = Parser::NameUtils::TranslateReserved(typeName, context.TypeDecl);
    // The lookup is made without the fully qualified mark, in the same way as in GetIsMemberOf.
    auto type = tables->GetClass(typeName.WithFullyQualified(false));
    const ControlFlow::Analysis::Tables::MergedClass::Parts_t* parts = nullptr;
    if (type && ControlFlow::Analysis::Tables::MergedClass::IsMerged(type, parts)) {
      for (const auto& part : *parts) add(primary, FastPointerCast<const Nodes::INode>(part));
    } else if (type) {
      add(primary, FastPointerCast<const Nodes::INode>(type));
    }
  }
  if (HasFlag(kind, NodeKind::Constant)) {
    Syntax::Ast::PseudoConstUse::Types pseudo;
    // A pseudo constant depends on where it is written, so its node is made from the context
    // instead of being looked up.
    if (Parser::ParserFactory::IsPseudoConstant(written, pseudo)) {
      add(primary, std::make_shared<Tables::PseudoConstNode>(dynamic_cast<const Tables::ISummaryTables*>(tables.get()), pseudo, context));
    } else {
      auto translated = Parser::QualifiedNameExtension::TranslateConstName(written, Text::Span::Invalid(), context.NamingContext.get());
      auto constant = tables->GetConstant(translated.ResolvedName.QualifiedName);
      // As with functions, the fallback name is tried only when the first lookup finds nothing.
      if (!constant && translated.FallbackName) constant = tables->GetConstant(*translated.FallbackName);
      add(primary, FastPointerCast<const Nodes::INode>(constant));
    }
  }
  if (HasFlag(kind, NodeKind::Keyword) && written.IsSimpleName())
    if (auto* global = dynamic_cast<const Nodes::Project::IGlobalNodesCollection*>(tables.get())) {
      // Doc comments have their own keywords, chosen by the usage; both sets are compared without
      // regard to case.
      const auto keywords = info.Usage() == NodeUsage::Expected ? global->PHPDocKeywords() : global->Keywords();
      for (const auto& keyword : keywords)
        if (keyword && Platform::OrdinalIgnoreCase::Equals(keyword->Name(), *name)) add(primary, keyword);
    }
  // Labels belong to the routine around the caret and match by exact case. The first match is
  // enough, as the node holds only the name.
  if (HasFlag(kind, NodeKind::Label) && context.Routine)
    for (auto* label : Syntax::QueryExtensions::ElementsInScope<Ast::LabelStmt>(context.Routine->Element()))
      if (label && label->Name() == *name) {
        add(primary, std::make_shared<Tables::LabelNode>(std::u16string(label->Name())));
        break;
      }
  // No declaration is looked for: any name yields a node tied to the locals at the caret. "this"
  // gets its special node only if the routine has a type context and is an ordinary variable
  // otherwise.
  if (HasAnyFlag(kind, NodeKind::Variable) && context.Routine) {
    auto locals = std::make_shared<Tables::LocalsAtCaret>(context.Routine, context.Position, tables.get());
    if (*name == u"this" && context.Routine->TypeCtx())
      add(primary, std::make_shared<Tables::ThisVariableNode>(locals));
    else
      add(primary, std::make_shared<Tables::VariableNode>(*name, locals, info.ElementSpan().Start));
  }
  return primary.empty() ? secondary : primary;
}

// Keeps functions as they are and replaces a class by its constructor, the latter only after "new"
// and not for interfaces. A class for which no constructor is found adds nothing.
std::vector<BoundNode> NodeResolver::ResolveCallable(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  std::vector<BoundNode> visible;
  auto graph = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  for (const auto& bound : ResolveNodes(tables, info)) {
    if (FastCast<const Nodes::IFunctionNode>(bound.Node.get())) {
      visible.push_back(bound);
      continue;
    }
    if (auto* type = FastCast<const Nodes::ITypeNode>(bound.Node.get())) {
      if (!HasFlag(info.Usage(), NodeUsage::New) || type->IsInterface()) continue;
      ClassRefNode* node = graph->GetNode(type->QualifiedName());
      if (!node) continue;
      auto constructor = node->ResolveConstructor(*graph);
      if (auto function = FastPointerCast<const Nodes::INode>(constructor.Member)) visible.emplace_back(function);
    }
  }
  // Nodes marked as ignored are set aside and returned only when nothing else is left, so a call
  // to an ignored function still resolves.
  std::vector<BoundNode> ignored;
  for (auto it = visible.begin(); it != visible.end();) {
    if (HasFlag(it->Node->Kind(), NodeKind::IsIgnored)) {
      ignored.push_back(*it);
      it = visible.erase(it);
    } else {
      ++it;
    }
  }
  return visible.empty() ? ignored : visible;
}

// ---- expected nodes ----

void NodeResolver::CollectExpectedNodes(std::vector<NodePtr>& list, const TablesPtr& tables, const ICodeSenseNodeInfo& info,
                                        bool& hasConstantUse, bool applyListedFilters) {
  // Reset before the early return, so the flag is valid even when nothing is collected. The list
  // is only appended to, so what the caller put there remains.
  hasConstantUse = false;
  const auto& context = info.Context();
  if (!context.TokenBuffer || !context.File) return;
  bool maybeNamed = false;
  bool afterOpenTag = false;
  std::optional<Parser::TokenInfo> callee;
  CodeSenseTokensFacts::ArgumentPlace place;
  std::optional<std::u16string> namedBefore;
  {
    // The reader is let go before the callee's context is parsed: that parse reads the tokens too.
    Parser::TokensBuffer::Reader tokens(*context.TokenBuffer);
    // One position back, so a caret right behind a token finds that token: caret position 12 looks
    // at 11. Position 0 stays 0.
    const int32_t caret = std::max(0, context.CaretPosition - 1);
    tokens.Tokenize(caret, Parser::TokensBuffer::Any);
    const int32_t index = tokens.FindTokenIndex(caret);
    const int32_t start = index >= 0 ? CodeSenseTokensFacts::FindSignatureStart(tokens, index, place) : -1;
    if (start >= 0 && place.Place != -1) {
      CodeSenseTokensFacts::NamedArgument named;
      maybeNamed = place.Place == 0 && CodeSenseTokensFacts::MaybeNamedArgument(tokens, caret, false, named);
      // Token and name are copied, since they are needed after the reader is gone.
      callee = tokens[start];
      // "name: |": the argument is the parameter of that name, wherever it stands.
      int32_t back = index;
      // A token that begins at or after the caret is not in front of it. back may become -1 here,
      // which the tests below allow for.
      if (tokens[back].Span.Start >= context.CaretPosition) --back;
      while (back >= 0 && tokens[back].Category == Syntax::TokenCategory::WhiteSpace) --back;
      // A colon at index 0 has no room for a name before it. For "find(limit: |" the steps back go
      // over the blank, the colon and end at "limit".
      if (back > 0 && tokens[back].Token == static_cast<Syntax::Tokens>(u':')) {
        int32_t word = back - 1;
        while (word >= 0 && tokens[word].Category == Syntax::TokenCategory::WhiteSpace) --word;
        if (word >= 0 && tokens[word].Token == Syntax::Tokens::T_STRING) namedBefore = std::u16string(tokens.TokenText(word));
      }
    }
    // Asked while the reader still exists, although the answer is used only at the end.
    afterOpenTag = CodeSenseTokensFacts::IsAfterFirstOpeningTag(tokens, context.CaretPosition);
  }
  if (callee) {
    auto calleeInfo = Parser::ParserFactory::FindNodeAt(context.File, callee->Span.Start, context.TokenBuffer, callee->Span.Start,
                                                         Parser::FindNodeFlags::Inclusive);
    // The provider is optional. Without it, named arguments are still offered but no values.
    auto* provider = dynamic_cast<const Nodes::Frameworks::IExpectedArgumentsProvider*>(tables.get());
    const Syntax::NamingContext* naming = context.NamingContext.get();
    // Builds a literal for the argument guessed from the tokens. Unit and factory are declared out
    // here so that they live as long as the literal is used in the loop.
    auto guessedUnit = std::make_shared<Syntax::SourceUnit>();
    Syntax::Ast::BasicNodesFactory guessedFactory(guessedUnit);
    const Syntax::Ast::Expression* guessed =
        place.GuessedArgument ? FastCast<Syntax::Ast::Expression>(guessedFactory.TextLiteral(Text::Span::Invalid(), place.GuessedArgument->first,
                                                                                              place.GuessedArgument->first))
                              : nullptr;
    if (calleeInfo)
      for (const auto& bound : ResolveCallable(tables, *calleeInfo)) {
        auto function = FastPointerCast<const Nodes::IFunctionNode>(bound.Node);
        if (!function) continue;
        if (maybeNamed)
          for (int32_t i = 0; i < function->ParamsCount(); ++i) list.push_back(std::make_shared<Tables::NamedArgNode>(function, i));
        if (!provider) continue;
        int32_t argument = place.ArgumentIndex;
        int32_t byName = -1;
        // The name counts only if this function has such a parameter; otherwise the position
        // decides. With find($id, $limit), "limit:" typed in first place asks for argument 1
        // instead of 0.
        if (namedBefore && function->TryGetParamByName(*namedBefore, byName)) argument = byName;
        const uint64_t key = Nodes::Frameworks::IExpectedArgumentsProvider::Key(
            static_cast<Nodes::Frameworks::ExpectedArgumentPlace>(place.Place), argument);
        for (auto* value : provider->GetExpectedArguments(context.Routine.get(), *function, key, guessed, bound.Context.get())) {
          if (!value) continue;
          const auto* metadata = SpecializedArgumentsCompletion::Decompose(value);
          // A value can decide by its own filter whether it fits this file. The caller may switch
          // that off to see all values.
          if (applyListedFilters && metadata && metadata->OnListed && !metadata->OnListed(*value, context.File->GlobalCodeElement()))
            continue;
          // Set after the filter, so the flag tells of listed values only.
          if (FastCast<Syntax::Ast::ConstantUse>(value)) hasConstantUse = true;
          // The code is generated with the naming context, so that names are written to suit the
          // namespace and aliases of this file.
          list.push_back(std::make_shared<Tables::ExpectedArgumentNode>(
              Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(value, naming),
              metadata ? metadata->Description : std::nullopt, metadata ? metadata->Category : std::nullopt,
              metadata ? metadata->Snippet : std::nullopt));
        }
      }
  }
  // Independent of any call: the declare statement must come first in a file, so it is offered
  // only right behind the first opening tag.
  if (info.Usage() != NodeUsage::Expected && afterOpenTag) {
    list.push_back(std::make_shared<Tables::ExpectedArgumentNode>(u"declare"));
    list.push_back(std::make_shared<Tables::ExpectedArgumentNode>(u"declare(strict_types=1);"));
  }
}

// ---- paths ----

namespace {
// The tables of the project a file belongs to.
const Nodes::Tables::ITables* TablesOfFile(const Nodes::Ast::GlobalCodeNode& file) {
  auto* code = file.GlobalCodeElement();
  auto* project = code ? Nodes::Ast::AstHelpers::GetProject(code->SourceUnit()) : nullptr;
  if (!project) return nullptr;
  return project->Tables().get();
}
}  // namespace

// Splits a typed path into directories to search and the part below them, and returns false when
// there is no directory. Anything but a non-empty path name leaves both outputs empty.
bool NodeResolver::CollectPossibleBasePaths(const ICodeSenseNodeInfo& info, std::vector<std::u16string>& bases, std::u16string& relative) {
  bases.clear();
  relative.clear();
  const auto& name = info.ElementName();
  if (info.NodeKind() != NodeKind::Path || !name || name->empty()) return false;
  // Names only come from the document: no scheme may steer the listing elsewhere.
  if (name->find(u"://") != std::u16string::npos) return false;
  // The form "~name/rest" asks the project for base paths: "~view/home/ind" has its slash at 5,
  // giving the function "view" and the relative part "home/ind". Without a slash the name is still
  // being typed, so there is nothing to list.
  if (name->front() == u'~') {
    size_t slash = name->find(u'/');
    if (slash == std::u16string::npos) return false;
    relative = name->substr(slash + 1);
    const std::u16string function = name->substr(1, slash - 1);
    auto* provider = dynamic_cast<const Nodes::Frameworks::IExpectedArgumentsProvider*>(info.File() ? TablesOfFile(*info.File()) : nullptr);
    auto* fileInfo = info.File() ? FastCast<const Nodes::Project::IFileInfo>(info.File().get()) : nullptr;
    if (provider && fileInfo)
      provider->CollectBasePaths(fileInfo, [&](const std::u16string& base) {
        // Keeps the provider's order, which matters as CompletePathNodes stops at the first
        // directory it can list.
        if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
      }, function);
  } else {
    relative = *name;
    std::u16string file = info.File() ? std::u16string(info.File()->Name()) : std::u16string();
    if (file.starts_with(u"file://")) file.erase(0, 7);
    size_t slash = file.find_last_of(u"/\\");
    if (slash != std::u16string::npos) bases.push_back(file.substr(0, slash));
  }
  // Happens for "~view/", where nothing follows the slash; "./" then stands for the base directory
  // itself.
  if (relative.empty()) relative = u"./";
  return !bases.empty();
}

// Lists the directory the typed path points into, using the first base where that directory
// exists.
std::vector<NodePtr> NodeResolver::CompletePathNodes(const ICodeSenseNodeInfo& info) {
  std::vector<NodePtr> result;
  std::vector<std::u16string> bases;
  std::u16string relative;
  if (info.Usage() != NodeUsage::Path || !CollectPossibleBasePaths(info, bases, relative)) return result;
  namespace fs = std::filesystem;
  for (const auto& base : bases) {
    // The text behind the last slash is still being typed and is cut off: base /src and "lib/Fo"
    // lead to the directory /src/lib. All its entries are returned, not only those beginning with
    // "Fo". The inserted slash makes sure that one is found.
    std::u16string full = base + u"/" + relative;
    size_t slash = full.find_last_of(u"/\\");
    fs::path directory(Platform::Utf16ToUtf8(full.substr(0, slash)));
    std::error_code error;
    // A base that lacks this directory is passed over in favour of the next one.
    if (!fs::is_directory(directory, error) || error) continue;
    std::vector<NodePtr> entries;
    fs::directory_iterator it(directory, error);
    if (error) continue;
    bool failed = false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) {
        failed = true;
        break;
      }
      entries.push_back(std::make_shared<Tables::FileNode>(Platform::Utf8ToUtf16(it->path().string()), info.NameSpan()));
    }
    if (failed) continue;
    // The parent entry comes first and is there for an empty directory too.
    result.push_back(std::make_shared<Tables::FileNode>(u"..", info.ElementSpan()));
    for (auto& entry : entries) result.push_back(std::move(entry));
    return result;
  }
  return result;
}

}  // namespace Quillon::PHP::CodeSense::Completion
