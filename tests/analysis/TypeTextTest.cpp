// Masks printed back as PHP type text, and PHPDoc type text read into masks.
#include <gtest/gtest.h>

#include <string>

#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/Utf.h"

namespace {

using namespace Quillon::PHP::ControlFlow::TypeRef;
using Helpers::PHPDoc;
using Helpers::TypeRefMaskParser;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::QualifiedName;
using Quillon::Platform::Utf16ToUtf8;

// Needed even where no template can occur, because GetTypeMask throws ArgumentNullException when
// the type context is null. With this instance there is no surrounding class, so static reads as
// void.
const auto& Global() { return TypeContextExtensions::EmptyGlobalTypeContext::Instance(); }

// The mask refers to types registered in c, so it has to be printed or inspected with that same
// context. A type from another context must first go through Transfer.
TypeRefMask Mask(TypeRefContext& c, std::u16string_view text) { return TypeRefMaskParser::GetTypeMask(c, text, nullptr, &Global()); }

// nullFormat and depth are both int32_t and stand in the opposite order in ToString, so swapping
// them still compiles but gives wrong text.
std::string Print(const TypeRefContext& c, TypeRefMask mask, bool detailed = true, int32_t depth = 3, int32_t nullFormat = 0) {
  return Utf16ToUtf8(c.ToString(mask, false, false, detailed, nullFormat, nullptr, 0, depth));
}

TEST(TypeTextTest, NullIsWrittenByTheNullFormat) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask(), nullType = c.GetNullTypeMask(), stringType = c.GetStringTypeMask();
  // Format 2 uses the question mark for a single type beside null. With int, string and null, as
  // two lines below, it falls back to writing |null at the end.
  EXPECT_EQ(Print(c, intType | nullType, true, 3, 2), "?int");
  EXPECT_EQ(Print(c, intType | nullType, true, 3, 0), "int|null");
  EXPECT_EQ(Print(c, stringType | intType | nullType, true, 3, 2), "int|string|null");
  EXPECT_EQ(Print(c, nullType, true, 3, 0), "null");
  EXPECT_EQ(Print(c, nullType, true, 3, 1), "void");
  // An empty mask is not the same as a mask of null: under format 0 the first prints void and the
  // second prints null.
  EXPECT_EQ(Print(c, 0), "void");
  EXPECT_EQ(Print(c, TypeRefMask::AnyType()), "mixed");
}

TEST(TypeTextTest, TypesAreSortedIgnoringCase) {
  TypeRefContext c;
  // A plain comparison of character codes would put Zeta first, since capital Z (0x5A) is below
  // small a (0x61).
  EXPECT_EQ(Print(c, Mask(c, u"Zeta|alpha")), "alpha|Zeta");
}

TEST(TypeTextTest, DetailsFollowTheOptionsAndTheDepth) {
  // Details need both the Detailed flag and some depth left. int[] prints its element type at
  // depth 1, but becomes array at depth 0, or at depth 3 without the flag. Types without details
  // then fall back to their base name: class-string<Foo> and '' both become string.
  struct Case {
    const char16_t* Text;
    bool Detailed;
    int32_t Depth;
    const char* Expected;
  } cases[] = {
      {u"int[]", true, 1, "int[]"},
      {u"int[]", true, 0, "array"},
      {u"int[]", false, 3, "array"},
      {u"array<int|string>", true, 3, "array<int|string>"},
      {u"array{id: int, name: string}", true, 3, "array{id: int, name: string}"},
      {u"object{a: int}", true, 3, "object{a: int}"},
      {u"object|object{a: int}", true, 3, "object|object{a: int}"},
      {u"callable(int $a, string $b): bool", true, 3, "(callable(int $a,string $b):bool)"},
      {u"callable(int $a, string $b): bool", false, 3, "callable"},
      {u"class-string<Foo>", true, 3, "class-string<Foo>"},
      {u"class-string<Foo>", false, 3, "string"},
      {u"numeric-string", true, 3, "numeric-string"},
      {u"''", true, 3, "''"},
      {u"''", false, 3, "string"},
      {u"Foo<int, string>", true, 3, "Foo<int, string>"},
      {u"Foo<int>", false, 3, "Foo"},
  };
  for (const Case& k : cases) {
    // A new context for each row keeps the types registered by one row from affecting the next.
    TypeRefContext c;
    EXPECT_EQ(Print(c, Mask(c, k.Text), k.Detailed, k.Depth), k.Expected) << Utf16ToUtf8(k.Text);
  }
}

