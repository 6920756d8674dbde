// The headless platform's services (ui/platform/iplatformservices.h): the
// clipboard in memory, cursors as tokens that remember what they stand for,
// system drags and opened links recorded, system icons as small bitmaps.
// Tests read and script them here and call reset when they end.
#pragma once

#include "core/rect.h"

#include <string>
#include <vector>

class IDataSource;
class UView;

namespace HeadlessServices {

/** What the current mouse cursor stands for: "kind:N" for a standard cursor,
 * "mask:X,Y" or "bitmap:X,Y" (hot spot) for made ones; empty before any. */
const std::string& getCurrentCursor ();
/** Whether the mouse pointer is shown. */
bool isCursorShown ();
/** How many times a cursor was made current. */
int32 countCursorSets ();

/** One recorded system drag. */
struct RecordedDrag
{
	UView* source = nullptr;
	IDataSource* data = nullptr; // borrowed: valid while the drag's pack lives
	bool hasImage = false;
	Point offset;
};
const std::vector<RecordedDrag>& getDrags ();
/** The answer the next system drags give (0 by default). */
void setDragResult (int32 result);

/** The links handed to the opener, in order. */
const std::vector<std::string>& getOpenedLinks ();

/** Whether the platform has the system icons (true by default). */
void setIconsAvailable (bool available);
/** Whether mask and bitmap cursors can be made (true by default). */
void setCustomCursorsAvailable (bool available);

/** Empties the clipboard and the records, back to the defaults. */
void reset ();

} // namespace HeadlessServices
