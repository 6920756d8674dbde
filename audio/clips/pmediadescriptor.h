// One medium of the project's media pool: the node that names a media file,
// tells whether it is present, carries the medium's persistent attributes and
// holds the events inside the medium. Audio clips derive from it. The pool
// lives in a library above this one: a medium reaches the pool that holds it
// through IMediumPoolLink, which the pool implements.
#pragma once

#include "core/fstring.h"
#include "model/nodes/mlistnode.h"

#include <vector>

class FNPathMapper;
class FPath;
class IPath2;

namespace Korvathen {

/** The pool-medium face of a descriptor. Operations keep this order. */
class IMedium : public FUnknown
{
public:
	/** The native path (no reference added), or null. */
	virtual IPath2* getPath () = 0;
	/** 0 when the object is a native path that became the content. */
	virtual tresult setPath (FUnknown* path) = 0;
	virtual const char16* getNameText () = 0;
	virtual tresult setMediaAttribute (const char8* name, const FVariant& value, bool persistent) = 0;
	virtual tresult getMediaAttribute (const char8* name, FVariant& value) = 0;
	/** 0 when present, 1 when not. */
	virtual tresult hasMediaAttribute (const char8* name) = 0;
	virtual tresult removeMediaAttribute (const char8* name) = 0;
	/** 4 when the medium is in no pool. */
	virtual tresult renameInPool (const char16* name, int32 mode) = 0;
	virtual void markRecorded () = 0;
	virtual void markCreated () = 0;
	virtual FUnknown* getMediaPool () = 0;
	virtual double getOriginTime () = 0;
	virtual void setOriginTime (double seconds) = 0;

	static constexpr FUID iid{0xE34A31B4, 0xADCB40BC, 0xBCE64393, 0xCFBF48BF};

protected:
	~IMedium () = default;
};

} // namespace Korvathen

class FNPath;
class GAction;
class GTreeEntry;
class PMediaDescriptor;

/** What a medium asks of the pool that holds it (the pool answers it through
 * queryInterface). Main thread. */
class IMediumPoolLink : public FUnknown
{
public:
	/** Puts the medium into the pool (no folder: the pool chooses). */
	virtual bool addMediumToPool (PMediaDescriptor* medium) = 0;
	virtual bool isMediumInTrash (PMediaDescriptor* medium) = 0;
	/** Moves the medium back from the trash into the folder of its kind. */
	virtual bool replaceMediumEntry (PMediaDescriptor* medium) = 0;
	virtual bool moveToTrash (PMediaDescriptor* medium) = 0;
	/** A finished change of the medium (the pool's window follows it). */
	virtual void mediumChanged (PMediaDescriptor* medium, int32 message) = 0;
	/** Renames the medium's file through the pool's file rules; with alerts
	 * the pool tells the user why a rename was refused. */
	virtual bool renameMediumFile (PMediaDescriptor* medium, const char16* name, bool alerts) = 0;
	/** The folder entry that holds the medium (borrowed), or null. */
	virtual GTreeEntry* findMediumFolder (PMediaDescriptor* medium) = 0;
	/** Puts the medium into the folder (null: the pool chooses), with a
	 * reference of the pool's own; false when it could not. */
	virtual bool addMediumToFolder (PMediaDescriptor* medium, GTreeEntry* folder) = 0;
	/** Takes the medium's entry out of the tree and hands it to the caller
	 * (one reference; the entry keeps the pool's reference on the medium);
	 * null when the tree does not hold the medium. Announces the change. */
	virtual GTreeEntry* takeMediumEntry (PMediaDescriptor* medium) = 0;
	/** Puts an entry taken out back at the end of the folder: the tree takes
	 * over the caller's reference (false: the caller keeps it). Announces
	 * the change. */
	virtual bool putBackMediumEntry (GTreeEntry* entry, GTreeEntry* folder) = 0;
	/** The pool's module face (IMediaPool2), no reference added. */
	virtual FUnknown* getMediaPoolFace () = 0;
	/** How many media of the pool name the medium's file (it among them). */
	virtual int32 countMediaOfFile (PMediaDescriptor* medium) = 0;
	/** The folder new audio files of the pool go to (the caller's
	 * reference), or null. */
	virtual FNPath* newAudioFolder () = 0;
	/** Numbers every duplicate of the pool anew. */
	virtual void renumberDuplicates () = 0;

	static constexpr FUID iid{0x7B0E44D2, 0x1C3A4F61, 0x9E25B7C8, 0x40D13A96};

protected:
	~IMediumPoolLink () = default;
};

/** Told of the changes of every medium (process-wide list, not owned). */
class IMediumDependent
{
public:
	virtual ~IMediumDependent () = default;
	virtual void mediumChanged (PMediaDescriptor* medium) = 0;
	virtual bool canModifyMedium (PMediaDescriptor* medium, FUnknown* edit) = 0;
	/** An action is being recorded that may have changed the medium. */
	virtual bool testConstraints (PMediaDescriptor* medium, GAction* action) = 0;
};

/** Main thread. Class version 1. */
class PMediaDescriptor : public MListNode, public Korvathen::IMedium
{
	DECLARE_FCLASS (PMediaDescriptor, MListNode)
public:
	const MetaClass* getClassInfo () const override { return &metaClass; }
	PMediaDescriptor* clone () const override { return new PMediaDescriptor (*this); }

	enum Flags : uint32
	{
		kRecorded = 0x01,
		kCreated = 0x04,
		kSaved = 0x08,
		kChecked = 0x10,
		kOnline = 0x20,
	};

