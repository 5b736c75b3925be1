#pragma once
// The project's Composer packages, as far as the checks of a file need them:
// the autoload rule (PSR-0 or PSR-4) of the nearest composer.json that covers
// a file. The package reader fills it; checks only ask.
#include <cstdint>
#include <string>

namespace Quillon::PHP::Composer {

enum class PsrRuleKind : int32_t { Psr0 = 1, Psr4 = 2 };

struct PsrRule {
  // The namespace prefix with its trailing backslash, e.g. "App\".
  std::u16string Prefix;
  // The directory relative to the package root, e.g. "src/".
  std::u16string Directory;
  PsrRuleKind Kind = PsrRuleKind::Psr4;
};

class ComposerNodesCollection {
 public:
  virtual ~ComposerNodesCollection() = default;
  // The rule governing the file and the root directory of its package; false
  // when no rule applies.
  virtual bool TryGetPsrRule(const std::u16string& filePath, std::u16string& packageRoot, PsrRule& rule) const = 0;
  // Starts reading the project's composer files; called once, on the
  // instance the project keeps.
  virtual void Initialize() {}
  // Whether at least one installed-packages list is loaded.
  virtual bool HasLoadedPackages() const { return false; }
  virtual void Dispose() {}
};

}  // namespace Quillon::PHP::Composer
