/*
 * Finds the value of a formatter setting by asking a chain of sources, where the nearest source
 * that knows the setting decides and the others are its fallback. The sources are an in-memory
 * store, .editorconfig conventions, IntelliJ-style keys, a pair of other sources, and a cache over
 * one of them. The With overloads build the chain, and a code style preset is a store filled with
 * values and placed over what was there. Writes are kept by the store; the convention views and
 * the cache refuse to set values. The last part turns indentation levels into white space and
 * back, using the tab size and tab-or-space settings from the chain.
 */
#include "features/formatter/settings/FormatSettings.h"

#include <mutex>

#include "model/config/IConventionContext.h"
#include "model/project/ValueConverters.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Formatter {

namespace {

// Independent of the locale. Bytes outside A to Z, such as those of multi-byte UTF-8 characters,
// stay as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The size test comes first, so the loop can index both texts with one counter.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// A converted .editorconfig text as a value of the definition's kind; none
// when the text does not read as one (a boolean text always does).
std::optional<FormatSettingValue> ConvertByType(const IFormatSettingDefinition& definition, const std::string& text) {
  using Nodes::ConvertersFactory;
  // The converters read UTF-16, while settings and conventions are kept as UTF-8; a Text setting
  // is stored from the original text without this detour.
  std::u16string wide = Platform::Utf8ToUtf16(text);
  switch (definition.Type()) {
    case SettingType::Bool: return FormatSettingValue(ConvertersFactory::BoolConverter().FromString(wide));
    case SettingType::Int:
    // Plain and nullable integers share one reader. A text that is no number gives none instead of
    // zero, which leaves the decision to the caller.
    case SettingType::NullableInt:
      if (auto number = ConvertersFactory::NullableIntConverter().FromString(wide)) return FormatSettingValue(*number);
      return std::nullopt;
    case SettingType::Text: return FormatSettingValue(text);
    // The kinds that are left are enumerations, handled below through their member list.
    default: break;
  }
  // The member names come from the setting's own type, so one converter serves all enum settings
  // without a switch here.
  auto members = EnumMembers(definition.Type());
  ConvertersFactory::EnumConverter converter(typeid(void), {members.begin(), members.end()});
  auto number = converter.FromString(wide);
  // The number is checked before it is narrowed to 32 bits, as the cast would otherwise turn a
  // value out of range into an unrelated one.
  if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
  return FormatSettingValue::Member(definition.Type(), static_cast<int32_t>(*number));
}

}  // namespace

