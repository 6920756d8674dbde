// The channel's input stage and dynamics stage: two hosted processors whose
// processing belongs to outside modules created by class ID.
//
// KpxCtrlInputFilter: input gain (in dB, through the controller), phase, a
// switchable low cut and high cut as the processor's parameters 0 to 5
// (tags 4201 to 4206), reached through value proxies the channel binds to;
// it mirrors gain and phase into the direct-monitoring path.
//
// KpxCtrlCompressor: finds its processor's parameters by name
// ("Comp:Threshold" ... "Comp:ResetGainReductionMax") through the
// controller's Kpx::IParameterNameLookup.
//
// Threads: the main thread.
#pragma once

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "values/uvalueproxy.h"

#include <map>
#include <string>

class KpxDirectMonitoringGainNode;
class KpxDirectMonitoringRoot;

class KpxCtrlInputFilter : public KpxCtrlInternalEffect
{
public:
	DECLARE_CMCLASS (KpxCtrlInputFilter, KpxCtrlInternalEffect)

	/** "InputFilterDisplay": the equipment display of this device; the rest the base's. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;

	enum Tags : int32
	{
		kInputGainTag = 4201,
		kInputPhaseTag = 4202,
		kLowCutOnTag = 4203,
		kLowCutFreqTag = 4204,
		kHighCutOnTag = 4205,
		kHighCutFreqTag = 4206,
	};

	KpxCtrlInputFilter ();
	/** The settings only: the copy hosts no plug-in, so its proxies stay
	 * unbound until it loads one (the design bound them to the source's
	 * values), and it counts its own reference to the source's gain node,
	 * which it never detaches. */
	KpxCtrlInputFilter (const KpxCtrlInputFilter& other);
	~KpxCtrlInputFilter () override;

	int32 handleMessage (FMessage* message) override;
	/** "inputFilter" for every tag. */
	const char8* getParameterControlKey (int32 tag) override { return "inputFilter"; }
	/** Stores and loads the hosted processor's set alone: straight too. */
	bool storesStraight () const override { return true; }
	/** "subVolume" with 4201, "inputPhase" with 4202, else "inputFilter". */
	static bool parameterKeyMatches (const char8* key, int32 tag);
	/** "inputGain" ... "highCutFreq", then the base's paths. */
	UValue* getValueByPath (const char8* path) override;
	void onValueEdited (KpxParamValue* value) override;
	/** Bypassed, or the gain at exactly 0 dB with the phase as it is and
	 * both cuts off: the samples pass unchanged. */
	bool settingsPassThrough () override;
	/** Gain 0.5, every switch off, low cut 0, high cut 1. */
	void resetParameters ();
	/** The user's default preset, else the reset values; true. */
	bool loadDefaultPreset () override;

	bool isPhaseInverted ();
	void setPhaseInverted (bool on);
	/** The gain from a linear factor: 20 log10 g through the controller;
	 * below -48 dB (zero, NaN) the bottom of the range. */
	void setDecibelProxyValue (float linearGain);
	float getLinearInputGain ();
	/** The linear factor the gain parameter would hold for the gain. */
	float quantizeLinearGain (float linearGain);

	/** A gain node under the root (the mixer's when none given). */
	void attachDirectMonitoring (KpxDirectMonitoringRoot* root = nullptr);
	void detachDirectMonitoring ();
	void refreshDirectMonitoring ();
	/** 1 while bypassed, else the linear gain, negated while the phase is
	 * inverted. */
	void updateDirectMonitoringGain ();
	KpxDirectMonitoringGainNode* getDirectMonitoringNode () const { return directMonitoringGainNode; }
	UValueProxy* getProxy (int32 tag) const;

private:
	void bindProxies ();

	UValueProxy* proxies[6] {};
	KpxDirectMonitoringGainNode* directMonitoringGainNode = nullptr;
	KpxDirectMonitoringRoot* directMonitoringRoot = nullptr;
	bool ownsNode = true;
};

class KpxCtrlCompressor : public KpxCtrlInternalEffect
{
public:
	DECLARE_CMCLASS (KpxCtrlCompressor, KpxCtrlInternalEffect)

	/** "CompressorDisplay": the equipment display of this device; the rest the base's. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;

	/** The names asked of the controller; the first seven are the settings. */
	static constexpr int32 kNameCount = 11;
	static constexpr int32 kSettingCount = 7;
	static const char8* const kNames[kNameCount];

	KpxCtrlCompressor ();
	KpxCtrlCompressor (const KpxCtrlCompressor& other) = default;

	/** Loads, rebuilds the names and keeps the display name. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The same, straight. */
	bool readStoredEntries (FAttributeReader& reader) override;
	int32 handleMessage (FMessage* message) override;
	const char8* getParameterControlKey (int32 tag) override { return "comp"; }
	/** Stores and loads the hosted processor's set alone: straight too. */
	bool storesStraight () const override { return true; }
	/** A name of the table, then the base's paths. */
	UValue* getValueByPath (const char8* path) override;
	/** "hasOperator", "hasParam:"path; the base's. */
	bool queryFeature (const char8* name) override;
	/** The user's default preset, else the seven settings to their
	 * defaults; true. */
	bool loadDefaultPreset () override;
	void buildParameterNameTable ();
	/** buildParameterNameTable unless the table is that of the plug-in
	 * hosted now. */
	void refreshParameterNameTable ();
	/** The parameter ID of a name, -1 when the controller has none. */
	int32 lookupParameterId (const char8* name) const;
	/** Bypassed, or at a ratio of exactly 1 : 1 without make-up gain while
	 * it never compressed since it was made (its detector then holds no
	 * reduction): the samples pass unchanged. */
	bool settingsPassThrough () override;

private:
	std::map<std::string, int32> parameterNameTable;
	/** The plug-in generation the table was built for (none: 0). */
	uint64 tableGeneration = 0;
	/** A ratio above 1 : 1 was seen: the detector may hold a reduction. */
	bool compressed = false;
};
