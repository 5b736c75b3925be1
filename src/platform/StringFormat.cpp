#include "platform/StringFormat.h"

#include "platform/Numbers.h"

namespace Quillon::Platform {

namespace {

std::u16string WidenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// "D4" gives at least four digits, "X" upper-case hexadecimal ("x" lower);
// other formats are ignored, as the texts carry none of them.
std::u16string FormatInteger(int64_t value, std::u16string_view format) {
  char kind = format.empty() ? '\0' : static_cast<char>(format[0]);
  int32_t width = 0;
  for (size_t i = 1; i < format.size() && i < 4; ++i) {
    if (format[i] < u'0' || format[i] > u'9') return WidenAscii(FormatInt64(value));
    width = width * 10 + (format[i] - u'0');
  }
  std::string digits;
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (kind == 'X' || kind == 'x') {
    const char* hex = kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Hexadecimal shows the two's-complement bits, as for any integer format.
    uint64_t bits = static_cast<uint64_t>(value);
    do {
      digits.insert(digits.begin(), hex[bits & 15]);
      bits >>= 4;
    } while (bits != 0);
    negative = false;
  } else if (kind == 'D' || kind == 'd') {
    digits = std::to_string(magnitude);
  } else {
    return WidenAscii(FormatInt64(value));
  }
  if (static_cast<int32_t>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  if (negative) digits.insert(digits.begin(), '-');
  return WidenAscii(digits);
}

}  // namespace

std::u16string MessageArgument::ToString(std::u16string_view format) const {
  if (const auto* text = std::get_if<std::u16string>(&value_)) return *text;
  if (const auto* integer = std::get_if<int64_t>(&value_)) return FormatInteger(*integer, format);
  std::string text = FormatDouble(std::get<double>(value_));
  // The exponent is written with a capital E ("1E+20"), as number texts of messages always were.
  for (char& c : text)
    if (c == 'e') c = 'E';
  return WidenAscii(text);
}

namespace {

// The composite formatter over any argument list: `append(index, format, out)`
// appends argument `index`, or returns false when there is none.
template <class AppendArgument>
std::u16string FormatComposite(std::u16string_view format, AppendArgument&& append) {
  std::u16string out;
  out.reserve(format.size() + 16);
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    char16_t c = format[i];
    if (c == u'}') {
      // "}}" is one brace; a lone one stays as it is.
      out += c;
      i += (i + 1 < n && format[i + 1] == u'}') ? 2 : 1;
      continue;
    }
    if (c != u'{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == u'{') {
      out += u'{';
      i += 2;
      continue;
    }
    // A placeholder: digits, then optionally ",alignment", then optionally ":format", then '}'.
    size_t close = format.find(u'}', i + 1);
    if (close == std::u16string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    std::u16string_view item = format.substr(i + 1, close - i - 1);
    size_t p = 0;
    int64_t index = 0;
    while (p < item.size() && item[p] >= u'0' && item[p] <= u'9' && index < 1000000) index = index * 10 + (item[p++] - u'0');
    bool ok = p > 0;
    int64_t alignment = 0;
    if (ok && p < item.size() && item[p] == u',') {
      ++p;
      while (p < item.size() && item[p] == u' ') ++p;
      bool negative = p < item.size() && item[p] == u'-';
      if (negative) ++p;
      size_t digitsStart = p;
      while (p < item.size() && item[p] >= u'0' && item[p] <= u'9' && alignment < 100000)
        alignment = alignment * 10 + (item[p++] - u'0');
      ok = p > digitsStart;
      if (negative) alignment = -alignment;
    }
    std::u16string_view itemFormat;
    if (ok && p < item.size()) {
      if (item[p] == u':') {
        itemFormat = item.substr(p + 1);
      } else {
        ok = false;
      }
    }
    size_t before = out.size();
    if (ok && append(static_cast<size_t>(index), itemFormat, out)) {
      size_t written = out.size() - before;
      size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
      if (written < width) {
        if (alignment > 0) {
          out.insert(before, width - written, u' ');
        } else {
          out.append(width - written, u' ');
        }
      }
    } else {
      out.append(format.substr(i, close - i + 1));
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

std::u16string FormatMessage(std::u16string_view format, std::span<const MessageArgument> args) {
  return FormatComposite(format, [&](size_t index, std::u16string_view itemFormat, std::u16string& out) {
    if (index >= args.size()) return false;
    out += args[index].ToString(itemFormat);
    return true;
  });
}

std::u16string FormatMessage(std::u16string_view format, std::span<const std::u16string> args) {
  return FormatComposite(format, [&](size_t index, std::u16string_view, std::u16string& out) {
    if (index >= args.size()) return false;
    out += args[index];
    return true;
  });
}

}  // namespace Quillon::Platform
