/*
 * Empties a layout tree by recursion, so that a panel can be filled again.
 */
#include "ui/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace vellmar {

void ClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    // A nested layout is itself the item deleted below, so its contents must be taken out first.
    if (QLayout* child = item->layout()) ClearLayout(child);
    delete item;
  }
}

}  // namespace vellmar
