// The books of PHP code bases (WordPress, Composer): the code base's files go
// through the same pipeline as an installed Composer package (parsed by our
// parser, never run), the parsed folder is serialized into the package
// model, and the result is reshaped into a book: the class_alias calls whose
// arguments are literal names become class aliases, the source-relative
// addresses are dropped (there are no pages for them), and the records are
// sorted so that the same sources always give the same bytes.
#include "PackageBook.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <utility>

#include "model/ast/GlobalCodeNode.h"
#include "model/composer/ComposerPackageProject.h"
#include "model/library/ContentJson.h"
#include "model/library/JsonRecords.h"
#include "model/project/ProjectContainerSerializer.h"
#include "platform/Ascii.h"
#include "platform/Utf.h"
#include "syntax/Expressions.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::Tools::Books {

namespace {

namespace fs = std::filesystem;
namespace Model = PHP::Manual::Model;
namespace SA = PHP::Syntax::Ast;
using PHP::Composer::ComposerNode;
using PHP::Composer::ComposerPackageProject;
using PHP::Composer::PackageModel;

class StderrLogger final : public PHP::Nodes::Providers::IProjectLogger {
 public:
  void Log(int32_t level, const std::u16string& text) override {
    if (level > 0) std::cerr << "quillon-books: " << Platform::Utf16ToUtf8(text) << '\n';
  }
};

// The project a package belongs to; it only lends its logger.
class OwnerProject final : public PHP::Nodes::Project::Containers::ProjectContainer {
 public:
  explicit OwnerProject(std::u16string dir) : dir_(std::move(dir)) {}
  ~OwnerProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"books"; }
  std::u16string ProjectDir() const override { return dir_; }
  bool EnableFileSystemWatcher() const override { return false; }
  PHP::Nodes::Providers::IProjectLogger* Logger() const override { return &logger_; }

 private:
  std::u16string dir_;
  mutable StderrLogger logger_;
};

// A class name as a class_alias argument gives it: a literal text or X::class.
std::optional<std::u16string> LiteralClassName(const SA::Expression* argument) {
  std::u16string name;
  if (auto* literal = dynamic_cast<const SA::StringLiteral*>(argument)) {
    name = literal->ToString();
  } else if (auto* use = dynamic_cast<const SA::PseudoClassConstUse*>(argument)) {
    auto* type = dynamic_cast<const SA::INamedTypeRef*>(use->TargetType());
    if (!type) return std::nullopt;
    name = type->ClassName().ToString();
  } else {
    return std::nullopt;
  }
  while (!name.empty() && name.front() == u'\\') name.erase(name.begin());
  if (name.empty()) return std::nullopt;
  return name;
}

// class_alias(original, alias) calls whose two names are written out.
class ClassAliasCollector final : public PHP::Syntax::TreeVisitor {
 public:
  std::set<std::pair<std::u16string, std::u16string>> Aliases;  // alias, class

  void VisitDirectFcnCall(SA::DirectFcnCall& call) override {
    const auto& parameters = call.CallSignature().Parameters;
    if (!call.IsMemberOf() && Platform::EqualsAsciiIgnoreCase(std::u16string_view(call.SimpleName().Value()), std::u16string_view(u"class_alias")) &&
        parameters.size() >= 2 && !parameters[0].Name() && !parameters[1].Name()) {
      auto original = LiteralClassName(parameters[0].GetExpression());
      auto alias = LiteralClassName(parameters[1].GetExpression());
      if (original && alias) Aliases.emplace(*alias, *original);
    }
    TreeVisitor::VisitDirectFcnCall(call);
  }
};

template <class R>
void DropAddress(R& record) {
  record.Uri.reset();
}

void Reshape(Model::Function& function) {
  DropAddress(function);
  function.Extension.reset();
}

std::string Key(const std::optional<std::u16string>& name) { return Platform::Utf16ToUtf8(name.value_or(u"")); }

// By name, then by the whole record for declarations of one name (WordPress
// declares some functions in more than one file).
template <class R, class Write>
void SortRecords(std::vector<std::shared_ptr<R>>& records, Write write) {
  std::vector<std::pair<std::pair<std::string, std::string>, std::shared_ptr<R>>> keyed;
  keyed.reserve(records.size());
  for (auto& record : records) keyed.push_back({{Key(record->Name), write(*record)}, std::move(record)});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  records.clear();
  for (auto& [key, record] : keyed) records.push_back(std::move(record));
}

