/*
 * Keeps the mapping between times and pixels for a time ruler, chooses grid and label spacing for
 * the current zoom, and snaps times to steps. Positions are counted in the zoom domain (seconds or
 * ticks) while grid and snap steps are counted in the display domain, so zoom, format and
 * transport changes meet in setUnitsPerPixel, which clamps, rebuilds the grid and then notifies. A
 * scale with a parent copies its zoom, range and grid-snap flag on each notice, reading change
 * flags that onChangeDone clears afterwards. The two value classes present zoom and snap step as
 * editable values, and the snapper applies the scale's quantizing to times and pixels. The colour
 * sets and the transport source are shared by all scales.
 */
#include "editors/timeedit/ptimescale.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "framework/edit/geditcontroller.h"
#include "transport/tgtransport.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttimedomainvalue.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ulinebatch.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

DEFINE_FCLASS (PTimeScale, &CmObject::metaClass, 1);
DEFINE_UVALUE_CLASS (PTimeScaleValue, &UIntValue::metaClass, 1);
DEFINE_UVALUE_CLASS (PTimeScaleSnapValue, &UStringListValue::metaClass, 1);
DEFINE_FCLASS (PTimeSnapper, &CmObject::metaClass, 1);

namespace
{

//------------------------------------------------------------------------
// The program's view of the transport: the transport device and the
// global transport.
//------------------------------------------------------------------------
class ScaleTransportOfProgram : public ITimeScaleTransport
{
public:
	UValue* getFormatValue () override
	{
		TransportDevice* device = TransportDevice::instance ();
		return device ? device->getTimeFormat () : nullptr;
	}
	int32 getFormatType () override
	{
		TransportDevice* device = TransportDevice::instance ();
		// With no device, or a device without a format, the display falls back to seconds.
		return device && device->getTimeFormat () ? device->getTimeFormat ()->getDomain ().getType ()
		                                          : TTimeDomain::kSeconds;
	}
	TTime getDisplayOrigin () override
	{
		TransportDevice* device = TransportDevice::instance ();
		return device ? device->getDisplayTimeOffset () : TTime ();
	}
	double getSampleRate () override
	{
		TGTransport* transport = TGTransport::current ();
		// The fallback rate keeps a sample display usable while there is no transport.
		return transport ? transport->getSampleRate () : 44100.;
	}
	int32 getFrameRateType () override
	{
		TGTransport* transport = TGTransport::current ();
		return transport ? transport->getFrameRateType () : TTimeDomain::kFrames25;
	}
	CmObject* getTransport () override { return TGTransport::current (); }
};

ScaleTransportOfProgram& scaleProgramTransport ()
{
	static ScaleTransportOfProgram source;
	return source;
}

// Null stands for the program's own transport, see getTransportSource. The pointer is borrowed, so
// whoever sets a source must keep it alive while it is installed.
ITimeScaleTransport* scaleTransportSource = nullptr;
std::atomic<bool> scaleFollowsGlobalFormat{false};

bool scaleIsFrameRate (int32 type)
{
	// Relies on the order of the TTimeDomain constants: the frame rates form two separate runs,
	// and a constant inserted between them changes what counts as a frame rate.
	return (type >= TTimeDomain::kFrames24 && type <= TTimeDomain::kFrames30Drop) ||
	       (type >= TTimeDomain::kGlobalFrames && type <= TTimeDomain::kFrames60);
}

bool scaleIsFilm (int32 type)
{
	return type == TTimeDomain::kFeet16mm || type == TTimeDomain::kFeet35mm;
}

bool scaleIsLinearDisplay (int32 type)
{
	// Also a test on constant order: display types are those from kSeconds up to kFrames60.
	return type >= TTimeDomain::kSeconds && type <= TTimeDomain::kFrames60;
}

/** The transport's format as a display type (a type without a display
 * counts as seconds). */
int32 scaleTransportFormat ()
{
	const int32 type = PTimeScale::getTransportSource ().getFormatType ();
	return scaleIsLinearDisplay (type) ? type : TTimeDomain::kSeconds;
}

//------------------------------------------------------------------------
// Grid tables: a row is the step (display units), the subdivision and,
// for the frame tables, the half.
//------------------------------------------------------------------------
struct ScaleGridRow
{
	// Lines lie one step apart. Each line whose index divides by the subdivision is level 3, and
	// each that divides by the half is level 2. A half of 0 means there is no middle level.
	double step;
	int32 subdivision;
	int32 half;
};

// Seconds, with the terminating row of zeros (index 17).
constexpr ScaleGridRow kScaleSecondsRows[] = {
    {0.001, 10, 0}, {0.01, 10, 0}, {0.1, 10, 0}, {1, 10, 0},   {2, 5, 0},      {5, 12, 0},
    {10, 6, 0},     {20, 6, 0},    {30, 8, 0},   {60, 10, 0},  {120, 5, 0},    {300, 12, 0},
    {600, 6, 0},    {1200, 6, 0},  {1800, 8, 0}, {3600, 6, 0}, {86400, 24, 0}, {0, 0, 0},
};
// Rows must stay in ascending order of step, because the searches stop at the first larger one.
// The count keeps scaleSearchRows from ending on the row of zeros.
constexpr int32 kScaleSecondsRowCount = 17; // without the terminating row

// The row {1, 24, 6} draws a line for each frame, a level-2 line every 6 frames and a level-3 line
// every 24, which is one second at this rate.
constexpr ScaleGridRow kScaleFrames24[] = {{0.0125, 10, 5}, {0.1, 10, 5}, {1, 24, 6}, {6, 4, 0}, {24, 5, 0}};
constexpr ScaleGridRow kScaleFrames25[] = {{0.0125, 10, 5}, {0.1, 10, 5}, {1, 25, 5}, {5, 5, 0}, {25, 5, 0}};
constexpr ScaleGridRow kScaleFrames30[] = {{0.0125, 10, 5}, {0.1, 10, 5}, {1, 30, 10}, {10, 3, 1}, {30, 5, 0}};

constexpr ScaleGridRow kScaleFilm16[] = {
    {1, 10, 0},       {2, 10, 0},       {8, 10, 0},       {10, 8, 0},       {20, 8, 0},      {80, 10, 0},
    {200, 10, 0},     {400, 10, 0},     {800, 10, 0},     {2000, 10, 0},    {4000, 10, 0},   {8000, 10, 0},
    {16000, 10, 0},   {32000, 10, 0},   {64000, 10, 0},   {128000, 10, 0},  {256000, 10, 0}, {512000, 10, 0},
    {1024000, 10, 0}, {2048000, 10, 0}, {4096000, 10, 0}, {8192000, 10, 0},
};

constexpr ScaleGridRow kScaleFilm35[] = {
    {1, 8, 0},       {2, 8, 0},       {4, 8, 0},        {8, 8, 0},        {16, 8, 0},
    {64, 10, 0},     {320, 10, 0},    {640, 10, 0},     {1280, 10, 0},    {2560, 10, 0},
    {6400, 10, 0},   {12800, 10, 0},  {25600, 10, 0},   {64000, 10, 0},   {128000, 10, 0},
    {256000, 10, 0}, {640000, 10, 0}, {1280000, 10, 0}, {2560000, 10, 0},
};

/** The first row whose step exceeds o, else the last row. */
template <size_t N> const ScaleGridRow& scaleSearchRows (const ScaleGridRow (&rows)[N], double o, size_t count = N)
{
	// The comparison is strict: in the seconds table o = 1 picks step 2, not 1. An o beyond the
	// table keeps the last row, so the lines then move closer together than ten pixels.
	for (size_t i = 0; i < count; i++)
		if (rows[i].step > o)
			return rows[i];
	return rows[count - 1];
}

// An odd subdivision has no line at its middle: 10 gives 5, while 5 gives 0 and so no level-2
// lines.
int32 scaleEvenHalf (int32 subdivision)
{
	return subdivision % 2 == 0 ? subdivision / 2 : 0;
}

//------------------------------------------------------------------------
// The colour sets of grid lines and ruler ticks.
//------------------------------------------------------------------------
constexpr const char8* kScaleColorSetNames[5] = {"editVGridColor", "projVGridColor", "altVGridColor", "darkScaleColors",
                                                 "liteScaleColors"};
// Rows follow the order of kScaleColorSetNames. The column is the grid level, so drawGrid takes
// its pens from columns 1 to 3.
constexpr uint32 kScaleColorFallbacks[5][4] = {
    {0xFFDEDEDE, 0xFFC8C8C8, 0xFFB4B4B4, 0xFF8C8C8C}, {0xFFEBEBEB, 0xFFC8C8C8, 0xFFB4B4B4, 0xFF8C8C8C},
    {0xFF6E6E6E, 0xFF787878, 0xFF8C8C8C, 0xFFB4B4B4}, {0xFFA0A0A0, 0xFF787878, 0xFF505050, 0xFF000000},
    {0xFFEBEBEB, 0xFFDEDEDE, 0xFFC8C8C8, 0xFFFFFFFF},
};

// The sets live inside the function so that they are filled with the fallbacks on first use,
// whichever caller comes first. loadSkinColors later overwrites them in place.
UColor (&scaleColorSets ())[5][4]
{
	static UColor sets[5][4];
	static bool made = false;
	if (!made)
	{
		made = true;
		for (int32 s = 0; s < 5; s++)
			for (int32 k = 0; k < 4; k++)
				sets[s][k] = UColor (kScaleColorFallbacks[s][k]);
	}
	return sets;
}

} // namespace

