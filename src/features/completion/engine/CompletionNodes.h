/*
 * Wraps things that have no declaration of their own in the same node interfaces that declared
 * symbols use, so completion can read them uniformly. Most nodes fix their text at construction
 * and answer Name, Summary, Replacement or Snippet from members. Variable nodes are the exception:
 * they share one LocalsAtCaret, which runs the flow analysis on demand and keeps its result for
 * the other variables of the request. The function-based nodes hold the real function and pass
 * questions on to it, replacing only what is shown or inserted. Name answers a view, which for
 * most nodes points into the node's own string, so a caller must keep the node alive while it uses
 * the text.
 */
#pragma once
// Candidates that have no declaration node of their own: array keys,
// keywords, magic constants, `::class`, namespaces, variables, method
// override stubs, named arguments, expected argument values, paths and goto
// labels. They live as long as one completion list or one resolution.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "features/completion/parser/NodeInfo.h"
#include "model/contracts/Nodes.h"
#include "syntax/Expressions.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsTable;
class LocalsState;
}  // namespace Quillon::PHP::ControlFlow::Analysis

namespace Quillon::PHP::ControlFlow::Analysis::Tables {
class ISummaryTables;
}

namespace Quillon::PHP::CodeSense::Tables {

using Nodes::INode;
using Nodes::NodeKind;
using Nodes::NodePtr;
using TypeRefContext = Nodes::TypeRef::TypeRefContext;
using TypeRefMask = Nodes::TypeRef::TypeRefMask;
using ISummaryTables = ControlFlow::Analysis::Tables::ISummaryTables;

// The one way the engine asks a node for an optional facet.
template <class T>
const T* As(const INode* node);
// Differs from As in ownership: the result shares the node's lifetime, so it can be stored, while
// the pointer from As is only good as long as somebody else holds the node.
template <class T>
std::shared_ptr<const T> AsShared(const NodePtr& node);

// "'key'" in completion; the type of the item in the summary.
class ArrayKeyNode : public virtual Nodes::INodeWithCompletionText, public virtual Nodes::INodeWithTypeString {
 public:
  // The type string is optional because the type of a key may not be known; TypeString then
  // answers nullopt.
  ArrayKeyNode(std::u16string key, std::optional<std::u16string> typeString);
  std::u16string_view Name() const override { return quoted_; }
  // The subclasses below replace this but not TypeString, so for them the two can answer
  // differently: TypeString stays whatever the base constructor was given.
  std::optional<std::u16string> Summary() const override;
  NodeKind Kind() const override { return NodeKind::Value; }
  // The same string as Name, so the text that is listed and the text that is inserted cannot drift
  // apart.
  std::u16string Replacement() const override { return quoted_; }
  Text::Span ReplacementSpan() const override { return Text::Span::Invalid(); }
  std::optional<std::u16string> TypeString() const override { return typeString_; }
  // The key without the quotes. Compare keys through this, since Name gives the quoted form: for
  // the key id, Key answers id and Name answers 'id'.
  const std::u16string& Key() const { return key_; }

 protected:
  std::u16string key_;
  std::u16string quoted_;
  std::optional<std::u16string> typeString_;
};

// The keys PHP fills $_SERVER with, and the type of each.
struct ServerVariables {
  // Each pair is the key, then its type. The pairs hold views and own no text, so whatever fills
  // the table must outlive its readers, as string literals do.
  static const std::vector<std::pair<std::u16string_view, std::u16string_view>>& Keys();
  // "mixed" for a key the table does not list.
  static std::u16string_view TypeOf(std::u16string_view key);
};

// Takes a key and no type string, unlike its base, because the type of a $_SERVER entry follows
// from the key.
class ServerVarArrayKeyNode final : public ArrayKeyNode {
 public:
  explicit ServerVarArrayKeyNode(std::u16string key);
  std::optional<std::u16string> Summary() const override;
};

class GlobalsVarArrayKeyNode final : public ArrayKeyNode {
 public:
  // One node stands for one global variable, seen as a key of $GLOBALS. The key text comes from
  // the variable, so no separate key is passed.
  explicit GlobalsVarArrayKeyNode(std::shared_ptr<const Nodes::IVariableNode> variable);
  std::optional<std::u16string> Summary() const override;

