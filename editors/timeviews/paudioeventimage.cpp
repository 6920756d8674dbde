#include "editors/timeviews/paudioeventimage.h"

#include "editors/timeviews/audioimagestyle.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/events/maudioevent.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"
#include "ui/translation/utranslator.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "model/context/mcontext.h"
#include "transport/time/ttimedomain.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

DEFINE_FCLASS (MCombinedInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (PAudioEventImage, &MEventImage::metaClass, 0);

//------------------------------------------------------------------------------------------------
// MCombinedInterpolator
//------------------------------------------------------------------------------------------------

MCombinedInterpolator::MCombinedInterpolator (const MCombinedInterpolator& other) : MInterpolator (other)
{
	for (MInterpolator* curve : other.curves)
		addCurve (curve);
}

MCombinedInterpolator::~MCombinedInterpolator ()
{
	for (MInterpolator* curve : curves)
		curve->release ();
}

void MCombinedInterpolator::addCurve (MInterpolator* curve)
{
	if (!curve)
		return;
	curve->addRef ();
	curves.push_back (curve);
}

double MCombinedInterpolator::evaluate (double x)
{
	if (curves.empty ())
		return 0.;
	if (curves.size () == 1)
		return curves.front ()->getValue (x);
	double product = 1.;
	// Within 5 of its range a curve holds its end value: a rule that runs
	// on past its points (a line) must not raise the waveform there.
	for (MInterpolator* curve : curves)
		if (x >= curve->getXMin () - 5 && x <= curve->getXMax () + 5)
			product *= curve->getValue (std::clamp (x, curve->getXMin (), curve->getXMax ()));
	return product;
}

//------------------------------------------------------------------------------------------------
// PAudioEventImage
//------------------------------------------------------------------------------------------------

namespace {

bool fadeEditingDisabled = false;
std::atomic<bool> showWaveforms {true};
std::atomic<bool> backgroundModulation {false};

double exactPixelOf (PTimeScale& scale, double seconds)
{
	double x = 0;
	scale.timeToPixelExact (TTime (secondsDomain, seconds), x);
	return x;
}

} // namespace

void PAudioEventImage::setFadeEditingDisabled (bool disabled)
{
	fadeEditingDisabled = disabled;
}

bool PAudioEventImage::isFadeEditingDisabled ()
{
	return fadeEditingDisabled;
}

void PAudioEventImage::setShowWaveforms (bool on)
{
	showWaveforms = on;
}

bool PAudioEventImage::getShowWaveforms ()
{
	return showWaveforms.load ();
}

void PAudioEventImage::setBackgroundModulation (bool on)
{
	backgroundModulation = on;
}

bool PAudioEventImage::getBackgroundModulation ()
{
	return backgroundModulation.load ();
}

// "Show Waveforms" and "Background Color Modulation" under "Event
// Display" (the event image reads them at every drawing; a change redraws
// every time editor).
ONE_TIME_STARTUP (audioEventImagePreferencesHook, "PAudioEventImage", 50)
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	const struct
	{
		const char8* title;
		const char8* key;
		std::atomic<bool>* flag;
	} rows[] = {
	    {"Show Waveforms", "Show Waveforms", &showWaveforms},
	    {"Background Color Modulation", "Background Color Modulation", &backgroundModulation},
	};
	for (const auto& row : rows)
	{
		auto* preference = new GPrefBoolValue (getTranslatedLiteral (row.title), row.flag);
		if (!preference->setKey ("PAudioImage", row.key))
			preference->load ();
		preference->setCategory ("Audio");
		// The waveforms show the new setting at once.
		preference->setChangeHandler (&PTimeEditController::invalidateTimeEditors);
		manager->addPreference (preference, {String (getTranslatedLiteral ("Event Display"))});
		preference->release ();
	}
	return true;
}

PAudioEventImage::PAudioEventImage (MTimeView* viewer) : MEventImage (viewer)
{
	watcher.owner = this;
}

PAudioEventImage::PAudioEventImage (const PAudioEventImage& other) : MEventImage (other)
{
	watcher.owner = this;
}

