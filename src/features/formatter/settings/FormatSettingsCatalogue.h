/*
 * Keeps the settings in one macro table whose rows are expanded three times: here to declare a
 * typed constant, and in the source file to define it and to list it with its description and
 * browsable flag. SettingTraits links a C++ type to its SettingType, so a typed definition can
 * report its kind through the untyped interface. Metadata is made from the member list, adds the
 * .editorconfig key, and is found by name through FormatSettingsProvider. Code that holds a typed
 * definition reads a value through FormatSettingExtensions and gets the definition's default when
 * no source has a fitting one.
 */
#pragma once
// The closed catalogue of formatter settings: the value enumerations, one
// typed definition per setting (name, default, group, the PHP level it needs)
// and the metadata the settings sources and the client read (the key in
// .editorconfig files, the description, whether it is offered to the user).
// Built once per process and never changed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/LanguageFeatures.h"

namespace Quillon::PHP::Formatter {

// The group decides the form of the .editorconfig key, so it is more than a label. TabSize in
// General has the key "tabSize"; moved to Spacing it would become "php_format_tab_size", and files
// that use the present key would no longer match. Moving a setting between two groups other than
// General leaves its key alone and changes only what ToString of the metadata prints.
enum class FormatSettingGroup : int32_t {
  General = 0,
  Indentation = 1,
  Spacing = 2,
  NewLines = 3,
  Wrapping = 4,
  Conversions = 5,
  BlankLines = 6
};

// The style presets; not a setting of the catalogue, it picks the values a
// preset lays over the others. Off leaves the code as written.
enum class CodeStyle : int32_t {
  Off = 0,
  Tarnwick = 1,
  PSR2 = 2,
  WordPress = 3,
  Allman = 4,
  KaR = 5,
  PSR12 = 6,
  Laravel = 7,
  Drupal = 8,
  Joomla = 9,
  PER = 10,
  // One past the last preset, not a preset itself. FormatSettingExtensions::With is declared to
  // take styles 0 to 10, so 11 falls outside its range. A new preset would take this number and
  // push Count up by one, and that range, the name table behind EnumMembers and the preset values
  // have to follow.
  Count = 11,
  // A second name for PSR12, not a preset of its own: both are 6, so they compare equal and a
  // switch cannot have a case for each. Choosing another default means changing the number here
  // and in the name table of the source file.
  Default = 6
};
// A FormatSettingValue keeps a member as its number together with the kind, and EnumMembers pairs
// the same numbers with names, so the numbers are part of the contract between them. Zero is not
// the default here: MultilineExprsIndent starts as Indent, which is 2.
enum class MultilineExpression : int32_t { None = 0, Leave = 1, Indent = 2, NewIndent = 3 };
// Inherit names no line break: NewLineString gives no text for it, and callers have to take the
// break from somewhere else. The other members stand for one character (CR, LF) or two (CRLF), so
// code must not assume that a line break has length 1.
enum class NewLineType : int32_t { Inherit = 0, CR = 1, LF = 2, CRLF = 3 };
enum class UseSorting : int32_t { Off = 0, Alphabetic = 1, ByLength = 2 };
// The wrap settings share these four members, though their descriptions mention only some: those
// for lists such as array initializers name Off and On every item, the one for chained method
// calls names Off and Always. The kind does not enforce this. A stored Wrap::Normal is a valid
// Wrap for any of them and reaches the code that asks, which must have an answer for all four.
enum class Wrap : int32_t { Off = 0, Normal = 1, OnEveryItem = 2, Always = 3 };
// Zero means Uppercase here, not "leave as written", so a zero-initialized Casing asks for a
// change of the code. The settings for boolean and null constants therefore name Keep, 2, as their
// default explicitly.
enum class Casing : int32_t { Uppercase = 0, Lowercase = 1, Keep = 2 };

// The kind of a setting's value. A stored value keeps its kind, so a value of
// another kind than the definition's reads as the definition's default.
// NullableInt is the kind of a definition only: its values are stored as Int.
enum class SettingType : uint8_t {
  Bool,
  Int,
  // The constructors of FormatSettingValue do not produce this kind: a number is stored as Int,
  // and "none" is expressed by storing nothing. As<NullableInt> accepts Int alone, so a value
  // tagged NullableInt through FormatSettingValue::Member would read as absent and give the
  // default.
  NullableInt,
  MultilineExpression,
  NewLineType,
  UseSorting,
  Wrap,
  Casing,
  CodeStyle,
  // No SettingTraits specialization maps to this kind, so no definition in the catalogue can have
  // it. It exists for stored texts, and As<std::string> is the one conversion that accepts it.
  Text,
};

using NullableInt = std::optional<int32_t>;

// The primary template is declared without a body, so a definition or a stored value of a type
// with no specialization fails to compile instead of carrying a wrong kind at run time. A new
// value type needs an enumerator in SettingType, a specialization here and a name in
// SettingTypeName; an enumeration needs its member table in EnumMembers as well.
template <class T>
struct SettingTraits;
template <>
struct SettingTraits<bool> {
  // Bool and Int stay apart although FormatSettingValue holds both in one number. True is stored
  // as 1 with kind Bool, and asking for it as an int32_t gives nothing, not 1. A bool stored under
  // TabSize thus reads as the default 4.
  static constexpr SettingType Type = SettingType::Bool;
};
template <>
struct SettingTraits<int32_t> {
  // The kind says nothing about the range. As<int32_t> hands back a stored 0 or -1 unchanged, so
  // code that divides by a width or repeats a character must handle such values itself, as
  // IndentationString is declared to do for a tab size below 1.
  static constexpr SettingType Type = SettingType::Int;
};
template <>
struct SettingTraits<NullableInt> {
  // This makes the definition's kind differ from the kind of its stored values. Code that compares
  // Definition().Type() with the Type() of a value has to treat NullableInt and Int as a match, or
  // it would reject valid numbers for MaxBlankLines and the other blank-line settings.
  static constexpr SettingType Type = SettingType::NullableInt;
};
// The one argument is used both as the C++ enumeration and as the enumerator of SettingType, so
// the two must be spelled alike; a mismatch does not compile. CodeStyle is in the list although no
// catalogue row has that type, because FormatSettingValue looks up the trait of whatever
// enumeration it is built from.
#define QUILLON_FORMAT_ENUM_TRAITS(E)                   \
  template <>                                           \
  struct SettingTraits<E> {                             \
    static constexpr SettingType Type = SettingType::E; \
  };
QUILLON_FORMAT_ENUM_TRAITS(MultilineExpression)
QUILLON_FORMAT_ENUM_TRAITS(NewLineType)
QUILLON_FORMAT_ENUM_TRAITS(UseSorting)
QUILLON_FORMAT_ENUM_TRAITS(Wrap)
QUILLON_FORMAT_ENUM_TRAITS(Casing)
QUILLON_FORMAT_ENUM_TRAITS(CodeStyle)
#undef QUILLON_FORMAT_ENUM_TRAITS

// The members of an enumeration kind by name, for the text converters; empty
// for the kinds that are no enumeration.
std::span<const std::pair<std::u16string_view, int64_t>> EnumMembers(SettingType type);
// "Boolean", "Int32", "Nullable<Int32>", or the enumeration's name.
std::string_view SettingTypeName(SettingType type);

// The view of a definition that does not depend on its value type, so that one table can point to
// bool, number and enumeration settings alike. The default value is missing from it because its
// C++ type differs from one definition to the next. Code that needs the default must hold the
// FormatSettingDefinition<T> itself, as the KnownSettings constants do; code that has only this
// interface can go by Type().
class IFormatSettingDefinition {
 public:
  virtual ~IFormatSettingDefinition() = default;
  virtual SettingType Type() const = 0;
  // The name in the spelling of the catalogue. It is what GetSettingValue passes to the sources,
  // what the metadata lookup is keyed by and what the .editorconfig key is derived from, so
  // changing it affects all three.
  virtual const std::string& Name() const = 0;
  virtual FormatSettingGroup Group() const = 0;
  // The features of the lowest PHP version in which the setting takes effect.
  virtual std::optional<Syntax::LanguageFeatures> RequiredLanguageFeatures() const = 0;
  // "Name (Type)".
  std::string ToString() const;
};

// One setting with value type T, which must have a SettingTraits specialization. It has no
// setters, and the catalogue holds its instances as constants, so several threads can read them
// without a lock once they are constructed. Values never live here: a definition says only how a
// setting is called and what it is when no source answers.
template <class T>
class FormatSettingDefinition final : public IFormatSettingDefinition {
 public:
  using ValueType = T;
  // Leaving out the required features means that the setting works at any PHP level. The name is
  // taken as given, with no check that it is non-empty or unique; in the catalogue uniqueness
  // comes from the fact that the same word also names a C++ member, which cannot be declared
  // twice.
  FormatSettingDefinition(std::string name, T defaultValue, FormatSettingGroup group,
                          std::optional<Syntax::LanguageFeatures> required = std::nullopt)
      : name_(std::move(name)), default_(std::move(defaultValue)), group_(group), required_(required) {}

