/*
 * Turns rows of 0x00RRGGBB framebuffer pixels into the pixels of an X visual, either by moving
 * channel bits or by looking up colormap cells. For channel masks, set() must succeed first: it
 * works out each channel's shifts and picks the fastest loop that gives exact results, and
 * convert() then runs that loop for each row. For a colormap, cells are given out in order as
 * colours appear, and a hash table remembers the cell of each colour met. That table and the last
 * colour converted carry over from row to row and between the windows that share the colormap,
 * until clear().
 */
#include "VisualPixels.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// A channel of `bits` bits from its 8-bit value: its top bits, and for more than 8 its own top bits
// again below them.
inline uint32_t widen(uint32_t c, int bits) {
  // Repeating the top bits lets full intensity stay full: 0xFF at 10 bits is 0x3FC | 0x3 = 0x3FF.
  // The second shift needs bits to be at most 16, which channel() ensures.
  return bits <= 8 ? c >> (8 - bits) : (c << (bits - 8)) | (c >> (16 - bits));
}

// Finds the lowest set bit of the mask and the length of the run above it, so 0x07E0 gives shift 5
// and 6 bits. An empty mask, a split one, or one reaching past the pixel's bytes fails and leaves
// the outputs unwritten.
bool channel(uint32_t mask, int bytes, int* shift, int* bits) {
  if (!mask) return false;
  int s = 0;
  while (!(mask & (1u << s))) ++s;
  int n = 0;
  while (s + n < 32 && (mask & (1u << (s + n)))) ++n;
  if (s + n < 32 && (mask >> (s + n)) != 0) return false;  // not one run
  if (n > 16 || s + n > 8 * bytes) return false;
  *shift = s;
  *bits = n;
  return true;
}

// The common visuals, with their shifts known to the compiler: plain loops it turns into vector code,
// of AVX2 where the CPU has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORBEL_ROWS __attribute__((target_clones("avx2", "default")))
#else
#define VORBEL_ROWS
#endif

// For each channel at most one of the two shifts is nonzero, so one loop without branches serves
// every layout.
struct Moves {
  int right[3], left[3];
  uint32_t mask[3];
};

// Forced inline so that the loop is compiled within each CPU-specific clone of its callers.
template <class P>
inline __attribute__((always_inline)) void narrow(const uint32_t* s, P* d, size_t n, const Moves& m) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = s[i];
    d[i] = P((((p >> m.right[0]) << m.left[0]) & m.mask[0]) | (((p >> m.right[1]) << m.left[1]) & m.mask[1]) |
             (((p >> m.right[2]) << m.left[2]) & m.mask[2]));
  }
}
VORBEL_ROWS void narrow8(const uint32_t* s, uint8_t* d, size_t n, const Moves& m) { narrow(s, d, n, m); }
VORBEL_ROWS void narrow16(const uint32_t* s, uint16_t* d, size_t n, const Moves& m) { narrow(s, d, n, m); }
VORBEL_ROWS void narrow32(const uint32_t* s, uint32_t* d, size_t n, const Moves& m) { narrow(s, d, n, m); }

VORBEL_ROWS void to565(const uint32_t* s, uint16_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = s[i];
    d[i] = uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
  }
}

VORBEL_ROWS void to555(const uint32_t* s, uint16_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = s[i];
    d[i] = uint16_t(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
  }
}

VORBEL_ROWS void from565To555(const uint16_t* s, uint16_t* d, size_t n) {
  // The shift moves red and green down one place, and the mask drops green's lowest bit and the
  // displaced blue, which is taken unshifted: 0xFFFF becomes 0x7FFF.
  for (size_t i = 0; i < n; ++i) d[i] = uint16_t(((s[i] >> 1) & 0x7FE0) | (s[i] & 0x001F));
}

