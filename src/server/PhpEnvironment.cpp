/*
 * Hands out strictly increasing time stamps and builds the immutable environment records that
 * projects work under. A With method returns the same record when its value does not change;
 * otherwise it makes a new one through Create with the other fields copied. ToEnum turns a JSON
 * setting into the mode such a record holds.
 */
#include "server/PhpEnvironment.h"

#include <atomic>
#include <chrono>

#include "platform/Json.h"
#include "platform/StringComparison.h"
#include "server/VersionStamp.h"

namespace Quillon::PHP::LanguageServer {

// Nanoseconds of the steady clock, raised where needed so that no two calls get the same number,
// even from different threads: after a stamp of 500, a clock reading of 500 or 480 gives 501.
int64_t VersionStamp::NowTicks() {
  static std::atomic<int64_t> last{0};
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  int64_t previous = last.load(std::memory_order_relaxed);
  for (;;) {
    int64_t next = now > previous ? now : previous + 1;
    // A failed exchange loads the current stamp into previous, so the next pass counts on from
    // what the other thread stored.
    if (last.compare_exchange_weak(previous, next, std::memory_order_acq_rel)) return next;
  }
}

std::shared_ptr<const PhpEnvironment> PhpEnvironment::Create(std::u16string name, std::optional<Version> version,
                                                             ShortOpenTagMode shortOpenTags, uint32_t languageOptions) {
  return std::make_shared<const PhpEnvironment>(std::move(name), version, shortOpenTags, languageOptions);
}

std::shared_ptr<const PhpEnvironment> PhpEnvironment::BuiltIn() { return Create(u"Built-in", Version(8, 5, 0)); }

std::optional<Nodes::Environments::PhpEnvironmentId> PhpEnvironment::EnvironmentId() const {
  if (!version_) return std::nullopt;
  Nodes::Environments::PhpEnvironmentId id;
  id.Name = name_;
  id.Version = *version_;
  return id;
}

std::shared_ptr<const PhpEnvironment> PhpEnvironment::WithPhpVersion(std::optional<Version> version) const {
  // Two empty versions compare equal, so clearing a version that is not set also gives this record
  // back.
  if (version == version_) return shared_from_this();
  return Create(name_, version, shortOpenTags_, languageOptions_);
}

std::shared_ptr<const PhpEnvironment> PhpEnvironment::WithShortOpenTags(ShortOpenTagMode mode) const {
  if (mode == shortOpenTags_) return shared_from_this();
  return Create(name_, version_, mode, languageOptions_);
}

ShortOpenTagMode ShortOpenTagExtension::ToEnum(const Platform::JsonValue& value) {
  if (value.IsString()) {
    auto text = value.GetString();
    if (Platform::OrdinalIgnoreCase::Equals(text, u"true")) return ShortOpenTagMode::True;
    if (Platform::OrdinalIgnoreCase::Equals(text, u"false")) return ShortOpenTagMode::False;
    return ShortOpenTagMode::Auto;
  }
  if (value.Kind() == Platform::JsonValueKind::True) return ShortOpenTagMode::True;
  if (value.Kind() == Platform::JsonValueKind::False) return ShortOpenTagMode::False;
  return ShortOpenTagMode::Auto;
}

}  // namespace Quillon::PHP::LanguageServer
