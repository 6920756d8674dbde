// The event image of audio events in the time views: the waveform of the
// event's clip, scaled by the event's volume, volume envelope and fades, up
// to where a take being recorded stands. MCombinedInterpolator is the curve
// product the waveform is scaled with.
#pragma once

#include "editors/timeviews/meventimage.h"
#include "framework/edit/gmanipulator.h"
#include "model/math/minterpolator.h"

#include <vector>

class GManipulator;
class MAudioEvent;
class PAudioImage;
class PTimeScale;

/** The product of curves (counted references): with one curve its value;
 * with more, the product of those whose x range widened by 5 on each side
 * holds x, each at x held within its range; 0 without a curve. Its own
 * points and range are not used. */
class MCombinedInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MCombinedInterpolator, MInterpolator)

	MCombinedInterpolator () = default;
	MCombinedInterpolator (const MCombinedInterpolator& other);
	~MCombinedInterpolator () override;
	MCombinedInterpolator& operator= (const MCombinedInterpolator&) = delete;

	/** Takes a reference; null is ignored. */
	void addCurve (MInterpolator* curve);
	int32 countCurves () const { return int32 (curves.size ()); }

	double getValue (double x) override { return evaluate (x); }
	double evaluate (double x) override;
	void recalculate () override {}

private:
	std::vector<MInterpolator*> curves;
};

/** The pixel geometry of one audio event's fades and crossfades, made for
 * one drawing or hit test and dropped after it. The x values are pixels of
 * the viewer's time scale. */
struct AudioFadeGeometry
{
	enum StateBits : int16
	{
		kOtherLanes = 0x4, ///< partners on other lanes count too
		kHasEvent = 0x8,
	};

	MAudioEvent* event = nullptr;
	MContext* context = nullptr;
	URect visible; ///< the draw state's visible rectangle (hit tests: the event's)
	MAudioEvent* nextPartner = nullptr;     ///< the next crossfade partner this image draws
	MAudioEvent* previousPartner = nullptr; ///< the previous one
	int16 state = 0;
	int32 fadeInEndX = 0;
	int32 fadeOutStartX = 0;
	int32 nextStartX = 0;
	int32 nextFadeInEndX = 0;
	int32 previousEndX = 0;
	int32 previousFadeOutStartX = 0;
	/** Where each of the event's fade curves lies as it plays: its own
	 * stretch, or the overlap of a crossfade locked to it. A partner's
	 * crossfade on the other side may move fadeInEndX or fadeOutStartX (the
	 * handles, the drawn stretch) off it; playback does not move the curve,
	 * it only leaves out what the crossfade plays over. */
	int32 fadeInLaidEndX = 0;
	int32 fadeOutLaidStartX = 0;
	/** Frames of the clip per screen pixel (1 until worked out). */
	double framesPerPixel = 1.;

	bool hasEvent () const { return (state & kHasEvent) != 0; }
	/** The partner lies on the event's lane, or other lanes count. */
	bool sharesLane (const MAudioEvent* partner) const;
};

/** Main thread. Draws only MAudioEvents (other events keep the base
 * image's look). A waveform whose peaks are still being built shows the
 * image's placeholder; the view is redrawn when the build is done. The
 * image also receives the volume drags it starts when they end
 * (GInterpreter). */
class PAudioEventImage : public MEventImage, public GInterpreter
{
public:
	DECLARE_CMCLASS (PAudioEventImage, MEventImage)

	explicit PAudioEventImage (MTimeView* viewer = nullptr);
	PAudioEventImage (const PAudioEventImage& other);
	~PAudioEventImage () override;

	void drawContent (MEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state) override;
	/** Side 1 (left): false with a previous crossfade partner; side 2: with a next one. */
	bool hasSizeHandle (MEvent* event, int32 side) override;

	/** The waveform of the event inside the draw rectangle; false when none
	 * was drawn. The geometry's partners draw their crossfades. */
	bool drawWaveform (MAudioEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state,
	                   const URect& drawRect, const AudioFadeGeometry& geometry);

	/** The fade and crossfade pixels of the geometry's event (its event and
	 * context set) in the rectangle. filterBySelection (the drag feedback)
	 * keeps partners by whether they are dragged too; otherwise of two
	 * partners on one lane the one of higher priority, and of equal
	 * priority the right-hand event, draws the crossfade. Without an event
	 * everything stays empty. */
	void computeFadeGeometry (AudioFadeGeometry& geometry, MTimeView* view, const URect& rect,
	                          bool filterBySelection, bool ignorePartners);
	/** The frames per pixel of the event's clip at the view's zoom. */
	void setupDisplayWarp (AudioFadeGeometry& geometry, PTimeScale& scale);
	/** The volume envelope, the volume line, the fade curves (the kept
	 * partners' too) and, with the select tool's emphasis, their handles. */
	void drawFadesAndVolume (AudioFadeGeometry& geometry, UDrawPort& port, MEventDrawState& state,
	                         const URect& drawRect);
	/** Where the snap point shows in the rectangle: its x, the line's top
	 * and bottom and, in editor views with the event selected and the
	 * rectangle over 27 pixels high, the 14 x 14 handle box (else empty).
	 * False when nothing shows (a snap point at the event's start without a
	 * box). */
	bool getSnapPointRects (MAudioEvent* event, MContext* context, const URect& rect, int32& x, int32& lineTop,
	                        int32& lineBottom, URect& box);
	void drawSnapPoint (MAudioEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state,
	                    const URect& rect);
	/** A copy of the event's volume envelope laid from the clip's start pixel
	 * over the clip's frames at the geometry's frames per pixel, y 0 to 1 (a
	 * reference for the caller); null without an envelope. */
	MInterpolator* makeWaveVolumeCurve (const AudioFadeGeometry& geometry, double clipStartX, int64 frames);
	/** The curve the event's waveform is scaled with over the draw
	 * rectangle (pixels of the scale; the clip's first frame at clipStartX):
	 * the volume envelope and the fades, each fade only within 5 pixels of
	 * its own stretch and 1 beyond it (a reference for the caller); null
	 * with neither. */
	MCombinedInterpolator* makeWaveformCurve (MAudioEvent* event, MContext* context, PTimeScale& scale,
	                                          const AudioFadeGeometry& geometry, const URect& drawRect,
	                                          double clipStartX, int64 frames, double framesPerPixel);

