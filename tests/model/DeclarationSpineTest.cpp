// Parse units made and finished through the AST helpers, the helpers'
// questions about expressions, doc tags and polyfill guards, and the file node
// with the declaration-node base.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "phpdoc/DocBlock.h"
#include "platform/Utf.h"
#include "support/InMemoryProject.h"
#include "support/ParsedModelFile.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using Nodes::Ast::AstHelpers;
using Nodes::Ast::BaseAstNode;
using Nodes::Ast::GlobalCodeNode;
namespace SA = Syntax::Ast;

// The expression of the file's first statement ("<?php EXPR;").
SA::Expression* FirstExpression(const ParsedFile& file) {
  // Statements()[0] is read without a size check, so the source must hold at least one statement.
  // If the first statement is not an expression statement, for example "echo 1;", the cast yields
  // null and so does the helper.
  auto* statement = dynamic_cast<SA::ExpressionStmt*>(file.Code()->Statements()[0]);
  return statement ? statement->Expression() : nullptr;
}

// Searches the functions recorded for the file and returns the first whose name matches, or null
// if none does. Several tests dereference the result directly, so the source they parse must
// declare the name they ask for.
SA::FunctionDecl* FunctionNamed(const ParsedFile& file, std::u16string_view name) {
  for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(file.Code()))
    if (f->Name().Equals(name)) return f;
  return nullptr;
}

// CreateUnit hands both results back through its last two arguments. The same two variables are
// used for both calls, so the second call replaces the unit and factory of the first, and anything
// to be checked about the first must be checked before it.
TEST(AstHelpersTest, UnitsWithoutAProjectParseWithEveryFeatureAndWithAProjectAtItsLevel) {
  std::shared_ptr<Syntax::SourceUnit> unit;
  std::unique_ptr<SA::PhpNodesFactory> factory;
  AstHelpers::CreateUnit(nullptr, u"<?php", u"/a.php", nullptr, Syntax::LexicalStates::INITIAL, unit, factory);
  EXPECT_EQ(factory->LanguageLevel(), 0x1FFF0);
  EXPECT_NE(dynamic_cast<Syntax::AstSourceUnit*>(unit.get()), nullptr);
  InMemoryProject project(u"/p", Syntax::LanguageFeatures::Php80Set);
  AstHelpers::CreateUnit(&project, u"<?php", u"/a.php", nullptr, Syntax::LexicalStates::INITIAL, unit, factory);
  // With a project, its own feature set decides the level. All bits of 0x1FF0 are also in 0x1FFF0,
  // so the project's level is a strict subset of what a unit without a project gets.
  EXPECT_EQ(factory->LanguageLevel(), 0x1FF0);
}

TEST(AstHelpersTest, FinishedUnitsKeepTheProjectAndTheRecordedDeclarations) {
  InMemoryProject project;
  ParsedFile file = ParseFile(
      u"<?php function f() { return fn() => 1; } class A {} interface B {} const C = 1; define('D', 2); define('E');",
      &project);
  EXPECT_EQ(AstHelpers::GetProject(file.unit.get()), &project);
  // The arrow function inside f is not counted here. It appears in the lambda list below, which
  // therefore also reaches into function bodies.
  EXPECT_EQ(AstHelpers::GetDeclaredFunctions(file.Code()).size(), 1u);
  EXPECT_EQ(AstHelpers::GetDeclaredTypes(file.Code()).size(), 2u);
  // The two are C, from the const statement, and D, from the define call with a value.
  EXPECT_EQ(AstHelpers::GetDeclaredConstants(file.Code()).size(), 2u);  // define('E') declares nothing
  EXPECT_EQ(AstHelpers::GetLambdaExpressions(file.Code()).size(), 1u);
  EXPECT_NE(file.unit->GetProperty<AstHelpers::SpanFactoryProperty>(), nullptr);

  ParsedFile empty = ParseFile(u"<?php echo 1;");
  EXPECT_EQ(AstHelpers::GetProject(empty.unit.get()), nullptr);
  EXPECT_TRUE(AstHelpers::GetLambdaExpressions(empty.Code()).empty());
  // A null root is accepted and gives an empty list, so callers need not test for a missing tree
  // first.
  EXPECT_TRUE(AstHelpers::GetDeclaredTypes(nullptr).empty());
}

