/*
 * Parses JSON into a compact read-only tree and writes JSON back out. JsonValue::Parse copies the
 * input, lets Builder walk it once with simdjson's on-demand iterator, and returns a handle made
 * of the shared document and a node index. Handles for children share that document and keep it
 * alive. Strings are unescaped once while parsing, whereas numbers are converted from their raw
 * text at each read. The writer appends straight to a string; BeforeValue and BeforeName check the
 * nesting state and place the commas, so they must run before the text they introduce.
 */
#include "platform/Json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::Platform {

namespace Detail {

// One parsed value. Containers list their children in JsonDocumentData::children
// [a, a + b); strings keep their unescaped text in strings [a, a + b). Numbers
// are validated when parsed and converted again from their raw text when read,
// which keeps nodes small: the whole tree stays within a small multiple of the
// input's size.
struct JsonNode {
  // The place of the value's own text in source; a string's includes its quotes. Parse refuses
  // longer inputs, so 32 bits suffice for offsets into source and into strings.
  uint32_t rawOffset = 0;
  uint32_t rawLength = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t keyOffset = 0;  // member name in strings, for members of objects
  uint32_t keyLength = 0;
  JsonValueKind kind = JsonValueKind::Undefined;
};

// Owns all that a JsonValue refers to. Views from RawText and GetStringUtf8 point into source and
// strings, so they must not outlive the last handle to the document.
struct JsonDocumentData {
  simdjson::padded_string source;
  std::vector<JsonNode> nodes;
  std::vector<uint32_t> children;
  std::string strings;

  static JsonValue Root(std::shared_ptr<const JsonDocumentData> doc) { return JsonValue(std::move(doc), 0); }
  static JsonValue At(const std::shared_ptr<const JsonDocumentData>& doc, uint32_t index) { return JsonValue(doc, index); }
};

}  // namespace Detail

using Detail::JsonDocumentData;
using Detail::JsonNode;

const char* ToString(JsonValueKind kind) {
  switch (kind) {
    case JsonValueKind::Undefined: return "Undefined";
    case JsonValueKind::Null: return "Null";
    case JsonValueKind::False: return "False";
    case JsonValueKind::True: return "True";
    case JsonValueKind::Number: return "Number";
    case JsonValueKind::String: return "String";
    case JsonValueKind::Array: return "Array";
    case JsonValueKind::Object: return "Object";
  }
  return "Unknown";
}

// ---------------------------------------------------------------------------
// Numbers

bool ParseJsonNumber(std::string_view text, bool& isInteger, int64_t& asInt64, double& asDouble) {
  // The grammar is checked by hand because from_chars is laxer than JSON: it would take "01", "1."
  // or "inf". On failure none of the outputs is touched.
  size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') ++i;
  if (i >= n) return false;
  // A leading zero must stand alone: for "01" the scan stops after the 0, and the check that all
  // text was consumed refuses it.
  if (text[i] == '0') {
    ++i;
  } else if (text[i] >= '1' && text[i] <= '9') {
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  } else {
    return false;
  }
  // A fraction or an exponent makes the number a non-integer whatever its value, so "1.0" and
  // "1e3" come out only as doubles.
  bool integral = true;
  if (i < n && text[i] == '.') {
    integral = false;
    ++i;
    size_t digits = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    integral = false;
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
  }
  if (i != n) return false;

  isInteger = false;
  if (integral) {
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + n, v);
    // An integer outside int64 falls through to the double conversion: 9223372036854775808 yields
    // isInteger false and a double of about 9.22e18.
    if (r.ec == std::errc() && r.ptr == text.data() + n) {
      isInteger = true;
      asInt64 = v;
      asDouble = static_cast<double>(v);
      return true;
    }
  }
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + n, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: infinity for huge magnitudes, zero for tiny ones.
    std::string copy(text);
    // from_chars leaves d unchanged on a range error and does not say which end was passed, so
    // strtod decides. It needs a terminated string, hence the copy.
    d = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  asDouble = d;
  return true;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// simdjson's raw token runs up to the next token, so it can carry spaces that must go before the
// text is compared or measured.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsJsonSpace(s.back())) s.remove_suffix(1);
  return s;
}

