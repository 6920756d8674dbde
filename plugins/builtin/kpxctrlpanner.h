// The panner device of a mixer channel, send slot or output slot: a hosted
// processor that always hosts one panner plug-in. From the channel's input
// and output arrangements it chooses the panner type (the table below) and
// the class: the built-in panner for mono and stereo layouts and for
// pass-through, a surround panner for mono or stereo into more than two
// speakers, a downmix panner when asked for. The user's pan settings live in
// proxies that stay while the plug-in behind them is replaced, so the
// channel strip binds to them once.
//
// Panner types: 0 stereo dual, 1 stereo combined, 2 stereo balance (also the
// built-in panner's stereo modes), 3 nothing to pan, 4 mono to stereo,
// 5 surround, 6 mono to mono, 7 pass-through, 8 stereo to mono, 9 more than
// two to mono, 10 downmix (only through the "pannerType" value or a stored
// project).
//
// A class that fails to load falls back from the current to the previous
// surround class and then to the built-in panner in pass-through (type 7).
//
// Threads: the main thread. setGainMatrix may come from the hosted plug-in
// while its controller runs on the main thread.
#pragma once

#include "mixer/ikpxchannelpanner.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "ui/menus/imenu.h"
#include "values/uintvalue.h"
#include "values/uvalueproxy.h"
#include "plugins/hosting/kpxeffecttypevalue.h"

#include "storage/fmemorystream.h"

#include <vector>

class ASpeakerArrangement;
class KpxCtrlPanner;
class KpxDirectMonitoringNode;
class KpxDirectMonitoringRoot;
class KpxSpeakerArrStringValue;
class UCenterRangeValue;
class UMenu;
class UStringListValue;

namespace Kpx {
/** The surround panner plug-ins (current and previous generation) and the
 * downmix panner the device hosts by class ID: outside modules. */
constexpr FUID kSurroundPannerClassId {0x56445375, 0x72725061, 0x6E000002, 0x00000001};
constexpr FUID kPreviousSurroundPannerClassId {0x56445375, 0x72725061, 0x6E000001, 0x00000001};
constexpr FUID kDownmixPannerClassId {0x5644446F, 0x776E6D78, 0x50616E00, 0x00000001};
} // namespace Kpx

/** The stereo mode as a proxy of the hosted parameter, with an option menu
 * of the parameter's steps. */
class KpxStereoPanTypeValue : public UValueProxy, public IOptionMenu
{
public:
	DECLARE_CMCLASS (KpxStereoPanTypeValue, UValueProxy)

	KpxStereoPanTypeValue ();
	KpxStereoPanTypeValue (const KpxStereoPanTypeValue& other);
	~KpxStereoPanTypeValue () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UValueProxy::addRef (); }
	uint32 release () override { return UValueProxy::release (); }

	using UValueProxy::setSource;
	/** Also rebuilds the menu. */
	void setSource (UValue* newSource) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** Empties the menu; a parameter source gets one entry per step (tag =
	 * step, the parameter's text), with "ONLY_STEREO_BALANCE" only the last. */
	void rebuildMenu ();
	UMenu* getOptionMenu () const { return menu; }

	// ---- IOptionMenu ----
	int32 setTagMode (bool on) override { return 0; }
	bool isTagMode () override { return true; }
	IMenu* getMenu () override;
	int32 updateRange () override { return 0; }
	int32 beforePopup () override
	{
		rebuildMenu ();
		return 0;
	}

private:
	UMenu* menu = nullptr;
};

/** The menu of panner plug-ins (kind 2, kind 3 for the downmix type) of one
 * panner device (not counted: the device owns the value). */
class KpxEffectTypeValuePanner : public KpxEffectTypeValue
{
public:
	DECLARE_CMCLASS (KpxEffectTypeValuePanner, KpxEffectTypeValue)

	explicit KpxEffectTypeValuePanner (KpxCtrlPanner* owner = nullptr);
	KpxEffectTypeValuePanner (const KpxEffectTypeValuePanner& other) = default;