// Orders names so that those differing just in ASCII case are equivalent: "tabsize" and "TabSize"
// share one place in a map ordered by it. A name sorts before the longer names that start with it,
// as "Tab" before "TabSize". Bytes compare as unsigned, which keeps the order the same whether or
// not char is signed.
bool NameLessIgnoreCase::operator()(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

// ---- FormatSettings ----

std::optional<FormatSettingValue> FormatSettings::TryGetSettingValue(std::string_view name) const {
  // The store's own value wins over the parent's. The language check comes afterwards and covers
  // both, so a value found in the parent can still be held back by the features set on this store.
  std::optional<FormatSettingValue> value;
  auto found = values_.find(name);
  if (found != values_.end())
    value = found->second;
  else if (parent_)
    value = parent_->TryGetSettingValue(name);
  if (!value) return std::nullopt;
  // The metadata search is skipped for the Php84Set features and when no features were given. In
  // both cases the value passes as found.
  if (features_ && *features_ != Syntax::LanguageFeatures::Php84Set) {
    if (const auto* metadata = FormatSettingsProvider::TryGetMetadata(name)) {
      auto required = metadata->Definition().RequiredLanguageFeatures();
      // A setting whose required language features are missing reads as absent, even though it is
      // stored; the caller then sees none, the same answer as for a name nobody set.
      if (required && !Syntax::HasFeatures(*features_, *required)) return std::nullopt;
    }
  }
  return value;
}

std::optional<FormatSettingValue> FormatSettings::TryGetValue(std::string_view name) const {
  // Reads this store alone: no parent and no language check, unlike TryGetSettingValue.
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// After a removal a value from the parent, if there is one, shows through again. The result tells
// whether this store held the name.
bool FormatSettings::RemoveSettingValue(std::string_view name) {
  auto found = values_.find(name);
  if (found == values_.end()) return false;
  // Tested after the search, so removing a name that is not stored is harmless even on read-only
  // settings.
  if (readOnly_) throw Platform::InvalidOperationException("The settings are read-only.");
  values_.erase(found);
  return true;
}

// An empty name is refused before anything else, also when there is no value to store.
void FormatSettings::SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) {
  if (name.empty()) throw Platform::ArgumentNullException("setting");
  if (!value) {
    // A stored none counts as absent.
    auto found = values_.find(name);
    // As in RemoveSettingValue, read-only settings complain here just when there is something to
    // erase.
    if (found != values_.end()) {
      if (readOnly_) throw Platform::InvalidOperationException("The settings are read-only.");
      values_.erase(found);
    }
    return;
  }
  if (readOnly_) throw Platform::InvalidOperationException("The settings are read-only.");
  // Replaces an earlier value. If the name is stored in another letter case and the map ignores
  // case, the key keeps its first spelling, since insert_or_assign changes the value alone.
  values_.insert_or_assign(std::string(name), std::move(*value));
}

// A stored false is an answer too: it stops the search and overrides a true from the parent. The
// parent is asked just when this store has no entry for the action.
bool FormatSettings::IsRecommendedCodeAction(std::string_view codeActionId) const {
  auto found = recommendations_.find(codeActionId);
  if (found != recommendations_.end()) return found->second;
  return parent_ && parent_->IsRecommendedCodeAction(codeActionId);
}

void FormatSettings::SetCodeActionRecommendation(std::string_view codeActionId, bool recommended) {
  // Changes to recommendations are refused on read-only settings whether or not the new flag
  // differs from the stored one.
  if (readOnly_) throw Platform::InvalidOperationException("The settings are read-only.");
  recommendations_.insert_or_assign(std::string(codeActionId), recommended);
}

// ---- EditorConfigFormatSettings ----

EditorConfigFormatSettings::EditorConfigFormatSettings(
    std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
    std::shared_ptr<const IFormatSettings> parent)
    : conventions_(std::move(conventions)), parent_(std::move(parent)) {
  // The test is on the member because the parameter has been moved from by now. The parent may be
  // null; lookups then end here.
  if (!conventions_) throw Platform::ArgumentNullException("conventions");
}

std::optional<FormatSettingValue> EditorConfigFormatSettings::TryGetSettingValue(std::string_view name) const {
  std::string text;
  // The NewLine setting can come from the general "end_of_line" key. When that key is absent, the
  // search goes on below with the setting's own rule name, like any other setting.
  if (EqualsIgnoreCase(name, KnownSettings::NewLine.Name()) && conventions_->TryGetConvention("end_of_line", text)) {
    // The standard key decides; a text it does not know hides the setting
    // from every source below.
    if (auto type = FormatSettingExtensions::TryGetNewLineType(Platform::Utf8ToUtf16(text)))
      return FormatSettingValue(*type);
    return std::nullopt;
  }
  // A name without metadata has no rule name to look for and goes straight to the parent.
  if (const auto* metadata = FormatSettingsProvider::TryGetMetadata(name)) {
    // A convention that exists decides the matter: if its text does not convert, the result is
    // none and the parent is not asked. IntelliJFormatSettings differs here and falls back to its
    // parent.
    if (conventions_->TryGetConvention(metadata->RuleName(), text)) return ConvertByType(metadata->Definition(), text);
  }
  return parent_ ? parent_->TryGetSettingValue(name) : std::nullopt;
}

// The conventions are a read-only source, so both ways of changing a value throw instead of
// passing the change to the parent.
bool EditorConfigFormatSettings::RemoveSettingValue(std::string_view) { throw Platform::NotSupportedException(); }
void EditorConfigFormatSettings::SetSettingValue(std::string_view, std::optional<FormatSettingValue>) {
  throw Platform::NotSupportedException();
}

bool EditorConfigFormatSettings::IsRecommendedCodeAction(std::string_view codeActionId) const {
  // The key under which an action appears in the conventions comes from the registered lookup.
  // Without a registered lookup, or for an action it does not know, the parent decides.
  if (auto key = KnownCodeActionKeys::TryGetKey(codeActionId)) {
    std::string text;
    // A convention can add a recommendation but not take one away: a text other than the accepted
    // ones leads on to the parent, which may still say true.
    if (conventions_->TryGetConvention(*key, text) && FormatSettingExtensions::IsCodeActionRecommended(text))
      return true;
  }
  return parent_ && parent_->IsRecommendedCodeAction(codeActionId);
}

// ---- IntelliJFormatSettings ----

namespace {

// Prepares a text for comparison with lower-case words: " Always\r" becomes "always". The carriage
// return is cut at the end alone, and a text of blanks becomes empty.
std::string LowerTrimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  std::string lower = text.substr(begin, end - begin);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::optional<FormatSettingValue> ReadIntelliJ(const IntelliJFormatSettings::KeyEntry& entry, const std::string& text) {
  const std::string word = LowerTrimmed(text);
  switch (entry.Reading) {
    // Passes the text on as it was read; trimming and lower case matter just for the word lists
    // below.
    case IntelliJReading::ByType: return ConvertByType(*entry.Setting, text);
    // A word that is not listed means Off, so a key that is present always gives a value here and
    // the parent is not asked.
    case IntelliJReading::WrapWords:
      if (word == "normal") return FormatSettingValue(Wrap::Normal);
      if (word == "on_every_item") return FormatSettingValue(Wrap::OnEveryItem);
      if (word == "always") return FormatSettingValue(Wrap::Always);
      return FormatSettingValue(Wrap::Off);
    // As with wrapping, an unlisted word turns sorting off and does not count as absent.
    case IntelliJReading::SortingWords:
      if (word == "alphabetic") return FormatSettingValue(UseSorting::Alphabetic);
      if (word == "by_length") return FormatSettingValue(UseSorting::ByLength);
      return FormatSettingValue(UseSorting::Off);
    // The styles shrink to one question, whether the brace opens on a new line: "next_line" and
    // "gnu" give true, while "end_of_line" and words not listed give false.
    case IntelliJReading::BraceStyleWords:
      return FormatSettingValue(word == "next_line" || word == "next_line_if_wrapped" || word == "gnu" ||
                                word == "whitesmiths");
  }
  return std::nullopt;
}

using KS = KnownSettings;
// Ties a key to a setting and to the way its text is read. One key may serve several settings, as
// "ij_php_blank_lines_around_class" does for the lines before and after a class. The reverse does
// not work: a lookup stops at the first entry for a setting, so a second key for it would be
// ignored. The entries hold addresses of the KnownSettings objects, which are compared by
// identity.
const IntelliJFormatSettings::KeyEntry kIntelliJKeys[] = {
#define IJ(key, setting, reading) \
  { key, &KS::setting, IntelliJReading::reading }
    IJ("ij_php_align_assignments", AlignConsecutiveAssignments, ByType),
    IJ("ij_php_align_class_constants", AlignConstants, ByType),
    IJ("ij_php_align_enum_cases", AlignEnumCases, ByType),
    IJ("ij_php_align_match_arm_bodies", AlignMatchArmBodies, ByType),
    IJ("ij_php_align_key_value_pairs", ArrayInitializersAlignKeyValuePairs, ByType),
    IJ("ij_php_anonymous_brace_style", OpenBraceOnNewLineForAnonymousClasses, BraceStyleWords),
    IJ("ij_php_array_initializer_new_line_after_left_brace", ArrayInitializersNewLineBeforeFirstElement, ByType),
    IJ("ij_php_array_initializer_right_brace_on_new_line", ArrayInitializersNewLineAfterLastElement, ByType),
    IJ("ij_php_array_initializer_wrap", ArrayInitializersWrap, WrapWords),
    IJ("ij_php_block_brace_style", OpenBraceOnNewLineForBlocks, BraceStyleWords),
    IJ("ij_php_call_parameters_new_line_after_left_paren", CallParametersNewLineAfterLeftParen, ByType),
    IJ("ij_php_call_parameters_right_paren_on_new_line", CallParametersNewLineBeforeRightParen, ByType),
    IJ("ij_php_call_parameters_wrap", CallParametersWrap, WrapWords),
    IJ("ij_php_catch_on_new_line", CatchOnNewLine, ByType),
    IJ("ij_php_class_brace_style", OpenBraceOnNewLineForTypes, BraceStyleWords),
    IJ("ij_php_comma_after_last_argument", AddCommaAfterLastCallParameter, ByType),
    IJ("ij_php_comma_after_last_array_element", AddCommaAfterLastArrayElement, ByType),
    IJ("ij_php_comma_after_last_parameter", AddCommaAfterLastDeclParameter, ByType),
    IJ("ij_php_concat_spaces", SpaceAroundConcatenation, ByType),
    IJ("ij_php_else_on_new_line", ElseOnNewLine, ByType),
    IJ("ij_php_extends_list_wrap", ImplementsListWrap, WrapWords),
    IJ("ij_php_finally_on_new_line", FinallyOnNewLine, ByType),
    IJ("ij_php_for_statement_new_line_after_left_paren", ForStatementNewLineAfterLeftParen, ByType),
    IJ("ij_php_for_statement_right_paren_on_new_line", ForStatementNewLineBeforeRightParen, ByType),
    IJ("ij_php_for_statement_wrap", ForStatementWrap, WrapWords),
    IJ("ij_php_group_use_wrap", GroupUseWrap, WrapWords),
    IJ("ij_php_if_lparen_on_next_line", IfStatementNewLineAfterLeftParen, ByType),
    IJ("ij_php_if_rparen_on_next_line", IfStatementNewLineBeforeRightParen, ByType),
    IJ("ij_php_keep_control_statement_in_one_line", KeepControlStatementsOnOneLine, ByType),
    IJ("ij_php_keep_rparen_and_lbrace_on_one_line", DeclKeepRightParenAndOpenBraceOnOneLine, ByType),
    IJ("ij_php_keep_simple_classes_in_one_line", KeepClassesOnOneLine, ByType),
    IJ("ij_php_keep_simple_methods_in_one_line", KeepFunctionsOnOneLine, ByType),
    IJ("ij_php_lambda_brace_style", OpenBraceOnNewLineForLambdas, BraceStyleWords),
    IJ("ij_php_method_brace_style", OpenBraceOnNewLineForFunctions, BraceStyleWords),
    IJ("ij_php_method_call_chain_wrap", ChainedMethodCallsWrap, WrapWords),
    IJ("ij_php_method_parameters_new_line_after_left_paren", DeclParametersNewLineAfterLeftParen, ByType),
    IJ("ij_php_method_parameters_right_paren_on_new_line", DeclParametersNewLineBeforeRightParen, ByType),
    IJ("ij_php_method_parameters_wrap", DeclParametersWrap, WrapWords),
    IJ("ij_php_multiline_chained_calls_semicolon_on_new_line", ChainedMethodCallsSemicolonOnNewLine, ByType),
    IJ("ij_php_namespace_brace_style", OpenBraceOnNewLineForNamespaces, BraceStyleWords),
    IJ("ij_php_space_after_type_cast", SpaceAfterCast, ByType),
    IJ("ij_php_space_before_unary_not", SpaceBeforeUnaryNot, ByType),
    IJ("ij_php_space_after_unary_not", SpaceAfterUnaryNot, ByType),
    IJ("ij_php_space_before_colon_in_return_type", SpaceBeforeColonInReturnType, ByType),
    IJ("ij_php_space_before_catch_parentheses", SpaceBeforeParenthesesInControlStatements, ByType),
    IJ("ij_php_space_before_method_call_parentheses", SpaceBeforeParenthesesInCalls, ByType),
    IJ("ij_php_space_before_method_parentheses", SpaceBeforeParenthesesInDeclarations, ByType),
    IJ("ij_php_space_before_short_closure_left_parenthesis", SpaceBeforeParenthesesInArrowFunctions, ByType),
    IJ("ij_php_spaces_around_var_within_brackets", SpaceWithinBracketsAroundExpression, ByType),
    IJ("ij_php_spaces_within_array_initializer_braces", SpaceWithinArrayInitilizersParens, ByType),
    IJ("ij_php_spaces_within_brackets", SpaceWithinBrackets, ByType),
    IJ("ij_php_spaces_within_catch_parentheses", SpaceWithinCatchParens, ByType),
    IJ("ij_php_spaces_within_for_parentheses", SpaceWithinForParens, ByType),
    IJ("ij_php_spaces_within_if_parentheses", SpaceWithinIfParens, ByType),
    IJ("ij_php_spaces_within_method_call_parentheses", SpaceWithinCallParens, ByType),
    IJ("ij_php_spaces_within_method_parentheses", SpaceWithinDeclParens, ByType),
    IJ("ij_php_spaces_within_parentheses", SpaceWithinExpressionParens, ByType),
    IJ("ij_php_spaces_within_while_parentheses", SpaceWithinWhileParens, ByType),
    IJ("ij_php_upper_case_boolean_const", BooleanConstantCasing, ByType),
    IJ("ij_php_upper_case_null_const", NullConstantCasing, ByType),
    IJ("ij_php_import_sorting", ImportSorting, SortingWords),
    IJ("ij_php_keep_blank_lines_in_code", MaxBlankLines, ByType),
    IJ("ij_php_blank_lines_before_package", BlankLinesBeforeNamespace, ByType),
    IJ("ij_php_blank_lines_after_package", BlankLinesAfterNamespace, ByType),
    IJ("ij_php_blank_lines_before_imports", BlankLinesBeforeUseStatements, ByType),
    IJ("ij_php_blank_lines_after_imports", BlankLinesAfterUseStatements, ByType),
    IJ("ij_php_blank_lines_around_class", BlankLinesBeforeClass, ByType),
    IJ("ij_php_blank_lines_around_class", BlankLinesAfterClass, ByType),
    IJ("ij_php_blank_lines_after_class_header", BlankLinesBeforeClassBody, ByType),
    IJ("ij_php_blank_lines_before_class_end", BlankLinesAfterClassBody, ByType),
    IJ("ij_php_blank_lines_around_method", BlankLinesBeforeMethod, ByType),
    IJ("ij_php_blank_lines_around_method", BlankLinesAfterMethod, ByType),
    IJ("ij_php_blank_lines_before_method_body", BlankLinesBeforeMethodBody, ByType),
    IJ("ij_php_blank_lines_after_function", BlankLinesAfterFunction, ByType),
#undef IJ
};

}  // namespace

// The span refers to the static table, so it stays valid for the life of the program and the
// caller owns nothing.
std::span<const IntelliJFormatSettings::KeyEntry> IntelliJFormatSettings::KeyTable() { return kIntelliJKeys; }

IntelliJFormatSettings::IntelliJFormatSettings(
    std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions,
    std::shared_ptr<const IFormatSettings> parent)
    : conventions_(std::move(conventions)), parent_(std::move(parent)) {
  // As above, the conventions are required and the parent is optional.
  if (!conventions_) throw Platform::ArgumentNullException("conventions");
}

std::optional<FormatSettingValue> IntelliJFormatSettings::TryGetSettingValue(std::string_view name) const {
  // The metadata leads from a name to its definition object, and that object is what the table is
  // searched by. Unknown names skip the table.
  if (const auto* metadata = FormatSettingsProvider::TryGetMetadata(name)) {
    for (const auto& entry : kIntelliJKeys) {
      // Compares addresses, so it relies on the metadata handing out the very object that the
      // table points to.
      if (entry.Setting != &metadata->Definition()) continue;
      std::string text;
      // A key with an empty text counts as missing.
      if (conventions_->TryGetConvention(entry.Key, text) && !text.empty()) {
        // A text that cannot be read falls through to the parent instead of hiding it. That can
        // happen for the ByType entries; the word readings give a value for any text.
        if (auto value = ReadIntelliJ(entry, text)) return value;
      }
      // The first entry for the setting is the one that counts, so there is no point in looking
      // further.
      break;
    }
  }
  return parent_ ? parent_->TryGetSettingValue(name) : std::nullopt;
}

// Nothing can be written through this view either; changes have to be made on the store itself.
bool IntelliJFormatSettings::RemoveSettingValue(std::string_view) { throw Platform::NotSupportedException(); }
void IntelliJFormatSettings::SetSettingValue(std::string_view, std::optional<FormatSettingValue>) {
  throw Platform::NotSupportedException();
}
// None of the keys in the table concerns code actions, so the question goes to the parent
// unchanged.
bool IntelliJFormatSettings::IsRecommendedCodeAction(std::string_view codeActionId) const {
  return parent_ && parent_->IsRecommendedCodeAction(codeActionId);
}

// ---- MergedFormatSettings ----

MergedFormatSettings::MergedFormatSettings(std::shared_ptr<IFormatSettings> first,
                                           std::shared_ptr<IFormatSettings> second)
    : first_(std::move(first)), second_(std::move(second)) {
  // The exception names are "settings" for the first source and "other" for the second; neither
  // may be null, so the methods below use both without a test.
  if (!first_) throw Platform::ArgumentNullException("settings");
  if (!second_) throw Platform::ArgumentNullException("other");
}

std::optional<FormatSettingValue> MergedFormatSettings::TryGetSettingValue(std::string_view name) const {
  // The first source has priority, and the second is asked just when the first gives none.
  if (auto value = first_->TryGetSettingValue(name)) return value;
  return second_->TryGetSettingValue(name);
}
bool MergedFormatSettings::RemoveSettingValue(std::string_view name) {
  // Stops at the first source that held the name. A value of the same name in the second source
  // stays and is what lookups then find.
  return first_->RemoveSettingValue(name) || second_->RemoveSettingValue(name);
}
void MergedFormatSettings::SetSettingValue(std::string_view name, std::optional<FormatSettingValue> value) {
  // Writes go to the source that is read first, so a stored value is seen by the next lookup.
  // Whether writing is allowed is up to that source.
  first_->SetSettingValue(name, std::move(value));
}
bool MergedFormatSettings::IsRecommendedCodeAction(std::string_view codeActionId) const {
  // One yes is enough: a false from the first source does not silence a true from the second,
  // unlike the stored flags in FormatSettings.
  return first_->IsRecommendedCodeAction(codeActionId) || second_->IsRecommendedCodeAction(codeActionId);
}

// ---- CachingReadOnlyFormatSettings ----

CachingReadOnlyFormatSettings::CachingReadOnlyFormatSettings(std::shared_ptr<IFormatSettings> settings)
    : inner_(std::move(settings)) {
  // The wrapped settings are required, as every miss in the cache is passed to them.
  if (!inner_) throw Platform::ArgumentNullException("settings");
}

std::optional<FormatSettingValue> CachingReadOnlyFormatSettings::TryGetSettingValue(std::string_view name) const {
  // The empty name is answered directly and takes no place in the cache.
  if (name.empty()) return std::nullopt;
  auto found = cache_.find(std::string(name));
  // Returns the stored answer even when it is none, so a setting that nobody defines walks the
  // chain of sources just once.
  if (found != cache_.end()) return found->second;
  auto value = inner_->TryGetSettingValue(name);
  // The answer is kept from the first lookup on, so the settings underneath should no longer
  // change once reading has begun. The cache is filled from a const method and without a lock.
  cache_.emplace(std::string(name), value);
  return value;
}
bool CachingReadOnlyFormatSettings::RemoveSettingValue(std::string_view name) {
  return inner_->RemoveSettingValue(name);
}
// A write would make the cached answers differ from the settings underneath, so it is refused.
void CachingReadOnlyFormatSettings::SetSettingValue(std::string_view, std::optional<FormatSettingValue>) {
  throw Platform::NotSupportedException();
}
// Recommendations are not cached; each question goes through to the wrapped settings.
bool CachingReadOnlyFormatSettings::IsRecommendedCodeAction(std::string_view codeActionId) const {
  return inner_->IsRecommendedCodeAction(codeActionId);
}

// ---- known code actions ----

namespace {
// Created on first use, so registration works from the start-up code of any file, and never
// deleted, so late calls at exit still find a live mutex. The slot below follows the same pattern.
std::mutex& LookupLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}
// Starts as an empty function, which TryGetKey treats as "no lookup". Read or write it under
// LookupLock.
KnownCodeActionKeys::Lookup& LookupSlot() {
  static auto* slot = new KnownCodeActionKeys::Lookup();
  return *slot;
}
}  // namespace