TEST(AstHelpersTest, DefineCallsNeedANameAndAValue) {
  struct Case {
    std::u16string code;
    bool define;
    std::u16string name;
  };
  // 'A::B' and '1a' are refused because they cannot be constant names, the method call because it
  // is not the global function, and $name because its text is not known from the source. Named
  // arguments are matched by name, so the value may come first. The function's own name matches in
  // any case.
  const Case cases[] = {
      {u"define('A::B', 1);", false, u""},     {u"define('X', 1);", true, u"X"},
      {u"define('X');", false, u""},           {u"DEFINE('Ns\\Y', 2);", true, u"Ns\\Y"},
      {u"define(value: 3, constant_name: 'Z');", true, u"Z"},
      {u"define('1a', 1);", false, u""},       {u"$o->define('X', 1);", false, u""},
      {u"define($name, 1);", false, u""},
  };
  for (const Case& c : cases) {
    // These cases carry their own semicolon, unlike the tables further down, where the loop
    // appends it.
    ParsedFile file = ParseFile(u"<?php " + c.code);
    Syntax::QualifiedNameRef name;
    SA::Expression* value = nullptr;
    EXPECT_EQ(AstHelpers::IsDefineCall(FirstExpression(file), name, value), c.define) << Platform::Utf16ToUtf8(c.code);
    // The two output arguments are looked at only when the call was accepted; for a refused call
    // nothing is expected of them.
    if (!c.define) continue;
    EXPECT_EQ(name.QualifiedName.ToString(), c.name);
    // PHP's define takes its name from the global root whatever namespace the call stands in, so
    // 'Ns\Y' is already the complete name and must not be resolved again.
    EXPECT_TRUE(name.QualifiedName.IsFullyQualifiedName());
    EXPECT_NE(value, nullptr);
  }
}

TEST(AstHelpersTest, FuncArgsCallsAreKnownInAnyCase) {
  EXPECT_TRUE(AstHelpers::IsFuncArgsCall(u"FUNC_GET_ARGS"));
  EXPECT_TRUE(AstHelpers::IsFuncArgsCall(u"func_num_args"));
  // A mere prefix of a known name does not match; the whole name is compared.
  EXPECT_FALSE(AstHelpers::IsFuncArgsCall(u"func_get"));
}

TEST(AstHelpersTest, ZeroValuesAreTheFalsyLiterals) {
  // String contents are compared exactly: '0' is falsy in PHP while '00' is not, and the quote
  // style makes no difference. The empty array is expected to be refused although PHP treats it as
  // false, so this question is narrower than PHP's conversion to bool.
  const std::pair<std::u16string, bool> cases[] = {
      {u"0", true},     {u"0.0", true},  {u"''", true},    {u"'0'", true},  {u"false", true}, {u"null", true},
      {u"NULL", true},  {u"'00'", false}, {u"0.5", false}, {u"1", false},   {u"true", false}, {u"[]", false},
      {u"\"0\"", true}, {u"$x", false},
  };
  for (const auto& [code, zero] : cases) {
    ParsedFile file = ParseFile(u"<?php " + code + u";");
    EXPECT_EQ(AstHelpers::IsZeroNumber(FirstExpression(file)), zero) << Platform::Utf16ToUtf8(code);
  }
  EXPECT_FALSE(AstHelpers::IsZeroNumber(nullptr));
}

