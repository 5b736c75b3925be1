#pragma once
// A book made from a PHP code base (see PackageBook.cpp).
#include <cstddef>
#include <string>
#include <vector>

namespace Quillon::Tools::Books {

struct PackageBookCounts {
  size_t Files = 0, Parsed = 0;
  size_t Functions = 0, Types = 0, Methods = 0, ClassConstants = 0, Properties = 0, Constants = 0, Aliases = 0;
};

// Parses the given files of the code base at root (absolute or relative
// paths) and writes the book's JSON to jsonOut. Throws on failure.
PackageBookCounts MakePackageBook(const std::string& root, const std::vector<std::string>& files, const std::string& jsonOut);

}  // namespace Quillon::Tools::Books
