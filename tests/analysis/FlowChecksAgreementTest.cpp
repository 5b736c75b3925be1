// The flow checks against PHP itself and the WordPress sources: compile
// errors PHP reports are found, the sources PHP runs get no errors, and the
// analysis survives large, deep and cut-off routines.
#include <gtest/gtest.h>

#include <map>

#include "FlowChecksTestSupport.h"
#include "PhpAgreement.h"
#include "support/Corpus.h"

namespace Quillon::Testing::FlowChecks {
namespace {

TEST(FlowChecksAgreementTest, CompileErrorsPhpReportsAreFound) {
  struct Row {
    std::string php;
    int32_t code;
    std::optional<std::pair<int32_t, int32_t>> target;
  };
  const std::vector<Row> rows = {
      {"<?php function f($a) { $a[] ?? 1; }", 2428, {}},
      {"<?php function f($a) { echo $a[]; }", 2428, {}},
      {"<?php function f($a) { return isset($a[]); }", 2428, {}},
      {"<?php function f($a) { unset($a[]); }", 2428, {}},
      {"<?php function f(): int { return; }", 2459, {}},
      {"<?php function f(): never { return; }", 2426, {}},
      {"<?php function f() { goto a; }", 2405, {}},
      {"<?php function f() { a: a: ; }", 2403, {}},
      {"<?php function f() { $this = 1; }", 2404, {}},
      {"<?php function f() { break; }", 2434, {}},
      {"<?php function f() { $GLOBALS = []; }", 1405, std::make_pair(8, 2)},
      {"<?php function f() { $x = &$GLOBALS; }", 1406, std::make_pair(8, 2)},
  };
  std::vector<std::string> sources;
  for (const Row& row : rows) sources.push_back(row.php);
  const std::vector<PhpVerdict> verdicts = AskPhp(sources);
  for (size_t i = 0; i < rows.size(); ++i) {
    Options options;
    options.target = rows[i].target ? rows[i].target : std::make_optional(std::make_pair(8, 2));
    const Report report = Check(rows[i].php, options);
    EXPECT_GE(report.Count(rows[i].code), 1u) << rows[i].php << "\n" << report.Dump();
    if (!verdicts.empty()) {
      EXPECT_FALSE(verdicts[i].Passed) << rows[i].php << " passes php -l: " << verdicts[i].Output;
    }
  }
  // A declared type makes the bare return an error, not also a mismatch;
  // a documented one leaves the mismatch, which names the types.
  EXPECT_EQ(Check("<?php function f(): int { return; }").Count(408), 0u);
  const Report message = Check("<?php /** @return int */ function f() { return; }");
  ASSERT_EQ(message.Count(408), 1u) << message.Dump();
  const auto args = message.Of(408).front()->Arguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(Platform::Utf16ToUtf8(args[0].ToString()), "f");
  EXPECT_EQ(Platform::Utf16ToUtf8(args[1].ToString()), "int");
  EXPECT_EQ(Platform::Utf16ToUtf8(args[2].ToString()), "void");
}

TEST(FlowChecksAgreementTest, WordPressGetsNoErrors) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  ChecksProject project;
  project.flags = 1 | 2 | 0x20 | 0x40;
  // With PHP's built-ins, as the server's projects have them: calls of PHP's
  // functions resolve and are checked.
  project.library = LibraryReferences::Builtins();
  std::vector<Parsed> files;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    const std::u16string& text = corpus.texts[i];
    files.push_back(Parse(text, Platform::Utf8ToUtf16(corpus.paths[i]), &project));
    project.UpdateNode(files.back().node, text, ProjectNs::ContainerUpdateFlags::None);
  }
  std::map<int32_t, size_t> counts;
  std::vector<std::string> errors;
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_NO_THROW(project.Analysis().AnalyseNode(files[i].node)) << corpus.paths[i];
    for (const auto& e : project.last) {
      const int32_t code = e->Info().Code();
      // The validators of the file report into the same list; only the flow checks count here.
      ++counts[code];
      // A real fault of WordPress: the loop appends $feature_declaration, which
      // nothing assigns, where $new_feature_declaration was meant.
      const bool known = code == 1412 && corpus.paths[i].ends_with("class-wp-theme-json.php") &&
                         Platform::Utf16ToUtf8(e->ToString()).find("$feature_declaration'") != std::string::npos;
      if (e->IsError() && !known && errors.size() < 40)
        errors.push_back(corpus.paths[i] + " @" + std::to_string(e->Span().Start) + ": " + std::to_string(code) + " " +
                         Platform::Utf16ToUtf8(e->ToString()));
    }
    project.last.clear();
  }
  std::string table;
  for (const auto& [code, n] : counts) table += "  " + std::to_string(code) + ": " + std::to_string(n) + "\n";
  std::cout << "diagnostics of WordPress by code:\n" << table;
  std::string list;
  for (const auto& e : errors) list += e + "\n";
  EXPECT_TRUE(errors.empty()) << list;
  project.Analysis().Dispose();
}

TEST(FlowChecksAgreementTest, LargeDeepAndCutOffRoutinesAreAnalysed) {
  std::string big = "<?php function f($a) { $x = 0;\n";
  for (int i = 0; i < 10000; ++i) big += "$x = $x + " + std::to_string(i % 7) + ";\n";
  big += "return $x; }";
  EXPECT_NO_THROW(Check(big));
  std::string deep = "<?php function f($a) { ";
  for (int i = 0; i < 1000; ++i) deep += "if ($a) { ";
  deep += "echo $a;";
  for (int i = 0; i < 1000; ++i) deep += " }";
  deep += " }";
  EXPECT_NO_THROW(Check(deep));
  std::string labels = "<?php function f($a) {\n";
  for (int i = 0; i < 200; ++i) labels += "l" + std::to_string(i) + ": if ($a) goto l" + std::to_string((i * 7) % 200) + ";\n";
  labels += "}";
  const Report report = Check(labels);
  EXPECT_EQ(report.Count(2405), 0u);
  // Every prefix of a few WordPress files.
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) return;
  size_t done = 0;
  for (size_t i = 0; i < corpus.paths.size() && done < 3; ++i) {
    const std::u16string& text = corpus.texts[i];
    if (text.size() < 600 || text.size() > 1200 || text.find(u"function") == std::u16string::npos) continue;
    ++done;
    for (size_t n = 1; n <= text.size(); ++n)
      EXPECT_NO_THROW(Check(Platform::Utf16ToUtf8(text.substr(0, n)))) << corpus.paths[i] << " " << n;
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
