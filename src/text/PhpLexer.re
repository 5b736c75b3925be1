// The PHP lexer's rules. re2c turns this file into the scanner at build time
// (cmake/parts/lexer.cmake); the generated file lives in the build directory.
//
// Conventions of the actions:
//   ACCEPT       the match ends where the scanner stopped (longest match);
//   More()       the token grows by this match and goes on with the next one;
//   continue     no token yet: scan the next match in the (possibly new) state;
//   Accept(n)    the match ends at n instead (characters after n are given back).
// Rules anchored at a line start (the closing labels of heredoc and nowdoc) are
// tried by hand before the scanner runs, see NextToken.
#include "text/Lexer.h"

#include "PhpLexerConditions.h"

namespace Quillon::PHP::Syntax {

namespace {

constexpr bool IsLabelStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
constexpr bool IsLabelChar(char16_t c) { return IsLabelStart(c) || (c >= u'0' && c <= u'9'); }

}  // namespace

// The scanner's condition numbers are the lexical states.
static_assert(yycINITIAL == 0 && yycST_IN_SCRIPTING == 1 && yycST_DOUBLE_QUOTES == 2 && yycST_SINGLE_QUOTES == 3 &&
              yycST_BACKQUOTE == 4 && yycST_HEREDOC == 5 && yycST_NEWDOC == 6 && yycST_LOOKING_FOR_PROPERTY == 7 &&
              yycST_LOOKING_FOR_VARNAME == 8 && yycST_DOC_COMMENT == 9 && yycST_COMMENT == 10 &&
              yycST_ONE_LINE_COMMENT == 11 && yycST_VAR_OFFSET == 12 && yycST_END_HEREDOC == 13 &&
              yycST_NOWDOC == 14 && yycST_HALT_COMPILER1 == 15 && yycST_HALT_COMPILER2 == 16 &&
              yycST_HALT_COMPILER3 == 17 && yycST_IN_STRING == 18 && yycST_IN_SHELL == 19 && yycST_IN_HEREDOC == 20,
              "scanner conditions must follow LexicalStates");

int32_t Lexer::MatchLabelLine(int32_t from) const {
  const int32_t n = static_cast<int32_t>(text_.size());
  int32_t i = from;
  while (i < n && (text_[i] == u' ' || text_[i] == u'\t')) ++i;
  if (i >= n || !IsLabelStart(text_[i])) return -1;
  ++i;
  while (i < n && IsLabelChar(text_[i])) ++i;
  return i;
}

#define ACCEPT() Accept(static_cast<int32_t>(cur - base))
#define KEYWORD(t) { ACCEPT(); return Identifier(Tokens::t); }
#define TOKEN(t) { ACCEPT(); return Tokens::t; }
#define CAST(t) { ACCEPT(); return Tokens::t; }
#define CHAR_TOKEN() { ACCEPT(); return static_cast<Tokens>(text_[chunkStart_]); }
#define MORE() { ACCEPT(); More(); continue; }

Tokens Lexer::NextToken() {
  const char16_t* const base = text_.data();
  const char16_t* const lim = base + text_.size();
  const int32_t size = static_cast<int32_t>(text_.size());
  tokenStart_ = chunkStart_ = tokenEnd_ = pos_;
  tokenStartFixed_ = false;
  Tokens out = Tokens::END;
  for (;;) {
    chunkStart_ = pos_;
    if (atLineStart_) {
      // The beginning-of-line marker: only the closing-label rules continue from it.
      atLineStart_ = false;
      if (state_ == LS::ST_HEREDOC || state_ == LS::ST_NOWDOC) {
        int32_t end = MatchLabelLine(pos_);
        if (end >= 0) {
          Accept(end);
          if (!VerifyEndLabel(Token(), hereDocValue_.get())) {
            More();
            continue;
          }
          state_ = LS::ST_END_HEREDOC;
          if (ProcessEndNowDoc()) return Tokens::T_ENCAPSED_AND_WHITESPACE;
          More();
          continue;
        }
      }
    }
    const char16_t* cur = base + pos_;
    const char16_t* mar = cur;
    (void)mar;
    (void)size;
    /*!re2c
      re2c:api = custom;
      re2c:api:style = free-form;
      re2c:define:YYCTYPE = char16_t;
      re2c:define:YYPEEK = "(cur < lim ? *cur : 0)";
      re2c:define:YYSKIP = "++cur;";
      re2c:define:YYBACKUP = "mar = cur;";
      re2c:define:YYRESTORE = "cur = mar;";
      re2c:define:YYLESSTHAN = "(lim - cur) < @@";
      re2c:define:YYGETCONDITION = "static_cast<int>(state_)";
      re2c:define:YYGETCONDITION:naked = 1;
      re2c:yyfill:enable = 0;
      re2c:eof = 0;
      re2c:indent:top = 1;

      LNUM = [0-9]+ ("_" [0-9]+)*;
      DNUM = (LNUM? "." LNUM) | (LNUM "." LNUM?);
      EXPONENT_DNUM = (LNUM | DNUM) [eE] [+-]? LNUM;
      HNUM = "0" [xX] [0-9a-fA-F]+ ("_" [0-9a-fA-F]+)*;
      ONUM = "0" [oO] [0-7]+ ("_" [0-7]+)*;
      BNUM = "0" [bB] [01]+ ("_" [01]+)*;
      LABEL_START = [a-zA-Z_\x80-\uFFFF];
      LABEL = LABEL_START [a-zA-Z0-9_\x80-\uFFFF]*;
      WHITE = [ \n\r\t]+;
      BLANK = [ \t];
      NEWLINE = "\r\n" | "\n" | "\r";
      CTRL = [\x00-\x08\x0b\x0c\x0e-\x1f\x7f];

      // ---------------------------------------------------------------- INITIAL
      <INITIAL> "<?=" {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_OPEN_TAG_WITH_ECHO;
      }
      <INITIAL> '<?php' ([ \t\n] | "\r\n" | "\r") {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_OPEN_TAG;
      }
      <INITIAL> '<?php' {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        if (pos_ == size) {
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        if (HasFeatures(features_, LanguageFeatures::ShortOpenTags)) {
          Accept(chunkStart_ + 2);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        More();
        continue;
      }
      <INITIAL> "<?" {
        ACCEPT();
        if (ProcessPreOpenTag()) return Tokens::T_INLINE_HTML;
        if (HasFeatures(features_, LanguageFeatures::ShortOpenTags)) {
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_OPEN_TAG;
        }
        More();
        continue;
      }
      <INITIAL> [^<]+ | "<" { MORE() }
      <INITIAL> $ { return ProcessEof(Tokens::T_INLINE_HTML); }
      <INITIAL> * { MORE() }

      // -------------------------------------------------------- ST_IN_SCRIPTING
      <ST_IN_SCRIPTING> '__CLASS__' { KEYWORD(T_CLASS_C) }
      <ST_IN_SCRIPTING> '__DIR__' { KEYWORD(T_DIR) }
      <ST_IN_SCRIPTING> '__FILE__' { KEYWORD(T_FILE) }
      <ST_IN_SCRIPTING> '__FUNCTION__' { KEYWORD(T_FUNC_C) }
      <ST_IN_SCRIPTING> '__halt_compiler' {
        ACCEPT();
        Push();
        state_ = LS::ST_HALT_COMPILER1;
        return Identifier(Tokens::T_HALT_COMPILER);
      }
      <ST_IN_SCRIPTING> '__LINE__' { KEYWORD(T_LINE) }
      <ST_IN_SCRIPTING> '__METHOD__' { KEYWORD(T_METHOD_C) }
      <ST_IN_SCRIPTING> '__NAMESPACE__' { KEYWORD(T_NS_C) }
      <ST_IN_SCRIPTING> '__PROPERTY__' { KEYWORD(T_PROPERTY_C) }
      <ST_IN_SCRIPTING> '__TRAIT__' { KEYWORD(T_TRAIT_C) }
      <ST_IN_SCRIPTING> 'abstract' { KEYWORD(T_ABSTRACT) }
      <ST_IN_SCRIPTING> 'and' { KEYWORD(T_LOGICAL_AND) }
      <ST_IN_SCRIPTING> 'array' { KEYWORD(T_ARRAY) }
      <ST_IN_SCRIPTING> 'as' { KEYWORD(T_AS) }
      <ST_IN_SCRIPTING> 'break' { KEYWORD(T_BREAK) }
      <ST_IN_SCRIPTING> 'callable' { KEYWORD(T_CALLABLE) }
      <ST_IN_SCRIPTING> 'case' { KEYWORD(T_CASE) }
      <ST_IN_SCRIPTING> 'catch' { KEYWORD(T_CATCH) }
      <ST_IN_SCRIPTING> 'class' { KEYWORD(T_CLASS) }
      <ST_IN_SCRIPTING> 'clone' { KEYWORD(T_CLONE) }
      <ST_IN_SCRIPTING> 'const' { KEYWORD(T_CONST) }
      <ST_IN_SCRIPTING> 'continue' { KEYWORD(T_CONTINUE) }
      <ST_IN_SCRIPTING> 'declare' { KEYWORD(T_DECLARE) }
      <ST_IN_SCRIPTING> 'default' { KEYWORD(T_DEFAULT) }
      <ST_IN_SCRIPTING> 'die' { KEYWORD(T_EXIT) }
      <ST_IN_SCRIPTING> 'do' { KEYWORD(T_DO) }
      <ST_IN_SCRIPTING> 'echo' { KEYWORD(T_ECHO) }
      <ST_IN_SCRIPTING> 'else' { KEYWORD(T_ELSE) }
      <ST_IN_SCRIPTING> 'elseif' { KEYWORD(T_ELSEIF) }
      <ST_IN_SCRIPTING> 'empty' { KEYWORD(T_EMPTY) }
      <ST_IN_SCRIPTING> 'enddeclare' { KEYWORD(T_ENDDECLARE) }
      <ST_IN_SCRIPTING> 'endfor' { KEYWORD(T_ENDFOR) }
      <ST_IN_SCRIPTING> 'endforeach' { KEYWORD(T_ENDFOREACH) }
      <ST_IN_SCRIPTING> 'endif' { KEYWORD(T_ENDIF) }
      <ST_IN_SCRIPTING> 'endswitch' { KEYWORD(T_ENDSWITCH) }
      <ST_IN_SCRIPTING> 'endwhile' { KEYWORD(T_ENDWHILE) }
      <ST_IN_SCRIPTING> 'eval' { KEYWORD(T_EVAL) }
      <ST_IN_SCRIPTING> 'exit' { KEYWORD(T_EXIT) }
      <ST_IN_SCRIPTING> 'extends' { KEYWORD(T_EXTENDS) }
      <ST_IN_SCRIPTING> 'final' { KEYWORD(T_FINAL) }
      <ST_IN_SCRIPTING> 'finally' { KEYWORD(T_FINALLY) }
      <ST_IN_SCRIPTING> 'fn' { KEYWORD(T_FN) }
      <ST_IN_SCRIPTING> 'for' { KEYWORD(T_FOR) }
      <ST_IN_SCRIPTING> 'foreach' { KEYWORD(T_FOREACH) }
      <ST_IN_SCRIPTING> 'function' { KEYWORD(T_FUNCTION) }
      <ST_IN_SCRIPTING> 'global' { KEYWORD(T_GLOBAL) }
      <ST_IN_SCRIPTING> 'goto' { KEYWORD(T_GOTO) }
      <ST_IN_SCRIPTING> 'if' { KEYWORD(T_IF) }
      <ST_IN_SCRIPTING> 'implements' { KEYWORD(T_IMPLEMENTS) }
      <ST_IN_SCRIPTING> 'include' { KEYWORD(T_INCLUDE) }
      <ST_IN_SCRIPTING> 'include_once' { KEYWORD(T_INCLUDE_ONCE) }
      <ST_IN_SCRIPTING> 'instanceof' { KEYWORD(T_INSTANCEOF) }
      <ST_IN_SCRIPTING> 'insteadof' { KEYWORD(T_INSTEADOF) }
      <ST_IN_SCRIPTING> 'interface' { KEYWORD(T_INTERFACE) }
      <ST_IN_SCRIPTING> 'isset' { KEYWORD(T_ISSET) }
      <ST_IN_SCRIPTING> 'list' { KEYWORD(T_LIST) }
      <ST_IN_SCRIPTING> 'match' { KEYWORD(T_MATCH) }
      <ST_IN_SCRIPTING> 'namespace' { KEYWORD(T_NAMESPACE) }
      <ST_IN_SCRIPTING> 'new' { KEYWORD(T_NEW) }
      <ST_IN_SCRIPTING> 'or' { KEYWORD(T_LOGICAL_OR) }
      <ST_IN_SCRIPTING> 'print' { KEYWORD(T_PRINT) }
      <ST_IN_SCRIPTING> 'private' { KEYWORD(T_PRIVATE) }
      <ST_IN_SCRIPTING> 'private(set)' { KEYWORD(T_PRIVATE_SET) }
      <ST_IN_SCRIPTING> 'protected' { KEYWORD(T_PROTECTED) }
      <ST_IN_SCRIPTING> 'protected(set)' { KEYWORD(T_PROTECTED_SET) }
      <ST_IN_SCRIPTING> 'public' { KEYWORD(T_PUBLIC) }
      <ST_IN_SCRIPTING> 'public(set)' { KEYWORD(T_PUBLIC_SET) }
      <ST_IN_SCRIPTING> 'readonly' { KEYWORD(T_READONLY) }
      <ST_IN_SCRIPTING> 'require' { KEYWORD(T_REQUIRE) }
      <ST_IN_SCRIPTING> 'require_once' { KEYWORD(T_REQUIRE_ONCE) }
      <ST_IN_SCRIPTING> 'return' { KEYWORD(T_RETURN) }
      <ST_IN_SCRIPTING> 'static' { KEYWORD(T_STATIC) }
      <ST_IN_SCRIPTING> 'switch' { KEYWORD(T_SWITCH) }
      <ST_IN_SCRIPTING> 'throw' { KEYWORD(T_THROW) }
      <ST_IN_SCRIPTING> 'trait' { KEYWORD(T_TRAIT) }
      <ST_IN_SCRIPTING> 'try' { KEYWORD(T_TRY) }
      <ST_IN_SCRIPTING> 'unset' { KEYWORD(T_UNSET) }
      <ST_IN_SCRIPTING> 'use' { KEYWORD(T_USE) }
      <ST_IN_SCRIPTING> 'var' { KEYWORD(T_VAR) }
      <ST_IN_SCRIPTING> 'while' { KEYWORD(T_WHILE) }
      <ST_IN_SCRIPTING> 'xor' { KEYWORD(T_LOGICAL_XOR) }
      <ST_IN_SCRIPTING> 'yield' { KEYWORD(T_YIELD) }

      <ST_IN_SCRIPTING> 'enum' WHITE ('extends' | 'implements') {
        Accept(chunkStart_ + 4);
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_IN_SCRIPTING> 'enum' WHITE LABEL_START {
        Accept(chunkStart_ + 4);
        return Identifier(Tokens::T_ENUM);
      }
      <ST_IN_SCRIPTING> 'enum' WHITE {
        bool atEnd = cur == lim;
        Accept(chunkStart_ + 4);
        if (atEnd) return Identifier(Tokens::T_ENUM);
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_IN_SCRIPTING> 'yield' WHITE 'from' { KEYWORD(T_YIELD_FROM) }

      <ST_IN_SCRIPTING> "(" BLANK* ('int' | 'integer') BLANK* ")" { CAST(T_INT_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('double' | 'float' | 'real') BLANK* ")" { CAST(T_DOUBLE_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('bool' | 'boolean') BLANK* ")" { CAST(T_BOOL_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* ('string' | 'binary') BLANK* ")" { CAST(T_STRING_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'array' BLANK* ")" { CAST(T_ARRAY_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'object' BLANK* ")" { CAST(T_OBJECT_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'unset' BLANK* ")" { CAST(T_UNSET_CAST) }
      <ST_IN_SCRIPTING> "(" BLANK* 'void' BLANK* ")" { CAST(T_VOID_CAST) }

      <ST_IN_SCRIPTING> "===" { TOKEN(T_IS_IDENTICAL) }
      <ST_IN_SCRIPTING> "!==" { TOKEN(T_IS_NOT_IDENTICAL) }
      <ST_IN_SCRIPTING> "==" { TOKEN(T_IS_EQUAL) }
      <ST_IN_SCRIPTING> "!=" | "<>" { TOKEN(T_IS_NOT_EQUAL) }
      <ST_IN_SCRIPTING> "<=>" { TOKEN(T_SPACESHIP) }
      <ST_IN_SCRIPTING> "<=" { TOKEN(T_IS_SMALLER_OR_EQUAL) }
      <ST_IN_SCRIPTING> ">=" { TOKEN(T_IS_GREATER_OR_EQUAL) }
      <ST_IN_SCRIPTING> "<<=" { TOKEN(T_SL_EQUAL) }
      <ST_IN_SCRIPTING> ">>=" { TOKEN(T_SR_EQUAL) }
      <ST_IN_SCRIPTING> "<<" { TOKEN(T_SL) }
      <ST_IN_SCRIPTING> ">>" { TOKEN(T_SR) }
      <ST_IN_SCRIPTING> "**=" { TOKEN(T_POW_EQUAL) }
      <ST_IN_SCRIPTING> "**" { TOKEN(T_POW) }
      <ST_IN_SCRIPTING> "*=" { TOKEN(T_MUL_EQUAL) }
      <ST_IN_SCRIPTING> "/=" { TOKEN(T_DIV_EQUAL) }
      <ST_IN_SCRIPTING> "%=" { TOKEN(T_MOD_EQUAL) }
      <ST_IN_SCRIPTING> "+=" { TOKEN(T_PLUS_EQUAL) }
      <ST_IN_SCRIPTING> "-=" { TOKEN(T_MINUS_EQUAL) }
      <ST_IN_SCRIPTING> ".=" { TOKEN(T_CONCAT_EQUAL) }
      <ST_IN_SCRIPTING> "&=" { TOKEN(T_AND_EQUAL) }
      <ST_IN_SCRIPTING> "|=" { TOKEN(T_OR_EQUAL) }
      <ST_IN_SCRIPTING> "^=" { TOKEN(T_XOR_EQUAL) }
      <ST_IN_SCRIPTING> "??=" { TOKEN(T_COALESCE_EQUAL) }
      <ST_IN_SCRIPTING> "??" { TOKEN(T_COALESCE) }
      <ST_IN_SCRIPTING> "++" { TOKEN(T_INC) }
      <ST_IN_SCRIPTING> "--" { TOKEN(T_DEC) }
      <ST_IN_SCRIPTING> "&&" { TOKEN(T_BOOLEAN_AND) }
      <ST_IN_SCRIPTING> "||" { TOKEN(T_BOOLEAN_OR) }
      <ST_IN_SCRIPTING> "=>" { TOKEN(T_DOUBLE_ARROW) }
      <ST_IN_SCRIPTING> "::" { TOKEN(T_DOUBLE_COLON) }
      <ST_IN_SCRIPTING> "..." { TOKEN(T_ELLIPSIS) }
      <ST_IN_SCRIPTING> "|>" { TOKEN(T_PIPE_OPERATOR) }
      <ST_IN_SCRIPTING> "#[" { TOKEN(T_ATTRIBUTE) }
      <ST_IN_SCRIPTING> "\\" { TOKEN(T_NS_SEPARATOR) }
      <ST_IN_SCRIPTING> [!$%()*+,\-./:;<=>?[\]^~@|] { CHAR_TOKEN() }

      <ST_IN_SCRIPTING> "->" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        return Tokens::T_OBJECT_OPERATOR;
      }
      <ST_IN_SCRIPTING> "?->" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        return Tokens::T_NULLSAFE_OBJECT_OPERATOR;
      }
      <ST_IN_SCRIPTING> "&" BLANK* ("$" | "...") {
        Accept(chunkStart_ + 1);
        return Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG;
      }
      <ST_IN_SCRIPTING> "&" { TOKEN(T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG) }
      <ST_IN_SCRIPTING> "{" {
        ACCEPT();
        Push();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_LBRACE;
      }
      <ST_IN_SCRIPTING> "}" {
        ACCEPT();
        docBlock_.reset();
        return PopState() ? Tokens::T_RBRACE : Tokens::T_ERROR;
      }
      <ST_IN_SCRIPTING> "?>" NEWLINE? {
        ACCEPT();
        state_ = LS::INITIAL;
        return Tokens::T_CLOSE_TAG;
      }
      <ST_IN_SCRIPTING> "$" LABEL {
        ACCEPT();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_SCRIPTING> LABEL {
        ACCEPT();
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_IN_SCRIPTING> HNUM { ACCEPT(); return ProcessNumber(2, 16); }
      <ST_IN_SCRIPTING> ONUM { ACCEPT(); return ProcessNumber(2, 8); }
      <ST_IN_SCRIPTING> BNUM { ACCEPT(); return ProcessNumber(2, 2); }
      <ST_IN_SCRIPTING> DNUM | EXPONENT_DNUM {
        ACCEPT();
        value_.SetDouble(GetTokenAsDouble(0));
        return Tokens::T_DNUMBER;
      }
      <ST_IN_SCRIPTING> LNUM { ACCEPT(); return ProcessDecimalNumber(); }
      <ST_IN_SCRIPTING> [bB]? ["] {
        ACCEPT();
        state_ = LS::ST_DOUBLE_QUOTES;
        bPrefix_ = text_[chunkStart_] != u'"';
        More();
        continue;
      }
      <ST_IN_SCRIPTING> [bB]? ['] {
        ACCEPT();
        state_ = LS::ST_SINGLE_QUOTES;
        bPrefix_ = text_[chunkStart_] != u'\'';
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "`" {
        ACCEPT();
        state_ = LS::ST_BACKQUOTE;
        return Tokens::T_BACKQUOTE;
      }
      <ST_IN_SCRIPTING> [bB]? "<<<" BLANK* (LABEL | ["] LABEL ["] | ['] LABEL [']) NEWLINE {
        ACCEPT();
        return StartHeredoc();
      }
      <ST_IN_SCRIPTING> "#" | "//" {
        ACCEPT();
        Push();
        state_ = LS::ST_ONE_LINE_COMMENT;
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "/**" WHITE {
        ACCEPT();
        Push();
        state_ = LS::ST_DOC_COMMENT;
        docBlock_.reset();
        More();
        continue;
      }
      <ST_IN_SCRIPTING> "/*" {
        ACCEPT();
        Push();
        state_ = LS::ST_COMMENT;
        More();
        continue;
      }
      <ST_IN_SCRIPTING> WHITE { TOKEN(T_WHITESPACE) }
      <ST_IN_SCRIPTING> CTRL { TOKEN(T_ERROR) }
      <ST_IN_SCRIPTING> $ { return Tokens::END; }
      <ST_IN_SCRIPTING> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------- ST_DOUBLE_QUOTES
      <ST_DOUBLE_QUOTES> ["] {
        ACCEPT();
        if (ProcessString(1, out)) return out;
        continue;
      }
      <ST_DOUBLE_QUOTES> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessString(2, out)) return out;
        continue;
      }
      <ST_DOUBLE_QUOTES> [^"$\\{]+ { MORE() }
      <ST_DOUBLE_QUOTES> "\\" [^] | "\\" | "$" | "{" { MORE() }
      <ST_DOUBLE_QUOTES> $ {
        if (tokenEnd_ > tokenStart_) return ProcessStringEOF();
        return Tokens::END;
      }
      <ST_DOUBLE_QUOTES> * { MORE() }

      // ------------------------------------------------------- ST_SINGLE_QUOTES
      <ST_SINGLE_QUOTES> ['] {
        ACCEPT();
        state_ = LS::ST_IN_SCRIPTING;
        return ProcessSingleQuotedString();
      }
      <ST_SINGLE_QUOTES> [^'\\]+ | "\\" [^] | "\\" { MORE() }
      <ST_SINGLE_QUOTES> $ { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
      <ST_SINGLE_QUOTES> * { MORE() }

      // ---------------------------------------------------------- ST_BACKQUOTE
      <ST_BACKQUOTE> "`" {
        ACCEPT();
        if (ProcessText(1, LS::ST_IN_SHELL, u'`', out)) return out;
        continue;
      }
      <ST_BACKQUOTE> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessText(2, LS::ST_IN_SHELL, u'`', out)) return out;
        continue;
      }
      <ST_BACKQUOTE> [^`$\\{]+ | "\\" [^] | "\\" | "$" | "{" { MORE() }
      <ST_BACKQUOTE> $ { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
      <ST_BACKQUOTE> * { MORE() }

      // ------------------------------------------------------------ ST_HEREDOC
      <ST_HEREDOC> "$" LABEL_START | "${" | "{$" {
        ACCEPT();
        if (ProcessText(2, LS::ST_IN_HEREDOC, 0, out)) return out;
        continue;
      }
      <ST_HEREDOC> [^\r\n$\\{]+ | NEWLINE | "\\" [^] | "\\" | "$" | "{" { MORE() }
      <ST_HEREDOC> $ { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
      <ST_HEREDOC> * { MORE() }

      // ------------------------------------------------------------- ST_NEWDOC
      <ST_NEWDOC> $ { return Tokens::END; }
      <ST_NEWDOC> * { TOKEN(T_ERROR) }

      // ----------------------------------------------- ST_LOOKING_FOR_PROPERTY
      <ST_LOOKING_FOR_PROPERTY> WHITE { TOKEN(T_WHITESPACE) }
      <ST_LOOKING_FOR_PROPERTY> "->" { TOKEN(T_OBJECT_OPERATOR) }
      <ST_LOOKING_FOR_PROPERTY> "?->" { TOKEN(T_NULLSAFE_OBJECT_OPERATOR) }
      <ST_LOOKING_FOR_PROPERTY> LABEL {
        ACCEPT();
        PopState();
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_LOOKING_FOR_PROPERTY> $ { return Tokens::END; }
      <ST_LOOKING_FOR_PROPERTY> * {
        // The character belongs to the state below; with nothing to pop, it is an
        // error token of its own so that the scan moves on.
        Accept(chunkStart_);
        if (!PopState()) {
          Accept(chunkStart_ + 1);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_ERROR;
        }
        continue;
      }

      // ----------------------------------------------- ST_LOOKING_FOR_VARNAME
      <ST_LOOKING_FOR_VARNAME> LABEL [[}] {
        ACCEPT();
        GiveBack(1);
        state_ = LS::ST_IN_SCRIPTING;
        SetNameValue(Token());
        return Tokens::T_STRING_VARNAME;
      }
      <ST_LOOKING_FOR_VARNAME> $ { return Tokens::END; }
      <ST_LOOKING_FOR_VARNAME> * {
        Accept(chunkStart_);
        state_ = LS::ST_IN_SCRIPTING;
        if (stack_.empty()) {
          Accept(chunkStart_ + 1);
          return Tokens::T_ERROR;
        }
        continue;
      }

      // ------------------------------------------------------ ST_DOC_COMMENT
      <ST_DOC_COMMENT> "*/" {
        ACCEPT();
        PopState();
        SetDocBlock();
        return Tokens::T_DOC_COMMENT;
      }
      <ST_DOC_COMMENT> [^*]+ | "*" { MORE() }
      <ST_DOC_COMMENT> $ {
        if (tokenEnd_ == tokenStart_) return Tokens::END;
        SetDocBlock();
        return Tokens::T_DOC_COMMENT;
      }
      <ST_DOC_COMMENT> * { MORE() }

      // ---------------------------------------------------------- ST_COMMENT
      <ST_COMMENT> "*/" {
        ACCEPT();
        PopState();
        return Tokens::T_COMMENT;
      }
      <ST_COMMENT> [^*]+ | "*" { MORE() }
      <ST_COMMENT> $ { return ProcessEof(Tokens::T_COMMENT); }
      <ST_COMMENT> * { MORE() }

      // ------------------------------------------------- ST_ONE_LINE_COMMENT
      <ST_ONE_LINE_COMMENT> "?>" {
        ACCEPT();
        GiveBack(2);
        PopState();
        return Tokens::T_COMMENT;
      }
      <ST_ONE_LINE_COMMENT> NEWLINE {
        ACCEPT();
        PopState();
        return Tokens::T_COMMENT;
      }
      <ST_ONE_LINE_COMMENT> [^\r\n?]+ | "?" { MORE() }
      <ST_ONE_LINE_COMMENT> $ { return ProcessEof(Tokens::T_COMMENT); }
      <ST_ONE_LINE_COMMENT> * { MORE() }

      // --------------------------------------------------------- ST_VAR_OFFSET
      <ST_VAR_OFFSET> "]" {
        ACCEPT();
        PopState();
        return Tokens::T_RBRACKET;
      }
      <ST_VAR_OFFSET> "$" LABEL {
        ACCEPT();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_VAR_OFFSET> "0" | [1-9][0-9]* { ACCEPT(); return ProcessVariableOffsetNumber(); }
      <ST_VAR_OFFSET> LNUM | HNUM | ONUM | BNUM {
        ACCEPT();
        SetNameValue(Token());
        return Tokens::T_NUM_STRING;
      }
      <ST_VAR_OFFSET> LABEL {
        ACCEPT();
        SetNameValue(Token());
        return Tokens::T_STRING;
      }
      <ST_VAR_OFFSET> [!"$%&()*+,\-./:;<=>?[^`{}~@|] { CHAR_TOKEN() }
      <ST_VAR_OFFSET> $ { return Tokens::END; }
      <ST_VAR_OFFSET> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------ ST_END_HEREDOC
      <ST_END_HEREDOC> LABEL { ACCEPT(); return ClosingLabel(); }
      <ST_END_HEREDOC> $ { return Tokens::END; }
      <ST_END_HEREDOC> * { TOKEN(T_ERROR) }

      // ------------------------------------------------------------- ST_NOWDOC
      <ST_NOWDOC> [^\r\n]+ | NEWLINE { MORE() }
      <ST_NOWDOC> $ { return ProcessEof(Tokens::T_ENCAPSED_AND_WHITESPACE); }
      <ST_NOWDOC> * { MORE() }

      // -------------------------------------------------- ST_HALT_COMPILER1..3
      <ST_HALT_COMPILER1> "(" {
        ACCEPT();
        state_ = LS::ST_HALT_COMPILER2;
        return Tokens::T_LPAREN;
      }
      <ST_HALT_COMPILER2> ")" {
        ACCEPT();
        state_ = LS::ST_HALT_COMPILER3;
        return Tokens::T_RPAREN;
      }
      <ST_HALT_COMPILER3> ";" {
        ACCEPT();
        state_ = LS::INITIAL;
        return Tokens::T_SEMI;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> WHITE { TOKEN(T_WHITESPACE) }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "#" | "//" {
        ACCEPT();
        Push();
        state_ = LS::ST_ONE_LINE_COMMENT;
        More();
        continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "/**" WHITE {
        ACCEPT();
        Push();
        state_ = LS::ST_DOC_COMMENT;
        docBlock_.reset();
        More();
        continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> "/*" {
        ACCEPT();
        Push();
        state_ = LS::ST_COMMENT;
        More();
        continue;
      }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> $ { return Tokens::END; }
      <ST_HALT_COMPILER1, ST_HALT_COMPILER2, ST_HALT_COMPILER3> * {
        ACCEPT();
        PopState();
        More();
        continue;
      }

      // ------------------------------------------ ST_IN_STRING, _SHELL, _HEREDOC
      <ST_IN_STRING> ["] {
        ACCEPT();
        PopState();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_DOUBLE_QUOTES;
      }
      <ST_IN_SHELL> "`" {
        ACCEPT();
        PopState();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_BACKQUOTE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL "[" {
        ACCEPT();
        GiveBack(1);
        Push();
        state_ = LS::ST_VAR_OFFSET;
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL "->" LABEL_START {
        ACCEPT();
        GiveBack(3);
        Push();
        state_ = LS::ST_LOOKING_FOR_PROPERTY;
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "$" LABEL {
        ACCEPT();
        PopState();
        SetNameValue(Token().substr(1));
        return Tokens::T_VARIABLE;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "${" {
        ACCEPT();
        Push();
        state_ = LS::ST_LOOKING_FOR_VARNAME;
        return Tokens::T_DOLLAR_OPEN_CURLY_BRACES;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> "{$" {
        ACCEPT();
        GiveBack(1);
        Push();
        state_ = LS::ST_IN_SCRIPTING;
        return Tokens::T_CURLY_OPEN;
      }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> $ { return Tokens::END; }
      <ST_IN_STRING, ST_IN_SHELL, ST_IN_HEREDOC> * {
        // The string's text goes on in the state below.
        Accept(chunkStart_);
        if (!PopState()) {
          Accept(chunkStart_ + 1);
          state_ = LS::ST_IN_SCRIPTING;
          return Tokens::T_ERROR;
        }
        More();
        continue;
      }
    */
  }
}

}  // namespace Quillon::PHP::Syntax
