// Opening files that come from outside the program (a drive, the program
// directory): never through a link in the last name, never blocking on a
// pipe or a device, regular files only.
#pragma once
#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Opens a regular file for reading (O_RDONLY), or for reading and writing in
// place (O_RDWR). The open itself does not block and does not follow a link;
// what was opened is then checked with fstat. Returns a blocking,
// close-on-exec descriptor, or -errno: ENOENT (missing), ELOOP (a link),
// EISDIR (a directory), EINVAL (a pipe, device or socket), ...
int open_regular_file(const std::string& path, int flags = O_RDONLY);

// The same as a read-only stdio stream; nullptr with errno set.
std::FILE* fopen_regular_file(const std::string& path);

// Reads at most max_bytes from the start of a regular file into out (what
// lies beyond is left). Returns 0, or the errno value of the failure.
int read_regular_file(const std::string& path, std::string& out, size_t max_bytes);
// The same from a descriptor already open (its offset moves).
int read_fd_bounded(int fd, std::string& out, size_t max_bytes);

// Whether the file open on fd lies inside the root directory, by the name the
// kernel keeps for the open file: a link or a folder link on the way cannot
// make a file from elsewhere look like one of the instrument's. Always true
// when the root is "/".
bool fd_within_root(int fd);
