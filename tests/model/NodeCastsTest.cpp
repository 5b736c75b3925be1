// Which contracts each kind of declaration node answers to. The node classes'
// bases are arranged for a small object layout; whatever the arrangement, a
// cast from a node's INode to each contract (dynamic_cast and FastCast alike)
// must give the same answer, and land on a subobject that still answers
// through its own vtable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "analysis/flow/FlowThroughBehavior.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/PhpDocMethodNode.h"
#include "model/ast/TypeNode.h"
#include "model/common/FlowTroughBehavior.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "model/project/ProjectTables.h"
#include "platform/FastCast.h"
#include "support/InMemoryProject.h"
#include "support/ParsedModelFile.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using namespace PHP::Nodes;
using namespace PHP::Nodes::Ast;

// One column per contract, in this order.
template <class... T>
struct Contracts {
  // The fold over the comma operator runs left to right, so the character at position i answers
  // for the i-th type of the list. The flag picks which of the two casts is asked; the result has
  // the same layout for both, which lets one expected string serve them.
  static std::string Row(const INode* node, bool fast) {
    std::string row;
    ((row += (fast ? FastCast<const T>(node) != nullptr : dynamic_cast<const T*>(node) != nullptr) ? '1' : '0'), ...);
    return row;
  }
};

using AllContracts = Contracts<
    // 0-9
    IHasName, IHasSummary, INode, INodeWithHelp, INodeWithSpan, INodeWithSeeAlso, INodeWithTypeString, INodeWithThrows,
    INodeWithElement, INodeWithDocBlock,
    // 10-19
    INodeWithPHPAttributes, INodeWithCompletionText, INodeWithSnippet, INodeWithCompletionProperties,
    INodeFromDocComment, IKeywordNode, INodePlatform, IAliasedNode, INodeWithQualifiedName, ITypeNode,
    // 20-29
    ITypeNodeEx, ITypeNodeWithTraits, IAliasedTypeNode, IFunctionNode, IMethodNode, IConstantNode, IEnumCaseNode,
    IVariableNode, IFieldNode, Tables::ITableWithQualifiedName,
    // 30-39
    Tables::ITableWithTypeArguments, Tables::ITableType, Tables::ITableTypeWithTraits, Tables::ITableTypeWithFacade,
    Tables::ITableFunction, Tables::ITableConstant, Tables::ITableVar, Tables::ITableTypeMember, Tables::ITableField,
    TypeRef::ITypeContext,
    // 40-48
    Common::IFlowContextNode, ControlFlow::IFlowThroughBehavior, Common::ISerializableModel<Manual::Model::Function>,
    Common::ISerializableModel<Manual::Model::ConstantOrProperty>, Common::ISerializableModel<Manual::Model::Type>,
    ControlFlow::Nodes::IClassWithMixins, Project::ITraitUser, Project::IFileInfo, Project::IFileDeclarations>;

// Returns the first item that casts to T, or null when none does. Callers need no check of their
// own, because the row loop refuses a null node before it uses it. The result is a bare pointer
// and keeps nothing alive.
template <class T, class List>
const T* FindAs(const List& list) {
  for (const auto& item : list)
    if (auto* node = FastCast<const T>(item.get())) return node;
  return nullptr;
}

