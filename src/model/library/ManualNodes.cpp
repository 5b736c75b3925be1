/*
 * Builds the nodes for PHP names that come from the language itself, using string tables for the
 * names and PhpManual keys for the descriptions. Two lifetimes run side by side: ownerless lists,
 * built on first use and then shared by reference, and nodes made afresh per call for a given
 * owner. Descriptions are attached as getters rather than strings, so a shared list built under
 * one culture still answers in the culture in force when it is asked. Keyword nodes also carry a
 * predicate on the surrounding scope and, for the abbreviations, a snippet. The $_SERVER keys at
 * the end are a plain ordered list with exact lookup.
 */
#include "model/library/ManualNodes.h"

#include <atomic>
#include <tuple>
#include <typeinfo>

#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualUtils.h"
#include "model/library/PhpManual.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "text/Snippets.h"
#include "platform/FastCast.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Builtin {

namespace {

using Library::CommonKeywordNode;
using Model = PHP::Manual::Model::Function;

// Wraps a resource key in a getter that looks the text up on each call. The lambda captures the
// bare pointer, so key must point to storage that lives as long as the node, as the string
// literals used here do. A null key gives an empty function, which callers can test; an unknown
// key is not reported and falls back to the value_or text.
std::function<std::u16string()> Text(const char* key) {
  if (!key) return nullptr;
  return [key] { return Resources::PhpManual::GetString(key).value_or(u""); };
}

// Makes a node with a null owner for the shared lists. Names are given without the dollar sign,
// and range and deprecated stay unset unless the caller passes them.
std::shared_ptr<const BuiltinVariableNode> Variable(std::u16string_view name, std::u16string type, const char* key,
                                                    std::optional<std::u16string> range = std::nullopt,
                                                    std::optional<std::u16string> deprecated = std::nullopt) {
  return std::make_shared<BuiltinVariableNode>(name, std::move(type), Text(key), nullptr, std::move(range), std::move(deprecated));
}

// The console variables: name, type and summary key.
constexpr std::tuple<std::u16string_view, std::u16string_view, const char*> kConsoleGlobals[] = {
    {u"argv", u"string[]", "reserved_variables_argv"}, {u"argc", u"int", "reserved_variables_argc"}};

// Holds views, so a Param is meant to live just for the Record call it is written in; Record
// copies the texts into strings. A missing Default means that the parameter has no initial value.
struct Param {
  std::u16string_view Name;
  std::u16string_view Type;
  std::optional<std::u16string_view> Default = std::nullopt;
};

// Turns the short notation of the tables below into a manual function record. For example,
// __unserialize with {data, array}, no return type and range "7.4-*" gives one typed parameter, an
// unset ReturnType and a Compatibility object holding the range.
Model Record(std::u16string_view name, std::initializer_list<Param> params, std::optional<std::u16string> returnType = std::nullopt,
             std::optional<std::u16string> range = std::nullopt) {
  Model record;
  record.Name = std::u16string(name);
  // Parameters is left unset, not set to an empty list, for a function that takes none. The
  // emplace must come before the loop, which pushes into the contained list.
  if (params.size() > 0) {
    record.Parameters.emplace();
    for (const Param& p : params) {
      auto parameter = std::make_shared<PHP::Manual::Model::FunctionParameter>();
      parameter->Name = std::u16string(p.Name);
      // An untyped parameter keeps Type unset, so that it can be told apart from one with a type
      // name.
      if (!p.Type.empty()) parameter->Type = std::u16string(p.Type);
      if (p.Default) parameter->InitialValue = std::u16string(*p.Default);
      record.Parameters->push_back(std::move(parameter));
    }
  }
  record.ReturnType = std::move(returnType);
  // The compatibility object is allocated just for records with a range, so code reading a record
  // has to expect a null pointer here.
  if (range) {
    record.Compatibility = std::make_shared<PHP::Manual::Model::CompatibilityInfo>();
    record.Compatibility->AvailableVersionRange = std::move(range);
  }
  return record;
}

// Compares the exact dynamic type, so a class derived from GlobalCode would not match. The null
// test comes first because typeid on a dereferenced null pointer throws.
bool IsGlobal(const Syntax::Ast::LangElement* scope) {
  return scope && typeid(*scope) == typeid(Syntax::Ast::GlobalCode);
}
// True for the scopes that have a body of their own: functions, methods, property hooks and
// lambdas. The first three need an exact type match, while lambdas are recognised by a cast. No
// scope at all counts as no routine.
bool IsRoutine(const Syntax::Ast::LangElement* scope) {
  if (!scope) return false;
  const auto& type = typeid(*scope);
  return type == typeid(Syntax::Ast::FunctionDecl) || type == typeid(Syntax::Ast::MethodDecl) ||
         type == typeid(Syntax::Ast::PropertyHookDecl) || FastCast<const Syntax::Ast::LambdaFunctionExpr>(scope);
}

using Test = CommonKeywordNode::Applicability;
// Directly in a type body: inside a type, while the scope is still the global code. Within a
// method the scope is the MethodDecl, so the test fails there.
const Test kMember = [](auto* scope, bool inType) { return inType && IsGlobal(scope); };
// Places where statements can stand. Outside a type it holds for any scope, even null; inside one
// it needs a routine, so a class body fails and a method body passes.
const Test kStatement = [](auto* scope, bool inType) { return !inType || IsRoutine(scope); };
// Wider than kStatement inside a type, where it also accepts the bare class body, and narrower
// outside, where it demands a routine.
const Test kStatic = [](auto* scope, bool inType) { return inType || IsRoutine(scope); };
// Complement of kMember under the same global scope: one needs inType to be false, the other needs
// it to be true.
const Test kTopLevel = [](auto* scope, bool inType) { return !inType && IsGlobal(scope); };
const Test kGlobal = [](auto* scope, bool) { return IsGlobal(scope); };
// Fails in just one case, when there is neither a scope nor an enclosing type.
const Test kAs = [](auto* scope, bool inType) { return scope != nullptr || inType; };
// Like kMember, but a null scope inside a type is accepted too.
const Test kInsteadOf = [](auto* scope, bool inType) { return inType && (!scope || IsGlobal(scope)); };
// Differs from passing nullptr as the test: the keyword stays in the list, with a predicate that
// rejects every place.
const Test kNever = [](auto*, bool) { return false; };

// Fills the slot on first use without a lock. Threads that arrive together may each run build, so
// build must have no side effects that matter twice. One result wins the exchange; a loser finds
// the winner in expected and drops its own list. Both returned references point to the list that
// the slot keeps, and as this function never replaces a filled slot, they stay valid while the
// slot exists.
template <class T>
const std::vector<T>& Publish(Platform::AtomicSharedPtr<const std::vector<T>>& slot, std::vector<T> (*build)()) {
  if (auto known = slot.load()) return *known;
  std::shared_ptr<const std::vector<T>> expected, fresh = std::make_shared<const std::vector<T>>(build());
  if (!slot.compare_exchange_strong(expected, fresh)) return *expected;
  return *fresh;
}

// Produces the keyword list in a fixed order, first the words of the language and then the
// abbreviations that expand to code. The tests decide on position alone; the same word may also
// exist as another kind of node, as clone does in GetFunctions.
std::vector<std::shared_ptr<const CommonKeywordNode>> BuildKeywords() {
  std::vector<std::shared_ptr<const CommonKeywordNode>> keywords;
  // The snippet is attached while the node is still mutable, because the list stores it as a
  // pointer to const.
  auto add = [&](std::u16string_view name, const Test& test, std::u16string_view snippet = {}) {
    auto node = std::make_shared<CommonKeywordNode>(std::u16string(name), test);
    if (!snippet.empty()) node->SetSnippet(::Quillon::Text::Snippets::SnippetDefinition(std::u16string(snippet)));
    keywords.push_back(std::move(node));
  };
  // These modifiers get no applicability test, unlike static and readonly below.
  for (auto name : {u"public", u"private", u"protected", u"abstract", u"final"}) add(name, nullptr);
  add(u"static", kStatic);
  add(u"readonly", kMember);
  add(u"const", kGlobal);
  add(u"var", kMember);
  add(u"global", kStatement);
  add(u"callable", nullptr);
  add(u"iterable", nullptr);
  for (auto name : {u"yield", u"from", u"new"}) add(name, kStatement);
  add(u"implements", nullptr);
  add(u"extends", nullptr);
  for (auto name : {u"break", u"continue", u"default"}) add(name, kStatement);
  add(u"case", nullptr);
  add(u"goto", kStatement);
  add(u"namespace", nullptr);
  add(u"use", kGlobal);
  add(u"as", kAs);
  for (auto name : {u"and", u"or", u"xor", u"for", u"endfor", u"if", u"else", u"elseif", u"endif", u"foreach", u"endforeach",
                    u"switch", u"match", u"endswitch", u"while", u"endwhile", u"do", u"return", u"instanceof"})
    add(name, kStatement);
  add(u"insteadof", kInsteadOf);
  add(u"clone", kStatement);
  for (auto name : {u"int", u"bool", u"float", u"string", u"object", u"mixed"}) add(name, nullptr);
  // Known names that kNever rejects in every scope. They remain in the list, so a search of it by
  // name still finds them.
  for (auto name : {u"void", u"array", u"resource", u"false", u"<?php", u"<?", u"<?="}) add(name, kNever);
  add(u"function", nullptr);
  for (auto name : {u"class", u"interface", u"trait", u"enum"}) add(name, kTopLevel);
  for (auto name : {u"try", u"catch", u"throw", u"finally"}) add(name, kStatement);

  // From here on the name is what gets typed and the snippet is what it expands to. Numbered
  // fields are the tab stops, the text after a colon is the preset and $0 is the final cursor
  // position. The doubled backslash is C++ escaping for the single one before Exception.
  add(u"thr", kStatement, u"throw new ${1:\\Exception}$0");
  add(u"ctor", kStatement, u"public function __construct($1) {$TM_SELECTED_TEXT$0}\n");
  add(u"__invoke", kStatement, u"public function __invoke($1) {$TM_SELECTED_TEXT$0}\n");
  add(u"fn", kStatement, u"fn($1) => ${2:null}$TM_SELECTED_TEXT");
  add(u"fun", kStatement, u"function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}");
  // The abbreviations from here to the end declare class members, hence kMember: they apply in a
  // type body and not inside a method.
  add(u"prif", kMember, u"private function ${1:FunctionName}($2) {$TM_SELECTED_TEXT$0}\n");
  add(u"prisf", kMember, u"private static function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}\n");
  add(u"prosf", kMember, u"protected static function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}\n");
  add(u"prof", kMember, u"protected function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}\n");
  add(u"pubf", kMember, u"public function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}\n");
  add(u"pubsf", kMember, u"public static function ${1:FunctionName}($2)${3:: ReturnType} {$TM_SELECTED_TEXT$0}\n");
  return keywords;
}

// Ownerless argv and argc for the shared list. It reads the same table as MakeConsoleGlobals, so a
// new entry there reaches both.
std::vector<std::shared_ptr<const BuiltinVariableNode>> BuildConsoleGlobals() {
  std::vector<std::shared_ptr<const BuiltinVariableNode>> nodes;
  for (const auto& [name, type, key] : kConsoleGlobals) nodes.push_back(Variable(name, std::u16string(type), key));
  return nodes;
}

}  // namespace