 private:
  // Shared ownership keeps the variable alive as long as this key, so that it can still be asked
  // when the summary is wanted.
  std::shared_ptr<const Nodes::IVariableNode> variable_;
};

// The facets are inherited virtually so that a class combining several of them has a single shared
// base node. A static_cast cannot go down from a virtual base, so reaching a facet from an INode
// takes a dynamic cast.
class KeywordNode final : public virtual Nodes::INodeWithSnippet, public virtual Nodes::IKeywordNode {
 public:
  // A keyword without a snippet passes nullopt and is known by its name alone.
  KeywordNode(std::u16string name, std::optional<std::u16string> snippet);
  // The name is the snippet's plain text.
  static std::shared_ptr<KeywordNode> FromSnippet(std::u16string snippet);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Keyword; }
  std::optional<std::u16string> Snippet() const override { return snippet_; }
  // Both arguments are ignored, so the node itself rules out no position. Keeping a keyword out of
  // a place where it does not belong is up to the code that builds the list.
  bool IsApplicableIn(const Syntax::Ast::LangElement*, bool) const override { return true; }

 private:
  std::u16string name_;
  std::optional<std::u16string> snippet_;
};

// "@tag", or the plain text of the tag's snippet.
class DocTagKeywordNode final : public virtual Nodes::INodeWithSnippet, public virtual Nodes::IKeywordNode {
 public:
  // An empty tag is an argument error naming "tag".
  DocTagKeywordNode(std::u16string tag, std::optional<std::u16string> snippet);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Keyword; }
  std::optional<std::u16string> Snippet() const override { return snippet_; }
  bool IsApplicableIn(const Syntax::Ast::LangElement*, bool) const override { return true; }

 private:
  std::u16string name_;
  std::optional<std::u16string> snippet_;
};

// Reports the same Keyword kind as KeywordNode but has no snippet facet, so Kind alone does not
// tell the two apart.
class PrimitiveTypeNode final : public virtual Nodes::IKeywordNode {
 public:
  // An empty name is an argument error naming "name".
  explicit PrimitiveTypeNode(std::u16string name);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Keyword; }
  bool IsApplicableIn(const Syntax::Ast::LangElement*, bool) const override { return true; }

 private:
  std::u16string name_;
};

// A property of an object shape, or one assigned at run time.
class DynamicInstanceFieldNode final : public virtual Nodes::IFieldNode {
 public:
  // The mask is stored with the context it was made in, because a mask means nothing without one.
  // Shared ownership keeps that context alive as long as the field.
  DynamicInstanceFieldNode(std::shared_ptr<TypeRefContext> context, TypeRefMask mask, std::u16string name);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> VariableKeyword() const override { return u"var"; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  // ctx belongs to the caller and need not be the context_ the mask was built in, so mask_ cannot
  // simply be returned as if the two were the same.
  TypeRefMask GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*, int32_t) const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::None; }
  Syntax::Name MemberName() const override { return Syntax::Name(name_); }
  // The same answer for all fields of this kind, whichever shape or class the field was found on.
  // The owner therefore cannot be recovered from the node.
  Syntax::QualifiedName MemberOf() const override { return Syntax::QualifiedName::ObjectName(); }

 private:
  std::shared_ptr<TypeRefContext> context_;
  TypeRefMask mask_;
  std::u16string name_;
};

// The locals of one routine at one caret, analysed once for every variable
// node of a request.
class LocalsAtCaret {
 public:
  // The routine is held by shared ownership, but tables is a plain pointer that is not owned: the
  // tables must outlive this object and so also the variable nodes that share it.
  LocalsAtCaret(std::shared_ptr<const ControlFlow::IRoutine> routine, int32_t position, const Nodes::Tables::ITables* tables);
  // Has to be defined where LocalsState is a complete type. Here it is only forward declared, and
  // the unique_ptr below cannot delete an incomplete type, so a destructor generated in this
  // header would not compile.
  ~LocalsAtCaret();
  const std::shared_ptr<const ControlFlow::IRoutine>& Routine() const { return routine_; }
  const Nodes::Tables::ITables* TablesOf() const { return tables_; }
  int32_t Position() const { return position_; }
  // Null without a routine or when the analysis fails.
  const ControlFlow::Analysis::LocalsState* State();
  // Neither this nor State is const, because the first call may have to run the analysis and fill
  // the members below. The pointers they give are borrowed and end with this object.
  const ControlFlow::Analysis::LocalsTable* Table();

