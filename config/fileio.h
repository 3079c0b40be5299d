// Small file helpers of the settings code: whole-file reads with exact length
// checks and atomic replacement (temporary file, sync, rename).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Size of a regular file (not through a link), or -1.
long long file_size_of(const std::string& path);
// Reads at most `max` bytes of a regular file into buf; returns the count
// read, or -1 when the file cannot be opened or is a link, pipe, device or
// folder (never waits for a writer).
long long read_whole_file(const std::string& path, void* buf, size_t max);
// Writes the file under a temporary name in the same folder, syncs it and
// renames it over `path`. Returns 0 or an errno value.
int write_file_atomically(const std::string& path, const void* data, size_t n);
// Writes (creates or truncates) a file directly. Returns 0 or an errno value.
int write_file_plain(const std::string& path, const void* data, size_t n);
