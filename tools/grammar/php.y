/*
 * The PHP grammar of the parser.
 *
 * tools/grammar/gen_tables.py turns this file into the static parse tables of
 * src/parser/PhpParserTables.{h,cpp}. The file carries no semantic actions: the
 * parser dispatches its actions by rule number, so the rules below are written
 * one per line, in rule-number order, each followed by its number in a comment
 * (rule 1 is the accept rule the generator adds). The generator checks those
 * numbers, so a rule can only be moved or inserted together with the actions
 * that are numbered after it.
 *
 * Mid-rule actions are written as empty braces "{}"; each one becomes an empty
 * rule of its own (@1, @2, ...), numbered just before the rule it stands in.
 *
 * Terminals carry the numbers the lexer gives them; "error" is the error token
 * (257, the number the lexer also uses for input it cannot match).
 *
 * The grammar has exactly one reduce/reduce conflict, on T_AS after a T_STRING
 * at the start of a trait adaptation: it must go to identifier -> T_STRING (the
 * earlier rule) or "use T { foo as bar; }" would not parse. The generator
 * accepts that conflict and no other.
 */

%token PREC_ARROW_FUNCTION 128
%token T_NOELSE 182
%token T_PUBLIC_SET 192
%token T_PROTECTED_SET 193
%token T_PRIVATE_SET 194
%token T_REQUIRE_ONCE 258
%token T_REQUIRE 259
%token T_EVAL 260
%token T_INCLUDE_ONCE 261
%token T_INCLUDE 262
%token T_LOGICAL_OR 263
%token T_LOGICAL_XOR 264
%token T_LOGICAL_AND 265
%token T_PRINT 266
%token T_YIELD 267
%token T_DOUBLE_ARROW 268
%token T_YIELD_FROM 269
%token T_PLUS_EQUAL 270
%token T_MINUS_EQUAL 271
%token T_SL_EQUAL 272
%token T_XOR_EQUAL 273
%token T_OR_EQUAL 274
%token T_AND_EQUAL 275
%token T_MOD_EQUAL 276
%token T_CONCAT_EQUAL 277
%token T_DIV_EQUAL 278
%token T_MUL_EQUAL 279
%token T_SR_EQUAL 280
%token T_POW_EQUAL 281
%token T_COALESCE_EQUAL 282
%token T_COALESCE 283
%token T_BOOLEAN_OR 284
%token T_BOOLEAN_AND 285
%token T_IS_NOT_IDENTICAL 286
%token T_IS_IDENTICAL 287
%token T_IS_NOT_EQUAL 288
%token T_IS_EQUAL 289
%token T_SPACESHIP 290
%token T_IS_SMALLER_OR_EQUAL 291
%token T_IS_GREATER_OR_EQUAL 292
%token T_SL 293
%token T_SR 294
%token T_INSTANCEOF 295
%token T_BOOL_CAST 296
%token T_OBJECT_CAST 297
%token T_ARRAY_CAST 298
%token T_STRING_CAST 299
%token T_DOUBLE_CAST 300
%token T_INT_CAST 301
%token T_DEC 302
%token T_INC 303
%token T_UNSET_CAST 304
%token T_POW 305
%token T_NEW 306
%token T_CLONE 307
%token T_ELSEIF 308
%token T_ELSE 309
%token T_ENDIF 310
%token T_PUBLIC 311
%token T_DNUMBER 312
%token T_PRIVATE 313
%token T_FINAL 314
%token T_ABSTRACT 315
%token T_ENCAPSED_AND_WHITESPACE 316
%token T_LNUMBER 317
%token T_STRING_VARNAME 318
%token T_STRING 319
%token T_VARIABLE 320
%token T_INLINE_HTML 321
%token T_IF 322
%token T_CONSTANT_ENCAPSED_STRING 323
%token T_ECHO 324
%token T_NUM_STRING 325
%token T_EXIT 326
%token T_ENDWHILE 327
%token T_FOR 328
%token T_DO 329
%token T_WHILE 330
%token T_ENDFOREACH 331
%token T_DECLARE 332
%token T_ENDFOR 333
%token T_FOREACH 334
%token T_SWITCH 335
%token T_ENDSWITCH 336
%token T_ENDDECLARE 337
%token T_AS 338
%token T_BREAK 339
%token T_CONTINUE 340
%token T_CASE 341
%token T_DEFAULT 342
%token T_FN 343
%token T_CONST 344
%token T_GOTO 345
%token T_FUNCTION 346
%token T_CATCH 347
%token T_RETURN 348
%token T_TRY 349
%token T_USE 350
%token T_FINALLY 351
%token T_THROW 352
%token T_STATIC 353
%token T_INSTEADOF 354
%token T_GLOBAL 355
%token T_VAR 356
%token T_PROTECTED 357
%token T_ISSET 358
%token T_EMPTY 359
%token T_UNSET 360
%token T_CLASS 361
%token T_TRAIT 362
%token T_HALT_COMPILER 363
%token T_EXTENDS 364
%token T_IMPLEMENTS 365
%token T_INTERFACE 366
%token T_LIST 367
%token T_ARRAY 368
%token T_OBJECT_OPERATOR 369
%token T_LINE 370
%token T_FILE 371
%token T_CALLABLE 372
%token T_CLASS_C 373
%token T_TRAIT_C 374
%token T_DIR 375
%token T_FUNC_C 376
%token T_METHOD_C 378
%token T_START_HEREDOC 383
%token T_DOLLAR_OPEN_CURLY_BRACES 385
%token T_CURLY_OPEN 386
%token T_END_HEREDOC 387
%token T_ENUM 388
%token T_PROPERTY_C 389
%token T_DOUBLE_COLON 390
%token T_NAMESPACE 391
%token T_NS_C 392
%token T_NS_SEPARATOR 393
%token T_ELLIPSIS 394
%token T_MATCH 395
%token T_NULLSAFE_OBJECT_OPERATOR 396
%token T_ATTRIBUTE 397
%token T_READONLY 398
%token T_PIPE_OPERATOR 399
%token T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG 400
%token T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG 401
%token T_VOID_CAST 402

%start start
/* Every lookahead stays explicit in the report; the generator decides the
 * default actions itself. */
%define lr.default-reduction accepting

/* Operator precedence, lowest first. Equality and comparison operators are
 * right-associative rather than non-associative, so that chains such as
 * $a == $b == $c parse (nesting to the right) instead of being syntax errors. */
