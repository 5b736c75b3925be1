#include "model/library/ContentJson.h"

#include <algorithm>
#include <span>

#include <unicode/uchar.h>

#include "model/library/JsonChunks.h"
#include "model/library/JsonRecords.h"
#include "model/library/ManualResources.h"
#include "platform/Ascii.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Manual {

namespace {

// The core book inflates to a few megabytes; a resource that inflates far
// beyond that is not a book.
constexpr size_t kMaxBookBytes = size_t(256) << 20;

// ASCII letters ignoring case, for resource names (which are ASCII).
size_t FindIgnoringCase(std::string_view text, std::string_view part, bool last) {
  if (part.size() > text.size()) return std::string_view::npos;
  size_t found = std::string_view::npos;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (Platform::EqualsAsciiIgnoreCase(text.substr(i, part.size()), part)) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

}  // namespace

Platform::JsonReadOptions ContentJsonContext::BookOptions() {
  Platform::JsonReadOptions options;
  options.MaxDepth = 64;
  options.MaxLength = kMaxBookBytes;
  return options;
}

std::shared_ptr<Model::Content> ContentJsonContext::ReadContent(const Platform::JsonChunkSource& source,
                                                                const Platform::JsonReadOptions& options,
                                                                Platform::JsonSyntax syntax) {
  return Json::ReadRecord<Model::Content>(source, options, syntax);
}

std::shared_ptr<Model::Content> ContentJsonContext::ReadContent(std::string_view json, const Platform::JsonReadOptions& options,
                                                                Platform::JsonSyntax syntax) {
  // A large book is read in chunks on several threads, as package files are.
  if (auto content = Json::Chunks::ReadInChunks<Model::Content>(json, options, syntax, nullptr)) return content;
  return Json::ReadRecord<Model::Content>(json, options, syntax);
}

std::shared_ptr<Model::Function> ContentJsonContext::ReadFunction(std::string_view json) {
  return Json::ReadRecord<Model::Function>(json, BookOptions());
}

void ContentJsonContext::Write(Platform::JsonWriter& writer, const Model::Content& content) {
  Json::WriteRecord(writer, content);
}
void ContentJsonContext::Write(Platform::JsonWriter& writer, const Model::Function& function) {
  Json::WriteRecord(writer, function);
}

std::string ContentJsonContext::ToJson(const Model::Content& content) {
  std::string out;
  Platform::JsonWriter writer(out);
  Write(writer, content);
  return out;
}
std::string ContentJsonContext::ToJson(const Model::Function& function) {
  std::string out;
  Platform::JsonWriter writer(out);
  Write(writer, function);
  return out;
}

bool ContentJsonContext::Equals(const Model::Content& a, const Model::Content& b) { return Json::RecordsEqual(a, b); }
bool ContentJsonContext::Equals(const Model::Function& a, const Model::Function& b) { return Json::RecordsEqual(a, b); }

std::u16string ManualProvider::NormalizeName(std::optional<std::u16string_view> name) {
  if (!name) return u"default";
  std::u16string result(*name);
  for (char16_t& c : result) {
    if (c == u'_') c = u'-';
    else if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF)) c = static_cast<char16_t>(u_tolower(c));
    else c = Platform::AsciiToLower(c);
  }
  return result;
}

namespace {

// The compressed bytes of the book's resource.
std::span<const uint8_t> BookBytes(std::optional<std::u16string_view> name) {
  std::string resource(ManualProvider::ResourcePrefix);
  resource += Platform::Utf16ToUtf8(ManualProvider::NormalizeName(name));
  resource += ManualProvider::ResourceSuffix;
  auto resources = ManualResources();
  auto it = std::lower_bound(resources.begin(), resources.end(), resource,
                             [](const EmbeddedResource& r, const std::string& n) { return r.Name < n; });
  if (it == resources.end() || it->Name != resource)
    throw FileNotFoundException("Resource '" + resource + "' was not found.");
  return it->Bytes();
}

}  // namespace

std::unique_ptr<Platform::InflateStream> ManualProvider::GetManualJsonStream(std::optional<std::u16string_view> name) {
  return std::make_unique<Platform::InflateStream>(Platform::ZlibFormat::Gzip, BookBytes(name), kMaxBookBytes);
}

std::shared_ptr<Model::Content> ManualProvider::GetManual(std::optional<std::u16string_view> name) {
  return ReadManual(BookBytes(name));
}

std::shared_ptr<Model::Content> ManualProvider::ReadManual(std::span<const uint8_t> bytes) {
  // Inflated whole and read from memory: the in-memory reader is several
  // times faster than reading while inflating. The gzip trailer states the
  // inflated length, so the text is held once, at its size; a large book is
  // cut and its chunks read while the rest is still inflated (a wrong
  // statement only costs reading it again whole).
  Platform::InflateStream stream(Platform::ZlibFormat::Gzip, bytes, kMaxBookBytes);
  size_t stated = 0;
  if (bytes.size() >= 4) {
    const auto* t = bytes.data() + bytes.size() - 4;
    stated = static_cast<size_t>(t[0]) | static_cast<size_t>(t[1]) << 8 | static_cast<size_t>(t[2]) << 16 |
             static_cast<size_t>(t[3]) << 24;
  }
  std::string json;
  if (stated >= Json::Chunks::kSplitFileBytes && stated <= kMaxBookBytes) {
    const Json::Chunks::TextFill fill = [&](char* buffer, size_t count) {
      return stream.Read(reinterpret_cast<uint8_t*>(buffer), count);
    };
    if (auto content = Json::Chunks::ReadWhileArriving<Model::Content>(stated, fill, ContentJsonContext::BookOptions(),
                                                                        Platform::JsonSyntax::Strict, json))
      return content;
    return ContentJsonContext::ReadContent(json);
  }
  json.reserve(std::min(stated, kMaxBookBytes) + 1);
  for (;;) {
    const size_t at = json.size();
    // Room left, else a little more than the text would ask for.
    const size_t step = json.capacity() > at ? json.capacity() - at : size_t(64) << 10;
    json.resize(at + step);
    const size_t got = stream.Read(reinterpret_cast<uint8_t*>(json.data() + at), step);
    json.resize(at + got);
    if (got == 0) break;
  }
  return ContentJsonContext::ReadContent(json);
}

std::vector<std::u16string> ManualProvider::GetBookNames() {
  constexpr std::string_view resources = ".Resources.";
  std::vector<std::u16string> names;
  for (const EmbeddedResource& r : ManualResources()) {
    size_t start = FindIgnoringCase(r.Name, resources, false);
    if (start == std::string_view::npos || start == 0) continue;
    start += resources.size();
    size_t end = FindIgnoringCase(r.Name, ".json", true);
    if (end == std::string_view::npos || end <= start) continue;
    names.push_back(NormalizeName(Platform::Utf8ToUtf16(r.Name.substr(start, end - start))));
  }
  return names;
}

}  // namespace Quillon::PHP::Manual
