// The equipment displays of the channel's built-in processors: the
// compressor's transfer curve (CompressorDisplay), the input filter's cuts
// and gain (InputFilterDisplay) and the equaliser's response
// (EqualizerDisplay), each drawn from its device's values and edited by
// mouse through them. EquipmentDisplayBase is what the three share: a plot
// area inside margins with a logarithmic and a linear range, grid lines
// whose colours fade with the plot's size (ScaleFadeColor), their labels,
// two cached layers (the scale layer with the labels, the curve layer with
// the rest) rebuilt only when marked dirty, hover and focus through the
// highlight view, and the enlarged popup a strip's display opens from the
// template the skin names, handing a held press over to it.
//
// Every edit goes through the device's values, inside edit brackets that
// each drag closes on every path. Main thread only: drags run nested loops
// that process tracking events until the buttons are released.
#pragma once

#include "ui/graphics/ubrush.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uskincolor.h"
#include "ui/views/uhiliteview.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <string>
#include <vector>

class IController;
class IKPXEQGraphic2;
class PDeviceNode;
class UBitmap;
class UDrawPort;
class UPopupWindow;
class UValue;

/** One grid line: a value in axis units and the index of its colour (0
 * major, 1 minor). */
struct WeightedLine
{
	int32 value = 0;
	int32 weight = 0;
};

/** A skin colour whose opacity follows a size: below fadeStart.x the factor
 * is fadeStart.y, above fadeEnd.x fadeEnd.y, linear between. */
class ScaleFadeColor : public USkinColor
{
public:
	ScaleFadeColor (const char8* name, int colorIndex);
	ScaleFadeColor (const char8* name, const UColor& fallback);
	ScaleFadeColor (const ScaleFadeColor& other) = default;

	void setRange (double x1, double y1, double x2, double y2);
	double factorAt (double size) const;
	/** The alpha becomes factor x the colour's own alpha. */
	void update (double size);
	/** Alpha above 1 %. */
	bool isVisible () const { return alpha / 65535.0 > 0.01; }
	double getBaseAlpha () const { return baseAlpha; }

private:
	void takeBaseAlpha () { baseAlpha = alpha / 65535.0; }
	double baseAlpha = 1;
	double fadeStart[2] = {0, 0};
	double fadeEnd[2] = {0, 0};
};

class EquipmentDisplayBase : public UView, public IHiliteView
{
public:
	DECLARE_ABSTRACT_CMCLASS (EquipmentDisplayBase, UView)

	enum Layers : int32
	{
		kScaleDirty = 0x1,
		kCurveDirty = 0x2,
	};
	/** The size of a plain margin: labels and frames are drawn only with margins. */
	static constexpr int32 kMargin = 20;

	EquipmentDisplayBase (const URect& frame, PDeviceNode* device);
	~EquipmentDisplayBase () override;
	/** A copy of the same class: the same device, popup, margins, lines,
	 * ranges, flags and highlight state, fade colours of its own, both
	 * layers to be drawn. */
	EquipmentDisplayBase* clone () const override = 0;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	//--- Set-up
	void setMargins (const URect& newMargins);
	const URect& getMargins () const { return margins; }
	void setPopupTemplate (const char8* name) { popupTemplate = name ? name : ""; }
	const std::string& getPopupTemplate () const { return popupTemplate; }
	bool hasPopupTemplate () const { return !popupTemplate.empty (); }
	void setScaleColorNames (const char8* vertical, const char8* horizontal);
	void addVerticalLine (int32 value, int32 weight) { verticalLines.push_back ({value, weight}); }
	void addHorizontalLine (int32 value, int32 weight) { horizontalLines.push_back ({value, weight}); }
	const std::vector<WeightedLine>& getVerticalLines () const { return verticalLines; }
	const std::vector<WeightedLine>& getHorizontalLines () const { return horizontalLines; }
	ScaleFadeColor* getWidthFadeColor (int32 weight) const;
	ScaleFadeColor* getHeightFadeColor (int32 weight) const;
	void setInteractive (bool on) { interactive = on; }
	bool isInteractive () const { return interactive; }
	PDeviceNode* getDevice () const { return device; }

