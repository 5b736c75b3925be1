// Every doc comment of the WordPress sources parses, renders and classifies
// its references without an exception (and, in the sanitized build, without a
// memory or undefined-behaviour report); tag spans stay inside their comment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "phpdoc/text/DocBlockText.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace Quillon::PHP::DocComments {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoot = Quillon::Testing::kWordPressRoot;

// Errors go to `ec` instead of being thrown. If the root can't be opened, the iterator equals
// `end` from the start, so the list comes back empty and the test below skips.
std::vector<fs::path> PhpFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(kRoot, fs::directory_options::skip_permission_denied, ec), end; it != end;
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && it->path().extension() == ".php") files.push_back(it->path());
  }
  return files;
}

// How many lines of a comment begin (after the "*" and at most 10 blanks) with
// "@param" or "@return" followed by a blank: each must become a tag of its own.
size_t LineStartTypedTags(std::u16string_view comment) {
  size_t count = 0;
  size_t line = 0;
  while (line < comment.size()) {
    size_t end = comment.find(u'\n', line);
    if (end == std::u16string_view::npos) end = comment.size();
    std::u16string_view l = comment.substr(line, end - line);
    size_t i = 0;
    while (i < l.size() && (l[i] == u' ' || l[i] == u'\t')) ++i;
    // A star directly before "/" is the comment's close and not a line prefix. The size test comes
    // first so that a star at the very end of a line doesn't read past the view.
    if (i < l.size() && l[i] == u'*' && (i + 1 >= l.size() || l[i + 1] != u'/')) {
      ++i;
      size_t blanks = 0;
      while (i < l.size() && (l[i] == u' ' || l[i] == u'\t')) ++i, ++blanks;
      std::u16string_view rest = l.substr(i);
      // In " * @param int $x" one blank follows the star and `rest` starts with "@param ", so the
      // line counts. "@params" does not, since a blank must follow the name; only "@return" may
      // also end the line. The limit of 10 is the tokenizer's own: after 11 blanks it puts an
      // empty text token before the tag.
      if (blanks <= 10 && (rest.starts_with(u"@param ") || rest.starts_with(u"@return ") || rest == u"@return" ||
                           rest.starts_with(u"@param\t") || rest.starts_with(u"@return\t")))
        ++count;
    }
    line = end + 1;
  }
  return count;
}

// The "/** ... */" comments of a text with their offsets, by a plain scan.
std::vector<std::pair<int32_t, std::u16string_view>> DocComments(std::u16string_view text) {
  std::vector<std::pair<int32_t, std::u16string_view>> out;
  for (size_t at = text.find(u"/**"); at != std::u16string_view::npos; at = text.find(u"/**", at + 1)) {
    size_t end = text.find(u"*/", at + 3);
    if (end == std::u16string_view::npos) break;
    out.emplace_back(static_cast<int32_t>(at), text.substr(at, end + 2 - at));
    // The next search starts one past this, on the "/" of the close, so comments never overlap.
    at = end;
  }
  return out;
}

TEST(DocWordPressTest, EveryDocCommentParses) {
  std::vector<fs::path> files = PhpFiles();
  if (files.empty()) GTEST_SKIP() << "no WordPress sources under " << kRoot;

  std::atomic<size_t> next{0}, comments{0}, tags{0}, typedTags{0}, expectedTypedTags{0};
  std::mutex failuresLock;
  std::vector<std::string> failures;
  auto work = [&] {
    // Each `fetch_add` hands out an index once, so no file is read by two threads. A thread stops
    // when its index is past the end.
    for (size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
      std::ifstream in(files[i], std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      std::u16string text = Platform::Utf8ToUtf16(buffer.str());
      for (auto [offset, comment] : DocComments(text)) {
        // The `try` surrounds a single comment, so one that throws is recorded and the remaining
        // comments of the file are still checked.
        try {
          // The block gets its place in the whole file, which is why the tag spans are compared
          // with `offset` further down and not with 0.
          DocBlock block(Text::Span(offset, static_cast<int32_t>(comment.size())), comment);
          std::u16string summary;
          block.HasSummary(summary);
          DocBlockTextExtensions::ToMarkdown(DocBlockText(summary));
          expectedTypedTags.fetch_add(LineStartTypedTags(comment), std::memory_order_relaxed);
          for (auto* e = block.FirstEntry(); e; e = e->Next()) {
            auto* tag = static_cast<CommonTag*>(e);
            if ((dynamic_cast<ParamTag*>(tag) && tag->NameView() == u"param") || tag->NameView() == u"return")
              typedTags.fetch_add(1, std::memory_order_relaxed);
            tags.fetch_add(1, std::memory_order_relaxed);
            Text::Span s = tag->Span();
            if (s.Start < offset || s.End() > offset + static_cast<int32_t>(comment.size())) {
              std::lock_guard lock(failuresLock);
              failures.push_back(files[i].string() + ": span of " + Platform::Utf16ToUtf8(tag->ToString()));
            }
            DocBlockTextExtensions::ToMarkdown(DocBlockText(std::u16string(tag->DescriptionView())));
            if (auto* see = dynamic_cast<SeeTag*>(tag)) {
              SeeTag::SeeTarget target;
              SeeTag::ParseSee(see->DescriptionView(), see->TextSpan().Start, target);
            }
            tag->ToString();
          }
          comments.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception& ex) {
          std::lock_guard lock(failuresLock);
          failures.push_back(files[i].string() + ": " + ex.what());
        }
      }
    }
  };
  // `hardware_concurrency` may return 0. The bounds turn 0 into 2 threads and 16 into 8.
  std::vector<std::thread> threads;
  unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  // After the joins no thread writes any more, so `failures` is read without its lock and the
  // relaxed counters hold their final values.
  for (auto& t : threads) t.join();

  for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty());
  std::printf("%zu comments, %zu tags in %zu files; %zu of %zu line-start param and return tags\n", comments.load(),
              tags.load(), files.size(), typedTags.load(), expectedTypedTags.load());
  // These lower bounds keep the test from passing when the scan finds next to nothing.
  EXPECT_GT(comments.load(), 10000u);
  EXPECT_GT(tags.load(), comments.load());
  // no tag is swallowed by the text or the brace blocks of another
  EXPECT_EQ(typedTags.load(), expectedTypedTags.load());
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
