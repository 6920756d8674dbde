// The icon factory of the drawing back end. Icons come from the installed
// icon themes: the theme the folder theme "default" inherits (its chain of
// "Inherits"), then "hicolor", searched in the XDG data folders' "icons"
// (the user's first) and the plain "pixmaps" folder; scalable images are
// preferred (rendered at 512 pixels), else the largest size. A file's icon
// is its GIO content type's icon. Where no theme has the icon, we draw our
// own (vector icons, sharp at any size). The four alert kinds share the
// application's icon (theme name "velora-dozu").
//
// Main thread.
#pragma once

#include "core/fobject.h"
#include "platform/graphics/iplatformiconfactory.h"

#include <string>
#include <vector>

namespace Graphics
{

class MacIconFactory : public FObject, public IPlatformIconFactory
{
public:
	DECLARE_FCLASS (MacIconFactory, FObject)

	static MacIconFactory* instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	IBitmap* createIcon (const char8* kind) override;
	IBitmap* createFileIcon (IPath2* path) override;

	/** The theme icon name of a kind ("folder", "user-trash-full", ...);
	 * null for a name that is no kind. */
	static const char8* themeNameOfKind (const char8* kind);
	/** The file of the first theme that has the icon; empty when none has. */
	static std::string findThemeIcon (const std::string& name);
	/** The folders searched for themes and loose icons, in order. */
	static std::vector<std::string> getSearchFolders ();
	/** Replaces the folders searched (tests); an empty list goes back to
	 * the XDG folders.
	 * The program leaves it unset: without them the XDG folders are searched. */
	static void setSearchFolders (const std::vector<std::string>& folders);

private:
	MacIconFactory () = default;
};

} // namespace Graphics
