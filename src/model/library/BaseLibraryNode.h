#pragma once
// The base of every node read from a stub record (a manual book or a package
// stub) rather than parsed from source: the owner link, documentation texts
// in the library's language, the documentation address with its line, name
// interning through the library's string table, and version compatibility.
//
// Nodes are built on one thread while their library is built and are
// read-only afterwards; the library owns them, owner links are plain pointers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/contracts/INode.h"
#include "model/contracts/Tables.h"
#include "model/library/LibraryNodeCompatibility.h"
#include "model/library/LibraryNodeText.h"
#include "model/library/ManualModel.h"
#include "model/project/BaseNode.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes::Library {

class LibraryNode;

class BaseLibraryNode : public BaseNode, public virtual INodePlatform, public virtual INodeWithSeeAlso {
 public:
  // owner: the declaring type of a member, the library of a top-level node,
  // null for a library.
  explicit BaseLibraryNode(const BaseNode* owner) : BaseNode(owner), library_(FindLibrary(owner)) {}

  // The first library node along the owner links, the node itself included.
  const Library::LibraryNode* LibraryNode() const;
  // The tables of the first library (its tables) or parsed declaration (its
  // project's) along the owner links.
  static bool TryGetTables(const BaseNode* node, std::shared_ptr<const Tables::ITables>& tables);

  // The shared special-method names for __construct, __tostring, __get, __set
  // and __call (so __toString is "__tostring"); other texts interned.
  Syntax::Name InternName(std::u16string_view text) const;
  // The text as the node stores it.
  std::u16string Intern(std::u16string_view text) const;
  Syntax::QualifiedName Intern(const Syntax::QualifiedName& name) const;
  // Namespace parts interned; the library shares one array per namespace.
  virtual std::vector<Syntax::Name> Intern(std::vector<Syntax::Name> names) const;

  // "address#line": the line after '#' (0 when it does not parse), the
  // address into the library's pool while it is being built.
  void StoreUri(std::u16string_view address);
  bool TryGetUri(std::u16string& address, int32_t& line) const;
  int32_t Line() const { return line_; }

  // The text of the library's language, else "en"; an empty text of the
  // language stores nothing (no fallback).
  void StoreSummary(const std::optional<Manual::Model::LocalizedString>& text);
  void StoreReturnSummary(const std::optional<Manual::Model::LocalizedString>& text);
  void StoreParamSummary(const std::optional<Manual::Model::LocalizedString>& text, int32_t index);
  void StoreThrows(const std::optional<Manual::Model::OrderedDictionary<std::u16string, std::optional<Manual::Model::LocalizedString>>>& throws);
  void StoreSeeAlso(const std::optional<std::u16string>& text);

  bool TryGetSummary(std::u16string& summary) const override;
  std::optional<std::u16string> SeeAlso() const override;
  const LibraryNodeText* Texts() const { return texts_.get(); }
  // (exception class, text) of every stored exception, the last stored first.
  static std::vector<std::pair<std::u16string, std::u16string>> ResolveThrows(const BaseLibraryNode* node);

  std::optional<std::u16string> F1HelpUrl() const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;

  // The node's record, or the shared "any" one.
  virtual std::shared_ptr<const LibraryNodeCompatibility> Compatibility() const;
  PlatformCheckResult CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                          std::optional<Environments::Version>& version,
                                          std::optional<std::u16string>& message,
                                          std::optional<std::u16string>& replacement) const override;

  // Appends the node's PHP pseudo-code; the target sets lineIndex to the
  // index of its declaration's header line.
  virtual void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const = 0;

 protected:
  // A summary computed on every read, in front of the stored texts.
  void StoreSummaryGetter(std::function<std::u16string()> getter);
  // The "any" record or null removes the node's own.
  void SetCompatibility(std::shared_ptr<const LibraryNodeCompatibility> record);

 private:
  // The chosen entry of a localized text (a view into it); none to store nothing.
  std::optional<std::u16string_view> ChooseText(const std::optional<Manual::Model::LocalizedString>& text) const;

  // The library of the owner links, found once: every text and name a node
  // stores while it is built asks for it.
  static const Library::LibraryNode* FindLibrary(const BaseNode* owner);

  const Library::LibraryNode* library_;
  LibraryNodeText::Chain texts_;
  int32_t line_ = 0;
  int32_t addressId_ = 0;
  std::shared_ptr<const LibraryNodeCompatibility> compatibility_;
};

}  // namespace Quillon::PHP::Nodes::Library
