// Library types take part in the extension chain as declared types do: a
// library enum has the members PHP gives enums, a library model those of
// Eloquent, a library facade the methods of its service; their mixins are
// the well-known ones and those of the stub's mixin list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "platform/Utf.h"
#include "support/InMemoryProject.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::IFieldNode;
using PHP::Nodes::IMethodNode;
using PHP::Nodes::MemberSources;
using PHP::Nodes::TypeSources;
using PHP::Nodes::Library::LibraryNode;
using PHP::Nodes::Library::LibraryTypeNode;

constexpr std::string_view Book = R"({"t":[
  {"n":"Illuminate\\Database\\Eloquent\\Model","a":8},
  {"n":"Illuminate\\Database\\Eloquent\\Builder"},
  {"n":"Illuminate\\Database\\Query\\Builder"},
  {"n":"App\\Models\\User","b":"Illuminate\\Database\\Eloquent\\Model",
   "m":[{"n":"scopeActive","p":[{"n":"query"},{"n":"type","t":"string"}]},{"n":"posts"},{"n":"boot","a":16}]},
  {"n":"App\\Domain\\Order","b":"Illuminate\\Database\\Eloquent\\Model","m":[{"n":"scopeOpen","p":[{"n":"query"}]}]},
  {"n":"Suit","a":512,"i":["\\UnitEnum","\\BackedEnum<string>"]},
  {"n":"Pure","a":512},
  {"n":"Illuminate\\Support\\Facades\\Facade","a":8},
  {"n":"CacheFacade","b":"Illuminate\\Support\\Facades\\Facade","fa":"cache"},
  {"n":"CacheRepository","m":[{"n":"get","p":[{"n":"key"}]},{"n":"forever","a":16},{"n":"Get","a":65536,"t":"string"}],
   "p":[{"n":"TTL","a":4096,"v":"60"}]},
  {"n":"Helpers","mx":["\\CacheRepository"],"an":["#[\\Attribute(\\Attribute::TARGET_CLASS)]","@internal"]}
]})";

// A library over the in-memory tables, which also stand for the Laravel
// container; its types are in those tables too (held without owning, the
// library holds the tables).
struct Fixture {
  InMemoryProject project;
  std::shared_ptr<LibraryNode> library;

  Fixture() {
    auto& tables = project.TablesSource();
    tables.LaravelServices = {{u"cache", u"CacheRepository"}};
    tables.ModelAttributes[u"App\\Models\\User"] = {{u"first_name", u"string"}};
    auto content = PHP::Manual::ContentJsonContext::ReadContent(Book);
    library = LibraryNode::Create(u"book", u"en", nullptr, project.Tables());
    LibraryNode::NodeList types;
    for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
    std::vector<const PHP::Nodes::Tables::ITableType*> plain;
    for (const auto& type : types) plain.push_back(dynamic_cast<const PHP::Nodes::Tables::ITableType*>(type.get()));
    library->SetTypes(std::move(types));
    for (auto* type : plain) tables.Add(std::shared_ptr<const PHP::Nodes::Tables::ITableType>(std::shared_ptr<void>(), type));
  }
  std::shared_ptr<const LibraryTypeNode> Type(std::u16string_view name) const {
    return std::dynamic_pointer_cast<const LibraryTypeNode>(library->GetClass(QName(name)));
  }
};

