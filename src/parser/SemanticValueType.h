#pragma once
// The value that travels with a token from the lexer to the parser and along the
// parser's value stack: one 64-bit numeric word shared by all numeric views, and a
// reference part (two object slots, a flag byte and a view of source text with
// its owner). Copying copies the slots, never what they refer to.
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "parser/HereDocTokenValue.h"
#include "platform/Exceptions.h"
#include "platform/ForceInline.h"
#include "syntax/IStringLiteralValue.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {

using SharedString = std::shared_ptr<const std::u16string>;

// What an object slot holds. Getters check it; asking for the wrong kind is a
// programming error and fails as a bad cast.
enum class ValueObjectKind : uint8_t {
  None = 0,
  String,         // std::u16string
  HereDoc,        // HereDocTokenValue
  StringLiteral,  // IStringLiteralValue
  NameArray,      // the namespace parts of a qualified name
  SourceText,     // std::u16string_view of characters the reader keeps alive
  Node,           // syntax nodes, lists and the parser's records: owned by the tree,
  NodeList,       // held without a reference count
  Other,
};

struct ObjectRef {
  std::shared_ptr<const void> Pointer;
  ValueObjectKind Kind = ValueObjectKind::None;

  ObjectRef() = default;
  ObjectRef(std::shared_ptr<const void> pointer, ValueObjectKind kind)
      : Pointer(std::move(pointer)), Kind(kind) {
    if (!Pointer) Kind = ValueObjectKind::None;
  }
  static ObjectRef FromString(SharedString s) { return ObjectRef(std::move(s), ValueObjectKind::String); }
  // A pointer into storage owned elsewhere (a syntax tree's arena): no reference count.
  static ObjectRef Borrowed(const void* p, ValueObjectKind kind) {
    return ObjectRef(std::shared_ptr<const void>(std::shared_ptr<const void>(), p), kind);
  }

  explicit operator bool() const { return Pointer != nullptr; }
  const void* Get() const { return Pointer.get(); }
};

// Makes the strings of names whose values were put on the parser's stack
// before their strings were looked up (see SemanticValueType::AssignPending).
class IPendingStrings {
 public:
  // The string for the name's text; it stays good while the maker's values
  // are in use.
  virtual const std::u16string* PendingString(std::u16string_view text) const = 0;

 protected:
  ~IPendingStrings() = default;
};

// A read-only view of characters together with the object that owns them (none when
// the view points into text whose owner the consumer keeps alive itself).
struct TextMemory {
  std::shared_ptr<const void> Owner;
  std::u16string_view View;
};

struct ReferenceTypes {
  ObjectRef Object;
  ObjectRef Object2;
  uint8_t Flag = 0;
  TextMemory Memory;
};

// The object slot and the view are kept in the value itself; the rarely used
// parts (the second slot and an owner of the text memory) live in a record of
// their own, so that the value is small and copying it mostly copies one shared
// pointer.
class SemanticValueType {
 public:
  SemanticValueType() = default;
  SemanticValueType(const SemanticValueType& other)
      : word_(other.word_),
        object_(other.object_),
        view_(other.view_),
        extra_(other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr),
        flag_(other.flag_) {}
  SemanticValueType(SemanticValueType&&) noexcept = default;
  SemanticValueType& operator=(const SemanticValueType& other) {
    word_ = other.word_;
    AssignShared(object_.Pointer, other.object_.Pointer);
    object_.Kind = other.object_.Kind;
    view_ = other.view_;
    flag_ = other.flag_;
    if (other.extra_) {
      extra_ = std::make_unique<Extra>(*other.extra_);
    } else {
      extra_.reset();
    }
    return *this;
  }
  // The parser moves results onto its stack all the time, mostly over a slot
  // that holds a node (no reference count) or nothing, from a value without
  // the record: that move only exchanges members and stays inline. Anything
  // else, which may have to let go of what it held, takes the out-of-line way.
  QUILLON_FORCE_INLINE SemanticValueType& operator=(SemanticValueType&& other) noexcept {
    if (!extra_ && !other.extra_ && !HasOwner(object_.Pointer)) [[likely]] {
      // Taken out before anything is written, so that letting go of it is
      // seen to count nothing.
      std::shared_ptr<const void> old = std::move(object_.Pointer);
      object_.Pointer.swap(other.object_.Pointer);
      word_ = other.word_;
      object_.Kind = other.object_.Kind;
      view_ = other.view_;
      flag_ = other.flag_;
      return *this;
    }
    MoveAssignSlow(std::move(other));
    return *this;
  }
  ~SemanticValueType() = default;

