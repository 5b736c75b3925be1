/*
 * Checks the completion parser by putting a caret into PHP text and asking what is being typed
 * there. A Doc holds the text, its tree and its token buffer, and its Find sends them with the
 * caret to ParserFactory::FindNodeAt, which returns a node and reports the table position that
 * answered. Tests then compare that position and the node's name, kind, spans and usage. Some go
 * below Find and drive TokensBuffer::Reader, Parser and Language by hand, where the reader has to
 * be tokenized up to the caret first. The closing tests run broken, very long and WordPress texts
 * through the same path, looking for exceptions, wrong answers and excess time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "syntax/Expressions.h"
#include "features/completion/parser/ContextParser.h"
#include "features/completion/parser/Language.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/ParsedModelFile.h"
#include "text/TextSnap.h"

namespace {

using namespace Quillon::PHP::CodeSense::Parser;
using Quillon::PHP::CodeSense::CodeSenseTokensFacts;
using Quillon::PHP::Nodes::NodeKind;
using Quillon::PHP::Syntax::Tokens;
using Quillon::PHP::Syntax::TokenCategory;
using Quillon::Text::Snapshot::TextSnap;
namespace Syntax = Quillon::PHP::Syntax;

// U+00A6, the broken bar seen in the sources below. It is one UTF-16 unit but two UTF-8 bytes, so
// the mark is looked for after conversion, where erasing a single unit removes it whole.
constexpr char16_t kCaret = u'\u00A6';
// Requests made with Inclusive alone are the contrast to this pair: they ask about finished code
// instead of code being typed.
constexpr auto kCompletion = FindNodeFlags::Completion | FindNodeFlags::Inclusive;

// A document with its tree and tokens, the caret taken out of the text.
struct Doc {
  std::u16string text;
  // Offset in UTF-16 units into the text without its mark. It is read at each Find, so a test may
  // move it and ask again without parsing anew.
  int32_t caret = 0;
  Quillon::Testing::ParsedFile parsed;
  // Points into the tree owned by parsed.unit and shares that ownership.
  std::shared_ptr<const Quillon::PHP::Nodes::Ast::GlobalCodeNode> file;
  std::shared_ptr<TokensBuffer> tokens;

  // A mark in the source wins over the argument, and only the first mark is taken out. In
  // "<?php\n$obj->na¦" the mark stands at 14, after six units of opening line and eight of code,
  // so caret becomes 14. With neither mark nor argument caret stays -1.
  explicit Doc(std::u16string source, int32_t at = -1) {
    size_t mark = source.find(kCaret);
    if (mark != std::u16string::npos) {
      source.erase(mark, 1);
      caret = static_cast<int32_t>(mark);
    } else {
      caret = at;
    }
    text = std::move(source);
    parsed = Quillon::Testing::ParseFile(text);
    // The aliasing constructor of shared_ptr: the pointer is the global code node, while the
    // reference count is that of the parsed unit. The tree therefore lives as long as anyone holds
    // the node.
    file = std::shared_ptr<const Quillon::PHP::Nodes::Ast::GlobalCodeNode>(
        parsed.unit, Quillon::PHP::Nodes::Ast::GlobalCodeNode::GetNode(parsed.unit->Ast()));
    tokens = std::make_shared<TokensBuffer>(TextSnap::Create(nullptr, text, 0), Syntax::LanguageFeatures::Php85Set);
  }
  // The caret goes in twice, once beside the tree and once beside the tokens. Both describe the
  // same text here, so the two offsets have to be equal.
  std::shared_ptr<const ICodeSenseNodeInfo> Find(FindNodeFlags flags, int32_t& answeredBy) const {
    return ParserFactory::FindNodeAt(file, caret, tokens, caret, flags, answeredBy);
  }
};

std::u16string U(std::string_view utf8) { return Quillon::Platform::Utf8ToUtf16(utf8); }

std::u16string Fixture(const char* name) {
  // Binary mode keeps line ends as they are stored, so offsets in the text match the fixture on
  // every platform.
  std::ifstream in(std::filesystem::path(QUILLON_FIXTURES_DIR) / "completion" / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return U(bytes.str());
}

struct Case {
  const char* source;  // PHP with the caret mark
  int32_t position;    // table position that answers; 0 for none of the table's
  const char* name;    // expected ElementName (null: not checked)
  // Compared as a whole number, not as a mask: a bit too many fails the case just as a missing one
  // does.
  uint64_t usage;
};

TEST(CompletionContextTest, TheTableAnswersWhatIsTyped) {
  // The name holds only what stands before the caret: "$a¦bc" expects "a", without the dollar sign
  // and without "bc". After "Foo::" the name is expected to be present but empty, which differs
  // from a null that skips the check.
  const Case cases[] = {
      {"<?php\nuse Foo\\Ba¦", 83, "Foo\\Ba", 0x200000},
      {"<?php\nuse fu¦", 82, "fu", 0x200000},
      {"<?php\nabstract ¦", 96, nullptr, 0x1000},
      {"<?php\n$obj->na¦", 60, "na", 0x1000080},
      {"<?php\nthrow new Fo¦", 101, "Fo", 0x3},
      {"<?php\nnew Fo¦", 102, "Fo", 0x1},
      {"<?php\nfunction f() { $abc = 1; $a¦bc; }", 107, "a", 0x200},
      {"<?php\nFoo::¦", 61, "", 0x1000040},
      {"<?php\n$x instanceof Ba¦", 105, "Ba", 0x4},
      {"<?php\nFoo\\Bar¦", 106, "Foo\\Bar", 0x20},
      {"<?php\nfunction f() { global $a, $b, ¦ }", 95, nullptr, 0x400},
      {"<?php\nclass A extends Ba¦", 104, "Ba", 0x8},
      {"<?php\nfoo(1, $a)->¦", 60, "", 0x1000080},
  };
  for (const auto& c : cases) {
    Doc doc(U(c.source));
    // Preset to a value no case expects, so a call that left it unwritten could not pass by
    // chance.
    int32_t answered = -1;
    auto node = doc.Find(kCompletion, answered);
    ASSERT_NE(node, nullptr) << c.source;
    EXPECT_EQ(answered, c.position) << c.source;
    if (c.name) {
      EXPECT_EQ(node->ElementName().value_or(u"<none>"), U(c.name)) << c.source;
    }
    EXPECT_EQ(static_cast<uint64_t>(node->Usage()), c.usage) << c.source;
  }
}

TEST(CompletionContextTest, MemberAccessKeepsTheExpressionBeforeTheArrow) {
  Doc doc(U("<?php\n$obj->na¦"));
  int32_t answered = 0;
  // The cast gives null both for no answer and for a node of another class, so the one assertion
  // below covers both.
  auto node = std::dynamic_pointer_cast<const NodeInfo>(doc.Find(kCompletion, answered));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(static_cast<int32_t>(node->NodeKind()), 522);
  EXPECT_EQ(node->PreviewText(), u"$obj->na");
  // The caret is at 14, so the span must start at 12 and cover the two units of "na", not the
  // arrow or the variable.
  EXPECT_EQ(node->ElementSpan(), Quillon::PHP::Text::Span(doc.caret - 2, 2));
  Doc call(U("<?php\n$f()->¦"));
  auto second = std::dynamic_pointer_cast<const NodeInfo>(call.Find(kCompletion, answered));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(answered, 60);
  // The call is kept with its parentheses; "$f" alone would name the variable and not the result
  // whose members are wanted.
  EXPECT_EQ(AstNodeText::GetText(second->IsMemberOf()).value_or(u""), u"$f()");
  // Without completion the kind follows the next token.
  Doc method(U("<?php\n$obj->na¦();"));
  auto third = method.Find(FindNodeFlags::Inclusive, answered);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->NodeKind(), NodeKind::Method);
}

TEST(CompletionContextTest, ClassAndEnumBodiesHaveTheirOwnRules) {
  int32_t answered = 0;
  Doc member(Fixture("member_level.php"));
  auto node = member.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(answered, 91);
  Doc enumCase(Fixture("enum_case.php"));
  node = enumCase.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(answered, 80);
  EXPECT_EQ(node->ElementName().value_or(u""), u"Fo");
  Doc classCase(Fixture("class_case.php"));
  node = classCase.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(answered, 111);
  // A callable array names a method of the class only inside one.
  std::u16string text = Fixture("member_level.php");
  // The same fixture is used again with another caret, so its mark has to go first; otherwise Doc
  // would prefer it to the offset given below.
  text.erase(text.find(kCaret), 1);
  // The quoted word is five units long, quotes included, so the caret lands right behind the
  // closing quote. The search runs on the text after the erase, which keeps the offset valid for
  // the Doc.
  Doc callable(text, static_cast<int32_t>(text.find(u"'get'") + 5));
  node = callable.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(answered, 100);
  EXPECT_EQ(node->ElementName().value_or(u""), u"'get'");
  Doc outside(U("<?php\n[$this, 'get'¦"));
  node = outside.Find(kCompletion, answered);
  // answered still holds 100 from the call before, so this also needs Find to write its output
  // when the rule for callable arrays does not apply. The node itself may be null and is not
  // checked.
  EXPECT_NE(answered, 100);
}

TEST(CompletionContextTest, TopLevelLeavesOutTheMemberRules) {
  Doc doc(U("<?php\n¦"));
  Language language(CodeSenseContext{}, 0, kCompletion);
  CodeSenseContext context;
  auto scope = FindScopeVisitor::FindScope(*doc.parsed.Code(), doc.caret);
  // Only the routine is taken over from the scope, which at the top level leaves the context
  // without a surrounding class.
  context.Routine = scope.Routine;
  Language top(context, doc.caret, kCompletion);
  auto present = top.PresentRules();
  // Table positions count from 1 and the vector from 0, so position 38 is read from element 37.
  for (int p : {38, 39, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 91, 92, 93, 94, 95})
    EXPECT_FALSE(present[static_cast<size_t>(p - 1)]) << p;
  for (int p : {82, 83, 96, 105, 106, 107}) EXPECT_TRUE(present[static_cast<size_t>(p - 1)]) << p;
}

TEST(CompletionContextTest, MatcherReadsGroupsNamesAndLists) {
  // "QualifiedName@ ()" over foo(1, $a): the name, its span and a group of two arguments.
  Doc doc(U("<?php\nfoo(1, $a)¦"));
  TokensBuffer::Reader tokens(*doc.tokens);
  // Tokens have to be read up to the caret before an index can be looked up in them.
  tokens.Tokenize(doc.caret, TokensBuffer::Any);
  Language language(CodeSenseContext{}, doc.caret, kCompletion);
  Parser parser(tokens, Language::Grammar(), language.PresentRules(), language, 0);
  // The parser was built with the language, and the language now gets the parser in return, so the
  // two are tied together before the first match.
  language.SetParser(&parser);
  // The matcher reads from right to left. The caret is at 16, so 15 is the closing parenthesis,
  // the last token typed.
  int32_t index = tokens.FindTokenIndex(doc.caret - 1);
  Value value;
  Quillon::PHP::Text::Span span;
  ASSERT_TRUE(parser.TryParse(u"()", index, value, span));
  auto group = std::get<std::shared_ptr<const ParenthesisResult>>(value);
  EXPECT_EQ(group->Params.size(), 2u);
  EXPECT_EQ(group->GetCallSignature(parser).Parameters.size(), 2u);
  std::shared_ptr<const QualifiedNameInfo> name;
  // index is not set again in between: matching the group has moved it in front of the opening
  // parenthesis, where the name ends.
  ASSERT_TRUE(parser.ParseQualifiedName(index, name));
  EXPECT_EQ(name->ToString(), u"foo");

  // Commas inside nested brackets do not split the outer arguments.
  Doc nested(U("<?php\nfoo([1, 2], $x)¦"));
  TokensBuffer::Reader nestedTokens(*nested.tokens);
  nestedTokens.Tokenize(nested.caret, TokensBuffer::Any);
  Parser nestedParser(nestedTokens, Language::Grammar(), language.PresentRules(), language, 0);
  // Three commas lie between the outer parentheses, but the first is inside the square brackets
  // and the last one read separates the arguments, which leaves two.
  index = nestedTokens.FindTokenIndex(nested.caret - 1);
  ASSERT_TRUE(nestedParser.TryParse(u"()", index, value, span));
  EXPECT_EQ(std::get<std::shared_ptr<const ParenthesisResult>>(value)->Params.size(), 2u);

  // Numbers read with PHP's literal syntax; one too big for an integer is a float, as PHP has it.
  Doc numbers(U("<?php\nfoo(0x1F, 1_000, 0b11, 017, 99999999999999999999)¦"));
  TokensBuffer::Reader numberTokens(*numbers.tokens);
  numberTokens.Tokenize(numbers.caret, TokensBuffer::Any);
  Parser numberParser(numberTokens, Language::Grammar(), language.PresentRules(), language, 0);
  index = numberTokens.FindTokenIndex(numbers.caret - 1);
  ASSERT_TRUE(numberParser.TryParse(u"()", index, value, span));
  auto arguments = std::get<std::shared_ptr<const ParenthesisResult>>(value)->GetCallSignature(numberParser).Parameters;
  ASSERT_EQ(arguments.size(), 5u);
  // 0x1F is 31, the underscore in 1_000 is dropped, 0b11 is 3, and the leading zero makes 017
  // octal: 8 + 7 = 15. The fifth argument has twenty digits and exceeds the 64-bit maximum of
  // 9223372036854775807, so it is checked apart as a double.
  const int64_t expected[] = {31, 1000, 3, 15};
  for (size_t i = 0; i < 4; ++i) {
    auto* literal = dynamic_cast<Syntax::Ast::LongIntLiteral*>(arguments[i].GetExpression());
    ASSERT_NE(literal, nullptr) << i;
    EXPECT_EQ(literal->Value(), expected[i]) << i;
  }
  EXPECT_NE(dynamic_cast<Syntax::Ast::DoubleLiteral*>(arguments[4].GetExpression()), nullptr);

  struct NameCase {
    const char* text;
    bool matches;
    const char* last;
    bool fullyQualified;
  };
  // A trailing separator still matches, with an empty last part. A reserved word such as list is
  // accepted between separators, and a name that begins with "namespace\" counts as fully
  // qualified although it has no leading separator.
  const NameCase names[] = {{"Foo\\", true, "", false},
                            {"\\Foo\\Bar", true, "Bar", true},
                            {"Foo\\list\\Bar", true, "Bar", false},
                            {"namespace\\Foo", true, "Foo", true}};
  for (const auto& n : names) {
    Doc d(U(std::string("<?php\n$x = ") + n.text + "¦"));
    TokensBuffer::Reader r(*d.tokens);
    r.Tokenize(d.caret, TokensBuffer::Any);
    Parser p(r, Language::Grammar(), language.PresentRules(), language, 0);
    int32_t at = r.FindTokenIndex(d.caret - 1);
    std::shared_ptr<const QualifiedNameInfo> info;
    ASSERT_EQ(p.ParseQualifiedName(at, info), n.matches) << n.text;
    if (!n.matches) continue;
    EXPECT_EQ(info->QualifiedName.Name().ToString(), U(n.last)) << n.text;
    EXPECT_EQ(info->QualifiedName.IsFullyQualifiedName(), n.fullyQualified) << n.text;
    if (std::string_view(n.text).ends_with("\\")) {
      // The empty last part must also have an empty span, so that nothing already typed counts as
      // part of it.
      EXPECT_EQ(info->NameSpan.Length, 0);
    }
  }
}

TEST(CompletionContextTest, PromotedParameterOnlyInAConstructorAndGlobalLists) {
  int32_t answered = 0;
  Doc ctor(U("<?php\nclass A { function __construct(private $x¦) {} }"));
  auto node = ctor.Find(FindNodeFlags::Inclusive, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(answered, 89);
  Doc other(U("<?php\nclass A { function make(private $x¦) {} }"));
  // The same parameter in an ordinary method: only the method's name differs, so the name alone
  // must rule out position 89.
  other.Find(FindNodeFlags::Inclusive, answered);
  EXPECT_NE(answered, 89);
  Doc global(U("<?php\nfunction f() { global $a, $b, ¦ }"));
  node = global.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->Except(), nullptr);
  // Variables already listed in the global statement are left out of the offer. They carry their
  // dollar sign, and a set is compared, so their order does not matter.
  EXPECT_EQ(*node->Except(), (std::unordered_set<std::u16string>{u"$a", u"$b"}));
}

TEST(CompletionContextTest, SpecialPlacesOutsideTheTable) {
  int32_t answered = 0;
  // The caret follows a bare "<?" in HTML, and the answer names the full opening tag. After "<?="
  // the tag is complete, so nothing is offered.
  Doc html(U("<p><?¦"));
  auto node = html.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ElementName().value_or(u""), u"<?php");
  ASSERT_NE(node->Expected(), nullptr);
  EXPECT_EQ(node->Expected()->size(), 3u);
  Doc echo(U("<p><?=¦ 1 ?>"));
  EXPECT_EQ(echo.Find(kCompletion, answered), nullptr);

  Doc include(U("<?php\ninclude 'lib/sub/fi¦le.php';"));
  node = include.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  // The whole file name is taken although the caret splits it, and the span of 8 covers just
  // "file.php", not the directories before it.
  EXPECT_EQ(node->ElementName().value_or(u""), u"~include/lib/sub/file.php");
  EXPECT_EQ(node->ElementSpan().Length, 8);
  Doc dir(U("<?php\nrequire __DIR__ . '/li¦b/x.php';"));
  node = dir.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  // The path ends with the segment that holds the caret, so "x.php" is left off. "./" stands for
  // __DIR__, and the literal's own leading slash gives the second slash.
  EXPECT_EQ(node->ElementName().value_or(u""), u".//lib");

  Doc quoted(U("<?php\n$c = 'A\\B\\C\\Na¦me';"));
  node = quoted.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Usage(), NodeUsage::Use);
  // Only "Name", the part behind the last separator, is covered, while the string as a whole is
  // read as the use of a name.
  EXPECT_EQ(node->NameSpan().Length, 4);
  // A caret past the closing quote reads nothing beyond the token.
  Doc pastQuote(U("<?php\n$c = 'A\\B\\C\\Name'¦;"));
  // The result is left unchecked; the call only has to come back.
  pastQuote.Find(kCompletion, answered);

  Doc see(U("<?php\nclass Foo { function bar() {} }\n/**\n * @see Foo::ba¦r()\n */\nfunction g() {}"));
  node = see.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NodeKind(), NodeKind::Method);
  EXPECT_EQ(std::dynamic_pointer_cast<const NodeInfo>(node)->OwnerType().ToString(), u"Foo");
  Doc tagName(U("<?php\n/**\n * @par¦\n */\nfunction g($value) {}"));
  node = tagName.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NodeKind(), NodeKind::Keyword);
  EXPECT_EQ(node->ElementName().value_or(u""), u"@par");
  Doc annotation(U("<?php\nclass T {\n  /**\n   * @ORM\\Colu¦mn\n   */\n  public $a;\n}"));
  node = annotation.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NodeKind(), NodeKind::Type);
  // In doc comments the whole word around the caret is taken, so "Colu¦mn" gives "Column", unlike
  // names in code, which end at the caret.
  EXPECT_EQ(node->ElementName().value_or(u""), u"ORM\\Column");
  Doc hash(U("<?php\n#regi¦on\n$a = 1;"));
  node = hash.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->ElementName().value_or(u""), u"#region");
  // 0x1020 is 0x1000 and 0x20 set together.
  EXPECT_EQ(static_cast<uint64_t>(node->Usage()), 0x1020u);
  Doc block(U("<?php\n/* plain ¦ */"));
  EXPECT_EQ(block.Find(FindNodeFlags::Inclusive, answered), nullptr);
  // In a @param line completion answers for the type but not for the variable name; the next case
  // moves the caret into the type to show the difference.
  Doc param(U("<?php\n/**\n * @param Foo $va¦lue\n */\nfunction g($value) {}"));
  EXPECT_EQ(param.Find(kCompletion, answered), nullptr);
  Doc paramType(U("<?php\n/**\n * @param Fo¦o $value\n */\nfunction g($value) {}"));
  node = paramType.Find(kCompletion, answered);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NodeKind(), NodeKind::Type);
}

