#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "text/CompressedString.h"
#include "text/PackedStringPool.h"

using namespace Quillon::Text::Compression;
using Quillon::PHP::Text::Span;
namespace P = Quillon::Platform;

namespace {

// Inflates with zlib directly, to check that the stored form is plain raw DEFLATE of UTF-8.
std::string RawInflate(const std::vector<uint8_t>& bytes) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  zs.next_in = const_cast<Bytef*>(bytes.data());
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[256];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

std::u16string Repeat(std::u16string_view unit, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

}  // namespace

TEST(CompressedString, WhenTextsAreCompressed) {
  struct Case { std::u16string text; bool keepPlain; bool compressed; } cases[] = {
      {u"abcdefgh", false, false},       // 8 code units stay plain
      {u"aaaaaaaaa", false, true},       // 9 letters shrink far below 18 bytes
      {Repeat(u"ab", 100), true, false}, // the caller asked for plain
      {u"", false, false},
      // Random-looking non-ASCII text does not shrink below two bytes per code unit.
      {u"\u4E00\u5F00\u7A00\u3042\u0416\u4E8C\u03A9\u0F00\u10A0", false, false},
  };
  for (const auto& c : cases) {
    CompressedString cs = CompressedString::Create(c.text, c.keepPlain);
    EXPECT_EQ(cs.IsCompressed(), c.compressed) << c.text.size();
    EXPECT_EQ(cs.ToString(), c.text);
    EXPECT_EQ(cs.AsSpan().View(), c.text);
    EXPECT_EQ(cs.IsEmpty(), c.text.empty());
  }
  CompressedString none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.ToString(), u"");
  EXPECT_TRUE(none.AsSpan().empty());
  EXPECT_TRUE(none.AsSpan(Span(3, 2)).empty());
}

TEST(CompressedString, StoredFormIsRawDeflateOfUtf8) {
  std::u16string text = Repeat(u"h\u00E9llo w\u00F6rld ", 20);
  auto bytes = CompressedString::Compress(text);
  std::string utf8;
  for (int i = 0; i < 20; ++i) utf8 += "h\xC3\xA9llo w\xC3\xB6rld ";
  EXPECT_EQ(RawInflate(bytes), utf8);
  EXPECT_EQ(CompressedString::Decompress(bytes), text);
  EXPECT_EQ(CompressedString::Decompress(std::vector<uint8_t>{}), u"");
}

TEST(CompressedString, EveryTextRoundTripsExactly) {
  std::vector<std::u16string> texts;
  // Non-BMP characters at every offset around the 128-unit pieces.
  for (size_t prefix = 120; prefix < 134; ++prefix) texts.push_back(std::u16string(prefix, u'x') + Repeat(u"\U0001F600", 70));
  // A leading byte-order mark is text, not a marker to drop.
  texts.push_back(u"\uFEFF<?php echo 'hello'; echo 'hello';");
  texts.push_back(u"\uFEFF\uFEFF" + Repeat(u"a", 30));
  // Unpaired surrogates and NULs.
  std::u16string odd = Repeat(u"abc", 10);
  odd[3] = char16_t(0xD800);
  odd[7] = char16_t(0xDFFF);
  odd[12] = u'\0';
  odd.push_back(char16_t(0xDBFF));
  texts.push_back(odd);
  for (const auto& t : texts) {
    CompressedString cs = CompressedString::Create(t);
    EXPECT_TRUE(cs.IsCompressed()) << t.size();
    EXPECT_EQ(cs.ToString(), t) << t.size();
    EXPECT_EQ(CompressedString::Decompress(CompressedString::Compress(t)), t);
  }
}

