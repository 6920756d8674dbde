// Folder data: the row of a folder track that sums up what its tracks hold,
// one block (MFolderDataEvent) per group of overlapping events below it.
// Blocks are volatile: never stored, rebuilt from the tracks when they
// change (not while one records), and every edit of a block reaches its
// member events through their own tracks' edit methods.
#pragma once

#include "model/context/meditcandidates.h"
#include "model/data/meditmethods.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <vector>

class MFolderDataTrack;
class MFolderTrack;

/** A working block of the summary: its span (global seconds) and members. */
class MFolderRange : public CmObject
{
	DECLARE_CMCLASS (MFolderRange, CmObject)
public:
	MFolderRange () : members (IPtr<MContextCandidateList>::adopt (new MContextCandidateList)) {}
	MFolderRange (MEvent* event, MEditContext* context, double start, double end);
	/** Shares the member list. */
	MFolderRange (const MFolderRange& other) = default;

	void add (MEvent* event, MEditContext* context, double eventStart, double eventEnd);
	/** Widens to the other and takes its members. */
	void merge (MFolderRange& other);

	double start = 0., end = 0.;
	IPtr<MContextCandidateList> members;
};

/** What outside code asks of an event that stands for others (a folder's
 * block): the events it stands for. Operations keep this order. */
class IVolatileEvent : public FUnknown
{
public:
	/** Files the member events under their contexts; false without them. */
	virtual bool collectMembers (MContextCandidateList& list) = 0;

	static constexpr FUID iid{0x5E2B9D14, 0x7C3A4E86, 0xA1F05B27, 0x9D64C3E8};

protected:
	~IVolatileEvent () = default;
};

/** A block: volatile, ordered by start only, never split or joined. Answers
 * IVolatileEvent. */
class MFolderDataEvent : public MEvent, public IVolatileEvent
{
	DECLARE_CMCLASS (MFolderDataEvent, MEvent)
public:
	static constexpr uint32 kParentKey = 0x746E7250;  // "Prnt"
	static constexpr uint32 kMembersKey = 0x4C627553; // "SubL"

	MFolderDataEvent () = default;
	MFolderDataEvent (const MFolderDataEvent& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	void setStart (double value) override { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) override { length = value; }
	double getLength () const override { return length; }
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isEditable () override;
	bool setNodeName (const char16*) override { return true; }
	/** The folder's name. */
	const char16* getNodeName () const override;
	bool split (MContext&, MEvent*& first, MEvent*& second, double) override { return first = second = nullptr, false; }
	MEvent* mergeWith (MContext&, MEvent*) override { return nullptr; }
	bool isVolatile () const override { return true; }

	MFolderDataTrack* getDataTrack () const;
	/** The members filed per context (the block's own list), or null. */
	MContextCandidateList* getMembers () const;
	/** Files every event of the folder's tracks inside the block into list. */
	bool collectMembers (MContextCandidateList& list) override;

	uint64 key = 0;

private:
	double start = 0.;
	double length = 0.;
};

/** The folder's data row: a track event outside the track tree, made for a
 * displayed folder with the folder's context (one reference). Volatile. */
class MFolderDataTrack : public MTrackEvent
{
	DECLARE_CMCLASS (MFolderDataTrack, MTrackEvent)
public:
	static constexpr uint32 kMusical = 0x200;
	static constexpr uint32 kSelectKey = 0x636C6553; // "Selc"
	static constexpr uint32 kHiddenKey = 0x64694854; // "THid"

	MFolderDataTrack () = default;
	/** Registers with the folder, builds its blocks and follows the folder's list. */
	explicit MFolderDataTrack (MContext* folderContext);
	MFolderDataTrack (const MFolderDataTrack& other);
	~MFolderDataTrack () override;

	MFolderTrack* getFolderTrack () const;
	MContext* getFolderContext () const { return folderContext.get (); }
	/** Full: the blocks computed again from the tracks (the selection kept
	 * by member set, or given by a pasted range); otherwise only their mute
	 * states. Nothing while a member records (flag 0x4): the blocks stay. */
	void rebuild (bool full);
	/** The folder's list changed: rebuilds as the change asks. */
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;

	MEvent* createCopy (int32) override { return nullptr; }
	const char16* getNodeName () const override;
	bool isLocked () const override;
	void setDomain (const TTimeDomain&) override {}
	MEditMethods* getEditMethods () override;
	bool isVolatile () const override { return true; }
	bool isFolderTrack () override { return true; }

private:
	void removeBlocks ();
	void follow (bool on);