// Two separate questions are put to each expression, a type name and a type mask, and neither
// answer can be derived from the other. For "-1" the name is int while the mask allows any type;
// for "+1" there is no name but the mask is int.
TEST(AstHelpersTest, ExpressionTypesOfLiteralsAndOperators) {
  struct Case {
    std::u16string code;
    std::optional<std::u16string> name;
    char mask;  // i int, s string, b bool, f float, n null, a array, o object with subclasses, m mixed
  };
  // Parentheses and the @ operator are looked through, so ('a') is a string and @[] an array. A
  // concatenation is a string whatever its operands are. PHP_EOL is not looked up and stays mixed,
  // like a variable.
  const Case cases[] = {
      {u"-1", u"int", 'm'},         {u"+1", std::nullopt, 'i'},   {u"('a')", u"string", 's'},
      {u"'a' . $b", u"string", 's'}, {u"\"x$b\"", u"string", 's'}, {u"!$x", u"bool", 'b'},
      {u"1.5", u"float", 'f'},       {u"@[]", u"array", 'a'},      {u"true", std::nullopt, 'b'},
      {u"null", std::nullopt, 'n'},  {u"new $c", std::nullopt, 'o'}, {u"PHP_EOL", std::nullopt, 'm'},
      {u"$x", std::nullopt, 'm'},
  };
  for (const Case& c : cases) {
    ParsedFile file = ParseFile(u"<?php " + c.code + u";");
    SA::Expression* e = FirstExpression(file);
    const std::string label = Platform::Utf16ToUtf8(c.code);
    auto name = AstHelpers::GetExpressionTypeName(e);
    // The returned name is copied into an owning string first, so that both sides of the
    // comparison have the same optional type.
    EXPECT_EQ(name ? std::optional<std::u16string>(std::u16string(*name)) : std::nullopt, c.name) << label;
    ControlFlow::TypeRef::TypeRefContext ctx;
    // The expressions stand in top-level code, so the file node serves as the type they are seen
    // from.
    const GlobalCodeNode* typeContext = GlobalCodeNode::GetNode(file.Code());
    const Nodes::TypeRef::TypeRefMask mask = AstHelpers::GetExpressionType(e, ctx, typeContext);
    // The expected masks come from the same context that was passed to the call, so both sides are
    // built against one type table.
    switch (c.mask) {
      case 'i': EXPECT_EQ(mask, ctx.GetIntTypeMask()) << label; break;
      case 's': EXPECT_EQ(mask, ctx.GetStringTypeMask()) << label; break;
      case 'b': EXPECT_EQ(mask, ctx.GetBooleanTypeMask()) << label; break;
      case 'f': EXPECT_EQ(mask, ctx.GetDoubleTypeMask()) << label; break;
      case 'n': EXPECT_EQ(mask, ctx.GetNullTypeMask()) << label; break;
      case 'a': EXPECT_EQ(mask, ctx.GetArrayTypeMask()) << label; break;
      // "new $c" can create an instance of any class, so the plain object mask is not enough: the
      // flag for subclasses must be set as well or the comparison fails.
      case 'o': EXPECT_EQ(mask, ctx.GetObjectTypeMask().WithIncludesSubclasses(true)) << label; break;
      default: EXPECT_TRUE(mask.IsAnyType()) << label; break;
    }
  }
}

// Top-level code has no enclosing class that static could stand for. The answer therefore falls
// back to the mask that "new $c" gets, rather than failing or becoming mixed.
TEST(AstHelpersTest, NewOfStaticInTopLevelCodeIsAnyObject) {
  ParsedFile file = ParseFile(u"<?php new static;");
  ControlFlow::TypeRef::TypeRefContext ctx;
  const auto mask = AstHelpers::GetExpressionType(FirstExpression(file), ctx, GlobalCodeNode::GetNode(file.Code()));
  EXPECT_TRUE(mask.IncludesSubclasses());
  EXPECT_EQ(mask, ctx.GetObjectTypeMask().WithIncludesSubclasses(true));
}

