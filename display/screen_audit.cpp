/*
 * Writes tab-separated event lines to the file named by an environment variable, which is looked
 * up on the first query and remembered in state for the rest of the run. Each event function first
 * asks screen_audit_on and returns at once when logging is off. Free text is passed through clean
 * so that it cannot split a field or a line. The current screen part is a global that
 * ScreenPartScope sets and restores, and it tags every draw, text and fit event.
 */
#include "display/screen_audit.h"

#include <cstdio>
#include <cstdlib>

namespace {
// -1: not asked yet; 0: off; 1: on.
int state = -1;
std::FILE* log_file = nullptr;
ScreenPart current = ScreenPart::page;

const char* part_name(ScreenPart p) {
  switch (p) {
    case ScreenPart::keys: return "keys";
    case ScreenPart::box: return "box";
    default: return "page";
  }
}

// Tabs and line ends inside a text would break the line format.
std::string clean(const std::string& t) {
  std::string s = t;
  // Each tab, carriage return or line feed becomes one space, so the text keeps its length.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

bool screen_audit_on() {
  // Only the first call decides; a missing variable or a file that fails to open leaves logging
  // off for good, with no retry.
  if (state < 0) {
    const char* path = std::getenv("XX57_SCREEN_AUDIT");
    log_file = path && *path ? std::fopen(path, "a") : nullptr;
    // Whole lines only: a reader never sees half an event.
    if (log_file) std::setvbuf(log_file, nullptr, _IOLBF, 0);
    state = log_file ? 1 : 0;
  }
  return state == 1;
}

void screen_audit_page(int page, int x1, int y1, int x2, int y2) {
  if (!screen_audit_on()) return;
  std::fprintf(log_file, "page\t%d\t%d\t%d\t%d\t%d\n", page, x1, y1, x2, y2);
}

void screen_audit_draw(int x1, int y1, int x2, int y2) {
  if (!screen_audit_on()) return;
  std::fprintf(log_file, "draw\t%s\t%d\t%d\t%d\t%d\n", part_name(current), x1, y1, x2, y2);
}

void screen_audit_text(int x, int y, int w, int h, uint32_t fg, uint32_t bg, const char* text) {
  if (!screen_audit_on()) return;
  std::fprintf(log_file, "text\t%s\t%d\t%d\t%d\t%d\t%06X\t%06X\t%s\n", part_name(current), x, y, w, h, unsigned(fg),
               unsigned(bg), clean(text).c_str());
}

void screen_audit_fit(bool is_value, const std::string& original, const std::string& shown) {
  // Nothing is written when the text was shown unchanged.
  if (!screen_audit_on() || original == shown) return;
  std::fprintf(log_file, "fit\t%s\t%s\t%s\t%s\n", part_name(current), is_value ? "value" : "label",
               clean(original).c_str(), clean(shown).c_str());
}

void screen_audit_key(int row, const std::string& label, bool has_action) {
  if (!screen_audit_on()) return;
  std::fprintf(log_file, "key\t%d\t%s\t%d\n", row, clean(label).c_str(), has_action ? 1 : 0);
}

void screen_audit_shown(int page) {
  if (!screen_audit_on()) return;
  std::fprintf(log_file, "shown\t%d\n", page);
  // Flushed once a page is complete, so the log on disk holds every finished page.
  std::fflush(log_file);
}

void screen_audit_flush() {
  // Reads state directly rather than calling screen_audit_on, so a flush never opens the file.
  if (state == 1) std::fflush(log_file);
}

ScreenPart screen_audit_part() { return current; }

// keep_ holds the enclosing part, so nested scopes unwind in reverse: page, then keys, then box,
// and ending box returns to keys.
ScreenPartScope::ScreenPartScope(ScreenPart part) : keep_(current) { current = part; }
ScreenPartScope::~ScreenPartScope() { current = keep_; }
