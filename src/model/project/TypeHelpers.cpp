/*
 * Writes type declarations back as text from what an ITypeNode answers, keeping no state between
 * calls. One path joins keyword, name, base class and interfaces from left to right; the other
 * pairs a type's qualified name with a generic spelling made of its template entries.
 */
#include "model/project/TypeHelpers.h"

#include <stdexcept>

#include "analysis/types/NameUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {

std::u16string Short(const Syntax::QualifiedName& name, const Syntax::NamingContext* naming) {
  return ControlFlow::NameUtils::ToShortString(name, Syntax::AliasKind::Type, naming);
}

// An entry that is not a TypeAliasRef::TypeRef cannot deny being a template, so it counts as one
// and is written.
bool IsTemplate(const TypeRef::TypeAliasRef& entry) {
  auto* alias = FastCast<const TypeRef::TypeAliasRef::TypeRef>(&entry);
  return !alias || alias->IsTemplate();
}

}  // namespace

std::u16string TypeHelpers::HeaderString(const ITypeNode& type, bool qualified, bool withBases, const Syntax::NamingContext* naming) {
  std::u16string header;
  if (type.IsClass()) header = type.IsAbstract() ? u"abstract class" : type.IsFinal() ? u"final class" : u"class";
  else if (type.IsInterface()) header = u"interface";
  else if (type.IsTrait()) header = u"trait";
  else if (type.IsEnum()) header = u"enum";
  header += u" ";
  const Syntax::QualifiedName name = type.QualifiedName();
  header += qualified ? name.ToString() : std::u16string(name.Name().Value());
  if (withBases) {
    if (type.IsClass()) {
      const auto base = type.BaseClassName();
      if (base.HasValue()) header += u" extends " + Short(base.Name, naming);
    }
    const auto interfaces = type.Implements();
    if (!interfaces.empty()) {
      // An interface's parents come through Implements() as well, so only the keyword differs.
      header += type.IsInterface() ? u" extends " : u" implements ";
      for (size_t i = 0; i < interfaces.size(); ++i) {
        if (i > 0) header += u", ";
        header += Short(interfaces[i].Name, naming);
      }
    }
  }
  return header;
}

TypeRef::QualifiedNameSpec TypeHelpers::GetQualifiedNameSpec(const ITypeNode* type) {
  if (!type) throw std::invalid_argument("tnode");
  TypeRef::QualifiedNameSpec spec(type->QualifiedName());
  std::u16string text;
  for (const auto& entry : type->TypeArguments()) {
    if (!entry || !IsTemplate(*entry)) continue;
    // Text that is still empty marks the first entry: T and U give "<T" and then "<T,U". With no
    // template entry it stays empty and Spec is left as constructed.
    text += text.empty() ? u"<" : u",";
    text += entry->Name().Value();
  }
  if (!text.empty()) spec.Spec = spec.Name.ToString() + text + u">";
  return spec;
}

}  // namespace Quillon::PHP::Nodes::Helpers
