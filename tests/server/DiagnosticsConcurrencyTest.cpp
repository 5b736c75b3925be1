// Diagnostics are formatted and converted on many threads at once (workers,
// pool tasks, the request loop) while a settings change may switch the
// user-interface culture and the user types on; the catalogue is made by
// whichever thread comes first.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "analysis/errors/Err.h"
#include "features/editor/ErrorUtils.h"
#include "server/Resources.h"
#include "server/TextProjection.h"
#include "support/CultureScope.h"
#include "support/FakeConventions.h"

using namespace Quillon::PHP::ControlFlow::Analysis::Errors;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::Features::Editor::DiagnosticSeverity;
using Quillon::PHP::Features::Editor::ErrorUtils;
using ServerTexts = Quillon::PHP::LanguageServer::Resources;
using Quillon::PHP::Text::Span;
using Quillon::PHP::LanguageServer::IdentityTextProjection;
using Quillon::PHP::LanguageServer::TextMapping;
using Quillon::Platform::CultureInfo;
using Quillon::Text::Snapshot::TextSnap;
using Quillon::Text::Snapshot::TextSnapChange;

namespace {
const int kDocument = 0;
}  // namespace

TEST(DiagnosticsConcurrencyTest, ThreadsFormatAndConvertWhileTheCultureChanges) {
  Quillon::Tests::CultureScope culture;
  const std::u16string english = u"'m' is abstract but it is contained in non-abstract class 'C'";
  const std::u16string german = u"'m' ist abstrakt, aber in der nicht abstrakten Klasse 'C' enthalten";
  // One parsed version shared by every thread while the user keeps typing at its end.
  auto parsed = TextSnap::Create(&kDocument, u"<?php\nnew Foo;\n", 0);
  const IdentityTextProjection projection(parsed);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> wrong{0};

  std::vector<std::thread> workers;
  for (int t = 0; t < 16; ++t) {
    workers.emplace_back([&, t] {
      Quillon::Tests::FakeConventions conventions{{"php_diagnostic_php0413", t % 2 ? "error" : "none"}};
      for (int i = 0; i < 400; ++i) {
        // The first use of the catalogue races with the others on purpose.
        const auto& all = Err::All();
        auto error = std::make_shared<CommonError>(Span(i, 1), all[static_cast<size_t>(i + t) % all.size()],
                                                   std::vector<MessageArgument>{u"x", int32_t{i}});
        const std::u16string text = error->ToString();
        CommonError abstractInPlain(Span(0, 1), Err::AbstractMethodInNonabstractClassError(), {u"m", u"C"});
        const std::u16string translated = abstractInPlain.ToString();
        if (translated != english && translated != german) ++wrong;
        CommonError unknown(Span(10, 3), Err::UnknownClass(), {u"Foo"});
        auto d = ErrorUtils::ToDiagnostic(
            unknown, [&](Span s) { return TextMapping::MapDiagnosticRange(projection, s); }, &conventions);
        if (d.Range != Range(Position(1, 4), Position(1, 7))) ++wrong;
        if (d.Severity != (t % 2 ? DiagnosticSeverity::Error : DiagnosticSeverity::Hint)) ++wrong;
        if (text.empty() || Err::UnknownClass()->Name() != u"Unknown class name" || ServerTexts::use_1() != u"1 use")
          ++wrong;
      }
    });
  }
  std::thread typist([&] {
    std::shared_ptr<Quillon::Text::Snapshot::ITextSnap> current = parsed;
    for (int i = 0; i < 300 && !stop.load(); ++i) {
      const int32_t end = current->TextLength();
      current = current->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(end, 0), u"x")}, -1);
    }
  });
  std::thread switcher([&] {
    const CultureInfo* cultures[] = {&CultureInfo::Get("de-AT"), &CultureInfo::Invariant(), &CultureInfo::Get("ja")};
    for (int i = 0; !stop.load(); ++i) {
      CultureInfo::SetCurrentUICulture(*cultures[i % 3]);
      // Names are checked and interned on this thread too.
      if (CultureInfo::TryGet(i % 2 ? "pt-BR" : "es-MX") == nullptr) ++wrong;
      std::this_thread::yield();
    }
  });
  for (auto& w : workers) w.join();
  stop = true;
  switcher.join();
  typist.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Err::All().size(), 149u);
}
