#include "model/library/LibraryNodeContent.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <type_traits>

#include <tbb/parallel_pipeline.h>

#include "model/library/JsonRecords.h"

namespace Quillon::PHP::Nodes::Builtin {

namespace {

// Package files of the largest frameworks inflate to tens of megabytes; far
// beyond that a file is not ours.
constexpr size_t kMaxPackageBytes = size_t(512) << 20;

Platform::JsonReadOptions PackageOptions() {
  Platform::JsonReadOptions options;
  options.MaxDepth = 64;
  options.MaxLength = kMaxPackageBytes;
  return options;
}

// A byte-order mark is not part of the JSON text.
std::string_view WithoutBom(std::string_view json) {
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  return json;
}

// ---- a large package file read on several threads ----
//
// A package file is one object whose few lists hold thousands of records;
// read in one pass, a large framework's file keeps one thread busy for tens
// of milliseconds. Cut between the records of its long lists, the pieces are
// read by the same record reader side by side and joined in order, and the
// rest of the object (the lists left empty) is read on its own. The cuts come
// from a scan that knows strict JSON only (strings with their escapes,
// brackets, commas): whatever it does not recognise (a comment, a trailing
// comma, a list given twice, an escaped key), and any failure while the
// pieces are read, leaves the file to the one-pass reader, so the answer,
// errors included, stays the one-pass reader's.

// Below this a file is read in one pass: threads would cost more than they save.
constexpr size_t kSplitFileBytes = size_t(256) << 10;
// A list shorter than this stays in the rest of the object.
constexpr size_t kSplitListBytes = size_t(32) << 10;
// The text of one piece, about.
constexpr size_t kPieceBytes = size_t(48) << 10;

class StrictScanner {
 public:
  static constexpr size_t npos = std::string_view::npos;
  explicit StrictScanner(std::string_view text) : text_(text) {}

  size_t SkipSpace(size_t pos) const {
    while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\n' || text_[pos] == '\r' || text_[pos] == '\t')) ++pos;
    return pos;
  }
  // Past the closing quote of the string that opens at pos: the next quote
  // not escaped, that is after an even run of backslashes (memchr is far
  // faster than a loop over the characters, and this scan is not parallel).
  size_t StringEnd(size_t pos) const {
    const char* data = text_.data();
    const char* end = data + text_.size();
    for (const char* p = data + pos + 1; p < end;) {
      const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
      if (!quote) return npos;
      size_t backslashes = 0;
      for (const char* b = quote; b > data + pos + 1 && b[-1] == '\\'; --b) ++backslashes;
      if (backslashes % 2 == 0) return static_cast<size_t>(quote - data) + 1;
      p = quote + 1;
    }
    return npos;
  }
  // Past the value that starts at pos; npos where strict JSON cannot go on.
  size_t ValueEnd(size_t pos) const {
    if (pos >= text_.size()) return npos;
    const char first = text_[pos];
    if (first == '"') return StringEnd(pos);
    if (first != '{' && first != '[') {
      while (pos < text_.size() && !IsDelimiter(text_[pos])) ++pos;
      return pos;
    }
    int depth = 0;
    while (pos < text_.size()) {
      const char c = text_[pos];
      if (c == '"') {
        pos = StringEnd(pos);
        if (pos == npos) return npos;
        continue;
      }
      if (c == '/') return npos;  // a comment
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return pos + 1;
      ++pos;
    }
    return npos;
  }

