/* Resource identifiers of the demonstration program. */
#ifndef SQZ_RESOURCE_H
#define SQZ_RESOURCE_H

#include "qfw/ids.h"
/* The compression dialog's controls, shared with the six-way run. */
#include "quillpack/run_controls.h"

#define IDR_MAINFRAME 2
#define IDR_WELCOME_TEXT 5

#define IDD_ABOUTBOX 100
#define IDD_COMPRESS 102

#define IDC_MESSAGES 1000

#define ID_FILE_COMPRESS 0x8003

#endif
