#pragma once
// Name utilities for naming declarations, writing type texts back into
// generated PHP and loading stubs; and the recognition of framework facades
// in the user's code with the service key their accessor returns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/contracts/TypeContexts.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class FunctionDecl;
class MethodDecl;
class TypeDecl;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes::Helpers {

struct NameHelpers {
  // self, static, parent, null, true, false, array, callable (ignoring case):
  // stub classes of these names are skipped.
  static bool IsReservedTypeName(std::u16string_view name);
  // No aliases and the global namespace (or no context).
  static bool IsEmpty(const Syntax::NamingContext* context);
  // The type text with class names in their shortest form under the naming
  // context; keywords and self, static, parent as they are; each piece of an
  // intersection on its own. fullyQualified and the formats go to the type
  // system's parser and printer unchanged.
  static std::u16string ShortenNames(std::u16string_view typeText, const Syntax::NamingContext* naming, bool fullyQualified,
                                     bool allowNullablePrefix, int32_t nullFormat, const TypeRef::ITypeContext* types,
                                     int32_t nameFormat);
  // The function's name in the namespace around it.
  static Syntax::QualifiedName GetQualifiedName(const Syntax::Ast::FunctionDecl* function);
  // Invariant rules, ignoring case; false for no text.
  static bool StartsWith(std::optional<std::u16string_view> text, std::u16string_view prefix);
};

struct FacadeHelpers {
  // The service key of a class that directly extends
  // Illuminate\Support\Facades\Facade: what its getFacadeAccessor returns;
  // empty for anything else.
  static std::u16string ResolveFacadeAccessor(const Syntax::Ast::TypeDecl* type);
  // The first top-level return of a string literal (its value) or of X::class
  // (X's full name); none without one.
  static std::optional<std::u16string> GetReturnedString(const Syntax::Ast::MethodDecl* method);
};

}  // namespace Quillon::PHP::Nodes::Helpers
