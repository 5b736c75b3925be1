/*
 * Supplies the services and the final stages of a formatting run. The builder registers the run's
 * settings, tree and token provider, and itself as the white space service, and computes
 * indentation and line break strings on first use. Tokens then flow through composers linked by a
 * next pointer: the wrapper records what passed, the merging stage puts back source comments, tags
 * and white space that the tree walk does not deliver, and the printing stages append text. Tokens
 * must arrive in source order for the gaps between them to be filled.
 */
#include "features/formatter/Composers.h"

#include <climits>

#include "features/completion/parser/TokensBuffer.h"
#include "features/formatter/TokenHelpers.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::Formatter {

using Syntax::Tokens;
using namespace Syntax::Ast;

// ---- builder ----

PhpComposerBuilder::PhpComposerBuilder(std::shared_ptr<IFormatSettings> settings,
                                       Syntax::ISourceTokenProvider* provider, TreeContext* context)
    : settings_(std::move(settings)) {
  // Null services are simply not registered; the getters below throw when one is asked for. The
  // settings are registered as a raw pointer, which settings_ keeps alive.
  if (context) Register<TreeContext>(context);
  if (settings_) Register<IFormatSettings>(settings_.get());
  if (provider) Register<Syntax::ISourceTokenProvider>(provider);
  Register<PhpComposerBuilder>(this);
  Register<IWhiteSpaceService>(this);
}

IFormatSettings& PhpComposerBuilder::Settings() const {
  auto* settings = GetService<IFormatSettings>();
  if (!settings) throw Platform::InvalidOperationException("The run has no settings.");
  return *settings;
}

Syntax::ISourceTokenProvider& PhpComposerBuilder::SourceTokenProvider() const {
  auto* provider = GetService<Syntax::ISourceTokenProvider>();
  if (!provider) throw Platform::InvalidOperationException("The run has no token provider.");
  return *provider;
}

const Text::ILineBreaks& PhpComposerBuilder::LineBreaks() const {
  auto* context = GetService<TreeContext>();
  // A missing tree and a tree without line breaks raise the same error.
  if (!context || !context->LineBreaks())
    throw Platform::InvalidOperationException("The run's tree has no line breaks.");
  return *context->LineBreaks();
}

void PhpComposerBuilder::ReadWidths() {
  // A filled insertSpaces_ also marks tabSize_ as read, so both settings are looked up once and
  // later changes to them have no effect on this builder.
  if (insertSpaces_) return;
  insertSpaces_ = FormatSettingExtensions::GetSettingValue(Settings(), KnownSettings::InsertSpaces);
  tabSize_ = FormatSettingExtensions::GetSettingValue(Settings(), KnownSettings::TabSize);
}

std::u16string PhpComposerBuilder::GetIndentationString(int32_t levels, int32_t extra) {
  ReadWidths();
  return FormatSettingsExtensions::IndentationString(levels, extra, *insertSpaces_, tabSize_);
}

// Tries the configured line break, then the document's first one, then "\n". The result is cached,
// so one builder keeps to one line break.
const std::u16string& PhpComposerBuilder::NewLineString() {
  if (newLine_) return *newLine_;
  if (auto fixed = FormatSettingExtensions::NewLineString(&Settings())) {
    newLine_ = *fixed;
    return *newLine_;
  }
  // Inherit: the first line break of the document.
  auto* context = GetService<TreeContext>();
  // The document's text is reachable only through a TokensBuffer; with another provider the search
  // falls through to "\n".
  auto* buffer = dynamic_cast<CodeSense::Parser::TokensBuffer*>(GetService<Syntax::ISourceTokenProvider>());
  if (context && context->LineBreaks() && context->LineBreaks()->Count() > 0 && buffer) {
    auto snapshot = buffer->Snapshot();
    Text::Span first = Text::TextUtils::GetLineSpan(*context->LineBreaks(), 0);
    auto chars = snapshot->Text();
    // The start is clamped because substr throws when it lies beyond the text.
    std::u16string_view line =
        chars.View().substr(std::min<size_t>(first.Start, chars.size()), static_cast<size_t>(first.Length));
    size_t at = line.find_first_of(u"\r\n");
    if (at != std::u16string_view::npos) {
      // In "a\r\n" the '\r' is found at 1 and the '\n' after it makes the pair; a '\r' with
      // nothing or another character after it stands alone.
      newLine_ = line[at] == u'\r' && at + 1 < line.size() && line[at + 1] == u'\n' ? u"\r\n"
                 : line[at] == u'\r'                                                ? u"\r"
                                                                                    : u"\n";
      return *newLine_;
    }
  }
  newLine_ = u"\n";
  return *newLine_;
}

