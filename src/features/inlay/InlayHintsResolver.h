#pragma once
// The inlay hints of a stretch of one file: parameter names before call
// arguments, "&" before arguments the callee takes by reference, inferred
// return types after routine headings, inferred types of untyped closure
// parameters and of assigned variables, and the type of an untyped property
// taken from its get hook. Types come from the flow analysis of each routine,
// asked for on demand; the callees from the project's tables and class graph.
//
// The resolver keeps no state of its own besides the callables it is made
// with, so concurrent requests may share it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cancellation.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
}
namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsTable;
}
namespace Quillon::PHP::Nodes::Tables {
class ITables;
}
namespace Quillon::PHP::Nodes::Environments {
class IPhpEnvironment;
}

namespace Quillon::PHP::CodeSense::InlayHints {

// Which hints to make. The bits 0x1ff select hints (each hint carries the one
// bit that made it); 0x400, 0x1000 and 0x2000 change how they are made.
enum InlayHintsFeatures : int32_t {
  FunctionReturnType = 0x1,
  LambdaReturnType = 0x2,
  ParameterNames = 0x4,
  ByReference = 0x8,
  VariableTypes = 0x20,
  TraceTypes = 0x40,
  LambdaParameterTypes = 0x80,
  PropertyTypeFromGetHook = 0x100,
  SuppressVariableFromLiteral = 0x400,
  SuppressNameMatchingValue = 0x1000,
  ParameterTooltips = 0x2000,
  SelectingBits = 0x1ff,
};

struct InlayHintValue {
  std::u16string Label;
  std::optional<std::u16string> Tooltip;
  // Offset in the parsed text where the hint stands.
  int32_t Position = 0;
  // The single feature bit that made the hint.
  int32_t Kind = 0;
};

class InlayHintsResolver {
 public:
  // The routine's analysis (its variables table, whose type context the masks
  // of its expressions index); null when it cannot be had.
  using AnalyseRoutine = std::function<std::shared_ptr<const ControlFlow::Analysis::LocalsTable>(const ControlFlow::IRoutine&)>;

  struct Project {
    AnalyseRoutine Analyse;
    // The project's tables with its references (built-ins, packages).
    std::shared_ptr<const Nodes::Tables::ITables> Tables;
    // The PHP version the project is analysed for; may be null.
    std::shared_ptr<const Nodes::Environments::IPhpEnvironment> Environment;
  };

  // The hints whose element intersects the range, sorted by position (a
  // stable sort: hints at one offset keep the order they were made in). An
  // empty list without a selecting bit, without a file, for a range shorter
  // than 1 or a token already cancelled; a cancellation during the walk
  // raises the cancellation error.
  static std::vector<InlayHintValue> Resolve(Syntax::Ast::GlobalCode* file, const Project& project, Text::Span range,
                                             int32_t features, const Platform::CancellationToken& token);

  // Whether the environment names a PHP version whose major part is 7; none
  // when it names no version.
  static std::optional<bool> IsPhp7(const Nodes::Environments::IPhpEnvironment* environment);
  // Whether the environment names a known PHP version, and it is below 8.0.
  static bool IsBelowPhp80(const Nodes::Environments::IPhpEnvironment* environment);
};

}  // namespace Quillon::PHP::CodeSense::InlayHints
