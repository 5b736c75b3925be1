// What PHP checks when it links a class: names after extends, implements and
// use, property hints, and through the member table overrides, trait
// conflicts and abstract members left unimplemented.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/errors/CommonError.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/validation/OverloadHelper.h"
#include "analysis/validation/TypeAnalysis.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/TestProject.h"

namespace Quillon::Testing {
namespace {

namespace V = PHP::Language::Nodes::Validation;
using PHP::ControlFlow::Analysis::Errors::CommonError;

// What PHP declares itself and these cases need.
const char16_t* const BuiltIns =
    u"<?php interface UnitEnum { public static function cases(): array; }\n"
    u"interface BackedEnum extends UnitEnum { public static function from(int|string $value): static;\n"
    u"  public static function tryFrom(int|string $value): ?static; }\n";

// The outcome of checking one main file, together with the project and syntax trees it was made
// from, so that the errors can still be examined after Check returns.
struct Checked {
  // Declared first, so that it goes after the files made for it.
  std::unique_ptr<TestProject> project;
  // In the order they were added; the main file is the last one.
  std::vector<Parsed> files;
  V::ErrorList errors;
  // Text of the main file alone. Error spans are offsets into it, so TextAt and Offset work for
  // errors of that file.
  std::u16string code;
  // In the order of reporting, with duplicates, so the tests fix the sequence as well as the set
  // of codes.
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const auto& error : errors) codes.push_back(error->Info().Code());
    return codes;
  }
  // The first error with this code, or null. The list keeps ownership, so the pointer is good only
  // as long as this object.
  const CommonError* Of(int32_t code) const {
    for (const auto& error : errors)
      if (error->Info().Code() == code) return error.get();
    return nullptr;
  }
  // A negative length is read as empty; cast directly to size_t it would become a huge count and
  // return the whole rest of the file. The start has to lie within the text, since substr throws
  // beyond its end.
  std::u16string TextAt(const CommonError& error) const {
    return code.substr(static_cast<size_t>(error.Span().Start), static_cast<size_t>(std::max(0, error.Span().Length)));
  }
  // Gives the first occurrence, so a marker needs enough following text to single out its place. A
  // marker that is not there gives -1.
  int32_t Offset(std::u16string_view marker) const { return static_cast<int32_t>(code.find(marker)); }
};

