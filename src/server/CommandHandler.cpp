/*
 * Gives commands their default behaviour: InvokeObj calls the virtual Invoke, so a command that
 * overrides just Invoke still answers with null.
 */
#include "server/CommandHandler.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::LanguageServer {

void CommandHandler::Invoke(PhpLanguageServer&, const std::vector<Platform::JsonValue>&) {
  throw Platform::NotSupportedException("The command " + Command() + " has no implementation.");
}

Platform::JsonValue CommandHandler::InvokeObj(PhpLanguageServer& server, const std::vector<Platform::JsonValue>& arguments) {
  Invoke(server, arguments);
  // Parsed on the first call that gets past Invoke, then copied into each reply.
  static const Platform::JsonValue null = Platform::JsonValue::Parse("null");
  return null;
}

std::vector<std::shared_ptr<CommandHandler>> CommandHandler::CollectCommands() { return {}; }

}  // namespace Quillon::PHP::LanguageServer
