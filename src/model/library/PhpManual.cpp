/*
 * Holds the English texts of three string tables and serves them, with any registered
 * translations, by key and culture. Each table sits behind a Registry, which publishes a complete
 * new immutable table whenever its translations change. A lookup takes the current table without
 * the registry's mutex, and a missing text comes back as nullopt. The manual's table alone lets a
 * caller set a culture that overrides the current UI culture.
 */
#include "model/library/PhpManual.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/StringFormat.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Resources {

namespace {

// Other code finds these texts by key, partly through literals and partly through keys put
// together at run time, so renaming one compiles but loses the text. ManualNodes.cpp, for
// instance, asks for magic_method_call by literal, while TryGetHelpUri forms php_const_null_url
// from the constant's name. Entries ending in _url hold addresses instead of prose. The two
// oop5_keyword texts are format strings whose {0} is filled with a class name.
constexpr Platform::StringTableEntry English[] = {
    {"function_clone", u"Creates a copy of an object."},
    {"function_include", u"Includes and evaluates the specified file."},
    {"function_include_once", u"Includes and evaluates the specified file, unless it has already been included."},
    {"function_require", u"Includes and evaluates the specified file; a failure is a fatal error."},
    {"function_require_once", u"Includes and evaluates the specified file once; a failure is a fatal error."},
    {"magic_constant_class", u"The class name."},
    {"magic_constant_dir", u"The directory of the file."},
    {"magic_constant_file", u"The full path and filename of the file with symlinks resolved."},
    {"magic_constant_function", u"The function name, or {closure} for anonymous functions."},
    {"magic_constant_line", u"The current line number of the file."},
    {"magic_constant_method", u"The class method name."},
    {"magic_constant_namespace", u"The name of the current namespace."},
    {"magic_constant_property", u"Current property name."},
    {"magic_method_call", u"Triggered when invoking inaccessible methods in an object context."},
    {"magic_method_clone", u"Called on the newly created object once the cloning is complete."},
    {"magic_method_get", u"Utilized for reading data from inaccessible (protected or private) or non-existing properties."},
    {"magic_method_invoke", u"Called when a script tries to call an object as a function."},
    {"magic_method_isset", u"Triggered by calling isset() or empty() on inaccessible (protected or private) or non-existing properties."},
    {"magic_method_set", u"Run when writing data to inaccessible (protected or private) or non-existing properties."},
    {"magic_method_tostring", u"Allows a class to decide how it will react when it is treated like a string."},
    {"magic_method_unset", u"Invoked when unset() is used on inaccessible (protected or private) or non-existing properties."},
    {"method_destruct", u"Called as soon as there are no other references to a particular object."},
    {"oop5_keyword_parent", u"Parent class ({0})."},
    {"oop5_keyword_self", u"Current class ({0})."},
    {"oop5_variable_this", u"A reference to the calling object."},
    {"reserved_variables_argc", u"The number of arguments passed to script."},
    {"reserved_variables_argv", u"Array of arguments passed to script."},
    {"reserved_variables_cookie", u"An associative array of variables passed to the current script via HTTP Cookies."},
    {"reserved_variables_env", u"An associative array of variables passed to the current script via the environment method."},
    {"reserved_variables_files", u"An associative array of items uploaded to the current script via the HTTP POST method."},
    {"reserved_variables_get", u"An associative array of variables passed to the current script via the URL parameters."},
    {"reserved_variables_globals", u"References all variables available in global scope."},
    {"reserved_variables_httprawpostdata", u"Raw POST data."},
    {"reserved_variables_post", u"An associative array of variables passed to the current script via the HTTP POST method."},
    {"reserved_variables_request", u"An associative array that by default contains the contents of $_GET, $_POST and $_COOKIE."},
    {"reserved_variables_server", u"Server and execution environment information."},
    {"reserved_variables_session", u"An associative array containing session variables available to the current script."},
    {"SERVER_DOCUMENT_ROOT", u"The document root directory under which the current script is executing."},
    {"SERVER_GATEWAY_INTERFACE", u"What revision of the CGI standard the server is using."},
    {"SERVER_HTTP_ACCEPT", u"Contents of the Accept: header from the current request, if there is one."},
    {"SERVER_HTTP_ACCEPT_CHARSET", u"Contents of the Accept-Charset: header from the current request, if there is one."},
    {"SERVER_HTTP_HOST", u"Contents of the Host: header from the current request, if there is one."},
    {"SERVER_HTTP_REFERER", u"The address of the page (if any) which referred the user agent to the current page."},
    {"SERVER_ORIG_PATH_INFO", u"Original version of PATH_INFO before processed by PHP."},
    {"SERVER_PATH_INFO", u"Client-provided pathname information trailing the actual script filename."},
    {"SERVER_PATH_TRANSLATED", u"Filesystem-based path to the current script."},
    {"SERVER_PHP_SELF", u"The filename of the currently executing script, relative to the document root."},
    {"SERVER_QUERY_STRING", u"The query string, if any, via which the page was accessed."},
    {"SERVER_REMOTE_ADDR", u"The IP address from which the user is viewing the current page."},
    {"SERVER_REMOTE_HOST", u"The Host name from which the user is viewing the current page."},
    {"SERVER_REQUEST_METHOD", u"Which request method was used to access the page."},
    {"SERVER_REQUEST_TIME", u"The timestamp of the start of the request."},
    {"SERVER_REQUEST_TIME_FLOAT", u"The timestamp of the start of the request, with microsecond precision."},
    {"SERVER_REQUEST_URI", u"The URI which was given in order to access this page."},
    {"SERVER_SCRIPT_FILENAME", u"The absolute pathname of the currently executing script."},
    {"SERVER_SCRIPT_NAME", u"Contains the current script's path."},
    {"SERVER_SERVER_ADDR", u"The IP address of the server under which the current script is executing."},
    {"SERVER_SERVER_NAME", u"The name of the server host under which the current script is executing."},
    {"SERVER_SERVER_PROTOCOL", u"Name and revision of the information protocol via which the page was requested."},
    {"SERVER_SERVER_SOFTWARE", u"Server identification string, given in the headers when responding to requests."},
    {"php_keyword_bool", u"The boolean type: true or false."},
    {"php_keyword_bool_url", u"https://www.php.net/manual/language.types.boolean.php"},
    {"php_keyword_enum_url", u"https://www.php.net/manual/language.types.enumerations.php"},
    {"php_keyword_extends", u"Derives a class from a base class."},
    {"php_keyword_float", u"Floating point numbers."},
    {"php_keyword_float_url", u"https://www.php.net/manual/language.types.float.php"},
    {"php_keyword_implements", u"Implements interfaces."},
    {"php_keyword_instanceof", u"Determines whether a variable is an instantiated object of a certain class."},
    {"php_keyword_int", u"Integer numbers."},
    {"php_keyword_int_url", u"https://www.php.net/manual/language.types.integer.php"},
    {"php_keyword_match", u"Branches evaluation based on an identity check of a value."},
    {"php_keyword_new", u"Creates an instance of a class."},
    {"php_keyword_null", u"The null value: a variable with no value."},
    {"php_keyword_null_url", u"https://www.php.net/manual/language.types.null.php"},
    {"php_keyword_resource", u"A reference to an external resource."},
    {"php_keyword_resource_url", u"https://www.php.net/manual/language.types.resource.php"},
    {"php_keyword_string", u"A series of characters."},
    {"php_keyword_string_url", u"https://www.php.net/manual/language.types.string.php"},
    {"php_const_null_url", u"https://www.php.net/manual/language.types.null.php"},
};

// Most of the messages contain numbered placeholders that GetString returns unfilled, so
// formatting is up to the caller. A translation has to keep the same numbers, though it may
// reorder them or, like {0} in InvalidExtendsImplementsType, use one twice. In
// UnknownParameterName the dollar sign is ordinary text before the placeholder: an argument foo
// reads as $foo. The doubled backslash in PHPDocNotFullyQualifiedTypeName is C++ escaping for one.
constexpr Platform::StringTableEntry EnglishTexts[] = {
    {"Autogenerated_UnknownFuncBody", u"/* function body is hidden */"},
    {"WordPressHook", u"WordPress Hook"},
    {"InvalidExtendsImplementsType", u"@{0} tag specifies {1} type, but the corresponding class does not {0} type by that name"},
    {"InvalidRequireExtendsImplementsContext", u"@{0} tag is only valid on traits and interfaces"},
    {"MissingTypeName", u"Tag @{0} requires a type name"},
    {"MissingVariableName", u"Missing variable name."},
    {"NameCanBeSimplified", u"Name '{0}' can be simplified with '{1}'."},
    {"PHPDocInvalidTypeUsed", u"Type name '{0}' is invalid in this context"},
    {"PHPDocNotFullyQualifiedTypeName",
     u"Type name '{0}' gives different meaning in context of a namespace. Did you mean '\\{0}'?"},
    {"PHPDocTagUseInstead", u"'{0}' tag is not defined. Did you mean '{1}'?"},
    {"PHPDocTypeSuggestion", u"Type name '{0}' is unknown. Did you mean '{1}'?"},
    {"SuggestTagInstead", u"Did you mean @{0}?"},
    {"UnknownParameterName", u"Unknown parameter ${0}"},
};

// Written for this program: one line per tag, saying what the tag documents.
constexpr Platform::StringTableEntry EnglishPhpDocKeywords[] = {
    {"abstract", u"Documents an abstract class, class variable or method."},
    {"access", u"Access control for an element: private, protected or public."},
    {"Annotation", u"Marks a class as an annotation class."},
    {"api", u"Declares that an element is suitable for use by third parties."},
    {"author", u"Documents the author of the current element."},
    {"backupGlobals", u"Controls whether global variables are backed up and restored around each test."},
    {"backupStaticAttributes", u"Controls whether static attributes of classes are backed up and restored around each test."},
    {"code", u"Starts a code example inside a description."},
    {"codeCoverageIgnore", u"Excludes lines of code from the code coverage analysis."},
    {"copyright", u"Documents the copyright information of an element."},
    {"covers", u"Specifies which code a test method covers."},
    {"coversDefaultClass", u"Specifies a default class name for the @covers annotations of a test class."},
    {"coversNothing", u"Specifies that a test covers no code, so no code coverage is recorded for it."},
    {"dataProvider", u"Names the method that provides the arguments of a test method."},
    {"depends", u"Declares that a test depends on the result of another test."},
    {"deprec", u"Same as @deprecated"},
    {"deprecated", u"Documents an element that is to be removed in a future version."},
    {"endcode", u"Ends a code example started with @code."},
    {"example", u"Shows the code of a specified example file, or optionally just a portion of it."},
    {"exception", u"Same as @throws"},
    {"expectedException", u"Declares the exception that a test method expects to be thrown."},
    {"expectedExceptionCode", u"Declares the code of the exception that a test method expects."},
    {"expectedExceptionMessage", u"Declares the message of the exception that a test method expects."},
    {"extends", u"Documents the generic base class a class extends, with its type arguments."},
    {"file", u"Documents the whole file."},
    {"global", u"Documents a global variable or its use in a function or method."},
    {"group", u"Tags a test as belonging to one or more groups."},
    {"ignore", u"Tells documentation tools to leave the element out."},
    {"implements", u"Documents the generic interface a class implements, with its type arguments."},
    {"inheritDoc", u"Inherits the documentation of the overridden element."},
    {"internal", u"Marks an element as internal to this application or library."},
    {"large", u"Marks a test as large; an alias of @group large."},
    {"link", u"Documents a relation to a web page."},
    {"magic", u"Documents a magic member implemented through a magic method."},
    {"medium", u"Marks a test as medium; an alias of @group medium."},
    {"method", u"Documents a magic method of a class."},
    {"mixin", u"Declares that a class exposes the members of another class through magic methods."},
    {"name", u"Gives an element an alias name in the documentation."},
    {"package", u"Documents the group of related elements an element belongs to."},
    {"param", u"Documents a function parameter."},
    {"preserveGlobalState", u"Controls whether the global state is preserved when a test runs in a separate process."},
    {"property", u"Documents a magic property of a class."},
    {"requires", u"Skips a test unless a requirement (PHP version, extension, function) is met."},
    {"return", u"Documents the return value of a function or method."},
    {"runInSeparateProcess", u"Runs the test in a separate PHP process."},
    {"runTestsInSeparateProcesses", u"Runs every test of the class in a separate PHP process."},
    {"see", u"Documents a reference to another element or a web page."},
    {"since", u"Documents the version in which an element was introduced or changed."},
    {"small", u"Marks a test as small; an alias of @group small."},
    {"static", u"Documents a static class member."},
    {"staticvar", u"Documents a static variable of a function or method."},
    {"subpackage", u"Documents the sub-group of related elements within a package."},
    {"suppress", u"Suppresses the listed diagnostics within the documented element."},
    {"SuppressWarnings", u"Suppresses the listed warnings within the documented element."},
    {"Target", u"Declares the kinds of elements an annotation class may be applied to."},
    {"template", u"Declares a template type parameter of a class or function."},
    {"template-covariant", u"Declares a covariant template type parameter."},
    {"template-extends", u"Same as @extends"},
    {"template-implements", u"Same as @implements"},
    {"test", u"Marks a method as a test method."},
    {"throws", u"Documents an exception thrown by a method."},
    {"todo", u"Documents things to be done to an element."},
    {"uses", u"Documents that the element uses another element."},
    {"var", u"Documents the type of a variable or class property."},
    {"version", u"Documents the version of an element."},
};

// One localized table: the English texts and the translations registered so
// far. A table takes its translations at construction, so a registration
// builds a new one and publishes it; readers keep the one they loaded.
class Registry {
 public:
  // Publishes a table with just the English texts straight away, so Table() has something to
  // return before any registration. The entries are kept as a span, so the array behind them must
  // outlive the registry; the constant arrays above do. No lock is needed, as no other thread can
  // know the object yet.
  Registry(std::string name, std::span<const Platform::StringTableEntry> english) : name_(std::move(name)), english_(english) {
    table_.store(std::make_shared<const Platform::StringTable>(name_, english_));
  }

