// The mixer's windows by kind (KPXMixerDevice::createView): the performance
// window and the instrument rack's window, made through the maker the
// start-up hook "KPXMixerWindows" installs. Main thread.
#include "editors/mixer/aslotfolderwindow.h"
#include "editors/mixer/kpxperformancewindow.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

namespace {

/** The made window, open: the one reference it has is the one its closing
 * gives up (a studio panel keeps it as the creator's reference). */
CmObject* handOverMixerWindow (UWindow* window)
{
	return window;
}

CmObject* makeMixerWindow (KPXMixerDevice* mixer, int32 kind)
{
	if (kind == KPXMixerDevice::kPerformanceWindowKind)
	{
		KPXPerformanceWindow* shown = KPXPerformanceWindow::current ();
		if (!shown || !shown->getWindow ())
			return handOverMixerWindow (KPXPerformanceWindow::create (static_cast<IController*> (mixer)));
	}
	else if (kind == KPXMixerDevice::kInstrumentsWindowKind && mixer->getInstrumentRack () &&
	         KpxEditionFeatures::getCount ("kNumSynthFx") > 0)
	{
		const char16* title = getTranslatedLiteral ("KPX Instruments");
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop || !desktop->findWindowByTitle (title))
		{
			auto* view = new ASlotFolderWindow (mixer->getInstrumentRack (), title);
			view->setName (u"KPX Instruments");
			UWindow* window = view->setWindowType (UBaseView::kPanel, false, true);
			if (window)
				window->setTitle (title);
			view->release (); // the window holds the view
			return handOverMixerWindow (window);
		}
	}
	return nullptr;
}

ONE_TIME_STARTUP (installMixerWindowMaker, "KPXMixerWindows", 50)
{
	KPXMixerDevice::setWindowMaker (&makeMixerWindow);
	return true;
}

ONE_TIME_SHUTDOWN (removeMixerWindowMaker, "KPXMixerWindows", 50)
{
	KPXMixerDevice::setWindowMaker (nullptr);
	return true;
}

} // namespace
