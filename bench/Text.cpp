/*
 * Turns arbitrary bytes into text for a terminal in one walk from the front. printable copies
 * plain ASCII, writes escapes for the rest, and asks shownSequence whether a byte of 0x80 or above
 * starts a whole character to copy as it stands.
 */
#include "Text.h"

#include <cstdio>

namespace bench {

namespace {

// The length of the UTF-8 sequence at `s[i]` of a character that can be shown (U+00A0 and above,
// no surrogate, nothing overlong); 0 when there is none.
size_t shownSequence(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (length == 0 || i + length > s.size()) return 0;
  // Keeps the payload bits of the lead byte. E2 82 AC has length 3, so the mask is 0x0F, and the
  // bytes build 0x2, 0x82, then 0x20AC.
  unsigned long cp = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0) return 0;
  return length;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c == '\n' || c == '\t' || c == '\r') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
      ++i;
    } else if (const size_t n = c >= 0x80 ? shownSequence(text, i) : 0) {
      out.append(text, i, n);
      i += n;
    } else {
      char escape[5];
      // One byte is consumed, so the byte after a broken lead is judged afresh.
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
      ++i;
    }
  }
  return out;
}

}  // namespace bench