  // Returns shared ownership, not a reference. A caller that holds the result can keep reading
  // that table even if a registration publishes another one meanwhile; it will see the new texts
  // after its next call here.
  std::shared_ptr<const Platform::StringTable> Table() const { return table_.load(); }

  // Adds the translation of one culture or replaces the one it already has. Registering fr, de and
  // then fr again leaves de followed by the new fr. The list stores the span and not the entries,
  // so the caller's array has to stay alive while it is registered, including through rebuilds
  // caused by other cultures.
  void Register(std::string_view culture, std::span<const Platform::StringTableEntry> entries) {
    // Held until the new table is stored. If the lock ended before Rebuild, two registrations
    // could publish in the wrong order and the later one would be missing from the current table.
    std::lock_guard lock(mutex_);
    // Removing first keeps one entry per culture. The names are compared exactly, so spellings
    // that differ in case count as two cultures.
    std::erase_if(translations_, [&](const auto& t) { return t.first == culture; });
    translations_.emplace_back(std::string(culture), entries);
    Rebuild();
  }
  // Drops the translations and publishes an English-only table again. The culture field is not
  // touched, so a culture chosen earlier stays chosen.
  void Reset() {
    std::lock_guard lock(mutex_);
    translations_.clear();
    Rebuild();
  }