	IPtr<MContext> folderContext;
};

/** The edit methods of folders and their data: edits of a block reach its
 * members through their tracks' edit methods; time edits run over every
 * track inside the folder (refused while it is expanded, where the tracks
 * are edited themselves). */
class MFolderEditMethods : public MEditMethods
{
public:
	bool canAccept (FUnknown* object, MContext& context) override;
	bool copyChildren (MRootLink*, const CmContainer&, CmContainer&, int32, bool) override { return false; }
	bool removeEvent (MCommandPreparer& preparer, MContext& context, MEvent* event) override;
	bool setMuted (MCommandPreparer& preparer, MContext& context, MEvent* event, bool mute) override;
	bool insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                 bool keep, MAccessor* accessor) override;
	bool deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, MAccessor* accessor,
	                 double start, double length) override;
	bool deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
	                  bool moveLockRule, double start, double length) override;
	bool splitRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool selectedOnly,
	                 MAccessor* accessor, double start, double length) override;
	bool cropToRange (MCommandPreparer&, MContext&, bool, MAccessor*, double, double) override { return false; }
	bool trimToTime (MCommandPreparer&, bool, MEvent*, MContext&, bool, double) override { return false; }
	bool canMakeNodeUnique (MEvent* event) override;
	/** Moves or sizes an edge of a block: the members at that edge (and,
	 * when it shrinks, those reaching past the new edge) follow through
	 * their tracks' edit methods; one that would vanish is removed. */
	bool moveOrSizeEvent (int32 flags, MEvent* event, MContext& context, MCommandPreparer& preparer, double time) override;
	/** The members of the listed blocks (length-locked ones left out) are
	 * glued track by track. */
	bool glueEvents (MCommandPreparer& preparer, CmContainer& events, MContext& context, bool clearVertical) override;
	/** A transfer folder with one transfer track per child track (empty
	 * ones where a child gives nothing); null without children. */
	MTransferTrack* copyRange (MContext& context, int32 flags, int32 mode, double start, double length) override;
	/** Each item of a transfer folder into the child at its place (flag
	 * 0x400: its row), else one of its class and name, else a new track at
	 * the end of the folder; a paste through a data row selects its block
	 * at the next rebuild. */
	bool pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
	                    const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted = nullptr) override;
	bool forcesSplit (MEvent* track, MEvent* event, MContext& context) override;
	/** Asks every track a time edit of the folder moves (nested folders
	 * walked into, locked tracks passed over, as the edit passes them),
	 * each through its own edit methods. */
	bool timeHeldByLock (MContext& context, double time, bool cutsAcross) override;

	static MFolderEditMethods& forFolders ();
	static MFolderEditMethods& forData ();
};

/** One track that mapping a track path into a folder made during one edit:
 * the folder it lies in, its depth below the target folder (1 the first
 * level), its index there and its edit context (counted). */
class MFolderMapChache : public CmObject
{
	DECLARE_CMCLASS (MFolderMapChache, CmObject)
public:
	MFolderMapChache ();
	MFolderMapChache (MEvent* folder, int32 depth, int32 index, MEditContext* context);
	// Out of line: the counted context is only declared here, so copying and
	// releasing it is done where its class is complete.
	MFolderMapChache (const MFolderMapChache& other);
	~MFolderMapChache () override;

	MEvent* folder = nullptr; ///< borrowed
	int32 depth = 0;
	int32 index = 0;
	IPtr<MEditContext> context;
};

/** The edit context, under the data track's folder, of the track at the
 * place the source track has below the source folder (a reference for the
 * caller), or null when the path cannot be followed. Missing folders and
 * the track itself are made through the preparer (folders named like the
 * source's, the track a copy without content of the source track) and
 * remembered in the cache, so one edit makes each only once. Main thread. */
MEditContext* mapTrackPath (MFolderDataTrack* target, MEvent* sourceFolder, MEvent* sourceTrack,
                            MCommandPreparer& preparer, std::vector<IPtr<MFolderMapChache>>& cache);

/** Makes a folder track for a dropped folder block (registered at start-up). */
class MFolderTrackConstructor : public MTrackEventConstructor
{
public:
	bool accepts (FUnknown* source, MRootLink* root) override;
	MEvent* createTrack (FUnknown* source, MRootLink* root) override;
};

/** The members of a block in a data track's context (kept in the block),
 * or null for other events and contexts. */
MContextCandidateList* getMemberList (MContext& context, MEvent* event);
