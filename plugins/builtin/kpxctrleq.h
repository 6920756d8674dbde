// The equaliser device of a mixer channel: a hosted processor that always
// hosts the four-band channel EQ (an outside module found by
// Kpx::kChannelEqClassId). The processing is the plug-in's; this device gives
// the program a fixed, named view of its parameters (four bands with on,
// type, gain, frequency, Q and invert, and three device-wide switches), the
// band commands and context menus of the channel strip, copy, paste and drop
// of single bands, the older stored forms and older automation tags, and
// the curve data displays draw (KpxEqGraphic).
//
// The named parameters are found by name through the controller's
// Kpx::IParameterNameLookup; a plug-in without it gets the fixed fallback tags.
//
// Threads: the main thread.
#pragma once

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "values/uintvalue.h"

#include <complex>
#include <vector>

class EqResponseCurve;
class FArchive;
class KpxCtrlEQ;
class KpxEqDisplay;

/** What an EQ display asks of the curve data (the EQ device answers it
 * through queryInterface). Results 0 success, 1 false. */
class IKPXEQGraphic : public FUnknown
{
public:
	virtual tresult getDisplayPointCount (int32& count) = 0;
	virtual tresult getGainRange (float& min, float& max) = 0;
	virtual tresult getFrequencyRange (float& min, float& max) = 0;
	virtual tresult getQRange (float& min, float& max) = 0;
	virtual tresult getCurve (int32 count, float* values) = 0;
	virtual tresult getBandCount (int32& count) = 0;
	virtual tresult getBandFrequencyRange (int32 band, float& min, float& max) = 0;
	virtual tresult querySupportA () = 0;
	static constexpr FUID iid {0x6A0E91C4, 0x2B7D4F35, 0x8E1C5A06, 0xD3F27B48};

protected:
	~IKPXEQGraphic () = default;
};

class IKPXEQGraphic2 : public IKPXEQGraphic
{
public:
	virtual tresult getBandPoint (int32 band, float& frequency, float& gain) = 0;
	virtual tresult mapBandIndex (int32 index, int32& out) = 0;
	virtual tresult getBandCurve (int32 band, int32 count, float* values) = 0;
	virtual tresult querySupportB () = 0;
	static constexpr FUID iid {0x6A0E91C5, 0x2B7D4F35, 0x8E1C5A06, 0xD3F27B48};

protected:
	~IKPXEQGraphic2 () = default;
};

/** The spectrum a curve source may show behind its curve: source 0 the
 * input, 1 the output, count values in dB spread as the curve's points.
 * Asked of the source apart from IKPXEQGraphic2, so that sources built
 * against that face stay as they are. Results 0 success, 1 none. */
class IKPXEQSpectrum : public FUnknown
{
public:
	virtual tresult getSpectrum (int32 source, int32 count, float* values) = 0;
	static constexpr FUID iid {0x6A0E91C6, 0x2B7D4F35, 0x8E1C5A06, 0xD3F27B48};

protected:
	~IKPXEQSpectrum () = default;
};

/** The curves and handles of one EQ: it reads the bands through the EQ's
 * value paths, designs each band with an EqResponseCurve and tells its
 * dependents once per idle pass when the EQ changed. It outlives its EQ
 * safely: the EQ's destruction detaches it, after which every query
 * answers 1. */
class KpxEqGraphic : public CmObject, public IKPXEQGraphic2
{
public:
	DECLARE_CMCLASS (KpxEqGraphic, CmObject)

	explicit KpxEqGraphic (KpxCtrlEQ* eq = nullptr);
	~KpxEqGraphic () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult getDisplayPointCount (int32& count) override;
	tresult getGainRange (float& min, float& max) override;
	tresult getFrequencyRange (float& min, float& max) override;
	tresult getQRange (float& min, float& max) override;
	tresult getCurve (int32 count, float* values) override;
	tresult getBandCount (int32& count) override;
	tresult getBandFrequencyRange (int32 band, float& min, float& max) override;
	tresult querySupportA () override { return 1; }
	tresult getBandPoint (int32 band, float& frequency, float& gain) override;
	tresult mapBandIndex (int32 index, int32& out) override;
	tresult getBandCurve (int32 band, int32 count, float* values) override;
	tresult querySupportB () override { return 1; }

	/** 2 from the EQ detaches; 1 from anything else marks it dirty. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Idle": a dirty graphic tells its dependents. */
	int32 handleMessage (FMessage* message) override;

	KpxCtrlEQ* getEq () const { return eq; }
	bool isDirty () const { return dirty; }
	/** The filter kind of a band's type value (0 for none). */
	static int32 filterKind (int32 band, int32 type);

private:
	tresult computeCurve (int32 band, int32 count, float* values);
	void applyBand (int32 band, float* values, double sampleRate);
	void detach ();

	KpxCtrlEQ* eq = nullptr;
	int32 pointCount = 0;
	EqResponseCurve* curve = nullptr;
	std::vector<std::complex<double>> response;
	bool dirty = false;
	bool idleClient = false;
};

/** The older frequency automation's scale: 1000 Hz at 0.5. */
class FreqAutomationValueMapper : public CmObject
{
public:
	DECLARE_CMCLASS (FreqAutomationValueMapper, CmObject)

	/** The position of a normalized frequency value x on the scale; with
	 * resolution, the scale's width of one frequency step there. */
	static float mapValue (double x, float* resolution = nullptr);
};

