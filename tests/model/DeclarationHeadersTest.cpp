// Headers and generated doc comments of declarations, read through the node
// contracts (library nodes from a small stub book stand in for any node).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NodeHelpers.h"

using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::Manual::ContentJsonContext;
using Quillon::PHP::Nodes::IFunctionNode;
using Quillon::PHP::Nodes::TypeSources;
using Quillon::PHP::Nodes::Helpers::FunctionHelpers;
using Quillon::PHP::Nodes::Helpers::HeaderOptions;
using Quillon::PHP::Nodes::Helpers::NodeHelpers;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::QualifiedName;

namespace {

// In this raw literal each \n stays as two characters and becomes a line break only when the JSON
// is read. The value of LIMITS therefore spans four lines, which the constant header test relies
// on.
constexpr std::string_view Book = R"({"t":[
  {"n":"Shape","a":128,"m":[{"n":"area","a":8,"h":"float"}]},
  {"n":"Point","m":[{"n":"__construct","h":"void","p":[{"n":"x","h":"int"}]},{"n":"make","a":16,"h":"static"}],
   "p":[{"n":"LIMITS","a":4097,"v":"[\n  1,\n  2\n]"},{"n":"ORIGIN","a":4096,"v":"0","t":"int"}]}
]})";

struct Fixture {
  // This initializer runs before the constructor body, so library.get() is already valid when the
  // type nodes are built. They receive a plain pointer to the library, and the library then takes
  // the finished list.
  std::shared_ptr<LibraryNode> library = LibraryNode::Create(u"book", u"en");
  Fixture() {
    auto content = ContentJsonContext::ReadContent(Book);
    LibraryNode::NodeList types;
    for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
    library->SetTypes(std::move(types));
  }
  // The type must exist in Book, as the lookup result is used without a check. The returned
  // pointer is null if the method is missing or is not a function node.
  std::shared_ptr<const IFunctionNode> Method(std::u16string_view type, std::u16string_view name) const {
    auto t = library->GetClass(QualifiedName::Parse(type, true));
    return std::dynamic_pointer_cast<const IFunctionNode>(t->GetMethod(Name(name), nullptr));
  }
};

// The node gets only a raw pointer to the library. The tests declare the library before the
// functions, so it is destroyed after them.
std::unique_ptr<LibraryFunctionNode> Function(const LibraryNode& library, std::string_view json) {
  return std::make_unique<LibraryFunctionNode>(*ContentJsonContext::ReadFunction(json), &library);
}

// Fixes the arguments the tests do not vary. By default the header stays on one line and no
// modifier bits are passed, so words such as "static" appear only when a test asks for them.
std::u16string Header(const IFunctionNode& f, bool brackets, TypeSources returns = TypeSources::DeclaredHint,
                      int32_t maxLine = HeaderOptions::NoWrap, uint16_t modifiers = 0) {
  return FunctionHelpers::HeaderString(f, true, TypeSources::DeclaredHint, returns, true, brackets, modifiers,
                                       HeaderOptions::Pack(HeaderOptions::ShowName, maxLine), nullptr);
}

}  // namespace

