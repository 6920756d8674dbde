// Applying a project's setup to the running system: the pan law to the
// mixer; the record format and project sample rate to the audio-system
// device; frame rate, display format and the film speed factor to the
// transport.
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"

#include "components/applicationservices.h"
#include "engine/audiosystem/kpxdeck.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "model/root/mroot.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"
#include "ui/app/ualert.h"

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
	const double cursor = transport ? transport->getPositionSeconds () : 0.0;
	const bool wasRunning = transport && transport->getPlayState () != TGTransport::kStopped;
	if (wasRunning)
		transport->stop ();
	if (fromDialog)
	{
		root->setStart (0);
		root->setLength (setup->length.seconds ());
	}

	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		if (int32 mode = panModeOf (setup->panLaw); mode >= 0)
			mixer->setPanLawMode (mode);

	bool rateConverted = false;
	if (KpxDeck* deck = KpxDeck::getInstance ())
	{
		deck->setRecordFileType (setup->recordFileType, false);
		const double previousRate = fromDialog ? deck->getSampleRate () : setup->sampleRate;
		const double previousPull = fromDialog ? deck->getPullFactor () : setup->pullFactor;
		const double rate = setup->sampleRate;
		const double pull = setup->pullFactor;
		if (rate != deck->getHardwareSampleRate () || pull != deck->getHardwarePullFactor ())
		{
			// The hardware follows only when it may and can.
			const bool apply = !deck->isExternallyClocked () && deck->isSampleRateSupported (rate) &&
			                   deck->isPullFactorSupported (pull);
			deck->setSampleRate (apply, rate, pull);
		}
		else if (rate != deck->getSampleRate () || pull != deck->getPullFactor ())
			deck->setSampleRate (false, rate, pull);
		if (deck->getBitDepth () != setup->sampleSize && !deck->setBitDepth (setup->sampleSize))
		{
			setup->sampleSize = deck->getBitDepth ();
			runAlert (getTranslatedLiteral ("Sample size could not be set."), 0);
			postChange ();
		}
		rateConverted = deck->getSampleRate () != previousRate || deck->getPullFactor () != previousPull;
		postChange ();
	}

	TTimeDomain::setFilmFactor (setup->filmPullFactor);
	if (transport)
	{
		transport->setFrameRateType (setup->frameType);
		transport->setDisplayTimeFormat (setup->timeType);
		if (fromDialog)
		{
			transport->locate (TTime (TTimeDomain (), cursor));
			if (wasRunning && !rateConverted)
				transport->start ();
		}
	}
	return true;
}
