/*
 * Answers questions about UTF-16 paths and URIs by looking at their text alone; only
 * LastWriteTimeOrNow touches the disk. The functions keep no state and can be called in any order.
 * Splitting into segments accepts both '/' and '\', whereas the stub file test looks for '/' only.
 */
#include "features/PathUtils2.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "frame/ClientUri.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Editor {

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// Compares each window of the part's length, so the cost grows with the product of both lengths.
// An empty part matches at once.
bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Platform::OrdinalIgnoreCase::Equals(text.substr(i, part.size()), part)) return true;
  return false;
}

}  // namespace

bool PathUtils2::IsInDefaultIgnoredFolder(std::u16string_view path) {
  static constexpr std::array<std::u16string_view, 7> Names = {u".git", u".svn", u".hg", u".DS_Store",
                                                                u".vs", u".history", u".vscode"};
  size_t start = 0;
  // A start equal to the length is still valid for substr, so a trailing separator gives an empty
  // segment. After the last segment start is one past the length, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view segment = path.substr(start, end - start);
    // A cheap filter before the comparisons. It relies on each listed name starting with a dot and
    // having at least three characters, as ".hg" does; a new name must fit or this test must
    // change.
    if (segment.size() >= 3 && segment[0] == u'.')
      for (auto name : Names)
        if (segment == name) return true;
    start = end + 1;
  }
  return false;
}

bool PathUtils2::IsMetadataUri(std::u16string_view uri) {
  return Platform::OrdinalIgnoreCase::StartsWith(uri, u"phpmanual://") || ContainsIgnoreCase(uri, u"$Metadata$");
}

bool PathUtils2::IsSpecialUri(std::u16string_view uri) {
  // Comes before the scheme is examined, so even a "file" URI with a '?' is special.
  if (Contains(uri, u"?")) return true;
  size_t colon = uri.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) return false;
  // A drive letter is taken for a scheme too: "C:\a.php" gives "C", which matches none of the
  // tests below.
  std::u16string_view scheme = uri.substr(0, colon);
  if (scheme == u"file") return false;
  if (scheme == u"embedded-html" || scheme == u"untitled" || scheme == u"phpmanual") return true;
  if (Contains(scheme, u"preview")) return true;
  constexpr std::u16string_view vendorSuffix = u"-anysphere";
  // The length is tested before the subtraction, which would wrap around for a shorter scheme.
  if (scheme.size() > 9 && scheme.size() >= vendorSuffix.size() &&
      scheme.substr(scheme.size() - vendorSuffix.size()) == vendorSuffix)
    return true;
  return Contains(scheme, u"chat");
}

// The folder part is dropped first, so the dot in "a.b/c" is not taken for an extension. The
// result is a view into the argument and lives no longer than its text.
std::u16string_view PathUtils2::GetExtension(std::u16string_view path) {
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

std::u16string PathUtils2::ToUri(std::u16string_view pathOrUri) {
  if (pathOrUri.empty() || Contains(pathOrUri, u"://")) return std::u16string(pathOrUri);
  // Such a URI has no "://", so without this test it would be turned into a file URI.
  if (pathOrUri.size() >= 9 && pathOrUri.substr(0, 9) == u"untitled:") return std::u16string(pathOrUri);
  return ::Quillon::LanguageServer::TextDocument::ClientUri::FromLocalPath(pathOrUri).ToString();
}

std::u16string PathUtils2::ChangeFileName(std::u16string_view pathOrUri, std::u16string_view newFileName) {
  const size_t slash = pathOrUri.find_last_of(u"/\\");
  if (slash == std::u16string_view::npos) return std::u16string(newFileName);
  std::u16string result(pathOrUri.substr(0, slash + 1));
  result.append(newFileName);
  return result;
}

// The file name must follow a slash: a bare "_ide_helper.php" is not recognised.
bool PathUtils2::IsIdeHelper(std::u16string_view path) {
  if (!Contains(path, u"_ide_helper")) return false;
  constexpr std::u16string_view helper = u"/_ide_helper.php";
  return Contains(path, u"/_laravel_idea/") || Contains(path, u"/_laravel_ide/") ||
         (path.size() >= helper.size() && path.substr(path.size() - helper.size()) == helper);
}

std::chrono::system_clock::time_point PathUtils2::LastWriteTimeOrNow(std::u16string_view path) {
  try {
    std::error_code error;
    const std::filesystem::path file(Platform::Utf16ToUtf8(path));
    // The error_code overload reports a missing file without throwing; the catch below covers
    // failures of the text conversion and the path construction.
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return std::chrono::system_clock::now();
    // File times use their own clock, so the value is moved to the system clock and then cast to
    // that clock's resolution.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
  } catch (...) {
    return std::chrono::system_clock::now();
  }
}

}  // namespace Quillon::PHP::Editor
