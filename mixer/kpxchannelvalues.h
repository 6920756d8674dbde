// The values a mixer channel shows its fader, pan, input gain and meters
// through: positions on the fader scale 0 to 32767 (normalized: / 32767).
//
// - KPXVolumeValue: a fader position; gains through the fader law of
//   VolumeHelper (law 1 while the mixer's volume range is 4.0, else law 0,
//   looked up anew on every use), texts in dB, relative texts on request.
// - KPXVolumeValue2: the control room's level: law 0, with the range above
//   unity stretched so that the top reaches a chosen gain.
// - KPXSendLevelValue: a slot's level, kept and stored as a gain, shown on
//   a fader through the channel fader's law, its texts in dB.
// - KPXPanValue: a pan position with short texts and pan-law texts (the
//   gains of both sides under the mixer's pan law).
// - KPXInputGainValue: -48.2 to +48.2 dB around the centre (256^(2n - 1)).
// - UCenterRangeValue: the centre or the width of two other values.
// - KpxMeterFloatValue, KpxChannelMeterValue: meter levels and the per
//   meter channel lists of a channel (IMeterValue).
//
// A text without a number changes nothing when typed into a volume or an
// input-gain value.
//
// Main thread, like every value.
#pragma once

#include "values/ufloatvalue.h"

#include <vector>

class FArchive;

//------------------------------------------------------------------------
class KPXVolumeValue : public UFloatDefValue, public IValueTransformer
{
public:
	DECLARE_CMCLASS (KPXVolumeValue, UFloatDefValue)

	/** 0 to 32767, at 0; the default is the gain 1.0 (unity). */
	KPXVolumeValue ();
	/** Copies the value; the relative-display flag is cleared. */
	KPXVolumeValue (const KPXVolumeValue& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	/** The fader law in force: 1 while the mixer's volume range is 4.0. */
	virtual int32 getLaw () const;
	/** The default as a position: unity when it is exactly 1.0, else the
	 * position of the default taken as a gain. */
	bool getDefaultValue (float* out) override;
	/** Sets the position of the gain (clamped at the top) with notification. */
	virtual void setGain (float gain);
	/** The same without telling the target. */
	void setGainSilently (float gain);
	virtual float getGain ();
	/** Texts relative to the half-way position (a copy starts without). */
	void setRelativeDisplay (bool on) { setBits (UValueFlags::kRelativeDisplay, on); }
	/** -200 at the bottom, else the gain in dB: the figure of the fewest
	 * decimals (up to 6) that, typed, names this position (the stored
	 * forms' figure: a typed level reads back as typed), else the gain's. */
	double getDb ();
	/** The normalized position of a dB value under the current law (no clamp). */
	static double dbToPosition (double dB);
	static double positionToDb (double normalized);
	static double positionToGain (double normalized);

	/** One dB up or down (clamped at the top), with notification. */
	void increment () override { stepDb (1); }
	void decrement () override { stepDb (-1); }
	/** dB with the value's decimals, "-oo" at silence; with relative display
	 * the dB difference to the half-way position. */
	void toString (String& text) override;
	/** A dB number (relative: a difference to the half-way position); a text
	 * without a number changes nothing (relative: means 0) and is told as
	 * refused (the host's transient text). The text the value shows, or a
	 * figure at the fader's place, changes nothing and tells no target. */
	void fromString (const char16* text) override;
	/** How many refused entries of a fader or send level were told. */
	static int32 countRefusedEntriesTold ();

	/** float32 position, float64 dB, float64 0. Reading sets the position
	 * without telling the target. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The older form: int32 position and two float64. */
	bool loadLegacy (FArchive& archive);
	/** "Value" (the position) and "AnchorValue" (dB); reading uses "Value". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- IValueTransformer: dB <-> normalized position
	float valueToNormalized (float dB) override { return static_cast<float> (dbToPosition (dB)); }
	float normalizedToValue (float position) override { return static_cast<float> (positionToDb (position)); }

	/** The law the static conversions use. */
	static int32 currentLaw ();

protected:
	void stepDb (double dB);
};

//------------------------------------------------------------------------
/** A slot's level: a gain from 0 (the stored value, up to 1e6); a fader
 * shows it at the position the channel fader's law gives the gain (clamped
 * at the top), its texts are the fader's dB texts. */
class KPXSendLevelValue : public UFloatValue
{
public:
	/** Its texts with one decimal. */
	KPXSendLevelValue () : UFloatValue (0.0f, 1e6f) { precision = 1; }

	/** The fader position of the gain (0 to 1). */
	float getNormalized () override;
	/** The gain of the fader position. */
	void setNormalized (float position) override;
	/** dB, "-oo" at silence. */
	void toString (String& text) override;
	/** A dB number; a text without one changes nothing. */
	void fromString (const char16* text) override;
};

//------------------------------------------------------------------------
/** A control-room level: law 0, the top position reaches topGain. */
class KPXVolumeValue2 : public KPXVolumeValue
{
public:
	DECLARE_CMCLASS (KPXVolumeValue2, KPXVolumeValue)

	KPXVolumeValue2 ();
	KPXVolumeValue2 (const KPXVolumeValue2& other) = default;

	int32 getLaw () const override { return 0; }
	/** Unity under law 0 (25856). */
	bool getDefaultValue (float* out) override;
	/** Announces a change. */
	void setTopGain (float gain);
	float getTopGain () const { return topGain; }
	float getGain () override;
	void setGain (float gain) override;
	/** "-oo" at the bottom, else one decimal of dB. */
	void toString (String& text) override;
	void fromString (const char16* text) override;

private:
	float topGain = 2.0f;
};

//------------------------------------------------------------------------
class KPXPanValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (KPXPanValue, UFloatValue)

