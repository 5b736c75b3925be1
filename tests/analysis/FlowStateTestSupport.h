/*
 * Parses a piece of PHP into a syntax tree and finds the nodes of a wanted class in it. Parse
 * fills one Parsed, which holds the text, unit, error sink and node factory together. All and
 * First then walk the unit's tree, and TextOf turns a node's span back into source.
 */
#pragma once
// Snippets parsed with their doc comments, and the nodes of a kind in them.
#include <memory>
#include <string>
#include <vector>

#include "parser/SyntaxErrors.h"
#include "phpdoc/DocBlock.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/ParsedFileUnit.h"
#include "syntax/TreeVisitor.h"

namespace FlowStateTesting {

namespace Syntax = Quillon::PHP::Syntax;
namespace Ast = Quillon::PHP::Syntax::Ast;

struct Parsed {
  std::u16string Text, Path;
  std::shared_ptr<Syntax::AstSourceUnit> Unit;
  Quillon::PHP::Errors::EmptyErrorSink<Quillon::PHP::Text::Span> Sink;
  std::unique_ptr<Ast::PhpNodesFactory> Factory;

  template <class T>
  std::vector<T*> All() const {
    struct Walker : Syntax::TreeVisitor {
      std::vector<T*> Found;
      void VisitElement(Ast::LangElement* e) override {
        // The cast also accepts classes derived from T. A node is added before the walk goes below
        // it, so outer matches precede inner ones.
        if (auto* t = dynamic_cast<T*>(e)) Found.push_back(t);
        TreeVisitor::VisitElement(e);
      }
    } walker;
    walker.VisitElement(Unit->Ast());
    return walker.Found;
  }
  template <class T>
  T* First() const {
    auto all = All<T>();
    return all.empty() ? nullptr : all.front();
  }
  std::u16string TextOf(Quillon::PHP::Text::Span s) const {
    return Text.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length));
  }
};

// `code` follows "<?php ".
inline std::unique_ptr<Parsed> Parse(std::u16string code, std::u16string path = u"file:///a/b/c.php") {
  auto p = std::make_unique<Parsed>();
  // The prefix takes 6 units, so spans count from there: the snippet's first character is at 6.
  // Text and Path are set before the unit, which receives their addresses.
  p->Text = u"<?php " + code;
  p->Path = std::move(path);
  p->Unit = std::make_shared<Syntax::AstSourceUnit>(&p->Text, &p->Path, Syntax::LanguageFeatures::Php84Set);
  p->Factory = std::make_unique<Ast::PhpNodesFactory>(p->Unit, &p->Sink,
                                                      &Quillon::PHP::DocComments::DocBlockFactory::Instance());
  int32_t recovery = 0;
  p->Unit->Parse(p->Factory.get(), &p->Sink, recovery);
  return p;
}

}  // namespace FlowStateTesting
