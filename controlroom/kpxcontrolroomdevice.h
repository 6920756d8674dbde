// The control-room device: the one device of the studio that owns the
// monitoring channels (in this edition at most one control-room channel and
// one listen channel; every other monitoring kind has a maximum of 0), holds
// the control room's parameters (dims, reference level, talkback, its on/off
// switch and speaker arrangement) and view values, wires its channels to the
// main mix and the listen bus, and stores, presets and restores the whole
// arrangement.
//
// It is made only by its class name from a stored device tree ("KPX Control
// Room"); while it exists it is the process-wide control room (instance).
//
// Stored forms: the attribute form (keys in a fixed order, written and
// read), the older binary form (read only; from an object archive or a
// memory stream "ControlRoomDevice" inside the attribute form), presets in
// the list "ControlRoomPresets" and the settings group "KpxControlRoomDevice".
//
// Graph edits: every change of the channels or their wiring is bracketed by
// a graph edit of the process root (nested edits included), so the audio
// threads never see a half-wired control room.
//
// Threads: main thread only.
#pragma once

class UMenu;

#include "devices/mixer/pmixerdevice.h"
#include "mixer/kpxchannelvalues.h"
#include "ui/menus/upresetlistvalue.h"

#include <vector>

class FArchive;
class FAttributes;
class FMemoryStream;
class KPXChannel;
class KpxControlRoomChannel;
class KpxListenChannel;
class LevelStudioSendController;
class MixConvertController;
class UBaseView;
class KpxProcessRoot;

class KpxControlRoomDevice : public PMixerDevice, public IPresetStorage
{
public:
	DECLARE_CMCLASS (KpxControlRoomDevice, PMixerDevice)

	/** Parameter and view value tags. */
	enum Tags : int32
	{
		kListenDimTag = 16384,
		kTalkbackDimTag = 16385,
		kTalkbackTag = 16386,
		kAlertDimTag = 16387,
		kRefVolumeTag = 16388,
		kDisableTag = 16389,
		kExtended1Tag = 16390,
		kExtended2Tag = 16391,
		kLeftViewTag = 16392,
		kRightViewTag = 16393,
		kShowInsertTag = 16394,
		kShowTalkbackTag = 16395,
		kReturnSelectTag = 16396,
		kOutputSelectTag = 16397,
		kMonitorSourceSelectTag = 16398,
		kOutputIncremTag = 16400,
		kFolddownIncremTag = 16401,
		kCurrentSpeakerTag = 16402,
		kFolddownTypeTag = 16403,
		kFolddownCountTag = 16404,
		kShowConnectionTag = 16405,
		kArrangementTag = 16406,
		kUseVolumeInTransportTag = 16407,
		kUseHeadphoneForPreviewTag = 16408,
	};
	/** Channel kinds of the control room. */
	enum Kinds : int32
	{
		kTalkback = 9,
		kExternalInput = 10,
		kExternalDispatcher = 11,
		kStudio = 12,
		kFoldback = 13,
		kControlRoom = 14,
		kPhones = 15,
		kSpeakerSet = 16,
		kListen = 17,
		kStemSum = 18,
	};
	static constexpr const char8* kSettingsGroup = "KpxControlRoomDevice";
	static constexpr const char8* kPresetList = "ControlRoomPresets";

	KpxControlRoomDevice ();
	/** A copy of the values; channels stay with the original. */
	KpxControlRoomDevice (const KpxControlRoomDevice& other);
	~KpxControlRoomDevice () override;

	/** The process-wide control room; null when none exists. */
	static KpxControlRoomDevice* instance ();

