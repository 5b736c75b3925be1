// The inlay hints of every WordPress file, with every hint switched on, in a
// project that knows all of WordPress and PHP's built-ins: none fails, each
// lies in its file, type labels are type expressions the PHPDoc parser reads
// whole, and parameter labels are parameter names.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "analysis/flow/LocalsTable.h"
#include "features/inlay/InlayHintsResolver.h"
#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "model/project/ProjectAnalysis.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestEnvironments.h"
#include "support/TestProject.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {
namespace {

namespace Inlay = PHP::CodeSense::InlayHints;

class WordPressProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  ~WordPressProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"wordpress"; }
  std::u16string ProjectDir() const override { return Platform::Utf8ToUtf16(kWordPressRoot); }
  std::vector<std::shared_ptr<PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override {
    return {std::make_shared<LibraryReferences>()};
  }
};

bool IsIdentifier(std::u16string_view name) {
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (char16_t c : name)
    if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c >= 0x80)) return false;
  return true;
}

struct Indexed {
  WordPressProject project;
  std::vector<Parsed> files;
  Inlay::InlayHintsResolver::Project inputs;

  explicit Indexed(const WordPressCorpus& corpus) {
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      files.push_back(Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), &project));
      project.UpdateNode(files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
    }
    inputs.Tables = project.Tables();
    inputs.Analyse = [this](const PHP::ControlFlow::IRoutine& routine) {
      PHP::Nodes::AnalysisContext context;
      return project.Analysis().EnsureRoutineAnalysed(routine, context, 4);
    };
  }
  std::vector<Inlay::InlayHintValue> Hints(size_t i, int32_t features) {
    auto* ast = const_cast<PHP::Syntax::Ast::GlobalCode*>(files[i].unit->Ast());
    // The whole file, however long.
    return Inlay::InlayHintsResolver::Resolve(ast, inputs, PHP::Text::Span(0, 1 << 30), features, Platform::CancellationToken::None());
  }
};

std::string Dump(const std::vector<Inlay::InlayHintValue>& hints) {
  std::string out;
  for (const auto& hint : hints) out += std::to_string(hint.Position) + Platform::Utf16ToUtf8(hint.Label) + "\n";
  return out;
}

TEST(InlayHintsWordPressTest, EveryFileGetsHintsThatLieInItAndReadBack) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  Indexed indexed(corpus);
  auto& files = indexed.files;
  auto& inputs = indexed.inputs;
  const int32_t features = Inlay::SelectingBits | Inlay::ParameterTooltips;
  size_t names = 0, types = 0, references = 0;
  const auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& text = corpus.texts[i];
    auto* ast = const_cast<PHP::Syntax::Ast::GlobalCode*>(files[i].unit->Ast());
    std::vector<Inlay::InlayHintValue> hints;
    ASSERT_NO_THROW(hints = Inlay::InlayHintsResolver::Resolve(ast, inputs, PHP::Text::Span(0, static_cast<int32_t>(text.size())),
                                                               features, Platform::CancellationToken::None()))
        << corpus.paths[i];
    for (const auto& hint : hints) {
      const std::string where = corpus.paths[i] + " @" + std::to_string(hint.Position) + " " + Platform::Utf16ToUtf8(hint.Label);
      ASSERT_TRUE(hint.Position >= 0 && static_cast<size_t>(hint.Position) <= text.size()) << where;
      ASSERT_TRUE(hint.Kind != 0 && (hint.Kind & (hint.Kind - 1)) == 0 && (hint.Kind & Inlay::SelectingBits) != 0) << where;
      const std::u16string& label = hint.Label;
      if (hint.Kind == Inlay::ParameterNames) {
        ASSERT_TRUE(label.size() > 2 && label.ends_with(u": ") && IsIdentifier(std::u16string_view(label).substr(0, label.size() - 2)))
            << where;
        ++names;
        continue;
      }
      if (hint.Kind == Inlay::ByReference) {
        ASSERT_EQ(label, u"&") << where;
        ++references;
        continue;
      }
      std::u16string_view type = label;
      if (hint.Kind == Inlay::LambdaParameterTypes || hint.Kind == Inlay::PropertyTypeFromGetHook) {
        ASSERT_TRUE(type.ends_with(u" ")) << where;
        type.remove_suffix(1);
      } else {
        ASSERT_TRUE(type.starts_with(u": ")) << where;
        type.remove_prefix(2);
      }
      // A long variable type is cut short on purpose.
      if (hint.Kind == Inlay::VariableTypes && type.ends_with(u"...")) continue;
      const auto measured = PHP::DocComments::ConsumeTypeNameHelper::Measure(type);
      ASSERT_TRUE(measured && measured->Start == 0 && measured->Length == static_cast<int32_t>(type.size())) << where;
      ++types;
    }
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu files: %zu parameter names, %zu by-reference marks, %zu types in %.1f s\n", files.size(), names, references,
              types, seconds);
  // A screen of 60 lines of a large file, its routines analysed already: the
  // cost of a request once the pause is over.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!corpus.paths[i].ends_with("wp-includes/formatting.php")) continue;
    const auto& text = corpus.texts[i];
    size_t start = 0, line = 0;
    while (line < 4300 && start != std::u16string::npos) start = text.find(u'\n', start + 1), ++line;
    size_t end = start;
    for (int n = 0; n < 60 && end != std::u16string::npos; ++n) end = text.find(u'\n', end + 1);
    if (start == std::u16string::npos || end == std::u16string::npos) break;
    auto* ast = const_cast<PHP::Syntax::Ast::GlobalCode*>(files[i].unit->Ast());
    const PHP::Text::Span screen(static_cast<int32_t>(start), static_cast<int32_t>(end - start));
    const auto before = std::chrono::steady_clock::now();
    constexpr int kRounds = 20;
    size_t shown = 0;
    for (int round = 0; round < kRounds; ++round)
      shown = Inlay::InlayHintsResolver::Resolve(ast, inputs, screen, features, Platform::CancellationToken::None()).size();
    const double each = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count() / kRounds;
    std::printf("60 lines of formatting.php: %zu hints in %.2f ms\n", shown, each);
    EXPECT_GT(shown, 0u);
  }
  // The corpus calls its own and PHP's functions everywhere.
  EXPECT_GT(names, 10000u);
  EXPECT_GT(types, 10000u);
  EXPECT_GT(references, 10u);
}

