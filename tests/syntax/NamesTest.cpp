#include "text/Names.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "text/StringTable.h"

using namespace Quillon::PHP::Syntax;
using Quillon::PHP::Text::Span;
using namespace std::literals;

namespace {
std::string U8(std::u16string_view s) { return Quillon::Platform::Utf16ToUtf8(s); }
}  // namespace

TEST(NameTest, CaseRulesDifferBetweenNamesAndVariables) {
  EXPECT_EQ(Name(u"Foo"), Name(u"FOO"));
  EXPECT_EQ(Name(u"Foo").GetHashCode(), Name(u"FOO").GetHashCode());
  EXPECT_TRUE(Name(u"Foo").Equals(u"foo"));
  EXPECT_FALSE(VariableName(u"Foo") == VariableName(u"foo"));
  EXPECT_TRUE(VariableName(u"Foo") == VariableName(u"Foo"));
  EXPECT_THROW(Name(static_cast<const char16_t*>(nullptr)), Quillon::Platform::ArgumentNullException);
}

TEST(NameTest, VariableNameAsNameSharesItsText) {
  Name name;
  {
    VariableName variable(u"FieldName_x");
    name = variable.AsName();
    EXPECT_EQ(name.Value().data(), variable.Value().data());
  }
  // The text outlives the variable name; the identifier's rules apply.
  EXPECT_EQ(name.Value(), u"FieldName_x");
  EXPECT_EQ(name, Name(u"fieldname_X"));
  EXPECT_EQ(name.GetHashCode(), Name(u"FIELDNAME_X").GetHashCode());
  EXPECT_TRUE(VariableName().AsName().IsEmpty());
}

TEST(NameTest, UpperCasingIsSimpleAndInvariant) {
  // Dotless i upper-cases to I; sharp s has no one-to-one upper case, so it
  // matches only itself; accented letters match their capitals.
  EXPECT_EQ(Name(u"\u0131d"), Name(u"ID"));
  EXPECT_NE(Name(u"stra\u00dfe"), Name(u"STRASSE"));
  EXPECT_EQ(Name(u"caf\u00e9"), Name(u"CAF\u00c9"));
  EXPECT_NE(Name(u"ab"), Name(u"abc"));
}

// The comparison steps over runs of characters equal as written; a case
// difference or a mismatch in any position of a run, or in the tail after
// the last whole run, still decides.
TEST(NameTest, CaseBlindComparisonDecidesInEveryPositionOfALongName) {
  struct Case {
    std::u16string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"", u"", true},
      {u"abc", u"ABC", true},
      {u"abcd", u"abcD", true},
      {u"abcd", u"abce", false},
      {u"getMethodName", u"getmethodname", true},
      {u"getMethodName", u"getMethodNamf", false},
      {u"getMethodName", u"xetMethodName", false},
      {u"getMethodNameS", u"getMethodNames", true},
      {u"abcdEFGHijkl", u"ABCDefghIJKL", true},
      {u"abcdefgh", u"abcdefgi", false},
      {u"abcdcaf\u00e9", u"ABCDCAF\u00c9", true},
      {u"abcdstra\u00dfe", u"ABCDSTRA\u00dfE", true},
      {u"abcd\u0131d", u"abcdID", true},
      {u"abcde", u"abcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << U8(c.a) << " / " << U8(c.b);
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << U8(c.b) << " / " << U8(c.a);
  }
}

TEST(NameTest, MagicAndReservedTests) {
  EXPECT_TRUE(Name(u"__CONSTRUCT").IsConstructName());
  EXPECT_TRUE(Name(u"__toString").IsToStringName());
  EXPECT_TRUE(Name(u"SELF").IsReservedClassName());
  EXPECT_FALSE(Name(u"selfish").IsReservedClassName());
  EXPECT_TRUE(Name(u"class@anonymous\0x"sv).IsGenerated());
  EXPECT_FALSE(Name(u"Class@anonymous").IsGenerated());
  const auto& byName = Name::SpecialMethodNames::ByName();
  EXPECT_EQ(byName.size(), 15u);
  auto it = byName.find(Name(u"__CALLSTATIC"));
  ASSERT_NE(it, byName.end());
  EXPECT_EQ(U8(it->second.Value()), "__callStatic");
}

