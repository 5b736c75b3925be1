/*
 * Builds, parses and later slims down the unit that carries the tree of one document version. The
 * constructor pins the snapshot and picks the two line-break views, ParseUnit or ParseEmptyAst
 * then fills in the tree, and FreeSourceSnapshots drops the text and leaves the views on
 * line-break data alone. One mutex guards the document, snapshot and projection handles where
 * methods copy them out, so a caller keeps its own reference after the lock is released. The
 * accessors that return the views by reference take no lock and rely on not running beside a free.
 */
#include "server/PhpSourceUnit.h"

#include "analysis/errors/ErrorSinks.h"
#include "model/ast/AstHelpers.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "server/PhpTextDocument.h"
#include "parser/CheckingNodesFactory.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

using ControlFlow::Analysis::Helpers::ErrorSink;

namespace {

std::u16string TextOf(const std::shared_ptr<const ITextSnap>& snapshot) {
  return snapshot ? std::u16string(snapshot->Text().View()) : std::u16string();
}

}  // namespace

PhpSourceUnit::PhpSourceUnit(const PhpTextDocument& document, std::shared_ptr<const ITextSnap> snapshot)
    : ParsedUnit(document.Uri().ToString()),
      uri_(document.Uri()),
      document_(document.weak_from_this()),
      features_(document.LanguageFeatures()),
      snapshot_(snapshot ? std::move(snapshot) : document.ContentSnapshotValue()) {
  SetLineBreaks(snapshot_->LineBreaksTable());
  // The aliasing pointer has an empty owner, so the unit holds no counted reference to itself and
  // can still be destroyed; copies of it must not be used after the unit is gone.
  self_ = std::shared_ptr<const Text::ILineBreaks>(std::shared_ptr<void>(), static_cast<const Text::ILineBreaks*>(this));
  auto projection = document.ProjectionValue();
  // A projection without a mapping is treated as plain text: both views are then the snapshot and
  // projection_ stays null.
  if (projection && projection->ProjectionMapping()) {
    projection_ = projection;
    sourceView_ = projection->SourceSnapshot();
    contentView_ = projection->ContentSnapshot();
  } else {
    sourceView_ = snapshot_;
    contentView_ = snapshot_;
  }
}

std::shared_ptr<const ITextSnap> PhpSourceUnit::TextSnapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (snapshot_) return snapshot_;
  auto document = document_.lock();
  return document ? document->ContentSnapshotValue() : nullptr;
}

bool PhpSourceUnit::TryGetSnapshot(std::u16string& text) const {
  auto snapshot = TextSnapshot();
  if (!snapshot) return false;
  text = TextOf(snapshot);
  return true;
}

std::shared_ptr<const PhpTextDocument> PhpSourceUnit::Document() const {
  std::lock_guard<std::mutex> guard(lock_);
  return document_.lock();
}

bool PhpSourceUnit::TryGetSourceText(std::u16string& text) const {
  std::shared_ptr<const PhpTextDocument> document;
  {
    // Only the weak pointer is read under the lock; the shared pointer then keeps the document
    // alive while its text is copied.
    std::lock_guard<std::mutex> guard(lock_);
    document = document_.lock();
  }
  if (!document) return false;
  text = TextOf(document->Snapshot());
  return true;
}

