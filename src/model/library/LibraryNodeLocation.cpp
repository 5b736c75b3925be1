/*
 * Answers where a library node is declared and which web page documents it. A location object
 * first tries the address the node itself carries; a node without a usable file address gets a
 * span that prints its declaration as PHP into the user's cache folder. That work waits until the
 * file name or position is first asked for and runs under the span's mutex. The path is built from
 * a hash and escaped names, and its private folders must pass EnsurePrivateFolder, outermost
 * first, before WriteReplacing puts a file there.
 */
#include "model/library/LibraryNodeLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "model/ast/BaseAstNode.h"
#include "model/contracts/Tables.h"
#include "model/library/BaseLibraryNode.h"
#include "model/library/LibraryNode.h"
#include "model/project/NodeHelpers.h"
#include "platform/Uri.h"
#include "platform/Utf.h"
#include "text/StringTable.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

std::mutex folderMutex;  // guards folderOverride
std::optional<std::filesystem::path> folderOverride;

// Relative and file addresses are refused in either case. With requireNoSpace a text such as "see
// strlen" is dropped before it is parsed.
bool IsAbsoluteWebAddress(std::u16string_view text, bool requireNoSpace) {
  if (requireNoSpace && text.find(u' ') != std::u16string_view::npos) return false;
  Platform::Uri uri;
  return Platform::Uri::TryCreate(text, Platform::UriKind::Absolute, uri) && uri.IsAbsoluteUri() && !uri.IsFile();
}

// Bytes outside [A-Za-z0-9._$-] as %XX, so that distinct names stay distinct
// and no name can climb out of the folder or hide a separator.
std::string SafeFileName(std::u16string_view name) {
  std::string utf8 = Platform::Utf16ToUtf8(name);
  std::string out;
  // Runs over UTF-8 bytes, so one character may give several escapes: "é" is C3 A9 and becomes
  // "%C3%A9". The '%' is not plain either and becomes "%25", which keeps literal and escaped names
  // apart.
  for (unsigned char c : utf8) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                 c == '$' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminating zero; an unsigned byte never needs a
      // third digit.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

// Creates the folder private to the user when it is missing and checks that
// it is a real folder (no link) of the user, with no access for others.
void EnsurePrivateFolder(const std::filesystem::path& folder) {
  // The umask can only narrow the mode, so a new folder starts without access for others. An
  // existing one goes on to the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
  struct stat st {};
  // lstat describes a link itself, so a link to a folder fails the S_ISDIR test instead of passing
  // as its target.
  if (::lstat(folder.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "lstat " + folder.string());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    throw std::runtime_error("Not a private folder of the user: " + folder.string());
  // The mask 077 picks the group and other bits: mode 0755 leaves 055 and is narrowed to 0700,
  // while 0700 leaves 0 and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    throw std::system_error(errno, std::generic_category(), "chmod " + folder.string());
}

// A file that cannot be opened, a link included, counts as different, which makes the caller write
// it anew.
bool ReadsAs(const std::filesystem::path& file, const std::string& expected) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string content;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<size_t>(n));
    // Longer than expected can no longer match, so the rest of a large file is not read.
    if (content.size() > expected.size()) break;
  }
  ::close(fd);
  return content == expected;
}

// Written under a fresh name that no link can sit on, then renamed over the file.
void WriteReplacing(const std::filesystem::path& file, const std::string& bytes) {
  std::random_device random;
  std::filesystem::path temporary = file;
  // The temporary name extends the target's own path, because rename replaces a file in one step
  // only within one file system.
  temporary += ".tmp" + std::to_string(random()) + "." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + temporary.string());
  size_t done = 0;
  // write may take fewer bytes than asked for, so the loop goes on from the count already done.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Saved before close and unlink, which may change errno.
      int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      throw std::system_error(error, std::generic_category(), "write " + temporary.string());
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "rename " + file.string());
  }
}

// The node whose code is printed: a member is printed with its type.
const BaseLibraryNode* PrintedNode(const BaseLibraryNode* node) {
  // A member whose parent is no library node falls through and is printed on its own.
  if (FastCast<const Tables::ITableTypeMember>(node))
    if (auto* owner = FastCast<const BaseLibraryNode>(node->Parent())) return owner;
  return node;
}