  // A token's value as the parser's stack takes it: the same as assigning
  // `token`, and with `text` the same as then attaching it as text memory
  // without an owner (the token's source characters beside its value). A
  // fresh stack slot is empty and most token values hold a string or
  // nothing, so that case copies the members and counts one reference.
  void AssignToken(const SemanticValueType& token) {
    if (!object_.Pointer && !extra_ && !token.extra_) [[likely]] {
      CopyPlain(token);
      view_ = token.view_;
      return;
    }
    *this = token;
  }
  void AssignToken(const SemanticValueType& token, std::u16string_view text) {
    if (!object_.Pointer && !extra_ && !token.extra_) [[likely]] {
      CopyPlain(token);
      view_ = text;
      return;
    }
    AssignTokenSlow(token, text);
  }

  // A token's value built by its reader, over any slot: the numeric word,
  // an object slot that counts no reference (`object` is borrowed, its
  // owner kept alive by the reader for as long as the value is used), the
  // given flag and the token's source characters.
  void AssignBorrowed(uint64_t word, ObjectRef object, uint8_t flag, std::u16string_view text) {
    if (extra_ || HasOwner(object_.Pointer)) [[unlikely]] Reset();
    AssignBorrowedToEmpty(word, std::move(object), flag, text);
  }
  // The same into a value that holds nothing (the parser's empty stack slot
  // for a token), which has nothing to let go of first. The checked build
  // holds the caller to that.
  void AssignBorrowedToEmpty(uint64_t word, ObjectRef object, uint8_t flag, std::u16string_view text) {
#if defined(__SANITIZE_ADDRESS__)
    if (extra_ || HasOwner(object_.Pointer)) throw std::logic_error("a borrowed value assigned over one that holds something");
#endif
    word_ = word;
    // The pointer held has no count to let go of: it is written over as a
    // fresh one, which leaves `object` nothing to release either.
    ::new (static_cast<void*>(&object_.Pointer)) std::shared_ptr<const void>(std::move(object.Pointer));
    object_.Kind = object.Kind;
    view_ = text;
    flag_ = flag;
  }
  // Marks a string of the object slot that is one of the parsing thread's
  // string table (held without a count by the parser, which keeps the
  // table's store alive meanwhile), so that its name is found beside it.
  static constexpr uint8_t TableStringFlag = 0x80;
  bool IsTableString() const { return (flag_ & TableStringFlag) != 0; }
  // A name whose value most readers never ask for (a keyword's): the same as
  // AssignBorrowed with the table's string for `text` and TableStringFlag,
  // but the string is looked up by `maker` only when String() is called.
  // Until then the object slot holds the maker under the string's kind (so
  // that the value still reads as a string), and the view holds the text.
  void AssignPending(uint64_t word, const IPendingStrings* maker, std::u16string_view text) {
    AssignBorrowed(word, ObjectRef::Borrowed(maker, ValueObjectKind::String), TableStringFlag | PendingFlag, text);
  }
  void AssignPendingToEmpty(uint64_t word, const IPendingStrings* maker, std::u16string_view text) {
    AssignBorrowedToEmpty(word, ObjectRef::Borrowed(maker, ValueObjectKind::String), TableStringFlag | PendingFlag,
                          text);
  }

  // Makes this the empty value without building one: only what holds
  // something is released.
  void Reset() noexcept {
    word_ = 0;
    if (object_.Pointer) object_.Pointer.reset();
    object_.Kind = ValueObjectKind::None;
    view_ = {};
    flag_ = 0;
    if (extra_) extra_.reset();
  }

  // Reset for a value that holds nothing counted (a borrowed pointer or
  // nothing, and no record), with stores alone: true when it has been
  // emptied, false (and left as it is) when it holds something to let go of.
  // Inline and without a call, for the values the parser pops.
  QUILLON_FORCE_INLINE bool ResetIfPlain() noexcept {
    if (HasOwner(object_.Pointer) || extra_) return false;
    // Nothing to release: the pointer is written over as a fresh one.
    ::new (static_cast<void*>(&object_.Pointer)) std::shared_ptr<const void>();
    word_ = 0;
    object_.Kind = ValueObjectKind::None;
    view_ = {};
    flag_ = 0;
    return true;
  }

  bool Bool() const { return word_ != 0; }
  void SetBool(bool v) { word_ = v ? 1 : 0; }

  int32_t Kind() const { return static_cast<int32_t>(static_cast<uint32_t>(word_)); }
  void SetKind(int32_t v) { word_ = static_cast<uint64_t>(static_cast<int64_t>(v)); }

  int64_t Long() const { return static_cast<int64_t>(word_); }
  void SetLong(int64_t v) { word_ = static_cast<uint64_t>(v); }

  double Double() const { return std::bit_cast<double>(word_); }
  void SetDouble(double v) { word_ = std::bit_cast<uint64_t>(v); }

