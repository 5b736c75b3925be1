#include "model/library/LibraryNodeContent.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>

#include <tbb/parallel_for.h>

#include "model/library/JsonChunks.h"
#include "model/library/JsonRecords.h"
#include "platform/PoolEdges.h"
#include "platform/Zlib.h"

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

// Gzip members of the rest of the object hold this much JSON each; a member
// starts its window afresh, which at this size costs well under one per cent
// of the file.
constexpr size_t kMemberBytes = size_t(256) << 10;
// The first byte of a member's label: how the members are laid out. A
// member holding a run of records of a long list is labelled with it and
// the list's key; the others are not labelled. A reader that meets another
// first byte does not follow the labels.
constexpr char kPiecesLayout = '\x01';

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

std::vector<uint8_t> LibraryNodeContentContext::CompressInMembers(std::string_view json) {
  // The text cut into pieces: the records of each long list in runs (the
  // first run starts at its list's first record, each later one at the comma
  // before its first), and the rest in members of kMemberBytes.
  std::vector<std::tuple<size_t, size_t, std::string>> pieces;
  auto addRest = [&pieces](size_t begin, size_t end) {
    for (; begin < end; begin += kMemberBytes) pieces.emplace_back(begin, std::min(end, begin + kMemberBytes), std::string());
  };
  std::vector<Manual::Json::Chunks::Member> members;
  size_t copied = 0;
  if (json.size() >= Manual::Json::Chunks::kSplitFileBytes && Manual::Json::Chunks::ScanMembers(json, members)) {
    for (const auto& member : members) {
      if (member.Chunks.empty() || member.End - member.Begin < Manual::Json::Chunks::kSplitListBytes ||
          !Manual::Json::Chunks::IsListKey<LibraryNodeContent>(member.Key) || member.Key.size() > 254 ||
          std::count_if(members.begin(), members.end(), [&](const auto& m) { return m.Key == member.Key; }) != 1)
        continue;
      const std::string label = std::string(1, kPiecesLayout) + std::string(member.Key);
      size_t begin = static_cast<size_t>(member.Chunks.front().data() - json.data());
      addRest(copied, begin);
      for (std::string_view chunk : member.Chunks) {
        const size_t end = static_cast<size_t>(chunk.data() - json.data()) + chunk.size();
        pieces.emplace_back(begin, end, label);
        begin = end;
      }
      copied = begin;
    }
  }
  addRest(copied, json.size());
  if (pieces.empty()) pieces.emplace_back(0, 0, std::string());

  const auto* bytes = reinterpret_cast<const uint8_t*>(json.data());
  std::vector<std::vector<uint8_t>> compressed(pieces.size());
  const Platform::ForkJoinEdges edges;
  tbb::parallel_for(size_t(0), pieces.size(), [&](size_t i) {
    const Platform::ForkJoinEdges::Task task(edges);
    const auto& [begin, end, label] = pieces[i];
    Platform::AppendGzipMember(compressed[i], std::span(bytes + begin, end - begin), -1, label);
  });
  edges.Joined();
  std::vector<uint8_t> out;
  size_t total = 0;
  for (const auto& member : compressed) total += member.size();
  out.reserve(total);
  for (const auto& member : compressed) out.insert(out.end(), member.begin(), member.end());
  return out;
}

std::shared_ptr<LibraryNodeContent> LibraryNodeContentContext::ReadMembers(std::span<const uint8_t> file, const PieceSink& sink,
                                                                         bool& handedOver) {
  handedOver = false;
  const std::vector<Platform::GzipMember> members = Platform::ListGzipMembers(file);
  // The labelled runs are the plan's lists; where each was taken out of the
  // rest, the rest must hold that list, empty, as the value of its key.
  Manual::Json::Chunks::CutPlan plan;
  std::vector<std::vector<const Platform::GzipMember*>> runs;
  std::vector<const Platform::GzipMember*> rest;
  std::vector<size_t> holes;
  size_t restLength = 0, total = 0;
  bool afterRest = true;
  for (const auto& member : members) {
    total += member.InflatedLength;
    if (member.Label.empty()) {
      rest.push_back(&member);
      restLength += member.InflatedLength;
      afterRest = true;
      continue;
    }
    if (member.Label.size() < 2 || member.Label[0] != kPiecesLayout) return nullptr;
    const std::string_view key = member.Label.substr(1);
    if (afterRest || plan.Lists.back().Key != key) {
      plan.Lists.push_back({key, 0});
      runs.emplace_back();
      holes.push_back(restLength);
    }
    ++plan.Lists.back().Chunks;
    runs.back().push_back(&member);
    afterRest = false;
  }
  if (plan.Lists.empty() || total > kMaxPackageBytes) return nullptr;

  // A package's records stay while its library does: the content is kept beside it.
  plan.RecordsInArenas = true;
  // A run's records as a list: "{...},{...}" first, ",{...},{...}" after.
  plan.ChunkText = [&](size_t list, size_t chunk, std::string& text) -> std::string_view {
    const Platform::GzipMember& member = *runs[list][chunk];
    text.resize(member.InflatedLength + 2);
    text.front() = ' ';
    Platform::InflateGzipMember(file, member, reinterpret_cast<uint8_t*>(text.data() + 1));
    size_t first = 1;
    if (chunk > 0) {
      if (text[1] != ',') throw std::runtime_error("A run of records does not follow the one before.");
      first = 2;
    }
    if (text.size() < first + 2 || (text[first] != '{' && text[first] != 'n') || (text[text.size() - 2] != '}' && text[text.size() - 2] != 'l'))
      throw std::runtime_error("A run of records does not hold whole records.");
    text[first - 1] = '[';
    text.back() = ']';
    return text;
  };
  plan.RestText = [&] {
    std::string text(restLength, '\0');
    size_t at = 0;
    for (const Platform::GzipMember* member : rest) {
      Platform::InflateGzipMember(file, *member, reinterpret_cast<uint8_t*>(text.data() + at));
      at += member->InflatedLength;
    }
    std::vector<Manual::Json::Chunks::Member> scanned;
    if (!Manual::Json::Chunks::ScanMembers(text, scanned)) throw std::runtime_error("The rest of the file is not plain.");
    for (size_t list = 0; list < plan.Lists.size(); ++list) {
      const Manual::Json::Chunks::Member* found = nullptr;
      for (const auto& m : scanned)
        if (m.Key == plan.Lists[list].Key) {
          if (found) throw std::runtime_error("A cut list is given twice.");
          found = &m;
        }
      if (!found || found->Begin + 1 != holes[list] || found->End != holes[list] + 1)
        throw std::runtime_error("A run of records lies outside its list.");
    }
    return text;
  };
  auto content = Manual::Json::Chunks::ReadPlan<LibraryNodeContent>(plan, PackageOptions(), Platform::JsonSyntax::Lenient,
                                                                    sink ? &sink : nullptr);
  handedOver = content && sink;
  return content;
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
