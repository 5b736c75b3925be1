#pragma once
// Every tag name the system understands: which tag class to create, the
// completion snippet the editor inserts and, for a few, a documentation link.
// The table is static; names compare ignoring ASCII case.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "phpdoc/tags/CommonTag.h"

namespace Quillon::PHP::DocComments {

struct DocTagDescriptor {
  std::function<std::unique_ptr<CommonTag>()> Factory;
  std::u16string TagName;
  // The same, shared by every tag created for it.
  SharedString SharedName;
  // Empty when the tag has no link.
  std::u16string Uri;
  bool HasUri = false;
  std::u16string Snippet;
};

class IDocTagsCatalog {
 public:
  virtual ~IDocTagsCatalog() = default;
  virtual std::unique_ptr<CommonTag> Create(const SharedString& name) const = 0;
  virtual bool TryGetTagSnippet(std::u16string_view name, std::u16string_view& snippet) const = 0;
  virtual bool TryGetTagUri(std::u16string_view name, std::u16string_view& uri) const = 0;
};

class DocTagsCatalog final : public IDocTagsCatalog {
 public:
  // The one catalogue of the process, built on first use.
  static const DocTagsCatalog& Instance();

  // A new tag for the name, never null: a known name gives its class with the
  // registered form of the name, any other name an UnknownTag named as written.
  std::unique_ptr<CommonTag> Create(const SharedString& name) const override;
  std::unique_ptr<CommonTag> Create(std::u16string_view name) const;
  // For a registered name: its snippet, true when not empty. Otherwise false
  // and an empty view.
  bool TryGetTagSnippet(std::u16string_view name, std::u16string_view& snippet) const override;
  // For a registered name with a link: the link and true.
  bool TryGetTagUri(std::u16string_view name, std::u16string_view& uri) const override;
  // The registered names in their registered form, in no particular order.
  std::vector<std::u16string_view> TagNames() const;
  // The registered tag for a name, or null.
  const DocTagDescriptor* Find(std::u16string_view name) const;

  // One factory per concrete tag class, in registration order.
  static std::vector<std::pair<std::type_index, std::function<std::unique_ptr<CommonTag>()>>> GetFactories();

  DocTagsCatalog();

 private:
  struct KeyHash {
    size_t operator()(std::u16string_view s) const noexcept;
  };
  struct KeyEqual {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
  };
  std::vector<DocTagDescriptor> descriptors_;
  std::unordered_map<std::u16string_view, size_t, KeyHash, KeyEqual> tags_;
  // The same names for Find, which every tag of every comment goes through:
  // open addressing over a power of two, a name's SlotHash picking its first
  // slot; the name is kept folded to lower case beside its slot.
  struct Slot {
    uint32_t Hash = 0;
    int32_t Index = -1;  // into descriptors_; -1 for a free slot
    std::u16string_view Folded;
  };
  // A few units of the name, folded: tag names differ in their length, ends
  // and middle, and the slot's name is compared anyway.
  static uint32_t SlotHash(std::u16string_view s);
  std::vector<std::u16string> folded_;
  std::vector<Slot> slots_;
};

}  // namespace Quillon::PHP::DocComments
