#include "analysis/errors/Err.h"

#include <array>

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

namespace {

enum class Index : size_t {
#define QUILLON_ERR_INDEX(code, name, severity, kind) name,
  QUILLON_ERR_CATALOGUE(QUILLON_ERR_INDEX)
#undef QUILLON_ERR_INDEX
      Count
};

using Catalogue = std::array<std::shared_ptr<const ErrorInfo>, static_cast<size_t>(Index::Count)>;

const Catalogue& Entries() {
  // A function-local static: made once, by the first thread that asks, while
  // the others wait; never destroyed, since errors may outlive static destruction.
  static const Catalogue* entries = [] {
    auto* made = new Catalogue{
#define QUILLON_ERR_MAKE(code, name, severity, kind) \
  std::make_shared<const ErrorInfo>(code, #name, AnalysisSeverity::severity, ErrorKind::kind),
        QUILLON_ERR_CATALOGUE(QUILLON_ERR_MAKE)
#undef QUILLON_ERR_MAKE
    };
    return made;
  }();
  return *entries;
}

}  // namespace

#define QUILLON_ERR_DEFINE(code, name, severity, kind)            \
  const std::shared_ptr<const ErrorInfo>& Err::name() {           \
    return Entries()[static_cast<size_t>(Index::name)];           \
  }
QUILLON_ERR_CATALOGUE(QUILLON_ERR_DEFINE)
#undef QUILLON_ERR_DEFINE

std::span<const std::shared_ptr<const ErrorInfo>> Err::All() { return Entries(); }

std::shared_ptr<CommonError> Err::CreateDeprecatedConstruct(Text::Span span, std::u16string kind, std::u16string name,
                                                            std::u16string version) {
  return std::make_shared<CommonError>(span, DeprecatedConstruct(),
                                       std::vector<MessageArgument>{MessageArgument(std::move(kind)),
                                                                    MessageArgument(std::move(name)),
                                                                    MessageArgument(u"PHP"),
                                                                    MessageArgument(std::move(version))});
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
