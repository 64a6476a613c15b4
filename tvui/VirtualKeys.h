#pragma once
// Qt's keys as the key table's virtual-key codes, and the shift state of an event.
#include <cstdint>

#include <Qt>

// 0 for keys the table has no code for.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// Shift, Alt, Ctrl and the mouse buttons held, as the key table reads them.
uint8_t ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
