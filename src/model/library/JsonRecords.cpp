/*
 * Builds the error text for a value of the wrong kind and passes over the values of unknown keys,
 * by a depth count on one frame instead of a frame for each nested container.
 */
#include "model/library/JsonRecords.h"

namespace Quillon::PHP::Manual::Json {

const char* Describe(ValueEvent::Kinds kind) {
  switch (kind) {
    case ValueEvent::Kinds::Null: return "null";
    case ValueEvent::Kinds::Boolean: return "a boolean";
    case ValueEvent::Kinds::Number: return "a number";
    case ValueEvent::Kinds::String: return "a text";
    case ValueEvent::Kinds::StartObject: return "an object";
    case ValueEvent::Kinds::StartArray: return "an array";
  }
  return "a value";
}

// The reader never hands a container an event it cannot have (RapidJSON
// pairs the brackets), so the defaults only guard against a frame bug.
bool Frame::OnKey(RecordReader&, std::string_view) { return false; }
bool Frame::OnEndObject(RecordReader&) { return false; }
bool Frame::OnEndArray(RecordReader&) { return false; }

// The false returned goes back through the frame to the streaming reader as the handler's answer.
// The key named is the last one a record frame matched, at whatever depth; before the first match
// that part is left out.
bool RecordReader::Fail(std::string_view expected, ValueEvent::Kinds found) {
  error_ = "Expected ";
  error_ += expected;
  error_ += " but found ";
  error_ += Describe(found);
  if (!key_.empty()) {
    error_ += " for key \"";
    error_ += key_;
    error_ += "\"";
  }
  return false;
}

// A scalar is complete in its one event, so only a container needs a frame to take in what follows
// up to its end.
bool SkipValue(RecordReader& reader, const ValueEvent& e) {
  if (e.Kind == ValueEvent::Kinds::StartObject || e.Kind == ValueEvent::Kinds::StartArray)
    reader.Push<SkipFrame>();
  return true;
}

bool SkipFrame::OnValue(RecordReader&, const ValueEvent& e) {
  // The count starts at 1 for the opening that SkipValue saw. For [1,{"a":[]}] it goes 1, 2, 3 and
  // back to 0 at the last bracket, where the frame pops itself.
  if (e.Kind == ValueEvent::Kinds::StartObject || e.Kind == ValueEvent::Kinds::StartArray) ++depth_;
  return true;
}

}  // namespace Quillon::PHP::Manual::Json