void AppendUtf8(std::string& out, uint32_t cp) { AppendCodePointUtf8(cp, out); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads four hex digits without moving p. On failure v may hold a partial value, so it counts only
// when the result is true.
bool ReadHex4(const char* p, const char* end, uint32_t& v) {
  if (end - p < 4) return false;
  v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = HexValue(p[k]);
    if (h < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(h);
  }
  return true;
}

// The first quote or backslash at or after p (or end), eight bytes at a time.
const char* SkipPlain(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // The xor turns each matching byte into zero, and the hit expression is nonzero exactly when
    // some byte is zero. For a quote, 0 - 1 sets the high bit and ~0 keeps it; for 'a', 0x61 ^
    // 0x22 = 0x43 and 0x42 has no high bit. A borrow can mark a further byte, but only beside a
    // real match, and the byte loop then finds the exact place.
    uint64_t q = w ^ (kOnes * '"');
    uint64_t b = w ^ (kOnes * '\\');
    uint64_t hit = ((q - kOnes) & ~q & kHigh) | ((b - kOnes) & ~b & kHigh);
    if (hit) break;
    p += 8;
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// Decodes UTF-8 that is known to be well formed (the reader validated the
// input and its unescaping only produces valid sequences).
void AppendValidUtf8AsUtf16(std::string_view s, std::u16string& out) {
  size_t start = out.size();
  // One unit per byte is always enough: sequences of one to three bytes give one unit, those of
  // four give two. The surplus is cut off at the end.
  out.resize(start + s.size());
  char16_t* o = out.data() + start;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // A byte with its high bit set starts or continues a longer sequence, so the block is left
      // to the code below, which takes one character and then tries blocks again.
      if (w & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) o[k] = p[k];
      o += 8;
      p += 8;
    }
    if (p >= end) break;
    unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      p += 1;
    } else if (c < 0xE0) {
      *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c < 0xF0) {
      *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      uint32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      // U+1F600 arrives as F0 9F 98 80. Less 0x10000 it is 0xF600, whose upper bits give 0xD83D
      // and whose lower ten give 0xDE00.
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      p += 4;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

// Fills a JsonDocumentData in one pass over the iterator, children before the end of their parent.
// After an error the data is left half filled, and Parse discards it by throwing.
class Builder {
 public:
  Builder(JsonDocumentData& data, simdjson::ondemand::document& doc, int maxDepth)
      : data_(data), doc_(doc), maxDepth_(maxDepth), base_(data.source.data()), size_(data.source.size()) {}

  simdjson::error_code Run() {
    simdjson::ondemand::json_type type;
    if (auto e = doc_.type().get(type)) return e;
    bool container = type == simdjson::ondemand::json_type::object || type == simdjson::ondemand::json_type::array;
    uint32_t root = 0;
    if (auto e = Walk(doc_, 0, root)) return e;
    if (container) {
      // Past the closing bracket there must be no further token.
      const char* next = nullptr;
      // The test reads backwards: current_location fails when no token is left, so its error means
      // success here.
      return doc_.current_location().get(next) ? simdjson::SUCCESS : simdjson::TRAILING_CONTENT;
    }
    // A scalar document: only spaces may follow it.
    const JsonNode& node = data_.nodes[root];
    // Walk leaves a scalar root's iterator unadvanced in most cases, so the rest of the input is
    // examined directly. For "12 x" the scan starts after 12 and stops at the x.
    for (size_t k = node.rawOffset + node.rawLength; k < size_; ++k)
      if (!IsJsonSpace(base_[k])) return simdjson::TRAILING_CONTENT;
    return simdjson::SUCCESS;
  }

  bool depthExceeded = false;
  std::string stringError;

 private:
  static std::string_view Token(simdjson::ondemand::value& v) { return v.raw_json_token(); }
  static std::string_view Token(simdjson::ondemand::document& d) {
    std::string_view s;
    if (d.raw_json_token().get(s)) return {};
    return s;
  }

  // Gives an index and not a reference, since the vector may move its nodes whenever another is
  // added. Callers must look the node up again after walking a child.
  uint32_t AddNode(JsonValueKind kind, size_t rawOffset) {
    JsonNode node;
    node.kind = kind;
    node.rawOffset = static_cast<uint32_t>(rawOffset);
    data_.nodes.push_back(node);
    return static_cast<uint32_t>(data_.nodes.size() - 1);
  }

  // The end of the container just iterated: the closing bracket is the last
  // non-space character before the next token (or the end of input).
  size_t ContainerEnd() {
    const char* loc = nullptr;
    size_t end = size_;
    // In {"a":[1, 2] , "b":3} the token after the inner array is the comma at offset 12. Backing
    // over one space gives 11, and with the array starting at 5 its raw length is 6.
    if (!doc_.current_location().get(loc) && loc >= base_ && loc <= base_ + size_) end = static_cast<size_t>(loc - base_);
    while (end > 0 && IsJsonSpace(base_[end - 1])) --end;
    return end;
  }

  // Unescapes the string whose text starts right after its opening quote.
  // Returns the position just past the closing quote, or nullptr on a bad
  // escape. Unpaired surrogate escapes become U+FFFD, so that text a client
  // sends with a stray surrogate still arrives.
  const char* Unescape(const char* p, std::string& out) {
    const char* end = base_ + size_;
    while (p < end) {
      const char* run = p;
      p = SkipPlain(p, end);
      out.append(run, static_cast<size_t>(p - run));
      // Running out of input before a closing quote is a failure. The text already appended to out
      // stays there, which does no harm because the whole document is then dropped.
      if (p >= end) return nullptr;
      if (*p == '"') return p + 1;
      ++p;  // backslash
      if (p >= end) return nullptr;
      char c = *p++;
      switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t u = 0;
          if (!ReadHex4(p, end, u)) return nullptr;
          p += 4;
          if (u >= 0xD800 && u <= 0xDBFF) {
            uint32_t low = 0;
            if (end - p >= 6 && p[0] == '\\' && p[1] == 'u' && ReadHex4(p + 2, end, low) && low >= 0xDC00 && low <= 0xDFFF) {
              p += 6;
              AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            } else {
              AppendUtf8(out, 0xFFFD);
            }
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
          } else {
            AppendUtf8(out, u);
          }
          break;
        }
        default:
          return nullptr;
      }
    }
    return nullptr;
  }

  // Reads a string starting at its opening quote into strings; gives the
  // stored text's place and the raw text's end.
  bool ReadString(const char* quote, uint32_t& offset, uint32_t& length, size_t& rawEnd) {
    if (quote < base_ || quote >= base_ + size_ || *quote != '"') return false;
    // Names and values share one buffer, one after another. {"a":"b"} leaves "ab" in strings, the
    // name at offset 0 and the value at offset 1, each of length 1.
    size_t start = data_.strings.size();
    const char* after = Unescape(quote + 1, data_.strings);
    if (!after) return false;
    offset = static_cast<uint32_t>(start);
    length = static_cast<uint32_t>(data_.strings.size() - start);
    rawEnd = static_cast<size_t>(after - base_);
    return true;
  }

  // One level of the walk. The containers' work is kept in functions of their
  // own, so that each level of nesting costs as little stack as possible.
  template <class V>
  simdjson::error_code Walk(V& v, int depth, uint32_t& index) {
    // V is the document for the root and a value below it. The token is taken before the container
    // is entered, because the iterator moves on from there and the start would be lost.
    simdjson::ondemand::json_type type;
    if (auto e = v.type().get(type)) return e;
    std::string_view token = Token(v);
    if (token.data() == nullptr) return simdjson::TAPE_ERROR;
    size_t start = static_cast<size_t>(token.data() - base_);
    switch (type) {
      case simdjson::ondemand::json_type::object:
        // depth counts the containers around this one. A limit of 1 takes [1] but refuses [[1]],
        // and 0 leaves only scalar documents. The flag lets Parse name the limit in its message.
        if (depth >= maxDepth_) { depthExceeded = true; return simdjson::DEPTH_ERROR; }
        return WalkObject(v, depth, start, index);
      case simdjson::ondemand::json_type::array:
        if (depth >= maxDepth_) { depthExceeded = true; return simdjson::DEPTH_ERROR; }
        return WalkArray(v, depth, start, index);
      default:
        return WalkScalar(v, type, token, start, index);
    }
  }

  template <class V>
  [[gnu::noinline]] simdjson::error_code WalkObject(V& v, int depth, size_t start, uint32_t& index) {
    simdjson::ondemand::object obj;
    if (auto e = v.get_object().get(obj)) return e;
    // The node is added before its members, so a parent's index is below those of its descendants
    // and the root is node 0, which Parse relies on.
    index = AddNode(JsonValueKind::Object, start);
    // Children of this container are collected above mark, while those of the containers around it
    // wait below. One vector thus serves every level of the recursion.
    size_t mark = scratch_.size();
    for (auto fieldResult : obj) {
      simdjson::ondemand::field field;
      if (auto e = std::move(fieldResult).get(field)) return e;
      uint32_t keyOffset = 0, keyLength = 0;
      size_t keyEnd = 0;
      // simdjson points a key just past its opening quote, and ReadString wants the quote itself.
      const char* keyQuote = reinterpret_cast<const char*>(field.key().raw()) - 1;
      if (!ReadString(keyQuote, keyOffset, keyLength, keyEnd)) return simdjson::STRING_ERROR;
      uint32_t child = 0;
      if (auto e = Walk(field.value(), depth + 1, child)) return e;
      // The name is attached after the walk, since the child's node exists only then. A repeated
      // name is not refused: both members are kept, in the order of the text.
      data_.nodes[child].keyOffset = keyOffset;
      data_.nodes[child].keyLength = keyLength;
      scratch_.push_back(child);
    }
    FinishContainer(index, mark, start);
    return simdjson::SUCCESS;
  }

  template <class V>
  [[gnu::noinline]] simdjson::error_code WalkArray(V& v, int depth, size_t start, uint32_t& index) {
    simdjson::ondemand::array arr;
    if (auto e = v.get_array().get(arr)) return e;
    index = AddNode(JsonValueKind::Array, start);
    size_t mark = scratch_.size();
    for (auto elementResult : arr) {
      simdjson::ondemand::value element;
      if (auto e = std::move(elementResult).get(element)) return e;
      uint32_t child = 0;
      if (auto e = Walk(element, depth + 1, child)) return e;
      scratch_.push_back(child);
    }
    FinishContainer(index, mark, start);
    return simdjson::SUCCESS;
  }

  template <class V>
  [[gnu::noinline]] simdjson::error_code WalkScalar(V& v, simdjson::ondemand::json_type type, std::string_view token, size_t start,
                                                    uint32_t& index) {
    switch (type) {
      case simdjson::ondemand::json_type::string: {
        uint32_t offset = 0, length = 0;
        size_t rawEnd = 0;
        if (!ReadString(token.data(), offset, length, rawEnd)) return simdjson::STRING_ERROR;
        // Let the iterator step over the string.
        simdjson::ondemand::raw_json_string raw;
        if (auto e = v.get_raw_json_string().get(raw)) return e;
        index = AddNode(JsonValueKind::String, start);
        JsonNode& node = data_.nodes[index];
        node.a = offset;
        node.b = length;
        node.rawLength = static_cast<uint32_t>(rawEnd - start);
        return simdjson::SUCCESS;
      }
      case simdjson::ondemand::json_type::number: {
        std::string_view text = TrimEnd(token);
        bool isInteger = false;
        int64_t i = 0;
        double d = 0;
        // The trimmed token must be a number from end to end, so "12abc" is refused and not cut
        // short.
        if (!ParseJsonNumber(text, isInteger, i, d)) return simdjson::NUMBER_ERROR;
        // The iterator must step over the number; any numeric read does it,
        // and its own result is not needed (ours handles big values).
        if constexpr (!std::is_same_v<V, simdjson::ondemand::document>) {
          double ignored = 0;
          if (v.get_double().get(ignored)) { /* ours decides */ }
        }
        index = AddNode(JsonValueKind::Number, start);
        data_.nodes[index].rawLength = static_cast<uint32_t>(text.size());
        return simdjson::SUCCESS;
      }
      case simdjson::ondemand::json_type::boolean: {
        std::string_view text = TrimEnd(token);
        // The iterator tells the type by the first character alone, so a word such as "trux" gets
        // this far and the whole text must be compared.
        if (text != "true" && text != "false") return simdjson::T_ATOM_ERROR;
        bool value = text == "true";
        if constexpr (!std::is_same_v<V, simdjson::ondemand::document>) {
          bool stepped = false;
          if (auto e = v.get_bool().get(stepped)) return e;
        }
        index = AddNode(value ? JsonValueKind::True : JsonValueKind::False, start);
        data_.nodes[index].rawLength = static_cast<uint32_t>(text.size());
        return simdjson::SUCCESS;
      }
      case simdjson::ondemand::json_type::null: {
        std::string_view text = TrimEnd(token);
        if (text != "null") return simdjson::N_ATOM_ERROR;
        // A value inside a container must be stepped over; a whole document
        // that is null has nothing after it (checked by Run), and the root
        // check of the iterator refuses spaces after the atom.
        if constexpr (!std::is_same_v<V, simdjson::ondemand::document>) {
          bool isNull = false;
          if (auto e = v.is_null().get(isNull)) return e;
          if (!isNull) return simdjson::N_ATOM_ERROR;
        }
        index = AddNode(JsonValueKind::Null, start);
        data_.nodes[index].rawLength = static_cast<uint32_t>(text.size());
        return simdjson::SUCCESS;
      }
      default:
        break;
    }
    return simdjson::TAPE_ERROR;
  }

  // Moves the collected indexes into children as one unbroken run. Inner containers finish first:
  // in [[1],2] the nodes are outer 0, inner 1, then 2 and 3 for the numbers. The inner array
  // stores children {2} with a = 0, b = 1; the outer one appends {1, 3} with a = 1, b = 2. It must
  // run right after the iteration, while the iterator still stands behind the closing bracket.
  void FinishContainer(uint32_t index, size_t mark, size_t start) {
    JsonNode& node = data_.nodes[index];
    node.a = static_cast<uint32_t>(data_.children.size());
    node.b = static_cast<uint32_t>(scratch_.size() - mark);
    data_.children.insert(data_.children.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(mark), scratch_.end());
    // Gives the scratch space back to the enclosing container, whose own entries below mark are
    // untouched.
    scratch_.resize(mark);
    size_t end = ContainerEnd();
    node.rawLength = static_cast<uint32_t>(end > start ? end - start : 0);
  }

  JsonDocumentData& data_;
  simdjson::ondemand::document& doc_;
  int maxDepth_;
  const char* base_;
  size_t size_;
  // Indexes of finished children whose parents are still open, used as a stack.
  std::vector<uint32_t> scratch_;
};

