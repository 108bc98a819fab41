// Resource ids of prncoinst.dll.
#pragma once

// Message dialog (English template)
#define IDD_MESSAGE             101
#define IDC_MESSAGE             1001

// French string table
#define IDS_SETUP_FILE          101
#define IDS_SETUP_ARGUMENTS     102
#define IDS_PRODUCT_CAPTION     103
#define IDS_RUN_SETUP_FORMAT    104
#define IDS_OK_BUTTON           105