TEST(AstHelpersTest, ValuesAreWrittenAsPhpSource) {
  using Value = ControlFlow::Analysis::Helpers::ExpressionValue;
  // A missing value is written as NULL, whereas the unknown value at the end of this test gives no
  // text at all. Callers have to tell the two apart.
  EXPECT_EQ(AstHelpers::ValueToString(nullptr), u"NULL");
  EXPECT_EQ(AstHelpers::ValueToString(Value::Bool(true)), u"TRUE");
  EXPECT_EQ(AstHelpers::ValueToString(Value::Bool(false)), u"FALSE");
  // This is 2 to the power of 53 plus 1, negated, which a double cannot hold. Formatting the
  // integer by way of a double would end in 992 instead of 993.
  EXPECT_EQ(AstHelpers::ValueToString(Value::Int(-9007199254740993)), u"-9007199254740993");
  EXPECT_EQ(AstHelpers::ValueToString(Value::Double(1.5)), u"1.5");
  // Strings are written in double quotes, so the inner quote, the dollar sign and the line feed
  // need a backslash. An unescaped $b would be read back as a variable.
  EXPECT_EQ(AstHelpers::ValueToString(Value::String(u"a\"$b\n")), u"\"a\\\"\\$b\\n\"");
  EXPECT_EQ(AstHelpers::ValueToString(Value::Unknown()), std::nullopt);
}

TEST(AstHelpersTest, QuotesOfStringLiterals) {
  const std::pair<std::u16string, std::optional<char16_t>> cases[] = {
      {u"'a'", u'\''}, {u"\"a\"", u'"'}, {u"1", std::nullopt}};
  for (const auto& [code, quote] : cases) {
    ParsedFile file = ParseFile(u"<?php " + code + u";");
    EXPECT_EQ(AstHelpers::StringQuoteCharacter(FirstExpression(file)), quote) << Platform::Utf16ToUtf8(code);
  }
}

TEST(AstHelpersTest, ParamTagsByNameFallBackToTheOnlyUnnamedTag) {
  struct Case {
    std::u16string doc;
    std::u16string name;
    std::optional<std::u16string> type;  // of the tag found; none: no tag
  };
  // In the first case no tag names $b, and the single unnamed tag is taken for it. In the second
  // there are two unnamed tags, so the choice would be ambiguous and none is returned. In the
  // third the named tag wins over the unnamed one. In the last the only tag names another
  // parameter and is not borrowed.
  const Case cases[] = {
      {u"@param int $a\n * @param string", u"b", u"string"},
      {u"@param int $a\n * @param string\n * @param bool", u"b", std::nullopt},
      {u"@param int $a\n * @param string", u"a", u"int"},
      {u"@param int $a", u"b", std::nullopt},
  };
  for (const Case& c : cases) {
    ParsedFile file = ParseFile(u"<?php\n/**\n * " + c.doc + u"\n */\nfunction f($a, $b) {}");
    auto doc = SA::PHPDocBlockHelper::GetDocComment(*FunctionNamed(file, u"f"));
    ASSERT_NE(doc, nullptr);
    DocComments::ParamTag* tag = AstHelpers::GetParamTag(doc.get(), c.name);
    // This must be an ASSERT: it ties the presence of a tag to the presence of an expected type,
    // and the comparison below dereferences both.
    ASSERT_EQ(tag != nullptr, c.type.has_value()) << Platform::Utf16ToUtf8(c.doc);
    if (tag) {
      EXPECT_EQ(*tag->TypeName(), *c.type);
    }
  }
  EXPECT_EQ(AstHelpers::GetParamTag(nullptr, u"a"), nullptr);
}

