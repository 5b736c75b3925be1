// The parser against PHP's own verdict: every WordPress file that "php -l"
// accepts parses into a tree with no syntax error, and files broken by
// deleting one token give an error wherever "php -l" reports one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ParserTestSupport.h"
#include "support/Corpus.h"

namespace ParserTesting {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HavePhp() { return std::system("php -v >/dev/null 2>&1") == 0; }

// "php -l" over the files, eight at a time: the files it rejects, with the
// line it names.
std::map<std::string, int> PhpRejected(const std::vector<std::string>& files, const fs::path& workDir) {
  // The inner block closes the stream, so the whole list is on disk before xargs reads it.
  fs::path list = workDir / "files.txt";
  {
    std::ofstream out(list);
    for (const auto& f : files) out << f << '\n';
  }
  // Splitting on newlines alone keeps spaces and quotes in paths intact, and -n 1 gives each file
  // its own php process. Error output is merged in because popen reads only standard output.
  std::string command = "xargs -d '\\n' -a '" + list.string() + "' -P 8 -n 1 php -n -l 2>&1";
  std::map<std::string, int> rejected;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty map can therefore also mean that the command did not start.
  if (!pipe) return rejected;
  char buffer[8192];
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    // "PHP Parse error:  syntax error, ... in /path/file.php on line 12"
    size_t in = line.rfind(" in /");
    size_t on = line.rfind(" on line ");
    if ((line.find("error") != std::string::npos) && in != std::string::npos && on != std::string::npos && on > in) {
      rejected[line.substr(in + 4, on - in - 4)] = std::atoi(line.c_str() + on + 9);
    }
  }
  pclose(pipe);
  return rejected;
}

// First has meaning only when Errors is above zero. HasTree is separate, since a parse can report
// errors and still yield a tree.
struct OurVerdict {
  bool HasTree = false;
  int Errors = 0;
  Span First = Span::Invalid();
};

OurVerdict ParseWithUs(const std::string& utf8) {
  RecordingSink sink;
  auto unit = CodeSourceUnit::ParseCode(U16(utf8), u"f.php", nullptr, &sink, LanguageFeatures::Php84Set);
  OurVerdict v;
  v.HasTree = unit->Ast() != nullptr;
  for (const auto& e : sink.Reported) {
    // Warnings (severity below error) do not count.
    if (e.Id == 181 || e.Id == 9 || e.Id == 13) continue;
    // The old value is tested, so only the first counted error sets the position.
    if (v.Errors++ == 0) v.First = e.Position;
  }
  return v;
}

// Offsets count UTF-16 units, so the text is converted before walking it. Lines start at 1: in
// "a\nb", offset 2 passes one newline and gives 2. An offset past the end stops at the last line.
int LineOf(const std::string& text, int32_t utf16Offset) {
  std::u16string t = U16(text);
  int line = 1;
  for (int32_t i = 0; i < utf16Offset && i < static_cast<int32_t>(t.size()); ++i) line += t[i] == u'\n';
  return line;
}

std::vector<std::string> WordPressFiles() {
  std::vector<std::string> files;
  const fs::path root = Quillon::Testing::kWordPressRoot;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(
           root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".php") files.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting keeps the sample taken by index the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// Calls work once for each index below count, from up to eight threads, so work must be callable
// concurrently. The shared counter hands out the indexes. Destroying the vector joins the threads
// before the function returns, and next is declared first so that it outlives them.
template <class F>
void ForEachParallel(size_t count, F work) {
  std::atomic<size_t> next{0};
  std::vector<std::jthread> threads;
  // hardware_concurrency may return 0, which the clamp turns into one thread.
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  }
}

