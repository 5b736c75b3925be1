#pragma once
// The order of a document's updates: a time and the snapshot's version. The
// time comes from a clock that never steps back and never repeats, so that a
// wall clock set back (time service, a resumed machine) cannot make a newer
// edit look older than the text it replaces; versions break ties.
#include <cstdint>
#include <functional>

namespace Quillon::PHP::LanguageServer {

struct VersionStamp {
  static constexpr int64_t TicksMask = (int64_t{1} << 62) - 1;
  int64_t Ticks = 0;
  int32_t Version = 0;

  constexpr VersionStamp() = default;
  constexpr VersionStamp(int64_t ticks, int32_t version) : Ticks(ticks), Version(version) {}

  // A monotonic time in nanoseconds, strictly increasing across the process.
  static int64_t NowTicks();
  static VersionStamp Now(int32_t version) { return VersionStamp(NowTicks(), version); }

  // The times first (their 62 low bits), then the versions.
  int32_t CompareTo(const VersionStamp& other) const {
    int64_t a = Ticks & TicksMask, b = other.Ticks & TicksMask;
    if (a != b) return a < b ? -1 : 1;
    return Version < other.Version ? -1 : Version > other.Version ? 1 : 0;
  }
  bool operator==(const VersionStamp& other) const {
    return (Ticks & TicksMask) == (other.Ticks & TicksMask) && Version == other.Version;
  }
  int32_t GetHashCode() const {
    auto ticks = static_cast<uint64_t>(Ticks & TicksMask);
    auto high = static_cast<uint32_t>(ticks >> 32) & 0x3FFFFFFFu;
    auto low = static_cast<uint32_t>(ticks);
    return static_cast<int32_t>(high ^ low ^ static_cast<uint32_t>(Version));
  }
};

}  // namespace Quillon::PHP::LanguageServer

template <>
struct std::hash<Quillon::PHP::LanguageServer::VersionStamp> {
  size_t operator()(const Quillon::PHP::LanguageServer::VersionStamp& stamp) const {
    return static_cast<size_t>(static_cast<uint32_t>(stamp.GetHashCode()));
  }
};
