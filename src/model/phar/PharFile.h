#pragma once
// Reads a PHP archive (.phar) into memory: the loader stub, the manifest and
// the text of every stored file. Nothing is executed or extracted. The
// archives come from downloaded packages, so every length in them is checked
// against the bytes that are really left before anything is allocated, and a
// compressed entry may not inflate past what it declares (nor past 64 MiB,
// nor the archive past 256 MiB).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ByteSource.h"

namespace Quillon::PHP::Phar {

struct PharVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  auto operator<=>(const PharVersion&) const = default;
};

class Entry {
 public:
  static constexpr int32_t CompressionMask = 0xF000;
  static constexpr int32_t CompressionZlib = 0x1000;
  static constexpr int32_t CompressionBzip2 = 0x2000;
  static constexpr int32_t PermissionMask = 0x1FF;

  std::string Name;  // without the trailing '/' of a directory
  std::vector<uint8_t> Metadata;
  std::u16string Content;
  int32_t Timestamp = 0;
  int32_t UncompressedSize = 0;
  int32_t CompressedSize = 0;
  int32_t Crc32 = 0;
  int32_t Flags = 0;
  bool IsDirectory = false;

  int32_t Compression() const { return Flags & CompressionMask; }
};

// An entry's name and whether it is a directory; equal ignoring case.
struct EntryKey {
  std::string Name;
  bool IsDirectory = false;
  bool operator==(const EntryKey& other) const;
};

struct EntryKeyHash {
  size_t operator()(const EntryKey& key) const;
};

class Manifest {
 public:
  static Manifest CreateEmpty() { return Manifest(); }
  // The version of the two bytes as one value: (first << 8) | second.
  static PharVersion ParseManifestVersion(uint16_t value);

  PharVersion ApiVersion;
  std::optional<std::string> Alias;
  std::vector<uint8_t> Metadata;
  int32_t EntryCount = 0;
  int32_t GlobalFlags = 0;

  // In manifest order; a name that differs from an earlier one only in letter
  // case is not in it (the first is kept).
  const std::vector<Entry>& Entries() const { return entries_; }
  const Entry* Find(std::string_view name) const;

 private:
  friend class PharFile;
  std::vector<Entry> entries_;
  std::unordered_map<EntryKey, size_t, EntryKeyHash> index_;
};

class PharFile {
 public:
  // The bounds that keep a hostile archive from allocating without limit.
  static constexpr uint32_t MaxManifestLength = 104'857'600;
  static constexpr size_t MaxEntryInflatedSize = 64u << 20;
  static constexpr size_t MaxArchiveInflatedSize = 256u << 20;

  // Faults: Platform::FormatException (structure), Platform::NotSupportedException
  // (zip, tar.gz, tar.bz2 archives and bzip2 entries), Platform::EndOfStreamException
  // (truncated), std::system_error (the file cannot be opened).
  static PharFile OpenPharFile(const std::string& fileName);
  static PharFile OpenPharFile(Platform::IByteSource* stream, const std::string& fileName);
  static PharFile ReadPharFile(const std::string& fileName, Platform::IByteSource& stream);

  const std::string& FileName() const { return fileName_; }
  // Up to and including "__HALT_COMPILER();" and its closing tag; none when
  // the marker is missing.
  const std::optional<std::u16string>& Stub() const { return stub_; }
  const Phar::Manifest& GetManifest() const { return manifest_; }

 private:
  static std::optional<std::u16string> ReadStub(Platform::IByteSource& stream);
  static std::optional<Phar::Manifest> ReadManifest(Platform::IByteSource& stream);

  std::string fileName_;
  std::optional<std::u16string> stub_;
  Phar::Manifest manifest_;
};

struct Utils {
  static bool IsPrefixed(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix);
  static bool IsSuffixed(std::span<const uint8_t> bytes, std::span<const uint8_t> suffix);
};

}  // namespace Quillon::PHP::Phar
