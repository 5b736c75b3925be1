// The formatter's settings: the catalogue's keys and texts, the layered
// sources (.editorconfig keys, "ij_php_" keys, stores, presets) and the
// white-space strings.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "features/editor/ConventionsCatalogue.h"
#include "features/formatter/settings/FormatSettings.h"
#include "features/formatter/settings/FormatSettingsExtension.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/FakeConventions.h"

namespace Quillon::PHP::Formatter {
namespace {

using Ext = FormatSettingExtensions;
using Tests::FakeConventions;
using KS = KnownSettings;

// The values stand for the keys that a matching .editorconfig section would supply, so no files
// are needed.
std::shared_ptr<FakeConventions> Conventions(std::initializer_list<std::pair<const std::string, std::string>> values) {
  return std::make_shared<FakeConventions>(values);
}

// The .editorconfig layers of a request over a base: php_format_ keys over
// ij_php_ keys over the base.
std::shared_ptr<IFormatSettings> EditorConfigOver(std::shared_ptr<const Utils::EditorConfig::IConventionContext> c,
                                                  std::shared_ptr<IFormatSettings> base) {
  // The layer built last is asked first. Both share the same conventions and differ in the keys
  // they look for, so swapping the two constructions would let ij_php_ keys beat php_format_ keys.
  auto intellij = std::make_shared<IntelliJFormatSettings>(c, std::move(base));
  return std::make_shared<EditorConfigFormatSettings>(c, std::move(intellij));
}

TEST(FormatSettingsCatalogueTest, RuleNamesFollowTheGroupAndSnakeCase) {
  // The keys as files write them, for every setting.
  struct Row {
    const char* name;
    const char* key;
    bool browsable;
  } rows[] = {
#include "FormatterSettingKeys.inc"
  };
  auto members = KS::Members();
  ASSERT_EQ(members.size(), 109u);
  // Must hold before the loop, which indexes the rows with the members' count.
  ASSERT_EQ(std::size(rows), members.size());
  int hidden = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto* metadata = FormatSettingsProvider::TryGetMetadata(rows[i].name);
    ASSERT_NE(metadata, nullptr) << rows[i].name;
    // Compares addresses: the name must lead to the catalogue's own definition, and the rows must
    // follow the catalogue's order.
    EXPECT_EQ(&metadata->Definition(), members[i].Definition) << "catalogue order at " << rows[i].name;
    EXPECT_EQ(metadata->RuleName(), rows[i].key);
    EXPECT_EQ(metadata->Browsable(), rows[i].browsable) << rows[i].name;
    hidden += metadata->Browsable() ? 0 : 1;
  }
  EXPECT_EQ(hidden, 11);
  // TabSize gets neither the prefix nor snake case, just a lower first letter, unlike the two
  // settings that follow.
  EXPECT_EQ(EditorConfigRuleName(KS::TabSize), "tabSize");
  EXPECT_EQ(EditorConfigRuleName(KS::NewLine), "php_format_new_line");
  // The key is derived from the setting's name as it is spelled, so renaming a setting also
  // changes the key that users have in their files.
  EXPECT_EQ(EditorConfigRuleName(KS::SpaceWithinArrayInitilizersParens),
            "php_format_space_within_array_initilizers_parens");
  // Names are looked up ignoring case.
  EXPECT_EQ(FormatSettingsProvider::TryGetMetadata("tabsize"), FormatSettingsProvider::TryGetMetadata("TabSize"));
  EXPECT_EQ(FormatSettingsProvider::TryGetMetadata("NoSuchSetting"), nullptr);
}

TEST(FormatSettingsCatalogueTest, BrowsableSettingsJoinTheServersConventions) {
  auto conventions = Features::Editor::ConventionsCatalogue::Instance().GetConventions();
  auto cast = conventions.find(u"php_format_space_after_cast");
  ASSERT_NE(cast, conventions.end());
  EXPECT_EQ(cast->second.Description, u"Insert a space after a cast operator.");
  EXPECT_FALSE(cast->second.Values) << "free-form";
  // Settings that are not browsable can still be read from a file but are not offered among the
  // conventions.
  for (const char16_t* hidden : {u"tabSize", u"php_format_new_line", u"php_format_add_comma_after_last_closure_use"})
    EXPECT_EQ(conventions.count(hidden), 0u) << Platform::Utf16ToUtf8(hidden);
  // The 109 settings of the catalogue less the 11 hidden ones.
  EXPECT_EQ(FormatSettingsProvider::BrowsableSettings().size(), 98u);
}

TEST(FormatSettingsCatalogueTest, TextsAndTypes) {
  const auto* wrap = FormatSettingsProvider::TryGetMetadata("ArrayInitializersWrap");
  // Descriptions are compared character by character, with their "\r\n" breaks and the trailing
  // blanks.
  EXPECT_EQ(
      wrap->Description(),
      "Defines wrapping behavior for array initializers.\r\n* `Off` - No wrapping is applied\r\n* `On every item` - "
      "When this option is selected each item is placed on a new line and properly indented if the array "
      "initializer is split across multiple lines.\r\n        ");
  EXPECT_EQ(FormatSettingsProvider::TryGetMetadata("KeepClassesOnOneLine")->Description(),
            "Clasess are kept on one line.");
  EXPECT_EQ(KS::MaxBlankLines.ToString(), "MaxBlankLines (Nullable<Int32>)");
  // A missing category leaves an empty place after the colon.
  EXPECT_EQ(FormatSettingsProvider::TryGetMetadata("EndWithNewLine")->ToString(),
            "EndWithNewLine (Boolean) {group: NewLines, category: }");
  EXPECT_FALSE(wrap->DisplayName());
  EXPECT_TRUE(wrap->CodePreviews().empty());
  EXPECT_THROW(FormatSettingMetadata(nullptr, "", std::nullopt, std::nullopt, true), Platform::ArgumentNullException);
  // A member without a definition yields no metadata, whereas the constructor above throws for the
  // same lack.
  EXPECT_FALSE(FormatSettingMetadata::TryCreate(KnownSettings::Member{}));
  EXPECT_EQ(KS::AddCommaAfterLastCallParameter.RequiredLanguageFeatures(), Syntax::LanguageFeatures::Php73Set);
  EXPECT_EQ(KS::AddCommaAfterLastDeclParameter.RequiredLanguageFeatures(), Syntax::LanguageFeatures::Php80Set);
  // A setting without a language requirement answers with no value, which means that it applies at
  // every level.
  EXPECT_FALSE(KS::TabSize.RequiredLanguageFeatures());
}

TEST(FormatSettingsTest, StoredValuesKeepTheirKind) {
  FormatSettings store;
  EXPECT_EQ(Ext::GetSettingValue(store, KS::MaxBlankLines), std::nullopt) << "int-or-none without value is none";
  // Names are matched without regard to case when writing too: the value stored under
  // "maxblanklines" is read as MaxBlankLines.
  store.SetSettingValue("maxblanklines", 2);
  EXPECT_EQ(Ext::GetSettingValue(store, KS::MaxBlankLines), NullableInt(2)) << "an int counts for int-or-none";
  // A value of another kind reads as the default.
  store.SetSettingValue("TabSize", true);
  // The stored true is not converted to a number; the reader gets the default width of 4.
  EXPECT_EQ(Ext::GetSettingValue(store, KS::TabSize), 4);
  store.SetSettingValue("ArrayInitializersWrap", Casing::Lowercase);
  EXPECT_EQ(Ext::GetSettingValue(store, KS::ArrayInitializersWrap), Wrap::Off);
  store.SetSettingValue("ArrayInitializersWrap", Wrap::Always);
  EXPECT_EQ(Ext::GetSettingValue(store, KS::ArrayInitializersWrap), Wrap::Always);
  // None clears; a missing name is refused.
  store.SetSettingValue("ArrayInitializersWrap", std::nullopt);
  EXPECT_FALSE(store.TryGetValue("ArrayInitializersWrap"));
  EXPECT_THROW(store.SetSettingValue("", true), Platform::ArgumentNullException);
  // Removal tells whether there was something to remove, and a missing name is no error.
  EXPECT_FALSE(store.RemoveSettingValue("NotThere"));
  EXPECT_TRUE(store.RemoveSettingValue("TABSIZE"));

  // A read-only store over a parent answers the parent's values and refuses
  // writes and the removal of a value it holds.
  auto parent = std::make_shared<FormatSettings>();
  parent->SetSettingValue("TabSize", 8);
  FormatSettings readOnly(parent, true);
  // The read-only store has no value of its own, so the 8 comes from its parent.
  EXPECT_EQ(Ext::GetSettingValue(readOnly, KS::TabSize), 8);
  EXPECT_THROW(readOnly.SetSettingValue("TabSize", 2), Platform::InvalidOperationException);
  // The 8 belongs to the parent and is out of reach for a removal here, so the answer is false and
  // not an exception.
  EXPECT_FALSE(readOnly.RemoveSettingValue("TabSize"));
}

TEST(FormatSettingsTest, LanguageLevelHidesTrailingCommaSettings) {
  auto base = std::make_shared<FormatSettings>();
  base->SetSettingValue("AddCommaAfterLastCallParameter", true);
  base->SetSettingValue("AddCommaAfterLastDeclParameter", true);
  // The level belongs to the view, not to the shared base: the same stored true reads as false
  // through a view below the setting's required level and as true from that level on.
  FormatSettings php72(base, false, Syntax::LanguageFeatures::Php72Set);
  FormatSettings php73(base, false, Syntax::LanguageFeatures::Php73Set);
  FormatSettings php80(base, false, Syntax::LanguageFeatures::Php80Set);
  EXPECT_FALSE(Ext::GetSettingValue(php72, KS::AddCommaAfterLastCallParameter));
  EXPECT_TRUE(Ext::GetSettingValue(php73, KS::AddCommaAfterLastCallParameter));
  // PHP 7.3 is enough for the comma in calls but not for the one in declarations, which needs 8.0.
  EXPECT_FALSE(Ext::GetSettingValue(php73, KS::AddCommaAfterLastDeclParameter));
  EXPECT_TRUE(Ext::GetSettingValue(php80, KS::AddCommaAfterLastDeclParameter));
}

TEST(FormatSettingsTest, EditorConfigKeysAndTheirTexts) {
  auto base = std::make_shared<FormatSettings>();
  // These two values make a leak from the lower layer visible. If the unreadable "abc" let the
  // base through, the test below would see 100 instead of the default 80, and an unknown
  // end_of_line would give CR instead of Inherit.
  base->SetSettingValue("NewLine", NewLineType::CR);
  base->SetSettingValue("MaxLineLength", 100);
  struct Case {
    std::initializer_list<std::pair<const std::string, std::string>> keys;
    std::function<void(const IFormatSettings&)> check;
    const char* what;
  } cases[] = {
      {{{"end_of_line", "crlf"}, {"php_format_new_line", "lf"}},
       [](const IFormatSettings& s) { EXPECT_EQ(Ext::GetSettingValue(s, KS::NewLine), NewLineType::CRLF); },
       "end_of_line beats the formatter's own key"},
      {{{"end_of_line", "x"}},
       [](const IFormatSettings& s) { EXPECT_EQ(Ext::GetSettingValue(s, KS::NewLine), NewLineType::Inherit); },
       "an unknown end_of_line hides every lower layer"},
      {{{"php_format_new_line", "lf"}},
       [](const IFormatSettings& s) { EXPECT_EQ(Ext::GetSettingValue(s, KS::NewLine), NewLineType::LF); },
       "enumeration by member name"},
      {{{"php_format_space_after_cast", "maybe"}},
       [](const IFormatSettings& s) { EXPECT_FALSE(Ext::GetSettingValue(s, KS::SpaceAfterCast)); },
       "a boolean text that is no word is false"},
      {{{"php_format_space_after_cast", "YES"}, {"php_format_indent_braces", "True"}},
       [](const IFormatSettings& s) {
         // "YES" is not accepted in capitals and so reads as false, while "True" is accepted in
         // mixed case.
         EXPECT_FALSE(Ext::GetSettingValue(s, KS::SpaceAfterCast));
         EXPECT_TRUE(Ext::GetSettingValue(s, KS::IndentBraces));
       },
       "the short words count as written only"},
      {{{"php_format_max_line_length", "abc"}},
       [](const IFormatSettings& s) { EXPECT_EQ(Ext::GetSettingValue(s, KS::MaxLineLength), 80); },
       "a text that is no number is absent, and the key hides the layers below"},
      {{{"php_format_max_line_length", " 120 "}, {"tabSize", "2"}},
       [](const IFormatSettings& s) {
         EXPECT_EQ(Ext::GetSettingValue(s, KS::MaxLineLength), 120);
         EXPECT_EQ(Ext::GetSettingValue(s, KS::TabSize), 2);
       },
       "numbers with white space; the general group's lower-first key"},
      {{{"php_format_boolean_constant_casing", "lowercase"}, {"php_format_null_constant_casing", "0"}},
       [](const IFormatSettings& s) {
         EXPECT_EQ(Ext::GetSettingValue(s, KS::BooleanConstantCasing), Casing::Lowercase);
         // The text "0" is taken as the number of a member, here the first one.
         EXPECT_EQ(Ext::GetSettingValue(s, KS::NullConstantCasing), Casing::Uppercase);
       },
       "enumerations by name and number"},
      {{{"ij_php_array_initializer_wrap", "on_every_item"}, {"ij_php_call_parameters_wrap", "sideways"}},
       [](const IFormatSettings& s) {
         EXPECT_EQ(Ext::GetSettingValue(s, KS::ArrayInitializersWrap), Wrap::OnEveryItem);
         // An unknown word does not fall through to the base; it becomes Off, the first value of
         // the enumeration.
         EXPECT_EQ(Ext::GetSettingValue(s, KS::CallParametersWrap), Wrap::Off);
       },
       "wrap words; an unknown word is the first value"},
      {{{"ij_php_blank_lines_around_class", "2"}},
       [](const IFormatSettings& s) {
         // The key says "around", so it answers for the setting before the class as well as for
         // the one after it.
         EXPECT_EQ(Ext::GetSettingValue(s, KS::BlankLinesBeforeClass), NullableInt(2));
         EXPECT_EQ(Ext::GetSettingValue(s, KS::BlankLinesAfterClass), NullableInt(2));
       },
       "one key sets two settings"},
      {{{"ij_php_method_brace_style", "next_line"},
        {"ij_php_class_brace_style", "end_of_line"},
        {"ij_php_anonymous_brace_style", "next_line"},
        {"ij_php_import_sorting", "by_length"}},
       [](const IFormatSettings& s) {
         EXPECT_TRUE(Ext::GetSettingValue(s, KS::OpenBraceOnNewLineForFunctions));
         EXPECT_FALSE(Ext::GetSettingValue(s, KS::OpenBraceOnNewLineForTypes));
         EXPECT_TRUE(Ext::GetSettingValue(s, KS::OpenBraceOnNewLineForAnonymousClasses));
         EXPECT_EQ(Ext::GetSettingValue(s, KS::ImportSorting), UseSorting::ByLength);
       },
       "brace-style words, also for anonymous classes; sorting words"},
      {{{"php_format_space_after_cast", "false"}, {"ij_php_space_after_type_cast", "true"}},
       [](const IFormatSettings& s) { EXPECT_FALSE(Ext::GetSettingValue(s, KS::SpaceAfterCast)); },
       "php_format_ beats ij_php_"},
      {{{"ij_php_space_after_type_cast", ""}},
       [](const IFormatSettings& s) { EXPECT_TRUE(Ext::GetSettingValue(s, KS::SpaceAfterCast)); },
       "an empty ij_php_ text is no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stack is a temporary that lives until the check returns, so the checks must not keep the
    // reference they get.
    c.check(*EditorConfigOver(Conventions(c.keys), base));
  }
  auto layer = EditorConfigOver(Conventions({}), base);
  // The layer is a view of the conventions and has no place to write to, so changes are refused
  // even though the base underneath would take them.
  EXPECT_THROW(layer->SetSettingValue("TabSize", 2), Platform::NotSupportedException);
  EXPECT_THROW(layer->RemoveSettingValue("TabSize"), Platform::NotSupportedException);
}

// The order of a request's sources: php_format_ > ij_php_ > rules > preset >
// options > defaults.
TEST(FormatSettingsTest, LayersOfARequest) {
  auto options = std::make_shared<FormatSettings>();
  auto rules = std::make_shared<FormatSettings>();
  // Builds a fresh stack on each call from the shared options and rules, so the values set between
  // the assertions below take effect in the next one.
  auto stack = [&](std::initializer_list<std::pair<const std::string, std::string>> keys) {
    auto preset = Ext::With(options, CodeStyle::WordPress);
    // The second argument of With is asked first, which is why rules stand above the preset here.
    auto merged = Ext::With(preset, rules);
    return EditorConfigOver(Conventions(keys), merged);
  };
  // SpaceWithinCallParens: default false, WordPress true.
  EXPECT_TRUE(Ext::GetSettingValue(*stack({}), KS::SpaceWithinCallParens));
  options->SetSettingValue("SpaceWithinCallParens", false);
  EXPECT_TRUE(Ext::GetSettingValue(*stack({}), KS::SpaceWithinCallParens)) << "the preset beats the options";
  options->SetSettingValue("MaxLineLength", 99);
  // The WordPress preset has no line length of its own, so the options' 99 shows through.
  EXPECT_EQ(Ext::GetSettingValue(*stack({}), KS::MaxLineLength), 99) << "options beat defaults";
  rules->SetSettingValue("SpaceWithinCallParens", false);
  EXPECT_FALSE(Ext::GetSettingValue(*stack({}), KS::SpaceWithinCallParens)) << "a rule beats the preset";
  // The rule still says false at this point, so true can only have come from the ij_php_ key.
  EXPECT_TRUE(Ext::GetSettingValue(*stack({{"ij_php_spaces_within_method_call_parentheses", "true"}}),
                                   KS::SpaceWithinCallParens))
      << "ij_php_ beats a rule";
  EXPECT_FALSE(Ext::GetSettingValue(*stack({{"ij_php_spaces_within_method_call_parentheses", "true"},
                                            {"php_format_space_within_call_parens", "false"}}),
                                    KS::SpaceWithinCallParens));
  // Writes through a merge go to its first source.
  auto merged = Ext::With(options, rules);
  merged->SetSettingValue("TabSize", 3);
  EXPECT_TRUE(rules->TryGetValue("TabSize"));
  EXPECT_FALSE(options->TryGetValue("TabSize"));
  // The rules hold no MaxLineLength, so the 99 set on the options above is what gets removed.
  EXPECT_TRUE(merged->RemoveSettingValue("MaxLineLength")) << "removal falls through to the second";
  EXPECT_THROW(MergedFormatSettings(nullptr, rules), Platform::ArgumentNullException);
  // Two missing sources still give a usable object, so callers can chain With without testing for
  // null.
  EXPECT_NE(Ext::With(std::shared_ptr<IFormatSettings>(), std::shared_ptr<IFormatSettings>()), nullptr);
}

TEST(FormatSettingsTest, CachingViewSeesTheFirstValueItReads) {
  auto store = std::make_shared<FormatSettings>();
  store->SetSettingValue("TabSize", 2);
  CachingReadOnlyFormatSettings cached(store);
  EXPECT_EQ(Ext::GetSettingValue(cached, KS::TabSize), 2);
  // Nothing is stored for this name yet. The lookup finds no value and the default 80 is used, and
  // it is this empty result that the cache remembers.
  EXPECT_EQ(Ext::GetSettingValue(cached, KS::MaxLineLength), 80);
  store->SetSettingValue("TabSize", 8);
  store->SetSettingValue("MaxLineLength", 10);
  // Both names were read before the store changed, so the view stays the same throughout a run
  // even when the settings beneath it are edited.
  EXPECT_EQ(Ext::GetSettingValue(cached, KS::TabSize), 2);
  EXPECT_EQ(Ext::GetSettingValue(cached, KS::MaxLineLength), 80) << "a miss is kept too";
  // An empty name is simply not found when reading, whereas the store refuses it when writing.
  EXPECT_FALSE(cached.TryGetSettingValue(""));
  EXPECT_THROW(cached.SetSettingValue("TabSize", 1), Platform::NotSupportedException);
}

TEST(FormatSettingsTest, Presets) {
  auto base = std::make_shared<FormatSettings>();
  auto kar = Ext::With(base, CodeStyle::KaR);
  // Pointers to the definitions are enough, since the loop needs the default, the value and the
  // name of each.
  for (const auto* brace : {&KS::OpenBraceOnNewLineForFunctions, &KS::OpenBraceOnNewLineForLambdas,
                            &KS::OpenBraceOnNewLineForAnonymousClasses, &KS::OpenBraceOnNewLineForTypes,
                            &KS::OpenBraceOnNewLineForNamespaces, &KS::OpenBraceOnNewLineForBlocks})
    EXPECT_FALSE(Ext::GetSettingValue(*kar, *brace)) << brace->Name();
  EXPECT_FALSE(Ext::GetSettingValue(*kar, KS::ElseOnNewLine));
  EXPECT_FALSE(Ext::GetSettingValue(*kar, KS::CatchOnNewLine));
  EXPECT_FALSE(Ext::GetSettingValue(*kar, KS::FinallyOnNewLine));

  // Set below the preset to tell two cases apart: a preset that writes a value and one that leaves
  // the setting alone.
  base->SetSettingValue("ElseOnNewLine", false);
  auto tarnwick = Ext::With(base, CodeStyle::Tarnwick);
  EXPECT_EQ(Ext::GetSettingValue(*tarnwick, KS::MultilineExprsIndent), MultilineExpression::Leave);
  EXPECT_FALSE(Ext::GetSettingValue(*tarnwick, KS::ElseOnNewLine)) << "untouched: the value below stays";

  auto per = Ext::With(std::make_shared<FormatSettings>(), CodeStyle::PER);
  EXPECT_EQ(Ext::GetSettingValue(*per, KS::CallParametersWrap), Wrap::OnEveryItem) << "PSR12's values";
  EXPECT_EQ(Ext::GetSettingValue(*per, KS::BlankLinesAfterOpenTag), NullableInt(1));
  EXPECT_TRUE(Ext::GetSettingValue(*per, KS::DeclCompactEmptyBody)) << "PER's own";
  // The preset answers for code actions too, under their identifier, while the stored text is
  // found under the key with the "php_" prefix.
  EXPECT_TRUE(per->IsRecommendedCodeAction("ShortArraySyntax"));
  EXPECT_FALSE(per->IsRecommendedCodeAction("SortUses"));
  // The text is "error", a word that IsCodeActionRecommended answers with false. The
  // recommendation and the text under the key are therefore separate answers of the preset.
  EXPECT_EQ(per->TryGetSettingValue("php_short_array_syntax"), FormatSettingValue("error"));

  auto wp = Ext::With(std::make_shared<FormatSettings>(), CodeStyle::WordPress);
  // This preset indents with tabs.
  EXPECT_FALSE(Ext::GetSettingValue(*wp, KS::InsertSpaces));
  for (const char* id : {"ReplaceShorthandOpeningTag", "UppercaseMagicConstant", "LowercaseClassPseudoConst",
                         "ReplaceWithSimpleNamespace", "SortUses"})
    EXPECT_TRUE(wp->IsRecommendedCodeAction(id)) << id;
  EXPECT_EQ(wp->TryGetSettingValue("php_replace_shorthand_opening_tag"), FormatSettingValue("error"));

  // Off adds no layer: the very same object comes back.
  EXPECT_EQ(Ext::With(base, CodeStyle::Off), base);
  // Count only marks the end of the enumeration, so it is refused like a number outside it.
  EXPECT_THROW(Ext::With(base, CodeStyle::Count), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(Ext::With(base, static_cast<CodeStyle>(-1)), Platform::ArgumentOutOfRangeException);
}

TEST(FormatSettingsTest, NewLineTexts) {
  struct Case {
    // Letters, the control characters themselves and the escapes with a backslash or a back-tick
    // are understood, in either case. Reversed pairs such as "\n\r" and "lfcr" give no type, nor
    // does an empty text.
    std::u16string text;
    std::optional<NewLineType> type;
  } cases[] = {
      {u"r", NewLineType::CR},        {u"CR", NewLineType::CR},     {u"\r", NewLineType::CR},
      {u"\\r", NewLineType::CR},      {u"`r", NewLineType::CR},     {u"N", NewLineType::LF},
      {u"lf", NewLineType::LF},       {u"\n", NewLineType::LF},     {u"\\n", NewLineType::LF},
      {u"rn", NewLineType::CRLF},     {u"CrLf", NewLineType::CRLF}, {u"\r\n", NewLineType::CRLF},
      {u"\\r\\n", NewLineType::CRLF}, {u"`r`n", NewLineType::CRLF}, {u"", std::nullopt},
      {u"\n\r", std::nullopt},        {u"lfcr", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Ext::TryGetNewLineType(c.text), c.type);
  FormatSettings store;
  EXPECT_FALSE(Ext::TrySetNewLineString(store, std::nullopt));
  EXPECT_FALSE(Ext::TrySetNewLineString(store, u"x"));
  // The two refused texts above stored nothing, so there is still no line break to report.
  EXPECT_EQ(Ext::NewLineString(&store), std::nullopt);
  EXPECT_TRUE(Ext::TrySetNewLineString(store, u"\r\n"));
  EXPECT_EQ(Ext::NewLineString(&store), u"\r\n");
  EXPECT_EQ(Ext::NewLineString(nullptr), std::nullopt);
  // The words are matched without regard to case; "error" asks for a report and does not count as
  // a recommendation.
  EXPECT_TRUE(Ext::IsCodeActionRecommended("AutoFix"));
  EXPECT_TRUE(Ext::IsCodeActionRecommended("force"));
  EXPECT_FALSE(Ext::IsCodeActionRecommended("error"));
}

TEST(FormatSettingsTest, CodeActionRecommendationsFromEditorConfig) {
  auto conventions = Conventions({{"php_sort_uses", "autofix"}, {"php_short_array_syntax", "error"}});
  auto base = std::make_shared<FormatSettings>();
  EditorConfigFormatSettings layer(conventions, base);
  // Nothing is known until the code-action catalogue registers its keys.
  KnownCodeActionKeys::Register(nullptr);
  EXPECT_FALSE(layer.IsRecommendedCodeAction("SortUses"));
  // The function maps a code action's identifier to its .editorconfig key and gives nothing for
  // the others. "SortUses" becomes "php_sort_uses", the key set above.
  KnownCodeActionKeys::Register([](std::string_view id) -> std::optional<std::string> {
    if (id == "SortUses" || id == "ShortArraySyntax") return Ext::CodeActionEditorConfigKey(id);
    return std::nullopt;
  });
  EXPECT_TRUE(layer.IsRecommendedCodeAction("SortUses"));
  // The key is known and present, but "error" is no recommendation, and the parent has none to
  // offer yet.
  EXPECT_FALSE(layer.IsRecommendedCodeAction("ShortArraySyntax"));
  base->SetCodeActionRecommendation("ShortArraySyntax", true);
  EXPECT_TRUE(layer.IsRecommendedCodeAction("ShortArraySyntax")) << "the parent answers";
  // Leaves the shared registry empty again, so later tests do not depend on this one.
  KnownCodeActionKeys::Register(nullptr);
}

TEST(FormatSettingsTest, WhiteSpaceStrings) {
  FormatSettings tabs;
  tabs.SetSettingValue("InsertSpaces", false);
  EXPECT_EQ(FormatSettingsExtensions::GetIndentationString(&tabs, 3), u"\t\t\t");
  FormatSettings spaces;
  // Three levels of four blanks each.
  EXPECT_EQ(FormatSettingsExtensions::GetIndentationString(&spaces, 3), std::u16string(12, u' '));
  EXPECT_EQ(FormatSettingsExtensions::GetIndentationString(&spaces, 0), u"");
  EXPECT_THROW(FormatSettingsExtensions::GetIndentationString(nullptr, 1), Platform::ArgumentNullException);
  EXPECT_THROW(FormatSettingsExtensions::GetIndentationString(&spaces, -1), Platform::ArgumentOutOfRangeException);
  // With a width of 0 even the tabs disappear, so two levels give an empty string.
  tabs.SetSettingValue("TabSize", 0);
  EXPECT_EQ(FormatSettingsExtensions::GetIndentationString(&tabs, 2), u"");

  // The width is 2 * 4 + 3 = 11 columns, written as two tabs for 8 of them and three blanks for
  // the rest.
  EXPECT_EQ(FormatSettingsExtensions::IndentationString(2, 3, false, 4), u"\t\t   ");
  // The negative part takes away the one level, 4 - 4 = 0, and nothing is left to write.
  EXPECT_EQ(FormatSettingsExtensions::IndentationString(1, -4, false, 4), u"");
  // A tab of no width: the width is written as spaces, never divided by.
  EXPECT_EQ(FormatSettingsExtensions::IndentationString(2, 3, false, 0), u"   ");
  // A negative tab width counts in the sum: 2 * -1 + 3 = 1 blank.
  EXPECT_EQ(FormatSettingsExtensions::IndentationString(2, 3, false, -1), u" ");
  EXPECT_EQ(FormatSettingsExtensions::TabString(6), u"\t\t\t\t\t\t");
  EXPECT_EQ(FormatSettingsExtensions::SpaceString(7), u"       ");
  EXPECT_THROW(FormatSettingsExtensions::TabString(-1), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(FormatSettingsExtensions::SpaceString(-1), Platform::ArgumentOutOfRangeException);

  using Pair = std::pair<int32_t, int32_t>;
  // The pair holds whole levels and left-over blanks: six blanks at width 4 are one level and 2
  // more.
  EXPECT_EQ(FormatSettingsExtensions::CountIndent(&spaces, u"      x"), Pair(1, 2));
  EXPECT_EQ(FormatSettingsExtensions::CountIndent(&spaces, u"\t\t  x"), Pair(2, 2));
  // Widths of 0 and 1 both make each blank a level of its own, so a width of 0 does not lead to a
  // division by zero.
  for (int32_t size : {0, 1}) {
    FormatSettings narrow;
    narrow.SetSettingValue("TabSize", size);
    EXPECT_EQ(FormatSettingsExtensions::CountIndent(&narrow, u"      "), Pair(6, 0)) << size;
  }
  // A tab adds its full width wherever it stands, so the sum is 1 + 4 + 1 = 6; counting to the
  // next tab stop would give 5.
  EXPECT_EQ(FormatSettingsExtensions::CountLeadingWhitespaceSize(&spaces, u" \t x"), 6);
}

TEST(FormatSettingsExtensionTest, RequestStackOverLoadedSnapshots) {
  auto editor = std::make_shared<FormatSettings>();
  editor->SetSettingValue("TabSize", 8);
  auto rules = std::make_shared<FormatSettings>();
  rules->SetSettingValue("SpaceWithinIfParens", false);
  rules->SetSettingValue("AddCommaAfterLastCallParameter", true);
  // The loaded stores are passed as pointers to const, so a request reads them but cannot change
  // them through these pointers.
  std::shared_ptr<const FormatSettings> editorSnapshot = editor, rulesSnapshot = rules;
  // A width of 2, tabs instead of blanks, and a final line break, as the assertions on the request
  // and on Apply show.
  ClientFormattingOptions options{2, false, true};
  auto conventions = Conventions({{"php_format_max_line_length", "33"}});
  auto request = FormatSettingsExtension::GetFormatSettings(editorSnapshot, rulesSnapshot, CodeStyle::WordPress,
                                                            options, conventions, Syntax::LanguageFeatures::Php72Set);
  EXPECT_EQ(Ext::GetSettingValue(*request, KS::TabSize), 2) << "the request's options over the editor store";
  EXPECT_TRUE(Ext::GetSettingValue(*request, KS::EndWithNewLine)) << "insertFinalNewline for this request";
  EXPECT_FALSE(Ext::GetSettingValue(*request, KS::SpaceWithinIfParens)) << "a rule over the preset";
  EXPECT_TRUE(Ext::GetSettingValue(*request, KS::SpaceWithinCallParens)) << "the preset";
  EXPECT_EQ(Ext::GetSettingValue(*request, KS::MaxLineLength), 33) << "the conventions over all";
  // The rule's true is present but hidden, because the comma in calls needs PHP 7.3.
  EXPECT_FALSE(Ext::GetSettingValue(*request, KS::AddCommaAfterLastCallParameter)) << "PHP 7.2";
  // The request's own store takes values for this request alone.
  request->SetSettingValue("IndentHtmlByPhpBlocks", false);
  EXPECT_FALSE(editor->TryGetValue("IndentHtmlByPhpBlocks"));
  EXPECT_FALSE(rules->TryGetValue("IndentHtmlByPhpBlocks"));
  // Without options the editor store answers.
  auto plain = FormatSettingsExtension::GetFormatSettings(editorSnapshot, rulesSnapshot, CodeStyle::Off, std::nullopt,
                                                          nullptr, std::nullopt);
  EXPECT_EQ(Ext::GetSettingValue(*plain, KS::TabSize), 8);
  // The final line break asked for by the first request has not reached the shared editor store.
  EXPECT_FALSE(Ext::GetSettingValue(*plain, KS::EndWithNewLine));
  FormatSettings store;
  FormatSettingsExtension::Apply(store, options);
  EXPECT_EQ(Ext::GetSettingValue(store, KS::TabSize), 2);
  EXPECT_FALSE(Ext::GetSettingValue(store, KS::InsertSpaces));
}

TEST(FormatSettingsExtensionTest, ClientTexts) {
  // Case and punctuation are ignored, so "Word-Press" and "K&R" are found, and short forms such as
  // "wp" work too. A number is taken as a member's value, so "3" is WordPress. Missing, empty,
  // unknown and out-of-range texts fall back to PSR12, and so does "Count", which is no style.
  struct Case {
    std::optional<std::u16string> text;
    CodeStyle style;
  } cases[] = {
      {std::nullopt, CodeStyle::PSR12},
      {u"", CodeStyle::PSR12},
      {u"none", CodeStyle::Off},
      {u"K&R", CodeStyle::KaR},
      {u"Word-Press", CodeStyle::WordPress},
      {u"wp", CodeStyle::WordPress},
      {u"psr", CodeStyle::PSR2},
      {u"per", CodeStyle::PER},
      {u"xyz", CodeStyle::PSR12},
      {u"3", CodeStyle::WordPress},
      {u"11", CodeStyle::PSR12},
      {u"Count", CodeStyle::PSR12},
      {u"Off", CodeStyle::Off},
  };
  for (const auto& c : cases) {
    std::optional<std::u16string_view> text;
    // Keeps a missing text apart from an empty one, though both end at the same style. The view
    // points into the case, which outlives the call.
    if (c.text) text = *c.text;
    EXPECT_EQ(FormatSettingsExtension::ResolveCodeStyle(text), c.style)
        << (c.text ? Platform::Utf16ToUtf8(*c.text) : "none");
  }
  EXPECT_EQ(FormatSettingsExtension::ParseEnumOption(SettingType::Wrap, u"on-every item"),
            FormatSettingValue(Wrap::OnEveryItem));
  EXPECT_EQ(FormatSettingsExtension::ParseEnumOption(SettingType::Casing, u"1"), FormatSettingValue(Casing::Lowercase));
  EXPECT_EQ(FormatSettingsExtension::ParseEnumOption(SettingType::Wrap, u""), std::nullopt);
  // An unknown word gives no value here, unlike in an ij_php_ key, where it becomes the first
  // value.
  EXPECT_EQ(FormatSettingsExtension::ParseEnumOption(SettingType::Wrap, u"sideways"), std::nullopt);

  using F = FormatSettingsExtension;
  // The result is a sum of flags. With no sort and no removal requested it is 0; otherwise 16 is
  // included, a sort adds 1, a removal adds 8, and the first argument adds 4. So a sort with a
  // removal is 16 + 8 + 1 = 25.
  EXPECT_EQ(F::ResolveSortUsesFlags(false, nullptr, false, false), 0);
  EXPECT_EQ(F::ResolveSortUsesFlags(false, nullptr, true, false), 17);
  EXPECT_EQ(F::ResolveSortUsesFlags(false, nullptr, true, true), 25);
  EXPECT_EQ(F::ResolveSortUsesFlags(false, nullptr, false, true), 24);
  EXPECT_EQ(F::ResolveSortUsesFlags(true, nullptr, true, false), 21);
  FormatSettings settings;
  settings.SetSettingValue("ImportSorting", UseSorting::ByLength);
  settings.SetSettingValue("ImportSortingCaseSensitive", true);
  // The settings decide the kind of sort: ByLength puts 2 in place of 1, and the case-sensitive
  // setting adds the 4 although the first argument is false.
  EXPECT_EQ(F::ResolveSortUsesFlags(false, &settings, true, false), 16 + 2 + 4);
  EXPECT_EQ(F::ResolveSortUsesFlags(false, &settings, false, true), 16 + 8 + 4) << "a removal never sorts";
  settings.SetSettingValue("ImportSorting", UseSorting::Off);
  // Sorting was requested but the setting is Off, so neither 1 nor 2 appears and the other flags
  // stay.
  EXPECT_EQ(F::ResolveSortUsesFlags(false, &settings, true, false), 16 + 4);
}

}  // namespace
}  // namespace Quillon::PHP::Formatter