	void setOwner (KpxCtrlPanner* device) { owner = device; }
	/** The spatial (or up/down-mix) menu, enabled by the channel's layout:
	 * with "hasDirect" only the built-in and the current surround panner,
	 * without it everything but the built-in panner; the current entry checked. */
	void buildMenu ();
	void beforePopup () override { buildMenu (); }

private:
	KpxCtrlPanner* owner = nullptr;
};

/** Linked panners: the members (counted) and the switch. */
struct PannersGroup
{
	std::vector<IPtr<KpxCtrlPanner>> members;
	bool enabled = false;
};

class KpxCtrlPanner : public KpxCtrlInternalEffect, public Kpx::IGainMatrixHandler, public IKpxChannelPanner
{
public:
	DECLARE_CMCLASS (KpxCtrlPanner, KpxCtrlInternalEffect)

	enum Types : int32
	{
		kStereoDual = 0,
		kStereoCombined = 1,
		kStereoBalance = 2,
		kNothing = 3,
		kMonoToStereo = 4,
		kSurround = 5,
		kMonoToMono = 6,
		kPassThrough = 7,
		kStereoToMono = 8,
		kMultiToMono = 9,
		kDownmix = 10,
	};
	enum Tags : int32
	{
		kPanXTag = 4201,
		kPanYTag = 4202,
		kPanZTag = 4203,
		kPanX2Tag = 4204,
		kPanY2Tag = 4205,
		kPanZ2Tag = 4206,
		kLfeTag = 4212,
		kValue4213Tag = 4213,
		kPanLawTag = 4214,
		kBypassParamTag = 4301,
		kStereoModeTag = 4302,
		kEffectTypeTag = 14201,
		kChannelPanTag = 1026,
	};
	enum PannerFlags : int32
	{
		kMainPanner = 0x1,
		kSecondFlag = 0x2,
		kReinitPan = 0x4,
		kAlwaysProcess = 0x8,
		kControllerMonitors = 0x10,
	};
	enum Changes : int32
	{
		kReloadRequest = 100001,
		kTypeChanged = 100002,
	};

