// Library types built from a small stub book: kinds, member look-ups, trait
// members, type aliases and the PHP pseudo-code they print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/types/TypeRefContext.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "platform/Utf.h"

using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
using Quillon::PHP::Manual::ContentJsonContext;
using Quillon::PHP::Nodes::TypeRef::TypeAliasRef;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::QualifiedName;

namespace {

// One book: a trait, a generic interface, a class using the trait, and a
// namespaced class with a constant, a property and methods.
constexpr std::string_view Book = R"({"t":[
  {"n":"Greets","a":256,"m":[{"n":"hello","h":"string"}],"p":[{"n":"greeting","a":2048,"t":"string"}]},
  {"n":"Box","a":128,"ta":["T"],"m":[{"n":"get","t":"T","a":8}]},
  {"n":"Greeter","m":[{"n":"own"}],"td":"use \\Greets;"},
  {"n":"Foo\\Bar","d":{"en":"A bar."},"b":"Base","i":["\\Box<int>"],
   "types":{"Imported":"T from \\Vendor\\Base","Same":"Same","Pair":"array{int, int}"},
   "m":[{"n":"getName","h":"string","p":[{"n":"upper","h":"bool","v":"false"}]},
        {"n":"second","a":16,"h":"static"},
        {"n":"magic","a":65536,"t":"int"}],
   "p":[{"n":"FOO","a":4096,"v":"1","t":"int"},{"n":"name","a":2048,"t":"string"}]},
  {"n":"Suit","a":512},
  {"n":"Base"}
]})";

// The library is created empty first, because every type node takes a pointer to it; the finished
// list is handed over afterwards.
std::shared_ptr<LibraryNode> Build() {
  auto content = ContentJsonContext::ReadContent(Book);
  auto library = LibraryNode::Create(u"book", u"en");
  LibraryNode::NodeList types;
  for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
  library->SetTypes(std::move(types));
  return library;
}

// The result is null both when the library has no such type and when the answer is not a
// LibraryTypeNode.
std::shared_ptr<const LibraryTypeNode> Type(const LibraryNode& library, std::u16string_view name) {
  return std::dynamic_pointer_cast<const LibraryTypeNode>(library.GetClass(QualifiedName::Parse(name, true)));
}

}  // namespace

TEST(LibraryTypes, KindsAndSelf) {
  auto library = Build();
  auto box = Type(*library, u"Box");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->IsInterface());
  EXPECT_FALSE(box->IsClass());
  EXPECT_TRUE(Type(*library, u"Suit")->IsEnum());
  // "Base" has no "a" entry in the book, and a type without one is a class.
  EXPECT_TRUE(Type(*library, u"Base")->IsClass());
  EXPECT_EQ(box->ToString(), u"Library: interface Box");
  TypeRefContext ctx;
  EXPECT_TRUE(Type(*library, u"Greets")->GetSelfTypeRef(ctx).IsAnyType());
  EXPECT_FALSE(Type(*library, u"Base")->GetSelfTypeRef(ctx).IsAnyType());
  // The base is read as a full name: "Base" given in "Foo\Bar" stays "Base" and does not become
  // "Foo\Base".
  EXPECT_EQ(Type(*library, u"Foo\\Bar")->BaseClassName().Name.ToString(), u"Base");
}

TEST(LibraryTypes, MemberLookUps) {
  auto library = Build();
  auto bar = Type(*library, u"Foo\\Bar");
  ASSERT_TRUE(bar);
  EXPECT_NE(bar->GetConstant(Name(u"FOO")), nullptr);
  EXPECT_EQ(bar->GetConstant(Name(u"foo")), nullptr);  // constants compare exactly
  auto method = bar->GetMethod(Name(u"GETNAME"), nullptr);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->ParamsCount(), 1);
  EXPECT_NE(bar->GetField(Name(u"name")), nullptr);
  EXPECT_EQ(bar->GetField(Name(u"Name")), nullptr);

  // The book gives Foo\Bar three methods. "magic" is the doc-comment one, "getName" and "second"
  // are its own, and the unfiltered list holds all three.
  auto docOnly = bar->GetMethods(nullptr, LibraryTypeNode::DocComment);
  ASSERT_EQ(docOnly.size(), 1u);
  EXPECT_EQ(docOnly[0]->Name(), u"magic");
  EXPECT_EQ(bar->GetMethods(nullptr, LibraryTypeNode::Own).size(), 2u);
  EXPECT_EQ(bar->Methods().size(), 3u);

  // Members of a used trait answer through the user.
  auto greeter = Type(*library, u"Greeter");
  ASSERT_TRUE(greeter);
  // "Greeter" declares only "own"; "hello" comes from the trait named in its "td" text. The full
  // list therefore has two methods, and the library can also go the other way, from the trait to
  // its user.
  auto hello = greeter->GetMethod(Name(u"hello"), nullptr);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<const Quillon::PHP::Nodes::INode>(hello)->Name(), u"hello");
  EXPECT_NE(greeter->GetField(Name(u"greeting")), nullptr);
  EXPECT_EQ(greeter->Methods().size(), 2u);
  EXPECT_EQ(greeter->UsedTraitNames().size(), 1u);
  EXPECT_EQ(library->GetTraitUsers(QualifiedName::Parse(u"Greets", true)).size(), 1u);
}

