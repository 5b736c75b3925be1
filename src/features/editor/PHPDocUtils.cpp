#include "features/editor/PHPDocUtils.h"

#include "phpdoc/tags/TypedTags.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Features::Editor {

namespace {

bool Within(Text::Span span, std::int32_t position) {
  return span.IsValid() && span.Start <= position && position <= span.End();
}

}  // namespace

bool PHPDocUtils::IsInTypeName(DocComments::DocBlock* block, std::int32_t position) {
  if (!block || position < 0) return false;
  const Text::Span span = block->Span();
  if (position < span.Start || position >= span.End()) return false;
  block->EnsureParsed();
  for (auto* entry = block->Entries(); entry; entry = entry->Next()) {
    const Text::Span entrySpan = entry->Span();
    if (position < entrySpan.Start || position >= entrySpan.End()) continue;
    // An import names a type of another declaration: only that name counts.
    if (auto* import = FastCast<DocComments::TypeImportTag>(entry)) return Within(import->ImportedTypeSpan(), position);
    if (auto* tag = FastCast<DocComments::TypeVarDescTag>(entry))
      if (Within(tag->TypeNameSpan(), position)) return true;
  }
  return false;
}

}  // namespace Quillon::PHP::Features::Editor
