// The headless platform's answers to the seams of the user interface
// (ui/platform/iplatformeventhandler.h, iplatformwindow.h,
// iplatformservices.h), under names of their own. A binary chooses its
// platform by linking: the library headless (seams/) defines the seams with
// these answers; the desktop platform (platform/linux/desktop/) defines them
// itself and gives these answers when no display opens. Main thread.
#pragma once

#include <functional>

#include "core/funknown.h"
#include "core/rect.h"

class CmObject;
class IDataSource;
class IPlatformControl;
class IPlatformMenu;
class UControl;
class IPlatformTextEdit;
class UTextEdit;
class IPlatformClipboard;
class IPlatformCursor;
class IPlatformEventHandler;
class IPlatformIconFactory;
class IPlatformInfo;
class IPlatformWindow;
class IPlugViewWrapperView;
class UBitmap;
class UView;
class UWindow;

struct UKeyCode;

namespace HeadlessPlatform {

IPlatformEventHandler* getPlatformEventHandler ();
IPlatformInfo* getPlatformInfo ();
uint32 milliseconds ();
void sleep (int32 ms);
const char16* const* preferredLocalizations (int32& count);
const char16* measurementSystemName ();
IPlatformWindow* createPlatformWindow (UWindow* window, void* parent);
/** The parent native window a child window's (type 7) platform window was
 * made in, as recorded; null for other windows and without a headless
 * platform window. */
void* getChildWindowParent (const UWindow* window);
/** A recorded native view for a plug-in view in a window with a headless
 * platform window, else null (HeadlessServices::findPlugViewWrapper). */
IPlugViewWrapperView* createPlugViewWrapper (UView* view);
void resetPlugViews ();
/** Whether the window's platform window carries the keep-above hint (a
 * floating panel or a full-screen window, as the desktop platform asks its
 * window manager); false for a window without a headless platform window. */
bool isKeptAbove (const UWindow* window);

IPlatformClipboard* getClipboard ();
IPlatformCursor* createStandardCursor (int32 kind);
IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot);
IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot);
void showCursor (bool show);
int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset);
/** Records the link (getOpenedLinks) and the text that would tell it
 * did not open (getLinkNotOpenedTexts); opens nothing. */
bool openLink (const char* link, const char16* notOpenedText);
UBitmap* createIcon (const char* name);
IPlatformIconFactory* getIconFactory ();
UBitmap* grabScreen (const Rect& area);

/** Scripted: popups run the script's nested loop; else they are dismissed
 * at once. */
IPlatformMenu* createPlatformMenu (CmObject* menuOrBar, bool scripted = true);
/** Back to the defaults of the menu records (HeadlessServices::reset). */
void resetMenus ();
IPlatformControl* createPlatformControl (UControl* control, const Rect& windowRect);
void resetControls ();
IPlatformTextEdit* createPlatformTextEdit (UTextEdit* control, const Rect& windowRect);
/** The keys both headless text stand-ins type: Backspace and Delete (the
 * selection, else the unit before or after it), Left, Right, Home and End
 * (Shift moves one end of the selection), printable characters. replace
 * puts its text in place of the selection (the stand-in sets the caret
 * after it). False for any other key. */
bool typeTextKey (const UKeyCode& key, int32 length, int32& start, int32& end,
                  const std::function<void (const char16*)>& replace);
/** Installs the scripted file dialog when the file system has no dialog
 * runner; resetFileDialogs empties its queue and records. */
void installFileDialog ();
void resetFileDialogs ();

} // namespace HeadlessPlatform
