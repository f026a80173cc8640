// Key codes as the controls' key callbacks (bKeyDown) receive them, named for the code that
// binds keys without including the toolkit's widgets.
#pragma once

#include <QtCore/qnamespace.h>

namespace velt::keys {

inline constexpr int kF4 = Qt::Key_F4;
inline constexpr int kF12 = Qt::Key_F12;
inline constexpr int kDelete = Qt::Key_Delete;
inline constexpr int kReturn = Qt::Key_Return;
inline constexpr int kEnter = Qt::Key_Enter;

}  // namespace velt::keys
