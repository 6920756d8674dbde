// The meter bridge of the live main window: one strip per mixer channel,
// side by side, each built from a skin template bound to its channel. It
// follows the mixer by itself (strips appear, disappear and re-order; a
// strip whose channel stays survives with its meters), highlights the
// selected channels, numbers the strips in an optional index band, passes
// clicks and drags over the strips on to its receiver as
// "MsgSelectChannel", and resets every meter on a secondary click.
//
// Input and output channels (those answering Kpx::IIOChannel) and the
// channels an export adds for itself while it renders get no strip.
// Main thread only, like every view.
#pragma once

#include "core/fstring.h"
#include "ui/views/uview.h"

class PMixerChannel;
class PMixerDevice;

/** The wrapper of one strip: holds its channel and has exactly one child,
 * the content built from the template, whose width it remembers in its
 * integer attribute "origWidth". */
class MixerChannelView : public UView
{
public:
	DECLARE_CMCLASS (MixerChannelView, UView)

	static constexpr const char8* kOrigWidth = "origWidth";

	MixerChannelView () = default;
	/** Holds the channel (a reference). */
	MixerChannelView (const URect& frame, PMixerChannel* channel, int32 origWidth);
	MixerChannelView (const MixerChannelView& other);
	~MixerChannelView () override;

	PMixerChannel* getChannel () const { return channel; }
	int32 getOrigWidth () const { return origWidth; }

private:
	PMixerChannel* channel = nullptr;
	int32 origWidth = 0;
};

class MeterBridgeView : public UView
{
public:
	DECLARE_CMCLASS (MeterBridgeView, UView)

	/** The message the receiver gets, with the object "Channel" (borrowed). */
	static constexpr const char8* kSelectChannel = "MsgSelectChannel";
	/** The mixer's change that repaints only (the selection changed). */
	static constexpr int32 kSelectionChanged = 100;

	MeterBridgeView () = default;
	/** Holds the mixer and the receiver (references) and hears the mixer; a
	 * negative index border is taken as 0. Shows nothing until attached. */
	MeterBridgeView (const URect& frame, PMixerDevice* mixer, CmObject* receiver, const char8* contentTemplate,
	                 int32 minContentWidth, int32 indexBorder, bool indexBorderTop);
	/** The settings and references, no strips. */
	MeterBridgeView (const MeterBridgeView& other);
	~MeterBridgeView () override;

	/** Attaches, then syncs the strips. */
	bool attached (UView* newParent) override;
	/** The mixer's changes: 100 repaints, any other syncs; every other
	 * sender is ignored. A change while the UI controller is busy is kept
	 * for the first "Idle" after it (the bridge is an idle client until
	 * then), so strips never stay out of step with the mixer. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Idle": the sync (or repaint) a busy period held back. */
	int32 handleMessage (FMessage* message) override;
	bool isSyncPending () const { return pending != kNothingPending; }
	void ancestorSizeChanged () override { fitStrips (); }
	void draw (const URect& area) override;
	/** Always handled: a secondary click resets every meter; any other
	 * selects the channels the pointer passes while the button is held. */
	bool onMouseDown (const UPoint& where) override;
	bool hasTooltip () const override { return true; }
	/** The tooltip at the mouse position. */
	void getTooltip (String& text) const override;
	/** "%d - %s" of an enabled "mixerIndex" and the channel's name, else the
	 * name alone; empty away from a strip. */
	void getTooltipAt (String& text, const UPoint& where) const;

	/** Matches strips to the mixer's channels by identity: reused strips
	 * keep their content, only new channels' strips are built; all frame
	 * changes are collected by the window and applied at once. */
	void syncStrips ();
	/** With a minimum content width above 0: every strip the same width,
	 * the parent's share within the minimum and the first strip's template
	 * width; then the bridge sizes itself to its strips. */
	void fitStrips ();

	int32 getIndexBorder () const { return indexBorder; }
	bool isIndexBorderTop () const { return indexBorderTop; }
	int32 countStrips () const { return countChildren (); }
	MixerChannelView* getStrip (int32 index) const;

private:
	MixerChannelView* stripAt (const UPoint& where) const;
	URect indexBand () const;
	void trackSelection (const UPoint& where);
	void sendSelect (PMixerChannel* channel);

	enum Pending : int32
	{
		kNothingPending = 0,
		kRepaintPending = 1,
		kSyncPending = 2,
	};
	void holdBack (int32 what);

	PMixerDevice* mixer = nullptr; ///< a reference
	int32 pending = kNothingPending;
	CmObject* receiver = nullptr;  ///< a reference
	String contentTemplate;
	int32 minContentWidth = -1;
	int32 indexBorder = 0;
	bool indexBorderTop = false;
};
