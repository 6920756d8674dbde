#include "editors/markers/pmarkerpanelcontroller.h"

#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "model/tempo/mmarkertrack.h"
#include "transport/tgtransport.h"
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

bool PMarkerPanelController::insertMarker ()
{
	auto* track = FCast<MMarkerTrackEvent> (markerTrack.get ());
	if (!track)
		return false;
	TGTransport* transport = TGTransport::current ();
	track->setPositionMarker (-1, transport ? transport->getPositionSeconds () : 0.0);
	// The list holds the new marker at once.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	return true;
}

int32 PMarkerPanelController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
	{
		CmObject* model = message->getCmObject ("Model");
		return model && model == markerTrack.get () ? 1 : 0;
	}
	if (message && message->hasId ("Insert Marker"))
		return insertMarker () ? 1 : -1;
	const bool perform = message && message->hasId ("Interpret");
	if (perform || (message && message->hasId ("CanInterpret")))
		if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
			if (action->getCategory () == ConstString ("Transport") && action->getName () == ConstString ("Insert Marker"))
				return !perform || insertMarker () ? 1 : -1;
	return FController::handleControllerMessage (message);
}