VD_ONE_TIME_HOOK (true, ptimescaleColorsHook, "PTimeScaleColors", 50)
{
	PTimeScale::loadSkinColors ();
	return true;
}

//------------------------------------------------------------------------
// PTimeScale: construction and wiring
//------------------------------------------------------------------------
PTimeScale::PTimeScale (PTimeEditController* owner) : controller (owner)
{
	// Must be set before setUnitsPerPixel, which clamps against it through getLowerBound.
	minUnitsPerPixel = 1. / kPixelRange;
	setUnitsPerPixel (0.05);
	flags |= kGridSnap;
	if (controller)
	{
		followTransport (true);
		// Feeds the current format through the same path as a later change, so the first format
		// and the following ones are treated alike.
		if (formatValue)
			updateFrom (formatValue, 1);
		if (!parent && followsGlobalFormat ())
			setDisplayFormat (scaleTransportFormat ());
	}
}

// Builds a scale that follows another one. It holds a reference to the parent and registers as its
// dependent, and the destructor undoes both. The parent's display format is not taken over, so the
// two scales can show the same range in different units.
PTimeScale::PTimeScale (PTimeScale* followed) : parent (followed)
{
	minUnitsPerPixel = 1. / kPixelRange;
	setUnitsPerPixel (0.05);
	flags |= kGridSnap;
	if (!parent)
		return;
	parent->addRef ();
	parent->addDependent (this);
	setPixelOffset (parent->pixelOffset);
	setTracks (parent->tempoTrack, parent->signatureTrack);
	sampleRate = parent->sampleRate;
	// A sample domain carries the rate in its period, so it has to be rebuilt once the parent's
	// rate is known.
	if (displayDomain.getType () == TTimeDomain::kSamples && sampleRate > 0)
		setDisplayFormat (TTimeDomain::kSamples);
	// Assigned directly instead of through switchZoomDomain, since nothing here needs converting
	// and adoptZoom sets the zoom at the end. A change to start or zoomDomain is followed by
	// keepStart throughout this code.
	zoomDomain = parent->zoomDomain;
	start = parent->start;
	end = parent->end;
	keepStart ();
	setFlag (kGridSnap, (parent->flags & kGridSnap) != 0);
	const double range = end.valueIn (zoomDomain) - start.valueIn (zoomDomain);
	minUnitsPerPixel = std::max (1., range) / kPixelRange;
	adoptZoom (*parent);
}

// The format value and the transport are left out of the initializer list, because the copy must
// register itself as a dependent of both through followTransport. The order of the steps in the
// body matters, as the display domain, the snap rows and the zoom depend on one another.
PTimeScale::PTimeScale (const PTimeScale& other)
    : CmObject (other), controller (other.controller), parent (other.parent), origin (other.origin),
      sampleRate (other.sampleRate), flags (other.flags), labelInterval (other.labelInterval),
      maxUnitsPerPixel (other.maxUnitsPerPixel), minLabelDistance (other.minLabelDistance),
      pixelOffset (other.pixelOffset), pixelOrigin (other.pixelOrigin)
{
	start = other.start;
	end = other.end;
	keepStart ();
	const double range = end.valueIn (other.zoomDomain) - start.valueIn (other.zoomDomain);
	minUnitsPerPixel = std::max (1., range) / kPixelRange;
	unitsPerPixel = other.unitsPerPixel;
	pixelsPerUnit = other.pixelsPerUnit;
	if (parent)
	{
		parent->addRef ();
		parent->addDependent (this);
	}
	if (controller)
	{
		followTransport (true);
		if (formatValue)
			updateFrom (formatValue, 1);
	}
	// The remembered rows must be in place before setDisplayDomain below, which may switch the
	// snap list to another category and read its row from them.
	if (other.snapValue)
	{
		getSnapValue ();
		for (int32 c = 0; c < 5; c++)
			snapValue->setRememberedRow (c, other.snapValue->getRememberedRow (c));
	}
	setDisplayDomain (other.displayDomain);
	// The row in use can differ from the remembered one, which is written only when a category is
	// left, so it is copied separately once the list fits the domain.
	if (snapValue && other.snapValue)
		snapValue->UIntValue::setValue (other.snapValue->getValue ());
	zoomDomain = other.zoomDomain;
	keepStart ();
	// For a scale with a parent, the parent's tracks win over those of the copied scale.
	const PTimeScale& tracks = parent ? *parent : other;
	setTracks (tracks.tempoTrack, tracks.signatureTrack);
	if (other.zoomValue)
		getZoomValue ();
	// setDisplayDomain ran before the zoom domain was set, so this call restores the zoom under
	// the final limits and rebuilds the grid in the final units.
	setUnitsPerPixel (other.unitsPerPixel);
}

