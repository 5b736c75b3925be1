// The validation walk on hostile shapes: very long binary chains, very deep
// arrays, broken prefixes of real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "../support/Corpus.h"
#include "ValidationTestSupport.h"

namespace Quillon::Testing {
namespace {

// Records which nodes the real analysis reaches and passes each call on to it, so the walk and its
// diagnostics are unchanged.
class CountingAnalysis final : public V::Php82Analysis {
 public:
  using V::Php82Analysis::Php82Analysis;
  // In the order of the calls, which the root-last test depends on; the nodes belong to the syntax
  // tree.
  std::vector<PHP::Syntax::Ast::BinaryEx*> Checked;
  int Arrays = 0;
  void CheckBinaryEx(PHP::Syntax::Ast::BinaryEx& x) override {
    Checked.push_back(&x);
    V::Php82Analysis::CheckBinaryEx(x);
  }
  void VisitArrayEx(PHP::Syntax::Ast::ArrayEx& x) override {
    ++Arrays;
    V::Php82Analysis::VisitArrayEx(x);
  }
};

TEST(ValidationRobustnessTest, LongBinaryChainIsCheckedOncePerNodeRootLast) {
  for (const char* op : {" + ", " . ", " && "}) {
    std::string code = "<?php $x = $a";
    // Starting at 1 adds 99,999 operators to the first operand, hence the 99,999 binary nodes
    // expected below. They nest down the left side, so one native call per level would go that
    // deep.
    for (int i = 1; i < 100000; ++i) code += op + std::string("$a");
    code += ";";
    FakeClassLookup graph;
    CountingAnalysis visitor(&graph, false);
    auto v = ValidateWith(visitor, code);
    ASSERT_TRUE(v.Unit->Ast()) << op;
    auto* statement = dynamic_cast<PHP::Syntax::Ast::ExpressionStmt*>(v.Unit->Ast()->Statements()[0]);
    ASSERT_TRUE(statement);
    auto* assign = dynamic_cast<PHP::Syntax::Ast::AssignEx*>(statement->Expression());
    ASSERT_TRUE(assign);
    auto* root = dynamic_cast<PHP::Syntax::Ast::BinaryEx*>(assign->RValue());
    if (std::string(op) == " . " && !root) continue;  // concatenations may be one n-ary node
    ASSERT_TRUE(root) << op;
    ASSERT_EQ(visitor.Checked.size(), 99999u) << op;
    // Must come before the sort, which orders by address and loses the order of the calls.
    EXPECT_EQ(visitor.Checked.back(), root);
    std::sort(visitor.Checked.begin(), visitor.Checked.end());
    // Equal pointers are neighbours after sorting. No equal pair among 99,999 entries means that
    // no node was checked twice.
    EXPECT_EQ(std::adjacent_find(visitor.Checked.begin(), visitor.Checked.end()), visitor.Checked.end());
  }
}

TEST(ValidationRobustnessTest, DeepArraysAreExaminedTo1024Levels) {
  std::string code = "<?php $x = ";
  // 2000 levels lie well beyond the limit, so a walk without one would count 2000 arrays instead
  // of stopping at 1025.
  for (int i = 0; i < 2000; ++i) code += "[";
  code += "f()";
  for (int i = 0; i < 2000; ++i) code += "]";
  code += ";";
  FakeClassLookup graph;
  CountingAnalysis visitor(&graph, false);
  auto v = ValidateWith(visitor, code);
  ASSERT_TRUE(v.Unit->Ast());
  // The outermost array and the values of the items of the first 1024 levels.
  EXPECT_EQ(visitor.Arrays, 1025);
}

TEST(ValidationRobustnessTest, EveryPrefixOfRealFilesValidates) {
  const auto& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  // A few small files of different kinds, every prefix under the oldest and
  // the newest validator.
  int done = 0;
  for (size_t i = 0; i < corpus.paths.size() && done < 3; i += 97) {
    const std::u16string& text = corpus.texts[i];
    // The upper bound keeps the run short, since the work grows with the square of the length:
    // 2500 units mean 2501 prefixes, each validated twice.
    if (text.size() > 2500 || text.size() < 300) continue;
    ++done;
    FakeClassLookup graph;
    // Runs from the empty text to the whole file. A cut may also fall between the halves of a
    // surrogate pair.
    for (size_t n = 0; n <= text.size(); ++n) {
      const std::string prefix = Platform::Utf16ToUtf8(text.substr(0, n));
      auto old = MakeValidator(5, 4, graph, true);
      // The result is dropped on purpose: the test asks only that the walk over a broken tree
      // comes to an end without crashing.
      ValidateWith(*old, prefix);
      auto current = MakeValidator(8, 4, graph, true);
      ValidateWith(*current, prefix);
    }
  }
  // Fails if no sampled file had a suitable size, when the loop would have tested nothing.
  EXPECT_GT(done, 0);
}

TEST(ValidationRobustnessTest, BrokenSnippetsWithMissingParts) {
  const char* snippets[] = {
      "<?php class { const ; public function () {} }", "<?php enum E: { case ; case = 1; }",
      "<?php namespace;", "<?php function f(): {}", "<?php #[] class A {}", "<?php $x = [...];",
      "<?php f(,);", "<?php new ()->m();", "<?php class A { public readonly; var; static; }",
      "<?php foreach ($a as list()) {}", "<?php try {} catch () {} finally", "<?php use A\\{;",
  };
  for (const char* s : snippets) {
    // Major and minor are packed as major * 100 + minor, so 504 is 5.4; 0 becomes version 0.0.
    for (int version : {0, 504, 704, 802, 804}) {
      FakeClassLookup graph;
      auto visitor = MakeValidator(version / 100, version % 100, graph, true);
      ValidateWith(*visitor, s);
      auto silent = MakeValidator(version / 100, version % 100, graph, true);
      // Parsed directly, not through ValidateWith, so that the visitor is never given a place to
      // put its errors. The same feature set is used for each version.
      auto unit = PHP::Syntax::CodeSourceUnit::ParseCode(Platform::Utf8ToUtf16(s), u"t.php", nullptr, nullptr,
                                                         PHP::Syntax::LanguageFeatures::Php85Set);
      if (unit->Ast()) silent->VisitGlobalCode(*unit->Ast());  // no error list at all
    }
  }
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

// Visitors on several threads share only the pools: each file's diagnostics
// are those of a walk on its own.
TEST(ValidationRobustnessTest, FilesValidatedOnSeveralThreadsAtOnce) {
  const auto& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  std::vector<size_t> files;
  for (size_t i = 0; i < corpus.paths.size() && files.size() < 48; i += 19) files.push_back(i);
  // Builds its own graph and visitor on each call, so threads running it have only the corpus,
  // which is read, and the analysis's own shared state in common.
  auto run = [&](size_t i) {
    FakeClassLookup graph;
    auto visitor = MakeValidator(5, 4, graph, true);
    auto v = ValidateWith(*visitor, Platform::Utf16ToUtf8(corpus.texts[i]));
    std::string summary;
    // Code and span are joined in the order reported, so a changed order fails the comparison as
    // well.
    for (const auto& e : v.Errors) summary += std::to_string(e->Info().Code()) + "@" + e->Span().ToString() + " ";
    return summary;
  };
  std::vector<std::string> sequential;
  for (size_t i : files) sequential.push_back(run(i));
  // Sized before the threads start, so each can write its own element without a lock and nothing
  // is reallocated.
  std::vector<std::string> parallel(files.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The atomic increment hands each index to one thread only. A thread stops when its index
      // passes the end, so the counter finishes above the number of files.
      for (size_t k = next++; k < files.size(); k = next++) parallel[k] = run(files[k]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(parallel, sequential);
}

}  // namespace
}  // namespace Quillon::Testing
