// The inline proposals: a class name from the file name, a parameter or
// property name from its type, a namespace from the file's folders.
#include <gtest/gtest.h>

#include <string>

#include "features/completion/engine/InlineComposers.h"
#include "platform/Utf.h"
#include "text/TextSnap.h"

namespace {

namespace Completion = Quillon::PHP::CodeSense::Completion;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;

// The caret mark in the test sources. Doc takes it out before it tokenizes, while the trigger test
// looks it up in the uncut text. Both get the same offset, since the text before the first mark is
// the same either way.
constexpr char16_t kCaret = u'\u00A6';

// A PHP source tokenized around its caret, with the two token indexes the composers are asked
// with. An index stays negative when no token is found.
struct Doc {
  std::shared_ptr<TokensBuffer> tokens;
  int32_t index = -1;
  // The caret's token index; one less when the caret stands at that token's start.
  int32_t adjusted = -1;
  // The source must hold a caret mark: without one, find gives npos and erase throws
  // std::out_of_range.
  explicit Doc(std::string_view source) {
    std::u16string text = Quillon::Platform::Utf8ToUtf16(source);
    const size_t mark = text.find(kCaret);
    text.erase(mark, 1);
    const int32_t caret = static_cast<int32_t>(mark);
    tokens = std::make_shared<TokensBuffer>(Quillon::Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                                            Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
    tokens->Tokenize(caret, TokensBuffer::Any);
    index = tokens->FindTokenIndex(caret);
    // At the very end of the text no token may cover the caret, so the token holding the character
    // before it is taken. That token starts before the caret, so adjusted then equals index.
    if (index < 0) index = tokens->FindTokenIndex(caret - 1);
    adjusted = index;
    if (index >= 0 && (*tokens)[index].Span.Start == caret) --adjusted;
  }
};

// Keeps "no proposal" apart from an empty one, and lets the tables below state both as plain
// strings.
std::string Text(const std::optional<std::u16string>& text) { return text ? Quillon::Platform::Utf16ToUtf8(*text) : "<none>"; }

TEST(InlineComposersTest, ClassNameFromTheFileName) {
  // The first letter is raised, and a hyphen or an inner dot becomes an underscore. Each pair of
  // underscores shrinks to one in a single pass: x__y gives X_y, but x___y gives X__y. Generic
  // names such as index, and a name starting with a digit, propose nothing.
  const std::pair<const char*, const char*> names[] = {
      {"/p/index.php", "<none>"}, {"/p/Default.php", "<none>"}, {"/p/untitled.php", "<none>"}, {"/p/my-widget.php", "My_widget"},
      {"/p/a.b.php", "A_b"},      {"/p/x__y.php", "X_y"},       {"/p/x___y.php", "X__y"},      {"/p/404.php", "<none>"},
  };
  for (const auto& [file, expected] : names) {
    Doc doc("<?php\nclass ¦");
    std::optional<std::u16string> text;
    Completion::ComposeClassNameCompletion::TryCompose(*doc.tokens, doc.adjusted, Quillon::Platform::Utf8ToUtf16(file), text);
    EXPECT_EQ(Text(text), expected) << file;
  }
  // The file name stays the same here, so only the code before the caret decides. Modifiers,
  // attributes, doc comments and earlier statements may stand before the keyword, but a blank must
  // follow it.
  const std::pair<const char*, bool> places[] = {
      {"<?php\nfinal class ¦", true},   {"<?php\n#[Attr]\nclass ¦", true}, {"<?php\n$a = 1;\ninterface ¦", true},
      {"<?php\nclass¦", false},         {"<?php\nreadonly class ¦", false}, {"<?php\n/** doc */\nenum ¦", true},
  };
  for (const auto& [source, proposes] : places) {
    Doc doc(source);
    std::optional<std::u16string> text;
    EXPECT_EQ(Completion::ComposeClassNameCompletion::TryCompose(*doc.tokens, doc.adjusted, u"/p/Widget.php", text), proposes) << source;
  }
}

TEST(InlineComposersTest, ParameterAndPropertyNamesFromTheirTypes) {
  // The last part of a qualified type becomes the name with its first letter lowered, so ?Foo\Bar
  // gives $bar, while the all-capital URL stays as it is. A built-in type gives nothing, nor does
  // an argument of a call, which only looks like a parameter.
  const std::pair<const char*, const char*> cases[] = {
      {"<?php\nfunction f(DateTime $¦", "$dateTime"},
      {"<?php\nclass A { private ?Foo\\Bar $¦", "$bar"},
      {"<?php\nfunction f(URL $¦", "$URL"},
      {"<?php\nfunction f(int $¦", "<none>"},
      {"<?php\n$o->call(Foo $¦", "<none>"},
      {"<?php\n$f = fn(Item &$¦", "$item"},
  };
  for (const auto& [source, expected] : cases) {
    Doc doc(source);
    std::optional<std::u16string> text;
    Completion::ComposeParameterNameCompletion::TryCompose(*doc.tokens, doc.adjusted, text);
    EXPECT_EQ(Text(text), expected) << source;
  }
}

TEST(InlineComposersTest, NamespaceFromTheFolders) {
  // Folders count from the project root /p, each with its first letter raised: app/models gives
  // App\Models. A file directly in the root, one outside it, or a statement other than declare
  // before the namespace gives no proposal.
  const struct {
    const char* source;
    const char* file;
    const char* expected;
  } cases[] = {
      {"<?php\nnamespace ¦", "/p/src/Http/Controllers/HomeController.php", " Src\\Http\\Controllers;"},
      {"<?php\ndeclare(strict_types=1);\nnamespace ¦", "/p/app/models/User.php", " App\\Models;"},
      {"<?php\nnamespace ¦", "/p/Home.php", "<none>"},
      {"<?php\nnamespace ¦", "/p/wp-content/themes/a.php", "<none>"},
      {"<?php\n$a = 1;\nnamespace ¦", "/p/src/a.php", "<none>"},
      {"<?php\nnamespace ¦", "/elsewhere/src/a.php", "<none>"},
  };
  for (const auto& c : cases) {
    Doc doc(c.source);
    std::optional<std::u16string> text;
    // This composer is given the index of the caret's own token, not the adjusted one the other
    // two take.
    Completion::ComposeNamespaceCompletion::TryCompose(*doc.tokens, doc.index, Quillon::Platform::Utf8ToUtf16(c.file), u"/p", text);
    EXPECT_EQ(Text(text), c.expected) << c.source << " " << c.file;
  }
}

}  // namespace

#include "features/completion/CompletionProvider.h"

namespace {

// A typed trigger character opens the list only where something may follow it.
TEST(CompletionTriggerTest, TriggerCharactersOpenTheListWhereSomethingFollows) {
  // Pairs that differ only in context: ">" opens the list after "->" but not as a comparison, and
  // "[" opens it behind a variable but not as the start of an array literal.
  const struct {
    const char* source;
    const char* trigger;
    bool allowed;
  } cases[] = {
      {"<?php $x->¦", ">", true},
      {"<?php $a > ¦", " ", false},
      {"<?php if ($a >¦", ">", false},
      {"<?php new ¦", " ", true},
      {"<?php class A extends ¦", " ", true},
      {"<?php Foo::¦", ":", true},
      {"<?php $¦", "$", true},
      {"<?php $a[¦", "[", true},
      {"<?php return [¦", "[", false},
      {"<?php /** @¦ */", "@", true},
      {"<?php include '¦'", "'", true},
      {"<?php echo 'a b¦", " ", false},
  };
  for (const auto& c : cases) {
    Doc doc(c.source);
    std::u16string text = Quillon::Platform::Utf8ToUtf16(c.source);
    const int32_t caret = static_cast<int32_t>(text.find(kCaret));
    // The number is the trigger kind of the language server protocol: 2 for a typed character, 1
    // for a list the user asked for.
    EXPECT_EQ(Quillon::PHP::Features::Completion::CompletionProvider::IsAllowed(*doc.tokens, caret, 2,
                                                                              Quillon::Platform::Utf8ToUtf16(c.trigger)),
              c.allowed)
        << c.source;
    // Invoked by the user: always.
    EXPECT_TRUE(Quillon::PHP::Features::Completion::CompletionProvider::IsAllowed(*doc.tokens, caret, 1, u""));
  }
}

}  // namespace
