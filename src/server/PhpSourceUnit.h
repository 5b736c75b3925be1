#pragma once
// The parsed form of one version of a document: its tree and what the model
// hangs on a file, with the snapshot it was parsed from and, for a template,
// the projection that maps the parsed PHP back to it. A unit belongs to one
// parse; a document that is not open keeps only the tree and the line-break
// tables (FreeSourceSnapshots).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "frame/ClientUri.h"
#include "model/contracts/Projects.h"
#include "server/TextProjection.h"
#include "parser/ParsedFileUnit.h"
#include "parser/SourceUnitProvider.h"

namespace Quillon::PHP::LanguageServer {

class PhpTextDocument;

class PhpSourceUnit final : public Syntax::ParsedUnit,
                            public ITextProjection,
                            public ControlFlow::Nodes::ISourceUnitWithTypeDefs,
                            public std::enable_shared_from_this<PhpSourceUnit> {
 public:
  enum Flags : uint8_t { StrictTypesFlag = 1, NeededRecovery = 2, HadSyntaxError = 4 };
  using ErrorPtr = std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>;

  // The document's content snapshot when no snapshot is given.
  PhpSourceUnit(const PhpTextDocument& document, std::shared_ptr<const ITextSnap> snapshot = nullptr);

  // The snapshot parsed; the document's content while the unit has none; none
  // once the document is gone as well.
  std::shared_ptr<const ITextSnap> TextSnapshot() const;
  bool TryGetSnapshot(std::u16string& text) const;
  // The document's current text (a template itself, not its PHP); false once
  // the document is gone.
  bool TryGetSourceText(std::u16string& text) const;
  // The document's URI, kept after the document is let go.
  const ::Quillon::LanguageServer::TextDocument::ClientUri& Uri() const { return uri_; }
  // The document parsed; none once the unit let it go (FreeSourceSnapshots).
  std::shared_ptr<const PhpTextDocument> Document() const;

  // Parses the text; true when a tree came out. `editorOptions` keeps literal
  // texts and parenthesised expressions, for documents open in the editor.
  bool ParseUnit(Nodes::Project::IProject* project, bool editorOptions, std::vector<ErrorPtr>& errors,
                 int32_t& recoveryCount);
  // Gives the unit a tree without statements.
  Syntax::Ast::GlobalCode* ParseEmptyAst(Nodes::Project::IProject* project);
  // Drops the document and the text; the tree, the declarations and the
  // mapping (as line-break tables) stay.
  void FreeSourceSnapshots();

  // The type aliases declared by the file's own doc comments (outside any
  // type declaration); a project's configured aliases join them once the
  // project knows any.
  std::span<const DocComments::TypeAliasTag* const> TypeDefs() const override { return typeAliases_; }

  uint8_t UnitFlags() const { return static_cast<uint8_t>(flags_ | (StrictTypes() ? StrictTypesFlag : 0)); }
  const std::u16string* PendingText() const override { return parsing_; }

  // The projection, not to be read while FreeSourceSnapshots runs (the parsing
  // thread frees before it publishes the unit; Dispose frees on the request loop).
  const std::shared_ptr<const Text::ILineBreaks>& SourceSnapshot() const override;
  const std::shared_ptr<const Text::ILineBreaks>& ContentSnapshot() const override;
  const std::vector<ProjectionArtifact>* ProjectionMapping() const override;
  // The projection property: a full projection, its line-break form once
  // freed, or none for plain PHP.
  std::shared_ptr<const ITextProjection> Projection() const;

  // What the unit holds beside the text it shares with its document: the
  // tree's arena and the comment data, for memory accounting.
  size_t TreeBytes();

 private:
  mutable std::mutex lock_;
  ::Quillon::LanguageServer::TextDocument::ClientUri uri_;
  std::weak_ptr<const PhpTextDocument> document_;
  Syntax::LanguageFeatures features_;
  std::shared_ptr<const ITextSnap> snapshot_;
  std::shared_ptr<const ITextProjection> projection_;
  std::shared_ptr<const Text::ILineBreaks> sourceView_;
  std::shared_ptr<const Text::ILineBreaks> contentView_;
  // Answers line-break questions as the unit, without owning it.
  std::shared_ptr<const Text::ILineBreaks> self_;
  const std::u16string* parsing_ = nullptr;
  std::vector<const DocComments::TypeAliasTag*> typeAliases_;
  uint8_t flags_ = 0;
};

// The source-unit provider service of the server's projects. Every unit of the
// server is a PhpSourceUnit made for its document and parsed by it, so the
// model's way of making units from bare text must never be taken here.
class PhpSourceUnitProvider final : public Syntax::SourceUnitProvider {
 public:
  std::shared_ptr<Syntax::SourceUnit> CreateSourceUnit(const std::u16string& text, const std::u16string& filePath,
                                                       Syntax::LanguageFeatures features,
                                                       Syntax::LexicalStates initialState) const override;
  static const std::shared_ptr<PhpSourceUnitProvider>& Instance();
};

}  // namespace Quillon::PHP::LanguageServer
