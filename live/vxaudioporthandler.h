// VXAudioPortHandler: keeps the mixer in step with the audio interface's
// ports. One mono input channel per used recording input, one mono output
// channel per used playback output and one stereo main bus; every audio
// track is routed by position (track i records from input i and plays to
// output i) and sends to the stereo bus. It also makes the default tracks of
// a new project (one mono track per mono input), restores that default as
// one undoable step, prepares the record files before recording and holds
// the output mode: multitrack (each output channel on its own port) or
// stereo (everything through one pair of ports, chosen by a start index).
//
// One process-wide instance (instance), released by releaseInstance or at
// shut-down; after that none is made again. Its "mode" and
// "stereoOutStartIndex" live in the settings as the auto-saver
// "VXAudioPortHandler". While listening it hears the port registry and
// rebuilds the buses (coalesced into one posted "UpdateBusses") when a
// system audio port comes or goes.
//
// Main thread only. Every change of channels and buses happens inside a
// graph edit of the processing root; the outermost caller ends the deferred
// edits once.
#pragma once

#include "devices/ports/pportregistry.h"
#include "values/ivalue.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class KpxOpBus;
class KPXChannel;
class KPXMixerDevice;
class MAudioTrackEvent;
class MMacroCommand;
class MRoot;
class PPort;
class PPortDescriptor;
class UProgressDialog;

/** The output mode of the live edition's buses. */
class IOutputSetting : public FUnknown
{
public:
	/** 2 without a result; else "StereoMode" or "MultiTrackMode" and 0. */
	virtual tresult getOutputMode (IStringResult* result) = 0;
	/** 2 for null or any text but "StereoMode" and "MultiTrackMode". */
	virtual tresult setOutputMode (const char8* mode) = 0;

	static constexpr FUID iid{0xF9BCE66F, 0x000B4F25, 0x94797150, 0x4FFF25CC};

protected:
	~IOutputSetting () = default;
};

/** The text of a bus choice that holds no bus: "Not Connected"; every other
 * choice shows its own text (the bus name). */
class VXBusNameRepresentation : public FObject, public IStringRepresentation
{
public:
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	/** 0 and "Not Connected" for the value 0; 3 otherwise. */
	tresult format (IValue* value, IStringResult* result) override;
	/** Always 3. */
	tresult parse (IValue* value, const char16* text) override { return 3; }
};

