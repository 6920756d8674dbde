// GRecentDocumentPaths: the process-wide list of recently used document
// paths, newest first, at most 100, kept with the settings ("Paths", one
// set per path). It is the target of every recent-documents menu: an item's
// tag is its index. GMaxUndoValue: the undo limit, whose maximum means
// unlimited and reads "oo". Main thread.
#pragma once

#include "objects/cmobject.h"
#include "values/uintvalue.h"

#include <vector>

class FNPath;
class GApplication;

class GRecentDocumentPaths : public CmObject
{
public:
	DECLARE_CMCLASS (GRecentDocumentPaths, CmObject)

	GRecentDocumentPaths () = default;
	GRecentDocumentPaths (const GRecentDocumentPaths& other);
	~GRecentDocumentPaths () override;

	/** The process-wide list. */
	static GRecentDocumentPaths& instance ();

	int32 countPaths () const { return (int32)paths.size (); }
	FNPath* getPath (int32 index) const;
	int32 getLimit () const { return limit; }
	/** Moves the entry of the same path (the same after normalising, as
	 * the readers compare; it takes the spelling given) to the front, or
	 * puts a copy there; drops the oldest past the limit. True when the
	 * list changed. */
	bool addPath (const FNPath* path);
	/** Removes the entry of the same path (after normalising). */
	bool removePath (const FNPath* path);
	void removeAll ();
	void setApplication (GApplication* owner) { application = owner; }
	GApplication* getApplication () const { return application; }

	// CmObject
	/** Binary form: a count and the paths; paths whose files are gone are
	 * dropped when read. Both readers drop repeats of a path (the same
	 * after normalising; the first kept) and keep at most the limit. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** Replaces the list with the paths read (missing files included). */
	bool loadAttributes (FAttributes& attributes) override;
	/** "MenuSelect" opens the path at "Tag" (after checking it exists);
	 * "MenuCanSelect" 1. */
	int32 handleMessage (FMessage* message) override;

private:
	std::vector<FNPath*> paths; // owned
	int32 limit = 100;
	GApplication* application = nullptr;
};

/** True when the file exists. Otherwise, for a listed path, asks whether to
 * remove it from the list (and rebuilds the menus when it is); false. */
bool checkRecentPathExists (GApplication* application, FNPath* path);

/** The undo limit: "oo" at its maximum; text that does not start with a
 * digit sets the maximum. */
class GMaxUndoValue : public UIntValue
{
public:
	DECLARE_CMCLASS (GMaxUndoValue, UIntValue)

	GMaxUndoValue () : UIntValue (1, 100000) {}
	void toString (String& text) override;
	void fromString (const char16* text) override;
};
