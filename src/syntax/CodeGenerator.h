#pragma once
// The way the rest of the system turns syntax into PHP text: a node, or the
// trait uses of a class with their @use tags, printed compactly into a string.
#include <memory>
#include <string>
#include <vector>

#include "syntax/CodePrinter.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax {
namespace Ast {
class LangElement;
class TraitsUse;
}  // namespace Ast

namespace CodeGenerator {

struct CodeGeneratorExtensions {
  // The element printed as compact PHP text; names shortened relative to the
  // naming context when one is given.
  static std::u16string GenerateCode(Ast::LangElement* element, const NamingContext* namingContext = nullptr);
  // The trait uses, each preceded by a doc comment holding its @use tags.
  static std::u16string GenerateCode(const std::vector<Ast::TraitsUse*>& uses, const NamingContext* namingContext);
  // The element printed as a whole PHP file (open tag, one statement a line).
  static std::u16string GenerateSource(Ast::LangElement* element);

  // Appends every token to the output, with a space only where two tokens
  // would otherwise read back as different tokens.
  class CodeGeneratorImpl final : public CodeGenerator {
   public:
    CodeGeneratorImpl(std::u16string* output, const NamingContext* namingContext);
    void Output(Tokens token, std::u16string_view text) override;
    void OutputBetween(Tokens previous, Tokens next) override;
    void VisitQualifiedName(const QualifiedName& name) override;
    void VisitTranslatedTypeRef(Ast::TranslatedTypeRef& x) override;

   private:
    std::u16string* output_;
    const NamingContext* namingContext_;
    Tokens lastOutput_ = Tokens::END;
  };
};

}  // namespace CodeGenerator
}  // namespace Quillon::PHP::Syntax
