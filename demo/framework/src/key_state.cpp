// Lock-key states: the X server's indicators where the program runs on X11,
// else the keyboard lamps Linux lists in /sys/class/leds.
#include "qfw/key_state.h"

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "key_state_x11.h"

namespace qfw {

namespace {

class SystemKeyState : public KeyStateSource {
public:
    LockKeyState Read() override {
#if QFW_HAVE_X11 && QT_CONFIG(xcb)
        if (auto *app = qGuiApp) {
            // Null when the application does not run on X11, as under Wayland; the lamps are read
            // then.
            if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
                LockKeyState state;
                if (ReadX11LockKeys(x11->display(), &state))
                    return state;
            }
        }
#endif
        return ReadKeyboardLeds("/sys/class/leds");
    }
};

KeyStateSource *g_source = nullptr;

// A file that is missing or holds no number counts as unlit.
bool Lit(const std::filesystem::path &led) {
    std::ifstream in(led / "brightness");
    int value = 0;
    return static_cast<bool>(in >> value) && value > 0;
}

}  // namespace

LockKeyState ReadKeyboardLeds(const std::string &leds_folder) {
    LockKeyState state;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields no entries instead of an exception, and
    // the state stays as constructed.
    for (const auto &entry : std::filesystem::directory_iterator(leds_folder, ec)) {
        const std::string name = entry.path().filename().string();
        const size_t colons = name.rfind("::");
        if (colons == std::string::npos)
            continue;
        // "input3::capslock" gives "capslock"; names without "::" were skipped above.
        const std::string function = name.substr(colons + 2);
        // Several keyboards may each have a lamp for the same key; one that is lit is enough, and
        // later ones are then not read.
        if (function == "capslock")
            state.caps = state.caps || Lit(entry.path());
        else if (function == "numlock")
            state.num = state.num || Lit(entry.path());
        else if (function == "scrolllock")
            state.scroll = state.scroll || Lit(entry.path());
    }
    return state;
}

// The source is not owned and has to outlive its use; null brings the system's own back.
void SetKeyStateSource(KeyStateSource *source) { g_source = source; }

KeyStateSource &GetKeyStateSource() {
    static SystemKeyState system;
    return g_source != nullptr ? *g_source : system;
}

}  // namespace qfw
