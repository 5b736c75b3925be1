// The return types PHP 8.1 gave its own methods for a while only warn about:
// an override that leaves them out is deprecated until PHP 9.0, where it
// becomes the incompatible signature it is for any other base. The library
// of PHP's manual marks them, and the override check reads that mark
// against the project's PHP version.
#include <gtest/gtest.h>

#include "FlowChecksTestSupport.h"
#include "PhpAgreement.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/ManualModel.h"

namespace Quillon::Testing::FlowChecks {
namespace {

// Runs the flow checks on classes that implement PHP interfaces and counts the reports numbered
// 2439 for return types that are missing or don't fit. Method and Library build a small library in
// memory where the tentative mark is set per method, and At joins it with the PHP version to check
// against. Check then gives a Report, from which the tests read the count, the covered text and
// the suggested fix. The last test runs the same snippets through an installed PHP, to compare the
// rows with what the language itself says.
const char* const UntypedCurrent =
    "<?php class It implements Iterator { function current() { return 1; } function key(): mixed { return 0; }\n"
    "  function next(): void {} function rewind(): void {} function valid(): bool { return false; } }\n";
// Here the return type is present but wrong, string where the library has bool. The other three
// methods match their interface, so a report can only be about offsetExists.
const char* const MistypedOffsetExists =
    "<?php class A implements ArrayAccess { function offsetExists($o): string { return ''; } function offsetGet($o): mixed { return 1; }\n"
    "  function offsetSet($o, $v): void {} function offsetUnset($o): void {} }\n";
// Differs from UntypedCurrent only in the attribute, so any difference in the outcome comes from
// it.
const char* const ReturnTypeWillChange =
    "<?php class It implements Iterator { #[\\ReturnTypeWillChange] function current() { return 1; } function key(): mixed { return 0; }\n"
    "  function next(): void {} function rewind(): void {} function valid(): bool { return false; } }\n";

namespace Model = PHP::Manual::Model;

// Builds one library method. The type and its hint get the same text, each parameter is mixed, and
// without the tentative flag the attributes keep their default.
std::shared_ptr<Model::Function> Method(std::u16string name, std::u16string returns, bool tentative,
                                        std::vector<std::u16string> parameters = {}) {
  auto method = std::make_shared<Model::Function>();
  method->Name = std::move(name);
  method->ReturnType = returns;
  method->ReturnTypeHint = returns;
  // Parameters is optional, so it has to be given an empty list before the loop can append through
  // it; a method without parameters thus has an empty list and not an absent one.
  method->Parameters.emplace();
  for (auto& parameter : parameters) {
    auto p = std::make_shared<Model::FunctionParameter>();
    p->Name = std::move(parameter);
    p->Type = p->TypeHint = u"mixed";
    method->Parameters->push_back(std::move(p));
  }
  if (tentative) method->Attributes = Model::MemberAttributes::TentativeType;
  return method;
}

// Two interfaces as PHP 8.2 declares them, with the hints of their
// signatures: Iterator's return types are tentative, Countable's is marked
// plain here so that the mark is what tells the rows apart.
std::shared_ptr<PHP::Nodes::Library::LibraryNode> Library() {
  // Built once, on the first call, and then shared by each row, so a test must treat the library
  // as read-only.
  static const auto library = [] {
    Model::Content content;
    auto iterator = std::make_shared<Model::Type>();
    iterator->Name = u"Iterator";
    iterator->Attributes = Model::MemberAttributes::IsInterface;
    iterator->Methods = {Method(u"current", u"mixed", true), Method(u"key", u"mixed", true), Method(u"next", u"void", true),
                         Method(u"rewind", u"void", true), Method(u"valid", u"bool", true)};
    content.Types.push_back(iterator);
    auto access = std::make_shared<Model::Type>();
    access->Name = u"ArrayAccess";
    access->Attributes = Model::MemberAttributes::IsInterface;
    access->Methods = {Method(u"offsetExists", u"bool", true, {u"offset"}), Method(u"offsetGet", u"mixed", true, {u"offset"}),
                       Method(u"offsetSet", u"void", true, {u"offset", u"value"}), Method(u"offsetUnset", u"void", true, {u"offset"})};
    content.Types.push_back(access);
    auto countable = std::make_shared<Model::Type>();
    countable->Name = u"Countable";
    countable->Attributes = Model::MemberAttributes::IsInterface;
    // The one method without the mark. It serves as the control: its mismatch is reported at 8.2,
    // where a tentative one is still ignored.
    countable->Methods = {Method(u"count", u"int", false)};
    content.Types.push_back(countable);
    return std::shared_ptr<PHP::Nodes::Library::LibraryNode>(PHP::Nodes::Library::LibraryNodeFromContent::Create(content, u"fixture", u"en"));
  }();
  return library;
}

// An empty target stands for a project whose PHP version isn't known, which the rows expect to be
// treated like a version below 9.0.
Options At(std::optional<std::pair<int32_t, int32_t>> target) {
  Options options;
  options.library = Library();
  options.target = target;
  return options;
}

TEST(TentativeReturnTypeTest, IgnoredBelowPhpNineAndCheckedFromIt) {
  struct Row {
    const char* what;
    const char* php;
    std::optional<std::pair<int32_t, int32_t>> target;
    size_t count;
    // Must be set in each row that expects a report, since it is compared with the reported text;
    // a null would be read as a string.
    const char* text = nullptr;        // what the report covers
    const char* suggestion = nullptr;  // its fix
  };
  const char* const mistypedCount = "<?php class C implements Countable { function count(): string { return ''; } }";
  const Row rows[] = {
      {"no return type, 8.0", UntypedCurrent, std::make_pair(8, 0), 0},
      {"no return type, 8.2", UntypedCurrent, std::make_pair(8, 2), 0},
      {"no return type, no version known", UntypedCurrent, std::nullopt, 0},
      {"no return type, 9.0", UntypedCurrent, std::make_pair(9, 0), 1, "", ": mixed"},
      {"an incompatible return type, 8.2", MistypedOffsetExists, std::make_pair(8, 2), 0},
      {"an incompatible return type, 9.0", MistypedOffsetExists, std::make_pair(9, 0), 1, "string"},
      {"the attribute, 9.0", ReturnTypeWillChange, std::make_pair(9, 0), 0},
      {"a return type that is not tentative, 8.2", mistypedCount, std::make_pair(8, 2), 1, "string"},
  };
  for (const Row& row : rows) {
    const Report report = Check(row.php, At(row.target));
    const auto found = report.Of(2439);
    EXPECT_EQ(found.size(), row.count) << row.what << "\n" << report.Dump();
    // Rows that expect nothing end here, and front() below is never called on an empty list.
    if (found.empty()) continue;
    // A missing return type covers no text, so the expected text is empty and the fix, ": mixed",
    // is a pure insertion.
    EXPECT_EQ(report.Text(*found.front()), row.text) << row.what;
    if (row.suggestion != nullptr) {
      EXPECT_EQ(found.front()->Suggestion(), Platform::Utf8ToUtf16(row.suggestion)) << row.what;
    }
  }
  // With PHP's own books the untyped override gets nothing at 8.2 either.
  Options builtins;
  builtins.builtins = true;
  builtins.target = std::make_pair(8, 2);
  const Report real = Check(UntypedCurrent, builtins);
  EXPECT_EQ(real.Count(2439), 0u) << real.Dump();
}

TEST(TentativeReturnTypeTest, PhpDeprecatesWhatIsIgnored) {
  // The verdicts are read by position: 0 and 1 lack the attribute, and 2 carries it.
  const std::vector<PhpVerdict> verdicts = AskPhp({UntypedCurrent, MistypedOffsetExists, ReturnTypeWillChange}, PhpMode::Run);
  // An empty answer means there is no PHP to ask, so the test is skipped, and the indexes below
  // aren't used.
  if (verdicts.empty()) GTEST_SKIP() << "php is not installed";
  for (size_t i = 0; i < 2; ++i) {
    // A deprecation is only a message: the script still has to pass, with the notice in its
    // output.
    EXPECT_TRUE(verdicts[i].Passed) << verdicts[i].Output;
    EXPECT_NE(verdicts[i].Output.find("Deprecated: Return type of"), std::string::npos) << verdicts[i].Output;
  }
  EXPECT_TRUE(verdicts[2].Passed) << verdicts[2].Output;
  // The attribute silences the notice, so the word must not appear at all.
  EXPECT_EQ(verdicts[2].Output.find("Deprecated"), std::string::npos) << verdicts[2].Output;
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
