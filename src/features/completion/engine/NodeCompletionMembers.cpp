// The collectors over class members: what follows "->", "::" and "::$", the
// methods a string names, and the methods a class being written may override.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/ClassWithMixins.h"
#include "analysis/flow/IDynamicTables.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "features/completion/engine/NodeCompletion.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/Language.h"
#include "model/ast/PhpDocMethodNode.h"
#include "platform/FastCast.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::CodeSense::Completion {

namespace Ast = Syntax::Ast;
using ControlFlow::TypeRef::Helpers::ClassRefGraphExtensions;
using ControlFlow::TypeRef::Helpers::TypeNodeWithFlags;
using Nodes::NodeKind;
using Parser::NodeUsage;

namespace {

// The trait bit is tested by mask, so other modifiers do not disturb it. Code outside any type
// passes a null declaration, which counts as not a trait.
bool IsTraitDecl(const Ast::TypeDecl* type) {
  return type && (static_cast<int32_t>(type->Modifiers()) & static_cast<int32_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
}
int32_t Attributes(const Nodes::Tables::ITableTypeMember& member) { return static_cast<int32_t>(member.MemberAttributes()); }
bool IsStaticMember(const Nodes::Tables::ITableTypeMember& member) {
  return (Attributes(member) & static_cast<int32_t>(Syntax::PhpMemberAttributes::Static)) != 0;
}
bool IsIgnored(const Nodes::INode& node) { return HasFlag(node.Kind(), NodeKind::IsIgnored); }

// @method tags say themselves whether the method is static.
bool FromDocMethod(const Nodes::INode& node, bool& isStatic) {
  if (auto* doc = FastCast<const Nodes::Ast::PhpDocMethodNode>(&node)) {
    auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(&node);
    isStatic = member && IsStaticMember(*member);
    (void)doc;
    return true;
  }
  // On this path isStatic is left untouched, which is why callers set it to false before asking.
  return false;
}

bool CompleteAsStaticMember(const Nodes::INode& node, const Nodes::Tables::ITableTypeMember& member) {
  if (IsStaticMember(member)) return true;
  bool isStatic = false;
  return FromDocMethod(node, isStatic) && isStatic;
}

// A static member still passes when it comes from a @method tag, so such a method is offered after
// "->" as well as after "::". Any other static member is refused here.
bool CompleteAsInstanceMember(const Nodes::INode& node, const Nodes::Tables::ITableTypeMember& member) {
  if (!IsStaticMember(member)) return true;
  bool isStatic = false;
  return FromDocMethod(node, isStatic);
}

// Whether the caller may see a member of the entry's type; a protected answer
// is kept per entry.
class Visibility {
 public:
  // The graph is held by reference and the caller as a raw pointer, so this object must not
  // outlive the graph. A null caller stands for code outside any class and sees public members
  // only.
  Visibility(ClassRefGraph& graph, ClassRefNode* caller) : graph_(graph), caller_(caller) {}
  // Must run before the first member of each entry; otherwise the protected answer worked out for
  // the previous type would be applied to this one.
  void NextEntry() { protected_.reset(); }
  bool IsVisible(const Nodes::Tables::ITableTypeMember& member, const Syntax::QualifiedName& entryType) {
    // The low two bits carry the visibility: 0 is open to everyone, 1 needs the very same class,
    // and what remains goes to the inheritance test below.
    const int32_t visibility = Attributes(member) & 3;
    if (visibility == 0) return true;
    if (!caller_) return false;
    // entryType is the type whose members are being listed, not the one accessed. If B extends A
    // and the caret is in B, a private member of A compares B with A and stays hidden.
    if (visibility == 1) return caller_->Name().Equals(entryType);
    // Asked lazily, so an entry with no protected members costs no hierarchy query, and one with
    // twenty costs a single query.
    if (!protected_) protected_ = graph_.IsAssignableFrom(entryType, caller_);
    return *protected_;
  }

 private:
  ClassRefGraph& graph_;
  ClassRefNode* caller_;
  std::optional<bool> protected_;
};

// The types to list and their bases, each once: the given nodes, else their
// bare names, else any type of the same simple name.
std::vector<TypeNodeWithFlags> ResolveAssignableToTypes(const std::vector<ClassRefNode*>& nodes, ClassRefGraph& graph,
                                                        const TablesPtr& tables, bool withMixins) {
  std::vector<TypeNodeWithFlags> entries;
  if (nodes.empty()) return entries;
  // Each stage runs only if the one before left entries empty, so exact matches are never mixed
  // with guesses. Candidates without a single table type are rejected before the tree is
  // collected.
  auto attempt = [&](const std::vector<ClassRefNode*>& candidates) {
    bool resolves = std::any_of(candidates.begin(), candidates.end(), [](ClassRefNode* n) { return n && n->TableType(); });
    if (!resolves) return false;
    ClassRefGraphExtensions::CollectTypeNodesTree(&graph, entries, candidates, withMixins);
    return !entries.empty();
  };
  if (attempt(nodes)) return entries;
  std::vector<ClassRefNode*> bare;
  // A name that is already simple is skipped, since its bare form was tried in the first stage.
  // A\B\Foo is retried as Foo, and only if the graph knows a declaration for it.
  for (ClassRefNode* node : nodes)
    if (node && !node->Name().IsSimpleName())
      if (ClassRefNode* simple = graph.GetNode(Syntax::QualifiedName(node->Name().Name())); simple && simple->TableType())
        bare.push_back(simple);
  if (attempt(bare)) return entries;
  std::vector<ClassRefNode*> similar;
  for (const auto& type : tables->Types()) {
    if (!type) continue;
    for (ClassRefNode* node : nodes)
      if (node && type->Name() == node->Name().Name().Value()) {
        if (ClassRefNode* found = graph.GetNode(type->QualifiedName())) similar.push_back(found);
        // One match is enough: when both A\Foo and B\Foo were asked for, a type named Foo is still
        // added once.
        break;
      }
  }
  // The outcome needs no check, because a failed last stage leaves entries empty and callers then
  // list no declared members.
  attempt(similar);
  return entries;
}

// The class nodes a static access names: reserved names translated, parent
// in a trait guessed from its users.
std::vector<ClassRefNode*> NodesOfTypeNames(ClassRefGraph& graph, const TablesPtr& tables, const ICodeSenseNodeInfo& info,
                                            bool guessTraitParent, bool& reserved) {
  reserved = false;
  std::vector<ClassRefNode*> nodes;
  const auto& context = info.Context();
  for (const auto& name : info.TypeNames()) {
    if (name.IsReservedClassName()) {
      // Set as soon as one name is reserved, even if no node comes of it. GetTypeMembers relies on
      // this to list instance members too.
      reserved = true;
      Syntax::QualifiedName translated = Parser::NameUtils::TranslateReserved(name, context.TypeDecl);
      // Translation could not put a real class name in place of the reserved one. With guessing
      // on, only parent inside a trait yields nodes and other names are dropped; with guessing
      // off, the name goes on to the graph lookup as it is.
      if (translated.IsReservedClassName()) {
        if (guessTraitParent) {
          if (translated.IsParentClassName() && IsTraitDecl(context.TypeDecl))
            for (ClassRefNode* parent : NodeResolver::GuessTraitParentType(tables, graph, context.TypeDecl)) nodes.push_back(parent);
          continue;
        }
      }
      if (ClassRefNode* node = graph.GetNode(translated.WithFullyQualified(false))) nodes.push_back(node);
      continue;
    }
    Syntax::QualifiedName resolved = name;
    // Only a simple, not fully qualified name depends on the namespace and imports at the caret.
    // Qualified names are looked up as written.
    if (name.IsSimpleName() && !name.IsFullyQualifiedName())
      resolved = Parser::QualifiedNameExtension::Translate(name, context.NamingContext.get(), false);
    if (ClassRefNode* node = graph.GetNode(resolved.WithFullyQualified(false))) nodes.push_back(node);
  }
  return nodes;
}

// The type of the enclosing routine takes precedence over the context's type declaration. A null
// result makes Visibility admit public members only.
ClassRefNode* CallerOf(ClassRefGraph& graph, const Parser::CodeSenseContext& context) {
  if (context.Routine)
    if (auto* type = context.Routine->TypeCtx()) return graph.GetNode(Parser::Language::FullName(type));
  if (context.TypeDecl) return graph.GetNode(Parser::Language::FullName(context.TypeDecl));
  return nullptr;
}

}  // namespace

NodeSeq NodeCompletion::GetTypeMembers(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const NodeUsage u = info.Usage();
  // Keeps the graph at hand for the whole call, as the reference below and the Visibility object
  // both depend on it.
  auto graphPtr = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  ClassRefGraph& graph = *graphPtr;
  const auto& context = info.Context();

  std::vector<ClassRefNode*> nodes;
  std::vector<NodeResolver::StructuredObjectNode> shapes;
  bool thisAccess = false;
  bool reserved = false;
  if (info.IsMemberOf()) {
    NodeResolver::GetIsMemberOf(graph, tables, info, 1, nodes, shapes);
    thisAccess = ControlFlow::Analysis::Helpers::AstUtils::IsThisVariable(info.IsMemberOf());
  } else {
    nodes = NodesOfTypeNames(graph, tables, info, true, reserved);
  }
  // Shapes alone are enough to go on: an object with known properties but no class node still gets
  // those properties listed.
  if (nodes.empty() && shapes.empty()) return {};

  auto entries = ResolveAssignableToTypes(nodes, graph, tables, true);
  Visibility visibility(graph, CallerOf(graph, context));

  // The usage is compared as a whole, not bit by bit. After "::$" only static fields make sense,
  // so this case returns at once without methods or constants.
  if (u == (NodeUsage::TypeMembers | NodeUsage::StaticField)) {
    NodeNameSet fields;
    for (const auto& entry : entries) {
      visibility.NextEntry();
      const auto entryName = entry.Declaration->QualifiedName();
      for (const auto& field : entry.Declaration->Fields())
        if (field && IsStaticMember(*field) && visibility.IsVisible(*field, entryName)) fields.Add(field);
    }
    return NodeSeq::FromVector(std::move(fields.Items()));
  }

  NodeSeq result;
  // PHP lets self:: and parent:: reach instance methods, so a reserved name lists instance members
  // even when the usage is static. Both this block and the static one then run, and the second
  // appends to the first.
  if (reserved || u == (NodeUsage::TypeMembers | NodeUsage::InstanceMember)) {
    NodeNameSet fields, methods;
    // Declared fields of any visibility: a property assigned at run time under
    // such a name is that field, not one of its own.
    std::unordered_set<std::u16string_view> declared;
    for (const auto& entry : entries) {
      visibility.NextEntry();
      const auto entryName = entry.Declaration->QualifiedName();
      for (const auto& field : entry.Declaration->Fields()) {
        if (!field) continue;
        // Recorded before the visibility test on purpose. A private field id seen from outside is
        // not offered, and its name here also keeps a run-time assignment to id from bringing it
        // back.
        declared.insert(field->Name());
        if (CompleteAsInstanceMember(*field, *field) && visibility.IsVisible(*field, entryName)) fields.Add(field);
      }
      for (const auto& method : entry.Declaration->Methods()) {
        if (!method) continue;
        // After $this a static method is accepted too, since PHP allows calling it through an
        // instance. Fields get no such exception.
        if (!(thisAccess || CompleteAsInstanceMember(*method, *method) || (entry.Flags & 4))) continue;
        if (!visibility.IsVisible(*method, entryName) || NodeResolver::IsInternal(*method) || IsIgnored(*method)) continue;
        methods.Add(method);
      }
    }
    // Runs after the loop over all entries, because a field declared in a later entry must also
    // block a dynamic one. Tables that do not track dynamic properties fail the cast and skip the
    // step.
    if (auto* dynamic = dynamic_cast<const ControlFlow::Analysis::Tables::IDynamicTables*>(tables.get()))
      for (const auto& entry : entries)
        for (const auto& field : dynamic->EnumerateDynamicProperties(entry.Declaration->QualifiedName()))
          if (field && !declared.count(field->Name())) fields.Add(field);
    // Shape properties come last, so a declared or dynamic field of the same name, ignoring case,
    // wins over the one known only from the shape.
    for (const auto& shape : shapes)
      for (const auto& [name, mask] : shape.Properties)
        if (!fields.Contains(name)) fields.Add(std::make_shared<Tables::DynamicInstanceFieldNode>(shape.TypeContext, mask, name));
    result = NodeSeq::ConcatSafe(NodeSeq::FromVector(std::move(fields.Items())), NodeSeq::FromVector(std::move(methods.Items())));
  }
  if (u == (NodeUsage::TypeMembers | NodeUsage::StaticMember)) {
    NodeNameSet fields, methods, constants;
    for (const auto& entry : entries) {
      visibility.NextEntry();
      const auto entryName = entry.Declaration->QualifiedName();
      for (const auto& field : entry.Declaration->Fields())
        if (field && CompleteAsStaticMember(*field, *field) && visibility.IsVisible(*field, entryName)) fields.Add(field);
      for (const auto& method : entry.Declaration->Methods()) {
        if (!method) continue;
        // Bit 8 on an entry admits its instance methods as well; visibility and the internal and
        // ignored checks below still apply.
        if (!((entry.Flags & 8) || CompleteAsStaticMember(*method, *method))) continue;
        if (!visibility.IsVisible(*method, entryName) || NodeResolver::IsInternal(*method) || IsIgnored(*method)) continue;
        methods.Add(method);
      }
      for (const auto& constant : entry.Declaration->Constants()) {
        auto* member = FastCast<const Nodes::Tables::ITableTypeMember>(constant.get());
        if (member && visibility.IsVisible(*member, entryName)) constants.Add(constant);
      }
      // Added for each entry, including one that declares no constants, and without a visibility
      // test.
      constants.Add(std::make_shared<Tables::PseudoClassConstNode>(entryName));
    }
    // Appending keeps the instance members of a reserved name in front, followed by static fields,
    // methods and constants. For a plain class name result is still empty here.
    result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(std::move(fields.Items())));
    result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(std::move(methods.Items())));
    result = NodeSeq::ConcatSafe(result, NodeSeq::FromVector(std::move(constants.Items())));
  }
  return result;
}

