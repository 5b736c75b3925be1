/*
 * Splits, compares and cuts UTF-16 paths that come as local paths or file URIs. IsSubPath and
 * IsEqual walk two SegmentEnumerators in step; an enumerator first strips the scheme through
 * TrimFileScheme, then trailing separators through TrimSlash, and hands out slices of what is
 * left. The name, suffix and extension functions work on the text as given and strip no scheme.
 * Apart from an enumerator's position, no state is kept between calls.
 */
#include "analysis/PathUtils.h"

#include "platform/FileLinks.h"
#include "platform/Uri.h"
#include "platform/Utf.h"

namespace Quillon::PHP::ControlFlow {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"/\\"); }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

PathUtils::SegmentEnumerator::SegmentEnumerator(std::u16string_view path) {
  std::u16string_view trimmed = TrimFileScheme(path, storage_);
  // Only a decoded URI ends up in storage_, so comparing pointers tells whose memory the slice is
  // in. For owned text source_ stays empty: a view kept there would still point at the old buffer
  // after the enumerator is copied or moved, while Text() builds its view anew.
  owned_ = !storage_.empty() && trimmed.data() == storage_.data();
  trimmed = TrimSlash(trimmed);
  // TrimSlash cuts only at the end, so shrinking storage_ to the new length gives exactly the
  // trimmed text.
  if (owned_)
    storage_.resize(trimmed.size());
  else
    source_ = trimmed;
}

bool PathUtils::SegmentEnumerator::MoveNext() {
  std::u16string_view text = Text();
  // The test is > and not >=, because an empty text still has one empty segment. For "a/b"
  // position_ goes 0, 2, 4, and 4 > 3 ends the walk.
  if (position_ > text.size()) {
    current_ = {};
    return false;
  }
  size_t found = text.find_first_of(u"/\\", position_);
  if (found == std::u16string_view::npos) found = text.size();
  current_ = text.substr(position_, found - position_);
  end_ = found;
  position_ = found + 1;
  return true;
}

bool PathUtils::TryTrimLocalPath(std::u16string_view path, int32_t& start, int32_t& length) {
  start = 0;
  length = static_cast<int32_t>(path.size());
  // Only the first 16 characters are searched, so a "://" deeper in a path does not make it a URI.
  size_t scheme = path.substr(0, 16).find(u"://");
  if (scheme == std::u16string_view::npos) return true;
  // The comparison is case-sensitive: "FILE" fails here and is left to the URI parser in
  // TrimFileScheme.
  if (path.substr(0, scheme) != u"file") return false;
  size_t from = scheme + 3;
  std::u16string_view local = path.substr(from);
  if (local.size() > 2 && local[0] == u'/' && local[2] == u':' && IsAsciiLetter(local[1])) {
    local.remove_prefix(1);
    ++from;
  }
  size_t cut = local.find_first_of(u"?#");
  if (cut != std::u16string_view::npos) local = local.substr(0, cut);
  // Tested after the cut, so a "%" in the query does not matter. A slice of the input cannot show
  // decoded text, hence the refusal.
  if (local.find(u'%') != std::u16string_view::npos) return false;
  start = static_cast<int32_t>(from);
  length = static_cast<int32_t>(local.size());
  return true;
}

// The result may point into `path` or into `storage`, so both must outlive it unchanged.
std::u16string_view PathUtils::TrimFileScheme(std::u16string_view path, std::u16string& storage) {
  int32_t start, length;
  if (TryTrimLocalPath(path, start, length)) return path.substr(static_cast<size_t>(start), static_cast<size_t>(length));
  Platform::Uri uri;
  if (!Platform::Uri::TryCreate(path, Platform::UriKind::Absolute, uri)) return path;
  storage = uri.LocalPath();
  return storage;
}

std::u16string PathUtils::TrimFileScheme(std::u16string_view path) {
  std::u16string storage;
  std::u16string_view result = TrimFileScheme(path, storage);
  if (!storage.empty() && result.data() == storage.data()) return storage;
  return std::u16string(result);
}

std::u16string_view PathUtils::TrimSlash(std::u16string_view path) {
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return path;
}

