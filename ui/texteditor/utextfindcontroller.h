// UTextFindConroller (the class name is written so everywhere): the small
// floating "Find" window of one text editor. Its values ("findText",
// "matchCase", "matchWholeWord", "findNext", "close", "history") are bound
// by name to the controls of the window template "FindTextDialog", which
// the controller adds to the skin when the skin has none. A search looks
// for "findText" in the editor view that shows the controller's buffer,
// moves the text to the front of the history (no duplicates) and gives the
// search field the focus again. "Close" stores the history and the two
// options in the settings group named by the controller (the history
// loaded back is limited to 31 entries); Escape in the find window closes
// it without storing anything.
//
// The controller registers with the event-handler registry while it lives.
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/events/ieventhandler.h"

class CmLinkedList;
class FDefaults;
class UDesktop;
class UTextEditorBuffer;
class UTextEditorView;
class UView;
class UWindow;

class UTextFindConroller : public UValueContainer, public IEventHandler
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextFindConroller, UValueContainer)

	enum Tags : int32
	{
		kFindText = 0,
		kMatchCase = 1,
		kMatchWholeWord = 2,
		kFindNext = 3,
		kClose = 4,
		kHistory = 5,
	};
	/** Entries of the stored history shown when the window opens. */
	static constexpr int32 kMaxLoadedHistory = 31;
	/** A selection shorter than this (in bytes of 16-bit text) becomes the
	 * first search text. */
	static constexpr int32 kMaxSelectionBytes = 50;

	/** On the buffer (a reference of its own; none: searches do nothing);
	 * the name names the settings group and the window. */
	UTextFindConroller (UTextEditorBuffer* buffer, const char8* name);
	/** Releases the buffer, leaves the event-handler registry, withdraws
	 * its posted messages. */
	~UTextFindConroller () override;

	UTextEditorBuffer* getModel () const { return model; }
	const String& getName () const { return name; }
	/** The search text's options word: 1 match case, 2 whole words. */
	int32 getSearchOptions ();
	/** The desktop's window whose controller this is, or null. */
	UWindow* findWindow () const;

	/** Builds the window from the template (none: "FindTextDialog", added
	 * to the skin when missing), names it after the controller, makes it a
	 * floating window and opens it; null when the template cannot be built.
	 * Closing hides the window (its base view closes it), so a second call
	 * shows the same window again. */
	UWindow* openDialog (UDesktop* desktop = nullptr, const char8* templateName = nullptr);

	/** "close" pressed: closes and stores; "findNext" pressed or "findText"
	 * changed: a search. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ModelCompare" (the buffer), "requestFocus" (the "view" takes the
	 * focus), "Before Open" (the search field takes the focus). */
	int32 handleControllerMessage (FMessage* message) override;
	/** Escape without modifiers while the find window has the focus closes
	 * it (posted) and is taken. */
	bool onKeyDown (const UKeyCode& key) override;

	/** The built-in window template. */
	static const char8* getBuiltInTemplate ();

private:
	UTextEditorBuffer* model = nullptr;
	String name;

	FDefaults* settingsGroup () const;
	/** The group's history list (made owning and empty when missing). */
	CmLinkedList* historyList () const;
	UTextEditorView* editorView () const;
	UView* findSearchField (UView* root) const;
	void search ();
	void closeAndStore ();
};
