#pragma once
// The symbol file of one Composer package: the package's declarations in the
// books' record model, plus the framework data found in it (configuration
// keys, translation keys, Blade components, routes), so that a later start
// builds the package's library without parsing it. One file holds one
// content as compact UTF-8 JSON in a gzip stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/Frameworks.h"
#include "model/library/ManualModel.h"
#include "platform/Json.h"

namespace Quillon::PHP::Nodes::Builtin {

using Frameworks::Blade::BladeComponentMeta;
using Frameworks::Laravel::LaravelRoute;

// Text to text or null, in insertion order, keys compared ordinally.
using TextMap = PHP::Manual::Model::OrderedDictionary<std::u16string, std::optional<std::u16string>>;

struct LibraryNodeContent : PHP::Manual::Model::Content {
  // What the writer stamps; a reader refuses files older than it asks for.
  static constexpr int32_t CurrentVersion = 18;

  int32_t nodes_v = 0;
  std::optional<TextMap> configs;
  std::optional<TextMap> LangIds;
  std::optional<std::vector<BladeComponentMeta>> Components;
  std::optional<std::vector<std::shared_ptr<LaravelRoute>>> Routes;
};

// A package: its Composer name and version text.
struct StubId {
  std::optional<std::u16string> name;
  std::optional<std::u16string> version;

  bool operator==(const StubId&) const = default;
  size_t GetHashCode() const;
  // name.version.json.gz, or name.json.gz without a version.
  static std::u16string ToJsonGzFileName(std::u16string_view name, std::u16string_view version);
};

struct StubContent {
  StubId stub;
  std::shared_ptr<LibraryNodeContent> content;
};

// Reading (lenient: comments and trailing commas, unknown keys skipped) and
// writing (compact, defaults left out) of package files and package ids.
struct LibraryNodeContentContext {
  // Null for a JSON null. Malformed JSON or a value of the wrong kind throws
  // Platform::JsonException.
  static std::shared_ptr<LibraryNodeContent> ReadContent(std::string_view json);
  // The same content, and a large file's records handed to `sink` while the
  // file is still being read, so their nodes can be built meanwhile: the
  // pieces of its function, constant and type lists, each list in order, one
  // call at a time, then the returned content itself with those lists still
  // empty. `handedOver` tells whether that happened; when it is false (a
  // small file, or one read in one pass after all), whatever the sink got
  // does not stand for the content. The pieces' records are moved into the
  // content once the sink has had the last.
  using PieceSink = std::function<void(const std::shared_ptr<const PHP::Manual::Model::Content>& piece)>;
  static std::shared_ptr<LibraryNodeContent> ReadContent(std::string_view json, const PieceSink& sink, bool& handedOver);
  static std::optional<std::vector<StubId>> ReadStubIds(std::string_view json);

  // A package file as gzip members (any gzip reader reads it as one
  // stream): the records of each long list in runs of members labelled with
  // the list, each member inflated and its records read in one task, and the
  // rest of the object in members of its own.
  static std::vector<uint8_t> CompressInMembers(std::string_view json);
  // The content of a file of such members, read so, the sink as for
  // ReadContent; null for any other file, and for one that does not hold
  // what its labels say (read it whole then: the answer, errors included,
  // is the one-pass reader's).
  static std::shared_ptr<LibraryNodeContent> ReadMembers(std::span<const uint8_t> file, const PieceSink& sink, bool& handedOver);

  static void Write(Platform::JsonWriter& writer, const LibraryNodeContent& content);
  static std::string ToJson(const LibraryNodeContent& content);
  static std::string ToJson(const std::vector<StubId>& ids);

  // Every stored key equal.
  static bool Equals(const LibraryNodeContent& a, const LibraryNodeContent& b);
};

}  // namespace Quillon::PHP::Nodes::Builtin

namespace Quillon::PHP::Manual::Model {

template <>
struct RecordKeys<Nodes::Frameworks::Blade::BladeComponentMeta::CompletionItem> {
  using R = Nodes::Frameworks::Blade::BladeComponentMeta::CompletionItem;
  static constexpr auto Keys = std::make_tuple(Key("name", &R::Name), Key("summary", &R::Summary));
};
template <>
struct RecordKeys<Nodes::Frameworks::Blade::BladeComponentMeta> {
  using R = Nodes::Frameworks::Blade::BladeComponentMeta;
  static constexpr auto Keys = std::make_tuple(Key("type", &R::Type), Key("namespace", &R::Namespace),
                                               Key("rawname", &R::RawName), Key("className", &R::ClassName),
                                               Key("Attributes", &R::Attributes));
};
template <>
struct RecordKeys<Nodes::Frameworks::Laravel::LaravelRoute> {
  using R = Nodes::Frameworks::Laravel::LaravelRoute;
  static constexpr auto Keys =
      std::make_tuple(Key("name", &R::RouteName), Key("description", &R::Description), Key("uri", &R::Uri));
};
template <>
struct RecordKeys<Nodes::Builtin::StubId> {
  using R = Nodes::Builtin::StubId;
  static constexpr auto Keys = std::make_tuple(Key("name", &R::name), Key("version", &R::version));
};
template <>
struct RecordKeys<Nodes::Builtin::StubContent> {
  using R = Nodes::Builtin::StubContent;
  static constexpr auto Keys = std::make_tuple(Key("stub", &R::stub), Key("content", &R::content));
};
template <>
struct RecordKeys<Nodes::Builtin::LibraryNodeContent> {
  using R = Nodes::Builtin::LibraryNodeContent;
  static constexpr auto Keys =
      std::tuple_cat(std::make_tuple(Key("nodes_v", &R::nodes_v), Key("configs", &R::configs), Key("lang", &R::LangIds),
                                     Key("blade-components", &R::Components), Key("laravel-routes", &R::Routes)),
                     RecordKeys<Content>::Keys);
};

}  // namespace Quillon::PHP::Manual::Model
