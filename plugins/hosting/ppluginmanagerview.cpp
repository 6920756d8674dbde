#include "plugins/hosting/ppluginmanagerview.h"

#include "plugins/hosting/kpxpluginfomanager.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fservicemanager.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "framework/preferences/gpluginsview.h"
#include "objects/cmcontainer.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/controls/umatrixview.h"
#include "ui/views/umultipane.h"

DEFINE_FCLASS (PPluginManagerView, &UView::metaClass, 0);
DEFINE_FCLASS (PPluginManagerEditor, &UBaseView::metaClass, 0);

namespace {

ProjectFilterHandlerQuery gProjectFilterHandlerQuery = nullptr;

int32 managerSchemeSize (int32 index, int32 fallback)
{
	UScheme* scheme = UScheme::getCurrent ();
	const int32 size = scheme ? scheme->getSize (index) : 0;
	return size > 0 ? size : fallback;
}

} // namespace

ProjectFilterHandlerQuery setProjectFilterHandlerQuery (ProjectFilterHandlerQuery query)
{
	ProjectFilterHandlerQuery before = gProjectFilterHandlerQuery;
	gProjectFilterHandlerQuery = query;
	return before;
}

//------------------------------------------------------------------------
// PPluginManagerView
//------------------------------------------------------------------------

PPluginManagerView::PPluginManagerView () : UView (URect (0, 0, 500, 400))
{
	auto* pane = new UMultiPane (URect (0, 4, 500, 404), UMultiPane::kTabsTop);
	addView (pane);
	const int32 m = managerSchemeSize (0, 4);
	const URect& client = pane->getClientRect ();
	URect page (0, 4, 500 - m - client.left, 404 - client.top);
	page.left += m;
	page.top += m;
	page.right -= m;
	page.bottom -= m;
	page.bottom -= m + managerSchemeSize (6, 20);

	auto addPage = [&] (const char8* category, IPlugInfoInformer* informer, const char8* title) {
		auto* list = new GPluginsView (page, category, true, informer);
		list->setName (getTranslatedLiteral (title));
		pane->addView (list);
	};
	addPage ("Audio Module Class", KpxPlugInfoManager::instance (), "KPX Plug-ins");
	addPage ("AudioFileHandler", nullptr, "Audio-Codec Plug-ins");
	// The services: a page only while the service manager offers any.
	if (FServiceManager* services = FServiceManager::instance ())
		if (UMatrixView* table = services->createServicesView (page))
		{
			table->setName (getTranslatedLiteral ("Program Plug-ins"));
			pane->addView (table);
		}
	if (gProjectFilterHandlerQuery && gProjectFilterHandlerQuery ())
		addPage ("Project Filter", nullptr, "Project Import-Export Plug-ins");
	addPage ("VirtualFileSystem", nullptr, "Virtual File System Plug-ins");
	pane->setSizeMode (0xF00);
}

UMultiPane* PPluginManagerView::getPane () const
{
	return countChildren () > 0 ? FCast<UMultiPane> (getChildAt (0)) : nullptr;
}

//------------------------------------------------------------------------
// PPluginManagerEditor
//------------------------------------------------------------------------

PPluginManagerEditor::PPluginManagerEditor ()
: UBaseView (URect (100, 100, 600, 500), 0x830F1, getTranslatedLiteral ("Plug-in Information"))
{
	// As large as its content (500 by 400), so that the content, following
	// every edge, fills the window at any size: in a smaller frame it kept
	// the overhang and ran off the window's right and bottom edges.
	auto* content = new PPluginManagerView;
	content->setSizeMode (0xF00);
	addView (content);
	// At (300, 200), as large as the work area leaves right of and below
	// that corner; further left where that is too narrow for every tab to
	// show its whole title (on a 1024-pixel screen the titles lost their
	// blanks and middles to the shortening: "ProjectImp...rtPlug-ins"). The
	// decorations round it are the window system's: the platform brings the
	// whole window onto the work area when it is shown (a window that runs
	// past the bottom edge moves up).
	if (UDesktop* desktop = UDesktop::instance ())
	{
		const Rect& area = desktop->getMainWorkArea ();
		const UMultiPane* pane = content->getPane ();
		const int32 whole = pane ? pane->getWidthForWholeTabs () : 0;
		const int32 left = std::max<int32> (area.left, std::min<int32> (300, area.right - whole));
		setPosition (UPoint (left, 200));
		setSize (UPoint (std::max (area.right - left, 1), std::max (area.bottom - 200, 1)));
	}
}

PPluginManagerView* PPluginManagerEditor::getContent () const
{
	return countChildren () > 0 ? FCast<PPluginManagerView> (getChildAt (0)) : nullptr;
}

bool PPluginManagerEditor::registerPanel ()
{
	PStudio* studio = PStudio::current ();
	if (!studio)
		return false;
	return studio->registerDevicePanelFunction (kPanelName, getTranslatedLiteral ("Plug-in Information"), nullptr,
	                                            [] (PDevice*, const char16*) -> CmObject* {
		                                            return new PPluginManagerEditor;
	                                            });
}

ONE_TIME_STARTUP (registerPluginManagerEditorHook, "PPluginManagerEditor", 50)
{
	PPluginManagerEditor::registerPanel ();
	return true;
}
