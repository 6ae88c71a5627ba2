/*
 * Creates a private System V shared-memory segment and maps it into this process. The destructor
 * unmaps it and marks its id for removal, so the segment is freed once every attachment to it is
 * gone.
 */
#include "ShmSegment.h"

#include <platform/Log.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

ShmSegment::~ShmSegment() {
  if (address_ != nullptr) shmdt(address_);
  MarkRemoved();
}

bool ShmSegment::Create(size_t bytes) {
  id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id_ < 0) {
    PlatformLog("gdi: shmget(%zu) failed, errno %d", bytes, errno);
    return false;
  }
  void* address = shmat(id_, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    PlatformLog("gdi: shmat(%d) failed, errno %d", id_, errno);
    // The segment was created but could not be mapped, and nothing else knows its id, so it is
    // marked removed before the id is dropped.
    MarkRemoved();
    id_ = -1;
    return false;
  }
  address_ = address;
  return true;
}

void ShmSegment::MarkRemoved() {
  // The removed_ flag keeps a second IPC_RMID from being sent.
  if (id_ < 0 || removed_) return;
  shmctl(id_, IPC_RMID, nullptr);
  removed_ = true;
}