PTimeScale::~PTimeScale ()
{
	followTransport (false);
	if (parent)
	{
		parent->removeDependent (this);
		parent->release ();
	}
	if (zoomValue)
	{
		// The value is reference counted and may outlive the scale, so its link back is cut before
		// the release.
		zoomValue->forgetScale ();
		zoomValue->setTarget (nullptr, 0, false);
		zoomValue->release ();
	}
	if (snapValue)
	{
		snapValue->setTarget (nullptr, 0, false);
		snapValue->release ();
	}
	setTracks (nullptr, nullptr);
}

// Can be called repeatedly in either direction: a pointer that is set means this scale is already
// registered, so it is never registered twice. Switching off works on the stored pointers and not
// on the current source, which may have been replaced since.
void PTimeScale::followTransport (bool on)
{
	ITimeScaleTransport& source = getTransportSource ();
	if (on)
	{
		if (!formatValue)
			if ((formatValue = source.getFormatValue ()))
				formatValue->addDependent (this);
		if (!transport)
			if ((transport = source.getTransport ()))
				transport->addDependent (this);
		return;
	}
	// The member is already null when removeDependent runs, so code reached from there no longer
	// sees the old value.
	if (formatValue)
		std::exchange (formatValue, nullptr)->removeDependent (this);
	if (transport)
		std::exchange (transport, nullptr)->removeDependent (this);
}

void PTimeScale::setController (PTimeEditController* owner)
{
	if (owner == controller)
		return;
	// Swapping one controller for another keeps the registrations. They change only when the scale
	// gains its first controller or loses its last one.
	const bool had = controller != nullptr;
	controller = owner;
	if (!had)
		followTransport (true);
	else if (!controller)
		followTransport (false);
	if (controller && !parent && followsGlobalFormat ())
		setDisplayFormat (scaleTransportFormat ());
}

bool PTimeScale::isFollowingGlobalDisplayFormat ()
{
	return scaleFollowsGlobalFormat.load ();
}

void PTimeScale::setFollowGlobalDisplayFormat (bool on)
{
	// Stores the switch without telling any scale. A scale applies it the next time its display
	// format or domain is set.
	scaleFollowsGlobalFormat.store (on);
}

// Returns the previous source so that a caller can put it back. Null brings back the program's
// transport. Scales that are already registered stay with the old source's objects until they stop
// following and start again.
ITimeScaleTransport* PTimeScale::setTransportSource (ITimeScaleTransport* source)
{
	ITimeScaleTransport* previous = scaleTransportSource;
	scaleTransportSource = source;
	return previous;
}

ITimeScaleTransport& PTimeScale::getTransportSource ()
{
	return scaleTransportSource ? *scaleTransportSource : scaleProgramTransport ();
}

bool PTimeScale::followsGlobalFormat () const
{
	// A scale with a parent, or one without a controller, keeps its own format even when the
	// global switch is on.
	return controller && !parent && isFollowingGlobalDisplayFormat ();
}

// The root of the parent chain decides for all scales below it. A root without a controller counts
// as not linked.
bool PTimeScale::isRootLinked () const
{
	const PTimeScale* root = this;
	while (root->parent)
		root = root->parent;
	return root->controller && !root->controller->isTransportIndependent ();
}

TTime PTimeScale::displayOrigin () const
{
	// A linked scale shows the transport's offset and ignores its own origin member, which counts
	// only for an independent one.
	return isRootLinked () ? getTransportSource ().getDisplayOrigin () : origin;
}

// On a linked scale the origin is left out for film displays and for a musical zoom domain. On an
// independent scale it applies in each format.
bool PTimeScale::originApplies () const
{
	return !isRootLinked () || (!scaleIsFilm (displayDomain.getType ()) && !zoomDomain.isMusical ());
}

//------------------------------------------------------------------------
// Accessors
//------------------------------------------------------------------------
void PTimeScale::setStart (const TTime& time)
{
	// A NaN or infinite time is dropped and the old start stays, since start enters each pixel
	// calculation.
	if (std::isfinite (time.getValue ()))
	{
		start.assign (time);
		keepStart ();
	}
}

void PTimeScale::setEnd (const TTime& time)
{
	if (std::isfinite (time.getValue ()))
		end.assign (time);
}

// The finest zoom allowed, in units per pixel. It keeps the whole range within kPixelRange pixels:
// a range of 7200 units gives at least 7200 / kPixelRange. A range below 1, or a reversed one,
// counts as 1.
double PTimeScale::getLowerBound () const
{
	const double range = end.valueIn (zoomDomain) - start.valueIn (zoomDomain);
	return std::max (std::max (1., range) / kPixelRange, minUnitsPerPixel);
}

// Created on first request, and its existence changes behaviour: without it getQuantizeStep uses
// row 3 and snapToGrid works on the visible grid lines.
PTimeScaleSnapValue* PTimeScale::getSnapValue ()
{
	if (!snapValue)
	{
		snapValue = new PTimeScaleSnapValue (this);
		snapValue->setTarget (this, 0, false);
	}
	return snapValue;
}

PTimeScaleValue* PTimeScale::getZoomValue ()
{
	if (!zoomValue)
	{
		zoomValue = new PTimeScaleValue (this);
		// The value gets its position before the scale becomes its target, so that filling it in
		// does not come back as a request to zoom.
		updateZoomValue ();
		zoomValue->setTarget (this, 0, false);
	}
	return zoomValue;
}

//------------------------------------------------------------------------
// Conversions
//------------------------------------------------------------------------
double PTimeScale::startUnits (bool shifted) const
{
	if (!shifted)
		return start.valueIn (zoomDomain);
	// The origin is added as a time, before the conversion. With a musical zoom domain the
	// conversion depends on the tempo track, so adding converted amounts could give another
	// result.
	TTime moved (start);
	moved.add (displayOrigin ());
	return moved.valueIn (zoomDomain);
}

double PTimeScale::musicalStart () const
{
	return start.valueIn (zoomDomain);
}

double PTimeScale::inZoom (const TTime& time) const
{
	return time.valueIn (zoomDomain);
}

void PTimeScale::assignFromZoom (TTime& out, double units) const
{
	// Writes into the domain that out already has, so the caller chooses the unit by the domain it
	// passes in.
	out.setValue (TTimeDomain::convert (zoomDomain, out.getDomain (), units));
}