	//--- Made for skin elements
	/** Whether the element handed to a controller has the name. */
	static bool isElementNamed (CmObject* element, const char8* name);
	/** The display takes the element's place, its "frame" (false: no
	 * margins) and its "popup" template; answers the display. */
	static EquipmentDisplayBase* takeElement (EquipmentDisplayBase* display, CmObject* element);
	/** The element's size (zeros for anything else). */
	static URect elementRect (CmObject* element);

	//--- Mappings (x from the plot's left, y from its top; W, H the plot's size)
	int32 plotWidth () const { return plot.getWidth (); }
	int32 plotHeight () const { return plot.getHeight (); }
	/** The plot in the frame: the frame inset by the margins. */
	const URect& getPlotRect () const { return plot; }
	int32 xOfValue (int32 value, bool linear) const;
	int32 yOfValue (int32 value, bool linear) const;
	float valueAtX (int32 pixel) const;
	float getLogMin () const { return logMin; }
	float getLogMax () const { return logMax; }
	float getLinearMin () const { return linearMin; }
	float getLinearMax () const { return linearMax; }
	bool isNarrow () const { return plotWidth () < 100; }
	bool isLarge () const { return plotWidth () > 200 && plotHeight () > 120; }
	bool hasMargins () const { return plot.left != 0 || plot.top != 0; }
	bool isMouseOver () const { return mouseOver; }
	void setMouseOver (bool on) { mouseOver = on; }

	//--- Layers
	int32 getDirtyLayers () const { return dirtyLayers; }
	void markDirty (int32 layers) { dirtyLayers |= layers; }
	UBitmap* getScaleLayer () const { return scaleLayer; }
	UBitmap* getCurveLayer () const { return curveLayer; }
	/** How often each layer was drawn anew (benchmarks and tests). */
	int32 countLayerBuilds (int32 layer) const { return layer == kScaleDirty ? scaleBuilds : curveBuilds; }
	/** The view's frame grown by 10 pixels invalidated in the parent; marks nothing. */
	void redrawAll ();

	//--- Drawing helpers for the layers
	void drawVerticalLines (UDrawPort& port, bool linear);
	void drawHorizontalLines (UDrawPort& port, bool linear);
	void drawVerticalLabels (UDrawPort& port, bool linear);
	void drawHorizontalLabels (UDrawPort& port, bool linear);
	/** The label text of a line value. */
	static void labelText (int32 value, bool linear, String& text);

	//--- Edits
	/** Opens an edit bracket unless the value is null or being edited. */
	static bool beginValueEdit (UValue* value);
	/** Closes an open bracket. */
	static bool endValueEdit (UValue* value);

	//--- The enlarged popup
	/** Opens the popup built from the template, centred on the display;
	 * this display's popup already open is closed instead, another
	 * display's gives way to this one's. A held press or a drag is handed
	 * to the popup's display. The popup closes when its display goes. */
	bool openPopup (IController* controller, bool force);
	/** The same for a press made at that time and screen point: a press a
	 * display has held already is handed over at once. */
	bool openPopupForPress (IController* controller, bool force, uint32 pressTime, const UPoint& pressScreen);
	/** Whether the press at that time and screen point became a hold or a drag. */
	static bool isHoldOrDrag (uint32 pressTime, const UPoint& pressPoint);
	/** The open popup holding an equipment display (borrowed); null when none. */
	static UPopupWindow* findOpenPopup ();
	/** Closes that popup and lets it go; false when none was open. */
	static bool closePopup ();
	/** The modifier bits held now (1 Shift, 2 Option, 4 Command). */
	static int32 currentModifiers ();
	/** The device's controller face (borrowed); null without. */
	IController* deviceController () const;

	//--- UView
	bool drawFrame (URect& area) override;
	void draw (const URect& area) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	void updateClientRect () override;
	bool makeRectVisible (const URect& local, int32 mode) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

