// Applying a project's setup to the running system: the pan law to the
// mixer; the record format and project sample rate to the audio-system
// device; frame rate, display format and the film speed factor to the
// transport.
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"

#include "app/project/moffsetcommands.h"
#include "app/project/projectio.h"
#include "model/tracks/mfoldertrack.h"
#include "model/context/mcontext.h"
#include "objects/cmarray.h"
#include "core/iptr.h"
#include "model/context/meditcontext.h"
#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "core/fstring.h"
#include "core/valueformat.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtraversal.h"
#include "framework/actions/gactionprocessor.h"
#include "editors/transport/transportdevice.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxmixerdevice.h"
#include "model/root/mroot.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"
#include "ui/app/ualert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// The mixer's pan mode of a pan-law code; -1 leaves the mixer's mode.
int32 panModeOf (int32 code)
{
	switch (code)
	{
	case PArrangeSetup::kPanMinus6: return 0;
	case PArrangeSetup::kPanMinus3:
	case PArrangeSetup::kPanEqualPowerOld: return 1;
	case PArrangeSetup::kPanZero: return 2;
	case PArrangeSetup::kPanMinus45: return 3;
	case PArrangeSetup::kPanEqualPower: return 4;
	default: return -1;
	}
}

// Scales the start (and, outside sample-domain lists, length and offset) of
// every event below the tracks by the factor, so events keep their sample
// positions after the project's rate changed. Tracks and video events stay.
class MProjectShifter : public MTraversalTask
{
public:
	MProjectShifter (MCommandPreparer& preparer, double factor) : preparer (preparer), factor (factor) {}

	int32 visit (MEvent* event, MContext* context, int32 extra) override
	{
		if (!event || FCast<MTrackEvent> (event) || event->isKind ("video"))
			return kContinue;
		auto* node = FCast<MListNode> (event->getParentNode ());
		if (!node)
			return kContinue;
		const double start = event->getStart () * factor;
		if (node->getDomain ().getType () == TTimeDomain::kSamples)
			preparer.addCommand (new MSimpleMoveCommand (event, node, start));
		else
			preparer.addCommand (new MSizeCommand (event, node, 0, start, event->getLength () * factor,
			                                       event->getOffset () * factor, -1.0));
		return kContinue;
	}

private:
	MCommandPreparer& preparer;
	double factor;
};

} // namespace

bool& PArrangement::silentSetupChanges ()
{
	static bool silent = false;
	return silent;
}

bool PArrangement::applySetup ()
{
	return applySetup (false, false);
}

bool PArrangement::applySetup (bool fromDialog, bool keepPositionsAsked)
{
	if (!setup || !root)
		return false;
	TGTransport* transport = TGTransport::current ();
	TransportDevice* device = TransportDevice::instance ();
	// The cursor: where the transport device's display stands.
	const double cursor = device ? device->getRequestedPositionTime ().seconds ()
	                             : transport ? transport->getPositionSeconds () : 0.0;
	const bool wasRunning = transport && transport->getPlayState () >= TGTransport::kStarted;
	if (wasRunning)
		transport->stop ();
	if (fromDialog)
	{
		root->setStart (0);
		const double lengthBefore = root->getLength ();
		root->setLength (setup->length.seconds ());
		// Told as the length is set: an apply that leaves it (the time code
		// dialog's, an OK with the length untouched) tells nothing again.
		if (root->getLength () != lengthBefore)
			tellLengthShorterThanContent ();
	}

	applyMixerSetup ();

	bool rateConverted = false;
	if (KpxDeck* deck = KpxDeck::getInstance ())
	{
		const double previousRate = fromDialog ? deck->getSampleRate () : setup->sampleRate;
		const double previousPull = fromDialog ? deck->getPullFactor () : setup->pullFactor;
		applyProjectRate (fromDialog);
		applyRecordFormat ();
		rateConverted = deck->getSampleRate () != previousRate || deck->getPullFactor () != previousPull;
		if (rateConverted)
			convertSampleRate (float (previousRate), previousPull);
		postChange ();
	}

	TTimeDomain::setFilmFactor (setup->filmPullFactor);
	if (device)
		applyTransportSetup ();
	else if (transport)
	{
		transport->setFrameRateType (setup->frameType);
		transport->setDisplayTimeFormat (setup->timeType);
	}
	if (transport && fromDialog)
	{
		if (device)
			device->locate (TTime (TTimeDomain (), cursor), TransportDevice::kLocateSetup);
		else
			transport->locate (TTime (TTimeDomain (), cursor));
		if (wasRunning && !rateConverted)
			transport->start ();
	}
	return true;
}