TEST(TypeTextTest, AGenericClassWithoutArgumentsKeepsItsBrackets) {
  TypeRefContext c;
  // The type is built directly with an empty argument list, a state distinct from the plain class
  // Foo, which has no brackets to print.
  const TypeRefMask mask = c.AddToContextMask(std::make_shared<const GenericClassTypeRef>(QualifiedName::Parse(u"Foo", false),
                                                                                         std::vector<TypeRefMask>{}));
  EXPECT_EQ(Print(c, mask), "Foo<>");
  EXPECT_EQ(Print(c, mask, true, 0), "Foo");
}

TEST(TypeTextTest, AClosureWithOnlyAThisTypeNamesIt) {
  TypeRefContext c;
  const TypeRefMask foo = Mask(c, u"Foo");
  // The second argument is the return type and the third the type of $this. A mixed return type
  // adds no suffix, and so the text also has no outer parentheses, unlike (callable(int $a,string
  // $b):bool).
  auto closure = LambdaTypeRef::Create(&c, TypeRefMask::AnyType(), foo, {});
  EXPECT_EQ(Print(c, c.AddToContextMask(closure)), "callable(Foo $this)");
  TypeRefContext d;
  // With an empty return mask, a mixed $this and no parameters there is nothing to detail, so even
  // the parameter brackets disappear.
  EXPECT_EQ(Print(d, d.AddToContextMask(LambdaTypeRef::Create(&d, 0, TypeRefMask::AnyType(), {}))), "callable");
}

// Letters outside ASCII count too: the dotless i is an upper-case I when case
// is ignored, and only for the keywords that ignore it.
TEST(TypeTextTest, KeywordsCompareByTheirOwnCaseRule) {
  // The ending -string is enough by itself, as foo-string and the bare -string show. The last name
  // guards against rejecting a name by length before that ending has been looked at.
  for (const char16_t* name : {u"INT", u"Int", u"int", u"array-key", u"class-string", u"foo-string", u"-string",
                               u"MIXED", u"pure-Closure", u"PHP_EOL", u"int<0, max>", u"\u0131nt", u"str\u0131ng",
                               u"M\u0131XED", u"a-name-longer-than-every-keyword-string"})
    EXPECT_TRUE(PHPDoc::IsKnownType(name)) << Utf16ToUtf8(name);
  // Some keywords must match exactly: pure-Closure and PHP_EOL are known, while Pure-Closure and
  // php_eol are not. The dotless i does not help in list for the same reason, and the dotted
  // capital I (U+0130) does not count as an i even in int.
  for (const char16_t* name : {u"UINT", u"INTEGER", u"DOUBLE", u"\\int", u"T", u"fooString", u"Foo\\int",
                               u"Pure-Closure", u"php_eol", u"Non-Empty-Array", u"ints", u"in", u"\u0130nt",
                               u"l\u0131st", u"Service_Container_Definition_Loader", u"Sn\u0131ng"})
    EXPECT_FALSE(PHPDoc::IsKnownType(name)) << Utf16ToUtf8(name);
  EXPECT_TRUE(PHPDoc::FindKnownTypeMask(u"\u0131nt").Found());
  EXPECT_FALSE(PHPDoc::FindKnownTypeMask(u"Callback").Found());
}

