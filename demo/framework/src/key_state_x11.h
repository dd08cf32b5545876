// Kept apart from Qt: the X11 headers define names that clash with Qt's.
#ifndef QFW_KEY_STATE_X11_H
#define QFW_KEY_STATE_X11_H

#include "qfw/key_state.h"

#if QFW_HAVE_X11
struct _XDisplay;

namespace qfw {
// The named indicators of the core keyboard; false when the server does
// not report them.
bool ReadX11LockKeys(_XDisplay *display, LockKeyState *state);
}  // namespace qfw
#endif

#endif