  // Optional override, null when the current UI culture is to be used. It is atomic because it is
  // read and set outside mutex_. The pointer is not owned, so the culture object must live for as
  // long as it is set here. Among the three registries, just the one for the manual has it set and
  // read.
  std::atomic<const Platform::CultureInfo*> culture{nullptr};

 private:
  // Call with mutex_ held, since it reads translations_. It starts from the English span and the
  // full list each time instead of extending the published table, which readers may be using and
  // which is const.
  void Rebuild() {
    std::vector<Platform::StringTable::Translation> list;
    for (const auto& [name, entries] : translations_) list.push_back({name, entries});
    // The table is complete before the store, so a concurrent reader gets either the previous
    // table or the new one, with no state in between.
    table_.store(std::make_shared<const Platform::StringTable>(name_, english_,
                                                               std::span<const Platform::StringTable::Translation>(list)));
  }

  // Passed on to each table that is built, so the name stays the same across rebuilds.
  std::string name_;
  // A view of one of the constant arrays above. It is needed after construction because every
  // rebuild takes the English texts again.
  std::span<const Platform::StringTableEntry> english_;
  std::mutex mutex_;  // serialises registrations
  // Guarded by mutex_ and limited to one pair per culture by Register. The culture name is an
  // owned copy, while the entries remain the caller's memory.
  std::vector<std::pair<std::string, std::span<const Platform::StringTableEntry>>> translations_;
  // The one member that readers and registrations share without the mutex. It is replaced as a
  // whole, and an old table is released when its last reader lets go of it.
  Platform::AtomicSharedPtr<const Platform::StringTable> table_;
};

// Created on the first call, which the language makes once-only across threads. It is never
// deleted, so texts can still be read by destructors that run at program exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry("PhpManual", English);
  return *registry;
}