	//--- IHiliteView
	UView* getHiliteOwner () override { return this; }
	void setLinkedFocus (bool on) override { redrawAll (); }
	bool getHiliteRect (URect& rect) override;
	bool getFocusRect (URect& rect) override;

	/** What the display shows, in words (the enlarged popup's title). */
	virtual const char8* getShownTitle () const { return ""; }

protected:
	virtual bool drawScaleLayer (UDrawPort& port) { return true; }
	virtual bool drawCurveLayer (UDrawPort& port) { return true; }
	/** The fonts of the labels and boxes (2 at 600 wide and more, else 3). */
	void takeLabelFont (UDrawPort& port, bool ownScheme, const UColor& color, bool large);
	/** The layer redrawn when dirty, then its part under the area copied. */
	/** The layer drawn anew when dirty, then its part under the frame area
	 * copied to the destination (in the port's current coordinates). */
	void paintLayer (UBitmap*& layer, int32 bit, const URect& frameArea, const URect& destination);
	void sizeChanged ();

	UBitmap* scaleLayer = nullptr;
	UBitmap* curveLayer = nullptr;
	int32 dirtyLayers = kScaleDirty | kCurveDirty;
	URect margins;
	URect plot;
	std::vector<IPtr<ScaleFadeColor>> widthFadeColors;
	std::vector<WeightedLine> verticalLines;
	std::vector<IPtr<ScaleFadeColor>> heightFadeColors;
	std::vector<WeightedLine> horizontalLines;
	float logMin = 20;
	float logMax = 20000;
	float decadesPerPixelX = 0;
	float decadesPerPixelY = 0;
	float linearMin = 0;
	float linearMax = 0;
	PDeviceNode* device = nullptr; ///< counted
	std::string popupTemplate;
	bool interactive = true;
	bool mouseOver = false;
	int32 scaleBuilds = 0;
	int32 curveBuilds = 0;

	EquipmentDisplayBase (const EquipmentDisplayBase& other);
};

//------------------------------------------------------------------------
/** The compressor's transfer curve over a level grid; a horizontal drag
 * moves the threshold, a vertical one the ratio. */
class CompressorDisplay : public EquipmentDisplayBase
{
public:
	DECLARE_CMCLASS (CompressorDisplay, EquipmentDisplayBase)

	const char8* getShownTitle () const override { return "Compressor"; }

	CompressorDisplay (const URect& frame, PDeviceNode* device);
	/** Shares the two values (a dependent of each) and the binding. */
	CompressorDisplay (const CompressorDisplay& other);
	~CompressorDisplay () override;

	bool isBound () const { return bound; }
	UValue* getThreshold () const { return threshold; }
	UValue* getRatio () const { return ratio; }
	/** The corners of the filled shape (knee P1, end P2) in plot pixels. */
	void shapePoints (double& p1x, double& p1y, double& p2x, double& p2y) const;
	/** The threshold's info box for its point: the size of
	 * "bmCompInfoBackground", centred on x (one pixel right), 22 pixels
	 * above y, moved inside the plot. False (the box untouched) without
	 * the bitmap. */
	bool infoRect (int32 x, int32 y, URect& rect) const;

	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;

protected:
	bool drawScaleLayer (UDrawPort& port) override;
	bool drawCurveLayer (UDrawPort& port) override;
	/** In the port's pen: the threshold's level and position (normalised
	 * t) and the curve's end level (y in plot pixels) as lines across the
	 * plot; a level line at the plot's top is left out. */
	void drawGuides (UDrawPort& port, float t, int32 endY);
	/** "bmCompInfoBackground" in the box, the threshold ("  %d dB") centred
	 * in its left half and the ratio ("1 : %.1f") in its right half. */
	void drawInfo (UDrawPort& port, const URect& rect, int32 dB);

private:
	bool bindValues ();
	void readThresholdRange ();
	UValue* threshold = nullptr;
	UValue* ratio = nullptr;
	bool bound = false;
};

