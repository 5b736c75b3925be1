// The call, member, target-version and expression checks over whole files
// with PHP's built-ins referenced: the target version against what PHP 8.2
// itself has, the typed errors the quick fixes read, PHP's own verdicts,
// large and cut-off inputs, and WordPress.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "FlowChecksTestSupport.h"
#include "PhpAgreement.h"
#include "model/contracts/INode.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "support/Corpus.h"
#include "syntax/Expressions.h"

namespace Quillon::Testing::FlowChecks {
namespace {

using PHP::Nodes::PlatformCheckResult;
using PHP::Nodes::Environments::PhpEnvironmentId;
using PHP::Nodes::Environments::Version;

// The default flags leave out the check of unknown properties, so tests that want report 416 pass
// 0x20 as well. The target decides what counts as too new, removed or deprecated, for example
// Builtins(7, 4) for code that must still run on PHP 7.4.
Options Builtins(int32_t major, int32_t minor, int32_t flags = 1 | 2) {
  Options options;
  options.flags = flags;
  options.target = std::make_pair(major, minor);
  options.builtins = true;
  return options;
}

// Joins the arguments of an error with bars, so that a test can compare them all in one string,
// such as "Function|str_contains|PHP|8.0". A bar inside an argument looks the same as a separator,
// so the result is meant for comparing whole and not for splitting.
std::string Args(const Errors::CommonError& e) {
  std::string args;
  for (const auto& a : e.Arguments()) {
    if (!args.empty()) args += "|";
    args += Platform::Utf16ToUtf8(a.ToString());
  }
  return args;
}

// What the php command of this machine prints for a script that reads the
// listed lines (its first argument names the file that holds them).
std::vector<std::string> PhpLines(const std::string& script, const std::vector<std::string>& lines = {}) {
  const std::string php = FindPhp();
  // An empty result can mean that php is missing or that the script printed nothing. Callers treat
  // both as a reason to skip.
  if (php.empty()) return {};
  std::vector<std::string> out;
  std::istringstream printed(RunPhpScript(php, script, lines));
  for (std::string line; std::getline(printed, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The built-in functions as the books give them, with what they answer for a target.
std::map<std::string, PlatformCheckResult> BuiltinFunctions(const PhpEnvironmentId& target, std::map<std::string, std::string>* since) {
  // The result is keyed by the plain function name. The since map may be null, and it gets an
  // entry only for functions whose check gave a version.
  std::map<std::string, PlatformCheckResult> found;
  // Kept in a local variable because root below is a plain pointer into the same object.
  const auto library = LibraryReferences::Builtins();
  const auto* root = dynamic_cast<const PHP::Nodes::Project::INodesCollection*>(library.get());
  if (root == nullptr) return found;
  for (const auto& function : root->Functions()) {
    const auto* platform = dynamic_cast<const PHP::Nodes::INodePlatform*>(function.get());
    // The map key is only the last part of the name, so functions whose name is not simple are
    // left out, as are those that cannot answer for a platform.
    if (platform == nullptr || !function->QualifiedName().IsSimpleName()) continue;
    // Declared inside the loop so that a function without a version cannot pick up the one of the
    // function before it.
    std::optional<Version> version;
    std::optional<std::u16string> message, replacement;
    const PlatformCheckResult result = platform->CheckTargetPlatform(target, version, message, replacement);
    const std::string name = Platform::Utf16ToUtf8(function->QualifiedName().Name().Value());
    found[name] = result;
    if (since && version) (*since)[name] = std::to_string(version->Major) + "." + std::to_string(version->Minor);
  }
  return found;
}

// ---- the target version with the built-ins ----

TEST(FlowChecksTargetTest, ExistenceAndVersionGuardsSoftenTheBuiltinsOfLaterVersions) {
  // A row with severity 9 expects no report at all; the other values are compared with the numeric
  // value of the severity, 0 without a guard and -1 under one that counts.
  struct Row {
    std::string code;
    int32_t severity;  // of the one 6404; 9: none expected
  } rows[] = {
      {"str_contains('a', 'b');", 0},
      {"if (function_exists('str_contains')) { str_contains('a', 'b'); }", -1},
      {"if (function_exists('\\\\str_contains')) { str_contains('a', 'b'); }", -1},
      {"if (!function_exists('str_contains')) { return; } str_contains('a', 'b');", -1},
      {"if (function_exists('str_starts_with')) { str_contains('a', 'b'); }", 0},
      {"if (PHP_VERSION_ID >= 80000) { str_contains('a', 'b'); }", -1},
      {"if (PHP_VERSION_ID > 80000) { str_contains('a', 'b'); }", 0},
      {"strlen('a');", 9},
  };
  for (const Row& row : rows) {
    // The target is 7.4 because str_contains came with PHP 8.0, so each call of it is too early,
    // while strlen has long been there and stays quiet.
    const Report report = Check("<?php " + row.code, Builtins(7, 4));
    const auto found = report.Of(6404);
    if (row.severity == 9) {
      EXPECT_TRUE(found.empty()) << row.code << "\n" << report.Dump();
      continue;
    }
    // An ASSERT, since found[0] is read right after it. It leaves the whole test, so the rows
    // after a failing one are not run.
    ASSERT_EQ(found.size(), 1u) << row.code << "\n" << report.Dump();
    EXPECT_EQ(Args(*found[0]), "Function|str_contains|PHP|8.0") << row.code;
    EXPECT_EQ(report.Text(*found[0]), "str_contains") << row.code;
    EXPECT_EQ(static_cast<int>(found[0]->Severity()), row.severity) << row.code;
  }
}

// Takes the functions of the installed php as the measure: each is called once in a generated
// file, and none may be reported as not yet available (6404) or as already removed (6405). The
// names come from whichever php is found, while the target is fixed at 8.2.
TEST(FlowChecksTargetTest, TheFunctionsOfPhp82GetNoVersionDiagnosticsForPhp82) {
  const std::vector<std::string> functions = PhpLines(
      "<?php foreach (get_loaded_extensions() as $e) foreach (get_extension_funcs($e) ?: [] as $f) echo $f, \"\\n\";");
  if (functions.empty()) GTEST_SKIP() << "php is not installed";
  // A short list would let the test pass with hardly anything checked, so it must hold more than
  // 300 names.
  ASSERT_GT(functions.size(), 300u);
  std::string code = "<?php\n";
  // The calls have no arguments, which many of these functions require. That does no harm, as only
  // the version codes are read below.
  for (const std::string& f : functions) code += f + "();\n";
  const Report report = Check(code, Builtins(8, 2));
  // Gathers all unexpected reports, so that one failure lists them together.
  std::string wrong;
  for (const int32_t c : {6404, 6405})
    for (const auto& e : report.Of(c)) {
      // The books end mcrypt with 7.1, when it left PHP for PECL; a CLI that
      // loads the PECL build has it still.
      if (c == 6405 && (report.Text(*e).starts_with("mcrypt_") || report.Text(*e) == "mdecrypt_generic")) continue;
      wrong += std::to_string(c) + " " + report.Text(*e) + "\n";
    }
  EXPECT_TRUE(wrong.empty()) << wrong;
  // The calls were bound to the built-ins: some of them are deprecated in 8.2.
  EXPECT_GE(report.Count(6403), 1u);
}

TEST(FlowChecksTargetTest, EveryCallOfADeprecatedBuiltinIsReportedAmongQuietOnes) {
  // The quiet callee is asked once per routine; the deprecated one at each call.
  const Report report = Check("<?php function f() { strlen('a'); utf8_encode('a'); strlen('b'); utf8_encode('b'); strlen('c'); }",
                              Builtins(8, 2));
  // Two calls must give two reports, so an answer kept for the routine may not swallow the second
  // call.
  ASSERT_EQ(report.Count(6403), 2u);
  for (const auto& e : report.Of(6403)) EXPECT_EQ(report.Text(*e), "utf8_encode");
}

// Starts from the books instead of from php: collects the functions they date after 8.2, lets the
// installed php strike out those it has, and expects a 6404 with the right version for each one
// that remains.
TEST(FlowChecksTargetTest, BuiltinsOfLaterVersionsThatPhp82LacksAreNotYetAvailable) {
  PhpEnvironmentId target;
  target.Version = Version(8, 2);
  std::map<std::string, std::string> since;
  std::vector<std::string> later;
  // The same pass fills since, which the arguments are compared with below.
  for (const auto& [name, result] : BuiltinFunctions(target, &since))
    if (result == PlatformCheckResult::NotAvailable) later.push_back(name);
  ASSERT_FALSE(later.empty()) << "the books date no function after 8.2";
  // The names go to the script through a file, which it reads from its first argument, and only
  // those that function_exists denies come back.
  const std::vector<std::string> lacking =
      PhpLines("<?php foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) if (!function_exists($f)) echo $f, \"\\n\";", later);
  if (lacking.empty()) GTEST_SKIP() << "php is not installed, or has every function the books date later";
  std::string code = "<?php\n";
  for (const std::string& f : lacking) code += f + "();\n";
  const Report report = Check(code, Builtins(8, 2));
  std::set<std::string> reported;
  // This loop checks that each report is right, and the last loop that no function was missed.
  // Both are needed, since an empty list of reports would pass this one.
  for (const auto& e : report.Of(6404)) {
    reported.insert(report.Text(*e));
    EXPECT_EQ(Args(*e), "Function|" + report.Text(*e) + "|PHP|" + since[report.Text(*e)]);
  }
  for (const std::string& f : lacking) EXPECT_TRUE(reported.count(f)) << f << " gets no 6404";
}

TEST(FlowChecksTargetTest, DeprecationsKeepTheirUseAndNameTheRoutine) {
  const Report report = Check("<?php $s = utf8_encode('x');", Builtins(8, 2));
  const auto found = report.Of(6403);
  ASSERT_EQ(found.size(), 1u) << report.Dump();
  // The pointer belongs to the error held in found, so found must stay in scope as long as error
  // is used.
  auto* error = dynamic_cast<const Errors::DeprecatedConstructError*>(found[0].get());
  ASSERT_NE(error, nullptr);
  // The last part is the version that deprecates the function, 8.2, and not the one that
  // introduced it. This is why the same call gives nothing for the target 8.1 below.
  EXPECT_EQ(Args(*error), "Function|utf8_encode|PHP|8.2");
  // The error keeps the declaration, which outlives the analysed tree.
  const auto symbol = Errors::DeprecatedConstructError::Symbol(*error);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->QualifiedName().Name().Value(), u"utf8_encode");
  // Not for the target that has no deprecation yet.
  EXPECT_EQ(Check("<?php $s = utf8_encode('x');", Builtins(8, 1)).Count(6403), 0u);
}

// The short header keeps the marks for by-reference and variadic parameters and puts no space
// after the commas.
TEST(FlowChecksTargetTest, TheShortHeaderOfADeprecatedRoutine) {
  ChecksProject project;
  const std::u16string text = u"<?php function f($a, &$b, ...$c) {} function g() {}";
  Parsed file = Parse(text, u"/p/src/a.php", &project);
  project.UpdateNode(file.node, text, ProjectNs::ContainerUpdateFlags::None);
  auto header = [&](const char16_t* name) {
    auto function = project.Analysis().Tables().GetFunction(PHP::Syntax::QualifiedName(PHP::Syntax::Name(std::u16string_view(name))));
    return function ? Errors::DeprecatedConstructError::FunctionShortHeader(*function) : std::u16string(u"<none>");
  };
  EXPECT_EQ(header(u"f"), u"f($a,&$b,...$c)");
  EXPECT_EQ(header(u"g"), u"g()");
  project.Analysis().Dispose();
}

// ---- unknown properties ----

TEST(FlowChecksTargetTest, UnknownPropertiesOnceTheHierarchyDocumentsSome) {
  // A class with no documented property stays quiet even for an unknown one. Once the class or its
  // parent has a @property tag, $b counts as unknown, unless it is declared, as in the last row.
  struct Row {
    std::string code;
    std::string args;  // of the one 416; "" for none
  } rows[] = {
      {"class A {} $o = new A; echo $o->b;", ""},
      {"/** @property int $a */ class A {} $o = new A; echo $o->a, $o->b;", "A|b"},
      {"/** @property int $a */ class P {} class A extends P {} $o = new A; echo $o->b;", "A|b"},
      {"/** @property int $a */ class A { public $b; } $o = new A; echo $o->b;", ""},
  };
  for (const Row& row : rows) {
    // 0x20 is the flag that turns these reports on; the last check of the test leaves it out and
    // expects none.
    const Report report = Check("<?php " + row.code, Builtins(8, 2, 1 | 2 | 0x20));
    const auto found = report.Of(416);
    if (row.args.empty()) {
      EXPECT_TRUE(found.empty()) << row.code << "\n" << report.Dump();
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << row.code << "\n" << report.Dump();
    auto* error = dynamic_cast<const Errors::UnknownPropertyError*>(found[0].get());
    ASSERT_NE(error, nullptr) << row.code;
    EXPECT_EQ(Args(*error), row.args);
    EXPECT_EQ(report.Text(*error), "b");
    EXPECT_EQ(error->PropertyName(), u"b");
    // The receiver is the class of $o. In the row where the parent P holds the documentation, the
    // name is still A.
    EXPECT_EQ(error->ReceiverTypeNames(), std::vector<std::u16string>{u"A"});
  }
  // Without the flag nothing is reported.
  EXPECT_EQ(Check("<?php /** @property int $a */ class A {} $o = new A; echo $o->b;", Builtins(8, 2)).Count(416), 0u);
}

// ---- calls and objects the run-time class decides ----

TEST(FlowChecksTargetTest, ArgumentsToAConstructorLessClass) {
  // A report needs certainty that no constructor exists. Self is always C itself and gives 1,
  // whereas a base class that is not declared, such as Elsewhere, might have a constructor and
  // gives 0. A known base without one, such as B, leaves the report in place.
  struct Row {
    std::string code;
    size_t count;
  } rows[] = {
      {"class C {} $c = new C(1);", 1},
      {"class C {} $c = new C();", 0},
      // The class a value names, or the one static stands for, may be a subclass with a constructor.
      {"class C {} function f(string $k) { if (is_subclass_of($k, 'C')) return new $k(1); }", 0},
      {"class C { static function make() { return new static(1); } }", 0},
      {"class C { static function make() { return new self(1); } }", 1},
      {"class C extends Elsewhere {} $c = new C(1);", 0},
      {"class B {} class C extends B {} $c = new C(1);", 1},
  };
  for (const Row& row : rows) {
    const Report report = Check("<?php " + row.code, Builtins(8, 2));
    EXPECT_EQ(report.Count(441), row.count) << row.code << "\n" << report.Dump();
  }
}

TEST(FlowChecksTargetTest, ArgumentTypesOfBuiltinsAndOfUnknownClasses) {
  // The parts are the position of the argument, the function, the type expected and the type
  // given: "1|h|string|X" says that the first argument of h should be a string and is an X. For
  // count the expected type has a bar of its own, array|Countable.
  struct Row {
    std::string code;
    std::string args;  // of the one 406; "" for none
  } rows[] = {
      {"class X {} function h(string $s) {} h(new X);", "1|h|string|X"},
      // A type nothing declares is reported as unknown, not as a mismatch.
      {"/** @return Nowhere */ function e() {} function h(string $s) {} h(e());", ""},
      // Aliases bind like their targets.
      {"$n = sizeof([1]); $s = join(',', ['a']);", ""},
      // Code for PHP 7 keeps its FTP resource.
      {"/** @var resource $ftp */ $ftp = fopen('x', 'r'); ftp_pwd($ftp);", ""},
      {"$n = count(1.5);", "1|count|array|Countable|float"},
  };
  for (const Row& row : rows) {
    const Report report = Check("<?php " + row.code, Builtins(8, 2));
    const auto found = report.Of(406);
    if (row.args.empty()) {
      EXPECT_TRUE(found.empty()) << row.code << "\n" << report.Dump();
    } else {
      ASSERT_EQ(found.size(), 1u) << row.code << "\n" << report.Dump();
      EXPECT_EQ(Args(*found[0]), row.args) << row.code;
    }
    // Holds for all rows, also those that expect a 406: none passes more arguments than the
    // function takes. An alias such as join or sizeof bound without its parameters would show up
    // here.
    EXPECT_EQ(report.Count(443), 0u) << row.code << "\n" << report.Dump();
  }
}

// ---- PHP's verdicts ----

TEST(FlowChecksTargetTest, WhatPhpRefusesIsReported) {
  // The mode says when PHP refuses the code. A positional argument after a named one is already
  // refused when the file is compiled, so lint is enough; throwing an integer and writing a
  // readonly property from outside fail only when the code runs.
  struct Row {
    std::string code;
    int32_t expected;
    PhpMode mode;
  } rows[] = {
      {"function f($a, $b) {} f(a: 1, 2);", 2423, PhpMode::Lint},
      {"throw 42;", 1402, PhpMode::Run},
      {"class A { public readonly int $x; function __construct() { $this->x = 1; } } $a = new A; $a->x = 2;", 2436, PhpMode::Run},
  };
  std::vector<std::string> sources;
  for (const Row& row : rows) sources.push_back("<?php " + row.code);
  std::vector<PhpVerdict> verdicts;
  // Php is asked about one source at a time because the mode differs from row to row. No answer
  // adds nothing to the list.
  for (size_t i = 0; i < sources.size(); ++i) {
    auto one = AskPhp({sources[i]}, rows[i].mode);
    if (!one.empty()) verdicts.push_back(one[0]);
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The verdicts are matched to the rows by index, which holds only if every row got one. If the
    // first were missing, the verdict on the second row would stand at index 0, so an incomplete
    // list is not used at all.
    if (verdicts.size() == sources.size()) {
      EXPECT_FALSE(verdicts[i].Passed) << rows[i].code << ": " << verdicts[i].Output;
    }
    // Runs with or without php, so the reports are checked on every machine.
    const Report report = Check(sources[i], Builtins(8, 2));
    EXPECT_EQ(report.Count(rows[i].expected), 1u) << rows[i].code << "\n" << report.Dump();
  }
}

// ---- robustness ----

TEST(FlowChecksTargetTest, ManyArgumentsDeepChainsAndCutOffFiles) {
  const Options all = Builtins(7, 4, 1 | 2 | 0x10 | 0x20 | 0x40);
  std::string many = "<?php function f($a) {} f(";
  // Writes [1] for even and 's' for odd positions, so the thousand arguments of f alternate
  // between two types.
  for (int i = 0; i < 1000; ++i) many += (i ? ", " : "") + std::string(i % 2 ? "'s'" : "[1]");
  many += "); strtr(";
  for (int i = 0; i < 1000; ++i) many += (i ? ", " : "") + std::to_string(i);
  many += ");";
  // The call of strtr has far too many arguments as well, so the count is a lower bound and only
  // the first report, the one for f, is compared: 1000 arguments given, 1 accepted.
  const Report surplus = Check(many, all);
  ASSERT_GE(surplus.Count(443), 1u) << "the call of f";
  EXPECT_EQ(Args(*surplus.Of(443).front()), "f|1000|1");

  // Both m() and $n give an N again, so the type stays known along all 500 links, and the analysis
  // has to follow the whole nested expression instead of giving up early.
  std::string chain = "<?php class N { public ?N $n = null; function m(): N { return $this; } } $x = new N; $y = $x";
  for (int i = 0; i < 500; ++i) chain += i % 2 ? "->n" : "->m()";
  chain += "; echo ($y);";
  EXPECT_NO_THROW(Check(chain, all));

  const WordPressCorpus& corpus = WordPressTexts();
  // Returns instead of skipping, because the checks above have already run and their result should
  // count.
  if (corpus.paths.empty()) return;
  size_t done = 0;
  // Takes the first three files of 600 to 1500 characters that contain both an arrow and a
  // parenthesis. The limits matter because each file is checked once for every length, which makes
  // up to 4500 runs.
  for (size_t i = 0; i < corpus.paths.size() && done < 3; ++i) {
    const std::u16string& text = corpus.texts[i];
    if (text.size() < 600 || text.size() > 1500 || text.find(u"->") == std::u16string::npos || text.find(u"(") == std::u16string::npos)
      continue;
    ++done;
    // Cuts the text after each character in turn, so the file also ends in the middle of names,
    // strings and calls. Only the absence of an exception is checked, not what is reported.
    for (size_t n = 1; n <= text.size(); ++n)
      EXPECT_NO_THROW(Check(Platform::Utf16ToUtf8(text.substr(0, n)), all)) << corpus.paths[i] << " " << n;
  }
}

// ---- WordPress ----

TEST(FlowChecksTargetTest, WordPressWithTheBuiltinsForPhp82) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  ChecksProject project;
  project.flags = 1 | 2 | 0x20 | 0x40;
  project.library = LibraryReferences::Builtins();
  // Set before the files are parsed and entered, so that all of them are handled for the same
  // target.
  project.SetEnvironment(std::make_shared<TargetEnvironment>(8, 2));
  std::vector<Parsed> files;
  // All files are entered before the first is analysed, so that a call can find a function or
  // class declared in a later file. The order is that of the corpus, and the second loop relies on
  // files[i] belonging to corpus.paths[i].
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    files.push_back(Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &project));
    project.UpdateNode(files.back().node, corpus.texts[i], ProjectNs::ContainerUpdateFlags::None);
  }
  // What WordPress really does, by name: surplus arguments to a base
  // class's method or to a function that takes fewer, the mysql extension
  // and mcrypt kept for old servers, and functions PHP 8 deprecates.
  const std::set<std::string> surplus = {"single_row", "display_rows", "display", "mkdir", "remove_filter", "wp_get_session_token"};
  const std::set<std::string> deprecated = {"utf8_encode", "utf8_decode", "libxml_disable_entity_loader", "openssl_pkey_free", "strftime"};
  // Counts every report, the expected ones too, for the table and the bounds at the end.
  std::map<int32_t, size_t> counts;
  std::vector<std::string> wrong;
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_NO_THROW(project.Analysis().AnalyseNode(files[i].node)) << corpus.paths[i];
    for (const auto& e : project.last) {
      const int32_t code = e->Info().Code();
      ++counts[code];
      const auto args = e->Arguments();
      // The name of the function is at a different place for different codes: 443 has it first, as
      // in "f|1000|1", while 6403 and 6405 begin with the kind, as in
      // "Function|utf8_encode|PHP|8.2", and have it second.
      const std::string first = args.empty() ? "" : Platform::Utf16ToUtf8(args[0].ToString());
      const std::string second = args.size() < 2 ? "" : Platform::Utf16ToUtf8(args[1].ToString());
      // Codes that the chain below does not name pass as fine and are only counted. Errors are
      // judged first, so a report of that severity passes only as the one known 1412, whatever its
      // code.
      bool fine = true;
      if (e->IsError())
        // The loop appends $feature_declaration, which nothing assigns, where $new_feature_declaration was meant.
        fine = code == 1412 && corpus.paths[i].ends_with("class-wp-theme-json.php") &&
               Platform::Utf16ToUtf8(e->ToString()).find("$feature_declaration'") != std::string::npos;
      else if (code == 443)
        fine = surplus.count(first) > 0;
      else if (code == 6405)
        fine = second.starts_with("mysql_") || second.starts_with("get_magic_quotes_") || second.starts_with("mcrypt_");
      else if (code == 6403)
        fine = deprecated.count(second) > 0;
      else if (code == 441 || code == 6404)
        fine = false;
      // Stops at 40 entries to keep the failure message readable. The list is still not empty as
      // soon as one report is wrong, so the verdict does not change.
      if (!fine && wrong.size() < 40)
        wrong.push_back(corpus.paths[i] + " @" + std::to_string(e->Span().Start) + ": " + std::to_string(code) + " " +
                        Platform::Utf16ToUtf8(e->ToString()));
    }
    // Emptied once read, so that the reports of this file cannot be counted again for the next.
    project.last.clear();
  }
  std::string table;
  for (const auto& [code, n] : counts) table += "  " + std::to_string(code) + ": " + std::to_string(n) + "\n";
  // Printed also when the test passes, so that a shift in the numbers can be seen before a bound
  // breaks.
  std::cout << "diagnostics of WordPress with the built-ins, by code:\n" << table;
  std::string list;
  for (const auto& w : wrong) list += w + "\n";
  EXPECT_TRUE(wrong.empty()) << list;
  // Bounds a fault of the bindings would break: aliases without their
  // signature, resources refused by handle parameters, PHPDoc words taken for types.
  EXPECT_LE(counts[406], 80u);
  // Six names are allowed above, so at most 10 reports in all. This also catches many new reports
  // for a name that is on the list.
  EXPECT_LE(counts[443], surplus.size() + 4);
  // WordPress is known to call removed and deprecated built-ins, so none at all would mean that
  // the calls were not bound to them. A code never reported reads as 0 here and fails.
  EXPECT_GE(counts[6405], 1u);
  EXPECT_GE(counts[6403], 1u);
  project.Analysis().Dispose();
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
