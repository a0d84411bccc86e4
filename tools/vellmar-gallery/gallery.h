#pragma once

#include <QImage>
#include <QStringList>

namespace vellmar {

/// The embedded icon and flag names shown by the gallery.
QStringList GalleryIcons();
QStringList GalleryFlags();

/// One picture of the UI primitives: every icon at 28 and 18 units, every flag at 20 x 14, gradient
/// boxes at several angles and filters, and click panels in their normal, hover and disabled looks.
/// Needs a running QApplication (the offscreen platform will do).
QImage RenderGallery();

}  // namespace vellmar
