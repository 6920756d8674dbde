// GDocument: the base of every document the application opens and saves:
// a title, a file path (counted) and a modified flag. A document enters the
// application's document list when made and leaves it when destroyed. The
// hooks give neutral answers; the program's documents override them. Main
// thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class FNPath;

class GDocument : public CmObject
{
public:
	DECLARE_CMCLASS (GDocument, CmObject)

	GDocument ();
	/** Title, modified flag and path (shared); the copy is in no list. */
	GDocument (const GDocument& other);
	~GDocument () override;

	virtual void setTitle (const char16* text) { title.assign (text ? text : u""); }
	virtual const String& getTitle () const { return title; }
	/** Shares the path (null allowed). */
	virtual void setPath (FNPath* newPath);
	virtual FNPath* getPath () const { return path; }
	/** A copy of the path; without one the folder remembered under "Project
	 * Path"; without that the out path stays as given. */
	virtual void getDefaultFolder (FNPath& out) const;
	virtual void setModified () { modified = true; }
	virtual bool isModified () const { return modified; }
	virtual void clearModified () { modified = false; }
	/** Whether "Save" has something to write: the changed mark here; a
	 * document whose content keeps its own record of changes (undoable
	 * edits) counts those too. */
	virtual bool hasChangesToSave () { return isModified (); }
	/** Asks the first window showing this document to close; false when
	 * there is none or it stays open. */
	virtual bool closeWindow ();
	virtual bool activate () { return true; }
	virtual bool deactivate () { return true; }
	/** Whether a document just read can be used. */
	virtual bool isValid () { return true; }
	virtual CmObject* createWindow (int32 flags) { return nullptr; }
	virtual bool getDisplayName (String& name) const { return false; }

private:
	String title;
	bool modified = false;
	FNPath* path = nullptr;
	bool listed = false;
};