TEST(VariableNameTest, AutoGlobals) {
  struct Case {
    std::u16string_view text;
    bool expected;
  } cases[] = {{u"_GET", true},      {u"GLOBALS", true}, {u"HTTP_RAW_POST_DATA", true}, {u"_SESSION", true},
               {u"_get", false},     {u"globals", false}, {u"", false},                  {u"_OTHER", false},
               {u"Gx", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(VariableName::IsAutoGlobalVariableName(VariableName(c.text)), c.expected) << U8(c.text);
  }
}

TEST(QualifiedNameTest, Parse) {
  struct Case {
    std::u16string_view text;
    bool flagArg;
    std::vector<std::string> namespaces;
    std::string name;
    bool fullyQualified;
  } cases[] = {
      {u"\\A\\B", false, {"A"}, "B", true},
      {u"A\\B", false, {"A"}, "B", false},
      {u"Foo\\\\Bar", false, {"Foo"}, "Bar", false},
      {u"Foo\\", false, {"Foo"}, "", false},
      {u"\\", false, {}, "", true},
      {u"", true, {}, "", false},
      {u"   ", true, {}, "", false},
      {u"  Baz ", false, {}, "Baz", false},
      {u"namespace\\Foo", false, {"namespace"}, "Foo", false},
      {u"Foo", true, {}, "Foo", true},
      {u"\\A\\B\\C", false, {"A", "B"}, "C", true},
  };
  for (const auto& c : cases) {
    QualifiedName q = QualifiedName::Parse(c.text, c.flagArg);
    std::vector<std::string> ns;
    for (const auto& part : q.Namespaces()) ns.push_back(U8(part.Value()));
    EXPECT_EQ(ns, c.namespaces) << U8(c.text);
    EXPECT_EQ(U8(q.Name().Value()), c.name) << U8(c.text);
    EXPECT_EQ(q.IsFullyQualifiedName(), c.fullyQualified) << U8(c.text);
  }
}

TEST(QualifiedNameTest, EqualityIgnoresFlagAndCase) {
  QualifiedName a = QualifiedName::Parse(u"\\A\\B", false);
  QualifiedName b = QualifiedName::Parse(u"a\\b", false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_EQ(U8(a.ToString()), "A\\B");
  EXPECT_EQ(U8(b.ToString()), "a\\b");
  EXPECT_NE(QualifiedName::Parse(u"A\\B", false), QualifiedName::Parse(u"A\\B\\C", false));
  EXPECT_NE(QualifiedName::Parse(u"A\\B", false), QualifiedName::Parse(u"B", false));
  // Parts in different positions hash with different shifts.
  EXPECT_NE(QualifiedName::Parse(u"X\\Y\\Z", false), QualifiedName::Parse(u"Y\\X\\Z", false));
}

// Every primitive type name in any case, and names of the same lengths that
// are not one, including other type keywords and a one-letter miss at each end.
TEST(QualifiedNameTest, PrimitiveTypeNamesOfEachLength) {
  for (const char16_t* yes : {u"int", u"Bool", u"VOID", u"float", u"arRay", u"Mixed", u"nEver", u"string", u"OBJECT",
                              u"Callable", u"iterablE"}) {
    EXPECT_TRUE(QualifiedName::Parse(yes, false).IsPrimitiveTypeName()) << U8(yes);
  }
  for (const char16_t* no : {u"in", u"nit", u"inta", u"bol", u"boo", u"vodi", u"null", u"true", u"false", u"arra",
                             u"flot", u"floaT_", u"mixes", u"xever", u"double", u"strinG2", u"objec", u"resource",
                             u"callablx", u"xterable", u"iterables"}) {
    EXPECT_FALSE(QualifiedName::Parse(no, false).IsPrimitiveTypeName()) << U8(no);
  }
}

TEST(QualifiedNameTest, PropertiesAndPrinting) {
  EXPECT_TRUE(QualifiedName::Parse(u"INT", false).IsPrimitiveTypeName());
  EXPECT_TRUE(QualifiedName::Parse(u"\\int", false).IsPrimitiveTypeName());
  EXPECT_FALSE(QualifiedName::Parse(u"integer", false).IsPrimitiveTypeName());
  EXPECT_FALSE(QualifiedName::Parse(u"A\\int", false).IsPrimitiveTypeName());
  EXPECT_TRUE(QualifiedName::Parse(u"Parent", false).IsReservedClassName());
  EXPECT_FALSE(QualifiedName::Parse(u"A\\self", false).IsSelfClassName());
  EXPECT_TRUE(QualifiedName::Parse(u"ExportAttribute", false).IsExportAttributeName());

  QualifiedName ab = QualifiedName::Parse(u"A\\B", false);
  Name foo(u"foo");
  EXPECT_EQ(U8(ab.ToString(&foo, false)), "A\\B::foo");
  EXPECT_EQ(U8(ab.ToString(&foo, true)), "A\\B->foo");
  EXPECT_EQ(U8(QualifiedName::Parse(u"A\\B\\C", false).NamespacePhpName()), "A\\B");
  EXPECT_EQ(U8(QualifiedName::Parse(u"C", false).NamespacePhpName()), "");

  QualifiedName fq = ab.WithFullyQualified(true);
  EXPECT_TRUE(fq.IsFullyQualifiedName());
  EXPECT_FALSE(ab.IsFullyQualifiedName());
  EXPECT_EQ(U8(fq.ToString()), "A\\B");
}

TEST(QualifiedNameTest, Constructors) {
  std::u16string_view parts[] = {u"A", u"B", u"C"};
  QualifiedName withBase(parts, true, false);
  EXPECT_EQ(U8(withBase.ToString()), "A\\B\\C");
  QualifiedName path(parts, false, true);
  EXPECT_EQ(path.Namespaces().size(), 3u);
  EXPECT_TRUE(path.Name().IsEmpty());

  QualifiedName inNs(Name(u"F"), path);
  EXPECT_EQ(U8(inNs.ToString()), "A\\B\\C\\F");
  EXPECT_TRUE(inNs.IsFullyQualifiedName());

  QualifiedName joined(QualifiedName::Parse(u"X\\Y", false), QualifiedName::Parse(u"N", false).WithFullyQualified(true));
  EXPECT_EQ(U8(joined.ToString()), "X\\Y");  // N has no namespace parts: only X joins
  QualifiedName ns = QualifiedName(std::span<const std::u16string_view>(parts, 1), false, true);
  QualifiedName joined2(QualifiedName::Parse(u"X\\Y", false), ns);
  EXPECT_EQ(U8(joined2.ToString()), "A\\X\\Y");
}

// Borrowed names read as their source and take no references; a copy made of
// one holds its own, so it outlives the source. The texts are longer than any
// kept for reuse, so that nothing but the names holds them.
TEST(QualifiedNameTest, BorrowedNamesReadAsTheirSourceAndCopiesOwnTheirTexts) {
  const std::u16string longName(70, u'n');
  const std::u16string longSimple(70, u's');
  QualifiedName copy;
  QualifiedNameRef refCopy;
  {
    const auto source = std::make_unique<QualifiedName>(QualifiedName::Parse(u"Some\\Ns\\" + longName, true));
    const auto simple = std::make_unique<Name>(longSimple);
    {
      const BorrowedQualifiedName borrowed(*source);
      EXPECT_EQ(borrowed.Get(), *source);
      EXPECT_EQ(borrowed.Get().GetHashCode(), source->GetHashCode());
      EXPECT_TRUE(borrowed.Get().IsFullyQualifiedName());
      EXPECT_EQ(borrowed.Get().Namespaces().size(), 2u);
      copy = borrowed;
      const BorrowedQualifiedNameRef ref(Span(3, 70), *simple);
      EXPECT_EQ(ref.Get().Span, Span(3, 70));
      EXPECT_TRUE(ref.Get().QualifiedName.IsSimpleName());
      EXPECT_EQ(ref.Get().QualifiedName, QualifiedName(*simple));
      refCopy = ref;
    }
    // The borrowing holders gave nothing back: the sources are whole.
    EXPECT_EQ(source->ToString(), u"Some\\Ns\\" + longName);
    EXPECT_EQ(simple->Value(), longSimple);
  }
  EXPECT_EQ(copy.ToString(), u"Some\\Ns\\" + longName);
  EXPECT_EQ(refCopy.QualifiedName.Name().Value(), longSimple);
}

// Names made from strings may share the text of one made lately from the same
// string: each keeps its own text however many others follow, also when the
// thread that made it has ended.
TEST(NameTest, NamesMadeFromStringsKeepTheirTexts) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 5000; ++i) {
    const std::string digits = std::to_string(i * 7919);
    texts.push_back(u"name_" + std::u16string(digits.begin(), digits.end()));
  }
  std::vector<Name> names;
  std::vector<VariableName> variables;
  for (const auto& text : texts) {
    names.emplace_back(text);
    variables.emplace_back(text);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(names[i].Value(), texts[i]);
    ASSERT_EQ(variables[i].Value(), texts[i]);
  }
  // Made again at once: the same text, not a new one.
  const Name again(texts.back());
  EXPECT_EQ(again.Value().data(), names.back().Value().data());
  Name fromThread;
  std::thread([&] {
    fromThread = Name(u"made_on_a_thread_that_ends");
    Name(u"made_on_a_thread_that_ends_too");
  }).join();
  EXPECT_EQ(fromThread.Value(), u"made_on_a_thread_that_ends");
}