	/** Where the event's fade-in (fadeOut: its fade-out) scales the
	 * waveform as it plays, in exact pixels of the scale: from the event's
	 * start to the fade's end (from the fade's start to the event's end);
	 * a crossfade locked to the overlap fades over the overlap whatever
	 * length the event keeps. False without that fade. */
	bool getPlayedFadeStretch (MAudioEvent* event, MContext* context, PTimeScale& scale, bool fadeOut, double& x0,
	                           double& x1);
	/** The curve of one event's half of a crossfade region (regionLeft to
	 * regionRight): its fade-in (fadeOut: fade-out) over the fade's played
	 * stretch, its volume and volume envelope; beside the fade the event's
	 * level. Empty (0) for a muted event; null without the fade (a
	 * reference for the caller). */
	MCombinedInterpolator* makeCrossfadeCurve (MAudioEvent* event, MContext* context, PTimeScale& scale,
	                                           const AudioFadeGeometry& geometry, bool fadeOut, double regionLeft,
	                                           double regionRight, double clipStartX, int64 frames,
	                                           double framesPerPixel);

	//--- The mouse on audio events (paudioeventtools.cpp)
	/** The point lies in the snap point's box as drawn for the event's
	 * rectangle (editor views, a selected event over 27 pixels high, while
	 * the image draws handles: never with fade editing switched off);
	 * snapX is the snap line's x. */
	bool hitSnapPointBox (MAudioEvent* event, MContext* context, const UPoint& where, const URect& eventRect,
	                      int32& snapX);
	/** The fade handle under the point (the top 8 pixels of the data
	 * rectangle at the fade's edge): fadeOut and the handle x minus the
	 * point x. False while the event's lock bit 4 is set or the data
	 * rectangle is 15 pixels or less in either direction. */
	bool hitFadeHandle (MAudioEvent* event, const UPoint& where, const URect& dataRect, bool& fadeOut, int32& offset);
	/** The 8 x 8 volume handle at the volume's height in the middle. */
	bool hitVolumeHandle (MAudioEvent* event, const UPoint& where, const URect& eventRect);
	/** With the select tool and no modifier: the fade and volume drags
	 * (unless fade editing is off), the snap point; else the base's. */
	GManipulator* createManipulator (GTool* tool, const UPoint& where) override;
	bool updateCursor (const UPoint& where) override;
	/** With "Use Mouse Wheel for Event Volume and Fades" on, over a selected
	 * audio event: its volume by 1 dB a unit, or the nearer fade; a distance
	 * that is not finite is ignored. Off while fade editing is off. */
	bool onWheel (int32 wheelFlag, double distance) override;
	/** A finished manipulator this image started: a volume drag is accepted
	 * as it is (its run submitted the step); anything else is not handled. */
	bool interpret (GManipulator* manipulator) override;
	/** "Use Mouse Wheel for Event Volume and Fades" (off). The program leaves
	 * it unset: the live edition turns fade editing off, which leaves the
	 * wheel to the view. */
	static void setWheelEditing (bool on);
	static bool getWheelEditing ();

	/** The live edition turns fade editing off (class switch). */
	static void setFadeEditingDisabled (bool disabled);
	static bool isFadeEditingDisabled ();
	/** "Show Waveforms" (on). The program leaves it unset: the user sets it
	 * as the preference the start-up hook "PAudioEventImage" files. */
	static void setShowWaveforms (bool on);
	static bool getShowWaveforms ();
	/** "Background Color Modulation" (off). The program leaves it unset: the
	 * user sets it as the preference the start-up hook "PAudioEventImage"
	 * files. */
	static void setBackgroundModulation (bool on);
	static bool getBackgroundModulation ();

	/** Images this image waits for (tests). */
	int32 countWatchedImages () const { return int32 (watched.size ()); }

	/** A copy of the curve laid onto x0..x1 and y0..y1 (a reference for the
	 * caller); null without a curve or an empty range. */
	static MInterpolator* layCurve (MInterpolator* curve, double x0, double x1, double y0, double y1);

private:
	struct Watcher : public IDependent
	{
		PAudioEventImage* owner = nullptr;
		tresult queryInterface (const TUID, void**) override { return kNoInterface; }
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		void update (FUnknown* changed, int32 message) override;
	};
	Watcher watcher;
	std::vector<PAudioImage*> watched; ///< counted; their changes redraw the viewer

	void watch (PAudioImage* image);
	void unwatchAll ();
};
