// The system calls that put written data on the disk (POSIX), called through these pointers so
// that a test can make one fail, as a disk does, or see when it runs. Changed by tests only, and
// only while nothing flushes.
#pragma once

namespace zelvo::flush_calls {

extern int (*syncfs)(int fd);
extern int (*fsync)(int fd);

}  // namespace zelvo::flush_calls
