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

}  // namespace

const Platform::StringTable& Resource::ResourceManager() {
  // A function-local static: built exactly once even when several analysis
  // threads ask at the same moment.
  static const Platform::StringTable table("Quillon.Library.RegularExpressions.Resources.Resource", Neutral);
  return table;
}

std::string Resource::Format(std::u16string_view text, std::initializer_list<Platform::MessageArgument> args) {
  const std::vector<Platform::MessageArgument> list(args);
  return Platform::Utf16ToUtf8(Platform::FormatMessage(text, list));
}

}  // namespace Quillon::Library::RegularExpressions::Resources
