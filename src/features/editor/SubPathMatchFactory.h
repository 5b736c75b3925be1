#pragma once
// Glob patterns over relative paths, segment by segment: "**" any number of
// segments, '*' and '?' within a segment, "[a-z]", "[!0-9]" and "[abc]"
// classes. A pattern matches every path below what it names ("vendor" takes
// "vendor/a/b.php"). Letters compare exactly. '/' and '\' both separate.
//
// Matching takes time bounded by the pattern's length times the path's: each
// pattern segment is compared with each path segment at most once, and each
// comparison is a table of pattern characters by segment characters. (A
// backtracking matcher takes exponential time on "*a*a*a*a*b" or
// "**/**/**/x", and a workspace's settings may hold such patterns.)
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::PHP::Editor {

using SubPathMatchCallback = std::function<bool(std::u16string_view path)>;

// The segments of a path: trailing separators removed, then split at every
// separator; empty segments count. The first ones live in place.
class PathSegments {
 public:
  explicit PathSegments(std::u16string_view path);
  PathSegments(const PathSegments&) = delete;
  PathSegments& operator=(const PathSegments&) = delete;
  std::span<const std::u16string_view> View() const {
    return more_.empty() ? std::span<const std::u16string_view>(inPlace_, count_)
                         : std::span<const std::u16string_view>(more_);
  }

 private:
  static constexpr size_t kInPlace = 24;
  std::u16string_view inPlace_[kInPlace];
  size_t count_ = 0;
  std::vector<std::u16string_view> more_;
};

// One compiled pattern.
class SubPathPattern {
 public:
  enum class Kind : uint8_t { All, SegmentName, Segments };
  // None for a pattern that is empty after trimming white space.
  static std::optional<SubPathPattern> Compile(std::u16string_view pattern);

  bool Matches(std::u16string_view path) const;
  bool Matches(std::span<const std::u16string_view> pathSegments) const;
  Kind PatternKind() const { return kind_; }

 private:
  Kind kind_ = Kind::All;
  std::vector<std::u16string> segments_;
  // Segments that need the character table ('*', '?', '[').
  std::vector<bool> wild_;
  // Some segment is "**".
  bool anyDepth_ = false;
};

class SubPathMatchFactory {
 public:
  SubPathMatchFactory() = delete;
  // False for a pattern that is empty after trimming white space.
  static bool TryCreateMatcher(std::u16string_view pattern, SubPathMatchCallback& matcher);
  // One segment against one glob segment.
  static bool SegmentMatches(std::u16string_view pattern, std::u16string_view segment);
};

}  // namespace Quillon::PHP::Editor