TEST(TypeTextTest, KeywordMasksCarryTheHintBit) {
  TypeRefContext c;
  TypeRefMask mask;
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"non-empty-string", {}, mask));
  // Both names print as string, but only the real keyword sets the hint bit; foo-string, accepted
  // for its ending, gives a plain string mask.
  EXPECT_TRUE(mask.IsHint());
  EXPECT_EQ(Print(c, mask), "string");
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"foo-string", {}, mask));
  EXPECT_FALSE(mask.IsHint());
  EXPECT_EQ(Print(c, mask), "string");
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"void", {}, mask));
  // void holds no type yet is not zero, because the hint bit remains. Comparing such a mask with 0
  // would not recognise it.
  EXPECT_EQ(mask, TypeRefMask(TypeRefMask::IsHintFlag));
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"mixed", {}, mask));
  EXPECT_EQ(mask, TypeRefMask::AnyType());
  EXPECT_FALSE(PHPDoc::TryGetKnownTypeMask(c, u"T", {}, mask));
  // class-string with one argument is bound to it; alone its constraint is mixed.
  const TypeRefMask foo = Mask(c, u"Foo");
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"class-string", std::vector<TypeRefMask>{foo}, mask));
  EXPECT_EQ(Print(c, mask), "class-string<Foo>");
  ASSERT_TRUE(PHPDoc::TryGetKnownTypeMask(c, u"class-string", {}, mask));
  // The mixed constraint is left out of the text, so this does not print as class-string<mixed>.
  EXPECT_EQ(Print(c, mask), "class-string");
  // The offered keywords leave out the aliases and the capitalised ones.
  auto keys = PHPDoc::KnownTypes();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"callback"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"PHP_EOL"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"int"), 1);
  // Pins the size of the offered list, so adding or removing an offered keyword means changing
  // this number too.
  EXPECT_EQ(keys.size(), 53u);
}

