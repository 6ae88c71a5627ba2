/*
 * Reads the tail of one file and appends bytes to another using plain descriptors, with open
 * retried on EINTR. Both return 0 or false on bad arguments or a failed open.
 */
#include <platform/ExceptionFilter.h>

#include <fcntl.h>
#include <unistd.h>

#include <platform/Unique.h>

#include "PosixIo.h"

int ReadFileTailInCrash(const char* path, char* buffer, int length) {
  if (!path || !*path || !buffer || length <= 0) return 0;
  const UniqueFd fd(RetryOnEintr([&] { return open(path, O_RDONLY | O_CLOEXEC); }));
  if (!fd) return 0;
  const off_t end = lseek(fd.get(), 0, SEEK_END);
  if (end < 0) return 0;
  // Keeps at most length bytes from the end of the file. For example, a 5000-byte file with length
  // 1024 is read from offset 3976, and a shorter file is read whole.
  const off_t start = end > length ? end - length : 0;
  size_t got = 0;
  PreadFully(fd.get(), buffer, static_cast<size_t>(end - start), start, &got);
  // got holds the bytes actually read, which may be fewer than asked if the read stops early.
  return static_cast<int>(got);
}

bool AppendFileInCrash(const char* path, const char* data, int length) {
  if (!path || !*path || !data || length < 0) return false;
  const UniqueFd fd(RetryOnEintr([&] { return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }));
  if (!fd) return false;
  return WriteFully(fd.get(), data, static_cast<size_t>(length));
}