bool PhpSourceUnit::ParseUnit(Nodes::Project::IProject* project, bool editorOptions, std::vector<ErrorPtr>& errors,
                              int32_t& recoveryCount) {
  auto& pool = ErrorSink::Pool();
  auto sink = pool.Allocate();
  sink->Clear();
  // Runs on every way out, exceptions included, so a pooled sink goes back empty; the errors
  // therefore have to be copied out before the function ends.
  struct Return {
    Utilities::ObjectPool<ErrorSink>& Pool;
    std::unique_ptr<ErrorSink>& Sink;
    ~Return() {
      Sink->Clear();
      Pool.Free(std::move(Sink));
    }
  } giveBack{pool, sink};

  Syntax::Ast::PhpNodesFactory factory(shared_from_this(), sink.get(), &DocComments::DocBlockFactory::Instance());
  factory.SetLanguageLevel(static_cast<int32_t>(features_));
  factory.SetKeepLiteralText(editorOptions);
  factory.SetKeepParentheses(editorOptions);

  // The snapshot's own string where it has one (no copy of the text per parse).
  std::shared_ptr<const ITextSnap> snapshot = TextSnapshot();
  ::Quillon::Text::Compression::SharedChars chars = snapshot ? snapshot->Text() : ::Quillon::Text::Compression::SharedChars();
  std::u16string copy;
  // When there is no whole string to borrow, the characters are copied into a local that outlives
  // the parse.
  const std::u16string* text = chars.Whole();
  if (!text) {
    copy.assign(chars.View());
    text = &copy;
  }
  // PendingText hands out this pointer during the parse; it is cleared afterwards because the text
  // may be a local of this call.
  parsing_ = text;
  bool parsed = ParseText(*text, features_, Syntax::LexicalStates::INITIAL, &factory, sink.get(), recoveryCount);
  parsing_ = nullptr;
  // A parse that succeeded after recovery is flagged too: a recoveryCount of 2 with a tree sets
  // NeededRecovery, yet the function still returns true.
  if (!parsed || recoveryCount > 0) flags_ |= NeededRecovery;
  errors.assign(sink->Errors().begin(), sink->Errors().end());
  if (sink->HasSyntaxError()) flags_ |= HadSyntaxError;
  for (const auto& block : factory.PhpDocBlocks()) {
    auto* doc = FastCast<DocComments::DocBlock>(block.get());
    if (!doc) continue;
    // Aliases of a type or routine belong to it, not to the file.
    auto* element = doc->ContainingElement();
    if (FastCast<Syntax::Ast::TypeDecl>(element) || FastCast<Syntax::Ast::FunctionDecl>(element) ||
        FastCast<Syntax::Ast::MethodDecl>(element))
      continue;
    // Most blocks declare no type name: they stay unparsed until used.
    if (!doc->MayDeclareTypeNames()) continue;
    for (auto* entry = doc->FirstEntry(); entry; entry = entry->Next())
      if (auto* alias = FastCast<const DocComments::TypeAliasTag>(entry)) typeAliases_.push_back(alias);
  }
  Nodes::Ast::AstHelpers::FinalizeSourceUnitProperties(*this, project, &factory, errors);
  return Ast() != nullptr;
}

Syntax::Ast::GlobalCode* PhpSourceUnit::ParseEmptyAst(Nodes::Project::IProject* project) {
  // Only a root with an invalid span is built, so no error sink or doc-comment factory is needed;
  // the finalizing step still runs, as after a real parse.
  Syntax::Ast::BasicNodesFactory factory(shared_from_this());
  auto* tree = factory.GlobalCode(Text::Span::Invalid(), {}, Naming())->AsGlobalCode();
  SetAst(tree);
  Nodes::Ast::AstHelpers::FinalizeSourceUnitProperties(*this, project, nullptr, {});
  return tree;
}

void PhpSourceUnit::FreeSourceSnapshots() {
  // Declared ahead of the guard so that they are destroyed after it: a last reference to the text
  // or the projection is then released outside the lock.
  std::shared_ptr<const ITextSnap> snapshot;
  std::shared_ptr<const ITextProjection> projection;
  std::lock_guard<std::mutex> guard(lock_);
  document_.reset();
  snapshot = std::move(snapshot_);
  if (auto full = FastPointerCast<const TextProjection>(projection_)) {
    auto reduced = full->WithoutSnapshots();
    sourceView_ = reduced->SourceSnapshot();
    contentView_ = reduced->ContentSnapshot();
    projection = std::exchange(projection_, reduced);
  } else if (!projection_) {
    // Plain PHP now answers from the unit's own line-break table, set in the constructor, so
    // offsets still map to lines without the text.
    sourceView_ = self_;
    contentView_ = self_;
  }
}

const std::shared_ptr<const Text::ILineBreaks>& PhpSourceUnit::SourceSnapshot() const { return sourceView_; }
const std::shared_ptr<const Text::ILineBreaks>& PhpSourceUnit::ContentSnapshot() const { return contentView_; }
const std::vector<ProjectionArtifact>* PhpSourceUnit::ProjectionMapping() const {
  return projection_ ? projection_->ProjectionMapping() : nullptr;
}

std::shared_ptr<const ITextProjection> PhpSourceUnit::Projection() const {
  std::lock_guard<std::mutex> guard(lock_);
  return projection_;
}

size_t PhpSourceUnit::TreeBytes() { return Arena().BytesReserved(); }

std::shared_ptr<Syntax::SourceUnit> PhpSourceUnitProvider::CreateSourceUnit(const std::u16string&, const std::u16string&,
                                                                           Syntax::LanguageFeatures,
                                                                           Syntax::LexicalStates) const {
  throw Platform::InvalidOperationException("Should not be reached");
}

const std::shared_ptr<PhpSourceUnitProvider>& PhpSourceUnitProvider::Instance() {
  static const std::shared_ptr<PhpSourceUnitProvider> instance = std::make_shared<PhpSourceUnitProvider>();
  return instance;
}

}  // namespace Quillon::PHP::LanguageServer
