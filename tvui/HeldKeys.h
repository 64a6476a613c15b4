#pragma once
// The keys held down in a window, each with what it meant when it went down. The key table
// acts on a key's release; people let go of Ctrl or Shift before the letter as often as
// after it, so the release takes the virtual key and the shift state of the press.
#include <cstdint>
#include <unordered_map>

struct TKeyStroke {
  uint16_t VirtualKey = 0;
  uint8_t Shift = 0;
};

class THeldKeys {
 public:
  // A key went down (not a repeat of a held key).
  void Pressed(uint32_t key, TKeyStroke stroke);
  // A key came up: what it meant when it went down here, else (its press went to another
  // window) the stroke of the release itself.
  TKeyStroke Released(uint32_t key, TKeyStroke release);
  // The window lost the keyboard: the releases of the keys held go elsewhere.
  void Clear() { held_.clear(); }

 private:
  std::unordered_map<uint32_t, TKeyStroke> held_;
};
