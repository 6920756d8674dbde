// Two editor tools of the time views that a window can register beside the
// select and range tools (the project window of this edition registers only
// those two): PZoomTool zooms the time axis (a click in or, with Option,
// out around the clicked time; Command or a double click steps back in the
// zoom history, with Option forward; Shift in the track list shows
// everything; a drag zooms to the rubber band's span, vertically too with
// Command unless the zoom mode says otherwise), PColorTool paints events
// with a colour of the project's event colour set ("Sample Event Color"
// takes an event's colour as the current one, "Popup Event Colors" opens
// the colours; one step "Colorize Events").
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"

class GSelection;
class MEvent;
class MTimeView;
class UColor;

class PZoomTool : public GTool
{
public:
	DECLARE_CMCLASS (PZoomTool, GTool)

	explicit PZoomTool (UView* view = nullptr);
	PZoomTool (const PZoomTool& other) = default;

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	UCursor* getCursor (const UPoint& where) override;
	UBitmap* getIcon () override;
	const char16* getDefaultTitle () override;

	/** "Zoom Tool Standard Mode: Horizontal Zooming Only" (on): a band
	 * zooms vertically only with Command. The program leaves it unset: the
	 * zoom tool is not registered in this edition's project window. */
	static void setZoomMode (bool horizontalOnly);
	static bool getZoomMode ();
};

/** The zoom tool's rubber band: its span becomes the visible range. */
class PZoomManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PZoomManipulator, GManipulator)

	PZoomManipulator () = default;
	PZoomManipulator (GViewer* viewer, const UPoint& where, GSelection* selection);
	PZoomManipulator (const PZoomManipulator& other) = default;

	bool run () override;
	bool finish () override;
	/** The band's rectangle as the zoom takes it (left at least 0, at least
	 * 5 pixels wide). */
	URect zoomRect () const;
	/** A band of the given rectangle (tests). */
	void setBandRect (const URect& rect) { fixed = rect; hasFixed = true; }

private:
	IPtr<GSelectManipulator> band;
	URect fixed;
	bool hasFixed = false;
};

class PColorTool : public GTool
{
public:
	DECLARE_CMCLASS (PColorTool, GTool)

	explicit PColorTool (UView* view = nullptr);
	PColorTool (const PColorTool& other) = default;

	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	UCursor* getCursor (const UPoint& where) override;
	UBitmap* getIcon () override;
	const char16* getDefaultTitle () override;

	/** The colour of the index (-1: the default event colour) becomes the
	 * window's "currentcolor". */
	void setCurrentColor (int32 index);
	/** The current colour's index in the event colour set, -1 for none. */
	int32 getCurrentColorIndex ();
	/** Every selected event that needs it gets the index, one step
	 * "Colorize Events" (none when nothing changes). */
	void applyColor (int32 index);
	/** The colour menu at the event: the chosen index, or -2 when it was
	 * closed without a choice (nothing is changed then). */
	virtual int32 popupColors (MEvent* event, const UPoint& where);
	/** The track of the event: the track owning the list the event lies
	 * in, else the track of the event's context in the view; null for none. */
	MEvent* findTrackOf (MEvent* event) const;

	/** The "Color Tool" modifier set with its defaults ("Sample Event
	 * Color" Option, "Popup Event Colors" Command), once. */
	static void addModifierSet ();

private:
	bool popupOpen = false;

	MTimeView* timeView () const;
	class UColorValue* currentColorValue () const;
};