// Texts of at most 250 UTF-8 bytes: repeats of every length and distance the
// text allows, bytes past 0x8F (the nine-bit literals), and the sizes on
// either side of the limit all inflate with plain zlib to their UTF-8.
TEST(CompressedString, ShortTextsInflateWithZlibAtEveryRepeatLengthAndDistance) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  std::vector<Case> cases;
  auto ascii = [](size_t n, uint32_t seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s += static_cast<char>('a' + (seed >> 16) % 26);
    }
    return s;
  };
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  for (size_t length = 3; length <= 200; length += 7)
    for (size_t distance : {size_t(1), size_t(2), size_t(5), size_t(40)}) {
      const std::string head = ascii(distance, static_cast<uint32_t>(length));
      std::string text = head;
      while (text.size() < distance + length) text += text[text.size() - distance];
      text += ascii(3, 7);
      cases.push_back({wide(text), text});
    }
  for (size_t size : {size_t(249), size_t(250), size_t(251), size_t(252)}) {
    const std::string text = ascii(size, 99);
    cases.push_back({wide(text), text});
  }
  // U+00E9 and U+00FF: bytes C3 A9 and C3 BF, repeated at a distance of two.
  cases.push_back({Repeat(u"\u00E9\u00FF x", 30), [] {
                     std::string s;
                     for (int i = 0; i < 30; ++i) s += "\xC3\xA9\xC3\xBF x";
                     return s;
                   }()});
  cases.push_back({u"", ""});
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = CompressedString::Compress(c.text);
    EXPECT_EQ(RawInflate(bytes), c.utf8) << c.utf8;
    EXPECT_EQ(CompressedString::Decompress(bytes), c.text) << c.utf8;
    if (c.text.size() > 4) {
      EXPECT_EQ(CompressedString::Decompress(bytes, Span(2, static_cast<int32_t>(c.text.size()) - 4)), c.text.substr(2, c.text.size() - 4));
    }
  }
}

// Short texts are deflated with a window just large enough for them. Texts on
// either side of each window size, in one-, two- and three-byte characters,
// inflate with the full window, and their second half, a copy of the first,
// is found as a match nearly the whole window back (without it the output
// would be some 60% larger); past the largest window only the round trip holds.
TEST(CompressedString, TextsAroundEachWindowSizeRoundTripAndFindFarRepeats) {
  struct Unit {
    char16_t First;
    size_t Bytes;
    double MostPerChar;  // compressed bytes per character when the repeat is found
  };
  for (int bits = 9; bits <= 16; ++bits) {
    for (const Unit unit : {Unit{u'a', 1, 0.45}, Unit{u'\u00E9', 2, 0.65}, Unit{u'\u20AC', 3, 0.75}}) {
      const size_t limit = ((size_t(1) << bits) - 262) / unit.Bytes;
      for (size_t length : {limit - 1, limit, limit + 1}) {
        std::u16string half;
        uint32_t x = 12345;
        while (half.size() < length / 2) {
          x = x * 1103515245u + 12345u;
          half += static_cast<char16_t>(unit.First + (x >> 16) % 23);
        }
        const std::u16string text = half + half;
        const std::vector<uint8_t> bytes = CompressedString::Compress(text);
        EXPECT_EQ(CompressedString::Decompress(bytes), text) << bits << " " << length;
        EXPECT_EQ(CompressedString::Create(text).ToString(), text) << bits << " " << length;
        if (bits >= 10 && bits <= 15) {
          EXPECT_LT(static_cast<double>(bytes.size()), static_cast<double>(text.size()) * unit.MostPerChar) << bits << " " << length;
        }
      }
    }
  }
}

