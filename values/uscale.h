// UScale lays out numbered tabs along one axis (the rows of a list, the
// tracks of a track list): the first tabs have explicit sizes, every later
// one the common default size. It answers where a tab starts and which tab
// lies at a position (running ends summed once after a change of the tabs,
// then searched by bisection), and carries its zoom in a UZoomValue that
// controls can edit; the scale is that value's target and reports a change
// of its own when the zoom changes while it is active. "BeginEdit" and
// "EndEdit" of the zoom value reach the scale's edit handler with "Scale".
//
// UZoomValue is an integer value 0..10000 standing for a real zoom between
// a minimum and a maximum by a square law: position = trunc(10000 ×
// sqrt((zoom - min) / (max - min))), zoom = min + (max - min) × g².
//
// Main thread only.
#pragma once

#include "values/uintvalue.h"

#include <vector>

class UZoomValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UZoomValue, UIntValue)

	static constexpr int32 kPositions = 10000;

	UZoomValue () : UZoomValue (0.0, 1) {}
	/** Range 0..10000 at position 0, zoom 1.0. */
	UZoomValue (double minZoom, int32 maxZoom);
	UZoomValue (const UZoomValue& other) = default;

	double getZoom () const { return zoom; }
	double getMinZoom () const { return minZoom; }
	double getMaxZoom () const { return maxZoom; }
	/** Clamped into the range; a change repositions, announces and, when
	 * asked, tells the target. */
	void setZoom (double z, bool tellTarget);
	/** Only when minimum < maximum: stores both, clamps the zoom,
	 * repositions and announces (told or not). */
	void setZoomRange (double minimum, double maximum, bool tellTarget);
	/** A new position sets the zoom by the square law. */
	void setValue (int32 position) override;
	/** beginEdit and endEdit send "BeginEdit" and "EndEdit" to the target. */
	void setEditMessages (bool on) { setBits (UValueFlags::kTargetTakesEditMessages, on); }
	bool hasEditMessages () const { return (flags & UValueFlags::kTargetTakesEditMessages) != 0; }

private:
	double zoom = 1.0;
	double minZoom = 0.0;
	double maxZoom = 1.0;

	double clampZoom (double z) const;
	int32 positionOf (double z) const;
};

class UScale : public CmObject
{
public:
	DECLARE_CMCLASS (UScale, CmObject)

	/** One explicit tab: its width and the running end (-1: not summed). */
	struct UTab
	{
		int32 width = 0;
		int32 end = -1;
	};

	UScale () : UScale (1.0, 0.0, 1.0) {}
	/** Default size 20; the zoom value of the range (maximum truncated) at
	 * the initial zoom, its target the scale. */
	UScale (double initialZoom, double minZoom, double maxZoom);
	/** The same tabs, flags, default size and edit handler; shares the zoom
	 * value (its target stays the original scale). */
	UScale (const UScale& other);
	/** Drops itself as the zoom value's target (a copy may keep the value
	 * alive), then releases it. */
	~UScale () override;

	bool isEqual (const CmObject* other) const override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;

	/** While inactive the scale reports no changes. */
	void setActive (bool state) { active = state; }
	bool isActive () const { return active; }
	/** Not counted; gets "BeginEdit" and "EndEdit" of the zoom value. */
	void setEditHandler (CmObject* handler) { editHandler = handler; }
	CmObject* getEditHandler () const { return editHandler; }
	void setEditMessages (bool on);
	bool hasEditMessages () const;

	/** Tells the zoom value's target (this scale) exactly when active. */
	virtual void setZoom (double z);
	virtual double getZoom () const;
	/** Not counted. */
	virtual UZoomValue* getZoomValue () const { return zoomValue; }
	virtual void setZoomRange (double minimum, double maximum);
	virtual double getMaxZoom () const;
	virtual double getMinZoom () const;

	virtual int32 countTabs () const { return int32 (tabs.size ()); }
	/** Reports a change when active, changed or not. */
	virtual void setDefaultSize (int32 size);
	virtual int32 getDefaultSize () const { return defaultSize; }
	/** Appends a tab; reports a change when active; the new count. */
	virtual int32 addTab (int32 width);
	/** Numbers count from 1; outside 1..count nothing goes. No report. */
	virtual void removeTab (int32 number);
	/** Reports a change when active. */
	virtual void removeAllTabs ();
	/** The explicit tab's width; the default size for any other index. */
	virtual int32 getTabWidth (int32 index) const;
	virtual bool getTabStart (int32 index, int32& start);
	/** extra is left untouched. Always true. */
	virtual bool getTabStart (int32 index, int32& start, int32& extra);
	/** The tab at a position; true for an explicit tab. */
	virtual bool findTab (int32 position, int32& index);
	virtual int32 unzoomed (int32 v) const;
	virtual int32 unzoomed (double v) const;
	virtual int32 zoomed (int32 v) const;
	virtual int32 zoomed (double v) const;
	/** The scroll position the scale was taken at (its owner's). */
	int32 getOffset () const { return offset; }
	void setOffset (int32 value) { offset = value; }

protected:
	std::vector<UTab> tabs;
	bool active = false;
	int32 defaultSize = 20;
	UZoomValue* zoomValue = nullptr;
	CmObject* editHandler = nullptr;
	bool endsValid = false;
	int32 offset = 0;

	void reportChange ();
	void updateEnds ();
};