std::u16string PhpComposerBuilder::NewLinesString(int32_t count, const std::u16string& newLine) {
  if (count <= 0) return {};
  if (count == 1) return newLine;
  auto build = [&] {
    std::u16string text;
    text.reserve(newLine.size() * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) text += newLine;
    return text;
  };
  // The cache is indexed by count and serves 2 to 9; longer runs are built anew each time.
  if (count >= 10) return build();
  // A run passes one line break throughout, so the count alone keys the cache.
  if (!newLines_[count]) newLines_[count] = build();
  return *newLines_[count];
}

// ---- stages ----

WrapperComposer::WrapperComposer(TreeContext* context, IFormattingComposer* next, IWhiteSpaceService* whiteSpace)
    : context_(context), next_(next), whiteSpace_(whiteSpace) {
  if (!context_) throw Platform::ArgumentNullException("context");
  if (!next_) throw Platform::ArgumentNullException("next");
}

// Returns whether the output stands on a fresh line, not what the next stage returned. White space
// without a line break keeps the state: "\n", "    ", "x" give true, true, false.
bool WrapperComposer::ConsumeToken(Tokens kind, std::u16string_view text, Text::Span span) {
  lastKind_ = kind;
  lastText_.assign(text);
  next_->ConsumeToken(kind, text, span);
  if (TokenExtensions::IsEndLine(kind, text))
    newLine_ = true;
  else if (kind != Tokens::T_WHITESPACE)
    newLine_ = false;
  return newLine_;
}

bool WrapperComposer::IsInCallLike(const AstNode* node, Text::Span span) {
  if (IsIn<DeclareStmt>(node, span)) return true;
  // exit and include can carry their parentheses as a parenthesized expression, so the node inside
  // decides whether these count as call parentheses.
  if (auto* parens = dynamic_cast<const EncapsedExpression*>(node);
      parens && parens->OpenToken() == Tokens::T_LPAREN && IsIn<EncapsedExpression>(node, span)) {
    Expression* inner = parens->GetExpression();
    if (dynamic_cast<ExitEx*>(inner) || dynamic_cast<IncludingEx*>(inner)) return true;
  }
  return IsIn<ExitEx>(node, span) || IsIn<IssetEx>(node, span) || IsIn<UnsetStmt>(node, span) ||
         IsIn<EmptyEx>(node, span) || IsIn<FunctionCall>(node, span);
}

MergingComposer::MergingComposer(Syntax::ISourceTokenProvider* provider, IFormattingComposer* next)
    : provider_(provider), buffer_(dynamic_cast<CodeSense::Parser::TokensBuffer*>(provider)), next_(next) {
  if (!next_) throw Platform::ArgumentNullException("next");
  if (buffer_) text_ = buffer_->Snapshot()->Text();
}

bool MergingComposer::SourceHasSemicolonAt(int32_t position) {
  if (!buffer_) return true;
  buffer_->Tokenize(position, CodeSense::Parser::TokensBuffer::Any);
  int32_t index = buffer_->FindTokenIndex(position);
  if (index < 0) return false;
  for (;; ++index) {
    auto token = (*buffer_)[index];
    // The end token with an invalid span marks the end of the buffer and stops the loop.
    if (token.Token == Tokens::END && !token.Span.IsValid()) return false;
    auto category = token.Category;
    if (category == Syntax::TokenCategory::Comment || category == Syntax::TokenCategory::LineComment ||
        category == Syntax::TokenCategory::WhiteSpace || token.Token == Tokens::T_WHITESPACE ||
        token.Token == Tokens::T_COMMENT || token.Token == Tokens::T_DOC_COMMENT)
      continue;
    return token.Token == Tokens::T_SEMI;
  }
}

