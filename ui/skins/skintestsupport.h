// Test support for skins: a scope that lets a test install the wizard's
// services and puts back everything process-wide that installing changes
// (the UI services, the skin manager's hooks, the scheme size look-up, the
// scheme section reader and the schemes' node access), loading a skin file
// into a wizard and finding the control a template bound to a value. Tests
// only.
#pragma once

#include "storage/fnpath.h"
#include "storage/fskinmanager.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uview.h"

#include <fstream>
#include <iterator>
#include <string>

namespace uitest {

/** Loads the skin of a folder (its "skin.xml", with the folder as the skin's
 * file system, so its pictures and includes are found); false with the
 * reader's error. */
inline bool loadSkinFolder (UIWizard& wizard, const std::string& folder, std::string& error)
{
	FNPath path (FPath::kFolder);
	path.setNativePath (folder.c_str ());
	path.setKind (FPath::kFolder);
	String message, context;
	if (wizard.loadSkinFromPath (path, message, context))
		return true;
	error = std::string (message.text8 () ? message.text8 () : "") + " " + (context.text8 () ? context.text8 () : "");
	return false;
}

/** Loads the skin file into the wizard; false with the reader's error. */
inline bool loadSkinFile (UIWizard& wizard, const std::string& path, std::string& error)
{
	std::ifstream file (path);
	const std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	String message, context;
	if (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, message, context))
		return true;
	error = message.text8 () ? message.text8 () : "";
	return false;
}

/** The control of class Control below root that is bound to the value, or null. */
template <class Control> Control* findBoundControl (UView& root, UValue* value)
{
	struct BoundFilter : UViewFilter
	{
		UValue* value = nullptr;
		using UViewFilter::matches;
		bool matches (UView* view) const override
		{
			auto* control = FCast<Control> (view);
			return control && control->getValue () == value;
		}
	} filter;
	filter.value = value;
	return value ? static_cast<Control*> (root.findView (&filter, true)) : nullptr;
}

class SkinServicesScope
{
public:
	SkinServicesScope ()
	    : services (uiServices ()), schemeSizes (skinSchemeSizeLookup ()),
	      schemeReader (UIWizard::schemeSectionReader ()), nodeAccess (UScheme::nodeAccess ())
	{
		UIWizard::instance ().installServices ();
	}
	~SkinServicesScope ()
	{
		if (uiServices ().releaseSkinBuilder)
			uiServices ().releaseSkinBuilder ();
		if (uiServices ().releaseSkinManager)
			uiServices ().releaseSkinManager ();
		uiServices () = services;
		skinSchemeSizeLookup () = schemeSizes;
		UIWizard::schemeSectionReader () = schemeReader;
		UScheme::nodeAccess () = nodeAccess;
		FSkinManager::setInfoReader (FSkinManager::readSkinInfo);
		FSkinManager::setSkinLoader (nullptr);
	}
	SkinServicesScope (const SkinServicesScope&) = delete;
	SkinServicesScope& operator= (const SkinServicesScope&) = delete;

private:
	UIServices services;
	std::function<bool (const char8*, int32&)> schemeSizes;
	std::function<void (UIDescription&)> schemeReader;
	USchemeNodeAccess nodeAccess;
};

} // namespace uitest
