// The crossfade editor's auditions: the streams of the fade-out, the
// crossfade and the fade-in, and playing them through the previewer.
#include "editors/fades/mcrossfadeeditcontroller.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/iaudiopreviewer.h"
#include "core/queryface.h"
#include "editors/fades/crossfadecandidates.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>

namespace {

/** An event's stretch in frames at the rate: its start and end, the
 * clip's frame at its start, its fade lengths (global, rounded to nearest). */
struct PreviewSegment
{
	// Positions are absolute frames on the timeline and offset is a frame in the clip, so timeline
	// frame t lies at clip frame offset + (t - start). The preview streams below all find their
	// source frames this way.
	int64 start = 0, end = 0, offset = 0, fadeIn = 0, fadeOut = 0;
};

PreviewSegment previewSegment (MEditContext& context, MAudioEvent& event, double rate)
{
	auto frames = [rate] (double seconds) { return (int64)std::llround (seconds * rate); };
	PreviewSegment s;
	s.start = frames (context.getGlobalStart (&event));
	s.end = frames (context.getGlobalEnd (&event));
	s.offset = frames (context.getGlobalOffset (&event));
	s.fadeIn = frames (context.toGlobalLength (&event, event.getFadeInLength ()));
	s.fadeOut = frames (context.toGlobalLength (&event, event.getFadeOutLength ()));
	return s;
}

/** A copy of the curve on 0 .. 1 scaled by the gain. */
IPtr<MInterpolator> scaledCurve (const MInterpolator& curve, double gain)
{
	// Work on a clone, because the curve belongs to the event and must not change for an audition.
	IPtr<MInterpolator> copy = IPtr<MInterpolator>::adopt (curve.clone ());
	copy->setYRange (0., 1.);
	if (gain != 1.)
	{
		// The points scaled, the frame kept: the stream keeps the values.
		std::vector<MInterpolator::Point> points;
		for (int32 i = 0; i < copy->getPointCount (); i++)
			points.push_back (copy->getPoint (i));
		// The points were gathered first, since this empties the very curve they are read from.
		copy->removeAllPoints ();
		for (const MInterpolator::Point& p : points)
			copy->addPoint (MPoint (p.x, p.y * gain));
	}
	copy->recalculate ();
	return copy;
}

/** A constant gain over the whole stream. */
IPtr<MInterpolator> constantCurve (double gain)
{
	// Two points of equal height at both ends of 0 .. 1. The frame count is given to the stream
	// that uses the curve, so the curve itself needs no length.
	auto curve = IPtr<MInterpolator>::adopt (new MLinearInterpolator);
	curve->setXRange (0., 1.);
	curve->setYRange (0., 1.);
	curve->addPoint (MPoint (0., gain));
	curve->addPoint (MPoint (1., gain));
	curve->recalculate ();
	return curve;
}

/** The pieces one after the other in one cluster. */
AudioStream* previewJoin (const std::vector<std::pair<AudioStream*, std::pair<int64, int64>>>& pieces)
{
	auto* cluster = new AudioCluster;
	int64 at = 0;
	for (const auto& [stream, range] : pieces)
	{
		// A skipped piece leaves no gap, as the write position does not advance. Pieces of 300 and
		// 2005 frames land at 0 and 300 and make 2305 frames.
		if (!stream || range.second <= 0)
			continue;
		cluster->insertRange (at, range.second, stream, range.first);
		at += range.second;
	}
	return cluster;
}

} // namespace

// The previewer counts frames from the beginning of the audition stream, so the stream's timeline
// start is added: a start of 9.5 s and position 24000 at 48000 Hz give 10 s. Returns -1 while
// nothing plays.
double MCrossfadeEditUnitController::getPreviewTime () const
{
	if (!previewer || !(previewer->getState () & IAudioPreviewer2::kPlaying))
		return -1.;
	MRoot* root = getRoot ();
	double rate = root ? root->getSampleRate () : 0.;
	// The negated test also catches NaN. The fallback order must stay the same as in
	// makePreviewStream, or the frames would be turned into seconds at another rate than they were
	// made with.
	if (!(rate > 0.))
		rate = TGTransport::current () ? TGTransport::current ()->getSampleRate () : 44100.;
	return previewStart + double (previewer->getPosition ()) / rate;
}

