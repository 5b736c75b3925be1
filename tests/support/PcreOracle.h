#pragma once
// The regular-expression engine PHP 8.2 compiles its patterns with, asked in
// process: the pattern split off its delimiters and modifiers by PHP's own
// rules, then compiled with the options PHP gives the engine (u = UTF and
// UCP, \K allowed in look-arounds). Tests compare the checker with it on
// many more patterns than php itself could be asked about.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quillon::Testing {

struct PcreVerdict {
  bool Refused = false;
  // As the checker counts it: the engine's offset plus the index after the
  // opening delimiter; PHP's own errors at the delimiter or modifier.
  std::optional<int32_t> Position;
  std::string Message;
  int32_t CaptureCount = 0;
  // Name and number, in the engine's (alphabetical) order.
  std::vector<std::pair<std::string, int32_t>> Names;
};

inline PcreVerdict PcreCompile(std::string_view p) {
  PcreVerdict v;
  auto refuse = [&](std::optional<int32_t> at, std::string message) {
    v.Refused = true;
    v.Position = at;
    v.Message = std::move(message);
    return v;
  };
  size_t i = 0;
  while (i < p.size() && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) ++i;
  if (i == p.size()) return refuse(std::nullopt, "Empty regular expression");
  const char d = p[i];
  const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (alnum(d) || d == '\\' || d == '\0') return refuse(static_cast<int32_t>(i), "Delimiter must not be alphanumeric, backslash, or NUL");
  const size_t start = i + 1;
  size_t e = start;
  const char close = d == '(' ? ')' : d == '[' ? ']' : d == '{' ? '}' : d == '<' ? '>' : d;
  if (close == d) {
    while (e < p.size() && p[e] != d) e += (p[e] == '\\' && e + 1 < p.size()) ? 2 : 1;
  } else {
    int depth = 1;
    for (; e < p.size(); ++e) {
      if (p[e] == '\\' && e + 1 < p.size()) ++e;
      else if (p[e] == close && --depth == 0) break;
      else if (p[e] == d) ++depth;
    }
  }
  if (e >= p.size()) return refuse(static_cast<int32_t>(i), "No ending delimiter");
  uint32_t options = 0;
  for (size_t m = e + 1; m < p.size(); ++m) {
    switch (p[m]) {
      case 'i': options |= PCRE2_CASELESS; break;
      case 'm': options |= PCRE2_MULTILINE; break;
      case 'n': options |= PCRE2_NO_AUTO_CAPTURE; break;
      case 's': options |= PCRE2_DOTALL; break;
      case 'x': options |= PCRE2_EXTENDED; break;
      case 'A': options |= PCRE2_ANCHORED; break;
      case 'D': options |= PCRE2_DOLLAR_ENDONLY; break;
      case 'U': options |= PCRE2_UNGREEDY; break;
      case 'J': options |= PCRE2_DUPNAMES; break;
      case 'u': options |= PCRE2_UTF | PCRE2_UCP; break;
      case 'S': case 'X': case ' ': case '\n': case '\r': break;
      default: return refuse(static_cast<int32_t>(m), "modifier");
    }
  }
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALLOW_LOOKAROUND_BSK);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data() + start), e - start, options, &error,
                                   &offset, context);
  pcre2_compile_context_free(context);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    return refuse(static_cast<int32_t>(start + offset), reinterpret_cast<const char*>(buffer));
  }
  uint32_t captures = 0, count = 0, size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  v.CaptureCount = static_cast<int32_t>(captures);
  for (uint32_t n = 0; n < count; ++n) {
    const PCRE2_SPTR entry = table + n * size;
    v.Names.emplace_back(reinterpret_cast<const char*>(entry + 2), (entry[0] << 8) | entry[1]);
  }
  pcre2_code_free(code);
  return v;
}

}  // namespace Quillon::Testing