// A later registration replaces the earlier one; there is one slot for the whole process.
void KnownCodeActionKeys::Register(Lookup lookup) {
  std::lock_guard<std::mutex> guard(LookupLock());
  LookupSlot() = std::move(lookup);
}

std::optional<std::string> KnownCodeActionKeys::TryGetKey(std::string_view codeActionId) {
  Lookup lookup;
  {
    // Copies the function under the lock and calls it after the lock is released. Otherwise a
    // lookup that calls Register or TryGetKey itself would block on the mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> guard(LookupLock());
    lookup = LookupSlot();
  }
  return lookup ? lookup(codeActionId) : std::nullopt;
}

// ---- extensions ----

void FormatSettingExtensions::ThrowMissing(const char* name) { throw Platform::ArgumentNullException(name); }

std::shared_ptr<IFormatSettings> FormatSettingExtensions::With(std::shared_ptr<IFormatSettings> settings,
                                                               std::shared_ptr<IFormatSettings> other) {
  // The order is swapped on purpose of priority: other becomes the first source of the pair, so
  // its values win over those in settings.
  if (other && settings) return std::make_shared<MergedFormatSettings>(std::move(other), std::move(settings));
  // With one side missing, the other comes back as the same object and not as a copy, so changes
  // made through the result reach the original.
  if (other) return other;
  if (settings) return settings;
  // With both sides missing, the caller still gets an empty store and needs no null test.
  return std::make_shared<FormatSettings>();
}

