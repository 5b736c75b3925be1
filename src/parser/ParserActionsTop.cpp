// Actions of the file level: the start rule, statement lists, namespaces, use
// declarations, top-level constants, names and attributes.
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

using Strings = PooledList<Name>;

QualifiedName NameOfParts(const std::vector<Name>& parts, bool fullyQualified) {
  if (parts.empty()) return QualifiedName(Name(), std::span<const Name>(), fullyQualified);
  return QualifiedName(parts.back(), std::span<const Name>(parts.data(), parts.size() - 1), fullyQualified);
}

// The same taking the parts of a list that is dropped right after: the last
// part moves into the name instead of being counted once more.
QualifiedName NameOfDroppedParts(std::vector<Name>& parts, bool fullyQualified) {
  if (parts.empty()) return QualifiedName(Name(), std::span<const Name>(), fullyQualified);
  Name last = std::move(parts.back());
  return QualifiedName(std::move(last), std::span<const Name>(parts.data(), parts.size() - 1), fullyQualified);
}

}  // namespace

std::vector<Name>& Parser::NamespaceParts(const SemanticValueType& v, std::vector<Name>& single) {
  if (PooledList<Name>* list = TryBoxOf<PooledList<Name>>(v)) return **list;
  single.assign(1, NameOf(v));
  return single;
}

QualifiedNameRef Parser::QualifiedNameAt(int32_t i) {
  const SemanticValueType& v = V(i);
  if (QualifiedNameRef* boxed = TryBoxOf<QualifiedNameRef>(v)) return std::move(*boxed);
  // A simple name: no namespace parts, not fully qualified.
  return QualifiedNameRef(P(i), QualifiedName(NameOf(v)));
}

// From PHP 8.0 on a qualified name is a single token, so nothing may stand
// between its parts: "\A \B" or "a/**/\b" is a syntax error there, at the
// separator. The tree is built all the same.
void Parser::RequireAdjacentNameParts(Span before, Span separator, Span after) {
  if (!HasFeatures(features_, LanguageFeatures::Php80Set)) return;
  const bool apartBefore = before.IsValid() && separator.IsValid() && before.End() != separator.Start;
  const bool apartAfter = separator.IsValid() && after.IsValid() && separator.End() != after.Start;
  if (apartBefore || apartAfter) Errors::ErrorSinkExtensions::SyntaxError(*errors_, u"\\", separator);
}

// A name of one part stays the T_STRING (see QualifiedNameAt); a longer one
// is boxed.
void Parser::KeepNamespaceName() {
  if (auto* parts = TryBoxOf<Strings>(V(1))) [[unlikely]] {
    SetBox(QualifiedNameRef(At(), NameOfDroppedParts(**parts, false)));
  }
}

void Parser::AppendTopStatement() {
  LangElement* s = N(2);
  if (s) AppendResult<LangElement*>(1, s);
  else Result() = std::move(V(1));
}