 private:
  static bool IsDelimiter(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/';
  }
  std::string_view text_;
};

// One key of the top-level object and where its value lies.
struct Member {
  std::string_view Key;  // as written, without the quotes
  size_t Begin = 0;
  size_t End = 0;
};

// The members of the top-level object; false for anything else.
bool ScanMembers(std::string_view text, std::vector<Member>& members) {
  const StrictScanner scan(text);
  size_t pos = scan.SkipSpace(0);
  if (pos >= text.size() || text[pos] != '{') return false;
  pos = scan.SkipSpace(pos + 1);
  if (pos < text.size() && text[pos] == '}') return scan.SkipSpace(pos + 1) == text.size();
  while (pos < text.size()) {
    if (text[pos] != '"') return false;
    const size_t keyEnd = scan.StringEnd(pos);
    if (keyEnd == StrictScanner::npos) return false;
    Member member;
    member.Key = text.substr(pos + 1, keyEnd - pos - 2);
    if (member.Key.find('\\') != std::string_view::npos) return false;
    pos = scan.SkipSpace(keyEnd);
    if (pos >= text.size() || text[pos] != ':') return false;
    member.Begin = scan.SkipSpace(pos + 1);
    member.End = scan.ValueEnd(member.Begin);
    if (member.End == StrictScanner::npos || member.End == member.Begin) return false;
    members.push_back(member);
    pos = scan.SkipSpace(member.End);
    if (pos >= text.size()) return false;
    if (text[pos] == '}') return scan.SkipSpace(pos + 1) == text.size();
    if (text[pos] != ',') return false;
    pos = scan.SkipSpace(pos + 1);
  }
  return false;
}

// The pieces of the list in [begin, end): each a run of whole elements, as
// written, commas between them included; false when it is no plain list.
bool CutList(std::string_view text, size_t begin, size_t end, std::vector<std::string_view>& pieces) {
  const StrictScanner scan(text);
  if (text[begin] != '[') return false;
  size_t pos = scan.SkipSpace(begin + 1);
  if (pos < end && text[pos] == ']') return false;  // empty: nothing to cut
  size_t pieceStart = pos;
  while (pos < end) {
    const size_t elementEnd = scan.ValueEnd(pos);
    if (elementEnd == StrictScanner::npos || elementEnd == pos || elementEnd > end) return false;
    pos = scan.SkipSpace(elementEnd);
    if (pos >= end) return false;
    if (text[pos] == ']') {
      if (pos + 1 != end) return false;
      pieces.push_back(text.substr(pieceStart, elementEnd - pieceStart));
      return true;
    }
    if (text[pos] != ',') return false;
    pos = scan.SkipSpace(pos + 1);
    if (pos >= end || text[pos] == ']') return false;  // a trailing comma
    if (elementEnd - pieceStart >= kPieceBytes) {
      pieces.push_back(text.substr(pieceStart, elementEnd - pieceStart));
      pieceStart = pos;
    }
  }
  return false;
}

// The text of a list made of one piece's elements.
std::string ListTextOf(std::string_view piece) {
  std::string text(piece.size() + 2, '[');
  std::copy(piece.begin(), piece.end(), text.begin() + 1);
  text.back() = ']';
  return text;
}

template <class T>
struct ListElement {
  using Type = void;
};
template <class E>
struct ListElement<std::vector<E>> {
  using Type = E;
};
template <class E>
struct ListElement<std::optional<std::vector<E>>> {
  using Type = E;
};

// The list of a content that becomes library nodes (functions, constants,
// types), for the records of that kind; null for the other lists.
template <class E>
std::vector<E>* NodeListOf(Manual::Model::Content& content) {
  if constexpr (std::is_same_v<E, std::shared_ptr<Manual::Model::Function>>) return &content.Functions;
  else if constexpr (std::is_same_v<E, std::shared_ptr<Manual::Model::ConstantOrProperty>>) return &content.Constants;
  else if constexpr (std::is_same_v<E, std::shared_ptr<Manual::Model::Type>>) return &content.Types;
  else return nullptr;
}

// A list of the record cut into pieces: read piece by piece, then joined.
class SplitList {
 public:
  virtual ~SplitList() = default;
  std::vector<std::string_view> Pieces;
  size_t Begin = 0, End = 0;
  // Functions, constants or types: each piece can be handed over as a content of its own.
  virtual bool OfNodes() const = 0;
  // Before the pieces are read, each on a thread of its own.
  virtual void Prepare() = 0;
  virtual void Read(size_t piece, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax) = 0;
  // A read piece of a list of nodes as a content holding that list only.
  virtual std::shared_ptr<const Manual::Model::Content> PieceContent(size_t piece) = 0;
  virtual void Join(LibraryNodeContent& content) = 0;
};

template <class Field, class E>
class SplitListOf final : public SplitList {
 public:
  explicit SplitListOf(Field LibraryNodeContent::*field) : field_(field) {}
  bool OfNodes() const override {
    return !std::is_same_v<decltype(NodeListOf<E>(std::declval<Manual::Model::Content&>())), std::nullptr_t>;
  }
  void Prepare() override {
    read_.resize(Pieces.size());
    pieceContents_.resize(Pieces.size());
  }
  void Read(size_t piece, const Platform::JsonReadOptions& options, Platform::JsonSyntax syntax) override {
    read_[piece] = Manual::Json::ReadValue<std::vector<E>>(std::string_view(ListTextOf(Pieces[piece])), options, syntax);
  }
  std::shared_ptr<const Manual::Model::Content> PieceContent(size_t piece) override {
    if (!pieceContents_[piece]) {
      auto content = std::make_shared<Manual::Model::Content>();
      if (auto* list = NodeListOf<E>(*content)) *list = std::move(read_[piece]);
      pieceContents_[piece] = std::move(content);
    }
    return pieceContents_[piece];
  }
  void Join(LibraryNodeContent& content) override {
    // The rest of the object read this list as the empty one.
    std::vector<E>* target;
    if constexpr (std::is_same_v<Field, std::vector<E>>) target = &(content.*field_);
    else target = &(content.*field_).emplace();
    size_t count = 0;
    for (size_t piece = 0; piece < read_.size(); ++piece) count += Records(piece).size();
    target->clear();
    target->reserve(count);
    for (size_t piece = 0; piece < read_.size(); ++piece) {
      auto& records = Records(piece);
      std::move(records.begin(), records.end(), std::back_inserter(*target));
    }
  }