//------------------------------------------------------------------------
/** The input filter's gain line with the low and high cut cut out below it;
 * drags in the left half move the low cut, in the right half the high cut,
 * with Option the gain; a cut at its end switches off. */
class InputFilterDisplay : public EquipmentDisplayBase
{
public:
	DECLARE_CMCLASS (InputFilterDisplay, EquipmentDisplayBase)

	const char8* getShownTitle () const override { return "Input Filter"; }

	enum Zones : int32
	{
		kLowCutZone = 1,
		kHighCutZone = 2,
		kGainZone = 3,
	};

	InputFilterDisplay (const URect& frame, PDeviceNode* device);
	/** Shares the six values (a dependent of each) and the binding. */
	InputFilterDisplay (const InputFilterDisplay& other);
	~InputFilterDisplay () override;

	bool isBound () const { return bound; }
	/** Action 2 toggles, 1 on, 0 off; whether it changed (toggle: whether it was on). */
	bool setFilterOn (int32 zone, int32 action);
	int32 zoneAt (int32 x) const;
	bool isZoneShown (int32 pass, int32 filter) const;
	/** The schematic's points: gain level T, foot level S and the x of the
	 * low cut's bottom, foot, bend and knee, then the high cut's. */
	struct Shape
	{
		int32 t, s, a, d, k1, e, b, f, k2, h;
	};
	Shape shape () const;
	static int32 hoverZone;
	static int32 pendingZone;

	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;

protected:
	bool drawScaleLayer (UDrawPort& port) override;
	bool drawCurveLayer (UDrawPort& port) override;

private:
	void fillShape (UDrawPort& port, int32 pass, const UColor& color, bool outline);
	UValue* values[6] = {}; ///< gain, phase, low on, low freq, high on, high freq
	bool bound = false;
};

//------------------------------------------------------------------------
/** The equaliser's response from its curve source, a handle per switched-on
 * band; drags move frequency and gain (Shift or the right button: Q), a
 * double click switches a band off, a click on no handle switches an off
 * band on there. */
class EqualizerDisplay : public EquipmentDisplayBase
{
public:
	DECLARE_CMCLASS (EqualizerDisplay, EquipmentDisplayBase)

	const char8* getShownTitle () const override { return "Equalizer"; }

	/** The state of one band drag; its end closes every bracket it opened. */
	class MouseEditHandler : public FObject
	{
	public:
		MouseEditHandler () = default;
		~MouseEditHandler () override;
		bool begin (const UPoint& where, PDeviceNode* device, int32 band);
		void drag (const UPoint& where, const URect& plot, const String& frequency, float gain);
		void setEditMode (int32 mode, const UPoint& where);
		/** The new mode taken: its brackets opened, the others closed. */
		void takeMode (int32 newMode, const UPoint& where)
		{
			setEditMode (newMode, where);
			mode = newMode;
		}
		static int32 modeFor (int32 buttons, int32 modifiers);
		int32 getMode () const { return mode; }
		int32 getBand () const { return band; }
		UValue* onValue () const { return values[3]; }

	private:
		bool bindBand ();
		PDeviceNode* device = nullptr; ///< counted
		UValue* values[4] = {};     ///< q, gain, freq, on
		UPoint pressPoint;
		int32 pressQ = 0;
		int32 mode = 0;
		int32 band = 0;
	};

	EqualizerDisplay (const URect& frame, PDeviceNode* device, CmObject* watched, IKPXEQGraphic2* source);
	/** Shares the watched object (a dependent of it) and the curve source,
	 * copies the point count and the binding; a curve and, when shown, a
	 * spectrum of its own. A drag in progress stays the original's. */
	EqualizerDisplay (const EqualizerDisplay& other);
	~EqualizerDisplay () override;

