// The small curve of a channel's four-band equaliser that strips and the
// inspector show: the response over 20 Hz to 20 kHz (logarithmic) and
// +-24 dB, one point per pixel column, and a dot per shown band. Dragging a
// dot moves its band's frequency and gain (Command or the middle button:
// gain only, Option: frequency only, Shift or the right button: Q), a click
// into free space switches a free band on there, a double click on a dot
// switches it off, and a dot dragged far out of the display switches its
// band off. The curve comes from the device's IKPXEQGraphic2; the display
// reads and writes the band values only through the device's value paths
// and recomputes the curve at the idle pass after a change.
//
// Threads: the main thread.
#pragma once

#include "ui/graphics/ucolor.h"
#include "ui/views/uview.h"

#include <bitset>
#include <vector>

class IKPXEQGraphic2;
class PDeviceNode;
class UBitmap;
class UValue;

class KpxEqDisplay : public UView
{
public:
	DECLARE_CMCLASS (KpxEqDisplay, UView)

	/** Option bits (the words of the skin's "options"). */
	enum Flags : int32
	{
		kNoLabels = 0x1,
		kNoHandles = 0x2,
		kNoFill = 0x4,
		kNoLine = 0x8,
		kNoThickLine = 0x10,
		kEnableBand1 = 0x20, ///< 0x40, 0x80, 0x100 bands 2 to 4
	};
	static constexpr int32 kMaxBands = 4;
	/** The option bits of a skin's "options" text: each word anywhere in it. */
	static int32 flagsFromOptions (const char8* text);

	KpxEqDisplay (const URect& rect, UBitmap* background, UBitmap* overlay, const UPoint& offset, int32 bandCount, PDeviceNode* device,
	              int32 flags);
	~KpxEqDisplay () override;

	//--- Mappings (view pixels)
	int32 frequencyToX (float frequency) const;
	float xToFrequency (int32 x) const;
	int32 gainToY (float gainDb) const;
	int32 yToGainValue (int32 y) const;
	/** Q after a drag of (dx, dy) from the anchor: 10 pixels of dead zone each way. */
	static int32 qDragValue (int32 qStart, int32 dx, int32 dy);

	//--- The state drawn
	void updateCurve ();
	bool isBypassed () const;
	int32 getLeft () const { return left; }
	int32 getRight () const { return right; }
	int32 getCentre () const { return centre; }
	int32 getColumns () const { return columns; }
	const std::vector<float>& getRows () const { return rows; }
	bool isBandShown (int32 band) const { return band >= 0 && band < bandCount && shown[size_t (band)]; }
	UPoint getBandDot (int32 band) const { return band >= 0 && band < bandCount ? dots[size_t (band)] : UPoint (); }
	bool isBandEnabled (int32 band) const { return band >= 0 && band < kMaxBands && enabled.test (size_t (band)); }
	int32 getSelectedBand () const { return selectedBand; }
	bool isDirty () const { return dirty; }
	PDeviceNode* getDevice () const { return device; }
	/** The free band a click at x would switch on (-1 for none). */
	int32 freeBandAt (int32 x) const;
	/** The shown band whose dot is nearest and closer than 10 pixels (-1 for none). */
	int32 bandAtPoint (const UPoint& where) const;
	static float bandZone (int32 index) { return index >= 0 && index <= kMaxBands ? zones[index] : 0.0f; }

	//--- UView and CmObject
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;

	static int32 dragMode (int32 buttons, int32 modifiers, bool hasQ, bool hasGain, bool hasFrequency);

private:
	void initEnabledBands ();
	void bindParameters ();
	void unbindParameters ();
	void drawCurve (class UDrawPort& port);
	void setBandDot (int32 band, const UPoint& where);
	UValue* bandValue (int32 band, const char8* what) const;
	bool trackBand (int32 band, bool switchedOn);

	PDeviceNode* device = nullptr;    ///< a dependent of it, not counted
	IKPXEQGraphic2* graphic = nullptr; ///< counted
	UBitmap* background = nullptr;     ///< counted
	UBitmap* overlay = nullptr;        ///< borrowed
	UPoint offset;
	int32 flags = 0;
	int32 left = 22;
	int32 right = 2;
	int32 centre = 0;
	int32 columns = 0;
	float fmin = 20;
	float fmax = 20000;
	double step = 0;
	std::vector<float> rows;
	std::vector<float> curve;
	int32 bandCount = kMaxBands;
	std::vector<UPoint> dots;
	std::vector<bool> shown;
	std::bitset<kMaxBands> enabled;
	std::vector<UValue*> bound; ///< values this display is a dependent of
	int32 selectedBand = -1;
	bool dirty = false;
	bool idleClient = false;
	UColor lineNormal, lineBypass, fillNormal, fillBypass;
	static float zones[kMaxBands + 1];
};