	//--- Channels
	/** Creates and adds a channel of the kind (14 and 17 return the existing
	 * one), marks its buses exclusive and reconnects; null when the kind's
	 * maximum is reached or the kind is not creatable. */
	KPXChannel* createChannel (int32 kind, const char16* name, int32 arrangementType);
	/** Inside a graph edit; false for null or a channel not here. */
	bool removeChannel (PMixerChannel* channel) override;
	/** Every channel (keepListen: but the listen channel), one graph edit. */
	void removeAllChannels (bool keepListen);
	/** Wires sources and outputs (skipped while the attribute form loads). */
	bool connectChannels ();
	KPXChannel* getChannelOfKind (int32 kind, int32 n) const;
	int32 indexInKind (KPXChannel* channel) const;
	int32 countChannelsOfKind (int32 kind) const;
	/** Kinds 9, 10, 11, 18, 17, 13, 12, 14, 15, 16, each in folder order. */
	KPXChannel* getChannelInOrder (int32 index) const;
	KpxControlRoomChannel* getControlRoomChannel () const;
	KpxListenChannel* getListenChannel () const;
	/** The main mixer's output channel whose input bus is the main mix bus. */
	static KPXChannel* findMainOutputChannel ();
	/** Restores preset "Default" or builds the default channels. */
	void buildDefaultConfiguration ();
	/** Stores the configuration as preset "Default" (only while enabled
	 * unless forced). */
	bool storeDefaultPreset (bool force);
	/** Exchanges two studios; false unless both are different valid
	 * positions (no studios exist in this edition). */
	bool swapStudios (int32 a, int32 b);

	//--- Studio sends of the mixer's channels, for one studio (a studio
	// channel of the device) or all (none); true. For all studios with more
	// than one studio channel the user is asked first.
	bool enableStudioSends (bool on, KPXChannel* studio);
	bool resetStudioSends (bool selectedOnly, KPXChannel* studio);
	bool useCurrentPanSettings (bool unused, KPXChannel* studio);
	bool useCurrentMixLevels (int32 prePost, KPXChannel* studio);
	/** The level dialog over a LevelStudioSendController; a dialog that ends
	 * without confirmation puts every send's gain back. */
	bool changeStudioSendLevels (bool selectedOnly, KPXChannel* studio);
	/** Runs the level dialog ("ChangeLevelStudioSend") and answers whether
	 * it was confirmed. Tests script it; without one nothing is confirmed.
	 * The program leaves it unset: the edition's feature table has
	 * "KPX_USE_CONTROLROOM" 0, the program builds no control room. */
	using LevelDialogRunner = bool (*) (LevelStudioSendController& controller);
	static LevelDialogRunner setLevelDialogRunner (LevelDialogRunner runner);
	/** The exclusive-ports switch of the speaker sets (none in this edition). */
	void setSpeakerOutExclusivePorts (bool on) { exclusivePorts = on; }

	//--- Life cycle
	bool openPorts () override;
	bool closePorts () override;
	bool reopenPorts () override { return true; }
	void saveSettings () override;
	/** While off only the listen channel exists. */
	bool isEnabled () { return disableControlRoom.getValue () == 0; }
	/** Switches the control room on or off (the user is asked before it goes
	 * off); the same as an edit of "disableControlRoom". */
	void setEnabled (bool on);

	//--- Views
	/** Kind 0 the control-room mixer window, kind 1 the overview (an open one
	 * is brought to the front); while disabled the user is asked to enable
	 * first. False for other kinds or when nothing opened. */
	bool openWindow (int32 kind);
	/** The open window or overview (null when none). */
	UBaseView* getOpenView (int32 kind) const { return kind == 0 ? window : kind == 1 ? overview : nullptr; }
	/** A view of the device goes. */
	void forgetView (UBaseView* view);

	//--- Values
	KPXVolumeValue& getListenDimValue () { return listenDim; }
	KPXVolumeValue& getTalkbackDimValue () { return talkbackDim; }
	KPXVolumeValue& getAlertDimValue () { return alertDim; }
	KPXVolumeValue& getRefVolumeValue () { return refVolume; }
	UValue& getTalkbackValue () { return talkback; }
	UValue& getDisableValue () { return disableControlRoom; }
	UIntValue& getArrangementValue () { return controlRoomArrangement; }
	UIntValue& getOutputSelectValue () { return outputSelect; }
	UIntValue& getReturnSelectValue () { return returnSelect; }
	/** The stored per-speaker-set preset numbers (none in this edition). */
	std::vector<int32>& getSpeakerPresets () { return speakerPresets; }
	bool hasSpeakerPresetArray () const { return hasSpeakerPresets; }