// Never empty for this class. For _COOKIE the helper drops the underscore, maps cookie to cookies
// and ends at the page reserved.variables.cookies.
std::optional<std::u16string> BuiltinVariableNode::F1HelpUrl() const {
  return ManualHelp::PhpStubsNodesLocation::GetAutoGlobalVarHelpUrl(Name());
}

// The list is created on the first call, under the language's guarantee that a local static is
// initialised once even with several threads. It is deliberately not deleted, so references remain
// usable during program exit.
const std::vector<std::shared_ptr<const BuiltinVariableNode>>& ManualNodes::Superglobals() {
  static const auto* nodes = new std::vector<std::shared_ptr<const BuiltinVariableNode>>{
      Variable(u"_COOKIE", u"array", "reserved_variables_cookie"),
      Variable(u"_ENV", u"array", "reserved_variables_env"),
      Variable(u"_FILES", u"array", "reserved_variables_files"),
      Variable(u"_GET", u"array", "reserved_variables_get"),
      Variable(u"GLOBALS", u"array", "reserved_variables_globals"),
      Variable(u"HTTP_RAW_POST_DATA", u"array", "reserved_variables_httprawpostdata", u"4-5", u"5.6"),
      Variable(u"_POST", u"array", "reserved_variables_post", u"4.1-*"),
      Variable(u"_REQUEST", u"array", "reserved_variables_request"),
      Variable(u"_SERVER", u"array", "reserved_variables_server", u"4.1-*"),
      Variable(u"_SESSION", u"array", "reserved_variables_session", u"4.1-*"),
  };
  return *nodes;
}