PAudioEventImage::~PAudioEventImage ()
{
	unwatchAll ();
}

void PAudioEventImage::Watcher::update (FUnknown*, int32 message)
{
	if (message == FObject::kDestroyed || !owner)
		return;
	if (MTimeView* view = owner->getViewer ())
		view->invalidate ();
}

void PAudioEventImage::watch (PAudioImage* image)
{
	if (!image || std::find (watched.begin (), watched.end (), image) != watched.end ())
		return;
	image->addRef ();
	image->addDependent (&watcher);
	watched.push_back (image);
}

void PAudioEventImage::unwatchAll ()
{
	for (PAudioImage* image : watched)
	{
		image->removeDependent (&watcher);
		image->release ();
	}
	watched.clear ();
}

bool PAudioEventImage::hasSizeHandle (MEvent* event, int32 side)
{
	auto* audio = FCast<MAudioEvent> (event);
	if (!audio)
		return true;
	if (side == 1)
		return audio->getPreviousCrossfadePartner () == nullptr;
	if (side == 2)
		return audio->getNextCrossfadePartner () == nullptr;
	return true;
}

void PAudioEventImage::drawContent (MEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state)
{
	// Images whose builds ended are let go (their change redrew the view).
	std::erase_if (watched, [this] (PAudioImage* image) {
		if (image->isUnderConstruction ())
			return false;
		image->removeDependent (&watcher);
		image->release ();
		return true;
	});
	auto* audio = FCast<MAudioEvent> (event);
	if (!audio || !context)
		return;
	URect drawRect (state.dataRect.left + 1, state.dataRect.top + 1, state.dataRect.right - 1, state.dataRect.bottom);
	if (drawRect.getWidth () < 1)
		return;
	URect previous;
	port.getClipRect (previous);
	URect clip (std::max (drawRect.left, state.visibleRect.left), std::max (drawRect.top, state.visibleRect.top),
	            std::min (drawRect.right, state.visibleRect.right), std::min (drawRect.bottom, state.visibleRect.bottom));
	clip = URect (std::max (clip.left, previous.left), std::max (clip.top, previous.top),
	              std::min (clip.right, previous.right), std::min (clip.bottom, previous.bottom));
	if (clip.getWidth () <= 0 || clip.getHeight () <= 0)
		return;
	AudioFadeGeometry geometry;
	geometry.event = audio;
	geometry.context = context;
	geometry.visible = state.visibleRect;
	const bool waveform = showWaveforms || backgroundModulation;
	PTimeScale* scale = viewer ? viewer->getTimeScale () : nullptr;
	if (waveform && scale)
		setupDisplayWarp (geometry, *scale);
	if (viewer && scale && drawRect.getWidth () > 6)
		computeFadeGeometry (geometry, viewer, drawRect, viewer->hasFlag (MTimeView::kFeedbackDrawing),
		                     viewer->hasFlag (MTimeView::kFeedbackRowsMoved));
	port.setClipRect (clip);
	if (waveform)
		drawWaveform (audio, context, port, state, drawRect, geometry);
	// Fades, volume and snap point over the waveform: not in the data
	// colours' plain look, not while fade editing is off, not on events too
	// small to hold their handles.
	if (viewer && scale && !viewer->hasFlag (MTimeView::kDataColors) && !fadeEditingDisabled &&
	    state.dataRect.getHeight () >= 16 && state.dataRect.getWidth () >= 16 &&
	    state.has (MEventDrawState::kCurvesShown) && !state.has (MEventDrawState::kLow))
	{
		if (!audio->isMuted () && geometry.hasEvent ())
			drawFadesAndVolume (geometry, port, state, drawRect);
		if (!state.has (MEventDrawState::kNarrow))
			drawSnapPoint (audio, context, port, state, drawRect);
	}
	port.setClipRect (previous);
}

