// Resource ids of drvuninst.exe. Dialogs named by text ("IDD_MAIN_NOBMP",
// "IDD_SELECT", "IDD_REMOVE") are deliberately not defined here, so that
// windres stores them under their names.
#pragma once

// Icons and bitmaps
#define IDI_APP                 201
#define IDB_PRINTERS_SMALL      303
#define IDB_PRINTERS_LARGE      304
#define IDB_PROGRESS_STATES     305
// The same three drawn anew for 125, 150, 175 and 200 % (120 to 192 dpi):
// the 100 % id plus IDB_DPI_STEP times the step.
#define IDB_DPI_STEP            10
#define IDB_PRINTERS_SMALL_125  313
#define IDB_PRINTERS_LARGE_125  314
#define IDB_PROGRESS_STATES_125 315
#define IDB_PRINTERS_SMALL_150  323
#define IDB_PRINTERS_LARGE_150  324
#define IDB_PROGRESS_STATES_150 325
#define IDB_PRINTERS_SMALL_175  333
#define IDB_PRINTERS_LARGE_175  334
#define IDB_PROGRESS_STATES_175 335
#define IDB_PRINTERS_SMALL_200  343
#define IDB_PRINTERS_LARGE_200  344
#define IDB_PROGRESS_STATES_200 345

// Numbered dialogs
#define IDD_ABOUT               101
#define IDD_LOADING             102
#define IDD_DETAILS             103

// Main window "IDD_MAIN_NOBMP"
#define IDC_VIEW_FRAME          2001
#define IDC_SEPARATOR           2003
#define IDC_EXIT                2008
#define IDC_UNINSTALL           2009

// Selection view "IDD_SELECT"
#define IDC_PRINTER_LIST        2006
#define IDC_SELECT_LABEL        2012
#define IDC_SELECT_WARNING      2013

// Loading dialog 102
#define IDC_LOADING_PROGRESS    2007
#define IDC_LOADING_ICON        2010
#define IDC_LOADING_TEXT        2011
#define IDC_LOADING_LINE        2014

// Removal view "IDD_REMOVE": row texts 2015..2023, row icons below
#define IDC_ROW_TEXT_FIRST      2015
#define IDC_ROW0_TEXT           2015
#define IDC_ROW1_TEXT           2016
#define IDC_ROW2_TEXT           2017
#define IDC_ROW3_TEXT           2018
#define IDC_ROW4_TEXT           2019
#define IDC_ROW5_TEXT           2020
#define IDC_ROW6_TEXT           2021
#define IDC_ROW7_TEXT           2022
#define IDC_ROW8_TEXT           2023
#define IDC_ROW0_ICON           2024
#define IDC_ROW1_ICON           2025
#define IDC_ROW2_ICON           2027
#define IDC_ROW3_ICON           2029
#define IDC_ROW4_ICON           2031
#define IDC_ROW5_ICON           2033
#define IDC_ROW6_ICON           2035
#define IDC_ROW7_ICON           2037
#define IDC_ROW8_ICON           2039

// About box 101
#define IDC_ABOUT_LIST          2005
#define IDC_ABOUT_NOTICE        2046
#define IDC_ABOUT_TITLE         2047

// Details view 103: list, own-profile check box, the twelve category buttons
#define IDC_OWN_PROFILE         2004
#define IDC_DETAILS_LIST        2044
#define IDC_CAT_DELETEINI       2026
#define IDC_CAT_DELETELOADRUN   2028
#define IDC_CAT_DRIVERS         2030
#define IDC_CAT_FILES           2032
#define IDC_CAT_HOOKS           2034
#define IDC_CAT_MONITORS        2036
#define IDC_CAT_REGISTRY        2038
#define IDC_CAT_PRINTPROCESSORS 2040
#define IDC_CAT_SERVICES        2041
#define IDC_CAT_SHORTCUTS       2042
#define IDC_CAT_UNSELFREGISTER  2043
#define IDC_CAT_DIRECTORIES     2045

// Context menu of the selection view
#define IDM_SELECT_POPUP        601
#define IDM_VIEW_LARGE          611
#define IDM_VIEW_SMALL          612
#define IDM_VIEW_LIST           613
#define IDM_VIEW_DETAILS        614
#define IDM_REMOVE_PRINTERS     615
#define IDM_SELECT_ALL          616
#define IDM_MORE_DETAILS        617

// System menu item of the main window
#define IDM_ABOUT               5010

