#pragma once
// Where a library node is declared and where its documentation is: the
// library's location object answers for all its nodes. A node without a file
// gets a pseudo-code file: its declaration printed as PHP into the user's
// cache folder, so that go-to-definition has something to open.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/contracts/INode.h"
#include "model/contracts/Locations.h"

namespace Quillon::PHP::Nodes::Library {

class BaseLibraryNode;

class ILibraryNodeLocation {
 public:
  virtual ~ILibraryNodeLocation() = default;
  virtual std::shared_ptr<const INodeSpan> GetNodeSpan(const INode* node) const = 0;
  virtual bool TryGetHelpUri(const INode* node, std::u16string& address) const = 0;
};

// Help addresses only when absolute (and not file:); library nodes have no
// declaration location.
class DefaultLibraryNodeLocation : public ILibraryNodeLocation {
 public:
  std::shared_ptr<const INodeSpan> GetNodeSpan(const INode* node) const override;
  bool TryGetHelpUri(const INode* node, std::u16string& address) const override;
};

// A package's stub: addresses are files below the package folder (also
// inside a .phar), with the line after '#'.
class ComposerNodesLocation : public DefaultLibraryNodeLocation {
 public:
  explicit ComposerNodesLocation(std::optional<std::u16string> packageRoot) : packageRoot_(std::move(packageRoot)) {}
  std::shared_ptr<const INodeSpan> GetNodeSpan(const INode* node) const override;
  const std::optional<std::u16string>& PackageRoot() const { return packageRoot_; }

 private:
  std::optional<std::u16string> packageRoot_;
};

// The location of a library node: a real file and line, or a pseudo-code file
// made on first use. The node must outlive the span (the caller keeps the
// library alive through the node's shared pointer).
class LibraryNodeSpan final : public INodeSpan {
 public:
  // Pseudo-code.
  explicit LibraryNodeSpan(const BaseLibraryNode* node);
  LibraryNodeSpan(const BaseLibraryNode* node, std::u16string fileName, LinePosition position);

  bool IsPseudoCode() const override { return isPseudoCode_; }
  std::optional<std::u16string> FileName() const override;
  LinePosition Position() const override;
  LinePosition PositionInFile() const override { return Position(); }
  PositionRange RangeInFile() const override {
    LinePosition p = Position();
    return PositionRange(p, p);
  }

  // The pseudo-code text and the declaration's line and column in it.
  bool IsPseudoCode(std::u16string& text, int32_t& line, int32_t& column) const;

  // Where pseudo-code files go: $XDG_CACHE_HOME (or ~/.cache) / quillon-php /
  // "$Metadata$", private to the user. Tests point it elsewhere.
  static std::filesystem::path MetadataFolder();
  static void SetMetadataFolderForTesting(std::optional<std::filesystem::path> folder);
  // The folder of a library's pseudo-code files: the FNV-1a hash of the name
  // in hexadecimal, "$" and the name's last '/'-part with ':', '?', '*' as '.'
  // (and any byte outside [A-Za-z0-9._$-] as %XX).
  static std::u16string FolderName(std::u16string_view libraryName);

 private:
  void EnsureFile() const;

  const BaseLibraryNode* node_;
  mutable std::mutex mutex_;  // guards the first computation
  mutable bool computed_ = false;
  mutable std::optional<std::u16string> fileName_;
  mutable LinePosition position_{0, 0};
  bool isPseudoCode_;
};

}  // namespace Quillon::PHP::Nodes::Library
