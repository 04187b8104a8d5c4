/*
 * Implements the collections' reentrant lock, their refusal to die while another thread holds it,
 * and the reporting of that refusal. CheckFinalRelease throws the error to an explicit releaser;
 * PrepareDestroy, which may not throw, hands the same error to the installed handler or the
 * default one.
 */
#include "core/KxCollections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/KxGuardedRelease.h"
#include "platform/win/Environment.h"
#include "platform/win/WriteWithoutWaiting.h"

namespace kx {

namespace kx_collections_detail {

void DefaultReleaseFailureHandler(const Exception& error) {
  String flag;
  if (!GetEnvironmentVariable(u"KESTREL_DEBUG_OUTPUT", flag) || flag != u"1") return;
  const std::string text = StringToUtf8(error.ClassName()) + ": " + error.what() + "\n";
  WriteWithoutWaiting(STDERR_FILENO, text, TWriteExtent::Whole);
}

std::atomic<TCollectionReleaseFailureHandler> g_releaseFailureHandler{nullptr};

}  // namespace kx_collections_detail

TCollectionReleaseFailureHandler SetCollectionReleaseFailureHandler(TCollectionReleaseFailureHandler handler) {
  return kx_collections_detail::g_releaseFailureHandler.exchange(handler);
}

void ReportCollectionReleaseFailure(const Exception& error) noexcept {
  try {
    // Loaded once, so the pointer tested is the one called even if another thread swaps the
    // handler.
    if (auto handler = kx_collections_detail::g_releaseFailureHandler.load())
      handler(error);
    else
      kx_collections_detail::DefaultReleaseFailureHandler(error);
  } catch (...) {
    // A report must never turn a kept object into a terminated process.
  }
}

void CollectionLock::Enter() {
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  ++depth_;
}

bool CollectionLock::TryEnter() {
  if (!mutex_.try_lock()) return false;
  owner_.store(std::this_thread::get_id());
  ++depth_;
  return true;
}

bool CollectionLock::Leave() {
  // Only the calling thread stores its own id, so a match proves it holds the mutex and may read
  // depth_.
  if (owner_.load() != std::this_thread::get_id() || depth_ == 0) return false;
  // The owner is cleared before the unlock; afterwards it could wipe the id a new holder has just
  // stored.
  if (--depth_ == 0) owner_.store(std::thread::id());
  mutex_.unlock();
  return true;
}

void CollectionLock::LeaveAll() {
  // After two Enters, depth_ goes 2, 1, 0; the third Leave finds no owner and ends the loop.
  while (Leave()) {
  }
}

std::int32_t KxCollectionObject::_Release() { return KxGuardedRelease::Release(this, refCount_, false); }

EKRLGenericsCollectionsException ThreadCollectionBase::LockedReleaseError() const {
  return EKRLGenericsCollectionsException(SKRLGenericsLockedRelease, {ClassName(), ElementTypeName()});
}

void ThreadCollectionBase::RaiseDuplicate() const {
  throw EKRLGenericsCollectionsException(SKRLGenericsDuplicateItem, {ClassName(), ElementTypeName()});
}

void ThreadCollectionBase::CheckFinalRelease() {
  // The lock is reentrant, so the holder itself passes this probe and only another thread's hold
  // raises.
  if (!fLock.TryEnter()) throw LockedReleaseError();
  fLock.Leave();
}

bool ThreadCollectionBase::PrepareDestroy() noexcept {
  if (!fLock.TryEnter()) {
    // The holder may still be working on the inner collection: keep everything alive.
    try {
      // Building the error can itself throw, which would terminate the process in a noexcept
      // method.
      ReportCollectionReleaseFailure(LockedReleaseError());
    } catch (...) {
    }
    return false;
  }
  ReleaseInner();
  // The holder may be the releasing thread itself; a mutex must not die locked.
  fLock.LeaveAll();
  return true;
}

}  // namespace kx
