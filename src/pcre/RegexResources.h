/*
 * Gives callers named access to the message texts, so that most keys need not be spelled out where
 * an error is raised. An accessor passes its key to the common lookup, which asks the shared table
 * and returns the text as UTF-16 with any placeholders still in it. A text with placeholders then
 * goes through the formatting step, which also produces the UTF-8 form. Texts without an accessor
 * are reached by passing their key to the lookup directly.
 */
#pragma once
// The pattern checker's texts, looked up by key in one string table so that
// they follow the user-interface culture like every other text of the
// program. Only the neutral (English) texts exist. Texts with "{0}" or "{1}"
// are filled with Format.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/StringFormat.h"
#include "platform/StringTables.h"

namespace Quillon::Library::RegularExpressions::Resources {

// Holds no data of its own: its members are all static, and the state behind them is the table
// inside ResourceManager.
class Resource {
 public:
  // The table, built once on first use (safe from any thread).
  static const Platform::StringTable& ResourceManager();
  // The key is an ordinary string matched at run time, so a misspelt one still compiles; it must
  // equal a key in one of the two arrays exactly, including case. The text is returned by value,
  // so keep the string itself: a view taken from the returned temporary would dangle after the
  // statement.
  static std::u16string Get(std::string_view key) { return ResourceManager().GetString(key); }
  // A text with its placeholders filled, as UTF-8 (the form exceptions carry).
  static std::string Format(std::u16string_view text, std::initializer_list<Platform::MessageArgument> args);

  // From here on, each accessor has the same name as its key, so renaming a key means changing the
  // array entry, the accessor's name and the string inside it together.
  static std::u16string AlternationCantCapture() { return Get("AlternationCantCapture"); }
  static std::u16string AlternationCantHaveComment() { return Get("AlternationCantHaveComment"); }
  static std::u16string BadClassInCharRange() { return Get("BadClassInCharRange"); }
  static std::u16string CapnumNotZero() { return Get("CapnumNotZero"); }
  static std::u16string CaptureGroupOutOfRange() { return Get("CaptureGroupOutOfRange"); }
  static std::u16string DefineMoreThanOneBranch() { return Get("DefineMoreThanOneBranch"); }
  static std::u16string delimiter_alnum_backslash() { return Get("delimiter_alnum_backslash"); }
  static std::u16string DifferentSubpatternNames() { return Get("DifferentSubpatternNames"); }
  static std::u16string DuplicateSubpatternName() { return Get("DuplicateSubpatternName"); }
  static std::u16string IllegalCondition() { return Get("IllegalCondition"); }
  static std::u16string IllegalEndEscape() { return Get("IllegalEndEscape"); }
  // The braces in this text, "{x,y}", quote pattern syntax and are not a placeholder.
  static std::u16string IllegalRange() { return Get("IllegalRange"); }
  static std::u16string IncompleteSlashP() { return Get("IncompleteSlashP"); }
  static std::u16string InternalError_ScanRegex() { return Get("InternalError_ScanRegex"); }
  static std::u16string InvalidBacktrackingVerb() { return Get("InvalidBacktrackingVerb"); }
  static std::u16string InvalidGroupName() { return Get("InvalidGroupName"); }
  static std::u16string MalformedNameRef() { return Get("MalformedNameRef"); }
  // Only {0} is to be filled here; the parentheses and question mark around it are part of the
  // message.
  static std::u16string MalformedReference() { return Get("MalformedReference"); }
  static std::u16string MalformedSlashP() { return Get("MalformedSlashP"); }
  static std::u16string MissingControl() { return Get("MissingControl"); }
  static std::u16string modifier_unknown() { return Get("modifier_unknown"); }
  static std::u16string NestedQuantify() { return Get("NestedQuantify"); }
  static std::u16string NotEnoughParens() { return Get("NotEnoughParens"); }
  static std::u16string OnlyAllowedOnce() { return Get("OnlyAllowedOnce"); }
  static std::u16string preg_no_end_delimiter() { return Get("preg_no_end_delimiter"); }
  static std::u16string QuantifyAfterNothing() { return Get("QuantifyAfterNothing"); }
  static std::u16string regular_expression_empty() { return Get("regular_expression_empty"); }
  static std::u16string ReversedCharRange() { return Get("ReversedCharRange"); }
  static std::u16string TooFewHex() { return Get("TooFewHex"); }
  static std::u16string TooManyAlternates() { return Get("TooManyAlternates"); }
  static std::u16string TooManyParens() { return Get("TooManyParens"); }
  // This text takes a group number, while the next one takes a group name in quotes.
  static std::u16string UndefinedBackref() { return Get("UndefinedBackref"); }
  static std::u16string UndefinedNameRef() { return Get("UndefinedNameRef"); }
  static std::u16string UndefinedReference() { return Get("UndefinedReference"); }
  static std::u16string UndefinedSubpattern() { return Get("UndefinedSubpattern"); }
  static std::u16string UnexpectedOpcode() { return Get("UnexpectedOpcode"); }
  static std::u16string UnknownProperty() { return Get("UnknownProperty"); }
  static std::u16string unrecognized_character_after_backslash() {
    return Get("unrecognized_character_after_backslash");
  }
  static std::u16string UnrecognizedControl() { return Get("UnrecognizedControl"); }
  static std::u16string UnrecognizedGrouping() { return Get("UnrecognizedGrouping"); }
  static std::u16string UnterminatedBracket() { return Get("UnterminatedBracket"); }
  static std::u16string UnterminatedComment() { return Get("UnterminatedComment"); }
};

}  // namespace Quillon::Library::RegularExpressions::Resources