// The quick form: any length in one block of the fixed codes, matches reaching
// back at most the 32K window; it inflates with plain zlib to the text's
// UTF-8, keeps Create's plain-or-compressed rules and finds long repeats.
TEST(CompressedString, QuickFormInflatesWithZlibAtAnyLength) {
  std::u16string noisy;
  for (uint32_t x = 7; noisy.size() < 40000;) {
    x = x * 1103515245u + 12345u;
    noisy += static_cast<char16_t>(u'a' + (x >> 16) % 26);
  }
  const std::u16string accented = Repeat(u"h\u00E9llo w\u00F6rld ", 30);
  std::string accentedUtf8;
  for (int i = 0; i < 30; ++i) accentedUtf8 += "h\xC3\xA9llo w\xC3\xB6rld ";
  struct Case {
    std::u16string text;
    bool compressed;
    double mostBytes;  // at most this many bytes for the stored form, when compressed
  } cases[] = {
      {u"abcdefgh", false, 0},
      {u"aaaaaaaaa", true, 9},
      {Repeat(u"Retrieves the post type of the current post. ", 40), true, 100},
      {accented, true, 60},
      // Letters without repeats take a byte each; a repeat nearly the whole
      // window back is one match, one past the window none.
      {noisy.substr(0, 6000) + noisy.substr(0, 6000), true, 6000 * 1.02},
      {noisy.substr(0, 20000) + noisy.substr(0, 12700), true, 20000 * 1.02},
      {noisy + noisy.substr(0, 2000), true, 42000 * 1.02},
      {u"\u4E00\u5F00\u7A00\u3042\u0416\u4E8C\u03A9\u0F00\u10A0", false, 0},
  };
  for (const Case& c : cases) {
    CompressedString cs = CompressedString::CreateQuick(c.text);
    EXPECT_EQ(cs.IsCompressed(), c.compressed) << c.text.size();
    EXPECT_EQ(cs.ToString(), c.text) << c.text.size();
    EXPECT_FALSE(CompressedString::CreateQuick(c.text, true).IsCompressed());
    const std::vector<uint8_t> bytes = CompressedString::CompressQuick(c.text);
    EXPECT_EQ(CompressedString::Decompress(bytes), c.text) << c.text.size();
    if (c.compressed) {
      EXPECT_LE(static_cast<double>(bytes.size()), c.mostBytes) << c.text.size();
      const SharedChars middle = cs.AsSpan(Span(3, 5));
      EXPECT_EQ(middle.View(), c.text.substr(3, 5));
    }
  }
  EXPECT_EQ(RawInflate(CompressedString::CompressQuick(accented)), accentedUtf8);
  // Matches at distances up to 256 and past them, and the widest one a
  // length with five extra bits at a distance with thirteen.
  for (const std::u16string& text : {noisy.substr(0, 200) + noisy.substr(0, 60), noisy.substr(0, 300) + noisy.substr(0, 60),
                                     noisy.substr(0, 17000) + noisy.substr(0, 250)}) {
    EXPECT_EQ(RawInflate(CompressedString::CompressQuick(text)), Quillon::Platform::Utf16ToUtf8(text)) << text.size();
  }
  // Repeats that end at each distance from the end of the text (a match is
  // compared a word at a time, the rest byte by byte), and a unit past ASCII
  // right after a first run of eight.
  for (size_t tail = 1; tail <= 19; ++tail) {
    const std::u16string text = noisy.substr(0, 150) + noisy.substr(0, tail);
    EXPECT_EQ(RawInflate(CompressedString::CompressQuick(text)), Quillon::Platform::Utf16ToUtf8(text)) << tail;
  }
  // Texts that end in a repeat, on either side of the largest one kept on the
  // stack: the last three bytes are hashed too.
  for (size_t length : {2047, 2048, 2049, 2050}) {
    const std::u16string text = noisy.substr(0, length - 6) + noisy.substr(0, 6);
    EXPECT_EQ(RawInflate(CompressedString::CompressQuick(text)), Quillon::Platform::Utf16ToUtf8(text)) << length;
  }
  const std::u16string late = Repeat(u"abcdefgh\u00E9ijk", 20);
  EXPECT_EQ(CompressedString::CreateQuick(late).ToString(), late);
  std::u16string odd = Repeat(u"abc", 10);
  odd[3] = char16_t(0xD800);
  odd.push_back(char16_t(0xDBFF));
  EXPECT_EQ(CompressedString::CreateQuick(odd).ToString(), odd);
}

TEST(CompressedString, NarrowFormKeepsLatinOneTextsAndLeavesOthersToTheQuickForm) {
  // Units at the top of the byte range, and lengths on either side of the
  // sixteen units packed at a time.
  std::u16string latin;
  for (char16_t c = 1; latin.size() < 300; c = static_cast<char16_t>(c % 0xFF + 1)) latin.push_back(c);
  for (size_t length : {0, 1, 15, 16, 17, 31, 33, 300}) {
    const std::u16string text = latin.substr(latin.size() - length);
    const CompressedString cs = CompressedString::CreateNarrow(text);
    EXPECT_TRUE(cs.IsNarrow()) << length;
    EXPECT_FALSE(cs.IsCompressed()) << length;
    EXPECT_EQ(cs.IsEmpty(), length == 0) << length;
    EXPECT_EQ(cs.ToString(), text) << length;
    EXPECT_EQ(cs.AsSpan().View(), text) << length;
  }
  const CompressedString narrow = CompressedString::CreateNarrow(latin);
  for (Span r : {Span(0, 0), Span(0, 1), Span(250, 50), Span(300, 0)})
    EXPECT_EQ(narrow.AsSpan(r).View(), latin.substr(static_cast<size_t>(r.Start), static_cast<size_t>(r.Length)))
        << r.ToString();
  for (Span r : {Span(299, 2), Span(301, 0), Span::Unchecked(-1, 1)}) EXPECT_THROW(narrow.AsSpan(r), P::ArgumentOutOfRangeException);

  // One unit past the byte range anywhere, in the packed part or the tail,
  // sends the text to the quick form as it is.
  for (size_t at : {0, 7, 8, 15, 16, 299}) {
    std::u16string text = Repeat(u"Retrieves the post. ", 15);
    text[at] = char16_t(0x100 + at);
    const CompressedString cs = CompressedString::CreateNarrow(text);
    EXPECT_FALSE(cs.IsNarrow()) << at;
    EXPECT_TRUE(cs.IsCompressed()) << at;
    EXPECT_FALSE(CompressedString::CreateNarrow(text, true).IsCompressed()) << at;
    EXPECT_EQ(cs.ToString(), text) << at;
  }
}