 private:
  std::shared_ptr<const ControlFlow::IRoutine> routine_;
  int32_t position_;
  const Nodes::Tables::ITables* tables_;
  // Kept apart from state_ because a null state is also a valid outcome, with no routine or a
  // failed analysis. Testing state_ alone would repeat the failed analysis for each variable in
  // the list.
  bool analysed_ = false;
  std::unique_ptr<ControlFlow::Analysis::LocalsState> state_;
  std::shared_ptr<ControlFlow::Analysis::LocalsTable> table_;
};

// Not final, because $this needs the same shared locals with a few answers replaced.
class VariableNode : public virtual Nodes::IVariableNode, public virtual Nodes::INodeWithSpan {
 public:
  // The name without "$"; position is where the variable is completed.
  VariableNode(std::u16string name, std::shared_ptr<LocalsAtCaret> locals, int32_t position);
  // Without the dollar sign: for $user this answers user, so code that shows or inserts the
  // variable has to account for the sign itself.
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override;
  NodeKind Kind() const override { return NodeKind::Variable; }
  std::optional<std::u16string> VariableKeyword() const override;
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  TypeRefMask GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*, int32_t) const override;
  // Null, since the candidate stands for a name in the analysed locals and not for one place in
  // the source. Callers must expect that.
  std::shared_ptr<const Nodes::INodeSpan> NodeSpan() const override { return nullptr; }
  // The type the analysis gives the variable where it is completed.
  bool HasType(const TypeRefContext*& context, TypeRefMask& mask) const;

 protected:
  std::u16string name_;
  // Points to a non-const object on purpose: const methods such as HasType can then still trigger
  // the analysis on first use. All nodes given the same pointer share its one result.
  std::shared_ptr<LocalsAtCaret> locals_;
  // Each node has its own position, separate from the Position of the shared locals, so several
  // nodes can use one analysis and still differ in where they are completed.
  int32_t position_;
};

class ThisVariableNode final : public VariableNode {
 public:
  // Needs neither a name nor a position from the caller; the constructor has to supply both to the
  // base.
  explicit ThisVariableNode(std::shared_ptr<LocalsAtCaret> locals);
  std::optional<std::u16string> Summary() const override;
  NodeKind Kind() const override { return NodeKind::ThisVariable; }
  // Replaces the base answer for the expected type only. HasType is not virtual here, so calling
  // it on this node runs the base version.
  TypeRefMask GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*, int32_t) const override;
};

// __LINE__, __FILE__ and the other magic constants, valued at the caret.
class PseudoConstNode final : public virtual Nodes::IConstantNode {
 public:
  using Types = Syntax::Ast::PseudoConstUse::Types;
  // summaries is borrowed and must outlive the node, while the context is held by value as a
  // member of the node.
  PseudoConstNode(const ISummaryTables* summaries, Types kind, Parser::CodeSenseContext context);
  // There is no string member here to hold a name built from kind_, so the view must point at text
  // that outlives the call; a view of a local string would dangle.
  std::u16string_view Name() const override;
  std::optional<std::u16string> Summary() const override;
  NodeKind Kind() const override { return NodeKind::MagicConstant; }
  Syntax::QualifiedName QualifiedName() const override;
  std::optional<std::u16string> KnownType() const override;
  std::optional<std::u16string> KnownValue() const override;
  TypeRefMask GetType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*) const override;
  bool TryGetValue(Nodes::ConstantValue& value) const override;
  Types ConstKind() const { return kind_; }

 private:
  const ISummaryTables* summaries_;
  Types kind_;
  // Part of the node because constants such as __LINE__ or __CLASS__ have no value apart from a
  // place in the code: the same kind_ gives different answers for different contexts.
  Parser::CodeSenseContext context_;
};