std::shared_ptr<IFormatSettings> FormatSettingExtensions::With(
    std::shared_ptr<IFormatSettings> settings,
    std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions) {
  // The conventions lie over settings, which may be null and then simply means no fallback.
  if (conventions) return std::make_shared<EditorConfigFormatSettings>(std::move(conventions), std::move(settings));
  // Without conventions the result is still a new object over settings, so this overload never
  // returns null.
  return std::make_shared<FormatSettings>(std::move(settings), true);
}

namespace {

// The type of the definition and of the value must agree, so handing an enum of the wrong kind to
// a setting does not compile. The overloads below take over for integers and booleans.
template <class T>
void Put(FormatSettings& store, const FormatSettingDefinition<T>& setting, T value) {
  FormatSettingExtensions::SetSettingValue(store, setting, std::move(value));
}
// Needed because a plain number does not match NullableInt when the template deduces its type;
// with this overload a preset can write 1 for such a setting.
void Put(FormatSettings& store, const FormatSettingDefinition<NullableInt>& setting, int32_t value) {
  FormatSettingExtensions::SetSettingValue(store, setting, NullableInt(value));
}
void Put(FormatSettings& store, const FormatSettingDefinition<int32_t>& setting, int32_t value) {
  FormatSettingExtensions::SetSettingValue(store, setting, value);
}
void Put(FormatSettings& store, const FormatSettingDefinition<bool>& setting, bool value) {
  FormatSettingExtensions::SetSettingValue(store, setting, value);
}

// The code actions a preset asks for, stored with the severity "error".
void Recommend(FormatSettings& store, std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) {
    // Two records are made: the flag that IsRecommendedCodeAction reads, and a setting under the
    // action's .editorconfig key. The flag is what counts as the recommendation, since "error" is
    // not one of the texts that IsCodeActionRecommended accepts.
    store.SetCodeActionRecommendation(id, true);
    store.SetSettingValue(FormatSettingExtensions::CodeActionEditorConfigKey(id), FormatSettingValue("error"));
  }
}

