// The marker track in the project window's track list: its header
// controller (PMarkerTrackController: name, timebase, the locate, cycle and
// zoom menus of its markers, a new marker at the transport position, the
// marker window), the menus of markers (SelectMarkerValue, folding long
// lists into sub-menus through PSubMenuBuilder), the row view
// (PMarkerTrackView: position markers as a line and a pennant with their
// label at the bottom of the row, cycle markers as two lines under a title
// bar at the top; labels that would overlap spread over rows) and the
// factory the list finds under "MMarkerTrackEvent". Main thread.
#pragma once

#include "core/fstring.h"
#include "editors/timeviews/meventimage.h"
#include "editors/tracklist/ptrackviewfactory.h"
#include "model/data/mlengthfilters.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class MMarkerEvent;
class MMarkerTrackEvent;
class UFont;
class UStringValue;
class UValue;

/** Fills a menu from a list of items: up to twice the items per menu flat;
 * up to twice the items per group in sub-menus of itemsPerMenu items, each
 * titled by its first item; beyond, groups of itemsPerGroup items, each a
 * sub-menu of such sub-menus. Every leaf carries its index in the list as
 * its tag (plus the tag base when asked). */
template <typename Item>
class PSubMenuBuilder
{
public:
	using TitleFunction = std::function<void (const Item&, String&)>;

	TitleFunction itemTitle;
	TitleFunction groupTitle; ///< unset: the item title
	int32 itemsPerMenu = 20;
	int32 itemsPerGroup = 400;
	int32 tagBase = -1; ///< -1: the tag is the index
	bool addTagBase = false;
	CmObject* target = nullptr;

	/** False (nothing added) without items, menu or item title. */
	bool build (UMenu* menu, const std::vector<Item>& items)
	{
		const int32 n = int32 (items.size ());
		if (!menu || n == 0 || !itemTitle || itemsPerMenu < 1)
			return false;
		if (n <= 2 * itemsPerMenu)
		{
			appendRange (menu, items, 0, n);
			return true;
		}
		if (n <= 2 * itemsPerGroup)
		{
			appendSubMenus (menu, items, 0, n);
			return true;
		}
		for (int32 first = 0; first < n; first += itemsPerGroup)
		{
			auto* group = new UMenu (title (items[size_t (first)], true).text16 ());
			appendSubMenus (group, items, first, std::min (n, first + itemsPerGroup));
			menu->appendItem (group);
		}
		return true;
	}

private:
	String title (const Item& item, bool group) const
	{
		String text;
		(group && groupTitle ? groupTitle : itemTitle) (item, text);
		return text;
	}
	int32 tagOf (int32 index) const
	{
		if (tagBase < 0)
			return index;
		return addTagBase ? tagBase + index : tagBase;
	}
	void appendRange (UMenu* menu, const std::vector<Item>& items, int32 from, int32 to)
	{
		for (int32 i = from; i < to; i++)
			menu->appendItem (title (items[size_t (i)], false).text16 (), tagOf (i), target);
	}
	void appendSubMenus (UMenu* menu, const std::vector<Item>& items, int32 from, int32 to)
	{
		for (int32 first = from; first < to; first += itemsPerMenu)
		{
			auto* sub = new UMenu (title (items[size_t (first)], false).text16 ());
			appendRange (sub, items, first, std::min (to, first + itemsPerMenu));
			menu->appendItem (sub);
		}
	}
};

/** The markers of one marker track as a menu, rebuilt before it pops up:
 * kind 0 every marker, kind 1 cycle markers only. The value is the index
 * of the chosen marker in the listed order (tag mode); before a popup it
 * becomes -1 quietly, so choosing the same marker again acts again. Its
 * text is its caption ("Locate", "Cycle", "Zoom"). */
class SelectMarkerValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (SelectMarkerValue, UMenuValue)

	explicit SelectMarkerValue (MMarkerTrackEvent* track = nullptr, int32 kind = 0, const char16* caption = nullptr);
	SelectMarkerValue (const SelectMarkerValue& other) = default;

	/** Rebuilds the menu from the track's markers. */
	void rebuildMenu ();
	void beforePopup () override;
	void toString (String& text) override;
	/** The listed marker the value points at (borrowed), or null. */
	MMarkerEvent* getChosenMarker () const;
	/** The markers listed, in child order. */
	void collectListed (std::vector<MMarkerEvent*>& out) const;
	/** "Name\tstart" (and " - end" for a cycle marker); an unnamed marker
	 * "Marker n" (a cycle marker "Marker [n]"). */
	static void itemTitle (MMarkerEvent* marker, MMarkerTrackEvent* track, String& text);

	int32 getKind () const { return kind; }

private:
	MMarkerTrackEvent* track = nullptr; ///< borrowed: the controller holds the track
	int32 kind = 0;
	int32 itemsPerMenu = 20;
	String caption;
};

/** One marker of a marker track as an integer value without a menu: its
 * value is the marker's index among the counted markers (mode 0 every
 * marker, modes 1 and 2 cycle markers only), setting it selects that
 * marker and locates to it (mode 0 and position markers), sets the cycle
 * to it (1) or zooms the project window to it (2); its text is the
 * marker's name (unnamed "Marker n" / "Cycle Marker n"), a tab and its
 * start (for a cycle marker in modes 1 and 2 also " - " and its end).
 * While its notifications are off it keeps the marker list it counted
 * and only stores the index. The inspector steps through markers with it. */
class PMarkerSetValue : public UValue
{
public:
	DECLARE_CMCLASS (PMarkerSetValue, UValue)

	enum Mode : int16
	{
		kLocate = 0,
		kSetCycle = 1,
		kZoom = 2,
	};

	/** The track borrowed. */
	explicit PMarkerSetValue (MMarkerTrackEvent* track = nullptr, int16 mode = kLocate);
	/** The same track, index and mode; no held list. */
	PMarkerSetValue (const PMarkerSetValue& other);

	int32 getValue () override { return index; }
	void setValue (int32 value) override;
	int32 getMin () override { return 0; }
	/** The counted markers - 1 (-2 without a track). */
	int32 getMax () override;
	void setMin (int32) override {}
	void setMax (int32) override {}
	void increment () override { setValueAndNotify (std::min (index + 1, getMax ())); }
	void decrement () override { setValueAndNotify (std::max (index - 1, 0)); }
	/** Switched off, it holds the counted markers until switched on. */
	void enableUpdates (bool enable) override;
	void toString (String& text) override;
	/** The track's markers changed: the index stays within them (nothing
	 * is selected or located) and the dependents hear a change, so that a
	 * field shows the marker now at the index. */
	void followMarkers ();

	int16 getMode () const { return mode; }

private:
	MMarkerTrackEvent* track = nullptr; ///< borrowed
	int32 index = 0;
	int16 mode = kLocate;
	/** Owned; made when there is a track and the mode is 1 or 2. */
	std::unique_ptr<MNotZeroLengthFilter> filter;
	bool holding = false;
	std::vector<IPtr<MMarkerEvent>> held;

	std::vector<IPtr<MMarkerEvent>> counted () const;
	IPtr<MMarkerEvent> markerAt (int32 at) const;
};

/** The header controller of a marker track row. Values: "name" (shows the
 * track's name), "timeType" (1 musical, 0 linear: switches the track's
 * timebase as one step), "locateMarker", "setCycle" and "setZoom" (menus of
 * markers: locate to, cycle on, zoom to the chosen one, which becomes the
 * selection), "newMarker" (a position marker at the transport position,
 * one step "Insert Marker", selected), "newCycleMarker" (kept for the
 * skin; nothing), "editSetting" (the marker window), "activeTrack"
 * (1: the track becomes the project's active marker track) and the
 * inspector's "stepMarker" and "stepCycle" (PMarkerSetValue, modes 0
 * and 1). */