TEST(AstHelpersTest, ParamTagsByIndexPreferToolTagsThenPosition) {
  ParsedFile file = ParseFile(
      u"<?php\n/**\n * @param int $a\n * @phpstan-param positive-int $a\n * @param string\n */\nfunction f($a, $b) {}\n"
      u"/**\n * @var int\n */\nfunction g() {}\n/**\n * @param int\n * @param string\n */\nfunction h($a, $b) {}");
  SA::FunctionDecl* f = FunctionNamed(file, u"f");
  auto doc = SA::PHPDocBlockHelper::GetDocComment(*f);
  const auto& params = f->Signature().FormalParams;
  // The span only points into the signature's own parameter storage, so it is valid as long as the
  // parsed file is.
  std::span<SA::FormalParam* const> list(params.data(), params.size());
  // Both @param and @phpstan-param name $a. The tool tag carries the narrower type and is
  // preferred, although it is written second.
  EXPECT_EQ(*AstHelpers::GetParamTag(doc.get(), list, 0)->TypeName(), u"positive-int");
  // The unnamed tag stands third, not at $b's position.
  EXPECT_EQ(AstHelpers::GetParamTag(doc.get(), list, 1), nullptr);
  // Index 2 lies past the two parameters. It gives no tag, even though the unnamed tag happens to
  // stand at that place among the tags.
  EXPECT_EQ(AstHelpers::GetParamTag(doc.get(), list, 2), nullptr);
  SA::FunctionDecl* h = FunctionNamed(file, u"h");
  auto positional = SA::PHPDocBlockHelper::GetDocComment(*h);
  std::span<SA::FormalParam* const> hList(h->Signature().FormalParams.data(), h->Signature().FormalParams.size());
  // Neither tag of h has a name, so position decides: index 1 takes the second tag.
  EXPECT_EQ(*AstHelpers::GetParamTag(positional.get(), hList, 1)->TypeName(), u"string");
  auto var = SA::PHPDocBlockHelper::GetDocComment(*FunctionNamed(file, u"g"));
  EXPECT_EQ(AstHelpers::GetTypeFromVarTag(var.get()), u"int");
}

TEST(AstHelpersTest, GlobalTypeAliasesStandOutsideClassesAndFunctions) {
  ParsedFile file = ParseFile(
      u"<?php\n"
      u"/** @phpstan-type Top int */\n"
      u"/** @template TF */\nfunction f() { /** @phpstan-type InBody int */ $x = 1; }\n"
      u"/** @phpstan-type OnClass int */\nclass C { /** @phpstan-type OnMethod int */ function m() {} }\n"
      u"/** @phpstan-import-type Imported from C\n * @template TT */\n");
  std::vector<std::u16string> names;
  // The doc blocks come from the factory used for the parse, so blocks that precede no declaration
  // are included, such as the last one in this source.
  for (DocComments::TypeAliasTag* tag : AstHelpers::CollectGlobalTypeAliases(file.factory->PhpDocBlocks()))
    names.push_back(std::u16string(tag->NameView()));
  // The tags are identified by tag name, not by alias name. What remains is Top, then the two tags
  // of the closing block in written order. TF, InBody, OnClass and OnMethod are left out because
  // their blocks belong to a function, a function body, a class and a method.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"phpstan-type", u"phpstan-import-type", u"template"}));
}

