// The factory's choices of node classes and the spans it derives.
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "syntax/SyntaxQueries.h"

using namespace TreeTesting;

namespace {
// Lets a test pass a token as a plain character such as '[' or as a raw number, since the factory
// methods take the enum type.
constexpr Tokens Tok(int v) { return static_cast<Tokens>(v); }
}  // namespace

// The same arguments can yield different node classes: a flag, the validity of the parentheses
// span or the length of a span decides, so the tests check the dynamic class and not just that a
// node came back.
TEST(NodesFactoryTest, ItemUseCloneAndEmptyStatements) {
  Fixture x;
  LangElement* a = x.Var(u"a", 0);
  LangElement* zero = x.Int(0, 3, u"0");
  EXPECT_NE(dynamic_cast<ItemUse::SimpleItemUse*>(x.f.ArrayItem(Span(0, 5), false, a, zero)), nullptr);
  // Only the braces flag differs from the call above, and that alone moves the item from the
  // simple class to the complex one.
  auto* braces = dynamic_cast<ItemUse*>(x.f.ArrayItem(Span(0, 5), true, a, zero));
  ASSERT_NE(dynamic_cast<ItemUse::ComplexItemUse*>(braces), nullptr);
  EXPECT_TRUE(braces->IsBraces());

  // clone $x: no parentheses, one argument.
  LangElement* v = x.Var(u"x", 6);
  // The invalid parentheses span is what selects the unary operator; the same single argument with
  // a valid span becomes a call below.
  auto* plain = dynamic_cast<UnaryEx*>(x.f.Clone(Span(0, 8), x.Args({x.Arg(v)}, Span::Invalid())));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Operation(), Operations::Clone);
  // clone($x), clone($x, [...]) and clone(...) are calls.
  EXPECT_NE(dynamic_cast<DirectFcnCall::CloneFcnCall*>(x.f.Clone(Span(0, 9), x.Args({x.Arg(v)}, Span(5, 4)))), nullptr);
  EXPECT_NE(dynamic_cast<DirectFcnCall::CloneFcnCall*>(
                x.f.Clone(Span(0, 9), x.Args({x.Arg(v), x.Arg(x.Var(u"y", 10))}, Span(5, 9)))),
            nullptr);
  // The conversion is represented as one parameter that carries the span of the dots, so a
  // signature can be recognized as a conversion from its parameters.
  CallSignature convert = CallSignature::CreateCallableConvert(x.f.Arena(), Span(5, 3));
  EXPECT_TRUE(convert.IsCallableConvert());
  EXPECT_EQ(convert.Parameters[0].Span(), Span(5, 3));
  // The signature is rebuilt with the same parameters but an invalid parentheses span. A call must
  // still result, which shows that the conversion parameter takes precedence over the missing
  // parentheses.
  auto* cloneCall = dynamic_cast<DirectFcnCall*>(x.f.Clone(Span(0, 9), CallSignature(convert.Parameters, Span::Invalid())));
  ASSERT_NE(cloneCall, nullptr);
  EXPECT_EQ(U8(cloneCall->SimpleName().Value()), "clone");

  // A node is built for a span of length 1, the semicolon itself. Lengths 0 and 2 give null, so
  // callers have to expect a null statement.
  EXPECT_NE(x.f.EmptyStmt(Span(4, 1)), nullptr);
  EXPECT_EQ(x.f.EmptyStmt(Span(4, 0)), nullptr);
  EXPECT_EQ(x.f.EmptyStmt(Span(4, 2)), nullptr);
}