bool PathUtils::IsSubPath(std::u16string_view directory, std::u16string_view path, std::u16string& relative,
                          StringComparison comparison) {
  // Cleared before the inputs are read, so neither of them may be a view into `relative`. A false
  // result leaves it empty.
  relative.clear();
  if (directory.empty()) {
    relative.assign(path);
    return true;
  }
  SegmentEnumerator dirs(directory);
  SegmentEnumerator segments(path);
  bool matched = false;
  while (dirs.MoveNext()) {
    if (!segments.MoveNext()) return false;
    if (!Platform::Equals(dirs.Current(), segments.Current(), comparison)) return false;
    matched = true;
  }
  if (matched) {
    std::u16string_view text = segments.Text();
    size_t end = segments.CurrentEnd();
    // For "/a/b" and "/a/b/c.php" end is 4, the separator, and copying from 5 gives "c.php". It
    // has to be a copy, since the text may belong to the local enumerator.
    if (end < text.size()) relative.assign(text.substr(end + 1));
  }
  return true;
}

bool PathUtils::IsSubPath(std::u16string_view directory, std::u16string_view path, StringComparison comparison) {
  std::u16string relative;
  return IsSubPath(directory, path, relative, comparison);
}

bool PathUtils::IsEqual(std::u16string_view path1, std::u16string_view path2, StringComparison comparison) {
  SegmentEnumerator a(path1);
  SegmentEnumerator b(path2);
  while (true) {
    // Both advance before any test, so the walks stay in step and a path that merely begins with
    // the other one differs.
    bool moreA = a.MoveNext();
    bool moreB = b.MoveNext();
    if (moreA != moreB) return false;
    if (!moreA) return true;
    if (!Platform::Equals(a.Current(), b.Current(), comparison)) return false;
  }
}

int32_t PathUtils::IndexOfPathSegment(std::u16string_view path, std::u16string_view segment,
                                      StringComparison comparison) {
  if (segment.empty() || segment.size() > path.size()) return -1;
  const size_t n = segment.size();
  for (size_t at = 0; at + n <= path.size(); ++at) {
    if (!Platform::Equals(path.substr(at, n), segment, comparison)) continue;
    // The ends of the path count as boundaries too. In "/mylib/lib" the "lib" at 3 fails because
    // of the "y" before it, and the result is 7.
    bool startOk = at == 0 || IsSeparator(path[at - 1]);
    bool endOk = at + n == path.size() || IsSeparator(path[at + n]);
    if (startOk && endOk) return static_cast<int32_t>(at);
    // An occurrence inside a longer name: search on after it.
    at += n - 1;
  }
  return -1;
}

bool PathUtils::EndsWithPath(std::u16string_view path, std::u16string_view suffix, StringComparison comparison) {
  auto cut = [](std::u16string_view text) {
    size_t sep = LastSeparator(text);
    // A separator at index 0 goes with the cut: "/b/c.php" becomes "/b", then empty, which ends
    // the loop.
    return sep == std::u16string_view::npos || sep == 0 ? text.substr(0, 0) : text.substr(0, sep);
  };
  while (!suffix.empty()) {
    if (!Platform::Equals(GetFileName(suffix), GetFileName(path), comparison)) return false;
    suffix = cut(suffix);
    path = cut(path);
  }
  return true;
}

std::u16string_view PathUtils::GetFileName(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  return sep == std::u16string_view::npos ? path : path.substr(sep + 1);
}

std::u16string_view PathUtils::GetDirectoryName(std::u16string_view path) {
  size_t sep = LastSeparator(path);
  if (sep == std::u16string_view::npos || sep == 0) return path.substr(0, 0);
  return path.substr(0, sep);
}

std::u16string_view PathUtils::GetFileNameWithoutExtension(std::u16string_view path) {
  std::u16string_view name = GetFileName(path);
  // Searched in the name alone, so a dot in a directory does not count: "a.tar.gz" gives "a.tar",
  // "v1.2/readme" gives "readme".
  size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

std::u16string_view PathUtils::TrimExtension(std::u16string_view path) {
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return path;
  size_t sep = LastSeparator(path);
  // In "/v1.2/readme" the dot is at 3 and the separator at 5, so the dot belongs to a directory.
  if (sep != std::u16string_view::npos && sep > dot) return path;
  return path.substr(0, dot);
}

bool PathUtils::TryResolveLinkTarget(std::u16string_view path, std::u16string& target) {
  return Platform::TryResolveDirectoryLink(path, target);
}

}  // namespace Quillon::PHP::ControlFlow