// Separate from the manual's registry, so translations registered or reset for one leave the other
// unchanged. The same key could therefore exist in both with different texts.
Registry& TextsRegistry() {
  static Registry* registry = new Registry("Texts", EnglishTexts);
  return *registry;
}

// Uses the same array that Entries() exposes, so each tag listed there has an English text in this
// table.
Registry& PhpDocKeywordsRegistry() {
  static Registry* registry = new Registry("PhpDocKeywords", EnglishPhpDocKeywords);
  return *registry;
}

// Common path of all the GetString functions. The table hands out views, and the result is copied
// into a string of its own for the caller. A key without a text gives nullopt, which callers must
// tell apart from a text that is present.
std::optional<std::u16string> Lookup(const Registry& registry, std::string_view key, const Platform::CultureInfo& culture) {
  std::optional<std::u16string_view> text = registry.Table()->TryGetString(key, culture, true);
  if (!text) return std::nullopt;
  return std::u16string(*text);
}

}  // namespace

// Chooses the culture for later manual lookups in the whole process; null goes back to the current
// UI culture. Only the pointer is stored, so the caller keeps the object alive. Texts and
// PhpDocKeywords do not look at this setting.
void PhpManual::SetCulture(const Platform::CultureInfo* culture) { TheRegistry().culture.store(culture); }
// Null means that no override is set, so callers have to test it before use, as TryGetHelpUri in
// ManualUtils.cpp does.
const Platform::CultureInfo* PhpManual::Culture() { return TheRegistry().culture.load(); }

