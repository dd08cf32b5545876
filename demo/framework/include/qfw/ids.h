/* Identifiers that the framework itself gives a meaning: dialog results,
 * standard commands, status-bar panes and string-table entries.  A
 * program's resource header includes this beside its own identifiers. */
#ifndef QFW_IDS_H
#define QFW_IDS_H

/* Dialog results, and the identifiers of the buttons that give them. */
#define IDOK 1
#define IDCANCEL 2

/* A control nobody addresses (labels). */
#define IDC_STATIC (-1)

/* The message pane of a status bar. */
#define ID_SEPARATOR 0

/* Standard commands. */
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_SAVE 0xE103
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_UNDO 0xE12B
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
/* The help command, whose status prompt the standard strings carry.  A
 * dialog's Help button may share the number; the program names it as a
 * control of its own. */
#define ID_HELP 0xE146
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151

/* Status-bar indicator panes; their texts come from the string table. */
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703

/* Window identifier of a frame's status bar. */
#define IDW_STATUS_BAR 0xE801

/* Strings: the application title and the status bar's idle text. */
#define IDS_APP_TITLE 0xE000
#define IDS_IDLE_MESSAGE 0xE001
/* Strings for the framework's own error messages. */
#define IDS_OPEN_FAILED 0xF000

#endif
