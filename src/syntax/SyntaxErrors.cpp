/*
 * Builds the parser's message table on first use and answers lookups from it. The table is seeded
 * from three fixed texts and the catalogue constants of the header; ErrorInfo::FormatString goes
 * through Strings::Get to reach it and keeps the entry's own Message as fallback. Positions are
 * turned into text separately.
 */
#include "syntax/SyntaxErrors.h"

#include <vector>

#include "platform/StringTables.h"

namespace Quillon::PHP::Errors {

namespace {
std::vector<Platform::StringTableEntry> Entries() {
  // These three keys have to stay: the accessors in Strings dereference the result of Get without
  // testing it.
  std::vector<Platform::StringTableEntry> entries = {
      {"syntax_error", u"Syntax error: {0}"},
      {"unexpected_eof", u"unexpected end of file (EOF)"},
      {"unexpected_token", u"unexpected token '{0}'"},
  };
  // FatalErrors::SyntaxError and FatalErrors::RelatedLocation are not listed because their keys
  // are already seeded, by the first entry above and by Errors::RelatedLocation.
  for (const ErrorInfo* e :
       {&Warnings::TooBigIntegerConversion, &Warnings::TooBigDouble, &Warnings::MagicMethodMustBePublicNonstatic,
        &Warnings::CallStatMustBePublicStatic, &Warnings::AssignNewAsRefIsDeprecated, &Errors::RelatedLocation,
        &Errors::MethodRedeclared, &Errors::InterfaceBodyfulMethod, &Errors::AbstractBodyfulMethod,
        &Errors::NonabstractBodylessMethod, &Errors::DestructCannotBeStatic, &Errors::AbstractPrivateMethodDeclared,
        &Errors::InterfaceMethodNotPublic,
        &Errors::NonClassExtended, &Errors::ConstructCannotBeStatic, &Errors::AbstractFinalMethodDeclared,
        &Errors::DuplicateParameterName, &Errors::MultipleVisibilityModifiers, &Errors::MethodCannotTakeArguments,
        &Errors::InvalidCodePoint, &Errors::CannotUseReservedName, &FatalErrors::TypeRedeclared,
        &FatalErrors::FunctionRedeclared, &FatalErrors::ConstantRedeclared, &FatalErrors::InvalidHaltCompiler,
        &FatalErrors::CheckVarUseFault, &FatalErrors::InvalidHeredocIndent, &FatalErrors::AliasInUse,
        &FatalErrors::MixedNamespaceDeclaration, &FatalErrors::ParentAccessedInParentlessClass}) {
    entries.push_back({e->ResourceKey, e->Message});
  }
  return entries;
}
}  // namespace

const Platform::StringTable& Strings::ResourceManager() {
  // The entries are views of the catalogue's static texts; the list itself only seeds the table.
  static const Platform::StringTable table("Quillon.PHP.Errors.Strings", Entries());
  return table;
}

std::optional<std::u16string_view> Strings::Get(std::string_view key) {
  // The related-location entry has an empty text on purpose; it is still the table's answer.
  return ResourceManager().TryGetString(key, Platform::CultureInfo::CurrentUICulture(), true);
}

std::u16string ErrorInfo::FormatString() const {
  auto text = Strings::Get(ResourceKey);
  // Tests for presence, not length, so an empty text found in the table is returned as it is.
  // Placeholders such as {0} are still unfilled here.
  return text ? std::u16string(*text) : std::u16string(Message);
}

std::u16string ShortPosition::ToString() const {
  if (Line == -1) return {};
  std::string s = "(" + std::to_string(Line) + "," + std::to_string(Column) + ")";
  return std::u16string(s.begin(), s.end());
}

}  // namespace Quillon::PHP::Errors