bool PAudioEventImage::getPlayedFadeStretch (MAudioEvent* event, MContext* context, PTimeScale& scale, bool fadeOut,
                                             double& x0, double& x1)
{
	if (!event || !context)
		return false;
	if (!(fadeOut ? event->getFadeOutCurve () : event->getFadeInCurve ()))
		return false;
	// A crossfade locked to the overlap plays its fades over the overlap,
	// whatever lengths the two events keep (the left event's bit decides).
	// The exact pixels of the times: the two halves of a crossfade meet.
	if (fadeOut)
	{
		MAudioEvent* next = event->getNextCrossfadePartner ();
		x1 = exactPixelOf (scale, context->getGlobalEnd (event));
		if (next && event->isFlag2Clear ())
			x0 = exactPixelOf (scale, context->getGlobalStart (next));
		else if (event->getFadeOutLength () > 0)
			x0 = exactPixelOf (scale, context->eventEndOffsetToGlobal (event, event->getFadeOutLength ()));
		else
			return false;
	}
	else
	{
		MAudioEvent* previous = event->getPreviousCrossfadePartner ();
		x0 = exactPixelOf (scale, context->getGlobalStart (event));
		if (previous && previous->isFlag2Clear ())
			x1 = exactPixelOf (scale, context->getGlobalEnd (previous));
		else if (event->getFadeInLength () > 0)
			x1 = exactPixelOf (scale, context->eventOffsetToGlobal (event, event->getFadeInLength ()));
		else
			return false;
	}
	return x1 > x0;
}

MCombinedInterpolator* PAudioEventImage::makeWaveformCurve (MAudioEvent* event, MContext* context, PTimeScale& scale,
                                                           const AudioFadeGeometry& geometry, const URect& drawRect,
                                                           double clipStartX, int64 frames, double framesPerPixel)
{
	if (!event || !context)
		return nullptr;
	auto combined = adoptPtr (new MCombinedInterpolator);
	{
		// The envelope over the clip's frames at this drawing's zoom.
		AudioFadeGeometry wave = geometry;
		wave.event = event;
		wave.framesPerPixel = framesPerPixel;
		combined->addCurve (adoptPtr (makeWaveVolumeCurve (wave, clipStartX, frames)).get ());
	}
	double inStart = 0, inEnd = 0, outStart = 0, outEnd = 0;
	const bool fadeIn = getPlayedFadeStretch (event, context, scale, false, inStart, inEnd);
	const bool fadeOut = getPlayedFadeStretch (event, context, scale, true, outStart, outEnd);
	// A fade scales its own stretch alone: the product holds each curve only
	// within 5 pixels of its range once it has company, so without an
	// envelope the fades get a level of 1 over the rectangle beside them.
	// (Alone, a linear fade ran on past its end: a crossfade's partners,
	// each with one fade, were drawn clipped at full height.)
	if (combined->countCurves () == 0 && (fadeIn || fadeOut) && drawRect.right > drawRect.left)
	{
		auto level = adoptPtr (new MConstantInterpolator (1.));
		level->setXRange (drawRect.left, drawRect.right);
		combined->addCurve (level.get ());
	}
	if (fadeIn)
		combined->addCurve (adoptPtr (layCurve (event->getFadeInCurve (), inStart, inEnd, 0., 1.)).get ());
	if (fadeOut)
		combined->addCurve (adoptPtr (layCurve (event->getFadeOutCurve (), outStart, outEnd, 0., 1.)).get ());
	if (combined->countCurves () == 0)
		return nullptr;
	return combined.detach ();
}

