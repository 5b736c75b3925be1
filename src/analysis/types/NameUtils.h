#pragma once
// Operations on PHP names shared by the type system, the flow analysis and the
// editor features: qualified names of declarations, the naming context in force
// at a place, $GLOBALS accesses, and the shortest text that still names the
// same class at a place.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/contracts/TypeTexts.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes {
class INode;
}

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class LangElement;
class Expression;
class ItemUse;
class NamespaceDecl;
class TypeDecl;
class TypeRef;
class MultipleTypeRef;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::DocComments {
class TypeVarDescTag;
}

namespace Quillon::PHP::ControlFlow {

class NameUtils {
 public:
  using Name = Syntax::Name;
  using QualifiedName = Syntax::QualifiedName;
  using NamingContext = Syntax::NamingContext;

  // Names of built-in classes, functions and members that other code tests for.
  struct SpecialNames {
    static const QualifiedName& main();  // "{main}", the name of a file's global code
    static const QualifiedName& stdClass();
    static const QualifiedName& Generator();
    static const QualifiedName& Collection();
    static const QualifiedName& ArrayAccess();
    static const QualifiedName& Attribute();
    static const QualifiedName& SplObjectStorage();
    static const QualifiedName& Iterator();
    static const QualifiedName& IteratorAggregate();
    static const QualifiedName& Traversable();
    static const QualifiedName& Closure();
    static const QualifiedName& Exception();
    static const QualifiedName& Throwable();
    static const QualifiedName& SimpleXMLElement();
    static const QualifiedName& ArrayObject();
    static const QualifiedName& Stringable();
    static const QualifiedName& WP_Error();
    static const QualifiedName& class_alias();
    static const QualifiedName& is_a();
    static const QualifiedName& extract();
    static const QualifiedName& define();
    static const QualifiedName& defined();
    static const QualifiedName& constant();
    static const QualifiedName& array_map();
    static const QualifiedName& compact();
    static const QualifiedName& array_multisort();
    static const QualifiedName& function_exists();
    static const QualifiedName& json_decode();
    static const QualifiedName& json_validate();
    static const QualifiedName& property_exists();
    static const QualifiedName& method_exists();
    static const QualifiedName& class_exists();
    static const QualifiedName& interface_exists();
    static const QualifiedName& trait_exists();
    // Namespaced, fully qualified.
    static const QualifiedName& FFI_CData();
    static const QualifiedName& BcMath_Number();
    static const QualifiedName& Illuminate_Support_Collection();
    static const QualifiedName& Illuminate_Support_Traits_Macroable();
    static const QualifiedName& PHPUnit_Framework_Attributes_DataProvider();
    static const QualifiedName& Pest_TestSuite();
    // Member names.
    static const Name& offsetGet();
    static const Name& offsetSet();
    static const Name& current();
    static const Name& getIterator();
    static const Name& __toString();
    static const Name& bind();
    static const Name& get();
  };

  // The name in the namespace of the declaration (null or nameless: the global namespace).
  static QualifiedName MakeQualifiedName(const Name& name, const Syntax::Ast::NamespaceDecl* ns);

  // The class name of a type text with the whole text kept when it has generic
  // arguments or a callable form; translated through the class aliases.
  static PHP::Nodes::TypeRef::QualifiedNameSpec MakeQualifiedNameSpec(const std::u16string* typeText, const NamingContext* naming);
  // The context of a declaration node's syntax, else one of just its namespace; null for
  // a node in the global namespace.
  static std::shared_ptr<const NamingContext> CreateNamingContext(const PHP::Nodes::INode* node);

  // The context of the nearest namespace declaration above the element, else of its
  // file; a new empty context when neither exists.
  static std::shared_ptr<const NamingContext> GetNamingContext(const Syntax::Ast::LangElement* element);
  // The same context as a pointer into the tree, which owns it; outside any
  // context one shared empty context. For nodes that live with their tree.
  static const NamingContext* NamingContextOf(const Syntax::Ast::LangElement* element);
  static std::shared_ptr<const NamingContext> GetNamingContext(const Syntax::Ast::NamespaceDecl* ns, const Syntax::SourceUnit* unit);
  // A missing declaration is an argument-null error naming "type".
  static std::shared_ptr<const NamingContext> GetNamingContextOfType(const Syntax::Ast::TypeDecl* type);
  // True for no context, or one in the global namespace without aliases.
  static bool IsEmpty(const NamingContext* naming);

  // The expression is the plain variable of that name (case-sensitive).
  static bool IsDirectVarUse(const Syntax::Ast::Expression* expression, std::u16string_view name);
  static bool IsGlobalVar(const Syntax::Ast::ItemUse* itemUse);
  // $GLOBALS['name'] with a string literal index.
  static bool TryGetGlobalVarName(const Syntax::Ast::ItemUse* itemUse, std::u16string& name);
  // The tag's variable, else the key of a description that begins with $GLOBALS['key'].
  static bool TryResolveVarName(const DocComments::TypeVarDescTag* tag, std::u16string& name);

  // Class references shortened for the place; a missing reference names "tref".
  static std::u16string ToShortString(const Syntax::Ast::TypeRef* tref, const NamingContext* naming);
  static std::u16string UnionToShortString(const Syntax::Ast::MultipleTypeRef* tref, const NamingContext* naming);
  static std::u16string ToShortString(const QualifiedName& name, Syntax::AliasKind kind, const NamingContext* naming);
  static bool TryGetShortName(const QualifiedName& name, const NamingContext* naming, Syntax::AliasKind kind,
                              QualifiedName& shortName, bool& needsFullName);
  static bool TryGetShortName(const QualifiedName& name, const Name& aliasName, const QualifiedName& aliasTarget,
                              QualifiedName& shortName);

  // Whether the name lies in the prefix's namespace path (empty prefix parts match anything).
  static bool StartsWith(const QualifiedName& name, const QualifiedName& prefix);
  // Whether the name's first segment is the given one.
  static bool StartsWith(const QualifiedName& name, const Name& firstSegment);
  // Case-insensitive equality; an absent or empty text equals only empty characters.
  static bool Equals(const std::u16string* text, std::u16string_view characters);
  // Namespace parts each followed by a backslash, then the name.
  static std::u16string& AppendQualifiedName(std::u16string& builder, const QualifiedName& name);
};

}  // namespace Quillon::PHP::ControlFlow
