// IPlatformIconFactory: standard icons of the desktop by kind name and the
// icon of a file, as bitmaps of the drawing back end. The alert controller
// and the icon dictionary of the graphics resources ask for them.
//
// Main thread.
#pragma once

#include "core/funknown.h"

class IPath2;
namespace Graphics
{
class IBitmap;
}

class IPlatformIconFactory : public FUnknown
{
public:
	/** The icon of the kind ("kIconQuestion", "kIconExclamation",
	 * "kIconAsterisk" and "kIconApplication": the application's icon;
	 * "kIconGenericOpenFolder", "kIconGenericClosedFolder", "kIconDesktop",
	 * "kIconMyComputer", "kIconTrash", "kIconFullTrash"); names are
	 * case-sensitive. A new bitmap (the caller's reference) or null. */
	virtual Graphics::IBitmap* createIcon (const char8* kind) = 0;
	/** The icon of the file or folder at the path; a new bitmap or null. */
	virtual Graphics::IBitmap* createFileIcon (IPath2* path) = 0;

	static constexpr FUID iid{0xD6D7FDA2, 0x0D3D4651, 0x81EFCD37, 0x4B03AAC7};

protected:
	~IPlatformIconFactory () = default;
};

/** The one process-wide icon factory (made on first use, never deleted; its
 * reference counting does nothing). */
IPlatformIconFactory* getPlatformIconFactory ();
