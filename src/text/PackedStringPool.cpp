#include "text/PackedStringPool.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "text/SplitStringExtension.h"
#include "text/StringExtensions.h"

namespace Quillon::Text::Compression {

namespace {
// Words are 0-terminated in the blob, so a U+0000 inside a word is written as
// C0 80; unpaired surrogates keep their three-byte form.
constexpr TextEncoding WordEncoding = TextEncoding::Utf8NulFree;
}  // namespace

const std::shared_ptr<const EmptyCompressedStringPool>& EmptyCompressedStringPool::Instance() {
  static const std::shared_ptr<const EmptyCompressedStringPool> instance =
      std::make_shared<const EmptyCompressedStringPool>();
  return instance;
}

template <typename TValue>
bool PackedStringPool::BasePool<TValue>::TryGetString(int32_t handle, std::u16string& text) const {
  text.clear();
  if (handle == 0) return false;
  std::span<const TValue> index = Index();
  int64_t first = static_cast<int64_t>(handle) - 1;
  if (first < 0 || first > static_cast<int64_t>(index.size())) throw Platform::ArgumentOutOfRangeException("handle");
  if (first == static_cast<int64_t>(index.size())) return false;
  std::span<const uint8_t> blob = Blob();
  const char16_t separator = Separator();
  for (size_t i = static_cast<size_t>(first); i < index.size() && index[i] != Terminator; ++i) {
    size_t offset = static_cast<size_t>(index[i]);
    if (offset > blob.size()) throw Platform::InvalidOperationException("Corrupt string pool.");
    const void* zero = std::memchr(blob.data() + offset, 0, blob.size() - offset);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - (blob.data() + offset))
                         : blob.size() - offset;
    // A separator only once some text precedes it: leading empty words vanish.
    if (!text.empty()) text.push_back(separator);
    Utf8StreamDecoder decoder(WordEncoding);
    decoder.Feed(blob.data() + offset, length, text);
    decoder.Finish(text);
  }
  return true;
}

template class PackedStringPool::BasePool<int32_t>;
template class PackedStringPool::BasePool<uint16_t>;
template class PackedStringPool::BasePool<uint32_t>;

int32_t PackedStringPool::CharSeparatedPoolBuilder::AddString(std::u16string_view text) {
  std::unique_lock guard(lock_);
  int32_t handle = static_cast<int32_t>(indexCount_) + 1;
  SplitStringEnumerator words(text, u"/\\");
  while (words.MoveNext()) {
    std::u16string_view word = words.Current();
    auto it = words_.find(word);
    int32_t offset;
    if (it == words_.end()) {
      offset = AddWordToBlobNoLock(word);
      words_.emplace(std::u16string(word), offset);
    } else {
      offset = it->second;
    }
    AddWordIdxNoLock(offset);
  }
  AddWordIdxNoLock(-1);
  return handle;
}

int32_t PackedStringPool::CharSeparatedPoolBuilder::AddWordToBlobNoLock(std::u16string_view word) {
  std::string bytes = StringExtensions::Encode(word, WordEncoding);
  size_t offset = blobLength_;
  size_t needed = offset + bytes.size() + 1;
  if (needed > static_cast<size_t>(INT32_MAX)) throw std::length_error("string pool is full");
  if (blob_.size() < needed) blob_.resize(std::max<size_t>(needed * 2, 32));
  std::memcpy(blob_.data() + offset, bytes.data(), bytes.size());
  blob_[offset + bytes.size()] = 0;
  blobLength_ = needed;
  return static_cast<int32_t>(offset);
}

void PackedStringPool::CharSeparatedPoolBuilder::AddWordIdxNoLock(int32_t value) {
  if (indexCount_ == index_.size()) index_.resize(std::max<size_t>(indexCount_ * 2 + 2, 16));
  index_[indexCount_++] = value;
}

bool PackedStringPool::CharSeparatedPoolBuilder::TryGetString(int32_t handle, std::u16string& text) const {
  std::shared_lock guard(lock_);
  return BasePool<int32_t>::TryGetString(handle, text);
}

std::shared_ptr<const ICompressedStringPool> PackedStringPool::CharSeparatedPoolBuilder::Build() const {
  std::shared_lock guard(lock_);
  if (blobLength_ == 0) return EmptyCompressedStringPool::Instance();
  if (blobLength_ < 0xFFFF) return std::make_shared<const ShortPool>(u'/', Blob(), Index());
  return std::make_shared<const UIntPool>(u'/', Blob(), Index());
}

template <typename TValue>
PackedStringPool::FrozenPool<TValue>::FrozenPool(char16_t separator, std::span<const uint8_t> blob,
                                                 std::span<const int32_t> index)
    : separator_(separator), blob_(blob.begin(), blob.end()) {
  index_.reserve(index.size());
  for (int32_t entry : index) {
    if (entry < 0) {
      index_.push_back(BasePool<TValue>::Terminator);
    } else {
      // An offset that reaches the terminator's value could not be told apart from it.
      if (static_cast<uint64_t>(entry) >= static_cast<uint64_t>(BasePool<TValue>::Terminator))
        throw std::overflow_error("Word offset does not fit the pool.");
      index_.push_back(static_cast<TValue>(entry));
    }
  }
}

template class PackedStringPool::FrozenPool<uint16_t>;
template class PackedStringPool::FrozenPool<uint32_t>;

}  // namespace Quillon::Text::Compression