	//--- The node
	const PParameterTable* getParameterTable () const override;
	UValue* getParameterValue (int32 tag) override;
	UValue* getValueByPath (const char8* path) override;
	bool queryFeature (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Interpret" with an action of the category "Control Room": the
	 * channel's commands, then the device's; "ContextMenu" with a "Menu" and
	 * "loopfix": the "All Studios" submenu (answers 2); the rest to the
	 * mixer device. The device is one of the command manager's handlers from
	 * its construction until it closes. */
	int32 handleMessage (FMessage* message) override;
	/** A separator and the submenu "All Studios": the disabled heading, then
	 * the studio-send operations for all studios (tags 5, 0, 4 | 1, 2 | 3),
	 * aimed at the device. */
	void appendAllStudiosMenu (UMenu& menu);
	/** Runs a command of the category by name (the channel's first); false
	 * for a name neither knows. */
	bool runCommand (const char8* name);
	/** The controller of a channel by name ("controlRoomChannel", ...), or
	 * the mix-convert controller ("mixconvertor", "speakersolo"). */
	IController* getChannelController (const char8* name);
	/** The downmix presets of the control-room channel's mix converter. */
	MixConvertController* getMixConvertController () const { return mixConvert; }

	//--- Stored forms
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** The older binary form; true when a block was read. */
	bool load (FArchive& archive) override;
	/** Writes nothing: false. */
	bool store (FArchive& archive) override { return false; }
	//--- IPresetStorage
	FAttributes* createPresetAttributes (CmObject* object) override;
	bool restorePreset (CmObject* object, CmObject* data) override;

	/** The user's answer to a confirmation: 1 for the first button. Tests
	 * script it; null asks through the application's alert. */
	using ConfirmHandler = int32 (*) (const char8* question);
	static ConfirmHandler setConfirmHandler (ConfirmHandler handler);

private:
	friend class KpxControlRoomChannel;
	struct GraphEdit
	{
		explicit GraphEdit (KpxProcessRoot* root);
		~GraphEdit ();
		KpxProcessRoot* root;
	};
	void onDisableChanged ();
	/** The studios' sources, talkback and studio sends (connectChannels). */
	void connectStudios (KPXChannel* main, int32 reference);
	/** The channel's source meters tied to the dispatcher's and the main
	 * output's summed meters (untied without them). */
	void tieSourceMeters (KpxControlRoomChannel& channel, KPXChannel* main);
	/** Every output slot and studio send that feeds the channel's input or
	 * merger, and its own slots, lose their target (before it goes). */
	void dropRoutesInto (KPXChannel* removed);
	bool readBinary (FArchive& archive);
	bool readBinaryChannel (FArchive& archive, int32 kind, const char16* name, int32 end, int32 preset);
	void readAttributeChannels (FAttributes& attributes, const char8* countKey, const char8* arrKey, int32& arrIndex,
	                            int32& channelIndex, int32 kind, const char16* name);
	void applySettings ();
	void setDimGain (KPXVolumeValue& value, float gain);
	/** One studio, or all with at most one studio channel, proceed; all of
	 * more studios only when the user agrees. */
	bool proceedForStudios (int32 index, const char8* question, const char8* button);
	/** The first button proceeds (titled button), the second cancels. */
	static bool confirm (const char8* question, const char8* button);

	KPXVolumeValue listenDim;
	KPXVolumeValue talkbackDim;
	KPXVolumeValue alertDim;
	KPXVolumeValue refVolume;
	UValue disableControlRoom;
	UValue talkback;
	UValue folddownIncrem;
	UIntValue controlRoomArrangement {0, 29};
	UValue extended1;
	UValue extended2;
	UValue leftview;
	UValue rightview;
	UValue showInsert;
	UIntValue returnSelect {0, 1000};
	UIntValue monitorSourceSelect {0, 1000};
	UIntValue outputSelect {0, 1000};
	UValue outputIncrem;
	UStringValue currentSpeaker;
	UIntValue folddownType {0, 28};
	UIntValue folddownCount {0, 11};
	UValue showConnection;
	UValue useVolumeInTransport;
	UValue useHeadphoneForPreview;
	MixConvertController* mixConvert = nullptr; ///< owned (a copy owns a copy)
	UBaseView* window = nullptr;   ///< borrowed; forgets itself when it goes
	UBaseView* overview = nullptr; ///< borrowed; likewise
	std::vector<int32> speakerPresets;
	bool hasSpeakerPresets = false;
	bool exclusivePorts = false;
	bool loadingBinary = false;
	bool loadingAttributes = false;
	bool opening = false;
	bool removingAll = false;
	bool useVolumeInTransportFlag = true;
	bool phonesAsPreview = false;
	bool isCopy = false;
};
