#pragma once
// Asks PHP itself for its verdict on pieces of source: each source is written
// to a file of its own and handed to one php process (lint or run), several
// processes at a time. The validation and flow-check tests compare their own
// reports with these verdicts.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "../support/Corpus.h"

namespace Quillon::Testing {

struct PhpVerdict {
  bool Passed = false;  // exit code 0
  std::string Output;   // what php printed (standard output and errors)
};

enum class PhpMode { Lint, Run };

// The verdicts in the order of the sources; empty when php is not installed.
inline std::vector<PhpVerdict> AskPhp(const std::vector<std::string>& sources, PhpMode mode = PhpMode::Lint,
                                      unsigned parallel = 8) {
  namespace fs = std::filesystem;
  const std::string php = FindPhp();
  if (php.empty()) return {};
  static std::atomic<int> batch{0};
  const fs::path dir =
      fs::temp_directory_path() / ("quillon-agree-" + std::to_string(::getpid()) + "-" + std::to_string(batch++));
  fs::create_directories(dir);
  std::vector<PhpVerdict> verdicts(sources.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < sources.size(); i = next++) {
      const fs::path file = dir / ("s" + std::to_string(i) + ".php");
      {
        std::ofstream out(file, std::ios::binary);
        out << sources[i];
      }
      // No ini files: the verdict is the language's, not the machine's setup.
      const std::string cmd = "'" + php + "' -n -d display_errors=stderr -d error_reporting=-1 " +
                              (mode == PhpMode::Lint ? "-l " : "") + "'" + file.string() + "' 2>&1";
      std::string output;
      int status = -1;
      if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
        status = pclose(p);
      }
      verdicts[i].Passed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      verdicts[i].Output = std::move(output);
    }
  };
  std::vector<std::thread> threads;
  const unsigned n = std::max(1u, std::min<unsigned>(parallel, static_cast<unsigned>(sources.size())));
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return verdicts;
}

}  // namespace Quillon::Testing
