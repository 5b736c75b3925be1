#include "syntax/CodeGenerator.h"

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::Syntax::CodeGenerator {

using namespace Ast;
using T = Tokens;

namespace {

bool IsWordChar(char16_t c) {
  // Letters outside ASCII belong to names too: "new" before "élan" must not fuse.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

bool IsOperatorChar(char16_t c) {
  switch (c) {
    case u'+': case u'-': case u'*': case u'/': case u'%': case u'.': case u'<': case u'>': case u'=':
    case u'!': case u'&': case u'|': case u'^': case u'?': case u':': case u'~': case u'@':
      return true;
    default:
      return false;
  }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether two texts written back to back could read back as other tokens:
// two words ("new" "Foo"), two operators ("-" "-1" would be "--"), a number
// and a dot ("1" "." "2" would be the number 1.2).
bool WouldFuse(char16_t last, char16_t first) {
  if (IsWordChar(last) && IsWordChar(first)) return true;
  if (IsOperatorChar(last) && IsOperatorChar(first)) {
    if (last == u'?' && first == u':') return false;  // "?:" is no token
    if (last == u':') return first == u':';          // only "::" starts with ':'
    return true;
  }
  if ((IsDigit(last) && first == u'.') || (last == u'.' && IsDigit(first))) return true;
  return false;
}

}  // namespace

CodeGeneratorExtensions::CodeGeneratorImpl::CodeGeneratorImpl(std::u16string* output, const NamingContext* namingContext)
    : output_(output), namingContext_(namingContext) {
  if (!output) throw Platform::ArgumentNullException("output");
}

void CodeGeneratorExtensions::CodeGeneratorImpl::Output(Tokens token, std::u16string_view text) {
  Tokens previous = lastOutput_;
  lastOutput_ = token;
  if (text.empty()) return;
  // Nothing is ever put inside a string literal.
  bool interior = IsStringInterior(token) || IsStringInterior(previous) || token == T::T_INLINE_HTML ||
                  previous == T::T_INLINE_HTML;
  if (!interior && !output_->empty() && WouldFuse(output_->back(), text.front())) *output_ += u' ';
  *output_ += text;
}

void CodeGeneratorExtensions::CodeGeneratorImpl::OutputBetween(Tokens previous, Tokens next) {
  if (next == T::T_NS_SEPARATOR && previous != T::END && previous != T::T_STRING && previous != T::T_WHITESPACE)
    Output(T::T_WHITESPACE, u" ");
}

void CodeGeneratorExtensions::CodeGeneratorImpl::VisitQualifiedName(const QualifiedName& name) {
  if (!namingContext_) {
    ProcessQN(name);
    return;
  }
  if (name.IsSimpleName() && (name.IsParentClassName() || name.IsSelfClassName() || name.IsStaticClassName())) {
    ProcessQN(name);
    return;
  }
  if (const auto& current = namingContext_->CurrentNamespace) {
    auto mine = name.Namespaces();
    // The namespace's own parts: its namespace parts and its last part.
    std::vector<Name> nsParts(current->Namespaces().begin(), current->Namespaces().end());
    if (!current->Name().IsEmpty()) nsParts.push_back(current->Name());
    if (!nsParts.empty() && mine.size() == nsParts.size()) {
      bool same = true;
      for (size_t i = 0; i < mine.size() && same; ++i) same = mine[i].Equals(nsParts[i]);
      if (same) {
        Write(T::T_STRING, name.Name().Value());
        return;
      }
    }
  }
  if (const auto* aliases = namingContext_->Aliases()) {
    for (const auto& [alias, target] : *aliases) {
      if (alias.Kind == AliasKind::Type && target == name) {
        Write(T::T_STRING, alias.Name.Value());
        return;
      }
    }
  }
  ProcessQN(name);
}

void CodeGeneratorExtensions::CodeGeneratorImpl::VisitTranslatedTypeRef(TranslatedTypeRef& x) {
  VisitQualifiedName(x.ClassName());
}

std::u16string CodeGeneratorExtensions::GenerateCode(LangElement* element, const NamingContext* namingContext) {
  if (!element) throw Platform::ArgumentNullException("element");
  std::u16string output;
  CodeGeneratorImpl printer(&output, namingContext);
  element->VisitMe(printer);
  return output;
}

std::u16string CodeGeneratorExtensions::GenerateCode(const std::vector<TraitsUse*>& uses, const NamingContext* namingContext) {
  std::u16string result;
  for (size_t i = 0; i < uses.size(); ++i) {
    if (i > 0) result += u'\n';
    std::u16string lines;
    if (std::shared_ptr<IDocBlock> doc = PHPDocBlockHelper::GetDocComment(*uses[i])) {
      for (IDocEntry* entry = doc->FirstEntry(); entry; entry = entry->Next()) {
        std::u16string text = entry->ToString();
        if (!text.starts_with(u"@use")) continue;
        if (text.size() > 4 && text[4] != u' ' && text[4] != u'\t') continue;
        if (!lines.empty()) lines += u'\n';
        lines += u" * " + text;
      }
    }
    if (!lines.empty()) {
      if (!result.empty()) result += u'\n';
      result += u"/**\n" + lines + u"\n */\n";
    }
    result += GenerateCode(uses[i], namingContext);
  }
  return result;
}

std::u16string CodeGeneratorExtensions::GenerateSource(LangElement* element) {
  if (!element) throw Platform::ArgumentNullException("element");
  std::u16string output;
  SourceCodeGenerator printer(&output);
  element->VisitMe(printer);
  return output;
}

}  // namespace Quillon::PHP::Syntax::CodeGenerator