TEST(NodeCastsTest, EveryNodeKindAnswersItsContracts) {
  // Declared before the parsed file, which is given its address: locals are destroyed in reverse
  // order, so the project outlives the file.
  InMemoryProject project;
  // The source holds one declaration for each row of the table. The two doc tags on class A supply
  // the field and the method that have no code of their own, the constructor's parameter supplies
  // the promoted field, and the get hook supplies the hooked one.
  ParsedFile file = ParseFile(
      u"<?php\n/** Makes nothing. */\nfunction f() {}\nconst K = 1;\ndefine('D', 2);\n"
      u"/**\n * @property int $tag\n * @method int made()\n */\n"
      u"class A {\n public $a;\n public int $hooked { get => 1; }\n const C = 1;\n"
      u" function __construct(public int $p) {}\n function m() {}\n}\n"
      u"enum E { case One; }\n",
      &project);
  GlobalCodeNode* code = GlobalCodeNode::GetNode(file.Code());
  ASSERT_NE(code, nullptr);
  const TypeNode* a = nullptr;
  const TypeNode* e = nullptr;
  // The conditional picks which variable is assigned: the type named A goes to a, and whatever
  // else the file declares goes to e. This relies on the source having just two types, since a
  // third would overwrite e. The constants K and D are told apart below in the same way.
  for (const auto& type : code->TypeNodes()) (type->Name() == u"A" ? a : e) = type.get();
  ASSERT_TRUE(a && e);
  const ConstantNode* constant = nullptr;
  const ConstantNode* define = nullptr;
  for (const auto& c : code->ConstantNodes()) (c->Name() == u"K" ? constant : define) = c.get();
  ASSERT_TRUE(constant && define);

  // A row names a kind, the node that stands for it and its expected answers. The method row takes
  // index 1 because the constructor is declared ahead of m.
  struct Row {
    const char* kind;
    const INode* node;
    // One digit per contract, counted from 0 in the order of AllContracts. In the file row,
    // position 8 is 1 for INodeWithElement, position 39 is 1 for ITypeContext, and the last two
    // are IFileInfo and IFileDeclarations. A contract inserted into the list needs a digit at the
    // same position in each of these strings.
    std::string castable;
  } rows[] = {
      {"file", code, "1111110010000000000000000000000000000001000000011"},
      {"function", code->FunctionNodes()[0].get(), "1111110111100000101000010000011000100001111000000"},
      {"type", a, "1111110011100000101111000000011111000001000011100"},
      {"method", a->MethodsFromDecls()[1].get(), "1111110111100000101000011000011000100101111000000"},
      {"field", FindAs<FieldDeclNode>(a->FieldsFromDecls()), "1111110011000000000000000001100000001110000100000"},
      {"hooked", FindAs<PropertyNode>(a->FieldsFromDecls()), "1111110011000000000000000001100000001110000100000"},
      {"promoted", FindAs<ConstructorPropertyNode>(a->FieldsFromDecls()),
       "1111110011000000000000000001100000001110000100000"},
      {"tag field", FindAs<PhpDocFieldNode>(a->Fields()), "1111100000000010000000000001100000001110000100000"},
      {"tag method", FindAs<PhpDocMethodNode>(a->Methods()), "1111100000000010001000011000011000100100001000000"},
      {"constant", constant, "1111110010000000001000000100010000010000000100000"},
      {"define", define, "1111110010000000001000000100010000010000000100000"},
      {"class constant", FindAs<ClassConstantNode>(a->ClassConstantsFromDecls()),
       "1111110010000000001000000100010000010100000100000"},
      {"enum case", FindAs<EnumCaseNode>(e->ClassConstantsFromDecls()),
       "1111110010000000001000000110010000010100000100000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    // The casts and calls below use the node without another check, so a lookup that found nothing
    // must stop the test here. The trace above names the kind concerned.
    ASSERT_NE(row.node, nullptr);
    // Both casts are compared with the same literal rather than with each other, so an error they
    // shared would still show.
    EXPECT_EQ(AllContracts::Row(row.node, false), row.castable);
    EXPECT_EQ(AllContracts::Row(row.node, true), row.castable);
    // Calls through subobjects that share a vtable pointer with others.
    EXPECT_EQ(FastCast<const IHasName>(row.node)->Name(), row.node->Name());
    // The enum case belongs to E and the other members to A; either owner is accepted here. The
    // call matters as much as the name, since it goes through the table contract's own subobject.
    if (auto* member = FastCast<const Tables::ITableTypeMember>(row.node)) {
      EXPECT_TRUE(member->MemberOf() == a->QualifiedName() || member->MemberOf() == e->QualifiedName());
    }
    // Functions, types, methods and constants get here; the file and field rows have a 0 for this
    // contract. The second cast is used unchecked, so a node with a 1 at position 29 needs one at
    // position 18 as well.
    if (auto* named = FastCast<const Tables::ITableWithQualifiedName>(row.node)) {
      EXPECT_EQ(named->QualifiedName(), FastCast<const INodeWithQualifiedName>(row.node)->QualifiedName());
      EXPECT_FALSE(named->QualifiedName().Name().Value().empty());
    }
    // The summary contract shares its pointer with a different chain in
    // each node class (record writers, post-call effects).
    auto* described = FastCast<const IHasSummary>(row.node);
    // The summary is fetched once through the contract and once through the base class, and both
    // the result and the text must agree. Most kinds here have no summary, so agreement alone
    // would say little.
    if (auto* base = FastCast<const BaseAstNode>(row.node); described && base) {
      std::u16string through, direct;
      EXPECT_EQ(described->TryGetSummary(through), base->TryGetSummary(direct));
      EXPECT_EQ(through, direct);
      // The documented function has one.
      if (std::string(row.kind) == "function") {
        // A fixed text shows that the call really reached the summary, which two equal empty
        // strings could not.
        EXPECT_EQ(through, u"Makes nothing.");
      }
    }
    // Position 40 is 1 just for the function and method rows, so one of the two casts below must
    // succeed. The method made from a doc tag has a 0 there and skips this block.
    if (auto* callee = FastCast<const Common::IFlowContextNode>(row.node)) {
      auto* function = FastCast<const FunctionNode>(row.node);
      auto* method = FastCast<const MethodNode>(row.node);
      ASSERT_TRUE(function || method);
      EXPECT_EQ(callee->Naming(), function ? function->Naming() : method->Naming());
      EXPECT_EQ(callee->Entries(), function ? function->Entries() : method->Entries());
    }
    // The field and method that come from doc tags have a 0 for this contract and are not asked
    // for an element. A node that answers to both this and the doc block contract must also be a
    // BaseAstNode, because that cast is used unchecked.
    if (auto* element = FastCast<const INodeWithElement>(row.node)) {
      EXPECT_NE(element->Element(), nullptr);
      if (auto* doc = FastCast<const INodeWithDocBlock>(row.node)) {
        EXPECT_EQ(doc->DocBlock(), FastCast<const BaseAstNode>(row.node)->PHPDocBlock());
      }
    }
  }
}

}  // namespace
}  // namespace Quillon::Testing
