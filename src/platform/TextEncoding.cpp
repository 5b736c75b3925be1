/*
 * Maps code page numbers to converter names and decodes bytes to UTF-16 text. An encoding holds
 * just a number and a name, obtained from the fixed accessors or from FromCodePage, which tries a
 * table before asking ICU. Decode and DecodeStrict both run DecodeWith, which sends UTF-8 to the
 * platform's own decoder and everything else to an ICU converter opened for that one call. No
 * converter is kept between calls, so one decode leaves no state behind for the next.
 */
#include "platform/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <string_view>

#include "platform/Utf.h"

namespace Quillon::Platform {

namespace {

// Code pages whose converter name is not simply an alias ICU already knows
// as "cp<number>" or "windows-<number>".
struct CodePageName {
  int codePage;
  const char* name;
};
// FromCodePage returns these names without opening a converter, so a name ICU does not have shows
// up later, as an exception from DecodeWith.
constexpr CodePageName kCodePages[] = {
    {65001, "UTF-8"},       {1200, "UTF-16LE"},      {1201, "UTF-16BE"},     {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},    {1252, "windows-1252"},  {1250, "windows-1250"}, {1251, "windows-1251"},
    {1253, "windows-1253"}, {1254, "windows-1254"},  {1255, "windows-1255"}, {1256, "windows-1256"},
    {1257, "windows-1257"}, {1258, "windows-1258"},  {874, "windows-874"},   {20127, "US-ASCII"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"}, {932, "Shift_JIS"},
    {936, "GBK"},           {949, "windows-949"},    {950, "Big5"},          {51932, "EUC-JP"},
    {51949, "EUC-KR"},      {54936, "GB18030"},      {20866, "KOI8-R"},      {21866, "KOI8-U"},
    {437, "IBM437"},        {850, "IBM850"},         {866, "IBM866"},        {10000, "macintosh"},
};

// Opening is the test itself; the converter is closed at once because only the name is kept.
bool ConverterExists(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr) return false;
  ucnv_close(converter);
  return true;
}

constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16LEBom[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BEBom[] = {0xFE, 0xFF};
// Its first two bytes equal the UTF-16LE mark, so code that matches preambles against input must
// try this one before the shorter one.
constexpr uint8_t kUtf32LEBom[] = {0xFF, 0xFE, 0x00, 0x00};
constexpr uint8_t kUtf32BEBom[] = {0x00, 0x00, 0xFE, 0xFF};

}  // namespace

const TextEncoding& TextEncoding::Utf8() {
  static const TextEncoding encoding(Utf8CodePage, "UTF-8");
  return encoding;
}
const TextEncoding& TextEncoding::Utf16LE() {
  static const TextEncoding encoding(Utf16LECodePage, "UTF-16LE");
  return encoding;
}
const TextEncoding& TextEncoding::Utf16BE() {
  static const TextEncoding encoding(Utf16BECodePage, "UTF-16BE");
  return encoding;
}
const TextEncoding& TextEncoding::Utf32LE() {
  static const TextEncoding encoding(Utf32LECodePage, "UTF-32LE");
  return encoding;
}
const TextEncoding& TextEncoding::Utf32BE() {
  static const TextEncoding encoding(Utf32BECodePage, "UTF-32BE");
  return encoding;
}

std::optional<TextEncoding> TextEncoding::FromCodePage(int codePage) {
  // The table wins over ICU's aliases, so 28591 yields "ISO-8859-1" without any probing.
  for (const auto& entry : kCodePages)
    if (entry.codePage == codePage) return TextEncoding(codePage, entry.name);
  if (codePage <= 0) return std::nullopt;
  // For 737 this probes "cp737", then "windows-737". The first name that opens is stored, and
  // DecodeWith later opens the converter by that same name.
  for (const std::string& name : {"cp" + std::to_string(codePage), "windows-" + std::to_string(codePage)})
    if (ConverterExists(name)) return TextEncoding(codePage, name);
  return std::nullopt;
}

// The spans point at constants with static storage, so they stay valid after the encoding object
// is gone.
std::span<const uint8_t> TextEncoding::Preamble() const {
  switch (codePage_) {
    case Utf8CodePage: return kUtf8Bom;
    case Utf16LECodePage: return kUtf16LEBom;
    case Utf16BECodePage: return kUtf16BEBom;
    case Utf32LECodePage: return kUtf32LEBom;
    case Utf32BECodePage: return kUtf32BEBom;
    default: return {};
  }
}

std::u16string TextEncoding::Decode(std::span<const uint8_t> bytes) const { return DecodeWith(bytes, false); }

std::u16string TextEncoding::DecodeStrict(std::span<const uint8_t> bytes) const { return DecodeWith(bytes, true); }

std::u16string TextEncoding::DecodeWith(std::span<const uint8_t> bytes, bool strict) const {
  if (codePage_ == Utf8CodePage) {
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!strict) return Utf8ToUtf16(view);
    std::u16string out;
    if (!TryUtf8ToUtf16Strict(view, out))
      throw DecoderFallbackException("Unable to translate bytes at index " + std::to_string(out.size()) +
                                     " from UTF-8 to Unicode.");
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name_.c_str(), &status);
  // A failed open returns no converter, so there is nothing to close before throwing. This happens
  // in replacing mode too.
  if (U_FAILURE(status)) throw DecoderFallbackException("No converter for " + name_ + ".");
  if (strict) {
    // ICU substitutes for bad input by default; the stop callback makes it end at the first bad
    // sequence and leave a failure in status.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  } else {
    // U+FFFD rather than the converter's own substitution character.
    static const UChar replacement[] = {0xFFFD};
    ucnv_setSubstString(converter, replacement, 1, &status);
    // ICU functions return at once when handed a failed status, so a leftover failure here would
    // keep the conversion below from running.
    status = U_ZERO_ERROR;
  }
  std::u16string out;
  // The conversion is a single call with no regrowth, and a full buffer counts as a failure. Two
  // units per byte plus 16 leaves slack: 3 bytes get 22 units, empty input gets 16.
  out.resize(bytes.size() * 2 + 16);
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const char* sourceEnd = source + bytes.size();
  UChar* target = reinterpret_cast<UChar*>(out.data());
  UChar* targetEnd = target + out.size();
  // The call advances both source and target. Passing true for flush marks the end of the input,
  // so a sequence cut short, such as 3 bytes of UTF-16LE, is treated as an error instead of being
  // held back for a next call.
  ucnv_toUnicode(converter, &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
  size_t written = target - reinterpret_cast<UChar*>(out.data());
  // Closed before status is checked, so the throwing path releases the converter as well. The
  // index in the message is how far source had advanced.
  ucnv_close(converter);
  if (U_FAILURE(status)) {
    throw DecoderFallbackException("Unable to translate bytes at index " +
                                   std::to_string(source - reinterpret_cast<const char*>(bytes.data())) + " from " +
                                   name_ + " to Unicode.");
  }
  out.resize(written);
  return out;
}

}  // namespace Quillon::Platform
