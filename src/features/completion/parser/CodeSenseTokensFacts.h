#pragma once
// Facts read from the tokens around a caret (the call and argument it stands
// in, whether a named argument may be typed), the scope at a position of the
// tree, and the translation of names through the naming context.
//
// Every walk is bounded (256 tokens back for an argument place, 16 ahead for
// a guessed argument) and ends on the buffer's sentinel.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "features/completion/parser/TokensBuffer.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class GlobalCode;
class TypeDecl;
class PropertyDecl;
class Expression;
class INodesFactory;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::CodeSense {

struct CodeSenseTokensFacts {
  using Reader = Parser::TokensBuffer::Reader;

  // The tokens that may stand where a name is expected.
  static bool IsIdentifier(Syntax::Tokens token);
  // Near the top of the file, after nothing but the first open tag, white
  // space and comments (and a word being typed).
  static bool IsAfterFirstOpeningTag(Reader& tokens, int32_t position);
  struct ArgumentPlace {
    int32_t OpeningIndex = -1;
    int32_t ArgumentIndex = 0;
    // 0 a plain value, 1 a value in an array literal, 2 after "=>" there, -1 anything else.
    int32_t Place = -1;
    // The first argument when it is a single-quoted string: its text and span.
    std::optional<std::pair<std::u16string, Text::Span>> GuessedArgument;
  };
  static bool FindArgumentPlace(Reader& tokens, int32_t index, ArgumentPlace& place);
  static int32_t ResolveArgumentPlace(Reader& tokens, int32_t from, int32_t to);
  static std::optional<std::pair<std::u16string, Text::Span>> GuessExpression(Reader& tokens, int32_t index);
  static int32_t FindIdentifier(Reader& tokens, int32_t index);
  static int32_t FindSignatureStart(Reader& tokens, int32_t index, ArgumentPlace& place);
  struct NamedArgument {
    int32_t SignatureStart = -1;
    int32_t ArgumentIndex = -1;
    std::optional<std::pair<int32_t, std::u16string>> TypedName;
  };
  static bool MaybeNamedArgument(Reader& tokens, int32_t position, bool colonRequired, NamedArgument& result);
};

}  // namespace Quillon::PHP::CodeSense

namespace Quillon::PHP::CodeSense::Parser {

struct QualifiedNameExtension {
  // "\" and the name's parts joined with "\".
  static std::u16string ToFQNString(const Syntax::QualifiedName& name);
  // The last part is the name, the others the namespace parts; none give the empty name.
  static Syntax::QualifiedName MakeQN(const std::vector<std::u16string>& parts);
  static Syntax::QualifiedName Translate(const Syntax::QualifiedName& name, const Syntax::NamingContext* naming,
                                         bool globalFallback);
  static Syntax::TranslatedQualifiedName TranslateFunctionName(const Syntax::QualifiedName& name, Text::Span span,
                                                               const Syntax::NamingContext* naming);
  static Syntax::TranslatedQualifiedName TranslateConstName(const Syntax::QualifiedName& name, Text::Span span,
                                                            const Syntax::NamingContext* naming);
  // Whether a use alias of the kind points at the name; the alias is its short name.
  static bool HasAlias(const Syntax::NamingContext* naming, const Syntax::QualifiedName& name, Syntax::AliasKind kind,
                       Syntax::Name& alias);

 private:
  static Syntax::TranslatedQualifiedName TranslateRoutineOrConst(const Syntax::QualifiedName& name, Text::Span span,
                                                                 const Syntax::NamingContext* naming,
                                                                 Syntax::AliasKind kind);
};

struct NameUtils {
  // self and static become the declaration's name, parent its base class (when it has one).
  static Syntax::QualifiedName TranslateReserved(const Syntax::QualifiedName& name, const Syntax::Ast::TypeDecl* type);
  static std::vector<Syntax::Name> ToNameArray(const Syntax::QualifiedName& name);
};

// The scope at a position: innermost routine, type and property declaration,
// and the naming context in force there.
class FindScopeVisitor {
 public:
  std::shared_ptr<ControlFlow::IRoutine> Routine;
  Syntax::Ast::TypeDecl* TypeDecl = nullptr;
  Syntax::Ast::PropertyDecl* PropertyDecl = nullptr;
  std::shared_ptr<const Syntax::NamingContext> NamingContext;
  int32_t Position = 0;

  static FindScopeVisitor FindScope(Syntax::Ast::GlobalCode& globalCode, int32_t position);
};

}  // namespace Quillon::PHP::CodeSense::Parser