  // Low 32 bits the start, high 32 bits the length.
  Text::Span SpanValue() const {
    return Text::Span::Unchecked(static_cast<int32_t>(static_cast<uint32_t>(word_)), static_cast<int32_t>(word_ >> 32));
  }
  void SetSpanValue(Text::Span s) {
    word_ = static_cast<uint64_t>(static_cast<uint32_t>(s.Start)) | (static_cast<uint64_t>(static_cast<uint32_t>(s.Length)) << 32);
  }

  const ObjectRef& Object() const { return object_; }
  // Writes the object slot; clears the second slot, the flag and the text memory.
  void SetObject(ObjectRef o) {
    object_ = std::move(o);
    ClearRest();
  }
  // SetObject(ObjectRef::Borrowed(p, kind)), or of an empty slot for a null
  // `p`; over a slot without a counted object or the record it only writes
  // members.
  QUILLON_FORCE_INLINE void SetBorrowed(const void* p, ValueObjectKind kind) {
    if (extra_ || HasOwner(object_.Pointer)) [[unlikely]] {
      SetBorrowedSlow(p, kind);
      return;
    }
    object_.Pointer = std::shared_ptr<const void>(std::shared_ptr<const void>(), p);
    object_.Kind = p ? kind : ValueObjectKind::None;
    flag_ = 0;
    view_ = {};
  }
  const ObjectRef& Object2() const { return extra_ ? extra_->Object2 : EmptyObject(); }
  uint8_t Flag() const { return flag_; }

  // The object slot as a string, or nullptr when the slot is empty.
  const std::u16string* String() const {
    if (flag_ & PendingFlag) [[unlikely]] return static_cast<const IPendingStrings*>(object_.Get())->PendingString(view_);
    return Get<std::u16string>(object_, ValueObjectKind::String);
  }
  SharedString StringShared() const {
    if (flag_ & PendingFlag) [[unlikely]] return SharedString(SharedString(), String());
    Get<std::u16string>(object_, ValueObjectKind::String);
    return std::static_pointer_cast<const std::u16string>(object_.Pointer);
  }
  void SetString(SharedString s) { SetObject(ObjectRef::FromString(std::move(s))); }
  // The same for a string that lives as long as `owner`. A slot that holds a
  // reference to the same owner already keeps it, without counting it again.
  void SetString(const std::u16string* s, const std::shared_ptr<const void>& owner) {
    std::shared_ptr<const void>& slot = object_.Pointer;
    if (slot && !slot.owner_before(owner) && !owner.owner_before(slot)) {
      slot = std::shared_ptr<const void>(std::move(slot), s);
    } else {
      slot = std::shared_ptr<const void>(owner, s);
    }
    object_.Kind = s ? ValueObjectKind::String : ValueObjectKind::None;
    ClearRest();
  }

  std::shared_ptr<const HereDocTokenValue> HereDocValue() const {
    Get<HereDocTokenValue>(object_, ValueObjectKind::HereDoc);
    return std::static_pointer_cast<const HereDocTokenValue>(object_.Pointer);
  }
  void SetHereDocValue(std::shared_ptr<const HereDocTokenValue> v) { SetObject(ObjectRef(std::move(v), ValueObjectKind::HereDoc)); }

  std::shared_ptr<const IStringLiteralValue> StringLiteral() const {
    Get<IStringLiteralValue>(object_, ValueObjectKind::StringLiteral);
    return std::static_pointer_cast<const IStringLiteralValue>(object_.Pointer);
  }

  TextMemory ReadOnlyMemory_Char() const { return TextMemory{extra_ ? extra_->Owner : nullptr, view_}; }
  // Its view alone, for a reader that keeps the text alive itself.
  std::u16string_view MemoryView() const { return view_; }
  // Written by the lexer: sets the text memory and clears both object slots and the flag.
  void SetReadOnlyMemory_Char(TextMemory m) {
    object_ = {};
    flag_ = 0;
    view_ = m.View;
    SetExtra({}, std::move(m.Owner));
  }
  // Sets the text memory and keeps the object slots and the flag (a token's
  // source characters beside its value).
  void AttachReadOnlyMemory_Char(TextMemory m) {
    // The view of a pending string is its text: the string is made first.
    if (flag_ & PendingFlag) [[unlikely]] MakePending();
    view_ = m.View;
    SetExtra(extra_ ? std::move(extra_->Object2) : ObjectRef(), std::move(m.Owner));
  }

