// An opt-in log of what the graphics layer drew, for the page audit of the
// tests: texts with their size and colours, filled and stroked areas with the
// part of the screen that asked for them, texts cut to fit, soft keys, and
// the page that was opened. Enabled when the environment variable
// XX57_SCREEN_AUDIT names a file (appended to); otherwise every call returns
// at once. Main thread only, like the rest of the graphics layer.
//
// One event a line, fields separated by tabs:
//   page  <TypeIHM>  <x1> <y1> <x2> <y2>          a page cleared its area
//   draw  <part> <x1> <y1> <x2> <y2>               a shape's bounding box
//   text  <part> <x> <y> <w> <h> <fg> <bg> <text>  colours as RRGGBB
//   fit   <part> <label|value> <original> <shown>  a text cut to fit
//   key   <row> <label> <action>                   a soft key (action 0/1)
//   shown <TypeIHM>                                a page's menu and keys are drawn
// <part> is "page", "keys" or "box" (message and help boxes).
#pragma once
#include <cstdint>
#include <string>

enum class ScreenPart : uint8_t { page, keys, box };

bool screen_audit_on();
void screen_audit_page(int page, int x1, int y1, int x2, int y2);
void screen_audit_draw(int x1, int y1, int x2, int y2);
// bg is the colour under the text: the fill colour of opaque text, otherwise
// the most common colour the text's box had before it was drawn.
void screen_audit_text(int x, int y, int w, int h, uint32_t fg, uint32_t bg, const char* text);
void screen_audit_fit(bool is_value, const std::string& original, const std::string& shown);
void screen_audit_key(int row, const std::string& label, bool has_action);
// A page's menu and keys are drawn.
void screen_audit_shown(int page);
void screen_audit_flush();

// The part of the screen drawing now (the soft-key engine and the message
// boxes set it around their drawing).
ScreenPart screen_audit_part();
class ScreenPartScope {
 public:
  explicit ScreenPartScope(ScreenPart part);
  ~ScreenPartScope();
  ScreenPartScope(const ScreenPartScope&) = delete;
  ScreenPartScope& operator=(const ScreenPartScope&) = delete;

 private:
  ScreenPart keep_;
};
