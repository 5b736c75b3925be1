// Real code: at every 10th variable and call of a sample of WordPress files
// the hover answers without failing, and the type texts it shows parse back
// with the PHPDoc type parser.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"
#include "support/Corpus.h"
#include "text/Tokens.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;
namespace Testing = Quillon::Testing;
namespace Lsp = Quillon::LanguageServer::Protocol;
using Quillon::PHP::Syntax::Tokens;

bool Parses(std::u16string_view type) {
  // Mixed is the parser's answer for "not a type" too.
  if (type == u"mixed") return true;
  Quillon::PHP::ControlFlow::TypeRef::TypeRefContext context;
  auto mask = Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(
      context, type, nullptr, &Quillon::PHP::ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance());
  return !mask.IsAnyType();
}

// The type of a variable's header "[(keyword) ]type $name", or of a
// function's "...): type"; empty when the header shows none.
std::u16string TypeText(const std::u16string& header) {
  // Takes what follows the last "): ", so "function add(int $a, $b = 2): int" gives "int". The
  // search for "function " keeps out variables whose own type is a callable with a return type.
  if (auto close = header.rfind(u"): "); close != std::u16string::npos && header.find(u"function ") != std::u16string::npos)
    return header.substr(close + 3);
  std::u16string text = header;
  // "(parameter) string $name" loses its bracketed word here and then gives "string" below.
  if (!text.empty() && text.front() == u'(') {
    auto end = text.find(u") ");
    if (end == std::u16string::npos) return {};
    text = text.substr(end + 2);
  }
  // Headers with "::" belong to class members and are left out, so "int A::$size" gives nothing.
  auto dollar = text.rfind(u" $");
  if (dollar == std::u16string::npos || text.find(u"::") != std::u16string::npos) return {};
  return text.substr(0, dollar);
}

TEST(HoverWordPressTest, TypeTextsOfVariablesAndCallsParseBack) {
  const auto files = Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  NodeProject p;
  // Every file goes in before the first hover, so names can resolve across files; the loop below
  // then hovers only in each 25th file.
  for (const auto& path : files) p.Add(path, Testing::ReadBytes(path));
  size_t hovers = 0, typed = 0, seen = 0;
  std::vector<std::string> unparsed;
  for (size_t f = 0; f < files.size(); f += 25) {
    const auto& view = p.View(files[f]);
    std::vector<int32_t> carets;
    {
      Quillon::PHP::CodeSense::Parser::TokensBuffer::Reader reader(*view.Tokens);
      reader.Tokenize(Quillon::PHP::CodeSense::Parser::TokensBuffer::Any, Quillon::PHP::CodeSense::Parser::TokensBuffer::Any);
      // The loop stops one short of the end because a call is recognised by the token after its
      // name.
      for (int32_t i = 0; i + 1 < reader.Count(); ++i) {
        auto token = reader[i];
        const bool call = token.Token == Tokens::T_STRING && reader[i + 1].Token == static_cast<Tokens>(u'(');
        // seen grows only for variables and calls and runs on from file to file, so the count of
        // ten does not restart with a new file. The caret goes one character into the token.
        if ((token.Token == Tokens::T_VARIABLE || call) && ++seen % 10 == 0) carets.push_back(token.Span.Start + 1);
      }
    }
    for (int32_t caret : carets) {
      auto hover = NodeUtils::GetHover(view, p.PositionOf(files[f], caret), true, {}, true);
      // No hover at a caret is an accepted answer; only the total below asks for enough of them.
      if (!hover) continue;
      ++hovers;
      for (const auto& content : *hover->Contents) {
        auto* marked = std::get_if<Lsp::MarkedString>(&content);
        if (!marked || !marked->Value) continue;
        auto type = TypeText(*marked->Value);
        if (type.empty()) continue;
        ++typed;
        if (!Parses(type)) unparsed.push_back(files[f] + ": " + N(type));
      }
    }
  }
  std::cout << "[ hover ] " << hovers << " hovers, " << typed << " type texts\n";
  // Without these floors the test would also pass when no hover or type text came back, as
  // unparsed would then be empty.
  EXPECT_GT(hovers, 200u);
  EXPECT_GT(typed, 100u);
  std::string list;
  for (size_t i = 0; i < unparsed.size() && i < 10; ++i) list += "\n  " + unparsed[i];
  EXPECT_TRUE(unparsed.empty()) << unparsed.size() << " do not parse:" << list;
}

}  // namespace
