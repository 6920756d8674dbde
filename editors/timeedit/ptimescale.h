// The time scale: the horizontal axis every time view shares. It converts
// between a pixel x and a time, holds the zoom (units of its zoom domain per
// pixel) with its limits and a zoom value for controls, keeps its display
// format in step with the transport device, and gives its grid, quantizing
// and grid snapping. Nothing else in the time editors converts between
// pixels and time.
//
// PTimeScaleValue is the scale's zoom value (0 zoomed out to 1000 zoomed
// in), PTimeScaleSnapValue the quantize-step choice, PTimeSnapper the base
// snapper that editors and manipulators call.
//
// Main thread only. The conversions allocate nothing.
#pragma once

#include "editors/timeedit/plinearmap.h"
#include "objects/cmobject.h"
#include "transport/time/ttime.h"
#include "ui/graphics/ucolor.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

class CmObject;
class FDefaults;
class IStringDrawer;
class PTimeEditController;
class PTimeScaleSnapValue;
class PTimeScaleValue;
class UDrawPort;
class GEditUnitController;
class URect;

/** What root scales read of the transport and its device: the device's
 * display-format value (they are its dependents), the type of that format,
 * the display origin, the transport's sample rate, frame-rate type and the
 * transport object itself (they hear its changes). The program's source
 * asks the transport device and the global transport; tests install a stub
 * (and put the previous one back). */
class ITimeScaleTransport
{
public:
	virtual ~ITimeScaleTransport () = default;
	/** The display-format value, or null. */
	virtual UValue* getFormatValue () = 0;
	/** The domain type of the display format (1 seconds when none). */
	virtual int32 getFormatType () = 0;
	/** The time that displays add to every shown time (0 s when none). */
	virtual TTime getDisplayOrigin () = 0;
	/** The transport's sample rate (44100 when none). */
	virtual double getSampleRate () = 0;
	/** The project's frame-rate type (3 when none). */
	virtual int32 getFrameRateType () = 0;
	/** The transport whose changes the scale hears, or null. */
	virtual CmObject* getTransport () = 0;
};

class PTimeScale : public CmObject
{
public:
	DECLARE_CMCLASS (PTimeScale, CmObject)

	enum Flags : int32
	{
		kOption1 = 0x1,             ///< set by the editor's frame when no unit carries unit flag 1
		kSkipFormatNotice = 0x8,    ///< skip the next display-format notification of the transport device
		kGridSnap = 0x10,           ///< the snap mode includes the grid
		kSuspended = 0x20,          ///< follows neither the display format nor the transport
		kZoomChanged = 0x100,       ///< what the last change is about: the zoom
		kDisplayChanged = 0x200,    ///< ... the display domain
		kZoomDomainChanged = 0x400, ///< ... the zoom domain
	};

	/** 2^31 - 1: the whole range always fits into a 32-bit pixel count. */
	static constexpr double kPixelRange = 2147483647.;
	/** The largest (and, negated, the smallest) pixel handed out. */
	static constexpr double kPixelLimit = 2147473647.;

	/** Seconds, 0.05 seconds per pixel, grid snapping on. With a controller
	 * the scale depends on the transport's display format (and follows it
	 * when the global flag is set). */
	explicit PTimeScale (PTimeEditController* controller = nullptr);
	/** Follows the parent (counted, the scale is its dependent): its pixel
	 * offset, tracks, sample rate, zoom domain, range, grid flag and zoom. */
	explicit PTimeScale (PTimeScale* parent);
	/** Controller (uncounted) and parent (counted) kept; its own zoom and
	 * snap values. */
	PTimeScale (const PTimeScale& other);
	~PTimeScale () override;

