#pragma once
// The manual books: where a book is found (a resource of the program), how it
// is decompressed and read into a Content, and how records are written back.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/library/ManualModel.h"
#include "platform/Json.h"
#include "platform/JsonStream.h"
#include "platform/Zlib.h"

namespace Quillon::PHP::Manual {

// A book's resource (or a package file) that does not exist.
class FileNotFoundException : public std::runtime_error {
 public:
  explicit FileNotFoundException(const std::string& message) : std::runtime_error(message) {}
};

// Reading and writing of the stub model's records as JSON.
struct ContentJsonContext {
  // The limits that books are read with: the largest book is a few megabytes.
  static Platform::JsonReadOptions BookOptions();

  // One Content (null for a JSON null). Strict syntax for the books; package
  // files are lenient. Throws Platform::JsonException.
  static std::shared_ptr<Model::Content> ReadContent(const Platform::JsonChunkSource& source,
                                                     const Platform::JsonReadOptions& options = BookOptions(),
                                                     Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict);
  static std::shared_ptr<Model::Content> ReadContent(std::string_view json,
                                                     const Platform::JsonReadOptions& options = BookOptions(),
                                                     Platform::JsonSyntax syntax = Platform::JsonSyntax::Strict);
  static std::shared_ptr<Model::Function> ReadFunction(std::string_view json);

  // Every key of the record, nulls as null, the record's own keys before its base's.
  static void Write(Platform::JsonWriter& writer, const Model::Content& content);
  static void Write(Platform::JsonWriter& writer, const Model::Function& function);
  static std::string ToJson(const Model::Content& content);
  static std::string ToJson(const Model::Function& function);

  // Deep equality over every key.
  static bool Equals(const Model::Content& a, const Model::Content& b);
  static bool Equals(const Model::Function& a, const Model::Function& b);
};

struct ManualProvider {
  static constexpr std::string_view ResourcePrefix = "Quillon.PHP.Manual.Resources.";
  static constexpr std::string_view ResourceSuffix = ".json.gz";

  // Null is "default"; lower case, "_" as "-".
  static std::u16string NormalizeName(std::optional<std::u16string_view> name);
  // The book's JSON, inflated while it is read. Throws FileNotFoundException
  // for a book that is not carried.
  static std::unique_ptr<Platform::InflateStream> GetManualJsonStream(std::optional<std::u16string_view> name);
  // The book read into records; nothing is cached.
  static std::shared_ptr<Model::Content> GetManual(std::optional<std::u16string_view> name);
  // A book's gzip bytes read into records as GetManual reads the carried
  // ones. Throws Platform::JsonException and the inflater's errors.
  static std::shared_ptr<Model::Content> ReadManual(std::span<const uint8_t> bytes);
  // The names of the books carried, in the order of their resources; no book is opened.
  static std::vector<std::u16string> GetBookNames();
};

}  // namespace Quillon::PHP::Manual
