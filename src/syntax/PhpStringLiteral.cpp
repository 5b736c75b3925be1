#include "syntax/PhpStringLiteral.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax::CodeGenerator {

std::u16string StringGenerator::EscapeAsSingleQuotedString(std::u16string_view value) {
  if (value.empty()) return u"''";
  if (value.find_first_of(u"'\\") == std::u16string_view::npos) {
    std::u16string r;
    r.reserve(value.size() + 2);
    r += u'\'';
    r += value;
    r += u'\'';
    return r;
  }
  std::u16string r;
  r.reserve(value.size() + 8);
  r += u'\'';
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (c == u'\'') {
      r += u"\\'";
    } else if (c == u'\\') {
      // A lone backslash reads back as itself unless a backslash or a quote
      // follows it, or it ends the literal.
      bool doubleIt = i + 1 == value.size() || value[i + 1] == u'\\' || value[i + 1] == u'\'';
      r += doubleIt ? u"\\\\" : u"\\";
    } else {
      r += c;
    }
  }
  r += u'\'';
  return r;
}

std::u16string StringGenerator::EscapeAsDoubleQuotedString(std::u16string_view value) {
  if (value.empty()) return u"\"\"";
  bool plain = true;
  for (char16_t c : value) {
    if (c < 0x20 || c == u'"' || c == u'\\' || c == u'$') {
      plain = false;
      break;
    }
  }
  std::u16string r;
  r.reserve(value.size() + 2);
  r += u'"';
  if (plain) r += value;
  else AppendAsPhpDoubleQuotedString(&r, value);
  r += u'"';
  return r;
}

void StringGenerator::AppendAsPhpDoubleQuotedString(std::u16string* result, std::u16string_view value) {
  if (!result) throw Platform::ArgumentNullException("result");
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    switch (c) {
      case 0x00:
        // "\0" followed by an octal digit would read back as another character.
        if (i + 1 < value.size() && value[i + 1] >= u'0' && value[i + 1] <= u'7') *result += u"\\x00";
        else *result += u"\\0";
        break;
      case 0x09: *result += u"\\t"; break;
      case 0x0A: *result += u"\\n"; break;
      case 0x0B: *result += u"\\v"; break;
      case 0x0C: *result += u"\\f"; break;
      case 0x0D: *result += u"\\r"; break;
      case 0x1B: *result += u"\\e"; break;
      case u'"': *result += u"\\\""; break;
      case u'$': *result += u"\\$"; break;
      case u'\\': *result += u"\\\\"; break;
      default:
        if (c < 0x20) {
          *result += u"\\x";
          *result += hex[c >> 4];
          *result += hex[c & 15];
        } else {
          *result += c;
        }
    }
  }
}

}  // namespace Quillon::PHP::Syntax::CodeGenerator
