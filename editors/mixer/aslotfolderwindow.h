// The window of a whole rack: one slot view a slot of the folder, stacked
// top to bottom from the skin template of the first slot's kind
// ("KPXInstrument2Slot", "KPXInstrumentSlot", "KPXSendSlot", else
// "KPXInsertSlot"). Racks of 17 slots and more scroll: the slot views stand
// in a list inside a scroll view that steps one slot view at a time and
// follows the window. The views are stacked again whenever a slot changes,
// gets or loses its device (their heights follow their content). The mixer
// opens it for the instrument rack ("KPX Instruments"). Main thread.
#pragma once

#include "ui/views/ubaseview.h"

class ASlotFolder;
class UScrollView;

class ASlotFolderWindow : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (ASlotFolderWindow, UBaseView)

	/** From this many slots on the rack scrolls. */
	static constexpr int32 kScrollingSlots = 17;
	/** The slot views a scrolling rack shows at once. */
	static constexpr int32 kShownSlots = 12;
	static constexpr uint64 kWindowStyle = 0x821F0;

	/** Borrows the folder (it outlives the window); watches its slots. */
	ASlotFolderWindow (ASlotFolder* folder, const char16* title);
	~ASlotFolderWindow () override;

	/** The template of the slot views for the first slot's kind. */
	static const char8* templateForKind (int32 kind);
	ASlotFolder* getFolder () const { return folder; }
	/** The list of a scrolling rack (null for a plain stack). */
	UView* getList () const { return list; }
	UScrollView* getScroller () const { return scroller; }
	/** The views stacked again, each at the previous one's bottom. */
	void relayout ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	ASlotFolder* folder;
	UView* list = nullptr;        ///< a child of the scroll view
	UScrollView* scroller = nullptr; ///< a child view
	void watchSlots (bool on);
};