TEST(NameRefTest, SpansAndValues) {
  VariableNameRef v(Span(10, 3), u"abc");
  EXPECT_EQ(v.Span(), Span(10, 4));
  EXPECT_EQ(VariableNameRef(Span(10, 0), u"").Span(), Span::Invalid());
  EXPECT_TRUE(v == u"abc");
  EXPECT_FALSE(v == u"ABC");
  EXPECT_FALSE(NameRef::Invalid().HasValue());
  EXPECT_FALSE(QualifiedNameRef::Invalid().HasValue());
  EXPECT_TRUE(QualifiedNameRef(Span(0, 2), QualifiedName::Parse(u"A\\", false)).HasValue());
}

TEST(TranslateAliasTest, AliasesAndNamespaces) {
  NamingContext ctx;
  ctx.EnsureAliases().emplace(Alias(AliasKind::Type, Name(u"C")), QualifiedName::Parse(u"A\\B", false));
  ctx.EnsureAliases().emplace(Alias(AliasKind::Constant, Name(u"X")), QualifiedName::Parse(u"P\\X", false));
  std::optional<QualifiedName> none;
  std::optional<QualifiedName> inN = QualifiedName(std::span<const std::u16string_view>(std::array{std::u16string_view(u"N")}), false, true);

  struct Case {
    std::u16string_view name;
    AliasKind kind;
    bool inNamespace;
    bool expectedResult;
    std::string expectedText;
  } cases[] = {
      {u"C", AliasKind::Type, false, true, "A\\B"},
      {u"c", AliasKind::Type, false, true, "A\\B"},
      {u"C\\D", AliasKind::Type, false, true, "A\\B\\D"},
      {u"C", AliasKind::Function, false, false, "C"},
      {u"X", AliasKind::Constant, false, true, "P\\X"},
      {u"x", AliasKind::Constant, true, true, "N\\x"},
      {u"Foo", AliasKind::Type, true, true, "N\\Foo"},
      {u"Foo", AliasKind::Type, false, false, "Foo"},
      {u"Sub\\Foo", AliasKind::Type, true, true, "N\\Sub\\Foo"},
      {u"\\Foo", AliasKind::Type, true, false, "Foo"},
      {u"C", AliasKind::Type, true, true, "A\\B"},
  };
  for (const auto& c : cases) {
    QualifiedName out;
    bool result = TryTranslateAlias(QualifiedName::Parse(c.name, false), c.kind, ctx.Aliases(), c.inNamespace ? inN : none, out);
    EXPECT_EQ(result, c.expectedResult) << U8(c.name);
    EXPECT_EQ(U8(out.ToString()), c.expectedText) << U8(c.name);
    EXPECT_TRUE(out.IsFullyQualifiedName()) << U8(c.name);
  }
}