// Handles the pixels that do not fit. A time that is not finite has no pixel and leaves x
// untouched, while a finite time that is merely too far away gets a pixel held at the limit.
bool PTimeScale::holdPixel (double units, double exact, double& x) const
{
	if (!std::isfinite (units) || std::isnan (exact))
		return false;
	x = heldPixel (exact);
	return true;
}

bool PTimeScale::timeToPixelRare (const TTime& time, double& x) const
{
	// A time already in zoom units skips the conversion.
	const double units = inZoomUnits (time.getDomain ()) ? time.getValue () : inZoom (time);
	const double exact = pixelOrigin + (units - zoomStart ()) * pixelsPerUnit;
	// NaN fails both comparisons, so it also goes on to holdPixel, which refuses it.
	if (exact >= -kPixelLimit && exact <= kPixelLimit)
	{
		x = exact;
		return true;
	}
	return holdPixel (units, exact, x);
}

int64 PTimeScale::roundedPixelRare (const TTime& time) const
{
	double exact = 0.;
	// kNoPixel marks a time without a pixel, so callers must test for it before calculating with
	// the result.
	if (!timeToPixelRare (time, exact))
		return kNoPixel;
	return roundPixel (exact);
}

double PTimeScale::secondsAtRare (int32 x) const
{
	TTime time (secondsDomain, 0.);
	pixelToTime (x, time);
	return time.getValue ();
}

double PTimeScale::exactPixel (double zoomUnits, double startZoom) const
{
	return heldPixel (pixelOrigin + (zoomUnits - startZoom) * pixelsPerUnit);
}

//------------------------------------------------------------------------
// Zoom
//------------------------------------------------------------------------
void PTimeScale::setUnitsPerPixel (double value)
{
	if (!std::isfinite (value))
		return;
	const double lower = getLowerBound ();
	const double next = value < lower ? lower : std::min (value, maxUnitsPerPixel);
	// Sets or clears the flag, so a mark left from before cannot cause a notice for an unchanged
	// zoom.
	setFlag (kZoomChanged, next != unitsPerPixel);
	unitsPerPixel = next;
	pixelsPerUnit = 1. / next;
	// Comes before the notice, so dependents that redraw at once find the new grid.
	updateGrid ();
	if (flags & kZoomChanged)
	{
		updateZoomValue ();
		notifyChanged (1);
	}
}

void PTimeScale::setMaxUnitsPerPixel (double maximum)
{
	if (!std::isfinite (maximum) || maximum < minUnitsPerPixel || maximum == maxUnitsPerPixel)
		return;
	// Stored first, because setUnitsPerPixel clamps against it. If the zoom still fits, only the
	// zoom value moves, since the same zoom is now a different fraction of the span.
	maxUnitsPerPixel = maximum;
	if (maximum < unitsPerPixel)
		setUnitsPerPixel (maximum);
	else
		updateZoomValue ();
}

void PTimeScale::setMinUnitsPerPixel (double minimum)
{
	if (!std::isfinite (minimum) || minimum <= 0. || minimum >= maxUnitsPerPixel || minimum == minUnitsPerPixel)
		return;
	minUnitsPerPixel = minimum;
	const double lower = getLowerBound ();
	if (lower == minimum)
		return;
	if (lower > unitsPerPixel)
		setUnitsPerPixel (minimum);
	else
		updateZoomValue ();
}

void PTimeScale::adoptZoom (const PTimeScale& other)
{
	double value = other.unitsPerPixel;
	// Seconds per pixel and ticks per pixel cannot be compared directly. The amount is converted
	// as a position counted from 0, so with a varying tempo it reflects the tempo at the
	// beginning.
	if (other.zoomDomain.isMusical () != zoomDomain.isMusical ())
		value = TTimeDomain::convert (other.zoomDomain, zoomDomain, value);
	setUnitsPerPixel (value);
}

double PTimeScale::getPixelsPerSecond () const
{
	const double seconds = TTimeDomain::convert (zoomDomain, secondsDomain, unitsPerPixel);
	return seconds > 0. ? 1. / seconds : 0.;
}

void PTimeScale::setPixelsPerSecond (double pixels)
{
	if (!std::isfinite (pixels) || !(pixels > 0.))
		return;
	// In a seconds zoom domain, 100 pixels per second become 0.01 units per pixel.
	setUnitsPerPixel (TTimeDomain::convert (secondsDomain, zoomDomain, 1. / pixels));
}

// Inverse of reactToZoomValue: the finest zoom gives 1 and the coarsest gives 0, with a power
// curve between them. During an edit the value is left alone, so that it does not move under the
// user's hand.
void PTimeScale::updateZoomValue ()
{
	if (!zoomValue || zoomValue->isEditing ())
		return;
	const double lower = getLowerBound ();
	const double span = maxUnitsPerPixel - lower;
	// With no room between the limits the ratio is 0, which places the value at its finest end and
	// avoids dividing by zero.
	const double ratio = span > 0. ? std::clamp ((unitsPerPixel - lower) / span, 0., 1.) : 0.;
	const double n = 1. - std::pow (ratio, 1. / PTimeScaleValue::kExponent);
	zoomValue->setNormalized (float (n));
}

void PTimeScale::reactToZoomValue ()
{
	if (!zoomValue || !controller)
		return;
	// The value counts in thousandths, so 1000 is the finest zoom and 0 the coarsest.
	const double n = zoomValue->getValue () / 1000.;
	const double lower = getLowerBound ();
	const double wanted =
	    lower + (maxUnitsPerPixel - lower) * std::pow (std::max (0., 1. - n), PTimeScaleValue::kExponent);
	// Differences below a ten-thousandth of the wanted zoom are ignored: at 0.05 that is 0.000005.
	// This keeps small rounding in the value from starting another zoom.
	if (wanted == unitsPerPixel || std::fabs (unitsPerPixel - wanted) < wanted / 10000. || wanted == 0.)
		return;
	// The zoom goes through the controller and is not set here, which is why a scale without a
	// controller does not react to its zoom value.
	controller->zoomTo (true, 2, wanted);
}

//------------------------------------------------------------------------
// Domains
//------------------------------------------------------------------------
void PTimeScale::setDisplayFormat (int32 type)
{
	if (followsGlobalFormat ())
		type = scaleTransportFormat ();
	TTimeDomain domain;
	// The scale's own sample rate takes precedence, and the transport's is used when there is
	// none.
	if (type == TTimeDomain::kSamples)
		domain =
		    TTimeDomain (TTimeDomain::kSamples, sampleRate > 0 ? sampleRate : getTransportSource ().getSampleRate ());
	else if (scaleIsLinearDisplay (type))
		domain.setType (type, 1);
	setDisplayDomain (domain);
}

