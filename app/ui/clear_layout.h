#pragma once

class QLayout;

namespace vellmar {

/// Takes every item out of `layout` and out of the layouts nested in it, deleting the items and,
/// later, their widgets (deleteLater, so a widget that is handling an event while its panel is
/// rebuilt stays valid until the event ends).
void ClearLayout(QLayout* layout);

}  // namespace vellmar
