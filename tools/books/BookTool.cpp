// Turns the book JSON that extract.php writes into the books the program
// carries: each file is read into the book records with the program's own
// reader, written back with its writer and gzip-compressed without a time
// stamp, so that what is committed is exactly what the program reads.
//
//   quillon-books JSON_DIR BOOKS_DIR
//
// Prints one line per book: name, JSON bytes, gzip bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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

int main(int argc, char** argv) {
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
