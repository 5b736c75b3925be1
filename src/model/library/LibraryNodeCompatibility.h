#pragma once
// The PHP versions in which a library declaration exists and from which it is
// deprecated, read from a stub's compatibility record, and the check of a
// target environment against them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/contracts/Environments.h"
#include "model/contracts/NodeKind.h"
#include "model/library/ManualModel.h"

namespace Quillon::PHP::Nodes::Library {

class ILibraryNodeCompatibility {
 public:
  virtual ~ILibraryNodeCompatibility() = default;
};

class LibraryNodeCompatibility final : public ILibraryNodeCompatibility {
 public:
  // major.minor; -1 is unspecified, and an unspecified major is any version.
  struct VersionPrefix {
    int32_t Major = -1;
    int32_t Minor = -1;

    // "" and "*..." are unspecified; else leading digits, then "." and digits; the rest is ignored.
    static VersionPrefix Parse(std::u16string_view text);
    // Unspecified (or a negative target) compares equal to every version; a
    // minor counts only when both sides have one and the majors agree.
    int32_t CompareTo(int32_t major, int32_t minor) const;
    std::optional<Environments::Version> ToVersion() const;
    bool operator==(const VersionPrefix&) const = default;
  };

  // The first and the last version in which the declaration exists, both included.
  struct VersionRange {
    VersionPrefix From;
    VersionPrefix To;

    // "a-b", "a-", "-b", or one version "a" (from and to both a).
    static VersionRange Parse(std::u16string_view text);
    bool IsAny() const { return From.Major < 0 && To.Major < 0; }
  };

  LibraryNodeCompatibility(VersionRange range, bool deprecated, VersionPrefix deprecatedFrom,
                           std::optional<std::u16string> message, std::optional<std::u16string> replacement);

  // Available everywhere, never deprecated.
  static const std::shared_ptr<const LibraryNodeCompatibility>& Any();

  // None when there is nothing to tell (a replacement alone tells nothing).
  static std::shared_ptr<const LibraryNodeCompatibility> TryCreate(VersionRange range, bool deprecated,
                                                                   VersionPrefix deprecatedFrom,
                                                                   std::optional<std::u16string> message,
                                                                   std::optional<std::u16string> replacement);
  // From a stub's record; without value the inherited record stands.
  static std::shared_ptr<const LibraryNodeCompatibility> TryCreate(
      const Manual::Model::CompatibilityInfo* info, const std::shared_ptr<const LibraryNodeCompatibility>& inherited);

  const std::optional<std::u16string>& Message() const { return message_; }
  const std::optional<std::u16string>& Replacement() const { return replacement_; }
  const VersionRange& AvailableRange() const { return range_; }
  bool IsDeprecated() const { return deprecated_; }
  const VersionPrefix& DeprecatedFrom() const { return deprecatedFrom_; }

  bool IsDeprecatedInVersion(int32_t major, int32_t minor) const;

  // The answer of INodePlatform for a node with this record (null: no record).
  static PlatformCheckResult Check(const LibraryNodeCompatibility* record, const Environments::PhpEnvironmentId& environment,
                                   std::optional<Environments::Version>& version, std::optional<std::u16string>& message,
                                   std::optional<std::u16string>& replacement);

 private:
  std::optional<std::u16string> message_;
  std::optional<std::u16string> replacement_;
  VersionRange range_;
  bool deprecated_;
  VersionPrefix deprecatedFrom_;
};

struct LibraryNodeCompatibilityExtensions {
  // False without a record.
  static bool IsDeprecatedInVersion(const LibraryNodeCompatibility* record, int32_t major, int32_t minor) {
    return record && record->IsDeprecatedInVersion(major, minor);
  }
};

}  // namespace Quillon::PHP::Nodes::Library
