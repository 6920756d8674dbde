/*
 * Measures the intervals between taps on the transport's clock, smooths them and hands the
 * resulting tempo to a value. Enabling the value starts its provider, which hooks into the host
 * and, as its flags ask, listens for keys and MIDI notes; accepted ones all end in tap(). The
 * running state that tap() builds up is cleared by reset(), after a broken rhythm or by the idle
 * check after a silence. Destroying the value stops and detaches the provider before letting go of
 * its reference.
 */
#include "midi/tempo/ttaptempo.h"

#include "midi/events/pmidievent.h"
#include "midi/ports/pmidiports.h"

#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "transport/tgtransport.h"

#include <cmath>
#include <cstdlib>

DEFINE_ABSTRACT_FCLASS (TapTempoProvider, &CmObject::metaClass, 0);
DEFINE_UVALUE_CLASS (TTapTempoValue, &UFloatValue::metaClass, 0);

namespace
{

constexpr int32 kRunning = 3;
constexpr const char8* kMergedInputName = "All MIDI Inputs";

double transportTempo ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getTempoAt (transport->getMusicalPosition ()) : 0.;
}

} // namespace

// ---- TapTempoProvider ----

TapTempoProvider::TapTempoProvider (TTapTempoValue* reportTo, int16 flags, int16 mode, bool passKeysOn)
    : value (reportTo), flags (flags), mode (mode), passKeysOn (passKeysOn)
{
}

TapTempoProvider::~TapTempoProvider ()
{
	stop ();
}

double TapTempoProvider::clockTime ()
{
	TGTransport* transport = TGTransport::current ();
	return transport ? transport->getClockTime () : 0.;
}

bool TapTempoProvider::transportRunning () const
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->getPlayState () == kRunning;
}

void TapTempoProvider::start ()
{
	if (active)
		return;
	// Until two taps give an interval, getResult() answers with this tempo.
	lastTempo = startTempo = transportTempo ();
	if (flags & kMidiNotes)
		listenToMidi ();
	IHostBehaviour* host = hostBehaviour ();
	if ((flags & kKeyboard) && host)
		host->addKeyboardHook (this);
	if (host)
		host->addIdleClient (this);
	reset ();
	active = true;
}

void TapTempoProvider::listenToMidi ()
{
	PStudio* studio = PStudio::current ();
	PDevice* merged = studio ? studio->findDeviceById (kMergedInputName) : nullptr;
	PPort* source = merged ? merged->getOutput (int32 (0)) : nullptr;
	if (!source)
		return;
	midiInput = new PDecoupledMidiInput (nullptr, "TempoCalculator", this, 0);
	if (!source->connectBoth (midiInput))
		closeMidi ();
}

void TapTempoProvider::closeMidi ()
{
	if (!midiInput)
		return;
	// Disconnecting takes the routing lock exclusively: no delivery is under
	// way afterwards, and the queue still held is released with the input.
	midiInput->disconnectAll ();
	midiInput->release ();
	midiInput = nullptr;
}

void TapTempoProvider::stop ()
{
	if (!active)
		return;
	closeMidi ();
	if (IHostBehaviour* host = hostBehaviour ())
	{
		host->removeIdleClient (this);
		// The flags may have changed since start(), so the host is asked whether the hook exists.
		if (host->hasKeyboardHook (this))
			host->removeKeyboardHook (this);
	}
	active = false;
}

void TapTempoProvider::reset ()
{
	// count is one ahead of the taps made: 1 means none yet. lastTempo is left alone, so
	// getResult() keeps the last tempo after a reset.
	count = 1;
	drift = 0;
	smoothed = mean = sum = first = lastTap = 0;
	resetPending = false;
	numerator = denominator = 4;
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	runningAtReset = transportRunning ();
	transport->getSignatureAt (std::trunc (transport->getMusicalPosition ()), numerator, denominator);
	if (numerator <= 0)
		numerator = 4;
	if (denominator <= 0)
		denominator = 4;
	// Compared with count after its increment: 4/4 gives 4, reached by the third tap; 2/4 gives 4
	// as well, 6/8 gives 6.
	tapsBeforeReporting = numerator >= 3 ? numerator : 2 * numerator;
	if (mode == kSteadyMode)
		tapsBeforeReporting = 4;
}

void TapTempoProvider::report (double tempo)
{
	if (value)
		value->setFloatAndNotify ((float)tempo);
}

