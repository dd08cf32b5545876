/* Resource identifiers of the demonstration program. */
#ifndef SQZ_RESOURCE_H
#define SQZ_RESOURCE_H

#include "qfw/ids.h"

#define IDR_MAINFRAME 2
#define IDR_WELCOME_TEXT 5

#define IDD_ABOUTBOX 100
#define IDD_COMPRESS 102

/* The compression dialog's controls (IDCANCEL comes from qfw/ids.h). */
#define IDC_MESSAGES 1000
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

#define ID_FILE_COMPRESS 0x8003

#endif
