#!/usr/bin/python3
"""A case-insensitive, case-preserving file system for the tests, as a Mac's disk is by default.

Mounted with FUSE (Debian's python3-fusepy) over a backing folder: every name is looked up by
its key, Unicode's full case folding of its canonical decomposition, so "Map.dat", "MAP.DAT"
and "map.dat", or "é" written composed (U+00E9) and decomposed ("e" and U+0301), are one name;
a folder holds at most one entry per key, and a new entry keeps the spelling it was made with
(APFS), or, with --store-nfd, is stored decomposed (HFS+). Renaming an entry to another spelling
of its own name changes its spelling; renaming over another entry's spelling replaces that
entry. Inode numbers are the backing folder's, so two spellings of one file show one inode.

The folding is Python's (unicodedata and str.casefold), written independently of the C++ code
under test. Single-threaded, no caching in the kernel: every lookup comes here.

Usage: case_insensitive_fs.py [--store-nfd] BACKING MOUNTPOINT
Writes "mounted" and a line feed to descriptor 3, when it is open, once the kernel has sent
its first request; unmounts and ends on SIGTERM. Exit status 3: fusepy is missing.
"""
import errno
import functools
import os
import sys
import unicodedata

try:
    import fusepy
except ImportError as missing:
    sys.stderr.write("case_insensitive_fs: python3-fusepy is not installed (%s)\n" % missing)
    sys.exit(3)


def key(name):
    """The name as the disk compares it."""
    return unicodedata.normalize("NFD", unicodedata.normalize("NFD", name).casefold())


def changes_entries(operation):
    """An operation that makes, removes or renames an entry: what was resolved may be wrong."""
    @functools.wraps(operation)
    def run(self, *args):
        try:
            return operation(self, *args)
        finally:
            self.resolved.clear()
    return run


class CaseInsensitive(fusepy.Operations):
    use_ns = True

    def __init__(self, backing, store_nfd):
        self.backing = os.path.realpath(backing)
        self.store_nfd = store_nfd
        # Path as asked -> backing path, or the errno of its lookup. The kernel asks about every
        # component of every path again (nothing is cached there); any change of an entry
        # empties this.
        self.resolved = {}

    # Names ---------------------------------------------------------------------------------

    def stored(self, name):
        """The spelling a new entry is given."""
        return unicodedata.normalize("NFD", name) if self.store_nfd else name

    def match(self, folder, name):
        """The spelling of the entry of `folder` (a backing path) that is `name`, or None."""
        if os.path.lexists(os.path.join(folder, name)):
            return name
        wanted = key(name)
        for entry in os.listdir(folder):
            if key(entry) == wanted:
                return entry
        return None

    def resolve(self, path):
        at = self.backing
        for name in [part for part in path.split("/") if part]:
            if not os.path.isdir(at):
                return errno.ENOTDIR
            found = self.match(at, name)
            if found is None:
                return errno.ENOENT
            at = os.path.join(at, found)
        return at

    def real(self, path):
        """The backing path of an existing entry; ENOENT when there is none."""
        found = self.resolved.get(path)
        if found is None:
            found = self.resolved[path] = self.resolve(path)
        if isinstance(found, int):
            raise fusepy.FuseOSError(found)
        return found

    def place(self, path):
        """(backing folder, spelling of the existing entry or None, name as asked) for `path`."""
        parent, name = os.path.split(path.rstrip("/"))
        folder = self.real(parent)
        return folder, self.match(folder, name), name

    # Queries -------------------------------------------------------------------------------

    def init(self, path):
        try:
            os.write(3, b"mounted\n")
            os.close(3)
        except OSError:
            pass  # started without a watcher

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        fields = ("st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks",
                  "st_atime", "st_mtime", "st_ctime")
        attrs = {field: getattr(st, field) for field in fields}
        for field in ("st_atime", "st_mtime", "st_ctime"):
            attrs[field] = getattr(st, field + "_ns")
        return attrs

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def access(self, path, amode):
        if not os.access(self.real(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        fields = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
                  "f_flag", "f_frsize", "f_namemax")
        return {field: getattr(st, field) for field in fields}

    # Files ---------------------------------------------------------------------------------

    def open(self, path, flags):
        return os.open(self.real(path), flags & ~os.O_CREAT)

    @changes_entries
    def create(self, path, mode, fi=None):
        folder, found, name = self.place(path)
        return os.open(os.path.join(folder, found or self.stored(name)),
                       os.O_RDWR | os.O_CREAT, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self.real(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.lchown(self.real(path), uid, gid)

    def utimens(self, path, times=None):
        if times is None:
            os.utime(self.real(path), follow_symlinks=False)
        else:
            os.utime(self.real(path), ns=times, follow_symlinks=False)

    # Entries -------------------------------------------------------------------------------

    @changes_entries
    def mkdir(self, path, mode):
        folder, found, name = self.place(path)
        if found is not None:
            raise fusepy.FuseOSError(errno.EEXIST)
        os.mkdir(os.path.join(folder, self.stored(name)), mode)

    @changes_entries
    def symlink(self, target, source):
        folder, found, name = self.place(target)
        if found is not None:
            raise fusepy.FuseOSError(errno.EEXIST)
        os.symlink(source, os.path.join(folder, self.stored(name)))

    @changes_entries
    def link(self, target, source):
        folder, found, name = self.place(target)
        if found is not None:
            raise fusepy.FuseOSError(errno.EEXIST)
        os.link(self.real(source), os.path.join(folder, self.stored(name)))

    @changes_entries
    def unlink(self, path):
        os.unlink(self.real(path))

    @changes_entries
    def rmdir(self, path):
        os.rmdir(self.real(path))

    @changes_entries
    def rename(self, old, new):
        source = self.real(old)
        folder, found, name = self.place(new)
        wanted = os.path.join(folder, self.stored(name))
        if found is None or os.path.join(folder, found) == source:
            # A new name, or another spelling of the entry's own name.
            if wanted != source:
                os.rename(source, wanted)
            return
        # Over another entry: it is replaced, and the name takes the spelling asked for.
        existing = os.path.join(folder, found)
        os.rename(source, existing)
        if existing != wanted:
            os.rename(existing, wanted)


def main(argv):
    store_nfd = "--store-nfd" in argv
    args = [arg for arg in argv if arg != "--store-nfd"]
    if len(args) != 2:
        sys.stderr.write("usage: case_insensitive_fs.py [--store-nfd] BACKING MOUNTPOINT\n")
        return 2
    backing, mountpoint = args
    fusepy.FUSE(CaseInsensitive(backing, store_nfd), mountpoint, foreground=True, nothreads=True,
                fsname="umbravel-case-insensitive", use_ino=True, hard_remove=True,
                entry_timeout=0, attr_timeout=0, negative_timeout=0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