class VXAudioPortHandler : public CmObject, public IPortRegistryNotification, public IOutputSetting
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXAudioPortHandler, CmObject)

	enum Mode : int32
	{
		kMultiTrackMode = 0,
		kStereoMode = 1,
	};
	/** More tracks than this open a progress dialog while they are made. */
	static constexpr int32 kProgressTrackCount = 100;

	VXAudioPortHandler ();
	/** Mode, start index and listening flag; shares the representation. */
	VXAudioPortHandler (const VXAudioPortHandler& other);
	~VXAudioPortHandler () override;
	CmObject* clone () const override { return new VXAudioPortHandler (*this); }

	/** The process-wide handler, made on first use; null once released. */
	static VXAudioPortHandler* instance ();
	/** Stops listening and releases the process-wide handler for good. */
	static void releaseInstance ();
	/** For tests: a process that goes on after a program's shut-down makes
	 * a new handler on the next instance (), as a fresh process would. */
	static void allowNewInstance ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- Settings ("AutoSavers" / "VXAudioPortHandler")
	/** "mode" ("StereoMode" or "MultiTrackMode") and "stereoOutStartIndex". */
	bool storeAttributes (FAttributes& attributes) override;
	/** A missing or other "mode" text is multitrack; a missing index keeps the field. */
	bool loadAttributes (FAttributes& attributes) override;
	/** "UpdateBusses": updateBusesAndTell. */
	int32 handleMessage (FMessage* message) override;

	//--- IOutputSetting
	tresult getOutputMode (IStringResult* result) override;
	/** A change rebuilds the buses (forced) and tells the dependents at once. */
	tresult setOutputMode (const char8* mode) override;
	int32 getMode () const { return mode; }
	int32 getStereoOutStartIndex () const { return stereoOutStartIndex; }
	void setStereoOutStartIndex (int32 index) { stereoOutStartIndex = index; }

	//--- The port registry
	/** Joins or leaves the registry's listeners (nothing when already so). */
	void setListening (bool on);
	bool isListening () const { return listening; }
	/** A system audio port registered or unregistered, or an alias audio
	 * port (a missing input mapped or back): postUpdateBuses. */
	void portChanged (IPort* port, int32 code) override;
	/** Posts "UpdateBusses" unless one is pending. Handled, it rebuilds the
	 * buses and tells of the tracks the change left without an input. */
	void postUpdateBuses ();

	//--- Tracks beyond the interface's inputs ("Not Connected")
	/** Posts "TellUnconnectedTracks" unless one is pending (a project
	 * opened): handled, the tracks beyond the inputs and before upTo (the
	 * tracks that had an input when the project was saved) are told of. */
	void postTellUnconnectedTracks (int32 upTo);
	/** The mono input buses, one per used recording input. */
	int32 countMonoInputs () const;
	/** The audio tracks that record from an input: the fewer of the tracks
	 * and the mono inputs (routing is by position). */
	int32 countConnectedTracks () const;
	/** Whether a used recording input is the port of an interface that is
	 * away (its pin let go until the device is back or another is chosen). */
	static bool hasInputsAway ();
	/** The alert's text naming the tracks [from, to) of the mixer (to cut
	 * to the tracks there are) with the input each records from; false
	 * when the range holds none. */
	bool describeUnconnectedTracks (int32 from, int32 to, String& text) const;
	/** describeUnconnectedTracks in the program's alert, once; nothing for
	 * an empty range. */
	void tellUnconnectedTracks (int32 from, int32 to);
	/** The tracks assignTrackBuses found past the inputs that had one at the
	 * routing before (tracks put before them), one line each ("\nBass
	 * (Input 5)"); empty when none. Told once in the program's alert
	 * (posted: routing runs inside graph edits). */
	const String& getTracksPastInputs () const { return tracksPastInputs; }
	void tellTracksPastInputs ();

	//--- The inputs a project recorded from
	/** At most this many inputs are read from a project. */
	static constexpr int32 kMaxProjectInputs = 1024;
	/** The stored form of the inputs the first count mono input channels
	 * record from: a line per channel (the port's ID, then a tab and its
	 * user name when it has one); an empty line for a channel without a
	 * port. Tabs and line breaks inside a name become spaces. */
	void describeProjectInputs (int32 count, String& text) const;
	/** Reads the stored form: a descriptor per line (null for a line that
	 * names no recording input, so the lines after it keep their place), at
	 * most kMaxProjectInputs. */
	static void readProjectInputs (const char16* text, std::vector<IPtr<PPortDescriptor>>& inputs);
	/** The inputs of the active project, by position. updateBuses keeps an
	 * input channel for each position beyond the interface's inputs: joined
	 * to the port the user mapped the ID to, else the port with the ID, else
	 * an alias port for it (so the missing-ports dialog lists it and the
	 * connection moves back when the port returns). Empty: none. */
	void setProjectInputs (const std::vector<IPtr<PPortDescriptor>>& inputs);
	int32 countProjectInputs () const { return static_cast<int32> (projectInputs.size ()); }
	/** Whether the channel's device bus records from no present port (its
	 * pin holds alias ports alone, or nothing): its track is routed to no
	 * input. */
	static bool recordsFromMissingPort (KPXChannel* channel);
	/** The mixer channel the track plays and records through, or null. */
	static KPXChannel* channelOfTrack (MAudioTrackEvent* track);

	//--- Buses and routing
	/** Input channels, output channels and the stereo bus from the used
	 * system audio ports, then assignTrackBuses (force). Nothing without a
	 * mixer. While a take records, nothing either: every input channel
	 * keeps its port, and "UpdateBusses" is posted to rebuild once the
	 * take has ended (deferWhileRecording). */
	void updateBuses (bool force);
	/** updateBuses (false), then the tracks the change of inputs left
	 * without one are told in the program's alert: those past the inputs
	 * left, and those whose input channel's port went before inputs that
	 * stayed, each with its input. Inside a graph edit (the port matrix's
	 * click) the alert is posted ("TellLostInputs"), to come once the
	 * engine runs again. Nothing while a take records (deferWhileRecording). */
	void updateBusesAndTell ();
	/** Track i (of the active project's track list, folders included; the
	 * channels of no track after them) records from mono input i and plays
	 * to mono output i (none
	 * beyond them); its first send goes to the stereo bus and is on. Nothing
	 * while recording. The program's routing: no change of the user's to
	 * save (KPXChannel::ProgramRoutingScope). A track's input or output the
	 * user picked (KPXChannel::resolveBusPick) stays while its bus is
	 * there; one whose bus went is given up for the track's own place, and
	 * the tracks so routed again are told once (postTellLostBusPicks). */
	void assignTrackBuses (bool force);
	/** The tracks whose picked bus went since they were last told, one
	 * line each ("Kick: output Out 5 is not there, now Out 1"); empty when
	 * none. */
	const String& getLostBusPicks () const { return lostBusPicks; }
	/** Tells the tracks of getLostBusPicks in the program's alert window,
	 * once (posted: an opening or a rebuild routes inside graph edits). */
	void postTellLostBusPicks ();
	void tellLostBusPicks ();
	/** In multitrack mode the tracks whose output reads Not Connected (past
	 * the interface's outputs: they play nowhere), a track the user set to
	 * no output left out; 0 in stereo mode. */
	int32 countSilentTracks () const;
	/** The transient message naming those tracks by number, runs shortly
	 * ("Tracks 3–8 have no output ..."), and what makes them heard;
	 * false when there are none. assignTrackBuses tells it once (posted, in
	 * the program's transient message, never a modal alert), again only
	 * after a time when every track was heard, or in another project. */
	bool describeSilentTracks (String& text) const;
	/** A project became the active one: its tracks past the outputs are
	 * told of, whatever was told of the project before. */
	void projectActivated ()
	{
		silentTracksTold = false;
		tracksWithInput.clear (); // another project's tracks lost nothing
		connectedBeforeAway = -1;
		tracksPastInputs = String ();
	}
	/** The mixer's track channels take the track list's order (channels of
	 * no track after them): what lists the mixer's channels, the meter
	 * bridge among them, shows them as the tracks stand. Also while
	 * recording (no routing changes). Nothing without a mixer. */
	void orderChannelsByTracks ();
	/** The output (recorder) buses of the mono input channels, in channel order. */
	void collectMonoInputBuses (std::vector<KpxOpBus*>& buses) const;
	/** Every armed audio channel settles its next record file (a disarmed
	 * one gets it when it is armed: none is left behind for it). */
	void prepareRecordFiles ();
	/** A click in the port matrix: in stereo mode a playback port picks the
	 * stereo pair; any other port is used (shown) or not (hidden and
	 * disconnected). The caller rebuilds the buses. */
	void setPortUsed (PPort* port, bool use);

	//--- Tracks
	/** count audio tracks of the speaker arrangement (mono unless given)
	 * into the macro or executed at once; progress, when given, steps once
	 * per track. Without a base name they are "Track %03d" numbered from
	 * start + 1 (start -1: the mixer's number of audio channels); with one,
	 * a single track takes the name and several "name 1", "name 2", ...
	 * Answers the number made. The note of tracks past the outputs waits
	 * while they are made (a progress window passes events per track): it
	 * names them once all are there. */
	int32 createTracks (MRoot& root, int32 count, int32 start, MMacroCommand* macro, UProgressDialog* progress,
	                    int32 arrangement = 0, const char16* baseName = nullptr);
	/** One mono track per mono input bus, without an undo step; the project
	 * stays unmodified. */
	void createDefaultTracks (MRoot& root);
	/** Back to one mono track per mono input bus, each routed by position
	 * (the inputs and outputs the user picked cleared), as one undoable step
	 * ("Restore Default Setup"); removing tracks with data is asked first.
	 * Answers whether the project changed. */
	bool restoreDefaultSetup (MRoot& root);
	/** As many mono tracks as mono input buses, none with a picked input or
	 * output. */
	bool isDefaultSetup (MRoot& root) const;
	int32 countMonoAudioTracks (MRoot& root) const;

	/** The shared "Not Connected" text of the tracks' bus values. */
	VXBusNameRepresentation* getBusNameRepresentation ();

	/** The registry's playback ports of type "audio" and kind "system":
	 * visible only, or every one (hidden too), in registry order; with
	 * sorted, recording inputs and playback outputs in device order. */
	static void collectSystemPorts (std::vector<IPtr<PPort>>& inputs, std::vector<IPtr<PPort>>& outputs, bool visibleOnly,
	                                bool sorted);