  SettingType Type() const override { return SettingTraits<T>::Type; }
  // The reference stays valid as long as the definition does, which for the catalogue's constants
  // lasts until static destruction.
  const std::string& Name() const override { return name_; }
  FormatSettingGroup Group() const override { return group_; }
  // None means no version limit. Three catalogue settings have one: AddCommaAfterLastCallParameter
  // needs Php73Set, and AddCommaAfterLastClosureUse and AddCommaAfterLastDeclParameter need
  // Php80Set. The limit is only reported here. Applying it is the task of a source that knows the
  // document's PHP level, and a setting dropped for that reason reads as its default, which is
  // false for these three.
  std::optional<Syntax::LanguageFeatures> RequiredLanguageFeatures() const override { return required_; }
  // The answer when no source holds the name or the value found is of another kind. With nothing
  // stored, MaxLineLength reads as 80; with the text "120" stored as Text it is also 80, because
  // GetSettingValue converts no texts.
  const T& DefaultValue() const { return default_; }

 private:
  std::string name_;
  // For a NullableInt setting the default is itself empty, as it is throughout the BlankLines
  // group. A reader then gets an optional without a number and must test it first: empty means
  // that no count was asked for, while 0 is a real count of no blank lines.
  T default_;
  FormatSettingGroup group_;
  std::optional<Syntax::LanguageFeatures> required_;
};

// Columns: name, group, value type, default, browsable, description.
#define QUILLON_FORMAT_SETTINGS(X)                                                                                     \
  X(MultilineExprsIndent, General, MultilineExpression, MultilineExpression::Indent, false,                            \
    "Indentation of expressions spanning multiple lines.")                                                             \
  X(TabSize, General, int32_t, 4, false, "Number of spaces within the <c>tab</c> character.")                          \
  X(IndentSize, General, int32_t, 4, false, "Indentation size in spaces.")                                             \
  X(InsertSpaces, General, bool, true, false, "Whether to use spaces to indent lines.")                                \
  X(NewLine, NewLines, NewLineType, NewLineType::Inherit, false, "Specifies line break byte sequence.")                \
  X(MaxLineLength, Wrapping, int32_t, 80, false, "Maximum allowed characters per line.")                               \
  X(ImportSorting, Conversions, UseSorting, UseSorting::Off, true,                                                     \
    "Sort 'use' statements order. This setting affects how 'Organize imports' code action will sort 'use' "            \
    "statements.")                                                                                                     \
  X(ImportSortingCaseSensitive, Conversions, bool, false, true,                                                        \
    "Case-sensitive alphabetic sort of 'use' statements. Case sensitive sorting puts upper case letters on top.")      \
  X(IndentBraces, Indentation, bool, false, true, "Gets value indicating whether to indent braces")                    \
  X(OpenBraceOnNewLineForFunctions, NewLines, bool, true, true,                                                        \
    "Place open brace `{` on a new line for methods, functions and constructors.")                                     \
  X(OpenBraceOnNewLineForLambdas, NewLines, bool, false, true,                                                         \
    "Place open brace `{` on a new line for lambda functions.")                                                        \
  X(OpenBraceOnNewLineForAnonymousClasses, NewLines, bool, false, true,                                                \
    "Place open brace `{` on a new line for anonymous classes.")                                                       \
  X(OpenBraceOnNewLineForTypes, NewLines, bool, true, true, "Place open brace `{` on a new line for types.")           \
  X(OpenBraceOnNewLineForNamespaces, NewLines, bool, false, true,                                                      \
    "Place open brace `{` on a new line for namespace declarations.")                                                  \
  X(OpenBraceOnNewLineForBlocks, NewLines, bool, false, true,                                                          \
    "Place open brace `{` on a new line for all types of code blocks, except for those controlled by other "           \
    "formatting rules.")                                                                                               \
  X(ElseOnNewLine, NewLines, bool, true, true, "Place `else` on a new line.")                                          \
  X(CatchOnNewLine, NewLines, bool, true, true, "Place `catch` on a new line.")                                        \
  X(FinallyOnNewLine, NewLines, bool, true, true, "Place `finally` on a new line.")                                    \
  X(EndWithNewLine, NewLines, bool, false, true, "Inserts final newline at the end of a file.")                        \
  X(OffsetPhpBlocks, General, bool, true, false, "Offset PHP code based on the open tag.")                             \
  X(IndentHtmlByPhpBlocks, General, bool, true, false, "Indent HTML code by the PHP indentation.")                     \
  X(SpaceAfterCast, Spacing, bool, true, true, "Insert a space after a cast operator.")                                \
  X(SpaceWithinCallParens, Spacing, bool, false, true,                                                                 \
    "Insert a space within method, function and constructor call parentheses.")                                        \
  X(SpaceWithinDeclParens, Spacing, bool, false, true,                                                                 \
    "Insert a space within method, function and constructor declaration parentheses.")                                 \
  X(SpaceWithinArrayInitilizersParens, Spacing, bool, false, true,                                                     \
    "Insert a space within array initializer parentheses.")                                                            \
  X(SpaceWithinIfParens, Spacing, bool, false, true, "Insert a space within `if` statement header parentheses.")       \
  X(SpaceWithinWhileParens, Spacing, bool, false, true, "Insert a space within `while` statement header parentheses.") \
  X(SpaceWithinForParens, Spacing, bool, false, true, "Insert a space within `for` statement header parentheses.")     \
  X(SpaceWithinForeachParens, Spacing, bool, false, true,                                                              \
    "Insert a space within `foreach` statement header parentheses.")                                                   \
  X(SpaceWithinSwitchParens, Spacing, bool, false, true,                                                               \
    "Insert a space within `switch` statement header parentheses.")                                                    \
  X(SpaceWithinCatchParens, Spacing, bool, false, true, "Insert a space within `catch` statement header parentheses.") \
  X(SpaceWithinBrackets, Spacing, bool, false, true, "Insert a space within brackets.")                                \
  X(SpaceWithinBracketsAroundExpression, Spacing, bool, false, true,                                                   \
    "Insert a space within brackets around expression.")                                                               \
  X(SpaceWithinExpressionParens, Spacing, bool, false, true, "Insert a space within parentheses around expression.")   \
  X(SpaceBeforeUnaryNot, Spacing, bool, false, true, "Insert a space before a unary not operator.")                    \
  X(SpaceAfterUnaryNot, Spacing, bool, false, true, "Insert a space after a unary not operator.")                      \
  X(SpaceAroundConcatenation, Spacing, bool, true, true, "Insert a space around concatenation operator.")              \
  X(SpaceBeforeParenthesesInArrowFunctions, Spacing, bool, false, true,                                                \
    "Insert a space before arrow function parentheses.")                                                               \
  X(SpaceBeforeParenthesesInControlStatements, Spacing, bool, true, true,                                              \
    "Insert a space before parentheses in control statements.")                                                        \
  X(SpaceBeforeParenthesesInCalls, Spacing, bool, false, true,                                                         \
    "Insert a space before parentheses in method, function and constructor call parentheses.")                         \
  X(SpaceBeforeParenthesesInDeclarations, Spacing, bool, false, true,                                                  \
    "Insert a space before parentheses in method, function and constructor declaration parentheses.")                  \
  X(SpaceBeforeColonInControlStatements, Spacing, bool, false, true,                                                   \
    "Insert a space before colon in control flow blocks.")                                                             \
  X(SpaceBeforeColonInReturnType, Spacing, bool, false, true, "Insert a space before colon in a return type")          \
  X(ArrayInitializersWrap, Wrapping, Wrap, Wrap::Off, true,                                                            \
    "Defines wrapping behavior for array initializers.\r\n* `Off` - No wrapping is applied\r\n* `On every item` - "    \
    "When this option is selected each item is placed on a new line and properly indented if the array initializer "   \
    "is split across multiple lines.\r\n        ")                                                                     \
  X(ArrayInitializersNewLineBeforeFirstElement, Wrapping, bool, true, true,                                            \
    "Place a new line before the first array element when wrapping.")                                                  \
  X(ArrayInitializersNewLineAfterLastElement, Wrapping, bool, true, true,                                              \
    "Place a new line after the last element when wrapping.")                                                          \
  X(ArrayInitializersAlignKeyValuePairs, Wrapping, bool, false, true, "Automatically align `=>` operators.")           \
  X(AlignConsecutiveAssignments, Wrapping, bool, false, true, "Automatically align consecutive `=` assignments.")      \
  X(AlignProperties, Wrapping, bool, false, true, "Automatically align properties declarations")                       \
  X(AlignConstants, Wrapping, bool, false, true, "Automatically align constant declarations")                          \
  X(AlignEnumCases, Wrapping, bool, false, true, "Automatically align assigned values in backed enumerations")         \
  X(AlignMatchArmBodies, Wrapping, bool, false, true,                                                                  \
    "Automatically align the bodies (results) within `match` expression arms")                                         \
  X(CallParametersWrap, Wrapping, Wrap, Wrap::Off, true,                                                               \
    "Defines wrapping behavior for method, function and constructor call parameters.\r\n* `Off` - No wrapping is "     \
    "applied\r\n* `On every item` - When this option is selected each item is placed on a new line and properly "      \
    "indented if the call arguments are split across multiple lines.\r\n        ")                                     \
  X(CallParametersNewLineAfterLeftParen, Wrapping, bool, true, true,                                                   \
    "Place a new line after the left opening parenthesis `(` when wrapping.")                                          \
  X(CallParametersNewLineBeforeRightParen, Wrapping, bool, true, true,                                                 \
    "Place a new line before the right closing parenthesis `)` when wrapping.")                                        \
  X(DeclParametersWrap, Wrapping, Wrap, Wrap::Off, true,                                                               \
    "Defines wrapping behavior for method or function declaration parameters.\r\n* `Off` - No wrapping is "            \
    "applied\r\n* `On every item` - When this option is selected each declaration parameter is placed on a new line "  \
    "and properly indented if the arguments are split across multiple lines.\r\n        ")                             \
  X(DeclParametersNewLineAfterLeftParen, Wrapping, bool, true, true,                                                   \
    "Place a new line after the left opening parenthesis `(` of function or method declaration header when wrapping.") \
  X(DeclParametersNewLineBeforeRightParen, Wrapping, bool, true, true,                                                 \
    "Place a new line before the right closing parenthesis `)` of a function or method declaration header when "       \
    "wrapping.")                                                                                                       \
  X(DeclKeepRightParenAndOpenBraceOnOneLine, Wrapping, bool, true, true,                                               \
    "Keep the right closing parenthesis `)` of a function or method declaration header on the one line as opening "    \
    "brace of the body `{`.")                                                                                          \
  X(DeclCompactEmptyBody, Wrapping, bool, false, true,                                                                 \
    "Transform empty body into `{}` and keep it at the same line as a previous symbol, separated by single space.")    \
  X(WhileStatementNewLineAfterLeftParen, Wrapping, bool, false, true,                                                  \
    "Place a new line after the left opening parenthesis `(` in a `while` statement header if it's split across "      \
    "multiple lines.")                                                                                                 \
  X(WhileStatementNewLineBeforeRightParen, Wrapping, bool, false, true,                                                \
    "Place a new line after the right closing parenthesis `)` in a `while` statement header if it's split across "     \
    "multiple lines.")                                                                                                 \
  X(ForStatementWrap, Wrapping, Wrap, Wrap::Off, true,                                                                 \
    "Defines wrapping behavior for `for` statement.\r\n* `Off` - No wrapping is applied\r\n* `On every item` - When "  \
    "this option is selected each item in `for` statement is placed on a new line and properly indented if they are "  \
    "split across multiple lines.\r\n        ")                                                                        \
  X(ForStatementNewLineAfterLeftParen, Wrapping, bool, true, true,                                                     \
    "Place a new line after the left opening parenthesis `(` in a `for` statement header if it's split across "        \
    "multiple lines.")                                                                                                 \
  X(ForStatementNewLineBeforeRightParen, Wrapping, bool, true, true,                                                   \
    "Place a new line after the right closing parenthesis `)` in a `for` statement header if it's split across "       \
    "multiple lines.")                                                                                                 \
  X(IfStatementNewLineAfterLeftParen, Wrapping, bool, false, true,                                                     \
    "Place a new line after the left opening parenthesis `(` in a `if` or `elseif` statement header if it's split "    \
    "across multiple lines.")                                                                                          \
  X(IfStatementNewLineBeforeRightParen, Wrapping, bool, false, true,                                                   \
    "Place a new line after the right closing parenthesis `)` in a `if` or `elseif` statement header if it's split "   \
    "across multiple lines.")                                                                                          \
  X(ImplementsListWrap, Wrapping, Wrap, Wrap::Off, true,                                                               \
    "Defines wrapping behavior for `implements` list in type declarations.\r\n* `Off` - No wrapping is applied\r\n* "  \
    "`On every item` - When this option is selected each interface in `implements` list is placed on a new line and "  \
    "properly indented if they are split across multiple lines.\r\n        ")                                          \
  X(NewLineAfterImplements, Wrapping, bool, true, true,                                                                \
    "Place a new line after `implements` in type declaration if the list of interfaces is split across multiple "      \
    "lines.")                                                                                                          \
  X(SwitchStatementNewLineAfterLeftParen, Wrapping, bool, false, true,                                                 \
    "Place a new line after the left opening parenthesis `(` in a `switch` statement header if it's split across "     \
    "multiple lines.")                                                                                                 \
  X(SwitchStatementNewLineBeforeRightParen, Wrapping, bool, false, true,                                               \
    "Place a new line after the right closing parenthesis `)` in a `switch` statement header if it's split across "    \
    "multiple lines.")                                                                                                 \
  X(GroupUseWrap, Wrapping, Wrap, Wrap::Off, true,                                                                     \
    "Defines wrapping behavior for group `use` list in type declarations.\r\n* `Off` - No wrapping is applied\r\n* "   \
    "`On every item` - When this option is selected each declaration in group `use` list is placed on a new line and " \
    "properly indented if they are split across multiple lines.\r\n        ")                                          \
  X(GroupUseNewLineBeforeFirstDeclaration, Wrapping, bool, false, true,                                                \
    "Place a new line before first group `use` declaration if the list of declarations is split across multiple "      \
    "lines.")                                                                                                          \
  X(KeepControlStatementsOnOneLine, Wrapping, bool, false, true, "Control statements are kept on one line.")           \
  X(KeepFunctionsOnOneLine, Wrapping, bool, false, true, "Functions and methods are kept on one line.")                \
  X(KeepClassesOnOneLine, Wrapping, bool, false, true, "Clasess are kept on one line.")                                \
  X(LeaveSingleLineBlock, Wrapping, bool, true, false, "Leave single line blocks as they are")                         \
  X(InlineHeredoc, Wrapping, bool, false, true, "Place heredoc and nowdoc on the same line as declaring variable")     \
  X(MultilineClosureArrowOnNewLine, Wrapping, bool, false, false,                                                      \
    "Ensures that the arrow function '=>' is placed on a new line when the closure spans multiple lines.")             \
  X(IndentHeredoc, Wrapping, bool, false, true,                                                                        \
    "Ensures heredoc and nowdoc content lines are indented one level past the declaration's scope.")                   \
  X(ChainedMethodCallsWrap, Wrapping, Wrap, Wrap::Off, true,                                                           \
    "Defines wrapping behavior for chained method calls.\r\n* `Off` - No wrapping is applied\r\n* `Always` - When "    \
    "this option is selected each method call is placed on a new line and properly indented.\r\n        ")             \
  X(ChainedMethodCallsSemicolonOnNewLine, Wrapping, bool, false, true,                                                 \
    "Place `;` on a new line after the last element in the chained method call when wrapping.")                        \
  X(AddCommaAfterLastArrayElement, Conversions, bool, false, true,                                                     \
    "Automatically adds a comma after the last array element if it's not on a single line.")                           \
  X(AddCommaAfterLastClosureUse, Conversions, bool, false, false,                                                      \
    "Indicates whether a comma should be inserted after the last parameter in a closure use clause")                   \
  X(AddCommaAfterLastCallParameter, Conversions, bool, false, true,                                                    \
    "Automatically adds a comma after the last function call parameter if it's not on a single line.")                 \
  X(AddCommaAfterLastDeclParameter, Conversions, bool, false, true,                                                    \
    "Automatically adds a comma after the last function or method declaration parameter if it's not on a single "      \
    "line.")                                                                                                           \
  X(BooleanConstantCasing, Conversions, Casing, Casing::Keep, true,                                                    \
    "Defines casing for `true` and `false` constants.\r\n* `uppercase` - Changes the casing to upper case\r\n* "       \
    "`lowercase` - Changes the casing to lower case\r\n* `keep` - Keeps the original casing\r\n")                      \
  X(NullConstantCasing, Conversions, Casing, Casing::Keep, true,                                                       \
    "Defines casing for `null` constant.\r\n* `uppercase` - Changes the casing to upper case\r\n* `lowercase` - "      \
    "Changes the casing to lower case\r\n* `keep` - Keeps the original casing\r\n")                                    \
  X(MaxBlankLines, BlankLines, NullableInt, std::nullopt, true,                                                        \
    "Defines the maximum number of consecutive blank lines allowed in the code.")                                      \
  X(BlankLinesBeforeNamespace, BlankLines, NullableInt, std::nullopt, true,                                            \
    "Defines the number of blank lines before a namespace declaration.")                                               \
  X(BlankLinesAfterNamespace, BlankLines, NullableInt, std::nullopt, true,                                             \
    "Defines the number of blank lines after a namespace declaration.")                                                \
  X(BlankLinesBeforeUseStatements, BlankLines, NullableInt, std::nullopt, true,                                        \
    "Defines the number of blank lines before 'use' statements.")                                                      \
  X(BlankLinesAfterUseStatements, BlankLines, NullableInt, std::nullopt, true,                                         \
    "Defines the number of blank lines after 'use' statements.")                                                       \
  X(BlankLinesBeforeFunction, BlankLines, NullableInt, std::nullopt, true,                                             \
    "Defines the number of blank lines before a function declaration.")                                                \
  X(BlankLinesBeforeFunctionBody, BlankLines, NullableInt, std::nullopt, true,                                         \
    "Defines the number of blank lines before a function body.")                                                       \
  X(BlankLinesAfterFunction, BlankLines, NullableInt, std::nullopt, true,                                              \
    "Defines the number of blank lines after a function declaration.")                                                 \
  X(BlankLinesBeforeMethod, BlankLines, NullableInt, std::nullopt, true,                                               \
    "Defines the number of blank lines before a method declaration.")                                                  \
  X(BlankLinesBeforeMethodBody, BlankLines, NullableInt, std::nullopt, true,                                           \
    "Defines the number of blank lines before a method body.")                                                         \
  X(BlankLinesAfterMethod, BlankLines, NullableInt, std::nullopt, true,                                                \
    "Defines the number of blank lines after a method declaration.")                                                   \
  X(BlankLinesBeforeClass, BlankLines, NullableInt, std::nullopt, true,                                                \
    "Defines the number of blank lines before a class declaration.")                                                   \
  X(BlankLinesBeforeClassBody, BlankLines, NullableInt, std::nullopt, true,                                            \
    "Defines the number of blank lines before a class body.")                                                          \
  X(BlankLinesAfterClassBody, BlankLines, NullableInt, std::nullopt, true,                                             \
    "Defines the number of blank lines after a class body.")                                                           \
  X(BlankLinesAfterClass, BlankLines, NullableInt, std::nullopt, true,                                                 \
    "Defines the number of blank lines after a class declaration.")                                                    \
  X(BlankLinesAfterOpenTag, BlankLines, NullableInt, std::nullopt, true,                                               \
    "Defines the number of blank lines after a open tag, except when the close tag is on the same line.")              \
  X(BlankLinesBetweenUseTypes, BlankLines, NullableInt, std::nullopt, true,                                            \
    "Defines the number of blank lines between different types of use statements (e.g., classes, functions, "          \
    "constants), but not between the same type.")                                                                      \
  X(BlankLinesBeforeReturnStatement, BlankLines, NullableInt, std::nullopt, true,                                      \
    "Defines the number of blank lines before a return statement.")                                                    \
  X(BlankLinesAroundProperty, BlankLines, NullableInt, std::nullopt, true,                                             \
    "Defines the number of blank lines around a property.")                                                            \
  X(BlankLinesAroundClassConstant, BlankLines, NullableInt, std::nullopt, true,                                        \
    "Defines the number of blank lines around a class constant.")                                                      \
  X(BlankLinesAroundEnumCase, BlankLines, NullableInt, std::nullopt, true,                                             \
    "Defines the number of blank lines around an enum case.")

// The definitions, in catalogue order.
struct KnownSettings {
// Only the name and type columns matter in this expansion. The TabSize row turns into a static
// constant TabSize of type FormatSettingDefinition<int32_t>. As the definition in the source file
// is made from the same row, the two types cannot drift apart. A type or default with a comma
// outside parentheses would be split into two columns and break the row.
#define QUILLON_DECLARE_SETTING(name, group, type, def, browsable, description) \
  static const FormatSettingDefinition<type> name;
  // The constants are constructed when the statics of the source file are. The order between
  // source files is not fixed, so the static initializer of another file may take the address of a
  // constant but must not rely on its name or default. Renaming a row renames the constant, the
  // lookup name and the .editorconfig key together, after which files and stores that use the old
  // name no longer reach the setting.
  QUILLON_FORMAT_SETTINGS(QUILLON_DECLARE_SETTING)
#undef QUILLON_DECLARE_SETTING