class KpxCtrlEQ : public KpxCtrlInternalEffect
{
public:
	DECLARE_CMCLASS (KpxCtrlEQ, KpxCtrlInternalEffect)

	/** "EqualizerDisplay": the equipment display over this EQ's curve graphic; the rest the base's. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** "ChannelEQDisplay", "InspectorEqDisplay", "MixerPanelEqDisplay": the
	 * small curve display, its pictures and options from the element. */
	KpxEqDisplay* createCurveDisplay (CmObject* element);

	static constexpr int32 kBandCount = 4;
	static constexpr int32 kTagCount = 27;
	enum Positions : int32
	{
		kOnRow = 0,
		kTypeRow = 4,
		kGainRow = 8,
		kFreqRow = 12,
		kQRow = 16,
		kInverseRow = 20,
		kInverseAll = 24,
		kEnableSpectrum = 25,
		kResetAll = 26,
	};
	/** The mixer clipboard kind of a band. */
	static constexpr int32 kClipboardBandKind = 1;

	KpxCtrlEQ ();
	/** The settings: the hosted processor's copy, the values and tags. */
	KpxCtrlEQ (const KpxCtrlEQ& other);
	~KpxCtrlEQ () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KpxCtrlInternalEffect::addRef (); }
	uint32 release () override { return KpxCtrlInternalEffect::release (); }

	void updateFrom (CmObject* sender, int32 message) override;
	/** The older binary form (version, sized block, bands, bypass). */
	bool load (FArchive& archive) override;
	/** The hosted processor's set, "Bypass" and four "Band" sub-sets. */
	bool storeAttributes (FAttributes& attributes) override;
	bool storesStraight () const override { return true; }
	bool writeStoredEntries (FAttributeWriter& writer) override;
	/** loadAttributes of the form with "Plugin UID", straight (the older
	 * EQ form goes through the tree). */
	bool readStoredEntries (FAttributeReader& reader) override;
	/** With "Plugin UID" the plug-in's state, else the older EQ form. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The band menus and commands, "Section Drop"; the rest to the base. */
	int32 handleMessage (FMessage* message) override;
	UValue* getValueByPath (const char8* path) override;
	/** "hasEQ"N (N below 5), "hasOperator", "hasParam:"path; the base's. */
	bool queryFeature (const char8* name) override;
	const char8* getParameterControlKey (int32 tag) override { return "eq"; }
	void onValueEdited (KpxParamValue* value) override;

	/** The EQ part of an older mixer channel's binary form. */
	bool loadChannelSettings (FArchive& archive);
	/** "active": a band on and not bypassed. */
	void updateActive ();
	/** Every band off: the samples pass unchanged. */
	bool settingsPassThrough () override;
	/** One band (section "1" to "4") or the whole device into the set; the
	 * band's settings cleared when asked. */
	bool copySection (FAttributes& attributes, const char8* section, bool clear);
	/** Applies such a set to the same band (or the whole device); false for
	 * another band. */
	bool pasteSection (FAttributes& attributes, const char8* section);
	/** The band of a section text (0 to 3), -1 for the whole device. */
	static int32 sectionBand (const char8* section);
	/** Kind 1 the base's; otherwise the other automatable values of the
	 * tag's band (type, on, gain, frequency, Q). */
	bool collectAutomatedValues (int32 kind, int32 tag, std::vector<UValue*>& collector);
	/** The channel's older EQ automation tags 4119-4138: the band value's
	 * tag, its unit node, and whether it is a frequency (the older scale,
	 * FreqAutomationValueMapper). */
	bool resolveOlderAutomationTag (int32 tag, int32& found, KpxUnitNode** unit = nullptr, bool* frequency = nullptr);
	/** The settings as a new set (the caller's), and applying one. */
	FAttributes* createPreset ();
	bool applyPreset (FAttributes* attributes);

	/** The named parameter's tag at a position (-1 when the plug-in has none). */
	int32 getNamedTag (int32 position) const;
	UValue* getNamedValue (int32 position);
	UValue& getChangedValue () { return changed; }
	UValue& getActiveValue () { return active; }
	UIntValue& getSpectrumViewCount () { return spectrumDisplayViewCount; }
	/** The tags from the controller's names (or the fallbacks). */
	void buildParameterTags ();
	/** buildParameterTags unless the tags are those of the plug-in hosted now. */
	void refreshParameterTags ();

private:
	void setBandInt (int32 position, int32 value);
	void pulse (UValue* value);
	double plainOf (int32 position);
	/** A band's values as "Band" stores them. */
	struct StoredBand
	{
		int64 enable, type;
		double gain, freq, q;
	};
	StoredBand storedBand (int32 band);
	void menuForBand (class UMenu& menu, int32 band);
	bool interpretBand (const char8* name, int32 band, bool onlyCheck);

	UValue changed;
	UValue active;
	UIntValue spectrumDisplayViewCount {0, 100};
	std::vector<int32> parameterTags;
	/** The plug-in generation the tags were built for (none: 0). */
	uint64 tagsGeneration = 0;
	bool tagsLookedUp = false; ///< the tags are the plug-in's answers by name
};

/** The mapping of an older band type code (1 -> 0, 2 or 3 -> 1, else 2). */
int32 kpxEqTypeFromCode (int32 code);