private:
	/** Per track, in track order, whether countSilentTracks counts it;
	 * empty in stereo mode. */
	std::vector<bool> findSilentTracks () const;
	/** While the deck records: posts "UpdateBusses" (kRecordingRetryPasses
	 * later) unless one waits, and answers true; false otherwise. */
	bool deferWhileRecording ();
	/** While a take runs: the armed or recording tracks whose input
	 * channel's port went (recordsFromMissingPort), not told yet this take,
	 * told through the recorder (KPXRecorder::reportInputsGone). */
	void tellInputsGoneMidTake ();
	/** The serials of the tracks tellInputsGoneMidTake told this take. */
	std::vector<uint64> inputsGoneTold;
	/** The messenger's passes a rebuild asked for mid-take waits before
	 * it looks again whether the take has ended. */
	static constexpr int32 kRecordingRetryPasses = 20;
	/** Posts the message of that ID to this handler unless one waits. */
	void postOnce (const char8* id);
	int32 mode = kMultiTrackMode;
	int32 stereoOutStartIndex = 0;
	bool listening = false;
	int32 tellUpTo = 0;
	/** While inputs are away (hasInputsAway), the connected tracks before
	 * they went; -1 otherwise. */
	int32 connectedBeforeAway = -1;
	bool silentTracksTold = false; ///< the silent tracks were told of (countSilentTracks)
	int32 silentTracksWaits = 0;   ///< looks for the info line the note of them waited
	int32 silentTracksHeld = 0;    ///< createTracks runs: the note waits for its end
	bool silentTracksDue = false;  ///< the note came while held: posted again at the end
	String lostBusPicks; ///< the lines tellLostBusPicks tells next
	String tracksPastInputs; ///< the lines tellTracksPastInputs tells next
	String lostInputsText;   ///< the alert "TellLostInputs" tells (updateBusesAndTell)
	/** The channels routed to an input by the last assignTrackBuses, by
	 * their serials (KPXChannel::getSerial), sorted: a channel made in a
	 * deleted one's memory meanwhile is never taken for it. */
	std::vector<uint64> tracksWithInput;
	IPtr<VXBusNameRepresentation> busNameRepresentation;
	std::vector<IPtr<PPortDescriptor>> projectInputs;

	void setMode (int32 newMode);
	/** A line of getLostBusPicks: the track, its direction, the bus it had
	 * picked and the one it takes now. */
	void noteLostBusPick (KPXChannel& track, bool input, const String& was, int32 now);
	/** "\nBass (Input 3)": the track at that place of the track list and
	 * the input its place routes it to. */
	static void appendTrackInputLine (String& text, KPXChannel& track, int32 position);
	/** The port each input channel's place takes (placeInputPorts; a null
	 * place keeps its channel as it is), and the project's inputs past
	 * them; the channels it removes are out of the mixer and their buses out
	 * of the bus collection, kept alive in gone for the caller to destroy. */
	void rebuildInputChannels (KPXMixerDevice& mixer, const std::vector<PPort*>& inPorts,
	                           std::vector<IPtr<KPXChannel>>& gone);
	/** The port each input channel's place takes at the rebuild: the used
	 * ports in order (by position), except where a port went from under a
	 * channel a track records from and a channel after it keeps its port:
	 * then each channel keeps the port it had (by its ID, then its name),
	 * the lost place is null, and the ports no channel had take the places
	 * no track holds, then the places after. By position while
	 * keepInputPlaces is off. */
	std::vector<PPort*> placeInputPorts (KPXMixerDevice& mixer, const std::vector<IPtr<PPort>>& inPorts) const;
	/** Off while the rebuild after the interface's return runs: its ports
	 * are new (a fresh device), taken by position. */
	bool keepInputPlaces = true;
	/** Set with a project's inputs (setProjectInputs), until a rebuild
	 * placed them: that rebuild places the ports by the stored inputs
	 * (placeStoredInputPorts). */
	bool placeStoredInputs = false;
	/** The stored inputs' places at the project's first rebuild, as
	 * placeInputPorts does after a port went: where a stored input the
	 * interface lacks lies before one it has, each place keeps its stored
	 * port (by its ID, then its name), the missing one's place is null (its
	 * channel joined to the input's alias port, rebuildInputChannels), and
	 * the ports no stored input names take the places without one, then
	 * the places after. Otherwise (none missing before a present one) the
	 * ports by position (byPosition). */
	std::vector<PPort*> placeStoredInputPorts (const std::vector<IPtr<PPort>>& inPorts,
	                                           const std::vector<PPort*>& byPosition) const;
	/** A track's place in the track list and the mono input (counted from
	 * 0) it records from, or recorded from. */
	struct TrackInput
	{
		int32 track = 0;
		int32 input = 0;
	};
	/** The tracks before upTo that had an input at the routing before
	 * (hadInput: their serials, sorted) and have none now, because the
	 * input channel of their place, or the one they picked, records from a
	 * port that went: those a lost port before inputs that stayed left
	 * without one. */
	std::vector<TrackInput> findTracksThatLostAPort (const std::vector<uint64>& hadInput, int32 upTo) const;
	/** describeUnconnectedTracks for those tracks, each with its input. */
	bool describeTracksWithoutInput (const std::vector<TrackInput>& tracks, String& text) const;
	/** The input channels the rebuild would make past those there, made
	 * before its edit, each in an edit of its own (only where the rebuild
	 * keeps every channel there as it is); the channels made. */
	std::vector<IPtr<KPXChannel>> makeInputChannelsAhead (KPXMixerDevice& mixer, const std::vector<PPort*>& inPorts);
	/** Whether the rebuild removes the input channel at that index (a
	 * device bus not mono, or past the kept count). */
	static bool goesInRebuild (KPXChannel* channel, int32 index, int32 keptCount);
	/** The input channels rebuildInputChannels makes for that many ports:
	 * their rings are made ready before its edit. */
	int32 countInputChannelsToMake (KPXMixerDevice& mixer, int32 portCount) const;
	void rebuildOutputChannels (KPXMixerDevice& mixer, const std::vector<IPtr<PPort>>& outPorts);
	void rebuildStereoBus (KPXMixerDevice& mixer, void* keptStereo);
	/** The input channel at position k beyond the interface's inputs, for
	 * the project's input there (made when missing); anew (the place of a
	 * stored input the interface lacks, at the project's first rebuild):
	 * whatever else its pin held goes first. */
	void keepProjectInput (KPXMixerDevice& mixer, int32 k, bool anew = false);
};
