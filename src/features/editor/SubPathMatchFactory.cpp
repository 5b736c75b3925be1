#include "features/editor/SubPathMatchFactory.h"

#include <string>
#include <vector>

namespace Quillon::PHP::Editor {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The path without trailing separators, split at every separator; empty
// segments count.
std::vector<std::u16string_view> Segments(std::u16string_view path) {
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  std::vector<std::u16string_view> segments;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || IsSeparator(path[i])) {
      segments.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return segments;
}

std::u16string_view Trim(std::u16string_view text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A class "[...]" at the start of `pattern`: its length (brackets included)
// and whether `c` belongs to it; length 0 when no ']' closes it.
size_t MatchClass(std::u16string_view pattern, char16_t c, bool& inClass) {
  size_t close = pattern.find(u']', 1);
  if (close == std::u16string_view::npos) return 0;
  std::u16string_view body = pattern.substr(1, close - 1);
  bool negate = !body.empty() && body[0] == u'!';
  if (negate) body.remove_prefix(1);
  bool found;
  if (body.size() == 3 && body[1] == u'-')
    found = c >= body[0] && c <= body[2];
  else
    found = body.find(c) != std::u16string_view::npos;
  inClass = negate ? !found : found;
  return close + 1;
}

bool MatchFrom(std::u16string_view pattern, std::u16string_view text) {
  while (!pattern.empty()) {
    char16_t p = pattern[0];
    if (p == u'*') {
      if (pattern.size() == 1) return true;
      std::u16string_view rest = pattern.substr(1);
      // Zero or more characters, never the whole remaining text.
      for (size_t i = 0; i < text.size(); ++i)
        if (MatchFrom(rest, text.substr(i))) return true;
      return false;
    }
    if (text.empty()) return false;
    if (p == u'[') {
      bool inClass = false;
      if (size_t length = MatchClass(pattern, text[0], inClass)) {
        if (!inClass) return false;
        pattern.remove_prefix(length);
        text.remove_prefix(1);
        continue;
      }
    }
    if (p != u'?' && p != text[0]) return false;
    pattern.remove_prefix(1);
    text.remove_prefix(1);
  }
  return text.empty();
}

bool PatternMatches(const std::vector<std::u16string_view>& pattern, size_t p, const std::vector<std::u16string_view>& path,
                    size_t s) {
  bool anyDepth = false;
  for (; p < pattern.size(); ++p) {
    if (pattern[p] == u"**") {
      anyDepth = true;
      continue;
    }
    if (anyDepth) {
      for (size_t from = s; from < path.size(); ++from)
        if (PatternMatches(pattern, p, path, from)) return true;
      return false;
    }
    if (s >= path.size() || path[s].empty() || !SubPathMatchFactory::SegmentMatches(pattern[p], path[s])) return false;
    ++s;
  }
  return true;
}

}  // namespace

bool SubPathMatchFactory::SegmentMatches(std::u16string_view pattern, std::u16string_view segment) {
  if (pattern == u"*") return true;
  if (pattern.find_first_of(u"*[?") == std::u16string_view::npos) return pattern == segment;
  return MatchFrom(pattern, segment);
}

bool SubPathMatchFactory::TryCreateMatcher(std::u16string_view pattern, SubPathMatchCallback& matcher) {
  pattern = Trim(pattern);
  if (pattern.empty()) return false;
  if (pattern == u"**" || pattern == u"**/*" || pattern == u"/") {
    matcher = [](std::u16string_view) { return true; };
    return true;
  }
  if (pattern.size() > 3 && pattern.substr(0, 3) == u"**/" &&
      pattern.substr(3).find_first_of(u"/*?[{") == std::u16string_view::npos) {
    matcher = [name = std::u16string(pattern.substr(3))](std::u16string_view path) {
      for (auto segment : Segments(path))
        if (segment == name) return true;
      return false;
    };
    return true;
  }
  matcher = [text = std::u16string(pattern)](std::u16string_view path) {
    auto patternSegments = Segments(text);
    auto pathSegments = Segments(path);
    if (patternSegments.empty() || pathSegments.empty()) return false;
    return PatternMatches(patternSegments, 0, pathSegments, 0);
  };
  return true;
}

}  // namespace Quillon::PHP::Editor