	//--- Wiring
	PTimeEditController* getController () const { return controller; }
	void setController (PTimeEditController* controller);
	PTimeScale* getParent () const { return parent; }
	void suspend () { flags |= kSuspended; }
	void resume () { flags &= ~kSuspended; }
	bool isSuspended () const { return (flags & kSuspended) != 0; }
	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	//--- Accessors
	/** The display domain, which editors copy into the times they create. */
	const TTimeDomain& getTimeDomain () const { return displayDomain; }
	const TTimeDomain& getZoomDomain () const { return zoomDomain; }
	const TTime& getStart () const { return start; }
	const TTime& getEnd () const { return end; }
	/** Converted into the stored time's domain; nobody is told. A time that
	 * is not finite is ignored. */
	void setStart (const TTime& time);
	void setEnd (const TTime& time);
	const TTime& getOrigin () const { return origin; }
	int32 getPixelOffset () const { return pixelOffset; }
	void setPixelOffset (int32 offset)
	{
		pixelOffset = offset;
		pixelOrigin = offset;
	}
	double getSampleRate () const { return sampleRate; }
	double getUnitsPerPixel () const { return unitsPerPixel; }
	double getMaxUnitsPerPixel () const { return maxUnitsPerPixel; }
	double getMinUnitsPerPixel () const { return minUnitsPerPixel; }
	/** max (max (1, end - start) / (2^31 - 1), the minimum), in zoom units. */
	double getLowerBound () const;
	bool isTimeLinear () const { return !zoomDomain.isMusical (); }
	bool isMusicalLinear () const { return zoomDomain.isMusical (); }
	bool hasSnapValue () const { return snapValue != nullptr; }
	/** Made on first use with the scale as its target (tag 0). */
	PTimeScaleSnapValue* getSnapValue ();
	/** Made on first use, set from the zoom, the scale its target. */
	PTimeScaleValue* getZoomValue ();

	//--- Conversions (inline: they run for every event, line and label of
	// every redraw; they allocate nothing)
	/** The time at pixel x, assigned into the caller's time (its domain
	 * stays). True. */
	bool pixelToTime (int32 x, TTime& out) const
	{
		// A time in a linear zoom's units takes the kept start directly.
		if (inZoomUnits (out.getDomain ())) [[likely]]
			out.setValue (double (x - pixelOffset) * unitsPerPixel + startInZoom);
		else
			assignFromZoom (out, double (x - pixelOffset) * unitsPerPixel + zoomStart ());
		return true;
	}
	/** The exact pixel of the time, held within +-2147473647; false (x left
	 * alone) for a time that is not finite. */
	bool timeToPixelExact (const TTime& time, double& x) const
	{
		const double exact = linearPixel (time);
		if (fitsLinear (time, exact)) [[likely]]
		{
			x = exact;
			return true;
		}
		return timeToPixelRare (time, x);
	}
	/** The exact pixel rounded half away from zero. */
	bool timeToPixel (const TTime& time, int32& x) const
	{
		const double exact = linearPixel (time);
		if (fitsLinear (time, exact)) [[likely]]
		{
			x = roundPixel (exact);
			return true;
		}
		// The rare path answers by value: the caller's pixel stays in a
		// register on the usual one.
		const int64 rare = roundedPixelRare (time);
		if (rare == kNoPixel)
			return false;
		x = int32 (rare);
		return true;
	}
	/** timeToPixel for a time in seconds, without a time object for a zoom
	 * in seconds. */
	bool secondsToPixel (double seconds, int32& x) const
	{
		const double exact = pixelOrigin + (seconds - startInZoom) * pixelsPerUnit;
		if (inZoomUnits (secondsDomain) & (__builtin_fabs (exact) <= kPixelLimit)) [[likely]]
		{
			x = roundPixel (exact);
			return true;
		}
		const int64 rare = roundedPixelRare (TTime (secondsDomain, seconds));
		if (rare == kNoPixel)
			return false;
		x = int32 (rare);
		return true;
	}
	/** The time at pixel x in seconds, without a time object for a zoom in
	 * seconds. */
	double secondsAt (int32 x) const
	{
		if (inZoomUnits (secondsDomain)) [[likely]]
			return double (x - pixelOffset) * unitsPerPixel + startInZoom;
		return secondsAtRare (x);
	}
	/** The map of a linear zoom's conversions (plinearmap.h). A musical
	 * zoom has none (its start moves with the tempo track). */
	using LinearMap = PTimeLinearMap;
	/** False (the map left alone) for a musical zoom. */
	bool getLinearMap (LinearMap& out) const
	{
		if (zoomType < 0)
			return false;
		out = LinearMap {pixelOrigin, startInZoom, pixelsPerUnit, zoomType, zoomPeriodBits};
		return true;
	}
	/** Rounds half away from zero, as every integer pixel of a scale. */
	static int32 roundPixel (double x) { return int32 (x + __builtin_copysign (0.5, x)); }
	static double heldPixel (double x) { return x > kPixelLimit ? kPixelLimit : x < -kPixelLimit ? -kPixelLimit : x; }

