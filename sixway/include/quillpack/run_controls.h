/* Control identifiers of the compression dialog that the six-way run fills
 * in or enables.  The demo's resource header takes them from here, so the
 * run and the dialog template cannot disagree. */
#ifndef QUILLPACK_RUN_CONTROLS_H
#define QUILLPACK_RUN_CONTROLS_H

#define IDCANCEL 2
#define IDC_COMPRESS 1001
#define IDC_BROWSE 1002
#define IDC_FILENAME 1003
#define IDC_ASCII_1K 1004
#define IDC_ASCII_2K 1005
#define IDC_ASCII_4K 1006
#define IDC_BINARY_1K 1007
#define IDC_BINARY_2K 1008
#define IDC_BINARY_4K 1009
#define IDC_CLEAR 1010
#define IDC_CRC32 1011
#define IDC_ORIGINAL_SIZE 1013
#define IDC_HELP_BUTTON 0xE146

#endif
