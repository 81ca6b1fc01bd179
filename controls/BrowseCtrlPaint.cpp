// Painting of the browse button.
#include "controls/CBrowseCtrl.h"

void CBrowseCtrl::OnPaint()
{
    // Standard push-button painting until the browse button draws itself.
    Default();
}
