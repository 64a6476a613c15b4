/*
 * Records each key's stroke when it is pressed and hands it back once on release; a release with
 * no recorded press returns its own stroke.
 */
#include "HeldKeys.h"

void THeldKeys::Pressed(uint32_t key, TKeyStroke stroke) { held_.insert_or_assign(key, stroke); }

TKeyStroke THeldKeys::Released(uint32_t key, TKeyStroke release) {
  const auto it = held_.find(key);
  if (it == held_.end()) return release;
  const TKeyStroke pressed = it->second;
  held_.erase(it);
  return pressed;
}