void TapTempoProvider::tap (double t)
{
	if (!TGTransport::current ())
		return;
	if (resetPending)
		reset ();
	if (transportRunning () != runningAtReset)
	{
		// reset() also records the new transport state, so the next tap passes this check. The tap
		// that broke off is not counted; the next one is the first.
		reset ();
		report (0);
		return;
	}
	const double d = t - lastTap;
	if (count >= 3 && (d > 2.5 || d < 0.2))
	{
		reset ();
		report (0);
		return;
	}
	if (runningAtReset && first != 0 && std::fabs (first - d) > 0.2)
		drift = first > d ? std::min (std::abs (drift - 1), 3) : std::min (std::abs (drift + 1), 3);

	if (smoothed != 0)
	{
		if (count <= 5 && std::trunc (std::fabs (smoothed - d)) > smoothed / count)
		{
			reset ();
			report (0);
			return;
		}
		double oldWeight, newWeight;
		if (std::abs (drift) > 1)
		{
			oldWeight = mode == kSteadyMode ? 0.8 : 0.3;
			newWeight = mode == kSteadyMode ? 0.2 : 0.7;
		}
		else if (count < numerator)
		{
			// The more taps are in, the less a new one weighs: in 6/8 the third tap mixes 3/6 old
			// with 3/6 new, the fifth 5/6 with 1/6.
			oldWeight = (double)count / numerator;
			newWeight = (double)(numerator - count) / numerator;
		}
		else
		{
			oldWeight = mode == kSteadyMode ? 0.8 : 0.7;
			newWeight = mode == kSteadyMode ? 0.2 : 0.3;
		}
		sum += d;
		if (count >= 2)
			mean = sum / (count - 1);
		// Before the reporting count, the plain mean of the intervals replaces the smoothed one:
		// at count 3, two intervals are summed and divided by 2.
		if (count < tapsBeforeReporting)
			smoothed = mean;
		smoothed = smoothed * oldWeight + d * newWeight;
	}
	else if (count >= 2)
		smoothed = sum = first = d;
	lastTap = t;
	count++;

	// Without an interval there is no tempo: nothing is reported then (a
	// one-beat bar reaches its reporting count at the first tap). The beat is
	// the signature's, counted in floating point so a whole-note beat works.
	if (smoothed <= 0)
		return;
	// Half notes tapped 1 s apart in 2/2 give 120 / (1 x 1) = 120 quarter notes per minute.
	const double tempo = 120. / (smoothed * ((double)denominator / 2.));
	if (count >= tapsBeforeReporting)
		report (tempo);
	lastTempo = tempo;
}

int32 TapTempoProvider::receiveNote (uint8 status, uint8 data1, uint8 data2)
{
	// MIDI senders may use velocity 0 as a note-off; counting it would make a release tap too.
	if ((flags & kMidiNotes) && (status & 0xF0) == 0x90 && data2 > 0)
		tap (clockTime ());
	return 0;
}

int32 TapTempoProvider::receiveMidiEvent (int32 tag, PMidiEvent* event)
{
	if (event)
		receiveNote (event->getStatus (), event->getData1 (), event->getData2 ());
	return 0;
}

bool TapTempoProvider::onKeyDown (const UKeyCode& key)
{
	if (!(flags & kKeyboard))
		return false;
	tap (clockTime ());
	return !passKeysOn;
}

int32 TapTempoProvider::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return 0;
	// The reset puts count back to 1, so a long silence reports 0 once and not at every idle step.
	if (count >= 4 && clockTime () - lastTap > 4.)
	{
		reset ();
		report (0);
	}
	return 1;
}

// ---- TTapTempoValue ----

TTapTempoValue::TTapTempoValue () : UFloatValue (0.f, 1.f)
{
	UValue::setEnabled (false);
}

TTapTempoValue::TTapTempoValue (int16 flags, int16 mode, bool passKeysOn) : UFloatValue (0.f, 300.f)
{
	provider = new TapTempoProvider (this, flags, mode, passKeysOn);
	// The qualified call skips the override, which would act on the provider.
	UValue::setEnabled (false);
}

TTapTempoValue::TTapTempoValue (const TTapTempoValue& other)
    : UFloatValue (other), provider (other.provider), startTempo (other.startTempo)
{
	// Pairs with the release in the destructor. The shared provider still reports to the value it
	// was made for.
	if (provider)
		provider->addRef ();
}

TTapTempoValue::~TTapTempoValue ()
{
	if (provider)
	{
		provider->stop ();
		// Someone else may still hold the provider; detached, it cannot report to a destroyed
		// value.
		provider->detach ();
		provider->release ();
	}
}

void TTapTempoValue::setProvider (TapTempoProvider* newProvider)
{
	if (provider)
	{
		provider->stop ();
		provider->detach ();
		provider->release ();
	}
	provider = newProvider;
}

void TTapTempoValue::setEnabled (bool enabled)
{
	if (enabled)
	{
		startTempo = transportTempo ();
		if (provider)
		{
			provider->start ();
			setFloat ((float)startTempo);
		}
	}
	else
	{
		if (provider)
			provider->stop ();
		startTempo = 0;
	}
	UValue::setEnabled (enabled);
}

// A running provider checks its flags at each note or key, so a cleared flag works at once. A
// newly set one needs disabling and enabling again, because only start() connects the sources.
void TTapTempoValue::setProviderFlags (int16 flags)
{
	if (provider)
		provider->setFlags (flags);
}

void TTapTempoValue::setPassKeysOn (bool on)
{
	if (provider)
		provider->setPassKeysOn (on);
}

double TTapTempoValue::getLastTempo () const
{
	double tempo = 0;
	if (provider)
		provider->getResult (tempo);
	return tempo;
}