 private:
  // A piece handed over holds its records in its content.
  std::vector<E>& Records(size_t piece) {
    if (pieceContents_[piece])
      if (auto* list = NodeListOf<E>(*pieceContents_[piece])) return *list;
    return read_[piece];
  }
  Field LibraryNodeContent::*field_;
  std::vector<std::vector<E>> read_;
  std::vector<std::shared_ptr<Manual::Model::Content>> pieceContents_;
};

// The file read in pieces on several threads; null when it is not cut (the
// caller then reads it in one pass).
std::shared_ptr<LibraryNodeContent> ReadInPieces(std::string_view json, const Platform::JsonReadOptions& options,
                                                 Platform::JsonSyntax syntax,
                                                 const LibraryNodeContentContext::PieceSink* sink) {
  if (json.size() < kSplitFileBytes || json.size() > options.MaxLength || options.MaxDepth < 2) return nullptr;
  std::vector<Member> members;
  if (!ScanMembers(json, members)) return nullptr;
  std::vector<std::unique_ptr<SplitList>> lists;
  std::apply(
      [&](const auto&... key) {
        auto consider = [&](const auto& k) {
          using Field = std::remove_cvref_t<decltype(std::declval<LibraryNodeContent&>().*(k.Field))>;
          using E = typename ListElement<Field>::Type;
          if constexpr (!std::is_void_v<E>) {
            const Member* found = nullptr;
            for (const Member& member : members)
              if (member.Key == k.Name) {
                if (found) return;  // given twice: the later one wins, which the one-pass reader knows
                found = &member;
              }
            if (!found || found->End - found->Begin < kSplitListBytes) return;
            auto list = std::make_unique<SplitListOf<Field, E>>(static_cast<Field LibraryNodeContent::*>(k.Field));
            list->Begin = found->Begin;
            list->End = found->End;
            if (CutList(json, found->Begin, found->End, list->Pieces) && !list->Pieces.empty()) lists.push_back(std::move(list));
          }
        };
        (consider(key), ...);
      },
      Manual::Model::RecordKeys<LibraryNodeContent>::Keys);
  if (lists.empty()) return nullptr;

  // The rest of the object, each cut list written as the empty one.
  std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a->Begin < b->Begin; });
  std::string rest;
  rest.reserve(json.size() / 16);
  size_t copied = 0;
  for (const auto& list : lists) {
    rest.append(json.substr(copied, list->Begin - copied));
    rest.append("[]");
    copied = list->End;
  }
  rest.append(json.substr(copied));

