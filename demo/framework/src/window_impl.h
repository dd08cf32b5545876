// What a Window refers to: the widget, the control id and the children
// created from a template.
#ifndef QFW_WINDOW_IMPL_H
#define QFW_WINDOW_IMPL_H

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "qfw/window.h"

namespace qfw {

struct Window::Impl {
    QPointer<QWidget> widget;
    int id = 0;
    bool owns_widget = false;
    std::vector<std::unique_ptr<Window>> children;

    void Attach(QWidget *w, int control_id, bool owns) {
        widget = w;
        id = control_id;
        owns_widget = owns;
    }

    // Deletes the widget first, so that its signals can no longer reach the
    // child wrappers, then the wrappers.
    void Destroy() {
        if (owns_widget && widget)
            delete widget.data();
        widget = nullptr;
        owns_widget = false;
        children.clear();
    }
};

}  // namespace qfw

#endif
