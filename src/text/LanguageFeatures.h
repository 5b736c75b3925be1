#pragma once
// Flags of the language level a text is lexed and parsed for. Each PHP version has
// its own bit and a level holds its own bit and every lower one, so a feature that
// arrived with a version is tested by requiring all bits of that version's value.
#include <cstdint>

namespace Quillon::PHP::Syntax {

enum class LanguageFeatures : uint32_t {
  Basic = 0,
  ShortOpenTags = 1,
  Php54Set = 0x10,
  Php55Set = 0x30,
  Php56Set = 0x70,
  Php70Set = 0xF0,
  Php71Set = 0x1F0,
  Php72Set = 0x3F0,
  Php73Set = 0x7F0,
  Php74Set = 0xFF0,
  Php80Set = 0x1FF0,
  Php81Set = 0x3FF0,
  Php82Set = 0x7FF0,
  Php83Set = 0xFFF0,
  Php84Set = 0x1FFF0,
  Php85Set = 0x3FFF0,
};

constexpr LanguageFeatures operator|(LanguageFeatures a, LanguageFeatures b) {
  return static_cast<LanguageFeatures>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr LanguageFeatures operator&(LanguageFeatures a, LanguageFeatures b) {
  return static_cast<LanguageFeatures>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
// True when every bit of `required` is set in `features`.
constexpr bool HasFeatures(LanguageFeatures features, LanguageFeatures required) {
  return (static_cast<uint32_t>(features) & static_cast<uint32_t>(required)) == static_cast<uint32_t>(required);
}

}  // namespace Quillon::PHP::Syntax
