// Resource ids of the browse control's test dialog.
#pragma once

#define IDD_BROWSE_TEST 200
#define IDC_TEST_NAME 1001
#define IDC_TEST_BROWSE 1002