TEST(NameTableTest, SharesTextsWithinAFile) {
  NameTable table;
  Name a = table.GetName(u"myFunction");
  Name b = table.GetName(u"myFunction");
  EXPECT_EQ(a.Value().data(), b.Value().data());
  VariableName v = table.GetVariableName(u"myFunction");
  EXPECT_EQ(v.Value().data(), a.Value().data());
  EXPECT_EQ(table.Count(), 1u);
}

// Past many growths every text is still found once; names outlive the table's
// clearing; frequent texts keep the shared blocks every file uses.
TEST(NameTableTest, GrowsClearsAndKeepsSharedTexts) {
  NameTable table;
  std::vector<Name> first;
  for (int i = 0; i < 5000; ++i) first.push_back(table.GetName(u"n" + Quillon::Platform::Utf8ToUtf16(std::to_string(i))));
  EXPECT_EQ(table.Count(), 5000u);
  for (int i = 0; i < 5000; i += 7) {
    Name again = table.GetName(first[static_cast<size_t>(i)].Value());
    EXPECT_EQ(again.Value().data(), first[static_cast<size_t>(i)].Value().data()) << i;
  }
  // Case matters for the table: a variable name is case-sensitive.
  EXPECT_NE(table.GetVariableName(u"N0").Value().data(), first[0].Value().data());
  EXPECT_EQ(table.Count(), 5001u);

  EXPECT_EQ(table.GetName(u"self").Value().data(), Name::SelfClassName().Value().data());
  EXPECT_EQ(table.GetName(u"").Value().data(), Name::EmptyName().Value().data());

  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(U8(first[4999].Value()), "n4999");
  Name fresh = table.GetName(first[4999].Value());
  EXPECT_TRUE(fresh.Equals(first[4999]));
  EXPECT_EQ(table.Count(), 1u);
}

