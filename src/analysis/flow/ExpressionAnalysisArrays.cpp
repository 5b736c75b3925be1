// Array items ($a[k], $a[], $GLOBALS[...]), the widening of a variable written
// through an item, array literals typed as shapes, and destructuring.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Variables.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Helpers::ExpressionValue;
using PHP::Nodes::TypeRef::TypeRefArrayItem;

namespace {

// The items of an array literal being typed. The first `Used` entries are
// this literal's; the entries past them are kept from earlier literals with
// their keys' room, so that a key's text is copied into a string that has
// room for it already rather than into a new one.
struct ShapeItems {
  // The entries kept for the next literal; more are freed when it is given back.
  static constexpr size_t KeptItems = 64;
  std::vector<TypeRefArrayItem> Items;
  size_t Used = 0;

  void Add(std::u16string_view key, TypeRefMask mask) {
    if (Used == Items.size()) {
      Items.push_back(TypeRefArrayItem{std::u16string(key), mask});
    } else {
      TypeRefArrayItem& item = Items[Used];
      item.Key.assign(key);
      item.Mask = mask;
    }
    ++Used;
  }
  std::span<const TypeRefArrayItem> View() const { return {Items.data(), Used}; }
};

Utilities::ObjectPool<ShapeItems>& ShapeItemLists() {
  static Utilities::ObjectPool<ShapeItems> pool([] { return std::make_unique<ShapeItems>(); }, [](ShapeItems& items) {
    items.Used = 0;
    if (items.Items.size() > ShapeItems::KeptItems) items.Items.resize(ShapeItems::KeptItems);
  });
  return pool;
}

// The text of a key that is a string literal: a view of the tree's text, or
// of `copy` for a literal that makes its text; false for any other key.
bool ViewStringKey(const Expression* key, std::u16string& copy, std::u16string_view& text) {
  auto* literal = FastCast<const StringLiteral>(key);
  if (!literal) return false;
  if (auto* simple = FastCast<const StringLiteral::Utf8SimpleStringLiteral>(literal)) {
    text = simple->Value();
  } else if (auto* plain = FastCast<const StringLiteral::Utf8StringLiteral>(literal)) {
    text = plain->Value();
  } else {
    copy = literal->ToString();
    text = copy;
  }
  return true;
}

std::u16string Numeral(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

bool HoldsExpressionTypes(const LocalsState& state) {
  const LocalsState::ExpressionTypeMap* types = state.ExpressionTypes();
  return types && !types->empty();
}

TypeRefMask WithoutSlots(TypeRefMask mask, TypeRefMask removed) {
  return TypeRefMask(mask.Mask() & ~(removed.Mask() & TypeRefMask::TypeSlotsMask));
}

}  // namespace

// ---- writing through an item ----

TypeRefMask ExpressionAnalysisVisitor::HandleLocalVarEnsureArray(int32_t index, TypeRefMask current, TypeRefMask item) {
  TypeRefContext& ctx = TypeCtx();
  State().SetVarInitialized(index, true);
  if (current.IsAnyType() || ctx.IsObject(current)) return current;
  const TypeRefMask arrays = ctx.GetArraysFromMask(current);
  const bool extend = !arrays.IsVoid() && !arrays.IsAnyType() && !TypeRef::Helpers::TypeHelpers::IsEmptyArray(arrays, ctx);
  if (extend) {
    // Only what the arrays do not hold yet is new.
    for (const auto& type : ctx.GetTypes(arrays)) {
      if (item.IsVoid()) break;
      const TypeRefMask element = type->ElementType();
      if (item.IsAnyType()) {
        if (ctx.IsMixed(element)) {
          item = 0;
          break;
        }
        continue;
      }
      if (!element.IsAnyType()) item = WithoutSlots(item, element);
    }
    if (item.IsVoid()) return current;
  }
  // Arrays written into an array are not nested in its type.
  const TypeRefMask nested = ctx.GetArraysFromMask(item);
  if (!nested.IsVoid()) item = WithoutSlots(item, nested) | PlainArrayMask();
  const TypeRefMask type = extend ? current | ctx.GetArrayTypeMask(item) : ctx.GetArrayTypeMask(item);
  State().SetVarInternal(index, type);
  return type;
}

// ---- items ----

void ExpressionAnalysisVisitor::VisitItemUse(ItemUse& x, Access access) {
  TypeRefMask type;
  Expression* index = x.Index();
  if (NameUtils::IsGlobalVar(&x)) {
    if (index) HandleArrayIndex(index);
    if (access.IsWrite()) {
      type = access.Mask;
    } else {
      type = TypeRefMask::AnyType();
      std::u16string name;
      if (NameUtils::TryGetGlobalVarName(&x, name)) type = HandleGlobalVar(name, index ? index->Span() : x.Span());
    }
  } else {
    Access arrayAccess = access;
    if (access.IsWrite()) {
      arrayAccess = Access::EnsureArray(access.Mask);
    } else if (access.IsEnsureArray()) {
      arrayAccess = Access::EnsureArray(TypeCtx().GetArrayTypeMask(access.Mask));
      arrayAccess.Flags |= access.Flags & Access::CheckFlag;
    } else if (access.IsReadByRef()) {
      arrayAccess = Access::EnsureArray(TypeRefMask::AnyType());
      arrayAccess.Flags |= Access::CheckFlag;  // &$a[k] makes the array
    }
    VisitWithAccess(x.Array(), arrayAccess);
    if (index) HandleArrayIndex(index);
    type = HandleArrayItemUse(x.Array(), index, access, false);
    if (type.Mask() == 0 && !access.IsWrite()) type = TypeRefMask::AnyType();
  }
  // An item is no plain variable: only a state that holds expression types
  // can know one for it.
  TypeRefMask narrowed;
  if (HoldsExpressionTypes(State()) && State().TryGetExpressionType(&x, narrowed)) type = narrowed;
  x.SetTypeMask(type.Mask());
}

TypeRefMask ExpressionAnalysisVisitor::HandleArrayItemUse(Expression* array, Expression* index, Access access, bool) {
  if (access.IsWrite()) return access.Mask;
  const TypeRefMask arrayMask = array ? TypeRefMask(array->TypeMask()) : TypeRefMask::AnyType();
  // Only the item of a known array type is looked up by its key: for any
  // other the key's text is not copied out.
  if (arrayMask.IsAnyType() || !TypeCtx().IsArray(arrayMask)) return TypeCtx().GetElementType(arrayMask, 1, nullptr);
  // The key is copied into room kept for this thread, no new string made
  // for it: the lookup below walks no tree, so no other key takes the room
  // meanwhile.
  thread_local std::u16string key;
  std::u16string copy;
  std::u16string_view text;
  const bool hasKey = index && ViewStringKey(index, copy, text);
  if (hasKey) key.assign(text);
  return TypeCtx().GetElementType(arrayMask, 1, hasKey ? &key : nullptr);
}

// ---- literals ----

TypeRefMask ExpressionAnalysisVisitor::HandleArrayItem(ArrayItem& item) {
  if (item.Key) HandleArrayIndex(item.Key);
  if (!item.Value) return 0;
  VisitWithAccess(item.Value, item.IsByRef() ? Access::ReadByRef() : Access::Read());
  if (item.IsSpread()) return TypeCtx().GetElementType(item.Value->TypeMask(), 0, nullptr);
  return item.Value->TypeMask();
}

void ExpressionAnalysisVisitor::VisitArrayEx(ArrayEx& x) {
  TypeRefContext& ctx = TypeCtx();
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(arrayDepth_);
  if (x.Items().empty()) {
    x.SetTypeMask(ctx.GetArrayTypeMask(TypeRefMask(0)).Mask());
    return;
  }
  Utilities::ObjectPoolScope<ShapeItems> scope(ShapeItemLists().Allocate(), ShapeItemLists());
  ShapeItems& shape = *scope;
  const bool nestedLiteral = FastCast<ArrayEx>(x.ContainingElement()) != nullptr;
  TypeRefMask all = 0;
  for (ArrayItem& item : x.Items()) {
    if (item.IsEmpty()) continue;
    TypeRefMask t = arrayDepth_ > MaxArrayDepth ? TypeRefMask::AnyType() : HandleArrayItem(item);
    if (t.IsSingleType() && ctx.IsMixed(t)) t = TypeRefMask::AnyType();
    if (!t.IsVoid() && !t.IsAnyType() && ctx.IsArray(t)) {
      // At most two levels of array structure are kept.
      const TypeRefMask element = ctx.GetElementType(t, 0, nullptr);
      if (nestedLiteral || (!element.IsVoid() && !element.IsAnyType() && ctx.IsArray(element))) {
        const TypeRefMask plain = PlainArrayMask();
        t = plain.IsAnyType() ? plain : WithoutSlots(t, ctx.GetArraysFromMask(t)) | plain;
      }
    }
    std::u16string copy;
    std::u16string_view key;
    if (!item.Key || !ViewStringKey(item.Key, copy, key)) key = {};
    shape.Add(key, t);
    all |= t;
  }
  const TypeRefMask type = IsShallowMode() ? ctx.GetArrayTypeMask(all) : ctx.GetArrayTypeMask(shape.View());
  x.SetTypeMask(type.Mask());
}

// ---- destructuring ----

void ExpressionAnalysisVisitor::VisitListEx(ArrayEx& x, Access access) {
  TypeRefContext& ctx = TypeCtx();
  CheckCannotPassByRef(&x, access);
  const TypeRefMask fallback = ctx.GetElementType(access.Mask, 0, nullptr);
  std::optional<std::vector<TypeRefArrayItem>> shape;
  TypeRef::Helpers::TypeHelpers::CollectArrayItems(ctx, access.Mask, shape);
  std::unordered_map<std::u16string, TypeRefMask> byKey;
  if (shape) {
    for (const auto& item : *shape) byKey.emplace(item.Key, item.Mask);
  }
  int64_t position = 0;
  for (ArrayItem& item : x.Items()) {
    if (item.IsEmpty()) {
      ++position;
      continue;
    }
    int64_t integerKey = 0;
    const bool integer = item.Key && Syntax::SemanticEqualityExtensions::IsInteger(item.Key, integerKey);
    if (integer) position = integerKey;
    std::optional<std::u16string> key;
    std::u16string text;
    if (!item.Key || integer) key = Numeral(position);
    else if (Syntax::SemanticEqualityExtensions::IsStringLiteral(item.Key, text)) key = std::move(text);
    else VisitElement(item.Key);
    TypeRefMask type = fallback;
    if (key) {
      auto it = byKey.find(*key);
      if (it != byKey.end()) type = it->second;
    }
    if (auto* nested = FastCast<ArrayEx>(item.Value)) {
      VisitListEx(*nested, Access::Write(type, Text::Span::Invalid()));
    } else if (FastCast<VariableUse>(item.Value)) {
      HandleAssignmentOperation(item.Value, type, access.ValueSpan, Operations::AssignValue, ExpressionValue::Unknown());
    }
    if (!item.Key) ++position;
  }
  x.SetTypeMask(access.Mask.Mask());
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