// Applies neither a visibility nor a static filter, so private and static methods are listed as
// well. Mixins are left out and no parent is guessed for traits.
std::vector<NodePtr> NodeCompletion::GetMethods(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  auto graph = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  bool reserved = false;
  auto nodes = NodesOfTypeNames(*graph, tables, info, false, reserved);
  NodeNameSet methods;
  for (const auto& entry : ResolveAssignableToTypes(nodes, *graph, tables, false))
    for (const auto& method : entry.Declaration->Methods())
      if (method && !NodeResolver::IsInternal(*method) && !IsIgnored(*method)) methods.Add(method);
  return std::move(methods.Items());
}

std::vector<NodePtr> NodeCompletion::GetPossibleOverrides(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  const auto& context = info.Context();
  std::vector<NodePtr> result;
  if (!context.TypeDecl) return result;
  auto graph = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  ClassRefNode* node = graph->GetNode(Parser::Language::FullName(context.TypeDecl));
  if (!node) return result;
  // Seeded with the methods the class already has, so none of them is offered again. If the node
  // has no type declaration behind it, the set starts empty.
  std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> names;
  if (auto own = FastPointerCast<const Nodes::ITypeNode>(node->TableType()))
    for (const auto& method : own->Methods())
      if (method) names.insert(std::u16string(method->Name()));
  // One of these bits is enough to rule a method out: protected abstract stays, protected final
  // goes.
  const int32_t excluded = static_cast<int32_t>(Syntax::PhpMemberAttributes::Private) |
                           static_cast<int32_t>(Syntax::PhpMemberAttributes::Static) |
                           static_cast<int32_t>(Syntax::PhpMemberAttributes::Final);
  const Syntax::NamingContext* naming = context.NamingContext.get();
  ClassRefGraph::BaseTypesEnumerable bases(node, graph->NextGeneration());
  for (const auto& type : bases.SelectTypeInfo<Nodes::ITypeNode>())
    for (const auto& method : type->Methods()) {
      if (!method || (Attributes(*method) & excluded) != 0) continue;
      // The insert is both test and record: the first type in the walk to bring a name supplies
      // the override, and later ones with that name, ignoring case, are passed over.
      if (names.insert(std::u16string(method->Name())).second)
        result.push_back(std::make_shared<Tables::FunctionOverrideNode>(method, naming));
    }
  // Magic methods come after the bases, so a constructor inherited from a base is offered with
  // that base's declaration rather than the general one.
  if (auto* global = dynamic_cast<const Nodes::Project::IGlobalNodesCollection*>(tables.get()))
    for (const auto& method : global->MagicMethods())
      if (method && names.insert(std::u16string(method->Name())).second)
        result.push_back(std::make_shared<Tables::FunctionOverrideNode>(method, naming));
  return result;
}

