#pragma once
// Glob patterns over relative paths, segment by segment: "**" any number of
// segments, '*' and '?' within a segment, "[a-z]", "[!0-9]" and "[abc]"
// classes. A pattern matches every path below what it names ("vendor" takes
// "vendor/a/b.php"). Letters compare exactly. '/' and '\' both separate.
#include <functional>
#include <string_view>

namespace Quillon::PHP::Editor {

using SubPathMatchCallback = std::function<bool(std::u16string_view path)>;

class SubPathMatchFactory {
 public:
  SubPathMatchFactory() = delete;
  // False for a pattern that is empty after trimming white space.
  static bool TryCreateMatcher(std::u16string_view pattern, SubPathMatchCallback& matcher);
  // One segment against one glob segment.
  static bool SegmentMatches(std::u16string_view pattern, std::u16string_view segment);
};

}  // namespace Quillon::PHP::Editor