// Each thread keeps one parser; its buffers grow to the largest input seen and
// are dropped again after an unusually large one.
simdjson::ondemand::parser& ThreadParser() {
  // A parser holds the state of one parse at a time, so threads must not share it; one per thread
  // needs no lock.
  thread_local simdjson::ondemand::parser parser;
  return parser;
}

constexpr size_t kParserKeepCapacity = 32u << 20;
constexpr int kHardMaxDepth = 1000;

}  // namespace

JsonValue JsonValue::Parse(std::string_view utf8, const JsonReadOptions& options) {
  if (utf8.size() > options.MaxLength || utf8.size() >= UINT32_MAX / 2)
    throw JsonException("The JSON text is too long (" + std::to_string(utf8.size()) + " bytes).");
  auto data = std::make_shared<JsonDocumentData>();
  // The copy frees the result from the caller's buffer and adds the padding that simdjson needs,
  // as it reads whole blocks past the end of the text.
  data->source = simdjson::padded_string(utf8.data(), utf8.size());
  data->strings.reserve(utf8.size());

  simdjson::ondemand::parser& parser = ThreadParser();
  simdjson::ondemand::document doc;
  simdjson::error_code error = parser.iterate(data->source).get(doc);
  bool depthExceeded = false;
  // Reading and writing recurse once per level, so the limit also bounds the
  // stack they use.
  int maxDepth = std::clamp(options.MaxDepth, 0, kHardMaxDepth);
  if (!error) {
    Builder builder(*data, doc, maxDepth);
    error = builder.Run();
    depthExceeded = builder.depthExceeded;
  }
  // Done before the throws below, so that a large input that failed also gives its buffers back.
  // The document iterator depends on the parser and must not be used after this.
  if (parser.capacity() > kParserKeepCapacity) parser = simdjson::ondemand::parser();
  // Tested before the general error, because exceeding the depth sets both and this message is the
  // more precise one.
  if (depthExceeded)
    throw JsonException("Invalid JSON: nesting deeper than " + std::to_string(maxDepth) + " levels.");
  if (error) throw JsonException(std::string("Invalid JSON: ") + simdjson::error_message(error));
  return JsonValue(std::move(data), 0);
}

