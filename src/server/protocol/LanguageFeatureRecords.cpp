/*
 * Gives signature help its value equality, hashing and duplicate removal, and converts JSON for
 * records that need checks of their own. Distinct relies on the Equals and GetHashCode pairs
 * staying in step: whatever Equals accepts as equal must hash alike. Unacceptable JSON ends in an
 * exception.
 */
#include "server/protocol/LanguageFeatureRecords.h"

#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::Protocol {

namespace {
// Unsigned arithmetic makes an overflow wrap, where signed overflow would be undefined; 2 and 3
// combine to 65.
int32_t Combine(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * 31u + static_cast<uint32_t>(b)); }
std::u16string_view TextOf(const OptString& s) { return s ? std::u16string_view(*s) : std::u16string_view(); }
// A parameter without documentation and one whose documentation has no value both yield a missing
// text, so they compare equal. The static gives the returned reference something lasting to refer
// to.
const OptString& DocumentationText(const ParameterInformation& p) {
  static const OptString kNone;
  return p.Documentation ? p.Documentation->Value : kNone;
}
}  // namespace

bool ParameterInformation::Equals(const ParameterInformation* other) const {
  return other && Label == other->Label && DocumentationText(*this) == DocumentationText(*other);
}

int32_t ParameterInformation::GetHashCode() const {
  return Combine(Detail::StringHash(TextOf(Label)), Detail::StringHash(TextOf(DocumentationText(*this))));
}

bool SignatureInformation::Equals(const SignatureInformation& other) const {
  if (Label != other.Label || Documentation != other.Documentation) return false;
  if (!Parameters || !other.Parameters) return !Parameters && !other.Parameters;
  if (Parameters->size() != other.Parameters->size()) return false;
  for (size_t i = 0; i < Parameters->size(); ++i)
    if (!(*Parameters)[i].Equals(&(*other.Parameters)[i])) return false;
  return true;
}

// Parameters are left out, so overloads differing only there share a hash; Equals still tells them
// apart.
int32_t SignatureInformation::GetHashCode() const {
  return Combine(Detail::StringHash(TextOf(Label)), Detail::StringHash(TextOf(Documentation)));
}

std::vector<SignatureInformation> SignatureHelp::Distinct(const std::vector<SignatureInformation>& signatures) {
  std::vector<SignatureInformation> kept;
  for (const SignatureInformation& s : signatures) {
    bool seen = false;
    // The first of several equal signatures stays, in input order. Comparing hashes first spares
    // most unequal pairs the full comparison.
    for (const SignatureInformation& k : kept)
      if (k.GetHashCode() == s.GetHashCode() && k.Equals(s)) {
        seen = true;
        break;
      }
    if (!seen) kept.push_back(s);
  }
  return kept;
}

PrepareRenameResponse::PrepareRenameResponse(Protocol::Range range, const OptString& placeholder) : Range(range) {
  if (!placeholder) throw Platform::ArgumentNullException("placeholder");
  Placeholder = *placeholder;
}

// Members are gathered in whatever order they come, and unknown names are skipped. A missing range
// stays at its default, while a missing placeholder makes the constructor throw.
PrepareRenameResponse FromJsonValue(const JsonValue& json, std::type_identity<PrepareRenameResponse>) {
  JsonRpc::ExpectObject(json, "PrepareRenameResponse");
  Protocol::Range range;
  OptString placeholder;
  for (const Platform::JsonMember& m : json.Members()) {
    if (m.NameIs("range")) FromJson(m.Value(), range);
    else if (m.NameIs("placeholder")) FromJson(m.Value(), placeholder);
  }
  return PrepareRenameResponse(range, placeholder);
}

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::PHP::LanguageServer::Protocol {

void UInt32ArrayConverter::Read(const JsonValue& json, std::optional<std::vector<uint32_t>>& out) {
  if (json.IsNull() || json.IsUndefined()) {
    out.reset();
    return;
  }
  if (!json.IsArray()) throw Platform::JsonException(std::string("Expected a JSON array, found ") + Platform::ToString(json.Kind()) + ".");
  std::vector<uint32_t> values;
  values.reserve(json.Count());
  for (const JsonValue& element : json.Elements()) {
    // Read wide so the range check sees the real number: 4294967296 narrowed straight away would
    // become 0.
    int64_t v = 0;
    FromJson(element, v);
    if (v < 0 || v > UINT32_MAX) throw Platform::JsonException("The number " + std::to_string(v) + " is not an unsigned 32-bit integer.");
    values.push_back(static_cast<uint32_t>(v));
  }
  // Assigned only once every element has passed, so a throw midway leaves the caller's value as it
  // was.
  out = std::move(values);
}

void UInt32ArrayConverter::Write(JsonWriter& w, const std::optional<std::vector<uint32_t>>& value) {
  if (!value) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (uint32_t v : *value) w.WriteNumberValue(v);
  w.WriteEndArray();
}

}  // namespace Quillon::PHP::LanguageServer::Protocol