const std::vector<std::shared_ptr<const BuiltinVariableNode>>& ManualNodes::ConsoleAppGlobalVariables() {
  // Each of the two functions that use Publish has a slot of its own; sharing one would hand out
  // the wrong list.
  static Platform::AtomicSharedPtr<const std::vector<std::shared_ptr<const BuiltinVariableNode>>> slot;
  return Publish(slot, &BuildConsoleGlobals);
}

// Adapts the out-parameter form of the base class to an optional, so a method without a
// description gives nullopt.
std::optional<std::u16string> BuiltinMethodNode::Summary() const {
  std::u16string summary;
  if (TryGetSummary(summary)) return summary;
  return std::nullopt;
}

const std::vector<std::shared_ptr<const BuiltinMethodNode>>& ManualNodes::MagicMethods() {
  static const auto* nodes = [] {
    auto* list = new std::vector<std::shared_ptr<const BuiltinMethodNode>>();
    // A null key makes Text return an empty function, and the node's constructor then stores no
    // getter.
    auto add = [&](const Model& record, const char* key) {
      list->push_back(std::make_shared<BuiltinMethodNode>(record, Text(key)));
    };
    add(Record(u"__construct", {}), nullptr);
    add(Record(u"__destruct", {}), "method_destruct");
    add(Record(u"__sleep", {}), nullptr);
    add(Record(u"__wakeup", {}), nullptr);
    add(Record(u"__toString", {}), "magic_method_tostring");
    add(Record(u"__invoke", {}), "magic_method_invoke");
    add(Record(u"__call", {{u"method", u"string"}, {u"args", u""}}), "magic_method_call");
    add(Record(u"__callStatic", {{u"method", u"string"}, {u"args", u""}}), nullptr);
    add(Record(u"__set", {{u"name", u"string"}, {u"value", u""}}), "magic_method_set");
    add(Record(u"__get", {{u"name", u"string"}}), "magic_method_get");
    add(Record(u"__isset", {{u"name", u"string"}}), "magic_method_isset");
    add(Record(u"__unset", {{u"name", u"string"}}), "magic_method_unset");
    add(Record(u"__clone", {}), "magic_method_clone");
    add(Record(u"__serialize", {}, u"array", u"7.4-*"), nullptr);
    // The explicit nullopt skips the return type, which __serialize above does give, to reach the
    // version range.
    add(Record(u"__unserialize", {{u"data", u"array"}}, std::nullopt, u"7.4-*"), nullptr);
    return list;
  }();
  return *nodes;
}

