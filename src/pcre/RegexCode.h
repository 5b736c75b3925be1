#pragma once
// The program a pattern is written into: opcodes with their operands, the
// strings they refer to, and what a backtracking matcher would need to
// start (slots, start-of-match data). It owns all of it, so it outlives the
// tree it was written from.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pcre/RegexBoyerMoore.h"
#include "pcre/RegexFCD.h"

namespace Quillon::Library::RegularExpressions {

class RegexCode {
 public:
  // Opcodes; 3 to 22 and 41 to 45 are also node kinds.
  static constexpr int32_t RepeatChar = 0;
  static constexpr int32_t RepeatNotChar = 1;
  static constexpr int32_t RepeatSet = 2;
  static constexpr int32_t TryBranch = 23;
  static constexpr int32_t LoopBack = 24;
  static constexpr int32_t LoopBackLazy = 25;
  static constexpr int32_t CounterFromZero = 26;
  static constexpr int32_t CounterFromMin = 27;
  static constexpr int32_t CountedLoopBack = 28;
  static constexpr int32_t CountedLoopBackLazy = 29;
  static constexpr int32_t NullableMark = 30;
  static constexpr int32_t Mark = 31;
  static constexpr int32_t CaptureEnd = 32;
  static constexpr int32_t RestoreMark = 33;
  static constexpr int32_t SaveState = 34;
  static constexpr int32_t RestoreState = 35;
  static constexpr int32_t DiscardState = 36;
  static constexpr int32_t TestCaptured = 37;
  static constexpr int32_t Jump = 38;
  static constexpr int32_t End = 40;
  static constexpr int32_t ResetMatchStart = 43;
  static constexpr int32_t Call = 44;
  static constexpr int32_t Accept = 45;
  static constexpr int32_t Commit = 46;
  static constexpr int32_t Prune = 47;
  static constexpr int32_t Skip = 48;
  static constexpr int32_t Then = 49;

  // Modifier bits, carried only by opcodes 0 to 13.
  static constexpr int32_t Rtl = 64;
  static constexpr int32_t Ci = 512;
  static constexpr int32_t Mask = 63;

  // Whether a matcher records a backtracking point for the opcode.
  static bool OpcodeBacktracks(int32_t opcode);
  // The number of operands that follow the opcode; -1 for an unknown one.
  static int32_t OperandCount(int32_t opcode);

  std::vector<int32_t> Codes;
  std::vector<std::u16string> Strings;
  int32_t TrackCount = 0;
  // Capture number to slot, only when the numbers are sparse.
  std::optional<std::unordered_map<int32_t, int32_t>> Caps;
  int32_t CapSize = 0;
  std::unique_ptr<RegexBoyerMoore> BMPrefix;
  std::optional<RegexFirstChars> FirstChars;
  int32_t Anchors = 0;
  bool RightToLeft = false;
  bool HasResetMatchStart = false;
  // Per slot, the offset where its group's code begins (0 if none).
  std::vector<int32_t> GroupStarts;
};

}  // namespace Quillon::Library::RegularExpressions