void PTimeScale::setDisplayDomain (const TTimeDomain& domain)
{
	// setDisplayFormat calls back into this method with the transport's type, so the test fails
	// the second time and the recursion ends after one round.
	if (followsGlobalFormat () && domain.getType () != scaleTransportFormat ())
	{
		setDisplayFormat (scaleTransportFormat ());
		return;
	}
	// The period is compared as well as the type, because a new sample rate changes only the
	// period. Musical domains are refused: they serve for zooming, not for display.
	if (domain.isMusical () ||
	    (domain.getType () == displayDomain.getType () && domain.getPeriod () == displayDomain.getPeriod ()))
		return;
	displayDomain = domain;
	// Passes the current zoom on purpose, to rebuild the grid in the new display units.
	setUnitsPerPixel (unitsPerPixel);
	flags |= kDisplayChanged;
	notifyChanged (1);
	if (snapValue)
		snapValue->updateFrom (this, 1);
}

void PTimeScale::setTracks (ITempoTrack* tempo, ISignatureTrack* signature)
{
	// The new tracks are referenced before the old ones are released, so passing the tracks
	// already held cannot destroy them in between.
	if (tempo)
		tempo->addRef ();
	if (signature)
		signature->addRef ();
	if (tempoTrack)
		tempoTrack->release ();
	if (signatureTrack)
		signatureTrack->release ();
	tempoTrack = tempo;
	signatureTrack = signature;
	// A musical zoom domain names its tracks, so it must be replaced when they change.
	if (tempo && signature && zoomDomain.isMusical ())
		setMusicalZoomDomain (tempo, signature);
}

void PTimeScale::setTimeZoomDomain ()
{
	if (zoomDomain.getType () == TTimeDomain::kSeconds)
		return;
	switchZoomDomain (TTimeDomain ());
}

void PTimeScale::setMusicalZoomDomain (ITempoTrack* tempo, ISignatureTrack* signature)
{
	// A null argument stands for the track the scale already holds. If either one is still
	// missing, the zoom domain stays as it is.
	if (!tempo)
		tempo = tempoTrack;
	if (!signature)
		signature = signatureTrack;
	if (!tempo || !signature)
		return;
	if (zoomDomain.isMusical () && zoomDomain.getTempoTrack () == tempo && zoomDomain.getSignatureTrack () == signature)
		return;
	switchZoomDomain (TTimeDomain (tempo, signature, TTimeDomain::kTicks));
}

// Changes the unit of the zoom while keeping the same stretch of time on screen. The zoom and both
// limits must be converted together, since they are compared with one another in zoom units.
void PTimeScale::switchZoomDomain (const TTimeDomain& next)
{
	TTime left, right;
	// Read before the switch and given back to the controller after it, because the converted zoom
	// alone need not show the same range when the tempo varies.
	const bool visible = controller && controller->getVisibleRange (left, right);
	const TTimeDomain previous (zoomDomain);
	unitsPerPixel = TTimeDomain::convert (previous, next, unitsPerPixel);
	pixelsPerUnit = 1. / unitsPerPixel;
	maxUnitsPerPixel = TTimeDomain::convert (previous, next, maxUnitsPerPixel);
	minUnitsPerPixel = TTimeDomain::convert (previous, next, minUnitsPerPixel);
	zoomDomain = next;
	keepStart ();
	flags |= kZoomChanged | kZoomDomainChanged;
	if (visible)
		controller->setVisibleRange (left, right, true, false, 0);
	notifyChanged (1);
}

//------------------------------------------------------------------------
// Reactions
//------------------------------------------------------------------------
void PTimeScale::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (zoomValue && sender == static_cast<CmObject*> (zoomValue))
		return reactToZoomValue ();
	// No reaction is needed, as getQuantizeStep reads the row each time it is asked.
	if (snapValue && sender == static_cast<CmObject*> (snapValue))
		return;
	if (formatValue && sender == static_cast<CmObject*> (formatValue))
	{
		if (message == 2)
			std::exchange (formatValue, nullptr)->removeDependent (this);
		else if (!(flags & kSuspended))
		{
			// The flag swallows exactly one notice and then clears itself.
			if (flags & kSkipFormatNotice)
				flags &= ~kSkipFormatNotice;
			else
				setDisplayFormat (scaleTransportFormat ());
		}
		return;
	}
	if (parent && sender == static_cast<CmObject*> (parent))
		return reactToParent ();
	if (transport && sender == transport)
	{
		if (message == 2)
			std::exchange (transport, nullptr)->removeDependent (this);
		else if (!(flags & kSuspended))
			reactToTransport ();
		return;
	}
	CmObject::updateFrom (sender, message);
}

void PTimeScale::reactToParent ()
{
	const int32 told = parent->flags;
	// The domain must be switched before the zoom is adopted, because adoptZoom compares both
	// domains and clamps against limits held in zoom units.
	if (told & kZoomDomainChanged)
	{
		if (parent->zoomDomain.isMusical ())
			setMusicalZoomDomain (parent->tempoTrack, parent->signatureTrack);
		else
			setTimeZoomDomain ();
	}
	if (told & kZoomChanged)
		adoptZoom (*parent);
	// Range and snap flag carry no change flag of their own, so they are copied on every notice.
	start = parent->start;
	end = parent->end;
	keepStart ();
	setFlag (kGridSnap, (parent->flags & kGridSnap) != 0);
}

// Renews the display domain when the transport's rates change. A seconds display does not depend
// on them and passes through untouched.
void PTimeScale::reactToTransport ()
{
	ITimeScaleTransport& source = getTransportSource ();
	const int32 type = displayDomain.getType ();
	if (type == TTimeDomain::kSamples)
	{
		const double rate = source.getSampleRate ();
		// The period is the inverse of the rate, so an exact comparison could report a change that
		// is only rounding. At 48000 the tolerance is 0.000048.
		if (rate > 0 && std::fabs (1. / displayDomain.getPeriod () - rate) > 1e-9 * rate)
			setDisplayDomain (TTimeDomain (TTimeDomain::kSamples, rate));
		return;
	}
	if (scaleIsFilm (type) || type == TTimeDomain::kGlobalFrames)
	{
		// The type stays the same here but its period can change, so a newly made domain is
		// compared with the one in use.
		TTimeDomain again;
		again.setType (type, 1);
		if (again.getPeriod () != displayDomain.getPeriod ())
			setDisplayDomain (again);
		return;
	}
	if (scaleIsFrameRate (type))
	{
		// A display in a fixed frame rate moves to the project's rate, but only if that is itself
		// a frame rate.
		const int32 project = source.getFrameRateType ();
		if (project != type && scaleIsFrameRate (project))
			setDisplayFormat (project);
	}
}

void PTimeScale::onChangeDone (int32 message)
{
	// Dependents read these flags while they are being notified, so they are cleared only once the
	// notice is done.
	flags &= ~(kZoomChanged | kDisplayChanged | kZoomDomainChanged);
}

