// The base view of every mixer window: one channel strip per channel of a
// mixer device, side by side in a row (optionally inside a scroll view),
// filtered by an optional channel filter and kept in the channels' mixer
// order. The window depends on the mixer (a change rebuilds the row) and on
// each shown channel (one that goes or is taken out loses its strip at
// once). Subclasses (the track mixer, the control room) supply the strips'
// kind, the filter and their own commands; the base answers the "Mixer"
// commands "Link Channels" and "Unlink Channels".
//
// Main thread. Neither the mixer nor the channels nor the filter are
// counted: the window stops depending on them when it goes.
#pragma once

#include "ui/views/ubaseview.h"

#include <vector>

class PChannelStrip;
class PMixerChannel;
class PMixerDevice;
class UPoint;
class URowColumn;
class UScrollView;

/** Chooses the channels a mixer window shows. */
class PMixerChannelFilter
{
public:
	virtual ~PMixerChannelFilter () = default;
	virtual bool accepts (PMixerChannel* channel) = 0;
};

class PMixerWindow : public UBaseView
{
public:
	DECLARE_CMCLASS (PMixerWindow, UBaseView)

	PMixerWindow () = default;
	/** The row fills the frame; scrollable puts it in a scroll view that
	 * follows the window's size. No strips until the first rebuild. */
	PMixerWindow (const URect& frame, int32 windowType, PMixerDevice* mixer, bool scrollable);
	/** Without the dependencies and the strips. */
	PMixerWindow (const PMixerWindow& other);
	~PMixerWindow () override;

	/** Kept for the next rebuild (not owned). */
	void setChannelFilter (PMixerChannelFilter* filter) { channelFilter = filter; }
	PMixerChannelFilter* getChannelFilter () const { return channelFilter; }

	/** The channel's normal strip (view kind 4097), which must be a strip. */
	virtual PChannelStrip* createStrip (PMixerChannel* channel);
	/** The window can grow no wider than its strips and keeps its height. */
	virtual void fitSizeLimits ();
	/** The row as wide as its strips, or as the scroller's visible part
	 * where that is wider: a row stretched while a vertical bar came and
	 * went neither keeps room for it nor leaves a gap. */
	void fitRowToScroller ();
	/** The strips' width: the right edge of the last one laid out in the
	 * row (the row may be stretched wider); 0 without strips. */
	int32 stripsWidth () const;

	/** Nothing for no channel, one the filter rejects or one without a
	 * strip; else the strip goes into the row at the channel's place by
	 * mixer order (after channels of the same order). */
	bool addStrip (PMixerChannel* channel);
	/** True when the channel had a strip. */
	bool removeStrip (PMixerChannel* channel);
	/** Keeps the strips of the channels still shown (in device order), drops
	 * the others and adds the missing ones. */
	void rebuildStrips ();

	/** The strip under a point in the view's coordinates (any ancestor of
	 * the strips). */
	PChannelStrip* findStripAt (UView* view, const UPoint& point) const;
	PMixerChannel* findChannelAt (UView* view, const UPoint& point) const;

	URowColumn* getStripRow () const { return row; }
	UScrollView* getScrollView () const { return scroller; }
	PMixerDevice* getMixer () const { return mixer; }
	int32 countShownChannels () const { return static_cast<int32> (shown.size ()); }
	PMixerChannel* getShownChannel (int32 index) const;

	/** A click that no control of a strip takes selects the strip's
	 * channel: alone, with Shift (1) the run from the selected ones to it,
	 * with Command (4) toggled; the run follows the window's strips. False
	 * outside every strip. */
	bool onMouseDown (const UPoint& where) override;

	/** The mixer's change rebuilds and a new selection redraws the
	 * strips; a shown channel that goes (2) or is taken out (3) loses its
	 * strip. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The row follows a new size of the window (fitRowToScroller). */
	void clientSizeChanged (const URect& oldClient) override;
	/** "Interpret"/"CanInterpret" of the "Mixer" actions "Link Channels" and
	 * "Unlink Channels". */
	int32 handleMessage (FMessage* message) override;

private:
	PMixerDevice* mixer = nullptr;
	UScrollView* scroller = nullptr;
	URowColumn* row = nullptr;
	PMixerChannelFilter* channelFilter = nullptr;
	std::vector<PMixerChannel*> shown; ///< ascending by mixer order

	PChannelStrip* findStripOf (PMixerChannel* channel) const;
	/** The shown channels in the window's order, for a Shift click's run. */
	struct ShownList;
	bool accepts (PMixerChannel* channel) const;
};
