/*
 * Turns book or package records into library nodes in two phases. AddContent gathers functions,
 * types, constants, class aliases, services and package data into a temporary Building state, and
 * Finish hands these lists to the LibraryNode base and drops that state. The constructor that
 * takes a content runs both phases itself, while the incremental one leaves the calls to its
 * caller. A function alias without parameters borrows a signature through the name index in
 * Building, which may mean waiting for a later content or asking for an earlier one again. After
 * Finish the rest answers look-ups for services, configuration values, Blade components and .phar
 * archives, of which the archives are loaded on demand and cached under a mutex.
 */
#include "model/library/LibraryNodeFromContent.h"

#include <filesystem>
#include <unordered_map>

#include "analysis/PathUtils.h"
#include "model/library/AliasedTypeNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryTypeNode.h"
#include "model/library/ManualNodes.h"
#include "model/library/PrimitiveTypeExtensionNode.h"
#include "model/project/NameHelpers.h"
#include "platform/Utf.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxArena.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

// A constant without a name counts as magic. "TRUE" has 4 units and matches the first comparison,
// while "PHP_EOL" has 7 and is turned away by its length.
bool IsMagicConstantName(const std::optional<std::u16string>& name) {
  if (!name) return true;
  // Only a text of its length can equal an ASCII name ignoring case (a
  // character of one UTF-16 unit maps to one, and none of two units maps
  // into ASCII): nearly every constant of a book is none by length alone.
  if (name->size() != 4 && name->size() != 5) return false;
  return Platform::OrdinalIgnoreCase::Equals(*name, u"true") || Platform::OrdinalIgnoreCase::Equals(*name, u"false") ||
         Platform::OrdinalIgnoreCase::Equals(*name, u"null");
}

// Makes the keys of Building::Targets. Indexing and look-up must both go through it, or a name
// differing only in case would miss its target. Letters outside A to Z keep their case.
std::u16string LowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return lower;
}

// The books describe a function alias ("sizeof" of "count") by its target
// alone, without parameters: made as it stands it would take no arguments.
// Such an alias takes the signature of the first function of its target's
// name, with parameters, in the same (merged) content; aliases of methods,
// "Class::method", stay as they are.
bool IsUnsignedAlias(const PHP::Manual::Model::Function& record) { return record.Alias && !record.Parameters; }

// The alias's own return type, hint and throws win over the target's; only the parameters are
// taken without asking. The target must be one with parameters, which holds for whatever Targets
// points at.
PHP::Manual::Model::Function Signed(const PHP::Manual::Model::Function& alias, const PHP::Manual::Model::Function& target) {
  PHP::Manual::Model::Function made = alias;
  made.Parameters = target.Parameters;
  if (!made.ReturnType) made.ReturnType = target.ReturnType;
  if (!made.ReturnTypeHint) made.ReturnTypeHint = target.ReturnTypeHint;
  if (!made.Throws) made.Throws = target.Throws;
  return made;
}

}  // namespace

// The null becomes an empty ExtraFunctions, which Finish tests before calling.
LibraryNodeFromContent::LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name,
                                               std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(content, std::move(name), std::move(language), std::move(location), std::move(tables), nullptr) {}

// What a library being filled content by content keeps between contents.
struct LibraryNodeFromContent::Building {
  // May be empty; then an alias whose target lies in an earlier content makes AddContent throw.
  ContentSource Reopen;
  ExtraFunctions Extra;
  EntryList Functions, Types, Constants;
  // Held back until Finish, because the class an alias names may come in a later content.
  std::vector<std::shared_ptr<PHP::Manual::Model::ClassAlias>> ClassAliases;
  // The first function of each lower-case name that has parameters: which
  // content and where in its list.
  struct Target {
    size_t Ordinal;
    size_t Position;
  };
  // Filled with emplace, so the first function of a name stays. That is right only while contents
  // are indexed in ascending order.
  std::unordered_map<std::u16string, Target> Targets;
  // Aliases whose target has not come yet, with the place kept for their node.
  struct Pending {
    // A copy, since the caller may release the content before the target arrives.
    PHP::Manual::Model::Function Record;
    // An index into Functions, not a pointer, as the list may reallocate while it grows. It stays
    // valid because Functions is only appended to until Finish.
    size_t Slot;
  };
  std::vector<Pending> Waiting;
  // Filled content by content: package configuration values and components
  // are merged as the provider merges package contents, and every function
  // name is indexed for aliases yet to come.
  bool ContentByContent = false;
  // Every content's function names go into Targets as it comes; else only
  // once an alias needs them, the contents before it (the ordinals added so
  // far) asked for again.
  bool IndexEachContent = false;
  // Ordinals of the contents passed over so far because no alias had needed their names.
  std::vector<size_t> Unindexed;
};