TEST(CompletionContextTest, TokenFactsFindTheArgumentPlace) {
  struct PlaceCase {
    const char* source;
    int32_t argument, place;
  };
  // Arguments count from 0. With the caret after "foo($a, [1, 2" the second argument and its
  // second element are open, hence 1 and 1. A value behind "=>" gives place 2, and an argument
  // that opens no array gives -1.
  const PlaceCase cases[] = {{"<?php\nfoo($a, [1, 2¦", 1, 1}, {"<?php\nfoo(['a' => $v¦", 0, 2}, {"<?php\nfoo($x + $v¦", 0, -1}};
  for (const auto& c : cases) {
    Doc doc(U(c.source));
    TokensBuffer::Reader tokens(*doc.tokens);
    tokens.Tokenize(doc.caret, TokensBuffer::Any);
    CodeSenseTokensFacts::ArgumentPlace place;
    ASSERT_TRUE(CodeSenseTokensFacts::FindArgumentPlace(tokens, tokens.FindTokenIndex(doc.caret - 1), place)) << c.source;
    EXPECT_EQ(place.ArgumentIndex, c.argument) << c.source;
    EXPECT_EQ(place.Place, c.place) << c.source;
  }
  // The caret stands behind the namespace declaration, so the scope found there carries the naming
  // context of A.
  Doc ns(U("<?php\nnamespace A;\n¦"));
  auto scope = FindScopeVisitor::FindScope(*ns.parsed.Code(), ns.caret);
  // PHP looks for an unqualified function in the current namespace first and then in the global
  // one. The result therefore has two names: A\strlen and, as fallback, the global strlen, which
  // is fully qualified though its text shows no leading separator.
  auto fn = QualifiedNameExtension::TranslateFunctionName(Syntax::QualifiedName(Syntax::Name(u"strlen")),
                                                          Quillon::PHP::Text::Span(0, 6), scope.NamingContext.get());
  EXPECT_EQ(fn.ResolvedName.QualifiedName.ToString(), u"A\\strlen");
  ASSERT_TRUE(fn.FallbackName.has_value());
  EXPECT_EQ(fn.FallbackName->ToString(), u"strlen");
  EXPECT_TRUE(fn.FallbackName->IsFullyQualifiedName());
}