	/** Over the path (a reference is added) or none. */
	explicit PMediaDescriptor (FPath* path = nullptr);
	/** Shares the path; flags 0, no pool, history number 0. */
	PMediaDescriptor (const PMediaDescriptor& other);
	~PMediaDescriptor () override;
	PMediaDescriptor& operator= (const PMediaDescriptor&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MListNode::addRef (); }
	uint32 release () override { return MListNode::release (); }

	/** The same object, or another descriptor of the same path. */
	bool isEqual (const CmObject* other) const override;
	/** The list node, then the path object, the identifier text, int16 0,
	 * the history number, the origin time and the persistent attributes. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The list node's attributes, "Path", "History Number", "Origin Time",
	 * "AssetOID" and "Additional Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// media operations
	/** Whether every file of the medium is found (checked once, cached). */
	virtual bool isOnline ();
	bool checkOnline ();
	/** The content path for index 0 (no reference added). */
	virtual FPath* getContentPath (int32 index) const { return index == 0 ? path : nullptr; }
	/** Sets the content path (a reference is added) and forgets the check. */
	virtual void setContent (FPath* path, int32 index);
	/** Counts every content path set or file renamed, of any medium: an
	 * index of media by file built at one count is still right while the
	 * count stays (the pool's duplicate numbers). Any thread. */
	static uint32 getContentGeneration ();
	virtual int32 countFiles () { return 1; }
	virtual bool fileExists (int32 index);
	virtual bool removeFile (bool toTrash);
	/** How the pool deletes media files: whether a medium of an open pool
	 * other than the one given uses a file, and whether deleted files go to
	 * the Trash. The pool's start-up installs them; without them (tools,
	 * tests) every file counts as unused and is deleted. Main thread. */
	struct FileDeletionRules
	{
		bool (*isFileUsedElsewhere) (const FPath& path, const PMediaDescriptor* except) = nullptr;
		bool (*moveToTrash) () = nullptr;
	};
	static void setFileDeletionRules (const FileDeletionRules& rules);
	/** Removes the medium's files as the pool deletes them: a file that
	 * another medium uses stays, the others go (to the Trash when the pool
	 * says so). False when a file could not be removed. */
	bool removeUnusedFiles ();
	virtual bool renameFile (const String& name);
	/** Hands the search paths of a relocation (in their order; force: the
	 * project was copied, every file is mapped) to the medium's audio edit
	 * history, whose steps keep files of their own. Nothing here. */
	virtual void applyToEditHistory (const std::vector<const FNPathMapper*>& mappers, bool force) {}
	virtual bool isModified () const { return false; }
	virtual bool isCompound () { return false; }
	virtual void setPool (CmObject* newPool) { pool = newPool; }
	CmObject* getPool () const { return pool; }
	/** The pool's link face, or null without a pool. */
	IMediumPoolLink* getPoolLink () const;
	/** Cache data of the medium for the pool's cache file: false when it
	 * has none (nothing is written for it). */
	virtual bool storeCache (FArchive& archive) { return false; }
	/** Reads what storeCache wrote; true when it took it. */
	virtual bool loadCache (FArchive& archive) { return true; }
	virtual void releaseCache () {}
	/** Counts the events under the medium, then moves a recorded medium
	 * between its folder and the pool's trash as they come and go, puts a
	 * used medium without pool into its root's pool and hands the change
	 * to the pool. */
	void onChangeDone (int32 message) override;

	static void addMediumDependent (IMediumDependent* dependent);
	static void removeMediumDependent (IMediumDependent* dependent);
	/** False as soon as one dependent refuses. */
	bool askDependents (FUnknown* edit);
	bool testDependentConstraints (GAction* action);
	virtual int64 getFrameCount () { return 0; }
	virtual float getSampleRate () { return 0; }
	/** Marks the node changed (0x2000) and signals the change. */
	void setOriginTime (double seconds) override;
	double getOriginTime () override { return originTime; }
	/** The frame count at the sample rate in seconds (0 without a rate). */
	virtual double getLengthSeconds ();
	/** "%.3lf s" below a minute; from a minute the compact seconds text of
	 * the length without its milliseconds, "1:30 m" below an hour, else
	 * "1:02:05 h". */
	virtual bool getLengthText (String& text);
	/** The file's modification date and time. */
	virtual bool getDateText (String& text);

	uint32 getDescriptorFlags () const { return descriptorFlags; }
	void setFlag1 () { descriptorFlags |= kRecorded; }
	void setFlag4 () { descriptorFlags |= kCreated; }
	void setHistoryNumber (int32 number);
	int32 getHistoryNumber () const { return historyNumber; }
	const String& getAssetOID () const { return assetOID; }
	void setAssetOID (const char8* text) { assetOID.assign (text ? text : ""); }
	void setAssetOID (const String& text) { assetOID.assign (text); }

	// Korvathen::IMedium
	IPath2* getPath () override;
	tresult setPath (FUnknown* path) override;
	const char16* getNameText () override { return name.text16 (); }
	tresult setMediaAttribute (const char8* name, const FVariant& value, bool persistent) override;
	tresult getMediaAttribute (const char8* name, FVariant& value) override;
	tresult hasMediaAttribute (const char8* name) override { return hasAttribute (name) ? kResultOk : kResultFalse; }
	tresult removeMediaAttribute (const char8* name) override;
	/** 4 without pool; else 0 when the pool renamed the file, 1 when not. */
	tresult renameInPool (const char16* name, int32 mode) override;
	void markRecorded () override { setFlag1 (); }
	void markCreated () override { setFlag4 (); }
	FUnknown* getMediaPool () override;

protected:
	FPath* path = nullptr;
	uint32 descriptorFlags = 0;
	CmObject* pool = nullptr; ///< not counted
	String assetOID;
	double originTime = 0;
	int32 historyNumber = 0;

	/** The name from the path and the history number. */
	void updateName (bool notify);
};
