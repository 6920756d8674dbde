// The mixer strips' own controls, made by the skin builder from the control
// classes that registerStripControlClasses registers (the start-up hook
// "KPXControls", priority 50): the solo button that shows the solo defeat,
// the talkback button (a short click latches, a long press is momentary),
// the remote-control indicator, the fader with an alternative handle, the
// automation-offset indicator beside a fader, the input-gain knob (turned
// only with a modifier held), the studio fader, and the fader's dB scale
// (AudioFaderLabelView, chosen by the mixer's maximum fader gain).
//
// A control never owns its value's model: it holds its value through
// UControl and watches any further value as a dependent, dropping it when
// the value goes.
//
// Threads: main thread only.
#pragma once

#include "ui/controls/ubitmapslider.h"
#include "ui/controls/uknob.h"
#include "ui/controls/uswitch.h"
#include "ui/views/uview.h"

#include <vector>

class UBitmap;
class UDrawPort;
class UValue;

/** Registers the strip control classes (a name registered before keeps its
 * first factory). True. */
bool registerStripControlClasses ();

//------------------------------------------------------------------------
/** A solo switch drawn pressed while the channel's solo defeat is on. */
class KPXSoloControl : public USwitch
{
public:
	DECLARE_CMCLASS (KPXSoloControl, USwitch)
	KPXSoloControl (const URect& size, UValue* value, UBitmap* bitmap, UValue* soloDefeat);
	~KPXSoloControl () override;
	void draw (const URect& area) override;
	void updateFrom (CmObject* sender, int32 message) override;
	UValue* getSoloDefeatValue () const { return soloDefeat; }

private:
	UValue* soloDefeat;
};

//------------------------------------------------------------------------
/** Talkback: a click latches it on (a second click off); a press held longer
 * than 500 ms is momentary, off again on release. */
class KpxTalkbackControl : public USwitch
{
public:
	DECLARE_CMCLASS (KpxTalkbackControl, USwitch)
	static constexpr uint32 kHoldMs = 500;

	KpxTalkbackControl (const URect& size, UValue* value, UBitmap* bitmap);
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	/** The press at a time (ms): remembered while the value is off. */
	void beginPress (uint32 now);
	/** The release at a time (ms): after a held press the value returns to
	 * its minimum (told to its target). */
	void endPress (uint32 now);

private:
	int64 pressTime = -1;
};

//------------------------------------------------------------------------
/** Fills its client area while its value is on, with a line at the right
 * edge; a click does nothing. */
class KpxChanRemotedControl : public USwitchBase
{
public:
	DECLARE_CMCLASS (KpxChanRemotedControl, USwitchBase)
	KpxChanRemotedControl (const URect& size, UValue* value);
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override { return true; }
	/** Whether draw paints anything now. */
	bool paints () const;
};

//------------------------------------------------------------------------
/** A bitmap fader whose handle is the alternative one while the handle-state
 * value is on. */
class KpxChanFaderControl : public UBitmapSlider
{
public:
	DECLARE_CMCLASS (KpxChanFaderControl, UBitmapSlider)
	KpxChanFaderControl (const URect& rect, uint32 style, UValue* value, UBitmap* handle, UBitmap* background,
	                     const UPoint& offset, UBitmap* alternative, UValue* handleState);
	~KpxChanFaderControl () override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** The handle drawn now. */
	UBitmap* getCurrentHandle () const { return current; }

private:
	UBitmap* normal;
	UBitmap* alternative;
	UBitmap* current;
	UValue* handleState;
	void chooseHandle ();
};

//------------------------------------------------------------------------
/** Beside a fader: a marker at the fader's position and, while automation
 * moves it by an offset, a bar and a second marker at the offset position. */
class KpxChannelFaderMinor : public UControl
{
public:
	DECLARE_CMCLASS (KpxChannelFaderMinor, UControl)
	KpxChannelFaderMinor (const URect& size, UValue* value, UValue* offset);
	~KpxChannelFaderMinor () override;
	void draw (const URect& area) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** Where draw puts the markers: the fader's y, and the offset's y (-1
	 * without an offset or at offset 0). */
	void getMarkers (int32& faderY, int32& offsetY);

private:
	UValue* offset;
};

//------------------------------------------------------------------------
/** The input-gain knob: a plain click is ignored; Shift, Option or Command
 * held turns it. */
class KPXInputGain : public UBitmapKnob
{
public:
	KPXInputGain (const URect& rect, UValue* value, UBitmap* handle, UBitmap* background, const UPoint& offset);
	bool onMouseDown (const UPoint& where) override;
};

//------------------------------------------------------------------------
/** The fader's dB scale: labels and ticks of one of two tables, chosen by
 * the mixer's maximum fader gain (2.0: up to +6 dB, 4.0: up to +12 dB; any
 * other keeps the choice) at construction and on the volume's change 1018. */
class AudioFaderLabelView : public UView
{
public:
	DECLARE_CMCLASS (AudioFaderLabelView, UView)

	struct Entry
	{
		float gain;
		const char8* label;
	};
	struct Tick
	{
		int32 y;
		int32 length;
		bool unity;
		const char8* label; ///< null when labels are not drawn
	};

	AudioFaderLabelView (const URect& size, UValue* volume);
	~AudioFaderLabelView () override;
	void draw (const URect& area) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** -1 before a table was chosen, else the fader-curve law (0 or 1). */
	int32 getCurveMode () const { return curveMode; }
	int32 countEntries () const { return entryCount; }
	/** What draw paints for the client rectangle (empty without a table). */
	void computeTicks (const URect& client, std::vector<Tick>& out) const;

private:
	UValue* volume;
	const Entry* entries = nullptr;
	int32 entryCount = 0;
	int32 curveMode = -1;
	void chooseTable ();
};