  // One member of the catalogue with its annotations; a member may hold no
  // definition (no metadata is made for it).
  struct Member {
    // Points to one of the constants above and does not own it. When it is null, TryCreate returns
    // none and the member is left out of the metadata table, so the positions in Members() and
    // AllMetadata() need not agree.
    const IFormatSettingDefinition* Definition = nullptr;
    // A view of the string literal in the catalogue row, which lives as long as the program. A
    // member made by hand must keep its text alive just as long as it is in use; the metadata
    // takes its own copy.
    std::string_view Description;
    // The default applies only to a member made without this value. The catalogue rows state
    // theirs, so a new row has to decide whether the setting is offered.
    bool Browsable = true;
  };
  // The entries come in catalogue order, and that order carries over to AllMetadata() and
  // BrowsableSettings(), so moving a row also moves the setting in the list the client is given.
  // The span refers to a static array and may be kept.
  static std::span<const Member> Members();
};

// What the settings sources and the client know of one setting.
class FormatSettingMetadata {
 public:
  // A missing definition is an argument error naming "definition".
  FormatSettingMetadata(const IFormatSettingDefinition* definition, std::string description,
                        std::optional<std::string> category, std::optional<std::string> displayName, bool browsable);
  // None for a member that holds no definition.
  static std::optional<FormatSettingMetadata> TryCreate(const KnownSettings::Member& member);