// Strings handed in with their owner are found again by address; the table
// holds each owner until Clear, so no address can come to stand for another
// text while the table remembers it.
TEST(NameTableTest, FindsSharedStringsByAddressAndKeepsTheirOwners) {
  NameTable table;
  auto store = std::make_shared<std::array<std::u16string, 2>>();
  (*store)[0] = u"alpha";
  (*store)[1] = u"Beta";
  std::shared_ptr<const void> alpha(store, &(*store)[0]);
  std::shared_ptr<const void> beta(store, &(*store)[1]);
  const long before = store.use_count();

  Name a = table.GetName((*store)[0], alpha);
  VariableName b = table.GetVariableName((*store)[1], beta);
  EXPECT_EQ(store.use_count(), before + 1) << "one reference for the whole store";
  EXPECT_EQ(table.GetName((*store)[0], alpha).Value().data(), a.Value().data());
  EXPECT_EQ(table.GetName(u"alpha").Value().data(), a.Value().data()) << "one block whichever way the text comes";
  EXPECT_EQ(table.GetVariableName(u"Beta").Value().data(), b.Value().data());
  EXPECT_EQ(table.Count(), 2u);

  // A string of its own, dropped by its holder, stays alive in the table.
  auto own = std::make_shared<const std::u16string>(u"gamma");
  std::weak_ptr<const std::u16string> watch = own;
  const std::u16string* ownText = own.get();
  std::shared_ptr<const void> keeper = own;
  own.reset();
  Name g = table.GetName(*ownText, keeper);
  keeper.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(U8(table.GetName(*ownText, std::shared_ptr<const void>()).Value()), "gamma");

  // A string nobody counts is looked up by its text and not remembered.
  std::u16string borrowed = u"delta";
  Name d1 = table.GetName(borrowed, std::shared_ptr<const void>(std::shared_ptr<const void>(), &borrowed));
  borrowed = u"epsilon";
  Name d2 = table.GetName(borrowed, std::shared_ptr<const void>(std::shared_ptr<const void>(), &borrowed));
  EXPECT_EQ(U8(d1.Value()), "delta");
  EXPECT_EQ(U8(d2.Value()), "epsilon");

  table.Clear();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(store.use_count(), before);
  EXPECT_EQ(U8(g.Value()), "gamma");
  EXPECT_EQ(U8(a.Value()), "alpha");
}

