// MFolderTrack: a track whose content is a track list of further tracks
// (folders included), so that tracks nest to any depth. It folds and
// unfolds, passes work on to its child tracks (copies, domains, selection,
// searching, the mixer routing of their channels, record checks) and takes
// part in solo (its own handler with the solo manager while active).
// MObjFilter and the folder-data display
// mode serve folders.
#pragma once

class UStringListValue;

#include "model/data/meventfilter.h"
#include "model/tracks/mtrackevent.h"
#include "transport/solo/psolohandler.h"

class MRootLink;

/** Ownership as MTrackEvent; the folder data track registered under 'Data'
 * is borrowed (it registers and removes itself). The folder's state lives
 * in the track flags: 0x200 expanded, 0x400 edit group. Main thread. */
class MFolderTrack : public MTrackEvent, public PSoloHandler
{
	DECLARE_CMCLASS (MFolderTrack, MTrackEvent)
public:
	static constexpr uint32 kExpanded = 0x200;
	static constexpr uint32 kEditGroup = 0x400;
	static constexpr uint32 kDataTrackKey = 0x61746144; // "Data"
	static constexpr uint32 kExpandedKey = 0x64707845;  // "Expd"
	static constexpr uint32 kSoloKey = 0x6F6C6F53;      // "Solo"
	static constexpr uint32 kEditGroupKey = 0x72476445; // "EdGr"
	/** Of the solo state word (PSoloHandler's bits) the mute that holds
	 * (0x2) is never stored. */
	static constexpr uint32 kMutedBySolo = PSoloHandler::kMuted;
	/** Where a stored solo came from, in the stored word's bits of the
	 * owner's own (a reader that takes the word whole keeps them as marks
	 * nothing reads): the user's switch on the folder, or a spread from a
	 * solo elsewhere. Neither: unknown, as in older files. */
	static constexpr uint32 kStoredUsersSolo = 0x20;
	static constexpr uint32 kStoredSpreadSolo = 0x40;

	/** Empty and expanded (the class registry's). */
	MFolderTrack ();
	/** A track record for the root and a track list named so; expanded. */
	MFolderTrack (MRootLink* root, const char16* name);
	/** Copies the track event and the solo state word; no solo registration,
	 * no links. */
	MFolderTrack (const MFolderTrack& other);
	~MFolderTrack () override;

	/** The event with "Expd", "Solo" (without 0x2) and "EdGr" in its
	 * attribute list for the time of the store. */
	bool store (FArchive& archive) override;
	/** A missing "Expd" loads the folder expanded. */
	bool load (FArchive& archive) override;
	/** The track's attributes, "Expanded", "Solo" and, when set, "EditGroup". */
	bool storeAttributes (FAttributes& attributes) override;
	/** A missing "Expanded" loads the folder collapsed. */
	bool loadAttributes (FAttributes& attributes) override;
	/** "UpdateState" and "Select None" go to every child track; "Find
	 * Objects" searches them (and expands the folder when asked). */
	int32 handleMessage (FMessage* message) override;

	/** Kind 0 a copy with copies of every child track, kind 1 an empty
	 * unnamed folder; kind 2 (shared content) gives none. */
	MEvent* createCopy (int32 kind) override;
	bool activate () override;
	bool deactivate () override;
	void setSelected (bool state) override;
	/** A folder cannot be muted (its solo mute is PSoloHandler::isMuted). */
	void setMuted (bool state) override {}
	bool isMuted () const override { return MTrackEvent::isMuted (); }
	void setFlag1000 (bool state) override {}
	/** The list's domain, then every child track's. */
	void setDomain (const TTimeDomain& domain) override;
	bool collectDomainChange (MContext& context, MMacroCommand& macro, const TTimeDomain& domain,
	                          CmContainer& visited) override
	{
		return true;
	}
	/** "folder" (any case), else as any event. */
	bool isKind (const char8* kind) const override;
	bool isFolderTrack () override { return true; }
	/** The folders' edit methods (MFolderEditMethods). */
	MEditMethods* getEditMethods () override;
	/** Expands a collapsed folder and its enclosing ones: true; an expanded
	 * one answers what its enclosing folder does. */
	bool revealTrack () override;
	/** Only when every child track can record too. */
	bool canRecord (int32 mode) override;
	/** The routing sets of the child tracks' channels under their index ("0", "1", ...). */
	FAttributes* getChannelRouting () override;
	bool setChannelRouting (FAttributes* routing) override;
	/** "expanded" here (0 expanded, 1 collapsed), other names as the track's. */
	int32 setLockState (const char8* name, bool on) override;
	int32 getLockState (const char8* name) override;

	bool isExpanded () const { return (trackFlags & kExpanded) != 0; }
	/** Quiet only sets the flag; otherwise the list is marked and told, and
	 * collapsing deselects every track below and the events on them. */
	void setExpanded (bool expanded, bool quiet);
	bool isEditGroup () const { return (trackFlags & kEditGroup) != 0; }
	void setEditGroup (bool on);
	/** The solo manager's calls: the folder itself is never muted; its
	 * views hear of the state (a deferred change) and the state asked for
	 * holds. */
	bool applyMute (bool mute) override;
	bool applySolo (bool solo) override;
	/** The registered folder data track, or null. */
	MTrackEvent* getDataTrack () const;
	/** Registers the data track (borrowed); null removes it. */
	void setDataTrack (MTrackEvent* track);

	/** Expects a project root; counts its child tracks. */
	int32 countChildTracks () const;
	MTrackEvent* getChildTrack (int32 index) const;

	static FUnknown* create () { return static_cast<FObject*> (new MFolderTrack); }

	// ---- process-wide ----
	/** The indentation of a track: 0 at the top, one more per enclosing
	 * folder and per lane node. */
	static int32 getFolderDepth (MEvent* event);
	/** 0 always show folder data, 1 never, 2 only while collapsed. */
	static int32 getFolderDataMode ();
	/** A new mode rebuilds (whole) the data track of every folder of every
	 * open project; the same mode changes nothing. The preference "Show
	 * Data on Folder Tracks" sets it. */
	static void setFolderDataMode (int32 mode);
	/** The modes' translated choice texts, in mode order. */
	static void listFolderDataModes (UStringListValue& list);
	/** The option menu "Show Data on Folder Tracks" (settings "PEventEdit",
	 * "Show Folder Data Mode", category "Folders") under "Editing" of the
	 * installed preference manager; false without one. The start-up hook
	 * "MFolderTrackConstructor" calls it. */
	static bool registerFolderDataPreference ();
	/** Whether a folder's data are shown in the current mode. */
	static bool isFolderDataShown (MFolderTrack* folder);
	/** Queues the load message of edit groups once when the program has the feature off. */
	static void checkEditGroupFeature ();
};

/** Accepts the object itself or an event whose child node it is. */
class MObjFilter : public MEventFilter
{
public:
	explicit MObjFilter (CmObject* object) : object (object) {}
	bool accept (MEvent* event) const override;

private:
	CmObject* object;
};
