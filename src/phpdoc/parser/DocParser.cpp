#include "phpdoc/parser/DocParser.h"

#include <array>
#include <cstring>

#include "phpdoc/parser/DocTokenScanner.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/DocTagsCatalog.h"
#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::DocComments {

using Text::Span;
using namespace std::string_view_literals;

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && DocChars::IsWhiteSpace(text[b])) ++b;
  while (e > b && DocChars::IsWhiteSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::u16string_view TrimEndWhiteSpace(std::u16string_view text) {
  size_t e = text.size();
  while (e > 0 && DocChars::IsWhiteSpace(text[e - 1])) --e;
  return text.substr(0, e);
}

namespace {

SharedString Literal(std::u16string_view text) { return std::make_shared<const std::u16string>(text); }

struct Interned {
  SharedString A = Literal(u"$a"), I = Literal(u"$i"), X = Literal(u"$x"), This = Literal(u"$this");
  SharedString Int = Literal(u"int"), Bool = Literal(u"bool"), Float = Literal(u"float"), Mixed = Literal(u"mixed"),
               Array = Literal(u"array"), Param = Literal(u"param"), Return = Literal(u"return");
};

const Interned& TheInterned() {
  static const Platform::NoDestructor<Interned> interned;  // shared for the whole process
  return interned.Get();
}

// The short texts this thread's doc parses handed out last, a slot per hash:
// tag arguments (types, variable names, versions, packages) repeat from
// comment to comment. A text seen for the first time becomes the common word
// it is, else a string of its own, and takes its slot; what the slot held
// before lives on in whoever holds it.
class RecentTexts final : public Text::IStringTable {
 public:
  static RecentTexts& OfThisThread() {
    thread_local RecentTexts texts;
    return texts;
  }

  // `text` is 1 to DocParser::kMaxTableString units.
  SharedString GetOrAdd(std::u16string_view text) override {
    const uint64_t hash = Key(text);
    Slot& slot = slots_[static_cast<size_t>(hash ^ (hash >> 32)) & (kSlots - 1)];
    if (slot.Hash == hash && slot.Text && slot.Text->size() == text.size() &&
        SameUnits(slot.Text->data(), text.data(), text.size()))
      return slot.Text;
    SharedString made = DocParser::TryIntern(text);
    if (!made) made = Literal(text);
    slot.Hash = hash;
    slot.Text = made;
    return made;
  }

 private:
  static uint64_t Load64(const char16_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // What picks a text's slot: its length and its first, middle and last four
  // units. The text in the slot is compared in full, so this only has to
  // tell most texts apart, and costs the same for a description of dozens
  // of units as for a name.
  static uint64_t Key(std::u16string_view text) {
    const char16_t* const d = text.data();
    const size_t n = text.size();
    uint64_t a, b, c;
    if (n >= 4) {
      a = Load64(d);
      b = Load64(d + (n - 4) / 2);
      c = Load64(d + n - 4);
    } else {
      // One to three units: the first, the middle and the last are all of them.
      a = d[0];
      b = d[n / 2];
      c = d[n - 1];
    }
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ ((c + n) * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    return h * 0xFF51AFD7ED558CCDull;
  }
  // Equal code units, n of them (1 to kMaxTableString): four at a time, the
  // last four overlapping the ones before.
  static bool SameUnits(const char16_t* a, const char16_t* b, size_t n) {
    if (n < 4) return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
    for (size_t i = 0; i + 4 < n; i += 4)
      if (Load64(a + i) != Load64(b + i)) return false;
    return Load64(a + n - 4) == Load64(b + n - 4);
  }

  static constexpr size_t kSlots = 2048;
  struct Slot {
    uint64_t Hash = 0;
    SharedString Text;
  };
  std::array<Slot, kSlots> slots_{};
};

// A line-break marker among the text pieces.
constexpr Span kBreak = Span::Unchecked(0, -1);

// `scanner` reads the parser's comment.
std::u16string_view ReadText(DocParser& parser, const DocTokenScanner& scanner, Span& span, std::u16string& buffer,
                             DocTokenizerState* nextTag = nullptr);

}  // namespace

SharedString DocParser::TryIntern(std::u16string_view text) {
  if (text.empty()) return Utilities::StringInterns::Empty();
  const Interned& in = TheInterned();
  if (text[0] == u'$') {
    if (text == u"$a"sv) return in.A;
    if (text == u"$i"sv) return in.I;
    if (text == u"$x"sv) return in.X;
    if (text == u"$this"sv) return in.This;
  } else {
    switch (text.size()) {
      case 3:
        if (text == u"int"sv) return in.Int;
        break;
      case 4:
        if (text == u"bool"sv) return in.Bool;
        break;
      case 5:
        if (text == u"float"sv) return in.Float;
        if (text == u"mixed"sv) return in.Mixed;
        if (text == u"array"sv) return in.Array;
        if (text == u"param"sv) return in.Param;
        break;
      case 6:
        if (text == u"return"sv) return in.Return;
        break;
      default:
        break;
    }
  }
  return Utilities::StringInterns::TryIntern(text);
}

SharedString DocParser::GetOrAdd(std::u16string_view text) {
  if (text.empty()) return Utilities::StringInterns::Empty();
  // Names and types repeat; long texts (descriptions, summaries) hardly ever do,
  // and would only push the names out of the table.
  if (Strings && text.size() <= kMaxTableString) return Strings->GetOrAdd(text);
  if (SharedString s = TryIntern(text)) return s;
  return Literal(text);
}

DocParser DocParser::Create(std::u16string_view text, int32_t start, DocTokenizerState initial) {
  DocParser parser;
  parser.Source = text;
  parser.Start = start;
  parser.Tokenizer = DocTokenizer(text);
  parser.State = initial;
  return parser;
}

namespace {

// The parse of a comment; the trimmed summary goes to `takeSummary` (as a
// view that lasts for the call) before the first tag is read.
template <class TakeSummary>
void ParseComment(std::u16string_view text, int32_t start, const Syntax::NamingContext* naming, TakeSummary&& takeSummary,
                  DocTagList& tags) {
  tags.clear();
  // The tags are gathered in a list this thread keeps for the purpose and
  // moved into `tags` at their number, however the parse ends: one allocation
  // a comment, and no spare room kept with the comment's tags.
  struct Gathered {
    DocTagList& Out;
    DocTagList List;
    explicit Gathered(DocTagList& out) : Out(out), List(std::move(Spare())) { List.clear(); }
    ~Gathered() {
      if (!List.empty()) {
        Out.reserve(List.size());
        for (auto& tag : List) Out.push_back(std::move(tag));
        List.clear();
      }
      Spare() = std::move(List);
    }
    static DocTagList& Spare() {
      thread_local DocTagList spare;
      return spare;
    }
  } gathered(tags);
  DocParser parser = DocParser::Create(text, start, DocTokenizerState::Initial());
  parser.Strings = &RecentTexts::OfThisThread();
  parser.Naming = naming;
  const DocTagsCatalog& catalog = DocTagsCatalog::Instance();
  // The tokenizer's reads in place for the texts, which are most of a
  // comment's tokens.
  const DocTokenScanner scanner(parser.Tokenizer.Text(), parser.Tokenizer.CloseStart());

  Span span;
  // The texts of more than a line are joined here, one at a time: each is
  // taken (copied or made a string) before the next is read, and no parse
  // runs inside another, so one buffer of the thread's serves every comment.
  struct Buffer {
    std::u16string& Text;
    // A text of hundreds of kilobytes leaves no buffer of its size behind.
    ~Buffer() {
      if (Text.capacity() > 65536) std::u16string().swap(Text);
    }
  };
  thread_local std::u16string threadBuffer;
  const Buffer kept{threadBuffer};
  std::u16string& buffer = kept.Text;
  // The tag a text ended at: read already, it is taken as it is instead of
  // being read again.
  DocTokenizerState nextTag;
  nextTag.Kind = DocTokenKind::Text;
  takeSummary(parser, TrimWhiteSpace(ReadText(parser, scanner, span, buffer, &nextTag)));

  CommonTag* previous = nullptr;
  for (;;) {
    if (nextTag.Kind == DocTokenKind::Tag) {
      parser.State = nextTag;
      nextTag.Kind = DocTokenKind::Text;
    } else if (!scanner.Read(parser.State)) {
      break;
    } else if (parser.State.Kind != DocTokenKind::Tag) {
      continue;
    }
    DocTokenizerState tagToken = parser.State;
    scanner.ReadWhitespace(parser.State);
    // A tag token lies inside the comment.
    std::u16string_view nameChars =
        parser.Source.substr(static_cast<size_t>(tagToken.Span.Start) + 1, static_cast<size_t>(tagToken.Span.Length) - 1);
    std::unique_ptr<CommonTag> tag;
    if (const DocTagDescriptor* known = catalog.Find(nameChars)) {
      // The registered form of the name, whatever letter case the comment used.
      tag = known->Factory();
      tag->SetName(known->SharedName);
    } else {
      SharedString name = DocParser::TryIntern(nameChars);
      if (!name) name = Literal(nameChars);
      tag = catalog.Create(name);
    }
    Span tagSpan = parser.GetSpan(tagToken.Span);
    tag->SetSpan(tagSpan);
    tag->Parse(parser);
    int32_t end = parser.State.Span.End() + start;
    if (end > tagSpan.End()) tag->SetSpan(Span::Unchecked(tagSpan.Start, end - tagSpan.Start));

    Span descriptionSpan;
    std::u16string_view description = ReadText(parser, scanner, descriptionSpan, buffer, &nextTag);
    if (!(description.empty() && !ViewOf(tag->Description()).empty())) tag->SetDescription(parser.GetOrAdd(description));
    if (descriptionSpan.IsValid() && descriptionSpan.End() > tag->Span().End())
      tag->SetSpan(Span::Unchecked(tag->Span().Start, descriptionSpan.End() - tag->Span().Start));

    CommonTag* current = tag.get();
    gathered.List.push_back(std::move(tag));
    if (previous) previous->SetNext(current);
    previous = current;
  }
}

}  // namespace

void DocParser::Parse(std::u16string_view text, int32_t start, const Syntax::NamingContext* naming, SharedString& summary,
                      DocTagList& tags) {
  ParseComment(
      text, start, naming, [&summary](DocParser& parser, std::u16string_view s) { summary = parser.GetOrAdd(s); }, tags);
}

void DocParser::Parse(std::u16string_view text, int32_t start, const Syntax::NamingContext* naming, std::u16string& summary,
                      DocTagList& tags) {
  ParseComment(
      text, start, naming, [&summary](DocParser&, std::u16string_view s) { summary.assign(s); }, tags);
}

void DocParser::ThrowSpanOutOfRange() { throw Platform::ArgumentOutOfRangeException("span"); }

bool DocParser::TryReadIdentifier(std::u16string_view& chars, Span& span) {
  return Consume(
      [](char16_t c, int32_t offset) {
        return c == u'_' || DocChars::IsLetter(c) || (offset > 0 && DocChars::IsNumber(c));
      },
      chars, span);
}

bool DocParser::TryReadWord(std::u16string_view& chars, Span& span) {
  if (Tokenizer.TryReadWord(State)) return Hand(chars, span);
  return Fail(chars, span);
}

bool DocParser::TryReadWord(std::u16string_view expected) {
  DocTokenizerState saved = State;
  std::u16string_view chars;
  Span span;
  if (TryReadWord(chars, span) && chars == expected) return true;
  State = saved;
  return false;
}

bool DocParser::TryConsume(std::u16string_view chars) {
  DocTokenizerState state = State;
  for (char16_t c : chars) {
    if (!Tokenizer.TryConsume(state, c)) return false;
  }
  State = state;
  return true;
}

bool DocParser::TryConsumeEnclosed(char16_t open, char16_t close, std::u16string_view& chars, Span& span) {
  DocTokenizerState saved = State;
  SkipBlanks();
  if (Tokenizer.TryConsumeEnclosed(State, open, close)) return Hand(chars, span);
  State = saved;
  return Fail(chars, span);
}

bool DocParser::TryReadVariableName(std::u16string_view& chars, Span& span) {
  // The token after the blanks is a variable exactly when it starts with "$"
  // and a name: no line prefix, opening or closing marker starts with "$".
  // Neither read depends on where the closing marker stands.
  const DocTokenScanner scanner(Tokenizer.Text(), -1);
  DocTokenizerState copy = State;
  scanner.ReadWhitespace(copy);
  const int32_t p = copy.Position();
  if (p < scanner.Length() && Tokenizer.Text()[p] == u'$') {
    if (const int32_t end = scanner.VariableEnd(p); end >= 0) {
      copy = DocTokenScanner::Token(DocTokenKind::Variable, p, end - p);
      char16_t next = Lookup(copy);
      if (next != u'-' && next != u'[') {
        State = copy;
        return Hand(chars, span);
      }
    }
  }
  return Fail(chars, span);
}

bool DocParser::TryReadFQN(Syntax::QualifiedName& name, Span& span) {
  DocTokenizerState saved = State;
  int32_t begin = State.Position() + Start;
  bool fullyQualified = TryConsume(u"\\");
  std::vector<Syntax::Name> parts;
  int32_t end = -1;
  std::u16string_view chars;
  Span partSpan;
  while (TryReadIdentifier(chars, partSpan)) {
    parts.push_back(Syntax::Name::Intern(chars));
    end = partSpan.End();
    if (!TryConsume(u"\\")) break;
  }
  if (parts.empty()) {
    State = saved;
    name = Syntax::QualifiedName();
    span = Span::Invalid();
    return false;
  }
  Syntax::Name last = std::move(parts.back());
  parts.pop_back();
  name = Syntax::QualifiedName(std::move(last), std::span<const Syntax::Name>(parts.data(), parts.size()), fullyQualified);
  span = Span::Unchecked(begin, end - begin);
  return true;
}

namespace {

// ReadAllText's text, handed out as a view: of the comment itself when it is
// one piece of it (most descriptions are one line), else of `buffer`, which
// then holds it. A text that ends at a tag leaves the state before the tag;
// the tag's token goes to `nextTag` when one is given.
std::u16string_view ReadText(DocParser& parser, const DocTokenScanner& shared, Span& span, std::u16string& buffer,
                             DocTokenizerState* nextTag) {
  // The scanner's words kept here: read through the reference, they would be
  // read again after every write to the pieces or the state.
  const DocTokenScanner scanner = shared;
  const std::u16string_view source = parser.Source;
  bool atStart = parser.State.AtLineStart;
  Span indentation = Span::Invalid();
  Span textSpan = Span::Invalid();
  bool pendingBreak = false;
  std::u16string_view prefix;
  // ReadText calls nothing that reads a text again: one list of pieces per
  // thread serves every call.
  thread_local std::vector<Span> threadPieces;
  std::vector<Span>* const pieces = &threadPieces;
  pieces->clear();
  // The break before a piece of text, and the indentation of the line it
  // starts; called when a break is pending.
  auto flushBreak = [&] {
    pieces->push_back(kBreak);
    pendingBreak = false;
    if (!indentation.IsValid()) return;
    pieces->push_back(indentation);
    std::u16string_view indent = parser.GetSource(indentation);
    if (prefix.empty()) {
      prefix = indent;
    } else {
      size_t k = 0;
      while (k < prefix.size() && k < indent.size() && prefix[k] == indent[k]) ++k;
      prefix = prefix.substr(0, k);
    }
  };
  // A piece of text. One that starts where the piece before it ends (the
  // tokens of a line, a line's text after its indentation) lengthens that
  // piece: the joined text is the same, and a line of text with variables
  // in it stays one piece of the comment. The indentation taken off after a
  // break is blanks and the text after an indentation starts with none, so
  // it comes off a lengthened piece just as it did off the indentation.
  auto addPiece = [&](Span piece) {
    if (!pieces->empty()) {
      Span& last = pieces->back();
      if (last.Length >= 0 && last.End() == piece.Start) {
        last = Span::Unchecked(last.Start, last.Length + piece.Length);
        return;
      }
    }
    pieces->push_back(piece);
  };
  const int32_t limit = scanner.TextLimit();

  scanner.ReadWhitespace(parser.State);
  // Away from a line start (the rest of a tag's line, most descriptions), no
  // token of the line can end the text: its texts, variables and tags are
  // pieces end to end up to the line break or the closing marker, one piece
  // read in one scan. The state left is a text token where the line's last
  // token ended, which the reads that follow take just as they take that one.
  if (!atStart) {
    const int32_t p = parser.State.Position();
    if (p > 0 && p < limit && scanner.LineBreakLength(p) == 0) {
      const int32_t at = scanner.FindLineBreak(p, limit);
      addPiece(Span::Unchecked(p, at - p));
      textSpan = Span::Unchecked(p, at - p);
      parser.State = DocTokenScanner::Token(DocTokenKind::Text, p, at - p);
    }
  }
  bool ended = false;
  for (;;) {
    DocTokenizerState saved = parser.State;
    if (!scanner.Read(parser.State)) break;
    DocTokenKind kind = parser.State.Kind;
    if (kind == DocTokenKind::Tag && atStart) {
      if (nextTag) *nextTag = parser.State;
      parser.State = saved;
      break;
    }
    switch (kind) {
      case DocTokenKind::Text:
      case DocTokenKind::Tag:
      case DocTokenKind::Variable:
        atStart = false;
        if (pendingBreak) flushBreak();
        if (parser.State.Span.Length > 0) {
          addPiece(parser.State.Span);
          if (!textSpan.IsValid()) textSpan = parser.State.Span;
          textSpan = Span::Unchecked(textSpan.Start, parser.State.Span.End() - textSpan.Start);
        }
        break;
      case DocTokenKind::LineBreak:
        if (pendingBreak) pieces->push_back(kBreak);
        if (!pieces->empty()) pendingBreak = true;
        // The lines that follow, while each is a "*" prefix and then text or
        // nothing (most lines of a comment), are taken a line at a time: the
        // tokens of a line's text are one run that ends at the line break,
        // and their pieces lie end to end, so the run is one piece. A line
        // that starts with a tag ends the text here too. Anything else (a line
        // without the prefix, one that starts with another "@", the closing
        // marker) goes back to the tokens above.
        for (;;) {
          const int32_t p = parser.State.Position();
          if (p >= limit) break;
          const int32_t star = scanner.DocPrefixStar(p);
          if (star < 0) break;
          const int32_t e = scanner.SkipBlanks(star + 1);
          atStart = true;
          indentation = Span::Unchecked(star + 1, e - star - 1);
          parser.State = DocTokenScanner::Token(DocTokenKind::LinePrefix, p, e - p);
          if (e >= limit) break;
          if (source[e] == u'@') {
            // A tag right after the prefix ends the text before the prefix,
            // unless the line is indented by more than 10 blanks (the tokens
            // above read that tag as text); the indentation is those blanks.
            if (const int32_t tagEnd = indentation.Length > 10 ? -1 : scanner.TagEnd(e); tagEnd >= 0) {
              if (nextTag) *nextTag = DocTokenScanner::Token(DocTokenKind::Tag, e, tagEnd - e);
              ended = true;
            }
            break;
          }
          int32_t at = e;
          if (scanner.LineBreakLength(e) == 0) {
            at = scanner.FindLineBreak(e, limit);
            atStart = false;
            if (pendingBreak) flushBreak();
            addPiece(Span::Unchecked(e, at - e));
            if (!textSpan.IsValid()) textSpan = Span::Unchecked(e, 0);
            textSpan = Span::Unchecked(textSpan.Start, at - textSpan.Start);
            parser.State = DocTokenScanner::Token(DocTokenKind::Text, e, at - e);
            if (at >= limit) break;
          }
          if (pendingBreak) pieces->push_back(kBreak);
          if (!pieces->empty()) pendingBreak = true;
          parser.State = DocTokenScanner::Token(DocTokenKind::LineBreak, at, scanner.LineBreakLength(at));
          parser.State.AtLineStart = true;
        }
        break;
      case DocTokenKind::LinePrefix: {
        atStart = true;
        // A line prefix is blanks, one "*" and blanks: the indentation is
        // what follows the "*".
        int32_t s = parser.State.Span.Start;
        const int32_t e = parser.State.Span.End();
        while (source[s] != u'*') ++s;
        indentation = Span::Unchecked(s + 1, e - s - 1);
        break;
      }
      case DocTokenKind::DocOpen:
      case DocTokenKind::DocClose:
        atStart = true;
        scanner.ReadWhitespace(parser.State);
        break;
    }
    if (ended) break;
  }
  span = parser.GetSpan(textSpan);

  if (!prefix.empty()) {
    for (size_t i = 1; i < pieces->size(); ++i) {
      if ((*pieces)[i - 1].Length >= 0 || (*pieces)[i].Length < 0) continue;
      Span& piece = (*pieces)[i];
      int32_t k = 0;
      while (k < piece.Length && static_cast<size_t>(k) < prefix.size() && source[piece.Start + k] == prefix[k]) ++k;
      piece = Span::Unchecked(piece.Start + k, piece.Length - k);
    }
  }

  // One line of text (most descriptions) is a piece of the comment as it stands.
  if (pieces->empty()) return {};
  if (pieces->size() == 1 && pieces->front().Length >= 0)
    return source.substr(static_cast<size_t>(pieces->front().Start), static_cast<size_t>(pieces->front().Length));
  size_t length = 0;
  for (const Span& piece : *pieces) length += piece.Length < 0 ? 1 : static_cast<size_t>(piece.Length);
  // Sized once and filled in place: a piece a line or less, often empty
  // once the common indentation is gone.
  buffer.resize(length);
  char16_t* out = buffer.data();
  for (const Span& piece : *pieces) {
    if (piece.Length < 0) {
      *out++ = u'\n';
    } else if (piece.Length > 0) {
      std::memcpy(out, source.data() + piece.Start, static_cast<size_t>(piece.Length) * sizeof(char16_t));
      out += piece.Length;
    }
  }
  return buffer;
}

}  // namespace

std::u16string DocParser::ReadAllText(Span& span) {
  std::u16string buffer;
  std::u16string_view text = ReadText(*this, DocTokenScanner(Tokenizer.Text(), Tokenizer.CloseStart()), span, buffer);
  if (text.data() == buffer.data() && text.size() == buffer.size()) return buffer;
  return std::u16string(text);
}

}  // namespace Quillon::PHP::DocComments