// Fills one store with the values of a style. Settings that a style does not list stay unset and
// are answered by the parent, so a listed false is not idle: it overrides a true that lies below.
void ApplyPreset(FormatSettings& store, CodeStyle style) {
  switch (style) {
    // Opens all braces on a new line. It is the one preset that leaves multi-line expressions
    // alone and turns the space after a cast off. The places of else, catch and finally are not
    // set, so they come from the parent.
    case CodeStyle::Tarnwick:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Leave);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, true);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, false);
      break;
    // Splits the braces: functions and types open on a new line, while lambdas, anonymous classes,
    // namespaces and blocks open on the same line.
    case CodeStyle::PSR2:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      break;
    case CodeStyle::WordPress:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      // Asks for tabs but gives no tab size, so the width of a level still comes from the sources
      // below.
      Put(store, KnownSettings::InsertSpaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      // From here on come the spaces inside parentheses, set per construct because each has its
      // own setting; a construct left out would keep the parent's value.
      Put(store, KnownSettings::SpaceWithinCallParens, true);
      Put(store, KnownSettings::SpaceWithinDeclParens, true);
      Put(store, KnownSettings::SpaceWithinArrayInitilizersParens, true);
      Put(store, KnownSettings::SpaceWithinIfParens, true);
      Put(store, KnownSettings::SpaceWithinWhileParens, true);
      Put(store, KnownSettings::SpaceWithinForParens, true);
      Put(store, KnownSettings::SpaceWithinForeachParens, true);
      Put(store, KnownSettings::SpaceWithinSwitchParens, true);
      // The two bracket settings are independent: the general one is off, and the one for brackets
      // around an expression is on.
      Put(store, KnownSettings::SpaceWithinBrackets, false);
      Put(store, KnownSettings::SpaceWithinBracketsAroundExpression, true);
      Put(store, KnownSettings::SpaceWithinExpressionParens, true);
      Put(store, KnownSettings::SpaceAfterUnaryNot, true);
      Put(store, KnownSettings::SpaceAroundConcatenation, true);
      Put(store, KnownSettings::SpaceBeforeColonInControlStatements, true);
      break;
    // The full new-line style: all six brace settings and also else, catch and finally.
    case CodeStyle::Allman:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, true);
      Put(store, KnownSettings::ElseOnNewLine, true);
      Put(store, KnownSettings::CatchOnNewLine, true);
      Put(store, KnownSettings::FinallyOnNewLine, true);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      break;
    // Lists the same settings as the Allman case with the brace, else, catch and finally values
    // reversed; the other values are equal. A setting added to one of them probably belongs in the
    // other as well.
    case CodeStyle::KaR:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      break;
    // The values down to SpaceAfterCast equal those of the PSR2 case. The rest adds wrapping and
    // blank lines. The PER style is laid over this one, so a change here also reaches PER for
    // settings that its own case does not list.
    case CodeStyle::PSR12:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      // The wrap mode and the two line breaks at the ends of a list are separate settings, so the
      // three are set together for arrays, calls and declarations.
      Put(store, KnownSettings::ArrayInitializersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ArrayInitializersNewLineBeforeFirstElement, true);
      Put(store, KnownSettings::ArrayInitializersNewLineAfterLastElement, true);
      Put(store, KnownSettings::CallParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::CallParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::CallParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::DeclParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::DeclParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::DeclParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::WhileStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::WhileStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ForStatementWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ForStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::ForStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::IfStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::IfStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ImplementsListWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::NewLineAfterImplements, true);
      Put(store, KnownSettings::SwitchStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::SwitchStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::GroupUseWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::GroupUseNewLineBeforeFirstDeclaration, true);
      // These are numbers of blank lines, so 1 asks for one blank line at each of these places.
      // Places not listed, such as those around methods, stay with the parent.
      Put(store, KnownSettings::BlankLinesBeforeNamespace, 1);
      Put(store, KnownSettings::BlankLinesAfterNamespace, 1);
      Put(store, KnownSettings::BlankLinesAfterUseStatements, 1);
      Put(store, KnownSettings::BlankLinesBeforeClass, 1);
      Put(store, KnownSettings::BlankLinesAfterOpenTag, 1);
      Put(store, KnownSettings::BlankLinesBetweenUseTypes, 1);
      break;
    // Shares its first part with the PSR2 case except for one value: anonymous classes open their
    // brace on a new line here.
    case CodeStyle::Laravel:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      Put(store, KnownSettings::SpaceAfterUnaryNot, true);
      // An explicit false, so that a true from the settings below does not put spaces around the
      // concatenation operator.
      Put(store, KnownSettings::SpaceAroundConcatenation, false);
      Put(store, KnownSettings::SpaceBeforeParenthesesInArrowFunctions, true);
      Put(store, KnownSettings::SpaceBeforeColonInControlStatements, true);
      Put(store, KnownSettings::SpaceBeforeColonInReturnType, false);
      break;
    // Braces open on the same line, yet else, catch and finally start a new one, so the two groups
    // must not be treated as one switch.
    case CodeStyle::Drupal:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      // The one preset with its own tab size. Together with InsertSpaces, a line at level 3 gets 3
      // * 2 = 6 spaces.
      Put(store, KnownSettings::TabSize, 2);
      Put(store, KnownSettings::InsertSpaces, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, true);
      Put(store, KnownSettings::CatchOnNewLine, true);
      Put(store, KnownSettings::FinallyOnNewLine, true);
      Put(store, KnownSettings::EndWithNewLine, true);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      Put(store, KnownSettings::BooleanConstantCasing, Casing::Uppercase);
      Put(store, KnownSettings::NullConstantCasing, Casing::Uppercase);
      break;
    // Differs from the PSR12 case in the braces of blocks and in else, catch and finally, which go
    // on a new line here. The wrapping part is the same as there, but no blank lines are set.
    case CodeStyle::Joomla:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, true);
      Put(store, KnownSettings::ElseOnNewLine, true);
      Put(store, KnownSettings::CatchOnNewLine, true);
      Put(store, KnownSettings::FinallyOnNewLine, true);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      Put(store, KnownSettings::ArrayInitializersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ArrayInitializersNewLineBeforeFirstElement, true);
      Put(store, KnownSettings::ArrayInitializersNewLineAfterLastElement, true);
      Put(store, KnownSettings::CallParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::CallParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::CallParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::DeclParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::DeclParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::DeclParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::WhileStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::WhileStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ForStatementWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ForStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::ForStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::IfStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::IfStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ImplementsListWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::NewLineAfterImplements, true);
      Put(store, KnownSettings::SwitchStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::SwitchStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::GroupUseWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::GroupUseNewLineBeforeFirstDeclaration, true);
      break;
    // Repeats all values of the PSR12 case, although With already puts that preset underneath, and
    // adds the ones for empty bodies, heredocs and trailing commas. A change to a shared value in
    // PSR12 alone is therefore hidden here by this copy.
    case CodeStyle::PER:
      Put(store, KnownSettings::MultilineExprsIndent, MultilineExpression::Indent);
      Put(store, KnownSettings::OpenBraceOnNewLineForFunctions, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForLambdas, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForAnonymousClasses, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForTypes, true);
      Put(store, KnownSettings::OpenBraceOnNewLineForNamespaces, false);
      Put(store, KnownSettings::OpenBraceOnNewLineForBlocks, false);
      Put(store, KnownSettings::ElseOnNewLine, false);
      Put(store, KnownSettings::CatchOnNewLine, false);
      Put(store, KnownSettings::FinallyOnNewLine, false);
      Put(store, KnownSettings::OffsetPhpBlocks, true);
      Put(store, KnownSettings::IndentHtmlByPhpBlocks, true);
      Put(store, KnownSettings::SpaceAfterCast, true);
      Put(store, KnownSettings::ArrayInitializersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ArrayInitializersNewLineBeforeFirstElement, true);
      Put(store, KnownSettings::ArrayInitializersNewLineAfterLastElement, true);
      Put(store, KnownSettings::CallParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::CallParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::CallParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::DeclParametersWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::DeclParametersNewLineAfterLeftParen, true);
      Put(store, KnownSettings::DeclParametersNewLineBeforeRightParen, true);
      Put(store, KnownSettings::DeclCompactEmptyBody, true);
      Put(store, KnownSettings::WhileStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::WhileStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ForStatementWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::ForStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::ForStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::IfStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::IfStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::ImplementsListWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::NewLineAfterImplements, true);
      Put(store, KnownSettings::SwitchStatementNewLineAfterLeftParen, true);
      Put(store, KnownSettings::SwitchStatementNewLineBeforeRightParen, true);
      Put(store, KnownSettings::GroupUseWrap, Wrap::OnEveryItem);
      Put(store, KnownSettings::GroupUseNewLineBeforeFirstDeclaration, true);
      // From here to the trailing commas are settings that no other preset touches.
      Put(store, KnownSettings::InlineHeredoc, true);
      Put(store, KnownSettings::IndentHeredoc, true);
      Put(store, KnownSettings::AddCommaAfterLastArrayElement, true);
      Put(store, KnownSettings::AddCommaAfterLastClosureUse, true);
      Put(store, KnownSettings::AddCommaAfterLastCallParameter, true);
      Put(store, KnownSettings::AddCommaAfterLastDeclParameter, true);
      Put(store, KnownSettings::BlankLinesBeforeNamespace, 1);
      Put(store, KnownSettings::BlankLinesAfterNamespace, 1);
      Put(store, KnownSettings::BlankLinesAfterUseStatements, 1);
      Put(store, KnownSettings::BlankLinesBeforeClass, 1);
      Put(store, KnownSettings::BlankLinesAfterOpenTag, 1);
      Put(store, KnownSettings::BlankLinesBetweenUseTypes, 1);
      break;
    // A style without a case leaves the store empty, so lookups pass through to the parent.
    default: break;
  }
  // The recommendations go into the same store as the values. They are looked up through the
  // parent chain too, so a layer placed on top later still reports them unless it stores its own
  // flag.
  if (style == CodeStyle::WordPress)
    Recommend(store, {"ReplaceShorthandOpeningTag", "UppercaseMagicConstant", "LowercaseClassPseudoConst",
                      "ReplaceWithSimpleNamespace", "SortUses"});
  if (style == CodeStyle::PER) Recommend(store, {"RemoveRedundantClosingTag", "ShortArraySyntax"});
}

}  // namespace