	explicit KpxCtrlPanner (bool mainPanner = true, bool secondFlag = false);
	/** The settings: the values bound to the same sources, type, classes,
	 * waiting state, follow, remembered mode and flags; no plug-in, link
	 * group or monitoring node (each stays the original's). */
	KpxCtrlPanner (const KpxCtrlPanner& other);
	~KpxCtrlPanner () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KpxCtrlInternalEffect::addRef (); }
	uint32 release () override { return KpxCtrlInternalEffect::release (); }
	bool queryHandlerInterface (const TUID iid, void** obj) override;

	// ---- the device ----
	void updateFrom (CmObject* sender, int32 message) override;
	/** The older binary form (version, sized block with stereo mode, two pan
	 * values, a waiting surround state and the bypass). */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override { return restoreNodeAttributes (attributes, 0); }
	/** Modes 0 and 2 restore everything; other modes take a built-in
	 * panner's setting over for the current layout only. */
	bool restoreNodeAttributes (FAttributes& attributes, int32 mode) override;
	UValue* getParameterValue (int32 tag) override;
	/** "pan" for every tag. */
	const char8* getParameterControlKey (int32 tag) override { return "pan"; }
	/** "surround" is the key of the surround type only; any other key is
	 * compared with "pan". */
	bool matchesParameterKey (const char8* key);
	/** The values of the hosted processor's first unit other than the tag
	 * (the surround type: panX, panY and value 4212); true when any. */
	bool collectRelatedValues (int32 tag, std::vector<UValue*>& list);
	/** Centre pans, no bypass (see the notes in the source). */
	void resetSettings ();
	UValue* getValueByPath (const char8* path) override;
	bool queryFeature (const char8* name) override;
	/** The channel's pan tag 1026 becomes 4201; 4202 and 4203 stay; -1 otherwise. */
	static int32 resolveParameterTag (int32 tag);
	/** A panner is never frozen. */
	void setFreezeLock (bool locked) override {}
	bool unloadPlugin () override;
	const char8* getHeaderTemplateName () const override { return "KPXPannerHeader"; }
	/** The skin view's name for the loaded class ("StandardPannerPluginView"
	 * for the built-in panner, "NoPannerPluginView" without a class, empty
	 * for an outside panner's own view). */
	const char8* getPlugViewName ();
	tresult performEdit (Kpx::ParamID id, double normalized) override;
	bool switchOn ()
	{
		setOn (true);
		return true;
	}

	// ---- arrangements ----
	/** Chooses type and class from the channel counts, loads the class
	 * (with the fallbacks), hands the arrangements to the plug-in and the
	 * operator and re-applies the pan values; true. Main thread, while the
	 * operator does not process (inside the channel's graph edit): the
	 * processor is stopped and set up again around the change. */
	bool setArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	/** The type for n inputs and m outputs (the stereo case gives the
	 * preference or remembered mode). */
	int32 computeType (int32 inputs, int32 outputs, bool takeRemembered);
	/** After routing changes: marks the operator for a reload (and
	 * announces 100001) when type or class no longer fit; true then. */
	bool checkArrangement ();
	/** The pan law of the project (unless the previous surround class is loaded). */
	void setModeValue (int32 law) override;
	KpxOpEffect* getProcessOperator () override { return KpxCtrlInternalEffect::getProcessOperator (); }
	bool storeSettings (FAttributes& settings) override { return storeAttributes (settings); }
	bool restoreSettings (FAttributes& settings, int32 mode) override { return restoreNodeAttributes (settings, mode); }
	/** The stereo mode of the role: a main panner takes the preference,
	 * another balance (as its constructor would have). */
	void setPannerRole (bool mainPanner, bool secondFlag) override;
	void resetPannerSettings () override { resetSettings (); }
	/** Makes the group on first use; a panner is never its own member and
	 * joins once. */
	void linkPanner (IKpxChannelPanner* other, bool add) override;
	/** Nothing without a group. */
	void setLinkEnabled (bool flag) override;
	void clearLinks () override;
	bool isLinkEnabled () const { return linkGroup && linkGroup->enabled; }
	int32 countLinkedPanners () const { return linkGroup ? int32 (linkGroup->members.size ()) : 0; }
	/** "Default SurroundPan UID V2", else "Default SurroundPan UID" (the
	 * current class); true when either was found. */
	bool readDefaultSurroundClass (FAttributes& attributes);
	/** Process set-up the device repeats after every reload. */
	bool prepare (int32 maxBlock, double sampleRate);
	bool prepareForBlocks (int32 maxBlock, double sampleRate) override { return prepare (maxBlock, sampleRate); }

	// ---- direct monitoring ----
	/** A node for the type under the root (the mixer's when none given). */
	void createDirectMonitoring (KpxDirectMonitoringRoot* root = nullptr);
	void removeDirectMonitoring ();
	void refreshDirectMonitoring ();
	void updateDirectMonitoringGains ();
	KpxDirectMonitoringNode* getDirectMonitoringNode () const { return directMonitoringNode; }
	//--- IKpxChannelPanner's direct monitoring
	void attachDirectMonitoringNode (KpxDirectMonitoringRoot* root) override
	{
		if (!directMonitoringNode)
			createDirectMonitoring (root);
	}
	void detachDirectMonitoringNode () override { removeDirectMonitoring (); }
	KpxDirectMonitoringNode* getDirectMonitoringNodeOf () override { return directMonitoringNode; }
	const std::vector<float>& getGainBuffer () const { return gainBuffer; }

	// ---- IGainMatrixHandler ----
	tresult setGainMatrix (const float* gains, int32 count) override;

	// ---- windows ----
	/** The follow switch; turning it on makes this panner the one whose
	 * window follows the selected channel. */
	UValue& getFollowValue () { return *follow; }
	static KpxCtrlPanner* getFollowingPanner ();
	/** The mixer's selected channel changed while a panner follows: this
	 * panner takes the following over (the one before loses its follow and
	 * its editor), and its editor value goes on; a type outside 0..10 only
	 * switches its editor off. */
	void followSelectedChannel ();
	/** The window's title: the prefix and " - ", then the stereo mode name
	 * for the stereo types, else the device name. */
	void buildTitle (String& out);

	// ---- the default stereo mode preference ----
	/** Registers it when a preference manager exists and
	 * "ONLY_STEREO_BALANCE" is off (start-up hook "KpxStereoPanTypeValue"). */
	static bool registerStereoModePreference ();
	/** The process-wide preference value, or null. */
	static UStringListValue* getDefaultStereoModeValue ();
	/** Drops the process-wide value (tests). */
	static void resetDefaultStereoModeValue ();

	int32 getPannerType () const;
	UIntValue& getPannerTypeValue () { return *pannerType; }
	int32 getPannerFlags () const { return pannerFlags; }
	const FUID& getSurroundClass () const { return surroundClass; }
	const FUID& getDownmixClass () const { return downmixClass; }
	int32 getRememberedStereoMode () const { return rememberedStereoMode; }
	KpxStereoPanTypeValue& getStereoModeValue () { return *stereoPanType; }
	KpxEffectTypeValuePanner& getEffectTypeValue () { return *effectType; }
	/** The proxy of a pan tag (4201-4206, 4212, 4213, 4214), or null. */
	UValueProxy* getPanProxy (int32 tag) const;
	/** Binds the proxies to the hosted values for the current type. */
	void rebindValues ();
	/** The plug-in's process and direct-monitoring wishes. */
	void readPluginTraits ();
	/** Only for main panners and another class: remembers it, type 3, asks
	 * for a reload. */
	void selectPlugin (const FUID& id);
	/** The downmix type (10) with downmixClass, for the channel code that
	 * asks for it (the layout never chooses it); the automation of its unit
	 * nodes is switched off. A class that does not load falls back to the
	 * built-in panner in pass-through (7); false then. */
	bool loadDownmixPanner ();