namespace {
const JsonNode* NodeOf(const std::shared_ptr<const JsonDocumentData>& doc, uint32_t index) {
  return doc ? &doc->nodes[index] : nullptr;
}
}  // namespace

// A value without a document is Undefined. Find returns such a value for a missing name, so
// lookups can be chained and only the last result tested.
JsonValueKind JsonValue::Kind() const { return doc_ ? doc_->nodes[index_].kind : JsonValueKind::Undefined; }

// The text as it stood in the input: strings keep their quotes and escapes, containers their inner
// spacing.
std::string_view JsonValue::RawText() const {
  const JsonNode* n = NodeOf(doc_, index_);
  if (!n) return {};
  return std::string_view(doc_->source.data() + n->rawOffset, n->rawLength);
}

bool JsonValue::GetBoolean() const {
  switch (Kind()) {
    case JsonValueKind::True: return true;
    case JsonValueKind::False: return false;
    default: throw JsonException(std::string("Expected a JSON boolean, found ") + ToString(Kind()) + ".");
  }
}

bool JsonValue::IsInteger() const { return TryGetInt64().has_value(); }

std::optional<int64_t> JsonValue::TryGetInt64() const {
  if (Kind() != JsonValueKind::Number) return std::nullopt;
  bool isInteger = false;
  int64_t i = 0;
  double d = 0;
  // Converted anew on each call, so a caller that needs the number often should keep it. 1.0 gives
  // no value, nor does an integer beyond int64.
  if (!ParseJsonNumber(RawText(), isInteger, i, d) || !isInteger) return std::nullopt;
  return i;
}

