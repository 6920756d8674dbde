// Test support for skins: a scope that lets a test install the wizard's
// services and puts back everything process-wide that installing changes
// (the UI services, the skin manager's hooks, the scheme size look-up, the
// scheme section reader and the schemes' node access). Tests only.
#pragma once

#include "storage/fskinmanager.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiwizard.h"

namespace uitest {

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
