#pragma once
// How each Blade construct of a template reads as PHP: a prefix, a stretch of
// the template copied unchanged, and a suffix. Echoes and comments come from
// their delimiters, PHP from "<?php ... ?>" regions and "@php ... @endphp"
// pairs, imports from "@use". Every other directive gives its keyword block
// only; their PHP translations come with the directive table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frameworks/blade/BladeLexer.h"
#include "text/Span.h"

namespace Quillon::PHP::Blade {

enum class BladeBlockType : int32_t { PHP = 0, String = 1, Comment = 2, Keyword = 3, Use = 4 };

struct BladeBlock {
  std::optional<std::u16string> Prefix;
  std::optional<std::u16string> Suffix;
  BladeBlockType Type = BladeBlockType::PHP;
  // The template text the block stands for.
  Text::Span Span = Text::Span::Invalid();
  // The stretch copied between prefix and suffix; invalid when nothing is.
  Text::Span ContentSpan = Text::Span::Invalid();
};

class BladeBlockParser {
 public:
  explicit BladeBlockParser(std::u16string_view source);
  BladeBlockParser(std::u16string_view source, std::vector<BladeToken> tokens);

  std::vector<BladeBlock> ResolveBlocks();

 private:
  std::optional<BladeBlock> ConsumeBlock(const BladeToken& token);
  std::optional<BladeBlock> TryCloseBlock(BladeTokenType opener, BladeBlockType type, const BladeToken& closer,
                                          std::u16string_view prefix, std::u16string_view suffix);
  std::optional<BladeBlock> TranslateTag(std::u16string_view name, const BladeToken& tag);
  BladeBlock PhpBlock(Text::Span open, Text::Span close, std::optional<std::u16string> prefix = std::nullopt,
                      std::optional<std::u16string> suffix = std::nullopt) const;
  std::u16string_view TextOf(Text::Span span) const;

  std::u16string_view source_;
  std::vector<BladeToken> tokens_;
  std::vector<BladeToken> stack_;
};

class BladeBlockProjectionHelper {
 public:
  BladeBlockProjectionHelper() = delete;
  struct Alias {
    Text::Span Span = Text::Span::Invalid();
    std::u16string Text;
  };
  // The class name of "@use('Name')" or "@use('Name', 'Alias')" and its
  // alias, both inside their quotes; false when the argument names no class.
  static bool TryProjectUseBlock(std::u16string_view text, const BladeBlock& block, Text::Span& nameSpan, Alias& alias);
};

}  // namespace Quillon::PHP::Blade