	//--- Zoom
	/** Held within [lower bound, maximum]; a change updates the zoom value
	 * and tells the dependents (flag 0x100). Not finite: ignored. */
	void setUnitsPerPixel (double unitsPerPixel);
	void setMaxUnitsPerPixel (double maximum);
	void setMinUnitsPerPixel (double minimum);
	/** The other scale's zoom, converted between seconds and musical zoom
	 * domains when exactly one of them is seconds. */
	void adoptZoom (const PTimeScale& other);
	/** The zoom value's position from the zoom (not while it is edited). */
	void updateZoomValue ();
	/** The zoom as pixels per second: the form the project window stores
	 * ("DataZoom"). Setting ignores what is not finite or not positive. */
	double getPixelsPerSecond () const;
	void setPixelsPerSecond (double pixels);

	//--- Domains
	/** 10 samples (at the scale's rate, else the transport's); 1 to 15 the
	 * linear types; 0 seconds. With a controller, no parent and the global
	 * flag, the transport's format instead. */
	void setDisplayFormat (int32 type);
	void setDisplayDomain (const TTimeDomain& domain);
	/** Both counted; a musical zoom domain takes the new tracks. */
	void setTracks (ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack);
	ITempoTrack* getTempoTrack () const { return tempoTrack; }
	ISignatureTrack* getSignatureTrack () const { return signatureTrack; }
	void setTimeZoomDomain ();
	/** Null arguments mean the scale's own tracks; both are needed. */
	void setMusicalZoomDomain (ITempoTrack* tempoTrack = nullptr, ISignatureTrack* signatureTrack = nullptr);

	//--- Grid
	/** Grid step, subdivision, half and label interval from the zoom and
	 * the display domain. */
	void updateGrid ();
	double getGridStep () const { return gridStep; }
	int32 getGridSubdivision () const { return gridSubdivision; }
	int32 getGridHalf () const { return gridHalf; }
	int32 getLabelInterval () const { return labelInterval; }
	int32 getMinLabelDistance () const { return minLabelDistance; }
	/** 1 to 3. */
	int32 getGridLevel (int32 index) const;
	bool getGridLine (int32 index, int32& x, int32& level) const;
	bool getGridLineExact (int32 index, double& x, int32& level) const;
	/** Vertical lines of the levels from minLevel on across the rectangle,
	 * each level in its colour, at least 6 pixels apart. */
	void drawGrid (UDrawPort& port, const URect& rect, int32 minLevel, const UColor colours[4]) const;
	/** With colour set 0 "editVGridColor", 1 "projVGridColor", 2
	 * "altVGridColor"; other styles draw nothing. */
	void drawGridStyle (UDrawPort& port, const URect& rect, int32 minLevel, int32 style) const;

	/** The ruler's ticks and labels of a linear display across rect (its
	 * bottom the label line) for the update rectangle: ticks of the levels
	 * from minLevel on (when drawTicks) in the palette's colours (null: from
	 * the text colour's brightness), labels through the drawer. */
	void drawLabels (UDrawPort& port, const URect& rect, const URect& update, const UColor& textColour,
	                 const UColor* palette, bool drawTicks, int32 minLevel, IStringDrawer& drawer) const;
	/** The snap value's rows remembered per format, in the editor's
	 * settings ("Scale Mode Seconds", ...); loading holds each stored row
	 * within its format's rows. Nothing without a snap value. */
	void storeSnapSettings (FDefaults& settings);
	void loadSnapSettings (FDefaults& settings);

	//--- Quantizing and snapping (modes 0 nearest, 1 down, 2 up)
	/** In display units; the snap value's row, else row 3. 0 for a row the
	 * display has not. */
	double getQuantizeStep () const;
	/** True; a step of 0 leaves the time alone (and answers false). */
	bool quantizeTime (TTime& time, int32 mode) const;
	bool snapToGrid (TTime& time, int32 mode, bool useSnapValue) const;

	//--- Process-wide
	/** Every root scale with a controller shows the transport's format
	 * (the live edition sets it while it starts). */
	static bool isFollowingGlobalDisplayFormat ();
	static void setFollowGlobalDisplayFormat (bool on);
	/** The source of the transport's state; answers the previous one. Null
	 * puts back the program's own.
	 * The program leaves it unset: its own source reads the running
	 * transport; tests put a stand-in in its place. */
	static ITimeScaleTransport* setTransportSource (ITimeScaleTransport* source);
	static ITimeScaleTransport& getTransportSource ();
	/** The five colour sets (0 edit, 1 project, 2 alternative grid, 3 dark
	 * and 4 light ruler ticks) of four levels each. */
	static const UColor* getColorSet (int32 set);
	/** Reads the twenty colours from the current skin (the start-up hook
	 * "PTimeScaleColors"); a colour the skin lacks keeps its fallback. */
	static void loadSkinColors ();
	/** Every set back to its fallbacks. */
	static void resetColors ();

