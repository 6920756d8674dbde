// The info line: the values of what is selected in an editor. An event
// selection shows the view its controller builds (PEventInfoView around
// the "MultiEventController" of the first event's class, given the whole
// selection, else its "EventController" in its context), a range selection
// the range's fields (PRangeSelectionController), otherwise a label ("No
// Object Selected", "Unknown Object Selected", "Multiple Objects Selected").
// Edits in the fields are the controller's: one undo step each.
//
// PSelectionInfoView keeps its content while the first selected object
// stays (only the value colours follow: "infoLineOneSelected" for one
// object, "infoLineMoreSelected" for more). The info line never owns the
// selections: the editor keeps them alive while they are shown. Audio
// events get their info controller (an MEventInfoController in selection
// mode on our skin's "InfoLineAudioEvent") from registerInfoControllers,
// which the start-up hook calls. A line set to follow the transport's
// display format (the project window's) shows every content's times in
// the project's time format and follows its changes. A line built from a
// template wider than the view keeps the template's width, so no field
// (the name's least of all) collapses: the wheel scrolls it sideways, a
// field the keys move the focus to is scrolled into sight (the line
// answers IScrollView, UDesktop::focusInSight asks it), and an edge where
// the line goes on beyond the view is faded into the line's background
// with an arrow pointing the way ("infoLineBackColor", "infoLineArrow").
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "transport/time/ttimedomain.h"
#include "ui/views/iscrollview.h"
#include "ui/views/uframe.h"

class GSelection;
class MEditUnit;
class MEventController;
class MRoot;
class PRangeSelection;
class UView;

/** Has every time shown in a text display below the view follow the
 * transport's display format (the info line's and the event info
 * window's times read in the project's time format). */
void timeDisplaysFollowTransportFormat (UView* view);

class PInfoView : public UFrame
{
public:
	DECLARE_ABSTRACT_CMCLASS (PInfoView, UFrame)

	/** No frame and no title; times in seconds. */
	explicit PInfoView (const URect& rect);

	/** Draws no frame. */
	bool drawFrame (URect& area) override { return true; }
	/** The whole frame is the client rectangle. */
	void updateClientRect () override;

	const TTimeDomain& getTimeDomain () const { return timeDomain; }
	virtual bool setTimeDomain (const TTimeDomain& domain);
	/** On: the times of every content shown from now on follow the
	 * transport's display format (the project's time format) and its
	 * changes, whatever domain the line is told. */
	void setFollowTransportFormat (bool on) { followsTransport = on; }
	bool followsTransportFormat () const { return followsTransport; }
	/** The same range without force: true, nothing changes; else stored
	 * (the event selection cleared) and false. */
	virtual bool setRangeSelection (PRangeSelection* range, bool force);
	/** Stored (the range cleared); false. */
	virtual bool setEventSelection (GSelection* selection, MEditUnit* unit);
	virtual void clearSelection ();

	PRangeSelection* getRangeSelection () const { return rangeSelection; }
	GSelection* getEventSelection () const { return eventSelection; }

protected:
	TTimeDomain timeDomain;
	bool followsTransport = false;
	PRangeSelection* rangeSelection = nullptr; ///< borrowed
	GSelection* eventSelection = nullptr;      ///< borrowed
};

/** The container of the view an event selection's controller builds. The
 * built line lies in a clipping view that fills the container (the line's
 * fields are then placed as in any scroll view's target). */
