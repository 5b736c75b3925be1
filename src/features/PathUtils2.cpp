#include "features/PathUtils2.h"

#include <array>

#include "frame/ClientUri.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Editor {

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Platform::OrdinalIgnoreCase::Equals(text.substr(i, part.size()), part)) return true;
  return false;
}

}  // namespace

bool PathUtils2::IsInDefaultIgnoredFolder(std::u16string_view path) {
  static constexpr std::array<std::u16string_view, 7> Names = {u".git", u".svn", u".hg", u".DS_Store",
                                                                u".vs", u".history", u".vscode"};
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view segment = path.substr(start, end - start);
    if (segment.size() >= 3 && segment[0] == u'.')
      for (auto name : Names)
        if (segment == name) return true;
    start = end + 1;
  }
  return false;
}

bool PathUtils2::IsMetadataUri(std::u16string_view uri) {
  return Platform::OrdinalIgnoreCase::StartsWith(uri, u"phpmanual://") || ContainsIgnoreCase(uri, u"$Metadata$");
}

bool PathUtils2::IsSpecialUri(std::u16string_view uri) {
  if (Contains(uri, u"?")) return true;
  size_t colon = uri.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) return false;
  std::u16string_view scheme = uri.substr(0, colon);
  if (scheme == u"file") return false;
  if (scheme == u"embedded-html" || scheme == u"untitled" || scheme == u"phpmanual") return true;
  if (Contains(scheme, u"preview")) return true;
  constexpr std::u16string_view vendorSuffix = u"-anysphere";
  if (scheme.size() > 9 && scheme.size() >= vendorSuffix.size() &&
      scheme.substr(scheme.size() - vendorSuffix.size()) == vendorSuffix)
    return true;
  return Contains(scheme, u"chat");
}

std::u16string_view PathUtils2::GetExtension(std::u16string_view path) {
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

std::u16string PathUtils2::ToUri(std::u16string_view pathOrUri) {
  if (pathOrUri.empty() || Contains(pathOrUri, u"://")) return std::u16string(pathOrUri);
  if (pathOrUri.size() >= 9 && pathOrUri.substr(0, 9) == u"untitled:") return std::u16string(pathOrUri);
  return ::Quillon::LanguageServer::TextDocument::ClientUri::FromLocalPath(pathOrUri).ToString();
}

}  // namespace Quillon::PHP::Editor
