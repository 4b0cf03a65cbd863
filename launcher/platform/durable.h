// Flushes that make written data durable. FlushFile waits until a file's data and size are on
// the storage itself: on macOS fsync only hands them to the drive, whose own cache a power cut
// can empty, so F_FULLFSYNC is asked for (and fsync taken where the file system refuses it).
// FlushFileSystem flushes every file of the file system that holds an open folder (Linux
// syncfs; macOS has none, so every file system's data is flushed). Both retry an interrupted
// call and give 0 or the errno. Any thread.
//
// Many files are flushed in two steps: FlushToDrive on each (fsync: data and size handed to the
// drive, several at a time), then FlushDriveCache once on any of them (macOS: F_FULLFSYNC, which
// empties the whole drive's cache and costs the same for one file as for all; Linux: nothing,
// fsync already waited for the drive).
#pragma once

namespace platform {

int FlushFile(int fd);
int FlushFileSystem(int folder_fd);
int FlushToDrive(int fd);
int FlushDriveCache(int fd);

}  // namespace platform
