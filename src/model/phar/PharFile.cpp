/*
 * Turns the bytes of a PHP archive into a PharFile. Opening rejects other container formats by
 * their first bytes and rewinds; ReadPharFile then runs ReadStub before ReadManifest, because the
 * stub reader leaves the stream exactly where the manifest's length field begins. The manifest is
 * parsed from a memory block, and the entry contents are then read from the stream in record
 * order, since the records carry no offsets. The result holds copies and decoded text, so it does
 * not need the stream once it is returned.
 */
#include "model/phar/PharFile.h"

#include <algorithm>
#include <cstring>

#include "model/config/EncodingDetector.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"

namespace Quillon::PHP::Phar {

namespace {

using Platform::EndOfStreamException;
using Platform::FormatException;
using Platform::IByteSource;

constexpr std::string_view kHaltCompiler = "__HALT_COMPILER();";

// The manifest, once read whole: its fields are parsed from memory, and a
// field that would run past the manifest's end is a truncated archive.
class ManifestReader {
 public:
  // Keeps a view, not a copy: the block handed in must outlive the reader and the spans that Bytes
  // returns.
  explicit ManifestReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Remaining() const { return bytes_.size() - at_; }
  uint32_t UInt32() {
    Need(4);
    // Little-endian, so the bytes 01 02 00 00 give 0x0201, which is 513. Each byte is widened
    // before its shift, so a top byte of 0x80 or more does not run into a sign bit.
    uint32_t v = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 | uint32_t(bytes_[at_ + 2]) << 16 |
                 uint32_t(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return v;
  }
  int32_t Int32() { return int32_t(UInt32()); }
  uint16_t Version() {
    Need(2);
    // Big-endian, unlike the other numbers here: 0x11 0x10 gives 0x1110, the form that
    // ParseManifestVersion splits.
    uint16_t v = uint16_t(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return v;
  }
  std::span<const uint8_t> Bytes(size_t count) {
    Need(count);
    auto out = bytes_.subspan(at_, count);
    at_ += count;
    return out;
  }

 private:
  void Need(size_t count) const {
    // Comparing with the remainder, instead of adding count to at_, cannot overflow however large
    // count is. It also keeps at_ within the block, so the subtraction in Remaining does not wrap.
    if (count > Remaining()) throw EndOfStreamException();
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

std::string AsString(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::u16string DecodeUtf8(std::span<const uint8_t> bytes) {
  return Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Inflated entries: a byte-order mark decides, UTF-8 otherwise.
std::u16string DecodeWithMark(std::span<const uint8_t> bytes) {
  std::optional<std::u16string> unused;
  auto encoding = Quillon::Utils::FileSystem::EncodingDetectorByPreamble::Instance().GetTextEncoding(
      bytes, 0, bytes.size(), unused, Platform::TextEncoding::Utf8());
  // The mark is cut off before decoding so that it does not end up as the first character of the
  // text.
  size_t mark = Utils::IsPrefixed(bytes, encoding->Preamble()) ? encoding->Preamble().size() : 0;
  return encoding->Decode(bytes.subspan(mark));
}

// To be called once per record in manifest order: contents lie back to back, and each call
// consumes exactly CompressedSize bytes. inflatedTotal is carried across the calls for the
// archive-wide limit. ReadManifest has already rejected negative sizes, which the conversions to
// size_t rely on.
void ReadEntryContent(IByteSource& stream, Entry& entry, size_t& inflatedTotal) {
  std::vector<uint8_t> stored(size_t(entry.CompressedSize));
  stream.ReadExactly(stored.data(), stored.size());
  int32_t compression = entry.Compression();
  // PHP marks a folder compressed along with the files when it compresses
  // them all, and writes no bytes for it: there is nothing to inflate.
  if (entry.IsDirectory && stored.empty()) return;
  if (compression == 0) {
    entry.Content = DecodeUtf8(stored);
    return;
  }
  if (compression != Entry::CompressionZlib)
    throw Platform::NotSupportedException("Compression flag '" + std::to_string(compression) + "'.");
  // The tightest of three limits applies. With 250 MiB already inflated, an entry declaring 20 MiB
  // gets min(20, 64, 256 - 250) = 6 MiB.
  size_t cap = std::min({size_t(entry.UncompressedSize), PharFile::MaxEntryInflatedSize,
                         PharFile::MaxArchiveInflatedSize - inflatedTotal});
  std::vector<uint8_t> inflated;
  try {
    inflated = Platform::Inflate(Platform::ZlibFormat::RawDeflate, stored, cap);
  } catch (const Platform::DecompressedSizeExceededException&) {
    throw FormatException("Entry '" + entry.Name + "' inflates past " + std::to_string(cap) + " bytes.");
  } catch (const Platform::CompressedDataException& e) {
    throw FormatException("Entry '" + entry.Name + "' is not valid deflate data: " + e.what());
  }
  inflatedTotal += inflated.size();
  entry.Content = DecodeWithMark(inflated);
}

}  // namespace

bool EntryKey::operator==(const EntryKey& other) const {
  return IsDirectory == other.IsDirectory && Platform::OrdinalIgnoreCase::Equals(Name, other.Name);
}

// Has to agree with operator==: names that differ only in letter case compare equal, so they must
// hash alike.
size_t EntryKeyHash::operator()(const EntryKey& key) const {
  return Platform::OrdinalIgnoreCase::Hash(key.Name) * 31 + (key.IsDirectory ? 1 : 0);
}

PharVersion Manifest::ParseManifestVersion(uint16_t value) {
  // Drops the lowest four bits and reads the rest as three hex digits: 0x1110 gives 1.1.1, and so
  // does 0x1112.
  uint32_t v = (uint32_t(value) & 0xFF00) | (uint32_t(value) & 0xF0);
  return PharVersion{int(v >> 12), int((v >> 8) & 0xF), int((v >> 4) & 0xF)};
}

const Entry* Manifest::Find(std::string_view name) const {
  // ReadManifest stores every key with false, directories included, so this finds both kinds; a
  // directory is looked up without its trailing slash. The returned pointer refers into entries_
  // and is valid while that vector stays unchanged.
  auto it = index_.find(EntryKey{std::string(name), false});
  return it == index_.end() ? nullptr : &entries_[it->second];
}

PharFile PharFile::OpenPharFile(const std::string& fileName) {
  if (fileName.empty()) throw Platform::ArgumentNullException("filename");
  Platform::FileByteSource stream(fileName, 4096);
  return OpenPharFile(&stream, fileName);
}

PharFile PharFile::OpenPharFile(IByteSource* stream, const std::string& fileName) {
  if (stream == nullptr) throw Platform::ArgumentNullException("stream");
  uint8_t head[4] = {};
  size_t got = stream->Read(head, 4);
  std::span<const uint8_t> start(head, got);
  static constexpr uint8_t kZip[] = {0x50, 0x4B, 0x03, 0x04};
  static constexpr uint8_t kGzip[] = {0x1F, 0x8B, 0x08};
  static constexpr uint8_t kBzip[] = {0x42, 0x5A, 0x68};
  if (Utils::IsPrefixed(start, kZip)) throw Platform::NotSupportedException("zip");
  if (Utils::IsPrefixed(start, kGzip)) throw Platform::NotSupportedException("gz");
  if (Utils::IsPrefixed(start, kBzip)) throw Platform::NotSupportedException("bz");
  // The probe consumed bytes that belong to the stub, so reading has to start over from the
  // beginning.
  stream->Seek(0);
  return ReadPharFile(fileName, *stream);
}

PharFile PharFile::ReadPharFile(const std::string& fileName, IByteSource& stream) {
  PharFile file;
  file.fileName_ = fileName;
  file.stub_ = ReadStub(stream);
  std::optional<Phar::Manifest> manifest = ReadManifest(stream);
  // A stream without the marker, or one ending before a full length field, gives an empty manifest
  // instead of an error.
  file.manifest_ = manifest ? std::move(*manifest) : Manifest::CreateEmpty();
  return file;
}

std::optional<std::u16string> PharFile::ReadStub(IByteSource& stream) {
  // Scanned in blocks: the marker may straddle two of them, so the search
  // restarts a marker's length before the end of what was read.
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  size_t searchFrom = 0;
  size_t markerEnd = 0;
  for (;;) {
    size_t got = stream.Read(block, sizeof block);
    if (got == 0) return std::nullopt;  // no marker: the stream is at its end
    bytes.insert(bytes.end(), block, block + got);
    auto it = std::search(bytes.begin() + searchFrom, bytes.end(), kHaltCompiler.begin(), kHaltCompiler.end());
    if (it != bytes.end()) {
      markerEnd = size_t(it - bytes.begin()) + kHaltCompiler.size();
      break;
    }
    // Seventeen bytes are searched again, one fewer than the marker has: after a first block of
    // 4096 bytes the next search starts at 4079, the earliest place where an unfinished marker
    // could begin.
    searchFrom = bytes.size() >= kHaltCompiler.size() ? bytes.size() - kHaltCompiler.size() + 1 : 0;
  }
  // Blocks overshoot the marker, so the surplus is subtracted: with 8192 bytes read from offset 0
  // and the marker ending at 6000, this is 8192 - (8192 - 6000) = 6000.
  uint64_t afterMarker = stream.Position() - (bytes.size() - markerEnd);
  bytes.resize(markerEnd);
  stream.Seek(afterMarker);

  uint8_t tag[5];
  if (stream.Read(tag, 5) != 5) throw FormatException();
  // Counts how many of the five bytes are still stub: 5 for a closing tag with CR LF, 4 with LF, 3
  // with no line break, and 0 without a tag. The rest is given back by the seek below, since it
  // already belongs to the manifest.
  size_t belongs = 0;
  if ((tag[0] == ' ' || tag[0] == '\n') && tag[1] == '?' && tag[2] == '>') {
    if (tag[3] == '\r') {
      if (tag[4] != '\n') throw FormatException();
      belongs = 5;
    } else if (tag[3] == '\n') {
      belongs = 4;
    } else {
      belongs = 3;
    }
  }
  bytes.insert(bytes.end(), tag, tag + belongs);
  stream.Seek(afterMarker + belongs);
  return DecodeUtf8(bytes);
}

std::optional<Manifest> PharFile::ReadManifest(IByteSource& stream) {
  uint8_t lengthBytes[4];
  size_t got = stream.Read(lengthBytes, 4);
  if (got < 4) return std::nullopt;
  uint32_t length = uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 | uint32_t(lengthBytes[2]) << 16 |
                    uint32_t(lengthBytes[3]) << 24;
  if (length < 18) throw FormatException("Manifest length too small, " + std::to_string(length) + " byte(s).");
  if (length > MaxManifestLength) throw FormatException("manifest length too big, " + std::to_string(length) + " bytes.");
  // Nothing is allocated for a manifest that the file cannot hold.
  if (length > stream.Remaining()) throw EndOfStreamException();
  std::vector<uint8_t> block(length);
  stream.ReadExactly(block.data(), block.size());
  ManifestReader in(block);

  Manifest manifest;
  int32_t count = in.Int32();
  // The check on length above keeps this subtraction from wrapping. A length of 60 allows (60 -
  // 18) / 21 = 2 entries, so a count of 3 is refused before the loop starts.
  if (count < 0 || uint32_t(count) > (length - 18) / 21)
    throw FormatException("Too many entries: " + std::to_string(count) + ".");
  manifest.EntryCount = count;
  manifest.ApiVersion = Manifest::ParseManifestVersion(in.Version());
  manifest.GlobalFlags = in.Int32();
  uint32_t aliasLength = in.UInt32();
  if (aliasLength > length)
    throw FormatException("Length of alias seems to be too big: " + std::to_string(aliasLength) + " bytes.");
  auto alias = in.Bytes(aliasLength);
  // A zero length leaves Alias unset rather than set to an empty string.
  if (aliasLength > 0) manifest.Alias = AsString(alias);
  uint32_t metadataLength = in.UInt32();
  if (metadataLength > length)
    throw FormatException("Size of metadata seems to be too big: " + std::to_string(metadataLength) + " bytes.");
  auto metadata = in.Bytes(metadataLength);
  manifest.Metadata.assign(metadata.begin(), metadata.end());

  bool directoryPermissions = manifest.ApiVersion >= PharVersion{1, 1, 1};
  // Not reserved by the count: records grow only with bytes that are really there.
  std::vector<Entry> records;
  uint64_t storedTotal = 0;
  for (int32_t i = 0; i < count; ++i) {
    Entry entry;
    int32_t nameLength = in.Int32();
    // The sign is tested before the cast, which would turn -1 into a huge size_t.
    if (nameLength < 0) throw FormatException("Negative entry name length: " + std::to_string(nameLength) + ".");
    entry.Name = AsString(in.Bytes(size_t(nameLength)));
    entry.UncompressedSize = in.Int32();
    entry.Timestamp = in.Int32();
    entry.CompressedSize = in.Int32();
    entry.Crc32 = in.Int32();
    entry.Flags = in.Int32();
    int32_t entryMetadataLength = in.Int32();
    if (entryMetadataLength < 0)
      throw FormatException("Negative metadata length: " + std::to_string(entryMetadataLength) + ".");
    auto entryMetadata = in.Bytes(size_t(entryMetadataLength));
    entry.Metadata.assign(entryMetadata.begin(), entryMetadata.end());
    if (entry.UncompressedSize < 0 || entry.CompressedSize < 0)
      throw FormatException("Negative size of entry '" + entry.Name + "'.");
    if (!entry.Name.empty() && entry.Name.back() == '/') {
      entry.Name.pop_back();
      entry.IsDirectory = true;
    }
    // Adds permission bits 0777 for a directory when the version is at least 1.1.1, and 0666
    // otherwise. Both values lie below CompressionMask, so Compression() is unaffected.
    entry.Flags |= entry.IsDirectory && directoryPermissions ? 0x1FF : 0x1B6;
    if (entry.Compression() == 0 && entry.UncompressedSize != entry.CompressedSize) throw FormatException();
    storedTotal += uint64_t(entry.CompressedSize);
    records.push_back(std::move(entry));
  }
  // All contents together must fit in what the file has left.
  if (storedTotal > stream.Remaining()) throw EndOfStreamException();

  size_t inflatedTotal = 0;
  manifest.entries_.reserve(records.size());
  manifest.index_.reserve(records.size());
  for (Entry& entry : records) {
    // Read before the duplicate test on purpose: skipping a duplicate's bytes would leave the
    // stream at the wrong place for the next entry. EntryCount keeps the declared number, so
    // Entries() can be shorter.
    ReadEntryContent(stream, entry, inflatedTotal);
    // Letter case alone does not tell two of the project's paths apart: the first wins.
    EntryKey key{entry.Name, false};
    if (manifest.index_.count(key) != 0) continue;
    // The index holds positions, not pointers, so it stays correct when the manifest is moved. The
    // position is taken before the push_back that fills it.
    manifest.index_.emplace(std::move(key), manifest.entries_.size());
    manifest.entries_.push_back(std::move(entry));
  }
  return manifest;
}

bool Utils::IsPrefixed(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool Utils::IsSuffixed(std::span<const uint8_t> bytes, std::span<const uint8_t> suffix) {
  // The size test comes first because end() minus a longer suffix would point before the start of
  // the bytes.
  return bytes.size() >= suffix.size() && std::equal(suffix.begin(), suffix.end(), bytes.end() - suffix.size());
}

}  // namespace Quillon::PHP::Phar