  // A qualified name with its span: the span in the numeric word, the simple name's
  // text in the object slot, the namespace parts in the second slot and the
  // fully-qualified flag in bit 0 of the flag.
  QualifiedNameRef QualifiedNameReference() const {
    const std::u16string* name = String();
    if (name == nullptr) throw Platform::ArgumentNullException("name");
    const auto* namespaces = Get<std::vector<Name>>(Object2(), ValueObjectKind::NameArray);
    if (namespaces == nullptr) throw Platform::ArgumentNullException("namespaces");
    return QualifiedNameRef(SpanValue(), QualifiedName(Name(*name), std::span<const Name>(*namespaces), (flag_ & 1) != 0));
  }
  void SetQualifiedNameReference(const QualifiedNameRef& reference) {
    SetSpanValue(reference.Span);
    auto ns = reference.QualifiedName.Namespaces();
    object_ = ObjectRef::FromString(std::make_shared<const std::u16string>(reference.QualifiedName.Name().Value()));
    flag_ = reference.QualifiedName.IsFullyQualifiedName() ? 1 : 0;
    view_ = {};
    SetExtra(ObjectRef(std::make_shared<const std::vector<Name>>(ns.begin(), ns.end()), ValueObjectKind::NameArray), nullptr);
  }

  ReferenceTypes References() const { return ReferenceTypes{object_, Object2(), flag_, ReadOnlyMemory_Char()}; }
  void SetReferences(ReferenceTypes r) {
    object_ = std::move(r.Object);
    flag_ = r.Flag;
    view_ = r.Memory.View;
    SetExtra(std::move(r.Object2), std::move(r.Memory.Owner));
  }

  // Typed read of an object slot that must hold the given kind or nothing.
  template <class T>
  static const T* Get(const ObjectRef& slot, ValueObjectKind kind) {
    if (!slot) return nullptr;
    if (slot.Kind != kind) throw std::bad_cast();
    return static_cast<const T*>(slot.Get());
  }

 private:
  struct Extra {
    ObjectRef Object2;
    std::shared_ptr<const void> Owner;  // of the text memory
  };
  // A copy of `from` into `to`. When both belong to the same owner (names of
  // one string store, say) the pointer is turned over without counting the
  // owner up and down again.
  static void AssignShared(std::shared_ptr<const void>& to, const std::shared_ptr<const void>& from) {
    if (to && !to.owner_before(from) && !from.owner_before(to)) {
      to = std::shared_ptr<const void>(std::move(to), from.get());
    } else {
      to = from;
    }
  }
  // Into a value that holds no object and no record, from one without a record.
  void CopyPlain(const SemanticValueType& other) {
    word_ = other.word_;
    object_.Pointer = other.object_.Pointer;
    object_.Kind = other.object_.Kind;
    flag_ = other.flag_;
  }
  // Whether `p` shares ownership of something (a borrowed pointer does not).
  static bool HasOwner(const std::shared_ptr<const void>& p) noexcept {
    return std::shared_ptr<const void>().owner_before(p);
  }
  [[gnu::noinline]] void MoveAssignSlow(SemanticValueType&& other) noexcept {
    word_ = other.word_;
    object_ = std::move(other.object_);
    view_ = other.view_;
    extra_ = std::move(other.extra_);
    flag_ = other.flag_;
  }
  [[gnu::noinline]] void SetBorrowedSlow(const void* p, ValueObjectKind kind) {
    SetObject(p ? ObjectRef::Borrowed(p, kind) : ObjectRef());
  }
  [[gnu::noinline]] void AssignTokenSlow(const SemanticValueType& token, std::u16string_view text) {
    *this = token;
    AttachReadOnlyMemory_Char(TextMemory{nullptr, text});
  }
  // Set beside TableStringFlag by AssignPending: the object slot holds the
  // maker and the view the text, until the string is made.
  static constexpr uint8_t PendingFlag = 0x40;
  void MakePending() {
    const std::u16string* s = String();
    object_.Pointer = std::shared_ptr<const void>(std::shared_ptr<const void>(), s);
    flag_ &= static_cast<uint8_t>(~PendingFlag);
    view_ = {};
  }
  static const ObjectRef& EmptyObject() {
    static const ObjectRef empty;
    return empty;
  }
  void ClearRest() {
    extra_.reset();
    flag_ = 0;
    view_ = {};
  }
  void SetExtra(ObjectRef object2, std::shared_ptr<const void> owner) {
    if (!object2 && !owner) {
      extra_.reset();
      return;
    }
    if (!extra_) extra_ = std::make_unique<Extra>();
    extra_->Object2 = std::move(object2);
    extra_->Owner = std::move(owner);
  }

  uint64_t word_ = 0;
  ObjectRef object_;
  std::u16string_view view_;
  std::unique_ptr<Extra> extra_;
  uint8_t flag_ = 0;
};

static_assert(sizeof(SemanticValueType) <= 64, "the value travels along the parser's stacks: keep it small");

}  // namespace Quillon::PHP::Syntax