class PEventInfoView : public UView, public IScrollView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PEventInfoView, UView)

	/** The width of an edge's fade; the arrow lies in its outer part. */
	static constexpr int32 kEdgeFade = 28;
	/** The edge's outer part, opaque, where the arrow lies. */
	static constexpr int32 kEdgeArrow = 14;

	/** Builds the controller of the selection's first object (see above)
	 * and its info view, which fills this view; childless without one. */
	PEventInfoView (const URect& rect, GSelection* selection, MEditUnit* unit);
	~PEventInfoView () override;

	MEventController* getController () const { return controller.get (); }
	/** The time values below the view shown in the domain. */
	void setTimeDomain (const TTimeDomain& domain);
	/** The time values below the view shown in the transport's display
	 * format from now on, following its changes. */
	void followTransportFormat ();
	/** The root's tempo or signature track refreshes the relative times (the
	 * signature the plain ones too); then the controller hears it. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "invalid": the controller hears it, every value below announces a
	 * change; true. "Wheel" scrolls a line wider than the view (either
	 * axis); without room to scroll it is left to others. */
	int32 handleMessage (FMessage* message) override;
	/** The built line keeps the width its skin template gives it (the
	 * fields' minimum: the name field at its narrowest) and takes whatever
	 * more the view has; a narrower view shows it scrolled. */
	void clientSizeChanged (const URect& oldClient) override;

	/** The line's minimum width (its template's), 0 without a line. */
	int32 getMinimumWidth () const { return minimumWidth; }
	/** Pixels the line is scrolled to the left, 0 to what it overflows. */
	int32 getScrollOffset () const { return scrollOffset; }
	void setScrollOffset (int32 offset);
	/** The built line (the view the controller's template made), or null. */
	UView* getLine () const;
	/** Whether the line goes on beyond the view's left (right) edge: that
	 * edge is faded and carries an arrow. */
	bool continuesLeft () const { return scrollOffset > 0; }
	bool continuesRight () const;

	//--- IScrollView: the line is the scrolled target.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	/** Scrolls the least that shows the rectangle (line coordinates) clear
	 * of the edges' fades, its left edge first when it is wider than the
	 * view (the rule of UScrollView::makeVisible), and to the line's end
	 * when that leaves less than a fade before it; whether it moved. No
	 * throttle or animation: a line moves in one step. */
	bool makeVisible (const URect& rect, int32 flags) override;
	/** Left or right (-1, 1) by the view's width less both fades; the
	 * line does not scroll up or down. Whether it moved. */
	bool scrollByPage (int32 direction) override;

	/** The children, then the faded edges where the line goes on. */
	void draw (const URect& area) override;
	/** A click on an edge's arrow (its outer kEdgeArrow pixels, where the
	 * line goes on) scrolls the line a page that way; other clicks go to
	 * the fields. */
	bool onMouseDown (const UPoint& where) override;

private:
	TTimeDomain timeDomain;
	MRoot* root = nullptr; ///< borrowed
	IPtr<MEventController> controller;
	UView* clip = nullptr; ///< the line's clipping view, a child; null without a line
	int32 minimumWidth = 0;
	int32 scrollOffset = 0;

	void placeLine ();
	void drawEdge (bool left);
};

class PSelectionInfoView : public PInfoView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PSelectionInfoView, PInfoView)

	static constexpr const char16* kNoObject = u"No Object Selected";
	static constexpr const char16* kUnknownObject = u"Unknown Object Selected";
	static constexpr const char16* kMultipleObjects = u"Multiple Objects Selected";

	explicit PSelectionInfoView (const URect& rect);

	bool setTimeDomain (const TTimeDomain& domain) override;
	bool setRangeSelection (PRangeSelection* range, bool force) override;
	bool setEventSelection (GSelection* selection, MEditUnit* unit) override;
	void clearSelection () override;

	/** The content (a PEventInfoView, the range's view or a label), or null. */
	UView* getContent () const { return getFirstChild (); }
	/** The label's text, or empty with other content. */
	String getLabelText () const;
	int32 getSelectedCount () const { return selectedCount; }

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;

	/** The "MultiEventController" of audio events; the start-up hook. */
	static bool registerInfoControllers ();

private:
	CmObject* firstSelected = nullptr; ///< borrowed, only compared
	int32 selectedCount = -1;

	void dropContent ();
	void showLabel (const char16* text);
	void refreshColors (GSelection* selection, bool force);
};
