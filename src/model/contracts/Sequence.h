#pragma once
// A read-only sequence that is produced as it is enumerated, and produced
// again for every enumeration. The contracts hand out arrays (std::span of
// storage the answering object keeps, or a std::vector when the answer is
// computed per call) wherever they can; this one small type-erased range is
// for the few answers whose laziness shows, such as the exceptions of a
// routine, which are collected afresh each time they are enumerated.
//
// A default Sequence is empty. Copies share the producer.
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quillon::PHP::Nodes {

template <class T>
class Sequence {
 public:
  // One enumeration: answers the next item, or nothing at the end.
  using Cursor = std::function<std::optional<T>()>;
  // Starts an enumeration.
  using Producer = std::function<Cursor()>;

  Sequence() = default;
  explicit Sequence(Producer producer) : producer_(std::move(producer)) {}

  // A sequence over a fixed array (kept alive by the sequence).
  static Sequence FromVector(std::vector<T> items) {
    if (items.empty()) return Sequence();
    auto shared = std::make_shared<const std::vector<T>>(std::move(items));
    return Sequence([shared]() -> Cursor {
      return [shared, i = size_t(0)]() mutable -> std::optional<T> {
        if (i >= shared->size()) return std::nullopt;
        return (*shared)[i++];
      };
    });
  }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    iterator() = default;
    explicit iterator(Cursor cursor) : cursor_(std::move(cursor)) { Advance(); }
    const T& operator*() const { return *current_; }
    const T* operator->() const { return &*current_; }
    iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    // Only the end is ever compared against.
    bool operator==(const iterator& other) const { return !current_ && !other.current_; }

   private:
    void Advance() {
      if (cursor_)
        current_ = cursor_();
      else
        current_.reset();
      if (!current_) cursor_ = nullptr;
    }
    Cursor cursor_;
    std::optional<T> current_;
  };

  // True only when the sequence is known to be empty without producing it: a
  // default sequence, or a concatenation of no parts.
  bool IsEmptyForSure() const { return !producer_; }

  // first's items then second's, produced lazily. A part empty for sure is
  // left out (the other is the answer itself), and concatenating onto a
  // concatenation extends its flat list of parts instead of nesting.
  static Sequence ConcatSafe(const Sequence& first, const Sequence& second) {
    if (first.IsEmptyForSure()) return second;
    if (second.IsEmptyForSure()) return first;
    auto parts = std::make_shared<std::vector<Sequence>>();
    if (first.parts_)
      *parts = *first.parts_;
    else
      parts->push_back(first);
    if (second.parts_)
      parts->insert(parts->end(), second.parts_->begin(), second.parts_->end());
    else
      parts->push_back(second);
    Sequence result([parts]() -> Cursor {
      return [parts, index = size_t(0), current = iterator()]() mutable -> std::optional<T> {
        while (current == iterator()) {
          if (index >= parts->size()) return std::nullopt;
          current = (*parts)[index++].begin();
        }
        T value = *current;
        ++current;
        return value;
      };
    });
    result.parts_ = std::move(parts);
    return result;
  }
  static Sequence ConcatSafe(const Sequence& first, std::vector<T> second) {
    return ConcatSafe(first, FromVector(std::move(second)));
  }
  // How many parts a concatenation keeps (1 for any other sequence).
  size_t PartCount() const { return parts_ ? parts_->size() : (producer_ ? 1 : 0); }

  iterator begin() const { return producer_ ? iterator(producer_()) : iterator(); }
  iterator end() const { return iterator(); }

  std::vector<T> ToVector() const {
    std::vector<T> result;
    for (const T& item : *this) result.push_back(item);
    return result;
  }

 private:
  Producer producer_;
  // The flat parts of a concatenation, else null.
  std::shared_ptr<const std::vector<Sequence>> parts_;
};

}  // namespace Quillon::PHP::Nodes
