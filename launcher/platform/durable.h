// Flushes that make written data durable. FlushFile waits until a file's data and size are on
// the storage itself: on macOS fsync only hands them to the drive, whose own cache a power cut
// can empty, so F_FULLFSYNC is asked for (and fsync taken where the file system refuses it).
// Each retries an interrupted call and gives 0 or the errno. Any thread.
//
// Many files are flushed in two steps: FlushToDrive on each (fsync: data and size handed to the
// drive, several at a time), then FlushDriveCache once on any of them (macOS: F_FULLFSYNC, which
// empties the whole drive's cache and costs the same for one file as for all; Linux: nothing,
// fsync already waited for the drive).
#pragma once

namespace platform {

int FlushFile(int fd);
int FlushToDrive(int fd);
int FlushDriveCache(int fd);

}  // namespace platform