const std::vector<std::shared_ptr<const CommonKeywordNode>>& ManualNodes::GlobalKeywords() {
  static Platform::AtomicSharedPtr<const std::vector<std::shared_ptr<const CommonKeywordNode>>> slot;
  return Publish(slot, &BuildKeywords);
}

// Makes new nodes on each call because each one is tied to the given owner; the shared console
// nodes have none and cannot stand in for them.
Library::LibraryNode::NodeList ManualNodes::MakeConsoleGlobals(const BaseNode* owner) {
  Library::LibraryNode::NodeList nodes;
  for (const auto& [name, type, key] : kConsoleGlobals)
    nodes.push_back(std::make_unique<BuiltinVariableNode>(name, std::u16string(type), Text(key), owner));
  return nodes;
}

// Describes language constructs as function records so that they can be treated like library
// functions. The caller receives the nodes, and owner is passed to them by address.
Library::LibraryNode::NodeList ManualNodes::GetFunctions(const Library::LibraryNode& owner) {
  Library::LibraryNode::NodeList functions;
  auto add = [&](const Model& record, const char* key) {
    functions.push_back(std::make_unique<Library::LibraryFunctionNode>(record, &owner, Text(key)));
  };
  add(Record(u"include", {{u"path", u"string"}}), "function_include");
  add(Record(u"include_once", {{u"path", u"string"}}), "function_include_once");
  add(Record(u"require", {{u"path", u"string"}}), "function_require");
  add(Record(u"require_once", {{u"path", u"string"}}), "function_require_once");
  // The third value of the second parameter is its Default, so withProperties gets an InitialValue
  // while object has none.
  add(Record(u"clone", {{u"object", u"object"}, {u"withProperties", u"array", u""}}), "function_clone");
  return functions;
}

