/*
 * Maps switches to handlers that change a target object supplied by the caller. AddParameters
 * files each parameter under its name and alias, Run walks the arguments from left to right and
 * calls the handlers, and HelpText lists the names that still lead to their parameter. Parameters
 * must be added before Run, which passes over a switch it cannot find. Exceptions from handlers
 * leave Run at once, with the changes of earlier switches already made.
 */
#pragma once
// A small command-line parser: switches are "-name" or "--name", matched
// ignoring ASCII case, each optionally followed by one value (the next
// argument, unless it is empty or starts with "-"). Unknown switches and
// stray arguments are ignored.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::LanguageServer {

// Raised by switches that end the program during parsing ("help",
// "version"); the process entry ends the process with the code.
class ProgramExitRequested : public std::exception {
 public:
  explicit ProgramExitRequested(int exitCode) : exitCode_(exitCode) {}
  int ExitCode() const noexcept { return exitCode_; }
  const char* what() const noexcept override { return "program exit requested"; }

 private:
  int exitCode_;
};

template <class T>
class Parameter {
 public:
  using Handler = std::function<void(T& target, const std::optional<std::string>& value)>;
  using FlagHandler = std::function<void(T& target)>;

  Parameter(std::string name, std::string alias, Handler handler, std::string description)
      : name_(std::move(name)), alias_(std::move(alias)), handler_(std::move(handler)),
        description_(std::move(description)) {
    // Tests the member because the argument has been moved from by now.
    if (!handler_) throw Platform::ArgumentNullException("handler");
  }

  // A switch that takes no value; giving it one is an argument error.
  Parameter(std::string name, std::string alias, FlagHandler handler, std::string description)
      : name_(std::move(name)), alias_(std::move(alias)), description_(std::move(description)) {
    // Must come before the wrapping below: the wrapper is never empty, so a missing handler would
    // otherwise show up when the switch is used.
    if (!handler) throw Platform::ArgumentNullException("handler");
    // The name is taken from name_, since the argument was moved away, and is copied into the
    // closure so that it stays valid when the Parameter itself is moved.
    handler_ = [name = name_, handler = std::move(handler)](T& target, const std::optional<std::string>& value) {
      // Run offers any following argument that does not start with "-", so "-help me" ends here
      // with "me" as the value.
      if (value) throw Platform::ArgumentException("Option " + name + " does not expect argument.");
      handler(target);
    };
  }

  const std::string& Name() const { return name_; }
  const std::string& Alias() const { return alias_; }
  const std::string& Description() const { return description_; }
  void Invoke(T& target, const std::optional<std::string>& value) const { handler_(target, value); }

 private:
  std::string name_;
  std::string alias_;
  Handler handler_;
  std::string description_;
};

namespace Detail {
// Makes names that differ just in ASCII case the same map key. is_transparent lets find take a
// string_view without building a string.
struct AsciiIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return Platform::AsciiToLower(x) < Platform::AsciiToLower(y);
    });
  }
};
}  // namespace Detail

template <class T>
class Parser {
 public:
  // Keeps a pointer to the stream, which must outlive the parser. The help switch is entered
  // first, so a later parameter can take over "help" or "h".
  explicit Parser(std::ostream& out) : out_(&out) {
    AddParameters({Parameter<T>(
        "help", "h", typename Parameter<T>::FlagHandler([this](T&) {
          *out_ << HelpText();
          out_->flush();
          throw ProgramExitRequested(0);
        }),
        "Shows command-line options help.")});
  }
  // The help handler captures this, so a copied parser would print the help of the one it was
  // copied from.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void AddParameters(std::vector<Parameter<T>> parameters) {
    for (auto& parameter : parameters) {
      // Name and alias share one object, which lets Enter and IsCurrent compare pointers.
      auto shared = std::make_shared<Parameter<T>>(std::move(parameter));
      Enter(shared->Name(), shared);
      if (!shared->Alias().empty()) Enter(shared->Alias(), shared);
    }
  }

  void Run(T& target, std::span<const std::string> arguments) const {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      if (argument.empty()) continue;
      std::string_view name;
      // "--port" and "-port" both give "port". The size test sends a bare "--" to the next branch,
      // where its name is "-".
      if (argument.size() > 2 && argument.starts_with("--")) {
        name = std::string_view(argument).substr(2);
      } else if (argument.starts_with("-")) {
        name = std::string_view(argument).substr(1);
      } else {
        continue;
      }
      auto found = byName_.find(name);
      // Leaves before a value is taken, so what follows an unknown switch is looked at on its own
      // in the next round.
      if (found == byName_.end()) continue;
      std::optional<std::string> value;
      // The increment consumes the value so that the loop does not see it again. "-5" is never a
      // value here; it is read as a switch.
      if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') {
        value = arguments[++i];
      }
      found->second->Invoke(target, value);
    }
  }

  std::string HelpText() const {
    std::vector<std::pair<std::string, const Parameter<T>*>> lines;
    for (const auto& parameter : order_) {
      std::string names;
      for (const std::string* name : {&parameter->Name(), &parameter->Alias()}) {
        // Leaves out a name that a later parameter has taken over: if another one claims "h", help
        // is listed as "-help" alone. A parameter that has lost all its names gets no line.
        if (name->empty() || !IsCurrent(*name, parameter)) continue;
        names += (names.empty() ? "-" : ", -") + *name;
      }
      if (!names.empty()) lines.emplace_back(std::move(names), parameter.get());
    }
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.first.size());
    // The column is the longest name list plus 4, at most 20. With help alone, "-help, -h" has 9
    // characters, the width is 13 and the head with its colon gets 3 spaces. A head of 20 or more
    // gets none.
    width = std::min<std::size_t>(width + 4, 20);
    std::string text;
    for (const auto& [names, parameter] : lines) {
      std::string head = names + ":";
      if (head.size() < width) head.append(width - head.size(), ' ');
      text += head + parameter->Description() + "\n";
    }
    return text;
  }

 private:
  void Enter(const std::string& name, const std::shared_ptr<Parameter<T>>& parameter) {
    // A later parameter replaces an earlier one of the same name. The earlier one stays in order_,
    // where IsCurrent filters it out of the help.
    byName_.insert_or_assign(name, parameter);
    // Enter runs once for the name and again for the alias, so the search keeps a parameter from
    // being listed twice.
    if (std::find(order_.begin(), order_.end(), parameter) == order_.end()) order_.push_back(parameter);
  }
  bool IsCurrent(const std::string& name, const std::shared_ptr<Parameter<T>>& parameter) const {
    auto found = byName_.find(name);
    return found != byName_.end() && found->second == parameter;
  }

  std::ostream* out_;
  std::map<std::string, std::shared_ptr<Parameter<T>>, Detail::AsciiIgnoreCaseLess> byName_;
  std::vector<std::shared_ptr<Parameter<T>>> order_;
};

}  // namespace Quillon::PHP::LanguageServer
