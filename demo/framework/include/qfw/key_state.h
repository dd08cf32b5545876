// The state of the lock keys, for the status bar's indicators.
#ifndef QFW_KEY_STATE_H
#define QFW_KEY_STATE_H

#include <string>

namespace qfw {

struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const LockKeyState &) const = default;
};

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual LockKeyState Read() = 0;
};

// Replaces the system's source (null restores it).
void SetKeyStateSource(KeyStateSource *source);
KeyStateSource &GetKeyStateSource();

// The keyboard lamps that Linux lists under `leds_folder`
// (/sys/class/leds): a lock is on when any lamp of its name is lit.
LockKeyState ReadKeyboardLeds(const std::string &leds_folder);

}  // namespace qfw

#endif