TEST(TypeTextTest, PhpDocTextBecomesMasks) {
  // A mask is a set of types, so some structure is lost on reading: A&B becomes the union A|B, a
  // conditional type becomes the union of both branches, and the string key of array<string,
  // Foo|Bar> is dropped.
  struct Case {
    const char16_t* Text;
    // A single argument is spread by position: iterable<int> takes it as the value and gets
    // int|string keys, while Generator<int> uses it for key and value and leaves the other two
    // mixed. Reading an absent key of an array shape gives mixed, not an error.
    const char* Expected;
  } cases[] = {
      {u"\\int", "int"},
      {u"?Foo", "Foo|null"},
      {u"A&B", "A|B"},
      {u"iterable<int>", "int[]|Traversable<int|string, int>"},
      {u"callable", "callable"},
      {u"Closure", "Closure"},
      {u"callable(int): string", "(callable(int):string)"},
      {u"''|1.5", "''|float"},
      {u"'a'|42", "int|string"},
      {u"TRUE|null", "bool|null"},
      {u"array{a: int}['a']", "int"},
      {u"array{a: int}['b']", "mixed"},
      {u"array{a: int}[0]", "mixed"},
      {u"list<Foo>", "Foo[]"},
      {u"array<string, Foo|Bar>", "array<Bar|Foo>"},
      {u"($x is int ? string : Foo)", "Foo|string"},
      {u"static", "void"},  // outside a class self is void
      {u"Generator<int>", "Generator<int, int, mixed, mixed>"},
  };
  for (const Case& k : cases) {
    TypeRefContext c;
    EXPECT_EQ(Print(c, Mask(c, k.Text)), k.Expected) << Utf16ToUtf8(k.Text);
  }
  TypeRefContext c;
  // Empty text means no type at all and gives 0, while text that cannot be read as a type gives
  // mixed, which excludes nothing.
  EXPECT_EQ(Mask(c, u""), 0u);
  EXPECT_EQ(Mask(c, u"<<>>"), TypeRefMask::AnyType());
  const TypeRefMask keyword = Mask(c, u"\\int");
  EXPECT_TRUE(keyword.IsHint());
  const TypeRefMask nullable = Mask(c, u"?Foo");
  // A class name read from text also stands for its subclasses, and adding null to the mask keeps
  // that flag.
  EXPECT_TRUE(nullable.IncludesSubclasses());
  EXPECT_TRUE(c.IsNull(nullable));
  // The context is required up front, even for int, which needs no lookup.
  EXPECT_THROW(TypeRefMaskParser::GetTypeMask(c, u"int", nullptr, nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(TypeTextTest, LiteralsHaveTheTypeOfTheirValue) {
  struct Case {
    const char16_t* Text;
    const char* Expected;
  } cases[] = {{u"''", "''"}, {u"'x'", "string"}, {u"\"\"", "''"}, {u"1.5", "float"}, {u"42", "int"},
               {u"TRUE", "bool"}, {u"false", "bool"}, {u"-1", "mixed"}, {u"", "mixed"}, {u"FOO", "mixed"}};
  for (const Case& k : cases) {
    TypeRefContext c;
    const Helpers::TypeNameParserData data{&c, &Global(), nullptr, nullptr, false};
    // Only the empty string keeps a type of its own; 'x' becomes plain string. A sign is not part
    // of a literal here, so -1 gives mixed, although TryParseValue does accept signed numbers.
    EXPECT_EQ(Print(c, TypeRefMaskParser::Instance().Literal(data, {}, k.Text)), k.Expected) << Utf16ToUtf8(k.Text);
  }
}

// A type context whose template T is bound to a type that names T again.
class SelfReferringTemplate final : public Quillon::PHP::Nodes::TypeRef::ITypeContext {
 public:
  // Zero for self and parent is the same answer as outside a class.
  TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  bool TryGetTypeArgument(TypeRefContext& c, const Name& name, const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*,
                          TypeRefMask& mask) const override {
    // Returning false leaves other names, such as Box, to be read as ordinary class names.
    if (name.Value() != u"T") return false;
    ++calls;
    // Passing this makes the inner T meet the same binding again, so without a guard in the parser
    // the two would call each other without end.
    mask = TypeRefMaskParser::GetTypeMask(c, u"Box<T>|null", nullptr, this);
    return true;
  }
  // Mutable because the lookup that counts is a const override.
  mutable int calls = 0;
};

TEST(TypeTextTest, ATemplateBoundToItselfResolvesOnce) {
  TypeRefContext c;
  SelfReferringTemplate types;
  const TypeRefMask mask = TypeRefMaskParser::GetTypeMask(c, u"T", nullptr, &types);
  // T asks the context once, which parses Box<T>|null; the T inside is already being resolved, so
  // it becomes mixed without a second call. The count below proves that the recursion was cut
  // there and not a level deeper.
  EXPECT_EQ(Print(c, mask), "Box<mixed>|null");
  EXPECT_EQ(types.calls, 1);
  // A fully qualified name is a template name only when it begins with T.
  EXPECT_TRUE(TypeRefMaskParser::CanBeTemplateTypeName(QualifiedName::Parse(u"\\TValue", false)));
  // The leading backslash makes the first letter matter: \TValue may be a template, \Value may
  // not. A name with a namespace, such as A\T, is refused although its last part is T.
  EXPECT_FALSE(TypeRefMaskParser::CanBeTemplateTypeName(QualifiedName::Parse(u"\\Value", false)));
  EXPECT_FALSE(TypeRefMaskParser::CanBeTemplateTypeName(QualifiedName::Parse(u"A\\T", false)));
  EXPECT_FALSE(TypeRefMaskParser::CanBeTemplateTypeName(QualifiedName::Parse(u"self", false)));
}

TEST(TypeTextTest, ValuesOfConditionsAreReadTheSameInEveryLocale) {
  TypeRefMaskParser::Value value;
  // Surrounding spaces and a minus sign are accepted.
  ASSERT_TRUE(TypeRefMaskParser::TryParseValue(u" -80100 ", value));
  EXPECT_EQ(std::get<int32_t>(value), -80100);
  // Null is a successful result held as monostate, so failure has to be read from the returned
  // bool, not from the variant.
  ASSERT_TRUE(TypeRefMaskParser::TryParseValue(u"NULL", value));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
  ASSERT_TRUE(TypeRefMaskParser::TryParseValue(u"'a b'", value));
  EXPECT_EQ(std::get<std::u16string>(value), u"a b");
  // One more than the largest int32_t, 2147483647: the parse fails instead of wrapping to a
  // negative number.
  EXPECT_FALSE(TypeRefMaskParser::TryParseValue(u"2147483648", value));
  EXPECT_FALSE(TypeRefMaskParser::TryParseValue(u"1,5", value));
  // A lone quote is both the first and the last character, so checking the two ends without the
  // length would take it for a quoted string.
  EXPECT_FALSE(TypeRefMaskParser::TryParseValue(u"'", value));
  // The second argument is a comparison result, where 0 means equal: >= holds and < does not. An
  // operator it does not know gives nullopt, which must not be confused with false.
  EXPECT_EQ(TypeRefMaskParser::ResolveOperation(u">=", 0), true);
  EXPECT_EQ(TypeRefMaskParser::ResolveOperation(u"<", 0), false);
  EXPECT_EQ(TypeRefMaskParser::ResolveOperation(u"is", 0), std::nullopt);
}

TEST(TypeTextTest, CallableParameters) {
  TypeRefContext c;
  const TypeRefMask foo = Mask(c, u"Foo"), intType = c.GetIntTypeMask(), stringType = c.GetStringTypeMask();
  using D = LambdaTypeRef::ParameterDescription;
  // A leading parameter named this is not a real parameter: its type becomes ThisType, overriding
  // the mixed passed to Create, and the count drops from 2 to 1. The empty return mask is read
  // back as mixed.
  const std::vector<D> withThis{{u"this", 0, false, foo}, {u"a", 0, false, intType}};
  auto bound = LambdaTypeRef::Create(&c, 0, TypeRefMask::AnyType(), withThis);
  EXPECT_EQ(bound->ThisType(), foo);
  EXPECT_EQ(bound->ParamsCount(), 1);
  EXPECT_EQ(bound->ReturnType(), TypeRefMask::AnyType());

  const std::vector<D> variadic{{u"a", 0, false, intType}, {u"b", 0, true, intType}, {u"rest", D{}.Flags | 4, false, stringType}};
  auto callable = LambdaTypeRef::Create(&c, intType, TypeRefMask::AnyType(), variadic);
  // Index 5 is past the three parameters, but the flag on rest lets its type cover later
  // arguments. Without that flag, as with plain below, the same index gives mixed.
  EXPECT_EQ(callable->GetParameterType(5), stringType);
  EXPECT_EQ(callable->GetParameterType(-1), TypeRefMask::AnyType());
  // Only a is required: b is optional, and rest does not count although its optional field is
  // false.
  EXPECT_EQ(callable->RequiredParamsCount(), 1);
  int32_t index = 0;
  EXPECT_TRUE(callable->TryGetParamByName(u"b", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(callable->TryGetParamByName(u"B", index));
  // A failed lookup overwrites the index, here 1 from the call before, so callers cannot rely on
  // the old value surviving.
  EXPECT_EQ(index, -1);
  const std::vector<D> plain{{u"a", 0, false, intType}, {u"b", 0, false, stringType}};
  EXPECT_EQ(LambdaTypeRef::Create(&c, intType, TypeRefMask::AnyType(), plain)->GetParameterType(5), TypeRefMask::AnyType());

  // Equal signatures in different contexts are equal; a copy of an untyped one shares its parameters.
  TypeRefContext d;
  // The masks inside callable refer to types of c, so they are rewritten for d before the copy can
  // be printed there.
  auto copied = callable->Transfer(callable, c, d, 0);
  EXPECT_EQ(Print(d, d.AddToContextMask(copied)), "(callable(int $a,int $b,string $rest):int)");
  const std::vector<D> untyped{{u"x", 0, false, TypeRefMask::AnyType()}};
  auto loose = LambdaTypeRef::Create(&c, intType, TypeRefMask::AnyType(), untyped);
  auto looseCopy = std::dynamic_pointer_cast<const LambdaTypeRef>(loose->Transfer(loose, c, d, 0));
  ASSERT_TRUE(looseCopy);
  // Mixed means the same in both contexts, so nothing needs rewriting and the copy can point to
  // the same parameter list. This compares the shared lists themselves, not just their contents.
  EXPECT_EQ(looseCopy->SharedParameters(), loose->SharedParameters());
}

}  // namespace

namespace {

TEST(TypeTextTest, ACallableIsAlsoAFunctionSymbol) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask(), stringType = c.GetStringTypeMask();
  using D = LambdaTypeRef::ParameterDescription;
  const std::vector<D> parameters{{u"a", 1, false, intType}, {u"b", 0, true, stringType}};
  auto callable = LambdaTypeRef::Create(&c, intType | c.GetNullTypeMask(), TypeRefMask::AnyType(), parameters);
  // Calling through the interface checks what code that sees only a function symbol gets, apart
  // from the overloads of LambdaTypeRef that take a context.
  const Quillon::PHP::Nodes::IFunctionNode& node = *callable;
  EXPECT_EQ(node.Name(), u"Closure");
  EXPECT_EQ(node.Kind(), Quillon::PHP::Nodes::NodeKind::Function);
  EXPECT_EQ(node.QualifiedName().ToString(), u"Closure");
  EXPECT_TRUE(node.TypeArguments().empty());
  EXPECT_EQ(node.GetParameterName(1), std::optional<std::u16string>(u"b"));
  EXPECT_EQ(node.GetParameterName(2), std::nullopt);
  // An empty string marks an optional parameter whose default text is unknown, and nullopt a
  // required one. Testing only for empty text would mix up the two.
  EXPECT_EQ(node.GetParameterInitValue(1), std::optional<std::u16string>(u""));
  EXPECT_EQ(node.GetParameterInitValue(0), std::nullopt);
  EXPECT_TRUE(node.IsParamByRef(0));
  EXPECT_EQ(node.GetReturnType(Quillon::PHP::Nodes::TypeSources::All).TypeText, std::optional<std::u16string>(u"int|null"));
  EXPECT_TRUE(node.GetReturnType(Quillon::PHP::Nodes::TypeSources::None).IsEmpty());
  // An index past the end gives an empty type instead of throwing.
  EXPECT_TRUE(node.GetParameterType(7, Quillon::PHP::Nodes::TypeSources::All).IsEmpty());

  // The callable form of a function symbol takes its parameters, with their types in the asking context.
  TypeRefContext d;
  // The return type comes from the argument, so bool replaces the symbol's own int|null. Parameter
  // types are carried from c into d, and the optional and by-reference marks survive even though
  // the printed text shows neither.
  auto converted = LambdaTypeRef::CreateCallableConvert(d, d.GetBooleanTypeMask(), *callable, nullptr);
  EXPECT_EQ(Print(d, d.AddToContextMask(converted)), "(callable(int $a,string $b):bool)");
  EXPECT_EQ(converted->RequiredParamsCount(), 1);
  EXPECT_TRUE(converted->IsParamByRef(0));
  Quillon::PHP::Nodes::AnalysisContext analysis;
  // The returned mask belongs to the context passed in, so it is printed with d and not with c,
  // where the callable was made.
  EXPECT_EQ(Print(d, callable->GetReturnType(d, nullptr, analysis)), "int|null");
}

}  // namespace

namespace {

TEST(TypeTextTest, AnonymousClassesPrintAsObjectWhenAsked) {
  TypeRefContext c;
  // Joined in pieces because the name holds a null character; a single literal converted through a
  // pointer would end there and lose the path.
  const std::u16string generated = std::u16string(u"class@anonymous") + u'\0' + u"/p/a.php0000002a";
  const TypeRefMask anonymous = c.AddToContextMask(c.CreateClassTypeRef(QualifiedName(Name(generated)), {}));
  EXPECT_EQ(Utf16ToUtf8(c.ToString(anonymous, true)), "object");
  EXPECT_NE(Utf16ToUtf8(c.ToString(anonymous, false)), "object");
  // Entry 0 is the anonymous class, the first type added to this context.
  EXPECT_TRUE(Helpers::TypeHelpers::IsAnonymousType(c.Entry(0).get()));
  auto capital = c.CreateClassTypeRef(QualifiedName(Name(u"Class@anonymousFoo")), {});
  // The prefix is matched with its case and from the start of the full name, so neither a capital
  // C nor a namespace in front of it passes.
  EXPECT_FALSE(Helpers::TypeHelpers::IsAnonymousType(capital.get()));
  auto namespaced = c.CreateClassTypeRef(QualifiedName::Parse(u"A\\class@anonymousFoo", false), {});
  EXPECT_FALSE(Helpers::TypeHelpers::IsAnonymousType(namespaced.get()));
  EXPECT_FALSE(Helpers::TypeHelpers::IsAnonymousType(PrimitiveTypeRef::Object().get()));
}

}  // namespace
