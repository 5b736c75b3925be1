#include "model/library/LibraryNodeContent.h"

#include <functional>

#include "model/library/JsonChunks.h"
#include "model/library/JsonRecords.h"

namespace Quillon::PHP::Nodes::Builtin {

namespace {

// Package files of the largest frameworks inflate to tens of megabytes; far
// beyond that a file is not ours.
constexpr size_t kMaxPackageBytes = size_t(512) << 20;

Platform::JsonReadOptions PackageOptions() {
  Platform::JsonReadOptions options;
  options.MaxDepth = 64;
  options.MaxLength = kMaxPackageBytes;
  return options;
}

// A byte-order mark is not part of the JSON text.
std::string_view WithoutBom(std::string_view json) {
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  return json;
}

}  // namespace

size_t StubId::GetHashCode() const {
  std::hash<std::u16string_view> hash;
  return hash(name ? std::u16string_view(*name) : std::u16string_view()) ^
         hash(version ? std::u16string_view(*version) : std::u16string_view());
}

std::u16string StubId::ToJsonGzFileName(std::u16string_view name, std::u16string_view version) {
  std::u16string file(name);
  if (!version.empty()) {
    file += u'.';
    file += version;
  }
  file += u".json.gz";
  return file;
}

std::shared_ptr<LibraryNodeContent> LibraryNodeContentContext::ReadContent(std::string_view json) {
  bool handedOver = false;
  return ReadContent(json, nullptr, handedOver);
}

std::shared_ptr<LibraryNodeContent> LibraryNodeContentContext::ReadContent(std::string_view json, const PieceSink& sink,
                                                                         bool& handedOver) {
  handedOver = false;
  json = WithoutBom(json);
  // A large file is read in chunks on several threads (JsonChunks.h).
  if (auto content = Manual::Json::Chunks::ReadInChunks<LibraryNodeContent>(json, PackageOptions(), Platform::JsonSyntax::Lenient,
                                                                             sink ? &sink : nullptr)) {
    handedOver = static_cast<bool>(sink);
    return content;
  }
  return Manual::Json::ReadRecord<LibraryNodeContent>(json, PackageOptions(), Platform::JsonSyntax::Lenient);
}

std::optional<std::vector<StubId>> LibraryNodeContentContext::ReadStubIds(std::string_view json) {
  return Manual::Json::ReadValue<std::optional<std::vector<StubId>>>(WithoutBom(json), PackageOptions(),
                                                                      Platform::JsonSyntax::Lenient);
}

void LibraryNodeContentContext::Write(Platform::JsonWriter& writer, const LibraryNodeContent& content) {
  Manual::Json::WriteRecord(writer, content, true);
}

std::string LibraryNodeContentContext::ToJson(const LibraryNodeContent& content) {
  std::string out;
  Platform::JsonWriter writer(out);
  Write(writer, content);
  return out;
}

std::string LibraryNodeContentContext::ToJson(const std::vector<StubId>& ids) {
  std::string out;
  Platform::JsonWriter writer(out);
  Manual::Json::ValueIO<std::vector<StubId>>::Write(writer, ids, true);
  return out;
}

bool LibraryNodeContentContext::Equals(const LibraryNodeContent& a, const LibraryNodeContent& b) {
  return Manual::Json::RecordsEqual(a, b);
}

}  // namespace Quillon::PHP::Nodes::Builtin
