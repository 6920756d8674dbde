// The mixer's windows by kind, and the studio panels that ask for them.
// Main thread.
#include "mixer/kpxmixerdevice.h"

#include "mixer/aslotfolder.h"
#include "mixer/aslotfolderwindow.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxperformancewindow.h"

#include "components/applicationservices.h"
#include "devices/studio/pstudio.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

namespace {

const char16* instrumentsTitle ()
{
	return getTranslatedLiteral ("KPX Instruments");
}

/** The made window, open: the one reference it has is the one its closing
 * gives up (a studio panel keeps it as the creator's reference). */
CmObject* handOver (UWindow* window)
{
	return window;
}

CmObject* makePanel (PDevice* device, int32 kind)
{
	auto* mixer = FCast<KPXMixerDevice> (static_cast<CmObject*> (device));
	return mixer ? mixer->createView (kind) : nullptr;
}

} // namespace

CmObject* KPXMixerDevice::createView (int32 kind)
{
	if (kind == kPerformanceWindowKind)
	{
		KPXPerformanceWindow* shown = KPXPerformanceWindow::current ();
		if (!shown || !shown->getWindow ())
			return handOver (KPXPerformanceWindow::create (static_cast<IController*> (this)));
	}
	else if (kind == kInstrumentsWindowKind && instrumentRack && KpxEditionFeatures::getCount ("kNumSynthFx") > 0)
	{
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop || !desktop->findWindowByTitle (instrumentsTitle ()))
		{
			auto* view = new ASlotFolderWindow (instrumentRack, instrumentsTitle ());
			view->setName (u"KPX Instruments");
			UWindow* window = view->setWindowType (UBaseView::kPanel, false, true);
			if (window)
				window->setTitle (instrumentsTitle ());
			view->release (); // the window holds the view
			return handOver (window);
		}
	}
	return PMixerDevice::createView (kind);
}

void KPXMixerDevice::registerPanels (PStudio* studio)
{
	if (!studio || !studio->arePanelsOffered ())
		return;
	studio->registerDevicePanelFunction ("KPX Performance", getTranslatedLiteral ("KPX Performance"), this,
	                                     [] (PDevice* device, const char16*) {
		                                     return makePanel (device, kPerformanceWindowKind);
	                                     });
	if (KpxEditionFeatures::getCount ("kNumSynthFx") > 0)
		studio->registerDevicePanelFunction ("KPX Instruments", instrumentsTitle (), this,
		                                     [] (PDevice* device, const char16*) {
			                                     return makePanel (device, kInstrumentsWindowKind);
		                                     });
}