TEST(CompressedString, RangesOfPlainAndCompressedTexts) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
  CompressedString compressed = CompressedString::Create(text);
  CompressedString plain = CompressedString::Create(text, true);
  ASSERT_TRUE(compressed.IsCompressed());
  for (Span r : {Span(0, 1), Span(5, 30), Span(17000, 5000), Span(static_cast<int32_t>(text.size()) - 3, 3),
                 Span(34999, 1)}) {
    std::u16string expected = text.substr(static_cast<size_t>(r.Start), static_cast<size_t>(r.Length));
    EXPECT_EQ(compressed.AsSpan(r).View(), expected) << r.ToString();
    EXPECT_EQ(plain.AsSpan(r).View(), expected) << r.ToString();
  }
  Span beyond(static_cast<int32_t>(text.size()) + 10, 0);
  EXPECT_TRUE(compressed.AsSpan(beyond).empty());
  EXPECT_THROW(plain.AsSpan(beyond), P::ArgumentOutOfRangeException);
  Span overEnd(static_cast<int32_t>(text.size()) - 2, 3);
  try {
    compressed.AsSpan(overEnd);
    ADD_FAILURE();
  } catch (const P::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Unexpected data length.");
  }
  EXPECT_THROW(plain.AsSpan(overEnd), P::ArgumentOutOfRangeException);

  // The plain form hands out a view of its own text; copies share it.
  CompressedString copy = plain;
  EXPECT_EQ(copy.AsSpan().data(), plain.AsSpan().data());
}

// Raw DEFLATE by zlib itself, in blocks of the fixed codes only.
std::vector<uint8_t> ZlibFixed(const std::string& bytes) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_FIXED), Z_OK);
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(CompressedString, FixedCodeStreamsOfAnyMakerInflateAsZlibDoes) {
  std::u16string noisy;
  for (uint32_t x = 11; noisy.size() < 33000;) {
    x = x * 1103515245u + 12345u;
    noisy += static_cast<char16_t>(u'a' + (x >> 16) % 26);
  }
  // Long and overlapping matches, distances near the window's size (that text
  // takes two blocks) and units past ASCII, as zlib's own encoder writes them.
  const std::u16string texts[] = {
      u"a",
      Repeat(u"a", 300),
      Repeat(u"h\u00E9llo w\u00F6rld \u4E00 ", 40),
      noisy.substr(0, 32768) + noisy.substr(0, 258),
  };
  for (const std::u16string& text : texts) {
    const std::string utf8 = Quillon::Platform::Utf16ToUtf8(text);
    std::vector<uint8_t> bytes = ZlibFixed(utf8);
    EXPECT_EQ(Quillon::Platform::Utf16ToUtf8(CompressedString::Decompress(bytes)), utf8) << text.size();
    EXPECT_EQ(CompressedString::Decompress(bytes, Span(0, 1)), text.substr(0, 1));
    // What follows the last block is not read.
    bytes.push_back(0xFF);
    EXPECT_EQ(Quillon::Platform::Utf16ToUtf8(CompressedString::Decompress(bytes)), utf8) << text.size();
  }
  // Cut short, or reaching back before the start: still an error.
  std::vector<uint8_t> quick = CompressedString::CompressQuick(Repeat(u"some text ", 50));
  quick.resize(quick.size() - 2);
  EXPECT_THROW(CompressedString::Decompress(quick), std::runtime_error);
  // A final fixed block whose first symbol is a match of length 3 at distance 1.
  const std::vector<uint8_t> tooFar{0x03, 0x02, 0x00};
  EXPECT_THROW(CompressedString::Decompress(tooFar), std::runtime_error);
}

