// Two small views a track header's template may hold besides its meter,
// made by the track's controller for skin elements of their names:
// PTrackControlAlignView ("TrackControlAlignView") keeps the header's row
// of controls at the skin's row height ("trackRowHeight") however low the
// header is made, centred on it; MEventNotepadTipView
// ("MEventNotepadTipView") shows the track's notepad as its tooltip,
// read again whenever the pointer enters. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class MEvent;
class String;

/** A view whose children go into one inner view (its content): the content
 * fills the view, or, while the view is lower than the row height, stands
 * one row high, centred (its top at (height - 1 - row) / 2). */
class PTrackControlAlignView : public UView
{
public:
	DECLARE_CMCLASS (PTrackControlAlignView, UView)

	PTrackControlAlignView () : PTrackControlAlignView (URect (), 0) {}
	/** The frame and the size mode; the content fills it. */
	PTrackControlAlignView (const URect& frame, uint32 sizeMode);
	/** A copy of the view with a content of its own (no children). */
	PTrackControlAlignView (const PTrackControlAlignView& other);

	UView* getContent () const { return content; }
	int32 getRowHeight () const { return rowHeight; }
	/** The skin's row height; 0 lets the content always fill the view. */
	void setRowHeight (int32 height);

	//--- UView
	/** Into the content. */
	bool insertView (int32 index, UView* view) override;
	bool removeView (UView* view) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;

	/** The content's frame for a view of that size and the row height. */
	static URect contentFrameFor (int32 width, int32 height, int32 rowHeight);

private:
	void layout ();

	UView* content = nullptr; ///< the only child (the view owns it)
	int32 rowHeight = 0;
};

/** A view whose tooltip is the event's (track's) notepad: its first 128
 * characters, line breaks and tabs as blanks, trimmed; "Notepad is empty"
 * (translated) when nothing is left. Holds the event. */
class MEventNotepadTipView : public UView
{
public:
	DECLARE_CMCLASS (MEventNotepadTipView, UView)

	static constexpr int32 kMaxChars = 128;

	MEventNotepadTipView () = default;
	MEventNotepadTipView (const URect& frame, MEvent* event);
	MEventNotepadTipView (const MEventNotepadTipView& other);
	~MEventNotepadTipView () override;

	MEvent* getEvent () const { return event.get (); }

	/** The tooltip read again. */
	bool onMouseEnter (const UPoint& where) override;
	/** The tooltip emptied. */
	bool onMouseLeave (const UPoint& where) override;
	/** Always: the notepad's text, or that it is empty. */
	bool hasTooltip () const override { return true; }
	/** The notepad as it is now (the tooltip handler asks as it shows). */
	void getTooltip (String& text) const override;

	/** The notepad's preview (false when it has no text left after
	 * trimming: text is then untouched). */
	static bool notepadPreview (MEvent* event, String& text);

private:
	void updateTooltip ();

	IPtr<MEvent> event;
};