class PMarkerTrackController : public PTrackController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMarkerTrackController, PTrackController)

	enum Tags : int32
	{
		kTimeTypeTag = 1000,
		kNewMarkerTag = 1001,
		kNewCycleMarkerTag = 1002,
		kNameTag = 1003,
		kActiveTrackTag = 1005,
		kLocateTag = 1007,
		kCycleTag = 1008,
		kZoomTag = 1009,
		kEditSettingTag = 1010,
	};

	explicit PMarkerTrackController (MEvent* track);
	~PMarkerTrackController () override;

	UValue* findValue (const char8* name) override;
	/** "isMusical": the track counts in musical time; "isLocked". */
	bool testCondition (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;

	MMarkerTrackEvent* getMarkerTrack () const;

	/** Selects the marker alone: the project window's events let go, the
	 * track's other markers too (no undo step). */
	static void selectMarker (MMarkerTrackEvent* track, MMarkerEvent* marker);
	/** Locates to the marker's start; with the transport's cycle-follows-
	 * locate option, the cycle becomes the marker's range. */
	static void locateToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker);
	static void setCycleToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker);
	/** The project window's editor zooms to the marker's range (margins
	 * on), one zoom undo step; false without a project window. */
	static bool zoomToMarker (MMarkerTrackEvent* track, MMarkerEvent* marker);
	/** A position marker at the transport's requested position with the
	 * next free ID, one step "Insert Marker", selected; false on a locked
	 * track or without a root. */
	static bool insertMarkerAtTransport (MMarkerTrackEvent* track);
	/** The start-up hook "PMarkerTrackController": "EventController" for
	 * "MMarkerTrackEvent" and its "Inspector View" ("MarkerInspectorView"). */
	static bool registerComponents ();
	/** The marker's start and end in global seconds. */
	static bool markerTimes (MMarkerTrackEvent* track, MMarkerEvent* marker, double& start, double& end);

private:
	UValue* timeType = nullptr;           ///< owned
	SelectMarkerValue* locateMenu = nullptr;
	SelectMarkerValue* cycleMenu = nullptr;
	SelectMarkerValue* zoomMenu = nullptr;
	UValue* newMarker = nullptr;
	UValue* newCycleMarker = nullptr;
	UValue* editSetting = nullptr;
	UValue* activeTrack = nullptr;
	IPtr<CmObject> childList; ///< the track's child list, heard
	IPtr<PMarkerSetValue> stepMarker; ///< "stepMarker", the inspector's
	IPtr<PMarkerSetValue> stepCycle;  ///< "stepCycle"

	UValue* made (UValue*& slot, UValue* value, int32 tag);
	void refreshTimeType ();
};

/** The row view of a marker track. */
class PMarkerTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMarkerTrackView, PTrackView)

	/** Pixels: a pennant's grip rises 16 above its rectangle's bottom; a
	 * cycle marker's title bar reaches 16 below its top; a label is its
	 * text + 20 wide, the text capped at 1000. */
	static constexpr int32 kGrip = 16;
	static constexpr int32 kMaxTextWidth = 1000;
	static constexpr int32 kLabelExtra = 20;

	PMarkerTrackView (MMarkerTrackEvent* track, PTrackViewList* area);

	/** Lays the label rows out over the row, then nothing else (the markers
	 * are drawn as the row's events through the marker image). */
	void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) override;
	/** The marker's pennant (position marker) or its frame under the title
	 * bar (cycle marker) in the row. */
	bool getRowEventRect (MEvent* event, MContext* context, const URect& row, URect& out) override;
	/** A position marker's pennant reaches its label's width right of the
	 * marker's time (at most kMaxTextWidth + kLabelExtra): the area looks
	 * that far left of a strip it redraws for the markers to draw there. */
	bool getEventInset (int32& left, int32& right) override;
	/** A double click with the select tool: on a position marker locates to
	 * it, on a cycle marker sets the cycle to it (Option held: zooms to it);
	 * on empty space selects what lies between the markers around it. Other
	 * clicks are the area's. */
	GManipulator* createRowManipulator (GTool* tool, const UPoint& where) override;

	/** The label: the ID when the project's marker view options show IDs,
	 * then ": " and the name (the name alone without ID). */
	String getMarkerLabel (MMarkerEvent* marker) const;
	/** Whether labels carry the ID (the "ShowIdOnTrackView" option). */
	bool showsIds () const;
	/** Lays out the rows of the markers for a row of that height (the
	 * label widths measured with the port's font). */
	void layoutRows (UDrawPort* port, int32 height);
	/** The laid-out row of a marker (position markers from the bottom,
	 * cycle markers from the top); 0 when not laid out. */
	int32 rowOf (MEvent* marker) const;
	int32 labelWidth (MMarkerEvent* marker, UDrawPort* port) const;
	/** The row height of labels: the label font's size + 5. */
	static int32 labelRowHeight ();
	/** The label font (scheme font 2). */
	static const UFont& labelFont ();
	/** The range between the markers around the time (global seconds): the
	 * last marker time (a start, or a cycle end) at or before it to the
	 * first after; from 0 before every marker, to the end of the project
	 * after them. False without markers. */
	bool rangeAround (double seconds, double& start, double& end) const;

	/** The label as last laid out (null when the marker was not). */
	const String* laidOutLabel (const MEvent* marker) const;
	/** The laid-out label's text width, -1 when the marker was not laid out. */
	int32 laidOutTextWidth (const MEvent* marker) const;
	/** A position marker whose label would run into the next label of its
	 * row (every row taken there): drawn without its text. */
	bool hidesLabel (const MEvent* marker) const;
	/** Layouts made afresh (tests): the labels, and the rows over them. */
	int32 countLabelLayouts () const { return labelLayouts; }
	int32 countRowLayouts () const { return rowLayouts; }

