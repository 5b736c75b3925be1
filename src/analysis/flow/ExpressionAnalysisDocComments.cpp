// Free-standing doc comments in a routine body: a var tag before a statement
// types the variable it names (unless that statement assigns it, where the
// assignment reads the comment), and a var tag whose description is an
// expression ("@var Foo $this->bar") types later occurrences of that
// expression in the same flow.
#include <mutex>
#include <vector>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "parser/CodeSourceUnit.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/PropertyCollection.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxErrors.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

namespace {

// Expressions parsed from annotations, kept on the routine's node: the
// states that key on them live no longer than the tree. Each (doc block,
// text) is parsed once, so every analysis keys on the same expression.
struct AnnotationExpressions {
  struct Entry {
    const IDocBlock* Doc;
    std::u16string Text;
    std::shared_ptr<Syntax::CodeSourceUnit> Unit;
    Expression* Parsed;
  };
  std::shared_ptr<std::vector<Entry>> Entries;
};

// The text parsed as one expression statement; null when it is anything else.
Expression* ParsedAnnotation(LangElement& holder, const IDocBlock& doc, std::u16string_view text, const Syntax::SourceUnit* unit) {
  std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(&holder)));
  AnnotationExpressions stored;
  holder.TryGetProperty(stored);
  if (stored.Entries)
    for (const auto& entry : *stored.Entries)
      if (entry.Doc == &doc && entry.Text == text) return entry.Parsed;
  struct SyntaxErrorSink final : PHP::Errors::IErrorSink<Text::Span> {
    bool Any = false;
    void Error(const Text::Span&, const PHP::Errors::ErrorInfo& info, std::span<const std::u16string>) override {
      if (info.Id == PHP::Errors::FatalErrors::SyntaxError.Id) Any = true;
    }
  } errors;
  std::u16string code(text);
  code.push_back(u';');
  // Parsed, never run: the file path only labels the snippet.
  auto parsed = Syntax::CodeSourceUnit::ParseCode(std::move(code), unit ? std::u16string(unit->FilePath()) : std::u16string(), nullptr,
                                                  &errors, static_cast<Syntax::LanguageFeatures>(0x1FFF0),
                                                  Syntax::LexicalStates::ST_IN_SCRIPTING, 0);
  Expression* expression = nullptr;
  GlobalCode* root = parsed ? parsed->Ast() : nullptr;
  if (root && !errors.Any && root->Statements().size() == 1)
    if (auto* statement = FastCast<ExpressionStmt>(root->Statements()[0]); statement && statement->Expression()) {
      expression = statement->Expression();
      expression->SetContainingElement(nullptr);
    }
  auto entries = stored.Entries ? std::make_shared<std::vector<AnnotationExpressions::Entry>>(*stored.Entries)
                                : std::make_shared<std::vector<AnnotationExpressions::Entry>>();
  entries->push_back(AnnotationExpressions::Entry{&doc, std::u16string(text), std::move(parsed), expression});
  holder.SetProperty(AnnotationExpressions{std::move(entries)});
  return expression;
}

// The name of a plain variable, or of the global a $GLOBALS item names.
std::optional<std::u16string> AssignedName(Expression* target) {
  if (auto* variable = FastCast<DirectVarUse>(target); variable && !variable->IsMemberOf())
    return std::u16string(variable->VarName().Value());
  if (auto* item = FastCast<ItemUse>(target)) {
    std::u16string name;
    if (ControlFlow::NameUtils::TryGetGlobalVarName(item, name)) return name;
  }
  return std::nullopt;
}

Expression* WithoutParentheses(Expression* e) {
  while (auto* paren = FastCast<EncapsedExpression::ParenthesisExpression>(e)) e = paren->GetExpression();
  return e;
}

bool IsBlank(std::u16string_view text) { return text.find_first_not_of(u" \t\r\n") == std::u16string_view::npos; }

}  // namespace

