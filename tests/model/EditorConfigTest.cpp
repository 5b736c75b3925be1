#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "model/config/ConventionProviderFactory.h"
#include "model/config/GlobHelper.h"
#include "model/config/Workspace.h"
#include "platform/Exceptions.h"

using namespace Quillon::Utils::EditorConfig;
using namespace std::chrono_literals;

namespace {

// .editorconfig files held in memory, with a count of reads.
class FakeFiles {
 public:
  void Set(const std::string& path, std::string text) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(text);
  }
  FileReaderCreator Reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      std::lock_guard lock(mutex_);
      ++reads_[path];
      auto it = files_.find(path);
      if (it == files_.end()) return std::nullopt;
      return it->second;
    };
  }
  int Reads(const std::string& path) {
    std::lock_guard lock(mutex_);
    return reads_[path];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> reads_;
};

std::optional<std::string> Convention(const std::shared_ptr<Workspace>& ws, const std::string& file,
                                      const std::string& key) {
  FileContext context(ws, file);
  std::string value;
  if (!context.TryGetConvention(key, value)) return std::nullopt;
  return value;
}

}  // namespace

TEST(EditorConfig, TheNearestDirectoryAndTheFirstMatchingSectionWin) {
  FakeFiles files;
  files.Set("/w/.editorconfig", "root = true\n[*.php]\nkey = 1\nouter = yes\n");
  files.Set("/w/src/.editorconfig", "root = true\n[*.php]\nkey = 2\n[a.php]\nkey = 3\nfirst = no\n");
  files.Set("/.editorconfig", "[*]\nabove = root\n");
  auto ws = std::make_shared<Workspace>("/w/", files.Reader());
  EXPECT_EQ(ws->Root(), "/w");
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "key"), "2");
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "first"), "no");
  // root = true in /w/src stops nothing.
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "outer"), "yes");
  EXPECT_EQ(Convention(ws, "/w/a.php", "key"), "1");
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "above"), std::nullopt);
  EXPECT_EQ(files.Reads("/.editorconfig"), 0);
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "KEY"), std::nullopt);
  EXPECT_TRUE(FileContext(ws, "/w/x.txt").IsEmpty());
  EXPECT_FALSE(FileContext(ws, "/w/x.php").IsEmpty());
}

TEST(EditorConfig, SectionNamesMatchAsTheTranslationSays) {
  struct Case {
    const char* section;
    const char* path;  // the .editorconfig lies in /w
    bool matches;
  };
  const Case cases[] = {
      {"src", "/w/src/x/y.php", true},
      {"src", "/w/srcx/y.php", false},
      {"*.PHP", "/w/a.php", true},
      {"*.php", "/w/deep/er/a.php", true},
      {"a.php", "/w/lib/a.php", true},
      {"a.php", "/w/lib/ba.php", false},
      {"{a,b}.php", "/w/a.php", false},
      {"{a,b}.php", "/w/{a,b}.php", true},
      {"src/{a,b}.php", "/w/src/a.php", true},
      {"src/{a,b}.php", "/w/src/b.php", true},
      {"src/{a,b}.php", "/w/src/c.php", false},
      {"src/*.php", "/w/lib/src/a.php", true},
      {"src/*.php", "/w/src/a.phpx", true},
      {"src/*.php", "/w/src/.php", false},
      {"src/f{1..3}.php", "/w/src/f1..3.php", true},
      {"src/f{1..3}.php", "/w/src/f1.php", false},
      {"f{1..3}.php", "/w/f{1..3}.php", true},
      {"/src/**", "/w/src/a/b.php", true},
      {"**/*.inc", "/w/a/b.INC", true},
      {"**/vendor", "/w/x/vendor/a.php", true},
      {"**", "/w/anything", true},
      {"*.*", "/w/noext", true},
      {"src/**/*.php", "/w/src/a/b/c.php", true},
      {"src\\*.php", "/w/src/a.php", true},
      {"src/a}.php", "/w/src/a}.php", false},  // an unbalanced brace is no expression: never
      {".", "/w/a.php", false},
      {"..", "/w/a.php", false},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.Set("/w/.editorconfig", std::string("[") + c.section + "]\nk = v\n");
    auto ws = std::make_shared<Workspace>("/w", files.Reader());
    EXPECT_EQ(Convention(ws, c.path, "k").has_value(), c.matches) << c.section << " vs " << c.path;
  }
}

