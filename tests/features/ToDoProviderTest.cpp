// To-do notes in comments: the markers of line, block and doc comments, the
// words that look alike but are none, where the marker lies; and over every
// file of a real PHP tree, the notes that PHP's own lexer finds by the same
// rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "features/todo/ToDoProvider.h"
#include "platform/Utf.h"
#include "text/LineBreaks.h"

namespace fs = std::filesystem;
using Quillon::PHP::Features::Todo::ToDoNote;
using Quillon::PHP::Features::Todo::ToDoProvider;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;

namespace {

constexpr auto kFeatures = static_cast<Quillon::PHP::Syntax::LanguageFeatures>(0x1FFF0);

std::vector<ToDoNote> Notes(const std::string& code) {
  std::vector<ToDoNote> notes;
  ToDoProvider::CollectToDoLocations(notes, Utf8ToUtf16(code), kFeatures);
  return notes;
}

// The expected notes are flattened into one string, and a second note simply continues it after
// another "|".
struct Case {
  const char* code;
  // "tag|content|tag start|tag length|location start|location length", or
  // "" for no note.
  const char* expected;
};

TEST(ToDoProviderTest, MarkersOfLineBlockAndDocComments) {
  const Case cases[] = {
      {"<?php // TODO: text\n", "TODO:|text|9|5|6|13"},
      {"<?php # @todo text\n", "@todo|text|8|5|6|12"},
      {"<?php //todo\n", "todo||8|4|6|6"},
      {"<?php #tod\n", ""},
      {"<?php // todos are many\n", ""},
      {"<?php // fix this todo\n", ""},
      {"<?php // ToDo later\n", "ToDo|later|9|4|6|13"},
      {"<?php /*\n * todo x\n */\n", "todo|x|12|4|6|16"},
      {"<?php /* todo1 */\n", ""},
      {"<?php /* TODO fix */\n", "TODO|fix */|9|4|6|14"},
      {"<?php /* @todo: a\n   todo b */", "@todo|: a|9|5|6|24|todo|b */|21|4|6|24"},
      {"<?php /**\n * @todo Complete functionality.\n */\nfunction f() {}\n", "@todo|Complete functionality.|13|5|13|5"},
      {"<?php /** todo in a summary */ function f() {}\n", ""},
      {"<?php $a = '// todo: not a comment';\n", ""},
      {"<p>todo</p><?php\n", ""},
      {"<?php\n// no note here\n", ""},
  };
  for (const auto& c : cases) {
    std::string actual;
    for (const auto& note : Notes(c.code)) {
      // Adds the separator only between notes, so a snippet without any leaves the empty string
      // its row expects.
      if (!actual.empty()) actual += "|";
      actual += Utf16ToUtf8(note.Tag) + "|" + Utf16ToUtf8(note.Content) + "|" + std::to_string(note.TagSpan.Start) + "|" +
                std::to_string(note.TagSpan.Length) + "|" + std::to_string(note.Location.Start) + "|" +
                std::to_string(note.Location.Length);
    }
    EXPECT_EQ(actual, c.expected) << c.code;
  }
}

// This check runs on raw bytes, before any decoding. False must mean that no note is possible,
// while true only means that the file has to be looked at.
TEST(ToDoProviderTest, BytesThatCannotHoldANote) {
  auto may = [](const std::string& bytes) {
    return ToDoProvider::MayHoldTodo(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  };
  EXPECT_FALSE(may("<?php // to do later\n"));
  EXPECT_FALSE(may("tod"));
  EXPECT_TRUE(may("<?php # ToDo"));
  EXPECT_TRUE(may("TODO"));
  // The length is given because the literal contains zero bytes, at the first of which a plain
  // conversion would stop. After a UTF-16 byte order mark even "to" alone must pass.
  EXPECT_TRUE(may(std::string("\xFF\xFEt\0o\0", 6)));
}

TEST(ToDoProviderTest, BlockCommentLinesAfterCarriageReturns) {
  // The marker's offset counts the two characters of each "\r\n".
  const auto notes = Notes("<?php /* a\r\n  todo b\r\n*/");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].TagSpan.Start, 14);
  EXPECT_EQ(Utf16ToUtf8(notes[0].Content), "b");
}

// Each note as (line, tag, content), found by PHP's lexer and the same rules.
using Found = std::tuple<std::string, int, std::string, std::string>;

