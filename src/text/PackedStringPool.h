#pragma once
// Stores of many path-like strings: each string is split at '/' and '\' into
// words, every distinct word is kept once as UTF-8, and the string is found
// again by an integer handle. A locked builder collects the strings; Build
// freezes them into an immutable pool with 16-bit or 32-bit word offsets.
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quillon::Text::Compression {

class ICompressedStringPool {
 public:
  virtual ~ICompressedStringPool() = default;
  // The string of `handle`; false (and an empty text) for handle 0 and for a
  // handle exactly one past the last index entry.
  virtual bool TryGetString(int32_t handle, std::u16string& text) const = 0;
};

// What an empty builder freezes into.
class EmptyCompressedStringPool final : public ICompressedStringPool {
 public:
  bool TryGetString(int32_t, std::u16string& text) const override {
    text.clear();
    return false;
  }
  static const std::shared_ptr<const EmptyCompressedStringPool>& Instance();
};

struct PackedStringPool {
  // Blob: every word's UTF-8 bytes followed by a 0 byte. Index: per string,
  // the blob offsets of its words and then a terminator (all bits set).
  // A handle is the position of a string's first index entry plus 1.
  template <typename TValue>
  class BasePool : public ICompressedStringPool {
   public:
    static constexpr TValue Terminator = static_cast<TValue>(-1);
    bool TryGetString(int32_t handle, std::u16string& text) const override;

   protected:
    virtual std::span<const uint8_t> Blob() const = 0;
    virtual std::span<const TValue> Index() const = 0;
    virtual char16_t Separator() const = 0;
  };

  class CharSeparatedPoolBuilder : public BasePool<int32_t> {
   public:
    CharSeparatedPoolBuilder() = default;
    // Thread-safe; returns a handle of at least 1.
    int32_t AddString(std::u16string_view text);
    bool TryGetString(int32_t handle, std::u16string& text) const override;
    // The frozen pool. Call after the last AddString; handles stay valid.
    std::shared_ptr<const ICompressedStringPool> Build() const;

    // Steps of AddString; the write lock must be held.
    int32_t AddWordToBlobNoLock(std::u16string_view word);
    void AddWordIdxNoLock(int32_t value);

   protected:
    std::span<const uint8_t> Blob() const override { return {blob_.data(), blobLength_}; }
    std::span<const int32_t> Index() const override { return {index_.data(), indexCount_}; }
    char16_t Separator() const override { return u'/'; }

   private:
    struct WordHash {
      using is_transparent = void;
      size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    mutable std::shared_mutex lock_;
    std::unordered_map<std::u16string, int32_t, WordHash, std::equal_to<>> words_;
    std::vector<uint8_t> blob_;
    size_t blobLength_ = 0;
    std::vector<int32_t> index_;
    size_t indexCount_ = 0;
  };

  // The builder of documentation addresses of library symbols.
  class UriPoolBuilder : public CharSeparatedPoolBuilder {};

  template <typename TValue>
  class FrozenPool : public BasePool<TValue> {
   public:
    FrozenPool(char16_t separator, std::span<const uint8_t> blob, std::span<const int32_t> index);

   protected:
    std::span<const uint8_t> Blob() const override { return blob_; }
    std::span<const TValue> Index() const override { return index_; }
    char16_t Separator() const override { return separator_; }

   private:
    char16_t separator_;
    std::vector<uint8_t> blob_;
    std::vector<TValue> index_;
  };

  // 16-bit word offsets, for blobs under 0xFFFF bytes.
  class ShortPool final : public FrozenPool<uint16_t> {
   public:
    using FrozenPool::FrozenPool;
  };
  class UIntPool final : public FrozenPool<uint32_t> {
   public:
    using FrozenPool::FrozenPool;
  };
};

}  // namespace Quillon::Text::Compression