MCombinedInterpolator* PAudioEventImage::makeCrossfadeCurve (MAudioEvent* event, MContext* context,
                                                            PTimeScale& scale, const AudioFadeGeometry& geometry,
                                                            bool fadeOut, double regionLeft, double regionRight,
                                                            double clipStartX, int64 frames, double framesPerPixel)
{
	if (!event || !context || !(regionRight > regionLeft))
		return nullptr;
	auto combined = adoptPtr (new MCombinedInterpolator);
	// A muted partner adds nothing to the region.
	if (event->isMuted ())
		return combined.detach ();
	double x0 = 0, x1 = 0;
	if (!getPlayedFadeStretch (event, context, scale, fadeOut, x0, x1))
		return nullptr;
	// The event's volume over the region: beside its fade's own stretch
	// (an asymmetric crossfade's fade may be shorter than the overlap) the
	// event plays at its level.
	auto level = adoptPtr (new MConstantInterpolator (double (event->getVolume ())));
	level->setXRange (std::min (regionLeft, x0), std::max (regionRight, x1));
	combined->addCurve (level.get ());
	combined->addCurve (
	    adoptPtr (layCurve (fadeOut ? event->getFadeOutCurve () : event->getFadeInCurve (), x0, x1, 0., 1.)).get ());
	AudioFadeGeometry wave = geometry;
	wave.event = event;
	wave.framesPerPixel = framesPerPixel;
	combined->addCurve (adoptPtr (makeWaveVolumeCurve (wave, clipStartX, frames)).get ());
	return combined.detach ();
}