	//--- CmObject
	void updateFrom (CmObject* sender, int32 message) override;
	/** Clears the three change bits. */
	void onChangeDone (int32 message) override;

private:
	PTimeEditController* controller = nullptr;
	PTimeScale* parent = nullptr;
	TTimeDomain displayDomain;
	TTimeDomain zoomDomain;
	TTime start;
	TTime end;
	TTime origin;
	ITempoTrack* tempoTrack = nullptr;
	ISignatureTrack* signatureTrack = nullptr;
	double sampleRate = 0.;
	int32 flags = 0;
	double unitsPerPixel = 0.;
	double pixelsPerUnit = 0.; ///< 1 / unitsPerPixel, for the conversions
	double gridStep = 1.;
	int32 gridSubdivision = 0;
	int32 gridHalf = 0;
	int32 labelInterval = 1;
	PTimeScaleSnapValue* snapValue = nullptr;
	double maxUnitsPerPixel = 100000.;
	double minUnitsPerPixel = 0.;
	PTimeScaleValue* zoomValue = nullptr;
	int32 minLabelDistance = 100;
	int32 pixelOffset = 0;
	double startInZoom = 0.;                ///< the start read in a linear zoom domain
	double pixelOrigin = 0.;                ///< the pixel offset as a double
	int32 zoomType = TTimeDomain::kSeconds; ///< of a linear zoom, -1 for a musical one
	uint64 zoomPeriodBits = periodBits (1.); ///< the period's bits
	UValue* formatValue = nullptr; ///< the display-format value depended on
	CmObject* transport = nullptr; ///< the transport depended on

	/** Times of this domain count in zoom units already (a linear zoom). */
	bool inZoomUnits (const TTimeDomain& domain) const
	{
		// One branch: the type and the period's bits against the kept ones
		// (periods are positive and finite, so equal bits mean equal
		// periods).
		return ((uint32 (domain.getType ()) ^ uint32 (zoomType)) | (periodBits (domain.getPeriod ()) ^ zoomPeriodBits)) == 0;
	}
	static uint64 periodBits (double period) { return __builtin_bit_cast (uint64, period); }
	/** The start in zoom units: kept for a linear zoom, read through the
	 * tempo track for a musical one. */
	double zoomStart () const { return zoomType < 0 ? musicalStart () : startInZoom; }
	/** The conversions' rare paths, kept out of line. */
	[[gnu::cold]] double musicalStart () const;
	[[gnu::cold]] double inZoom (const TTime& time) const;
	[[gnu::cold]] void assignFromZoom (TTime& out, double units) const;
	/** A pixel beyond the 32-bit range is held within it; false for a
	 * time that is not finite. */
	[[gnu::cold]] bool holdPixel (double units, double exact, double& x) const;
	/** The pixel of a time read as counting in a linear zoom's units. */
	double linearPixel (const TTime& time) const
	{
		return pixelOrigin + (time.getValue () - startInZoom) * pixelsPerUnit;
	}
	/** Whether the time counts in those units and its pixel is within the
	 * range (a time that is not a number fails too): one branch for both,
	 * everything else out of line. */
	bool fitsLinear (const TTime& time, double exact) const
	{
		return inZoomUnits (time.getDomain ()) & (__builtin_fabs (exact) <= kPixelLimit);
	}
	/** The conversions for a time in another unit, a musical zoom or a
	 * pixel beyond the range. */
	[[gnu::cold]] bool timeToPixelRare (const TTime& time, double& x) const;
	/** The rounded pixel of the rare path, kNoPixel for a time that is not
	 * finite. */
	[[gnu::cold]] int64 roundedPixelRare (const TTime& time) const;
	static constexpr int64 kNoPixel = -0x7FFFFFFFFFFFFFFFll - 1;
	[[gnu::cold]] double secondsAtRare (int32 x) const;
	/** The start, type and period of a linear zoom domain, kept for the
	 * conversions (type -1 for a musical zoom: nothing is in its units). */
	void keepStart ()
	{
		startInZoom = start.valueIn (zoomDomain);
		zoomType = zoomDomain.isMusical () ? -1 : zoomDomain.getType ();
		zoomPeriodBits = periodBits (zoomDomain.getPeriod ());
	}
	void followTransport (bool on);
	void reactToTransport ();
	void reactToZoomValue ();
	void reactToParent ();
	/** The start read in the zoom domain, moved by the display origin when
	 * shifted. */
	double startUnits (bool shifted) const;
	/** Whether grid and quantize points count from the display origin. */
	bool originApplies () const;
	TTime displayOrigin () const;
	double exactPixel (double zoomUnits, double startZoom) const;
	void switchZoomDomain (const TTimeDomain& next);
	bool isRootLinked () const;
	bool followsGlobalFormat () const;
	void computeLabelInterval ();
};

