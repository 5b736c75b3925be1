/*
 * Makes references to places in parsed files that hold path and positions by value. A unit whose
 * project is a Phar archive gets a PharNodeSpan, other units an AstSpanRef; both turn offsets into
 * lines and columns when they are created. A PharNodeSpan also splits the file name into archive
 * and entry path once, and FileName() joins the two again.
 */
#include "model/project/NodeSpanFactory.h"

#include "model/ast/AstHelpers.h"
#include "model/project/PharProjectContainer.h"
#include "platform/StringComparison.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes {

std::shared_ptr<const INodeSpan> NodeSpanFactory::CreateSpanRef(const Syntax::Ast::GlobalCode* globalCode,
                                                                Text::Span span) {
  if (!globalCode || !globalCode->SourceUnit()) return nullptr;
  const Syntax::SourceUnit* unit = globalCode->SourceUnit();
  auto* lines = FastCast<const Text::ILineBreaks>(unit);
  // Tested before the positions are computed, because PharNodeSpan works out its own range.
  if (auto* phar = FastCast<const Project::Containers::PharProjectContainer>(Ast::AstHelpers::GetProject(unit)))
    return std::make_shared<const PharNodeSpan>(phar->ArchivePath(), lines, unit->FilePath(), span);
  LinePosition start, end;
  // A span may end exactly at the text's length. One that does not fit leaves both positions at
  // their defaults, and the reference still names the file.
  if (lines && span.IsValid() && span.End() <= lines->TextLength()) {
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.Start, start.Line, start.Character);
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.End(), end.Line, end.Character);
  }
  return std::make_shared<const AstSpanRef>(unit->FilePath(), span, start, end);
}

namespace {
std::u16string EntryPathOf(const std::u16string& archivePath, std::u16string_view fileName) {
  std::u16string_view path = fileName;
  if (Platform::OrdinalIgnoreCase::StartsWith(path, u"phar:")) path.remove_prefix(5);
  // The archive's path counts only where it starts the name, after at most
  // the slashes of the scheme.
  for (size_t at = 0; at <= 2 && at + archivePath.size() <= path.size() && !archivePath.empty(); ++at)
    if (Platform::OrdinalIgnoreCase::Equals(path.substr(at, archivePath.size()), archivePath)) {
      path.remove_prefix(at + archivePath.size());
      break;
    }
  while (!path.empty() && path.front() == u'/') path.remove_prefix(1);
  return std::u16string(path);
}
}  // namespace

PharNodeSpan::PharNodeSpan(std::u16string archivePath, std::u16string_view fileName, int32_t line, int32_t column)
    : archivePath_(std::move(archivePath)), range_(LinePosition(line, column), LinePosition(line, column)) {
  // Reads the member, since the parameter of nearly the same name was moved from.
  entryPath_ = EntryPathOf(archivePath_, fileName);
}

PharNodeSpan::PharNodeSpan(std::u16string archivePath, const Text::ILineBreaks* lines, std::u16string_view fileName, Text::Span span)
    : PharNodeSpan(std::move(archivePath), fileName, -1, -1) {
  // Replaces the (-1, -1) range left by the delegated constructor; it stays when there are no line
  // breaks or the span does not fit.
  range_ = PositionRange::Invalid();
  if (lines && span.IsValid() && span.End() <= lines->TextLength()) {
    LinePosition start, end;
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.Start, start.Line, start.Character);
    Text::TextUtils::GetLineColumnFromPosition(*lines, span.End(), end.Line, end.Character);
    range_ = PositionRange(start, end);
  }
}

std::optional<std::u16string> PharNodeSpan::FileName() const {
  // The file name was the archive itself.
  if (entryPath_.empty()) return archivePath_;
  if (!archivePath_.empty() && archivePath_.back() == u'/') return archivePath_ + entryPath_;
  return archivePath_ + u"/" + entryPath_;
}

// The pointer is never deleted, so the instance stays usable while other statics are destroyed.
const std::shared_ptr<const NodeSpanFactory>& NodeSpanFactory::Instance() {
  static const auto* instance = new std::shared_ptr<const NodeSpanFactory>(std::make_shared<const NodeSpanFactory>());
  return *instance;
}

}  // namespace Quillon::PHP::Nodes