std::shared_ptr<IFormatSettings> FormatSettingExtensions::With(std::shared_ptr<IFormatSettings> settings,
                                                               CodeStyle style) {
  const int32_t number = static_cast<int32_t>(style);
  // An enum class can hold any number after a cast, so the range is tested before use. The test
  // expects PER to be the highest enumerator; a style numbered above it would be rejected.
  if (number < 0 || number > static_cast<int32_t>(CodeStyle::PER)) throw Platform::ArgumentOutOfRangeException("style");
  // Off adds no layer: the same object comes back, and a null one stays null.
  if (style == CodeStyle::Off) return settings;
  // The call for PSR12 does not come back to this line, so the recursion is one step deep. Lookups
  // then run from PER to PSR12 to the original settings.
  if (style == CodeStyle::PER) settings = With(std::move(settings), CodeStyle::PSR12);
  // The new store lies above the given settings, so a preset value wins over the same setting
  // there. To let single settings override a style, they have to be added after this call.
  auto store = std::make_shared<FormatSettings>(std::move(settings));
  ApplyPreset(*store, style);
  return store;
}

std::optional<std::u16string> FormatSettingExtensions::NewLineString(const IFormatSettings* settings) {
  // No settings means no answer, not a platform default; the caller has to choose a line break
  // itself. The same goes for a NewLine value outside the three cases.
  if (!settings) return std::nullopt;
  switch (GetSettingValue(*settings, KnownSettings::NewLine)) {
    case NewLineType::CR: return u"\r";
    case NewLineType::LF: return u"\n";
    case NewLineType::CRLF: return u"\r\n";
    default: return std::nullopt;
  }
}

