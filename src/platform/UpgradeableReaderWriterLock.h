#pragma once
// A reader-writer lock with an upgradeable read mode. Plain readers share the
// lock; at most one upgradeable reader holds it beside them, and only it may
// turn into the writer. Every writer goes through the upgradeable mode, so
// between an upgradeable reader's look and its write no other writer runs:
// what it saw under the read lock still holds when it writes. Not recursive.
//
// Writers are preferred: a new plain reader waits while a writer waits, so a
// steady stream of readers cannot keep the writer out (the system's shared
// mutex may let readers in ahead of a waiting writer).
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace Quillon::Platform {

class UpgradeableReaderWriterLock {
 public:
  UpgradeableReaderWriterLock() = default;
  UpgradeableReaderWriterLock(const UpgradeableReaderWriterLock&) = delete;
  UpgradeableReaderWriterLock& operator=(const UpgradeableReaderWriterLock&) = delete;

  class ReadScope {
   public:
    explicit ReadScope(UpgradeableReaderWriterLock& lock) : lock_(lock) {
      while (lock_.writersWaiting_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
      lock_.rw_.lock_shared();
    }
    ~ReadScope() { lock_.rw_.unlock_shared(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    UpgradeableReaderWriterLock& lock_;
  };

  // Holds the upgradeable read mode; EnterWrite/ExitWrite switch to the
  // writer and back. The destructor leaves whichever mode is held.
  class UpgradeableScope {
   public:
    explicit UpgradeableScope(UpgradeableReaderWriterLock& lock) : lock_(lock) {
      lock_.upgrade_.lock();
      lock_.rw_.lock_shared();
    }
    ~UpgradeableScope() {
      if (writing_)
        lock_.rw_.unlock();
      else
        lock_.rw_.unlock_shared();
      lock_.upgrade_.unlock();
    }
    UpgradeableScope(const UpgradeableScope&) = delete;
    UpgradeableScope& operator=(const UpgradeableScope&) = delete;

    void EnterWrite() {
      if (writing_) return;
      lock_.writersWaiting_.fetch_add(1, std::memory_order_acq_rel);
      lock_.rw_.unlock_shared();
      lock_.rw_.lock();
      lock_.writersWaiting_.fetch_sub(1, std::memory_order_acq_rel);
      writing_ = true;
    }
    void ExitWrite() {
      if (!writing_) return;
      lock_.rw_.unlock();
      lock_.rw_.lock_shared();
      writing_ = false;
    }
    bool IsWriting() const { return writing_; }

   private:
    UpgradeableReaderWriterLock& lock_;
    bool writing_ = false;
  };

  // A writer from the start: the upgradeable mode, upgraded at once.
  class WriteScope {
   public:
    explicit WriteScope(UpgradeableReaderWriterLock& lock) : scope_(lock) { scope_.EnterWrite(); }

   private:
    UpgradeableScope scope_;
  };

 private:
  std::shared_mutex rw_;
  std::mutex upgrade_;  // held by the one upgradeable reader or writer
  std::atomic<int32_t> writersWaiting_{0};
};

}  // namespace Quillon::Platform