//------------------------------------------------------------------------
// Grid
//------------------------------------------------------------------------
void PTimeScale::updateGrid ()
{
	gridStep = 1.;
	TTime t0 (displayDomain, 0.), t10 (displayDomain, 0.);
	pixelToTime (0, t0);
	pixelToTime (10, t10);
	const double o = t10.getValue () - t0.getValue ();
	// Written as a negation so that NaN is caught too. The grid then keeps step 1 and its former
	// subdivision and half.
	if (!(o > 0.) || !std::isfinite (o))
		return;
	const int32 type = displayDomain.getType ();
	if (scaleIsFrameRate (type))
	{
		const double fps = 1. / displayDomain.getPeriod ();
		// Once ten pixels cover more than a second, single frames are too dense and the seconds
		// table takes over.
		if (o > fps || (type == TTimeDomain::kGlobalFrames && o >= 1.))
		{
			const double seconds = o / fps;
			// Stays on the row of zeros when ten pixels cover 86400 seconds or more. The resulting
			// step of 0 is handled in computeLabelInterval.
			int32 b = kScaleSecondsRowCount; // the terminating row
			if (seconds >= 0.001)
			{
				for (int32 i = 1; i < kScaleSecondsRowCount; i++)
					if (kScaleSecondsRows[i].step > seconds)
					{
						b = i;
						break;
					}
			}
			else
				b = 0;
			const ScaleGridRow& row = kScaleSecondsRows[b];
			// The rate is rounded so that 29.97 counts as 30 whole frames. At 25 frames per second
			// with o = 50, ten pixels span 2 seconds, row 5 is chosen, and the step becomes 125
			// frames.
			gridStep = std::floor (fps + 0.5) * row.step;
			gridSubdivision = row.subdivision;
			gridHalf = row.subdivision == 5 ? 0 : row.subdivision / 2;
		}
		else
		{
			// 23.976 shares the table of 24 and 24.975 that of 25. The remaining rates use the
			// table of 30.
			const ScaleGridRow& row = (type == TTimeDomain::kFrames24 || type == TTimeDomain::kFrames23976)
			                              ? scaleSearchRows (kScaleFrames24, o)
			                          : (type == TTimeDomain::kFrames25 || type == TTimeDomain::kFrames24975)
			                              ? scaleSearchRows (kScaleFrames25, o)
			                              : scaleSearchRows (kScaleFrames30, o);
			gridStep = row.step;
			gridSubdivision = row.subdivision;
			gridHalf = row.half;
		}
	}
	else if (scaleIsFilm (type))
	{
		const ScaleGridRow& row =
		    type == TTimeDomain::kFeet16mm ? scaleSearchRows (kScaleFilm16, o) : scaleSearchRows (kScaleFilm35, o);
		gridStep = row.step;
		gridSubdivision = row.subdivision;
		gridHalf = scaleEvenHalf (row.subdivision);
	}
	else if (type == TTimeDomain::kSamples)
	{
		gridSubdivision = 10;
		if (o > 1.)
		{
			// Reduces o to a leading figure and a power of ten. For o = 350 the rest is 3.5 and
			// the power 100, so the step is 500 samples with a level-3 line every 2500.
			double rest = o;
			int32 k = 0;
			while (rest > 10.)
			{
				rest /= 10.;
				k++;
			}
			const double power = std::pow (10., k);
			if (rest <= 2.)
			{
				gridStep = 2. * power;
				gridSubdivision = 5;
			}
			else if (rest <= 5.)
			{
				gridStep = 5. * power;
				gridSubdivision = 5;
			}
			else
				gridStep = 10. * power;
		}
		gridHalf = scaleEvenHalf (gridSubdivision);
	}
	else
	{
		const ScaleGridRow& row = scaleSearchRows (kScaleSecondsRows, o, kScaleSecondsRowCount);
		gridStep = row.step;
		gridSubdivision = row.subdivision;
		gridHalf = scaleEvenHalf (row.subdivision);
	}
	computeLabelInterval ();
}

void PTimeScale::computeLabelInterval ()
{
	if (gridStep == 0.)
	{
		// The one-frame fallback: no level-2 or level-3 lines; the labels
		// keep their interval.
		gridStep = 1.;
		return;
	}
	labelInterval = 1;
	int32 x0 = 0, level = 0;
	getGridLine (0, x0, level);
	int32 withHalf = 0;
	// Every table's step spans more than one pixel or has a subdivision, so
	// a labelled level-3 line comes within a few hundred lines; the bound
	// only guards pixels held at the limit.
	for (int32 i = 1; i < 100000; i++)
	{
		int32 x = 0;
		getGridLine (i, x, level);
		const int64 distance = int64 (x) - x0;
		// When neighbouring lines are more than 90 pixels apart, each one gets a label.
		if (i == 1 && distance > 90)
			return;
		if (distance < minLabelDistance)
			continue;
		if (level == 2 && withHalf == 0)
			withHalf = i;
		if (level == 3)
		{
			labelInterval = (withHalf == 0 || i % withHalf != 0) ? i : withHalf;
			return;
		}
	}
}

// Level 3 is tested first, so a line that is both a subdivision and a half counts as level 3. The
// remainder of a negative multiple is also 0, so lines before zero get the right level. The checks
// for 0 prevent a division by zero.
int32 PTimeScale::getGridLevel (int32 index) const
{
	if (gridSubdivision != 0 && index % gridSubdivision == 0)
		return 3;
	if (gridHalf < 1)
		return 1;
	return index % gridHalf == 0 ? 2 : 1;
}

bool PTimeScale::getGridLineExact (int32 index, double& x, int32& level) const
{
	level = getGridLevel (index);
	return timeToPixelExact (TTime (displayDomain, index * gridStep), x);
}

bool PTimeScale::getGridLine (int32 index, int32& x, int32& level) const
{
	level = getGridLevel (index);
	return timeToPixel (TTime (displayDomain, index * gridStep), x);
}

