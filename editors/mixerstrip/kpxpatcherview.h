// The routing through an insert slot's plug-in, drawn and turned.
//
// KPXPatcherView shows two rows of pins, one column a speaker: the top row
// the plug-in's outputs (the insert's output arrangement), the bottom row
// the channel's speakers after the slot (the slot patcher's arrangement),
// at most 12 columns. A top pin tells whether that plug-in output reaches
// the channel (2) or not (3), 4 past the plug-in's outputs; a bottom pin
// whether that speaker is fed by the plug-in (7), by the plug-in and
// directly (6), directly only (5) or not at all (8), 9 past the channel's
// speakers. Option+Command resets the routing, Shift+Command turns both
// sides back one speaker, Shift+Option on one; a double click opens the
// editor (where allowed). Nothing answers while the slot is locked
// (temporarily disabled, deactivated or unloaded, frozen included).
//
// KPXPatcherEditor is the modal "Routing Editor Slot %d - %s": the big
// patcher view with labels, "<" and ">" for each row, "Link" (both rows
// together) and "Reset". The insert slot's input-arrangement menu entry
// "Open Routing Editor..." opens it.
//
// UPinDisplay is one pin: a frame of the pin strip (10 frames stacked),
// the wheel never changes it. Main thread.
#pragma once

#include "ui/controls/ubitmapdisplay.h"
#include "ui/controls/uimage.h"
#include "ui/views/umodaldialog.h"

#include <vector>

class APluginSlot;
class UIntValue;

//------------------------------------------------------------------------
class UPinDisplay : public UBitmapDisplay
{
public:
	DECLARE_CMCLASS (UPinDisplay, UBitmapDisplay)
	UPinDisplay () = default;
	UPinDisplay (const URect& size, UValue* value, UBitmap* strip) : UBitmapDisplay (size, value, strip, 0) {}
	UPinDisplay (const UPinDisplay& other) = default;
	/** "Wheel" is swallowed; the rest is the display's. */
	int32 handleMessage (FMessage* message) override;
};

//------------------------------------------------------------------------
class KPXPatcherView : public UImage
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXPatcherView, UImage)
	static constexpr int32 kMaxColumns = 12;
	/** Pin states (see the notes above). */
	enum PinState : int32
	{
		kTopElsewhere = 0,
		kTopHereAndElsewhere = 1,
		kTopHere = 2,
		kTopOpen = 3,
		kTopNone = 4,
		kBottomElsewhere = 5,
		kBottomBoth = 6,
		kBottomPlugin = 7,
		kBottomOpen = 8,
		kBottomNone = 9,
	};

	/** Watches the slot (a counted reference) and builds its pins. */
	KPXPatcherView (const URect& frame, UBitmap* background, UBitmap* pins, APluginSlot* slot, bool showLabels);
	KPXPatcherView (const KPXPatcherView&) = delete;
	KPXPatcherView& operator= (const KPXPatcherView&) = delete;
	~KPXPatcherView () override;

	void setEditorAllowed (bool on) { editorAllowed = on; }
	int32 countColumns () const { return columns; }
	int32 getTopState (int32 column) const;
	int32 getBottomState (int32 column) const;
	/** The slot's rotateRouting / resetRouting; false while locked. */
	bool rotate (int32 inputSteps, int32 outputSteps);
	bool resetRouting ();
	bool isLocked () const;
	/** Empties the view and builds the pins again from the slot. */
	void rebuild ();

	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	APluginSlot* slot = nullptr; ///< counted
	UBitmap* pinStrip = nullptr; ///< counted
	bool labels = false;
	bool editorAllowed = true;
	int32 columns = 0;
	std::vector<UIntValue*> topValues;    ///< owned
	std::vector<UIntValue*> bottomValues; ///< owned

	void releaseValues ();
};

//------------------------------------------------------------------------
class KPXPatcherEditor : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXPatcherEditor, UModalDialog)
	enum Tags : int32
	{
		kCloseTag = 1,
		kTopLeftTag = 1000,
		kTopRightTag = 1001,
		kBottomLeftTag = 1002,
		kBottomRightTag = 1003,
		kLinkTag = 1004,
		kResetTag = 1005,
	};
	/** The dialog over the slot's routing; empty without the skin's
	 * "bmPatchConnectorBig". */
	explicit KPXPatcherEditor (APluginSlot* slot);
	~KPXPatcherEditor () override;

	KPXPatcherView* getPatcherView () const { return patcherView; }
	UValue* getLinkValue () const;
	/** A command of the dialog (the tags above). */
	void command (int32 tag);
	/** The turns a row button asks for: its own side one step, the other
	 * side the same step with link, else none. False for other tags. */
	static bool stepsOf (int32 tag, bool link, int32& inputSteps, int32& outputSteps);
	/** Builds the editor for the slot and runs it modally. */
	static void run (APluginSlot* slot);

	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXPatcherView* patcherView = nullptr; ///< the dialog's view tree holds it
	UIntValue* link = nullptr;             ///< owned
	std::vector<UIntValue*> commands;      ///< owned: the buttons' values
};