// Runs a PHP script over the tree and parses its tab-separated lines. If PHP cannot be started the
// set is empty, which the caller's minimum count turns into a failure.
std::set<Found> NotesByPhp(const fs::path& root) {
  const fs::path script = fs::temp_directory_path() / ("quillon-todos-" + std::to_string(::getpid()) + ".php");
  // For doc comments the script prints an empty content, because a tag's text can span lines that
  // it does not join. The caller blanks the content on its side to match. Files that are not valid
  // UTF-8 are passed over.
  std::ofstream(script) << R"PHP(<?php
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($argv[1], FilesystemIterator::SKIP_DOTS));
foreach ($it as $f) {
  if (!$f->isFile() || strtolower($f->getExtension()) !== 'php') continue;
  $text = file_get_contents($f->getPathname());
  if (!mb_check_encoding($text, 'UTF-8') || stripos($text, 'todo') === false) continue;
  foreach (token_get_all($text) as $t) {
    if (!is_array($t) || ($t[0] !== T_COMMENT && $t[0] !== T_DOC_COMMENT)) continue;
    [$kind, $c, $line] = $t;
    $out = function ($l, $tag, $content) use ($f) { echo $f->getPathname(), "\t", $l, "\t", $tag, "\t", $content, "\n"; };
    if ($kind === T_DOC_COMMENT) {
      // Only the marker's line: a tag's text may run on over more lines.
      foreach (preg_split('/\r\n|\r|\n/', $c) as $i => $l)
        if (preg_match('/^[\s\/*]*(@todo)(?![\w-])/i', $l)) $out($line + $i, '@todo', '');
    } elseif ($c[0] === '#' || str_starts_with($c, '//')) {
      if (strlen($c) <= 4) continue;
      if (preg_match('/^[\/#\s]*(@?\pL+)(:?)(.*)$/su', $c, $m) && strcasecmp($m[1], 'todo') * strcasecmp($m[1], '@todo') == 0)
        $out($line, $m[1] . $m[2], trim($m[3]));
    } elseif (strlen($c) >= 6 && stripos($c, 'todo') !== false) {
      foreach (preg_split('/\r\n|\r|\n/', $c) as $i => $l) {
        $r = ltrim($l, " \t/*");
        $n = ($r !== '' && $r[0] === '@') ? 5 : 4;
        if (strcasecmp(substr($r, 0, $n), $n == 5 ? '@todo' : 'todo') != 0) continue;
        if (strlen($r) > $n && preg_match('/^[\pL\pN]/u', substr($r, $n))) continue;
        $out($line + $i, substr($r, 0, $n), trim(substr($r, $n)));
      }
    }
  }
}
)PHP";
  const std::string command = "php '" + script.string() + "' '" + root.string() + "'";
  std::set<Found> result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string output;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  // The script can go only now: pclose has waited for PHP to finish with it.
  fs::remove(script);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> parts;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    // An empty content leaves no fourth field, because getline yields nothing after the last tab,
    // so it is added here. Content that itself contains a tab is cut at that tab.
    parts.resize(4);
    // A line whose second field is not a number makes stoi throw, which fails the test. Equal
    // notes on the same line fall together in the set, on this side and on the caller's.
    result.emplace(parts[0], std::stoi(parts[1]), parts[2], parts[3]);
  }
  return result;
}

TEST(ToDoProviderTest, EveryNoteOfWordPressAgreesWithPhpsLexer) {
  const fs::path root = "/usr/share/wordpress";
  if (!fs::is_directory(root) || std::system("command -v php >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PHP or the WordPress sources are not installed";
  // The script prints paths below the root it is given. Those same strings open the files and
  // serve as keys below, so both sides spell each path alike.
  const auto expected = NotesByPhp(fs::canonical(root));
  // Keeps the test from passing on an empty or nearly empty result, such as after a script error.
  ASSERT_GT(expected.size(), 20u);
  std::set<std::string> files;
  // Only files in which PHP found a note take part in the comparison.
  for (const auto& found : expected) files.insert(std::get<0>(found));
  std::set<Found> actual;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::u16string text = Utf8ToUtf16(bytes.str());
    auto lines = Quillon::PHP::Text::LineBreaks::Create(text);
    std::vector<ToDoNote> notes;
    ToDoProvider::CollectToDoLocations(notes, text, kFeatures);
    for (const auto& note : notes) {
      int32_t line = 0;
      lines->TryGetLineAtPosition(note.TagSpan.Start, line);
      // The location of a doc comment's note starts at its tag, while that of any other starts
      // with "/" or "#". The first two characters therefore tell them apart.
      const bool doc = text.substr(note.Location.Start, 2) == u"@t" || text.substr(note.Location.Start, 2) == u"@T";
      // Line numbers here start at 0 and PHP's at 1.
      actual.emplace(path, line + 1, Utf16ToUtf8(note.Tag), doc ? "" : Utf16ToUtf8(note.Content));
    }
  }
  // Collected in both directions, so each disagreement is reported on its own with its file and
  // line.
  std::vector<Found> missing, extra;
  for (const auto& f : expected)
    if (!actual.count(f)) missing.push_back(f);
  for (const auto& f : actual)
    if (!expected.count(f)) extra.push_back(f);
  for (const auto& f : missing) ADD_FAILURE() << "missing " << std::get<0>(f) << ":" << std::get<1>(f) << " " << std::get<2>(f);
  for (const auto& f : extra) ADD_FAILURE() << "extra " << std::get<0>(f) << ":" << std::get<1>(f) << " " << std::get<2>(f);
}

}  // namespace
