#include "model/project/NodeSpanFactory.h"

#include "parser/SourceUnit.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::Nodes {

std::shared_ptr<const INodeSpan> NodeSpanFactory::CreateSpanRef(const Syntax::Ast::GlobalCode* globalCode,
                                                                Text::Span span) {
  if (!globalCode || !globalCode->SourceUnit()) return nullptr;
  const Syntax::SourceUnit* unit = globalCode->SourceUnit();
  LinePosition start, end;
  auto* lines = dynamic_cast<const Text::ILineBreaks*>(unit);
  if (lines && span.IsValid() && span.End() <= lines->TextLength()) {
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.Start, start.Line, start.Character);
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.End(), end.Line, end.Character);
  }
  return std::make_shared<const AstSpanRef>(unit->FilePath(), span, start, end);
}

const std::shared_ptr<const NodeSpanFactory>& NodeSpanFactory::Instance() {
  static const auto* instance = new std::shared_ptr<const NodeSpanFactory>(std::make_shared<const NodeSpanFactory>());
  return *instance;
}

}  // namespace Quillon::PHP::Nodes