// Walks the grid from the left edge of the rectangle to the right and draws each line of at least
// minLevel that lies more than 5 pixels after the last drawn one. Indices are kept as doubles, so
// that extreme zooms can be tested before a cast to int32.
void PTimeScale::drawGrid (UDrawPort& port, const URect& rect, int32 minLevel, const UColor colours[4]) const
{
	if (minLevel > 3 || !(gridStep > 0.) || rect.right <= rect.left)
		return;
	const int32 top = std::max (minLevel, 1);
	// Levels that the grid has: 3 needs a subdivision, 2 a half.
	const int32 highest = gridSubdivision != 0 ? 3 : gridHalf >= 1 ? 2 : 1;
	if (top > highest)
		return;
	const double startZoom = startUnits (originApplies ());
	// Display units into zoom units as TTimeDomain::convert counts them,
	// without its call for two linear domains.
	const bool sameUnit = displayDomain.sameUnit (zoomDomain);
	const bool linear = !displayDomain.isMusical () && !zoomDomain.isMusical ();
	const double displayPeriod = displayDomain.getPeriod ();
	const double periodOfZoom = zoomDomain.getPeriod ();
	auto pixelOf = [&] (double index)
	{
		const double v = index * gridStep;
		const double units = sameUnit ? v
		                     : linear ? (v * displayPeriod) / periodOfZoom
		                              : TTimeDomain::convert (displayDomain, zoomDomain, v);
		// exactPixel's sum, inline: the walk asks for two pixels a line.
		return roundPixel (heldPixel (pixelOrigin + (units - startZoom) * pixelsPerUnit));
	};
	// The display index at a pixel (exact, before truncation).
	auto indexAt = [&] (int32 x)
	{
		// The way back from pixelOf: pixel to zoom units to display units to line index.
		const double units = double (x - pixelOffset) * unitsPerPixel + startZoom;
		return TTimeDomain::convert (zoomDomain, displayDomain, units) / gridStep;
	};
	// The next index at or after i of a level the caller draws.
	auto nextOfLevel = [&] (double i)
	{
		if (top <= 1)
			return i;
		const double sub = gridSubdivision;
		const double half = gridHalf;
		// With subdivision 10, half 5 and top 2, index 11 leads to the smaller of 20 and 15, which
		// is 15.
		double best = sub != 0 ? std::ceil (i / sub) * sub : HUGE_VAL;
		if (top == 2 && half >= 1)
			best = std::min (best, std::ceil (i / half) * half);
		return best;
	};

	std::unique_ptr<ULineBatch> batches[4];
	// Starts far enough to the left that a line exactly on the rectangle's edge passes the
	// distance test.
	int32 lastX = rect.left - 20;
	// Usually gives a line at or just left of the edge. The test against rect.left below keeps
	// such a line from being drawn.
	double i = std::trunc (indexAt (rect.left));
	if (!std::isfinite (i))
		return;
	i = nextOfLevel (i);
	// The pixel of the index the walk looked at last: the next line's, as a
	// rule, so each line's pixel is found once.
	double knownIndex = HUGE_VAL;
	int32 knownPixel = 0;
	// The index is cast to int32 for getGridLevel, so the walk must end before it leaves that
	// range.
	while (std::isfinite (i) && std::fabs (i) < 2147483647.)
	{
		// nextOfLevel may have moved past the index looked at last, in which case the stored pixel
		// does not belong to this line.
		const int32 x = i == knownIndex ? knownPixel : pixelOf (i);
		if (x >= rect.right)
			break;
		const int32 level = getGridLevel (int32 (i));
		if (x >= rect.left && level >= top && x > lastX + 5)
		{
			auto& batch = batches[level];
			// One batch per level, made when its first line turns up, so a pen is set once per
			// level in use.
			if (!batch)
			{
				batch = std::make_unique<ULineBatch> (port);
				batch->setPen (UPen (colours[level]));
			}
			batch->addLine (x, rect.top, x, rect.bottom);
			lastX = x;
		}
		// Lines that would lie within 5 pixels of the last drawn one, or
		// left of the rectangle, are never visited: the walk jumps to the
		// first index past them.
		double next = i + 1.;
		// The first pixel where another line may be drawn: after a line at 100 that is 106.
		const int32 clear = std::max (lastX + 6, rect.left);
		knownIndex = next;
		knownPixel = pixelOf (next);
		if (knownPixel < clear)
		{
			// Aims one index short of the target, as rounding could otherwise skip a line. The
			// loop below covers the rest in single steps.
			const double jump = std::floor (indexAt (clear)) - 1.;
			if (jump > next)
				next = jump;
			while ((knownPixel = pixelOf (next)) < clear && std::isfinite (next))
				next += 1.;
			knownIndex = next;
		}
		i = nextOfLevel (next);
	}
}

void PTimeScale::drawGridStyle (UDrawPort& port, const URect& rect, int32 minLevel, int32 style) const
{
	// Only the first three colour sets can be chosen as a style. Other numbers draw nothing,
	// whereas getColorSet clamps them.
	if (style < 0 || style > 2)
		return;
	drawGrid (port, rect, minLevel, getColorSet (style));
}

const UColor* PTimeScale::getColorSet (int32 set)
{
	// The pointer leads into the shared sets, so it stays valid, but the colours behind it change
	// when a skin is loaded or the colours are reset.
	return scaleColorSets ()[std::clamp (set, 0, 4)];
}

void PTimeScale::loadSkinColors ()
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	for (int32 s = 0; s < 5; s++)
		for (int32 k = 0; k < 4; k++)
		{
			// Starts from the fallback, which stands when there is no skin. The name is the set's
			// name plus the level, as in "projVGridColor2".
			UColor colour (kScaleColorFallbacks[s][k]);
			char name[32];
			std::snprintf (name, sizeof (name), "%s%d", kScaleColorSetNames[s], k);
			if (skin)
				skin->getColor (name, colour);
			scaleColorSets ()[s][k] = colour;
		}
}

void PTimeScale::resetColors ()
{
	for (int32 s = 0; s < 5; s++)
		for (int32 k = 0; k < 4; k++)
			scaleColorSets ()[s][k] = UColor (kScaleColorFallbacks[s][k]);
}

//------------------------------------------------------------------------
// Quantizing and snapping
//------------------------------------------------------------------------
double PTimeScale::getQuantizeStep () const
{
	const int32 row = snapValue ? snapValue->getValue () : 3;
	const int32 type = displayDomain.getType ();
	auto pick = [row] (std::initializer_list<double> rows)
	{ return row >= 0 && row < int32 (rows.size ()) ? rows.begin ()[row] : 0.; };
	if (scaleIsFrameRate (type))
		return pick ({0.0125, 0.25, 0.5, 1., 2., std::floor (1. / displayDomain.getPeriod () + 0.5)});
	if (type == TTimeDomain::kFeet16mm)
		return pick ({0.25, 0.5, 1., 2., 40.});
	// This format counts four units to a frame, so "1/4 frame" is 1 and "1 frame" is 4. The 16 mm
	// rows above count whole frames.
	if (type == TTimeDomain::kFeet35mm)
		return pick ({1., 2., 4., 8., 64.});
	if (type == TTimeDomain::kSamples)
		return pick ({1., 10., 100., 1. / displayDomain.getPeriod ()});
	return pick ({0.001, 0.01, 0.1, 1.});
}

