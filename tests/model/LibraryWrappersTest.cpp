// Wrapper nodes (methods re-exposed on a primitive type or as static) and
// keyword nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/library/AliasedMethodNode.h"
#include "model/library/ContentJson.h"
#include "model/library/KeywordNodes.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "support/ParsedModelFile.h"
#include "syntax/Declarations.h"

using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::Manual::ContentJsonContext;
using Quillon::PHP::Nodes::IMethodNode;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::PhpMemberAttributes;
using Quillon::PHP::Syntax::QualifiedName;

namespace {

// Builds a library around one class whose three methods differ in what the wrapper tests look at:
// lower is static and has parameters, now is static without any, and length has no "a" key and so
// is an instance method.
std::shared_ptr<LibraryNode> Build() {
  auto content = ContentJsonContext::ReadContent(R"({"t":[{"n":"Str","m":[
      {"n":"lower","a":16,"p":[{"n":"s","h":"string"},{"n":"x","h":"bool","v":"false"}]},
      {"n":"now","a":16},
      {"n":"length","p":[{"n":"s"}]}]}]})");
  auto library = LibraryNode::Create(u"book", u"en");
  LibraryNode::NodeList types;
  // Each type node takes a plain pointer to the library that will hold it, so the library is
  // created first and receives the finished nodes afterwards, in one call.
  for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
  library->SetTypes(std::move(types));
  return library;
}

// Turns the flag enum into an int, so that the tests can mask it with & and compare the result
// with 0.
int Attributes(const IMethodNode& method) { return static_cast<int>(method.MemberAttributes()); }

}  // namespace

TEST(LibraryWrappers, PrimitiveTypeExtension) {
  auto library = Build();
  auto type = library->GetClass(QualifiedName::Parse(u"Str", true));
  auto extension = std::dynamic_pointer_cast<const PrimitiveTypeExtensionNode>(PrimitiveTypeExtensionNode::CreateFrom(type));
  ASSERT_TRUE(extension);
  auto methods = extension->Methods();
  ASSERT_EQ(methods.size(), 1u);  // neither the instance method nor the static one without parameters
  const auto& lower = *methods[0];
  // The wrapped method has two parameters, s and x. The first becomes the value the method is
  // called on, so one remains, x moves to position 0, and its default of false leaves nothing
  // required.
  EXPECT_EQ(lower.Name(), u"lower");
  EXPECT_EQ(lower.ParamsCount(), 1);
  EXPECT_EQ(lower.RequiredParamsCount(), 0);
  EXPECT_EQ(lower.GetParameterName(0), u"x");
  // The underlying method is static, but called on a value it must look like an instance method,
  // so the wrapper has to drop the flag.
  EXPECT_EQ(Attributes(lower) & static_cast<int>(PhpMemberAttributes::Static), 0);
  // Starts at a value the lookup cannot return here, so that the -1 below must have been written
  // by the call.
  int32_t index = 5;
  EXPECT_TRUE(lower.TryGetParamByName(u"s", index));
  EXPECT_EQ(index, -1);  // the receiver
  EXPECT_EQ(dynamic_cast<const ExtensionMethodNode&>(lower).ToString(), u"(extension) lower(bool $x)");
  // Lookup by name reaches further than the list: now is absent from Methods(), yet it is found
  // here, and in another letter case.
  EXPECT_NE(extension->GetMethod(Name(u"NOW"), nullptr), nullptr);
  EXPECT_EQ(static_cast<int>(extension->Kind()), 2320);
  EXPECT_THROW(PrimitiveTypeExtensionNode(nullptr), std::invalid_argument);

  // A library aliasing string to the class answers the extension for "string".
  library->SetClassAliases({{QualifiedName::Parse(u"string", true), QualifiedName::Parse(u"Str", true)},
                            {QualifiedName::Parse(u"Text", true), QualifiedName::Parse(u"Str", true)}});
  EXPECT_NE(std::dynamic_pointer_cast<const PrimitiveTypeExtensionNode>(library->GetClass(QualifiedName::Parse(u"string", true))), nullptr);
  // Text is an alias of the same class but no primitive type, so it answers the class node itself
  // and not the extension.
  EXPECT_NE(std::dynamic_pointer_cast<const LibraryTypeNode>(library->GetClass(QualifiedName::Parse(u"Text", true))), nullptr);
}

