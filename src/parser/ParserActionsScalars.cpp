// Actions of scalars, constants and strings, and the assembly of interpolated
// strings, heredoc bodies (with their closing indentation removed) and shell
// commands.
#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

namespace {

// Whether a constant's name is null, true or false in any case. A name's
// compare ignores case, and is one test of the address for the same text
// (every name of one of these texts holds the one shared block) and one of
// the hash for nearly every other.
bool IsLiteralConstantName(const Name& name) {
  // The three names are static locals, built on the first call and compared from then on, so a
  // constant use costs no new Name objects here.
  static const Name null(u"null"), yes(u"true"), no(u"false");
  return name.Equals(yes) || name.Equals(no) || name.Equals(null);
}

// An empty string counts as blank. Line break characters are accepted too, because HeredocPiece
// passes a line together with its break: "  \r\n" is blank, "  x\n" is not.
bool IsBlank(std::u16string_view s) {
  for (char16_t c : s) {
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
  }
  return true;
}

}  // namespace

// Turns the value of a string token, or the result of ProcessString, into a literal node by its
// kind: no value gives an empty text, String and SourceText hand over their characters, and the
// rest is taken as an IStringLiteralValue. The casts are unchecked, so a new kind of value needs
// its own branch before the last one.
LangElement* Parser::StringLiteralOf(Span span, const ObjectRef& value, std::u16string_view sourceText) {
  if (!value) return factory_->TextLiteral(span, {}, sourceText);
  if (value.Kind == ValueObjectKind::String) {
    return factory_->TextLiteral(span, *static_cast<const std::u16string*>(value.Get()), sourceText);
  }
  // A literal without escapes: its body in the source.
  if (value.Kind == ValueObjectKind::SourceText) {
    return factory_->TextLiteral(span, *static_cast<const std::u16string_view*>(value.Get()), sourceText);
  }
  // The cast shares ownership with the value object, so the literal can go on holding it after the
  // symbol on the parser's stack is gone.
  auto literal = std::static_pointer_cast<const IStringLiteralValue>(value.Pointer);
  return factory_->Literal(span, LiteralValue(literal), sourceText);
}

// Makes the literal of one raw piece of text outside an indented heredoc. The quote is the opening
// character, or for a heredoc the kind of its start token; a single quote switches decoding off
// altogether.
LangElement* Parser::ProcessPiece(std::u16string_view text, Span span, int32_t quote) {
  // A nowdoc body is taken as written, and so is a piece without a
  // backslash: it has no escape to decode (nor to report), and its text goes
  // to the literal without a string made for it first.
  if (quote == '\'' || text.find(u'\\') == std::u16string_view::npos) return factory_->TextLiteral(span, text, {});
  // Only the backquote is passed on as itself. Other values that get here, heredoc kinds among
  // them, are decoded under the double quote.
  ObjectRef value = PhpStringSyntax::ProcessString(text, span, features_, errors_, static_cast<char16_t>(quote == '`' ? '`' : '"'),
                                                   false, encoding_, nullptr);
  return StringLiteralOf(span, value, {});
}

