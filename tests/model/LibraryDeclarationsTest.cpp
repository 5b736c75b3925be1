// Library functions, methods, constants and properties built from stub
// records written as JSON, the way the books carry them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryNode.h"
#include "support/LibraryTestNodes.h"
#include "support/ParsedModelFile.h"

using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
using Quillon::PHP::Manual::ContentJsonContext;
using Quillon::PHP::Manual::Model::ConstantOrProperty;
using Quillon::PHP::Manual::Model::MemberAttributes;
using Quillon::PHP::Nodes::ConstantValue;
using Quillon::PHP::Nodes::NodeKind;
using Quillon::PHP::Nodes::TypeSources;
using Quillon::PHP::Syntax::PhpMemberAttributes;
using Quillon::PHP::Syntax::QualifiedName;

namespace {

std::shared_ptr<LibraryNode> Library() { return LibraryNode::Create(u"lib", u"en"); }

// The node gets the library's bare address. The tests declare the library before the nodes, so
// that it is destroyed after them.
std::unique_ptr<LibraryFunctionNode> Function(const LibraryNode& library, std::string_view json) {
  return std::make_unique<LibraryFunctionNode>(*ContentJsonContext::ReadFunction(json), &library);
}

// A missing value or type is std::nullopt, not an empty text: a constant's pseudo-code then writes
// a placeholder for the value and leaves out the doc block that would carry the type.
std::shared_ptr<ConstantOrProperty> Constant(std::u16string name, std::optional<std::u16string> value,
                                             std::optional<std::u16string> type = std::nullopt,
                                             MemberAttributes attributes = MemberAttributes::IsConstant) {
  auto record = std::make_shared<ConstantOrProperty>();
  record->Name = std::move(name);
  record->Value = std::move(value);
  record->Type = std::move(type);
  record->Attributes = attributes;
  return record;
}

}  // namespace