TEST(LibraryWrappers, FacadeMethodsAnswerStatic) {
  auto library = Build();
  auto type = library->GetClass(QualifiedName::Parse(u"Str", true));
  auto length = std::dynamic_pointer_cast<const IMethodNode>(type->GetMethod(Name(u"length"), nullptr));
  ASSERT_TRUE(length);
  // The flags are length's own with Static added by |, so the other bits stay as they were. The
  // last argument replaces the class the method is reported to belong to.
  AliasedMethodNode facade(length, length->MemberName(),
                           static_cast<PhpMemberAttributes>(Attributes(*length) | static_cast<int>(PhpMemberAttributes::Static)), nullptr,
                           QualifiedName::Parse(u"Facade", true));
  EXPECT_NE(Attributes(facade) & static_cast<int>(PhpMemberAttributes::Static), 0);
  EXPECT_EQ(facade.MemberOf().ToString(), u"Facade");
  // Compares shared pointers: the wrapper must hand back the very node it was built from, not an
  // equal copy.
  EXPECT_EQ(facade.AliasTarget(), length);
}

TEST(KeywordNodes, SummariesAndHelp) {
  CommonKeywordNode plain(u"zzkeyword");
  std::u16string summary;
  EXPECT_FALSE(plain.TryGetSummary(summary));
  // Built without a predicate, a keyword applies everywhere, even with no context node.
  EXPECT_TRUE(plain.IsApplicableIn(nullptr, false));
  CommonKeywordNode withSnippet(u"zzkeyword");
  withSnippet.SetSnippet(Quillon::Text::Snippets::SnippetDefinition(u"foreach (${1:$items} as ${2:$item}) {}"));
  // Nothing is known about this word, so the summary can come from the snippet alone.
  ASSERT_TRUE(withSnippet.TryGetSummary(summary));
  EXPECT_FALSE(summary.empty());
  EXPECT_EQ(withSnippet.Snippet(), u"foreach (${1:$items} as ${2:$item}) {}");
  CommonKeywordNode known(u"new", [](const auto*, bool inType) { return !inType; });
  EXPECT_TRUE(known.TryGetSummary(summary));
  EXPECT_EQ(summary, u"Creates an instance of a class.");
  // The predicate passed above decides: with inType true it returns false.
  EXPECT_FALSE(known.IsApplicableIn(nullptr, true));
  EXPECT_THROW(CommonKeywordNode(u""), std::invalid_argument);

  // Child has no base class and Kid has one, which is what the parent summaries depend on. The
  // pointers collected below come from this file's tree, so it stays in a local until the test
  // ends.
  auto file = Quillon::Testing::ParseFile(u"<?php class Child {} class Kid extends Base {}");
  ASSERT_TRUE(file.Code());
  std::vector<const Quillon::PHP::Syntax::Ast::TypeDecl*> types;
  for (auto* statement : file.Code()->Statements())
    if (auto* type = dynamic_cast<const Quillon::PHP::Syntax::Ast::TypeDecl*>(statement)) types.push_back(type);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_FALSE(ParentNode(types[0]).TryGetSummary(summary));
  // The reserved names are known as such, and hold their declaration.
  const SelfNode self(types[0]);
  // The cast starts from INode, as for a caller that holds just a node, so it succeeds only if the
  // node's own class implements the reserved-name interface.
  auto* reserved = dynamic_cast<const Quillon::PHP::Nodes::IReservedClassNode*>(static_cast<const Quillon::PHP::Nodes::INode*>(&self));
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(reserved->TypeDeclaration(), types[0]);
  ASSERT_TRUE(ParentNode(types[1]).TryGetSummary(summary));
  EXPECT_NE(summary.find(u"Base"), std::u16string::npos);
  ASSERT_TRUE(SelfNode(types[0]).TryGetSummary(summary));
  EXPECT_NE(summary.find(u"Child"), std::u16string::npos);
  EXPECT_EQ(StaticNode(types[0]).F1HelpUrl(), u"https://www.php.net/manual/language.oop5.basic.php");
  EXPECT_EQ(static_cast<int>(StaticNode(types[0]).Kind()), 256);
}
