/*
 * Pins down the diagnostic catalogue and the errors built from it, down to exact codes, severities
 * and message texts. Catalogue entries are shared objects, so some tests compare them by address;
 * an error joins such an entry to a span and its arguments, and sinks collect the errors. Parser
 * reports take another way in, where the sink builds the entry itself from the report. The
 * catalogue tests then walk all entries and hold them against tables of code ranges, exceptions
 * and unused codes, so adding or moving a code means changing those tables too. Texts are looked
 * up under the current UI culture each time they are read.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/ConventionUtils.h"
#include "analysis/errors/Err.h"
#include "analysis/errors/ErrorSinks.h"
#include "platform/Utf.h"
#include "support/CultureScope.h"

using namespace Quillon::PHP::ControlFlow::Analysis::Errors;
using Quillon::PHP::ControlFlow::Analysis::Helpers::CommonErrorSink;
using Quillon::PHP::ControlFlow::Analysis::Helpers::CommonErrorSinkPool;
using Quillon::PHP::ControlFlow::Analysis::Helpers::ErrorSink;
using Quillon::PHP::Text::Span;
using Quillon::Platform::CultureInfo;

using Quillon::Tests::CultureScope;

namespace {
// Lets the UTF-16 texts be compared with narrow literals; the accented German and Portuguese
// expectations therefore have to be UTF-8 in the compiled test.
std::string U8(const std::u16string& s) { return Quillon::Platform::Utf16ToUtf8(s); }
}  // namespace

TEST(ErrorInfoTest, ErrorCodesHaveAtLeastFourDigits) {
  // Four digits are a minimum, not a fixed width: 7 is padded to 0007 while 12345 keeps all five.
  EXPECT_EQ(U8(ErrorInfo::GetErrorCode(7)), "PHP0007");
  EXPECT_EQ(U8(ErrorInfo::GetErrorCode(401)), "PHP0401");
  EXPECT_EQ(U8(ErrorInfo::GetErrorCode(6613)), "PHP6613");
  EXPECT_EQ(U8(ErrorInfo::GetErrorCode(12345)), "PHP12345");
  EXPECT_THROW(ErrorInfo(1, "", AnalysisSeverity::Warning, ErrorKind::Semantic), Quillon::Platform::ArgumentException);
}

TEST(CommonErrorTest, EqualityIsTheCodeOnOverlappingOrTouchingSpans) {
  // A span is a start and a length, so this one covers 10 to 14 and ends at 15. The span starting
  // at 15 touches it; the one starting at 16 leaves a gap. Such equality is not transitive: the
  // spans at 15 and 16 overlap each other, yet only the first equals this one. It can't serve as a
  // key for hashing or sorting.
  CommonError a(Span(10, 5), Err::UnknownClass());
  CommonError touching(Span(15, 3), Err::UnknownClass());
  CommonError apart(Span(16, 3), Err::UnknownClass());
  CommonError otherCode(Span(10, 5), Err::UnknownConst());
  EXPECT_TRUE(a.Equals(&touching));
  EXPECT_TRUE(touching.Equals(&a));
  EXPECT_FALSE(a.Equals(&apart));
  EXPECT_FALSE(a.Equals(&otherCode));
  EXPECT_FALSE(a.Equals(nullptr));
}

TEST(CommonErrorTest, MessagesFormatTheirArguments) {
  // The argument replaces {0} in the entry's template, and the backslash of the qualified name
  // passes through unescaped.
  CommonError one(Span(0, 1), Err::UnknownClass(), {MessageArgument(u"Foo\\Bar")});
  EXPECT_EQ(one.Arguments().size(), 1u);
  EXPECT_EQ(U8(one.ToString()), "Use of unknown class: 'Foo\\Bar'");
  // Without arguments the template stays as written, braces and all.
  CommonError none(Span(0, 1), Err::UnknownClass());
  EXPECT_EQ(U8(none.ToString()), "Use of unknown class: '{0}'");
  // The span to remove starts at -1, and RemoveSpan then answers with the error's own span, 4 and
  // 2. The default QualifiedName prints as nothing, hence the bare parentheses in the message.
  TooManyArgsError tooMany(Span(4, 2), Span::Unchecked(-1, 0), Quillon::PHP::Syntax::QualifiedName(), 3, 1);
  EXPECT_EQ(tooMany.RemoveSpan(), Span(4, 2));
  EXPECT_EQ(U8(tooMany.ToString()), "Too many arguments to function (). 3 provided, but 1 accepted.");
  EXPECT_EQ(U8(Err::CreateDeprecatedConstruct(Span(0, 1), u"Function", u"each", u"7.2")->ToString()),
            "Function 'each' is deprecated since PHP 7.2");
  // A null pattern is refused when the error is built, not later when its message is formatted.
  EXPECT_THROW(PCREPatternError(Span(0, 1), nullptr, 0), Quillon::Platform::ArgumentNullException);
  MagicMethodPropertyError magic(Span(7, 4), {u"A", u"B"}, u"name", Quillon::PHP::Syntax::QualifiedName(), u"__get", 0,
                                 u"");
  EXPECT_EQ(U8(magic.ToString()), "Property $name accessed via magic method ::__get(): mixed.");
  EXPECT_EQ(magic.Severity(), AnalysisSeverity::Hint);
  UnoptimizedNativeFunctionInvocationError strlen(Span(3, 6), u"strlen", nullptr);
  EXPECT_EQ(U8(strlen.ToString()),
            "Special function 'strlen' should be called in global namespace to allow compiler optimization.");
  // An unused parameter has no entry of its own. It shares the very object of UnusedVariable, so a
  // change to that entry's code, severity or template changes both. The name is passed without its
  // dollar sign.
  UnusedParameterError parameter(Span(1, 2), u"p");
  EXPECT_EQ(&parameter.Info(), Err::UnusedVariable().get());
  EXPECT_EQ(U8(parameter.ToString()), "The variable '$p' is assigned, but its value is never used");
}

TEST(CommonErrorTest, SuggestionsAreStoredUntilSetToNone) {
  CommonError e(Span(0, 3), Err::UnknownFunction());
  EXPECT_FALSE(e.Suggestion().has_value());
  e.SetSuggestion(u"self::foo");
  e.SetSuggestionPattern(u"pattern");
  EXPECT_EQ(U8(*e.Suggestion()), "self::foo");
  EXPECT_EQ(U8(*e.SuggestionPattern()), "pattern");
  // Clearing the suggestion leaves the pattern in place; the two are stored independently.
  e.SetSuggestion(std::nullopt);
  EXPECT_FALSE(e.Suggestion().has_value());
  EXPECT_TRUE(e.SuggestionPattern().has_value());
  e.SetSuggestion(u"");  // an empty replacement removes the span's text: still a suggestion
  EXPECT_TRUE(e.Suggestion().has_value());
}

TEST(ErrorSinkTest, ParserReportsBecomeLegacyErrors) {
  namespace P = Quillon::PHP::Errors;
  // The third value of a parser report is its level, which decides the severity: 4 becomes Error,
  // while 0 and 7 both end as Message. Even the parser's own warning, TooBigDouble, comes out as
  // Message and not as Warning.
  struct Case {
    P::ErrorInfo info;
    int32_t code;
    AnalysisSeverity severity;
  } cases[] = {
      {P::FatalErrors::SyntaxError, 2014, AnalysisSeverity::FatalError},
      {{"x", 1000, 4, u"Four {0}"}, 1000, AnalysisSeverity::Error},
      {{"y", 1001, 0, u"Zero"}, 1001, AnalysisSeverity::Message},
      {{"z", 1002, 7, u"Seven"}, 1002, AnalysisSeverity::Message},
      {P::Warnings::TooBigDouble, 13, AnalysisSeverity::Message},
  };
  for (const Case& c : cases) {
    // A new sink for each case, so that HasSyntaxError answers for this one report and not for an
    // earlier one.
    ErrorSink sink;
    std::u16string arg = u"A";
    sink.Error(Span(1, 2), c.info, std::span<const std::u16string>(&arg, 1));
    ASSERT_EQ(sink.Errors().size(), 1u);
    const CommonError& e = *sink.Errors()[0];
    EXPECT_EQ(e.Info().Code(), c.code);
    EXPECT_EQ(e.Severity(), c.severity) << c.code;
    EXPECT_EQ(e.Info().Kind(), ErrorKind::Semantic);
    // A converted report has no readable name or description. Both are the formatted code, so 13
    // gives PHP0013 twice, and the kind is Semantic for every case.
    EXPECT_EQ(U8(e.Info().Name()), U8(ErrorInfo::GetErrorCode(c.code)));
    EXPECT_EQ(U8(e.Info().Description()), U8(ErrorInfo::GetErrorCode(c.code)));
    // Being an error is not enough: code 1000 has severity Error and still doesn't count as a
    // syntax error.
    EXPECT_EQ(sink.HasSyntaxError(), c.code == 2014);
  }
  ErrorSink sink;
  EXPECT_FALSE(sink.HasError());
  std::u16string arg = u"unexpected token ')'";
  sink.Error(Span(0, 1), P::FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
  EXPECT_TRUE(sink.HasError());
  // The entry keeps the raw template, while ToString on the error fills in the argument.
  EXPECT_EQ(U8(sink.Errors()[0]->Info().FormatString()), "Syntax error: {0}");
  EXPECT_EQ(U8(sink.Errors()[0]->Info().ErrorCode()), "PHP2014");
  EXPECT_EQ(U8(sink.Errors()[0]->ToString()), "Syntax error: unexpected token ')'");
}

TEST(ErrorSinkTest, PooledSinksComeBackEmptyAndCopyInOrder) {
  auto sink = CommonErrorSinkPool::Pool().Allocate();
  // Add hands back the error it stored, which allows the identity check further down.
  auto first = sink->Add(std::make_shared<CommonError>(Span(0, 1), Err::UnusedVariable()));
  sink->Add(std::make_shared<CommonError>(Span(2, 1), Err::UnusedLabel()));
  CommonErrorSink target;
  sink->CopyTo(target);
  ASSERT_EQ(target.Errors().size(), 2u);
  EXPECT_EQ(target.Errors()[0], first);  // the same object, shared
  // The sink is moved into the pool and must not be used afterwards. The copied errors live on in
  // the target, which shares ownership of them.
  CommonErrorSinkPool::Pool().Free(std::move(sink));
  // Whether the pool hands out the returned sink again or another one, it has to be empty, or
  // errors would leak from one analysis into the next.
  EXPECT_TRUE(CommonErrorSinkPool::Pool().Allocate()->Errors().empty());
}

TEST(CatalogueTest, EntriesFromTheTable) {
  // The number follows from the tables of the next test: the ranges span 46 + 16 + 66 + 10 + 2 +
  // 16 + 2 + 1 = 159 codes, and 10 of them are unused, which leaves 149.
  EXPECT_EQ(Err::All().size(), 149u);
  EXPECT_EQ(Err::UnusedVariable()->Code(), 421);
  EXPECT_EQ(Err::UnusedVariable()->DefaultSeverity(), AnalysisSeverity::Hint);
  EXPECT_EQ(Err::UnusedVariable()->Kind(), ErrorKind::Semantic);
  EXPECT_EQ(U8(Err::UnusedVariable()->ErrorCode()), "PHP0421");
  EXPECT_EQ(Err::PsrClassNameMismatch()->DefaultSeverity(), AnalysisSeverity::Error);
  EXPECT_EQ(Err::PsrClassNameMismatch()->Kind(), ErrorKind::Inspection);
  EXPECT_EQ(U8(Err::PsrClassNameMismatch()->Name()), "PSR class name mismatches");
  // For this entry the name and the description are the same bare identifier, unlike the readable
  // texts of the entries around it.
  EXPECT_EQ(U8(Err::UnknownNamedParam()->Name()), "UnknownNamedParam");
  EXPECT_EQ(U8(Err::UnknownNamedParam()->Description()), "UnknownNamedParam");
  EXPECT_EQ(U8(Err::UnknownClass()->Description()), "Class or interface is unknown.");
  EXPECT_EQ(Err::BreakWrongContext()->Code(), 2434);
  EXPECT_EQ(U8(Err::Php4CtorDeprecated()->FormatString()),
            "'{0}' has a deprecated constructor.\r\nMethods with the same name as their class will not be "
            "constructors in a future version of PHP.");
}

TEST(CatalogueTest, KindsAndSeveritiesFollowTheCodeRanges) {
  using S = AnalysisSeverity;
  using K = ErrorKind;
  // Both ends are inclusive and the ranges don't overlap, so a code matches at most one. Code 7103
  // lies in none of them, which is why 7104 stands alone.
  struct Range {
    int32_t first, last;
    K kind;
    S severity;
  } ranges[] = {{401, 446, K::Semantic, S::Warning},          {1401, 1416, K::Semantic, S::Error},
                {2401, 2466, K::Semantic, S::FatalError},     {6401, 6410, K::LanguageVersion, S::Message},
                {6550, 6551, K::Outlining, S::Message},       {6601, 6616, K::Inspection, S::Message},
                {7101, 7102, K::Inspection, S::Message},      {7104, 7104, K::Inspection, S::Message}};
  // Replaces the severity of the range for single codes: 421 lies in the Warning range 401 to 446
  // but is a Hint. Kinds have no exceptions.
  const std::map<int32_t, S> exceptions = {
      {421, S::Hint},     {1401, S::Warning}, {1408, S::Warning}, {1409, S::Warning}, {2407, S::Error},
      {2408, S::Error},   {2409, S::Error},   {2411, S::Error},   {6401, S::Error},   {6402, S::Warning},
      {6409, S::Warning}, {6410, S::Warning}, {6609, S::Error},   {6602, S::Hint},    {6610, S::Hint},
      {6611, S::Hint},    {6612, S::Hint},    {6615, S::Hint},    {6616, S::Hint},    {7101, S::Hint},
      {7102, S::Hint},    {7104, S::Hint}};
  // Codes inside the ranges that have no entry. The loops check this in both directions, so giving
  // one of them an entry means taking it out of this set and raising the expected size of the
  // catalogue.
  const std::set<int32_t> unused = {403, 412, 425, 426, 427, 428, 429, 430, 1410, 1411};
  std::set<int32_t> codes;
  std::set<std::string> keys;
  for (const auto& info : Err::All()) {
    const Range* range = nullptr;
    for (const Range& r : ranges)
      if (info->Code() >= r.first && info->Code() <= r.last) range = &r;
    // Has to stop the test, since the range is dereferenced on the next lines.
    ASSERT_NE(range, nullptr) << info->Code();
    EXPECT_EQ(info->Kind(), range->kind) << info->Code();
    auto exception = exceptions.find(info->Code());
    EXPECT_EQ(info->DefaultSeverity(), exception != exceptions.end() ? exception->second : range->severity)
        << info->Code();
    EXPECT_FALSE(unused.contains(info->Code())) << info->Code();
    // The second member of insert's result is false when the code was already there, so filling
    // the set also finds duplicates.
    EXPECT_TRUE(codes.insert(info->Code()).second) << "duplicate code " << info->Code();
    EXPECT_TRUE(keys.insert(info->ResourceKey()).second) << "duplicate key " << info->ResourceKey();
    // Every entry has its own template; none falls back to the key.
    EXPECT_NE(U8(info->FormatString()), info->ResourceKey());
  }
  // Every code of the ranges is in the catalogue unless it is unused.
  for (const Range& r : ranges)
    for (int32_t code = r.first; code <= r.last; ++code)
      EXPECT_EQ(codes.contains(code), !unused.contains(code)) << code;
}

TEST(CatalogueTest, OnlyOneTemplateIsTranslated) {
  CultureScope scope;
  // A regional culture is enough to get the German text, although the same entry object is used
  // under every culture.
  CultureInfo::SetCurrentUICulture(CultureInfo::Get("de-AT"));
  EXPECT_EQ(U8(Err::AbstractMethodInNonabstractClassError()->FormatString()),
            "'{0}' ist abstrakt, aber in der nicht abstrakten Klasse '{1}' enthalten");
  for (const auto& info : Err::All()) {
    // Compares pointers, which works because the accessor returns the same shared entry that the
    // list holds.
    if (info == Err::AbstractMethodInNonabstractClassError()) continue;
    // Has to be read before the culture changes, as the template is looked up at the time of the
    // call.
    const std::u16string german = info->FormatString();
    CultureInfo::SetCurrentUICulture(CultureInfo::Invariant());
    EXPECT_EQ(U8(german), U8(info->FormatString())) << info->ResourceKey();
    // Goes back to German for the next entry; otherwise all later entries would compare the
    // invariant text with itself and the check would prove nothing.
    CultureInfo::SetCurrentUICulture(CultureInfo::Get("de-AT"));
  }
  CultureInfo::SetCurrentUICulture(CultureInfo::Get("pt-BR"));
  EXPECT_EQ(U8(Err::AbstractMethodInNonabstractClassError()->FormatString()),
            "'{0}' é abstrato, mas está contido na classe não-abstrata '{1}'");
  // Names are not translated.
  EXPECT_EQ(U8(Err::UnknownClass()->Name()), "Unknown class name");
}

TEST(ConventionUtilsTest, ParseSeverityReadsTheSettingsWords) {
  using S = AnalysisSeverity;
  using Quillon::PHP::ControlFlow::ConventionUtils;
  // In these rows the last word between colons sets the severity, and a "false" right before it
  // hides the diagnostic: x:y:warning gives Warning, but x:false:error gives Hidden. No row has a
  // word that stands for Hint, so Hint always means that the default was returned, as for "true",
  // "on" and a text ending in a colon.
  struct Case {
    const char* text;
    S expected;
  } cases[] = {
      {"Warning", S::Hint},  // words are case-sensitive: the default
      {"warning", S::Warning},   {"false:error", S::Hidden}, {"true:error", S::Error}, {"error:", S::Hint},
      {"x:y:warning", S::Warning}, {"suggestion", S::Message}, {"fatalerror", S::FatalError},
      {"", S::Hint},            {"silent", S::Hidden},      {"none", S::Hidden},      {"off", S::Hidden},
      {"hide", S::Hidden},      {"false", S::Hidden},       {"true", S::Hint},        {"on", S::Hint},
      {"force", S::Error},      {"message", S::Message},    {"autofix", S::Message},  {"x:false:error", S::Hidden},
  };
  for (const Case& c : cases) EXPECT_EQ(ConventionUtils::ParseSeverity(c.text, S::Hint), c.expected) << c.text;
  // The same unknown word with another default, which shows that the fallback is the caller's
  // argument and not a fixed Hint.
  EXPECT_EQ(ConventionUtils::ParseSeverity("Warning", S::Error), S::Error);
  // Uses the same padding to at least four digits as the error codes, but in lower case.
  EXPECT_EQ(ConventionUtils::ConventionName(7), "php_diagnostic_php0007");
  EXPECT_EQ(ConventionUtils::ConventionName(413), "php_diagnostic_php0413");
  EXPECT_EQ(ConventionUtils::ConventionName(7102), "php_diagnostic_php7102");
  EXPECT_EQ(ConventionUtils::ConventionName(12345), "php_diagnostic_php12345");
}
