// The desktop platform's services (ui/platform/iplatformservices.h) on GTK:
// the clipboard (pasteboard.cpp), cursors by their CSS names
// (cocoacursor.cpp), system drags, links, icons and screen images. Main
// thread only.
#pragma once

#include "core/rect.h"

#include <vector>

class IDataSource;
class IPlatformClipboard;
class IPlatformCursor;
class UBitmap;
class UView;
class UWindow;

typedef struct _GdkCursor GdkCursor;

namespace DesktopServices {

IPlatformClipboard* getClipboard ();
/** Clears the clipboard when it holds framework objects of ours. */
void clearClipboardObjects ();
IPlatformCursor* createStandardCursor (int32 kind);
IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot);
IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot);
void showCursor (bool show);
/** The cursor every window of ours shows now (null: the default). */
GdkCursor* getCurrentCursor ();
int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset);
/** The opener's request; where nothing opens the link, notOpenedText is
 * told (FNFileSystem::openLinkOrTell). */
bool openLink (const char* link, const char16* notOpenedText);
UBitmap* createIcon (const char* name);
UBitmap* grabScreen (const Rect& area);
void sortByStacking (std::vector<UWindow*>& windows);

} // namespace DesktopServices