// Removes the closing label's indentation from each line of one raw piece, then decodes what is
// left. A body with interpolation comes in several pieces, so the state is the caller's: lineStart
// says whether the next character begins a line, pending holds the whitespace seen since then, and
// errorReported limits the body to one report. With an indentation of two spaces, "  a", a break
// and "    b" become "a", the break and "  b": two columns go from each line and deeper
// indentation stays.
LangElement* Parser::HeredocPiece(std::u16string_view text, Span span, int32_t quote, std::u16string_view indentation,
                                  bool& lineStart, bool& errorReported, std::u16string_view& pending) {
  std::u16string out;
  size_t offset = 0;
  // One turn handles one line including its break. A piece that ends in a break leaves the loop
  // with lineStart true, so whatever follows it, text or expression, is checked as the start of a
  // line.
  while (offset < text.size()) {
    size_t end = offset;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
    bool hasBreak = end < text.size();
    if (hasBreak) {
      // A carriage return followed by a line feed is one break of two characters. Taken apart, the
      // line feed would be seen as an empty line of its own.
      if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') end += 2;
      else end += 1;
    }
    std::u16string_view line = text.substr(offset, end - offset);
    // The piece is raw source, so an offset in the text is also an offset in the file. Reports and
    // the decoder's spans rely on this.
    int32_t lineStartPos = span.Start + static_cast<int32_t>(offset);
    int32_t cut = 0;
    if (lineStart) {
      // The match is exact, character by character: a tab in the line does not stand for spaces in
      // the indentation.
      if (line.starts_with(indentation)) {
        cut = static_cast<int32_t>(indentation.size());
        pending = indentation;
      } else if (IsBlank(line)) {
        // A blank tail without a break may be the whitespace in front of an interpolated
        // expression. It adds no text, and lineStart stays true so that EncapsConcat can judge
        // pending when it reaches the expression. A blank line that does have a break may be
        // shorter than the indentation: it loses its leading spaces and tabs without a report, so
        // with an indentation of four, two spaces and a break leave just the break.
        if (!hasBreak) {
          pending = line;
          offset = end;
          continue;
        }
        while (cut < static_cast<int32_t>(line.size()) && (line[cut] == u' ' || line[cut] == u'\t')) ++cut;
      } else {
        // A line with text and too little indentation keeps all its characters, since cut is still
        // 0. The report covers the whole line, and later lines of the same body are not reported
        // again.
        pending = {};
        if (!errorReported) {
          Report(Span::Unchecked(lineStartPos, static_cast<int32_t>(line.size())), Errors::FatalErrors::InvalidHeredocIndent);
          errorReported = true;
        }
      }
    }
    // Only a break in the source starts a new line. Escapes are decoded further down, so a break
    // written as an escape does not make the text after it lose indentation.
    if (hasBreak) {
      lineStart = true;
      pending = {};
    } else {
      lineStart = false;
    }
    std::u16string_view rest = line.substr(static_cast<size_t>(cut));
    // The span starts after the removed columns, so that what the decoder reports points at the
    // right characters. For a line at position 100 with a cut of 4, it starts at 104.
    Span restSpan = Span::Unchecked(lineStartPos + cut, static_cast<int32_t>(rest.size()));
    // As in ProcessPiece, a nowdoc line or a line without a backslash is copied as written.
    if (quote == '\'' || rest.find(u'\\') == std::u16string_view::npos) {
      out.append(rest);
    } else {
      ObjectRef value = PhpStringSyntax::ProcessString(rest, restSpan, features_, errors_, u'"', false, encoding_, nullptr);
      if (value.Kind == ValueObjectKind::String) out.append(*static_cast<const std::u16string*>(value.Get()));
      else if (value) {
        // A result that is not a plain string is asked for a view of its characters first;
        // ToString builds a string where no view can be given.
        const auto* literal = static_cast<const IStringLiteralValue*>(value.Get());
        std::u16string_view chars;
        if (literal->TextView(chars)) out.append(chars);
        else out.append(literal->ToString());
      }
    }
    offset = end;
  }
  // The node covers the raw piece and not the shortened text: in the example above the span is 9
  // characters long while the value has 5.
  return StringLiteral::Create(Arena(), Span::Unchecked(span.Start, static_cast<int32_t>(text.size())), out);
}

