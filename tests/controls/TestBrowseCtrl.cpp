/*
 * Maps WM_PAINT to the counting OnPaint, ahead of CBrowseCtrl's map.
 */
#include "controls/TestBrowseCtrl.h"

BEGIN_MESSAGE_MAP(CTestBrowseCtrl, CBrowseCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()