// Builds the audition for one of the three tags from the first candidate only. The caller receives
// a reference it must adopt. On null, startSeconds is left untouched.
AudioStream* MCrossfadeEditUnitController::makePreviewStream (int32 tag, double& startSeconds)
{
	if (candidates.empty ())
		return nullptr;
	PCFEditCandidate& c = *candidates.front ();
	MEditContext* context = c.getContext ();
	MAudioEvent* left = c.getLeft ();
	MAudioEvent* right = c.getRight ();
	if (!context || !left || !right)
		return nullptr;
	MRoot* root = getRoot ();
	double rate = root ? root->getSampleRate () : 0.;
	if (!(rate > 0.))
		rate = TGTransport::current () ? TGTransport::current ()->getSampleRate () : 44100.;
	AudioStream* a = left->getClip () ? left->getClip ()->getCluster () : nullptr;
	AudioStream* b = right->getClip () ? right->getClip ()->getCluster () : nullptr;
	const PreviewSegment sa = previewSegment (*context, *left, rate);
	const PreviewSegment sb = previewSegment (*context, *right, rate);
	// A roll counts as zero when its switch is off, its value is missing or no time value, or its
	// time is not positive.
	auto rollFrames = [&] (int32 use, int32 roll) -> int64 {
		if (getIntValue (use) < 1)
			return 0;
		auto* time = FCast<TTimeValue> (findValueByTag (roll));
		const double seconds = time ? time->getSeconds () : 0.;
		return seconds > 0. ? (int64)std::llround (seconds * rate) : 0;
	};
	const int64 preRoll = rollFrames (kUsePreRoll, kPreRoll);
	const int64 postRoll = rollFrames (kUsePostRoll, kPostRoll);
	const double gainA = left->getVolume (), gainB = right->getVolume ();
	// A gain of 1 (or one too small to hear apart from silence) needs no envelope.
	auto needsEnvelope = [] (double gain) { return gain != 1. && !(std::fabs (gain) < 0.001) && gain > 0.; };
	IPtr<AudioStream> stream;
	int64 start = 0;
	if (tag == kPreviewFadeOut)
	{
		MInterpolator* curve = left->getFadeOutCurve ();
		if (!a || !curve || sa.fadeOut < 1)
			return nullptr;
		// With the left event at 1000 .. 11000, offset 500 and a fade of 2000, the fade starts at
		// 9000 and reads from clip frame 8500. A pre-roll of 300 moves the start to 8700 and reads
		// clip frames 8200 .. 8499 first.
		const int64 fadeStart = sa.end - sa.fadeOut;
		const int64 source = sa.offset + (fadeStart - sa.start);
		start = fadeStart - preRoll;
		// As playback plays it: 5 frames of slack, the curve over the fade.
		auto fade = IPtr<AudioStream>::adopt (new AudioVolumeCurveStream (a, source, curve, sa.fadeOut + 5, sa.fadeOut));
		if (preRoll > 0)
			stream = IPtr<AudioStream>::adopt (previewJoin ({{a, {source - preRoll, preRoll}}, {fade.get (), {0, sa.fadeOut + 5}}}));
		else
			stream = fade;
		if (needsEnvelope (gainA))
			stream = IPtr<AudioStream>::adopt (
			    new AudioVolumeCurveStream (stream.get (), 0, constantCurve (gainA).get (), stream->getFrameCount ()));
	}
	else if (tag == kPreviewFadeIn)
	{
		MInterpolator* curve = right->getFadeInCurve ();
		if (!b || !curve || sb.fadeIn < 1)
			return nullptr;
		// The fade-in has no pre-roll, so the audition starts exactly at the event. A post-roll
		// carries on in the clip at the frame after the fade.
		start = sb.start;
		auto fade = IPtr<AudioStream>::adopt (new AudioVolumeCurveStream (b, sb.offset, curve, sb.fadeIn));
		if (postRoll > 0)
			stream = IPtr<AudioStream>::adopt (
			    previewJoin ({{fade.get (), {0, sb.fadeIn}}, {b, {sb.offset + sb.fadeIn, postRoll}}}));
		else
			stream = fade;
		if (needsEnvelope (gainB))
			stream = IPtr<AudioStream>::adopt (
			    new AudioVolumeCurveStream (stream.get (), 0, constantCurve (gainB).get (), stream->getFrameCount ()));
	}
	else if (tag == kPreviewCrossfade)
	{
		MInterpolator* out = left->getFadeOutCurve ();
		MInterpolator* in = right->getFadeInCurve ();
		if (!a || !b || !out || !in)
			return nullptr;
		int64 fadeOut = sa.fadeOut, fadeIn = sb.fadeIn;
		// The events' own fade lengths are ignored here. A left end of 11000 and a right start of
		// 9000 give 2000 for both; events that do not overlap give 0 and are turned down below.
		if (left->isFlag2Clear ())
			fadeOut = fadeIn = std::max<int64> (0, sa.end - sb.start); // both cover the overlap
		const int64 outStart = sa.end - fadeOut;
		// The span covers both fades. With the left end at 11000, a fade-out of 2000, the right
		// start at 9500 and a fade-in of 2500, it runs from 9000 to 12000, and the shift is 500.
		const int64 from = std::min (outStart, sb.start);
		const int64 to = std::max (sb.start + fadeIn, sa.end);
		if (to - from < 6 || fadeOut < 1 || fadeIn < 1)
			return nullptr;
		start = from - preRoll;
		const int64 sourceA = sa.offset + (outStart - sa.start);
		const int32 shift = (int32)(sb.start - outStart);
		// The left gain is baked into the curve, while the right one goes to the mix as an
		// argument; hence the factor of 1 for the fade-in curve.
		IPtr<MInterpolator> outCurve = scaledCurve (*out, gainA);
		IPtr<MInterpolator> inCurve = scaledCurve (*in, 1.);
		auto* mix = new ACrossfadeStream (a, sourceA, outCurve.get (), (int32)fadeOut, b, sb.offset, inCurve.get (),
		                                  (int32)fadeIn, shift, (float)gainB);
		mix->keepCurveValues = true;
		auto crossfade = IPtr<AudioStream>::adopt (mix);
		// The mix runs to the later of the fade-in's end and the left end.
		const int64 length = to - from;
		std::vector<std::pair<AudioStream*, std::pair<int64, int64>>> pieces;
		if (preRoll > 0)
			pieces.push_back ({a, {sourceA - preRoll, preRoll}});
		pieces.push_back ({crossfade.get (), {0, length}});
		if (postRoll > 0)
			pieces.push_back ({b, {sb.offset + (to - sb.start), postRoll}});
		stream = IPtr<AudioStream>::adopt (previewJoin (pieces));
		// The mix already carries both gains, so only the rolls still need theirs. The envelope
		// must stay at 1 over the crossfade, or the gains would apply twice.
		if ((preRoll > 0 && needsEnvelope (gainA)) || (postRoll > 0 && needsEnvelope (gainB)))
		{
			// A's gain over the pre-roll, 1 over the crossfade, B's over the
			// post-roll.
			const double total = double (stream->getFrameCount ());
			auto envelope = IPtr<MInterpolator>::adopt (new MLinearInterpolator);
			// Here x counts frames of the joined stream, so the points can sit on the seams.
			envelope->setXRange (0., total);
			envelope->setYRange (0., 1.);
			const double a0 = preRoll > 0 ? std::max (gainA, 0.) : 1.;
			const double b0 = postRoll > 0 ? std::max (gainB, 0.) : 1.;
			envelope->addPoint (MPoint (0., a0));
			if (preRoll > 0)
			{
				// The step falls between two whole frames: for a pre-roll of 300, frame 299 still
				// has the left gain and frame 300 has 1. The seam before the post-roll works the
				// same way.
				envelope->addPoint (MPoint (double (preRoll) - 0.5, a0));
				envelope->addPoint (MPoint (double (preRoll), 1.));
			}
			if (postRoll > 0)
			{
				envelope->addPoint (MPoint (double (preRoll + length) - 0.5, 1.));
				envelope->addPoint (MPoint (double (preRoll + length), b0));
			}
			envelope->addPoint (MPoint (total, b0));
			envelope->recalculate ();
			auto* wrapped = new AudioVolumeCurveStream (stream.get (), 0, envelope.get (), stream->getFrameCount ());
			stream = IPtr<AudioStream>::adopt (wrapped);
		}
	}
	else
		return nullptr;
	startSeconds = double (start) / rate;
	return stream.detach ();
}

