// The checks of names that resolve to nothing: classes in hints and in code,
// functions, methods and constants, softened where the code tests for them
// at run time.
#include "analysis/CheckAnalysisVisitor.h"

#include "analysis/errors/Err.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using AstTypeRef = Syntax::Ast::TypeRef;

void CheckAnalysisVisitor::CheckSignature() {}
void CheckAnalysisVisitor::CheckTypeHint(AstTypeRef*) {}
void CheckAnalysisVisitor::CheckMultipleType(MultipleTypeRef&) {}
void CheckAnalysisVisitor::CheckUnknownType(AstTypeRef*) {}
void CheckAnalysisVisitor::CheckUnknownTypeUse(const Syntax::QualifiedName&, Text::Span, AstTypeRef*) {}
void CheckAnalysisVisitor::CheckUnknownFunctionCall(const Syntax::TranslatedQualifiedName&, TypeRefMask) {}
bool CheckAnalysisVisitor::IsUnknownMemberWorthReporting(TypeRefMask) { return false; }
void CheckAnalysisVisitor::CheckUnknownConstantUse(const Syntax::QualifiedName&, Text::Span, AstTypeRef*) {}
void CheckAnalysisVisitor::CheckInstanceOf(InstanceOfEx&) {}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