TEST(LibraryTypes, TypeAliases) {
  auto library = Build();
  auto bar = Type(*library, u"Foo\\Bar");
  // The aliases keep the book's order once "Same" is dropped, so "Imported" is at index 0 and
  // "Pair" at index 1.
  const auto& aliases = bar->TypeAliases();
  ASSERT_EQ(aliases.size(), 2u);  // "Same" names itself and is dropped
  auto* imported = dynamic_cast<const TypeAliasRef::TypeRef*>(aliases[0].get());
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Name().Value(), u"Imported");
  // "T from \Vendor\Base" is taken apart into the imported name and its source, and the source
  // loses its leading backslash. An alias without such a source, like "Pair", keeps its text
  // whole.
  EXPECT_EQ(imported->ImportedTypeName(), u"T");
  EXPECT_EQ(imported->ImportedFrom().ToString(), u"Vendor\\Base");
  auto* plain = dynamic_cast<const TypeAliasRef::TypeRef*>(aliases[1].get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->TypeText(), u"array{int, int}");
  TypeRefContext ctx;
  Quillon::PHP::Nodes::TypeRef::TypeRefMask mask;
  // The alias is declared as "Pair", so its name is matched in any case. The mask has to be read
  // with the same context that filled it.
  EXPECT_TRUE(bar->TryGetTypeArgument(ctx, Name(u"pair"), nullptr, mask));
  EXPECT_TRUE(ctx.IsArray(mask));
  EXPECT_FALSE(bar->TryGetTypeArgument(ctx, Name(u"Missing"), nullptr, mask));
  // The mask still held the array from the look-up before, so a failed look-up has to reset it to
  // void.
  EXPECT_TRUE(mask.IsVoid());
}

TEST(LibraryTypes, PseudoCodeReadsBackAsPhp) {
  auto library = Build();
  auto bar = Type(*library, u"Foo\\Bar");
  std::vector<std::u16string> lines;
  // GenerateCode sets this to the index of the line on which the target's declaration is printed.
  int32_t line = -1;
  auto target = std::dynamic_pointer_cast<const BaseLibraryNode>(bar->GetMethod(Name(u"second"), nullptr));
  ASSERT_TRUE(target);
  bar->GenerateCode(lines, target.get(), line);
  // This must stop the test when too little was printed, as the fixed indexes below would
  // otherwise read past the end.
  ASSERT_GT(lines.size(), 10u);
  std::string printed;
  for (const auto& l : lines) printed += Quillon::Platform::Utf16ToUtf8(l) + "\n";
  SCOPED_TRACE(printed);
  EXPECT_EQ(lines[0], u"namespace Foo;");
  EXPECT_EQ(lines[1], u"");
  EXPECT_EQ(lines[2], u"/**");
  EXPECT_EQ(lines[3], u" * A bar.");
  EXPECT_EQ(lines[4], u" * @implements \\Box<int>");
  // The type argument appears only in the doc comment: PHP syntax has no place for "<int>" in the
  // implements list.
  EXPECT_EQ(lines[6], u"class Bar extends \\Base implements \\Box");
  // Finds the first line that equals the text exactly, tabs included, or gives -1. The result
  // counts from 0 like the line GenerateCode reports, so the two can be compared.
  auto at = [&](std::u16string_view text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int32_t>(i);
    return -1;
  };
  const int32_t region = at(u"\t#region Constants");
  ASSERT_GT(region, 0);
  EXPECT_EQ(lines[static_cast<size_t>(region) + 2], u"\t/**");
  EXPECT_EQ(lines[static_cast<size_t>(region) + 5], u"\tconst FOO = 1;");
  // The search gives the first "#endregion", so this also shows that no region is closed before
  // the constants begin.
  EXPECT_GT(at(u"\t#endregion"), region);
  EXPECT_EQ(line, at(u"\tstatic function second(): static { /* function body is hidden */ }"));
  // The type of "name" stands under "t" in the book and is left out of the declaration, while the
  // "h" type of "second" is printed as its return type.
  EXPECT_GT(at(u"\tpublic $name;"), 0);

  // The text parses as PHP.
  std::u16string code = u"<?php\n";
  for (const auto& l : lines) code += l + u"\n";
  const std::string path = ::testing::TempDir() + "library_pseudo_code.php";
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before php reads it.
  std::ofstream(path) << Quillon::Platform::Utf16ToUtf8(code);
  // Without php only the syntax check is skipped; the comparisons above have already run.
  if (std::system("php --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "php-cli is not installed";
  // "php -l" parses the file without running it, so the classes the code names need not exist.
  EXPECT_EQ(std::system(("php -l " + path + " > /dev/null 2>&1").c_str()), 0) << Quillon::Platform::Utf16ToUtf8(code);
}
