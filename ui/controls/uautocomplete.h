// Completion while typing into a text edit: when the target of the edit's
// value offers IAutoCompleteTarget, the first key gathers its candidates
// once, and every change of the text matches them (core/istringmatcher.h:
// beginning, containing, then loose fits) into a popup list under the edit
// (above it in the lower third of the main screen), the matched characters
// drawn black, the others dark grey. Up, Down, Home, End and the page keys
// walk the list and show the chosen name in the edit; Return or a click
// takes it: the edit shows the name, the target hears the object, and the
// focus goes, which ends the edit and the completion. Esc ends the
// completion and is still handled by the edit.
//
// At most one completion exists, in a process-wide slot. Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controls/umatrixview.h"

class FMessage;
class IAutoCompleteTarget;
class IObjectDescriptionList;
class IStringMatchResultList;
class UAutoCompleteController;
class UPopupWindow;
class UTextEdit;
struct UKeyCode;

/** Accepts objects of exactly the named class (isA). The name is borrowed. */
class CmIsAFilter : public CmObjectFilter
{
public:
	explicit CmIsAFilter (const char8* className) : className (className) {}
	bool matches (CmObject* object) const override { return object && className && object->isA (className); }

private:
	const char8* className;
};

/** The popup list of a completion: one row per match, only the name column
 * drawn. Hovering selects a row, a click takes the selected one. */
class UAutoCompleteMatrixDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (UAutoCompleteMatrixDef, UMatrixDef)

	/** The completion is borrowed (it owns the list); the matches counted. */
	UAutoCompleteMatrixDef (UAutoCompleteController* controller, IStringMatchResultList* matches);
	UAutoCompleteMatrixDef (const UAutoCompleteMatrixDef&) = delete;
	~UAutoCompleteMatrixDef () override;

	IStringMatchResultList* getMatches () const { return matches; }
	/** The new list (counted): as many rows, the first selected. */
	void setMatches (IStringMatchResultList* newMatches);

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool handleMouseDown (const UPoint& where) override;
	bool hoverCell (int32 column, int32 row) override;
	void setView (UMatrixView* newView) override;
	bool getRowText (int32 row, String& text) override;

private:
	UAutoCompleteController* controller = nullptr;
	IStringMatchResultList* matches = nullptr;
};

class UAutoCompleteController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UAutoCompleteController, FController)

	static constexpr int32 kRowHeight = 20;
	static constexpr int32 kColumnExtra = 60;
	static constexpr int32 kScreenMargin = 30;
	static constexpr const char8* kSearchStringChanged = "SearchString Changed";

	//--- What the text edit calls
	/** Before the edit handles a key: starts a completion when none runs
	 * and the value's target offers candidates; true consumes the key. */
	static bool onEditKey (UTextEdit* edit, const UKeyCode& key);
	/** A "Wheel" to the edit scrolls the open list; true when it took it. */
	static bool onEditWheel (UTextEdit* edit, FMessage* message);
	/** The edit ends editing: the completion goes. With an edit, only that
	 * edit's completion. */
	static void endCompletion (UTextEdit* edit = nullptr);
	/** The completion in progress, or null. */
	static UAutoCompleteController* current ();

	UTextEdit* getEdit () const { return edit; }
	IStringMatchResultList* getMatches () const { return matches; }
	UPopupWindow* getPopup () const { return popup; }
	UMatrixView* getMatrix () const;
	/** The selected match's name into the edit, its object to the target,
	 * then the focus goes. */
	void acceptSelected ();

	/** "SearchString Changed": matches the edit's text anew. */
	int32 handleMessage (FMessage* message) override;

private:
	UAutoCompleteController (UTextEdit* edit, IObjectDescriptionList* descriptions, IAutoCompleteTarget* target);
	~UAutoCompleteController () override;

	UTextEdit* edit = nullptr;                      // borrowed
	IObjectDescriptionList* descriptions = nullptr; // owned
	IStringMatchResultList* matches = nullptr;      // counted
	IAutoCompleteTarget* target = nullptr;          // counted
	UPopupWindow* popup = nullptr;
	UAutoCompleteMatrixDef* definition = nullptr; // the matrix owns it

	bool handleKey (const UKeyCode& key);
	void matchText ();
	void openPopup ();
	void closePopup ();
	/** Columns to the matches' texts, the popup above or below the edit. */
	void placePopup ();
	void showSelectedName ();
	int32 selectedRow () const;
};
