/*
 * Looks up menus, accelerators, strings, dialogs and raw data by id in a resource module. A miss
 * gives null, an empty string or an empty handle, so callers can go on without the resource. Raw
 * data is reached in steps, FindResource, LoadResource and LockResource, and an empty result
 * passes through each of them.
 */
#include "qfw/resources.h"

#include "qfw/application.h"
#include "qfw/ids.h"

namespace qfw {

namespace {

// The first of several items with one id wins. The pointer leads into the vector and holds only
// while that is left unchanged.
template <class T>
const T *FindById(const std::vector<T> &items, int id) {
    for (const T &item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

}  // namespace

const MenuResource *ResourceModule::FindMenu(int id) const { return FindById(menus, id); }

const AcceleratorTable *ResourceModule::FindAccelerators(int id) const {
    return FindById(accelerators, id);
}

const StringResource *ResourceModule::FindString(int id) const { return FindById(strings, id); }

const DialogTemplate *ResourceModule::FindDialog(int id) const { return FindById(dialogs, id); }

const RawResource *ResourceModule::FindRaw(int id, std::string_view type) const {
    for (const RawResource &r : resources)
        if (r.id == id && r.type == type)
            return &r;
    return nullptr;
}

// Null while there is no application object.
const ResourceModule *AppResourceModule() {
    const Application *app = GetApp();
    return app != nullptr ? app->GetResourceModule() : nullptr;
}

std::string LoadString(int id) {
    const ResourceModule *module = AppResourceModule();
    const StringResource *s = module != nullptr ? module->FindString(id) : nullptr;
    return s != nullptr ? s->text : std::string();
}

ResourceHandle FindResource(const ResourceModule *module, int id, std::string_view type) {
    // A null module stands for the application's own.
    if (module == nullptr)
        module = AppResourceModule();
    if (module == nullptr)
        return {};
    return ResourceHandle{module->FindRaw(id, type)};
}

std::size_t SizeofResource(const ResourceModule *, ResourceHandle resource) {
    return resource ? resource.entry->size : 0;
}

LoadedResource LoadResource(const ResourceModule *, ResourceHandle resource) {
    // An entry without data counts as not loaded, just like an empty handle.
    if (!resource || resource.entry->data == nullptr)
        return {};
    return LoadedResource{resource.entry};
}

const void *LockResource(LoadedResource loaded) {
    return loaded ? loaded.entry->data : nullptr;
}

void FreeResource(LoadedResource) {
    // Compiled-in data lives as long as the program.
}

// Command strings hold a prompt, a line break and a tool tip: PromptPart cuts "Undo the last
// action\nUndo" to "Undo the last action". Indicator strings have no break and are shown whole.
std::vector<StringResource> StandardStrings() {
    return {
        {ID_FILE_NEW, "Create a new document\nNew"},
        {ID_FILE_OPEN, "Open an existing document\nOpen"},
        {ID_FILE_SAVE, "Save the active document\nSave"},
        {ID_EDIT_COPY, "Copy the selection to the clipboard\nCopy"},
        {ID_EDIT_CUT, "Cut the selection to the clipboard\nCut"},
        {ID_EDIT_PASTE, "Insert the clipboard contents\nPaste"},
        {ID_EDIT_UNDO, "Undo the last action\nUndo"},
        {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
        {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
        {ID_HELP, "Display help for the current task or command\nHelp"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {IDS_OPEN_FAILED, "Cannot open %1: %2."},
    };
}

}  // namespace qfw