LibraryNodeFromContent::LibraryNodeFromContent(const PHP::Manual::Model::Content& content, std::u16string name,
                                               std::u16string language, std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables,
                                               const ExtraFunctions& extraFunctions)
    : LibraryNodeFromContent(Incremental{}, std::move(name), std::move(language), std::move(location), std::move(tables),
                             extraFunctions) {
  building_->Functions.reserve(content.Functions.size());
  building_->Constants.reserve(content.Constants.size());
  building_->Types.reserve(content.Types.size());
  // Both flags were set by the delegated constructor for incremental filling. With a single
  // content, names are indexed only if it holds an unsigned alias, and the package data is copied
  // below instead of merged.
  building_->ContentByContent = false;
  building_->IndexEachContent = false;
  // With one content each target found has ordinal 0 too, so the missing Reopen is never needed.
  AddContent(content, 0);
  if (const auto* package = dynamic_cast<const Builtin::LibraryNodeContent*>(&content)) {
    // Copied as it stands, so a present but empty dictionary stays present, whereas merging in
    // AddContent skips an empty one.
    configs_ = package->configs;
    components_ = package->Components;
  }
  Finish();
}

LibraryNodeFromContent::LibraryNodeFromContent(Incremental incremental, std::u16string name, std::u16string language,
                                               std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(std::move(incremental), std::move(name), std::move(language), std::move(location), std::move(tables),
                             nullptr) {}

LibraryNodeFromContent::LibraryNodeFromContent(Incremental incremental, std::u16string name, std::u16string language,
                                               std::shared_ptr<const ILibraryNodeLocation> location,
                                               std::shared_ptr<const Tables::ITables> tables, ExtraFunctions extraFunctions)
    : LibraryNode(std::move(name), std::move(language), std::move(location), std::move(tables)),
      building_(std::make_unique<Building>()) {
  // Reads Reopen before the next line moves it away; swapped, the test would see a moved-from
  // function. Without a cheap Reopen each content has to be indexed when it comes.
  building_->IndexEachContent = !(incremental.ReopenIsCheap && incremental.Reopen);
  building_->Reopen = std::move(incremental.Reopen);
  building_->Extra = std::move(extraFunctions);
  building_->ContentByContent = true;
}

// The ordinal must be the number Reopen understands for this content, since it is stored with each
// indexed name. The order of calls matters as well: the first target of a function name wins, but
// the last definition of a service or configuration key does.
void LibraryNodeFromContent::AddContent(const PHP::Manual::Model::Content& content, size_t ordinal) {
  if (!building_) throw std::logic_error("The library is finished.");
  Building& b = *building_;
  // Names first, so an alias finds a target further down its own list. One
  // content alone needs them only when it has aliases; filled content by
  // content, a later content's alias may ask for any of them: they are
  // indexed as each content comes, or, where the earlier contents are kept,
  // from the first alias on, the earlier ones first.
  auto index = [&b](const PHP::Manual::Model::Content& indexed, size_t at) {
    for (size_t i = 0; i < indexed.Functions.size(); ++i) {
      const auto& record = indexed.Functions[i];
      // Functions without parameters are left out, so an unsigned alias can never serve as another
      // alias's target.
      if (record && record->Name && record->Parameters) b.Targets.emplace(LowerAscii(*record->Name), Building::Target{at, i});
    }
  };
  // True from the start when each content is indexed, even if this one has no alias, since a later
  // content may ask for its names.
  bool anyAlias = b.IndexEachContent;
  for (const auto& record : content.Functions) anyAlias = anyAlias || (record && IsUnsignedAlias(*record));
  if (b.ContentByContent && !b.IndexEachContent) {
    if (anyAlias) {
      // Earlier contents go in before this one so that emplace keeps the first function of a name.
      // If contents 0 and 2 both define "count" and content 2 brings the first alias, the entry
      // points at content 0.
      for (size_t earlier : b.Unindexed) {
        auto kept = b.Reopen(earlier);
        if (!kept) throw std::runtime_error("A content read again differs from its first reading.");
        index(*kept, earlier);
      }
      b.Unindexed.clear();
      // From the first alias on, each later content must be indexed as it comes, because an alias
      // may now be waiting for one of its names.
      b.IndexEachContent = true;
    } else {
      b.Unindexed.push_back(ordinal);
    }
  }
  // Must precede both loops below: the first looks for targets that have just arrived, the second
  // for targets anywhere in this content's own list.
  if (anyAlias) index(content, ordinal);
  // Aliases of earlier contents whose target is one of these.
  for (size_t p = 0; p < b.Waiting.size();) {
    // A waiting alias had no entry in Targets when it was queued, so one found now was added by
    // this content. That is why Position can index content.Functions without a check of the
    // ordinal.
    auto it = b.Targets.find(LowerAscii(*b.Waiting[p].Record.Alias));
    if (it == b.Targets.end()) {
      ++p;
      continue;
    }
    // Filling the kept slot leaves the alias where its record stood in the merged order, not where
    // its target arrived.
    b.Functions[b.Waiting[p].Slot] = Entry(
        std::make_shared<const PHP::Manual::Model::Function>(Signed(b.Waiting[p].Record, *content.Functions[it->second.Position])),
        EntryKind::Function);
    // The next waiting alias moves into position p, so p is not advanced here; advancing it would
    // skip that alias.
    b.Waiting.erase(b.Waiting.begin() + static_cast<std::ptrdiff_t>(p));
  }

  // Keeps the last content asked for again, so a run of aliases into the same earlier content
  // reads it once.
  std::shared_ptr<const PHP::Manual::Model::Content> reopened;  // an earlier content, when an alias needs it
  size_t reopenedOrdinal = 0;
  for (const auto& record : content.Functions) {
    if (!record) continue;
    if (!IsUnsignedAlias(*record)) {
      b.Functions.emplace_back(record, EntryKind::Function);
      continue;
    }
    auto it = b.Targets.find(LowerAscii(*record->Alias));
    if (it == b.Targets.end()) {
      // The slot is the size before the placeholder is added: with 7 functions listed, the alias
      // gets slot 7 and the empty entry lands there. A later content or Finish replaces it.
      b.Waiting.push_back({*record, b.Functions.size()});
      b.Functions.emplace_back(nullptr, EntryKind::Function);
      continue;
    }
    const PHP::Manual::Model::Content* source = &content;
    if (it->second.Ordinal != ordinal) {
      if (!b.Reopen) throw std::logic_error("An alias's target lies in a content that cannot be read again.");
      if (!reopened || reopenedOrdinal != it->second.Ordinal) {
        reopened = b.Reopen(it->second.Ordinal);
        reopenedOrdinal = it->second.Ordinal;
      }
      // The stored position holds only if the second reading has the same list as the first, so a
      // missing content, a shorter list or a null record is an error, not a guess at another
      // target.
      if (!reopened || it->second.Position >= reopened->Functions.size() || !reopened->Functions[it->second.Position])
        throw std::runtime_error("A content read again differs from its first reading.");
      // Borrowed from the shared pointer above, which keeps the content alive while the signature
      // is copied.
      source = reopened.get();
    }
    b.Functions.emplace_back(std::make_shared<const PHP::Manual::Model::Function>(Signed(*record, *source->Functions[it->second.Position])),
                             EntryKind::Function);
  }
  for (const auto& record : content.Constants) {
    if (!record) continue;
    b.Constants.emplace_back(record, IsMagicConstantName(record->Name) ? EntryKind::MagicConstant : EntryKind::Constant);
  }
  for (const auto& record : content.Types) {
    // A type without a name passes; only null records and reserved names are dropped.
    if (!record || (record->Name && Helpers::NameHelpers::IsReservedTypeName(*record->Name))) continue;
    b.Types.emplace_back(record, EntryKind::Type);
  }
  b.ClassAliases.insert(b.ClassAliases.end(), content.ClassAliases.begin(), content.ClassAliases.end());
  for (const auto& definition : content.Services) {
    if (!definition || !definition->ServiceName) continue;  // a nameless definition cannot be asked for
    // A later definition replaces an earlier one, but the name is listed once. Names match
    // regardless of case: after "Cache" and then "cache", the second definition answers and
    // Services lists "Cache".
    auto [it, added] = services_.insert_or_assign(*definition->ServiceName, definition);
    if (added) serviceNames_.push_back(*definition->ServiceName);
  }
  if (b.ContentByContent) {
    if (const auto* package = dynamic_cast<const Builtin::LibraryNodeContent*>(&content)) {
      if (package->configs && !package->configs->empty()) {
        if (!configs_) configs_.emplace();
        // A later content's value replaces an earlier one for the same key, even when the later
        // value is null.
        for (const auto& [key, value] : *package->configs) (*configs_)[key] = value;
      }
      if (package->Components) {
        if (!components_) components_.emplace();
        // Appended without looking for duplicates, so a component found in two contents is listed
        // twice.
        components_->insert(components_->end(), package->Components->begin(), package->Components->end());
      }
    }
  }
}

void LibraryNodeFromContent::Finish() {
  if (!building_) throw std::logic_error("The library is finished.");
  // Moving the state out first leaves building_ null, so a further AddContent or Finish throws,
  // also after a failure part of the way through.
  std::unique_ptr<Building> b = std::move(building_);
  // Aliases whose target never came stay as the books have them.
  for (auto& pending : b->Waiting)
    b->Functions[pending.Slot] = Entry(std::make_shared<const PHP::Manual::Model::Function>(std::move(pending.Record)), EntryKind::Function);
  // Extra functions follow all those of the records. They are made before the types, functions and
  // constants are set, so the callback cannot look those up in the owner.
  if (b->Extra) {
    NodeList extra;
    b->Extra(*this, extra);
    for (auto& node : extra) b->Functions.emplace_back(std::move(node));
  }
  // Has to come before the class aliases, which look for their targets among the library's types.
  SetTypes(std::move(b->Types));
  AddClassAliases(b->ClassAliases);
  if (configs_) {
    for (const auto& [key, value] : *configs_) {
      // A key with a null value gets no literal: Configs still lists it, but TryGetConfigValue
      // answers false.
      if (!value) continue;
      if (!arena_) arena_ = std::make_unique<Syntax::SyntaxArena>();
      // The literal has no source text behind it, hence the empty span. The arena owns it, so the
      // map holds plain pointers.
      configLiterals_[key] = Syntax::Ast::StringLiteral::Create(*arena_, Text::Span(), *value);
    }
  }
  SetFunctions(std::move(b->Functions));
  SetConstants(std::move(b->Constants));
  // Comes after AddClassAliases, which still interns names.
  FreeStringTable();
}

// Defined here because Building and SyntaxArena are incomplete types in the header, and the unique
// pointers need them complete to delete them.
LibraryNodeFromContent::~LibraryNodeFromContent() = default;

void LibraryNodeFromContent::AddClassAliases(const std::vector<std::shared_ptr<PHP::Manual::Model::ClassAlias>>& records) {
  if (records.empty()) return;
  // Against the types made so far; of two of one name the later counts.
  NodeList aliases;
  for (const auto& record : records) {
    if (!record) continue;
    // A missing name is parsed as an empty one. A record lacking both names then compares equal to
    // itself below and is dropped if no type matches.
    auto alias = Syntax::QualifiedName::Parse(record->Alias ? *record->Alias : u"", false);
    auto className = Syntax::QualifiedName::Parse(record->ClassName ? *record->ClassName : u"", false);
    const Entry* entry = LastTypeNamed(className);
    const ITypeNode* target = entry ? FastCast<const ITypeNode>(NodeOf(*entry)) : nullptr;
    if (!target) {
      // The class is not among this library's types, so the pair is kept for Types to resolve
      // through the tables. An alias of another alias from the same list ends here too, since the
      // new nodes are added only after the loop.
      if (!alias.Equals(className)) foreignAliases_.emplace_back(alias, className);
      continue;
    }
    // A primitive name gets an extension as well as the alias node below. The extension's pointer
    // to its target has an empty owner and counts nothing, so the target must be kept alive by the
    // library.
    if (alias.IsPrimitiveTypeName())
      extensions_.push_back(std::make_shared<PrimitiveTypeExtensionNode>(std::shared_ptr<const ITypeNode>(std::shared_ptr<void>(), target)));
    aliases.push_back(std::make_unique<AliasedTypeNode>(target, Intern(alias), this));
  }
  AddTypes(std::move(aliases));
  SetClassAliases(foreignAliases_);
}

// Foreign aliases are resolved afresh on each call, so their nodes are new objects each time and
// must not be compared by address between calls.
Sequence<std::shared_ptr<const ITypeNode>> LibraryNodeFromContent::Types() const {
  auto own = LibraryNode::Types();
  if (extensions_.empty() && foreignAliases_.empty()) return own;
  std::vector<std::shared_ptr<const ITypeNode>> more;
  // The extensions handed out share ownership of the whole library, which keeps both them and
  // their targets alive. If no shared pointer owns the library, self is null and they own nothing.
  auto self = weak_from_this().lock();
  for (const auto& extension : extensions_) more.push_back(std::shared_ptr<const ITypeNode>(self, extension.get()));
  for (const auto& [alias, className] : foreignAliases_) {
    // A class the tables do not know is left out of this answer; a later call asks again.
    auto target = FastPointerCast<const ITypeNode>(AliasTables().GetClass(className));
    if (target) more.push_back(std::make_shared<AliasedTypeNode>(std::move(target), alias, nullptr));
  }
  return Sequence<std::shared_ptr<const ITypeNode>>::ConcatSafe(own, Sequence<std::shared_ptr<const ITypeNode>>::FromVector(std::move(more)));
}

// With a an alias of b, b of c, and c naming a class, the three look-ups reach the class; one more
// hop gives false. The bound also ends a cycle of aliases. On false, className is left empty.
bool LibraryNodeFromContent::TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const {
  className = Syntax::QualifiedName();
  if (services_.empty()) return false;
  std::u16string current = service;
  // The asked name and two alias hops: a longer chain is not followed.
  for (int lookups = 0; lookups < 3; ++lookups) {
    auto it = services_.find(current);
    if (it == services_.end()) return false;
    const auto& definition = *it->second;
    // A definition with both a class and an alias target answers with its class.
    if (definition.ServiceClass) {
      className = Syntax::QualifiedName::Parse(*definition.ServiceClass, false);
      return true;
    }
    if (!definition.ServiceAliasTarget) return false;
    current = *definition.ServiceAliasTarget;
  }
  return false;
}

// Reports the one definition as stored, following no alias. True means only that the service
// exists: className is empty for a pure alias, and alias is empty when there is no target.
bool LibraryNodeFromContent::TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                                         std::optional<std::u16string>& alias) const {
  className = Syntax::QualifiedName();
  alias.reset();
  auto it = services_.find(service);
  if (it == services_.end()) return false;
  className = Syntax::QualifiedName::Parse(it->second->ServiceClass ? *it->second->ServiceClass : u"", false);
  alias = it->second->ServiceAliasTarget;
  return true;
}

