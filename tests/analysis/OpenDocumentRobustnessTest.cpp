// The whole analysis of an open document (parse, declarations, flow analysis,
// flow checks, class checks, validation) on valid and half-typed code: no
// input ends the process, and a check that fails costs the file nothing else.
#include <gtest/gtest.h>

#include <random>

#include "FlowChecksTestSupport.h"
#include "support/Corpus.h"

namespace Quillon::Testing::FlowChecks {
namespace {

// Every span a report carries lies inside the text.
void ExpectSpansInText(const Report& report, const std::string& code) {
  for (const auto& e : report.errors) {
    const auto span = e->Span();
    EXPECT_TRUE(span.Start >= 0 && span.Length >= 0 && span.End() <= static_cast<int32_t>(report.code.size()))
        << code << "\n" << e->Info().Code() << " at " << span.ToString();
  }
}

TEST(OpenDocumentRobustnessTest, TrailingCommasInOverridesAndClosureUses) {
  struct Row {
    std::string code;
    bool builtins;
  };
  const std::vector<Row> rows = {
      {"<?php class P { public function m($a) { return $a; } } class D extends P { public function m($a,) { return $a * 2; } }",
       false},
      {"<?php class P { public function m($a, $b = 1) {} } class D extends P { public function m($a, $b = 1, $c = 2,) {} }",
       false},
      {"<?php class D extends \\DateTime { public static function createFromFormat(string $format, string $time, "
       "string|\\DateTimeZone|null $timezone = null,): static|false { return false; } }",
       true},
      {"<?php function f($a, $b) { $g = function () use ($a, ) { return $a; }; $h = function () use (&$b,) { $b = 1; }; "
       "return [$g, $h]; }",
       false},
      {"<?php $a = 1; $g = fn($x,) => function () use ($a, $x,) { return $a + $x; };", false},
  };
  for (const Row& row : rows) {
    Options options;
    options.builtins = row.builtins;
    const Report report = Check(row.code, options);
    EXPECT_EQ(report.Count(2439), 0u) << row.code << "\n" << report.Dump();
    for (const auto& e : report.errors) EXPECT_FALSE(e->IsError()) << row.code << "\n" << report.Dump();
    ExpectSpansInText(report, row.code);
  }
  // The missing parameter of an override with a trailing comma is still found.
  const std::string fewer = "<?php class P { function m($a, $b) {} } class D extends P { function m($a,) {} }";
  const Report report = Check(fewer);
  ASSERT_EQ(report.Count(2439), 1u) << report.Dump();
  EXPECT_EQ(report.Text(*report.Of(2439)[0]), ",)");
}

TEST(OpenDocumentRobustnessTest, HalfTypedOverridesKeepTheFilesOtherDiagnostics) {
  // An attribute being typed before ")": the override is reported on its
  // name, and the file's other findings stay. (The parser's recovery takes
  // what follows the open attribute into it, so the function that reads an
  // unassigned variable comes first here.)
  for (const std::string& attribute :
       {std::string("<?php class B { function m($a, $b) {} } class C extends B { function m(#[) {} } function f() { return $undefined; }"),
        std::string("<?php function f() { return $undefined; } class B { function m($a, $b) {} } class C extends B { function m(#[) {} }")}) {
    ChecksProject project;
    const std::u16string text = Platform::Utf8ToUtf16(attribute);
    Parsed file = Parse(text, u"/p/src/a.php", &project);
    project.UpdateNode(file.node, text, ProjectNs::ContainerUpdateFlags::None);
    project.Analysis().AnalyseNode(file.node);
    EXPECT_TRUE(project.Analysis().FailedChecks().empty()) << attribute;
    Report typed{project.last, text};
    ASSERT_EQ(typed.Count(2439), 1u) << typed.Dump();
    EXPECT_EQ(typed.Text(*typed.Of(2439)[0]), "m");
    ExpectSpansInText(typed, attribute);
    if (attribute.find("f()") < attribute.find("class")) {
      ASSERT_EQ(typed.Count(1412), 1u) << typed.Dump();
      EXPECT_EQ(typed.Text(*typed.Of(1412)[0]), "$undefined");
    }
    project.Analysis().Dispose();
  }

  // No parameter list yet: the incompatible override is reported on the name.
  const std::string noList = "<?php class B { function m($a) {} } class P extends B { function m }";
  const Report named = Check(noList);
  ASSERT_EQ(named.Count(2439), 1u) << named.Dump();
  EXPECT_EQ(named.Text(*named.Of(2439)[0]), "m");

  for (const char* heading : {"m(", "m($a", "m(#[", "m(...", "m($a,", "m(,", "m($a, #[", "m(int", "m($a = ", "m($a) :"}) {
    for (const char* tail : {"", " {}", " }", ") {} }"}) {
      const std::string code = std::string("<?php class B { function m($a, $b) {} } class C extends B { function ") + heading +
                               tail + "\nfunction f() { return $undefined; }";
      ChecksProject project;
      const std::u16string text = Platform::Utf8ToUtf16(code);
      Parsed file = Parse(text, u"/p/src/a.php", &project);
      project.UpdateNode(file.node, text, ProjectNs::ContainerUpdateFlags::None);
      project.Analysis().AnalyseNode(file.node);
      EXPECT_TRUE(project.Analysis().FailedChecks().empty()) << code << "\n" << project.Analysis().FailedChecks()[0];
      Report report{project.last, text};
      ExpectSpansInText(report, code);
      project.Analysis().Dispose();
    }
  }
}

TEST(OpenDocumentRobustnessTest, AFailingCheckIsSkippedAndLoggedOnce) {
  class Sink final : public PHP::Nodes::Providers::IProjectLogger {
   public:
    void Log(int32_t, const std::u16string& text) override { lines.push_back(text); }
    std::vector<std::u16string> lines;
  };
  class LoggedProject final : public ProjectNs::Containers::ProjectContainer {
   public:
    std::u16string ProjectName() const override { return u"logged"; }
    std::u16string ProjectDir() const override { return u"/p"; }
    int32_t WarningFlags(const PHP::Syntax::SourceUnit*) const override { return 1 | 2; }
    void UpdateAnalysisErrors(const ProjectNs::FileNodePtr&, ErrorList errors) override { last = std::move(errors); }
    PHP::Nodes::Providers::IProjectLogger* Logger() const override { return &log; }
    mutable Sink log;
    ErrorList last;
  };
  LoggedProject project;
  int calls = 0;
  project.Analysis().SetTypeChecks([&](const std::shared_ptr<const PHP::Nodes::Ast::TypeNode>&, bool, ErrorList& list) {
    ++calls;
    list.push_back(nullptr);  // a finding of the failed check is dropped with it
    throw Platform::ArgumentOutOfRangeException("start");
  });
  const std::u16string text = u"<?php class A {} class B {} function f() { return $undefined; }";
  Parsed file = Parse(text, u"/p/src/a.php", &project);
  project.UpdateNode(file.node, text, ProjectNs::ContainerUpdateFlags::None);
  for (int i = 0; i < 2; ++i) {
    project.Analysis().AnalyseNode(file.node);
    Report report{project.last, text};
    EXPECT_EQ(report.Codes(), std::vector<int32_t>{1412});
  }
  EXPECT_EQ(calls, 4);  // each type is checked on its own
  EXPECT_EQ(project.log.lines.size(), 1u);
  EXPECT_EQ(project.Analysis().FailedChecks().size(), 1u);
  project.Analysis().Dispose();
}

// Texts cut and spliced from WordPress files: whole analyses of each as an
// open document, none of which may end the process or let a check fail.
TEST(OpenDocumentRobustnessTest, SplicedWordPressTextsAreAnalysed) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  std::mt19937 random(78);
  std::vector<size_t> small;
  for (size_t i = 0; i < corpus.texts.size(); ++i)
    if (corpus.texts[i].size() > 200 && corpus.texts[i].size() < 60000) small.push_back(i);
  ASSERT_FALSE(small.empty());
  auto piece = [&](size_t maxLength) {
    const std::u16string& text = corpus.texts[small[random() % small.size()]];
    const size_t length = 1 + random() % std::min(maxLength, text.size());
    const size_t start = random() % (text.size() - length + 1);
    return text.substr(start, length);
  };
  ChecksProject project;
  for (int n = 0; n < 2000; ++n) {
    std::u16string text = u"<?php ";
    const int pieces = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < pieces; ++k) text += piece(k == 0 ? 1500 : 300);
    const std::u16string path = u"/p/src/s" + Platform::Utf8ToUtf16(std::to_string(n % 8)) + u".php";
    Parsed file = Parse(text, path, &project);
    project.UpdateNode(file.node, text, ProjectNs::ContainerUpdateFlags::None);
    project.Analysis().AnalyseNode(file.node);
    // A finding without a position is left out when published; one with a
    // position lies inside the text.
    for (const auto& e : project.last) {
      const auto span = e->Span();
      if (!span.IsValid()) continue;
      ASSERT_TRUE(span.Start >= 0 && span.End() <= static_cast<int32_t>(text.size()))
          << n << ": " << e->Info().Code() << " at " << span.ToString() << "\n" << Platform::Utf16ToUtf8(text);
    }
    ASSERT_TRUE(project.Analysis().FailedChecks().empty())
        << n << ": " << project.Analysis().FailedChecks()[0] << "\n" << Platform::Utf16ToUtf8(text);
  }
  project.Analysis().Dispose();
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