// Mode 1 goes down, mode 2 goes up and other modes take the nearest step. A time already on a step
// stays there in mode 1 but moves one step on in mode 2.
bool PTimeScale::quantizeTime (TTime& time, int32 mode) const
{
	const double d = getQuantizeStep ();
	const double value = time.valueIn (displayDomain);
	// A step of 0 (a row the display has not) leaves the time alone.
	if (!(d > 0.) || !std::isfinite (value))
		return false;
	// Steps are counted on the displayed time, so the origin is added before rounding and removed
	// again after it. With step 1, origin 0.5 and value 2.3, the shown 2.8 rounds to 3 and the
	// result is 2.5.
	const double b = originApplies () ? displayOrigin ().valueIn (displayDomain) : 0.;
	const double c = value + b;
	double e = std::floor (c / d + 0.5) * d;
	// The tolerance of 1e-9 treats a time as lying on the step when only a conversion error
	// separates them.
	if (mode == 1 && c < e && std::fabs (e - c) >= 1e-9)
		e -= d;
	else if (mode == 2 && (c >= e || std::fabs (e - c) < 1e-9))
		e += d;
	// Removing the origin could lead to a time before zero, so the result stops there.
	const double result = std::max (0., e - b);
	time.setValue (TTimeDomain::convert (displayDomain, time.getDomain (), result));
	return true;
}

bool PTimeScale::snapToGrid (TTime& time, int32 mode, bool useSnapValue) const
{
	// Once a snap value exists it decides the step, and the result is true even if quantizeTime
	// left the time alone.
	if (useSnapValue && snapValue)
	{
		quantizeTime (time, mode);
		return true;
	}
	const double v = time.valueIn (displayDomain);
	if (!std::isfinite (v) || !(gridStep > 0.))
		return false;
	const double f = std::trunc (v / gridStep);
	const TTimeDomain& own = time.getDomain ();
	// Both neighbours are converted to the time's own domain, so the nearer one is judged in that
	// unit. A tie goes to the upper line.
	const double down = TTimeDomain::convert (displayDomain, own, f * gridStep);
	const double up = TTimeDomain::convert (displayDomain, own, (f + 1.) * gridStep);
	if (mode == 1)
		time.setValue (down);
	else if (mode == 2)
		time.setValue (up);
	else
		time.setValue (time.getValue () - down < up - time.getValue () ? down : up);
	return true;
}

//------------------------------------------------------------------------
// PTimeScaleValue
//------------------------------------------------------------------------
void PTimeScaleValue::beginEdit ()
{
	// The controller learns that zooming begins before the edit starts, and endEdit takes this
	// back. The two calls must stay paired, or the controller remains in its zooming state.
	if (scale && scale->getController ())
		scale->getController ()->setZooming (true);
	UIntValue::beginEdit ();
}

void PTimeScaleValue::endEdit (bool final)
{
	if (scale && scale->getController ())
		scale->getController ()->setZooming (false);
	UIntValue::endEdit (final);
}

//------------------------------------------------------------------------
// PTimeScaleSnapValue
//------------------------------------------------------------------------
PTimeScaleSnapValue::PTimeScaleSnapValue (PTimeScale* scale)
{
	// Fills the list through the same path as a later change of the display domain.
	if (scale)
		updateFrom (scale, 1);
}

int32 PTimeScaleSnapValue::categoryOf (int32 type)
{
	if (type == TTimeDomain::kSeconds)
		return kSecondsRows;
	if (scaleIsFrameRate (type))
		return kFrameRows;
	if (scaleIsFilm (type))
		return kFilmRows;
	if (type == TTimeDomain::kSamples)
		return kSampleRows;
	// Types without snap rows leave the current list in place, see updateFrom.
	return kNone;
}

int32 PTimeScaleSnapValue::getRememberedRow (int32 which) const
{
	return which >= 0 && which < 5 ? remembered[which] : 0;
}

void PTimeScaleSnapValue::setRememberedRow (int32 which, int32 row)
{
	if (which >= 0 && which < 5)
		remembered[which] = row;
}

// Rebuilds the list when the display moves to another category. Within a category, say from 24 to
// 30 frames, the list and the chosen row stay.
void PTimeScaleSnapValue::updateFrom (CmObject* sender, int32 message)
{
	auto* scale = FCast<PTimeScale> (sender);
	if (!scale)
		return UStringListValue::updateFrom (sender, message);
	const TTimeDomain& domain = scale->getTimeDomain ();
	const int32 next = categoryOf (domain.getType ());
	if (next == kNone || next == category)
		return;
	// Notices are held back while the list is empty or half filled. A single one goes out at the
	// end.
	enableUpdates (false);
	// Must be read before removeAll clears the list, so that returning to this category brings
	// back the same row.
	if (category != kNone)
		remembered[category] = getValue ();
	removeAll ();
	switch (next)
	{
	case kSecondsRows:
		for (const char16* text : {u"1 ms", u"10 ms", u"100 ms", u"1000 ms"})
			appendString (text);
		break;
	case kFrameRows:
		for (const char8* text : {"Subframe", "1/4 frame", "1/2 frame", "1 frame", "2 frames", "1 second"})
			appendString (getTranslatedLiteral (text));
		break;
	case kFilmRows:
		for (const char8* text : {"1/4 frame", "1/2 frame", "1 frame", "2 frames", "1 foot"})
			appendString (getTranslatedLiteral (text));
		break;
	default:
	{
		for (const char8* text : {"1 sample", "10 samples", "100 samples"})
			appendString (getTranslatedLiteral (text));
		char8 rate[64];
		// The last row is one second written as a number of samples, for example "44100 samples",
		// and matches the last sample step in getQuantizeStep.
		std::snprintf (rate, sizeof (rate), "%.0f %s", 1. / domain.getPeriod (),
		               String (getTranslatedLiteral ("samples")).text8 ());
		appendString (String (rate).text16 ());
		break;
	}
	}
	value = remembered[next];
	category = next;
	enableUpdates (true);
	notifyChanged (1);
}

//------------------------------------------------------------------------
// PTimeSnapper
//------------------------------------------------------------------------
PTimeScale* PTimeSnapper::getTimeScale () const
{
	// Gives null without an owner, or when the owner's controller is not a time edit controller.
	auto* edit = owner ? FCast<PTimeEditController> (static_cast<FObject*> (owner->getEditController ())) : nullptr;
	return edit ? edit->getTimeScale () : nullptr;
}

// Reports true even without a scale or a usable step. The time is then unchanged.
bool PTimeSnapper::snapTime (TTime& time, CmObject* dragData, int32 mode)
{
	if (PTimeScale* scale = getTimeScale ())
		scale->quantizeTime (time, mode);
	return true;
}

// Converts the pixel to a time, quantizes it and converts it back. False means that snapping is
// suppressed, while true with an unchanged x also covers a missing scale and snapping switched
// off.
bool PTimeSnapper::snapPixel (int32& x, CmObject* dragData)
{
	if (isSnapSuppressed ())
		return false;
	auto* edit = owner ? FCast<PTimeEditController> (static_cast<FObject*> (owner->getEditController ())) : nullptr;
	PTimeScale* scale = edit ? edit->getTimeScale () : nullptr;
	if (!scale || !edit->isSnapOn ())
		return true;
	TTime time (scale->getTimeDomain (), 0.);
	scale->pixelToTime (x, time);
	snapTime (time, dragData, 0);
	scale->timeToPixel (time, x);
	return true;
}
