#pragma once
// The PHP environment a project is analysed for, as far as the model needs
// it: an identity copied out of the environment object, and the markers of
// the environment and configuration objects themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quillon::PHP::Nodes::Environments {

struct Version {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Build = 0;
  int32_t Revision = 0;
  constexpr Version() = default;
  constexpr Version(int32_t major, int32_t minor, int32_t build = 0, int32_t revision = 0)
      : Major(major), Minor(minor), Build(build), Revision(revision) {}
  // "major.minor[.build[.revision]]", each part decimal digits that fit an
  // int32; nothing else (no blanks, signs or suffixes).
  static bool TryParse(std::u16string_view text, Version& version);
  constexpr auto operator<=>(const Version&) const = default;
};

struct PhpEnvironmentId {
  // Display name; the server's first environment is "Built-in".
  std::u16string Name;
  // The runtime's identifier; none (or "PHP") is PHP itself.
  std::optional<std::u16string> Runtime;
  Environments::Version Version;
  // Carried along unchanged for the environment object's own use.
  std::shared_ptr<const void> Tag;
  int32_t Revision = 1;

  // Runtime none, empty, or "PHP" in any ASCII letter case.
  bool IsPhp() const;
};

class IPhpEnvironment {
 public:
  virtual ~IPhpEnvironment() = default;
  // The environment's name and PHP version; none when it names no version.
  virtual std::optional<PhpEnvironmentId> EnvironmentId() const { return std::nullopt; }
};

class IPhpConfiguration {
 public:
  virtual ~IPhpConfiguration() = default;
};

}  // namespace Quillon::PHP::Nodes::Environments
