/*
 * Finds a command's handler in the target's message map or those of its bases, and runs it or, for
 * a probe, only reports that it exists.
 */
#include "qfw/message_map.h"

namespace qfw {

const MessageMap::Entry *MessageMap::Find(int id, int code) const {
    // Starts at the most derived map, so its entry hides a base's for the same id and code.
    for (const MessageMap *map = this; map != nullptr; map = map->base_) {
        for (const Entry &e : map->entries_)
            if (e.id == id && e.code == code)
                return &e;
    }
    return nullptr;
}

const MessageMap &CommandTarget::ClassMessageMap() {
    static const MessageMap map = MessageMap::Build<CommandTarget>(nullptr, {});
    return map;
}

const MessageMap *CommandTarget::GetMessageMap() const { return &ClassMessageMap(); }

bool CommandTarget::OnCmdMsg(int id, int code, bool probe_only) {
    const MessageMap::Entry *entry = GetMessageMap()->Find(id, code);
    if (entry == nullptr)
        return false;
    if (!probe_only)
        (this->*entry->handler)();
    return true;
}

}  // namespace qfw
