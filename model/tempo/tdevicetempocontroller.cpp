/*
 * Shows a tempo track's state in three values and turns edits of these values into operations on a
 * track. The show and update methods work on the track they are given, while updateFrom works on
 * the tempo track of the current transport, looked up anew for each edit. An edit may re-enter
 * updateFrom, since the slow-down switch passes its result on as a tempo edit.
 */
#include "model/tempo/tdevicetempocontroller.h"

#include "model/tempo/mtempotrack.h"
#include "transport/tgtransport.h"
#include "transport/time/tmusicalvalues.h"
#include "components/hostbehaviour.h"
#include "values/umiscvalues.h"

DEFINE_ABSTRACT_FCLASS (TDeviceTempoController, &UValueContainer::metaClass, 0);

namespace
{

// The command bit of the modifier word.
constexpr int32 kCommandKeyBit = 4;
constexpr double kSlowDown = 0.75;

// The project's tempo track behind a tempo track face, borrowed; or null.
MTempoTrackEvent* projectTrackOf (ITempoTrack* track)
{
	FObject* object = nullptr;
	if (!track || track->queryInterface (FObject::iid, (void**)&object) != kResultOk || !object)
		return nullptr;
	// queryInterface added a reference; it goes back at once, so the result lives only as long as
	// others hold the track.
	object->release ();
	return FCast<MTempoTrackEvent> (object);
}

MTempoTrackEvent* transportTrack ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? projectTrackOf (transport->getTempoTrack ()) : nullptr;
}

} // namespace

TDeviceTempoController::TDeviceTempoController (std::function<void ()> touched) : touched (std::move (touched))
{
	tempoValue = new TTempoValue;
	addValue (tempoValue, this, kTempo, "tempo");
	addBoolValue (this, kRehearsalTempo, "rehearsalTempo");
	addBoolValue (this, kMasterOn, "masterOn");
}

void TDeviceTempoController::showTempo (ITempoTrack* track, double ticks)
{
	if (track)
		tempoValue->setFloat (track->getTempo (ticks));
}

void TDeviceTempoController::showTempo (float bpm)
{
	tempoValue->setFloat (bpm);
}

void TDeviceTempoController::updateFromTrack (ITempoTrack* track, double ticks)
{
	if (!track)
		return;
	setIntValue (kMasterOn, track->isRehearsalMode () ? 0 : 1);
	tempoValue->setFloat (track->getTempo (ticks));
	TGTransport* transport = TGTransport::current ();
	ITempoTrack* shown = transport ? transport->getTempoTrack () : nullptr;
	// In rehearsal mode the switch stands for a scaled tempo, not for the project's slow-down, so
	// it is left as the user set it.
	if (MTempoTrackEvent* project = projectTrackOf (track); project && !(shown && shown->isRehearsalMode ()))
		setIntValue (kRehearsalTempo, project->isSlowedDown () ? 1 : 0);
}

void TDeviceTempoController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value)
		return;
	auto* tempo = FCast<UFloatValue> (findValueByTag (kTempo));
	MTempoTrackEvent* track = transportTrack ();
	switch (value->getTag ())
	{
	case kTempo:
		if (track && tempo->getFloat () > 0 && track->isRehearsalMode ())
			track->submitRehearsalTempo (tempo->getFloat ());
		break;
	case kRehearsalTempo:
		if (!track)
			break;
		if (track->isRehearsalMode ())
		{
			// Arrives as a tempo edit and so becomes the rehearsal tempo.
			const bool on = value->getValue () != 0;
			// Switching on turns 100 into 75, and switching off divides 75 by 0.75 to get 100
			// back. The field is disabled in between, as a tempo typed there would be divided too.
			tempo->setFloatAndNotify ((float)(on ? tempo->getFloat () * kSlowDown : tempo->getFloat () / kSlowDown));
			tempo->setEnabled (!on);
		}
		else
			track->submitSlowDown (value->getValue () != 0);
		break;
	case kMasterOn:
	{
		IHostBehaviour* controller = hostBehaviour ();
		if (controller && (controller->getModifiers () & kCommandKeyBit))
		{
			// The click has already flipped the value; flipping it back leaves the track's mode as
			// it was.
			value->setValue (value->getValue () ? 0 : 1);
			auto open = IPtr<GCommandValue>::adopt (new GCommandValue ("Project", "Open Tempo Track"));
			open->setValueAndNotify (1);
			break;
		}
		if (track)
			track->setRehearsalMode (value->getValue () == 0);
		if (touched)
			touched ();
		break;
	}
	default:
		break;
	}
}
