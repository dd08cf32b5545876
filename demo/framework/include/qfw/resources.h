// The resource module: menus, accelerator tables, strings, dialog
// templates, icons and custom resources, held as data compiled into the
// program and found by identifier (and, for raw resources, by type name).
//
// A program writes its resources as one ResourceModule value (its resource
// script) and hands it to its Application.  Nothing here is read from disk.
#ifndef QFW_RESOURCES_H
#define QFW_RESOURCES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qfw {

// ---------------------------------------------------------------- menus

// A command (text and id), a popup (text and items) or a separator (all
// empty).  '&' marks the mnemonic letter.
struct MenuItem {
    std::string text;
    int id = 0;
    std::vector<MenuItem> items;

    bool IsPopup() const { return !items.empty(); }
    bool IsSeparator() const { return text.empty() && id == 0 && items.empty(); }
};

inline MenuItem MenuPopup(std::string text, std::vector<MenuItem> items) {
    return MenuItem{std::move(text), 0, std::move(items)};
}
inline MenuItem MenuCommand(std::string text, int id) {
    return MenuItem{std::move(text), id, {}};
}
inline MenuItem MenuSeparator() { return MenuItem{}; }

struct MenuResource {
    int id;
    std::vector<MenuItem> items;  // the menu bar's popups
};

// ---------------------------------------------------------- accelerators

// Virtual keys.  Letters and digits are their upper-case characters.
enum VirtualKey : int {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkF1 = 0x70,
    kVkF6 = 0x75,
    kVkF12 = 0x7B,
};

enum AccelModifier : unsigned {
    kAccelShift = 1u,
    kAccelControl = 2u,
    kAccelAlt = 4u,
};

// A key with exactly these modifiers gives the command.
struct Accelerator {
    int key;
    unsigned modifiers;
    int command;
};

struct AcceleratorTable {
    int id;
    std::vector<Accelerator> entries;
};

// -------------------------------------------------------------- strings

// A status-bar prompt may carry a tool tip after a '\n'; the prompt is the
// part before it.
struct StringResource {
    int id;
    std::string text;
};

// The framework's own strings (standard prompts, indicator texts, error
// texts), in the form a resource script appends to its string table.
std::vector<StringResource> StandardStrings();

// ----------------------------------------------------- dialog templates

enum class ControlKind { kPushButton, kEdit, kListBox, kStatic, kIcon };

// Style bits of dialogs and controls.  Controls are visible unless a
// template says kHidden.  Some bits keep a template as it was written and
// change nothing, because the controls here always behave so: labels are
// left-aligned and start a group, edits scroll, lists keep their height,
// notify nobody and scroll sideways when a line is wider than they are,
// dialogs are visible modal pop-ups.
enum Style : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kTabStop = 1u << 2,
    kGroup = 1u << 3,
    kBorder = 1u << 4,
    kVScroll = 1u << 5,
    kDefPushButton = 1u << 7,   // push buttons: Enter presses it
    kAutoHScroll = 1u << 8,     // edits: scroll as the text grows
    kReadOnly = 1u << 9,        // edits
    kNotify = 1u << 10,         // list boxes
    kNoIntegralHeight = 1u << 12,  // list boxes: keep the template height
    kLeftText = 1u << 13,       // labels: left-aligned, wrapped
    // Dialog frame styles.
    kPopup = 1u << 16,
    kCaption = 1u << 17,
    kSysMenu = 1u << 18,
    kModalFrame = 1u << 19,
    kVisible = 1u << 20,
};

// Position and size in dialog units.
struct DialogItem {
    ControlKind kind;
    int id;
    std::string text;  // for kIcon: the icon's resource id in decimal
    int x, y, cx, cy;
    unsigned style;
};

struct DialogTemplate {
    int id;
    std::string caption;
    unsigned style;
    int x, y, cx, cy;       // dialog units; cx, cy are the client area
    std::string font_name;  // stands in the system's sans-serif when missing
    int point_size;
    std::vector<DialogItem> items;  // template order, also the tab order
};

// -------------------------------------------------------- raw resources

inline constexpr std::string_view kIconResourceType = "ICON";  // PNG bytes

struct RawResource {
    int id;
    std::string type;
    const unsigned char *data;
    std::size_t size;
};

// -------------------------------------------------------------- module

struct ResourceModule {
    std::vector<MenuResource> menus;
    std::vector<AcceleratorTable> accelerators;
    std::vector<StringResource> strings;
    std::vector<DialogTemplate> dialogs;
    std::vector<RawResource> resources;

    const MenuResource *FindMenu(int id) const;
    const AcceleratorTable *FindAccelerators(int id) const;
    const StringResource *FindString(int id) const;
    const DialogTemplate *FindDialog(int id) const;
    const RawResource *FindRaw(int id, std::string_view type) const;
};

// The running application's module; null when there is none.
const ResourceModule *AppResourceModule();

// A string of the application's module; empty when it has none.
std::string LoadString(int id);

// Raw resources in four steps: find, size, load, lock.  A null module means
// the application's.  Compiled-in data needs no real loading, but callers
// keep to the steps so that a resource that is missing anywhere along the
// way is handled in one place.
struct ResourceHandle {
    const RawResource *entry = nullptr;
    explicit operator bool() const { return entry != nullptr; }
};
struct LoadedResource {
    const RawResource *entry = nullptr;
    explicit operator bool() const { return entry != nullptr; }
};

ResourceHandle FindResource(const ResourceModule *module, int id, std::string_view type);
std::size_t SizeofResource(const ResourceModule *module, ResourceHandle resource);
LoadedResource LoadResource(const ResourceModule *module, ResourceHandle resource);
const void *LockResource(LoadedResource loaded);
void FreeResource(LoadedResource loaded);

}  // namespace qfw

#endif