TEST(LibraryFunctions, ParameterCountsAndReferences) {
  auto library = Library();
  // Counting the required parameters stops at the first default: a counts, b has a default, and c
  // after it no longer counts though it has none. The result is 1 of 3.
  auto optionalInside = Function(*library, R"({"n":"f","p":[{"n":"a"},{"n":"b","v":"1"},{"n":"c"}]})");
  EXPECT_EQ(optionalInside->ParamsCount(), 3);
  EXPECT_EQ(optionalInside->RequiredParamsCount(), 1);
  auto variadic = Function(*library, R"({"n":"g","p":[{"n":"a"},{"n":"rest","...":true}]})");
  EXPECT_EQ(variadic->RequiredParamsCount(), 1);
  EXPECT_FALSE(variadic->IsParamByRef(5));
  auto byRefRest = Function(*library, R"({"n":"h","p":[{"n":"a"},{"n":"vars","r":true,"...":true}]})");
  // Index 5 lies past the two declared parameters. By-reference passing carries over from a
  // trailing variadic to the further arguments, while IsParamVariadic below answers for the
  // declared position alone.
  EXPECT_TRUE(byRefRest->IsParamByRef(5));
  EXPECT_FALSE(byRefRest->IsParamByRef(-1));
  EXPECT_FALSE(byRefRest->IsParamVariadic(5));
  EXPECT_TRUE(byRefRest->IsParamVariadic(1));
  int32_t index = -1;
  EXPECT_TRUE(byRefRest->TryGetParamByName(u"vars", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(byRefRest->TryGetParamByName(u"VARS", index));  // parameter names compare exactly
  // A failed look-up overwrites the index with 0, which is also the index of a real parameter, so
  // callers must go by the return value.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(byRefRest->GetParameterName(2), std::nullopt);
  EXPECT_EQ(byRefRest->Name(), u"h");
  EXPECT_EQ(byRefRest->Kind(), NodeKind::Function);
}

TEST(LibraryFunctions, NormalizedTypeNames) {
  // A leading question mark becomes a trailing |null, and one with nothing after it gives no type.
  // For certain class names, resource is inserted right behind the name: Socket|false turns into
  // Socket|resource|false. The name must match as a whole, so SocketAddress stays as it is, and a
  // resource already in the text is not merged with the inserted one.
  struct Case { std::u16string_view text; std::optional<std::u16string> expected; } cases[] = {
      {u"?int", u"int|null"},
      {u"?", std::nullopt},
      {u"", std::nullopt},
      {u"Socket|false", u"Socket|resource|false"},
      {u"SocketAddress", u"SocketAddress"},
      {u"LDAP\\ResultEntry|false", u"LDAP\\ResultEntry|resource|false"},
      {u"LDAP\\Result", u"LDAP\\Result|resource"},
      {u"CurlHandle|resource", u"CurlHandle|resource|resource"},
      {u"?GdImage", u"GdImage|resource|null"},
      // Code written for PHP 7 passes the resource an FTP or PostgreSQL call took then.
      {u"FTP\\Connection", u"FTP\\Connection|resource"},
      {u"?PgSql\\Result", u"PgSql\\Result|resource|null"},
      {u"FTP\\ConnectionPool|false", u"FTP\\ConnectionPool|false"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LibraryFunctionNodeBase::NormalizeTypeName(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(LibraryFunctions, ExpectedArgumentAndReturnTypes) {
  auto library = Library();
  // t carries the documented type and h the declared hint, and the two may disagree, as ?string
  // and string do here. The sources passed to GetReturnType decide which one answers; with both
  // allowed, the documented one wins.
  auto f = Function(*library, R"({"n":"f","t":"?string","h":"string","p":[
      {"n":"items","h":"iterable"},{"n":"x","t":"int","v":"NULL"},{"n":"nums","t":"int[]","...":true},{"n":"u"}]})");
  TypeRefContext ctx;
  const auto traversable = ctx.GetClassTypeMask(QualifiedName::Parse(u"Traversable", true));
  EXPECT_EQ((f->GetExpectedParamType(ctx, 0, nullptr) & traversable), traversable);
  // The type text says only int; null gets in through the default value NULL.
  EXPECT_TRUE(ctx.IsNull(f->GetExpectedParamType(ctx, 1, nullptr)));
  // For a variadic the expected type is that of one argument, so int[] becomes int.
  const auto expectedInt = f->GetExpectedParamType(ctx, 2, nullptr);
  EXPECT_TRUE(ctx.IsInteger(expectedInt));
  EXPECT_FALSE(ctx.IsArray(expectedInt));
  EXPECT_TRUE(f->GetExpectedParamType(ctx, 3, nullptr).IsAnyType());  // no type text on a function: mixed
  EXPECT_TRUE(f->GetExpectedParamType(ctx, -1, nullptr).IsAnyType());
  EXPECT_EQ(f->GetReturnType(TypeSources::PhpDoc | TypeSources::DeclaredHint).TypeText, u"string|null");
  EXPECT_EQ(f->GetReturnType(TypeSources::DeclaredHint).TypeText, u"string");
  EXPECT_TRUE(f->GetReturnType(TypeSources::None).IsEmpty());
  Quillon::PHP::Nodes::AnalysisContext analysis;
  const auto returned = f->GetReturnType(ctx, nullptr, analysis);
  EXPECT_TRUE(returned.IsHint());
  EXPECT_TRUE(ctx.IsNull(returned));
}

TEST(LibraryFunctions, DocCommentMethodsAndStatic) {
  auto library = Library();
  Quillon::Testing::LibFunction owner(library.get(), u"Owner");  // any node stands in for the declaring type here
  // The stored attribute number is not laid out like PhpMemberAttributes: 65552 is 65536 + 16 and
  // lacks the bit 8 that the node shows below, so it has to be translated on the way. Create also
  // picks the node class from the record, which is why the two records in this test give different
  // classes.
  auto record = ContentJsonContext::ReadFunction(R"({"n":"make","a":65552,"t":"Static","p":[{"n":"x","h":"int"}]})");
  auto method = LibraryMethodNode::Create(*record, &owner);
  ASSERT_NE(dynamic_cast<PhpDocLibraryMethodNode*>(method.get()), nullptr);
  EXPECT_EQ(static_cast<int>(method->MemberAttributes()) & static_cast<int>(PhpMemberAttributes::Static), 8);
  // rfind from position 0 is a prefix test; what ToString writes after the parameter list is left
  // open.
  EXPECT_EQ(method->ToString().rfind(u"Library (@method): make(int $x)", 0), 0u);
  EXPECT_FALSE(method->ReturnsStatic());  // "Static" is not static
  EXPECT_EQ(method->Kind(), NodeKind::Method);

  auto plain = LibraryMethodNode::Create(*ContentJsonContext::ReadFunction(
                                             R"({"n":"__toString","a":16384,"h":"static","p":[{"n":"a"},{"n":"b","v":"1"}]})"),
                                         &owner);
  EXPECT_EQ(dynamic_cast<PhpDocLibraryMethodNode*>(plain.get()), nullptr);
  EXPECT_EQ(plain->Name(), u"__tostring");
  EXPECT_TRUE(plain->ReturnsStatic());
  EXPECT_EQ(static_cast<int32_t>(plain->Kind()), 520 | 2048);
  EXPECT_EQ(plain->ToString(), u"Library: __tostring($a,  [$b]): static");
}

TEST(LibraryFunctions, PseudoCodeWithDocComment) {
  auto library = Library();
  auto f = Function(*library, R"({"n":"str_pad","d":{"en":"Pads a string */ safely"},"h":"string","r":{"en":"The padded string."},
      "p":[{"n":"string","h":"string","d":{"en":"The input."}},{"n":"length","h":"int","v":"0"}]})");
  std::vector<std::u16string> lines;
  int32_t line = -1;
  // The last argument receives the zero-based index at which the node's own declaration starts.
  // Seven comment lines take 0 to 6, so the function header is at 7.
  f->GenerateCode(lines, f.get(), line);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], u"/**");
  // A closing comment mark inside the text would end the doc block early and turn the rest into
  // code, so its slash is written as a backslash.
  EXPECT_EQ(lines[1], u" * Pads a string *\\ safely");
  EXPECT_EQ(lines[2], u" *");
  EXPECT_EQ(lines[3], u" * @param string $string The input.");
  EXPECT_EQ(lines[4], u" * @param int $length");
  EXPECT_EQ(lines[5], u" * @return string The padded string.");
  EXPECT_EQ(lines[6], u" */");
  EXPECT_EQ(line, 7);
  EXPECT_EQ(lines[7], u"function str_pad(string $string, int $length = 0): string { /* function body is hidden */ }");

  auto bare = Function(*library, R"({"n":"f","p":[{"n":"a"}]})");
  lines.clear();
  bare->GenerateCode(lines, nullptr, line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], u" *");  // no summary, the blank line still comes before @param
  EXPECT_EQ(lines[2], u" * @param mixed $a");
}