private:
	void applyRoleStereoMode ();
	bool isLoaded (const FUID& id) const;
	bool loadPannerClass (const FUID& id);
	void setProxyNormalized (int32 tag, float normalized);
	float proxyNormalized (int32 tag);
	bool countChannels (int32& n, int32& m);
	void applyStereoModeChange (int32 mode);
	void applyArrangementsToPlugin ();
	void markModified ();

	static constexpr int32 kProxyCount = 9;
	UValueProxy* proxies[kProxyCount] {};
	KpxStereoPanTypeValue* stereoPanType = nullptr;
	UValueProxy* panRemote2 = nullptr;
	UCenterRangeValue* centerXPan = nullptr;
	UCenterRangeValue* rangeXPan = nullptr;
	KpxSpeakerArrStringValue* outputSpeakerName = nullptr;
	PannersGroup* linkGroup = nullptr;
	KpxEffectTypeValuePanner* effectType = nullptr;
	UIntValue* pannerType = nullptr;
	FUID surroundClass;
	FUID downmixClass;
	IPtr<FMemoryStream> surroundState;
	KpxDirectMonitoringNode* directMonitoringNode = nullptr;
	KpxDirectMonitoringRoot* directMonitoringRoot = nullptr;
	UValue* follow = nullptr;
	int32 rememberedStereoMode = -1;
	std::vector<float> gainBuffer;
	int32 pannerFlags = 0;
	ASpeakerArrangement* inputShape = nullptr;
	ASpeakerArrangement* outputShape = nullptr;
	int32 preparedBlock = 0;
	double preparedRate = 0;
	bool inStereoModeChange = false;
};
