/*
 * Asks the X server for three lock indicators by name and reports whether it knew at least one.
 */
#include "key_state_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qfw {

bool ReadX11LockKeys(_XDisplay *display, LockKeyState *state) {
    if (display == nullptr)
        return false;
    // Looked up on the first call and kept; atoms belong to one server, so later calls need a
    // display of the same server.
    static const Atom caps = XInternAtom(display, "Caps Lock", False);
    static const Atom num = XInternAtom(display, "Num Lock", False);
    static const Atom scroll = XInternAtom(display, "Scroll Lock", False);
    struct Named {
        Atom atom;
        bool *on;
    } named[] = {{caps, &state->caps}, {num, &state->num}, {scroll, &state->scroll}};
    bool any = false;
    for (const Named &n : named) {
        Bool on = False;
        if (n.atom != None && XkbGetNamedIndicator(display, n.atom, nullptr, &on, nullptr, nullptr)) {
            *n.on = on != False;
            any = true;
        }
    }
    return any;
}

}  // namespace qfw
