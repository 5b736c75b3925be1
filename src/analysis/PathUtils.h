#pragma once
// Path operations shared by the whole server. Paths arrive from the editor as
// file URIs and from the workspace in the host's form, so every operation
// takes both "/" and "\" as separators, and a leading file scheme is stripped
// so that URIs and local paths compare alike. Results that are slices point
// into the input; where a result has to be decoded first, the caller gives
// the storage for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StringComparison.h"

namespace Quillon::PHP::ControlFlow {

using Platform::StringComparison;

class PathUtils {
 public:
  PathUtils() = delete;

  // The segments of a path (after TrimFileScheme and TrimSlash), split at
  // every "/" and "\". Empty segments count: "a//b" has three and "/a" two.
  class SegmentEnumerator {
   public:
    explicit SegmentEnumerator(std::u16string_view path);
    bool MoveNext();
    std::u16string_view Current() const { return current_; }
    // Where the current segment ends in Text().
    size_t CurrentEnd() const { return end_; }
    // The trimmed path the segments are taken from.
    std::u16string_view Text() const { return owned_ ? std::u16string_view(storage_) : source_; }

   private:
    std::u16string storage_;
    std::u16string_view source_;
    bool owned_ = false;
    size_t position_ = 0;
    size_t end_ = 0;
    std::u16string_view current_;
  };

  // The local part of a path or simple file URI, without copying: a plain
  // path is local as a whole (true); a "file://" URI gives what follows the
  // scheme, without the slash before a drive letter and without query and
  // fragment (true). Another scheme, or a file URI with escapes: false, and
  // start/length span the whole path.
  static bool TryTrimLocalPath(std::u16string_view path, int32_t& start, int32_t& length);

  // The local path: the slice of TryTrimLocalPath when it succeeds; else the
  // local path of the text parsed as an absolute URI (escapes decoded, into
  // `storage`); else the path unchanged.
  static std::u16string_view TrimFileScheme(std::u16string_view path, std::u16string& storage);
  static std::u16string TrimFileScheme(std::u16string_view path);

  // Without trailing separators (any number, either kind).
  static std::u16string_view TrimSlash(std::u16string_view path);

  static SegmentEnumerator EnumerateSegments(std::u16string_view path) { return SegmentEnumerator(path); }

  // Whether `path` lies in `directory` (or is it), segment by segment; a
  // path whose segment only begins with the directory's last segment is not
  // inside it. `relative` gets what follows the directory (empty when
  // nothing does). An empty directory contains every path.
  static bool IsSubPath(std::u16string_view directory, std::u16string_view path, std::u16string& relative,
                        StringComparison comparison);
  static bool IsSubPath(std::u16string_view directory, std::u16string_view path, StringComparison comparison);

  // The same segments, pairwise equal.
  static bool IsEqual(std::u16string_view path1, std::u16string_view path2, StringComparison comparison);

  // Where `segment` (which may hold separators itself) occurs as whole
  // segments of the path; -1 when nowhere or when it is empty.
  static int32_t IndexOfPathSegment(std::u16string_view path, std::u16string_view segment, StringComparison comparison);

  // Whether the last segments of the path are those of `suffix`; a leading
  // separator of the suffix is not compared.
  static bool EndsWithPath(std::u16string_view path, std::u16string_view suffix, StringComparison comparison);

  // After the last separator; the whole path when there is none.
  static std::u16string_view GetFileName(std::u16string_view path);
  // Before the last separator; empty when there is none or it is the first character.
  static std::u16string_view GetDirectoryName(std::u16string_view path);
  // GetFileName cut before its last "."; a name whose only "." is its first character becomes empty.
  static std::u16string_view GetFileNameWithoutExtension(std::u16string_view path);
  // Cut before the last "." unless a separator follows it.
  static std::u16string_view TrimExtension(std::u16string_view path);

  // True, with the full path of the final target, only when `path` is a
  // symbolic link whose final target is a directory. Not a link, a target
  // that is not a directory, a dangling link or any error of the file
  // system: false, and `target` is left empty. Never throws.
  static bool TryResolveLinkTarget(std::u16string_view path, std::u16string& target);
};

}  // namespace Quillon::PHP::ControlFlow