void PArrangement::applyMixerSetup ()
{
	// The mixer hands the mode to every channel (its panner, sends and
	// outputs) and to channels made later: a project opened again mixes
	// under its own law, the one its setup dialog shows. The fader range
	// follows (+6 dB or +12 dB at the top); the mixer re-maps every fader so
	// that what the faders let through sounds the same.
	if (!setup)
		return;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
	{
		if (int32 mode = panModeOf (setup->panLaw); mode >= 0)
			mixer->setPanLawMode (mode);
		mixer->setMixerVolume (setup->getMaxVolumeGain ());
	}
}

void PArrangement::applyRecordFormat ()
{
	// The takes are written as the project says: its file type and sample
	// size (a size the audio system refuses becomes the system's, told).
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!setup || !deck)
		return;
	deck->setRecordFileType (setup->recordFileType, false);
	if (deck->getBitDepth () != setup->sampleSize && !deck->setBitDepth (setup->sampleSize))
	{
		setup->sampleSize = deck->getBitDepth ();
		runAlert (getTranslatedLiteral ("Sample size could not be set."), 0);
		postChange ();
	}
}

void PArrangement::applyProjectRate (bool fromDialog)
{
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!setup || !deck)
		return;
	const double rate = setup->sampleRate;
	const double pull = setup->pullFactor;
	if (rate == deck->getHardwareSampleRate () && pull == deck->getHardwarePullFactor ())
	{
		// The hardware runs at the project's rate; the device may still
		// hold the rate of the project before (one allowed to run at its
		// own).
		if (rate != deck->getSampleRate () || pull != deck->getPullFactor ())
			deck->setSampleRate (false, rate, pull);
		return;
	}
	// The hardware follows only when it may and can: a project opened on a
	// driver at another rate that it can run (the dummy driver, an
	// interface's own clock) had its takes written at the driver's rate.
	const bool apply =
	    !deck->isExternallyClocked () && deck->isSampleRateSupported (rate) && deck->isPullFactorSupported (pull);
	deck->setSampleRate (apply, rate, pull);
	// A project opened at a rate the driver cannot run (a JACK server keeps
	// its own): the user is asked once, as when the hardware's rate
	// changes. Unasked, its takes held the hardware's samples in files
	// stating the project's rate, played too slow or too fast by every
	// other program. A rate picked in the setup dialog was picked against
	// its warning.
	if (!apply && !fromDialog)
		deck->askSampleRateOnce ();
}

void PArrangement::tellLengthShorterThanContent ()
{
	// The length the user set is kept, as set; that the project's events go
	// past it is told once, not left for the user to find.
	if (!root)
		return;
	const double length = root->getLength ();
	const double end = root->getContentEnd ();
	if (!(end > length + 0.0005))
		return;
	// Hours, minutes and seconds, the hours unpadded (1:02:05).
	const auto clock = [] (double seconds) {
		String text;
		formatClock (text, uint32 (std::clamp (std::floor (seconds), 0., 4294967295.)), false);
		return text;
	};
	String message;
	message.format ("The project now ends at %s, before its events (they go on to %s): the position stops at its end.",
	                clock (length).text8 (), clock (std::ceil (end)).text8 ());
	tellHostTransient (message.text16 (), 10000);
}

void PArrangement::applyTransportSetup ()
{
	// The transport device takes the start, frame rate and time format (its
	// domains and time values follow); what the project itself sets does not
	// count as a change of the device.
	TransportDevice* device = TransportDevice::instance ();
	if (!setup || !device)
		return;
	const bool touched = device->isTouched ();
	if (root)
		device->setMaximumTime (root->getLength ());
	device->setProjectStart (setup->start);
	device->setFrameRate (setup->frameType);
	device->setDisplayFormat (setup->timeType);
	if (!touched)
		device->clearTouched ();
}