TEST(AstHelpersTest, PolyfillGuardsOfFunctionsAndClasses) {
  ParsedFile file = ParseFile(
      u"<?php\n"
      u"if ( ! function_exists( 'foo' ) ) { function foo() {} }\n"
      u"if ( ! function_exists( 'Bar' ) ) { function bar() {} }\n"
      u"if ( function_exists( 'baz' ) ) { function baz() {} }\n"
      u"if (PHP_VERSION_ID < 80000 && !class_exists(Foo::class)) { class Foo {} }\n"
      u"if (!interface_exists('Baz')) { interface Baz {} } else { class Qux {} }\n"
      u"if (!trait_exists('T', false)) { trait T {} }\n");
  struct FunctionCase {
    std::u16string name;
    bool resolved, polyfill;
  };
  // All three functions stand in an if branch, so a condition is found for each. Only foo passes
  // the second test: 'Bar' differs from bar in case, and the condition around baz is not negated.
  for (const FunctionCase& c : {FunctionCase{u"foo", true, true}, FunctionCase{u"bar", true, false},
                                FunctionCase{u"baz", true, false}}) {
    SA::Expression* condition = nullptr;
    SA::FunctionDecl* f = FunctionNamed(file, c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(AstHelpers::TryResolveDeclarationCondition(f, condition), c.resolved);
    // The source has no namespace, so the short name alone makes the full name.
    EXPECT_EQ(AstHelpers::IsFunctionPolyfillCondition(condition, Syntax::QualifiedName(f->Name())), c.polyfill)
        << Platform::Utf16ToUtf8(c.name);
  }
  int classes = 0;
  // Foo is accepted although its check is one side of an && and uses Foo::class instead of a
  // string, and T although its check has a second argument. Qux stands in the else branch, where
  // the condition does not hold, so none is resolved and the polyfill test must cope with a null
  // condition.
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(file.Code())) {
    SA::Expression* condition = nullptr;
    const bool resolved = AstHelpers::TryResolveDeclarationCondition(type, condition);
    const bool polyfill = AstHelpers::IsClassPolyfillCondition(condition, type->QualifiedName());
    const std::u16string name = type->QualifiedName().ToString();
    EXPECT_EQ(resolved, name != u"Qux") << Platform::Utf16ToUtf8(name);
    EXPECT_EQ(polyfill, name != u"Qux") << Platform::Utf16ToUtf8(name);
    ++classes;
  }
  // Without this count the loop would also pass on an empty list. The four are Foo, Baz, Qux and
  // T.
  EXPECT_EQ(classes, 4);

  // function_exists takes a full name, so 'n' asks about the global function, not about N\n
  // declared inside the braces. The guard therefore does not make N\n a polyfill.
  ParsedFile spaced = ParseFile(u"<?php namespace N; if (!function_exists('n')) { function n() {} }");
  SA::Expression* condition = nullptr;
  ASSERT_TRUE(AstHelpers::TryResolveDeclarationCondition(FunctionNamed(spaced, u"n"), condition));
  EXPECT_FALSE(AstHelpers::IsFunctionPolyfillCondition(condition, Syntax::QualifiedName::Parse(u"N\\n", true)));
  // The same condition is accepted for the global n, which shows that the refusal above came from
  // the name and not from the form of the condition.
  EXPECT_TRUE(AstHelpers::IsFunctionPolyfillCondition(condition, Syntax::QualifiedName::Parse(u"n", true)));
}

TEST(GlobalCodeNodeTest, OneNodePerParseAlsoUnderRaces) {
  ParsedFile file = ParseFile(u"<?php echo 1;");
  GlobalCodeNode* first = GlobalCodeNode::GetNode(file.Code());
  EXPECT_EQ(GlobalCodeNode::GetNode(file.Code()), first);

  // A fresh parse is needed here, because the file above already has its node and the threads
  // would merely read it.
  ParsedFile raced = ParseFile(u"<?php echo 1;");
  std::atomic<GlobalCodeNode*> seen[8] = {};
  // The threads spin on this flag until all eight have been started, so that their first requests
  // overlap as much as possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      slot = GlobalCodeNode::GetNode(raced.Code());
    });
  go = true;
  for (auto& t : threads) t.join();
  // The threads are joined by now, so every slot is filled. Whichever thread came first, all must
  // have received the same node.
  for (auto& slot : seen) EXPECT_EQ(slot.load(), seen[0].load());

  // Equal text does not mean an equal node: the node belongs to one parse. The first file is still
  // in scope, so its node's address has not been given to another object.
  ParsedFile reparsed = ParseFile(u"<?php echo 1;");
  EXPECT_NE(GlobalCodeNode::GetNode(reparsed.Code()), first);
}

