#include "server/ServerOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "BuildInfo.h"
#include "platform/Ascii.h"

namespace Quillon::PHP::LanguageServer {

namespace {

using Platform::ArgumentException;
using Platform::ArgumentNullException;
using Platform::ArgumentOutOfRangeException;

std::string_view TrimAscii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

const std::string& Required(const std::optional<std::string>& value, const char* option) {
  if (!value) throw ArgumentNullException("value", std::string("Option ") + option + " expects an argument.");
  return *value;
}

bool ParseBoolean(std::string_view text, const char* option) {
  std::string_view t = TrimAscii(text);
  if (Platform::EqualsAsciiIgnoreCase(t, "true")) return true;
  if (Platform::EqualsAsciiIgnoreCase(t, "false")) return false;
  throw ArgumentException("String '" + std::string(text) + "' was not recognized as a valid Boolean.", option);
}

int ParseInt32(std::string_view text, const char* option) {
  std::string t(TrimAscii(text));
  std::size_t digits = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (t.size() == digits || t.find_first_not_of("0123456789", digits) != std::string::npos)
    throw ArgumentException("The input string '" + std::string(text) + "' was not in a correct format.", option);
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw ArgumentOutOfRangeException(option, "Value was either too large or too small for an Int32.");
  return static_cast<int>(v);
}

ClientIDE ParseClientIDE(std::string_view text) {
  std::string_view t = TrimAscii(text);
  if (t == "Unknown") return ClientIDE::Unknown;
  if (t == "VSCode") return ClientIDE::VSCode;
  if (t == "Zed") return ClientIDE::Zed;
  if (!t.empty() && t.find_first_not_of("+-0123456789") == std::string_view::npos) {
    int value = ParseInt32(t, "ide");
    if (value >= 0 && value <= 2) return static_cast<ClientIDE>(value);
  }
  throw ArgumentException("Requested value '" + std::string(text) + "' was not found.", "ide");
}

}  // namespace

std::string ProgramIdentity() { return std::string("quillon-php-ls ") + QUILLON_VERSION; }

void ServerOptions::AddCommandLineParameters(Parser<ServerOptions>& parser, std::ostream& out) {
  using P = Parameter<ServerOptions>;
  using Flag = P::FlagHandler;
  using Valued = P::Handler;
  parser.AddParameters({
      P("vscode", "", Valued([](ServerOptions& o, const auto&) { o.SetClientKind(ClientIDE::VSCode); }),
        "Enables specific VSCode IDE hacks."),
      P("ide", "", Valued([](ServerOptions& o, const auto& v) { o.SetClientKind(ParseClientIDE(Required(v, "ide"))); }),
        "Enables specific IDE hacks."),
      P("debug", "d",
        Valued([](ServerOptions& o, const std::optional<std::string>& v) {
          // No value counts as true; anything but a true/false word as false.
          std::string_view text = v ? TrimAscii(*v) : std::string_view("true");
          o.SetDebug(Platform::EqualsAsciiIgnoreCase(text, "true"));
        }),
        "Enables the request quillon/debug/documentText, which answers with the server's text of an open document."),
      P("version", "v", Flag([&out](ServerOptions&) {
          out << ProgramIdentity() << "\n";
          out.flush();
          throw ProgramExitRequested(0);
        }),
        "Prints application version information."),
      P("composerNodes", "",
        Valued([](ServerOptions& o, const auto& v) {
          o.SetComposerNodes(ParseBoolean(Required(v, "composerNodes"), "composerNodes"));
        }),
        "Enable or disable composer nodes caching. Default is True."),
      P("parallelism", "",
        Valued([](ServerOptions& o, const auto& v) {
          int value = ParseInt32(Required(v, "parallelism"), "parallelism");
          // A degree of parallelism below one would leave the queues without a worker.
          if (value < 1) throw ArgumentOutOfRangeException("parallelism", "The degree of parallelism must be at least 1.");
          o.SetParallelism(value);
        }),
        "Number of threads used for indexing and analysis. Default is the number of CPU cores * 2."),
      P("lsp-log", "",
        Valued([](ServerOptions& o, const auto& v) {
          if (!v || v->empty()) return;
          auto file = ::Quillon::LanguageServer::JsonRpc::ProtocolLogFile::Open(*v);
          o.SetProtocolLogger(::Quillon::LanguageServer::JsonRpc::ProtocolLogFile::MakeLogger(std::move(file)));
        }),
        "Output path to the language server protocol log."),
  });
}

ServerOptions::ServerOptions()
    : startupCulture_(&Platform::CultureInfo::CurrentUICulture()), uiCulture_(startupCulture_) {}

void ServerOptions::Update(Platform::AtomicSharedPtr<const FormatSettings>& slot,
                           const std::function<void(FormatSettings&)>& change) {
  // A change made on a copy: readers keep the snapshot they took. Two
  // writers at once both land, the later one on top of the earlier.
  auto current = slot.load();
  for (;;) {
    auto next = std::make_shared<FormatSettings>(*current);
    change(*next);
    std::shared_ptr<const FormatSettings> published = next;
    if (slot.compare_exchange_strong(current, std::move(published))) return;
  }
}

std::int32_t ServerOptions::ResolveAutoImport(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Platform::AsciiToLower(c);
  if (lower == "default" || lower == "undefined") return 0;
  if (lower == "fqn") return 2;
  if (lower == "0" || lower == "no" || lower == "none" || lower == "false" || lower == "disable") return 3;
  if (lower == "hide") return 4;
  if (lower == "import-grouped" || lower == "auto-import-grouped") return 5;
  return 1;
}

std::int32_t ServerOptions::ResolveAutoImport(std::int32_t usage) const {
  const std::int32_t docBlock = AutoImportDocBlock();
  if (usage == kPhpDocUsage && docBlock != 0) return docBlock;
  return AutoImport();
}

std::int32_t ServerOptions::SortUsesFlags() const {
  std::int32_t flags = 0x11;
  if (SortUsesCaseSensitive()) flags |= 0x4;
  if (AutoImport() == 5) flags |= 0x20;
  return flags;
}

const Platform::CultureInfo& ServerOptions::ResolveCulture(std::optional<std::string_view> text) const {
  if (!text || text->empty() || *text == "en") return StartupUICulture();
  const Platform::CultureInfo* culture = Platform::CultureInfo::TryGet(*text);
  return culture ? *culture : StartupUICulture();
}

std::shared_ptr<ServerOptions> ServerOptions::ParseFromArguments(std::span<const std::string> arguments,
                                                                 std::ostream& out) {
  auto options = std::make_shared<ServerOptions>();
  Parser<ServerOptions> parser(out);
  AddCommandLineParameters(parser, out);
  parser.Run(*options, arguments);
  return options;
}

}  // namespace Quillon::PHP::LanguageServer