TEST(LibraryConstants, ValuesKindsAndPseudoCode) {
  // Strings follow PHP quoting: double quotes turn \t into a tab, single quotes keep \n as two
  // characters but still reduce a doubled backslash. 3000000000 comes back as a double although
  // int64_t could hold it. Hexadecimal numbers and expressions are not evaluated. Blanks around a
  // number are ignored.
  struct Case { std::u16string_view text; ConstantValue value; bool found; } cases[] = {
      {u"0x10", {}, false},
      {u"3000000000", 3000000000.0, true},
      {u"'a\\\\b'", std::string("a\\b"), true},
      {u"\"x\\ty\"", std::string("x\ty"), true},
      {u"'\\n'", std::string("\\n"), true},
      {u"TRUE", true, true},
      {u"null", std::monostate{}, true},
      {u" -12 ", int64_t(-12), true},
      {u"1.5e3", 1500.0, true},
      {u"PHP_INT_MAX - 1", {}, false},
  };
  for (const auto& c : cases) {
    ConstantValue value;
    EXPECT_EQ(LibraryConstantNode::TryParseValue(c.text, value), c.found) << std::string(c.text.begin(), c.text.end());
    // After a failed parse the output is not looked at. The text null succeeds and yields
    // std::monostate, so the return value is what tells it from a text that was not understood.
    if (c.found) { EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end()); }
  }

  auto library = Library();
  Quillon::Testing::LibFunction type(library.get(), u"T");
  LibraryConstantNode global(*Constant(u"E_ALL", u"32767", u"int", MemberAttributes::IsConstant), library.get());
  EXPECT_EQ(global.Kind(), NodeKind::Constant);
  EXPECT_EQ(static_cast<int32_t>(global.Kind()), 32);
  std::vector<std::u16string> lines;
  int32_t line = -1;
  global.GenerateCode(lines, &global, line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"/**", u" * @var int", u" */", u"const E_ALL = 32767;"}));
  EXPECT_EQ(line, 3);
  TypeRefContext ctx;
  EXPECT_TRUE(ctx.IsInteger(global.GetType(ctx, nullptr)));
  // The type of a constant record is documentation, not a declared hint; the property's expected
  // type in the next test does count as one.
  EXPECT_FALSE(global.GetType(ctx, nullptr).IsHint());
  LibraryConstantNode undocumented(*Constant(u"X", std::nullopt), library.get());
  lines.clear();
  undocumented.GenerateCode(lines, nullptr, line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"const X = _ /* value is not documented */;"}));
  EXPECT_TRUE(undocumented.GetType(ctx, nullptr).IsAnyType());
}