// Joins the parts of an interpolated string in source order. Text parts are decoded here and not
// when the list is built, because decoding depends on the quote, and the indentation to remove
// comes with the closing token, which is read last. Without a heredoc value the indentation is
// empty and text goes through ProcessPiece.
LangElement* Parser::EncapsConcat(Span innerSpan, PooledList<EncapsPart>* parts, int32_t quote,
                                  const HereDocTokenValue* heredoc) {
  // The parts go into the parser's own list, kept from one string to the
  // next: the factory copies them into the tree.
  std::vector<LangElement*>& expressions = concatParts_;
  // The list still holds the parts of the string before it, so it has to be emptied before use.
  expressions.clear();
  std::u16string_view indentation = heredoc ? heredoc->Indentation() : std::u16string_view();
  // A heredoc body begins on a fresh line, so its first part is already subject to the indentation
  // check.
  bool lineStart = true, errorReported = false;
  std::u16string_view pending;
  // Both the pointer and the pooled list it leads to can be empty. Either way the factory gets an
  // empty list of expressions.
  if (parts && *parts) {
    expressions.reserve((*parts)->size());
    for (const EncapsPart& part : **parts) {
      LangElement* e;
      // A part without an expression is text. A variable whose node came out null has empty text
      // as well, and so takes this branch and adds an empty literal.
      if (!part.Expression) {
        e = !indentation.empty() ? HeredocPiece(part.Text, part.PieceSpan, quote, indentation, lineStart, errorReported, pending)
                                 : ProcessPiece(part.Text, part.PieceSpan, quote);
      } else {
        // An expression that is first on its line must have the full indentation before it. The
        // whitespace ahead of it was left in pending by the text part before; where there was
        // none, pending is empty and the check fails too.
        if (!indentation.empty() && lineStart && !pending.starts_with(indentation) && !errorReported) {
          Report(part.Expression->Span(), Errors::FatalErrors::InvalidHeredocIndent);
          errorReported = true;
        }
        // Text after an expression continues the same line, so its leading spaces are content: in
        // "  $a  b" with an indentation of two, the spaces before b stay.
        lineStart = false;
        e = part.Expression;
      }
      if (e) expressions.push_back(e);
    }
  }
  return factory_->Concat(innerSpan, expressions);
}

// Makes the node of a quoted string without interpolation. The source text kept with the node is
// the whole token, delimiters included, while the value is what lies between them.
void Parser::ActionStringLiteral() {
  const SemanticValueType& literal = V(1);
  const ObjectRef& value = literal.Object();
  // Most literals have no escapes and come from the basic factory, whose
  // TextLiteral is the literal's own Create: that is asked directly (the
  // value lies in the source between the delimiters), without the factory's
  // virtual call and the kinds of StringLiteralOf.
  if (basic_ && value.Kind == ValueObjectKind::SourceText) {
    SetNode(StringLiteral::CreateInPlace(basic_->Arena(), At(), *static_cast<const std::u16string_view*>(value.Get()),
                                         literal.MemoryView()));
    return;
  }
  // Reached with another factory, or when the value is not a plain stretch of source, for example
  // because escapes were decoded.
  SetNode(StringLiteralOf(At(), value, TokenText(1)));
}

// Both branches pass the same span, number and source text; basic_ merely gives direct access to a
// more specific method.
void Parser::ActionIntegerLiteral() {
  if (basic_) SetNode(basic_->IntegerLiteral(At(), V(1).Long(), TokenText(1)));
  else SetNode(factory_->Literal(At(), V(1).Long(), TokenText(1)));
}

