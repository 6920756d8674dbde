// The values behind the info line's range fields: start, end, length, top
// and bottom row of a range selection, kept in step with the selection (a
// listener) and with its view's time scale (a dependent); an edit of a field
// becomes a change of the selection. The skin's "InfoLineRangeSelection"
// template binds its controls to the values by name ("rsleft", "rsright",
// "rslength", "rstop", "rsbottom"). Main thread only.
#pragma once

#include "ui/controllers/uvaluecontainer.h"
#include "values/uintvalue.h"

class PRangeSelection;
class PTimeScale;
class UView;

/** An integer value whose steps run the other way: "up" moves to the row
 * above (a smaller number). */
class UInverseIntValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UInverseIntValue, UIntValue)

	UInverseIntValue (int32 min = 0, int32 max = 1) : UIntValue (min, max) {}
	UInverseIntValue (const UInverseIntValue& other) = default;

	void decrement () override;
	void increment () override;
};

class PRangeSelectionController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (PRangeSelectionController, UValueContainer)

	enum Tags : int32
	{
		kLeft = 0,
		kRight = 1,
		kLength = 2,
		kTop = 3,
		kBottom = 4,
	};

	/** On the selection (a reference; the controller its listener) and its
	 * view's time scale (a reference; a dependent). Null: no values. */
	explicit PRangeSelectionController (PRangeSelection* selection = nullptr);
	PRangeSelectionController (const PRangeSelectionController& other);
	~PRangeSelectionController () override;

	/** An edit of a value, the time scale's format, the selection's change. */
	void updateFrom (CmObject* sender, int32 message) override;
	PRangeSelection* getSelection () const { return selection; }

	/** The skin's "InfoLineRangeSelection" around a new controller of the
	 * selection; the caller's reference, or null without the template. */
	static UView* createInfoLineView (PRangeSelection* selection);

private:
	PRangeSelection* selection = nullptr;
	PTimeScale* timeScale = nullptr;
	bool editing = false;

	void attach ();
	void showSelection ();
	void takeScaleDomain ();
	void edit (UValue* value);
};