std::optional<NewLineType> FormatSettingExtensions::TryGetNewLineType(std::u16string_view text) {
  using Platform::OrdinalIgnoreCase;
  // Takes the short letter, the common name, the real character and the escapes with a backslash
  // or a backtick. Texts are compared whole and without regard to case: "LF" is known, "lf " with
  // a blank is not.
  for (std::u16string_view cr : {u"r", u"cr", u"\r", u"\\r", u"`r"})
    if (OrdinalIgnoreCase::Equals(text, cr)) return NewLineType::CR;
  for (std::u16string_view lf : {u"n", u"lf", u"\n", u"\\n", u"`n"})
    if (OrdinalIgnoreCase::Equals(text, lf)) return NewLineType::LF;
  // Because whole texts are compared, a CR LF pair is not caught by the carriage return list
  // above, and the order of the three loops does not matter.
  for (std::u16string_view crlf : {u"rn", u"crlf", u"\r\n", u"\\r\\n", u"`r`n"})
    if (OrdinalIgnoreCase::Equals(text, crlf)) return NewLineType::CRLF;
  return std::nullopt;
}

bool FormatSettingExtensions::TrySetNewLineString(IFormatSettings& settings, std::optional<std::u16string_view> text) {
  // An absent text and an unknown one both give false and leave the settings as they were.
  if (!text) return false;
  auto type = TryGetNewLineType(*text);
  if (!type) return false;
  SetSettingValue(settings, KnownSettings::NewLine, *type);
  return true;
}