	/** 0 to 32767 at the centre (16383.5), pan-law texts (mode 3). */
	KPXPanValue ();
	KPXPanValue (const KPXPanValue& other) = default;

	static constexpr float kCentre = 16383.5f;

	bool getDefaultValue (float* out) override;
	void setPanTextMode (int32 mode) { panTextMode = mode; }
	int32 getPanTextMode () const { return panTextMode; }
	/** Mode 3: the gains of both sides in dB; other modes the short text. */
	void toString (String& text) override;
	/** "C", "L", "R", "L40", "F 20", "B 30 " ... by the text mode. */
	void toStringLimited (String& text, int32 length) override;
	/** "C" centres; otherwise a side marker ("L", else "-") and a number
	 * (dB of that side in mode 3, else a percentage), with notification. */
	void fromString (const char16* text) override;

	/** The gains of the left and right side of a position under the pan
	 * law's gain at the centre. */
	static void sideGains (float position, double lawGain, double& left, double& right);

private:
	void shortText (String& text);
	int32 panTextMode = 3;
};

//------------------------------------------------------------------------
class KPXInputGainValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (KPXInputGainValue, UFloatValue)

	/** 0 to 32767 at the centre (0 dB); value flag 0x8000 set. */
	KPXInputGainValue ();
	KPXInputGainValue (const KPXInputGainValue& other) = default;

	bool getDefaultValue (float* out) override;
	/** 0 at the bottom, else 256 ^ (2 n - 1). */
	float getGain ();
	/** The position of a gain (0 below 1/256), with notification. */
	void setGain (float gain);
	/** One dB (0.1 dB with Shift held) up or down, with notification. */
	void increment () override { stepDb (1); }
	void decrement () override { stepDb (-1); }
	void toString (String& text) override;
	/** A dB number; a text without a number changes nothing. */
	void fromString (const char16* text) override;

	static double gainOfPosition (double normalized);
	static double positionOfGain (double gain);

private:
	void stepDb (double direction);
};

//------------------------------------------------------------------------
/** The centre (mean) or the width (distance) of two values, which follow
 * when it is set. */
class UCenterRangeValue : public UFloatDefValue
{
public:
	DECLARE_CMCLASS (UCenterRangeValue, UFloatDefValue)

	/** Centre: 0..1 at 0.5; width: -1..1 at 1. */
	explicit UCenterRangeValue (bool widthMode = false);
	UCenterRangeValue (const UCenterRangeValue& other);
	~UCenterRangeValue () override;

	/** Depends on the two values instead of the ones before (either may be null). */
	void bind (UValue* first, UValue* second);
	UValue* getFirst () const { return first; }
	UValue* getSecond () const { return second; }
	bool isWidthMode () const { return widthMode; }

	/** The sides' changes move the value (not while one is edited); a side
	 * that goes drops both. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Moves the sides: width mode apart or together, centre mode both to
	 * the new centre at the span they had. */
	void setFloat (float x) override;
	void beginEdit () override;
	void endEdit (bool final) override;
	/** "FirstEntrance" takes the span of the sides. */
	int32 handleMessage (FMessage* message) override;

private:
	float span = 1.0f;
	bool widthMode;
	UValue* first = nullptr;
	UValue* second = nullptr;
};

//------------------------------------------------------------------------
/** A meter level: read only, levels below 5e-5 are 0. */
class KpxMeterFloatValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (KpxMeterFloatValue, UFloatValue)

	KpxMeterFloatValue ();
	KpxMeterFloatValue (const KpxMeterFloatValue& other) = default;

	float constrainFloat (float x) override;
	/** "-oo" below 5e-5, else one decimal of dB. */
	void toString (String& text) override;
	/** The user cannot change a meter. */
	void fromString (const char16* text) override {}
	void increment () override {}
	void decrement () override {}
};

//------------------------------------------------------------------------
/** Per meter channel levels and maxima. */
class IMeterValue : public FUnknown
{
public:
	virtual int32 countMeters () = 0;
	/** Null outside the list. */
	virtual UValue* getLevelValue (int32 index) = 0;
	virtual UValue* getMaximumValue (int32 index) = 0;

	static constexpr FUID iid{0x4B7A10E2, 0x93C64D58, 0xA0F2B716, 0x5E8D29C3};

protected:
	~IMeterValue () = default;
};

class KpxChannelMeterValue : public UValue, public IMeterValue
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelMeterValue, UValue)

	KpxChannelMeterValue () = default;
	~KpxChannelMeterValue () override;
	KpxChannelMeterValue (const KpxChannelMeterValue&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	/** Adds (maximum 4.0, tags 4009 and 4010, no target) or removes values at
	 * the end until both lists hold n; announces a change when they moved. */
	void setChannelCount (int32 n);
	/** Replaces the pair at the index, or appends it past the end (takes a
	 * reference to each); announces a change when another pair is there. */
	void setAt (int32 index, KpxMeterFloatValue* level, KpxMeterFloatValue* maximum);
	KpxMeterFloatValue* getLevel (int32 index) const;
	KpxMeterFloatValue* getMaximum (int32 index) const;

	//--- IMeterValue
	int32 countMeters () override { return static_cast<int32> (levels.size ()); }
	UValue* getLevelValue (int32 index) override { return getLevel (index); }
	UValue* getMaximumValue (int32 index) override { return getMaximum (index); }

private:
	std::vector<KpxMeterFloatValue*> levels;
	std::vector<KpxMeterFloatValue*> maxima;
};
