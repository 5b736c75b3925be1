/*
 * Makes file nodes from the stub and the PHP entries of a Phar archive and finds their text again
 * by path. The constructor only derives names and paths; Initialize then passes each suitable
 * entry to the derived class's CreateNode and registers the result with UpdateNode. The text of a
 * parsed entry lives as a property on its syntax root, where SetEntryContent puts it and
 * GetContent reads it.
 */
#include "model/project/PharProjectContainer.h"

#include <tbb/parallel_for_each.h>

#include "analysis/PathUtils.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Exceptions.h"
#include "platform/PoolEdges.h"
#include "platform/Utf.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project::Containers {

namespace {
using ControlFlow::PathUtils;

std::u16string ForwardSlashes(std::u16string_view path) {
  std::u16string result(path);
  for (char16_t& c : result)
    if (c == u'\\') c = u'/';
  return result;
}

// The text of a parsed entry, kept on its syntax root.
struct PharEntryText {
  // Shared, so that reading the property copies a pointer and not the text.
  std::shared_ptr<const std::u16string> Text;
};

const Phar::PharFile& Required(const Phar::PharFile* file) {
  if (file == nullptr) throw Platform::ArgumentNullException("file");
  return *file;
}
}  // namespace

PharProjectContainer::PharProjectContainer(const Phar::PharFile* file) {
  std::u16string path = Platform::Utf8ToUtf16(Required(file).FileName());
  projectName_ = std::u16string(PathUtils::GetFileName(path));
  projectDir_ = std::u16string(PathUtils::GetDirectoryName(path));
  // Only this path is normalised; the name and directory above are cut from the path as given.
  archivePath_ = ForwardSlashes(path);
}

// For "tool.phar" this gives "tool.php".
std::u16string PharProjectContainer::StubEntryPath() const {
  return std::u16string(PathUtils::GetFileNameWithoutExtension(projectName_)) + u".php";
}

void PharProjectContainer::Initialize(const Phar::PharFile& file) {
  // The stub is added on the calling thread before the parallel loop, without the "<?" test.
  if (file.Stub()) CreateEntryNode(StubEntryPath(), &*file.Stub());
  const auto& entries = file.GetManifest().Entries();
  // The pool's hand-offs, marked for the thread sanitizer.
  const Platform::ForkJoinEdges edges;
  // Tasks run concurrently, so CreateNode and UpdateNode are called for several entries at once.
  tbb::parallel_for_each(entries.begin(), entries.end(), [this, &edges](const Phar::Entry& entry) {
    const Platform::ForkJoinEdges::Task task(edges);
    if (entry.IsDirectory || entry.Content.find(u"<?") == std::u16string::npos) return;
    CreateEntryNode(Platform::Utf8ToUtf16(entry.Name), &entry.Content);
  });
  // Comes after the loop, which returns only when its tasks are done.
  edges.Joined();
}

void PharProjectContainer::CreateEntryNode(const std::u16string& entryPath, const std::u16string* content) {
  // An empty stub or entry gets no node.
  if (content == nullptr || content->empty()) return;
  std::u16string fullPath = FakeFullPath(entryPath);
  if (FileNodePtr node = CreateNode(entryPath, fullPath, *content)) UpdateNode(std::move(node), *content, ContainerUpdateFlags::Added);
}

std::u16string PharProjectContainer::FakeFullPath(std::u16string_view entryPath) const {
  std::u16string path = u"phar://" + archivePath_ + u"/";
  path += entryPath;
  return ForwardSlashes(path);
}

std::optional<std::u16string> PharProjectContainer::GetEntryPathOfNode(const std::u16string* path) const {
  if (path == nullptr) return std::nullopt;
  std::u16string rest;
  // A path outside the archive is taken to be an entry path already.
  if (!PathUtils::IsSubPath(archivePath_, *path, rest, Platform::StringComparison::OrdinalIgnoreCase)) rest = *path;
  // Nothing remains when the path is the archive itself, which stands for its stub.
  if (rest.empty()) rest = StubEntryPath();
  return ForwardSlashes(rest);
}

std::optional<std::u16string> PharProjectContainer::GetPharEntryContent(const std::u16string* path) const {
  if (path == nullptr) return std::nullopt;
  std::u16string normalized = ForwardSlashes(*path);
  FileNodePtr node = GetNode(normalized);
  // The second try accepts an archive path plus entry, or a bare entry path. The dereference is
  // valid because GetEntryPathOfNode returns nullopt only for a null pointer.
  if (!node) node = GetNode(FakeFullPath(*GetEntryPathOfNode(&normalized)));
  if (!node) return std::nullopt;
  // A virtual call: a derived project may keep the text elsewhere.
  return GetContent(*node);
}

std::optional<std::u16string> PharProjectContainer::GetContent(const IFileInfo& node) const {
  const auto* file = FastCast<const Ast::GlobalCodeNode>(&node);
  if (file == nullptr || file->GlobalCodeElement() == nullptr) return std::nullopt;
  PharEntryText text;
  // A root without stored text gives nullopt, which callers can tell from an empty text.
  if (!file->GlobalCodeElement()->TryGetProperty(text) || !text.Text) return std::nullopt;
  return *text.Text;
}

void PharProjectContainer::SetEntryContent(const IFileInfo& node, std::u16string content) {
  const auto* file = FastCast<const Ast::GlobalCodeNode>(&node);
  // A node without a syntax root is skipped silently, and GetContent then returns nullopt for it.
  if (file == nullptr || file->GlobalCodeElement() == nullptr) return;
  file->GlobalCodeElement()->SetProperty(PharEntryText{std::make_shared<const std::u16string>(std::move(content))});
}

}  // namespace Quillon::PHP::Nodes::Project::Containers
