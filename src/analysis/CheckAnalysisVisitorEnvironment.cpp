// The checks of used symbols against the PHP version the project targets:
// not yet available, removed, deprecated by PHP or by the code itself. A use
// that the code guards at run time (a PHP_VERSION_ID comparison around it, a
// function_exists test on the way) is only a hint.
#include "analysis/CheckAnalysisRules.h"
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/SemanticUtils.h"
#include "model/contracts/INode.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::Err;
using Errors::MessageArgument;
using PHP::Nodes::PlatformCheckResult;
using Version = PHP::Nodes::Environments::Version;

namespace {

// Versions of the data and bounds of the guards compare by major and minor.
int32_t MajorMinor(const Version& v) { return v.Major * 100 + v.Minor; }

}  // namespace

// Types that are not platform nodes are passed over. No routine is handed on, since a type use has
// no constructor header to print.
void CheckAnalysisVisitor::CheckTypeUse(const PHP::Nodes::Tables::ITableType& type, Text::Span span, LangElement* node) {
  if (auto* platform = FastCast<const PHP::Nodes::INodePlatform>(&type)) {
    // Asked of the type once, for the reference and the look-up.
    const Syntax::QualifiedName name = type.QualifiedName();
    // The class found under this name becomes the symbol attached to the error, while the span and
    // name say where and how it was written.
    CheckTargetEnvironment(platform, CheckAnalysisRules::TypeKind, Syntax::BorrowedQualifiedNameRef(span, name), node, nullptr,
                           Tables().GetClass(name));
  }
}