%precedence T_THROW
%precedence PREC_ARROW_FUNCTION
%precedence T_INCLUDE T_INCLUDE_ONCE T_REQUIRE T_REQUIRE_ONCE
%left T_LOGICAL_OR
%left T_LOGICAL_XOR
%left T_LOGICAL_AND
%precedence T_PRINT
%precedence T_YIELD
%precedence T_DOUBLE_ARROW
%precedence T_YIELD_FROM
%precedence '=' T_PLUS_EQUAL T_MINUS_EQUAL T_MUL_EQUAL T_DIV_EQUAL T_CONCAT_EQUAL T_MOD_EQUAL T_AND_EQUAL T_OR_EQUAL T_XOR_EQUAL T_SL_EQUAL T_SR_EQUAL T_POW_EQUAL T_COALESCE_EQUAL
%left '?' ':'
%right T_COALESCE
%left T_BOOLEAN_OR
%left T_BOOLEAN_AND
%left '|'
%left '^'
%left T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG
%right T_IS_EQUAL T_IS_NOT_EQUAL T_IS_IDENTICAL T_IS_NOT_IDENTICAL T_SPACESHIP
%right '<' T_IS_SMALLER_OR_EQUAL '>' T_IS_GREATER_OR_EQUAL
%left T_PIPE_OPERATOR
%left '.'
%left T_SL T_SR
%left '+' '-'
%left '*' '/' '%'
%precedence '!'
%precedence T_INSTANCEOF
%precedence '~' T_INT_CAST T_DOUBLE_CAST T_STRING_CAST T_ARRAY_CAST T_OBJECT_CAST T_BOOL_CAST T_UNSET_CAST '@'
%right T_POW
%precedence T_CLONE
%precedence T_NOELSE
%precedence T_ELSEIF
%precedence T_ELSE

/* Nonterminals in the order of the nonterminal table; the rest are numbered
 * as they first appear in the rules. */
%nterm property_name member_name possible_comma variable_init_optional returns_ref function fn
%nterm is_reference is_variadic variable_modifiers property_hook_modifiers method_modifiers
%nterm non_empty_member_modifiers member_modifier class_modifier class_modifiers
%nterm optional_property_modifiers property_modifier use_type backup_doc_comment enter_scope
%nterm exit_scope name object_operator type type_without_static return_type type_expr
%nterm type_expr_without_static optional_type optional_type_without_static extends_from
%nterm union_type_element union_type_without_static_element class_name_reference class_name
%nterm name_list catch_name_list implements_list interface_extends_list union_type
%nterm union_type_without_static intersection_type intersection_type_without_static top_statement
%nterm statement function_declaration_statement class_declaration_statement
%nterm trait_declaration_statement interface_declaration_statement isset_variable expr variable
%nterm internal_functions_in_yacc callable_variable new_dereferenceable new_non_dereferenceable
%nterm simple_variable scalar constant class_constant dereferencable_scalar function_call
%nterm static_member if_stmt alt_if_stmt const_decl unset_variable global_var static_var echo_expr
%nterm optional_expr property encaps_var encaps_var_offset declare_statement trait_adaptation
%nterm trait_precedence trait_alias class_const_decl dereferencable array_object_dereferenceable
%nterm for_statement foreach_statement while_statement backticks_expr method_body exit_expr
%nterm finally_statement new_variable callable_expr trait_adaptations variable_class_name
%nterm inner_statement class_statement inline_function attributed_statement
%nterm attributed_class_statement attributed_parameter attribute attribute_decl attributes
%nterm attribute_group match match_arm match_arm_list match_arm_cond_list non_empty_match_arm_list
%nterm enum_declaration_statement enum_backing_type enum_case enum_case_expr property_hook
%nterm hooked_property property_hook_body property_hook_list optional_property_hook_list
%nterm top_statement_list const_list class_const_list inner_statement_list class_statement_list
%nterm for_exprs global_var_list static_var_list echo_expr_list unset_variables
%nterm trait_adaptation_list encaps_list isset_variables property_list non_empty_for_exprs
%nterm catch_list optional_variable case_list switch_case_list identifier semi_reserved
%nterm reserved_non_modifiers function_name namespace_name unprefixed_use_declaration
%nterm trait_method_reference absolute_trait_method_reference use_declaration
%nterm unprefixed_use_declarations inline_use_declaration inline_use_declarations argument
%nterm argument_expr argument_no_expr ctor_arguments argument_list non_empty_argument_list
%nterm clone_argument_list non_empty_clone_argument_list parameter lexical_var
%nterm optional_parameter_list parameter_list non_empty_parameter_list lexical_vars lexical_var_list
%nterm possible_array_pair array_pair non_empty_array_pair_list array_pair_list if_stmt_without_else
%nterm alt_if_stmt_without_else foreach_variable anonymous_class use_declarations
%nterm group_use_declaration mixed_group_use_declaration

%%

