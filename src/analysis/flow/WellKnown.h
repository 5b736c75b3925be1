/*
 * Gives the versions as compile-time constants and the names through accessors that return
 * references to objects living until the program ends, so a caller may keep the reference.
 */
#pragma once
// PHP versions and function names that several checks compare against.
#include "model/contracts/Environments.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

struct WellKnown {
  static constexpr ::Quillon::PHP::Nodes::Environments::Version Php72{7, 2};
  static constexpr ::Quillon::PHP::Nodes::Environments::Version Php73{7, 3};
  static constexpr ::Quillon::PHP::Nodes::Environments::Version Php80{8, 0};
  static constexpr ::Quillon::PHP::Nodes::Environments::Version Php81{8, 1};
  static constexpr ::Quillon::PHP::Nodes::Environments::Version Php82{8, 2};
  // The name is built at the first call, so it can be used even while other static objects are
  // being initialised.
  static const Syntax::Name& Define();
  static const Syntax::Name& Explode();
  static const Syntax::Name& FileGetContents();
  static const Syntax::Name& Fopen();
  static const Syntax::Name& Assert();
  static const Syntax::Name& IsCallable();
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
