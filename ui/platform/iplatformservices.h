// The platform services of the user interface besides its event handler and
// its windows: the clipboard, mouse cursors, system drags, opening links,
// system icons and screen images. Like the event handler, they are defined by
// the one platform library a binary links (the headless platform in tests:
// the clipboard in memory, cursors as tokens, drags recorded, links recorded;
// the desktop platform maps them onto the system). Main thread only.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

#include <vector>

class IDataPackage;
class IPlatformIconFactory;
class IDataSource;
class UBitmap;
class UView;
class UWindow;

/** The system clipboard. */
class IPlatformClipboard : public FUnknown
{
public:
	/** Copies the data's kinds onto the clipboard (the clipboard keeps data
	 * of its own, never the caller's package); null empties it. */
	virtual void put (IDataSource* data) = 0;
	/** What the clipboard holds as a package (a reference for the caller),
	 * or null when it is empty. */
	virtual IDataPackage* get () = 0;

	static constexpr FUID iid{0x2B9E61D4, 0x7C0A4F38, 0x85D3E6A1, 0x0F47B29C};

protected:
	~IPlatformClipboard () = default;
};

/** A platform mouse cursor. */
class IPlatformCursor : public FUnknown
{
public:
	/** Makes the cursor the current mouse cursor. */
	virtual void set () = 0;

	static constexpr FUID iid{0x64D0F2B7, 0x3A1E4C95, 0xB86F0D23, 0x5E9A7C41};

protected:
	~IPlatformCursor () = default;
};

namespace PlatformServices {

/** The clipboard, made on first use (no reference added); null when the
 * platform has none. */
IPlatformClipboard* getClipboard ();

/** The standard cursor of a kind 0 to 13 (a reference for the caller); null
 * for other kinds. Kinds: 0 arrow, 1 cross, 2 no, 3 help, 4 text beam,
 * 5 horizontal size, 6 vertical size, 7 NW-SE size, 8 SW-NE size, 9 size
 * all, 10 wait, 11 copy, 12 pointing hand, 13 moving hand. */
IPlatformCursor* createStandardCursor (int32 kind);
/** A cursor of size × size pixels from a transparency (AND) and a colour
 * (XOR) mask, 1 bit per pixel, rows of size / 8 bytes, top row first; null
 * when the platform cannot make one. */
IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot);
/** A cursor from a bitmap and its hot spot; null when the platform cannot. */
IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot);
/** Shows or hides the mouse pointer. */
void showCursor (bool show);

/** Starts a system drag of the data from the view with an image (null
 * allowed) at an offset; answers the platform's result. */
int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset);

/** Hands a link to the desktop's opener as one argument, never through a
 * shell. The caller has checked the scheme. False when it could not. With
 * notOpenedText (translated, its "%s" the link), a link that nothing opens
 * (no opener, or one that fails, as with no web browser) is told once in
 * passing, also when that is learnt only later. */
bool openLink (const char* link, const char16* notOpenedText = nullptr);

/** A system icon by name ("kIconExclamation", "kIconQuestion",
 * "kIconAsterisk") as a new bitmap (the caller's reference), or null. */
UBitmap* createIcon (const char* name);

/** The icon factory the icon dictionary asks (borrowed; made on first use
 * and never freed), or null when the platform has no icons. Headless: a
 * factory of fixed test icons (HeadlessServices). */
IPlatformIconFactory* getIconFactory ();

/** An image of a screen area (the caller's reference), or null. */
UBitmap* grabScreen (const Rect& area);

/** Puts the windows (front first) in the order the screen stacks them,
 * where the platform knows it: the window manager keeps a floating panel
 * over its owner also when the owner was activated after it. Left as given
 * where it does not know (headless: always). */
void sortByStacking (std::vector<UWindow*>& windows);

} // namespace PlatformServices
