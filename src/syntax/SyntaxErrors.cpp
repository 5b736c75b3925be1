#include "syntax/SyntaxErrors.h"

#include <unordered_map>

namespace Quillon::PHP::Errors {

namespace {
const std::unordered_map<std::string_view, std::u16string_view>& Table() {
  static const auto table = [] {
    std::unordered_map<std::string_view, std::u16string_view> t = {
        {"syntax_error", u"Syntax error: {0}"},
        {"unexpected_eof", u"unexpected end of file (EOF)"},
        {"unexpected_token", u"unexpected token '{0}'"},
    };
    for (const ErrorInfo* e :
         {&Warnings::TooBigIntegerConversion, &Warnings::TooBigDouble, &Warnings::MagicMethodMustBePublicNonstatic,
          &Warnings::CallStatMustBePublicStatic, &Warnings::AssignNewAsRefIsDeprecated, &Errors::RelatedLocation,
          &Errors::MethodRedeclared, &Errors::InterfaceBodyfulMethod, &Errors::AbstractBodyfulMethod,
          &Errors::NonabstractBodylessMethod, &Errors::DestructCannotBeStatic, &Errors::AbstractPrivateMethodDeclared,
          &Errors::NonClassExtended, &Errors::ConstructCannotBeStatic, &Errors::AbstractFinalMethodDeclared,
          &Errors::DuplicateParameterName, &Errors::MultipleVisibilityModifiers, &Errors::MethodCannotTakeArguments,
          &Errors::InvalidCodePoint, &Errors::CannotUseReservedName, &FatalErrors::TypeRedeclared,
          &FatalErrors::FunctionRedeclared, &FatalErrors::ConstantRedeclared, &FatalErrors::InvalidHaltCompiler,
          &FatalErrors::CheckVarUseFault, &FatalErrors::InvalidHeredocIndent, &FatalErrors::AliasInUse,
          &FatalErrors::MixedNamespaceDeclaration, &FatalErrors::ParentAccessedInParentlessClass}) {
      t.emplace(e->ResourceKey, e->Message);
    }
    return t;
  }();
  return table;
}
}  // namespace

std::optional<std::u16string_view> Strings::Get(std::string_view key) {
  auto it = Table().find(key);
  if (it == Table().end()) return std::nullopt;
  return it->second;
}

std::u16string ErrorInfo::FormatString() const {
  auto text = Strings::Get(ResourceKey);
  return text ? std::u16string(*text) : std::u16string(Message);
}

std::u16string FormatMessage(std::u16string_view format, std::span<const std::u16string> args) {
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'{') {
      size_t close = format.find(u'}', i + 1);
      if (close != std::u16string_view::npos && close > i + 1) {
        size_t index = 0;
        bool digits = true;
        for (size_t k = i + 1; k < close; ++k) {
          if (format[k] < u'0' || format[k] > u'9') {
            digits = false;
            break;
          }
          index = index * 10 + (format[k] - u'0');
        }
        if (digits && index < args.size()) {
          out += args[index];
          i = close;
          continue;
        }
      }
    }
    out += format[i];
  }
  return out;
}

std::u16string ShortPosition::ToString() const {
  if (Line == -1) return {};
  std::string s = "(" + std::to_string(Line) + "," + std::to_string(Column) + ")";
  return std::u16string(s.begin(), s.end());
}

}  // namespace Quillon::PHP::Errors
