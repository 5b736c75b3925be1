#pragma once
// The catalogue of the analysis' diagnostics. Checks never invent
// descriptors: they take one from here and add arguments. All entries are
// made together, thread-safely, the first time any of them is asked for, and
// live for the process.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/ErrorInfo.h"

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

// Every entry in catalogue order: code, name (also the key of its texts),
// default severity, kind.
#define QUILLON_ERR_CATALOGUE(X) \
  X(401, ArrayIndexTypeMismatch, Warning, Semantic) \
  X(402, FncNameTypeMismatch, Warning, Semantic) \
  X(404, MethodOnNonObject, Warning, Semantic) \
  X(405, NotAllPathsReturn, Warning, Semantic) \
  X(406, ParameterTypeMismatch, Warning, Semantic) \
  X(407, PropertyOnNonObject, Warning, Semantic) \
  X(408, ReturnTypeMismatch, Warning, Semantic) \
  X(409, ScalarUsedAsArray, Warning, Semantic) \
  X(410, TypeMismatch, Warning, Semantic) \
  X(411, UnusedLabel, Warning, Semantic) \
  X(413, UnknownClass, Warning, Semantic) \
  X(414, UnknownClassConst, Warning, Semantic) \
  X(415, UnknownConst, Warning, Semantic) \
  X(416, UnknownField, Warning, Semantic) \
  X(417, UnknownFunction, Warning, Semantic) \
  X(418, UnknownMethod, Warning, Semantic) \
  X(419, UnreachableCode, Warning, Semantic) \
  X(420, UnreachableExit, Warning, Semantic) \
  X(421, UnusedVariable, Hint, Semantic) \
  X(422, AssignToSame, Warning, Semantic) \
  X(423, MandatoryParametersMissing, Warning, Semantic) \
  X(424, ObjectUsedAsArray, Warning, Semantic) \
  X(431, DivisionByZero, Warning, Semantic) \
  X(432, NotInterface, Warning, Semantic) \
  X(433, DuplicitCase, Warning, Semantic) \
  X(434, ParentFinalClass, Warning, Semantic) \
  X(435, MethodMustReturnString, Warning, Semantic) \
  X(436, MethodMustNotReturnValue, Warning, Semantic) \
  X(437, ThisInGlobalCode, Warning, Semantic) \
  X(438, NonTraversableUnpacked, Warning, Semantic) \
  X(439, PCREPatternError, Warning, Semantic) \
  X(440, DuplicitKey, Warning, Semantic) \
  X(441, NewArgsWithNoConstructor, Warning, Semantic) \
  X(442, EmptyNamespaceDecl, Warning, Semantic) \
  X(443, TooManyArgs, Warning, Semantic) \
  X(444, InstanceOfTrait, Warning, Semantic) \
  X(445, ShouldntBeAssignedByRef, Warning, Semantic) \
  X(446, NonAttributeClassUsedAsAttribute, Warning, Semantic) \
  X(1401, CannotPassByRef, Warning, Semantic) \
  X(1402, NonExceptionThrown, Error, Semantic) \
  X(1403, NonExceptionCatch, Error, Semantic) \
  X(1404, NeverReturningReturnsImplicitly, Error, Semantic) \
  X(1405, WritingToGlobals, Error, Semantic) \
  X(1406, ReferencingGlobals, Error, Semantic) \
  X(1407, AbstractMethodInNonabstractClassError, Error, Semantic) \
  X(1408, VoidAssigned, Warning, Semantic) \
  X(1409, VoidReturned, Warning, Semantic) \
  X(1412, UninitializedVarUse, Error, Semantic) \
  X(1413, NonStaticMethodCalledStatically, Error, Semantic) \
  X(1414, PrivateMethodDoesNotSatisfyOverride, Error, Semantic) \
  X(1415, DuplicitHookName, Error, Semantic) \
  X(1416, MemberAccess, Error, Semantic) \
  X(2401, AbstractClassCreated, FatalError, Semantic) \
  X(2402, InterfaceCreated, FatalError, Semantic) \
  X(2403, LabelRedefined, FatalError, Semantic) \
  X(2404, CannotReassignThis, FatalError, Semantic) \
  X(2405, UndefinedLabel, FatalError, Semantic) \
  X(2406, ThisOutsideObject, FatalError, Semantic) \
  X(2407, MustNotDeclareReturnType, Error, Semantic) \
  X(2408, MustTakeExactlyArgs, Error, Semantic) \
  X(2409, UnsupportedPropertyType, Error, Semantic) \
  X(2410, TraitCreated, FatalError, Semantic) \
  X(2411, NotTrait, Error, Semantic) \
  X(2412, ParentTrait, FatalError, Semantic) \
  X(2413, ParentInterface, FatalError, Semantic) \
  X(2414, UnimplementedAbstracts, FatalError, Semantic) \
  X(2415, CtorPropertyInAbstractMember, FatalError, Semantic) \
  X(2416, CtorPropertyNotConstructor, FatalError, Semantic) \
  X(2417, CtorPropertyVariadic, FatalError, Semantic) \
  X(2418, TypeCannotBeNullable, FatalError, Semantic) \
  X(2419, ParameterTypeCannotBeVoid, FatalError, Semantic) \
  X(2420, UnsupportedUnionType, FatalError, Semantic) \
  X(2421, InvalidIterableDefault, FatalError, Semantic) \
  X(2422, UnknownNamedParam, FatalError, Semantic) \
  X(2423, PositionalParamAfterNamed, FatalError, Semantic) \
  X(2424, NamedParamOverwrites, FatalError, Semantic) \
  X(2425, ParameterTypeCannotBeNever, FatalError, Semantic) \
  X(2426, NeverReturningReturns, FatalError, Semantic) \
  X(2427, EnumCreated, FatalError, Semantic) \
  X(2428, NeedsArrayIndexForReading, FatalError, Semantic) \
  X(2429, ParameterTypeCannotBeStatic, FatalError, Semantic) \
  X(2430, CannotBeUsedAsIntersectionType, FatalError, Semantic) \
  X(2431, ReadOnlyPropertyMustHaveType, FatalError, Semantic) \
  X(2432, NamespaceMustBeTheOnlyStatement, FatalError, Semantic) \
  X(2433, FieldRedeclared, FatalError, Semantic) \
  X(2434, BreakWrongContext, FatalError, Semantic) \
  X(2435, InterfaceProperty, FatalError, Semantic) \
  X(2436, ReadOnlyPropertyWritten, FatalError, Semantic) \
  X(2437, OverrideNotSatisfied, FatalError, Semantic) \
  X(2438, OverrideVisibilityMismatch, FatalError, Semantic) \
  X(2439, OverrideMismatch, FatalError, Semantic) \
  X(2440, OverridingFinal, FatalError, Semantic) \
  X(2441, EnumBackingTypeMustBeIntOrString, FatalError, Semantic) \
  X(2442, EnumCaseMustHaveAValue, FatalError, Semantic) \
  X(2443, EnumCaseMustNotHaveAValue, FatalError, Semantic) \
  X(2444, DuplicateEnumCaseValue, FatalError, Semantic) \
  X(2445, EnumCaseRedeclared, FatalError, Semantic) \
  X(2446, InvalidConstantExpression, FatalError, Semantic) \
  X(2447, TraitMethodConflict, FatalError, Semantic) \
  X(2448, VarArgDefaultValue, FatalError, Semantic) \
  X(2449, BreakTooManyLevels, FatalError, Semantic) \
  X(2450, BreakLevelNotPositive, FatalError, Semantic) \
  X(2451, VariadicParameterNotLast, FatalError, Semantic) \
  X(2452, MatchDefaultRedeclared, FatalError, Semantic) \
  X(2453, SwitchDefaultRedeclared, FatalError, Semantic) \
  X(2454, StaticOutsideClassScope, FatalError, Semantic) \
  X(2455, StrictTypesNotFirst, FatalError, Semantic) \
  X(2456, NullSafeInWriteContext, FatalError, Semantic) \
  X(2457, InvalidArrayDefault, FatalError, Semantic) \
  X(2458, VoidFunctionReturnsValue, FatalError, Semantic) \
  X(2459, ReturnValueRequired, FatalError, Semantic) \
  X(2460, EmptyArrayElement, FatalError, Semantic) \
  X(2461, FinalAbstractClass, FatalError, Semantic) \
  X(2462, EmptyList, FatalError, Semantic) \
  X(2463, NotWritableInList, FatalError, Semantic) \
  X(2464, ThisMisused, FatalError, Semantic) \
  X(2465, ThisUnset, FatalError, Semantic) \
  X(2466, ToStringReturnType, FatalError, Semantic) \
  X(6401, UnsupportedConstruct, Error, LanguageVersion) \
  X(6402, PrimitiveType, Warning, LanguageVersion) \
  X(6403, DeprecatedConstruct, Message, LanguageVersion) \
  X(6404, NotYetAvailableConstruct, Message, LanguageVersion) \
  X(6405, RemovedConstruct, Message, LanguageVersion) \
  X(6406, UserDeprecated, Message, LanguageVersion) \
  X(6407, Php4CtorDeprecated, Message, LanguageVersion) \
  X(6408, ResourceConstant, Message, LanguageVersion) \
  X(6409, ArrayConstant, Warning, LanguageVersion) \
  X(6410, ImplicitlyNullableParameter, Warning, LanguageVersion) \
  X(6550, Outlining_StartRegionMissing, Message, Outlining) \
  X(6551, Outlining_EndRegionMissing, Message, Outlining) \
  X(6601, NameCanBeSimplified, Message, Inspection) \
  X(6602, MagicMethodField, Hint, Inspection) \
  X(6603, TypeExpectsParent, Message, Inspection) \
  X(6604, WrongStringConcat, Message, Inspection) \
  X(6605, OverrideIgnoredOnPrivateMethod, Message, Inspection) \
  X(6606, ClassConstViaChild, Message, Inspection) \
  X(6607, EnumereeUsedAsValue, Message, Inspection) \
  X(6608, PseudoConstOutOfContext, Message, Inspection) \
  X(6609, PsrClassNameMismatch, Error, Inspection) \
  X(6610, UnnecessaryReadOnly, Hint, Inspection) \
  X(6611, WrongModifiersOrder, Hint, Inspection) \
  X(6612, MissingVisibilityModifier, Hint, Inspection) \
  X(6613, TooManyTypesForTypeInferring, Message, Inspection) \
  X(6614, TypeExpectsInterface, Message, Inspection) \
  X(6615, MethodCalledViaMagic, Hint, Inspection) \
  X(6616, UnoptimizedNativeFunctionInvocation, Hint, Inspection) \
  X(7101, UnusedUse, Hint, Inspection) \
  X(7102, UnnecessaryParentheses, Hint, Inspection) \
  X(7104, UnnecessarySymbol, Hint, Inspection) \
  /* end */

class Err {
 public:
  Err() = delete;

#define QUILLON_ERR_ACCESSOR(code, name, severity, kind) static const std::shared_ptr<const ErrorInfo>& name();
  QUILLON_ERR_CATALOGUE(QUILLON_ERR_ACCESSOR)
#undef QUILLON_ERR_ACCESSOR

  // Every entry, in catalogue order.
  static std::span<const std::shared_ptr<const ErrorInfo>> All();

  // A deprecated construct: the kind of symbol ("function"), its name and the
  // PHP version since which it is deprecated.
  static std::shared_ptr<CommonError> CreateDeprecatedConstruct(Text::Span span, std::u16string kind,
                                                                std::u16string name, std::u16string version);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
