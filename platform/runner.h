// Command seam: the shell lines of the instrument go through here.
// Fixed lines that only write or remove one of the instrument's files become
// direct file operations under the root directory; lines that would change the
// host (modules, mounts, clock, reboot, permissions of system folders, X
// settings) are logged and not run in emulation. Callers pass only the
// program's own fixed lines: nothing from outside ever reaches a shell.
#pragma once
#include <string>
#include <vector>

enum class CommandOutcome { file_op, skipped, failed, ran };

// Runs (or stands in for) one instrument command line. Returns 0 on success
// like system(); a skipped host command also returns 0.
int run_command(const char* line);
CommandOutcome last_command_outcome();

// Runs a program with a fixed argument vector (argv[0] looked up in PATH),
// without a shell, and waits for it. Returns its exit status, or 127 when it
// could not be started. Logged like the lines above ("ran: ...").
int run_argv(const std::vector<std::string>& argv);
// Runs an instrument command line whose output the program reads (lspci).
// On the instrument the line runs through /bin/sh and its standard output
// is returned in *out; elsewhere the text registered for that exact line
// (set_command_output) stands in for it, and an unregistered line gives an
// empty output. Returns 0 on success like run_command.
int run_command_output(const char* line, std::string* out);
// Registers (or with nullptr removes) the output that stands in for a line.
void set_command_output(const std::string& line, const char* text);

// When true (only on the instrument itself) host-changing lines are run by
// /bin/sh; the default, emulation, logs and skips them.
void set_host_commands_allowed(bool allowed);
bool host_commands_allowed();

// The lines seen so far, with their outcome ("file: ...", "skipped: ..."),
// for tests and for the diagnostics log; at most the last 256 are kept.
std::vector<std::string> command_log();
void clear_command_log();