void Parser::ActionTop(int32_t rule) {
  switch (rule) {
    case 2:
      SetNamingContext(nullptr);
      break;
    case 3: {
      AssignNamingContext();
      auto* list = ListOf<LangElement*>(2);
      std::vector<LangElement*> statements;
      if (list) statements.assign((*list)->begin(), (*list)->end());
      MergeDocComments(Span::Unchecked(0, 2147483647), statements);
      AssignStatements(statements);
      std::vector<Statement*> stmts;
      stmts.reserve(statements.size());
      for (LangElement* s : statements) {
        if (auto* st = Ast::NodeCast<Statement>(s)) stmts.push_back(st);
      }
      result_ = static_cast<GlobalCode*>(factory_->GlobalCode(At(), stmts, NamingShared()));
      break;
    }
    case 87:
      AppendTopStatement();
      break;
    case 88:
      NewListResult<LangElement*>();
      break;
    // namespace_name: T_STRING keeps its value (most names have one part);
    // a second part starts the list.
    case 90:
      RequireAdjacentNameParts(P(1), P(2), P(3));
      if (TryBoxOf<Strings>(V(1))) {
        AppendResult<Name>(1, NameAt(3));
      } else {
        Strings parts = ParserLists::NewList<Name>(NameAt(1));
        parts->push_back(NameAt(3));
        SetBox<Strings>(std::move(parts));
      }
      break;
    case 91:
      KeepNamespaceName();
      break;
    case 93:
      RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      if (auto* parts = TryBoxOf<Strings>(V(2))) {
        SetBox(QualifiedNameRef(At(), NameOfDroppedParts(**parts, true)));
      } else {
        SetBox(QualifiedNameRef(At(), QualifiedName(NameAt(2), std::span<const Name>(), true)));
      }
      break;
    case 92: {
      RequireAdjacentNameParts(P(1), P(2), P(3));
      std::vector<Name> single;
      SetBox(QualifiedNameRef(At(), MergeWithCurrentNamespace(NamespaceParts(V(3), single))));
      break;
    }
    case 94:
      SetNode(factory_->Attribute(At(), TypeOf(1), CallSignature::Empty()));
      break;
    case 95:
      SetNode(factory_->Attribute(At(), TypeOf(1), FinalizeCallSignature(P(2), V(2))));
      break;
    case 96:
      NewListResult<LangElement*>(N(1));
      break;
    case 97:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 98: {
      std::vector<AttributeElement*> attrs;
      if (auto* list = ListOf<LangElement*>(2)) {
        for (LangElement* a : **list) {
          if (auto* e = Ast::NodeCast<AttributeElement>(a)) attrs.push_back(e);
        }
      }
      SetNode(factory_->AttributeGroup(At(), std::span<AttributeElement* const>(attrs)));
      break;
    }
    case 99:
      NewListResult<LangElement*>(N(1));
      break;
    case 100:
      AppendResult<LangElement*>(1, N(2));
      break;
    case 108:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case 109:
      SetNode(factory_->HaltCompiler(At()));
      break;
    case 110: {
      AssignNamingContext();
      std::vector<Name> single;
      SetNamingContext(&NamespaceParts(V(2), single));
      auto* node = static_cast<NamespaceDecl*>(factory_->Namespace(At(), Naming().CurrentNamespace, P(2), NamingShared()));
      currentNamespace_ = node;
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 111:
    {
      std::vector<Name> single;
      SetNamingContext(&NamespaceParts(MidV(3, 2), single));
      break;
    }
    case 112: {
      LangElement* body = FinalizeBlock(CombineSpans(P(5), P(7)), ListOf<LangElement*>(6));
      LangElement* node = factory_->Namespace(At(), Naming().CurrentNamespace, P(2), body, NamingShared());
      SetNode(node);
      SetDoc(node);
      ResetNamingContext();
      break;
    }
    case 113:
      SetNamingContext(nullptr);
      break;
    case 114: {
      LangElement* body = FinalizeBlock(CombineSpans(P(4), P(6)), ListOf<LangElement*>(5));
      LangElement* node = factory_->Namespace(At(), std::nullopt, At(), body, NamingShared());
      SetNode(node);
      SetDoc(node);
      ResetNamingContext();
      break;
    }
    case 115:
    case 117: {
      auto* uses = ListOf<UseBase*>(2);
      SetNode(factory_->Use(At(), std::span<UseBase* const>((*uses)->data(), (*uses)->size()), AliasKind::Type));
      useKind_ = AliasKind::Type;
      break;
    }
    case 116:
    case 118: {
      auto* uses = ListOf<UseBase*>(3);
      SetNode(factory_->Use(At(), std::span<UseBase* const>((*uses)->data(), (*uses)->size()),
                            static_cast<AliasKind>(V(2).Kind())));
      useKind_ = AliasKind::Type;
      break;
    }
    case 119: {
      LangElement* node = factory_->DeclList(At(), PhpMemberAttributes::None, AsNodes(ListOf<LangElement*>(2)), nullptr);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 120:
      useKind_ = AliasKind::Function;
      Result().SetKind(1);
      break;
    case 121:
      useKind_ = AliasKind::Constant;
      Result().SetKind(2);
      break;
    case 122:
    case 123:
    case 124:
    case 125: {
      bool full = rule == 123 || rule == 125;
      int32_t o = full ? 1 : 0;
      if (full) RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      std::vector<Name> single;
      std::vector<Name>& prefix = NamespaceParts(V(1 + o), single);
      Span prefixSpan = full ? CombineSpans(P(1), P(2), P(3)) : CombineSpans(P(1), P(2));
      std::vector<ContextAlias> items;
      if (rule <= 123) {
        for (const CompleteAlias& a : **ListOf<CompleteAlias>(4 + o)) {
          items.push_back(ContextAlias{useKind_, CombineSpans(a.Name.Span, a.Alias.Span), a.Name, a.Alias});
        }
      } else {
        for (const ContextAlias& a : **ListOf<ContextAlias>(4 + o)) items.push_back(a);
      }
      UseBase* group = AddAliases(At(), prefix, prefixSpan, items, full);
      NewListResult<UseBase*>(group);
      break;
    }
    case 127:
      Result().SetBool(true);
      break;
    case 128:
      AppendResult<ContextAlias>(1, BoxedAt<ContextAlias>(3));
      break;
    case 129:
      NewListResult<ContextAlias>(BoxedAt<ContextAlias>(1));
      break;
    case 130:
      AppendResult<CompleteAlias>(1, BoxedAt<CompleteAlias>(3));
      break;
    case 131:
      NewListResult<CompleteAlias>(BoxedAt<CompleteAlias>(1));
      break;
    case 132:
      AppendResult<UseBase*>(1, AddAlias(BoxedAt<CompleteAlias>(3)));
      break;
    case 133:
      NewListResult<UseBase*>(AddAlias(BoxedAt<CompleteAlias>(1)));
      break;
    case 134: {
      const CompleteAlias& a = BoxedAt<CompleteAlias>(1);
      SetBox(ContextAlias{AliasKind::Type, At(), a.Name, a.Alias});
      break;
    }
    case 135: {
      const CompleteAlias& a = BoxedAt<CompleteAlias>(2);
      SetBox(ContextAlias{static_cast<AliasKind>(V(1).Kind()), At(), a.Name, a.Alias});
      break;
    }
    case 136: {
      std::vector<Name> single;
      SetBox(CompleteAlias{QualifiedNameRef(At(), NameOfParts(NamespaceParts(V(1), single), false)), NameRef::Invalid()});
      break;
    }
    case 137: {
      std::vector<Name> single;
      SetBox(CompleteAlias{QualifiedNameRef(P(1), NameOfParts(NamespaceParts(V(1), single), false)),
                           NameRef(P(3), NameAt(3))});
      break;
    }
    case 138:
      break;  // = $1
    case 139: {
      RequireAdjacentNameParts(Span::Invalid(), P(1), P(2));
      CompleteAlias a = BoxedAt<CompleteAlias>(2);
      a.Name = QualifiedNameRef(CombineSpans(P(1), a.Name.Span), a.Name.QualifiedName.WithFullyQualified(true));
      SetBox(std::move(a));
      break;
    }
    case 140:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 141:
      NewListResult<LangElement*>(N(1));
      break;
    default:
      // Also the rules whose value is the empty one (the empty rules of
      // flags, optional parts and lists that may be missing) or $1 as it
      // stands: the engine's own reduction gives the same, without a call.
      UseDefaultAction();
      break;
  }
}

}  // namespace Quillon::PHP::Syntax