std::string JsonOf(const Model::Function& f) { return PHP::Manual::ContentJsonContext::ToJson(f); }
template <class R>
std::string JsonOfRecord(const R& record) {
  std::string out;
  Platform::JsonWriter writer(out);
  PHP::Manual::Json::WriteRecord(writer, record);
  return out;
}

}  // namespace

PackageBookCounts MakePackageBook(const std::string& rootPath, const std::vector<std::string>& files, const std::string& jsonOut) {
  // One thread: files are parsed and analysed in the order of the list, so
  // what the analysis infers cannot depend on which file another thread
  // happened to finish first.
  tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);

  const fs::path root = fs::absolute(fs::path(rootPath)).lexically_normal();
  const std::u16string rootText = Platform::Utf8ToUtf16(root.string());
  OwnerProject owner(rootText);
  // The code base stands where its package folder would: vendor is its parent.
  auto node = std::make_shared<ComposerNode>(Platform::Utf8ToUtf16((root.parent_path() / "composer" / "installed.json").string()),
                                             Platform::Utf8ToUtf16(root.parent_path().string()),
                                             std::chrono::system_clock::time_point{},
                                             std::make_shared<PHP::Composer::ComposerJsonModel>());
  auto model = std::make_shared<PackageModel>();
  model->Name = Platform::Utf8ToUtf16(root.filename().string());
  auto package = std::make_shared<ComposerPackageProject>(&owner, node, model);
  if (package->PackageDir() != rootText) throw std::runtime_error("the package folder is not " + root.string());

  std::vector<std::u16string> paths;
  for (const std::string& file : files) paths.push_back(Platform::Utf8ToUtf16(fs::absolute(fs::path(file)).lexically_normal().string()));
  package->ReadFiles(PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), {}, paths);
  auto folder = package->Folder();
  if (!folder) throw std::runtime_error("the package was not read");

  ClassAliasCollector aliases;
  size_t parsed = 0;
  for (const std::u16string& path : paths) {
    auto file = folder->GetNode(path);
    auto* code = dynamic_cast<const PHP::Nodes::Ast::GlobalCodeNode*>(file.get());
    if (!code) continue;
    ++parsed;
    aliases.Visit(code->GlobalCodeElement());
  }

  auto content = PHP::Nodes::Project::ProjectContainerSerializer::Serialize(folder.get());
  Model::Content book;
  book.Functions = std::move(content->Functions);
  book.Types = std::move(content->Types);
  book.Constants = std::move(content->Constants);
  PackageBookCounts counts;
  counts.Files = files.size();
  counts.Parsed = parsed;
  for (auto& f : book.Functions) Reshape(*f);
  for (auto& c : book.Constants) {
    DropAddress(*c);
    c->Extension.reset();
  }
  for (auto& t : book.Types) {
    DropAddress(*t);
    t->Extension.reset();
    for (auto& m : t->Methods) Reshape(*m);
    for (auto& p : t->ConstantsAndProperties) {
      DropAddress(*p);
      p->Extension.reset();
      if (Model::HasFlag(p->Attributes, Model::MemberAttributes::IsProperty)) ++counts.Properties;
      else ++counts.ClassConstants;
    }
    counts.Methods += t->Methods.size();
  }
  SortRecords(book.Functions, [](const Model::Function& f) { return JsonOf(f); });
  SortRecords(book.Types, [](const Model::Type& t) { return JsonOfRecord(t); });
  SortRecords(book.Constants, [](const Model::ConstantOrProperty& c) { return JsonOfRecord(c); });
  for (const auto& [alias, className] : aliases.Aliases) {
    book.ClassAliases.push_back(std::make_shared<Php::Manual::Model::Specialized::ClassAlias>(alias, className));
  }
  counts.Functions = book.Functions.size();
  counts.Types = book.Types.size();
  counts.Constants = book.Constants.size();
  counts.Aliases = book.ClassAliases.size();

  std::ofstream out(jsonOut, std::ios::binary | std::ios::trunc);
  out << PHP::Manual::ContentJsonContext::ToJson(book);
  if (!out) throw std::runtime_error("cannot write " + jsonOut);
  package->Dispose();
  return counts;
}

}  // namespace Quillon::Tools::Books