TEST(GlobalCodeNodeTest, TheFileIsTheRoutineOfItsTopLevelCode) {
  const std::u16string code = u"<?php\nnamespace App;\necho 1;\n";
  ParsedFile file = ParseFile(code, nullptr, u"/p/app.php");
  GlobalCodeNode* node = GlobalCodeNode::GetNode(file.Code());
  EXPECT_EQ(node->Name(), u"/p/app.php");
  EXPECT_EQ(node->Kind(), Nodes::NodeKind::Unknown);
  EXPECT_EQ(node->FileName(), u"/p/app.php");
  const ControlFlow::IRoutine& routine = node->Routine();
  EXPECT_EQ(routine.Name().QualifiedName.ToString(), u"{main}");
  // {main} is not written anywhere in the source, so the name has no place to point to.
  EXPECT_FALSE(routine.Name().Span.IsValid());
  // The body covers the whole text including the opening tag, measured in UTF-16 units: here 6 +
  // 15 + 8 = 29.
  EXPECT_EQ(routine.BodySpan(), PHP::Text::Span(0, static_cast<int32_t>(code.size())));
  ASSERT_TRUE(routine.Body().has_value());
  EXPECT_EQ(routine.Body()->size(), file.Code()->Statements().size());
  EXPECT_EQ(routine.Element(), file.Code());
  EXPECT_EQ(routine.SourceUnit(), file.unit.get());
  // The routine leads back to the very node it was taken from.
  EXPECT_EQ(AstHelpers::GetFileInfo(routine), node);
  ControlFlow::TypeRef::TypeRefContext ctx;
  // Top-level code has no class, so self and parent are left open rather than reported as errors.
  EXPECT_TRUE(node->GetSelfTypeRef(ctx).IsAnyType());
  EXPECT_TRUE(node->GetParentTypeRef(ctx).IsAnyType());
}

TEST(BaseAstNodeTest, HelpLinksAreWebAddressesOnly) {
  // Leading blanks are skipped and the address ends at the next blank. It must come first in the
  // text and have the scheme http or https; other schemes and bare host names give no link. The
  // accepted address is normalised: the host becomes lower case and an empty path becomes a slash.
  const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
      {u"  https://example.org/x more", u"https://example.org/x"},
      {u"http://Example.org", u"http://example.org/"},
      {u"example.org/x", std::nullopt},
      {u"see https://example.org/x", std::nullopt},
      {u"file:///etc/passwd", std::nullopt},
      {u"javascript:alert(1)", std::nullopt},
      {u"command:workbench.action.quit", std::nullopt},
  };
  for (const auto& [link, url] : cases) {
    ParsedFile file = ParseFile(u"<?php\n/**\n * Summary.\n * @link " + link + u"\n */\nfunction f() {}");
    GlobalCodeNode* root = GlobalCodeNode::GetNode(file.Code());
    ElementNode node(root, FunctionNamed(file, u"f"));
    EXPECT_EQ(node.F1HelpUrl(), url) << Platform::Utf16ToUtf8(link);
    // A refused link leaves the rest of the doc block untouched.
    EXPECT_EQ(node.Summary(), u"Summary.");
  }
}

TEST(BaseAstNodeTest, DeprecationTextsMayBeginWithAVersion) {
  struct Case {
    std::u16string text;
    std::optional<Nodes::Environments::Version> version;
    std::optional<std::u16string> message;
  };
  // A leading version is split off together with a colon after it, and the remainder is the
  // message. An absent part is reported as nullopt, not as an empty string. "1.x" is not a
  // version, so that text stays whole instead of losing its "1."
  const Case cases[] = {
      {u"1.2 msg", Nodes::Environments::Version(1, 2), u"msg"},
      {u"1.2: msg", Nodes::Environments::Version(1, 2), u"msg"},
      {u"msg", std::nullopt, u"msg"},
      {u"1.2", Nodes::Environments::Version(1, 2), std::nullopt},
      {u"", std::nullopt, std::nullopt},
      {u"5.3.0.1 Use g()", Nodes::Environments::Version(5, 3, 0, 1), u"Use g()"},
      {u"1.x later", std::nullopt, u"1.x later"},
  };
  for (const Case& c : cases) {
    ParsedFile file = ParseFile(u"<?php\n/**\n * @deprecated " + c.text + u"\n */\nfunction f() {}");
    ElementNode node(GlobalCodeNode::GetNode(file.Code()), FunctionNamed(file, u"f"));
    std::optional<Nodes::Environments::Version> version;
    std::optional<std::u16string> message, replacement;
    // The tag alone marks the function as deprecated, so the result is the same for the empty
    // text.
    EXPECT_EQ(node.CheckTargetPlatform({}, version, message, replacement), Nodes::PlatformCheckResult::Deprecated)
        << Platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(version, c.version) << Platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(message, c.message) << Platform::Utf16ToUtf8(c.text);
  }
  ParsedFile plain = ParseFile(u"<?php function f() {}");
  ElementNode node(GlobalCodeNode::GetNode(plain.Code()), FunctionNamed(plain, u"f"));
  std::optional<Nodes::Environments::Version> version;
  std::optional<std::u16string> message, replacement;
  EXPECT_EQ(node.CheckTargetPlatform({}, version, message, replacement), Nodes::PlatformCheckResult::None);
}

