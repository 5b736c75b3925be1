#include "features/editor/SubPathMatchFactory.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace Quillon::PHP::Editor {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string_view Trim(std::u16string_view text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool InClass(std::u16string_view body, char16_t c) {
  const bool negate = !body.empty() && body[0] == u'!';
  if (negate) body.remove_prefix(1);
  bool found;
  if (body.size() == 3 && body[1] == u'-')
    found = c >= body[0] && c <= body[2];
  else
    found = body.find(c) != std::u16string_view::npos;
  return negate ? !found : found;
}

// A table of small values that lives in place for the usual sizes.
class SmallTable {
 public:
  explicit SmallTable(size_t size) {
    if (size > inPlace_.size()) more_.assign(size, 0);
    else std::fill_n(inPlace_.begin(), size, int8_t{0});
  }
  int8_t& operator[](size_t i) { return more_.empty() ? inPlace_[i] : more_[i]; }

 private:
  std::array<int8_t, 192> inPlace_;
  std::vector<int8_t> more_;
};

// One glob segment against one path segment. A '*' that ends the pattern
// takes the rest, even nothing; any other '*' takes zero or more characters
// but never all that remain. The table runs over the pattern's elements from
// the last to the first, one row of segment positions each.
bool MatchWild(std::u16string_view pattern, std::u16string_view text) {
  // The common forms first: "*.ext" is a suffix, "name*" a prefix.
  if (pattern.size() > 1 && pattern.find_first_of(u"?[") == std::u16string_view::npos) {
    const size_t star = pattern.find(u'*');
    if (star == 0 && pattern.find(u'*', 1) == std::u16string_view::npos) return text.ends_with(pattern.substr(1));
    if (star == pattern.size() - 1) return text.starts_with(pattern.substr(0, star));
  }
  struct Element {
    char16_t Kind;  // '*', '?', '[' (a class) or 'c' (one character)
    char16_t Char;
    std::u16string_view Body;
  };
  // Short segments, the usual ones, keep their tables in place.
  constexpr size_t kInPlace = 64;
  std::array<Element, kInPlace> elementsInPlace;
  std::vector<Element> elementsMore;
  size_t elementCount = 0;
  auto push = [&](Element element) {
    if (elementCount < kInPlace && elementsMore.empty()) {
      elementsInPlace[elementCount++] = element;
      return;
    }
    if (elementsMore.empty()) elementsMore.assign(elementsInPlace.begin(), elementsInPlace.begin() + static_cast<std::ptrdiff_t>(elementCount));
    elementsMore.push_back(element);
    ++elementCount;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t p = pattern[i];
    const size_t close = p == u'[' ? pattern.find(u']', i + 1) : std::u16string_view::npos;
    if (p == u'*' || p == u'?') {
      push({p, p, {}});
    } else if (close != std::u16string_view::npos) {
      push({u'[', p, pattern.substr(i + 1, close - i - 1)});
      i = close;
    } else {
      push({u'c', p, {}});
    }
  }
  const Element* elements = elementsMore.empty() ? elementsInPlace.data() : elementsMore.data();
  const size_t length = text.size();
  std::array<uint8_t, kInPlace + 1> rowA{}, rowB{};
  std::vector<uint8_t> moreA, moreB;
  uint8_t* next = rowA.data();
  uint8_t* current = rowB.data();
  if (length + 1 > rowA.size()) {
    moreA.assign(length + 1, 0);
    moreB.assign(length + 1, 0);
    next = moreA.data();
    current = moreB.data();
  }
  std::fill_n(next, length + 1, uint8_t{0});
  next[length] = 1;  // no pattern left: only the end of the text
  for (size_t e = elementCount; e-- > 0;) {
    const Element& element = elements[e];
    if (element.Kind == u'*') {
      if (e + 1 == elementCount) {
        std::fill_n(current, length + 1, uint8_t{1});
      } else {
        // The rest of the pattern from any of the positions t … length − 1.
        uint8_t any = 0;
        current[length] = 0;
        for (size_t t = length; t-- > 0;) {
          any = static_cast<uint8_t>(any | next[t]);
          current[t] = any;
        }
      }
    } else {
      current[length] = 0;
      for (size_t t = 0; t < length; ++t) {
        const char16_t c = text[t];
        const bool one = element.Kind == u'?' || (element.Kind == u'[' ? InClass(element.Body, c) : element.Char == c);
        current[t] = static_cast<uint8_t>(one && next[t + 1]);
      }
    }
    std::swap(current, next);
  }
  return next[0] != 0;
}