TEST(ParserRealCodeTest, EveryWordPressFilePhpAcceptsParsesWithoutError) {
  std::vector<std::string> files = WordPressFiles();
  if (files.empty() || !HavePhp()) GTEST_SKIP() << "php-cli or the WordPress sources are not installed";
  fs::path work = fs::temp_directory_path() / ("parser-wp-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::map<std::string, int> rejected = PhpRejected(files, work);
  fs::remove_all(work);

  std::mutex mutex;
  std::vector<std::string> disagreements;
  size_t accepted = 0;
  ForEachParallel(files.size(), [&](size_t i) {
    // The map no longer changes here, so the workers can search it without the lock.
    if (rejected.count(files[i])) return;
    std::string text = ReadFile(files[i]);
    OurVerdict v = ParseWithUs(text);
    // Taken only after parsing, so that the slow part runs in parallel.
    std::lock_guard lock(mutex);
    ++accepted;
    if (!v.HasTree || v.Errors != 0) {
      disagreements.push_back(files[i] + ":" + std::to_string(LineOf(text, v.First.Start)) + " (" +
                              std::to_string(v.Errors) + " errors" + (v.HasTree ? "" : ", no tree") + ")");
    }
  });
  std::sort(disagreements.begin(), disagreements.end());
  for (const auto& d : disagreements) ADD_FAILURE() << "php -l accepts, we report an error: " << d;
  // Guards against passing with hardly any file compared.
  EXPECT_GT(accepted, 500u);
}

// Deletes one token from real files at a few places each.
TEST(ParserRealCodeTest, FilesWithADeletedTokenGiveAnErrorWherePhpReportsOne) {
  std::vector<std::string> all = WordPressFiles();
  if (all.empty() || !HavePhp()) GTEST_SKIP() << "php-cli or the WordPress sources are not installed";
  std::vector<std::string> sample;
  for (size_t i = 0; i < all.size(); i += 23) sample.push_back(all[i]);

  fs::path work = fs::temp_directory_path() / ("parser-broken-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<std::string> broken;
  std::vector<std::string> texts;
  for (size_t f = 0; f < sample.size(); ++f) {
    std::u16string text = U16(ReadFile(sample[f]));
    // The significant tokens of the file.
    std::vector<Span> tokens;
    // The lexer runs over the UTF-16 text, so its positions can cut that same string directly.
    Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php84Set);
    for (Tokens t = lexer.GetNextToken(); t != Tokens::END; t = lexer.GetNextToken()) {
      if (t != Tokens::T_WHITESPACE && t != Tokens::T_COMMENT && t != Tokens::T_DOC_COMMENT &&
          t != Tokens::T_INLINE_HTML && t != Tokens::T_OPEN_TAG) {
        tokens.push_back(lexer.TokenPosition());
      }
    }
    // Short files are skipped, so broken does not line up with sample; it lines up with texts,
    // which grows in step with it.
    if (tokens.size() < 10) continue;
    for (int k = 1; k <= 3; ++k) {
      // Cuts at one quarter, a half and three quarters: with 100 tokens, those at index 25, 50 and
      // 75.
      Span cut = tokens[tokens.size() * static_cast<size_t>(k) / 4];
      std::u16string mutated = text.substr(0, static_cast<size_t>(cut.Start)) + text.substr(static_cast<size_t>(cut.End()));
      fs::path out = work / (std::to_string(f) + "-" + std::to_string(k) + ".php");
      std::string utf8 = U8(mutated);
      // The temporary stream closes at the end of the statement, so the file is complete before
      // php reads it.
      std::ofstream(out, std::ios::binary) << utf8;
      broken.push_back(out.string());
      texts.push_back(std::move(utf8));
    }
  }
  std::map<std::string, int> rejected = PhpRejected(broken, work);
  fs::remove_all(work);
  // Without a single rejection the comparison below would check nothing.
  ASSERT_FALSE(rejected.empty());

  std::mutex mutex;
  std::vector<std::string> disagreements;
  ForEachParallel(broken.size(), [&](size_t i) {
    auto it = rejected.find(broken[i]);
    // Some deletions leave valid PHP, and those files are not compared.
    if (it == rejected.end()) return;
    OurVerdict v = ParseWithUs(texts[i]);
    // Any counted error is enough; the reported lines need not agree.
    if (v.Errors == 0) {
      std::lock_guard lock(mutex);
      disagreements.push_back(broken[i] + ": php -l reports line " + std::to_string(it->second) + ", we report nothing");
    }
  });
  for (const auto& d : disagreements) ADD_FAILURE() << d;
}

}  // namespace
}  // namespace ParserTesting