TEST(NodesFactoryTest, UnionTypesConvertNullAndFalse) {
  Fixture x;
  TypeRef* i = x.f.PrimitiveTypeReference(Span(0, 3), PrimitiveTypeRef::PrimitiveType::Int);
  // The names differ in case on purpose: FALSE must be recognized like null, whatever its letters.
  LangElement* parts[] = {i, x.Class(u"null", 4), x.Class(u"FALSE", 9)};
  auto* u = dynamic_cast<MultipleTypeRef*>(x.f.TypeReference(Span(0, 14), NodeList(parts)));
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->MultipleTypes().size(), 3u);
  auto* n = dynamic_cast<PrimitiveTypeRef*>(u->MultipleTypes()[1]);
  auto* f = dynamic_cast<PrimitiveTypeRef*>(u->MultipleTypes()[2]);
  ASSERT_TRUE(n && f);
  EXPECT_EQ(n->Type(), PrimitiveTypeRef::PrimitiveType::Null);
  EXPECT_EQ(f->Type(), PrimitiveTypeRef::PrimitiveType::False);
  // The converted type takes over the span of the class reference it replaces: five letters from
  // offset 9.
  EXPECT_EQ(f->Span(), Span(9, 5));
  // The text comes from the primitive type and not from the source, so FALSE is printed in lower
  // case.
  EXPECT_EQ(U8(u->ToString()), "int|null|false");

  // \null, A\false and true stay class references.
  LangElement* others[] = {x.Class(u"\\null"), x.Class(u"A\\false"), x.Class(u"true")};
  auto* kept = dynamic_cast<MultipleTypeRef*>(x.f.TypeReference(Span(0, 20), NodeList(others)));
  ASSERT_NE(kept, nullptr);
  for (TypeRef* t : kept->MultipleTypes()) EXPECT_NE(dynamic_cast<ClassTypeRef*>(t), nullptr);

  // One alternative is returned itself, after the conversion.
  LangElement* single[] = {x.Class(u"null")};
  EXPECT_NE(dynamic_cast<PrimitiveTypeRef*>(x.f.TypeReference(Span(0, 4), NodeList(single))), nullptr);
  LangElement* one[] = {i};
  // Compares pointers: a lone alternative must come back as the very same node, with no wrapper
  // around it.
  EXPECT_EQ(x.f.IntersectionTypeReference(Span(0, 3), NodeList(one)), i);
}

// The compact class depends on what the name carries. A plain name without a fallback takes the
// smallest form, a fallback or a fully qualified name needs the larger local form, and an object
// selects the member form.
TEST(NodesFactoryTest, DirectCallsPickCompactForms) {
  Fixture x;
  QualifiedName foo = QualifiedName::Parse(u"foo", false);
  TranslatedQualifiedName global(foo, Span(0, 3));
  auto* simple = x.f.Call(Span(0, 5), global, x.Args({}, Span(3, 2)), nullptr);
  EXPECT_NE(dynamic_cast<DirectFcnCall::SimpleLocalDirectFcnCall*>(simple), nullptr);
  EXPECT_EQ(simple->Span(), Span(0, 5));

  // The resolved name N\foo comes first, then the name as written, then the fallback to try when
  // the namespaced function does not exist.
  TranslatedQualifiedName inNamespace(QualifiedNameRef(Span(0, 3), QualifiedName::Parse(u"N\\foo", true)), foo,
                                      QualifiedName::Parse(u"foo", true));
  auto* withFallback = dynamic_cast<DirectFcnCall*>(x.f.Call(Span(0, 5), inNamespace, x.Args({}, Span(3, 2)), nullptr));
  ASSERT_NE(dynamic_cast<DirectFcnCall::LocalDirectFcnCall*>(withFallback), nullptr);
  EXPECT_EQ(U8(withFallback->FullName().FallbackName->ToString()), "foo");

  // There is no fallback here, yet the leading backslash must survive, so the simple form is not
  // chosen.
  QualifiedName fq = QualifiedName::Parse(u"\\foo", false);
  EXPECT_NE(dynamic_cast<DirectFcnCall::LocalDirectFcnCall*>(
                x.f.Call(Span(0, 6), TranslatedQualifiedName(fq, Span(0, 4)), x.Args({}, Span(4, 2)), nullptr)),
            nullptr);

  // A method call keeps the object and the simple name; no parentheses end the span at the name.
  LangElement* obj = x.Var(u"o", 0);
  auto* method = dynamic_cast<DirectFcnCall*>(
      x.f.Call(Span(0, 6), TranslatedQualifiedName(QualifiedName::Parse(u"run", false), Span(4, 3)),
               CallSignature(), obj));
  ASSERT_NE(dynamic_cast<DirectFcnCall::MemberDirectFcnCall*>(method), nullptr);
  EXPECT_EQ(method->IsMemberOf(), obj);
  // The call was given a span ending at 6, but the name starts at 4 and is 3 long. With no
  // parentheses the node ends with the name, at 4 + 3 = 7.
  EXPECT_EQ(method->Span(), Span(0, 7));
}

