// Turns the book JSON that extract.php writes into the books the program
// carries: each file is read into the book records with the program's own
// reader, written back with its writer and gzip-compressed without a time
// stamp, so that what is committed is exactly what the program reads.
//
//   quillon-books JSON_DIR BOOKS_DIR
//
// Prints one line per book: name, JSON bytes, gzip bytes.
//
// The books of PHP code bases are made first, into the same JSON folder:
//
//   quillon-books package ROOT FILE_LIST JSON_OUT
//
// parses the files listed in FILE_LIST (one path a line) of the code base at
// ROOT and writes its book's JSON; prints the counts as one JSON object.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "PackageBook.h"
#include "model/library/ContentJson.h"
#include "platform/Zlib.h"

namespace fs = std::filesystem;
using Quillon::PHP::Manual::ContentJsonContext;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

}  // namespace

int PackageMain(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: quillon-books package ROOT FILE_LIST JSON_OUT\n";
    return 2;
  }
  try {
    std::vector<std::string> files;
    std::ifstream list(argv[3]);
    if (!list) throw std::runtime_error(std::string("cannot read ") + argv[3]);
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) files.push_back(line);
    std::sort(files.begin(), files.end());
    auto c = Quillon::Tools::Books::MakePackageBook(argv[2], files, argv[4]);
    std::cout << "{\"files\":" << c.Files << ",\"parsed\":" << c.Parsed << ",\"functions\":" << c.Functions
              << ",\"types\":" << c.Types << ",\"methods\":" << c.Methods << ",\"class constants\":" << c.ClassConstants
              << ",\"properties\":" << c.Properties << ",\"constants\":" << c.Constants << ",\"aliases\":" << c.Aliases
              << "}\n";
  } catch (const std::exception& e) {
    std::cerr << "quillon-books: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "package") return PackageMain(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: quillon-books JSON_DIR BOOKS_DIR\n";
    return 2;
  }
  try {
    fs::path input = argv[1];
    fs::path output = argv[2];
    fs::create_directories(output);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(input)) {
      if (entry.path().extension() == ".json" && entry.path().stem() != "sources") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string book = file.stem().string();
      auto content = ContentJsonContext::ReadContent(ReadAll(file));
      if (!content) throw std::runtime_error(file.string() + " holds no book");
      std::string json = ContentJsonContext::ToJson(*content);
      // What is written must read back as the same records.
      auto again = ContentJsonContext::ReadContent(json);
      if (!again || !ContentJsonContext::Equals(*content, *again)) {
        throw std::runtime_error(book + ": the written book does not read back the same");
      }
      // Level 9 and zlib's gzip header, which carries no time stamp or name.
      auto compressed = Quillon::Platform::GzipCompress(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()), 9);
      WriteAll(output / (book + ".json.gz"), compressed);
      std::cout << book << '\t' << json.size() << '\t' << compressed.size() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "quillon-books: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