TEST(LibraryConstants, ClassMembersAndProperties) {
  // A class constant is owned by a type; a stand-in type from the test nodes.
  auto library = Library();
  Quillon::Testing::LibType type(library.get(), u"Foo\\Bar");
  LibraryClassConstantNode member(*Constant(u"A", u"1"), &type);
  // 544 is 512 + 32, the Constant kind of the test above with one more bit; the property kind 514
  // below has the same 512 bit. A plain comparison with NodeKind::Constant therefore misses class
  // constants.
  EXPECT_EQ(static_cast<int32_t>(member.Kind()), 544);
  // The record sets no static flag, yet the constant carries bit 8, the one found under the Static
  // mask for the static method above.
  EXPECT_EQ(static_cast<int32_t>(member.MemberAttributes()), 8);
  EXPECT_EQ(member.MemberName().Value(), u"A");
  EXPECT_EQ(member.MemberOf().ToString(), u"Foo\\Bar");

  LibraryFieldNode name(*Constant(u"name", std::nullopt, std::nullopt, MemberAttributes::IsProperty), &type);
  std::vector<std::u16string> lines;
  int32_t line = -1;
  name.GenerateCode(lines, &name, line);
  // With neither type nor summary there is no doc block, and a record without a visibility is
  // written as public.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"public $name;"}));
  EXPECT_EQ(line, 0);
  EXPECT_EQ(static_cast<int32_t>(name.Kind()), 514);
  LibraryFieldNode guarded(*Constant(u"name", u"'x'", u"string",
                                     MemberAttributes::IsProperty | MemberAttributes::Protected | MemberAttributes::IsReadOnly),
                           &type);
  lines.clear();
  guarded.GenerateCode(lines, nullptr, line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], u"readonly protected $name = 'x';");
  TypeRefContext ctx;
  EXPECT_TRUE(guarded.GetExpectedType(ctx, nullptr, 0).IsHint());
  EXPECT_EQ(guarded.InitialValue(), u"'x'");

  LibraryVariableNode argv(u"argv", u"string[]", [] { return std::u16string(u"Arguments."); }, library.get());
  EXPECT_EQ(argv.Summary(), u"Arguments.");
  EXPECT_EQ(argv.TypeString(), u"string[]");
  EXPECT_EQ(static_cast<int32_t>(argv.Kind()), 7);
  // A library variable has no pseudo-code form, so asking for one throws instead of writing an
  // empty declaration.
  EXPECT_THROW(argv.GenerateCode(lines, nullptr, line), std::logic_error);
}

TEST(LibraryFunctions, AnnotationsGiveAttributesAndFlowEffects) {
  auto library = Library();
  // Annotations starting with #[ become attributes; the @phpstan one feeds the flow analysis and
  // surfaces through PostFlow.
  auto checked = Function(*library, R"({"n":"is_thing","an":["@phpstan-assert-if-true string $value","#[\\Pure]","#[\\JetBrains\\PhpStorm\\Pure]"],
    "p":[{"n":"value"},{"n":"secret","an":["#[\\SensitiveParameter]"]}]})");
  using Quillon::PHP::ControlFlow::Analysis::Helpers::SemanticUtils;
  EXPECT_TRUE(SemanticUtils::HasAttribute(checked.get(), QualifiedName::Parse(u"Pure", true)));
  std::vector<const Quillon::PHP::Syntax::Ast::AttributeElement*> attributes;
  EXPECT_FALSE(checked->GetParameterAttributes(0, attributes));
  EXPECT_TRUE(checked->GetParameterAttributes(1, attributes));
  EXPECT_EQ(attributes.size(), 1u);
  // Index 2 is past the last parameter and answers false, like a parameter without attributes.
  EXPECT_FALSE(checked->GetParameterAttributes(2, attributes));
  ASSERT_NE(checked->Entries(), nullptr);
  // The pseudo-code writes the attributes, but not the IDE vendor's, before the header.
  std::vector<std::u16string> lines;
  int32_t line = -1;
  checked->GenerateCode(lines, checked.get(), line);
  ASSERT_GE(line, 1);
  const std::u16string& attributeLine = lines[static_cast<size_t>(line) - 1];
  EXPECT_TRUE(attributeLine.starts_with(u"#[") && attributeLine.ends_with(u"\\Pure]"));
  for (const auto& text : lines) EXPECT_EQ(text.find(u"JetBrains"), std::u16string::npos);

  // The assert narrows the caller's argument after the call.
  auto file = Quillon::Testing::ParseFile(u"<?php is_thing($x);", nullptr, u"/p/a.php");
  const auto& routine = Quillon::PHP::Nodes::Ast::GlobalCodeNode::GetNode(file.Code())->Routine();
  TypeRefContext ctx;
  std::vector<Quillon::PHP::ControlFlow::PostFlowAssertion> records;
  EXPECT_TRUE(checked->PostFlow(routine, ctx, nullptr, records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, 1);
  // The name is stored without the dollar sign written in the annotation.
  EXPECT_EQ(records[0].Parameter, u"value");
  EXPECT_EQ(ctx.ToString(records[0].Type), u"string");

  // Without annotations: no attributes, no entries, no effects.
  auto plain = Function(*library, R"({"n":"plain","p":[{"n":"a"}]})");
  EXPECT_TRUE(plain->PHPAttributes().empty());
  EXPECT_EQ(plain->Entries(), nullptr);
  records.clear();
  EXPECT_FALSE(plain->PostFlow(routine, ctx, nullptr, records));
  EXPECT_TRUE(records.empty());
}
