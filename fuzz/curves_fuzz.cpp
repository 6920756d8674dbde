// Stored curves (fades, volume curves, presets and editors keep them):
// an interpolator of any rule or a Bezier segment read from crafted bytes as
// an object record of the binary archive or from an XML attribute document,
// then used as the program does: recalculated, evaluated at ordinary,
// negative, huge and non-number positions with and without the cursor,
// rescaled, mirrored, scaled, edited, copied, stored again; Bezier segments
// linked, moved, hit-tested and drawn.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2-5 the
// class asked for), then the bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "core/iptr.h"
#include "model/math/mbeziercurve.h"
#include "model/math/mshapeinterpolators.h"
#include "model/math/mspline.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/graphics/recordingdrawdevice.h"

#include <cmath>
#include <vector>

namespace curves_fuzz {

constexpr const char8* kCurveSetName = "Curve";

const char* const kCurveClasses[] = {
    "MConstantInterpolator", "MStepInterpolator",   "MLinearInterpolator", "MPowerInterpolator",
    "MEqualPowerInterpolator", "MSpline",           "MFramedSpline",       "MConstrainedSpline",
    "MSineInterpolator",     "MTriangleInterpolator", "MSquareInterpolator", "MParabolaInterpolator",
    "MBezierCurve",          "MInterpolator",
};
constexpr uint8_t kCurveClassCount = sizeof (kCurveClasses) / sizeof (kCurveClasses[0]);

const double kCurvePositions[] = {0., 0.5, 1., -1., 1e9, -1e300, 1e300, 4e9, NAN, INFINITY, -INFINITY};

void useCurve (MInterpolator& curve)
{
	curve.recalculate ();
	int32 cursor = 7;
	for (double x : kCurvePositions)
	{
		curve.evaluate (x);
		curve.evaluateAt (cursor, x);
		curve.getValue (x);
	}
	for (int32 i = 0; i < curve.getPointCount () && i < 64; i++)
		curve.evaluate (curve.getPoint (i).x);
	curve.isRising ();
	IPtr<MInterpolator> copy = adoptPtr (curve.clone ());
	copy->isEqual (&curve);
	copy->setRange (0, 100, 0, 1);
	copy->recalculate ();
	copy->evaluate (50);
	copy->mirror ();
	copy->invertValues ();
	copy->scaleValues (0.5, 10, 90);
	copy->addPoint (MPoint (33, 0.3));
	copy->setPoint (MPoint (33, 0.4));
	copy->replacePoint (0, MPoint (-1, 2));
	copy->removePoint (copy->getPointCount () - 1);
	copy->recalculate ();
	copy->evaluate (45);
	copy->fitRangeToPoints ();
	copy->recalculate ();
	copy->evaluate (1);
	if (auto* wave = FCast<MWaveInterpolator> (copy.get ()))
	{
		wave->setPeriod (3);
		wave->setDuty (0.25);
		wave->scalePeriod (2);
		wave->evaluate (7);
	}
	else if (auto* parabola = FCast<MParabolaInterpolator> (copy.get ()))
	{
		parabola->setRootShape (true);
		parabola->evaluate (7);
	}
	vdfuzz::exercise (&curve);
}

void useBezier (MBezierCurve& curve)
{
	MBezierCurve before (UPoint (0, 0)), after (UPoint (100, 100));
	curve.setPrevious (&before);
	curve.setNext (&after);
	curve.placeStartPoint (UPoint (5, 5));
	curve.placeControlPoint2 (UPoint (50, -50));
	curve.moveBy (3, -4);
	curve.setJoined (!curve.isJoined (), true);
	curve.hitTest (UPoint (10, 10), 2);
	URect bounds;
	curve.getBounds (bounds);
	uitest::RecordingDrawDevice device;
	curve.draw (device, 3, 1);
	curve.draw (device, 2, 3);
	curve.drawDashed (device, 3, 5);
	curve.setPrevious (nullptr);
	curve.setNext (nullptr);
	vdfuzz::exercise (&curve);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t kind = uint8_t ((in.mode >> 2) & 15);
	const char* className = kCurveClasses[kind < kCurveClassCount ? kind : kCurveClassCount - 1];
	IPtr<CmObject> object;
	if (in.mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			reader.readSet (kCurveSetName, *set);
		}
		object = adoptPtr (FCast<CmObject> (ClassFactory::instance ()->createObject (className)));
		if (object)
			object->loadAttributes (*set);
	}
	else
	{
		FNewArchive archive (&in.stream, false);
		object = adoptPtr (archive.readObject (className));
	}
	if (auto* curve = FCast<MInterpolator> (object.get ()))
		useCurve (*curve);
	else if (auto* bezier = FCast<MBezierCurve> (object.get ()))
		useBezier (*bezier);
	return 0;
}

void writeCurveSeed (std::vector<vdfuzz::Bytes>& seeds, CmObject* object, uint8_t kind, bool xml)
{
	for (uint8_t order : {0, 1})
	{
		const uint8_t mode = uint8_t (order | (xml ? 2 : 0) | (kind << 2));
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		if (xml)
		{
			auto set = IPtr<FAttributes>::adopt (new FAttributes);
			if (!object->storeAttributes (*set))
				return;
			FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kCurveSetName, *set);
		}
		else
		{
			FNewArchive writer (&stream, true);
			writer.writeObject (object);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

// Every rule with points that give it something to derive (three for the
// power rules, two for the waves), and a linked, joined Bezier segment.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t kind = 0; kind + 1 < kCurveClassCount; kind++)
	{
		IPtr<CmObject> object = adoptPtr (FCast<CmObject> (ClassFactory::instance ()->createObject (kCurveClasses[kind])));
		if (!object)
			continue;
		if (auto* curve = FCast<MInterpolator> (object.get ()))
		{
			const bool two = FCast<MWaveInterpolator> (curve) || FCast<MParabolaInterpolator> (curve);
			curve->addPoint (MPoint (0, 0));
			if (!two)
				curve->addPoint (MPoint (25, 60));
			curve->addPoint (MPoint (100, 100));
			if (FCast<MSpline> (curve))
				curve->addPoint (MPoint (130, 20));
			curve->setRange (0, 100, 0, 100);
			curve->recalculate ();
		}
		else if (auto* bezier = FCast<MBezierCurve> (object.get ()))
		{
			bezier->setStartPoint (UPoint (0, 0));
			bezier->setControlPoint1 (UPoint (10, 40));
			bezier->setControlPoint2 (UPoint (60, 40));
			bezier->setEndPoint (UPoint (80, 0));
			bezier->setJoined (true, false);
		}
		writeCurveSeed (seeds, object.get (), kind, false);
		writeCurveSeed (seeds, object.get (), kind, true);
	}
}

} // namespace curves_fuzz

VD_FUZZ_TARGET (curves, curves_fuzz::fuzzOne, curves_fuzz::writeSeeds)