bool MCrossfadeEditUnitController::preview (int32 tag)
{
	// The running audition stops even if the new one then cannot be built.
	if (previewer)
		previewer->stop ();
	bool playing = false;
	double start = 0.;
	IPtr<AudioStream> stream = IPtr<AudioStream>::adopt (makePreviewStream (tag, start));
	if (previewer && stream)
	{
		if (previewer->preview (static_cast<CmObject*> (stream.get ()), 0, stream->getFrameCount (), false))
		{
			// stopPreview compares this listener to tell whether the playback belongs to this
			// controller.
			previewer->setListener (static_cast<IController*> (this));
			previewStart = start;
			previewKind = tag;
			playing = true;
		}
	}
	updating = true;
	// At most one of the three values ends up at 1; after a failed start all are 0.
	for (int32 t : {kPreviewFadeOut, kPreviewCrossfade, kPreviewFadeIn})
		setIntValue (t, t == tag && playing ? 1 : 0);
	updating = false;
	return playing;
}

void MCrossfadeEditUnitController::stopPreview ()
{
	// Playback started for another listener goes on. The cast takes the same route through
	// IController as in preview, since pointers to different bases of one object can differ.
	if (previewer && previewer->getListener () == static_cast<FUnknown*> (static_cast<IController*> (this)))
		previewer->stop ();
	updating = true;
	for (int32 t : {kPreviewFadeOut, kPreviewCrossfade, kPreviewFadeIn})
		setIntValue (t, 0);
	updating = false;
}

void MCrossfadeEditUnitController::setPreviewer (IAudioPreviewer2* next)
{
	// Unhook from the old object while the reference to its previewer is still held;
	// previewerObject holds none of its own.
	if (previewerObject)
		previewerObject->removeDependent (this);
	previewerObject = nullptr;
	// The new reference is taken before the old one is released, so passing the current previewer
	// again cannot destroy it. Null simply clears the previewer.
	if (next)
		next->addRef ();
	if (previewer)
		previewer->release ();
	previewer = next;
	if (previewer)
		if ((previewerObject = FCast<CmObject> (borrowFace<FObject> (previewer))))
			previewerObject->addDependent (this);
}