std::optional<std::u16string> PhpManual::GetString(std::string_view key) {
  // Read once into a local. Calling Culture() a second time for the dereference could give null if
  // another thread cleared the override after the test.
  const Platform::CultureInfo* culture = Culture();
  return GetString(key, culture ? *culture : Platform::CultureInfo::CurrentUICulture());
}

// The given culture decides here and the override set by SetCulture is ignored. Pass one when the
// text must not depend on the global setting.
std::optional<std::u16string> PhpManual::GetString(std::string_view key, const Platform::CultureInfo& culture) {
  return Lookup(TheRegistry(), key, culture);
}

// The entries are kept by reference in the registry, so pass an array that stays in memory, such
// as a static table. Nodes whose summaries are getters pick up the new texts on their next call
// without being rebuilt.
void PhpManual::RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries) {
  TheRegistry().Register(culture, entries);
}

// Leaves a culture set through SetCulture in force; to undo that as well, call SetCulture with
// null.
void PhpManual::ResetTranslations() { TheRegistry().Reset(); }

// Goes straight to the current UI culture, without the override check that the manual's version
// makes. Placeholders in the text are still unfilled.
std::optional<std::u16string> Texts::GetString(std::string_view key) {
  return GetString(key, Platform::CultureInfo::CurrentUICulture());
}
std::optional<std::u16string> Texts::GetString(std::string_view key, const Platform::CultureInfo& culture) {
  return Lookup(TextsRegistry(), key, culture);
}
// Replaces an earlier registration for the same culture entirely; the two sets of entries are not
// merged, so pass the full set. The array must stay in memory.
void Texts::RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries) {
  TextsRegistry().Register(culture, entries);
}
void Texts::ResetTranslations() { TextsRegistry().Reset(); }

