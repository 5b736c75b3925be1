#pragma once
// The policy the Composer support shares: whether the remote package-cache
// check may be asked, how long the vendor folder must be quiet before the
// background passes, and which versions are never cached. The waits and the
// clock are fields so that tests can shorten them and move time themselves.
#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>

namespace Quillon::PHP::Composer {

struct ComposerReferencesSetup {
  using Clock = std::chrono::system_clock;
  using Duration = std::chrono::milliseconds;

  // The client setting php.cache.enableOnlineCache sets it; a forced refresh
  // clears it.
  static inline std::atomic<bool> Online{true};
  // The background passes start once the last vendor change is this old.
  static inline std::atomic<Duration> Cooldown{Duration(2000)};
  // A package whose files were read this recently still counts as changing.
  static inline std::atomic<Duration> QuietPeriod{Duration(60000)};
  // How often the cooldown and the storing pass look again.
  static inline std::atomic<Duration> CooldownPoll{Duration(100)};
  static inline std::atomic<Duration> StorePoll{Duration(5000)};

  // Versions that name a moving branch rather than a release.
  static bool IsNeverCachedVersion(std::u16string_view version) {
    for (std::u16string_view name : {u"dev", u"dev-development", u"dev-main", u"dev-master", u"main", u"master"})
      if (version == name) return true;
    return false;
  }

  static Clock::time_point Now() {
    auto clock = clock_.load();
    return clock ? clock() : Clock::now();
  }
  // Null restores the system clock.
  static void SetClock(Clock::time_point (*clock)()) { clock_.store(clock); }

 private:
  static inline std::atomic<Clock::time_point (*)()> clock_{nullptr};
};

}  // namespace Quillon::PHP::Composer
