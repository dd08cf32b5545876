// The resource script.  Positions and sizes are dialog units.
#include "sqz_resources.h"

#include <string>

#include "embedded.h"
#include "quillpack/version.h"
#include "resource.h"

using namespace qfw;

namespace {

// The style sets below build on one another, so a change to kField also reaches kResultField.
constexpr unsigned kLabel = kLeftText | kGroup;
constexpr unsigned kButton = kTabStop;
constexpr unsigned kField = kBorder | kAutoHScroll | kTabStop;
// Keeps the tab stop of kField, so the read-only results can still be reached with the keyboard.
constexpr unsigned kResultField = kField | kReadOnly;
constexpr unsigned kDialogFrame = kModalFrame | kPopup | kVisible | kCaption | kSysMenu;

// The program's own strings come first and the framework's standard ones are appended. The menu
// commands have an entry here under their command id.
std::vector<StringResource> StringTable() {
    std::vector<StringResource> table = {
        {IDR_MAINFRAME, "Quillpack ® for Windows"},
        {IDS_APP_TITLE, "Quillpack ® for Windows"},
        {IDS_IDLE_MESSAGE, "Ready"},
        {ID_FILE_COMPRESS, "Select and compress files from your hard drive"},
        {ID_APP_ABOUT, "Display program information, version number and copyright"},
        {ID_APP_EXIT, "Quit the application"},
    };
    // The reference is not const so that each entry can be moved into the table instead of copied.
    for (StringResource &s : StandardStrings())
        table.push_back(std::move(s));
    return table;
}

// IDR_MAINFRAME ties the parts together: the menu, the accelerators, the title string and the icon
// all carry it, and sqz_app.cpp passes the same id to the document template.
ResourceModule Build() {
    ResourceModule rc;

    // An ampersand marks the letter used as the keyboard mnemonic. Compress is handled by CSqzView
    // and About by CSqzApp, so the ids must match their message maps.
    rc.menus = {
        {IDR_MAINFRAME,
         {
             MenuPopup("&File",
                       {
                           MenuCommand("&Compress", ID_FILE_COMPRESS),
                           MenuSeparator(),
                           MenuCommand("E&xit", ID_APP_EXIT),
                       }),
             MenuPopup("&Help",
                       {
                           MenuCommand("&About Sqz...", ID_APP_ABOUT),
                       }),
         }},
    };

    // Undo, cut, copy and paste each have two key combinations, such as Ctrl+Z and Alt+Backspace
    // for undo. New, Open and Save have no menu entry and are reached from here. A modifier of 0
    // means the plain key, so F6 and Shift+F6 move in opposite directions.
    rc.accelerators = {
        {IDR_MAINFRAME,
         {
             {'N', kAccelControl, ID_FILE_NEW},
             {'O', kAccelControl, ID_FILE_OPEN},
             {'S', kAccelControl, ID_FILE_SAVE},
             {'Z', kAccelControl, ID_EDIT_UNDO},
             {'X', kAccelControl, ID_EDIT_CUT},
             {'C', kAccelControl, ID_EDIT_COPY},
             {'V', kAccelControl, ID_EDIT_PASTE},
             {kVkBack, kAccelAlt, ID_EDIT_UNDO},
             {kVkDelete, kAccelShift, ID_EDIT_CUT},
             {kVkInsert, kAccelControl, ID_EDIT_COPY},
             {kVkInsert, kAccelShift, ID_EDIT_PASTE},
             {kVkF6, 0, ID_NEXT_PANE},
             {kVkF6, kAccelShift, ID_PREV_PANE},
         }},
    };

    rc.strings = StringTable();

    // Four numbers give x, y, width and height, and a control must fit its dialog: the OK button
    // starts at 214 and is 40 wide, so it ends at 254 of 260. In the compression dialog the list
    // ends at 130 + 70 = 200, just above the buttons at 205. The icon's text is its resource id in
    // decimal, "2", matching the icon entry below. Labels share IDC_STATIC, so GetDlgItem cannot
    // tell them apart. Browse, not Compress, is the default button, and Help starts hidden and
    // disabled.
    rc.dialogs = {
        {IDD_ABOUTBOX, "About Sqz", kDialogFrame, 0, 0, 260, 55, "MS Sans Serif", 8,
         {
             {ControlKind::kIcon, IDC_STATIC, std::to_string(IDR_MAINFRAME), 11, 17, 20, 20, 0},
             {ControlKind::kStatic, IDC_STATIC,
              "Quillpack ® for Windows, version " QUILLPACK_VERSION_STRING, 40, 10, 170, 8,
              kLabel},
             {ControlKind::kStatic, IDC_STATIC, "A demonstration of the Quillpack library", 40,
              25, 170, 8, kLabel},
             {ControlKind::kPushButton, IDOK, "OK", 214, 6, 40, 14,
              kDefPushButton | kGroup | kTabStop},
         }},
        {IDD_COMPRESS, "Quillpack ® for Windows ", kDialogFrame, 0, 0, 243, 226, "MS Sans Serif", 8,
         {
             {ControlKind::kPushButton, IDCANCEL, "Exit", 153, 205, 39, 15, kButton},
             {ControlKind::kListBox, IDC_MESSAGES, "", 2, 130, 238, 70,
              kNotify | kVScroll | kBorder | kNoIntegralHeight | kTabStop},
             {ControlKind::kPushButton, IDC_COMPRESS, "Compress", 5, 205, 94, 16, kButton},
             {ControlKind::kEdit, IDC_FILENAME, "", 1, 25, 241, 12, kField},
             {ControlKind::kStatic, IDC_STATIC, "ASCII", 50, 56, 20, 10, kLabel},
             {ControlKind::kStatic, IDC_STATIC, "Binary", 101, 55, 20, 10, kLabel},
             {ControlKind::kEdit, IDC_ASCII_1K, "", 50, 69, 42, 13, kResultField},
             {ControlKind::kEdit, IDC_ASCII_2K, "", 50, 84, 42, 13, kResultField},
             {ControlKind::kEdit, IDC_ASCII_4K, "", 50, 100, 42, 13, kResultField},
             {ControlKind::kEdit, IDC_BINARY_1K, "", 100, 69, 42, 13, kResultField},
             {ControlKind::kEdit, IDC_BINARY_2K, "", 100, 84, 42, 13, kResultField},
             {ControlKind::kEdit, IDC_BINARY_4K, "", 100, 100, 42, 13, kResultField},
             {ControlKind::kStatic, IDC_STATIC, "1K Dictionary", 6, 71, 44, 9, kLabel},
             {ControlKind::kStatic, IDC_STATIC, "2K Dictionary", 6, 86, 43, 9, kLabel},
             {ControlKind::kStatic, IDC_STATIC, "4K Dictionary", 6, 99, 43, 9, kLabel},
             {ControlKind::kStatic, IDC_STATIC, "Messages", 3, 113, 58, 9, kLabel},
             {ControlKind::kPushButton, IDC_CLEAR, "Clear ", 105, 205, 41, 15, kButton},
             {ControlKind::kStatic, IDC_STATIC, "CRC32", 187, 90, 30, 10, kLabel},
             {ControlKind::kEdit, IDC_CRC32, "", 188, 100, 47, 13, kResultField},
             {ControlKind::kStatic, IDC_STATIC, "Enter a filename to compress:", 2, 11, 109, 10,
              kLabel},
             {ControlKind::kStatic, IDC_STATIC, "Original file size", 187, 58, 55, 10, kLabel},
             {ControlKind::kEdit, IDC_ORIGINAL_SIZE, "", 187, 69, 47, 12, kResultField},
             {ControlKind::kPushButton, IDC_BROWSE, "Browse", 201, 6, 38, 15,
              kDefPushButton | kTabStop},
             {ControlKind::kPushButton, IDC_HELP_BUTTON, "Help", 195, 205, 45, 15,
              kHidden | kDisabled | kTabStop},
             {ControlKind::kStatic, IDC_STATIC, "Compression results", 2, 44, 97, 8, kLabel},
         }},
    };

    // An entry is found by id and type together, so "DISP_INFO" must stay the same as in
    // CSqzView::OnInitialUpdate. The sizes are given because the data has no terminator.
    rc.resources = {
        {IDR_MAINFRAME, std::string(kIconResourceType), kAppIconPng, kAppIconPngSize},
        {IDR_WELCOME_TEXT, "DISP_INFO", kWelcomeText, kWelcomeTextSize},
    };
    return rc;
}

}  // namespace

// Built on the first call, which comes from the constructor of the global theApp. A module at
// namespace scope might not be constructed yet at that moment, since the order between source
// files is not fixed. As this one is complete before theApp is, it is also destroyed after it.
const ResourceModule &SqzResources() {
    static const ResourceModule module = Build();
    return module;
}