/** The zoom value of a scale: 0 zoomed out to 1000 zoomed in. The scale
 * (not counted) is its target; moving it asks the scale's controller to
 * zoom, and its edit brackets tell the controller that a zoom gesture runs. */
class PTimeScaleValue : public UIntValue
{
public:
	DECLARE_CMCLASS (PTimeScaleValue, UIntValue)

	explicit PTimeScaleValue (PTimeScale* scale = nullptr) : UIntValue (0, 1000), scale (scale) {}
	PTimeScaleValue (const PTimeScaleValue& other) = default;

	PTimeScale* getScale () const { return scale; }
	void forgetScale () { scale = nullptr; }
	void setValue (int32 value) override { UIntValue::setValue (value); }
	void beginEdit () override;
	void endEdit (bool final) override;

	/** log2 (35): the exponent of the control's law. */
	static constexpr double kExponent = 5.129283016944966;

private:
	PTimeScale* scale = nullptr;
};

/** The quantize-step choice of a scale: the rows of its display format,
 * remembering the chosen row of each format (seconds, frames, film,
 * musical and samples; initially 3, 3, 3, 0 and 3). The integer value is
 * the current row. */
class PTimeScaleSnapValue : public UStringListValue
{
public:
	DECLARE_CMCLASS (PTimeScaleSnapValue, UStringListValue)

	enum Category : int32
	{
		kNone = -1,
		kMusical = 0,
		kSecondsRows = 1,
		kFrameRows = 2,
		kFilmRows = 3,
		kSampleRows = 4,
	};

	/** With a scale the rows of its format are loaded at once. */
	explicit PTimeScaleSnapValue (PTimeScale* scale = nullptr);
	PTimeScaleSnapValue (const PTimeScaleSnapValue& other) = default;

	int32 getCategory () const { return category; }
	/** The remembered row of a category (0 to 4). */
	int32 getRememberedRow (int32 category) const;
	void setRememberedRow (int32 category, int32 row);
	/** Loads the rows of the scale's display format (a subject that is no
	 * scale is ignored). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The category of a display type (-1 for one without rows). */
	static int32 categoryOf (int32 type);
	/** The number of rows of a category (0 for none). */
	static int32 rowCount (int32 category);
	/** The five keys with their defaults where the group has none. */
	static void registerDefaults (FDefaults& settings);
	/** The five keys: the current row for the current category, else the
	 * remembered ones. */
	void storeSettings (FDefaults& settings);
	/** The rows of the scale's format loaded anew, selecting the
	 * remembered row of its category. */
	void reload (PTimeScale* scale)
	{
		category = kNone;
		updateFrom (reinterpret_cast<CmObject*> (scale), 1);
	}
	/** The settings key of a category. */
	static const char8* settingsKey (int32 category);

private:
	int32 category = kNone;
	int32 remembered[5] = {0, 3, 3, 3, 3};
};

/** The base snapper: it quantizes on the scale of its owner's edit
 * controller. The owner (an edit unit controller) is not counted. */
class PTimeSnapper : public CmObject
{
public:
	DECLARE_CMCLASS (PTimeSnapper, CmObject)

	explicit PTimeSnapper (GEditUnitController* owner = nullptr) : owner (owner) {}
	PTimeSnapper (const PTimeSnapper& other) = default;

	GEditUnitController* getUnitController () const { return owner; }
	/** The scale of the owner's time edit controller, or null. */
	PTimeScale* getTimeScale () const;

	//--- Slot order
	/** Quantizes on the scale; true. */
	virtual bool snapTime (TTime& time, CmObject* dragData, int32 mode);
	/** False while suppressed; x unchanged when the controller's snap
	 * switch is missing or off; else x snapped through snapTime. */
	virtual bool snapPixel (int32& x, CmObject* dragData);
	virtual bool isSnapSuppressed () { return false; }
	virtual bool isSnapActive (CmObject* dragData) { return false; }
	virtual void setReferenceTime (const TTime& time) {}
	virtual void clearReferenceOffset () {}
	/** None here. */
	virtual UValue* getModeValue () const { return nullptr; }

protected:
	GEditUnitController* owner = nullptr;
};
