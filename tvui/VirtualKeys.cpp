/*
 * Converts a Qt key with its modifiers into the key table's 16-bit virtual-key code, and packs the
 * held modifiers and mouse buttons into a one-byte shift state. Both functions keep no state.
 * Letters, digits and function keys are mapped by their offset within contiguous Qt ranges; the
 * remaining keys go through a switch.
 */
#include "VirtualKeys.h"

#include "CommandDispatcher.h"

uint16_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag only changes the digits and a few operator keys.
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // Qt's letter keys are contiguous, so Key_C gives 'A' + 2 = 'C' whether or not Shift is held.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<uint16_t>((keypad ? 96 : '0') + (key - Qt::Key_0));
  // F1 to F24 are consecutive from kKeyF1, so F5 gives kKeyF1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(kKeyF1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return kKeyBack;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return 46;
    // Off the keypad the asterisk yields 0 (no code), while plus yields 187, the same code as
    // equal.
    case Qt::Key_Asterisk: return keypad ? 106 : 0;
    case Qt::Key_Plus: return keypad ? kKeyAdd : 187;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Minus: return keypad ? kKeySubtract : 189;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    // Every key not listed yields 0, the "no code" value the header documents.
    default: return 0;
  }
}

// The flags are ORed independently: Shift with the left button held gives ssShift | ssLeft.
uint8_t ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  uint8_t s = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) s |= ssShift;
  if (modifiers.testFlag(Qt::AltModifier)) s |= ssAlt;
  if (modifiers.testFlag(Qt::ControlModifier)) s |= ssCtrl;
  if (buttons.testFlag(Qt::LeftButton)) s |= ssLeft;
  if (buttons.testFlag(Qt::RightButton)) s |= ssRight;
  if (buttons.testFlag(Qt::MiddleButton)) s |= ssMiddle;
  return s;
}
