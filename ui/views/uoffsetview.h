// UOffsetView and UStretchView: container controls that move or size their
// subviews from values, so a skin can shift or size content without code.
//
// UOffsetView shifts all subviews together: with content wider (taller) than
// the view the x (y) value picks the part that shows (0: left edge, 1: right
// edge); narrower content is placed within the free space (0.5 centres it).
// UStretchView sizes its first subview along the axes its style names,
// between a minimum fraction and the whole space, from one edge or the
// centre. Both apply at construction, on a change of either value and after
// attach and detach; resizing the view alone applies nothing. Skin control
// classes "uoffsetview" and "ustretchview". Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

/** The x and y values of both views: counted, with the view as their
 * dependent while held. */
class UAxisValues
{
public:
	UAxisValues () = default;
	UAxisValues (const UAxisValues&) = delete;
	UAxisValues& operator= (const UAxisValues&) = delete;

	void hold (UValue* x, UValue* y, CmObject* dependent);
	void letGo (CmObject* dependent);
	bool isAxis (CmObject* sender) const { return sender && (sender == x || sender == y); }
	/** The normalised value, 1 - v when the invert bit of the style is set. */
	static float axis (UValue* value, uint32 style, uint32 invertBit);

	UValue* x = nullptr;
	UValue* y = nullptr;
};

class UOffsetView : public UControl
{
public:
	DECLARE_CMCLASS (UOffsetView, UControl)

	enum Style : uint32
	{
		kInvertX = 0x1,
		kInvertY = 0x2,
	};

	UOffsetView () = default;
	/** Keeps both values (counted, as their dependent); applies once. */
	UOffsetView (const URect& rect, UValue* xValue, UValue* yValue, uint32 style);
	/** The same values, style and control value; applies nothing. */
	UOffsetView (const UOffsetView& other);
	~UOffsetView () override;

	UValue* getXValue () const { return values.x; }
	UValue* getYValue () const { return values.y; }

	void applyOffset ();

	/** Message 1 of the x or y value applies again; everything else is
	 * ignored. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	UAxisValues values;
};

class UStretchView : public UControl
{
public:
	DECLARE_CMCLASS (UStretchView, UControl)

	enum Style : uint32
	{
		kInvertX = 0x1,
		kInvertY = 0x2,
		kStretchLeft = 0x10,
		kStretchTop = 0x20,
		kStretchRight = 0x40,
		kStretchBottom = 0x80,
		kStretchAll = 0xF0,
	};

	UStretchView () = default;
	/** A fraction of 0 takes the value's minimum over its maximum. Posts a
	 * deferred change on each value, then stretches once. */
	UStretchView (const URect& rect, UValue* xValue, UValue* yValue, uint32 style, float xMinimum, float yMinimum);
	UStretchView (const UStretchView& other);
	~UStretchView () override;

	void applyStretch ();

	void updateFrom (CmObject* sender, int32 message) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	UAxisValues values;
	float xMinimum = 0.f;
	float yMinimum = 0.f;
};
