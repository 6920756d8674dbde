// The seams of the user interface answered by the headless platform: linked
// by the test binaries (the library headless). The program links the desktop
// platform instead, which answers them itself.
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessplatform.h"
#include "ui/platform/iopenglcontext.h"
#include "ui/platform/platformcolorpanel.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformcontrol.h"
#include "ui/platform/iplatformtextedit.h"
#include "ui/platform/iplatformmenu.h"
#include "ui/platform/iplatformservices.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/platform/iplugviewwrapper.h"

namespace
{

// This platform's loop carries every main-thread timer, from the start.
struct InstallAtStart
{
	InstallAtStart () { HeadlessEventHandler::instance (); }
} installAtStart;

} // namespace

IPlatformEventHandler* getPlatformEventHandler ()
{
	return HeadlessPlatform::getPlatformEventHandler ();
}

IPlatformInfo* getPlatformInfo ()
{
	return HeadlessPlatform::getPlatformInfo ();
}

IPlatformWindow* createPlatformWindow (UWindow* window, void* parent)
{
	return HeadlessPlatform::createPlatformWindow (window, parent);
}

IPlatformMenu* createPlatformMenu (CmObject* menuOrBar)
{
	return HeadlessPlatform::createPlatformMenu (menuOrBar);
}

IPlatformControl* createPlatformControl (UControl* control, const Rect& windowRect)
{
	return HeadlessPlatform::createPlatformControl (control, windowRect);
}

IPlatformTextEdit* createPlatformTextEdit (UTextEdit* control, const Rect& windowRect)
{
	return HeadlessPlatform::createPlatformTextEdit (control, windowRect);
}

// Recorded native views for plug-in editors.
IPlugViewWrapperView* createPlugViewWrapper (UView* view)
{
	return HeadlessPlatform::createPlugViewWrapper (view);
}

// The headless platform has no colour panel: the program's own dialog serves.
bool hasPlatformColorPanel ()
{
	return false;
}

bool runPlatformColorPanel (UColor&)
{
	return false;
}

namespace OpenGL {

// The headless platform has no OpenGL and no display modes.
IOpenGLPlatformContext* createOpenGLPlatformContext (int32)
{
	return nullptr;
}

double getDisplayRefreshRate (int32)
{
	return 0.0;
}

} // namespace OpenGL

namespace PlatformClock {

uint32 milliseconds ()
{
	return HeadlessPlatform::milliseconds ();
}

void sleep (int32 ms)
{
	HeadlessPlatform::sleep (ms);
}

} // namespace PlatformClock

namespace PlatformLocale {

const char16* const* preferredLocalizations (int32& count)
{
	return HeadlessPlatform::preferredLocalizations (count);
}

const char16* measurementSystemName ()
{
	return HeadlessPlatform::measurementSystemName ();
}

} // namespace PlatformLocale

namespace PlatformServices {

IPlatformClipboard* getClipboard ()
{
	return HeadlessPlatform::getClipboard ();
}

IPlatformCursor* createStandardCursor (int32 kind)
{
	return HeadlessPlatform::createStandardCursor (kind);
}

IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot)
{
	return HeadlessPlatform::createMaskCursor (size, transparencyMask, colourMask, hotSpot);
}

IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot)
{
	return HeadlessPlatform::createBitmapCursor (bitmap, hotSpot);
}

void showCursor (bool show)
{
	HeadlessPlatform::showCursor (show);
}

int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset)
{
	return HeadlessPlatform::startDrag (source, data, image, offset);
}

bool openLink (const char* link, const char16* notOpenedText)
{
	return HeadlessPlatform::openLink (link, notOpenedText);
}

UBitmap* createIcon (const char* name)
{
	return HeadlessPlatform::createIcon (name);
}

IPlatformIconFactory* getIconFactory ()
{
	return HeadlessPlatform::getIconFactory ();
}

UBitmap* grabScreen (const Rect& area)
{
	return HeadlessPlatform::grabScreen (area);
}

void sortByStacking (std::vector<UWindow*>&)
{
	// No window manager: the desktop's list is the stacking.
}

} // namespace PlatformServices