// Includes keys whose value is null, so a listed key may still have no literal.
std::vector<std::u16string> LibraryNodeFromContent::Configs() const {
  std::vector<std::u16string> keys;
  if (configs_)
    for (const auto& entry : *configs_) keys.push_back(entry.first);
  return keys;
}

bool LibraryNodeFromContent::TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const {
  auto it = configLiterals_.find(key);
  // The output is set to null on a miss, so no earlier pointer is left in it.
  value = it == configLiterals_.end() ? nullptr : it->second;
  return value != nullptr;
}

// Returns copies in stored order, and an empty list when no content brought components.
std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::ComponentsOf(
    Frameworks::Blade::BladeComponentType type) const {
  std::vector<Frameworks::Blade::BladeComponentMeta> result;
  if (components_)
    for (const auto& component : *components_)
      if (component.Type == type) result.push_back(component);
  return result;
}

std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::Views() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::View);
}
std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::Components() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::ViewComponent);
}
std::vector<Frameworks::Blade::BladeComponentMeta> LibraryNodeFromContent::LivewireViews() const {
  return ComponentsOf(Frameworks::Blade::BladeComponentType::LivewireView);
}

// The cache key is the path text as given. The folder check ignores case but the key does not, so
// two spellings of one path are opened and kept separately.
std::shared_ptr<Project::IPharProject> LibraryNodeFromContent::GetPharFile(std::u16string_view path) const {
  const auto* location = FastCast<const ComposerNodesLocation>(LocationObject().get());
  if (location == nullptr || !location->PackageRoot()) return nullptr;
  if (!ControlFlow::PathUtils::IsSubPath(*location->PackageRoot(), path, Platform::StringComparison::OrdinalIgnoreCase))
    return nullptr;
  const std::u16string key(path);
  {
    // The inner block releases the lock before the disk is touched, so opening a large archive
    // does not hold up look-ups of others.
    std::lock_guard lock(pharMutex_);
    if (auto it = phars_.find(key); it != phars_.end()) return it->second;
  }
  const std::string file = Platform::Utf16ToUtf8(key);
  std::error_code error;
  // The error-code form gives false instead of throwing when the path cannot be examined. The null
  // answer is not cached, so a file that appears later is found.
  if (!std::filesystem::is_regular_file(std::filesystem::path(file), error)) return nullptr;
  // Opened outside the lock: two first readers may both open it, the last stored stays.
  Phar::PharFile archive = Phar::PharFile::OpenPharFile(file);
  auto project = std::make_shared<PharProject>(archive);
  project->Initialize(archive);
  std::lock_guard lock(pharMutex_);
  // If two threads opened the same archive, this replaces the first one's entry. The first caller
  // keeps its own project through its shared pointer, so neither is left without one.
  phars_[key] = project;
  return project;
}

