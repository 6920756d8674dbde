// Colour break points: the colours of a level meter as points laid along its
// height. A point sits at a position (0 the top of the meter, full scale;
// 1 the bottom, silence) and carries the colour shown there; between two
// points the colour fades from the upper point's lower colour to the lower
// point's upper colour. A dual-colour point has an upper and a lower colour,
// so two different ones make a hard step. A set (CBreakPointSet) owns its
// points in list order and belongs to one meter type ("PpmMode", the type of
// the meter translators); the editor keeps it sorted by position.
//
// Stored forms: the binary archive form (position, flags, colours as three
// 16-bit channels without alpha: read back opaque; a set as the container
// form, without its type) and the attribute form ("Position", "Flags",
// "Color", "Color2" packed 0xAARRGGBB, a packed colour without alpha byte
// read as opaque; a set as the object list "Points" and "PpmMode").
//
// Main thread only, like the meters and the editor that use them.
#pragma once

#include "objects/cmlinkedlist.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ucolor.h"

class CBreakPointSetCoordinator;
class CBreakPointSlider;
class UDrawPort;
class UFloatValue;

//------------------------------------------------------------------------
class CBreakPoint : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (CBreakPoint, CmObject)

	enum Flags : int32
	{
		kFixed = 0x2,     ///< its slider cannot be dragged
		kPermanent = 0x4, ///< it cannot be removed
		kSelected = 0x8,  ///< it has the editing focus
	};

	CBreakPoint () = default;
	CBreakPoint (int32 flags, float position) : position (position), flags (flags) {}
	/** Position and flags; no slider, handle size 0. */
	CBreakPoint (const CBreakPoint& other) : CmObject (other), position (other.position), flags (other.flags) {}
	/** Releases a slider still linked (its last reference). */
	~CBreakPoint () override;

	/** By position: smaller first; equal positions compare equal. */
	int32 compare (const CmObject* other) const override;
	/** The slider's value changed: position = value / (max - min), then the
	 * slider's coordinator re-sorts and redraws. Other senders: nothing. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** "Position" and "Flags" where present; never fails. */
	bool loadAttributes (FAttributes& attributes) override;

	virtual void setSelected (bool selected);
	/** Draws the handle of its slider into the handle rectangle. */
	virtual void drawHandle (UDrawPort& port, const URect& handle) = 0;

	bool isSelected () const { return (flags & kSelected) != 0; }
	float getPosition () const { return position; }
	void setPosition (float value) { position = value; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	int32 getHandleSize () const { return handleSize; }
	CBreakPointSlider* getSlider () const { return slider; }
	/** Set and cleared by the slider alone. */
	void setSlider (CBreakPointSlider* newSlider) { slider = newSlider; }

protected:
	/** The coordinator of the point's slider told: changed with resort. */
	void tellCoordinator ();

	float position = 0;
	int32 flags = 0;
	CBreakPointSlider* slider = nullptr;
	int32 handleSize = 0;
};

//------------------------------------------------------------------------
class CColorBreakPoint : public CBreakPoint
{
public:
	DECLARE_CMCLASS (CColorBreakPoint, CBreakPoint)

	/** Position 0, flags 0, opaque black. */
	CColorBreakPoint () { handleSize = 20; }
	explicit CColorBreakPoint (const UColor& color) : colour (color) { handleSize = 20; }
	CColorBreakPoint (const UColor& color, int32 flags, float position)
	    : CBreakPoint (flags, position), colour (color)
	{
		handleSize = 20;
	}
	CColorBreakPoint (const CColorBreakPoint& other) : CBreakPoint (other), colour (other.colour) { handleSize = 20; }

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** Fails without "Color". */
	bool loadAttributes (FAttributes& attributes) override;
	void drawHandle (UDrawPort& port, const URect& handle) override;

	/** The active colour (a plain point has one). */
	virtual const UColor& getColor () const { return colour; }
	/** Into the active colour; a point being edited has its coordinator
	 * re-sort and redraw. */
	virtual void setColor (const UColor& color);

	/** Reads a packed colour of the attribute form: no alpha byte means
	 * opaque. False when the key is missing. */
	static bool readPackedColor (FAttributes& attributes, const char8* key, UColor& color);

protected:
	UColor colour;
};

//------------------------------------------------------------------------
class CDualColorBreakPoint : public CColorBreakPoint
{
public:
	DECLARE_CMCLASS (CDualColorBreakPoint, CColorBreakPoint)

	CDualColorBreakPoint ();
	CDualColorBreakPoint (const UColor& upper, const UColor& lower);
	CDualColorBreakPoint (const UColor& upper, const UColor& lower, int32 flags, float position);
	/** Shares the other's level and scale values. */
	CDualColorBreakPoint (const CDualColorBreakPoint& other);
	~CDualColorBreakPoint () override;

	/** The scale value (a typed reading): the point moves to its level.
	 * Another value (the slider's): the reading of the dragged place,
	 * snapped to a whole unit within 0.1, else to tenths. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** Fails without "Color" or "Color2" (the upper colour read first). */
	bool loadAttributes (FAttributes& attributes) override;
	void drawHandle (UDrawPort& port, const URect& handle) override;
	const UColor& getColor () const override { return secondColorActive ? secondColour : colour; }
	void setColor (const UColor& color) override;

	const UColor& getFirstColor () const { return colour; }
	const UColor& getSecondColor () const { return secondColour; }
	void setSecondColorActive (bool active) { secondColorActive = active; }
	bool isSecondColorActive () const { return secondColorActive; }
	void setMeterMode (int32 mode) { meterMode = mode; }
	int32 getMeterMode () const { return meterMode; }
	/** The position 0..1 (not counted for the caller). */
	UFloatValue* getLevelValue () const { return levelValue; }
	/** The reading on the meter's scale, -1000..1000 (not counted). */
	UFloatValue* getScaleValue () const { return scaleValue; }
	/** Makes the point the target of its two values (they may be shared
	 * with the point it was cloned from): the one being edited hears them. */
	void takeValues ();

private:
	UColor secondColour;
	bool secondColorActive = false;
	int32 meterMode = 0;
	UFloatValue* levelValue = nullptr;
	UFloatValue* scaleValue = nullptr;

	void makeValues ();
	void moveToReading (double reading);
};

//------------------------------------------------------------------------
class CBreakPointSet : public CmLinkedList
{
public:
	DECLARE_CMCLASS (CBreakPointSet, CmLinkedList)

	/** An empty set that owns its points. */
	explicit CBreakPointSet (int32 mode = 0);
	/** Clones of the other's points in order, its mode, no coordinator. */
	CBreakPointSet (const CBreakPointSet& other);
	~CBreakPointSet () override;

	/** "Points" (a reference to each point) in list order and "PpmMode". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Removes the sliders and points first, then appends the stored points
	 * until the list ends or an entry is no break point; "PpmMode" (0 when
	 * absent); a coordinator rebuilds. Never fails. */
	bool loadAttributes (FAttributes& attributes) override;

	/** Clones of the other's points in place of its own, and its mode. */
	void copyFrom (const CBreakPointSet& other);
	/** Through the coordinator when there is one; otherwise nothing. */
	void removeAllPoints ();

	CBreakPoint* pointAt (int32 index) const;
	int32 getMode () const { return mode; }
	void setMode (int32 value) { mode = value; }
	CBreakPointSetCoordinator* getCoordinator () const { return coordinator; }
	/** Set and cleared by the coordinator alone. */
	void setCoordinator (CBreakPointSetCoordinator* value) { coordinator = value; }

private:
	int32 mode = 0;
	CBreakPointSetCoordinator* coordinator = nullptr;
};