// Class::class.
class PseudoClassConstNode final : public virtual Nodes::IConstantNode, public virtual Nodes::Tables::ITableTypeMember {
 public:
  // Stands for the whole expression. For Foo::class the class name is Foo, which MemberOf answers,
  // while Name and MemberName both answer class.
  explicit PseudoClassConstNode(Syntax::QualifiedName className);
  std::u16string_view Name() const override { return u"class"; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  // A combination of flags, so comparing it for equality with NodeKind::Constant fails; test the
  // wanted flag with a mask instead.
  NodeKind Kind() const override { return NodeKind::Constant | NodeKind::IsTypeMember | NodeKind::IsMagicConstant; }
  Syntax::QualifiedName QualifiedName() const override;
  std::optional<std::u16string> KnownType() const override { return u"string"; }
  std::optional<std::u16string> KnownValue() const override;
  TypeRefMask GetType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*) const override;
  bool TryGetValue(Nodes::ConstantValue& value) const override;
  // Static, because the member is reached through the class with :: and not through a property
  // access.
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::Static; }
  Syntax::Name MemberName() const override { return Syntax::Name(u"class"); }
  Syntax::QualifiedName MemberOf() const override { return className_; }

 private:
  Syntax::QualifiedName className_;
};

class NamespaceNode final : public virtual INode, public virtual Nodes::INodeWithQualifiedName {
 public:
  // The parts of the namespace, outermost first; none is an argument error naming "parts".
  NamespaceNode(std::span<const Syntax::Name> parts);
  // Members are initialised in declaration order, so name_ must stay declared before text_, which
  // is built from it. The text is read from the member name_ and not from the parameter, which has
  // already been moved from.
  explicit NamespaceNode(Syntax::QualifiedName name) : name_(std::move(name)), text_(name_.ToString()) {}
  std::u16string_view Name() const override { return text_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Namespace; }
  Syntax::QualifiedName QualifiedName() const override { return name_; }
  // Compares the qualified names alone, which is enough because text_ is derived from name_.
  bool Equals(const NamespaceNode& other) const { return name_.Equals(other.name_); }
  // Uses the same field as Equals, so the two agree as long as QualifiedName keeps its own pair
  // consistent. The XOR with a constant is reversible and adds no collisions: a name hash of 0
  // becomes 0x30201 and 1 becomes 0x30200.
  int32_t GetHashCode() const { return name_.GetHashCode() ^ 0x30201; }

 private:
  Syntax::QualifiedName name_;
  // Stored because Name returns a view; a view of a fresh ToString result would dangle as soon as
  // the call returned.
  std::u16string text_;
};

// A function node seen through another face; every member but the ones a
// subclass replaces answers what the function answers.
class FunctionForwarder : public virtual Nodes::IFunctionNode, public virtual Nodes::INodeWithCompletionText {
 public:
  // A null function is an argument error naming "function".
  explicit FunctionForwarder(std::shared_ptr<const Nodes::IFunctionNode> function);
  // Gives back the real function behind the face, for callers that need its identity and not the
  // replaced name or text.
  const std::shared_ptr<const Nodes::IFunctionNode>& Function() const { return function_; }