// Every declaration of the main file checked, the other files known to the project.
Checked Check(const std::u16string& code, bool reportUnknown = true, std::vector<std::u16string> others = {}) {
  Checked result;
  result.project = std::make_unique<TestProject>();
  result.code = code;
  // The built-in interfaces go first and the main file last, whatever the caller passes; the loop
  // and the analysis below rely on the main file being at the back.
  others.insert(others.begin(), BuiltIns);
  others.push_back(code);
  for (size_t i = 0; i < others.size(); ++i) {
    // With one extra file the paths are /p/other0.php for the built-ins, /p/other1.php for the
    // extra file and /p/main.php for the code under test.
    const std::u16string path = i + 1 == others.size() ? u"/p/main.php" : u"/p/other" + Platform::Utf8ToUtf16(std::to_string(i)) + u".php";
    // The files are tied to the project object itself. Returning the result moves the unique_ptr
    // but not that object, so the link holds.
    result.files.push_back(Parse(others[i], path, result.project.get()));
    // The loop registers every file before the analysis starts, so the main file can refer to
    // classes in any of them.
    result.project->UpdateNode(result.files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
  }
  // Writes straight into result.errors. The other files are not analysed, so errors of their own
  // do not appear in the result.
  V::TypeAnalysis analysis(*result.project, reportUnknown, &result.errors);
  for (const auto& type : PHP::Nodes::Ast::GlobalCodeNode::GetNode(result.files.back().unit->Ast())->TypeNodes()) analysis.Analyse(type);
  return result;
}

TEST(TypeDeclarationChecksTest, DeclarationsReportWhatPhpReportsWhenItLinksThem) {
  struct Row {
    std::u16string code;
    // In order of reporting, empty where nothing is wrong. Types are taken as declared: for B
    // missing a method and then C extending Unknown, the list is 2414, 413. A final parent gives
    // 434 alone, even when an override below it does not fit. A row with classes C and D and a
    // single code expects the error for C only, since D meets the contract.
    std::vector<int32_t> codes;
  } rows[] = {
      // Overrides: names compare ignoring case; a method and a property of one name do not meet.
      {u"<?php class A { final function f() {} } class B extends A { function F() {} }", {2440}},
      {u"<?php class A { public $f; } class B extends A { private function f() {} }", {}},
      {u"<?php class A { public function f() {} } class B extends A { private function f() {} }", {2438}},
      {u"<?php class A { protected function f() {} } class B extends A { public function f() {} }", {}},
      {u"<?php class A { function f(int $a) {} } class B extends A { function f(string $a) {} }", {2439}},
      {u"<?php class A { function f(): static {} } class B extends A { function f(): self {} }", {2439}},
      {u"<?php class A { function f(): static {} } class B extends A { function f(): B {} }", {2439}},
      {u"<?php class A { function f(): static {} } class B extends A { function f(): static {} }", {}},
      // A private base method is not adopted.
      {u"<?php class A { private function f(int $a) {} } class B extends A { function f(string $a, $b) {} }", {}},
      {u"<?php class A { private function f() {} } class B extends A { #[Override] function f() {} }", {2437}},
      {u"<?php class A { } class B extends A { #[\\Override] function f() {} }", {2437}},
      {u"<?php class A { function f() {} } class B extends A { #[Override] function f() {} }", {}},
      {u"<?php class A { function f() {} } class B extends A { #[Override] private function g() {} }", {6605}},
      // What PHP accepts.
      {u"<?php class A { function f(int $a) {} } class B extends A { function f(int $a, $b = 1, ...$c) {} }", {}},
      {u"<?php class A { function f(int $a) {} } class B extends A { function f($a) {} }", {}},
      {u"<?php class A { function f(): int {} } class B extends A { function f(): never {} }", {}},
      {u"<?php class A { function f(): ?A {} } class B extends A { function f(): B {} }", {}},
      {u"<?php class A { function f(B $b) {} } class B extends A { function f(A $b) {} }", {}},
      {u"<?php class A { function f(): bool {} } class B extends A { function f(): false {} }", {}},
      {u"<?php class A { function f(): int {} } class B extends A { #[\\ReturnTypeWillChange] function f() {} }", {}},
      {u"<?php class A { function f(A $b) {} } class B extends A { function f(B $b) {} }", {2439}},
      {u"<?php class A { function f(): A {} } class B extends A { function f(): ?B {} }", {2439}},
      // Constructors are never checked.
      {u"<?php class A { final function __construct(int $a) {} } class B extends A { private function __construct(string $b, $c) {} }", {}},
      // Of two interfaces declaring one method, the one with more parameters stays.
      {u"<?php interface I { function f($a); } interface J { function f($a, $b); } class C implements I, J { function f($a) {} }", {2439}},
      {u"<?php interface I { function f($a); } interface J { function f($a, $b); } class C implements J, I { function f($a) {} }", {2439}},
      // Abstract members.
      {u"<?php abstract class A { abstract function f(); } class B extends A {}", {2414}},
      {u"<?php abstract class A { abstract function f(); } abstract class B extends A {}", {}},
      {u"<?php interface I { function f(); } class B implements I { function f() {} }", {}},
      {u"<?php interface I { function f(); } abstract class A implements I {} class B extends A { function F() {} }", {}},
      {u"<?php enum E { case A; } enum F: int { case A = 1; }", {}},
      {u"<?php interface I { function f(); } enum E implements I { case A; }", {2414}},
      {u"<?php abstract class A { abstract function f(); } class B extends A {} class C extends Unknown {}", {2414, 413}},
      // Names after extends, implements and use.
      {u"<?php class A extends A {}", {413}},
      {u"<?php final class A {} class B extends A {}", {434}},
      {u"<?php final class A { function f(int $a) {} } class B extends A { function f(string $a) {} }", {434}},
      {u"<?php class A {} class B implements A {}", {432}},
      {u"<?php interface I {} class B extends I {}", {2413}},
      {u"<?php trait T {} class B extends T {}", {2412}},
      {u"<?php class A {} class B { use A; }", {2411}},
      {u"<?php interface I {} class B { use I; }", {2411}},
      {u"<?php class B implements Nope { use Nada; }", {413, 413}},
      // Methods declared twice, trait conflicts.
      {u"<?php class A { function f() {} function f() {} }", {1007}},
      {u"<?php trait T { function f() {} } trait U { function f() {} } class C { use T, U; }", {2447}},
      {u"<?php trait T { function f() {} } trait U { function f() {} } class C { use T, U { T::f insteadof U; } }", {}},
      {u"<?php trait T { function f() {} } trait U { function f() {} } class C { use T, U; function f() {} }", {}},
      {u"<?php trait T { abstract function f(); } class C { use T; }", {2414}},
      {u"<?php trait T { abstract function f(); } class C { use T; function f() {} }", {}},
      {u"<?php class A { final function f() {} } trait T { function f() {} } class C extends A { use T; }", {2440}},
      // The parent contracts of PHPDoc require tags.
      {u"<?php class Base {} /** @phpstan-require-extends Base */ trait T {} class C { use T; } class D extends Base { use T; }", {6603}},
      {u"<?php interface I {} /** @phpstan-require-implements I */ trait T {} class C { use T; } class D implements I { use T; }", {6614}},
      {u"<?php class Base {} /** @phpstan-require-extends Base */ interface J {} class C implements J {} class D extends Base implements J {}",
       {6603}},
      // Property hints.
      {u"<?php class A { public ?Foo $a; public self|static|null $b; }", {413}},
      {u"<?php class A { public A|Foo|null $a; function __construct(public Bar $b, $c) {} }", {413, 413}},
  };
  // Each row gets its own project, so the same short class names can be used again and again.
  for (const auto& row : rows) {
    Checked checked = Check(row.code);
    // Compares whole lists, so an additional error fails the row just as a missing one does.
    EXPECT_EQ(checked.Codes(), row.codes) << Platform::Utf16ToUtf8(row.code);
  }
}

TEST(TypeDeclarationChecksTest, UnknownNamesAreSilentWithoutReportUnknownButTheSelfParentIsNot) {
  // Parent, interface, trait and property type are all unknown here, and none of the four is
  // reported.
  EXPECT_EQ(Check(u"<?php class B extends Nope implements Nada { use Nix; public ?Foo $a; }", false).Codes(), std::vector<int32_t>{});
  // The unknown parent switches the unimplemented-abstracts report off only when it is reported.
  EXPECT_EQ(Check(u"<?php interface I { function f(); } class B extends Nope implements I {}", false).Codes(), std::vector<int32_t>{2414});
  // Just the parent is reported: it might have supplied f, so saying that f is missing would be a
  // guess.
  EXPECT_EQ(Check(u"<?php interface I { function f(); } class B extends Nope implements I {}", true).Codes(), std::vector<int32_t>{413});
  // A class that names itself as parent is an error even when unknown names are silent. Since it
  // is reported, it also suppresses the complaint about the missing f, which leaves a single 413.
  Checked self = Check(u"<?php interface I { function f(); } class A extends A implements I {}", false);
  ASSERT_EQ(self.Codes(), std::vector<int32_t>{413});
  EXPECT_EQ(self.TextAt(*self.errors[0]), u"A");
  // A occurs twice before implements; the marker picks the second one, so the error must sit on
  // the name after extends and not on the class name.
  EXPECT_EQ(self.errors[0]->Span().Start, self.Offset(u"A implements"));
}

TEST(TypeDeclarationChecksTest, FixesOfIncompatibleOverridesSayWhatToWrite) {
  // A surplus required parameter becomes optional: int $x turns into int $x = null. Missing
  // parameters replace the closing bracket and so bring it along, with a leading comma if the list
  // already has entries: ) becomes , int $b, $c = 1) in one row and int $b) in the other. A
  // default is copied from the base, and the override's own & is kept when the type changes.
  struct Row {
    std::u16string code;
    std::u16string spanText;  // what the fix replaces
    std::u16string suggestion;
  } rows[] = {
      {u"<?php class A { function f($a) {} } class B extends A { function f($a, int $x) {} }", u"int $x", u"int $x = null"},
      {u"<?php class A { function f($a, int $b, $c = 1) {} } class B extends A { function f($a) {} }", u")",
       u", int $b, $c = 1)"},
      {u"<?php class A { function f(int $b) {} } class B extends A { function f() {} }", u")", u"int $b)"},
      {u"<?php class A { function f(): int {} } class B extends A { function f() {} }", u"", u": int"},
      {u"<?php class A { function f($a = 5) {} } class B extends A { function f($a) {} }", u"$a", u"$a = 5"},
      {u"<?php class A { function f(int $a) {} } class B extends A { function f(string &$a) {} }", u"string &$a", u"int &$a"},
  };
  for (const auto& row : rows) {
    Checked checked = Check(row.code);
    // Looks for the incompatibility by code, so the row does not depend on its place in the list.
    const CommonError* error = checked.Of(2439);
    ASSERT_NE(error, nullptr) << Platform::Utf16ToUtf8(row.code);
    EXPECT_EQ(checked.TextAt(*error), row.spanText) << Platform::Utf16ToUtf8(row.code);
    // A missing suggestion turns into a visible text, which keeps it apart from one that is
    // present but empty.
    EXPECT_EQ(error->Suggestion().value_or(u"<none>"), row.suggestion) << Platform::Utf16ToUtf8(row.code);
  }
  // A missing return type goes right after ")".
  Checked missing = Check(u"<?php class A { function f(): int {} } class B extends A { function f() {} }");
  // A's method continues with a colon after its brackets, so the marker first matches in B. Adding
  // 2 steps over both brackets. The position is checked separately because the replaced text is
  // empty and does not tell where it lies.
  EXPECT_EQ(missing.Of(2439)->Span().Start, missing.Offset(u"() {} }") + 2);
  // The message names both headers as PHP writes them.
  Checked mismatch = Check(u"<?php class A { function f(int $a): ?int {} } class B extends A { function f(string $a): ?int {} }");
  // The overriding method comes first and the base second, each with its class name, and a
  // nullable type keeps its question mark.
  EXPECT_EQ(mismatch.Of(2439)->ToString(), u"Declaration of B::f(string $a): ?int must be compatible with A::f(int $a): ?int");
}

// The fixes copy the base's class names for the overriding class's file:
// its imports and namespace where they name the same class, else the full name.
TEST(TypeDeclarationChecksTest, FixesWriteTheBaseClassNamesForTheOverridingFile) {
  // Loaded as another file, so that the base's Item belongs to a namespace different from that of
  // the overriding class.
  const std::u16string base = u"<?php namespace Lib; class Item {} class Base { function f(Item $a): Item {} function g(): Item {} }";
  // Both methods are wrong in their own way: f changes the parameter type and g lacks the return
  // type. Item is imported, so the short name already means Lib\Item in this file.
  Checked imported = Check(u"<?php namespace App; use Lib\\Base; use Lib\\Item; class C extends Base { function f(int $a): Item {} function g() {} }",
                           true, {base});
  std::vector<std::u16string> suggestions;
  for (const auto& error : imported.errors) suggestions.push_back(error->Suggestion().value_or(u""));
  // The errors follow the order of the methods, so the fix for f comes before the one for g.
  EXPECT_EQ(suggestions, (std::vector<std::u16string>{u"Item $a", u": Item"}));
  // In this file Item would mean App\Item, another class, so the fix has to write the full name.
  // The leading backslash matters too: without it Lib\Item would be taken as App\Lib\Item.
  Checked other = Check(u"<?php namespace App; class Item {} class C extends \\Lib\\Base { function g() {} }", true, {base});
  ASSERT_NE(other.Of(2439), nullptr);
  EXPECT_EQ(other.Of(2439)->Suggestion().value_or(u""), u": \\Lib\\Item");
}

TEST(TypeDeclarationChecksTest, SpansAndTextsOfTheLinkErrors) {
  Checked used = Check(u"<?php class A {} class B { use A; }");
  ASSERT_NE(used.Of(2411), nullptr);
  EXPECT_EQ(used.Of(2411)->ToString(), u"B cannot use A - it is not a trait");
  // The error covers the name after use and leaves out the keyword and the semicolon.
  EXPECT_EQ(used.TextAt(*used.Of(2411)), u"A");

  // The requirement is written on the trait, but the class that uses it breaks it, so the trait is
  // named in the message and Base is what it asks for.
  Checked contract = Check(u"<?php class Base {} /** @phpstan-require-extends Base */ trait T {} class C { use T; }");
  ASSERT_NE(contract.Of(6603), nullptr);
  EXPECT_EQ(contract.TextAt(*contract.Of(6603)), u"T");
  EXPECT_EQ(contract.Of(6603)->ToString(), u"trait T expects Base as a parent class.");

  Checked hint = Check(u"<?php class A { public ?Foo $a, $b; }");
  // $a and $b share one hint, so the unknown class is reported once and not for each property.
  ASSERT_EQ(hint.Codes(), std::vector<int32_t>{413});
  // The span is the class name without the question mark in front of it.
  EXPECT_EQ(hint.TextAt(*hint.errors[0]), u"Foo");

  Checked abstracts = Check(u"<?php abstract class A { abstract protected function f(int $a): ?int; abstract public function g(); abstract function h(); }\n"
                            u"class B extends A {}");
  // The list of missing members belongs to this error class, hence the cast. A null from Of stays
  // null through it, so the single assertion below covers a missing error and one of another type.
  const auto* list = dynamic_cast<const V::UnimplementedAbstractMethodsError*>(abstracts.Of(2414));
  ASSERT_NE(list, nullptr);
  std::vector<std::u16string> signatures;
  for (const auto& member : list->Members()) signatures.push_back(member.first);
  // The methods come in the order of their declaration. A visibility is shown where it was written
  // and is not filled in for h.
  EXPECT_EQ(signatures, (std::vector<std::u16string>{u"protected function f(int $a): ?int", u"public function g()", u"function h()"}));
  // Searching backwards from position 0 can match only at the start, so this asks whether the span
  // begins with class B.
  EXPECT_EQ(abstracts.TextAt(*list).rfind(u"class B", 0), 0u);

  // A trait member's errors take the trait use; a trait property the first trait use.
  Checked trait = Check(u"<?php class A { final function f() {} } trait T { function f() {} } class C extends A { use T; }");
  ASSERT_NE(trait.Of(2440), nullptr);
  // The method has no text of its own in class C, so the whole use statement marks the place.
  EXPECT_EQ(trait.TextAt(*trait.Of(2440)), u"use T;");
  Checked conflict = Check(u"<?php trait T { function f() {} } trait U { function f() {} } class C { use T; use U; }");
  ASSERT_NE(conflict.Of(2447), nullptr);
  // T's f is already in the table when the second use brings another one, so the conflict falls on
  // use U.
  EXPECT_EQ(conflict.TextAt(*conflict.Of(2447)), u"use U;");
}

TEST(TypeDeclarationChecksTest, TraitPropertiesComeWithTheFirstTraitUse) {
  // Both traits' properties are adopted, each once.
  Checked checked = Check(u"<?php trait T { public $a; } trait U { public $b; } class C { use T; use U; }");
  EXPECT_TRUE(checked.errors.empty());
  // Built by hand because Check gives back only errors, while this part has to look into the
  // member table.
  auto project = std::make_unique<TestProject>();
  Parsed file = Parse(u"<?php trait T { public $a; } trait U { public $b; } class C { use T; use U; }", u"/p/t.php", project.get());
  project->UpdateNode(file.node, u"", ProjectNs::ContainerUpdateFlags::None);
  auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast());
  // TypeNodes follows the source, so the last entry is class C.
  const auto& type = node->TypeNodes().back();
  V::ErrorList errors;
  // Held in a local because the helper gets just the raw pointer.
  auto graph = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(*project);
  V::OverloadHelper helper(graph.get(), type.get(), &errors);
  // Takes both use statements in one call. Properties are added with the first of them, so the
  // second must not add them again.
  helper.AddTraitUses(project->Tables(), type->TraitUses());
  // One entry for $a and one for $b.
  ASSERT_EQ(helper.Table().Size(), 2u);
  for (const auto& [key, entry] : helper.Table().Entries()) EXPECT_EQ(key.Kind, V::OverloadHelper::MemberKind::Property);
}