  // The key under which .editorconfig files hold the setting.
  const std::string& RuleName() const { return ruleName_; }
  // The dereference needs no check, since the constructor throws when the pointer is missing.
  const IFormatSettingDefinition& Definition() const { return *definition_; }
  // The text is the catalogue's, with its formatting left in: the wrap settings contain "\r\n",
  // bullets and back-quoted names. Code that shows it on a single line has to deal with those
  // itself.
  const std::string& Description() const { return description_; }
  // TryCreate passes none, so the metadata made from the catalogue has no category and ToString
  // ends in "category: }".
  const std::optional<std::string>& Category() const { return category_; }
  // Never an empty text, because the constructor turns one into none; testing the optional is
  // enough.
  const std::optional<std::string>& DisplayName() const { return displayName_; }
  // Value texts with a snippet that shows them; none is carried today.
  const std::vector<std::pair<std::string, std::string>>& CodePreviews() const { return previews_; }
  // Decides only whether BrowsableSettings() lists the setting. One that is not browsable, such as
  // TabSize, still has metadata and a rule name and is found by TryGetMetadata.
  bool Browsable() const { return browsable_; }
  // "Name (Type) {group: G, category: C}".
  std::string ToString() const;

 private:
  // Derived from the definition's name and group in the constructor and kept, so that RuleName()
  // can return a reference without repeating the snake-case conversion.
  std::string ruleName_;
  // Not owned, so the definition must outlive the metadata; the catalogue's constants do so for
  // normal use of the process-wide table. Being a pointer and not a reference, it leaves the class
  // assignable.
  const IFormatSettingDefinition* definition_;
  std::string description_;
  std::optional<std::string> category_;
  std::optional<std::string> displayName_;
  std::vector<std::pair<std::string, std::string>> previews_;
  bool browsable_;
};

// "php_format_" and the name in snake case; the name with a lower-case first
// letter for the General group.
std::string EditorConfigRuleName(const IFormatSettingDefinition& definition);
// An identifier in snake case ("AddCommaAfterLastDeclParameter" ->
// "add_comma_after_last_decl_parameter").
std::string SnakeCase(std::string_view identifier);
// The enumerator's own name, for instance "BlankLines". A number outside 0 to 6 gives an empty
// text and no error.
std::string_view GroupName(FormatSettingGroup group);

// The process-wide metadata of every setting by name (ignoring case).
struct FormatSettingsProvider {
  // Takes the setting's name, not its .editorconfig key: "spaceaftercast" finds SpaceAfterCast,
  // while "php_format_space_after_cast" gives null. Keys of the General group do work, because
  // "tabSize" differs from the name only in case. Only ASCII letters are folded. The result
  // belongs to the process-wide table, so the caller must not delete it and may keep it.
  static const FormatSettingMetadata* TryGetMetadata(std::string_view name);
  // Includes the settings that are not offered to the user. The first call, here or through the
  // other two functions, builds the table, and later calls return a span over the same entries.
  static std::span<const FormatSettingMetadata> AllMetadata();
  // The .editorconfig key and description of every setting offered to the user.
  static std::vector<std::pair<std::string, std::string>> BrowsableSettings();
};

}  // namespace Quillon::PHP::Formatter
