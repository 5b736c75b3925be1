#pragma once
// One parsed text: its file path, the root of its syntax tree, the naming
// context of its global code, a property bag, and the arena that owns every
// node of the tree. Whatever must outlive a call holds the unit alive
// (std::shared_ptr), and with it the tree.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "syntax/PropertyCollection.h"
#include "syntax/SyntaxArena.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax {

namespace Ast {
class GlobalCode;
}

class SourceUnit {
 public:
  explicit SourceUnit(std::u16string filePath = {}) : filePath_(std::move(filePath)) {}
  SourceUnit(const SourceUnit&) = delete;
  SourceUnit& operator=(const SourceUnit&) = delete;
  virtual ~SourceUnit() = default;

  const std::u16string& FilePath() const { return filePath_; }
  Ast::GlobalCode* Ast() const { return ast_; }
  void SetAst(Ast::GlobalCode* root) { ast_ = root; }
  // Created empty with the unit; the parse replaces it with the file's context.
  const std::shared_ptr<NamingContext>& Naming() const { return naming_; }
  void SetNaming(std::shared_ptr<NamingContext> naming) { naming_ = std::move(naming); }
  // Not locked: the unit's owner guarantees exclusive access.
  PropertyCollection& Properties() { return properties_; }
  template <class T>
  void SetProperty(T value) {
    properties_.SetProperty(std::move(value));
  }
  template <class T>
  T GetProperty() const {
    return properties_.GetProperty<T>();
  }
  template <class T>
  T GetPropertyOfType() const {
    return properties_.GetPropertyOfType<T>();
  }
  template <class T>
  bool TryGetProperty(T& value) const {
    return properties_.TryGetProperty(value);
  }
  template <class T>
  bool RemoveProperty() {
    return properties_.RemoveProperty<T>();
  }
  // The memory of the unit's tree.
  SyntaxArena& Arena() { return arena_; }

  // Where the parse's error recovery stood in for input that was not there
  // (an inserted closing brace, the error token), in ascending order. Checks
  // of a routine's paths say nothing of a routine that holds one: its shape
  // there is the recovery's guess, not the user's code.
  void SetRecoveryPoints(std::vector<int32_t> points) { recoveryPoints_ = std::move(points); }
  bool RecoveredWithin(int32_t start, int32_t end) const {
    auto it = std::lower_bound(recoveryPoints_.begin(), recoveryPoints_.end(), start);
    return it != recoveryPoints_.end() && *it <= end;
  }

  // How many `throw` expressions of the tree stand inside another expression
  // (`$a ?? throw $e`) rather than as a statement of their own, as counted by
  // the nodes factory that built it; -1 when the tree was not made by one.
  // A graph walk looking for exceptions thrown from a condition skips the
  // conditions of a unit that has none.
  int32_t NestedThrowExpressions() const { return nestedThrows_; }
  // The factory's bookkeeping: counting starts at zero with the first factory;
  // a count that would go below zero (a throw statement whose expression no
  // factory counted) makes the answer unknown for good.
  void StartCountingThrowExpressions() {
    if (nestedThrows_ == -1 && !throwCountBroken_) nestedThrows_ = 0;
  }
  void AddNestedThrowExpressions(int32_t delta) {
    if (nestedThrows_ < 0) return;
    nestedThrows_ += delta;
    if (nestedThrows_ < 0) {
      nestedThrows_ = -1;
      throwCountBroken_ = true;
    }
  }

 private:
  std::u16string filePath_;
  Ast::GlobalCode* ast_ = nullptr;
  std::shared_ptr<NamingContext> naming_ = std::make_shared<NamingContext>();
  PropertyCollection properties_;
  int32_t nestedThrows_ = -1;
  bool throwCountBroken_ = false;
  std::vector<int32_t> recoveryPoints_;
  // Declared last so the tree goes before anything it might refer to.
  SyntaxArena arena_;
};

static_assert(IPropertyCollection<SourceUnit>);

}  // namespace Quillon::PHP::Syntax