TEST(TypeDeclarationChecksTest, TheMemberTableKeepsTheFirstPositionOfAReplacedKey) {
  V::OverloadHelper::MemberTable table;
  // A key is the kind together with the name, so a method and a property may share a name.
  auto key = [](std::u16string_view name, V::OverloadHelper::MemberKind kind) {
    return V::OverloadHelper::MemberName{kind, PHP::Syntax::Name(name)};
  };
  table.Set(key(u"a", V::OverloadHelper::MemberKind::Method), {});
  table.Set(key(u"b", V::OverloadHelper::MemberKind::Method), {});
  // Equal to the first key, since names ignore case. The entry's value is replaced, while its
  // position and its spelling a are kept, as the checks below show.
  table.Set(key(u"A", V::OverloadHelper::MemberKind::Method), {nullptr, true});
  // Same name but another kind, so it is a new entry at index 2: four calls leave three entries.
  table.Set(key(u"a", V::OverloadHelper::MemberKind::Property), {});
  ASSERT_EQ(table.Size(), 3u);
  EXPECT_EQ(table.Entries()[0].first.Name.Value(), u"a");
  EXPECT_TRUE(table.Entries()[0].second.Concrete);
  EXPECT_EQ(table.Entries()[2].first.Kind, V::OverloadHelper::MemberKind::Property);
  // Finding ignores case just as setting does.
  EXPECT_NE(table.Find(key(u"B", V::OverloadHelper::MemberKind::Method)), nullptr);
  // b exists as a method only, so asking for a property of that name finds nothing.
  EXPECT_EQ(table.Find(key(u"b", V::OverloadHelper::MemberKind::Property)), nullptr);
}