start:                             {} top_statement_list ;  /* 3 */
reserved_non_modifiers:            T_INCLUDE ;  /* 4 */
reserved_non_modifiers:            T_INCLUDE_ONCE ;  /* 5 */
reserved_non_modifiers:            T_EVAL ;  /* 6 */
reserved_non_modifiers:            T_REQUIRE ;  /* 7 */
reserved_non_modifiers:            T_REQUIRE_ONCE ;  /* 8 */
reserved_non_modifiers:            T_LOGICAL_OR ;  /* 9 */
reserved_non_modifiers:            T_LOGICAL_XOR ;  /* 10 */
reserved_non_modifiers:            T_LOGICAL_AND ;  /* 11 */
reserved_non_modifiers:            T_INSTANCEOF ;  /* 12 */
reserved_non_modifiers:            T_NEW ;  /* 13 */
reserved_non_modifiers:            T_CLONE ;  /* 14 */
reserved_non_modifiers:            T_EXIT ;  /* 15 */
reserved_non_modifiers:            T_IF ;  /* 16 */
reserved_non_modifiers:            T_ELSEIF ;  /* 17 */
reserved_non_modifiers:            T_ELSE ;  /* 18 */
reserved_non_modifiers:            T_ENDIF ;  /* 19 */
reserved_non_modifiers:            T_ECHO ;  /* 20 */
reserved_non_modifiers:            T_DO ;  /* 21 */
reserved_non_modifiers:            T_WHILE ;  /* 22 */
reserved_non_modifiers:            T_ENDWHILE ;  /* 23 */
reserved_non_modifiers:            T_FOR ;  /* 24 */
reserved_non_modifiers:            T_ENDFOR ;  /* 25 */
reserved_non_modifiers:            T_FOREACH ;  /* 26 */
reserved_non_modifiers:            T_ENDFOREACH ;  /* 27 */
reserved_non_modifiers:            T_DECLARE ;  /* 28 */
reserved_non_modifiers:            T_ENDDECLARE ;  /* 29 */
reserved_non_modifiers:            T_AS ;  /* 30 */
reserved_non_modifiers:            T_TRY ;  /* 31 */
reserved_non_modifiers:            T_CATCH ;  /* 32 */
reserved_non_modifiers:            T_FINALLY ;  /* 33 */
reserved_non_modifiers:            T_THROW ;  /* 34 */
reserved_non_modifiers:            T_USE ;  /* 35 */
reserved_non_modifiers:            T_INSTEADOF ;  /* 36 */
reserved_non_modifiers:            T_GLOBAL ;  /* 37 */
reserved_non_modifiers:            T_VAR ;  /* 38 */
reserved_non_modifiers:            T_UNSET ;  /* 39 */
reserved_non_modifiers:            T_ISSET ;  /* 40 */
reserved_non_modifiers:            T_EMPTY ;  /* 41 */
reserved_non_modifiers:            T_CONTINUE ;  /* 42 */
reserved_non_modifiers:            T_GOTO ;  /* 43 */
reserved_non_modifiers:            T_FUNCTION ;  /* 44 */
reserved_non_modifiers:            T_CONST ;  /* 45 */
reserved_non_modifiers:            T_RETURN ;  /* 46 */
reserved_non_modifiers:            T_PRINT ;  /* 47 */
reserved_non_modifiers:            T_YIELD ;  /* 48 */
reserved_non_modifiers:            T_LIST ;  /* 49 */
reserved_non_modifiers:            T_SWITCH ;  /* 50 */
reserved_non_modifiers:            T_ENDSWITCH ;  /* 51 */
reserved_non_modifiers:            T_CASE ;  /* 52 */
reserved_non_modifiers:            T_DEFAULT ;  /* 53 */
reserved_non_modifiers:            T_BREAK ;  /* 54 */
reserved_non_modifiers:            T_ARRAY ;  /* 55 */
reserved_non_modifiers:            T_CALLABLE ;  /* 56 */
reserved_non_modifiers:            T_EXTENDS ;  /* 57 */
reserved_non_modifiers:            T_IMPLEMENTS ;  /* 58 */
reserved_non_modifiers:            T_NAMESPACE ;  /* 59 */
reserved_non_modifiers:            T_TRAIT ;  /* 60 */
reserved_non_modifiers:            T_INTERFACE ;  /* 61 */
reserved_non_modifiers:            T_CLASS ;  /* 62 */
reserved_non_modifiers:            T_CLASS_C ;  /* 63 */
reserved_non_modifiers:            T_TRAIT_C ;  /* 64 */
reserved_non_modifiers:            T_FUNC_C ;  /* 65 */
reserved_non_modifiers:            T_METHOD_C ;  /* 66 */
reserved_non_modifiers:            T_LINE ;  /* 67 */
reserved_non_modifiers:            T_FILE ;  /* 68 */
reserved_non_modifiers:            T_DIR ;  /* 69 */
reserved_non_modifiers:            T_NS_C ;  /* 70 */
reserved_non_modifiers:            T_FN ;  /* 71 */
reserved_non_modifiers:            T_MATCH ;  /* 72 */
reserved_non_modifiers:            T_ENUM ;  /* 73 */
reserved_non_modifiers:            T_PROPERTY_C ;  /* 74 */
semi_reserved:                     reserved_non_modifiers ;  /* 75 */
semi_reserved:                     T_STATIC ;  /* 76 */
semi_reserved:                     T_ABSTRACT ;  /* 77 */
semi_reserved:                     T_FINAL ;  /* 78 */
semi_reserved:                     T_PRIVATE ;  /* 79 */
semi_reserved:                     T_PROTECTED ;  /* 80 */
semi_reserved:                     T_PUBLIC ;  /* 81 */
semi_reserved:                     T_READONLY ;  /* 82 */
ampersand:                         T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG ;  /* 83 */
ampersand:                         T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG ;  /* 84 */
identifier:                        T_STRING ;  /* 85 */
identifier:                        semi_reserved ;  /* 86 */
top_statement_list:                top_statement_list top_statement ;  /* 87 */
top_statement_list:                %empty ;  /* 88 */
namespace_name:                    T_STRING ;  /* 89 */
namespace_name:                    namespace_name T_NS_SEPARATOR T_STRING ;  /* 90 */
name:                              namespace_name ;  /* 91 */
name:                              T_NAMESPACE T_NS_SEPARATOR namespace_name ;  /* 92 */
name:                              T_NS_SEPARATOR namespace_name ;  /* 93 */
attribute_decl:                    class_name ;  /* 94 */
attribute_decl:                    class_name argument_list ;  /* 95 */
attribute_group:                   attribute_decl ;  /* 96 */
attribute_group:                   attribute_group ',' attribute_decl ;  /* 97 */
attribute:                         T_ATTRIBUTE attribute_group possible_comma ']' ;  /* 98 */
attributes:                        attribute ;  /* 99 */
attributes:                        attributes attribute ;  /* 100 */
attributed_statement:              function_declaration_statement ;  /* 101 */
attributed_statement:              class_declaration_statement ;  /* 102 */
attributed_statement:              trait_declaration_statement ;  /* 103 */
attributed_statement:              interface_declaration_statement ;  /* 104 */
attributed_statement:              enum_declaration_statement ;  /* 105 */
top_statement:                     statement ;  /* 106 */
top_statement:                     attributed_statement ;  /* 107 */
top_statement:                     attributes attributed_statement ;  /* 108 */
top_statement:                     T_HALT_COMPILER '(' ')' ';' ;  /* 109 */
top_statement:                     T_NAMESPACE namespace_name ';' ;  /* 110 */
top_statement:                     T_NAMESPACE namespace_name backup_doc_comment {} '{' top_statement_list '}' ;  /* 112 */
top_statement:                     T_NAMESPACE backup_doc_comment {} '{' top_statement_list '}' ;  /* 114 */
top_statement:                     T_USE mixed_group_use_declaration ';' ;  /* 115 */
top_statement:                     T_USE use_type group_use_declaration ';' ;  /* 116 */
top_statement:                     T_USE use_declarations ';' ;  /* 117 */
top_statement:                     T_USE use_type use_declarations ';' ;  /* 118 */
top_statement:                     T_CONST const_list ';' ;  /* 119 */
use_type:                          T_FUNCTION ;  /* 120 */
use_type:                          T_CONST ;  /* 121 */
group_use_declaration:             namespace_name T_NS_SEPARATOR '{' unprefixed_use_declarations possible_comma '}' ;  /* 122 */
group_use_declaration:             T_NS_SEPARATOR namespace_name T_NS_SEPARATOR '{' unprefixed_use_declarations possible_comma '}' ;  /* 123 */
mixed_group_use_declaration:       namespace_name T_NS_SEPARATOR '{' inline_use_declarations possible_comma '}' ;  /* 124 */
mixed_group_use_declaration:       T_NS_SEPARATOR namespace_name T_NS_SEPARATOR '{' inline_use_declarations possible_comma '}' ;  /* 125 */
possible_comma:                    %empty ;  /* 126 */
possible_comma:                    ',' ;  /* 127 */
inline_use_declarations:           inline_use_declarations ',' inline_use_declaration ;  /* 128 */
inline_use_declarations:           inline_use_declaration ;  /* 129 */
unprefixed_use_declarations:       unprefixed_use_declarations ',' unprefixed_use_declaration ;  /* 130 */
unprefixed_use_declarations:       unprefixed_use_declaration ;  /* 131 */
use_declarations:                  use_declarations ',' use_declaration ;  /* 132 */
use_declarations:                  use_declaration ;  /* 133 */
inline_use_declaration:            unprefixed_use_declaration ;  /* 134 */
inline_use_declaration:            use_type unprefixed_use_declaration ;  /* 135 */
unprefixed_use_declaration:        namespace_name ;  /* 136 */
unprefixed_use_declaration:        namespace_name T_AS T_STRING ;  /* 137 */
use_declaration:                   unprefixed_use_declaration ;  /* 138 */
use_declaration:                   T_NS_SEPARATOR unprefixed_use_declaration ;  /* 139 */
const_list:                        const_list ',' const_decl ;  /* 140 */
const_list:                        const_decl ;  /* 141 */
inner_statement_list:              inner_statement_list inner_statement ;  /* 142 */
inner_statement_list:              %empty ;  /* 143 */
inner_statement:                   statement ;  /* 144 */
inner_statement:                   attributed_statement ;  /* 145 */
inner_statement:                   attributes attributed_statement ;  /* 146 */
inner_statement:                   T_HALT_COMPILER '(' ')' ';' ;  /* 147 */
statement:                         '{' inner_statement_list '}' ;  /* 148 */
statement:                         '{' inner_statement_list error ;  /* 149 */
statement:                         enter_scope if_stmt exit_scope ;  /* 150 */
statement:                         enter_scope alt_if_stmt exit_scope ;  /* 151 */
statement:                         T_WHILE '(' expr ')' enter_scope while_statement exit_scope ;  /* 152 */
statement:                         T_DO enter_scope statement T_WHILE '(' expr ')' ';' exit_scope ;  /* 153 */
statement:                         T_FOR '(' for_exprs ';' for_exprs ';' for_exprs ')' enter_scope for_statement exit_scope ;  /* 154 */
statement:                         T_SWITCH '(' expr ')' enter_scope switch_case_list exit_scope ;  /* 155 */
statement:                         T_BREAK optional_expr ';' ;  /* 156 */
statement:                         T_CONTINUE optional_expr ';' ;  /* 157 */
statement:                         T_RETURN optional_expr ';' ;  /* 158 */
statement:                         T_GLOBAL global_var_list ';' ;  /* 159 */
statement:                         T_STATIC static_var_list ';' ;  /* 160 */
statement:                         T_ECHO echo_expr_list ';' ;  /* 161 */
statement:                         T_ECHO echo_expr_list error ;  /* 162 */
statement:                         T_INLINE_HTML ;  /* 163 */
statement:                         expr ';' ;  /* 164 */
statement:                         expr error ;  /* 165 */
statement:                         T_UNSET '(' unset_variables possible_comma ')' ';' ;  /* 166 */
statement:                         T_FOREACH '(' expr T_AS foreach_variable ')' enter_scope foreach_statement exit_scope ;  /* 167 */
statement:                         T_FOREACH '(' expr T_AS foreach_variable T_DOUBLE_ARROW foreach_variable ')' enter_scope foreach_statement exit_scope ;  /* 168 */
statement:                         T_DECLARE '(' const_list ')' declare_statement ;  /* 169 */
statement:                         ';' ;  /* 170 */
statement:                         T_TRY '{' inner_statement_list '}' enter_scope catch_list finally_statement exit_scope ;  /* 171 */
statement:                         T_GOTO T_STRING ';' ;  /* 172 */
statement:                         T_STRING ':' ;  /* 173 */
statement:                         T_VOID_CAST expr ';' ;  /* 174 */
catch_list:                        %empty ;  /* 175 */
catch_list:                        catch_list T_CATCH '(' catch_name_list optional_variable ')' '{' inner_statement_list '}' ;  /* 176 */
optional_variable:                 %empty ;  /* 177 */
optional_variable:                 T_VARIABLE ;  /* 178 */
catch_name_list:                   name ;  /* 179 */
catch_name_list:                   catch_name_list '|' name ;  /* 180 */
finally_statement:                 %empty ;  /* 181 */
finally_statement:                 T_FINALLY '{' inner_statement_list '}' ;  /* 182 */
unset_variables:                   unset_variable ;  /* 183 */
unset_variables:                   unset_variables ',' unset_variable ;  /* 184 */
unset_variable:                    variable ;  /* 185 */
function_name:                     T_STRING ;  /* 186 */
function_name:                     T_READONLY ;  /* 187 */
function_name:                     T_EXIT ;  /* 188 */
function_name:                     T_CLONE ;  /* 189 */
function_declaration_statement:    function returns_ref function_name backup_doc_comment '(' parameter_list ')' return_type backup_fn_flags enter_scope '{' inner_statement_list '}' exit_scope backup_fn_flags ;  /* 190 */
is_reference:                      %empty ;  /* 191 */
is_reference:                      T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG ;  /* 192 */
is_variadic:                       %empty ;  /* 193 */
is_variadic:                       T_ELLIPSIS ;  /* 194 */
class_declaration_statement:       class_modifiers T_CLASS T_STRING extends_from {} implements_list backup_doc_comment enter_scope '{' class_statement_list '}' exit_scope ;  /* 196 */
class_modifiers:                   %empty ;  /* 197 */
class_modifiers:                   class_modifiers class_modifier ;  /* 198 */
class_modifier:                    T_ABSTRACT ;  /* 199 */
class_modifier:                    T_FINAL ;  /* 200 */
class_modifier:                    T_READONLY ;  /* 201 */
trait_declaration_statement:       T_TRAIT T_STRING {} backup_doc_comment enter_scope '{' class_statement_list '}' exit_scope ;  /* 203 */
interface_declaration_statement:   T_INTERFACE T_STRING {} interface_extends_list backup_doc_comment enter_scope '{' class_statement_list '}' exit_scope ;  /* 205 */
enum_declaration_statement:        T_ENUM T_STRING enum_backing_type extends_from {} implements_list backup_doc_comment enter_scope '{' class_statement_list '}' exit_scope ;  /* 207 */
enum_backing_type:                 %empty ;  /* 208 */
enum_backing_type:                 ':' type_expr ;  /* 209 */
enum_case:                         T_CASE identifier enum_case_expr ';' ;  /* 210 */
enum_case_expr:                    %empty ;  /* 211 */
enum_case_expr:                    '=' expr ;  /* 212 */
extends_from:                      %empty ;  /* 213 */
extends_from:                      T_EXTENDS name ;  /* 214 */
interface_extends_list:            %empty ;  /* 215 */
interface_extends_list:            T_EXTENDS name_list ;  /* 216 */
implements_list:                   %empty ;  /* 217 */
implements_list:                   T_IMPLEMENTS name_list ;  /* 218 */
foreach_variable:                  variable ;  /* 219 */
foreach_variable:                  ampersand variable ;  /* 220 */
foreach_variable:                  T_LIST '(' array_pair_list ')' ;  /* 221 */
foreach_variable:                  '[' array_pair_list ']' ;  /* 222 */
for_statement:                     statement ;  /* 223 */
for_statement:                     ':' inner_statement_list T_ENDFOR ';' ;  /* 224 */
foreach_statement:                 statement ;  /* 225 */
foreach_statement:                 ':' inner_statement_list T_ENDFOREACH ';' ;  /* 226 */
declare_statement:                 statement ;  /* 227 */
declare_statement:                 ':' inner_statement_list T_ENDDECLARE ';' ;  /* 228 */
switch_case_list:                  '{' case_list '}' ;  /* 229 */
switch_case_list:                  '{' ';' case_list '}' ;  /* 230 */
switch_case_list:                  ':' case_list T_ENDSWITCH ';' ;  /* 231 */
switch_case_list:                  ':' ';' case_list T_ENDSWITCH ';' ;  /* 232 */
case_list:                         %empty ;  /* 233 */
case_list:                         case_list T_CASE expr case_separator inner_statement_list ;  /* 234 */
case_list:                         case_list T_DEFAULT case_separator inner_statement_list ;  /* 235 */
case_separator:                    ':' ;  /* 236 */
case_separator:                    ';' ;  /* 237 */
match:                             T_MATCH '(' expr ')' '{' match_arm_list '}' ;  /* 238 */
match_arm_list:                    %empty ;  /* 239 */
match_arm_list:                    non_empty_match_arm_list possible_comma ;  /* 240 */
non_empty_match_arm_list:          match_arm ;  /* 241 */
non_empty_match_arm_list:          non_empty_match_arm_list ',' match_arm ;  /* 242 */
match_arm:                         match_arm_cond_list possible_comma T_DOUBLE_ARROW expr ;  /* 243 */
match_arm:                         T_DEFAULT possible_comma T_DOUBLE_ARROW expr ;  /* 244 */
match_arm_cond_list:               expr ;  /* 245 */
match_arm_cond_list:               match_arm_cond_list ',' expr ;  /* 246 */
while_statement:                   statement ;  /* 247 */
while_statement:                   ':' inner_statement_list T_ENDWHILE ';' ;  /* 248 */
if_stmt_without_else:              T_IF '(' expr ')' statement ;  /* 249 */
if_stmt_without_else:              if_stmt_without_else T_ELSEIF '(' expr ')' statement ;  /* 250 */
if_stmt:                           if_stmt_without_else %prec T_NOELSE ;  /* 251 */
if_stmt:                           if_stmt_without_else T_ELSE statement ;  /* 252 */
alt_if_stmt_without_else:          T_IF '(' expr ')' ':' inner_statement_list ;  /* 253 */
alt_if_stmt_without_else:          alt_if_stmt_without_else T_ELSEIF '(' expr ')' ':' inner_statement_list ;  /* 254 */
alt_if_stmt:                       alt_if_stmt_without_else T_ENDIF ';' ;  /* 255 */
alt_if_stmt:                       alt_if_stmt_without_else T_ELSE ':' inner_statement_list T_ENDIF ';' ;  /* 256 */
parameter_list:                    non_empty_parameter_list possible_comma ;  /* 257 */
parameter_list:                    %empty ;  /* 258 */
optional_parameter_list:           %empty ;  /* 259 */
optional_parameter_list:           '(' parameter_list ')' ;  /* 260 */
non_empty_parameter_list:          attributed_parameter ;  /* 261 */
non_empty_parameter_list:          non_empty_parameter_list ',' attributed_parameter ;  /* 262 */
attributed_parameter:              attributes parameter ;  /* 263 */
attributed_parameter:              parameter ;  /* 264 */
optional_property_modifiers:       %empty ;  /* 265 */
optional_property_modifiers:       optional_property_modifiers property_modifier ;  /* 266 */
property_modifier:                 T_PUBLIC ;  /* 267 */
property_modifier:                 T_PROTECTED ;  /* 268 */
property_modifier:                 T_PRIVATE ;  /* 269 */
property_modifier:                 T_READONLY ;  /* 270 */
property_modifier:                 T_PUBLIC_SET ;  /* 271 */
property_modifier:                 T_PROTECTED_SET ;  /* 272 */
property_modifier:                 T_PRIVATE_SET ;  /* 273 */
parameter:                         optional_property_modifiers optional_type_without_static is_reference is_variadic variable_init_optional optional_property_hook_list ;  /* 274 */
optional_type:                     %empty ;  /* 275 */
optional_type:                     type_expr ;  /* 276 */
optional_type_without_static:      %empty ;  /* 277 */
optional_type_without_static:      type_expr_without_static ;  /* 278 */
type_expr:                         type ;  /* 279 */
type_expr:                         '?' type ;  /* 280 */
type_expr:                         union_type ;  /* 281 */
type_expr:                         intersection_type ;  /* 282 */
type_expr_without_static:          type_without_static ;  /* 283 */
type_expr_without_static:          '?' type_without_static ;  /* 284 */
type_expr_without_static:          union_type_without_static ;  /* 285 */
type_expr_without_static:          intersection_type_without_static ;  /* 286 */
type:                              type_without_static ;  /* 287 */
type:                              T_STATIC ;  /* 288 */
type_without_static:               T_ARRAY ;  /* 289 */
type_without_static:               T_CALLABLE ;  /* 290 */
type_without_static:               name ;  /* 291 */
union_type_element:                type ;  /* 292 */
union_type_element:                '(' intersection_type ')' ;  /* 293 */
union_type:                        union_type_element '|' union_type_element ;  /* 294 */
union_type:                        union_type '|' union_type_element ;  /* 295 */
union_type_without_static_element: type_without_static ;  /* 296 */
union_type_without_static_element: '(' intersection_type_without_static ')' ;  /* 297 */
union_type_without_static:         union_type_without_static_element '|' union_type_without_static_element ;  /* 298 */
union_type_without_static:         union_type_without_static '|' union_type_without_static_element ;  /* 299 */
intersection_type:                 type T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG type ;  /* 300 */
intersection_type:                 intersection_type T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG type ;  /* 301 */
intersection_type_without_static:  type_without_static T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG type_without_static ;  /* 302 */
intersection_type_without_static:  intersection_type_without_static T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG type_without_static ;  /* 303 */
return_type:                       %empty ;  /* 304 */
return_type:                       ':' type_expr ;  /* 305 */
argument_list:                     '(' ')' ;  /* 306 */
argument_list:                     '(' non_empty_argument_list possible_comma ')' ;  /* 307 */
argument_list:                     '(' T_ELLIPSIS ')' ;  /* 308 */
non_empty_argument_list:           argument ;  /* 309 */
non_empty_argument_list:           non_empty_argument_list ',' argument ;  /* 310 */
clone_argument_list:               '(' ')' ;  /* 311 */
clone_argument_list:               '(' non_empty_clone_argument_list possible_comma ')' ;  /* 312 */
clone_argument_list:               '(' argument_expr ',' ')' ;  /* 313 */
non_empty_clone_argument_list:     argument_expr ',' argument ;  /* 314 */
non_empty_clone_argument_list:     argument_no_expr ;  /* 315 */
non_empty_clone_argument_list:     non_empty_clone_argument_list ',' argument ;  /* 316 */
argument_no_expr:                  identifier ':' expr ;  /* 317 */
argument_no_expr:                  T_ELLIPSIS expr ;  /* 318 */
argument_expr:                     expr ;  /* 319 */
argument:                          argument_expr ;  /* 320 */
argument:                          argument_no_expr ;  /* 321 */
global_var_list:                   global_var_list ',' global_var ;  /* 322 */
global_var_list:                   global_var ;  /* 323 */
global_var:                        simple_variable ;  /* 324 */
static_var_list:                   static_var_list ',' static_var ;  /* 325 */
static_var_list:                   static_var ;  /* 326 */
static_var:                        variable_init_optional ;  /* 327 */
class_statement_list:              class_statement_list class_statement ;  /* 328 */
class_statement_list:              %empty ;  /* 329 */
attributed_class_statement:        variable_modifiers optional_type_without_static property_list ';' ;  /* 330 */
attributed_class_statement:        method_modifiers T_CONST class_const_list ';' ;  /* 331 */
attributed_class_statement:        method_modifiers T_CONST type_expr class_const_list ';' ;  /* 332 */
attributed_class_statement:        method_modifiers function returns_ref identifier backup_doc_comment '(' parameter_list ')' return_type backup_fn_flags method_body backup_fn_flags ;  /* 333 */
attributed_class_statement:        enum_case ;  /* 334 */
attributed_class_statement:        hooked_property ;  /* 335 */
class_statement:                   attributed_class_statement ;  /* 336 */
class_statement:                   attributes attributed_class_statement ;  /* 337 */
class_statement:                   T_USE name_list trait_adaptations ;  /* 338 */
name_list:                         name ;  /* 339 */
name_list:                         name_list ',' name ;  /* 340 */
trait_adaptations:                 ';' ;  /* 341 */
trait_adaptations:                 '{' '}' ;  /* 342 */
trait_adaptations:                 '{' trait_adaptation_list '}' ;  /* 343 */
trait_adaptation_list:             trait_adaptation ;  /* 344 */
trait_adaptation_list:             trait_adaptation_list trait_adaptation ;  /* 345 */
trait_adaptation:                  trait_precedence ;  /* 346 */
trait_adaptation:                  trait_alias ;  /* 347 */
trait_precedence:                  absolute_trait_method_reference T_INSTEADOF name_list ';' ;  /* 348 */
trait_alias:                       trait_method_reference T_AS T_STRING ';' ;  /* 349 */
trait_alias:                       trait_method_reference T_AS reserved_non_modifiers ';' ;  /* 350 */
trait_alias:                       trait_method_reference T_AS member_modifier identifier ';' ;  /* 351 */
trait_alias:                       trait_method_reference T_AS member_modifier ';' ;  /* 352 */
trait_method_reference:            identifier ;  /* 353 */
trait_method_reference:            absolute_trait_method_reference ;  /* 354 */
absolute_trait_method_reference:   name T_DOUBLE_COLON identifier ;  /* 355 */
method_body:                       ';' ;  /* 356 */
method_body:                       '{' inner_statement_list '}' ;  /* 357 */
variable_modifiers:                non_empty_member_modifiers ;  /* 358 */
variable_modifiers:                T_VAR ;  /* 359 */
method_modifiers:                  %empty ;  /* 360 */
method_modifiers:                  non_empty_member_modifiers ;  /* 361 */
non_empty_member_modifiers:        member_modifier ;  /* 362 */
non_empty_member_modifiers:        non_empty_member_modifiers member_modifier ;  /* 363 */
member_modifier:                   T_PUBLIC ;  /* 364 */
member_modifier:                   T_PROTECTED ;  /* 365 */
member_modifier:                   T_PRIVATE ;  /* 366 */
member_modifier:                   T_PUBLIC_SET ;  /* 367 */
member_modifier:                   T_PROTECTED_SET ;  /* 368 */
member_modifier:                   T_PRIVATE_SET ;  /* 369 */
member_modifier:                   T_STATIC ;  /* 370 */
member_modifier:                   T_ABSTRACT ;  /* 371 */
member_modifier:                   T_FINAL ;  /* 372 */
member_modifier:                   T_READONLY ;  /* 373 */
variable_init_optional:            T_VARIABLE '=' expr ;  /* 374 */
variable_init_optional:            T_VARIABLE ;  /* 375 */
property_list:                     property_list ',' property ;  /* 376 */
property_list:                     property ;  /* 377 */
property:                          variable_init_optional backup_doc_comment ;  /* 378 */
hooked_property:                   variable_modifiers optional_type_without_static variable_init_optional backup_doc_comment '{' property_hook_list '}' ;  /* 379 */
property_hook_list:                %empty ;  /* 380 */
property_hook_list:                property_hook_list property_hook ;  /* 381 */
property_hook_list:                property_hook_list attributes property_hook ;  /* 382 */
optional_property_hook_list:       %empty ;  /* 383 */
optional_property_hook_list:       '{' property_hook_list '}' ;  /* 384 */
property_hook_modifiers:           %empty ;  /* 385 */
property_hook_modifiers:           non_empty_member_modifiers ;  /* 386 */
property_hook:                     property_hook_modifiers returns_ref T_STRING backup_doc_comment optional_parameter_list backup_fn_flags property_hook_body backup_fn_flags ;  /* 387 */
property_hook_body:                ';' ;  /* 388 */
property_hook_body:                '{' inner_statement_list '}' ;  /* 389 */
property_hook_body:                T_DOUBLE_ARROW expr ';' ;  /* 390 */
class_const_list:                  class_const_list ',' class_const_decl ;  /* 391 */
class_const_list:                  class_const_decl ;  /* 392 */
class_const_decl:                  identifier '=' expr backup_doc_comment ;  /* 393 */
const_decl:                        T_STRING '=' expr backup_doc_comment ;  /* 394 */
echo_expr_list:                    echo_expr_list ',' echo_expr ;  /* 395 */
echo_expr_list:                    echo_expr ;  /* 396 */
echo_expr:                         expr ;  /* 397 */
for_exprs:                         %empty ;  /* 398 */
for_exprs:                         non_empty_for_exprs ;  /* 399 */
non_empty_for_exprs:               non_empty_for_exprs ',' expr ;  /* 400 */
non_empty_for_exprs:               expr ;  /* 401 */
anonymous_class:                   class_modifiers T_CLASS ctor_arguments extends_from {} implements_list backup_doc_comment enter_scope '{' class_statement_list '}' exit_scope ;  /* 403 */
new_dereferenceable:               T_NEW class_name_reference argument_list ;  /* 404 */
new_dereferenceable:               T_NEW anonymous_class ;  /* 405 */
new_dereferenceable:               T_NEW attributes anonymous_class ;  /* 406 */
new_non_dereferenceable:           T_NEW class_name_reference ;  /* 407 */
expr:                              variable ;  /* 408 */
expr:                              T_LIST '(' array_pair_list ')' '=' expr ;  /* 409 */
expr:                              '[' array_pair_list ']' '=' expr ;  /* 410 */
expr:                              variable '=' expr ;  /* 411 */
expr:                              variable '=' ampersand variable ;  /* 412 */
expr:                              variable '=' ampersand new_dereferenceable ;  /* 413 */
expr:                              variable '=' ampersand new_non_dereferenceable ;  /* 414 */
expr:                              T_CLONE clone_argument_list ;  /* 415 */
expr:                              T_CLONE '(' T_ELLIPSIS ')' ;  /* 416 */
expr:                              T_CLONE expr ;  /* 417 */
expr:                              variable T_PLUS_EQUAL expr ;  /* 418 */
expr:                              variable T_MINUS_EQUAL expr ;  /* 419 */
expr:                              variable T_MUL_EQUAL expr ;  /* 420 */
expr:                              variable T_POW_EQUAL expr ;  /* 421 */
expr:                              variable T_DIV_EQUAL expr ;  /* 422 */
expr:                              variable T_CONCAT_EQUAL expr ;  /* 423 */
expr:                              variable T_MOD_EQUAL expr ;  /* 424 */
expr:                              variable T_AND_EQUAL expr ;  /* 425 */
expr:                              variable T_OR_EQUAL expr ;  /* 426 */
expr:                              variable T_XOR_EQUAL expr ;  /* 427 */
expr:                              variable T_SL_EQUAL expr ;  /* 428 */
expr:                              variable T_SR_EQUAL expr ;  /* 429 */
expr:                              variable T_COALESCE_EQUAL expr ;  /* 430 */
expr:                              variable T_INC ;  /* 431 */
expr:                              T_INC variable ;  /* 432 */
expr:                              variable T_DEC ;  /* 433 */
expr:                              T_DEC variable ;  /* 434 */
expr:                              expr T_BOOLEAN_OR expr ;  /* 435 */
expr:                              expr T_BOOLEAN_AND expr ;  /* 436 */
expr:                              expr T_LOGICAL_OR expr ;  /* 437 */
expr:                              expr T_LOGICAL_AND expr ;  /* 438 */
expr:                              expr T_LOGICAL_XOR expr ;  /* 439 */
expr:                              expr '|' expr ;  /* 440 */
expr:                              expr T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG expr ;  /* 441 */
expr:                              expr T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG expr ;  /* 442 */
expr:                              expr '^' expr ;  /* 443 */
expr:                              expr '.' expr ;  /* 444 */
expr:                              expr '+' expr ;  /* 445 */
expr:                              expr '-' expr ;  /* 446 */
expr:                              expr '*' expr ;  /* 447 */
expr:                              expr T_POW expr ;  /* 448 */
expr:                              expr '/' expr ;  /* 449 */
expr:                              expr '%' expr ;  /* 450 */
expr:                              expr T_SL expr ;  /* 451 */
expr:                              expr T_SR expr ;  /* 452 */
expr:                              expr T_IS_IDENTICAL expr ;  /* 453 */
expr:                              expr T_IS_NOT_IDENTICAL expr ;  /* 454 */
expr:                              expr T_IS_EQUAL expr ;  /* 455 */
expr:                              expr T_IS_NOT_EQUAL expr ;  /* 456 */
expr:                              expr T_PIPE_OPERATOR expr ;  /* 457 */
expr:                              expr '<' expr ;  /* 458 */
expr:                              expr T_IS_SMALLER_OR_EQUAL expr ;  /* 459 */
expr:                              expr '>' expr ;  /* 460 */
expr:                              expr T_IS_GREATER_OR_EQUAL expr ;  /* 461 */
expr:                              expr T_SPACESHIP expr ;  /* 462 */
expr:                              expr T_COALESCE expr ;  /* 463 */
expr:                              '+' expr %prec '~' ;  /* 464 */
expr:                              '-' expr %prec '~' ;  /* 465 */
expr:                              '!' expr ;  /* 466 */
expr:                              '~' expr ;  /* 467 */
expr:                              expr T_INSTANCEOF class_name_reference ;  /* 468 */
expr:                              '(' expr ')' ;  /* 469 */
expr:                              new_dereferenceable ;  /* 470 */
expr:                              new_non_dereferenceable ;  /* 471 */
expr:                              expr '?' expr ':' expr ;  /* 472 */
expr:                              expr '?' ':' expr ;  /* 473 */
expr:                              internal_functions_in_yacc ;  /* 474 */
expr:                              T_INT_CAST expr ;  /* 475 */
expr:                              T_DOUBLE_CAST expr ;  /* 476 */
expr:                              T_STRING_CAST expr ;  /* 477 */
expr:                              T_ARRAY_CAST expr ;  /* 478 */
expr:                              T_OBJECT_CAST expr ;  /* 479 */
expr:                              T_BOOL_CAST expr ;  /* 480 */
expr:                              T_UNSET_CAST expr ;  /* 481 */
expr:                              T_EXIT exit_expr ;  /* 482 */
expr:                              '@' expr ;  /* 483 */
expr:                              scalar ;  /* 484 */
expr:                              backticks_expr ;  /* 485 */
expr:                              T_PRINT expr ;  /* 486 */
expr:                              T_YIELD ;  /* 487 */
expr:                              T_YIELD expr ;  /* 488 */
expr:                              T_YIELD expr T_DOUBLE_ARROW expr ;  /* 489 */
expr:                              T_YIELD_FROM expr ;  /* 490 */
expr:                              T_THROW expr ;  /* 491 */
expr:                              inline_function ;  /* 492 */
expr:                              attributes inline_function ;  /* 493 */
expr:                              T_STATIC inline_function ;  /* 494 */
expr:                              attributes T_STATIC inline_function ;  /* 495 */
expr:                              match ;  /* 496 */
inline_function:                   function returns_ref backup_doc_comment '(' parameter_list ')' lexical_vars return_type backup_fn_flags enter_scope '{' inner_statement_list '}' exit_scope backup_fn_flags ;  /* 497 */
inline_function:                   fn returns_ref '(' parameter_list ')' return_type backup_doc_comment T_DOUBLE_ARROW backup_fn_flags backup_lex_pos expr backup_fn_flags ;  /* 498 */
fn:                                T_FN ;  /* 499 */
function:                          T_FUNCTION ;  /* 500 */
backup_doc_comment:                %empty ;  /* 501 */
enter_scope:                       %empty ;  /* 502 */
exit_scope:                        %empty ;  /* 503 */
backup_fn_flags:                   %empty %prec PREC_ARROW_FUNCTION ;  /* 504 */
backup_lex_pos:                    %empty ;  /* 505 */
returns_ref:                       %empty ;  /* 506 */
returns_ref:                       ampersand ;  /* 507 */
lexical_vars:                      %empty ;  /* 508 */
lexical_vars:                      T_USE '(' lexical_var_list possible_comma ')' ;  /* 509 */
lexical_var_list:                  lexical_var_list ',' lexical_var ;  /* 510 */
lexical_var_list:                  lexical_var ;  /* 511 */
lexical_var:                       T_VARIABLE ;  /* 512 */
lexical_var:                       ampersand T_VARIABLE ;  /* 513 */
function_call:                     name argument_list ;  /* 514 */
function_call:                     class_name T_DOUBLE_COLON member_name argument_list ;  /* 515 */
function_call:                     variable_class_name T_DOUBLE_COLON member_name argument_list ;  /* 516 */
function_call:                     callable_expr argument_list ;  /* 517 */
class_name:                        T_STATIC ;  /* 518 */
class_name:                        name ;  /* 519 */
class_name_reference:              class_name ;  /* 520 */
class_name_reference:              new_variable ;  /* 521 */
class_name_reference:              '(' expr ')' ;  /* 522 */
exit_expr:                         %empty ;  /* 523 */
exit_expr:                         '(' optional_expr ')' ;  /* 524 */
backticks_expr:                    '`' '`' ;  /* 525 */
backticks_expr:                    '`' T_ENCAPSED_AND_WHITESPACE '`' ;  /* 526 */
backticks_expr:                    '`' encaps_list '`' ;  /* 527 */
ctor_arguments:                    %empty ;  /* 528 */
ctor_arguments:                    argument_list ;  /* 529 */
dereferencable_scalar:             T_ARRAY '(' array_pair_list ')' ;  /* 530 */
dereferencable_scalar:             '[' array_pair_list ']' ;  /* 531 */
dereferencable_scalar:             T_CONSTANT_ENCAPSED_STRING ;  /* 532 */
dereferencable_scalar:             '"' encaps_list '"' ;  /* 533 */
scalar:                            T_LNUMBER ;  /* 534 */
scalar:                            T_DNUMBER ;  /* 535 */
scalar:                            T_LINE ;  /* 536 */
scalar:                            T_FILE ;  /* 537 */
scalar:                            T_DIR ;  /* 538 */
scalar:                            T_TRAIT_C ;  /* 539 */
scalar:                            T_METHOD_C ;  /* 540 */
scalar:                            T_PROPERTY_C ;  /* 541 */
scalar:                            T_FUNC_C ;  /* 542 */
scalar:                            T_NS_C ;  /* 543 */
scalar:                            T_CLASS_C ;  /* 544 */
scalar:                            T_START_HEREDOC T_END_HEREDOC ;  /* 545 */
scalar:                            T_START_HEREDOC T_ENCAPSED_AND_WHITESPACE T_END_HEREDOC ;  /* 546 */
scalar:                            T_START_HEREDOC encaps_list T_END_HEREDOC ;  /* 547 */
scalar:                            dereferencable_scalar ;  /* 548 */
scalar:                            constant ;  /* 549 */
scalar:                            class_constant ;  /* 550 */
constant:                          name ;  /* 551 */
class_constant:                    class_name T_DOUBLE_COLON identifier ;  /* 552 */
class_constant:                    variable_class_name T_DOUBLE_COLON identifier ;  /* 553 */
class_constant:                    class_name T_DOUBLE_COLON '{' expr '}' ;  /* 554 */
class_constant:                    variable_class_name T_DOUBLE_COLON '{' expr '}' ;  /* 555 */
optional_expr:                     %empty ;  /* 556 */
optional_expr:                     expr ;  /* 557 */
object_operator:                   T_OBJECT_OPERATOR ;  /* 558 */
object_operator:                   T_NULLSAFE_OBJECT_OPERATOR ;  /* 559 */
variable_class_name:               dereferencable ;  /* 560 */
dereferencable:                    variable ;  /* 561 */
dereferencable:                    '(' expr ')' ;  /* 562 */
dereferencable:                    dereferencable_scalar ;  /* 563 */
dereferencable:                    class_constant ;  /* 564 */
dereferencable:                    new_dereferenceable ;  /* 565 */
array_object_dereferenceable:      dereferencable ;  /* 566 */
array_object_dereferenceable:      constant ;  /* 567 */
callable_expr:                     callable_variable ;  /* 568 */
callable_expr:                     '(' expr ')' ;  /* 569 */
callable_expr:                     dereferencable_scalar ;  /* 570 */
callable_expr:                     new_dereferenceable ;  /* 571 */
callable_variable:                 simple_variable ;  /* 572 */
callable_variable:                 array_object_dereferenceable '[' optional_expr ']' ;  /* 573 */
callable_variable:                 array_object_dereferenceable object_operator property_name argument_list ;  /* 574 */
callable_variable:                 function_call ;  /* 575 */
variable:                          callable_variable ;  /* 576 */
variable:                          static_member ;  /* 577 */
variable:                          array_object_dereferenceable object_operator property_name ;  /* 578 */
variable:                          array_object_dereferenceable object_operator error ;  /* 579 */
simple_variable:                   T_VARIABLE ;  /* 580 */
simple_variable:                   '$' error ;  /* 581 */
simple_variable:                   '$' '{' expr '}' ;  /* 582 */
simple_variable:                   '$' simple_variable ;  /* 583 */
static_member:                     class_name T_DOUBLE_COLON simple_variable ;  /* 584 */
static_member:                     variable_class_name T_DOUBLE_COLON simple_variable ;  /* 585 */
new_variable:                      simple_variable ;  /* 586 */
new_variable:                      new_variable '[' optional_expr ']' ;  /* 587 */
new_variable:                      new_variable object_operator property_name ;  /* 588 */
new_variable:                      class_name T_DOUBLE_COLON simple_variable ;  /* 589 */
new_variable:                      new_variable T_DOUBLE_COLON simple_variable ;  /* 590 */
member_name:                       identifier ;  /* 591 */
member_name:                       '{' expr '}' ;  /* 592 */
member_name:                       simple_variable ;  /* 593 */
property_name:                     T_STRING ;  /* 594 */
property_name:                     '{' expr '}' ;  /* 595 */
property_name:                     simple_variable ;  /* 596 */
array_pair_list:                   non_empty_array_pair_list ;  /* 597 */
possible_array_pair:               %empty ;  /* 598 */
possible_array_pair:               array_pair ;  /* 599 */
non_empty_array_pair_list:         non_empty_array_pair_list ',' possible_array_pair ;  /* 600 */
non_empty_array_pair_list:         possible_array_pair ;  /* 601 */
array_pair:                        expr T_DOUBLE_ARROW expr ;  /* 602 */
array_pair:                        expr ;  /* 603 */
array_pair:                        expr T_DOUBLE_ARROW ampersand variable ;  /* 604 */
array_pair:                        ampersand variable ;  /* 605 */
array_pair:                        T_ELLIPSIS expr ;  /* 606 */
array_pair:                        expr T_DOUBLE_ARROW T_LIST '(' array_pair_list ')' ;  /* 607 */
array_pair:                        T_LIST '(' array_pair_list ')' ;  /* 608 */
encaps_list:                       encaps_list encaps_var ;  /* 609 */
encaps_list:                       encaps_list T_ENCAPSED_AND_WHITESPACE ;  /* 610 */
encaps_list:                       encaps_var ;  /* 611 */
encaps_list:                       T_ENCAPSED_AND_WHITESPACE encaps_var ;  /* 612 */
encaps_var:                        T_VARIABLE ;  /* 613 */
encaps_var:                        T_VARIABLE '[' encaps_var_offset ']' ;  /* 614 */
encaps_var:                        T_VARIABLE '{' encaps_var_offset '}' ;  /* 615 */
encaps_var:                        T_VARIABLE object_operator T_STRING ;  /* 616 */
encaps_var:                        T_DOLLAR_OPEN_CURLY_BRACES expr '}' ;  /* 617 */
encaps_var:                        T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '}' ;  /* 618 */
encaps_var:                        T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '[' expr ']' '}' ;  /* 619 */
encaps_var:                        T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '{' expr '}' '}' ;  /* 620 */
encaps_var:                        T_CURLY_OPEN variable '}' ;  /* 621 */
encaps_var_offset:                 T_STRING ;  /* 622 */
encaps_var_offset:                 T_NUM_STRING ;  /* 623 */
encaps_var_offset:                 T_VARIABLE ;  /* 624 */
internal_functions_in_yacc:        T_ISSET '(' isset_variables possible_comma ')' ;  /* 625 */
internal_functions_in_yacc:        T_EMPTY '(' expr ')' ;  /* 626 */
internal_functions_in_yacc:        T_INCLUDE expr ;  /* 627 */
internal_functions_in_yacc:        T_INCLUDE_ONCE expr ;  /* 628 */
internal_functions_in_yacc:        T_EVAL '(' expr ')' ;  /* 629 */
internal_functions_in_yacc:        T_REQUIRE expr ;  /* 630 */
internal_functions_in_yacc:        T_REQUIRE_ONCE expr ;  /* 631 */
isset_variables:                   isset_variable ;  /* 632 */
isset_variables:                   isset_variables ',' isset_variable ;  /* 633 */
isset_variable:                    expr ;  /* 634 */