TEST(NodesFactoryTest, VariablesAndArrays) {
  Fixture x;
  // The variable's own span is the end of the given span.
  auto* v = dynamic_cast<DirectVarUse*>(x.f.Variable(Span(5, 10), VariableName(u"x"), nullptr, true));
  ASSERT_NE(dynamic_cast<DirectVarUse::LocalDirectVarUse*>(v), nullptr);
  // The given span ends at 5 + 10 = 15. The name with its dollar sign takes 2 units, so the
  // variable starts at 15 - 2 = 13.
  EXPECT_EQ(v->Span(), Span(13, 2));
  // With the last argument false no dollar sign is counted, so the name x fills the whole span of
  // length 1.
  auto* interpolated = x.f.Variable(Span(5, 1), VariableName(u"x"), nullptr, false);
  EXPECT_NE(dynamic_cast<DirectVarUse::LocalInterpolatedDirectVarUse*>(interpolated), nullptr);
  EXPECT_EQ(interpolated->Span(), Span(5, 1));

  LangElement* obj = x.Var(u"obj", 0);
  auto* prop = dynamic_cast<DirectVarUse*>(x.f.Variable(Span(0, 10), VariableName(u"prop"), obj, false));
  ASSERT_NE(dynamic_cast<DirectVarUse::MemberDirectVarUse*>(prop), nullptr);
  // The name is measured back from the end without a dollar sign: 10 - 4 = 6. The node itself
  // keeps the full span, object included.
  EXPECT_EQ(prop->NameSpan(), Span(6, 4));
  EXPECT_EQ(prop->Span(), Span(0, 10));

  auto* st = dynamic_cast<DirectStFldUse*>(x.f.Variable(Span(0, 6), VariableName(u"p"), x.Class(u"A")));
  ASSERT_NE(st, nullptr);
  // Without the last argument the dollar sign is counted again, so the name starts at 6 - 2 = 4
  // and is 2 long.
  EXPECT_EQ(st->NameSpan(), Span(4, 2));
  EXPECT_EQ(st->Span(), Span(0, 6));

  ArrayItem one = x.f.ArrayItemValue(Span(), nullptr, x.Int(1, 1, u"1"));
  ArrayItem two = x.f.ArrayItemValue(Span(), nullptr, x.Int(2, 4, u"2"));
  auto* arr = dynamic_cast<ArrayEx*>(x.f.NewArray(Span(0, 6), std::vector<ArrayItem>{one, two}, false));
  ASSERT_NE(arr, nullptr);
  // Flags are compared as whole numbers, so a change in how the node packs them shows up here. For
  // the lists below, passing false instead of true as the last argument raises the value by 16,
  // from 2 to 18.
  EXPECT_EQ(arr->Flags(), 17);
  EXPECT_EQ(arr->Operation(), Operations::Array);
  auto* list = dynamic_cast<ArrayEx*>(x.f.List(Span(0, 8), std::vector<ArrayItem>{one}, true));
  EXPECT_EQ(list->Flags(), 2);
  EXPECT_EQ(list->Operation(), Operations::List);
  EXPECT_EQ(dynamic_cast<ArrayEx*>(x.f.List(Span(0, 8), std::vector<ArrayItem>{one}, false))->Flags(), 18);

  // A list made of nothing but skipped entries is stored as empty, while a hole next to real items
  // keeps its place, because the position decides which element is assigned.
  auto* skipped = dynamic_cast<ArrayEx*>(x.f.List(Span(0, 8), std::vector<ArrayItem>{{}, {}, {}}, true));
  EXPECT_TRUE(skipped->Items().empty());
  auto* holes = dynamic_cast<ArrayEx*>(x.f.List(Span(0, 8), std::vector<ArrayItem>{one, {}, two}, true));
  EXPECT_EQ(holes->Items().size(), 3u);
  EXPECT_THROW(x.f.ArrayItemValue(Span(), nullptr, nullptr), Quillon::Platform::ArgumentNullException);
  // A reference item needs a variable, so a literal fails in the cast. This is a different
  // exception from the one for a missing value above.
  EXPECT_THROW(x.f.ArrayItemRef(Span(), nullptr, x.Int(1, 0, u"1")), std::bad_cast);

  // new Foo without parentheses ends at Foo.
  auto* n = x.f.New(Span(0, 7), x.Class(u"Foo", 4), std::nullopt, Span::Invalid());
  EXPECT_EQ(n->Span(), Span(0, 7));
  // Passing no arguments still gives a readable signature with zero parameters, so callers need no
  // separate check for its absence.
  EXPECT_TRUE(dynamic_cast<NewEx*>(n)->CallSignature().Parameters.empty());
}

