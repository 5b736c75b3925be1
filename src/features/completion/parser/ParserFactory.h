#pragma once
// The entry of the completion-context parser: what is being typed at a caret.
// Before the rule table runs it recognises the places the table does not
// cover (an open tag being typed, an include path, a class name in a quoted
// string, a "$" in a double-quoted string, doc comments, "#" comments) and it
// supplies the fallbacks when no rule matches. Nothing here touches the file
// system: a path context only carries the path text built from the string.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "features/completion/parser/FindNodeFlags.h"
#include "features/completion/parser/NodeInfo.h"
#include "features/completion/parser/TokensBuffer.h"
#include "syntax/Expressions.h"
#include "text/Names.h"

namespace Quillon::PHP::CodeSense::Parser {

struct ParserFactory {
  using Reader = TokensBuffer::Reader;

  // The file node must not be null. sourcePosition is the caret in the parsed
  // text, caretPosition the caret in the buffer's text.
  static std::shared_ptr<const ICodeSenseNodeInfo> FindNodeAt(std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file,
                                                              int32_t sourcePosition, std::shared_ptr<TokensBuffer> tokens,
                                                              int32_t caretPosition, FindNodeFlags flags);
  // The same, telling which table position answered (0 when no rule did).
  static std::shared_ptr<const ICodeSenseNodeInfo> FindNodeAt(std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file,
                                                              int32_t sourcePosition, std::shared_ptr<TokensBuffer> tokens,
                                                              int32_t caretPosition, FindNodeFlags flags, int32_t& answeredBy);

  static bool IsAt(int32_t position, Text::Span span, FindNodeFlags flags);
  static bool IsPseudoConstant(const Syntax::QualifiedName& name, Syntax::Ast::PseudoConstUse::Types& kind);
  static bool IsPseudoConstant(std::u16string_view name, Syntax::Ast::PseudoConstUse::Types& kind);

  static bool TryMatchOpenTag(Reader& tokens, int32_t caret, int32_t index, Text::Span& tag);
  static bool TryMatchFilePath(const CodeSenseContext& context, Reader& tokens, int32_t caret, int32_t index,
                               std::u16string_view basePath, FindNodeFlags flags, std::shared_ptr<NodeInfo>& node);
  static bool IsSingleQuotedTypeName(Reader& tokens, const TokenInfo& token, int32_t caret, Syntax::QualifiedNameRef& name);
  static bool CanMatch(Reader& tokens, const TokenInfo& token, FindNodeFlags flags);
  static bool IsDollarInDoubleQuotedString(Reader& tokens, int32_t caret, const TokenInfo& token);
  static std::shared_ptr<NodeInfo> FindNodeAtComment(const CodeSenseContext& context, std::u16string_view text,
                                                     const TokenInfo& token, int32_t caret);

  // Doc comments.
  static std::shared_ptr<NodeInfo> FindNodeAtPhpDoc(const CodeSenseContext& context, std::u16string_view text,
                                                    Text::Span docSpan, int32_t caret, FindNodeFlags flags);
  // The tag name around an offset of a doc text, relative to it; invalid when there is none.
  static Text::Span FindPhpDocKeyword(std::u16string_view text, int32_t offset);
  static std::shared_ptr<NodeInfo> FindSymbolAfterPhpDocSee(const CodeSenseContext& context, std::u16string_view text,
                                                            int32_t docStart, int32_t offset);
  static std::shared_ptr<NodeInfo> ResolveSymbolByName(const CodeSenseContext& context, std::u16string_view word,
                                                       int32_t wordStart, int32_t offset);
};

}  // namespace Quillon::PHP::CodeSense::Parser
