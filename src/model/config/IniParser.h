#pragma once
// A small reader of INI text, configured for .editorconfig files: ';' starts
// a comment line, "[name]" a section, "key = value" a pair; keys before the
// first section are global; a repeated section header continues the section;
// a repeated key in one collection is an error; unparsable lines are
// skipped; the first error ends the parse.
//
// Text is UTF-8, as the convention values are handed out.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace IniParser {

namespace Model {

struct KeyData {
  explicit KeyData(std::string keyName);
  std::string KeyName;
  std::string Value;
  std::vector<std::string> Comments;
};

// Keys by name (case-sensitive), enumerated in insertion order.
class KeyDataCollection {
 public:
  bool AddKey(const std::string& keyName);
  bool AddKey(const std::string& keyName, const std::string& value);
  // Adds the key when absent, then sets its value.
  void Set(const std::string& keyName, const std::string& value);
  bool ContainsKey(std::string_view keyName) const;
  const KeyData* GetKeyData(std::string_view keyName) const;
  KeyData* GetKeyData(std::string_view keyName);
  const KeyData* GetLast() const { return keys_.empty() ? nullptr : &keys_.back(); }
  KeyData* GetLast() { return keys_.empty() ? nullptr : &keys_.back(); }
  size_t Count() const { return keys_.size(); }
  auto begin() const { return keys_.begin(); }
  auto end() const { return keys_.end(); }

 private:
  std::vector<KeyData> keys_;
  std::unordered_map<std::string, size_t> index_;
};

struct SectionData {
  explicit SectionData(std::string sectionName);
  std::string SectionName;
  std::vector<std::string> LeadingComments;
  std::vector<std::string> TrailingComments;
  KeyDataCollection Keys;
};

// Sections by name (case-sensitive), enumerated in the order of their first header.
class SectionDataCollection {
 public:
  bool AddSection(const std::string& sectionName);
  bool ContainsSection(std::string_view sectionName) const;
  SectionData* GetSectionData(std::string_view sectionName);
  const SectionData* GetSectionData(std::string_view sectionName) const;
  size_t Count() const { return sections_.size(); }
  auto begin() const { return sections_.begin(); }
  auto end() const { return sections_.end(); }

 private:
  std::vector<SectionData> sections_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace Model

namespace Model::Configuration {

struct IniParserConfiguration {
  std::string CommentString = ";";
  char SectionStartChar = '[';
  char SectionEndChar = ']';
  char KeyValueAssigmentChar = '=';
  std::string AssigmentSpacer = " ";
  std::string NewLineStr = "\n";
  bool CaseInsensitive = false;
  bool AllowKeysWithoutSection = true;
  bool AllowDuplicateKeys = false;
  bool AllowDuplicateSections = true;
  bool SkipInvalidLines = true;
  bool ThrowExceptionsOnError = true;
};

}  // namespace Model::Configuration

namespace Model {

struct IniData {
  SectionDataCollection Sections;
  KeyDataCollection Global;
  Configuration::IniParserConfiguration Configuration;
  char SectionKeySeparator = '.';
};

}  // namespace Model

namespace Exceptions {

class ParsingException : public std::runtime_error {
 public:
  static constexpr const char* Version = "2.5.3.0";
  explicit ParsingException(const std::string& message);
  ParsingException(const std::string& message, size_t lineNumber, std::string lineValue);
  // The message without the line it was found on.
  const std::string& Message() const { return message_; }
  size_t LineNumber() const { return lineNumber_; }
  const std::string& LineValue() const { return lineValue_; }

 private:
  std::string message_;
  size_t lineNumber_;
  std::string lineValue_;
};

}  // namespace Exceptions

namespace Parser {

class IniDataParser {
 public:
  IniDataParser() = default;
  explicit IniDataParser(Model::Configuration::IniParserConfiguration configuration)
      : configuration_(std::move(configuration)) {}
  const Model::Configuration::IniParserConfiguration& Configuration() const { return configuration_; }

  // The data of the text; an error throws Exceptions::ParsingException (this
  // configuration raises errors at once, so no data with errors is returned).
  Model::IniData Parse(std::string_view text);

  // The two line tests, exposed for their own tests.
  bool IsComment(std::string_view trimmedLine) const;
  bool IsSection(std::string_view trimmedLine) const;

 private:
  void ProcessLine(std::string_view line, Model::IniData& data);
  void ProcessSection(std::string_view line, Model::IniData& data);
  void ProcessKeyValuePair(std::string_view line, Model::IniData& data);

  Model::Configuration::IniParserConfiguration configuration_;
  std::vector<std::string> pendingComments_;
  std::optional<std::string> currentSection_;
};

}  // namespace Parser

}  // namespace IniParser
