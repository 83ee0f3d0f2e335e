#include "text/cp437.h"

#include <algorithm>

namespace cordavel::platform {

namespace {

// The glyph of every byte, as a PC's character generator draws it. Byte 0 shows as a blank.
constexpr char16_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

constexpr char32_t ByteOrderMark = 0xFEFF;

// The length of the UTF-8 sequence that LEAD starts, with the smallest code it may carry and the
// bits of the lead byte; 0 for a byte that starts none.
int SequenceLength(uint8_t lead, char32_t& least, char32_t& bits) {
  if (lead < 0x80) {
    least = 0;
    bits = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    least = 0x80;
    bits = lead & 0x1F;
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    least = 0x800;
    bits = lead & 0x0F;
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    least = 0x10000;
    bits = lead & 0x07;
    return 4;
  }
  return 0;
}

// Whether CODE, carried by a sequence whose length allows LEAST at the smallest, is a character.
bool IsCharacter(char32_t code, char32_t least) {
  return code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The byte of the upper half whose glyph is C, or 0; a table made on first use.
uint8_t UpperHalfByte(char32_t c) {
  struct Entry {
    char16_t Glyph;
    uint8_t Byte;
  };
  static const auto table = [] {
    std::vector<Entry> entries;
    for (int b = 0x80; b <= 0xFF; ++b) entries.push_back({Glyphs[b], static_cast<uint8_t>(b)});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Glyph < b.Glyph; });
    return entries;
  }();
  if (c > 0xFFFF) return 0;
  auto at = std::lower_bound(table.begin(), table.end(), c,
                             [](const Entry& e, char32_t value) { return e.Glyph < value; });
  return at != table.end() && at->Glyph == c ? at->Byte : 0;
}

// Whether C, a character above ASCII, is one that shop text holds (see HoldsShopText).
bool IsShopText(char32_t c) {
  return UpperHalfByte(c) != 0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20CF) ||
         (c >= 0x2100 && c <= 0x214F) || (c >= 0x00A0 && c <= 0x017F);
}

}  // namespace

std::string Cp437FromUtf8(std::string_view text, std::vector<char32_t>* unconvertible) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<uint8_t>(text[i]);
    char32_t least = 0;
    char32_t code = 0;
    int length = SequenceLength(lead, least, code);
    if (length == 1) {
      out.push_back(text[i++]);
      continue;
    }
    int taken = 1;
    while (length > 0 && taken < length && i + static_cast<size_t>(taken) < text.size() &&
           (static_cast<uint8_t>(text[i + static_cast<size_t>(taken)]) & 0xC0) == 0x80) {
      code = (code << 6) | (static_cast<uint8_t>(text[i + static_cast<size_t>(taken)]) & 0x3F);
      ++taken;
    }
    i += static_cast<size_t>(taken);
    if (length == 0 || taken < length || !IsCharacter(code, least)) {
      out.push_back('?');
      continue;
    }
    if (code == ByteOrderMark) continue;
    uint8_t byte = UpperHalfByte(code);
    if (byte == 0) {
      out.push_back('?');
      if (unconvertible) unconvertible->push_back(code);
      continue;
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

void Utf8Validator::Feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && valid_; ++i) {
    auto byte = static_cast<uint8_t>(bytes[i]);
    if (missing_ > 0) {
      if ((byte & 0xC0) != 0x80) {
        valid_ = false;
        break;
      }
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--missing_ == 0) {
        if (!IsCharacter(code_, least_)) valid_ = false;
        if (!shopText_) shopText_ = IsShopText(code_);
      }
      continue;
    }
    if (byte < 0x80) continue;
    int length = SequenceLength(byte, least_, code_);
    if (length == 0) {
      valid_ = false;
      break;
    }
    missing_ = length - 1;
  }
}

char32_t Cp437ToUnicode(uint8_t b) {
  return Glyphs[b];
}

uint8_t Cp437FromUnicode(char32_t c) {
  for (int b = 0x80; b <= 0xFF; ++b)
    if (Glyphs[b] == c) return static_cast<uint8_t>(b);
  return 0;
}

void AppendCp437AsUtf8(std::string& out, uint8_t b) {
  char32_t c = Glyphs[b];
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendCp437AsUtf8(out, static_cast<uint8_t>(c));
  return out;
}

uint8_t Cp437ForRawTerminal(uint8_t b) {
  // ASCII look-alikes of the control-code glyphs: arrows as arrows, the rest as a dot.
  static constexpr char StandIns[32] = {' ', '.', '.', '*', '*', '*', '*', '*', '*', 'o', 'o',
                                        '.', '.', '.', '.', '*', '>', '<', '|', '!', '.', '.',
                                        '-', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v'};
  // 80h-9Fh are letters on the PC but C1 controls to an 8-bit terminal (9Bh, the cent sign, is
  // CSI): they go as the plain letter of their glyph.
  static constexpr char LetterStandIns[32] = {'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e',
                                              'i', 'i', 'i', 'A', 'A', 'E', 'a', 'A', 'o', 'o', 'o',
                                              'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f'};
  if (b < 32) return static_cast<uint8_t>(StandIns[b]);
  if (b == 127) return '^';
  if (b >= 0x80 && b < 0xA0) return static_cast<uint8_t>(LetterStandIns[b - 0x80]);
  return b;
}

uint8_t Cp437ForAsciiTerminal(uint8_t b) {
  // 80h-FFh by the look of their glyphs: accented letters as the plain letter, lines and corners
  // of boxes as - | +, blocks and shades as #, the rest as the nearest sign.
  static constexpr char HighStandIns[129] =
      "CueaaaaceeeiiiAA"   // 80h-8Fh: accented letters
      "EaAooouuyOUcLYPf"   // 90h-9Fh: letters and currency
      "aiounNao?--24!<>"   // A0h-AFh: letters and signs
      "###|++++++|+++++"   // B0h-BFh: shades and box parts
      "++++-++++++++=++"   // C0h-CFh: box parts
      "+++++++++++#####"   // D0h-DFh: box parts and blocks
      "aBGpSsmtFTOd8fen"   // E0h-EFh: Greek letters and signs
      "=+><||/~o..Vn2# ";  // F0h-FFh: signs
  if (b < 0x80) return Cp437ForRawTerminal(b);
  return static_cast<uint8_t>(HighStandIns[b - 0x80]);
}

}  // namespace cordavel::platform