std::vector<std::string> Names(const std::vector<std::shared_ptr<const IMethodNode>>& methods) {
  std::vector<std::string> names;
  for (const auto& m : methods) names.push_back(Platform::Utf16ToUtf8(m->Name()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LibraryTypeExtensions, EnumsHaveCasesFromAndTryFrom) {
  Fixture f;
  auto suit = f.Type(u"Suit");
  ASSERT_TRUE(suit);
  EXPECT_EQ(Names(suit->GetMethods(nullptr, MemberSources::Extensions)), (std::vector<std::string>{"cases", "from", "tryFrom"}));
  EXPECT_TRUE(suit->GetMethods(nullptr, MemberSources(7)).empty());
  auto cases = std::dynamic_pointer_cast<const IMethodNode>(suit->GetMethod(Name(u"CASES"), nullptr));
  ASSERT_TRUE(cases);
  EXPECT_EQ(cases->GetReturnType(TypeSources::PhpDoc).TypeText, u"Suit[]");
  EXPECT_TRUE((static_cast<uint16_t>(cases->MemberAttributes()) & 8) != 0);
  // The backing type comes from the BackedEnum entry; a pure enum's value has none.
  auto value = std::dynamic_pointer_cast<const IFieldNode>(suit->GetField(Name(u"value")));
  ASSERT_TRUE(value);
  auto from = std::dynamic_pointer_cast<const IMethodNode>(suit->GetMethod(Name(u"from"), nullptr));
  ASSERT_TRUE(from);
  EXPECT_EQ(from->GetParameterType(0, TypeSources::PhpDoc).TypeText, u"string");
  auto pureFrom = std::dynamic_pointer_cast<const IMethodNode>(f.Type(u"Pure")->GetMethod(Name(u"tryFrom"), nullptr));
  ASSERT_TRUE(pureFrom);
  EXPECT_FALSE(pureFrom->GetParameterType(0, TypeSources::PhpDoc | TypeSources::DeclaredHint).TypeText);
  EXPECT_EQ(pureFrom->GetReturnType(TypeSources::PhpDoc).TypeText, u"Pure|null");
  EXPECT_NE(f.Type(u"Pure")->GetField(Name(u"name")), nullptr);
  EXPECT_EQ(f.Type(u"Pure")->GetField(Name(u"Name")), nullptr);
  // Classes get nothing from the chain.
  EXPECT_EQ(f.Type(u"CacheRepository")->ExtensionChain(), nullptr);
}

TEST(LibraryTypeExtensions, ModelsUnderAppModelsGetEloquentMembers) {
  Fixture f;
  auto user = f.Type(u"App\\Models\\User");
  ASSERT_TRUE(user);
  EXPECT_EQ(Names(user->GetMethods(nullptr, MemberSources::Extensions)), (std::vector<std::string>{"active", "whereFirstName"}));
  auto active = std::dynamic_pointer_cast<const IMethodNode>(user->GetMethod(Name(u"active"), nullptr));
  ASSERT_TRUE(active);
  EXPECT_EQ(active->ParamsCount(), 1);
  EXPECT_EQ(active->GetParameterName(0), u"type");
  auto where = std::dynamic_pointer_cast<const IMethodNode>(user->GetMethod(Name(u"whereFirstName"), nullptr));
  ASSERT_TRUE(where);
  EXPECT_EQ(where->GetReturnType(TypeSources::PhpDoc).TypeText, u"Illuminate\\Database\\Eloquent\\Builder<App\\Models\\User>");
  // The attribute and the parameterless instance method read as properties.
  EXPECT_NE(user->GetField(Name(u"first_name")), nullptr);
  EXPECT_NE(user->GetField(Name(u"posts")), nullptr);
  EXPECT_EQ(user->GetField(Name(u"boot")), nullptr);
  // A model outside App\Models gets nothing.
  EXPECT_TRUE(f.Type(u"App\\Domain\\Order")->GetMethods(nullptr, MemberSources::Extensions).empty());
  EXPECT_EQ(f.Type(u"App\\Domain\\Order")->GetMethod(Name(u"open"), nullptr), nullptr);
}

TEST(LibraryTypeExtensions, FacadesOfferTheirServiceAsStatic) {
  Fixture f;
  auto facade = f.Type(u"CacheFacade");
  ASSERT_TRUE(facade);
  auto methods = facade->GetMethods(nullptr, MemberSources::Extensions);
  // Declared and doc-comment instance methods, not the static one.
  EXPECT_EQ(Names(methods), (std::vector<std::string>{"Get", "get"}));
  for (const auto& method : methods) EXPECT_EQ(static_cast<uint16_t>(method->MemberAttributes()) & 0xB, 8);
  EXPECT_NE(facade->GetMethod(Name(u"GET"), nullptr), nullptr);
  std::u16string accessor;
  QualifiedName target;
  ASSERT_TRUE(facade->TryGetFacadeAccessor(accessor, target));
  EXPECT_EQ(accessor, u"cache");
  EXPECT_EQ(target, QName(u"CacheRepository"));
  EXPECT_FALSE(f.Type(u"CacheRepository")->TryGetFacadeAccessor(accessor, target));
  EXPECT_TRUE(accessor.empty());
}

TEST(LibraryTypeExtensions, LookUpsThroughTheGraphAndItsCache) {
  Fixture f;
  // A real method and a doc-comment one of one name, any case: one merged answer.
  auto repository = f.Type(u"CacheRepository");
  auto get = repository->GetMethod(Name(u"GET"), nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const PHP::ControlFlow::Analysis::Tables::MergedFunction>(get), nullptr);
  EXPECT_EQ(repository->GetMethod(Name(u"gets"), nullptr), nullptr);
  // The graph's member cache keeps constants apart by exact name, as PHP
  // names them: a hit for TTL is no answer for ttl. (A graph of the test's
  // own: the one the tables keep would keep the library's members.)
  auto graph = std::make_shared<PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph>(f.project.Tables());
  auto* node = graph->GetNode(QName(u"CacheRepository"));
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(node->GetConstant(Name(u"TTL"), *graph).HasValue());
    EXPECT_FALSE(node->GetConstant(Name(u"ttl"), *graph).HasValue());
    EXPECT_TRUE(node->GetMethod(Name(u"FOREVER"), false, *graph).HasValue());
    EXPECT_TRUE(node->GetMethod(Name(u"forever"), false, *graph).HasValue());
  }
}

TEST(LibraryTypeExtensions, MixinsAndAttributes) {
  Fixture f;
  auto graph = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(f.project.Tables());
  auto mixinsOf = [&](std::u16string_view type, std::u16string_view resolving) {
    std::vector<PHP::ControlFlow::Nodes::MixinClassRefNode> list;
    f.Type(type)->CollectMixins(list, *graph, graph->GetNode(QName(type)), graph->GetNode(QName(resolving)));
    std::vector<std::string> result;
    for (const auto& entry : list)
      result.push_back(Platform::Utf16ToUtf8(entry.ClassRefNode->Name().ToString()) + (entry.ClassRefNode->IsBound() ? "<>" : "") + " " +
                       std::to_string(entry.Flags));
    return result;
  };
  const std::u16string model = u"Illuminate\\Database\\Eloquent\\Model";
  EXPECT_EQ(mixinsOf(model, u"App\\Models\\User"),
            (std::vector<std::string>{"Illuminate\\Database\\Eloquent\\Builder<> 14", "Illuminate\\Database\\Query\\Builder 10"}));
  EXPECT_EQ(mixinsOf(model, u"App\\Domain\\Order"),
            (std::vector<std::string>{"Illuminate\\Database\\Eloquent\\Builder 10", "Illuminate\\Database\\Query\\Builder 10"}));
  EXPECT_EQ(mixinsOf(u"Helpers", u"Helpers"), (std::vector<std::string>{"CacheRepository 1"}));
  EXPECT_TRUE(mixinsOf(u"CacheRepository", u"CacheRepository").empty());

  // "#[" annotations are the type's PHP attributes; "@" ones are not.
  auto helpers = f.Type(u"Helpers");
  ASSERT_EQ(helpers->PHPAttributes().size(), 1u);
  EXPECT_TRUE(PHP::ControlFlow::Analysis::Helpers::SemanticUtils::HasAttribute(helpers.get(), QName(u"Attribute")));
  EXPECT_TRUE(f.Type(u"Suit")->PHPAttributes().empty());
}

}  // namespace
}  // namespace Quillon::Testing