	bool isBound () const { return bound; }
	int32 getBandCount () const;
	bool isBandOn (int32 band) const;
	/** The band's handle in plot pixels; false for a band that is off. */
	bool bandPosition (int32 band, UPoint& where) const;
	int32 bandAt (const UPoint& where) const;
	int32 nearestBand (const UPoint& where) const;
	int32 findOffBandForFrequency (float frequency) const;
	int32 findOffBand (float frequency) const;
	bool toggleBand (int32 band, bool on);
	/** The info box's texts: the whole frequency ("999 Hz", "1.00 kHz")
	 * and the gain ("  5.9 dB"). */
	static void bandInfoText (float frequency, float gain, String& left, String& right);
	/** The label box of a band's handle at the point: kind 1 (the selected
	 * band) as wide as "bmEQInfoBackground", kind 0 (the others' numbers) as
	 * "bmEQBandNumberBack", 22 pixels above the point, as high as the info
	 * background, moved inside the plot. False (the box untouched) without
	 * either bitmap. */
	bool bandLabelRect (int32 kind, const UPoint& at, URect& rect) const;
	/** "bmEQInfoBackground" in the box, the frequency centred in its left
	 * half and the gain in its right half. */
	void drawBandInfo (UDrawPort& port, const URect& rect, float frequency, float gain);
	/** The handle's bitmap centred on the point (integer halves). */
	static void drawHandle (UDrawPort& port, UBitmap* bitmap, const UPoint& at);
	int32 getSelectedBand () const { return selectedBand; }
	bool isDragging () const { return dragHandler != nullptr; }
	const std::vector<float>& getCurve () const { return curve; }
	static int32 pendingBand;

	//--- The spectrum behind the curve (the curve source's IKPXEQSpectrum)
	/** On: the two spectra (512 values each) and the controller's idle
	 * ticks, each of which redraws the display; off: both given up. */
	void setSpectrumShown (bool on);
	bool isSpectrumShown () const { return spectrumShown; }
	/** Values of the output (1) or input (0) spectrum last drawn, in dB. */
	const std::vector<float>& getSpectrum (int32 source) const { return source == 1 ? spectrumOut : spectrumIn; }
	int32 handleMessage (FMessage* message) override;

	//--- Pens and the fill: the skin's colours ("EqualizerBandColor" for
	// pens 0 and 1, the spectra's for 2 and 3, "EqualizerFillColor"),
	// looked up anew for each drawing, unless an owner set its own.
	static constexpr int32 kPenCount = 20;
	void setPenWidth (int32 width) { penWidth = std::max<int32> (1, width); }
	/** The pen's colour, with the current width; kept over the skin's. */
	void setPenColor (int32 index, const UColor& color);
	void setFillColor (const UColor& color);
	/** Pen 0 the curve, 1 the selected band's own curve, 2 the output and
	 * 3 the input spectrum; null outside 0 to 19. */
	const UPen* getPen (int32 index) const;
	const UBrush& getFillBrush () const { return fillBrush; }

	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;

protected:
	bool drawScaleLayer (UDrawPort& port) override;
	bool drawCurveLayer (UDrawPort& port) override;

private:
	bool bindCurveSource ();
	bool startBandDrag (const UPoint& where, int32 band);
	void endDrag ();
	void trackDrag ();
	void buildCurvePolygon (class UPolygon& polygon, const float* v, int32 n) const;
	void drawSpectra (UDrawPort& port);
	UValue* bandValue (int32 band, const char8* what) const;
	CmObject* watched = nullptr;        ///< counted
	IKPXEQGraphic2* curveSource = nullptr; ///< counted
	MouseEditHandler* dragHandler = nullptr;
	std::vector<float> curve;
	std::vector<float> spectrumOut;
	std::vector<float> spectrumIn;
	void takeSkinColors ();
	std::vector<UPen> pens = std::vector<UPen> (kPenCount);
	UBrush fillBrush;
	int32 penWidth = 1;
	uint32 ownColors = 0; ///< bit i: pen i an owner's; kOwnFill: the fill
	static constexpr uint32 kOwnFill = 1u << kPenCount;
	int32 pointCount = 512;
	int32 selectedBand = -1;
	bool bound = false;
	bool spectrumShown = false;
};