TEST(CompletionContextTest, TokenBufferGrowthHandsOutCopies) {
  auto snapshot = TextSnap::Create(nullptr, u"<?php\n$x = TRUE; $y = False; $This;", 0);
  TokensBuffer buffer(snapshot, Syntax::LanguageFeatures::Php85Set);
  int32_t events = 0;
  buffer.AddTokensCacheChanged([&](const TokensBuffer&, const TokensCacheChangeEventArgs&) { ++events; });
  auto all = buffer.AllTokens();
  // Lexing happens on demand, and growth of the buffer is what raises the event.
  EXPECT_GT(events, 0);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].Token, Tokens::T_OPEN_TAG);
  // The line break is a token of its own here, whereas PHP's own lexer counts it as part of the
  // open tag.
  EXPECT_EQ(all[1].Token, Tokens::T_WHITESPACE);
  int keywords = 0, variables = 0;
  for (const auto& t : all) {
    if (t.Token == Tokens::T_STRING && t.Category == TokenCategory::Keyword) ++keywords;
    if (t.Token == Tokens::T_VARIABLE && t.Category == TokenCategory::Variable) ++variables;
  }
  // TRUE and False keep the token T_STRING but get the category of a keyword, whatever their case.
  // The three variables are $x, $y and $This.
  EXPECT_EQ(keywords, 2);
  EXPECT_EQ(variables, 3);
  // The open tag and the line break take offsets 0 to 5, so this span is exactly "$x".
  auto slice = buffer.GetTokens(Quillon::PHP::Text::Span(6, 2));
  ASSERT_FALSE(slice.empty());
  EXPECT_EQ(slice[0].Token, Tokens::T_VARIABLE);
  auto sources = TokenInfoExtensions::AsSourceTokens(slice);
  EXPECT_EQ(buffer.GetTokenText(&sources[0], u"?"), u"$x");
  // Offsets 6 to 15 cover "$x = TRUE;", in which TRUE is the only T_STRING.
  auto found = buffer.GetTokenAt(Quillon::PHP::Text::Span(6, 10), Tokens::T_STRING, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(buffer.GetTokenText(found.get(), u""), u"TRUE");
  // An edit after the lexed range keeps the tokens and raises no event.
  int32_t before = events;
  int32_t count = buffer.Count();
  buffer.Invalidate(count > 0 ? all.back().Span.End() + 5 : 0, snapshot);
  EXPECT_EQ(events, before);
  EXPECT_EQ(buffer.Count(), count);
  // Emptying the text drops every token; stale entries are never handed out.
  auto empty = TextSnap::Create(nullptr, u"", 1);
  buffer.Invalidate(0, empty);
  EXPECT_EQ(buffer.Count(), 0);
  EXPECT_TRUE(buffer.GetTokens(Quillon::PHP::Text::Span(0, 5)).empty());
  // sources was copied out before the edit, so its entry still describes "$x" in the old text. No
  // such text exists any more, and the caller's default comes back.
  EXPECT_EQ(buffer.GetTokenText(&sources[0], u"?"), u"?");
  // The caret at the start of the white space after a variable names the variable.
  TokensBuffer other(TextSnap::Create(nullptr, u"<?php $a = 1;", 0), Syntax::LanguageFeatures::Php85Set);
  // Offset 8 is the space behind "$a", which fills 6 and 7, so the search has to step back over
  // the border to the variable.
  EXPECT_EQ(other[other.FindNonWhiteTokenAt(8)].Token, Tokens::T_VARIABLE);
}

