// Shared by every fuzz target (linked into each): LLVMFuzzerInitialize makes
// the target's private root, so that nothing it runs writes into the
// machine's own instrument folders, and turns the relative paths of its
// command line (corpus folders, -artifact_prefix=, -dict=, ...) into absolute
// ones, so that they still name the same places if the target changes its
// working directory.
#pragma once
#include <string>

// The private root made at start-up (or the one XX57_ROOT named).
const std::string& fuzz_root();
// Makes "<root>/root/5710" the working directory, for targets whose code
// writes files of the program directory (the instrument record). The command
// line was made absolute before, so libFuzzer's corpus and crash files stay
// where the user asked.
void fuzz_enter_program_dir();