// An address below the package folder, none for one that could leave it.
bool StaysInside(std::u16string_view address) {
  if (address.empty() || address[0] == u'/' || address[0] == u'\\') return false;
  // A drive prefix such as "C:" would make the address absolute.
  if (address.size() > 1 && address[1] == u':') return false;
  size_t start = 0;
  // Only a whole part counts: "a/../b" is refused and "a/..b" passes. An address that ends in a
  // separator gets one last round with an empty part.
  while (start <= address.size()) {
    size_t end = address.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = address.size();
    if (address.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::shared_ptr<const INodeSpan> DefaultLibraryNodeLocation::GetNodeSpan(const INode* node) const {
  if (auto* declaration = FastCast<const Ast::BaseAstNode>(node)) return declaration->NodeSpan();
  return nullptr;
}

// Tries the sources in a fixed order. The answer of a syntax tree node is final even when it has
// no help address; for other nodes the library address comes before the see-also text. The address
// is empty whenever the result is false.
bool DefaultLibraryNodeLocation::TryGetHelpUri(const INode* node, std::u16string& address) const {
  address.clear();
  if (auto* declaration = FastCast<const Ast::BaseAstNode>(node)) {
    auto url = declaration->F1HelpUrl();
    if (url) address = *url;
    return url.has_value();
  }
  if (auto* library = FastCast<const BaseLibraryNode>(node)) {
    std::u16string uri;
    int32_t line = 0;
    if (library->TryGetUri(uri, line) && IsAbsoluteWebAddress(uri, false)) {
      address = std::move(uri);
      return true;
    }
  }
  if (auto* withSeeAlso = FastCast<const INodeWithSeeAlso>(node)) {
    auto see = withSeeAlso->SeeAlso();
    if (see && IsAbsoluteWebAddress(*see, true)) {
      address = *see;
      return true;
    }
  }
  return false;
}

std::shared_ptr<const INodeSpan> ComposerNodesLocation::GetNodeSpan(const INode* node) const {
  auto* library = FastCast<const BaseLibraryNode>(node);
  if (!library) return DefaultLibraryNodeLocation::GetNodeSpan(node);
  std::u16string address;
  int32_t ignored = 0;
  bool found = false;
  // Climbs through the parents until one has an address, so a member without its own opens the
  // file of its type.
  for (const BaseNode* n = library; n && !found; n = n->Parent())
    if (auto* owner = FastCast<const BaseLibraryNode>(n)) found = owner->TryGetUri(address, ignored);
  if (!found || !StaysInside(address)) return std::make_shared<const LibraryNodeSpan>(library);
  // With the root "/p", "lib.phar/src/A.php" becomes "/p/lib.phar/src/A.php", then gets the phar
  // prefix in front. Backslashes are turned only for this stream form.
  bool inPhar = address.find(u".phar/") != std::u16string::npos;
  std::u16string path = address;
  if (packageRoot_ && !packageRoot_->empty()) {
    path = *packageRoot_;
    if (path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += address;
  }
  if (inPhar) {
    for (char16_t& c : path)
      if (c == u'\\') c = u'/';
    path = u"phar://" + path;
  }
  // The line is the node's own, even when the address came from a parent.
  return std::make_shared<const LibraryNodeSpan>(library, std::move(path), LinePosition(library->Line(), 0));
}

LibraryNodeSpan::LibraryNodeSpan(const BaseLibraryNode* node) : node_(node), isPseudoCode_(true) {
  if (!node) throw Platform::ArgumentNullException("node");
}

// Starts out as computed, so EnsureFile returns at once and never replaces the given name and
// position.
LibraryNodeSpan::LibraryNodeSpan(const BaseLibraryNode* node, std::u16string fileName, LinePosition position)
    : node_(node), computed_(true), fileName_(std::move(fileName)), position_(position), isPseudoCode_(false) {
  if (!node) throw Platform::ArgumentNullException("node");
}

std::optional<std::u16string> LibraryNodeSpan::FileName() const {
  // Must come before the lock: EnsureFile takes the same mutex, which is not recursive.
  EnsureFile();
  std::lock_guard lock(mutex_);
  return fileName_;
}

LinePosition LibraryNodeSpan::Position() const {
  EnsureFile();
  std::lock_guard lock(mutex_);
  return position_;
}

bool LibraryNodeSpan::IsPseudoCode(std::u16string& text, int32_t& line, int32_t& column) const {
  text.clear();
  line = column = 0;
  if (!isPseudoCode_) return false;
  std::vector<std::u16string> lines{u"<?php // Generated code", u""};
  int32_t index = 0;
  // The whole type may be printed, while node_ tells which declaration the index is for.
  PrintedNode(node_)->GenerateCode(lines, node_, index);
  // Keeps the index usable as a subscript: with 10 lines, 12 becomes 9 and -1 becomes 0.
  index = std::clamp(index, 0, static_cast<int32_t>(lines.size()) - 1);
  line = index;
  const std::u16string& header = lines[static_cast<size_t>(index)];
  size_t first = header.find_first_not_of(u" \t");
  column = first == std::u16string::npos ? 0 : static_cast<int32_t>(first);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u'\n';
    text += lines[i];
  }
  return true;
}

std::filesystem::path LibraryNodeSpan::MetadataFolder() {
  {
    std::lock_guard lock(folderMutex);
    if (folderOverride) return *folderOverride;
  }
  std::filesystem::path base;
  // Only absolute values count. A relative XDG_CACHE_HOME is passed over for HOME, and with
  // neither the call throws instead of using the working directory.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') base = cache;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::filesystem::path(home) / ".cache";
  else throw std::runtime_error("No cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path");
  return base / "quillon-php" / "$Metadata$";
}

void LibraryNodeSpan::SetMetadataFolderForTesting(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(folderMutex);
  folderOverride = std::move(folder);
}

std::u16string LibraryNodeSpan::FolderName(std::u16string_view libraryName) {
  std::u16string name(libraryName);
  // The hash covers the full name and the readable part only its end: "acme/tools" and
  // "other/tools" both end in "tools" and are told apart by the hash.
  if (size_t slash = name.rfind(u'/'); slash != std::u16string::npos) name = name.substr(slash + 1);
  for (char16_t& c : name)
    if (c == u':' || c == u'/' || c == u'?' || c == u'*') c = u'.';
  // A stable hash: the folder of a library is the same in every run.
  uint32_t hash = static_cast<uint32_t>(Utilities::Hash::GetFNVHashCode(libraryName));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", hash);
  return Platform::Utf8ToUtf16(std::string(hex) + "$" + SafeFileName(name));
}

void LibraryNodeSpan::EnsureFile() const {
  std::lock_guard lock(mutex_);
  if (computed_) return;
  // Set before the work, so the file is tried once per span.
  computed_ = true;
  const BaseLibraryNode* printed = PrintedNode(node_);
  // Root and name come from the printed node, so the members of a type share one file and differ
  // only in position.
  const BaseNode* root = Helpers::NodeHelpers::GetRoot(printed);
  auto* library = FastCast<const LibraryNode>(root);
  std::u16string libraryName = library ? std::u16string(library->Name()) : std::u16string();
  std::u16string nodeName(printed->Name());
  if (auto* qualified = FastCast<const INodeWithQualifiedName>(printed)) nodeName = qualified->QualifiedName().ToString();
  for (char16_t& c : nodeName)
    if (c == u'\\') c = u'.';
  std::filesystem::path top = MetadataFolder();
  std::filesystem::path folder = top / Platform::Utf16ToUtf8(FolderName(libraryName));
  std::filesystem::path file = folder / (SafeFileName(nodeName) + ".php");
  // Holds only when each name added exactly one part to the path.
  if (file.parent_path() != folder || folder.parent_path() != top) throw std::runtime_error("Pseudo-code path leaves its folder");
  fileName_ = Platform::Utf8ToUtf16(file.string());
  std::u16string text;
  int32_t line = 0, column = 0;
  // IsPseudoCode does not take the mutex, so it can be called while the lock is held.
  bool generated = IsPseudoCode(text, line, column);
  position_ = LinePosition(line, column);
  if (!generated || text.empty()) return;
  std::string bytes = "\xEF\xBB\xBF" + Platform::Utf16ToUtf8(text);
  // An unchanged file is left alone, with no folder check and no write.
  if (ReadsAs(file, bytes)) return;
  std::filesystem::path parent = top.parent_path();
  if (!parent.empty()) {
    std::error_code ignored;
    // An error here is ignored because the mkdir in EnsurePrivateFolder then fails and reports it.
    std::filesystem::create_directories(parent.parent_path(), ignored);
    EnsurePrivateFolder(parent);
  }
  EnsurePrivateFolder(top);
  EnsurePrivateFolder(folder);
  WriteReplacing(file, bytes);
}

}  // namespace Quillon::PHP::Nodes::Library