std::optional<int32_t> JsonValue::TryGetInt32() const {
  auto v = TryGetInt64();
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

double JsonValue::GetDouble() const {
  if (Kind() != JsonValueKind::Number)
    throw JsonException(std::string("Expected a JSON number, found ") + ToString(Kind()) + ".");
  bool isInteger = false;
  int64_t i = 0;
  double d = 0;
  // The result can be ignored, since Builder accepted this same text with the same function.
  // Integers above 2^53 may be rounded.
  ParseJsonNumber(RawText(), isInteger, i, d);
  return d;
}

std::string_view JsonValue::GetStringUtf8() const {
  if (Kind() != JsonValueKind::String)
    throw JsonException(std::string("Expected a JSON string, found ") + ToString(Kind()) + ".");
  const JsonNode& n = doc_->nodes[index_];
  return std::string_view(doc_->strings.data() + n.a, n.b);
}

std::u16string JsonValue::GetString() const {
  std::u16string out;
  AppendValidUtf8AsUtf16(GetStringUtf8(), out);
  return out;
}

// Another kind of value gives false, where GetStringUtf8 would throw.
bool JsonValue::StringEquals(std::string_view utf8) const {
  return Kind() == JsonValueKind::String && GetStringUtf8() == utf8;
}

size_t JsonValue::Count() const {
  JsonValueKind k = Kind();
  if (k != JsonValueKind::Array && k != JsonValueKind::Object) return 0;
  // For an object this counts members, so a repeated name counts each time.
  return doc_->nodes[index_].b;
}

JsonValue JsonValue::operator[](size_t index) const {
  // Kind is tested first, which also keeps an Undefined value from reaching its absent document.
  if (Kind() != JsonValueKind::Array || index >= doc_->nodes[index_].b) throw IndexOutOfRangeException();
  return JsonValue(doc_, doc_->children[doc_->nodes[index_].a + index]);
}

JsonArrayRange JsonValue::Elements() const { return JsonArrayRange(*this); }
JsonObjectRange JsonValue::Members() const { return JsonObjectRange(*this); }

JsonValue JsonValue::Find(std::string_view name) const {
  if (Kind() != JsonValueKind::Object) return {};
  const JsonNode& n = doc_->nodes[index_];
  // Searches from the end so that the last of several equal names wins: {"a":1,"a":2} finds 2.
  // Each lookup is linear in the number of members.
  for (uint32_t k = n.b; k > 0; --k) {
    uint32_t child = doc_->children[n.a + k - 1];
    const JsonNode& c = doc_->nodes[child];
    if (std::string_view(doc_->strings.data() + c.keyOffset, c.keyLength) == name) return JsonValue(doc_, child);
  }
  return {};
}

// Writes the tree anew instead of returning RawText, so spacing is dropped and escapes take the
// writer's form.
std::string JsonValue::ToJsonString() const {
  std::string out;
  JsonWriter w(out);
  w.WriteValue(*this);
  return out;
}

std::string_view JsonMember::Name() const {
  const JsonNode& n = value_.doc_->nodes[value_.index_];
  return std::string_view(value_.doc_->strings.data() + n.keyOffset, n.keyLength);
}

// Takes its own share of the document, so the range stays usable after the owner is gone. An owner
// that is not an array is no error; the fields just keep their defaults.
JsonArrayRange::JsonArrayRange(const JsonValue& owner) {
  if (owner.Kind() == JsonValueKind::Array) {
    doc_ = owner.doc_;
    first_ = doc_->nodes[owner.index_].a;
    count_ = doc_->nodes[owner.index_].b;
  }
}

JsonValue JsonArrayRange::iterator::operator*() const {
  // The iterator reads through its range, which must therefore outlive it.
  return JsonValue(range_->doc_, range_->doc_->children[range_->first_ + pos_]);
}

JsonObjectRange::JsonObjectRange(const JsonValue& owner) {
  if (owner.Kind() == JsonValueKind::Object) {
    doc_ = owner.doc_;
    first_ = doc_->nodes[owner.index_].a;
    count_ = doc_->nodes[owner.index_].b;
  }
}

JsonMember JsonObjectRange::iterator::operator*() const {
  return JsonMember(JsonValue(range_->doc_, range_->doc_->children[range_->first_ + pos_]));
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// 0: copied as it is; otherwise the character after the backslash ('u' for
// the \u00XX form).
constexpr char EscapeOf(unsigned c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\b': return 'b';
    case '\f': return 'f';
    default: return (c < 0x20 || c >= 0x7F) ? 'u' : 0;
  }
}

// Built at compile time for the 128 ASCII codes. Callers must test for c < 0x80 before they index
// it.
struct EscapeTable {
  char e[128];
  constexpr EscapeTable() : e() {
    for (unsigned c = 0; c < 128; ++c) e[c] = EscapeOf(c);
  }
};
constexpr EscapeTable kEscapes;

const char kHex[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& out, uint32_t unit) {
  char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(buf, 6);
}

// Only for characters whose table entry is nonzero; for a plain one it would write a backslash and
// a NUL.
void AppendEscapedAscii(std::string& out, unsigned c) {
  char e = kEscapes.e[c];
  if (e == 'u') {
    AppendUnicodeEscape(out, c);
  } else {
    out.push_back('\\');
    out.push_back(e);
  }
}

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    AppendUnicodeEscape(out, 0xD800 + (cp >> 10));
    AppendUnicodeEscape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendUnicodeEscape(out, cp);
  }
}

