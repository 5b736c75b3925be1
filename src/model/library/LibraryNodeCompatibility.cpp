/*
 * Parses version texts such as "7.4" or "5.3-8.0" into prefixes and ranges, builds compatibility
 * records from them, and answers whether a declaration fits a target PHP version. Parsing never
 * fails: text without a leading digit becomes an unspecified prefix, which compares equal to every
 * target and so restricts nothing. Records may inherit from another record, and a null record
 * stands for no restriction. The check rests on the sign of CompareTo, where positive means the
 * prefix is later than the target.
 */
#include "model/library/LibraryNodeCompatibility.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Leading digits as a number; versions are small, so a run that would not fit
// is cut where it still does.
int32_t ReadNumber(std::u16string_view text, size_t& i) {
  int64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    // Digits past the limit are still consumed, so the caller resumes after the whole run:
    // "99999999999" gives 999999999 with i at 11.
    if (value < INT32_MAX / 10) value = value * 10 + (text[i] - u'0');
    ++i;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

LibraryNodeCompatibility::VersionPrefix LibraryNodeCompatibility::VersionPrefix::Parse(std::u16string_view text) {
  VersionPrefix prefix;
  if (text.empty() || text[0] == u'*' || !IsDigit(text[0])) return prefix;
  size_t i = 0;
  prefix.Major = ReadNumber(text, i);
  // The dot counts only with a digit behind it, so "8." and "8.x" leave the minor at -1, while
  // "7.4.3" gives 7 and 4.
  if (i + 1 < text.size() && text[i] == u'.' && IsDigit(text[i + 1])) {
    ++i;
    prefix.Minor = ReadNumber(text, i);
  }
  return prefix;
}

int32_t LibraryNodeCompatibility::VersionPrefix::CompareTo(int32_t major, int32_t minor) const {
  if (major < 0 || Major < 0) return 0;
  // Prefix 7.2 against 7.4 gives -2; prefix 7 has no minor, falls through to the majors and gives
  // 0 for any 7.x.
  if (Major == major && Minor >= 0 && minor >= 0) return Minor - minor;
  return Major - major;
}

std::optional<Environments::Version> LibraryNodeCompatibility::VersionPrefix::ToVersion() const {
  if (Major < 0) return std::nullopt;
  return Environments::Version(Major, Minor < 0 ? 0 : Minor);
}

LibraryNodeCompatibility::VersionRange LibraryNodeCompatibility::VersionRange::Parse(std::u16string_view text) {
  size_t dash = text.find(u'-');
  if (dash == std::u16string_view::npos) {
    VersionPrefix one = VersionPrefix::Parse(text);
    // The same prefix at both ends makes "8" cover every 8.x and "5.3" only 5.3.
    return {one, one};
  }
  return {VersionPrefix::Parse(text.substr(0, dash)), VersionPrefix::Parse(text.substr(dash + 1))};
}

LibraryNodeCompatibility::LibraryNodeCompatibility(VersionRange range, bool deprecated, VersionPrefix deprecatedFrom,
                                                   std::optional<std::u16string> message,
                                                   std::optional<std::u16string> replacement)
    : message_(std::move(message)),
      replacement_(std::move(replacement)),
      range_(range),
      deprecated_(deprecated),
      deprecatedFrom_(deprecatedFrom) {}

const std::shared_ptr<const LibraryNodeCompatibility>& LibraryNodeCompatibility::Any() {
  // Allocated once and never freed, so the returned reference stays valid even during static
  // destruction. Check recognises this instance by its address.
  static const auto* any =
      new std::shared_ptr<const LibraryNodeCompatibility>(std::make_shared<const LibraryNodeCompatibility>(
          VersionRange{}, false, VersionPrefix{}, std::nullopt, std::nullopt));
  return *any;
}

std::shared_ptr<const LibraryNodeCompatibility> LibraryNodeCompatibility::TryCreate(VersionRange range, bool deprecated,
                                                                                  VersionPrefix deprecatedFrom,
                                                                                  std::optional<std::u16string> message,
                                                                                  std::optional<std::u16string> replacement) {
  if (range.IsAny() && !deprecated && (!message || message->empty())) return nullptr;
  return std::make_shared<const LibraryNodeCompatibility>(range, deprecated, deprecatedFrom, std::move(message),
                                                          std::move(replacement));
}

std::shared_ptr<const LibraryNodeCompatibility> LibraryNodeCompatibility::TryCreate(
    const Manual::Model::CompatibilityInfo* info, const std::shared_ptr<const LibraryNodeCompatibility>& inherited) {
  if (!info || !info->HasValue()) return inherited;
  // The record's own range replaces the inherited one as a whole; the two are not intersected.
  VersionRange range = info->AvailableVersionRange ? VersionRange::Parse(*info->AvailableVersionRange)
                       : inherited                 ? inherited->range_
                                                   : VersionRange{};
  bool deprecated = false;
  VersionPrefix from;
  // A present but unspecified value such as "*" still marks the declaration deprecated, and then
  // in every version.
  if (info->DeprecatedFrom) {
    deprecated = true;
    from = VersionPrefix::Parse(*info->DeprecatedFrom);
  } else if (inherited) {
    deprecated = inherited->deprecated_;
    from = inherited->deprecatedFrom_;
  }
  // Message and replacement come from this record alone. The result can be null even when a record
  // was inherited, if nothing is left to tell.
  return TryCreate(range, deprecated, from, info->Message, info->Replacement);
}

bool LibraryNodeCompatibility::IsDeprecatedInVersion(int32_t major, int32_t minor) const {
  return deprecated_ && deprecatedFrom_.CompareTo(major, minor) <= 0;
}

PlatformCheckResult LibraryNodeCompatibility::Check(const LibraryNodeCompatibility* record,
                                                    const Environments::PhpEnvironmentId& environment,
                                                    std::optional<Environments::Version>& version,
                                                    std::optional<std::u16string>& message,
                                                    std::optional<std::u16string>& replacement) {
  version.reset();
  message.reset();
  replacement.reset();
  if (!record || record == Any().get() || !environment.IsPhp()) return PlatformCheckResult::None;
  const int32_t major = environment.Version.Major, minor = environment.Version.Minor;
  if (major <= 0) return PlatformCheckResult::None;
  // Set before the range tests, so callers may receive a message even with the result None.
  message = record->message_;
  replacement = record->replacement_;
  if (record->range_.From.CompareTo(major, minor) > 0) {
    version = record->range_.From.ToVersion();
    return PlatformCheckResult::NotAvailable;
  }
  if (record->range_.To.CompareTo(major, minor) < 0) {
    // The version reported is the last one included: a range ending at 7.4 checked for 8.0 gives
    // 7.4.
    version = record->range_.To.ToVersion();
    return PlatformCheckResult::Removed;
  }
  if (!record->IsDeprecatedInVersion(major, minor)) return PlatformCheckResult::None;
  version = record->deprecatedFrom_.ToVersion();
  bool hasMessage = record->message_ && !record->message_->empty();
  // Deprecated is returned only when a message exists but no starting version is known; with
  // neither, the result is DeprecatedSince and version stays empty.
  return version || !hasMessage ? PlatformCheckResult::DeprecatedSince : PlatformCheckResult::Deprecated;
}

}  // namespace Quillon::PHP::Nodes::Library
