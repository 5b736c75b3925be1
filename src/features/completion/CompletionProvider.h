#pragma once
// Completion for one document view: whether a trigger asks for it at all,
// the context at the caret, the engine's candidates, the list's names and
// order, and the protocol items. The provider keeps the last list so that a
// resolve of one of its items can add the documentation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "features/completion/engine/NodeItemList.h"
#include "features/editor/DocumentView.h"
#include "frame/CompletionRecords.h"

namespace Quillon::PHP::Features::Completion {

class CompletionProvider {
 public:
  using CompletionList = ::Quillon::LanguageServer::Protocol::CompletionList;
  using CompletionItem = ::Quillon::LanguageServer::Protocol::CompletionItem;

  // triggerKind 0 when the client sent no context; triggerCharacter empty when none.
  CompletionList Complete(const Editor::DocumentView& view, Editor::DocumentView::Position position, int32_t triggerKind,
                          std::u16string_view triggerCharacter);
  // The item with the documentation of its node, when it belongs to the last list.
  CompletionItem Resolve(const CompletionItem& item) const;

  // The trigger filter: a typed trigger character starts completion only
  // where something can follow it.
  static bool IsAllowed(CodeSense::Parser::TokensBuffer& tokens, int32_t caret, int32_t triggerKind,
                        std::u16string_view triggerCharacter);

 private:
  CodeSense::Completion::NodeItemList list_;
};

}  // namespace Quillon::PHP::Features::Completion
