#include "editors/markers/pmarkerpanelcontroller.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "model/data/mevent.h"
#include "ui/base/ugeometry.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uframe.h"

DEFINE_ABSTRACT_FCLASS (PMarkerPanelController, &FController::metaClass, 1);

PMarkerPanelController::PMarkerPanelController (MEvent* markerTrack, PTimeScale* scale)
: markerTrack (sharePtr (markerTrack)), timeScale (sharePtr (scale))
{
}

PMarkerPanelController::~PMarkerPanelController () = default;

UWindow* PMarkerPanelController::openWindow ()
{
	auto* window = new UPanel (URect (100, 100, 400, 400), UWindow::kPanelStyle, u"Markers");
	if (UBaseView* content = UIWizard::current ().createTemplateView ("MarkerPanel", static_cast<IController*> (this)))
	{
		const URect frame = content->getFrame ();
		if (frame.getWidth () > 0 && frame.getHeight () > 0)
			window->setFrame (URect (100, 100, 100 + frame.getWidth (), 100 + frame.getHeight ()), false);
		window->addView (content);
	}
	window->setController (static_cast<IController*> (this));
	return window;
}

int32 PMarkerPanelController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
	{
		CmObject* model = message->getCmObject ("Model");
		return model && model == markerTrack.get () ? 1 : 0;
	}
	return FController::handleControllerMessage (message);
}
