// The open-options dialog of start-up: the recent projects with "Open
// Selection", "Open Other...", "New Project" and "Quit" (or "Cancel"). Its
// choice becomes the message "StartupAction" ("Type" 1 with "Path" the
// project to open, or without a path the open dialog; "Type" 0 a new
// project) that the application handles once the dialog closed; "Quit"
// (or closing it otherwise) makes none, and a program that cannot go on
// without a project then quits. Main thread.
#pragma once

#include "core/iptr.h"
#include "core/fstring.h"
#include "ui/views/umodaldialog.h"

#include <vector>

class FMessage;
class FNPath;
class UStringList;

class POpenDocumentOptions : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (POpenDocumentOptions, UModalDialog)

	enum Tag : int32
	{
		kOpenSelection = 1,
		kNewProject = 100,
		kOpenOther = 101,
		kClose = -1,
	};

	/** applicationName fills "%s Open Document Options"; quitting: the
	 * closing button is "Quit" (else "Cancel"). The recent projects are
	 * the entries. */
	POpenDocumentOptions (const char16* applicationName, bool quitting);
	~POpenDocumentOptions () override;

	/** The entries' texts: the names, or every full path when two names
	 * are the same. */
	int32 countEntries () const { return int32 (entries.size ()); }
	String getEntryText (int32 index) const;
	bool showsFullPaths () const { return fullPaths; }
	void selectEntry (int32 index);
	/** The button of the tag: the message it makes (kept until taken), then
	 * the dialog closes. */
	void press (int32 tag);
	/** The message the dialog made (the caller's), or null. */
	FMessage* takeResult ();
	/** The button that Return presses: "Open Selection", or "New Project"
	 * while the list is empty. */
	int32 getDefaultTag () const { return entries.empty () ? kNewProject : kOpenSelection; }

	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::vector<IPtr<FNPath>> entries;
	bool fullPaths = false;
	UStringList* list = nullptr; ///< a subview
	FMessage* result = nullptr;
};

/** Runs the dialog (tests replace the runner: it presses a button), then
 * hands its message to the handler; without a message a quitting program
 * posts "Quit". A second run while one shows is refused (false). */
namespace OpenDocumentOptions {
using Runner = void (*) (POpenDocumentOptions& dialog);
Runner& runner ();
bool run (const char16* applicationName, bool quitting, CmObject* handler);
} // namespace OpenDocumentOptions