std::vector<std::shared_ptr<Library::LibraryNode>> ManualNodes::GetBookNodes(const std::vector<std::u16string>& names) {
  std::vector<std::shared_ptr<Library::LibraryNode>> nodes;
  for (const auto& name : names) {
    // Declared inside the loop so that every lookup starts from a null pointer. A name listed
    // twice yields two entries, since nothing here removes duplicates.
    std::shared_ptr<Library::LibraryNode> node;
    if (LibraryNodesProvider::Instance().TryGetBook(name, node)) nodes.push_back(std::move(node));
  }
  return nodes;
}

const std::vector<std::u16string>& ManualNodes::DefaultStubs() {
  static const auto* names = new std::vector<std::u16string>{
      u"default", u"bc", u"ctype", u"mail", u"fpm", u"apache", u"dba", u"calendar", u"curl", u"dom",
      u"exif", u"ffi", u"fileinfo", u"filesystem", u"filter", u"ftp", u"gettext", u"hash", u"hrtime", u"iconv",
      u"image", u"imap", u"info", u"intl", u"json", u"ldap", u"libxml", u"mbstring", u"mcrypt", u"mysql",
      u"mysqli", u"network", u"openssl", u"password", u"pcre", u"pdo", u"pdo-mysql", u"phar", u"random", u"readline",
      u"reflection", u"spl", u"session", u"simplexml", u"soap", u"sockets", u"sodium", u"sqlite3", u"sqlsrv", u"stream",
      u"tokenizer", u"url", u"uri", u"xlswriter", u"xml", u"xmlreader", u"xmlwriter", u"xsl", u"zip", u"zlib"};
  return *names;
}

}  // namespace Quillon::PHP::Nodes::Builtin

namespace Quillon::PHP::Nodes::ManualHelp {

// Constructed once on first use and not deleted. It is handed out as const and keys_ does not
// change after the constructor, so readers need no lock.
const ServerVariableProvider& ServerVariableProvider::Instance() {
  static const auto* instance = new ServerVariableProvider();
  return *instance;
}

// The insertion order is what Keys() returns. That is why the string keys are split over two loops
// around the two request times instead of being merged.
ServerVariableProvider::ServerVariableProvider() {
  for (auto key : {u"PHP_SELF", u"SERVER_ADDR", u"SERVER_NAME", u"SERVER_SOFTWARE", u"SERVER_PROTOCOL", u"PATH_INFO",
                   u"PATH_TRANSLATED", u"ORIG_PATH_INFO", u"DOCUMENT_ROOT", u"QUERY_STRING", u"SCRIPT_NAME", u"SCRIPT_FILENAME",
                   u"REQUEST_URI"})
    keys_.emplace_back(key, u"string");
  keys_.emplace_back(u"REQUEST_TIME_FLOAT", u"double");
  keys_.emplace_back(u"REQUEST_TIME", u"integer");
  for (auto key : {u"REQUEST_METHOD", u"REMOTE_ADDR", u"REMOTE_HOST", u"GATEWAY_INTERFACE", u"HTTP_ACCEPT", u"HTTP_ACCEPT_CHARSET",
                   u"HTTP_REFERER", u"HTTP_HOST"})
    keys_.emplace_back(key, u"string");
  keys_.emplace_back(u"argv", u"array");
  keys_.emplace_back(u"argc", u"int");
}

// Scans linearly and respects case: PHP_SELF is found, php_self gives nullptr. The pointer leads
// into keys_, so the caller must not delete it.
const std::u16string* ServerVariableProvider::TypeOf(std::u16string_view key) const {
  for (const auto& [name, type] : keys_)
    if (name == key) return &type;
  return nullptr;
}

}  // namespace Quillon::PHP::Nodes::ManualHelp