// Texts of the Japanese table (strings_ja.rc), ids 5001 to 5069: every
// caller names a text by these, never by its number.
// Read by the program, not shown
#define IDS_RUN_KEY                     5001  // the Run key the start-up entries are read under
#define IDS_INI_TEXT_SAMPLE             5002  // a sample of a text redirected to an INI file
#define IDS_TRANSLATION_NOTE            5003  // the translators' note
// Messages of the loading and the removal
#define IDS_EXIT_QUESTION               5004
#define IDS_NO_ADMINISTRATOR            5005
#define IDS_SPOOLER_UNSTABLE            5006
#define IDS_BUILDING_DATABASE           5007
#define IDS_RESTART_NOW                 5008
#define IDS_RESTART_LATER               5009
#define IDS_ABOUT_MENU                  5010  // the system menu item (IDM_ABOUT has the same number)
#define IDS_DELETE_FOLDER_QUESTION      5011
#define IDS_NO_SCRIPTS                  5012
#define IDS_DEFAULT_REMOVED_NO_PRINTER  5013
#define IDS_DEFAULT_REMOVED_NEW_DEFAULT 5014
// Captions and buttons of the windows
#define IDS_CAPTION                     5015  // the program's caption, of its windows and message boxes
#define IDS_UNINSTALL_BUTTON            5016
#define IDS_CANCEL_BUTTON               5017
#define IDS_LOADING_TITLE               5018
#define IDS_ABOUT_CAPTION               5019
#define IDS_ABOUT_TITLE                 5020
#define IDS_ABOUT_NOTICE                5021
#define IDS_CLOSE_BUTTON                5022
// Rows of the removal checklist (IDD_REMOVE)
#define IDS_ROW_PROFILE                 5023
#define IDS_ROW_ADDONS                  5024
#define IDS_ROW_PRINTERS                5025
#define IDS_ROW_DRIVERS                 5026
#define IDS_ROW_MONITORS                5027
#define IDS_ROW_PROCESSORS              5028
#define IDS_ROW_SERVICES                5029
#define IDS_ROW_REGISTRY                5030
#define IDS_ROW_FILES                   5031
// Selection view: label, warning, list columns and cells
#define IDS_SELECT_LABEL                5032
#define IDS_SELECT_WARNING              5033
#define IDS_COLUMN_NAME                 5034
#define IDS_COLUMN_DRIVER               5035
#define IDS_COLUMN_LOCATION             5036
#define IDS_LOCATION_LOCAL              5037
#define IDS_COLUMN_DEFAULT              5038
#define IDS_COLUMN_DRIVER_TAG           5039
#define IDS_COLUMN_MASKED_NAME          5040
#define IDS_YES                         5041
#define IDS_NO                          5042
#define IDS_NOT_APPLICABLE              5043
// Context menu of the selection view, first copy
#define IDS_MENU_REMOVE_PRINTERS        5044
#define IDS_MENU_LARGE_ICONS            5045
#define IDS_MENU_SMALL_ICONS            5046
#define IDS_MENU_DETAILS                5047
#define IDS_MENU_SELECT_ALL             5048
// About box rows and the selection list's loading line
#define IDS_ABOUT_VERSION               5049
#define IDS_ABOUT_STAMP                 5050
#define IDS_ABOUT_PLATFORM              5051
#define IDS_LOADING_ITEM                5052
// Messages of the removal, the loading and the spooler
#define IDS_REMOVAL_DONE                5053
#define IDS_RESTART_QUESTION            5054
#define IDS_RESTART_FAILED              5055
#define IDS_CANCEL_QUESTION             5056
#define IDS_COMPANION_QUESTION          5057
#define IDS_SPOOLER_UNAVAILABLE         5058
#define IDS_JOBS_QUESTION               5059
#define IDS_SPOOLER_NOT_RESPONDING      5060
#define IDS_DRIVER_REMOVED_BY_WIZARD    5061
// Context menu of the selection view, second copy
#define IDS_POPUP_VIEW                  5062
#define IDS_POPUP_REMOVE_PRINTERS       5063
#define IDS_POPUP_LARGE_ICONS           5064
#define IDS_POPUP_SMALL_ICONS           5065
#define IDS_POPUP_LIST                  5066
#define IDS_POPUP_DETAILS               5067
#define IDS_POPUP_SELECT_ALL            5068
#define IDS_POPUP_MORE_DETAILS          5069

// Texts beyond the Japanese table of ids 5001 to 5069 (strings_lock.rc)
#define IDS_ANOTHER_REMOVAL_RUNS 5120
// The backup a removal keeps (strings_backup.rc): where it is, after the
// completion message; the volume lacks the space it needs; its folder cannot
// be made (nothing is removed in either case).
#define IDS_BACKUP_KEPT          5136
#define IDS_BACKUP_SPACE_SHORT   5137
#define IDS_BACKUP_NOT_MADE      5138