bool PAudioEventImage::drawWaveform (MAudioEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state,
                                     const URect& drawRect, const AudioFadeGeometry& geometry)
{
	PAudioClip* clip = event->getClip ();
	PTimeScale* scale = viewer ? viewer->getTimeScale () : nullptr;
	if (!clip || !scale || !clip->isFileAvailable (-1))
		return false;
	// "Quick Zoom": no waveform while the editor zooms; its views are
	// redrawn, waveforms and all, when the zoom has settled.
	if (PTimeEditController::preferenceFlag (1)->load ())
		if (PTimeEditController* controller = scale->getController (); controller && controller->isZooming ())
		{
			controller->requestRefresh ();
			return false;
		}
	PAudioImage* image = clip->getWaveformImage (true);
	if (!image)
		return false;
	const bool live = image->hasWriter ();
	// A take being recorded has the frames its peaks cover so far.
	const int64 frames = live ? std::max (clip->getFrameCount (), image->getLiveFrameCount ()) : clip->getFrameCount ();
	if (frames <= 0 && !live)
		return false;
	const double rate = clip->getSampleRate () > 0 ? double (clip->getSampleRate ()) : 44100.;

	// Where the clip's first frame lies, and its frames per pixel.
	const double clipStart = context->getGlobalStart (event) - context->getGlobalOffset (event);
	const double startX = exactPixelOf (*scale, clipStart);
	const double pixelsPerSecond = exactPixelOf (*scale, clipStart + 1.) - startX;
	if (!(pixelsPerSecond > 0) || !std::isfinite (pixelsPerSecond))
		return false;
	const double framesPerPixel = rate / pixelsPerSecond;
	const int32 clipX = int32 (std::floor (startX));

	int32 left = std::max (drawRect.left, state.visibleRect.left);
	int32 right = std::min (drawRect.right, state.visibleRect.right);
	// A take being written ends where its audio ends.
	if (live || clip->isModified ())
		right = std::min<int64> (right, int64 (std::ceil (startX + double (std::max<int64> (frames, 0)) / framesPerPixel)));
	if (right <= left)
		return false;

	AudioImageStyle style (AudioImageStyle::kCenterLine, double (event->getVolume ()));
	style.waveformPen = UPen (state.color (MEventDrawState::kDataFillColor));
	style.outlinePen = UPen (state.color (MEventDrawState::kDataLineColor));
	style.zeroLineColor = state.color (MEventDrawState::kDataLineColor);
	style.backgroundColor = state.color (MEventDrawState::kBackColor);
	const bool muted = state.has (MEventDrawState::kMuted);
	if (!muted && backgroundModulation && !state.has (MEventDrawState::kPatternBack))
		style.flags |= AudioImageStyle::kShading;
	if (!showWaveforms)
		style.flags |= AudioImageStyle::kNoLines;
	if (state.has (MEventDrawState::kSelected))
		style.flags |= AudioImageStyle::kInvertedShading;
	if (muted)
		style.flags |= AudioImageStyle::kMutedEvent | AudioImageStyle::kOutline;
	style.flags |= AudioImageStyle::kBody;
	// The sample view follows "Interpolate Audio Waveforms" here (steps
	// while it is off).
	style.flags |= AudioImageStyle::kSplines;

	// The waveform is scaled by the fades and the volume envelope.
	auto combined = adoptPtr (makeWaveformCurve (event, context, *scale, geometry, drawRect, startX, frames, framesPerPixel));
	if (combined)
		style.volumeCurve = combined.get ();

	// Crossfades with the partners the geometry kept (on the event's lane,
	// or on any with other lanes counting): the region both share is drawn
	// from both waveforms scaled by their fades.
	auto crossfade = [&] (MAudioEvent* partner, bool partnerIsNext) {
		PAudioClip* other = partner ? partner->getClip () : nullptr;
		if (!other || !geometry.sharesLane (partner))
			return;
		PAudioImage* otherImage = other->getWaveformImage (true);
		MInterpolator* ownFade = partnerIsNext ? event->getFadeOutCurve () : event->getFadeInCurve ();
		MInterpolator* otherFade = partnerIsNext ? partner->getFadeInCurve () : partner->getFadeOutCurve ();
		if (!otherImage || !ownFade || !otherFade)
			return;
		const int32 edgeX = partnerIsNext ? geometry.nextStartX : geometry.previousEndX;
		int32 from = partnerIsNext ? edgeX : drawRect.left;
		int32 to = partnerIsNext ? drawRect.right : edgeX;
		// The main range leaves the region to the crossfade.
		if (partnerIsNext)
			right = std::min (right, from);
		else
			left = std::max (left, to);
		const double regionLeft = from, regionRight = to;
		from = std::max (from, state.visibleRect.left);
		to = std::min (to, state.visibleRect.right);
		if (to <= from)
			return;
		// Each fade where it plays: its own stretch in the partner's
		// rectangle (an asymmetric crossfade keeps the events' lengths).
		const double otherStart = context->getGlobalStart (partner) - context->getGlobalOffset (partner);
		const double otherStartX = exactPixelOf (*scale, otherStart);
		const int32 otherX = int32 (std::floor (otherStartX));
		auto mine = adoptPtr (makeCrossfadeCurve (event, context, *scale, geometry, partnerIsNext, regionLeft,
		                                          regionRight, startX, frames, framesPerPixel));
		auto theirs = adoptPtr (makeCrossfadeCurve (partner, context, *scale, geometry, !partnerIsNext, regionLeft,
		                                            regionRight, otherStartX, other->getFrameCount (), framesPerPixel));
		if (!mine || !theirs)
			return;
		AudioCrossfade region;
		region.imageA = partnerIsNext ? image : otherImage;
		region.curveA = partnerIsNext ? mine.get () : theirs.get ();
		region.firstA = from - (partnerIsNext ? clipX : otherX);
		region.imageB = partnerIsNext ? otherImage : image;
		region.curveB = partnerIsNext ? theirs.get () : mine.get ();
		region.firstB = from - (partnerIsNext ? otherX : clipX);
		AudioImageStyle plain (style);
		plain.volumeCurve = nullptr;
		plain.gain = 1.;
		drawCrossfade (port, URect (from, drawRect.top, to - 1, drawRect.bottom), region, plain, framesPerPixel);
	};
	if (!live && geometry.hasEvent ())
	{
		crossfade (geometry.nextPartner, true);
		crossfade (geometry.previousPartner, false);
	}
	if (right <= left)
		return true;

	const URect area (left, drawRect.top, right - 1, drawRect.bottom);
	const int32 first = left - clipX;
	bool drawn;
	if (!live && !clip->isModified () && framesPerPixel > 250 && drawRect.getWidth () <= 9)
		drawn = image->drawFromPeakFile (port, area, first, style, nullptr, framesPerPixel);
	else
		drawn = image->draw (port, area, first, style, nullptr, framesPerPixel, true);
	if (image->isUnderConstruction ())
		watch (image);
	return drawn;
}