TEST(DeclarationHeaders, Parameters) {
  auto library = LibraryNode::Create(u"lib", u"en");
  auto refs = Function(*library, R"({"n":"f","p":[{"n":"a"},{"n":"x","r":true,"...":true}]})");
  EXPECT_EQ(Header(*refs, false), u"function f($a, &...$x)");
  auto notLast = Function(*library, R"({"n":"f","p":[{"n":"x","...":true},{"n":"b"}]})");
  EXPECT_EQ(Header(*notLast, false), u"function f($x, $b)");  // "..." only on the last parameter
  auto optional = Function(*library, R"({"n":"f","p":[{"n":"a"},{"n":"b","v":"1"},{"n":"c","v":"2"}]})");
  // Each optional parameter opens a bracket that closes only at the end, so c sits inside b's
  // bracket: c can be given only if b is. The two spaces before each bracket are part of the
  // expected text.
  EXPECT_EQ(Header(*optional, true), u"function f($a,  [$b = 1,  [$c = 2]])");
  EXPECT_EQ(Header(*optional, false), u"function f($a, $b = 1, $c = 2)");

  auto wide = Function(*library, R"({"n":"array_walk_recursive","h":"bool","p":[{"n":"array","h":"array","r":true},
      {"n":"callback","h":"callable"},{"n":"arg","h":"mixed","v":"null"}]})");
  // On one line this header takes 89 characters. That exceeds the limit of 60, so every parameter
  // moves to its own line and the closing parenthesis starts a new one; with the limit of 200
  // below, nothing wraps.
  EXPECT_EQ(Header(*wide, false, TypeSources::DeclaredHint, 60),
            u"function array_walk_recursive(\n    array &$array,\n    callable $callback,\n    mixed $arg = null\n): bool");
  EXPECT_EQ(Header(*wide, false, TypeSources::DeclaredHint, 200).find(u'\n'), std::u16string::npos);
  // Options and line limit share one packed value. NoWrap must come back out as the largest
  // int32_t, or unwrapped headers would start to break.
  EXPECT_EQ(HeaderOptions::MaxLine(HeaderOptions::Pack(HeaderOptions::ShowName, HeaderOptions::NoWrap)), 2147483647);
}

TEST(DeclarationHeaders, ModifiersAndReturnTypes) {
  Fixture f;
  // The constructor declares "void" in Book, yet its header must show no return type.
  EXPECT_EQ(Header(*f.Method(u"Point", u"__construct"), false), u"function __construct(int $x)");
  // 0xFFFF lets every modifier bit through, and only the one set on this method is printed. The
  // declared return type still appears although inferred types are requested.
  EXPECT_EQ(Header(*f.Method(u"Point", u"make"), false, TypeSources::Inferred, HeaderOptions::NoWrap, 0xFFFF),
            u"static function make(): static");
  EXPECT_EQ(Header(*f.Method(u"Shape", u"area"), false, TypeSources::DeclaredHint, HeaderOptions::NoWrap, 0xFFFF),
            u"function area(): float");  // an interface method is not written abstract
  auto shape = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::INode>(f.library->GetClass(QualifiedName::Parse(u"Shape", true)));
  EXPECT_EQ(NodeHelpers::ConstructNodeHeader(shape.get(), false, nullptr),
            u"interface Shape");
}

TEST(DeclarationHeaders, ConstantValuesAndDocComments) {
  Fixture f;
  auto point = f.library->GetClass(QualifiedName::Parse(u"Point", true));
  auto limits = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::INode>(point->GetConstant(Name(u"LIMITS")));
  // Stops the test here if the constant is missing, since the next line dereferences it.
  ASSERT_TRUE(limits);
  // Only the first line of the value, "[", is kept and " ..." marks the cut, so the header stays
  // on one line. The one-line value of ORIGIN is printed whole.
  EXPECT_EQ(NodeHelpers::ConstructNodeHeader(limits.get(), false, nullptr), u"const Point::LIMITS = [ ...");
  auto origin = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::INode>(point->GetConstant(Name(u"ORIGIN")));
  EXPECT_EQ(NodeHelpers::ConstructNodeHeader(origin.get(), false, nullptr), u"const int Point::ORIGIN = 0");

  auto library = LibraryNode::Create(u"lib", u"en");
  auto documented = Function(*library, R"({"n":"f","d":{"en":"  Ends */ here\nand goes on  "},"p":[{"n":"a","t":"int"}]})");
  std::vector<std::u16string> lines;
  FunctionHelpers::GenerateDocComment(*documented, lines, u"\t", nullptr);
  // Each element is one line, starting with the tab passed in as indent. An empty " *" line
  // separates the summary from the tags, and the parameter's type comes from its "t" entry.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"\t/**", u"\t * Ends *\\ here", u"\t * and goes on", u"\t *",
                                               u"\t * @param int $a", u"\t */"}));
}