// Fills the class name into a localised sentence: Foo gives "Current class (Foo)." in English.
// Without a format text the result is nullopt rather than the bare name. The lookup honours the
// manual's culture override, as it goes through GetString with the key alone.
std::optional<std::u16string> PhpManual::KeywordSelf(std::u16string_view className) {
  auto format = GetString("oop5_keyword_self");
  if (!format) return std::nullopt;
  // FormatMessage takes a span of strings, so the single argument is put into a local array that
  // lives until the call returns.
  const std::u16string args[] = {std::u16string(className)};
  return Platform::FormatMessage(*format, std::span<const std::u16string>(args));
}

// Same steps as KeywordSelf with the text for the parent: Bar gives "Parent class (Bar)." in
// English.
std::optional<std::u16string> PhpManual::KeywordParent(std::u16string_view className) {
  auto format = GetString("oop5_keyword_parent");
  if (!format) return std::nullopt;
  const std::u16string args[] = {std::u16string(className)};
  return Platform::FormatMessage(*format, std::span<const std::u16string>(args));
}

// Keys are tag names without the at sign, as passed by BasePhpDocKeywordNode::TryGetSummary, which
// strips it first. The manual's culture override has no effect here.
std::optional<std::u16string> PhpDocKeywords::GetString(std::string_view key) {
  return GetString(key, Platform::CultureInfo::CurrentUICulture());
}
std::optional<std::u16string> PhpDocKeywords::GetString(std::string_view key, const Platform::CultureInfo& culture) {
  return Lookup(PhpDocKeywordsRegistry(), key, culture);
}
// Returns the English array itself, so the span stays valid for the whole run. ReadPHPDocKeywords
// takes tag names from its keys, which makes the set of tags independent of culture and of
// registered translations.
std::span<const Platform::StringTableEntry> PhpDocKeywords::Entries() { return EnglishPhpDocKeywords; }
// Supplies descriptions only. A key that is in neither the English array nor the tag catalogue can
// be looked up here but creates no keyword node, because the dictionary is not built from
// translations.
void PhpDocKeywords::RegisterTranslation(std::string_view culture, std::span<const Platform::StringTableEntry> entries) {
  PhpDocKeywordsRegistry().Register(culture, entries);
}
// The dictionary of tag nodes needs no rebuild after this, since the nodes hold names and fetch
// their descriptions on request.
void PhpDocKeywords::ResetTranslations() { PhpDocKeywordsRegistry().Reset(); }

}  // namespace Quillon::PHP::Nodes::Resources