TEST(CompletionContextTest, DeepAndLongInputStaysBounded) {
  std::string deep = "<?php\n$x = ";
  // The parentheses are never closed, so the matcher meets 1024 open levels to the left of the
  // caret.
  for (int i = 0; i < 1024; ++i) deep += "(";
  deep += "$a->";
  int32_t answered = 0;
  auto start = std::chrono::steady_clock::now();
  Doc nested(U(deep + "¦"));
  nested.Find(kCompletion, answered);
  EXPECT_EQ(answered, 60);
  // Each repetition adds 15 characters, so the text grows to over 200 KiB in one open array, with
  // about 13,650 calls before the caret. Position 60 must still answer from the last few tokens.
  std::string wide = "<?php\n$x = [";
  while (wide.size() < 200 * 1024) wide += "$a, foo(1, 2), ";
  wide += "$obj->";
  Doc line(U(wide + "¦"));
  line.Find(kCompletion, answered);
  EXPECT_EQ(answered, 60);
  // Every offset of a small broken file.
  std::u16string text = U("<?php\nclass A extends B { public function f(int $a = [1, 2]) { return $this->g(\"$a {$b}\") . 'x\\y\\z\\w'; } }\n/** @param int $a @see A::f() */\n");
  // text is copied into the Doc because its size is needed for the loop. It has no mark, so the
  // caret starts at the 0 given.
  Doc cut(text, 0);
  for (int32_t at = 0; at <= static_cast<int32_t>(text.size()); ++at) {
    // Tree and tokens are built once and only the caret moves, which keeps asking at each offset
    // affordable. The offset behind the last character is included.
    cut.caret = at;
    cut.Find(kCompletion, answered);
    cut.Find(FindNodeFlags::Inclusive, answered);
  }
  // One clock covers all three parts, so the limit holds for their sum.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Randomly cut stretches of real files, every offset, with both kinds of request.
TEST(CompletionContextTest, CutWordPressFilesAtEveryOffset) {
  const auto& corpus = Quillon::Testing::WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  // A fixed seed repeats the same choices on the same corpus. The engine's sequence is set by the
  // C++ standard, and plain remainders are used instead of library distributions, whose results
  // may differ between libraries.
  std::mt19937 random(11);
  for (int round = 0; round < 4; ++round) {
    const auto& text = corpus.texts[random() % corpus.texts.size()];
    if (text.size() < 64) continue;
    // Starting in the first half leaves at least half of the file to cut from; at the minimum of
    // 64 units that is more than 32.
    size_t from = random() % (text.size() / 2);
    size_t length = std::min<size_t>(1200, text.size() - from);
    // The added open tag makes the lexer start in PHP code, wherever in the file the stretch was
    // cut.
    Doc doc(u"<?php " + text.substr(from, length), 0);
    for (int32_t at = 0; at <= static_cast<int32_t>(doc.text.size()); ++at) {
      doc.caret = at;
      int32_t answered = 0;
      ASSERT_NO_THROW(doc.Find(kCompletion, answered)) << at;
      ASSERT_NO_THROW(doc.Find(FindNodeFlags::Inclusive, answered)) << at;
    }
  }
}

TEST(CompletionContextTest, WordPressCaretsEndWithoutErrors) {
  const auto& corpus = Quillon::Testing::WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  auto start = std::chrono::steady_clock::now();
  size_t carets = 0, memberHits = 0, memberMismatches = 0, staticHits = 0, staticMismatches = 0;
  // Every third file keeps the sanitized run short; the sample is fixed.
  for (size_t f = 0; f < corpus.paths.size(); f += 3) {
    Doc doc(corpus.texts[f], 0);
    auto all = doc.tokens->AllTokens();
    // The first and last tokens are left out, so a token before i always exists. Writing i + 1 on
    // the left avoids size() - 1, which would wrap around for an empty list.
    for (size_t i = 1; i + 1 < all.size(); ++i) {
      Tokens t = all[i].Token;
      bool member = (t == Tokens::T_STRING && (all[i - 1].Token == Tokens::T_OBJECT_OPERATOR || all[i - 1].Token == Tokens::T_DOUBLE_COLON));
      if (!(member || t == Tokens::T_VARIABLE || t == Tokens::T_NEW)) continue;
      // The caret goes right behind the token, as if its last character had just been typed.
      doc.caret = all[i].Span.End();
      int32_t answered = 0;
      std::shared_ptr<const ICodeSenseNodeInfo> node;
      ASSERT_NO_THROW(node = doc.Find(FindNodeFlags::Completion | FindNodeFlags::Inclusive, answered)) << corpus.paths[f] << " " << doc.caret;
      ++carets;
      // Only a plain variable before the arrow is judged. Longer chains and calls are still asked
      // for, but must merely not throw.
      if (member && all[i - 1].Token == Tokens::T_OBJECT_OPERATOR && i >= 2 && all[i - 2].Token == Tokens::T_VARIABLE) {
        bool ok = answered == 60 && node &&
                  node->ElementName().value_or(u"") == doc.text.substr(static_cast<size_t>(all[i].Span.Start), static_cast<size_t>(all[i].Span.Length));
        ok ? ++memberHits : ++memberMismatches;
        // Not fatal, so the run goes on and the totals printed at the end cover the whole sample.
        if (!ok) ADD_FAILURE() << corpus.paths[f] << " at " << doc.caret << " answered " << answered;
      }
      // After Foo:: (a plain class name) the owner is that class.
      if (member && all[i - 1].Token == Tokens::T_DOUBLE_COLON && i >= 2 && all[i - 2].Token == Tokens::T_STRING &&
          (i < 3 || all[i - 3].Token != Tokens::T_NS_SEPARATOR)) {
        // The class name as written, without a namespace: the condition above passes over names
        // that follow a separator, where this token would be only the last part.
        auto owner = doc.text.substr(static_cast<size_t>(all[i - 2].Span.Start), static_cast<size_t>(all[i - 2].Span.Length));
        // These three words stand for a class that depends on the surrounding code, so the owner
        // cannot be compared with the word itself.
        if (Syntax::EqualsIgnoreCase(owner, u"self") || Syntax::EqualsIgnoreCase(owner, u"static") ||
            Syntax::EqualsIgnoreCase(owner, u"parent"))
          continue;
        // node may be null here, and the cast then gives null as well, which the next line counts
        // as a mismatch.
        auto info = std::dynamic_pointer_cast<const NodeInfo>(node);
        bool ok = answered == 61 && info && info->OwnerType().Name() == Syntax::Name(owner);
        ok ? ++staticHits : ++staticMismatches;
        if (!ok) ADD_FAILURE() << corpus.paths[f] << " at " << doc.caret << " answered " << answered;
      }
    }
  }
  // Without this a corpus that yielded no tokens would pass with nothing tested.
  EXPECT_GT(carets, 0u);
  std::cout << "carets " << carets << ", $var->name " << memberHits << " (" << memberMismatches << " mismatches), Foo::name "
            << staticHits << " (" << staticMismatches << " mismatches)\n";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

}  // namespace