TEST(TypeDeclarationChecksTest, TablesGoBackToThePoolOnEveryPath) {
  // The count is shared by all helpers of the program, so the test compares with its value at the
  // start and does not assume zero.
  const int32_t before = V::OverloadHelper::TablesInUse();
  auto project = std::make_unique<TestProject>();
  Parsed file = Parse(u"<?php class A {}", u"/p/a.php", project.get());
  project->UpdateNode(file.node, u"", ProjectNs::ContainerUpdateFlags::None);
  const auto& type = PHP::Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast())->TypeNodes().front();
  auto graph = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(*project);
  V::ErrorList errors;
  {
    // Constructing a helper takes one table from the pool, which the next line sees as before + 1.
    V::OverloadHelper helper(graph.get(), type.get(), &errors);
    EXPECT_EQ(V::OverloadHelper::TablesInUse(), before + 1);
    helper.Dispose();
    // The second call must do nothing. Giving the same table back twice would lower the count
    // again and could let two helpers share one table.
    helper.Dispose();
    EXPECT_EQ(V::OverloadHelper::TablesInUse(), before);
  }
  { V::OverloadHelper helper(graph.get(), type.get(), &errors); }
  // Covers two endings: in the first block the destructor runs after Dispose and must not return
  // the table again; in the second it is the destructor alone that returns it.
  EXPECT_EQ(V::OverloadHelper::TablesInUse(), before);
  // Missing arguments are refused in the constructor, before a check could run without a graph or
  // without a place for its errors.
  EXPECT_THROW(V::OverloadHelper(nullptr, type.get(), &errors), Platform::ArgumentNullException);
  EXPECT_THROW(V::OverloadHelper(graph.get(), type.get(), nullptr), Platform::ArgumentNullException);
  EXPECT_THROW(V::TypeAnalysis(*project, true, nullptr), Platform::ArgumentNullException);
}

