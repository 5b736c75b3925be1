#pragma once
// The type texts of the @param, @return, @var, @property and @global tags of the
// WordPress sources, each with the naming context of its doc comment, for the
// type-mask test and benchmark. Every file is parsed with the program's own
// parser and PHPDoc model, so that the naming contexts are those the analysis sees.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "parser/SyntaxErrors.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "support/Corpus.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/Names.h"
#include "syntax/ParsedFileUnit.h"
#include "analysis/types/NameUtils.h"

namespace Quillon::Testing {

struct DocTypeText {
  std::u16string Text;
  size_t File = 0;   // index into DocTypeTexts::Files
  int32_t Line = 0;  // 1-based
  std::u16string Tag;
};

// The texts of one doc comment share its naming context.
struct DocTypeComment {
  std::shared_ptr<const PHP::Syntax::NamingContext> Naming;
  std::vector<DocTypeText> Texts;
};

struct DocTypeTexts {
  std::vector<std::string> Files;
  std::vector<DocTypeComment> Comments;
  size_t TagCount = 0;
};

inline bool IsCountedTypeTag(const PHP::DocComments::CommonTag* tag) {
  const std::u16string_view name = tag->NameView();
  return name == u"param" || name == u"return" || name == u"var" || name == u"property" || name == u"global";
}

inline DocTypeTexts CollectWordPressDocTypeTexts() {
  using namespace PHP;
  DocTypeTexts result;
  const WordPressCorpus& corpus = WordPressTexts();
  result.Files = corpus.paths;
  for (size_t f = 0; f < corpus.texts.size(); ++f) {
    const std::u16string& text = corpus.texts[f];
    std::u16string path = Platform::Utf8ToUtf16(corpus.paths[f]);
    auto unit = std::make_shared<Syntax::AstSourceUnit>(&text, &path, Syntax::LanguageFeatures::Php84Set);
    Errors::EmptyErrorSink<PHP::Text::Span> sink;
    Syntax::Ast::PhpNodesFactory factory(unit, &sink, &DocComments::DocBlockFactory::Instance());
    int32_t recovery = 0;
    unit->Parse(&factory, &sink, recovery);
    // Line starts, for reporting.
    std::vector<int32_t> lines{0};
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == u'\n') lines.push_back(static_cast<int32_t>(i + 1));
    for (const auto& block : factory.PhpDocBlocks()) {
      DocTypeComment comment;
      comment.Naming = block->ContainingElement() ? ControlFlow::NameUtils::GetNamingContext(block->ContainingElement())
                                                  : std::shared_ptr<const Syntax::NamingContext>(unit->Naming());
      for (auto* e = block->FirstEntry(); e; e = e->Next()) {
        auto* tag = dynamic_cast<DocComments::TypeVarDescTag*>(e);
        if (!tag || !IsCountedTypeTag(tag)) continue;
        ++result.TagCount;
        const auto typeText = DocComments::DocCommentExtensions::GetTypeNameString(tag);
        if (!typeText || typeText->empty()) continue;
        const int32_t at = tag->Span().Start;
        const int32_t line = static_cast<int32_t>(std::upper_bound(lines.begin(), lines.end(), at) - lines.begin());
        comment.Texts.push_back(DocTypeText{*typeText, f, line, std::u16string(tag->NameView())});
      }
      if (!comment.Texts.empty()) result.Comments.push_back(std::move(comment));
    }
  }
  return result;
}

}  // namespace Quillon::Testing
