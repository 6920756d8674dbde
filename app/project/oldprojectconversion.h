// Conversion of projects written by older program versions (internal number
// 199 or less). Their automation tracks name the devices they control by
// text paths of the old mixer (levels separated by backslashes: "KPX Mixer",
// "Channels", a channel's name; or "KPX Effects", the folder of send
// effects, instruments or master inserts, a name; in the languages of the
// old user interface) or by old port numbers. Reading renames what
// it can at once (convertOldDeviceLinks) and marks the document; its first
// activation re-points every automation track at the mixer object it meant,
// files it into the device folders, makes tracks for instruments, channels
// and effect returns that had none and deletes what cannot be resolved
// (convertOldAutomation; the document tells the user once how many went).
// Nothing is asked and nothing recorded for undo.
//
// The current mixer is reached through IConversionMixer (the program
// installs PConversionMixer, pconversionmixer.h, over its mixer at
// start-up; tests install their own).
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "model/tracks/mtraversal.h"

#include <string>
#include <vector>

class FUnknown;
class MTrackEvent;
class PArrangement;
struct MTrackConnection;

namespace OldProjects {

/** The last internal number whose projects are converted. */
constexpr int32 kLastOldInternalNumber = 199;

/** Connection kinds as older projects store them. */
enum ConnectionKind : int16
{
	kDevicePath = 0,
	kChannelOfMixer = 1,
	kMixerPath = 2,
	kInstrumentDevice = 3,
	kPort = 4,
	kMixerChannel = 5,
};

/** What the conversion asks of the current project's mixer. */
class IConversionMixer
{
public:
	virtual ~IConversionMixer () = default;
	/** The mixer's instrument channels, in order. */
	virtual int32 countInstrumentChannels () = 0;
	virtual FUnknown* getInstrumentChannel (int32 index) = 0;
	/** The instruments of the instrument slots, in slot order (null for an
	 * empty slot). */
	virtual int32 countInstrumentSlots () = 0;
	virtual FUnknown* getSlotInstrument (int32 slot) = 0;
	/** The effect-return channels still waiting for their automation track. */
	virtual int32 countPendingEffectReturns () = 0;
	virtual FUnknown* getPendingEffectReturn (int32 index) = 0;
	virtual void removePendingEffectReturn (FUnknown* channel) = 0;
	/** The name of the plug-in in an effect return's first insert slot. */
	virtual String getFirstInsertName (FUnknown* effectReturn) = 0;
	/** The mixer's first output channel, or null. */
	virtual FUnknown* getOutputChannel () = 0;
	/** A channel's or instrument's name. */
	virtual String getName (FUnknown* device) = 0;
	/** The device's path text (connections of kind 0 are built from it). */
	virtual String getPath (FUnknown* device) = 0;
	/** The device track kind of the device (MDeviceTrackEvent::Kind). */
	virtual int32 getDeviceKind (FUnknown* device) = 0;
};

/** The installed mixer (null: none; the second stage then resolves only
 * what needs no mixer and deletes the rest). */
IConversionMixer*& conversionMixer ();

/** The old path's levels ("KPX Mixer\Channels\Synth 01": three). */
std::vector<std::string> splitOldPath (const char8* path);
/** Which old folder a second level names: 1 send effects, 2 instruments,
 * 3 master inserts, 4 the mixer's channel list, 0 none (byte-exact). */
int32 classifySecondLevel (const std::string& name);

/** First stage, while reading: marks the document (conversion pending);
 * kind 3 connections to "KPXSynthDevice" take their second text as path,
 * kind 0 connections whose path contains "KPX Mixer" become kind 2
 * "KPX Mixer", except paths of the mixer's channel list
 * ("KPX Mixer\Channels\<name>"), which the second stage resolves by name. */
void convertOldDeviceLinks (PArrangement& document);

/** Second stage, at the first activation: true when unresolved tracks
 * were deleted (their number into removed, when given); false (nothing
 * done) unless the document's root is the active project. */
bool convertOldAutomation (PArrangement& document, int32* removed = nullptr);
/** The message telling how many automation tracks an older project lost
 * to the conversion. */
String removedTracksMessage (int32 removed);

/** Re-points one automation track at the device: moved (executed remove
 * and insert) into the device's track list, connected to it, its
 * connection the given one or one built from the device's path. */
void reconnectDeviceTrack (PArrangement& document, MTrackEvent& track, FUnknown* device,
                           const MTrackConnection* connection);

} // namespace OldProjects

/** Finds the tracks the conversion works on: the effects track (kind 0
 * "KPX Effects"), the mixer track (kind 2 "KPX Mixer"), the unresolved
 * tracks (kind 0 or 4 without connected object) and the connected ones. */
class MFindConversionTracks : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;

	MTrackEvent* effectsTrack = nullptr;
	MTrackEvent* mixerTrack = nullptr;
	std::vector<MTrackEvent*> unresolved;
	std::vector<MTrackEvent*> connected;
};