VORBEL_ROWS void to101010(const uint32_t* s, uint32_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = s[i];
    // Each channel's 8 bits at the top of its 10, then its top 2 bits again below them.
    const uint32_t wide = ((p & 0xFF0000) << 6) | ((p & 0xFF00) << 4) | ((p & 0xFF) << 2);
    // Shifting by 8 brings red's bits 29 and 28 to 21 and 20, and the other channels' top bits
    // likewise to their lowest two. The mask removes everything else.
    d[i] = wide | ((wide >> 8) & 0x00300C03u);
  }
}

}  // namespace

bool TrueColorPixels::set(int bytesPerPixel, uint32_t red, uint32_t green, uint32_t blue) {
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return false;
  bytes_ = bytesPerPixel;
  if (!channel(red, bytes_, &r_.shift, &r_.bits) || !channel(green, bytes_, &g_.shift, &g_.bits) ||
      !channel(blue, bytes_, &b_.shift, &b_.bits))
    return false;
  kind_ = Kind::Generic;
  // A channel's top bits lie at 8 - bits above the bottom of its byte (red's at 16).
  int byte = 16;
  bool narrow = true;
  for (Channel* c : {&r_, &g_, &b_}) {
    // Five red bits at shift 11 come from bit 16 + 8 - 5 = 19, so they move right by 8.
    const int from = byte + 8 - c->bits, to = c->shift;
    c->right = from > to ? from - to : 0;
    c->left = from > to ? 0 : to - from;
    c->mask = c->bits >= 32 ? ~0u : ((1u << c->bits) - 1) << c->shift;
    // A channel wider than 8 bits needs its low bits filled by repetition, which a single move
    // cannot do.
    narrow = narrow && c->bits <= 8;
    byte -= 8;
  }
  if (narrow) kind_ = Kind::Narrow;
  // These tests come last because 5-6-5 and 5-5-5 also count as narrow, and their own loops should
  // win.
  if (bytes_ == 2 && red == 0xF800 && green == 0x07E0 && blue == 0x001F) kind_ = Kind::Rgb565;
  if (bytes_ == 2 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F) kind_ = Kind::Rgb555;
  if (bytes_ == 4 && red == 0x3FF00000 && green == 0x000FFC00 && blue == 0x000003FF) kind_ = Kind::Rgb101010;
  return true;
}

uint32_t TrueColorPixels::pixel(uint32_t rgb) const {
  return (widen((rgb >> 16) & 0xFF, r_.bits) << r_.shift) | (widen((rgb >> 8) & 0xFF, g_.bits) << g_.shift) |
         (widen(rgb & 0xFF, b_.bits) << b_.shift);
}

void TrueColorPixels::convert(const uint32_t* from, uint8_t* to, size_t n) const {
  switch (kind_) {
    case Kind::Rgb565: return to565(from, reinterpret_cast<uint16_t*>(to), n);
    case Kind::Rgb555: return to555(from, reinterpret_cast<uint16_t*>(to), n);
    case Kind::Rgb101010: return to101010(from, reinterpret_cast<uint32_t*>(to), n);
    case Kind::Narrow: {
      const Moves m{{r_.right, g_.right, b_.right}, {r_.left, g_.left, b_.left}, {r_.mask, g_.mask, b_.mask}};
      if (bytes_ == 1) return narrow8(from, to, n, m);
      if (bytes_ == 2) return narrow16(from, reinterpret_cast<uint16_t*>(to), n, m);
      return narrow32(from, reinterpret_cast<uint32_t*>(to), n, m);
    }
    case Kind::Generic: break;
  }
  // Any other: a pixel at a time, a run of one colour converted once.
  if (n == 0) return;
  uint32_t last = from[0], value = pixel(last & 0xFFFFFF);
  for (size_t i = 0; i < n; ++i) {
    // The whole word is compared, so a differing top byte costs another conversion but does not
    // change the result.
    if (from[i] != last) {
      last = from[i];
      value = pixel(last & 0xFFFFFF);
    }
    std::memcpy(to + i * size_t(bytes_), &value, size_t(bytes_));  // little-endian: the low bytes
  }
}

