// Option bits and fixed numbers of the browse control.
#pragma once

#include <windows.h>

// Option bits (CBrowseCtrl::SetOptions).
#define PFO_LEADING_BUTTON 0x01  // browse button at the left edge
#define PFO_GLYPH_FACE     0x02  // the button shows a 16 x 16 glyph instead of its caption
#define PFO_FLAT_FRAME     0x04  // frame drawn only while hovered or pressed
#define PFO_GLYPH_1        0x08  // open folder with a curved arrow
#define PFO_GLYPH_2        0x10  // closed folder
#define PFO_GLYPH_3        0x20  // folder with a magnifying glass
#define PFO_EDITABLE       0x40  // the edit box accepts typing, which is tracked
#define PFO_PICK_FOLDER    0x80  // the button opens the folder dialog, else the file dialog

const UINT BROWSE_EDIT_ID = 12345;       // control id of the edit box
const UINT BROWSE_TOOL_ID = 12346;       // tool id of the button in the tooltip
const UINT_PTR HOVER_TIMER_ID = 12347;   // ends the hover state once the mouse has left
const UINT_PTR FOCUS_TIMER_ID = 12348;   // follows the focus of the edit box