bool MergingComposer::ConsumeToken(Tokens kind, std::u16string_view text, Text::Span span) {
  if (!provider_) throw Platform::InvalidOperationException("The run has no token provider.");
  // A ';' the walk supplies for a statement written without one never
  // reaches the text, and one without a place in the source cannot be
  // checked. It is dropped before it takes its place: the source text its
  // span covers (the close tag a statement ends at, say) still comes out
  // before the next token.
  if (kind == Tokens::T_SEMI && (!span.IsValid() || !SourceHasSemicolonAt(span.Start))) return false;
  // A token without a place passes straight on and leaves last_ alone, so it comes out before the
  // source text still waiting in the gap.
  if (span.IsValid()) {
    const int32_t from = last_.IsValid() ? last_.End() : 0;
    // A token that starts before the end of the last one is forwarded without filling a gap, and
    // last_ never moves back, so no source text is emitted twice.
    if (span.Start >= from) {
      const int32_t end = static_cast<int32_t>(std::min<int64_t>(span.Start, static_cast<int64_t>(text_.size())));
      if (buffer_ && end > from) {
        // If the last token ended at 10 and this one starts at 14, the tokens within 10 to 14 are
        // forwarded first. Code tokens found there are left out.
        for (const auto& token : buffer_->GetTokens(Text::Span(from, end - from))) {
          switch (token.Token) {
            case Tokens::T_COMMENT:
            case Tokens::T_OPEN_TAG:
            case Tokens::T_DOC_COMMENT:
            case Tokens::T_WHITESPACE:
            case Tokens::T_CLOSE_TAG:
              // Only what lies wholly in the gap: the token before it may
              // overlap the gap's start.
              if (token.Span.Start >= from && token.Span.End() <= end)
                next_->ConsumeToken(token.Token, text_.View().substr(token.Span.Start, token.Span.Length), token.Span);
              break;
            default: break;
          }
        }
      }
      last_ = span;
    }
  }
  return next_->ConsumeToken(kind, text, span);
}

bool PrintingComposer::ConsumeToken(Tokens, std::u16string_view text, Text::Span) {
  builder_.append(text);
  return false;
}

bool TokenPrintingComposer::ConsumeToken(Tokens kind, std::u16string_view text, Text::Span span) {
  if (span.IsValid()) {
    const int32_t c = span.Start;
    // The selection's end is exclusive, and a token that began before the selection does not open
    // the output.
    if (!inside_ && c >= selection_.Start && c < selection_.End()) {
      inside_ = true;
      // The pending white space is printed too, so the replaced stretch
      // starts where it does when its place is known.
      outputStart_ = !pending_.empty() && pendingStart_ >= 0 ? pendingStart_
                     : lastLength_ >= 0                      ? lastStart_ + lastLength_
                                                             : c;
      if (!pending_.empty()) {
        builder_ += pending_;
        pending_.clear();
        pendingStart_ = -1;
      }
    }
    // The token that reaches the selection's end is printed whole and here, since inside_ is now
    // off and the branch below will not append it. One token can both open and close the output.
    if (inside_ && span.End() >= selection_.End()) {
      inside_ = false;
      outputEnd_ = span.End();
      builder_.append(text);
    }
    lastStart_ = span.Start;
    lastLength_ = span.Length;
  }
  // Tokens without a place are printed as well while the output is open.
  if (inside_) {
    builder_.append(text);
  } else if (kind == Tokens::T_WHITESPACE) {
    if (pending_.empty()) pendingStart_ = span.IsValid() ? span.Start : -1;
    pending_.append(text);
  } else {
    // Code outside the selection discards the held white space, so just the stretch directly
    // before the selection can be printed.
    pending_.clear();
    pendingStart_ = -1;
  }
  return false;
}

Text::Span TokenPrintingComposer::SourceCodeSpan() {
  // Invalid when no token opened the output, or when one did but none reached the selection's end.
  if (outputStart_ < 0 || outputEnd_ < outputStart_) return Text::Span::Invalid();
  return Text::Span(outputStart_, outputEnd_ - outputStart_);
}

}  // namespace Quillon::PHP::Formatter