void PArrangement::convertSampleRate (float previousRate, double previousPull)
{
	if (!root || !setup)
		return;
	const double effective = getEffectiveSampleRate ();
	const double factor = effective > 0 ? (double (previousRate) * previousPull) / effective : 1.0;
	if (factor == 1.0 || !(factor > 0))
		return;
	const bool silent = silentSetupChanges ();
	if (!silent)
	{
		// "No" first, "Yes" second.
		const int32 answer = ProjectDialogs::current ().ask (
		    getTranslatedLiteral ("Do you want to keep audio events at their sample positions?"), 1,
		    getTranslatedLiteral ("No"), getTranslatedLiteral ("Yes"), nullptr);
		if (answer != 2)
			return;
		if (GActionProcessor* history = root->getActionProcessor ())
			history->clear ();
	}
	MCommandPreparer preparer (root);
	MProjectShifter shifter (preparer, factor);
	root->traverse (shifter, true, false);
	if (preparer.isEmpty ())
		return;
	if (silent)
		preparer.execute ();
	else
		preparer.commit (getTranslatedLiteral ("Adjust Event Positions"));
}

void PArrangement::shiftContentForOffsets (int32 barChange, bool keepPositionsAsked, double timeChange)
{
	if (!root || !setup || silentSetupChanges ())
		return;
	CmArray tracks;
	root->collectTracks (tracks, true);
	std::vector<MEvent*> content;
	bool master = false;
	for (int32 i = 0; i < tracks.size (); i++)
	{
		auto* track = FCast<MEvent> (tracks.at (i));
		if (!track || FCast<MFolderTrack> (track))
			continue;
		MDataNode* node = track->getChildNode ();
		const int32 events = node ? node->countChildren () : 0;
		if (track == root->getTempoTrack () || track == root->getSignatureTrack ())
			master |= events > 1;
		else if (events > 0)
			content.push_back (track);
	}
	if (content.empty () && !master)
		return;
	auto ask = [] (const char8* text, const char8* b1, const char8* b2, const char8* b3 = nullptr) {
		return ProjectDialogs::current ().ask (getTranslatedLiteral (text), 1, getTranslatedLiteral (b1),
		                                       getTranslatedLiteral (b2), b3 ? getTranslatedLiteral (b3) : nullptr);
	};
	const bool timeMoved = std::fabs (timeChange) >= 0.0001;
	if (timeMoved && barChange != 0)
	{
		const int32 answer = ask ("You have modified the bar offset as well as the timecode offset! Do you want to keep "
		                          "the project content at its timecode positions or its bar positions?",
		                          "Timecode positions", "Bar positions", "Neither");
		if (answer != 1)
			return; // keeping bar positions moves musical content: not offered here
		keepPositionsAsked = true;
	}
	else if (!timeMoved)
	{
		if (barChange != 0)
			ask ("You have modified the bar offset! Do you want to keep the project content at its bar positions?",
			     "Yes", "No");
		root->markChangePending ();
		return;
	}
	if (!keepPositionsAsked &&
	    ask ("You have modified the timecode offset. Do you want keep the project content at its timecode positions?",
	         "Yes", "No") != 1)
		return;
	if (master && ask ("The master track cannot be shifted with this operation. Do you want to continue?", "Continue",
	                   "No") != 1)
		return;
	MCommandPreparer preparer (root);
	for (MEvent* track : content)
	{
		auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
		auto* list = FCast<MListNode> (track->getChildNode ());
		if (!context || !list)
			continue;
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			auto* event = FCast<MEvent> (list->childAt (i));
			if (event)
				preparer.addCommand (
				    new MShiftCommand (event, list, context->toLocalTime (context->getGlobalStart (event) + timeChange)));
		}
	}
	// The step moves the setup from the previous start to the new one.
	const TTime newStart (setup->start);
	setup->start.setValue (setup->start.getValue () + setup->start.getDomain ().valueOf (TTime (TTimeDomain (), timeChange)));
	preparer.addCommand (new MDisplayOffsetCommand (this, newStart, setup->displayOffset));
	preparer.commit (getTranslatedLiteral ("Modify project offset"));
}