// Hints from four threads, last file first, in a project of their own,
// against the hints asked for one file after the other. The hints show the
// flow analysis' types, and a call's answer depends on what was analysed
// before it and how deep the chain of nested analyses was (the analysis'
// own tests see a quarter of the files typed differently in reverse order):
// few files may show other hints, and fewer still anything but another type
// (a method call whose object is typed otherwise names other parameters).
TEST(InlayHintsWordPressTest, FourThreadsInReverseOrderShowWhatOneThreadShows) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  const int32_t features = Inlay::SelectingBits;
  std::vector<std::string> sequential;
  {
    Indexed one(corpus);
    for (size_t i = 0; i < one.files.size(); ++i) sequential.push_back(Dump(one.Hints(i, features)));
  }
  Indexed many(corpus);
  std::vector<std::string> parallel(many.files.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (size_t n; (n = next.fetch_add(1)) < many.files.size();) {
        const size_t i = many.files.size() - 1 - n;
        parallel[i] = Dump(many.Hints(i, features));
      }
    });
  for (auto& thread : threads) thread.join();
  // The hints without their types: where they stand and the parameter names.
  auto withoutTypes = [](const std::string& dump) {
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
      size_t end = dump.find('\n', at);
      std::string line = dump.substr(at, end - at);
      const size_t digits = line.find_first_not_of("0123456789");
      if (digits != std::string::npos && line.compare(digits, 2, ": ") == 0) line = line.substr(0, digits) + ": type";
      else if (digits != std::string::npos && line.back() == ' ' && !line.ends_with(": ")) line = line.substr(0, digits) + "type ";
      out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  size_t differing = 0, elsewhere = 0;
  for (size_t i = 0; i < parallel.size(); ++i) {
    differing += parallel[i] != sequential[i];
    elsewhere += withoutTypes(parallel[i]) != withoutTypes(sequential[i]);
  }
  std::printf("files hinted differently by four threads in reverse order: %zu of %zu (%zu not only in a type)\n", differing,
              parallel.size(), elsewhere);
  EXPECT_LT(differing, parallel.size() / 8);
  EXPECT_LT(elsewhere, parallel.size() / 40);
}

}  // namespace
}  // namespace Quillon::Testing