void ExpressionAnalysisVisitor::VisitPHPDocBlock(IDocBlock& doc) {
  // What the comment most likely describes: the variable the next statement
  // assigns, the one variable of a global statement, or the variable the
  // condition of the edge after the block assigns.
  std::u16string implicit;
  bool assignedNext = false;
  Statement* next = NextStatement();
  if (auto* statement = FastCast<ExpressionStmt>(next)) {
    if (auto* assign = FastCast<AssignEx>(statement->Expression()))
      if (auto name = AssignedName(assign->Target())) implicit = *name, assignedNext = true;
  } else if (auto* global = FastCast<GlobalStmt>(next); global && global->VarList().size() == 1) {
    if (auto name = Helpers::AstUtils::VariableNameOrDefault(global->VarList()[0])) implicit = std::u16string(name->Value());
  } else if (next == nullptr && CurrentBlock() != nullptr) {
    if (auto* edge = FastCast<Graph::ConditionalEdge>(CurrentBlock()->NextEdge()))
      if (auto* assign = FastCast<AssignEx>(WithoutParentheses(edge->Condition())))
        if (auto* variable = FastCast<DirectVarUse>(assign->Target()); variable && !variable->IsMemberOf())
          implicit = std::u16string(variable->VarName().Value()), assignedNext = true;
  }
  const std::u16string assigned = assignedNext ? implicit : std::u16string();
  // A comment closing the block a foreach starts from types the loop's own
  // key and value variables, which the loop assigns afresh on every round.
  const Graph::ForeachEnumereeEdge* loop = nullptr;
  std::u16string foreachKey, foreachValue;
  std::vector<ForeachDocType> foreachTypes;
  auto* enumeree = next == nullptr && CurrentBlock() != nullptr ? FastCast<Graph::ForeachEnumereeEdge>(CurrentBlock()->NextEdge()) : nullptr;
  if (enumeree && enumeree->Enumeree()) {
    for (LangElement* e = enumeree->Enumeree()->ContainingElement(); e; e = e->ContainingElement()) {
      if (auto* statement = FastCast<ForeachStmt>(e)) {
        const auto plain = [](ForeachVar* v) {
          auto* use = v ? FastCast<DirectVarUse>(v->Target()) : nullptr;
          return use && !use->IsMemberOf() ? std::u16string(use->VarName().Value()) : std::u16string();
        };
        loop = enumeree, foreachKey = plain(statement->KeyVariable()), foreachValue = plain(statement->ValueVariable());
      }
      if (e->AsStatement()) break;
    }
  }

  // Attached where the assignment looks for it. The block's own containing
  // element is left alone, so the next graph of this tree still sees the
  // comment as a statement of its own.
  std::shared_ptr<IDocBlock> shared;
  if (auto* statement = FastCast<PHPDocStmt>(CurrentStatement()); statement && statement->DocComment().get() == &doc)
    shared = statement->DocComment();
  if (shared) {
    if (next != nullptr) {
      DocComments::DocCommentExtensions::SetPHPDoc(next, shared);
    } else if (CurrentBlock() != nullptr) {
      if (auto* edge = FastCast<Graph::ConditionalEdge>(CurrentBlock()->NextEdge()); edge && edge->Condition())
        for (LangElement* e = edge->Condition(); e; e = e->ContainingElement())
          if (Statement* holder = e->AsStatement()) {
            DocComments::DocCommentExtensions::SetPHPDoc(holder, shared);
            break;
          }
    }
  }

  struct Variable {
    std::u16string TypeName, Description, VarName;
  };
  std::vector<Variable> variables;
  Variable defaults;
  bool ignore = false;
  for (DocComments::IDocEntry* entry = doc.FirstEntry(); entry; entry = entry->Next()) {
    auto* typed = FastCast<DocComments::TypeVarDescTag>(entry);
    const bool var = typeid(*entry) == typeid(DocComments::VarTag);
    if (typed && (var || typeid(*entry) == typeid(DocComments::GlobalTag))) {
      const std::u16string_view type = DocComments::ViewOf(typed->TypeName());
      const std::u16string_view description = typed->DescriptionView();
      if (var && !type.empty() && typed->Variable().Name().Value().empty() && !description.empty() && description[0] == u'$') {
        VisitTypeAnnotation(doc, type, description);
        continue;
      }
      Variable v{std::u16string(type), IsBlank(description) ? std::u16string() : std::u16string(description), {}};
      ControlFlow::NameUtils::TryResolveVarName(typed, v.VarName);
      if (defaults.TypeName.empty()) defaults.TypeName = v.TypeName;
      if (defaults.Description.empty()) defaults.Description = v.Description;
      if (implicit.empty()) implicit = v.VarName;
      variables.push_back(std::move(v));
    } else if (auto* name = FastCast<DocComments::NameTag>(entry)) {
      Syntax::VariableNameRef named;
      if (name->HasVariableName(named)) {
        implicit = std::u16string(named.Name().Value());
        if (defaults.Description.empty() && !IsBlank(name->DescriptionView())) defaults.Description = std::u16string(name->DescriptionView());
      }
    } else if (typeid(*entry) == typeid(DocComments::IgnoreTag)) {
      // "@ignore $tmp: scratch" names the variable the comment is about.
      ignore = true;
      const std::u16string_view text = static_cast<DocComments::IgnoreTag*>(entry)->DescriptionView();
      if (implicit.empty() && !text.empty() && text[0] == u'$') {
        const size_t end = text.find_first_of(u" .:-\t\n", 1);
        implicit = std::u16string(text.substr(1, end == std::u16string_view::npos ? end : end - 1));
      }
    } else if (auto* trace = FastCast<DocComments::TraceTag>(entry); trace && trace->Expression()) {
      trace->Expression()->SetContainingElement(doc.AsLangElement());
      VisitElement(trace->Expression());
      trace->Expression()->SetTypeMask(TypeRefMask(trace->Expression()->TypeMask()).WithIsHint(true).Mask());
    }
  }
  if (loop) NoteForeachDocTypes(loop, {});
  if (variables.empty() && implicit.empty()) return;
  if (defaults.Description.empty())
    if (auto summary = DocComments::DocCommentExtensions::GetSummary(&doc)) defaults.Description = *summary;
  if (variables.empty()) variables.push_back({});

  for (Variable& v : variables) {
    if (v.TypeName.empty()) v.TypeName = defaults.TypeName;
    if (v.Description.empty()) v.Description = defaults.Description;
    if (v.VarName.empty()) v.VarName = implicit;
    if (v.VarName.empty()) continue;
    const int32_t index = State().Common().IndexOf(v.VarName);
    // The variable the next statement assigns takes its type from that assignment.
    if (!v.TypeName.empty() && v.VarName != assigned) {
      const TypeRefMask mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), v.TypeName, &Routine().NamingCtx(), RoutineTypeContext());
      if (!mask.IsVoid() && !mask.IsAnyType()) {
        State().SetVarInternal(index, mask);
        if (loop && (v.VarName == foreachKey || v.VarName == foreachValue)) foreachTypes.push_back({loop, v.VarName, mask});
      }
    }
    if (ignore) State().Common().AddIgnoredVar(v.VarName);
    if (index >= 0 && !v.Description.empty()) State().Common().SetVarSummary(index, v.Description);
  }
  if (loop) NoteForeachDocTypes(loop, std::move(foreachTypes));
}

void ExpressionAnalysisVisitor::VisitTypeAnnotation(IDocBlock& doc, std::u16string_view typeText, std::u16string_view expressionText) {
  LangElement* holder = Routine().Element();
  if (holder == nullptr) return;
  Expression* expression = ParsedAnnotation(*holder, doc, expressionText, Routine().SourceUnit());
  if (expression == nullptr) return;
  const TypeRefMask mask = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), typeText, &Routine().NamingCtx(), RoutineTypeContext());
  if (mask.IsVoid() || mask.IsAnyType()) return;
  State().SetExpressionType(expression, mask);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