std::vector<NodePtr> NodeCompletion::GetFunctionStrings(const TablesPtr& tables, const ICodeSenseNodeInfo& info) {
  std::vector<NodePtr> result;
  auto names = info.TypeNames();
  if (names.empty()) return result;
  auto graph = ClassRefGraph::Get(std::static_pointer_cast<const Nodes::Tables::ITables>(tables));
  // Shared by all names, so a method found under two of the named types is listed once.
  std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> seen;
  for (const auto& name : names) {
    ClassRefNode* node = graph->GetNode(name.WithFullyQualified(false));
    if (!node) continue;
    int32_t visited = 0;
    // At most 17 types are visited for each name, which bounds the work on a very deep hierarchy.
    // The count starts again for the next name.
    for (ClassRefGraph::BaseTypesEnumerator walk(node, graph->NextGeneration()); walk.Current() && visited < 17; walk.MoveNext(), ++visited) {
      const auto& table = walk.Current()->TableType();
      std::vector<std::shared_ptr<const Nodes::ITypeNode>> parts;
      const ControlFlow::Analysis::Tables::MergedClass::Parts_t* merged = nullptr;
      // A merged class stands for several declarations, and the methods of each part are wanted. A
      // single declaration becomes a list of one, so the loop below serves both; a table that is
      // neither leaves the list empty and the walk moves on.
      if (ControlFlow::Analysis::Tables::MergedClass::IsMerged(table, merged)) {
        for (const auto& part : *merged)
          if (auto type = FastPointerCast<const Nodes::ITypeNode>(part)) parts.push_back(type);
      } else if (auto type = FastPointerCast<const Nodes::ITypeNode>(table)) {
        parts.push_back(type);
      }
      for (const auto& type : parts)
        for (const auto& method : type->Methods())
          if (method && seen.insert(std::u16string(method->Name())).second)
            result.push_back(std::make_shared<Tables::FunctionNodeString>(method));
    }
  }
  return result;
}

}  // namespace Quillon::PHP::CodeSense::Completion