TEST(NodesFactoryTest, StatementsAndMembers) {
  Fixture x;
  LangElement* a = x.Var(u"a", 5);
  LangElement* b = x.Var(u"b", 9);
  LangElement* oneArg[] = {a};
  LangElement* twoArgs[] = {a, b};
  EXPECT_NE(dynamic_cast<EchoStmt::SimpleEcho*>(x.f.Echo(Span(0, 8), NodeList(oneArg))), nullptr);
  auto* multi = dynamic_cast<EchoStmt::MultiEcho*>(x.f.Echo(Span(0, 12), NodeList(twoArgs)));
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->Parameters().Count(), 2u);
  // The parameter lists check their own bounds, and the exception type differs: the multiple form
  // throws IndexOutOfRangeException, the single HTML form below ArgumentOutOfRangeException.
  EXPECT_THROW(multi->Parameters()[2], Quillon::Platform::IndexOutOfRangeException);
  auto* html = dynamic_cast<EchoStmt::HtmlCode*>(x.f.InlineHtml(Span(0, 4), u"<p/>"));
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->Parameters().Count(), 1u);
  EXPECT_THROW(html->Parameters()[1], Quillon::Platform::ArgumentOutOfRangeException);

  auto* w = dynamic_cast<WhileStmt*>(x.f.While(Span(10, 20), a, Span(16, 4), x.f.EmptyStmt(Span(29, 1))));
  // The keyword span is derived from the start of the statement and the five letters of while. An
  // invalid statement span therefore has to give an invalid keyword span, not one computed from
  // it.
  EXPECT_EQ(w->WhileSpan(), Span(10, 5));
  EXPECT_EQ(w->LoopType(), WhileStmt::While);
  EXPECT_EQ(dynamic_cast<WhileStmt*>(x.f.While(Span::Invalid(), a, Span(16, 4), nullptr))->WhileSpan(), Span::Invalid());

  // A case keeps the block's statements; an invalid or earlier block gives the invalid span.
  LangElement* stmts[] = {x.Stmt(a)};
  // The block runs from 20 to 30. The case at 12 is stretched to the end of the block, giving a
  // length of 30 - 12 = 18, while for a case at 40 the block lies before it.
  LangElement* block = x.f.Block(Span(20, 10), NodeList(stmts));
  auto* item = dynamic_cast<CaseItem*>(x.f.Case(Span(12, 6), b, block));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Span(), Span(12, 18));
  EXPECT_EQ(item->Statements().size(), 1u);
  EXPECT_EQ(x.f.Case(Span(40, 6), nullptr, block)->Span(), Span::Invalid());
  // A null value is what makes the item a default instead of a case.
  EXPECT_NE(dynamic_cast<DefaultItem*>(x.f.Case(Span(40, 6), nullptr, block)), nullptr);
  // A block without a span spans its statements.
  EXPECT_EQ(x.f.Block(Span::Invalid(), NodeList(stmts))->Span(), Span(5, 2));

  LangElement* field = x.f.FieldDecl(Span(8, 2), VariableName(u"a"), nullptr);
  LangElement* fieldsOne[] = {field};
  auto* single = dynamic_cast<FieldDeclList*>(x.f.DeclList(Span(0, 11), PhpMemberAttributes::Public, NodeList(fieldsOne), nullptr));
  ASSERT_NE(single, nullptr);
  // A single field has its own compact storage, which must still behave like a list: size,
  // indexing and the bounds check are tested on it.
  EXPECT_TRUE(single->Fields().IsSingle());
  EXPECT_EQ(single->Fields().size(), 1u);
  EXPECT_EQ(single->Fields()[0], field);
  EXPECT_THROW(single->Fields()[1], Quillon::Platform::ArgumentOutOfRangeException);
  LangElement* fieldsTwo[] = {field, x.f.FieldDecl(Span(12, 2), VariableName(u"b"), nullptr)};
  auto* two = dynamic_cast<FieldDeclList*>(x.f.DeclList(Span(0, 15), PhpMemberAttributes::Public, NodeList(fieldsTwo), nullptr));
  EXPECT_FALSE(two->Fields().IsSingle());
  EXPECT_EQ(two->Fields().size(), 2u);
  // The kind of declaration list is picked from the elements, and a variable use is no member
  // declaration, so it is refused.
  EXPECT_THROW(x.f.DeclList(Span(0, 1), PhpMemberAttributes::Public, NodeList(oneArg), nullptr), Quillon::Platform::ArgumentException);

  auto* c = dynamic_cast<GlobalConstantDecl*>(x.f.GlobalConstDecl(Span(0, 9), true, VariableName(u"X"), Span(6, 1), a));
  EXPECT_TRUE(c->IsConditional());
  EXPECT_EQ(c->NameSpan(), Span(6, 1));

  // The opening token selects the node class, and one that has no class is an error rather than a
  // null result.
  EXPECT_THROW(x.f.EncapsedExpression(Span(0, 3), a, Tok('[')), Quillon::Platform::ArgumentOutOfRangeException);
  EXPECT_NE(dynamic_cast<EncapsedExpression::DollarBracesExpression*>(x.f.EncapsedExpression(Span(0, 3), a, Tok(385))), nullptr);
  // The quote token decides the form: a single quote gives a nowdoc, a double quote a heredoc with
  // a quoted label, and 0 a heredoc with a bare label.
  auto* nowdoc = dynamic_cast<EncapsedExpression::NowDocExpression*>(x.f.HeredocExpression(Span(0, 9), a, Tok('\''), u"EOT"));
  ASSERT_NE(nowdoc, nullptr);
  // The opening label is rebuilt from the label name, quotes and a line break of carriage return
  // and line feed.
  EXPECT_EQ(U8(nowdoc->OpenLabel()), "<<<'EOT'\r\n");
  auto* heredoc = dynamic_cast<EncapsedExpression::HereDocExpression*>(x.f.HeredocExpression(Span(0, 9), a, Tok('"'), u"EOT"));
  ASSERT_NE(heredoc, nullptr);
  EXPECT_EQ(U8(heredoc->QuotedLabel()), "\"EOT\"");
  EXPECT_FALSE(dynamic_cast<EncapsedExpression::HereDocExpression*>(x.f.HeredocExpression(Span(0, 9), a, Tok(0), u"EOT"))->IsLabelQuoted());

  EXPECT_THROW(x.f.TraitAdaptationAlias(Span(0, 1), std::nullopt, NameRef(), std::nullopt), Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(x.f.PropertyDecl(Span(0, 1), PhpMemberAttributes::Public, nullptr, VariableNameRef(Span(0, 2), u"p"), std::nullopt, nullptr),
               Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(BasicNodesFactory(nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(NodesFactoryTest, UnsetAndIssetOperandsAreChecked) {
  // Records positions and ids in parallel vectors, so entry i of both belongs to the same report.
  struct Sink final : Quillon::PHP::Errors::IErrorSink<Span> {
    void Error(const Span& at, const Quillon::PHP::Errors::ErrorInfo& info, std::span<const std::u16string>) override {
      spans.push_back(at);
      ids.push_back(info.Id);
    }
    std::vector<Span> spans;
    std::vector<int32_t> ids;
  };
  // The factory obtains its sink through this virtual function. The inherited constructor leaves
  // the pointer null, so it has to be set before the nodes under test are built; the sink is not
  // owned and must outlive its use.
  struct CheckingFactory final : BasicNodesFactory {
    using BasicNodesFactory::BasicNodesFactory;
    Quillon::PHP::Errors::IErrorSink<Span>* DiagnosticSink() const override { return sink; }
    Sink* sink = nullptr;
  };
  auto unit = std::make_shared<SourceUnit>();
  Sink sink;
  CheckingFactory f(unit);
  f.sink = &sink;
  LangElement* call = f.Call(Span(6, 3), TranslatedQualifiedName(QualifiedName::Parse(u"f", false), Span(6, 1)),
                             CallSignature(ArrayRef<ActualParam>(), Span(7, 2)), nullptr);
  LangElement* var = f.Variable(Span(11, 2), VariableName(u"v"), nullptr, true);
  LangElement* wrapped = f.EncapsedExpression(Span(15, 4), f.Variable(Span(16, 2), VariableName(u"w"), nullptr, true), Tok('('));
  // Four kinds of operand: a call, which is refused, a variable, a variable in parentheses, which
  // must be accepted through its wrapper, and a null, which must be passed over.
  LangElement* operands[] = {call, var, wrapped, nullptr};
  EXPECT_NE(dynamic_cast<UnsetStmt*>(f.Unset(Span(0, 20), NodeList(operands))), nullptr);
  // Exactly one report, at the call's span. The statement was built all the same, so an error does
  // not stop the tree from being completed.
  ASSERT_EQ(sink.spans.size(), 1u);
  EXPECT_EQ(sink.spans[0], Span(6, 3));
  EXPECT_EQ(sink.ids[0], 2015);

  // The basic factory has no sink and reports nothing, but builds the node.
  Fixture x;
  LangElement* call2 = x.f.Call(Span(6, 3), TranslatedQualifiedName(QualifiedName::Parse(u"f", false), Span(6, 1)),
                                CallSignature(), nullptr);
  LangElement* ops[] = {call2};
  EXPECT_NE(x.f.Isset(Span(0, 10), NodeList(ops)), nullptr);
}

TEST(NodesFactoryTest, WrongClassOfArgumentIsATypeError) {
  Fixture x;
  LangElement* type = x.Class(u"A");
  EXPECT_THROW(x.f.ExpressionStmt(Span(0, 1), type), std::bad_cast);
  // The target of an assignment must be a variable, so the integer literal on the left raises the
  // exception; the right side is a valid expression.
  EXPECT_THROW(x.f.Assignment(Span(0, 1), x.Int(1, 0, u"1"), x.Int(1, 0, u"1"), Operations::AssignValue), std::bad_cast);
}

// A literal whose value tells its written text keeps no copy in its bag; every
// other literal keeps one there. Either way SourceText gives the text as written.
TEST(NodesFactoryTest, LiteralsKeepTheirWrittenText) {
  // The flag tells whether a copy is expected. 007 has the value 7, which would print as 7, so its
  // text must be kept. In "\q" the escape is unknown and stays in the value unchanged, so quotes
  // around the value give the text back.
  struct Case {
    const char16_t* code;
    const char16_t* text;
    bool inBag;
  } cases[] = {
      {u"0", u"0", false},
      {u"42", u"42", false},
      {u"9223372036854775807", u"9223372036854775807", false},
      {u"007", u"007", true},
      {u"0x1F", u"0x1F", true},
      {u"1_000", u"1_000", true},
      {u"1.50", u"1.50", true},
      {u"'abc'", u"'abc'", false},
      {u"\"abc\"", u"\"abc\"", false},
      {u"''", u"''", false},
      {u"'a\\'b'", u"'a\\'b'", true},
      {u"\"a\\x62\"", u"\"a\\x62\"", true},
      {u"b'x'", u"b'x'", true},
      {u"\"\\q\"", u"\"\\q\"", false},
  };
  for (const Case& c : cases) {
    std::u16string code = u"<?php $x = " + std::u16string(c.code) + u";";
    auto unit = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(code, u"l.php");
    ASSERT_NE(unit->Ast(), nullptr) << U8(c.code);
    Literal* literal = nullptr;
    std::vector<LangElement*> pending{unit->Ast()};
    // Walks the tree with an explicit stack and stops at the first literal, which is the one
    // assigned, as the code holds no other.
    while (!pending.empty() && !literal) {
      LangElement* e = pending.back();
      pending.pop_back();
      literal = dynamic_cast<Literal*>(e);
      for (LangElement* child : QueryExtensions::Children(e)) pending.push_back(child);
    }
    ASSERT_NE(literal, nullptr) << U8(c.code);
    EXPECT_EQ(U8(literal->SourceText()), U8(c.text)) << U8(c.code);
    // An empty property bag is the sign that the text is rebuilt from the value instead of being
    // stored.
    EXPECT_EQ(!literal->Properties().IsEmpty(), c.inBag) << U8(c.code);
  }

  // A text set later replaces the kept one, and removing it leaves none.
  Fixture x;
  auto* number = dynamic_cast<Literal*>(x.Int(12, 0, u"12"));
  auto* text = dynamic_cast<Literal*>(x.f.TextLiteral(Span(3, 5), u"abc", u"'abc'"));
  ASSERT_NE(number, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(U8(number->SourceText()), "12");
  EXPECT_EQ(U8(text->SourceText()), "'abc'");
  for (Literal* literal : {number, text}) {
    std::u16string other = u"other";
    literal->SetSourceText(&other);
    EXPECT_EQ(U8(literal->SourceText()), "other");
    // Null removes the text for good: the literal must then read as empty and not fall back to
    // rebuilding 12 or 'abc' from its value.
    literal->SetSourceText(nullptr);
    EXPECT_EQ(U8(literal->SourceText()), "");
  }
  // A text that does not match the value is stored as it is.
  auto* odd = dynamic_cast<Literal*>(x.Int(12, 0, u"1_2"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(U8(odd->SourceText()), "1_2");
  EXPECT_FALSE(odd->Properties().IsEmpty());
}

// A value taken in place from between the written delimiters needs no compare
// of its units, but the delimiters are still checked: unequal ones, or a nul,
// go to the bag. A copied value is compared unit by unit, as before.
TEST(NodesFactoryTest, TextLiteralsOverTheirWrittenText) {
  struct Case {
    const char16_t* written;
    bool inBag;
  } cases[] = {
      {u"'abc'", false}, {u"\"abc\"", false}, {u"''", false},     {u"'abc\"", true},
      {u"`ab'", true},   {u"xabx", false},    {u"\0ab\0", true},
  };
  for (bool inPlace : {true, false}) {
    for (const Case& c : cases) {
      Fixture x;
      // The entry that starts with a nul looks empty through a plain pointer, so it is rebuilt
      // with its explicit length of 4.
      const std::u16string written = c.written[0] ? std::u16string(c.written) : std::u16string(u"\0ab\0", 4);
      const std::u16string copy = written.substr(1, written.size() - 2);
      // Both views hold the same units, but the first points into the written text itself and the
      // second into separate storage. That difference in address is what selects the path under
      // test.
      const std::u16string_view value =
          inPlace ? std::u16string_view(written).substr(1, written.size() - 2) : std::u16string_view(copy);
      auto* literal =
          dynamic_cast<StringLiteral*>(x.f.TextLiteral(Span(0, static_cast<int32_t>(written.size())), value, written));
      ASSERT_NE(literal, nullptr) << U8(written);
      EXPECT_EQ(literal->SourceText(), written) << U8(written) << " in place " << inPlace;
      // The delimiters need to be equal, not to be quotes: xabx keeps no copy, while 'abc" does.
      // The expectation is the same for both ways of passing the value.
      EXPECT_EQ(!literal->Properties().IsEmpty(), c.inBag) << U8(written) << " in place " << inPlace;
      EXPECT_EQ(U8(literal->ToString()), U8(copy));
    }
  }
}
