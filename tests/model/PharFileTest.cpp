/*
 * Builds phar archives in memory, sound and broken, reads them through PharFile and checks the
 * entries, the stub or the refusal that comes back. PharBuilder gathers records and overrides,
 * Build turns them into bytes, and Read or MessageOf passes those bytes to the reader. The tests
 * on hostile input and on deflate bombs also watch the clock and, under the address sanitizer, the
 * largest single allocation made during the read. For that they share two global atomics, which
 * must be reset before a read and switched off right after it. The last two tests let an installed
 * PHP write real archives and are skipped where it has no phar extension.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "model/phar/PharFile.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"

using namespace Quillon::PHP::Phar;
using Quillon::Platform::EndOfStreamException;
using Quillon::Platform::FormatException;
using Quillon::Platform::MemoryByteSource;
using Quillon::Platform::NotSupportedException;
using Quillon::Platform::Utf16ToUtf8;

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header ships with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define QUILLON_TRACK_ALLOCATIONS 1
#endif

namespace {

// The largest single allocation while a test reads, where the sanitizer
// runtime lets us see them; elsewhere nothing is measured.
std::atomic<size_t> largestAllocation{0};
// The hook sees the allocations of the whole process, so this switch limits the measuring to the
// read under test.
std::atomic<bool> trackAllocations{false};
// Returns whether sizes are really measured, and callers check the maximum only then. Without the
// sanitizer the maximum stays 0 and would pass any limit.
bool InstallAllocationHook() {
#ifdef QUILLON_TRACK_ALLOCATIONS
  // A static local is initialised once, so several tests may call this and the hooks are still
  // registered a single time. The runtime returns 0 when it can't take them.
  static bool installed = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t size) {
        // This runs inside malloc itself, so it must not allocate: it touches nothing but atomics.
        if (!trackAllocations.load(std::memory_order_relaxed)) return;
        size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // A failed exchange reloads seen with the current maximum, so the loop ends when this size
        // is stored or another thread has recorded one at least as large.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
      },
      [](const volatile void*) {}) != 0;
  return installed;
#else
  return false;
#endif
}

// Writes archives field by field, so a test can break any one of them.
struct PharBuilder {
  // An unset optional makes Build write the true value. A set one is written as it is, even when
  // it contradicts the name or the stored bytes.
  struct Record {
    std::string name;
    std::string stored;
    std::optional<int32_t> uncompressed;  // none: the stored size
    std::optional<int32_t> compressed;
    int32_t flags = 0;
    std::optional<int32_t> nameLength;  // none: the name's size
    int32_t metadataLength = 0;
  };
  std::string stub = "<?php __HALT_COMPILER(); ?>\r\n";
  // Written in this order, high byte first, unlike the little-endian integers around it. 0x11 0x10
  // is the 0x1110 that ParseManifestVersion takes for 1.1.1.
  uint8_t version[2] = {0x11, 0x10};
  std::string alias;
  std::vector<Record> records;
  std::optional<uint32_t> manifestLength;  // none: the real length
  std::optional<int32_t> count;
  std::optional<size_t> truncateTo;  // cut the file after this many bytes

  // Little-endian whatever the host: 0x10000 comes out as 00 00 01 00. Negative overrides arrive
  // cast to unsigned, so -1 is written as four FF bytes.
  static void U32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  }

  // The reference points into the records vector, so it holds only until the next Add, which may
  // move the records. Change the record before adding another.
  Record& Add(std::string name, std::string text, int32_t flags = 0) {
    Record r;
    r.name = std::move(name);
    r.flags = flags;
    // Only the zlib flag packs the text here and notes its original size. With another flag, bzip2
    // included, the text is stored as given.
    if (flags & Entry::CompressionZlib) {
      auto packed = Quillon::Platform::Deflate(Quillon::Platform::ZlibFormat::RawDeflate,
                                               std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      r.stored.assign(packed.begin(), packed.end());
      r.uncompressed = int32_t(text.size());
    } else {
      r.stored = std::move(text);
    }
    records.push_back(std::move(r));
    return records.back();
  }

  // Changes nothing in the builder, so a test may call it to learn the full size and then set
  // truncateTo.
  std::vector<uint8_t> Build() const {
    std::string body;
    // With no alias and no records the body is 4 + 2 + 4 + 4 + 4 = 18 bytes, the smallest manifest
    // this can write.
    U32(body, uint32_t(count.value_or(int32_t(records.size()))));
    body += char(version[0]);
    body += char(version[1]);
    U32(body, 0x10000);  // global flags
    U32(body, uint32_t(alias.size()));
    body += alias;
    U32(body, 0);  // metadata
    // The stored bytes of the entries follow the complete manifest in record order, so they are
    // gathered apart and appended at the end.
    std::string contents;
    for (const Record& r : records) {
      U32(body, uint32_t(r.nameLength.value_or(int32_t(r.name.size()))));
      body += r.name;
      U32(body, uint32_t(r.uncompressed.value_or(int32_t(r.stored.size()))));
      U32(body, 0);  // timestamp
      U32(body, uint32_t(r.compressed.value_or(int32_t(r.stored.size()))));
      U32(body, 0);  // crc
      U32(body, uint32_t(r.flags));
      U32(body, uint32_t(r.metadataLength));
      contents += r.stored;
    }
    std::string out = stub;
    // The length covers the manifest body alone, neither these four bytes nor the contents behind
    // it.
    U32(out, manifestLength.value_or(uint32_t(body.size())));
    out += body + contents;
    // Cutting can only shorten: a limit beyond the end leaves the file whole, where resize would
    // have padded it with zeros.
    if (truncateTo && *truncateTo < out.size()) out.resize(*truncateTo);
    return {out.begin(), out.end()};
  }
};

// The source dies on return, so tests use the archive when its bytes can no longer be read from
// there.
PharFile Read(const std::vector<uint8_t>& bytes) {
  MemoryByteSource source(bytes);
  return PharFile::OpenPharFile(&source, "test.phar");
}

// Gives a fixed text when nothing is thrown, so a test that expects a refusal sees a clear
// mismatch instead of an empty string.
std::string MessageOf(const std::vector<uint8_t>& bytes) {
  try {
    Read(bytes);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A missing entry gives a marker of its own, which keeps it apart from an entry that is present
// but empty.
std::string Content(const PharFile& phar, std::string_view name) {
  const Entry* entry = phar.GetManifest().Find(name);
  return entry ? Utf16ToUtf8(entry->Content) : "(missing)";
}

}  // namespace

TEST(PharFile, TheClosingTagTakesFiveFourThreeOrNoBytes) {
  struct Case {
    std::string tail;
    std::string stubEnd;
  };
  const Case cases[] = {
      {" ?>\r\n", " ?>\r\n"},
      {" ?>\n", " ?>\n"},
      {"\n?>", "\n?>"},
      {"", ""},
  };
  for (const Case& c : cases) {
    PharBuilder b;
    b.stub = "<?php echo 1; __HALT_COMPILER();" + c.tail;
    // The entry also proves where the stub ended: one byte too many or too few and the manifest
    // length would be read from the wrong place.
    b.Add("a.php", "<?php a();");
    PharFile phar = Read(b.Build());
    ASSERT_TRUE(phar.Stub().has_value());
    EXPECT_EQ(Utf16ToUtf8(*phar.Stub()), "<?php echo 1; __HALT_COMPILER();" + c.stubEnd) << c.tail;
    EXPECT_EQ(Content(phar, "a.php"), "<?php a();") << c.tail;
  }
  PharBuilder b;
  // A carriage return after the tag must be followed by a line feed. Here an X follows, and the
  // archive is refused.
  b.stub = "<?php __HALT_COMPILER(); ?>\rX";
  b.Add("a.php", "x");
  EXPECT_THROW(Read(b.Build()), FormatException);
}

TEST(PharFile, ManifestBoundsGiveTheirMessages) {
  PharBuilder small;
  // One byte below the 18 that an empty manifest takes.
  small.manifestLength = 17;
  EXPECT_EQ(MessageOf(small.Build()), "Manifest length too small, 17 byte(s).");
  PharBuilder big;
  // The limit is 100 MiB, 100 * 1024 * 1024 = 104857600, and this is one byte more.
  big.manifestLength = 104857601;
  EXPECT_EQ(MessageOf(big.Build()), "manifest length too big, 104857601 bytes.");
  // The limit itself passes that test; this file is then too short for it.
  PharBuilder limit;
  limit.manifestLength = 104857600;
  EXPECT_THROW(Read(limit.Build()), EndOfStreamException);

  for (int entries : {2, 3}) {
    PharBuilder b;
    // The count is a bare claim, since no record is added. Three records with empty names would
    // take 3 * 28 = 84 bytes, more than the 60 declared below.
    b.count = entries;
    b.manifestLength = 60;
    std::vector<uint8_t> bytes = b.Build();
    // Build wrote an 18-byte body, so without padding the file would end before the 60 declared
    // bytes do.
    bytes.resize(bytes.size() + 200, 0);  // room for 60 bytes of manifest
    std::string message = MessageOf(bytes);
    if (entries == 3) {
      EXPECT_EQ(message, "Too many entries: 3.");
    } else {
      // Two entries may still fail later for another reason. All that matters is that the message
      // does not begin with the complaint about the count.
      EXPECT_NE(message.find("Too many"), 0u) << message;
    }
  }
}

TEST(PharFile, DirectoriesGetDefaultPermissionsByApiVersion) {
  // Both records have flags 0, so the permission bits found afterwards are the reader's defaults.
  // The directory's default depends on the version, the file's is 0666 in both.
  for (auto [major, expected] : {std::pair{0x11, 0777}, std::pair{0x10, 0666}}) {
    PharBuilder b;
    b.version[0] = uint8_t(major);
    b.version[1] = major == 0x11 ? 0x10 : 0x00;
    // The trailing slash alone marks the directory, as no flag is set. The entry is then found
    // under the name without it.
    b.Add("lib/", "");
    b.Add("lib/a.php", "<?php");
    PharFile phar = Read(b.Build());
    const Entry* lib = phar.GetManifest().Find("lib");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->IsDirectory);
    EXPECT_EQ(lib->Flags & Entry::PermissionMask, expected);
    EXPECT_EQ(phar.GetManifest().Find("lib/a.php")->Flags & Entry::PermissionMask, 0666);
  }
  // Each of the upper three hex digits is one part of the version. The lowest digit is ignored:
  // 0x100F gives 1.0.0.
  EXPECT_EQ(Manifest::ParseManifestVersion(0x1110), (PharVersion{1, 1, 1}));
  EXPECT_EQ(Manifest::ParseManifestVersion(0x100F), (PharVersion{1, 0, 0}));
}

TEST(PharFile, CompressionFlags) {
  PharBuilder zlib;
  zlib.Add("z.php", "<?php echo 'inflated';", Entry::CompressionZlib);
  EXPECT_EQ(Content(Read(zlib.Build()), "z.php"), "<?php echo 'inflated';");

  PharBuilder bzip;
  // The six stored bytes don't match the declared 100, yet the message names the flag, so the flag
  // must be refused before sizes or data matter.
  bzip.Add("b.php", "BZh...", Entry::CompressionBzip2).uncompressed = 100;
  EXPECT_EQ(MessageOf(bzip.Build()), "Compression flag '8192'.");

  PharBuilder sizes;
  // An entry that is not compressed must declare the same size twice. Here 3 bytes are stored and
  // 4 declared.
  sizes.Add("a.php", "abc").uncompressed = 4;
  EXPECT_THROW(Read(sizes.Build()), FormatException);
}

TEST(PharFile, OtherArchiveFormatsAreRefusedByName) {
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{0x50, 0x4B, 0x03, 0x04, 0, 0}, "zip"},
      {{0x1F, 0x8B, 0x08, 0x00}, "gz"},
      {{0x42, 0x5A, 0x68, 0x39}, "bz"},
  };
  for (const auto& [bytes, name] : cases) {
    try {
      Read(bytes);
      // Reached only when the read succeeds. An exception of another type leaves the loop and
      // fails the test as well.
      ADD_FAILURE() << name;
    } catch (const NotSupportedException& e) {
      EXPECT_EQ(std::string(e.what()), name);
    }
  }
}

TEST(PharFile, NoMarkerOrNoManifestGivesAnEmptyArchive) {
  std::string text = "<?php echo 'not an archive';";
  PharFile plain = Read(std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_FALSE(plain.Stub().has_value());
  EXPECT_TRUE(plain.GetManifest().Entries().empty());
  // The file ends right after the stub. That is accepted as an archive without entries, and unlike
  // the plain file above it has a stub.
  std::string stubOnly = "<?php __HALT_COMPILER(); ?>\r\n";
  PharFile empty = Read(std::vector<uint8_t>(stubOnly.begin(), stubOnly.end()));
  EXPECT_TRUE(empty.Stub().has_value());
  EXPECT_TRUE(empty.GetManifest().Entries().empty());
}

TEST(PharFile, NamesThatDifferOnlyInCaseKeepTheFirst) {
  PharBuilder b;
  b.Add("Src/A.php", "first");
  // Dropped as a duplicate, but its 6 content bytes still have to be stepped over. Otherwise
  // src/b.php would read "secon" instead of "third".
  b.Add("src/a.php", "second");
  b.Add("src/b.php", "third");
  PharFile phar = Read(b.Build());
  ASSERT_EQ(phar.GetManifest().Entries().size(), 2u);
  EXPECT_EQ(phar.GetManifest().Entries()[0].Name, "Src/A.php");
  EXPECT_EQ(Content(phar, "SRC/a.PHP"), "first");
  EXPECT_EQ(Content(phar, "src/b.php"), "third");
}

TEST(PharFile, HostileArchivesAreRefusedQuicklyWithoutLargeAllocations) {
  using Builder = std::function<void(PharBuilder&)>;
  // Each case breaks one claim of the archive. The alias case declares 0x6000000 bytes, 100663296,
  // which is under the 104857600 limit, so the bound on the manifest length alone does not refuse
  // it.
  const std::pair<const char*, Builder> cases[] = {
      {"name length past the end", [](PharBuilder& b) { b.Add("a.php", "x").nameLength = 0x7FFFFFF0; }},
      {"negative name length", [](PharBuilder& b) { b.Add("a.php", "x").nameLength = -5; }},
      {"huge metadata", [](PharBuilder& b) { b.Add("a.php", "x").metadataLength = 0x7FFFFFF0; }},
      {"negative metadata", [](PharBuilder& b) { b.Add("a.php", "x").metadataLength = -1; }},
      {"huge compressed size",
       [](PharBuilder& b) {
         auto& r = b.Add("a.php", "x");
         // Both sizes are set alike so that the check for equal sizes of a plain entry can't be
         // what refuses the archive. The same goes for the negative pair below.
         r.compressed = 0x7FFFFFF0;
         r.uncompressed = 0x7FFFFFF0;
       }},
      {"negative compressed size",
       [](PharBuilder& b) {
         auto& r = b.Add("a.php", "x");
         r.compressed = -100;
         r.uncompressed = -100;
       }},
      {"huge alias", [](PharBuilder& b) { b.alias = "al"; b.manifestLength = 0x6000000; }},
      {"entry count past the bound", [](PharBuilder& b) { b.count = 0x7FFFFFFF; }},
      {"negative entry count", [](PharBuilder& b) { b.count = -1; }},
      {"truncated manifest",
       [](PharBuilder& b) {
         b.Add("a.php", "x");
         b.Add("b.php", "y");
         // Counted from the end of the stub, the manifest length and header take 22 bytes, name
         // length and name 9, uncompressed size and timestamp 8. Byte 40 is thus the first byte of
         // the compressed size, and the file ends inside that field.
         b.truncateTo = b.stub.size() + 40;
       }},
      {"contents past the end",
       [](PharBuilder& b) {
         b.Add("a.php", "x");
         b.Add("b.php", "y");
         // truncateTo is still unset while Build runs, so this is the full size less one. Just the
         // "y" of the last entry is missing.
         b.truncateTo = b.Build().size() - 1;
       }},
  };
  bool measured = InstallAllocationHook();
  for (const auto& [name, build] : cases) {
    PharBuilder b;
    build(b);
    auto bytes = b.Build();
    auto start = std::chrono::steady_clock::now();
    largestAllocation = 0;
    trackAllocations = true;
    std::string message = MessageOf(bytes);
    // Switched off before the assertions, whose own strings would otherwise be counted.
    trackAllocations = false;
    EXPECT_NE(message, "(no error)") << name;
    if (measured) {
      // The archives are tiny, so an allocation of 1 MiB or more could only come from believing a
      // size they declare.
      EXPECT_LT(largestAllocation.load(), size_t(1) << 20) << name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
  }
}

TEST(PharFile, ADeflateBombStopsAtTheDeclaredSizeAndAtTheEntryLimit) {
  // 128 MiB of zeros (past the 64 MiB an entry may inflate to) in about
  // 128 KB of deflate: built in pieces, never whole.
  std::vector<uint8_t> bomb;
  {
    Quillon::Platform::DeflateStream out(
        Quillon::Platform::ZlibFormat::RawDeflate,
        [&](const uint8_t* d, size_t n) { bomb.insert(bomb.end(), d, d + n); }, 9);
    // One block of 1 MiB is written 128 times, so the test itself never holds the inflated data.
    std::vector<uint8_t> zeros(1 << 20, 0);
    for (int i = 0; i < 128; ++i) out.Write(zeros.data(), zeros.size());
    out.Finish();
  }
  ASSERT_LT(bomb.size(), 2u << 20);
  // With 1000 declared, the output passes the declared size almost at once. With 0x7FFFFFFF the
  // declared size is no help, and the limit per entry has to stop the inflation.
  for (int32_t declared : {1000, 0x7FFFFFFF}) {
    PharBuilder b;
    auto& r = b.Add("bomb.php", "");
    // Add got an empty text and no flag, so it packed nothing. The deflated bytes and the flag are
    // set by hand to avoid compressing them twice.
    r.stored.assign(bomb.begin(), bomb.end());
    r.flags = Entry::CompressionZlib;
    r.uncompressed = declared;
    auto bytes = b.Build();
    bool measured = InstallAllocationHook();
    auto start = std::chrono::steady_clock::now();
    largestAllocation = 0;
    trackAllocations = true;
    EXPECT_THROW(Read(bytes), FormatException) << declared;
    trackAllocations = false;
    // The inflated bytes grow to the cap, never past about twice the 64 MiB limit.
    if (measured) {
      EXPECT_LE(largestAllocation.load(), size_t(130) << 20) << declared;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << declared;
  }
}

TEST(PharFile, AnArchiveMadeByPhpReadsBackEntryByEntry) {
  namespace fs = std::filesystem;
  // The command exits with 0 only if PHP runs and knows the Phar class. A missing php makes the
  // shell return another code, which skips the test too.
  if (std::system("php -r 'exit(class_exists(\"Phar\") ? 0 : 1);' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "php with the phar extension is not installed";
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("quillon-phar-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path phar = dir / "tool.phar";
  fs::path script = dir / "make.php";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before PHP starts.
  std::ofstream(script) << R"PHP(<?php
$p = new Phar($argv[1]);
$p->startBuffering();
$p->addFromString('src/A.php', "<?php\nclass A { public function hi() { return 'h\u{e9}'; } }\n");
$p->addFromString('src/Big.php', '<?php ' . str_repeat("echo 'compressible';\n", 500));
$p['src/Big.php']->compress(Phar::GZ);
$p->addEmptyDir('empty');
$p->addFromString('data.txt', 'plain text');
$p->setStub("#!/usr/bin/env php\n<?php Phar::mapPhar('tool.phar'); require 'phar://tool.phar/src/A.php'; __HALT_COMPILER(); ?>\r\n");
$p->stopBuffering();
)PHP";
  // PHP refuses to write phar archives by default, so the setting is lifted for this one command.
  std::string command = "php -d phar.readonly=0 " + script.string() + " " + phar.string();
  ASSERT_EQ(std::system(command.c_str()), 0);

  PharFile file = PharFile::OpenPharFile(phar.string());
  ASSERT_TRUE(file.Stub().has_value());
  EXPECT_EQ(Utf16ToUtf8(*file.Stub()),
            "#!/usr/bin/env php\n<?php Phar::mapPhar('tool.phar'); require 'phar://tool.phar/src/A.php'; "
            "__HALT_COMPILER(); ?>\r\n");
  EXPECT_EQ(Content(file, "src/A.php"), "<?php\nclass A { public function hi() { return 'h\xC3\xA9'; } }\n");
  std::string big = "<?php ";
  // 500 lines of 21 bytes after the 6 of the opening tag make 10506 bytes, repetitive enough to
  // deflate well.
  for (int i = 0; i < 500; ++i) big += "echo 'compressible';\n";
  const Entry* bigEntry = file.GetManifest().Find("src/Big.php");
  ASSERT_NE(bigEntry, nullptr);
  EXPECT_EQ(bigEntry->Compression(), Entry::CompressionZlib);
  EXPECT_LT(bigEntry->CompressedSize, bigEntry->UncompressedSize);
  EXPECT_EQ(Utf16ToUtf8(bigEntry->Content), big);
  const Entry* empty = file.GetManifest().Find("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsDirectory);
  EXPECT_EQ(Content(file, "data.txt"), "plain text");
  // Two files under src, data.txt and the empty folder. The src folder was never added itself and
  // does not count.
  EXPECT_EQ(file.GetManifest().Entries().size(), 4u);
  fs::remove_all(dir);
}

namespace {
// Takes two digits per byte, "6869" gives "hi". A leftover single digit is dropped, and stoi
// throws on a pair that does not start with a hex digit.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}
std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

TEST(PharFile, ArchivesWrittenByPhpReadBackAsPhpReadsThem) {
  namespace fs = std::filesystem;
  if (std::system("php -r 'exit(class_exists(\"Phar\") ? 0 : 1);' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "php with the phar extension is not installed";
  fs::path dir = fs::temp_directory_path() / ("quillon-phar-read-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path script = dir / "make.php";
  // Each archive is written by PHP, then read back by PHP through its own
  // stream wrapper: one line per archive ("archive" and the hex of its
  // metadata), then per entry ("file" or "dir", the name, the hex of its
  // metadata and of its content).
  std::ofstream(script) << R"PHP(<?php
$spaces = "<?php\nah" . str_repeat(' ', 4129);
$code = "<?php\nnamespace Tool;\nfunction run(): int { return 1; }\n" . str_repeat("// filler line\n", 300);
$kinds = ['plain' => null, 'deflated' => 'one', 'all' => 'all'];
foreach ($kinds as $kind => $how) {
  $path = $argv[1] . "/$kind.phar";
  $p = new Phar($path);
  $p->startBuffering();
  $p->addFromString('spaces.php', $spaces);
  $p->addFromString('src/Tool.php', $code);
  $p->addFromString('src/empty.php', '');
  $p->addFromString("src/utf8.php", "<?php echo 'h\u{e9}\u{4e16}';\n");
  $p->addEmptyDir('res/none');
  $p->setMetadata(['kind' => $kind, 'n' => 3]);
  $p['src/Tool.php']->setMetadata('tool entry');
  if ($how === 'one') { $p['spaces.php']->compress(Phar::GZ); }
  if ($how === 'all') { $p->compressFiles(Phar::GZ); }
  $p->setStub("<?php __HALT_COMPILER();");
  $p->stopBuffering();
  unset($p);
  $p = new Phar($path);
  echo "archive $kind ", bin2hex(serialize($p->getMetadata())), "\n";
  foreach (new RecursiveIteratorIterator($p, RecursiveIteratorIterator::SELF_FIRST) as $info) {
    $name = substr($info->getPathname(), strlen("phar://$path/"));
    $meta = $info->hasMetadata() ? bin2hex(serialize($info->getMetadata())) : '-';
    if ($info->isDir()) { echo "dir $name $meta -\n"; continue; }
    echo "file $name $meta ", bin2hex(file_get_contents("phar://$path/$name")) ?: '-', ' ',
         $info->isCompressed(Phar::GZ) ? 'z' : 'p', "\n";
  }
}
)PHP";
  fs::path listing = dir / "listing.txt";
  // The script's output goes to a file, so the archives can be opened one after another while the
  // listing is read.
  std::string command = "php -d phar.readonly=0 " + script.string() + " " + dir.string() + " > " + listing.string();
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream lines(listing);
  std::string line;
  std::optional<PharFile> file;
  std::map<std::string, size_t> filesSeen, compressedSeen;
  std::string kind;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string what, name, meta, content, compression;
    // Fields are split at white space. That is why the script prints "-" for an empty one: a real
    // gap would shift the fields after it.
    words >> what >> name >> meta;
    if (what == "archive") {
      kind = name;
      SCOPED_TRACE(kind);
      // Cleared first, so that a failed open can't leave the previous archive in place for the
      // lines that follow.
      file.reset();
      ASSERT_NO_THROW(file.emplace(PharFile::OpenPharFile((dir / (kind + ".phar")).string())));
      // The metadata is compared as PHP's serialized bytes, the form in which the reader keeps it.
      EXPECT_EQ(AsText(file->GetManifest().Metadata), FromHex(meta));
      continue;
    }
    SCOPED_TRACE(kind + " " + name);
    ASSERT_TRUE(file.has_value());
    words >> content >> compression;
    if (what == "dir") {
      // PHP lists the parents of its files as folders too; the archive keeps
      // only those that were added.
      if (const Entry* entry = file->GetManifest().Find(name)) {
        EXPECT_TRUE(entry->IsDirectory);
      }
      continue;
    }
    const Entry* entry = file->GetManifest().Find(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->IsDirectory);
    EXPECT_EQ(Utf16ToUtf8(entry->Content), content == "-" ? "" : FromHex(content));
    EXPECT_EQ(AsText(entry->Metadata), meta == "-" ? "" : FromHex(meta));
    EXPECT_EQ(entry->Compression() == Entry::CompressionZlib, compression == "z");
    ++filesSeen[kind];
    if (compression == "z") ++compressedSeen[kind];
  }
  // Every archive was listed whole, and the deflated ones hold deflated entries.
  EXPECT_EQ(filesSeen, (std::map<std::string, size_t>{{"all", 4}, {"deflated", 4}, {"plain", 4}}));
  EXPECT_EQ(compressedSeen["plain"], 0u);
  EXPECT_EQ(compressedSeen["deflated"], 1u);
  // Only a lower bound: the script asks for all files to be deflated, but one of them is empty,
  // and the test leaves open how PHP treats it.
  EXPECT_GE(compressedSeen["all"], 2u);
  // The folder that was added is kept as one.
  const auto& entries = file->GetManifest().Entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const Entry& e) { return e.IsDirectory && e.Name == "res/none"; }),
            1);
  fs::remove_all(dir);
}
