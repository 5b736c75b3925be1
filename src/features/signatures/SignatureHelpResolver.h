#pragma once
// Signature help: the call whose argument list holds the caret (the inner one
// of nested calls), the callables it may invoke, the argument under the caret
// and the signatures to show. Built-in functions with alternative forms (a
// variadic parameter before another one) get one signature per form.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "model/contracts/Nodes.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
}
namespace Quillon::PHP::Nodes::Project {
class IProject;
}

namespace Quillon::PHP::Features::Signatures {

using SignatureHelp = ::Quillon::LanguageServer::Protocol::SignatureHelp;
using SignatureInformation = ::Quillon::LanguageServer::Protocol::SignatureInformation;

class SignatureHelpResolver {
 public:
  SignatureHelpResolver() = delete;
  using Reader = CodeSense::Parser::TokensBuffer::Reader;

  // The help at a caret offset of the buffer's text (the tree is parsed from
  // that text); none when the caret is not inside a call's argument list or
  // the callee is not known.
  static std::optional<SignatureHelp> ResolveSignature(Syntax::Ast::GlobalCode* root, const Nodes::Project::IProject* project,
                                                       CodeSense::Parser::TokensBuffer& tokens, int32_t caret, bool fullNames);

  // The index of the argument holding the caret, counted from the call's
  // opening parenthesis; `named` gets the name of a named argument there.
  static int32_t ParameterCount(Reader& tokens, int32_t openingIndex, int32_t caret, std::optional<std::u16string>& named);

  // The callables a call may invoke, found from the tokens before its
  // opening parenthesis: a function, a static or instance method, a constructor.
  static std::vector<std::shared_ptr<const Nodes::IFunctionNode>> ResolveCallables(Reader& tokens, int32_t nameIndex,
                                                                                    Syntax::Ast::GlobalCode* root,
                                                                                    const Nodes::Project::IProject* project);

  // Appends the signatures of one function: the forms without a variadic
  // parameter that stands before another one first, then the full form.
  static void GetSignatures(const Nodes::IFunctionNode& function, const Syntax::NamingContext* naming, bool fullNames,
                            std::vector<SignatureInformation>& output);
};

}  // namespace Quillon::PHP::Features::Signatures