LibraryNodeFromContent::PharProject::PharProject(const Phar::PharFile& file) : PharProjectContainer(&file) {}

Project::FileNodePtr LibraryNodeFromContent::PharProject::CreateNode(const std::u16string&, const std::u16string& fullPath,
                                                                      const std::u16string& content) {
  // The entry holds a plain pointer back to this project, which GetContent compares to recognise
  // its own entries.
  return std::make_shared<PharEntryFileInfo>(fullPath, content, this);
}

// Answers from the text the entry already carries. A node of another kind, or an entry of another
// archive, goes to the base class.
std::optional<std::u16string> LibraryNodeFromContent::PharProject::GetContent(const Project::IFileInfo& node) const {
  if (const auto* entry = FastCast<const PharEntryFileInfo>(&node); entry && entry->Project() == this) return entry->Text();
  return PharProjectContainer::GetContent(node);
}

PhpManualLibrary::PhpManualLibrary(const PHP::Manual::Model::Content& content, std::u16string name, std::u16string language,
                                   std::shared_ptr<const ILibraryNodeLocation> location,
                                   std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(content, std::move(name), std::move(language), std::move(location), std::move(tables),
                             [](const LibraryNode& owner, NodeList& functions) {
                               // This constructor's base runs Finish, so the callback is called
                               // while the PhpManualLibrary part is not yet constructed. It may
                               // use the owner only as a LibraryNode.
                               for (auto& function : Builtin::ManualNodes::GetFunctions(owner)) functions.push_back(std::move(function));
                             }) {}

PhpManualLibrary::PhpManualLibrary(Incremental incremental, std::u16string name, std::u16string language,
                                   std::shared_ptr<const ILibraryNodeLocation> location,
                                   std::shared_ptr<const Tables::ITables> tables)
    : LibraryNodeFromContent(std::move(incremental), std::move(name), std::move(language), std::move(location), std::move(tables),
                             [](const LibraryNode& owner, NodeList& functions) {
                               // Kept in the building state and called by Finish, once the object
                               // is fully constructed, unlike in the constructor above.
                               for (auto& function : Builtin::ManualNodes::GetFunctions(owner)) functions.push_back(std::move(function));
                             }) {}

// Neither constructor nor Finish calls this, so the library has these variables only after a
// caller asks for them.
void PhpManualLibrary::SetConsoleGlobalVariables() { SetGlobalVars(Builtin::ManualNodes::MakeConsoleGlobals(this)); }

}  // namespace Quillon::PHP::Nodes::Library