bool IsWild(std::u16string_view segment) { return segment.find_first_of(u"*[?") != std::u16string_view::npos; }

}  // namespace

PathSegments::PathSegments(std::u16string_view path) {
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i != path.size() && !IsSeparator(path[i])) continue;
    const std::u16string_view segment = path.substr(start, i - start);
    if (more_.empty() && count_ < kInPlace) {
      inPlace_[count_++] = segment;
    } else {
      if (more_.empty()) more_.assign(inPlace_, inPlace_ + count_);
      more_.push_back(segment);
    }
    start = i + 1;
  }
}

bool SubPathMatchFactory::SegmentMatches(std::u16string_view pattern, std::u16string_view segment) {
  if (pattern == u"*") return true;
  if (!IsWild(pattern)) return pattern == segment;
  return MatchWild(pattern, segment);
}

std::optional<SubPathPattern> SubPathPattern::Compile(std::u16string_view pattern) {
  pattern = Trim(pattern);
  if (pattern.empty()) return std::nullopt;
  SubPathPattern compiled;
  if (pattern == u"**" || pattern == u"**/*" || pattern == u"/") {
    compiled.kind_ = Kind::All;
    return compiled;
  }
  if (pattern.size() > 3 && pattern.substr(0, 3) == u"**/" &&
      pattern.substr(3).find_first_of(u"/*?[{") == std::u16string_view::npos) {
    compiled.kind_ = Kind::SegmentName;
    compiled.segments_.emplace_back(pattern.substr(3));
    return compiled;
  }
  compiled.kind_ = Kind::Segments;
  PathSegments segments(pattern);
  for (auto segment : segments.View()) {
    compiled.segments_.emplace_back(segment);
    compiled.wild_.push_back(segment != u"*" && segment != u"**" && IsWild(segment));
    compiled.anyDepth_ = compiled.anyDepth_ || segment == u"**";
  }
  return compiled;
}

bool SubPathPattern::Matches(std::u16string_view path) const {
  if (kind_ == Kind::All) return true;
  PathSegments segments(path);
  return Matches(segments.View());
}

bool SubPathPattern::Matches(std::span<const std::u16string_view> path) const {
  switch (kind_) {
    case Kind::All:
      return true;
    case Kind::SegmentName:
      for (auto segment : path)
        if (segment == segments_[0]) return true;
      return false;
    case Kind::Segments:
      break;
  }
  const size_t patterns = segments_.size(), count = path.size();
  if (patterns == 0 || count == 0) return false;
  auto one = [&](size_t p, std::u16string_view segment) {
    return !segment.empty() &&
           (wild_[p] ? MatchWild(segments_[p], segment) : segments_[p] == u"*" || segments_[p] == segment);
  };
  if (!anyDepth_) {
    // Without "**" the segments pair off one to one.
    if (count < patterns) return false;
    for (size_t p = 0; p < patterns; ++p)
      if (!one(p, path[p])) return false;
    return true;
  }
  // matched(p, s): the pattern from segment p, with no "**" pending, takes
  // the path from segment s. Each pair is worked out once: 0 unknown, 1 no,
  // 2 yes; a pattern segment meets a path segment at most once.
  const size_t width = count + 1;
  SmallTable matched((patterns + 1) * width);
  auto match = [&](auto& self, size_t p, size_t s) -> bool {
    if (p == patterns) return true;
    int8_t& memo = matched[p * width + s];
    if (memo != 0) return memo == 2;
    bool result = false;
    if (segments_[p] == u"**") {
      size_t q = p;
      while (q < patterns && segments_[q] == u"**") ++q;
      if (q == patterns) {
        result = true;
      } else {
        // The rest from q against the path from s, then from each later segment.
        for (size_t from = s; from < count && !result; ++from) result = self(self, q, from);
      }
    } else {
      result = s < count && one(p, path[s]) && self(self, p + 1, s + 1);
    }
    memo = result ? 2 : 1;
    return result;
  };
  return match(match, 0, 0);
}

bool SubPathMatchFactory::TryCreateMatcher(std::u16string_view pattern, SubPathMatchCallback& matcher) {
  auto compiled = SubPathPattern::Compile(pattern);
  if (!compiled) return false;
  matcher = [compiled = std::move(*compiled)](std::u16string_view path) { return compiled.Matches(path); };
  return true;
}

}  // namespace Quillon::PHP::Editor
