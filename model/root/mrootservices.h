// What the project root holds of subsystems that come later: the media pool,
// the undo history, the owning document, storage listeners, and the makers
// of the tempo, signature and marker tracks. Each is one small interface with
// a minimal default here (the tempo and signature makers make the project's
// tracks); the later subsystems replace the defaults through MRootServices
// without changing the root.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class FString;
class GActionProcessor;
class MEvent;
class MRoot;
class MTakenMedia;
class MTransferMatrix;

/** The media pool as the root uses it. */
class IRootPool : public FUnknown
{
public:
	/** The pool passes the root on to its media. */
	virtual void setRoot (MRoot* root) = 0;
	virtual bool isModified () = 0;
	virtual void setSaved () = 0;
	/** Takes in the media a pasted matrix carries (copied or reused); false
	 * when the pool refuses them. A pool without media takes anything. With
	 * taken, each medium the pool added for the matrix (not one it held
	 * before) is noted there, so that a placement that then fails takes it
	 * out again (MTakenMedia). */
	virtual bool takeTransferMedia (MTransferMatrix& matrix, MTakenMedia* taken = nullptr) { return true; }
	/** Takes a medium out that takeTransferMedia added. */
	virtual void giveBackMedium (FUnknown* medium) {}

	static constexpr FUID iid{0x5E2D7A10, 0x91C44B3E, 0x8F17D0A2, 0x3C6B95E4};

protected:
	~IRootPool () = default;
};

/** The undo history as the root uses it: the identity of its current undo
 * action (compared with the one at the last save), and the action processor
 * behind it that the project's edits are recorded in. */
class IRootHistory
{
public:
	virtual ~IRootHistory () = default;
	virtual const void* getCurrentAction () = 0;
	/** Null for a history without a processor. */
	virtual GActionProcessor* getActionProcessor () { return nullptr; }
};

/** The history of a new root: an action processor of its own, released
 * with the history. */
class MRootActionHistory : public IRootHistory
{
public:
	MRootActionHistory ();
	~MRootActionHistory () override;
	MRootActionHistory (const MRootActionHistory&) = delete;
	MRootActionHistory& operator= (const MRootActionHistory&) = delete;

	/** The processor's undo action. */
	const void* getCurrentAction () override;
	GActionProcessor* getActionProcessor () override { return processor; }

private:
	GActionProcessor* processor;
};

/** The project document that owns a root. Borrowed by the root. */
class IRootDocument
{
public:
	virtual ~IRootDocument () = default;
	/** The root's length changed (the document copies it into its setup). */
	virtual void lengthChanged (MRoot& root) {}
	/** The document's file path; false without one. */
	virtual bool getFilePath (FString& path) { return false; }
	virtual bool getSetupText (FString& text) { return false; }
	/** The document's title (shown while it has no file). */
	virtual bool getTitle (FString& title) { return false; }
	virtual void setTitle (const char16* title) {}
	/** The extension of the document's file type ("vxpr"); false when the
	 * application has none. */
	virtual bool getProjectExtension (FString& extension) { return false; }
	/** Renames the document's file on disk within its folder (the name is a
	 * checked file name); on success the document follows the new path and
	 * tells its dependents. */
	virtual bool renameFile (const char16* newName) { return false; }
	virtual void activate (MRoot& root) {}
	/** The object the document's windows show (their model), or null. */
	virtual FUnknown* getWindowModel () { return nullptr; }
	virtual void deactivate (MRoot& root) {}
	/** The audio setup: nominal rate, effective rate (times the pull factor), bit depth. */
	virtual double getNominalSampleRate () { return 44100.; }
	virtual double getSampleRate () { return 44100.; }
	virtual int32 getBitDepth () { return 16; }
	/** The document's author and company (either may be empty); false when
	 * the document keeps none. */
	virtual bool getAuthorAndCompany (FString& author, FString& company) { return false; }
	/** The setup's start and length in seconds, its pull factor and its
	 * frame rate (a TTimeDomain frame type); false without a setup. */
	virtual bool getTimeSetup (double& startSeconds, double& lengthSeconds, double& pullFactor, int32& frameType)
	{
		return false;
	}
};


/** The pool of a root until the media pool exists: remembers whether it
 * changed; stores nothing of its own. */
class MDefaultPool : public CmObject, public IRootPool
{
	DECLARE_CMCLASS (MDefaultPool, CmObject)
public:
	MDefaultPool () = default;
	MDefaultPool (const MDefaultPool& other) : CmObject (other), IRootPool (), modified (other.modified) {}
	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	void setRoot (MRoot* value) override { root = value; }
	bool isModified () override { return modified; }
	void setSaved () override { modified = false; }
	/** Nothing of its own to store in either form. */
	bool store (FArchive&) override { return true; }
	bool load (FArchive&) override { return true; }
	bool storeAttributes (FAttributes&) override { return true; }
	bool loadAttributes (FAttributes&) override { return true; }

	MRoot* root = nullptr;
	bool modified = false;
};

/** How a root makes and recognises what it holds. The defaults make the
 * pool above, the project's tempo and signature tracks (MTempoTrackEvent,
 * MSignatureTrackEvent) and a marker track (MMarkerTrackEvent) named "Marker". */
struct MRootServices
{
	CmObject* (*createPool) (MRoot& root);
	CmObject* (*createTempoTrack) (float bpm);
	CmObject* (*createSignatureTrack) (int32 numerator, int32 denominator);
	MEvent* (*createMarkerTrack) (MRoot& root, const char16* name);
	/** The class name under which stored marker tracks are read. */
	const char8* markerTrackClass;
	/** The history of a new root (owned by the root), or null; by
	 * default an MRootActionHistory. */
	IRootHistory* (*createHistory) (MRoot& root);
	/** A marker track made from a stored track of an older class (a plain
	 * track stood in for the marker track), keeping its content; or null. */
	MEvent* (*upgradeMarkerTrack) (MEvent* older);

	static const MRootServices& current ();
	/** Installs services (copied); answers the previous ones. */
	static MRootServices install (const MRootServices& services);
	static MRootServices defaults ();
};
