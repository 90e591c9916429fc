#pragma once
// The check box's own bitmap resources "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14, 16 colours;
// the bottom-left pixel is the transparent colour).
#include <QImage>
#include <QString>

namespace kt {

// The named resource; an empty image for an unknown name.
QImage LoadCheckBoxResource(const QString& name);

} // namespace kt
