#pragma once
// Classification of document paths shared by the server's features.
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
};

}  // namespace Quillon::PHP::Editor