// Asks the flow state at the current point whether a function_exists test on the way is known to
// have succeeded. Without a state nothing is known, so the answer is false and the use keeps its
// full severity.
bool CheckAnalysisVisitor::IsFunctionExistsKnown(const Syntax::QualifiedName& name) const {
  const LocalsState* state = CurrentState();
  if (state == nullptr) return false;
  const std::u16string full = name.ToString();
  std::u16string_view text = full;
  if (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
  // function_exists('\\f') asks for f too.
  const std::u16string rooted = u"\\" + std::u16string(text);
  // For \A\f the spellings tried are A\f, \A\f and the bare f. A spelling whose outcome is unknown
  // counts the same as one known to be false, so one proven test is needed.
  for (const std::u16string_view asked : {text, std::u16string_view(rooted), name.Name().Value()})
    if (state->FunctionExists(asked).value_or(false)) return true;
  return false;
}

// True when either the current routine or the type around it is deprecated. The reason and
// replacement are filled in because the helper wants somewhere to put them; both are dropped.
bool CheckAnalysisVisitor::IsRoutineDeprecated() const {
  std::optional<std::u16string> reason, replacement;
  if (const LangElement* element = Routine().Element(); element && Helpers::SemanticUtils::IsDeprecated(element, reason, replacement))
    return true;
  if (const TypeDecl* type = Routine().TypeCtx(); type && Helpers::SemanticUtils::IsDeprecated(type, reason, replacement)) return true;
  return false;
}

// Maps the platform's verdict on a symbol to one error, then attaches the replacement and the
// declaration to it. Nothing is reported without a symbol or a configured target.
void CheckAnalysisVisitor::CheckTargetEnvironment(const PHP::Nodes::INodePlatform* symbol, int32_t kind, const Syntax::QualifiedNameRef& name,
                                                  LangElement* node, const PHP::Nodes::Tables::ITableFunction* routine,
                                                  std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> declaration) {
  if (symbol == nullptr) return;
  const PHP::Nodes::Environments::PhpEnvironmentId* target = TargetId();
  if (target == nullptr) return;
  // These are filled by the check below. The version may stay empty, which is why the cases test
  // it before comparing.
  std::optional<Version> version;
  std::optional<std::u16string> message, replacement;
  const PlatformCheckResult code = symbol->CheckTargetPlatform(*target, version, message, replacement);
  if (code == PlatformCheckResult::None) return;
  const std::u16string kindName = CheckAnalysisRules::SymbolKindName(kind);
  std::u16string qualified = name.QualifiedName.ToString();
  if (!qualified.empty() && qualified.front() == u'\\') qualified.erase(0, 1);
  // A target that is not PHP is named by its runtime, or by an empty text if it has none.
  const std::u16string environment = target->IsPhp() ? std::u16string(u"PHP") : target->Runtime.value_or(std::u16string());
  ErrorPtr error;
  switch (code) {
    case PlatformCheckResult::NotAvailable: {
      error = AddError(name.Span, Err::NotYetAvailableConstruct(),
                       {MessageArgument(kindName), MessageArgument(qualified), MessageArgument(environment),
                        MessageArgument(CheckAnalysisRules::SinceVersionString(version))});
      // AddError can give back no error, so each change of severity has to come after this test.
      if (!error) break;
      bool guarded = kind == CheckAnalysisRules::FunctionKind && IsFunctionExistsKnown(name.QualifiedName);
      // A symbol available since 8.1 (801) inside a guard with lower bound 8.1 (801) becomes a
      // hint; with lower bound 8.0 (800) the guarded code can still run too early, and the
      // severity stays.
      if (!guarded && version) {
        const auto bound = CheckAnalysisRules::LookupPhpVersionCheck(node);
        guarded = bound && bound->IsLower && MajorMinor(*version) <= MajorMinor(bound->Bound);
      }
      if (guarded) error->SetSeverity(Errors::AnalysisSeverity::Hint);
      break;
    }
    case PlatformCheckResult::Removed: {
      error = AddError(name.Span, Err::RemovedConstruct(),
                       {MessageArgument(kindName), MessageArgument(qualified), MessageArgument(environment),
                        MessageArgument(CheckAnalysisRules::RemovedVersionString(version))});
      // Without a version there is nothing to compare a guard with, so the error stays as it is.
      if (!error || !version) break;
      if (const auto bound = CheckAnalysisRules::LookupPhpVersionCheck(node)) {
        // Code kept for versions that still have it is fine; a guard whose
        // upper bound lies past the last version still reaches the removed symbol.
        const bool reaches = !bound->IsLower && MajorMinor(bound->Bound) > MajorMinor(*version);
        // With version 7.4 (704), an upper bound of 7.4 does not reach and gives a hint, while an
        // upper bound of 8.0 (800) leaves the severity alone.
        if (!reaches) error->SetSeverity(Errors::AnalysisSeverity::Hint);
      }
      break;
    }
    case PlatformCheckResult::DeprecatedSince: {
      // PHP method names ignore case, so __Construct counts too. The test for a routine comes
      // first because its header is read through the pointer below.
      const bool constructor = routine != nullptr && Platform::OrdinalIgnoreCase::Equals(name.QualifiedName.Name().Value(), u"__construct");
      // The declaration is copied here, not moved, because the end of the method still hands it to
      // SetSymbol.
      error = AddError(std::make_shared<Errors::DeprecatedConstructError>(
          name.Span, constructor ? std::u16string(u"Constructor") : kindName,
          constructor ? Errors::DeprecatedConstructError::FunctionShortHeader(*routine) : qualified,
          CheckAnalysisRules::SinceVersionString(version), declaration));
      break;
    }
    case PlatformCheckResult::Deprecated: {
      // Deprecated code may use other deprecated code without a report. This holds for symbols
      // deprecated by the code itself; those deprecated by PHP are reported above in either case.
      if (IsRoutineDeprecated()) return;
      error = AddError(name.Span, Err::UserDeprecated(),
                       {MessageArgument(kindName), MessageArgument(qualified), MessageArgument(message.value_or(std::u16string()))});
      break;
    }
    default:
      return;
  }
  if (!error) return;
  error->SetSuggestionPattern(replacement);
  Errors::DeprecatedConstructError::SetSymbol(*error, std::move(declaration));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