// Just these two words count, in any letter case and without surrounding blanks. Severities such
// as "error" give false.
bool FormatSettingExtensions::IsCodeActionRecommended(std::string_view text) {
  return EqualsIgnoreCase(text, "force") || EqualsIgnoreCase(text, "autofix");
}

// Builds the key under which Recommend stores an action's severity, so a change of the prefix
// changes the names of those settings.
std::string FormatSettingExtensions::CodeActionEditorConfigKey(std::string_view codeActionId) {
  return "php_" + SnakeCase(codeActionId);
}

// ---- white-space strings ----

namespace {
// The index is the number of tabs, from 0 to 4. The limit of 5 in TabString must match the length
// of this array.
constexpr std::u16string_view kTabs[] = {u"", u"\t", u"\t\t", u"\t\t\t", u"\t\t\t\t"};
}

std::u16string FormatSettingsExtensions::TabString(int32_t count) {
  // A negative count has to stop here, as it would index before the array in the next step.
  if (count < 0) throw Platform::ArgumentOutOfRangeException("tabs");
  if (count < 5) return std::u16string(kTabs[count]);
  return std::u16string(static_cast<size_t>(count), u'\t');
}

std::u16string FormatSettingsExtensions::SpaceString(int32_t count) {
  // Without this test a negative count would become an enormous size in the cast below.
  if (count < 0) throw Platform::ArgumentOutOfRangeException("spaces");
  return std::u16string(static_cast<size_t>(count), u' ');
}

std::u16string FormatSettingsExtensions::IndentationString(int32_t levels, int32_t extra, bool insertSpaces,
                                                           int32_t tabSize) {
  // Computed in 64 bits, so that a large level times the tab size does not overflow. A negative
  // extra narrows the indentation, and a width of zero or less gives an empty text.
  const int64_t width = static_cast<int64_t>(levels) * tabSize + extra;
  if (width <= 0) return {};
  // A tab of no width cannot stand for any columns: write them as spaces.
  if (insertSpaces || tabSize < 1) return std::u16string(static_cast<size_t>(width), u' ');
  // Two levels of 4 with 3 extra columns are 11 wide: two tabs and three spaces. With 5 extra
  // columns the width is 13, which makes three tabs and one space, so extra columns can turn into
  // tabs. The division is sound because a tab size below 1 was handled above.
  std::u16string text(static_cast<size_t>(width / tabSize), u'\t');
  text.append(static_cast<size_t>(width % tabSize), u' ');
  return text;
}

std::u16string FormatSettingsExtensions::GetIndentationString(const IFormatSettings* settings, int32_t levels) {
  // Both arguments are checked before the shortcut for level 0, so a missing settings object is
  // reported even when no indentation is wanted.
  if (!settings) throw Platform::ArgumentNullException("settings");
  if (levels < 0) throw Platform::ArgumentOutOfRangeException("levels");
  const int32_t tabSize = FormatSettingExtensions::GetSettingValue(*settings, KnownSettings::TabSize);
  // A tab size of zero or less yields no indentation at all, whatever the level.
  if (levels == 0 || tabSize <= 0) return {};
  return IndentationString(levels, 0, FormatSettingExtensions::GetSettingValue(*settings, KnownSettings::InsertSpaces),
                           tabSize);
}

std::pair<int32_t, int32_t> FormatSettingsExtensions::CountIndent(const IFormatSettings* settings,
                                                                  std::u16string_view text) {
  // Tabs and spaces are counted apart and their order plays no part, so a tab is one full level
  // even after some spaces. Counting stops at the first other character, line breaks included.
  int32_t tabs = 0, spaces = 0;
  for (char16_t c : text) {
    if (c == u'\t')
      ++tabs;
    else if (c == u' ')
      ++spaces;
    else
      break;
  }
  // Works without settings too, with a tab size of 4.
  int32_t size = settings ? FormatSettingExtensions::GetSettingValue(*settings, KnownSettings::TabSize) : 4;
  // Keeps the division below from a zero or negative size. With size 1 each space is a level of
  // its own and nothing is left over.
  if (size < 2) size = 1;
  // One tab and six spaces at size 4 give level 1 + 6 / 4 = 2 and 2 spaces left over. IndentBlock
  // writes those left-over spaces back behind the new indentation.
  return {tabs + spaces / size, spaces % size};
}

int32_t FormatSettingsExtensions::CountLeadingWhitespaceSize(const IFormatSettings* settings,
                                                             std::u16string_view text) {
  // Uses the same fallback of 4 as CountIndent, but returns columns instead of levels and takes
  // the tab size as it is.
  const int32_t tabSize = settings ? FormatSettingExtensions::GetSettingValue(*settings, KnownSettings::TabSize) : 4;
  int32_t width = 0;
  // A tab adds the whole tab size wherever it stands and does not jump to the next tab stop: a
  // space followed by a tab is 1 + 4 = 5 columns at size 4.
  for (char16_t c : text) {
    if (c == u' ')
      width += 1;
    else if (c == u'\t')
      width += tabSize;
    else
      break;
  }
  return width;
}

}  // namespace Quillon::PHP::Formatter