private:
	// The labels of every marker are made and measured once per state of
	// the model (its revision) and of the ID option; the rows over them
	// once per zoom, scroll and height. A draw of the same state lays out
	// nothing.
	struct Label
	{
		MMarkerEvent* marker = nullptr; ///< not counted (the track holds it)
		double start = 0.;
		double end = 0.;
		String text;
		int32 textWidth = 0;
	};
	struct LabelKey
	{
		uint64 revision = ~uint64 (0);
		bool ids = false;
		bool measured = false;
		bool operator== (const LabelKey& other) const = default;
	};
	struct RowKey
	{
		LabelKey labels;
		double left = 0.;
		double right = 0.;
		int32 height = -1;
		bool operator== (const RowKey& other) const = default;
	};
	std::vector<Label> labels;
	std::unordered_map<const MEvent*, size_t> labelIndex;
	std::unordered_map<const MEvent*, int32> rows;
	std::unordered_map<const MEvent*, bool> hidden;
	LabelKey labelKey;
	RowKey rowKey;
	int32 labelLayouts = 0;
	int32 rowLayouts = 0;

	void makeLabels (UDrawPort* port, const LabelKey& key);
	const Label* labelOf (const MEvent* marker) const;
};

/** Draws markers: the pennant or the title bar in the event's colours,
 * the line(s), the label (shortened with an ellipsis where it would not
 * fit). A double click on a marker locates to a position marker, sets the
 * cycle to a cycle marker (with Option held: zooms to it); a double click
 * on empty space selects the range between the markers around it. */
class PMarkerEventImage : public MEventImage
{
public:
	DECLARE_CMCLASS (PMarkerEventImage, MEventImage)

	explicit PMarkerEventImage (MTimeView* viewer = nullptr) : MEventImage (viewer) {}

	void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect, const URect& updateRect,
	           const URect& visibleRect, uint32 extraFlags) override;
	bool hasSizeHandles () const override { return false; }
	bool hasDefaultHandles () const override { return false; }
};

/** The factory of marker tracks: the row PMarkerTrackView and the header
 * "MarkerTrackControls" of the skin on a PMarkerTrackController. */
class MarkerTrackEditUnitFactory : public PTrackViewFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (MarkerTrackEditUnitFactory, PTrackViewFactory)
	using PTrackViewFactory::PTrackViewFactory;

	bool acceptsEditState (int32 editState) override { return editState != 1; }
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;

	/** The component of "MMarkerTrackEvent" (the start-up hook's). */
	static bool registerComponent ();

protected:
	PTrackView* makeRowView (PTrackViewList* area) override;
};