TEST(CompressedString, CorruptBytesAreAnError) {
  auto bytes = CompressedString::Compress(Repeat(u"some text ", 50));
  auto truncated = bytes;
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(CompressedString::Decompress(truncated), std::runtime_error);
  std::vector<uint8_t> garbage{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(CompressedString::Decompress(garbage), std::runtime_error);
}

TEST(PackedStringPool, WordsAreStoredOnce) {
  PackedStringPool::CharSeparatedPoolBuilder builder;
  std::u16string text;
  EXPECT_FALSE(builder.TryGetString(0, text));
  int32_t abc = builder.AddString(u"a/b\\c");
  EXPECT_EQ(abc, 1);
  ASSERT_TRUE(builder.TryGetString(abc, text));
  EXPECT_EQ(text, u"a/b/c");

  int32_t ab = builder.AddString(u"a/b");
  EXPECT_EQ(ab, 5);  // three offsets and a terminator came before
  ASSERT_TRUE(builder.TryGetString(ab, text));
  EXPECT_EQ(text, u"a/b");

  struct Case { std::u16string in, out; } cases[] = {
      {u"", u""},
      {u"/x/y", u"x/y"},      // leading separators vanish
      {u"x//y", u"x//y"},
      {u"x/", u"x/"},
      {u"\u00FCber/\U0001F600", u"\u00FCber/\U0001F600"},
      {std::u16string(u"n") + u'\0' + u"l/z", std::u16string(u"n") + u'\0' + u"l/z"},  // NUL inside a word survives
  };
  std::vector<int32_t> handles;
  for (const auto& c : cases) handles.push_back(builder.AddString(c.in));
  auto frozen = builder.Build();
  EXPECT_NE(dynamic_cast<const PackedStringPool::ShortPool*>(frozen.get()), nullptr);
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_TRUE(builder.TryGetString(handles[i], text));
    EXPECT_EQ(text, cases[i].out) << i;
    ASSERT_TRUE(frozen->TryGetString(handles[i], text));
    EXPECT_EQ(text, cases[i].out) << i;
  }
  ASSERT_TRUE(frozen->TryGetString(abc, text));
  EXPECT_EQ(text, u"a/b/c");
  EXPECT_FALSE(frozen->TryGetString(0, text));
}

TEST(PackedStringPool, SecondStringOfKnownWordsAddsNoBytes) {
  // Observed through the frozen pool's kind: a blob of 65534 bytes stays short,
  // and re-adding known words must not push it over.
  PackedStringPool::CharSeparatedPoolBuilder builder;
  builder.AddString(std::u16string(65533, u'w'));  // 65533 bytes plus the 0 byte
  EXPECT_NE(dynamic_cast<const PackedStringPool::ShortPool*>(builder.Build().get()), nullptr);
  for (int i = 0; i < 10; ++i) builder.AddString(std::u16string(65533, u'w') + u"/" + std::u16string(65533, u'w'));
  EXPECT_NE(dynamic_cast<const PackedStringPool::ShortPool*>(builder.Build().get()), nullptr);
  builder.AddString(u"");  // one more byte: an empty word and its 0
  auto big = builder.Build();
  EXPECT_NE(dynamic_cast<const PackedStringPool::UIntPool*>(big.get()), nullptr);
  std::u16string text;
  ASSERT_TRUE(big->TryGetString(1, text));
  EXPECT_EQ(text.size(), 65533u);
}

TEST(PackedStringPool, EmptyBuilderAndHandleBounds) {
  PackedStringPool::CharSeparatedPoolBuilder builder;
  auto empty = builder.Build();
  EXPECT_EQ(empty.get(), EmptyCompressedStringPool::Instance().get());
  std::u16string text;
  EXPECT_FALSE(empty->TryGetString(1, text));

  int32_t h = builder.AddString(u"a/b");  // entries 0..2
  EXPECT_EQ(h, 1);
  EXPECT_FALSE(builder.TryGetString(4, text));  // one past the end
  EXPECT_THROW(builder.TryGetString(5, text), P::ArgumentOutOfRangeException);
  EXPECT_THROW(builder.TryGetString(-3, text), P::ArgumentOutOfRangeException);
}

TEST(PackedStringPool, ConcurrentAddsAndReads) {
  PackedStringPool::UriPoolBuilder builder;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<int32_t, std::u16string>>> added(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        std::string s = "https://example.org/t" + std::to_string(t) + "/p" + std::to_string(i % 37);
        std::u16string text(s.begin(), s.end());
        int32_t h = builder.AddString(text);
        added[static_cast<size_t>(t)].emplace_back(h, text);
        std::u16string back;
        if (!builder.TryGetString(h, back) || back.empty()) ADD_FAILURE();
      }
    });
  }
  for (auto& th : threads) th.join();
  auto frozen = builder.Build();
  std::u16string back;
  for (const auto& list : added)
    for (const auto& [h, text] : list) {
      ASSERT_TRUE(frozen->TryGetString(h, back));
      // "https:" then an empty word: "//" survives since text precedes it.
      EXPECT_EQ(back, text);
    }
}