// Writes 5-5-5 whatever kind_ is, so callers must check takes565() first, as Converted does when
// it chooses 16-bit rows.
void TrueColorPixels::convert565(const uint16_t* from, uint8_t* to, size_t n) const {
  from565To555(from, reinterpret_cast<uint16_t*>(to), n);
}

ColormapPixels::ColormapPixels() : keys_(kSlots, 0), cells_(kSlots, 0) {}

void ColormapPixels::clear() {
  std::fill(keys_.begin(), keys_.end(), 0);
  used_ = 0;
  approximated_ = 0;
  // The remembered cell belongs to the old assignment and must not outlive it. cells_ can stay as
  // it is, since it is read only under a nonzero key.
  lastKnown_ = false;
}

uint8_t ColormapPixels::nearest(uint32_t rgb) const {
  const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < used_; ++i) {
    const int dr = r - int((colours_[i] >> 16) & 0xFF), dg = g - int((colours_[i] >> 8) & 0xFF),
              db = b - int(colours_[i] & 0xFF);
    const long d = long(dr) * dr * 3 + long(dg) * dg * 4 + long(db) * db * 2;
    // The strict comparison gives a tie to the lowest cell.
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
  }
  return uint8_t(best);
}

uint8_t ColormapPixels::cell(uint32_t rgb, bool* added) {
  rgb &= 0xFFFFFF;
  // The added bit keeps black's key from being 0, which marks an empty slot.
  const uint32_t key = rgb | 0x01000000u;
  size_t slot = (rgb * 2654435761u) >> 21;  // the top 11 bits: 2048 slots
  size_t probes = 0;
  for (; keys_[slot] && probes < kSlots; slot = (slot + 1) & (kSlots - 1), ++probes)
    if (keys_[slot] == key) return cells_[slot];
  if (probes * 4 >= kSlots * 3) {
    // Crowded by colours shown through their nearest: only the cells' own colours are kept.
    std::fill(keys_.begin(), keys_.end(), 0);
    const int used = used_;
    used_ = 0;
    // Cells are distinct colours re-entered in order, so each gets its old number back and pixels
    // already converted stay valid. At most 256 keys remain, too few to reach the crowding limit
    // again, so the recursion ends.
    for (int i = 0; i < used; ++i) {
      bool again = false;
      cell(colours_[i], &again);
    }
    used_ = used;
    return cell(rgb, added);
  }
  uint8_t c = 0;
  if (used_ < 256) {
    c = uint8_t(used_);
    colours_[used_++] = rgb;
    if (added) *added = true;
  } else {
    c = nearest(rgb);
    // The approximation is stored like an exact match, so a repeated colour is counted when it
    // enters the table, not at every pixel.
    ++approximated_;
  }
  keys_[slot] = key;
  cells_[slot] = c;
  return c;
}

void ColormapPixels::convert(const uint32_t* from, uint8_t* to, size_t n, int* added) {
  for (size_t i = 0; i < n;) {
#if defined(__SSE2__)
    // Runs of the colour converted last, four pixels at a time: most of a frame.
    if (lastKnown_) {
      const __m128i last = _mm_set1_epi32(int(lastColour_));
      const uint32_t four = uint32_t(lastCell_) * 0x01010101u;
      // The length is tested before the load, so nothing past the row is read. 0xFFFF means all 16
      // bytes match.
      while (i + 4 <= n && _mm_movemask_epi8(_mm_cmpeq_epi32(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), last)) == 0xFFFF) {
        std::memcpy(to + i, &four, 4);
        i += 4;
      }
    }
#endif
    // At most four pixels go singly before a run is tried again: ten pixels of the known colour go
    // as 4 + 4 + 2.
    const size_t end = std::min(n, i + 4);
    for (; i < end; ++i) {
      if (!lastKnown_ || from[i] != lastColour_) {
        bool add = false;
        lastKnown_ = true;
        lastColour_ = from[i];
        lastCell_ = cell(from[i], &add);
        if (add && added) ++*added;
      }
      to[i] = lastCell_;
    }
  }
}

}  // namespace host
