/*
 * Joins two arrays of message texts, both fixed when the program is built, into a single keyed
 * table, and turns a UTF-16 text with placeholders into a finished UTF-8 message. The arrays are
 * kept apart by where their wording comes from, but a lookup sees no difference, since both end up
 * in one list before the table is constructed. A message takes two steps: a text is fetched from
 * the table by key, then passed with its arguments to the formatting method, which does not touch
 * the table itself. The joined list and the table are the shared state, and neither is changed
 * after it has been built.
 */
#include "pcre/RegexResources.h"

#include <array>
#include <vector>

#include "platform/Utf.h"

namespace Quillon::Library::RegularExpressions::Resources {

namespace {

// The neutral texts, character for character. The ones without a reader are
// kept so that the table stays whole for translators.
constexpr std::array<Platform::StringTableEntry, 64> Neutral{{
    {"AlternationCantCapture", u"Alternation conditions do not capture and cannot be named."},
    {"AlternationCantHaveComment", u"Alternation conditions cannot be comments."},
    {"BadClassInCharRange", u"Cannot include class \\\\{0} in character range."},
    {"CapnumNotZero", u"Capture number cannot be zero."},
    {"CaptureGroupOutOfRange", u"Capture group numbers must be less than or equal to Int32.MaxValue."},
    {"DefineMoreThanOneBranch", u"DEFINE subpattern contains more than one branch."},
    {"delimiter_alnum_backslash", u"Delimiter must not be alphanumeric or backslash"},
    {"DifferentSubpatternNames", u"Different names for subpatterns of the same number ({0}) are not allowed."},
    {"DuplicateSubpatternName", u"Two named subpatterns have the same name '{0}' (PCRE2_DUPNAMES not set)."},
    {"IllegalCondition", u"Illegal conditional (?(...)) expression."},
    {"IllegalEndEscape", u"Illegal \\\\ at end of pattern."},
    {"IllegalRange", u"Illegal {x,y} with x > y."},
    {"IncompleteSlashP", u"Incomplete \\\\p{X} character escape."},
    {"InternalError_ScanRegex", u"Internal error in ScanRegex."},
    {"InvalidBacktrackingVerb", u"Invalid, unsupported or ill-formed backtracking verb '{0}'."},
    {"InvalidGroupName", u"Invalid group name: Group names must begin with a word character."},
    {"MalformedNameRef", u"Malformed \\\\k<...> named back reference."},
    {"MalformedReference", u"(?({0}) ) malformed."},
    {"MalformedSlashP", u"Malformed \\\\p{X} character escape."},
    {"MissingControl", u"Missing control character."},
    {"modifier_unknown", u"Unknown modifier '{0}'"},
    {"NestedQuantify", u"Nested quantifier '{0}'."},
    {"NotEnoughParens", u"Not enough )'s."},
    {"OnlyAllowedOnce", u"This operation is only allowed once per object."},
    {"preg_no_end_delimiter", u"No ending delimiter '{0}' found"},
    {"QuantifyAfterNothing", u"Quantifier {x,y} following nothing."},
    {"regular_expression_empty", u"Empty regular expression"},
    {"ReversedCharRange", u"[x-y] range in reverse order."},
    {"TooFewHex", u"Insufficient hexadecimal digits."},
    {"TooManyAlternates", u"Too many | in (?()|)."},
    {"TooManyParens", u"Too many )'s."},
    {"UndefinedBackref", u"Reference to undefined group number {0}."},
    {"UndefinedNameRef", u"Reference to undefined group name '{0}'."},
    {"UndefinedReference", u"(?({0}) ) reference to undefined group."},
    {"UndefinedSubpattern", u"Reference to undefined subpattern {0}."},
    {"UnexpectedOpcode", u"Unexpected opcode in regular expression generation: {0}."},
    {"UnknownProperty", u"Unknown property '{0}'."},
    {"unrecognized_character_after_backslash", u"Unrecognized character '{0}' follows \\\\"},
    {"UnrecognizedControl", u"Unrecognized control character."},
    {"UnrecognizedGrouping", u"Unrecognized grouping construct."},
    {"UnterminatedBracket", u"Unterminated [] set."},
    {"UnterminatedComment", u"Unterminated (?#...) comment."},
    {"Arg_ArrayPlusOffTooSmall",
     u"Destination array is not long enough to copy all the items in the collection. Check array index and length."},
    {"ArgumentNull_ArrayWithNullElements", u"The array cannot contain null elements."},
    {"BeginIndexNotNegative", u"Start index cannot be less than 0 or greater than input length."},
    {"CountTooSmall", u"Count cannot be less than -1."},
    {"EnumNotStarted", u"Enumeration has either not started or has already finished."},
    {"IllegalDefaultRegexMatchTimeoutInAppDomain",
     u"The host's configuration data '{0}' holds '{1}', which is not a valid default matching time-out."},
    {"InvalidEmptyArgument", u"Argument {0} cannot be zero-length."},
    {"LengthNotNegative", u"Length cannot be less than 0 or exceed input length."},
    {"NoResultOnFailed", u"Result cannot be called on a failed Match."},
    {"NotSupported_ReadOnlyCollection", u"Collection is read-only."},
    {"PlatformNotSupported_CompileToAssembly",
     u"This platform does not support writing compiled regular expressions to an assembly."},
    {"RegexMatchTimeoutException_Occurred",
     u"The RegEx engine has timed out while trying to match a pattern to an input string. This can occur for many "
     u"reasons, including very large inputs or excessive backtracking caused by nested quantifiers, back-references "
     u"and other factors."},
    {"ReplacementError", u"Replacement pattern error."},
    {"SubtractionMustBeLast", u"A subtraction must be the last element in a character class."},
    {"UnimplementedState", u"Unimplemented state."},
    {"UnrecognizedEscape", u"Unrecognized escape sequence \\\\{0}."},
    {"modifier_not_supported", u"Ignoring unsupported pattern modifier '{0}' in perl regular expression"},
    {"modifiers_inconsistent",
     u"Pattern modifier '{0}' is ignored due to use of modifier '{1}' in perl regular expression"},
    {"preg_match_pattern_set_order", u"PREG_PATTERN_ORDER and PREG_SET_ORDER flags are mutually exclusive"},
    {"regexp_cannot_end_with_open_bracket", u"Regular expression cannot end with '('"},
    {"regexp_cannot_end_with_two_backslashes", u"Regular expression cannot end with '\\\\'"},
    {"regexp_duplicate_quantifier",
     u"Nothing to repeat - duplicate quantifier at offset {0} in matching part of regular expression."},
}};

// Texts of refusals the table above has no key for, in PHP's own words
// (without its "Compilation failed: " and offset).
constexpr std::array<Platform::StringTableEntry, 49> PhpTexts{{
    {"delimiter_nul", u"Delimiter must not be alphanumeric, backslash, or NUL"},
    {"preg_no_end_matching_delimiter", u"No ending matching delimiter '{0}' found"},
    {"modifier_e_removed", u"The /e modifier is no longer supported, use preg_replace_callback instead"},
    {"modifier_nul", u"NUL is not a valid modifier"},
    {"QuantifierTooBig", u"number too big in {} quantifier"},
    {"EscapeInvalidInClass", u"escape sequence is invalid in character class"},
    {"PosixOutsideClass", u"POSIX named classes are supported only within a class"},
    {"PosixCollating", u"POSIX collating elements are not supported"},
    {"TooDeeplyNested", u"parentheses are too deeply nested"},
    {"LookbehindNotFixed", u"lookbehind assertion is not fixed length"},
    {"RelativeZero", u"a relative value of zero is not allowed"},
    {"UnknownPosixClass", u"unknown POSIX class name"},
    {"CodePointTooLarge", u"character code point value in \\x{} or \\o{} is too large"},
    {"SurrogateCodePoint", u"disallowed Unicode code point (>= 0xd800 && <= 0xdfff)"},
    {"LookbehindBackslashC", u"\\C is not allowed in a lookbehind assertion in UTF-8 mode"},
    {"NameTooLong", u"subpattern name is too long (maximum 32 code units)"},
    {"NameSyntax", u"syntax error in subpattern name (missing terminator?)"},
    {"OctalTooLarge", u"octal value is greater than \\377 in 8-bit non-UTF-8 mode"},
    {"MissingBraceAfterO", u"missing opening brace after \\o"},
    {"MalformedG",
     u"\\g is not followed by a braced, angle-bracketed, or quoted name/number or by a plain number"},
    {"RecursionNotClosed", u"(?R (recursive pattern call) must be followed by )"},
    {"MarkNeedsArgument", u"(*MARK) must have an argument"},
    {"NonHexInBraces", u"non-hex character in \\x{} (closing brace missing?)"},
    {"NonOctalInBraces", u"non-octal character in \\o{} (closing brace missing?)"},
    {"DigitsMissing", u"digits missing in \\x{} or \\o{} or \\N{U+}"},
    {"UnsupportedEscape", u"PCRE2 does not support \\F, \\L, \\l, \\N{name}, \\U, or \\u"},
    {"UnicodeNameOnlyUtf", u"\\N{U+dddd} is supported only in Unicode (UTF) mode"},
    {"VersionCondition", u"syntax error or number too big in (?(VERSION condition"},
    {"CalloutStringEnd", u"missing terminating delimiter for callout with string argument"},
    {"CalloutDelimiter", u"unrecognized string delimiter follows (?C"},
    {"CalloutNumberTooBig", u"number after (?C is greater than 255"},
    {"CalloutClose", u"closing parenthesis for (?C expected"},
    {"AlphaAssertion", u"(*alpha_assertion) not recognized"},
    {"ConditionZero", u"invalid condition (?(0)"},
    {"TooManyGroups", u"too many capturing groups (maximum 65535)"},
    {"VerbNameTooLong", u"name is too long in (*MARK), (*PRUNE), (*SKIP), or (*THEN)"},
    {"Utf8ByteMissing", u"UTF-8 error: 1 byte missing at end"},
    {"Utf8BytesMissing", u"UTF-8 error: {0} bytes missing at end"},
    {"Utf8TopBits", u"UTF-8 error: byte {0} top bits not 0x80"},
    {"Utf8TooLong", u"UTF-8 error: {0}-byte character is not allowed (RFC 3629)"},
    {"Utf8TooLarge", u"UTF-8 error: code points greater than 0x10ffff are not defined"},
    {"Utf8Surrogate", u"UTF-8 error: code points 0xd800-0xdfff are not defined"},
    {"Utf8Overlong", u"UTF-8 error: overlong {0}-byte sequence"},
    {"Utf8Isolated", u"UTF-8 error: isolated byte with 0x80 bit set"},
    {"Utf8Illegal", u"UTF-8 error: illegal byte (0xfe or 0xff)"},
    {"HyphenInOptions", u"invalid hyphen in option setting"},
    {"NotInClassN", u"\\N is not supported in a class"},
    {"AtomicAssertion", u"atomic assertion expected after (?( or (?(?C)"},
    {"GroupNumberTooBig", u"subpattern number is too big"},
}};

}  // namespace

// Builds two statics in order, first the joined entry list and then the table made from it. Later
// calls skip both initialisers and hand back the same object. If an initialiser throws, for
// instance because memory runs out, that static counts as not built and the next call tries it
// again. Both statics are const, so a text cannot be added at run time: it has to go into one of
// the arrays above.
const Platform::StringTable& Resource::ResourceManager() {
  // A function-local static: built exactly once even when several analysis
  // threads ask at the same moment.
  static const auto entries = [] {
    // Starts with a copy of the 64 entries of the first array, which take positions 0 to 63. That
    // size is written out in the array's type, so a new entry needs the number raised with it: too
    // small a number does not compile, while too large a number leaves empty entries at the end,
    // and these would be copied into the table as well.
    std::vector<Platform::StringTableEntry> all(Neutral.begin(), Neutral.end());
    // Appends the 49 PHP texts at positions 64 to 112, which makes 113 entries in all. The two
    // arrays share one key space here, and at present no key occurs in both. A new key therefore
    // has to be unique across the two arrays, not just within its own, or two entries would
    // compete for one lookup.
    all.insert(all.end(), PhpTexts.begin(), PhpTexts.end());
    // The lambda is called on the spot, so the vector can be filled in steps and still end up in a
    // const static. Nothing can alter the list once this return has run.
    return all;
  }();
  // The list must be declared before the table: the table's constructor reads it, and statics are
  // destroyed in reverse order, so the list also outlives the table. That holds whether or not the
  // table keeps referring to the list it was given. The table's name is a plain string that is not
  // derived from the namespace, so renaming the namespace leaves it as it is.
  static const Platform::StringTable table("Quillon.Library.RegularExpressions.Resources.Resource", entries);
  // Hands out a reference to the one shared table, so a call makes no copy and the caller owns
  // nothing.
  return table;
}

// Works on any text it is given, not just those from the table, and leaves the choice of text to
// the caller. For example, the text under UndefinedBackref, "Reference to undefined group number
// {0}.", with one argument that prints as 7 becomes "Reference to undefined group number 7."
// Arguments are matched by position, so their order in the braces must follow the numbers in the
// text: the first fills {0}, the second {1}. The text is only viewed, so a temporary returned by
// one of the accessors may be passed directly; it lives until the call has finished.
std::string Resource::Format(std::u16string_view text, std::initializer_list<Platform::MessageArgument> args) {
  // Copies the arguments out of the initializer list into a vector, the form in which they are
  // handed on. The copy lives until the method returns and so covers the whole formatting call. An
  // empty list simply gives an empty vector.
  const std::vector<Platform::MessageArgument> list(args);
  // Filling comes first and conversion last, because the texts are stored as UTF-16 and the
  // placeholders are replaced in that form. Converting the finished message once also covers
  // whatever the arguments brought in. The byte length of the result can differ from the number of
  // UTF-16 units: an "é" in a group name is one unit before the conversion and two bytes after it.
  return Platform::Utf16ToUtf8(Platform::FormatMessage(text, list));
}

}  // namespace Quillon::Library::RegularExpressions::Resources
