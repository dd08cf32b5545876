// The on-screen objects behind the framework's windows, for tests and
// tools that drive or picture them.  Program code never needs this.
#ifndef QFW_QT_BRIDGE_H
#define QFW_QT_BRIDGE_H

class QWidget;
class QFileDialog;

namespace qfw {

class Window;
struct OpenFileRequest;

// The widget a window refers to; null when it does not exist.
QWidget *QtWidget(const Window &window);

// The real open-file dialog for a request, not yet shown; the caller owns
// it.
QFileDialog *NewQtOpenFileDialog(const OpenFileRequest &request, QWidget *parent);

}  // namespace qfw

#endif