  std::u16string_view Name() const override { return function_->Name(); }
  std::optional<std::u16string> Summary() const override { return function_->Summary(); }
  NodeKind Kind() const override { return function_->Kind(); }
  Syntax::QualifiedName QualifiedName() const override { return function_->QualifiedName(); }
  Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return function_->TypeArguments(); }
  using Nodes::IFunctionNode::GetReturnType;
  // Declaring GetReturnType here would hide the overloads of the base that are not overridden in
  // this class. The using line above keeps them callable on a forwarder.
  TypeRefMask GetReturnType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* callSite,
                            Nodes::AnalysisContext& analysis) const override {
    return function_->GetReturnType(ctx, callSite, analysis);
  }
  bool ReturnsStatic() const override { return function_->ReturnsStatic(); }
  bool ReturnsByRef() const override { return function_->ReturnsByRef(); }
  Nodes::Tables::NoReturnFlags NoReturnFlags() const override { return function_->NoReturnFlags(); }
  int32_t ParamsCount() const override { return function_->ParamsCount(); }
  int32_t RequiredParamsCount() const override { return function_->RequiredParamsCount(); }
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override {
    return function_->TryGetParamByName(name, index);
  }
  TypeRefMask GetExpectedParamType(TypeRefContext& ctx, int32_t index,
                                   const Nodes::TypeRef::ICallSiteContext* callSite) const override {
    return function_->GetExpectedParamType(ctx, index, callSite);
  }
  bool IsParamByRef(int32_t index) const override { return function_->IsParamByRef(index); }
  bool IsParamVariadic(int32_t index) const override { return function_->IsParamVariadic(index); }
  Nodes::TypeHintValue GetReturnType(Nodes::TypeSources sources) const override { return function_->GetReturnType(sources); }
  std::optional<std::u16string> ReturnSummary() const override { return function_->ReturnSummary(); }
  std::optional<std::u16string> GetParameterName(int32_t index) const override { return function_->GetParameterName(index); }
  Nodes::TypeHintValue GetParameterType(int32_t index, Nodes::TypeSources sources) const override {
    return function_->GetParameterType(index, sources);
  }
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override {
    return function_->GetParameterSummary(index);
  }
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override {
    return function_->GetParameterInitValue(index);
  }
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    return function_->GetParameterAttributes(index, attributes);
  }
  // The forwarder settles the span but not Replacement, because the inserted text is exactly what
  // its subclasses differ in.
  Text::Span ReplacementSpan() const override { return Text::Span::Invalid(); }

 protected:
  // Never null once construction succeeds. The members above dereference it without a check, so
  // the constructor's argument test is what they rely on.
  std::shared_ptr<const Nodes::IFunctionNode> function_;
};

// A function offered where a callable string is expected: 'name'.
class FunctionNodeString final : public FunctionForwarder {
 public:
  explicit FunctionNodeString(std::shared_ptr<const Nodes::IFunctionNode> function);
  // Only the name and the inserted text are quoted. QualifiedName and Kind still come from the
  // function, so the node can be resolved like the function itself.
  std::u16string_view Name() const override { return quoted_; }
  std::u16string Replacement() const override { return quoted_; }

 private:
  std::u16string quoted_;
};

// A method of a base offered for overriding; the replacement is its signature.
class FunctionOverrideNode final : public FunctionForwarder {
 public:
  // naming is used during construction only, as no member keeps it; it need not outlive the node.
  // The stub is built once, so it reflects the names in force at that moment.
  FunctionOverrideNode(std::shared_ptr<const Nodes::IFunctionNode> function, const Syntax::NamingContext* naming);
  // Fixed, whatever kind the wrapped function reports. Name is still forwarded, so a method run is
  // listed as run while Replacement inserts its whole signature.
  NodeKind Kind() const override { return NodeKind::Method; }
  std::u16string Replacement() const override { return stub_; }
  // name(params): return type, as the caret's names write the types.
  static std::u16string BuildStub(const Nodes::IFunctionNode& function, const Syntax::NamingContext* naming);

 private:
  std::u16string stub_;
};

class NamedArgNode final : public virtual Nodes::IVariableNode,
                           public virtual Nodes::INodeWithCompletionText,
                           public virtual Nodes::INodeWithSpan {
 public:
  // The index must be a parameter of this function: it is handed on unchanged for the summary, the
  // default value and the type. The function must not be null, since those calls do not test it.
  NamedArgNode(std::shared_ptr<const Nodes::IFunctionNode> function, int32_t index);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return function_->GetParameterSummary(index_); }
  NodeKind Kind() const override { return NodeKind::NamedArgument; }
  std::u16string Replacement() const override { return name_; }
  Text::Span ReplacementSpan() const override { return Text::Span::Invalid(); }
  std::optional<std::u16string> VariableKeyword() const override { return u"parameter"; }
  std::optional<std::u16string> InitialValue() const override { return function_->GetParameterInitValue(index_); }
  // The trailing integer from the caller is left unnamed and ignored; index_ decides which
  // parameter is meant.
  TypeRefMask GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* site, int32_t) const override {
    return function_->GetExpectedParamType(ctx, index_, site);
  }
  std::shared_ptr<const Nodes::INodeSpan> NodeSpan() const override { return nullptr; }

 private:
  std::shared_ptr<const Nodes::IFunctionNode> function_;
  int32_t index_;
  // Kept as a member because GetParameterName returns a string by value, and Name needs storage
  // that lasts as long as the node.
  std::u16string name_;
};