  // In a piece the records sit one level higher than in the file.
  Platform::JsonReadOptions pieceOptions = options;
  pieceOptions.MaxDepth = options.MaxDepth - 1;
  // The pieces of the node lists first, in order, so the sink starts on
  // them while the others are read; the rest of the object last.
  std::vector<std::pair<SplitList*, size_t>> work;
  for (bool nodes : {true, false})
    for (const auto& list : lists)
      if (list->OfNodes() == nodes)
        for (size_t piece = 0; piece < list->Pieces.size(); ++piece) work.emplace_back(list.get(), piece);
  for (const auto& list : lists) list->Prepare();
  std::shared_ptr<LibraryNodeContent> content;
  // A failure to read leaves the file to the one-pass reader; a failure of
  // the sink is the caller's and goes to it.
  std::atomic<bool> unread{false};
  std::exception_ptr sinkFailure;
  size_t next = 0;
  tbb::parallel_pipeline(
      work.size() + 1,
      tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                     [&](tbb::flow_control& control) -> size_t {
                                       if (next > work.size()) control.stop();
                                       return next++;
                                     }) &
          tbb::make_filter<size_t, size_t>(tbb::filter_mode::parallel,
                                           [&](size_t index) {
                                             if (unread.load()) return index;
                                             try {
                                               if (index == work.size())
                                                 content = Manual::Json::ReadRecord<LibraryNodeContent>(std::string_view(rest), options, syntax);
                                               else
                                                 work[index].first->Read(work[index].second, pieceOptions, syntax);
                                             } catch (const std::exception&) {
                                               unread.store(true);
                                             }
                                             return index;
                                           }) &
          tbb::make_filter<size_t, void>(tbb::filter_mode::serial_in_order, [&](size_t index) {
            if (!sink || sinkFailure || unread.load() || index == work.size() || !work[index].first->OfNodes()) return;
            try {
              (*sink)(work[index].first->PieceContent(work[index].second));
            } catch (...) {
              sinkFailure = std::current_exception();
            }
          }));
  if (unread.load() || !content) return nullptr;
  if (sinkFailure) std::rethrow_exception(sinkFailure);
  for (const auto& list : lists)
    if (!list->OfNodes()) list->Join(*content);
  // The rest, with every other list whole, is the sink's last piece.
  if (sink) (*sink)(content);
  for (const auto& list : lists)
    if (list->OfNodes()) list->Join(*content);
  return content;
}
}  // namespace

size_t StubId::GetHashCode() const {
  std::hash<std::u16string_view> hash;
  return hash(name ? std::u16string_view(*name) : std::u16string_view()) ^
         hash(version ? std::u16string_view(*version) : std::u16string_view());
}

std::u16string StubId::ToJsonGzFileName(std::u16string_view name, std::u16string_view version) {
  std::u16string file(name);
  if (!version.empty()) {
    file += u'.';
    file += version;
  }
  file += u".json.gz";
  return file;
}

std::shared_ptr<LibraryNodeContent> LibraryNodeContentContext::ReadContent(std::string_view json) {
  bool handedOver = false;
  return ReadContent(json, nullptr, handedOver);
}

std::shared_ptr<LibraryNodeContent> LibraryNodeContentContext::ReadContent(std::string_view json, const PieceSink& sink,
                                                                         bool& handedOver) {
  handedOver = false;
  json = WithoutBom(json);
  if (auto content = ReadInPieces(json, PackageOptions(), Platform::JsonSyntax::Lenient, sink ? &sink : nullptr)) {
    handedOver = static_cast<bool>(sink);
    return content;
  }
  return Manual::Json::ReadRecord<LibraryNodeContent>(json, PackageOptions(), Platform::JsonSyntax::Lenient);
}

std::optional<std::vector<StubId>> LibraryNodeContentContext::ReadStubIds(std::string_view json) {
  return Manual::Json::ReadValue<std::optional<std::vector<StubId>>>(WithoutBom(json), PackageOptions(),
                                                                      Platform::JsonSyntax::Lenient);
}

void LibraryNodeContentContext::Write(Platform::JsonWriter& writer, const LibraryNodeContent& content) {
  Manual::Json::WriteRecord(writer, content, true);
}

std::string LibraryNodeContentContext::ToJson(const LibraryNodeContent& content) {
  std::string out;
  Platform::JsonWriter writer(out);
  Write(writer, content);
  return out;
}

std::string LibraryNodeContentContext::ToJson(const std::vector<StubId>& ids) {
  std::string out;
  Platform::JsonWriter writer(out);
  Manual::Json::ValueIO<std::vector<StubId>>::Write(writer, ids, true);
  return out;
}

bool LibraryNodeContentContext::Equals(const LibraryNodeContent& a, const LibraryNodeContent& b) {
  return Manual::Json::RecordsEqual(a, b);
}

}  // namespace Quillon::PHP::Nodes::Builtin