// Strings with owners of their own, many more than the table holds owners
// for, and far more addresses than its first size: each still gets its text.
TEST(NameTableTest, ManyOwnersAndAddressesKeepTheirTexts) {
  NameTable table;
  auto store = std::make_shared<std::vector<std::u16string>>();
  for (int i = 0; i < 3000; ++i) store->push_back(u"s" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)));
  std::vector<std::shared_ptr<const std::u16string>> own;
  for (int i = 0; i < 200; ++i)
    own.push_back(std::make_shared<const std::u16string>(u"o" + Quillon::Platform::Utf8ToUtf16(std::to_string(i))));
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < store->size(); ++i) {
      Name n = table.GetName((*store)[i], std::shared_ptr<const void>(store, &(*store)[i]));
      ASSERT_EQ(n.Value(), (*store)[i]);
    }
    for (const auto& s : own) ASSERT_EQ(table.GetVariableName(*s, s).Value(), *s);
  }
  EXPECT_EQ(table.Count(), 3200u);
}

// The strings of the thread's string table keep their name blocks: every
// table (every file) on the thread gets the same block for a text, frequent
// texts keep the blocks shared by all, and both kinds of names are made from it
// with their own case rules.
TEST(NameTableTest, ThreadStringsKeepOneBlockForAllFiles) {
  using Quillon::PHP::Utilities::ThreadStringTable;
  ThreadStringTable& thread = ThreadStringTable::OfThisThread();
  auto text = thread.GetOrAdd(u"wp_enqueue_script_for_this_test");
  auto self = thread.GetOrAdd(u"self");
  Name first;
  {
    NameTable file;
    first = file.GetName(*text, text);
    EXPECT_EQ(file.Count(), 0u) << "the block is kept beside the string, not in the table";
  }
  NameTable other;
  Name again = other.GetName(*text, text);
  EXPECT_EQ(again.Value().data(), first.Value().data());
  VariableName variable = other.GetVariableName(*text, text);
  EXPECT_EQ(variable.Value().data(), first.Value().data());
  EXPECT_EQ(U8(variable.Value()), "wp_enqueue_script_for_this_test");
  EXPECT_TRUE(Name(u"WP_Enqueue_Script_For_This_Test").Equals(again));
  EXPECT_FALSE(VariableName(u"WP_Enqueue_Script_For_This_Test").Equals(variable));
  EXPECT_EQ(other.GetName(*self, self).Value().data(), Name::SelfClassName().Value().data());
  other.Clear();
  EXPECT_EQ(other.GetName(*text, text).Value().data(), first.Value().data());
}

// Names made from a thread's strings outlive the store they came from (the
// table starting over, the thread ending), and a string of another thread's
// table is looked up by its text.
TEST(NameTableTest, ThreadNamesOutliveTheirStoreAndThread) {
  using Quillon::PHP::Utilities::ThreadStringTable;
  std::vector<Name> names;
  std::vector<VariableName> variables;
  std::shared_ptr<const std::u16string> foreign;
  std::thread worker([&] {
    ThreadStringTable& thread = ThreadStringTable::OfThisThread();
    NameTable table;
    auto early = thread.GetOrAdd(u"earlyName");
    names.push_back(table.GetName(*early, early));
    for (size_t i = 0; i < ThreadStringTable::MaxCount; ++i) {
      auto s = thread.GetOrAdd(u"t" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)));
      if (i % 4096 == 0) variables.push_back(table.GetVariableName(*s, s));
    }
    // The table has started over: the same text is a new string with a new block.
    auto late = thread.GetOrAdd(u"earlyName");
    EXPECT_NE(late.get(), early.get());
    names.push_back(table.GetName(*late, late));
    names.push_back(table.GetName(*early, early));  // the old store's string still works
    foreign = thread.GetOrAdd(u"foreignName");
  });
  worker.join();
  for (const Name& n : names) EXPECT_EQ(U8(n.Value()), "earlyName");
  ASSERT_EQ(variables.size(), 8u);
  EXPECT_EQ(U8(variables[1].Value()), "t4096");
  EXPECT_TRUE(variables[1].Equals(VariableName(u"t4096")));
  NameTable here;
  Name f = here.GetName(*foreign, foreign);
  EXPECT_EQ(U8(f.Value()), "foreignName");
  EXPECT_EQ(here.Count(), 1u) << "another thread's string goes through the table";
  foreign.reset();
  here.Clear();
  EXPECT_EQ(U8(f.Value()), "foreignName");
}
