// Resource ids of the ui tests' own templates.
#pragma once

#define IDD_TEST_POKE   9001
#define IDD_TEST_FONT   9002
#define IDC_TEST_POKER  100