// Runs the action of one grammar rule. V(i), N(i) and P(i) are the value, node and span of the
// i-th symbol on the right-hand side, counting punctuation, and At() is the span of the whole
// rule. In class_name, double colon, brace, expr, brace, the expression is therefore N(4). A
// change to a rule's symbols shifts the numbers in its case.
void Parser::ActionScalarSwitch(int32_t rule) {
  switch (rule) {
    // Empty parentheses give a null node, just as a missing argument does. Otherwise the
    // parentheses are kept as a wrapper round the expression; a one-character token has its
    // character code as its kind.
    case Rules::exit_expr__lparen_optional_expr_rparen:
      SetNode(N(2) ? factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('(')) : nullptr);
      break;
    case Rules::backticks_expr__backquote_backquote:
      SetNode(factory_->Literal(At(), LiteralValue(std::u16string()), u"``"));
      break;
    // A command that is one run of text is a plain literal. The encaps_list rules need at least
    // one variable, so such text does not come through EncapsConcat.
    case Rules::backticks_expr__backquote_T_ENCAPSED_AND_WHITESPACE_backquote: {
      std::u16string_view text = V(2).ReadOnlyMemory_Char().View;
      Span inner = Span::Unchecked(At().Start + 1, std::max(0, At().Length - 1));
      ObjectRef value = PhpStringSyntax::ProcessString(text, inner, features_, errors_, u'`', false, encoding_, nullptr);
      // The token holds only the text between the backquotes, so the source form is put together
      // again with them.
      std::u16string source = u"`" + std::u16string(text) + u"`";
      SetNode(StringLiteralOf(At(), value, source));
      break;
    }
    // The inner span is that of the list, without the delimiters. The null heredoc argument
    // switches indentation handling off.
    case Rules::backticks_expr__backquote_encaps_list_backquote:
      SetNode(factory_->StringEncapsedExpression(
          At(), EncapsConcat(P(2), ListOf<EncapsPart>(2), '`', nullptr), Tokens::T_BACKQUOTE));
      break;
    case Rules::dereferencable_scalar__T_ARRAY_lparen_array_pair_list_rparen:
    case Rules::dereferencable_scalar__lbracket_array_pair_list_rbracket: {
      // The long form has the keyword and a parenthesis before its items, which makes the list
      // symbol 3; in the bracket form it is symbol 2. The number 530 has to match the long form's
      // rule in GrammarRules.h when the grammar is renumbered.
      std::span<const ArrayItem> items = Items(rule == 530 ? 3 : 2);
      SetNode(factory_->NewArray(At(), items, rule == 530));
      break;
    }
    case Rules::dereferencable_scalar__T_CONSTANT_ENCAPSED_STRING:  // called from DoAction's table directly
      ActionStringLiteral();
      break;
    case Rules::dereferencable_scalar__quote_encaps_list_quote:
      SetNode(factory_->StringEncapsedExpression(
          At(), EncapsConcat(P(2), ListOf<EncapsPart>(2), '"', nullptr), Tokens::T_DOUBLE_QUOTES));
      break;
    case Rules::scalar__T_LNUMBER:  // called from DoAction's table directly
      ActionIntegerLiteral();
      break;
    case Rules::scalar__T_DNUMBER:
      SetNode(factory_->Literal(At(), V(1).Double(), TokenText(1)));
      break;
    // The magic constants are recorded by kind only. Their values are not worked out here.
    case Rules::scalar__T_LINE: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Line)); break;
    case Rules::scalar__T_FILE: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::File)); break;
    case Rules::scalar__T_DIR: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Dir)); break;
    case Rules::scalar__T_TRAIT_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Trait)); break;
    case Rules::scalar__T_METHOD_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Method)); break;
    case Rules::scalar__T_PROPERTY_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Property)); break;
    case Rules::scalar__T_FUNC_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Function)); break;
    case Rules::scalar__T_NS_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Namespace)); break;
    case Rules::scalar__T_CLASS_C: SetNode(factory_->PseudoConstUse(At(), PseudoConstUse::Types::Class)); break;
    // An empty heredoc has no body token, so its literal is a zero-length one placed right after
    // the opening token. The label is taken from the closing token's value.
    case Rules::scalar__T_START_HEREDOC_T_END_HEREDOC: {
      auto heredoc = V(2).HereDocValue();
      int32_t position = P(1).End();
      LangElement* literal = factory_->Literal(Span::Unchecked(position, 0), LiteralValue(std::u16string()), {});
      SetNode(factory_->HeredocExpression(At(), literal, static_cast<Tokens>(V(1).Kind()),
                                          heredoc ? std::u16string_view(heredoc->Label()) : std::u16string_view()));
      break;
    }
    case Rules::scalar__T_START_HEREDOC_T_ENCAPSED_AND_WHITESPACE_T_END_HEREDOC: {
      auto heredoc = V(3).HereDocValue();
      // The start token's value carries the kind of heredoc. It decides whether escapes are
      // decoded and is also stored in the node.
      int32_t quote = V(1).Kind();
      std::u16string_view text = V(2).ReadOnlyMemory_Char().View;
      std::u16string_view indentation = heredoc ? heredoc->Indentation() : std::u16string_view();
      LangElement* literal;
      if (!indentation.empty()) {
        // The body is a single piece, so the line state starts fresh here and is dropped after the
        // call.
        bool lineStart = true, errorReported = false;
        std::u16string_view pending;
        literal = HeredocPiece(text, P(2), quote, indentation, lineStart, errorReported, pending);
      } else {
        literal = ProcessPiece(text, P(2), quote);
      }
      SetNode(factory_->HeredocExpression(At(), literal, static_cast<Tokens>(quote),
                                          heredoc ? std::u16string_view(heredoc->Label()) : std::u16string_view()));
      break;
    }
    case Rules::scalar__T_START_HEREDOC_encaps_list_T_END_HEREDOC: {
      auto heredoc = V(3).HereDocValue();
      int32_t quote = V(1).Kind();
      // The heredoc value is only lent to EncapsConcat. The local holds on to it while views of
      // its indentation and label are in use.
      LangElement* concat = EncapsConcat(P(2), ListOf<EncapsPart>(2), quote, heredoc.get());
      SetNode(factory_->HeredocExpression(At(), concat, static_cast<Tokens>(quote),
                                          heredoc ? std::u16string_view(heredoc->Label()) : std::u16string_view()));
      break;
    }
    case Rules::constant__name:
      // An unqualified name (still its T_STRING) that stands for itself
      // makes the plain use, without building its translation first: null,
      // true and false always do, as if written fully qualified.
      if (basic_ && !TryBoxOf<QualifiedNameRef>(V(1))) {
        Name name = NameAt(1);
        // Worked out before the name is moved into the qualified name below, after which it must
        // not be read.
        bool keyword = IsLiteralConstantName(name);
        if ((keyword || NameStandsForItself(name, AliasKind::Constant)) && At() == P(1)) {
          QualifiedName resolved(std::move(name));
          resolved.SetIsFullyQualifiedName(true);
          SetNode(basic_->PlainConstUse(At(), std::move(resolved), keyword));
          break;
        }
      }
      // The general path, for names that are already qualified, names that need translation, and
      // factories other than the basic one.
      SetNode(factory_->ConstUse(At(), TranslateQNRConstant(QualifiedNameAt(1))));
      break;
    case Rules::class_constant__class_name_T_DOUBLE_COLON_identifier:
      SetNode(factory_->ClassConstUse(At(), TypeOf(1), NameAt(3), P(3)));
      break;
    // When the left side is an expression, it is wrapped in a type reference with its own span, so
    // both kinds of left side reach the factory as a type.
    case Rules::class_constant__variable_class_name_T_DOUBLE_COLON_identifier:
      SetNode(factory_->ClassConstUse(At(), factory_->TypeReference(P(1), N(1)), NameAt(3), P(3)));
      break;
    case Rules::class_constant__class_name_T_DOUBLE_COLON_lbrace_expr_rbrace:
      SetNode(factory_->ClassConstUse(At(), TypeOf(1), N(4)));
      break;
    case Rules::class_constant__variable_class_name_T_DOUBLE_COLON_lbrace_expr_rbrace:
      SetNode(factory_->ClassConstUse(At(), factory_->TypeReference(P(1), N(1)), N(4)));
      break;

    // ---- interpolation
    case Rules::encaps_list__encaps_list_encaps_var:
      // A part has either an expression or a text, and EncapsConcat tells them apart by the null
      // expression.
      AppendResult<EncapsPart>(1, EncapsPart{N(2), {}, P(2)});
      break;
    case Rules::encaps_list__encaps_list_T_ENCAPSED_AND_WHITESPACE:
      AppendResult<EncapsPart>(1, EncapsPart{nullptr, V(2).ReadOnlyMemory_Char().View, P(2)});
      break;
    case Rules::encaps_list__encaps_var:
      NewListResult<EncapsPart>(EncapsPart{N(1), {}, P(1)});
      break;
    // This rule and the one above are the two ways to start a list, so a list has a variable as
    // its first or second part. Here both parts go into the new list in source order.
    case Rules::encaps_list__T_ENCAPSED_AND_WHITESPACE_encaps_var:
      SetBox(ParserLists::NewList<EncapsPart>(EncapsPart{nullptr, V(1).ReadOnlyMemory_Char().View, P(1)},
                                              EncapsPart{N(2), {}, P(2)}));
      break;
    case Rules::encaps_var__T_VARIABLE:
    case Rules::encaps_var_offset__T_VARIABLE:
      SetNode(factory_->Variable(At(), VariableNameAt(1), static_cast<LangElement*>(nullptr), true));
      break;
    case Rules::encaps_var__T_VARIABLE_lbracket_encaps_var_offset_rbracket:
    case Rules::encaps_var__T_VARIABLE_lbrace_encaps_var_offset_rbrace:
      // The variable gets its own span and the item that of the whole construct: in $a[0] these
      // are 2 and 5 characters long. The comparison with the rule number tells the factory which
      // pair of brackets was written.
      SetNode(factory_->ArrayItem(At(), rule == 615,
                                  factory_->Variable(P(1), VariableNameAt(1), static_cast<LangElement*>(nullptr), true),
                                  N(3)));
      break;
    case Rules::encaps_var__T_VARIABLE_object_operator_T_STRING: {
      LangElement* var = factory_->Variable(P(1), VariableNameAt(1), static_cast<LangElement*>(nullptr), true);
      // The operator's value is handed on so that a null-safe access can be told from a plain one.
      SetNode(AdjustNullSafeOperator(CreateProperty(At(), var, V(3)), V(2).Long()));
      break;
    }
    // The expression in the braces supplies the variable's name, which is why the variable has a
    // node where its name would be.
    case Rules::encaps_var__T_DOLLAR_OPEN_CURLY_BRACES_expr_rbrace:
      SetNode(factory_->EncapsedExpression(At(), factory_->Variable(P(2), N(2), static_cast<LangElement*>(nullptr)),
                                           Tokens::T_DOLLAR_OPEN_CURLY_BRACES));
      break;
    case Rules::encaps_var__T_DOLLAR_OPEN_CURLY_BRACES_T_STRING_VARNAME_rbrace:
      SetNode(factory_->EncapsedExpression(
          At(), factory_->Variable(P(2), VariableNameAt(2), static_cast<LangElement*>(nullptr), false),
          Tokens::T_DOLLAR_OPEN_CURLY_BRACES));
      break;
    case Rules::encaps_var__T_DOLLAR_OPEN_CURLY_BRACES_T_STRING_VARNAME_lbracket_expr_rbracket_rbrace:
    case Rules::encaps_var__T_DOLLAR_OPEN_CURLY_BRACES_T_STRING_VARNAME_lbrace_expr_rbrace_rbrace: {
      LangElement* var = factory_->Variable(P(2), VariableNameAt(2), static_cast<LangElement*>(nullptr), false);
      // The item runs from the name to its closing bracket and leaves out the outer delimiters: in
      // ${a[1]} it covers the 4 characters a[1], and the wrapper made next covers all 7.
      LangElement* item = factory_->ArrayItem(SpanFromTo(P(2), P(5)), rule == 620, var, N(4));
      SetNode(factory_->EncapsedExpression(At(), item, Tokens::T_DOLLAR_OPEN_CURLY_BRACES));
      break;
    }
    case Rules::encaps_var__T_CURLY_OPEN_variable_rbrace:
      SetNode(factory_->EncapsedExpression(At(), N(2), static_cast<Tokens>('{')));
      break;
    // A bare word as an offset inside a string is a text key, not the use of a constant.
    case Rules::encaps_var_offset__T_STRING:
      SetNode(factory_->TextLiteral(At(), Str(1), TokenText(1)));
      break;
    case Rules::encaps_var_offset__T_NUM_STRING:
      // The token's value already says what the offset is: a string where the digits are to be
      // kept as text, otherwise a number.
      if (V(1).Object() && V(1).Object().Kind == ValueObjectKind::String) {
        SetNode(factory_->TextLiteral(At(), Str(1), TokenText(1)));
      } else {
        SetNode(factory_->Literal(At(), V(1).Long(), TokenText(1)));
      }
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