TEST(TypeDeclarationChecksTest, CyclesAndDeepChainsEnd) {
  // Two classes that extend each other are not reported at all, unlike a class that names itself
  // as parent; what counts here is that the walk up the parents ends.
  EXPECT_EQ(Check(u"<?php class A extends B {} class B extends A {}").Codes(), std::vector<int32_t>{});
  // Four declarations refer to themselves. The interface and the trait pass silently; class A is
  // reported because it is not an interface, and class C because it is not a trait.
  EXPECT_EQ(Check(u"<?php interface I extends I {} class A implements A {} trait T { use T; } class C { use C; }").Codes(),
            (std::vector<int32_t>{432, 2411}));
  std::u16string chain = u"<?php abstract class C0 { abstract function f(int $a); }\n";
  // Makes C1 to C1000, each extending the one before, so the declaration in C0 is 1001 steps above
  // Last.
  for (int i = 1; i <= 1000; ++i)
    chain += u"abstract class C" + Platform::Utf8ToUtf16(std::to_string(i)) + u" extends C" + Platform::Utf8ToUtf16(std::to_string(i - 1)) + u" {}\n";
  // Last implements f, so nothing abstract is left over; its string parameter contradicts the int
  // of C0. A single 2439 shows that the method travelled down the whole chain and was compared
  // once.
  chain += u"class Last extends C1000 { function f(string $a) {} }\n";
  EXPECT_EQ(Check(chain).Codes(), std::vector<int32_t>{2439});
}

}  // namespace
}  // namespace Quillon::Testing
