#pragma once
// The program's JSON layer: an immutable parsed value (JsonValue) that keeps
// object members in document order with duplicates, each value's raw text as
// it appeared, and integers apart from fractions; and one streaming writer
// (JsonWriter) that produces compact, pure-ASCII JSON.
//
// Reading: JsonValue::Parse throws JsonException for input that is not
// well-formed JSON (including invalid UTF-8 and nesting beyond the limit).
// A JsonValue is a cheap handle (shared ownership of its parsed document), so
// it can be copied into records and queues and outlive the text it came from.
//
// Writing: JsonWriter appends to a string buffer that can be reused between
// messages. Non-ASCII text is escaped as \uXXXX (UTF-16 code units, so
// characters outside the BMP become surrogate pairs).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::Platform {

// Malformed JSON, or a JSON value of the wrong kind for what is being read.
class JsonException : public std::runtime_error {
 public:
  explicit JsonException(const std::string& message) : std::runtime_error(message) {}
};

enum class JsonValueKind : uint8_t {
  Undefined,  // no value at all (a member that is absent), not a JSON null
  Null,
  False,
  True,
  Number,
  String,
  Array,
  Object,
};

const char* ToString(JsonValueKind kind);

struct JsonReadOptions {
  // Deepest nesting of arrays and objects accepted; deeper input is an error.
  // Values above 1000 count as 1000.
  int MaxDepth = 256;
  // Longest input accepted, in bytes.
  size_t MaxLength = size_t(1) << 30;
};

namespace Detail {
struct JsonDocumentData;
}

class JsonMember;
class JsonArrayRange;
class JsonObjectRange;

class JsonValue {
 public:
  // The undefined value.
  JsonValue() = default;

  // Parses one complete JSON text (UTF-8). Whitespace around the value is
  // allowed, anything else after it is an error.
  static JsonValue Parse(std::string_view utf8, const JsonReadOptions& options = {});

  JsonValueKind Kind() const;
  bool IsUndefined() const { return Kind() == JsonValueKind::Undefined; }
  bool IsNull() const { return Kind() == JsonValueKind::Null; }
  bool IsBoolean() const { return Kind() == JsonValueKind::True || Kind() == JsonValueKind::False; }
  bool IsNumber() const { return Kind() == JsonValueKind::Number; }
  bool IsString() const { return Kind() == JsonValueKind::String; }
  bool IsArray() const { return Kind() == JsonValueKind::Array; }
  bool IsObject() const { return Kind() == JsonValueKind::Object; }

  // The value's text exactly as it appeared in the input (for strings with
  // their quotes and escapes); empty for the undefined value.
  std::string_view RawText() const;

  // Booleans. GetBoolean throws JsonException for anything else.
  bool GetBoolean() const;

  // Numbers. A number is an integer only when written without fraction or
  // exponent (7, not 7.0 or 7e0) and when it fits a signed 64-bit integer.
  bool IsInteger() const;
  std::optional<int64_t> TryGetInt64() const;
  std::optional<int32_t> TryGetInt32() const;
  // Any number as a double (integers converted; out-of-range magnitudes give
  // infinity). Throws JsonException for a non-number.
  double GetDouble() const;

  // Strings, unescaped. Throws JsonException for a non-string.
  std::string_view GetStringUtf8() const;
  std::u16string GetString() const;
  // Compares a string value with the given UTF-8 text; false for non-strings.
  bool StringEquals(std::string_view utf8) const;

  // Arrays and objects: the number of elements or members (0 otherwise).
  size_t Count() const;
  // Array element i; throws IndexOutOfRangeException when out of range or not
  // an array.
  JsonValue operator[](size_t index) const;
  JsonArrayRange Elements() const;   // empty for non-arrays
  JsonObjectRange Members() const;   // empty for non-objects, document order, duplicates kept
  // The last member of that name (the one a record reader keeps), or the
  // undefined value when there is none or this is not an object.
  JsonValue Find(std::string_view name) const;

  // Two values are the same when they come from the same place of the same
  // parsed document.
  bool SameAs(const JsonValue& other) const { return doc_ == other.doc_ && index_ == other.index_; }

  // Compact JSON text of the value, pure ASCII (as JsonWriter writes it).
  std::string ToJsonString() const;

 private:
  friend class JsonMember;
  friend class JsonArrayRange;
  friend class JsonObjectRange;
  friend struct Detail::JsonDocumentData;
  JsonValue(std::shared_ptr<const Detail::JsonDocumentData> doc, uint32_t index)
      : doc_(std::move(doc)), index_(index) {}

  std::shared_ptr<const Detail::JsonDocumentData> doc_;
  uint32_t index_ = 0;
};

// One member of an object: its unescaped name (UTF-8) and its value.
class JsonMember {
 public:
  std::string_view Name() const;
  const JsonValue& Value() const { return value_; }
  bool NameIs(std::string_view name) const { return Name() == name; }

 private:
  friend class JsonObjectRange;
  explicit JsonMember(JsonValue value) : value_(std::move(value)) {}
  JsonValue value_;
};

class JsonArrayRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JsonValue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JsonValue;
    JsonValue operator*() const;
    iterator& operator++() { ++pos_; return *this; }
    iterator operator++(int) { iterator t = *this; ++pos_; return t; }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    friend class JsonArrayRange;
    iterator(const JsonArrayRange* range, size_t pos) : range_(range), pos_(pos) {}
    const JsonArrayRange* range_ = nullptr;
    size_t pos_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, count_); }
  size_t size() const { return count_; }

 private:
  friend class JsonValue;
  JsonArrayRange(const JsonValue& owner);
  std::shared_ptr<const Detail::JsonDocumentData> doc_;
  size_t first_ = 0, count_ = 0;
};

class JsonObjectRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JsonMember;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JsonMember;
    JsonMember operator*() const;
    iterator& operator++() { ++pos_; return *this; }
    iterator operator++(int) { iterator t = *this; ++pos_; return t; }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    friend class JsonObjectRange;
    iterator(const JsonObjectRange* range, size_t pos) : range_(range), pos_(pos) {}
    const JsonObjectRange* range_ = nullptr;
    size_t pos_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, count_); }
  size_t size() const { return count_; }

 private:
  friend class JsonValue;
  JsonObjectRange(const JsonValue& owner);
  std::shared_ptr<const Detail::JsonDocumentData> doc_;
  size_t first_ = 0, count_ = 0;
};

// Parses the text of a JSON number (strict JSON grammar, nothing around it).
// Returns false when the text is not a JSON number. isInteger tells whether it
// was written without fraction and exponent and fits int64; asInt64 is then
// its value. asDouble is always set on success (infinity beyond the range).
bool ParseJsonNumber(std::string_view text, bool& isInteger, int64_t& asInt64, double& asDouble);

// A property name or string value escaped and quoted once, to be written many
// times without re-escaping.
class JsonEncodedText {
 public:
  explicit JsonEncodedText(std::string_view utf8);
  // The unescaped text.
  std::string_view Value() const { return value_; }
  // The quoted, escaped JSON string.
  std::string_view Encoded() const { return encoded_; }

 private:
  std::string value_;
  std::string encoded_;
};

// The one JSON writer. Writes into a caller-owned buffer (appending), compact,
// pure ASCII. Misuse (a value where a property name is due, unbalanced ends)
// is an InvalidOperationException rather than malformed output.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& buffer) : out_(buffer) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void WriteStartObject();
  void WriteEndObject();
  void WriteStartArray();
  void WriteEndArray();

  void WritePropertyName(std::string_view utf8);
  void WritePropertyName(std::u16string_view utf16);
  void WritePropertyName(const JsonEncodedText& name);

  void WriteNullValue();
  void WriteBooleanValue(bool value);
  void WriteNumberValue(int64_t value);
  void WriteNumberValue(int32_t value) { WriteNumberValue(static_cast<int64_t>(value)); }
  void WriteNumberValue(uint32_t value) { WriteNumberValue(static_cast<int64_t>(value)); }
  // Shortest text that reads back as the same double; NaN and infinities are
  // not JSON and throw ArgumentException.
  void WriteNumberValue(double value);
  void WriteStringValue(std::string_view utf8);
  void WriteStringValue(std::u16string_view utf16);
  void WriteStringValue(const char* utf8) { WriteStringValue(std::string_view(utf8)); }
  void WriteStringValue(const char16_t* utf16) { WriteStringValue(std::u16string_view(utf16)); }
  void WriteStringValue(const JsonEncodedText& value);
  // One string made of first followed by second, without building the joined
  // text first.
  void WriteStringValue(std::u16string_view first, std::u16string_view second);
  // A parsed value, re-written compactly (numbers keep their original text).
  // The undefined value is written as null.
  void WriteValue(const JsonValue& value);

  // Property shorthands: name followed by the value.
  void WriteString(const JsonEncodedText& name, std::u16string_view value) { WritePropertyName(name); WriteStringValue(value); }
  void WriteString(std::string_view name, std::u16string_view value) { WritePropertyName(name); WriteStringValue(value); }
  void WriteString(std::string_view name, std::string_view utf8) { WritePropertyName(name); WriteStringValue(utf8); }
  void WriteNumber(const JsonEncodedText& name, int64_t value) { WritePropertyName(name); WriteNumberValue(value); }
  void WriteNumber(std::string_view name, int64_t value) { WritePropertyName(name); WriteNumberValue(value); }
  void WriteBoolean(const JsonEncodedText& name, bool value) { WritePropertyName(name); WriteBooleanValue(value); }
  void WriteBoolean(std::string_view name, bool value) { WritePropertyName(name); WriteBooleanValue(value); }
  void WriteNull(const JsonEncodedText& name) { WritePropertyName(name); WriteNullValue(); }
  void WriteNull(std::string_view name) { WritePropertyName(name); WriteNullValue(); }

  // Depth of open containers; 0 once a complete value has been written.
  size_t Depth() const { return stack_.size(); }
  std::string& Buffer() { return out_; }

 private:
  void BeforeValue();
  void BeforeName();

  std::string& out_;
  // One entry per open container: 'o' object awaiting a name, 'v' object
  // awaiting the value of a written name, 'a' array.
  std::vector<char> stack_;
  bool needComma_ = false;
};

// Appends the JSON string form (quotes included, pure ASCII) of the text.
void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonString(std::string& out, std::u16string_view utf16);

}  // namespace Quillon::Platform
