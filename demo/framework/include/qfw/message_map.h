// Message maps: one table per class binding a command identifier, or a
// control identifier and its notification, to a member handler.
//
// A class declares its table with QFW_DECLARE_MESSAGE_MAP() and defines it
// in its source file:
//
//   QFW_BEGIN_MESSAGE_MAP(CMyDlg, qfw::Dialog)
//     QFW_ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//   QFW_END_MESSAGE_MAP()
//
// Each table names its base class's table, so a lookup that finds nothing
// in a class goes on to its bases.  Beyond a class, commands travel the
// route that CommandTarget::OnCmdMsg overrides give them (a view asks its
// document; a frame asks its view, itself, then the application).
#ifndef QFW_MESSAGE_MAP_H
#define QFW_MESSAGE_MAP_H

#include <initializer_list>
#include <type_traits>
#include <vector>

namespace qfw {

// Notification codes.  A menu command, an accelerator and a button click
// all arrive with code 0, so one entry serves all three.
inline constexpr int kCommand = 0;
inline constexpr int kButtonClicked = 0;

class CommandTarget;

class MessageMap {
public:
    using Handler = void (CommandTarget::*)();
    struct Entry {
        int code;
        int id;
        Handler handler;
    };
    template <class T>
    struct TypedEntry {
        int code;
        int id;
        void (T::*handler)();
    };

    // Builds the table of class T.  The handlers are members of T or of its
    // bases; they are stored in a common form and always called on a T.
    template <class T>
    static MessageMap Build(const MessageMap *base,
                            std::initializer_list<TypedEntry<T>> entries) {
        static_assert(std::is_base_of_v<CommandTarget, T>,
                      "message maps belong to command targets");
        MessageMap map(base);
        for (const TypedEntry<T> &e : entries)
            map.entries_.push_back({e.code, e.id, static_cast<Handler>(e.handler)});
        return map;
    }

    // The entry for (id, code) in this table or the nearest base's; null
    // when no class in the chain handles it.
    const Entry *Find(int id, int code) const;

private:
    explicit MessageMap(const MessageMap *base) : base_(base) {}
    const MessageMap *base_;
    std::vector<Entry> entries_;
};

// Anything that can receive commands.
class CommandTarget {
public:
    CommandTarget() = default;
    CommandTarget(const CommandTarget &) = delete;
    CommandTarget &operator=(const CommandTarget &) = delete;
    virtual ~CommandTarget() = default;

    // Runs the handler for a command or notification.  With probe_only it
    // only tells whether one exists.  Returns true when one was found.
    // Overrides extend the route to other targets.
    virtual bool OnCmdMsg(int id, int code = kCommand, bool probe_only = false);

protected:
    static const MessageMap &ClassMessageMap();
    virtual const MessageMap *GetMessageMap() const;
};

}  // namespace qfw

#define QFW_DECLARE_MESSAGE_MAP()                                            \
protected:                                                                   \
    static const ::qfw::MessageMap &ClassMessageMap();                       \
    const ::qfw::MessageMap *GetMessageMap() const override;

#define QFW_BEGIN_MESSAGE_MAP(theClass, baseClass)                           \
    const ::qfw::MessageMap *theClass::GetMessageMap() const {               \
        return &theClass::ClassMessageMap();                                 \
    }                                                                        \
    const ::qfw::MessageMap &theClass::ClassMessageMap() {                   \
        static const ::qfw::MessageMap map = ::qfw::MessageMap::Build<theClass>( \
            &baseClass::ClassMessageMap(), {

#define QFW_ON_COMMAND(id, handler) {::qfw::kCommand, (id), (handler)},
#define QFW_ON_BN_CLICKED(id, handler) {::qfw::kButtonClicked, (id), (handler)},

#define QFW_END_MESSAGE_MAP()                                                \
            });                                                              \
        return map;                                                          \
    }

#endif