TEST(EditorConfig, ADuplicateKeyDropsTheWholeFileAndAnEmptyValueIsFound) {
  FakeFiles files;
  files.Set("/w/.editorconfig", "[*.php]\nempty =\n");
  files.Set("/w/src/.editorconfig", "[*.php]\nindent = 2\n[*.inc]\nx = 1\nx = 2\n");
  auto ws = std::make_shared<Workspace>("/w", files.Reader());
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "indent"), std::nullopt);
  EXPECT_EQ(Convention(ws, "/w/src/a.php", "empty"), "");
}

TEST(EditorConfig, TheRootTestIsATextPrefix) {
  FakeFiles files;
  files.Set("/w2/.editorconfig", "[*]\nk = w2\n");
  auto ws = std::make_shared<Workspace>("/w", files.Reader());
  EXPECT_EQ(Convention(ws, "/w2/a.php", "k"), "w2");
}

TEST(EditorConfig, ACraftedSectionNameAnswersInMilliseconds) {
  // Exponential backtracking, once with no 'z' anywhere and once with a 'z'
  // after a byte that fails it, so the search cannot give up early.
  std::string name = "src/{{a+}+}+z";
  auto predicate = GlobHelper::GlobToPredicate(name);
  std::string path = "/w/src/" + std::string(10000, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(predicate(path, 2));
  EXPECT_FALSE(predicate(path + "bz", 2));
  EXPECT_TRUE(predicate("/w/src/aaz", 2));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, 2s);  // milliseconds when idle; generous for a loaded machine
}

TEST(EditorConfig, InvalidationRaisesChangeOnlyWhenSomethingChanged) {
  FakeFiles files;
  files.Set("/w/.editorconfig", "[*]\nk = 1\n");
  auto ws = std::make_shared<Workspace>("/w", files.Reader());
  int changes = 0;
  ws->OnChange().Subscribe([&](const IConventionProvider&) { ++changes; });
  FileContext context(ws, "/w/a/b.php");
  std::string value;
  ASSERT_TRUE(context.TryGetConvention("k", value));
  EXPECT_EQ(value, "1");

  // Without invalidation the first data keeps serving.
  files.Set("/w/.editorconfig", "[*]\nk = 2\n");
  ASSERT_TRUE(context.TryGetConvention("k", value));
  EXPECT_EQ(value, "1");

  // /w/a/.editorconfig was looked for and cached as missing: no data, no change.
  EXPECT_FALSE(ws->InvalidateDirectory("/w/a"));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(ws->InvalidateEditorConfigFile("/w/b/.editorconfig", false));
  EXPECT_TRUE(ws->InvalidateEditorConfigFile("/w/b/.editorconfig", true));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ws->InvalidateEditorConfigFile("/w/.editorconfig", false));
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(context.TryGetConvention("k", value));
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(ws->InvalidateDirectory("/w/"));
  EXPECT_EQ(changes, 3);

  int disposed = 0;
  ws->OnDisposed().Subscribe([&](const Workspace&) { ++disposed; });
  ws->Dispose();
  ws->Dispose();
  EXPECT_EQ(disposed, 1);
}

TEST(EditorConfig, AHookedWatcherInvalidatesEditedFilesOnDisk) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("quillon-editorconfig-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src");
  std::ofstream(root / ".editorconfig") << "\xEF\xBB\xBF[*.php]\nindent_size = 4\n";
  {
    ConventionProviderFactory factory;
    auto ws = factory.CreateWorkspace(root.string());
    ASSERT_TRUE(factory.TryHookWatcher(ws));
    std::string file = (root / "src" / "a.php").string();
    EXPECT_EQ(Convention(ws, file, "indent_size"), "4");

    std::ofstream(root / "src" / ".editorconfig") << "[*.php]\nindent_size = 2\n";
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Convention(ws, file, "indent_size") != "2" && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Convention(ws, file, "indent_size"), "2");
    ws->Dispose();
  }
  fs::remove_all(root);
}

TEST(EditorConfig, MissingArgumentsAreRefused) {
  EXPECT_THROW(Workspace("/w", nullptr), Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(ConventionProviderFactory(nullptr, nullptr), Quillon::Platform::ArgumentNullException);
  ConventionProviderFactory withoutWatcher(nullptr, [](const std::string&) { return std::optional<std::string>(); });
  EXPECT_FALSE(withoutWatcher.TryHookWatcher(withoutWatcher.CreateWorkspace("/w")));
  EXPECT_FALSE(ConventionProviderFactory::TryOpenFile("/nonexistent/.editorconfig").has_value());
}