TEST(BaseAstNodeTest, PhpDocTypeNamesAreWrittenFullyQualified) {
  ParsedFile file = ParseFile(
      u"<?php\nnamespace App;\nuse Other\\Thing as Alias;\n/**\n * @template T\n * @see Other::x() more\n */\n"
      u"function f() {}");
  ElementNode node(GlobalCodeNode::GetNode(file.Code()), FunctionNamed(file, u"f"));
  // Names resolve through the namespace and the use clauses, while built-in types, self, static,
  // parent and the template T from the function's own doc block stay as written. array<int, Foo>
  // is shortened to an element type with brackets and loses its key type, but Collection is a
  // class and keeps both arguments. Text that cannot be parsed gives an empty string, whereas
  // empty text gives nullopt.
  const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
      {u"Foo|null", u"App\\Foo|null"},
      {u"\\Bar", u"Bar"},
      {u"int", u"int"},
      {u"static", u"static"},
      {u"parent", u"parent"},
      {u"self", u"self"},
      {u"T", u"T"},
      {u"Alias", u"Other\\Thing"},
      {u"Sub\\Foo", u"App\\Sub\\Foo"},
      {u"?Foo", u"?App\\Foo"},
      {u"array<int, Foo>", u"App\\Foo[]"},
      {u"Collection<int, Foo>", u"App\\Collection<int, App\\Foo>"},
      {u"Foo[]", u"App\\Foo[]"},
      {u"(Foo", u""},
      {u"", std::nullopt},
  };
  for (const auto& [text, translated] : cases)
    EXPECT_EQ(BaseAstNode::TranslatePHPDocTypeNames(&node, text), translated) << Platform::Utf16ToUtf8(text);
  // The reference is returned as written, with its trailing words; it is not translated like the
  // types above.
  EXPECT_EQ(node.SeeAlso(), u"Other::x() more");

  ParsedFile global = ParseFile(u"<?php function g() {}");
  ElementNode outside(GlobalCodeNode::GetNode(global.Code()), FunctionNamed(global, u"g"));
  // Outside a namespace there is nothing to prepend, so Foo stays as it is.
  EXPECT_EQ(BaseAstNode::TranslatePHPDocTypeNames(&outside, u"Foo|null"), u"Foo|null");
  EXPECT_EQ(outside.SeeAlso(), std::nullopt);
}

TEST(BaseAstNodeTest, NodesKnowTheirFileAndPlace) {
  ParsedFile file = ParseFile(u"<?php\n\nfunction f() {}", nullptr, u"/p/b.php");
  ElementNode node(GlobalCodeNode::GetNode(file.Code()), FunctionNamed(file, u"f"));
  EXPECT_EQ(node.FileName(), u"/p/b.php");
  auto span = node.NodeSpan();
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->FileName(), u"/p/b.php");
  // Lines and columns count from zero: the function is on the third line, hence 2.
  EXPECT_EQ(span->Position(), Nodes::LinePosition(2, 0));

  // A node can be built without a parent, but asking it for its file node then throws instead of
  // returning null.
  ElementNode orphan(nullptr, FunctionNamed(file, u"f"));
  EXPECT_THROW(orphan.GlobalCode(), std::bad_cast);
  // A node without a syntax element still answers: its span is invalid and its doc block null.
  ElementNode empty(GlobalCodeNode::GetNode(file.Code()), nullptr);
  EXPECT_FALSE(empty.Span().IsValid());
  EXPECT_EQ(empty.PHPDocBlock(), nullptr);
}

}  // namespace
}  // namespace Quillon::Testing
