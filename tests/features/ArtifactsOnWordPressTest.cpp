// The PHP regions of every file of a real PHP tree against PHP's own lexer:
// one region per open tag, in order and disjoint, each opening separator as
// long as its tag without trailing white space.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "features/editor/PhpArtifactsProvider.h"
#include "platform/Utf.h"
#include "text/LineBreaks.h"

namespace fs = std::filesystem;
using Quillon::PHP::Features::Editor::PhpArtifactsProvider;

namespace {

// For each file: the lengths of its open tags without trailing white space,
// as PHP reads them (short tags off, as PHP's production settings have it).
std::map<std::string, std::vector<int>> OpenTagsByPhp(const fs::path& root) {
  const fs::path script = fs::temp_directory_path() / ("quillon-open-tags-" + std::to_string(::getpid()) + ".php");
  std::ofstream(script) << R"(<?php
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($argv[1], FilesystemIterator::SKIP_DOTS));
foreach ($it as $f) {
  if (!$f->isFile() || strtolower($f->getExtension()) !== 'php') continue;
  $text = file_get_contents($f->getPathname());
  if (!mb_check_encoding($text, 'UTF-8')) continue;
  $lengths = [];
  foreach (token_get_all($text) as $t)
    if (is_array($t) && ($t[0] === T_OPEN_TAG || $t[0] === T_OPEN_TAG_WITH_ECHO))
      $lengths[] = mb_strlen(rtrim($t[1]), 'UTF-8');
  echo $f->getPathname(), "\t", implode(',', $lengths), "\n";
}
)";
  const std::string command = "php -d short_open_tag=0 '" + script.string() + "' '" + root.string() + "'";
  std::map<std::string, std::vector<int>> result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string output;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  fs::remove(script);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::vector<int> lengths;
    std::istringstream parts(line.substr(tab + 1));
    for (std::string part; std::getline(parts, part, ',');) lengths.push_back(std::stoi(part));
    result[line.substr(0, tab)] = std::move(lengths);
  }
  return result;
}

TEST(ArtifactsOnWordPressTest, OneRegionPerOpenTagOfPhpsLexer) {
  const fs::path root = "/usr/share/wordpress";
  if (!fs::is_directory(root) || std::system("command -v php >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PHP or the WordPress sources are not installed";
  const auto expected = OpenTagsByPhp(fs::canonical(root));
  ASSERT_GT(expected.size(), 500u);
  size_t files = 0;
  for (const auto& [path, lengths] : expected) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::u16string text = Quillon::Platform::Utf8ToUtf16(bytes.str());
    auto lines = Quillon::PHP::Text::LineBreaks::Create(text);
    const auto artifacts = PhpArtifactsProvider::FromText(text, *lines);
    ASSERT_EQ(artifacts.size(), lengths.size()) << path;
    for (size_t i = 0; i < artifacts.size(); ++i) {
      EXPECT_EQ(artifacts[i].leftSeparatorLength(), lengths[i]) << path << " #" << i;
      if (i > 0) {
        EXPECT_LE(artifacts[i - 1].outerSpan().End(), artifacts[i].outerSpan().Start) << path << " #" << i;
      }
    }
    ++files;
  }
  EXPECT_EQ(files, expected.size());
}

}  // namespace
