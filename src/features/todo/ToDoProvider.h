#pragma once
// To-do notes that developers leave in the comments of a PHP file: "todo" or
// "@todo" at the start of a line comment, at the start of a line inside a
// block comment, or an @todo tag of a doc comment. The provider works on a
// text alone and answers spans of that text; the caller maps them to the
// client's document (an open document's projection, or the line breaks of a
// file read from disk).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/LanguageFeatures.h"
#include "text/Span.h"

namespace Quillon::PHP::Features::Todo {

struct ToDoNote {
  // The marker as written ("TODO:", "@todo"); for a doc-comment tag "@" and
  // the tag's registered name.
  std::u16string Tag;
  // The rest of the note, trimmed of white space.
  std::u16string Content;
  // The marker, in the scanned text.
  Text::Span TagSpan;
  // The whole comment, or for a doc-comment tag the tag's name.
  Text::Span Location;
};

class ToDoProvider {
 public:
  ToDoProvider() = delete;

  // Appends the notes of `text` in the order they appear. A text that does
  // not mention "todo" in any letter case is not lexed at all.
  static void CollectToDoLocations(std::vector<ToDoNote>& result, std::u16string_view text,
                                   Syntax::LanguageFeatures features);

  // False only when a file's bytes cannot hold a note: no "todo" in any
  // letter case among them, in an encoding where ASCII letters are single
  // bytes (a UTF-16 file, told by its byte-order mark, may always hold one).
  // Files read from disk skip their decoding when it is false.
  static bool MayHoldTodo(std::span<const uint8_t> bytes);

  // The parts of one comment's text that starts at `start`.
  static void CollectFromLineComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start);
  static void CollectFromBlockComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start);
  static void CollectFromDocComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start);
};

}  // namespace Quillon::PHP::Features::Todo
