// Tap tempo: a value that, while enabled, derives a tempo from taps on the
// computer keyboard or from MIDI note-ons, through its provider. It lives in
// the MIDI library because its provider listens to the studio's merged MIDI
// input ("All MIDI Inputs").
#pragma once

#include "components/ikeyboardhook.h"
#include "transport/imidieventreceiver.h"
#include "values/ufloatvalue.h"

class PDecoupledMidiInput;
class TTapTempoValue;

/** Turns taps into a tempo in quarter notes per minute. The taps count beats
 * of the signature at the play position (eighths in 6/8); a tempo is
 * reported once a bar's worth of taps (twice the numerator below 3, always
 * 4 in the steady mode) came in. A tap that breaks the rhythm (a pause over
 * 2.5 s or a tap within 0.2 s once three taps were made, a start or stop of
 * the transport, a second tap far off the interval) starts over and reports
 * 0, as does an idle step 4 s after the last of at least four taps.
 *
 * Main thread: keys come through the host's keyboard hooks
 * (components/hostbehaviour.h: the UI controller's), MIDI
 * note-ons through the input "TempoCalculator" that listens to the studio's
 * merged MIDI input while the provider runs with kMidiNotes. The merged
 * input passes events on on the MIDI read thread, so that input is a
 * decoupled one: it queues them and hands them to receiveMidiEvent at the
 * UI controller's next "Idle", where a note-on taps at the transport clock's
 * time. The idle check comes through "Idle" too. Without a transport every
 * tap is ignored. */
class TapTempoProvider : public CmObject, public IKeyboardHook, public IMidiEventReceiver
{
public:
	DECLARE_ABSTRACT_CMCLASS (TapTempoProvider, CmObject)

	enum Flags : int16
	{
		kMidiNotes = 1, ///< note-ons tap
		kKeyboard = 2,  ///< every key tap
	};
	static constexpr int16 kSteadyMode = 100;

	TapTempoProvider (TTapTempoValue* reportTo, int16 flags, int16 mode, bool passKeysOn);
	~TapTempoProvider () override;

	/** Takes the transport's tempo as the start; with kMidiNotes makes the
	 * input "TempoCalculator" and connects it to the first output of the
	 * studio's device "All MIDI Inputs" (without that device no MIDI taps);
	 * hooks the keyboard (with kKeyboard), becomes an idle client and starts
	 * over. Nothing when active. */
	void start ();
	/** Closes and releases the MIDI input and unhooks everything. Nothing
	 * when not active. */
	void stop ();
	bool isActive () const { return active; }

	/** One tap at a clock time (seconds of the transport clock). */
	void tap (double clockTime);
	/** A note-on with a velocity above 0 on any channel taps; always 0. */
	int32 receiveNote (uint8 status, uint8 data1, uint8 data2);
	/** The MIDI input's delivery (main thread, from the decoupled input):
	 * the event's bytes go to receiveNote; always 0. */
	int32 receiveMidiEvent (int32 tag, PMidiEvent* event) override;
	/** The input listening to the merged MIDI input; null when not. */
	PDecoupledMidiInput* getMidiInput () const { return midiInput; }
	/** With kKeyboard every key taps and is taken unless keys pass on. */
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override { return false; }
	/** "Idle": starts over after 4 s without taps; true for "Idle". */
	int32 handleMessage (FMessage* message) override;

	/** The last tempo; true when it is not 0. */
	bool getResult (double& tempo) const
	{
		tempo = lastTempo;
		return lastTempo != 0;
	}
	void setFlags (int16 newFlags) { flags = newFlags; }
	void setPassKeysOn (bool on) { passKeysOn = on; }
	/** Forgets the value (its owner goes first). */
	void detach () { value = nullptr; }

protected:
	/** The transport clock (tests give their own). */
	virtual double clockTime ();

private:
	void reset ();
	void report (double tempo);
	void listenToMidi ();
	void closeMidi ();
	bool transportRunning () const;

	int32 count = 1;
	int32 drift = 0;
	double smoothed = 0;
	double mean = 0;
	double sum = 0;
	double first = 0;
	double lastTap = 0;
	bool resetPending = true;
	bool runningAtReset = false;
	double lastTempo = 0;
	double startTempo = 0;
	TTapTempoValue* value = nullptr; // borrowed: the value owns the provider
	PDecoupledMidiInput* midiInput = nullptr; // owned while listening
	int32 numerator = 4;
	int32 denominator = 4;
	int32 tapsBeforeReporting = 8;
	int16 flags = 0;
	int16 mode = 0;
	bool passKeysOn = false;
	bool active = false;
};

/** 0 to 300 bpm; enabling it starts its provider from the transport's
 * tempo, disabling it stops the provider. The registry's bare value (0 to
 * 1) has no provider and never taps. A clone shares the provider. */
class TTapTempoValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (TTapTempoValue, UFloatValue)

	TTapTempoValue ();
	TTapTempoValue (int16 flags, int16 mode, bool passKeysOn);
	TTapTempoValue (const TTapTempoValue& other);
	~TTapTempoValue () override;

	void setEnabled (bool enabled) override;
	void setProviderFlags (int16 flags);
	void setPassKeysOn (bool on);
	/** The provider's last tempo (0 without one). */
	double getLastTempo () const;
	TapTempoProvider* getProvider () const { return provider; }
	double getStartTempo () const { return startTempo; }

	/** For tests: a provider of the test's own making (taken over). */
	void setProvider (TapTempoProvider* newProvider);

private:
	TapTempoProvider* provider = nullptr;
	double startTempo = 0;
};
