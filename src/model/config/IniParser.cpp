/*
 * Parses INI text line by line into global keys and named sections. Parse cuts and counts the
 * lines, and ProcessLine passes each non-blank one on as a comment, a section header or a key.
 * Comments wait in pendingComments_ until the next new section or key takes them, and
 * currentSection_ decides where keys go. Both are members that Parse resets at its start, so one
 * parser must not run two parses at the same time. An error in a line ends the whole parse with a
 * ParsingException that names the line.
 */
#include "model/config/IniParser.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/Exceptions.h"

namespace IniParser {

namespace Model {

KeyData::KeyData(std::string keyName) : KeyName(std::move(keyName)) {
  if (KeyName.empty()) throw Quillon::Platform::ArgumentException("key name can not be empty");
}

bool KeyDataCollection::AddKey(const std::string& keyName) { return AddKey(keyName, std::string()); }

bool KeyDataCollection::AddKey(const std::string& keyName, const std::string& value) {
  // Adds nothing and keeps the old value when the name is already there; Set and the parser both
  // build on this answer.
  if (index_.count(keyName) != 0) return false;
  // Built before the index is touched, so an empty name throws and leaves the collection as it
  // was.
  KeyData key(keyName);
  key.Value = value;
  // The size before the push is the position the new key is about to get; the index and keys_ have
  // to grow together.
  index_.emplace(keyName, keys_.size());
  keys_.push_back(std::move(key));
  return true;
}

void KeyDataCollection::Set(const std::string& keyName, const std::string& value) {
  // Overwriting changes only the value: an existing key keeps its position and its comments.
  if (!AddKey(keyName, value)) keys_[index_.at(keyName)].Value = value;
}

bool KeyDataCollection::ContainsKey(std::string_view keyName) const { return GetKeyData(keyName) != nullptr; }

// Null for an unknown key. The pointer leads into keys_, so the collection keeps ownership.
const KeyData* KeyDataCollection::GetKeyData(std::string_view keyName) const {
  auto it = index_.find(std::string(keyName));
  return it == index_.end() ? nullptr : &keys_[it->second];
}

KeyData* KeyDataCollection::GetKeyData(std::string_view keyName) {
  auto it = index_.find(std::string(keyName));
  return it == index_.end() ? nullptr : &keys_[it->second];
}

SectionData::SectionData(std::string sectionName) : SectionName(std::move(sectionName)) {
  if (SectionName.empty()) throw Quillon::Platform::ArgumentException("section name can not be empty");
}

bool SectionDataCollection::AddSection(const std::string& sectionName) {
  if (index_.count(sectionName) != 0) return false;
  // As with keys, an empty name throws here before the index changes.
  SectionData section(sectionName);
  index_.emplace(sectionName, sections_.size());
  sections_.push_back(std::move(section));
  return true;
}

bool SectionDataCollection::ContainsSection(std::string_view sectionName) const {
  return GetSectionData(sectionName) != nullptr;
}

SectionData* SectionDataCollection::GetSectionData(std::string_view sectionName) {
  auto it = index_.find(std::string(sectionName));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const SectionData* SectionDataCollection::GetSectionData(std::string_view sectionName) const {
  auto it = index_.find(std::string(sectionName));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

}  // namespace Model

namespace Exceptions {

namespace {
std::string Compose(const std::string& message, size_t lineNumber, const std::string& lineValue) {
  return message + " while parsing line number " + std::to_string(lineNumber) + " with value '" + lineValue +
         "' - IniParser version: " + ParsingException::Version;
}
}  // namespace

ParsingException::ParsingException(const std::string& message) : ParsingException(message, 0, std::string()) {}

// The base class is initialized first, so the text is composed before lineValue is moved into its
// member.
ParsingException::ParsingException(const std::string& message, size_t lineNumber, std::string lineValue)
    : std::runtime_error(Compose(message, lineNumber, lineValue)),
      message_(message),
      lineNumber_(lineNumber),
      lineValue_(std::move(lineValue)) {}

}  // namespace Exceptions

namespace Parser {

namespace {

// White space as trimming knows it: the separators of every kind plus the
// control characters tab to carriage return and U+0085.
bool IsWhiteSpace(UChar32 c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0) return true;
  // Also catches the negative value of an invalid byte, which therefore never counts as white
  // space and is never trimmed away.
  if (c < 0x80) return false;
  int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Decodes the code point at `at`; an invalid byte comes back negative.
UChar32 Next(std::string_view text, size_t& at) {
  UChar32 c;
  int32_t i = int32_t(at);
  // U8_NEXT moves the index past what it read even when the bytes are invalid, so loops built on
  // this function always advance.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
  at = size_t(i);
  return c;
}

std::string_view Trim(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t at = start;
    if (!IsWhiteSpace(Next(text, at))) break;
    start = at;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back over one code point.
    size_t begin = end - 1;
    while (begin > start && (uint8_t(text[begin]) & 0xC0) == 0x80) --begin;
    // The decoded code point has to end exactly at the current end. After a space and a stray
    // 0x80, the step back lands on the space, whose end lies one byte short; trimming stops there
    // and keeps the stray byte.
    size_t at = begin;
    if (!IsWhiteSpace(Next(text, at)) || at != end) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

// The characters a section name may hold: letters, punctuation, combining
// marks, digits, connectors, white space and a list of ASCII symbols. Other
// symbols ('^', '|', '<', '>', '`', ...) make the line no section at all.
bool IsSectionNameChar(UChar32 c) {
  if (c < 0) return false;
  if (IsWhiteSpace(c)) return true;
  // Symbols such as '+', '=', '$' and '~' are not punctuation in Unicode, so the category test
  // below would refuse them.
  switch (c) {
    case '"': case '_': case '\'': case '{': case '}': case '#': case '+': case ';': case '*': case '%':
    case '(': case ')': case '=': case '?': case '&': case '$': case ',': case ':': case '/': case '.':
    case '-': case '\\': case '~':
      return true;
    default: break;
  }
  uint32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_P_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

}  // namespace

bool IniDataParser::IsComment(std::string_view trimmedLine) const {
  return trimmedLine.starts_with(configuration_.CommentString);
}

bool IniDataParser::IsSection(std::string_view trimmedLine) const {
  // At least one character has to stand between the two delimiters. A blank one is enough to pass,
  // and ProcessSection then rejects the name as empty.
  if (trimmedLine.size() < 3 || trimmedLine.front() != configuration_.SectionStartChar ||
      trimmedLine.back() != configuration_.SectionEndChar)
    return false;
  std::string_view inner = trimmedLine.substr(1, trimmedLine.size() - 2);
  for (size_t at = 0; at < inner.size();)
    if (!IsSectionNameChar(Next(inner, at))) return false;
  return true;
}

Model::IniData IniDataParser::Parse(std::string_view text) {
  Model::IniData data;
  data.Configuration = configuration_;
  pendingComments_.clear();
  currentSection_.reset();
  if (text.empty()) return data;

  size_t lineNumber = 0;
  // The bound includes the size, so text ending in a newline gives one last empty line, which is
  // skipped as blank before the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(start, end - start);
    // Removes the rest of a CRLF ending, so the line quoted in an exception does not carry it.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Counted before the blank test, so reported numbers start at 1 and include blank lines.
    ++lineNumber;
    if (!Trim(line).empty()) {
      try {
        ProcessLine(line, data);
      } catch (const Exceptions::ParsingException& e) {
        // This handler has to precede the general one, as ParsingException is itself a
        // std::exception. It passes on the bare message; what() already contains a composed text
        // with line number 0.
        throw Exceptions::ParsingException(e.Message(), lineNumber, std::string(line));
      } catch (const std::exception& e) {
        throw Exceptions::ParsingException(e.what(), lineNumber, std::string(line));
      }
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }

  // Comments after the last key have no owner yet. They go to the current section as trailing
  // comments or, without a section, to the last global key; text made up of comments alone has
  // neither, and they are dropped.
  if (!pendingComments_.empty()) {
    if (currentSection_ && data.Sections.Count() > 0) {
      auto* section = data.Sections.GetSectionData(*currentSection_);
      section->TrailingComments.insert(section->TrailingComments.end(), pendingComments_.begin(),
                                       pendingComments_.end());
    } else if (auto* last = data.Global.GetLast()) {
      last->Comments.insert(last->Comments.end(), pendingComments_.begin(), pendingComments_.end());
    }
    pendingComments_.clear();
  }
  return data;
}

void IniDataParser::ProcessLine(std::string_view line, Model::IniData& data) {
  std::string_view trimmed = Trim(line);
  // Comments are tested first and sections before keys, because either may contain the assignment
  // character: a header such as "[a=b]" is a section, not a key "[a".
  if (IsComment(trimmed)) {
    pendingComments_.emplace_back(trimmed.substr(configuration_.CommentString.size()));
    return;
  }
  if (IsSection(trimmed)) {
    ProcessSection(trimmed, data);
    return;
  }
  if (trimmed.find(configuration_.KeyValueAssigmentChar) != std::string_view::npos) {
    ProcessKeyValuePair(trimmed, data);
    return;
  }
  // Anything else cannot be parsed and is skipped.
}

void IniDataParser::ProcessSection(std::string_view line, Model::IniData& data) {
  std::string name(Trim(line.substr(1, line.size() - 2)));
  if (name.empty()) throw Exceptions::ParsingException("Section name is empty");
  // Set for a repeated header too, so its keys join the section that already exists. Comments
  // above such a header stay pending and go to the next key or to the trailing comments.
  currentSection_ = name;
  if (data.Sections.AddSection(name)) {
    data.Sections.GetSectionData(name)->LeadingComments = std::move(pendingComments_);
    // A moved-from vector has unspecified content, so it is emptied explicitly before new comments
    // are collected.
    pendingComments_.clear();
  }
}

void IniDataParser::ProcessKeyValuePair(std::string_view line, Model::IniData& data) {
  // Splits at the first assignment character only: with '=', the line "a = b = c" gives the key
  // "a" and the value "b = c". A line with nothing before it is skipped without an error.
  size_t assign = line.find(configuration_.KeyValueAssigmentChar);
  std::string key(Trim(line.substr(0, assign)));
  if (key.empty()) return;
  std::string value(Trim(line.substr(assign + 1)));
  // The lookup cannot give null, because currentSection_ is only set together with a section that
  // exists or is added right away.
  Model::KeyDataCollection& keys =
      currentSection_ ? data.Sections.GetSectionData(*currentSection_)->Keys : data.Global;
  // A repeated header does not start a fresh scope, so a key given in both blocks of one section
  // counts as a duplicate and ends the parse.
  if (keys.ContainsKey(key)) {
    throw Exceptions::ParsingException("Duplicated key '" + key + "' found in section '" +
                                       (currentSection_ ? *currentSection_ : std::string("global")));
  }
  keys.AddKey(key, value);
  keys.GetKeyData(key)->Comments = std::move(pendingComments_);
  pendingComments_.clear();
}

}  // namespace Parser

}  // namespace IniParser
