#pragma once
// A command of "workspace/executeCommand": code actions and code lenses hand
// the client its identifier with arguments, and the client sends them back
// when the user picks it.
#include <memory>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace Quillon::PHP::LanguageServer {

class PhpLanguageServer;

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // The identifier, "quillon:" and a name; lookups ignore its letter case.
  virtual std::string Command() const = 0;
  // Does the work; the base knows of none (NotSupportedException).
  virtual void Invoke(PhpLanguageServer& server, const std::vector<Platform::JsonValue>& arguments);
  // The response: Invoke, then null; commands with a result override it.
  virtual Platform::JsonValue InvokeObj(PhpLanguageServer& server, const std::vector<Platform::JsonValue>& arguments);

  // The server's command table, in its order. The command families join it
  // as they are built; until then it is empty.
  static std::vector<std::shared_ptr<CommandHandler>> CollectCommands();
};

}  // namespace Quillon::PHP::LanguageServer
