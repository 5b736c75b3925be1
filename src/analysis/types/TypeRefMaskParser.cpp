#include "analysis/types/TypeRefMaskParser.h"
#include "platform/NoDestructor.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/MixedAwareUnion.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeMaskProgram.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

constexpr TypeRefMask kMixed = TypeRefMask::AnyType();

// The template names being resolved on this thread: a template whose bound type
// names it again gives -1 the second time instead of recursing.
// The name is borrowed: a key lives only while the resolution that added it
// runs, and that resolution holds the name.
struct PendingTypeResolve {
  const void* Owner;
  const Syntax::Name* TemplateName;
  bool operator==(const PendingTypeResolve& other) const { return Owner == other.Owner && TemplateName->Equals(*other.TemplateName); }
};

thread_local std::vector<PendingTypeResolve> pendingTypeResolves;

// The recorded parses of the texts this thread resolved, by text: the same
// few texts are resolved over and over (each property read, each routine's
// documented types), and a run costs a fraction of a parse. A text without a
// program (one with a condition) is kept as null and parsed every time. The
// cache starts again when full, but only between runs: a run may resolve
// other texts on the way (a template's bound type), and the program it runs
// must outlive those look-ups, so while a run is going on the cache only
// grows. Look-ups hand out plain pointers for that reason.
class ProgramCache {
 public:
  const TypeMaskProgram* Find(std::u16string_view text) {
    // Most texts are read from where a declaration keeps them, so the same
    // text comes at the same address again: a slot per address finds it
    // without hashing the text. The bytes are still compared, since another
    // text may lie at that address by now.
    const Recent& recent = recent_[RecentSlot(text)];
    if (recent.Data == text.data() && recent.Key != nullptr && Equal{}(*recent.Key, text)) return recent.Program;
    return FindInMap(text);
  }

  // Marks a run of a program found here, on every way out of it.
  class RunScope {
   public:
    explicit RunScope(ProgramCache& cache) : cache_(cache) { ++cache_.runs_; }
    ~RunScope() { --cache_.runs_; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    ProgramCache& cache_;
  };

 private:
  // Find past its slot: the map, and the recording of a text met first. Kept
  // out of line so that the slot's hit, the common case, sets up no frame
  // for the map's work.
  [[gnu::noinline]] const TypeMaskProgram* FindInMap(std::u16string_view text) {
    auto found = programs_.find(text);
    if (found == programs_.end()) {
      if (programs_.size() >= kCapacity && runs_ == 0) {
        programs_.clear();
        recent_.fill(Recent{});
      }
      found = programs_.emplace(std::u16string(text), TypeMaskProgram::Record(text)).first;
    }
    // The map's key lives in its node until the map is cleared, and the slots with it.
    recent_[RecentSlot(text)] = Recent{text.data(), &found->first, found->second.get()};
    return found->second.get();
  }

  static constexpr size_t kCapacity = 4096;
  struct Recent {
    const char16_t* Data = nullptr;
    const std::u16string* Key = nullptr;
    const TypeMaskProgram* Program = nullptr;
  };
  // A routine's analysis reads the texts of hundreds of declarations (every
  // built-in parameter it passes an argument to); with fewer slots they push
  // each other out.
  static constexpr unsigned kRecentBits = 10;
  static constexpr size_t kRecentSlots = size_t{1} << kRecentBits;
  static size_t RecentSlot(std::u16string_view text) {
    const uint64_t address = reinterpret_cast<uintptr_t>(text.data());
    return static_cast<size_t>(((address ^ text.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits));
  }
  // A look-up is asked at every resolution of a documented type: the hash
  // takes four units a step and the equality compares the bytes at once (the
  // library's byte-wise hash and its unit-by-unit comparison were most of it).
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      const char* p = reinterpret_cast<const char*>(text.data());
      size_t n = text.size() * sizeof(char16_t);
      uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
      for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
      }
      uint64_t tail = 0;
      if (n != 0) std::memcpy(&tail, p, n);
      h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
    }
  };
  std::unordered_map<std::u16string, std::unique_ptr<const TypeMaskProgram>, Hash, Equal> programs_;
  std::array<Recent, kRecentSlots> recent_;
  // Runs of this thread going on now.
  int runs_ = 0;
};

thread_local ProgramCache programCache;

// Adds a key for the scope and takes it out again on every way out.
class PendingScope {
 public:
  explicit PendingScope(PendingTypeResolve key) {
    for (const auto& pending : pendingTypeResolves)
      if (pending == key) return;
    pendingTypeResolves.push_back(key);
    added_ = true;
  }
  ~PendingScope() {
    if (added_) pendingTypeResolves.pop_back();
  }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;
  bool Added() const { return added_; }

 private:
  bool added_ = false;
};

