// The launcher's named colours. A Colour is 24-bit RGB with red in the low byte, then green,
// then blue; alpha is always given separately where a colour is used.
#pragma once

#include <cstdint>

using Colour = uint32_t;

constexpr Colour MakeColour(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}
constexpr uint8_t Red(Colour c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t Green(Colour c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t Blue(Colour c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

namespace palette {
constexpr Colour kInk = MakeColour(4, 2, 2);
constexpr Colour kNight = MakeColour(8, 3, 5);
constexpr Colour kWine = MakeColour(34, 12, 14);
constexpr Colour kEmber = MakeColour(64, 6, 10);
constexpr Colour kDuskRed = MakeColour(92, 15, 19);
constexpr Colour kCrimson = MakeColour(150, 18, 24);
constexpr Colour kScarlet = MakeColour(214, 52, 44);
constexpr Colour kBronze = MakeColour(74, 54, 30);
constexpr Colour kUmber = MakeColour(116, 88, 48);
constexpr Colour kGold = MakeColour(201, 164, 92);
constexpr Colour kPaleGold = MakeColour(236, 206, 140);
constexpr Colour kParchment = MakeColour(244, 236, 224);
constexpr Colour kAsh = MakeColour(184, 164, 140);
}  // namespace palette
