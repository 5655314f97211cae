#!/usr/bin/python3
"""A folder shown again at a mount point, through FUSE, as a network share that can stop answering:
while the flag file exists, every call on the mount (a stat, a listing, an open, a read, a write,
a rename) waits, as a call on a share whose server went away does; when the flag goes, each goes
on and does what it was asked. Used by the stalled-share trial to hold the app's file calls.

Usage: stall_share.py FOLDER MOUNTPOINT FLAGFILE   (runs in the foreground until unmounted)
Needs python3-fusepy and /dev/fuse; end it with `fusermount -u MOUNTPOINT` (or -uz while stalled).
The kernel is told to keep no attributes or names, so every call reaches this program."""

import errno
import os
import sys
import time

try:
    from fusepy import FUSE, FuseOSError, Operations   # Debian's name for it
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class StallingMirror(Operations):
    def __init__(self, root, flag):
        self.root = os.path.realpath(root)
        self.flag = flag

    def _wait(self):
        while os.path.exists(self.flag):
            time.sleep(0.01)

    def _real(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def __call__(self, op, *args):
        # Every call waits alike: a stalled share holds the first stat as long as the last write.
        if op not in ("init", "destroy"):
            self._wait()
        try:
            return super().__call__(op, *args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        st = os.lstat(self._real(path))
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                   "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def readlink(self, path):
        return os.readlink(self._real(path))

    def mknod(self, path, mode, dev):
        return os.mknod(self._real(path), mode, dev)

    def mkdir(self, path, mode):
        return os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        return os.rmdir(self._real(path))

    def unlink(self, path):
        return os.unlink(self._real(path))

    def symlink(self, target, source):
        return os.symlink(source, self._real(target))

    def link(self, target, source):
        return os.link(self._real(source), self._real(target))

    def rename(self, old, new):
        return os.rename(self._real(old), self._real(new))

    def chmod(self, path, mode):
        return os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        return os.chown(self._real(path), uid, gid)

    def truncate(self, path, length, fh=None):
        with open(self._real(path), "r+b") as f:
            f.truncate(length)

    def utimens(self, path, times=None):
        return os.utime(self._real(path), times)

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                   "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        return os.open(self._real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return os.fsync(fh)

    def release(self, path, fh):
        return os.close(fh)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, mountpoint, flag = sys.argv[1:]
    FUSE(StallingMirror(folder, flag), mountpoint, foreground=True, nothreads=False,
         attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    main()