// Appends the escaped content (no quotes) of UTF-8 text; malformed sequences
// become U+FFFD.
void AppendEscapedUtf8(std::string& out, std::string_view s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    const unsigned char* run = p;
    while (p < end && *p < 0x80 && kEscapes.e[*p] == 0) ++p;
    if (p > run) out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p >= end) break;
    unsigned c = *p;
    if (c < 0x80) {
      AppendEscapedAscii(out, c);
      ++p;
      continue;
    }
    uint32_t cp = 0;
    int extra = 0;
    // The smallest code point that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and
    // is refused as overlong.
    uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; extra = 1; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; extra = 2; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; extra = 3; min = 0x10000; }
    else { AppendUnicodeEscape(out, 0xFFFD); ++p; continue; }
    // A sequence cut off by the end of the text is caught before its missing bytes are read.
    if (end - p <= extra) { AppendUnicodeEscape(out, 0xFFFD); ++p; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUnicodeEscape(out, 0xFFFD);
      // Only the lead byte is skipped, so a good character behind it survives: C3 41 gives U+FFFD
      // and then A. Stray continuation bytes each give a U+FFFD of their own.
      ++p;
      continue;
    }
    AppendCodePoint(out, cp);
    p += extra + 1;
  }
}

// UTF-16 code units map one to one onto \uXXXX escapes, so surrogate pairs are
// kept as they are. The output is sized for the worst case first and written
// through a pointer.
void AppendEscapedUtf16(std::string& out, std::u16string_view s) {
  size_t base = out.size();
  out.resize(base + s.size() * 6);
  char* o = out.data() + base;
  for (char16_t c : s) {
    if (c < 0x80) {
      char e = kEscapes.e[c];
      if (e == 0) {
        *o++ = static_cast<char>(c);
        continue;
      }
      if (e != 'u') {
        *o++ = '\\';
        *o++ = e;
        continue;
      }
    }
    o[0] = '\\';
    o[1] = 'u';
    o[2] = kHex[(c >> 12) & 0xF];
    o[3] = kHex[(c >> 8) & 0xF];
    o[4] = kHex[(c >> 4) & 0xF];
    o[5] = kHex[c & 0xF];
    o += 6;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  AppendEscapedUtf8(out, utf8);
  out.push_back('"');
}

void AppendJsonString(std::string& out, std::u16string_view utf16) {
  out.reserve(out.size() + utf16.size() + 2);
  out.push_back('"');
  AppendEscapedUtf16(out, utf16);
  out.push_back('"');
}

// Escapes the text once, quotes included, so that names and values written often are later
// appended as they are.
JsonEncodedText::JsonEncodedText(std::string_view utf8) : value_(utf8) { AppendJsonString(encoded_, utf8); }

// The top of stack_ tells what may come next: 'o' an object awaiting a name, 'v' an object
// awaiting the value of a name, 'a' an array. For {"a":[1,2]} the object goes from 'o' to 'v' at
// the name and back to 'o' as the array starts; the comma before 2 comes from needComma_.
void JsonWriter::BeforeValue() {
  if (stack_.empty()) return;
  char& top = stack_.back();
  if (top == 'o') throw InvalidOperationException("A property name must be written before a value inside an object.");
  if (top == 'v') {
    // Reset before the value is written, so a nested container can be pushed on top and the object
    // is ready for its next name once that closes. No comma here, as the name's colon precedes.
    top = 'o';
  } else if (needComma_) {
    out_.push_back(',');
  }
}

void JsonWriter::BeforeName() {
  if (stack_.empty() || stack_.back() != 'o')
    throw InvalidOperationException("A property name can only be written inside an object, before its value.");
  if (needComma_) out_.push_back(',');
  stack_.back() = 'v';
}

void JsonWriter::WriteStartObject() {
  // Must precede the push, because it checks and updates the state of the enclosing container.
  BeforeValue();
  out_.push_back('{');
  stack_.push_back('o');
  needComma_ = false;
}

void JsonWriter::WriteEndObject() {
  if (stack_.empty() || stack_.back() != 'o') throw InvalidOperationException("No object is open, or a property lacks its value.");
  stack_.pop_back();
  out_.push_back('}');
  // The closed container is itself an element of the one around it, so whatever follows there
  // needs a comma. This is why a single flag serves all levels.
  needComma_ = true;
}

void JsonWriter::WriteStartArray() {
  BeforeValue();
  out_.push_back('[');
  stack_.push_back('a');
  needComma_ = false;
}

void JsonWriter::WriteEndArray() {
  if (stack_.empty() || stack_.back() != 'a') throw InvalidOperationException("No array is open.");
  stack_.pop_back();
  out_.push_back(']');
  needComma_ = true;
}

void JsonWriter::WritePropertyName(std::string_view utf8) {
  BeforeName();
  AppendJsonString(out_, utf8);
  out_.push_back(':');
  needComma_ = false;
}

void JsonWriter::WritePropertyName(std::u16string_view utf16) {
  BeforeName();
  AppendJsonString(out_, utf16);
  out_.push_back(':');
  needComma_ = false;
}

void JsonWriter::WritePropertyName(const JsonEncodedText& name) {
  BeforeName();
  out_.append(name.Encoded());
  out_.push_back(':');
  needComma_ = false;
}

void JsonWriter::WriteNullValue() {
  BeforeValue();
  out_.append("null", 4);
  needComma_ = true;
}

void JsonWriter::WriteBooleanValue(bool value) {
  BeforeValue();
  if (value) out_.append("true", 4);
  else out_.append("false", 5);
  needComma_ = true;
}

void JsonWriter::WriteNumberValue(int64_t value) {
  BeforeValue();
  // The longest int64, -9223372036854775808, takes 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<size_t>(r.ptr - buf));
  needComma_ = true;
}

void JsonWriter::WriteNumberValue(double value) {
  // Checked before BeforeValue, so a refused number leaves both output and state as they were.
  if (!std::isfinite(value)) throw ArgumentException("NaN and infinity cannot be written as JSON numbers.", "value");
  BeforeValue();
  char buf[32];
  // The shortest form that reads back to the same double, at most 24 characters. 3.0 is written as
  // 3 and so reads back as an integer.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<size_t>(r.ptr - buf));
  needComma_ = true;
}

void JsonWriter::WriteStringValue(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(out_, utf8);
  needComma_ = true;
}

void JsonWriter::WriteStringValue(std::u16string_view utf16) {
  BeforeValue();
  AppendJsonString(out_, utf16);
  needComma_ = true;
}

void JsonWriter::WriteStringValue(const JsonEncodedText& value) {
  BeforeValue();
  out_.append(value.Encoded());
  needComma_ = true;
}

// Writes two pieces as one string without joining them first. Each unit is escaped by itself, so a
// surrogate pair split between the pieces still comes out whole.
void JsonWriter::WriteStringValue(std::u16string_view first, std::u16string_view second) {
  BeforeValue();
  out_.reserve(out_.size() + first.size() + second.size() + 2);
  out_.push_back('"');
  AppendEscapedUtf16(out_, first);
  AppendEscapedUtf16(out_, second);
  out_.push_back('"');
  needComma_ = true;
}

void JsonWriter::WriteValue(const JsonValue& value) {
  switch (value.Kind()) {
    case JsonValueKind::Undefined:
    case JsonValueKind::Null: WriteNullValue(); return;
    case JsonValueKind::True: WriteBooleanValue(true); return;
    case JsonValueKind::False: WriteBooleanValue(false); return;
    case JsonValueKind::Number:
      BeforeValue();
      // The digits are copied and not converted, so 1.50 or an integer too big for int64 keeps its
      // exact form.
      out_.append(value.RawText());
      needComma_ = true;
      return;
    case JsonValueKind::String: WriteStringValue(value.GetStringUtf8()); return;
    case JsonValueKind::Array:
      WriteStartArray();
      // Recurses once per level, which the depth limit applied in Parse keeps bounded.
      for (const JsonValue& element : value.Elements()) WriteValue(element);
      WriteEndArray();
      return;
    case JsonValueKind::Object:
      WriteStartObject();
      // Repeated names are written again, in their original order.
      for (const JsonMember& member : value.Members()) {
        WritePropertyName(member.Name());
        WriteValue(member.Value());
      }
      WriteEndObject();
      return;
  }
}

}  // namespace Quillon::Platform
