// The embedded manual books (data/books, made by tools/books): they load, hold
// known facts of PHP's built-ins, and agree with the reflection of the PHP
// that runs the tests for every extension it has loaded.
#include <gtest/gtest.h>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/library/ContentJson.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Manual {
namespace {

using Model::Content;
using Model::Function;
using Model::MemberAttributes;
using Model::Type;

// An absent value becomes an empty string, which lets the tests compare optional fields directly
// with literals.
std::string U8(const std::optional<std::u16string>& text) { return text ? Platform::Utf16ToUtf8(*text) : std::string(); }

// Changes only the ASCII letters A to Z, for example S (83) to s (115). Bytes of other UTF-8
// characters stay as they are, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

// Returns an empty string both for a missing text and for one without an English entry.
std::string En(const std::optional<Model::LocalizedString>& text) {
  if (!text) return {};
  auto it = text->find(u"en");
  return it == text->end() ? std::string() : Platform::Utf16ToUtf8(it->second);
}

// Every book, read once for the whole file.
const std::map<std::string, std::shared_ptr<Content>>& Books() {
  // The static is filled once, on the first call. It owns the books until the program ends, so
  // tests may keep plain pointers and references into them.
  static const auto books = [] {
    std::map<std::string, std::shared_ptr<Content>> all;
    for (const auto& name : ManualProvider::GetBookNames()) all[Platform::Utf16ToUtf8(name)] = ManualProvider::GetManual(name);
    return all;
  }();
  return books;
}

// Searches in order without regard to ASCII case, as PHP treats function names, and returns null
// when nothing matches.
std::shared_ptr<Function> FindFunction(const Content& book, std::string_view name) {
  for (const auto& f : book.Functions) {
    if (f && Lower(U8(f->Name)) == Lower(std::string(name))) return f;
  }
  return nullptr;
}

// The name has to be the full one, namespace included, since the whole stored name is compared.
std::shared_ptr<Type> FindType(const Content& book, std::string_view name) {
  for (const auto& t : book.Types) {
    if (t && Lower(U8(t->Name)) == Lower(std::string(name))) return t;
  }
  return nullptr;
}

// Looks only at the records of this type; methods of a parent or an interface are not followed.
std::shared_ptr<Function> FindMethod(const Type& type, std::string_view name) {
  for (const auto& m : type.Methods) {
    if (m && Lower(U8(m->Name)) == Lower(std::string(name))) return m;
  }
  return nullptr;
}

TEST(ManualBookData, EveryBookIsListedAndReads) {
  const auto& books = Books();
  // An exact number, so adding or dropping a book means changing it here as well.
  ASSERT_EQ(books.size(), 187u);
  size_t functions = 0, types = 0;
  for (const auto& [name, book] : books) {
    ASSERT_TRUE(book) << name;
    functions += book->Functions.size();
    types += book->Types.size();
    // Records carry their book as extension, except the books that name none.
    bool named = name != "php-amqp" && name != "wordpress" && name != "composer";
    // For the three unnamed books the expected text is empty, which is what U8 gives for an absent
    // extension.
    for (const auto& f : book->Functions) EXPECT_EQ(U8(f->Extension), named ? name : "") << U8(f->Name);
    for (const auto& t : book->Types) EXPECT_EQ(U8(t->Extension), named ? name : "") << U8(t->Name);
  }
  // The core and the extensions together: thousands of functions, hundreds of types.
  EXPECT_GT(functions, 4000u);
  EXPECT_GT(types, 800u);
  // Books that nothing documents here are valid and empty.
  for (const char* empty : {"brotli", "leveldb", "zstd", "winbinder"}) {
    // The at call throws for an unknown name, so an empty book still has to be listed.
    EXPECT_TRUE(books.at(empty)->Functions.empty() && books.at(empty)->Types.empty()) << empty;
  }
}

TEST(ManualBookData, KnownFactsOfTheCore) {
  const Content& core = *Books().at("default");

  auto strlen = FindFunction(core, "strlen");
  ASSERT_TRUE(strlen);
  EXPECT_EQ(U8(strlen->Uri), "function.strlen");
  ASSERT_TRUE(strlen->Parameters);
  ASSERT_EQ(strlen->Parameters->size(), 1u);
  EXPECT_EQ(U8((*strlen->Parameters)[0]->Name), "string");
  EXPECT_EQ(U8((*strlen->Parameters)[0]->Type), "string");
  // No initial value means that the parameter is required.
  EXPECT_FALSE((*strlen->Parameters)[0]->InitialValue);
  EXPECT_EQ(U8(strlen->ReturnType), "int");
  // Only the first 17 characters are compared, exactly the length of the expected text, so the
  // rest of the summary may vary.
  EXPECT_EQ(En(strlen->Summary).substr(0, 17), "Get string length");
  ASSERT_TRUE(strlen->Compatibility);
  EXPECT_EQ(U8(strlen->Compatibility->AvailableVersionRange), "4-*");

  auto walk = FindFunction(core, "array_walk");
  ASSERT_TRUE(walk && walk->Parameters && walk->Parameters->size() == 3);
  // array_walk changes the array in place, so the first parameter is by reference while the
  // callback is not.
  EXPECT_TRUE((*walk->Parameters)[0]->IsByRef);
  EXPECT_FALSE((*walk->Parameters)[1]->IsByRef);
  // Defaults are stored as text: this is the word null, not a missing value.
  EXPECT_EQ(U8((*walk->Parameters)[2]->InitialValue), "null");

  auto sprintf = FindFunction(core, "sprintf");
  ASSERT_TRUE(sprintf && sprintf->Parameters && sprintf->Parameters->size() == 2);
  // The format comes first, and the remaining arguments are one variadic parameter, which makes
  // two in all.
  EXPECT_TRUE((*sprintf->Parameters)[1]->IsVariadic);
  ASSERT_TRUE(sprintf->Throws);
  EXPECT_TRUE(sprintf->Throws->contains(std::u16string(u"ValueError")));

  // The manual's two forms of array_keys: the longer one, its extra
  // parameters optional even where no default is documented.
  auto keys = FindFunction(core, "array_keys");
  ASSERT_TRUE(keys && keys->Parameters && keys->Parameters->size() == 3);
  EXPECT_FALSE((*keys->Parameters)[0]->InitialValue);
  // The word UNKNOWN fills the initial value when no default is documented, so that the presence
  // of a value still marks the parameter as optional.
  EXPECT_EQ(U8((*keys->Parameters)[1]->InitialValue), "UNKNOWN");
  EXPECT_EQ(U8((*keys->Parameters)[2]->InitialValue), "false");

  // An alias page names its target and, though it shows no synopsis, has
  // the alias's signature: sizeof($a) is a valid call.
  auto join = FindFunction(core, "join");
  ASSERT_TRUE(join);
  EXPECT_EQ(U8(join->Alias), "implode");
  auto sizeOf = FindFunction(core, "sizeof");
  ASSERT_TRUE(sizeOf && sizeOf->Parameters && sizeOf->Parameters->size() == 2);
  EXPECT_EQ(U8((*sizeOf->Parameters)[0]->Name), "value");
  EXPECT_EQ(U8((*sizeOf->Parameters)[1]->InitialValue), "COUNT_NORMAL");
  EXPECT_EQ(U8(sizeOf->ReturnType), "int");

  // A page with several forms: each position takes every form's types, but
  // not those of a legacy form PHP 8 removed (implode's array, separator).
  auto strtr = FindFunction(core, "strtr");
  ASSERT_TRUE(strtr && strtr->Parameters && strtr->Parameters->size() == 3);
  // strtr takes either two strings or one array of pairs after the subject. The second position
  // joins both types in that order, while the third exists only in the longer form.
  EXPECT_EQ(U8((*strtr->Parameters)[1]->Type), "string|array");
  auto implode = FindFunction(core, "implode");
  ASSERT_TRUE(implode && implode->Parameters && implode->Parameters->size() == 2);
  EXPECT_EQ(U8((*implode->Parameters)[0]->Type), "string|array");
  // The second position holds no string, which it would if the removed form had been merged in.
  EXPECT_EQ(U8((*implode->Parameters)[1]->Type), "array");

  // Declared native types come from reflection beside the documented ones.
  auto declared = FindFunction(core, "str_contains");
  ASSERT_TRUE(declared && declared->Parameters && declared->Parameters->size() == 2);
  // TypeHint holds the declared type and is a field apart from Type, which the checks above read.
  EXPECT_EQ(U8((*declared->Parameters)[0]->TypeHint), "string");
  EXPECT_EQ(U8(declared->ReturnTypeHint), "bool");

  auto dateTime = FindType(core, "DateTime");
  ASSERT_TRUE(dateTime);
  EXPECT_EQ(U8(dateTime->Uri), "class.datetime");
  ASSERT_TRUE(dateTime->Interfaces);
  // Only membership is checked, so the order of the interfaces and further entries do not matter.
  EXPECT_NE(std::find(dateTime->Interfaces->begin(), dateTime->Interfaces->end(), u"DateTimeInterface"),
            dateTime->Interfaces->end());
  auto format = FindMethod(*dateTime, "format");
  ASSERT_TRUE(format);
  // The address of a method joins class and method in lower case with a dot.
  EXPECT_EQ(U8(format->Uri), "datetime.format");
  EXPECT_EQ(U8(format->ReturnType), "string");
  EXPECT_TRUE(FindMethod(*dateTime, "modify"));
  EXPECT_TRUE(FindMethod(*dateTime, "__construct"));

  // An interface with tentative return types (from reflection).
  auto iterator = FindType(core, "Iterator");
  ASSERT_TRUE(iterator);
  EXPECT_TRUE(Model::HasFlag(iterator->Attributes, MemberAttributes::IsInterface));
  auto current = FindMethod(*iterator, "current");
  ASSERT_TRUE(current);
  EXPECT_TRUE(Model::HasFlag(current->Attributes, MemberAttributes::TentativeType));

  // The checks inside the loop run only when the name turns up. These flags make a missing
  // constant fail instead of passing silently.
  bool eAll = false, phpEol = false;
  for (const auto& c : core.Constants) {
    if (U8(c->Name) == "E_ALL") {
      eAll = true;
      EXPECT_TRUE(Model::HasFlag(c->Attributes, MemberAttributes::IsConstant));
      // In the address the name is in lower case with a hyphen for the underscore: E_ALL becomes
      // e-all.
      EXPECT_EQ(U8(c->Uri), "constant.e-all");
      EXPECT_FALSE(En(c->Summary).empty());
    }
    if (U8(c->Name) == "PHP_EOL") phpEol = true;
  }
  EXPECT_TRUE(eAll);
  EXPECT_TRUE(phpEol);
}

TEST(ManualBookData, KnownFactsOfExtensions) {
  const auto& books = Books();
  auto arrayObject = FindType(*books.at("spl"), "ArrayObject");
  ASSERT_TRUE(arrayObject);
  EXPECT_TRUE(FindMethod(*arrayObject, "getArrayCopy"));
  EXPECT_TRUE(FindMethod(*arrayObject, "offsetGet"));
  bool propList = false;
  for (const auto& p : arrayObject->ConstantsAndProperties) {
    if (U8(p->Name) == "STD_PROP_LIST") {
      propList = true;
      // Constants and properties share one list, so the attribute has to tell which kind a record
      // is.
      EXPECT_TRUE(Model::HasFlag(p->Attributes, MemberAttributes::IsConstant));
      EXPECT_EQ(U8(p->Value), "1");
    }
  }
  EXPECT_TRUE(propList);

  // A namespaced final class with a read-only property.
  auto randomizer = FindType(*books.at("random"), "Random\\Randomizer");
  ASSERT_TRUE(randomizer);
  EXPECT_TRUE(Model::HasFlag(randomizer->Attributes, MemberAttributes::Final));
  ASSERT_EQ(randomizer->ConstantsAndProperties.size(), 1u);
  // Compares the whole set of attributes rather than testing single flags, so one flag too many
  // fails as well.
  EXPECT_EQ(randomizer->ConstantsAndProperties[0]->Attributes,
            MemberAttributes::IsProperty | MemberAttributes::IsReadOnly);

  // An enum from the manual, its namespace from the page.
  auto position = FindType(*books.at("dom"), "Dom\\AdjacentPosition");
  ASSERT_TRUE(position);
  EXPECT_TRUE(Model::HasFlag(position->Attributes, MemberAttributes::IsEnum));
  // The cases of an enum are kept in the same list as constants and properties.
  EXPECT_EQ(position->ConstantsAndProperties.size(), 4u);

  // A PECL version text stays as written (and reads as unspecified).
  auto manager = FindType(*books.at("mongodb"), "MongoDB\\Driver\\Manager");
  ASSERT_TRUE(manager && manager->Compatibility);
  // The first 7 characters are the extension's name, which shows that the text was not turned into
  // a PHP version range.
  EXPECT_EQ(U8(manager->Compatibility->AvailableVersionRange).substr(0, 7), "mongodb");

  // Extensions without a manual folder come from reflection, without texts.
  auto redis = FindType(*books.at("redis"), "Redis");
  ASSERT_TRUE(redis);
  EXPECT_TRUE(FindMethod(*redis, "connect"));
  // With no manual page behind the class there is no address to record.
  EXPECT_FALSE(redis->Uri);
  EXPECT_TRUE(FindFunction(*books.at("xdebug"), "xdebug_info"));
  auto amqp = FindType(*books.at("php-amqp"), "AMQPConnection");
  ASSERT_TRUE(amqp);
  // This book is one of those that name no extension, so the field has to be absent here.
  EXPECT_FALSE(amqp->Extension);
}

// ---------------------------------------------------------------- against reflection

// Where the manual's signature differs from PHP 8.2's on purpose or by a
// slip; the books keep the manual's.
const std::map<std::string, std::vector<std::string>>& KnownDifferences() {
  // The key is a reason for the reader; the test uses only the names. Methods are written as
  // Class::method, and case does not matter. An entry excuses a difference in parameters, not a
  // record that is in no book.
  static const std::map<std::string, std::vector<std::string>> known = {
      {"a parameter added after PHP 8.2",
       {"grapheme_stripos", "grapheme_stristr", "grapheme_strpos", "grapheme_strripos", "grapheme_strrpos",
        "grapheme_strstr", "grapheme_substr", "openssl_csr_sign", "openssl_private_decrypt",
        "openssl_public_encrypt", "openssl_sign", "openssl_verify", "strrchr", "pg_trace",
        "SoapClient::__doRequest", "SoapFault::__construct", "SoapServer::fault", "ldap_connect"}},
      {"a parameter removed after PHP 8.2", {"imagerotate", "posix_getrlimit"}},
      {"the manual writes the callbacks after the variadic arrays",
       {"array_diff_uassoc", "array_diff_ukey", "array_intersect_uassoc", "array_intersect_ukey", "array_udiff",
        "array_udiff_assoc", "array_udiff_uassoc", "array_uintersect", "array_uintersect_assoc",
        "array_uintersect_uassoc", "array_multisort"}},
      {"the manual writes one required value before the variadic rest",
       {"mysqli_stmt_bind_param", "mysqli_stmt_bind_result", "mysqli_stmt::bind_param", "mysqli_stmt::bind_result"}},
      {"overloads the manual documents as separate forms",
       {"imagefilledpolygon", "imageopenpolygon", "imagepolygon", "intlcal_set", "IntlCalendar::set",
        "IntlGregorianCalendar::__construct", "PDO::query", "PDOStatement::fetchAll", "PDOStatement::setFetchMode"}},
      {"a slip of the manual", {"ReflectionClass::getStaticPropertyValue", "mcrypt_get_block_size",
                                "mcrypt_get_key_size"}},
      {"the installed PECL release is not the one the manual documents",
       {"Ds\\Deque::unshift", "Ds\\Map::__construct", "Ds\\Sequence::unshift", "Ds\\Vector::unshift",
        "GearmanWorker::addServer", "GearmanWorker::addServers", "gnupg_keyinfo", "Imagick::subimageMatch",
        "MongoDB\\BSON\\Int64::__construct", "OAuth::getAccessToken", "OAuth::getRequestToken",
        "OAuthProvider::reportProblem", "ps_makespotcolor", "ps_shading_pattern", "ssh2_forward_accept",
        "stomp_read_frame"}},
  };
  return known;
}

// PECL extensions whose installed release differs from the documented one in
// most of their signatures (uopz reflects every function as variadic).
const std::set<std::string> kOtherVersions = {"uopz", "memcache", "solr"};
// Loaded extensions without a book of their own.
const std::set<std::string> kNoBook = {"msgpack", "raphf", "mysqlnd", "ast", "psr", "igbinary-dev"};

// Writes a parameter list as text that can be compared at once: a plain parameter followed by a
// variadic one by reference gives "$,&...$,". Number, order, by-reference and variadic marks
// count; names, types and defaults do not.
std::string Shape(const std::vector<std::pair<bool, bool>>& params) {
  std::string s;
  for (auto [ref, variadic] : params) s += std::string(ref ? "&" : "") + (variadic ? "..." : "") + "$,";
  return s;
}

// A function without a parameter list gives the same empty shape as one with an empty list, and a
// null entry counts as a plain parameter.
std::string Shape(const Function& f) {
  std::vector<std::pair<bool, bool>> params;
  if (f.Parameters) {
    for (const auto& p : *f.Parameters) params.emplace_back(p && p->IsByRef, p && p->IsVariadic);
  }
  return Shape(params);
}

// Builds the same text from the reflection dump, so that both sides can be compared as strings.
std::string Shape(simdjson::dom::array params) {
  std::vector<std::pair<bool, bool>> shape;
  for (simdjson::dom::object p : params) {
    bool ref = false, variadic = false;
    // The keys r and ... may be missing from a parameter; a failed lookup leaves the mark false.
    if (auto r = p["r"]; !r.error()) ref = r.get_bool().value();
    if (auto v = p["..."]; !v.error()) variadic = v.get_bool().value();
    shape.emplace_back(ref, variadic);
  }
  return Shape(shape);
}

// Runs the reflection script under php8.2 and returns the JSON it prints. Error output is dropped,
// so a PHP that cannot start shows up as an empty string.
std::string RunReflection() {
  std::string script = std::string(QUILLON_SOURCE_DIR) + "/tools/books/reflect.php";
  // The extensions that the set-up switches off for the command line are loaded as the generator loads them.
  std::string cmd = "php8.2 -d zend_extension=xdebug.so -d xdebug.mode=off -d extension=uopz.so -d uopz.exit=1 "
                    "-d extension=pcov.so -d pcov.enabled=0 -d extension=geos.so '" + script + "' 2>/dev/null";
  std::string out;
  // popen starts a shell, which succeeds even without PHP; the caller therefore has to look at the
  // output and not at the pointer.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(ManualBookData, AgreesWithReflection) {
  std::string dump = RunReflection();
  if (dump.empty()) GTEST_SKIP() << "php8.2 is not installed";
  std::set<std::string> allowed;
  for (const auto& [reason, names] : KnownDifferences()) {
    // Stored in lower case because compare looks the names up in lower case.
    for (const auto& n : names) allowed.insert(Lower(n));
  }
  // Every book's records by lower-case name.
  std::map<std::string, const Function*> functions;
  std::map<std::string, const Type*> types;
  std::set<std::string> constants;
  // The maps hold plain pointers into the books that Books keeps alive. When two books have the
  // same name, emplace keeps the record met first.
  for (const auto& [name, book] : Books()) {
    for (const auto& f : book->Functions) functions.emplace(Lower(U8(f->Name)), f.get());
    for (const auto& t : book->Types) types.emplace(Lower(U8(t->Name)), t.get());
    // Constant names keep their case, unlike those of functions and types, because PHP tells them
    // apart by case.
    for (const auto& c : book->Constants) constants.insert(U8(c->Name));
  }
  simdjson::dom::parser parser;
  // The elements read below point into memory owned by the parser, so it has to outlive the loops.
  // Invalid JSON throws here.
  simdjson::dom::element root = parser.parse(dump);
  size_t checked = 0;
  std::vector<std::string> faults;
  // Takes one function or method from reflection and its record in the books. No record is a fault
  // at once; otherwise it counts as checked, and a different shape is a fault unless the name or
  // the whole extension is excused.
  auto compare = [&](const std::string& ext, const std::string& name, const Function* book, simdjson::dom::array params) {
    if (!book) {
      faults.push_back(ext + ": " + name + " is in no book");
      return;
    }
    // Excused differences are counted too, since the total shows how much was compared and not how
    // much agreed.
    ++checked;
    if (Shape(*book) != Shape(params) && !allowed.count(Lower(name)) && !kOtherVersions.count(ext)) {
      faults.push_back(ext + ": " + name + " has parameters " + Shape(*book) + " in its book, " + Shape(params) +
                       " in reflection");
    }
  };
  // Under each extension f lists the functions, t the types and c the constants; a type in turn
  // has its methods under m and its other members under p.
  for (auto [key, ext] : root["extensions"].get_object()) {
    std::string extName(key);
    if (kNoBook.count(extName)) continue;
    for (simdjson::dom::object f : ext["f"].get_array()) {
      std::string name(f["n"].get_string().value());
      auto it = functions.find(Lower(name));
      // A name in no book is passed on as null, which compare turns into a fault.
      compare(extName, name, it == functions.end() ? nullptr : it->second, f["p"].get_array());
    }
    for (simdjson::dom::object c : ext["t"].get_array()) {
      std::string className(c["n"].get_string().value());
      auto it = types.find(Lower(className));
      if (it == types.end()) {
        faults.push_back(extName + ": " + className + " is in no book");
        // Without a record of the class there is nothing to search, and its members would only
        // repeat the same fault.
        continue;
      }
      for (simdjson::dom::object m : c["m"].get_array()) {
        std::string name(m["n"].get_string().value());
        // The local pointer keeps the record alive during compare, which receives only a plain
        // pointer.
        auto method = FindMethod(*it->second, name);
        compare(extName, className + "::" + name, method.get(), m["p"].get_array());
      }
      for (simdjson::dom::object p : c["p"].get_array()) {
        std::u16string name = Platform::Utf8ToUtf16(p["n"].get_string().value());
        // Names are compared exactly here, since PHP distinguishes case in properties and class
        // constants, unlike in methods.
        bool found = std::any_of(it->second->ConstantsAndProperties.begin(), it->second->ConstantsAndProperties.end(),
                                 [&](const auto& member) { return member->Name == name; });
        if (!found) faults.push_back(extName + ": " + className + "::" + Platform::Utf16ToUtf8(name) + " is in no book");
      }
    }
    // Only the names are looked up; a constant's value may differ between the books and the
    // running PHP.
    for (auto [name, value] : ext["c"].get_object()) {
      if (!constants.count(std::string(name))) faults.push_back(extName + ": constant " + std::string(name) + " is in no book");
    }
  }
  // A dump with few or no extensions would find no faults, so a minimum number of comparisons is
  // required as well.
  EXPECT_GT(checked, 3000u);
  std::string report;
  // At most 40 faults are written out, while the message below gives their full number.
  for (size_t i = 0; i < faults.size() && i < 40; ++i) report += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " differences:\n" << report;
}

}  // namespace
}  // namespace Quillon::PHP::Manual
