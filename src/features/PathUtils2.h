#pragma once
// Classification of document paths and URIs shared by the server's features:
// special schemes that are no workspace files, built-in metadata documents,
// folders that tools keep their own data in, Blade templates.
#include <chrono>
#include <string>
#include <string_view>

namespace Quillon::PHP::Editor {

class PathUtils2 {
 public:
  PathUtils2() = delete;
  // A Blade template: the name ends in ".blade.php", in exactly these letters
  // (a "x.Blade.php" is plain PHP).
  static bool IsBladeFile(std::u16string_view path) {
    constexpr std::u16string_view suffix = u".blade.php";
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  }
  // A segment of the path names a tool folder (".git", ".svn", ".hg",
  // ".DS_Store", ".vs", ".history", ".vscode"; exact letters).
  static bool IsInDefaultIgnoredFolder(std::u16string_view path);
  // A built-in manual or metadata document ("phpmanual://...", or "$Metadata$"
  // anywhere; letter case ignored).
  static bool IsMetadataUri(std::u16string_view uri);
  // A document that is no workspace file: any text with a '?', and the
  // editors' own schemes (untitled, embedded HTML, previews, chats, the
  // manual).
  static bool IsSpecialUri(std::u16string_view uri);
  // The characters after the last '.' of the last segment; empty without one.
  static std::u16string_view GetExtension(std::u16string_view path);
  // A URI as it stands ("://" in it, or "untitled:..."); a local path as its
  // file URI.
  static std::u16string ToUri(std::u16string_view pathOrUri);
  // The text up to its last '/' or '\', then the new name; the new name alone
  // without a separator.
  static std::u16string ChangeFileName(std::u16string_view pathOrUri, std::u16string_view newFileName);
  // The separator of URIs and of the paths the server keeps.
  static bool IsDirectorySeparator(char16_t c) { return c == u'/'; }
  // A generated IDE stub file: "_ide_helper" in the path and either one of
  // the stub folders or the name "_ide_helper.php".
  static bool IsIdeHelper(std::u16string_view path);
  // The file's last write time, or now when it cannot be read.
  static std::chrono::system_clock::time_point LastWriteTimeOrNow(std::u16string_view path);
};

}  // namespace Quillon::PHP::Editor