// A value an argument expects: its PHP text, with what a framework says of it.
class ExpectedArgumentNode final : public virtual Nodes::INodeWithSpan,
                                   public virtual Nodes::INodeWithCompletionText,
                                   public virtual Nodes::INodeWithSnippet {
 public:
  // Only the text is required. An absent summary, category or snippet stays nullopt and is
  // reported as such.
  ExpectedArgumentNode(std::u16string name, std::optional<std::u16string> summary = std::nullopt,
                       std::optional<std::u16string> category = std::nullopt,
                       std::optional<std::u16string> snippet = std::nullopt);
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return summary_; }
  NodeKind Kind() const override { return NodeKind::Value; }
  std::shared_ptr<const Nodes::INodeSpan> NodeSpan() const override { return nullptr; }
  // A non-empty snippet takes over the insertion, so the plain replacement is left empty. With the
  // name FOO and the snippet FOO($1) this answers an empty string; with no snippet, or an empty
  // one, it answers FOO.
  std::u16string Replacement() const override { return snippet_ && !snippet_->empty() ? std::u16string() : name_; }
  Text::Span ReplacementSpan() const override { return Text::Span::Invalid(); }
  std::optional<std::u16string> Snippet() const override { return snippet_; }
  // Not part of any facet interface, as it overrides nothing, so a reader needs the concrete
  // ExpectedArgumentNode to get at it.
  const std::optional<std::u16string>& Category() const { return category_; }

 private:
  std::u16string name_;
  std::optional<std::u16string> summary_;
  std::optional<std::u16string> category_;
  std::optional<std::u16string> snippet_;
};

// A file or directory offered in a path argument.
class FileNode final : public virtual Nodes::INodeWithCompletionText {
 public:
  // A null path is an argument error naming "path".
  FileNode(std::u16string path, Text::Span span);
  std::u16string_view Name() const override { return path_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Path; }
  // Empty even though the span is real. The path can be had only through Name, so an empty
  // replacement must not be taken to mean that there is nothing to insert.
  std::u16string Replacement() const override { return std::u16string(); }
  // The one node here that answers a span given to it; the others with completion text answer an
  // invalid one. A path argument can be partly typed, and the span says which text the path
  // replaces.
  Text::Span ReplacementSpan() const override { return span_; }

 private:
  std::u16string path_;
  Text::Span span_;
};

// A template type of a doc comment (@template T of Foo), where a type is expected.
class TemplateTypeNode final : public virtual INode,
                               public virtual Nodes::INodeWithQualifiedName,
                               public virtual Nodes::INodeWithCompletionText {
 public:
  // The file keeps the tag's doc block alive.
  TemplateTypeNode(std::shared_ptr<const void> keeper, std::u16string identifier, std::u16string bound, std::u16string description);
  std::u16string_view Name() const override { return identifier_; }
  std::optional<std::u16string> Summary() const override;
  // Combined flags, so code that must tell a template name from a real class tests
  // IsTemplateTypeName, while code that accepts types in general tests Type.
  NodeKind Kind() const override { return NodeKind::Type | NodeKind::IsTemplateTypeName; }
  // A single part with no namespace: for @template T of Foo it is just T, never Foo and never a
  // name resolved against the current namespace.
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(Syntax::Name(identifier_)); }
  std::u16string Replacement() const override { return identifier_; }
  Text::Span ReplacementSpan() const override { return Text::Span::Invalid(); }

 private:
  // Held for its lifetime alone. The shared_ptr to void hides the type, yet it still releases the
  // object through the deleter it was created with.
  std::shared_ptr<const void> keeper_;
  std::u16string identifier_;
  std::u16string bound_;
  std::u16string description_;
};

// Implements the bare node interface with no completion text or snippet facet, so the label's name
// is all it has to offer for insertion.
class LabelNode final : public virtual INode {
 public:
  explicit LabelNode(std::u16string name) : name_(std::move(name)) {}
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Label; }

 private:
  std::u16string name_;
};

}  // namespace Quillon::PHP::CodeSense::Tables