bool IsUnicodeNumber(char16_t c) {
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A simple name that is self, static or parent (any case); the three have
// four or six units, so other lengths are told without comparing.
bool IsReservedSimpleName(const Syntax::QualifiedName& name) {
  if (!name.IsSimpleName()) return false;
  const size_t length = name.Name().Value().size();
  return (length == 4 || length == 6) && name.Name().IsReservedClassName();
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

TypeRefMaskParser& TypeRefMaskParser::Instance() {
  static Platform::NoDestructor<TypeRefMaskParser> instance;
  return instance.Get();
}

const TypeMaskProgram* TypeMaskProgram::Cached(std::u16string_view text) { return text.empty() ? nullptr : programCache.Find(text); }

TypeRefMask TypeRefMaskParser::GetTypeMask(TypeRefContext& context, std::u16string_view text, const Syntax::NamingContext* naming,
                                           const ITypeContext* types, const ICallSiteContext* callSite, bool fullyQualified) {
  if (text.empty()) return 0;
  if (!types) throw Platform::ArgumentNullException("types");
  if (const TypeMaskProgram* program = programCache.Find(text)) {
    const ProgramCache::RunScope running(programCache);
    return program->Run(context, naming, types, callSite, fullyQualified);
  }
  return ParseTypeMask(context, text, naming, types, callSite, fullyQualified);
}

TypeRefMask TypeRefMaskParser::ParseTypeMask(TypeRefContext& context, std::u16string_view text, const Syntax::NamingContext* naming,
                                             const ITypeContext* types, const ICallSiteContext* callSite, bool fullyQualified) {
  if (text.empty()) return 0;
  if (!types) throw Platform::ArgumentNullException("types");
  const Data data{&context, types, callSite, naming, fullyQualified};
  TypeRefMask result = 0;
  if (DocComments::TypeNameParserMethods<TypeRefMask, Data>::Parse(text, &Instance(), data, result)) return result;
  return kMixed;
}

bool TypeRefMaskParser::CanBeTemplateTypeName(const Syntax::QualifiedName& name) {
  if (name.IsFullyQualifiedName()) return !name.Name().IsEmpty() && name.Name().Value().front() == u'T';
  if (!name.IsSimpleName()) return false;
  return !name.Name().IsReservedClassName();
}

TypeRefMask TypeRefMaskParser::Type(const Data& data, Text::Span, std::u16string_view name, const Elements* typeArguments) {
  TypeRefContext& context = *data.MaskContext;
  const std::span<const TypeRefMask> arguments = typeArguments ? std::span<const TypeRefMask>(*typeArguments) : std::span<const TypeRefMask>();
  TypeRefMask mask;
  if (PHPDoc::TryGetKnownTypeMask(context, name, arguments, mask)) return mask;
  if (!name.empty() && name.front() == u'\\' && PHPDoc::TryGetKnownTypeMask(context, name.substr(1), arguments, mask)) return mask;
  return NamedType(data, name, arguments);
}

PHPDoc::KnownTypeMask TypeRefMaskParser::FindKeyword(std::u16string_view name) {
  PHPDoc::KnownTypeMask known = PHPDoc::FindKnownTypeMask(name);
  if (!known.Found() && !name.empty() && name.front() == u'\\') known = PHPDoc::FindKnownTypeMask(name.substr(1));
  return known;
}

TypeRefMask TypeRefMaskParser::NamedType(const Data& data, std::u16string_view name, std::span<const TypeRefMask> arguments) {
  return NamedType(data, Syntax::QualifiedName::Parse(name, false), arguments);
}

TypeRefMask TypeRefMaskParser::NamedType(const Data& data, const Syntax::QualifiedName& parsed, std::span<const TypeRefMask> arguments) {
  TypeRefContext& context = *data.MaskContext;
  // The name is copied only when it changes (the flag the data adds, a use
  // alias); whether it is self, static or parent is asked once of each form.
  Syntax::QualifiedName changed;
  const Syntax::QualifiedName* qualified = &parsed;
  if (data.FullyQualified && !parsed.IsFullyQualifiedName()) {
    changed = parsed.WithFullyQualified(true);
    qualified = &changed;
  }
  bool reserved = IsReservedSimpleName(*qualified);
  if (qualified->IsFullyQualifiedName() ? CanBeTemplateTypeName(*qualified) : qualified->IsSimpleName() && !reserved) {
    PendingScope pending(PendingTypeResolve{data.Types, &qualified->Name()});
    if (!pending.Added()) return kMixed;
    TypeRefMask bound = 0;
    if (data.CallSite && data.CallSite->TryBindTemplateType(qualified->Name(), context, bound)) return bound;
    if (data.Types->TryGetTypeArgument(context, qualified->Name(), data.CallSite, bound)) return bound;
  }
  if (data.Naming && !qualified->IsFullyQualifiedName() && !reserved) {
    // Only the parsed name is ever translated (the flag makes the copy fully
    // qualified), so `changed` is still unused here and takes the result.
    Syntax::TryTranslateAlias(parsed, Syntax::AliasKind::Type, data.Naming->Aliases(), data.Naming->CurrentNamespace, changed);
    qualified = &changed;
    reserved = IsReservedSimpleName(*qualified);
  }
  if (qualified->Name().IsEmpty()) return kMixed;
  if (reserved)
    return context.GetTypeMaskOfReservedClassName(qualified->Name(), data.Types, data.CallSite, arguments).WithIncludesSubclasses(true);
  const TypeRefMask bit = arguments.empty() ? context.GetClassTypeMask(*qualified)
                                            : context.AddToContextMask(context.CreateClassTypeRef(*qualified, arguments));
  return bit.IsAnyType() ? bit : bit.WithIncludesSubclasses(true);
}

TypeRefMask TypeRefMaskParser::Callable(const Data& data, Text::Span, std::u16string_view name, const Pairs* parameters,
                                        const TypeRefMask& returnType) {
  TypeRefContext& context = *data.MaskContext;
  if ((!parameters || parameters->empty()) && returnType.Mask() == 0) {
    if (name.ends_with(u"callable")) return context.GetCallableTypeMask();
    if (name.ends_with(u"Closure")) return context.GetClassTypeMask(NameUtils::SpecialNames::Closure());
  }
  std::vector<LambdaTypeRef::ParameterDescription> descriptions;
  if (parameters) {
    descriptions.reserve(parameters->size());
    for (const auto& p : *parameters) descriptions.push_back({p.Name.value_or(std::u16string()), p.Flags, p.IsOptional, p.Element});
  }
  return context.AddToContextMask(LambdaTypeRef::Create(&context, returnType, kMixed, descriptions));
}

TypeRefMask TypeRefMaskParser::Array(const Data& data, Text::Span, const TypeRefMask& element) {
  if (element.Mask() == 0) return data.MaskContext->GetArrayTypeMask();
  return data.MaskContext->GetArrayTypeMask(element);
}

TypeRefMask TypeRefMaskParser::StructuredArray(const Data& data, Text::Span, const Pairs& entries) {
  std::vector<TypeRefArrayItem> items;
  items.reserve(entries.size());
  for (const auto& e : entries) items.push_back(TypeRefArrayItem{e.Name.value_or(std::u16string()), e.Element});
  return data.MaskContext->GetArrayTypeMask(std::span<const TypeRefArrayItem>(items));
}

TypeRefMask TypeRefMaskParser::Object(const Data& data, Text::Span, const Pairs* properties) {
  TypeRefContext& context = *data.MaskContext;
  if (!properties || properties->empty()) {
    const TypeRefMask object = context.GetObjectTypeMask();
    return object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
  }
  std::vector<TypeRefArrayItem> items;
  items.reserve(properties->size());
  for (const auto& p : *properties) items.push_back(TypeRefArrayItem{p.Name.value_or(std::u16string()), p.Element});
  return context.AddToContextMask(std::make_shared<const StructuredObjectTypeRef>(std::move(items)));
}

std::optional<bool> TypeRefMaskParser::EvaluateCondition(const Data& data, const Condition& condition) {
  // Conditions test the arguments or the environment of a call, which only a
  // function call context knows; without one both branches stay possible.
  return EvaluateConditionAtCall(data, condition);
}

TypeRefMask TypeRefMaskParser::ConditionalReturn(const Data& data, Text::Span, const Condition&, std::optional<bool> evaluation,
                                                 const TypeRefMask& thenType, const TypeRefMask& elseType) {
  if (evaluation) return *evaluation ? thenType : elseType;
  return Detail::MergeMixedAware(*data.MaskContext, thenType, elseType);
}

TypeRefMask TypeRefMaskParser::Nullable(const Data& data, Text::Span, const TypeRefMask& inner) {
  return inner | data.MaskContext->GetNullTypeMask();
}

TypeRefMask TypeRefMaskParser::Union(const Data& data, const TypeRefMask& left, const TypeRefMask& right) {
  return Detail::MergeMixedAware(*data.MaskContext, left, right);
}

TypeRefMask TypeRefMaskParser::Intersection(const Data& data, const TypeRefMask& left, const TypeRefMask& right) {
  return Detail::MergeMixedAware(*data.MaskContext, left, right);
}

TypeRefMask TypeRefMaskParser::Enclosed(const Data&, Text::Span, const TypeRefMask& inner, bool) { return inner; }

TypeRefMask TypeRefMaskParser::Negation(const Data&, Text::Span, const TypeRefMask& inner) { return inner; }

TypeRefMask TypeRefMaskParser::Literal(const Data& data, Text::Span, std::u16string_view text) {
  TypeRefContext& context = *data.MaskContext;
  if (text.empty()) return kMixed;
  if (text.front() == u'\'' || text.front() == u'"')
    return text.size() == 2 ? context.AddToContextMask(EmptyStringTypeRef::Instance()) : context.GetStringTypeMask();
  if (IsUnicodeNumber(text.front()))
    return text.find(u'.') != std::u16string_view::npos ? context.GetDoubleTypeMask() : context.GetIntTypeMask();
  if (Syntax::EqualsIgnoreCase(text, u"true") || Syntax::EqualsIgnoreCase(text, u"false")) return context.GetBooleanTypeMask();
  return kMixed;
}

TypeRefMask TypeRefMaskParser::Offset(const Data& data, const TypeRefMask& target, Text::Span, Text::Span, std::u16string_view key) {
  Value value;
  if (!TryParseValue(key, value) || !std::holds_alternative<std::u16string>(value)) return kMixed;
  const std::u16string& text = std::get<std::u16string>(value);
  for (auto e = data.MaskContext->GetTypes(target).GetEnumerator(); e.MoveNext();) {
    const ITypeRef* type = e.Current().get();
    const std::vector<TypeRefArrayItem>* items = nullptr;
    if (auto* object = FastCast<const StructuredObjectTypeRef>(type))
      items = &object->Properties();
    else if (FastCast<const ArrayTypeRefWithKeys>(type))
      items = type->ArrayItems();
    if (!items) continue;
    for (const auto& item : *items)
      if (item.Key == text) return item.Mask;
  }
  return kMixed;
}

TypeRefMask TypeRefMaskParser::TemplateType(const Data& data, Text::Span, const TypeRefMask& first, const TypeRefMask& second,
                                            std::u16string_view templateName, Text::Span) {
  TypeRefContext& context = *data.MaskContext;
  const ITypeRef* classType = nullptr;
  for (auto e = context.GetTypes(second, context.IsObjectMask()).GetEnumerator(); e.MoveNext();)
    if (!e.Current()->IsPrimitiveType()) {
      classType = e.Current().get();
      break;
    }
  if (!classType) return kMixed;
  // With a call the class graph finds the argument through bound base classes;
  // without one only the type itself can carry it.
  TypeRefMask mask = first;
  for (int pass = 0; pass < 3 && !mask.IsVoid() && !mask.IsAnyType(); ++pass) {
    TypeRefMask next = 0;
    bool follow = false;
    for (auto e = context.GetTypes(mask).GetEnumerator(); e.MoveNext();) {
      const ITypeRef* type = e.Current().get();
      if (auto* argument = FastCast<const TemplateArgumentTypeRef>(type)) {
        next = argument->OfType();
        follow = true;
        continue;
      }
      if (!type->IsObject()) continue;
      if (const FunctionCallContext* call = CallOf(data)) {
        TypeRefMask found;
        if (TryGetTemplateTypeOfBase(*call, context, *type, classType->QualifiedName(), templateName, found)) return found;
        continue;
      }
      if (type->QualifiedName().Equals(classType->QualifiedName()) && type->TypeArguments().size() == 1) return type->TypeArguments()[0];
    }
    if (!follow) break;
    mask = next;
  }
  return kMixed;
}

bool TypeRefMaskParser::TryParseValue(std::u16string_view text, Value& value) {
  if (Syntax::EqualsIgnoreCase(text, u"null")) {
    value = std::monostate{};
    return true;
  }
  if (Syntax::EqualsIgnoreCase(text, u"true") || Syntax::EqualsIgnoreCase(text, u"false")) {
    value = Syntax::EqualsIgnoreCase(text, u"true");
    return true;
  }
  // A whole 32-bit integer, read the same whatever the locale.
  std::u16string_view digits = text;
  while (!digits.empty() && IsBlank(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && IsBlank(digits.back())) digits.remove_suffix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == u'-' || digits.front() == u'+')) {
    negative = digits.front() == u'-';
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits.size() <= 10) {
    int64_t number = 0;
    bool ok = true;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') {
        ok = false;
        break;
      }
      number = number * 10 + (c - u'0');
    }
    if (negative) number = -number;
    if (ok && number >= INT32_MIN && number <= INT32_MAX) {
      value = static_cast<int32_t>(number);
      return true;
    }
  }
  if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') {
    value = std::u16string(text.substr(1, text.size() - 2));
    return true;
  }
  return false;
}

std::optional<bool> TypeRefMaskParser::ResolveOperation(std::u16string_view op, int32_t c) {
  if (op == u"==") return c == 0;
  if (op == u"!=") return c != 0;
  if (op == u"<=") return c <= 0;
  if (op == u">=") return c >= 0;
  if (op == u"<") return c < 0;
  if (op == u">") return c > 0;
  return std::nullopt;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
