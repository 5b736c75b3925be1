#pragma once
// The PHP the workspace is analysed for: its version and short-open-tag mode,
// with further language options carried along unchanged. Immutable; a change
// gives a new record, and a change to the same value gives the same record
// back so that listeners comparing by identity see nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/contracts/Environments.h"

namespace Quillon::Platform {
class JsonValue;
}

namespace Quillon::PHP::LanguageServer {

enum class ShortOpenTagMode : int32_t { Auto = 0, True = 1, False = 2 };

class PhpEnvironment final : public Nodes::Environments::IPhpEnvironment,
                             public std::enable_shared_from_this<PhpEnvironment> {
 public:
  using Version = Nodes::Environments::Version;

  static std::shared_ptr<const PhpEnvironment> Create(std::u16string name, std::optional<Version> version,
                                                      ShortOpenTagMode shortOpenTags = ShortOpenTagMode::Auto,
                                                      uint32_t languageOptions = 0);
  // The server's first environment: "Built-in", PHP 8.5.0.
  static std::shared_ptr<const PhpEnvironment> BuiltIn();

  const std::u16string& Name() const { return name_; }
  const std::optional<Version>& PhpVersion() const { return version_; }
  ShortOpenTagMode ShortOpenTags() const { return shortOpenTags_; }
  uint32_t LanguageOptions() const { return languageOptions_; }

  std::shared_ptr<const PhpEnvironment> WithPhpVersion(std::optional<Version> version) const;
  std::shared_ptr<const PhpEnvironment> WithShortOpenTags(ShortOpenTagMode mode) const;

  // Use Create.
  PhpEnvironment(std::u16string name, std::optional<Version> version, ShortOpenTagMode shortOpenTags,
                 uint32_t languageOptions)
      : name_(std::move(name)), version_(version), shortOpenTags_(shortOpenTags), languageOptions_(languageOptions) {}

 private:
  std::u16string name_;
  std::optional<Version> version_;
  ShortOpenTagMode shortOpenTags_;
  uint32_t languageOptions_;
};

class ShortOpenTagExtension {
 public:
  ShortOpenTagExtension() = delete;
  // "auto", "true", "false" in any letter case, or JSON true and false; any
  // other value is Auto.
  static ShortOpenTagMode ToEnum(const Platform::JsonValue& value);
};

}  // namespace Quillon::PHP::LanguageServer
