/*
 * Checks fades, the older crossfade and the auto-fade settings through their public methods, with
 * byte-exact records for the stored forms. Expected records are built by hand and compared with
 * what the classes write, or fed to them as older bodies. Tests that touch defaults share the
 * process-wide pool, so each opens with a scope object that clears the groups before and after.
 * Objects made with new are adopted by smart pointers, while curves passed to setters are left to
 * the object that takes them.
 */
#include "audio/events/mfade.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "model/math/minterpolator.h"
#include "model/modelarchive_testsupport.h"
#include "model/data/mevent.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

// An event of a start, a length and an offset.
class FadeTestEvent : public MEvent
{
	DECLARE_CMCLASS (FadeTestEvent, MEvent)
public:
	// The start is left at 0, since the fade positions under test depend on length and offset
	// alone.
	FadeTestEvent (double length = 0, double offset = 0) : length (length), offset (offset) {}
	void setStart (double value) override { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) override { length = value; }
	double getLength () const override { return length; }
	void setOffset (double value) override { offset = value; }
	double getOffset () const override { return offset; }
	int32 getOrderMode () const override { return kOrderByStart; }

	double start = 0, length, offset;
};
MetaClass FadeTestEvent::metaClass ("FadeTestEvent", nullptr, nullptr, &MEvent::metaClass, 0);

namespace {

// Leaves the fade settings groups as it found them (absent: the tests run in
// a process without a defaults file).
struct FadeSettingsScope
{
	// Clearing on entry as well guards against groups that something earlier in the process left
	// behind.
	FadeSettingsScope () { clear (); }
	~FadeSettingsScope () { clear (); }
	static void clear ()
	{
		for (const char8* group : {"Fade In Settings", "Fade Out Settings", "Auto Fade Settings"})
			FDefaultPool::instance ().removeGroup (group, 0);
	}
};

// The caller owns the returned curve: it is either passed to a setter that takes it or wrapped
// with adoptPtr.
MInterpolator* fadeCurve (std::initializer_list<MPoint> points)
{
	auto* curve = new MLinearInterpolator;
	for (const MPoint& p : points)
		curve->addPoint (p);
	curve->fitRangeToPoints ();
	return curve;
}

// Counts notifications, which shows whether a call touched the curve even when its values come out
// the same.
struct FadeChangeCounter : FObject
{
	int32 count = 0;
	void update (FUnknown*, int32) override { count++; }
};

TEST (MFade, LengthMovesBetweenActiveOffAndEmpty)
{
	FadeSettingsScope settings;
	// A new fade without a stored default gets the straight line.
	auto in = adoptPtr (new MFadeIn);
	auto out = adoptPtr (new MFadeOut);
	in->setLength (2);
	out->setLength (4);
	EXPECT_TRUE (in->getCurve ()->isEqual (adoptPtr (MFade::createLinearFadeInCurve (2)).get ()));
	EXPECT_TRUE (out->getCurve ()->isEqual (adoptPtr (MFade::createLinearFadeOutCurve (4)).get ()));

	// The same length changes nothing and tells nobody.
	FadeChangeCounter counter;
	in->getCurve ()->addDependent (&counter);
	in->setLength (2);
	EXPECT_EQ (counter.count, 0);
	// The counter is a local object, so it is detached before the curve is changed again.
	in->getCurve ()->removeDependent (&counter);

	// Off and on again: the shape comes back stretched, not the default.
	in->setCurve (fadeCurve ({{0, 0}, {0.25, 0.9}, {1, 1}}));
	// The new shape runs from 0 to 1 but takes over the range 0 to 2 of the old curve, which puts
	// its middle point at 0.5.
	EXPECT_DOUBLE_EQ (in->getLength (), 2);  // the new shape keeps the length
	in->setLength (0);
	EXPECT_EQ (in->getLength (), 0);
	EXPECT_FALSE (in->getCurve ());
	in->setLength (2.5);
	ASSERT_TRUE (in->getCurve ());
	EXPECT_EQ (in->getCurve ()->getPointCount (), 3);
	// Three points show that the parked shape came back and not the two-point default. Its middle
	// point lies at a quarter of the length, 0.25 * 2.5 = 0.625.
	EXPECT_DOUBLE_EQ (in->getCurve ()->getPoint (1).x, 0.625);
	EXPECT_DOUBLE_EQ (in->getLength (), 2.5);

	// A stored default curve is scaled to the length.
	MFadeOut::setDefaultCurve (adoptPtr (fadeCurve ({{0, 1}, {0.5, 0.2}, {1, 0}})).get ());
	MFadeOut::setDefaultLength (0.3);
	EXPECT_EQ (MFadeOut::getDefaultLength (), 0.3);
	// The two directions use separate groups, so storing a fade-out default leaves the fade-in
	// default at 0.
	EXPECT_EQ (MFadeIn::getDefaultLength (), 0);
	auto shaped = adoptPtr (new MFadeOut);
	shaped->setLength (3);
	ASSERT_EQ (shaped->getCurve ()->getPointCount (), 3);
	// The stored point at 0.5 of length 1 is scaled to length 3, which gives 1.5.
	EXPECT_DOUBLE_EQ (shaped->getCurve ()->getPoint (1).x, 1.5);

	// Where a fade begins in the event's clip time.
	FadeTestEvent event (5, 10);
	auto tail = adoptPtr (new MFadeOut);
	// A fade without a curve has length 0, so it begins at the end of the event: 10 + 5 - 0 = 15.
	EXPECT_EQ (tail->getFadeStart (event), 15);
	tail->setLength (1);
	EXPECT_EQ (tail->getFadeStart (event), 14);
	EXPECT_EQ (in->getFadeStart (event), 10);
}

// The binary body at version 3 (curve object, splice), its older versions,
// and the attribute form that keeps the splice.
TEST (MFade, StoredForms)
{
	FadeSettingsScope settings;
	auto fade = adoptPtr (new MFadeIn (MFade::createLinearFadeInCurve (2)));
	fade->setSplice (0.25);
	modeltest::Records expected;
	int32 at = expected.open (&MFadeIn::metaClass);
	int32 curveAt = expected.open (&MLinearInterpolator::metaClass);
	// The curve record holds the point count 2, the points (0, 0) and (2, 1), then the x range 0
	// to 2 and the y range 0 to 1.
	expected.add (vdtest::join ({vdtest::be32 (2), modeltest::beDouble (0), modeltest::beDouble (0),
	                             modeltest::beDouble (2), modeltest::beDouble (1), modeltest::beDouble (0),
	                             modeltest::beDouble (2), modeltest::beDouble (0), modeltest::beDouble (1)}));
	expected.close (curveAt);
	// The splice follows after the curve record is closed, as it belongs to the fade's own body.
	expected.add (modeltest::beDouble (0.25));
	expected.close (at);
	std::vector<uint8> bytes = modeltest::storeBigEndian (fade.get ());
	EXPECT_EQ (bytes, expected.bytes);
	auto back = modeltest::loadBigEndian<MFadeIn> (bytes);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getSplice (), 0.25);
	EXPECT_TRUE (back->getCurve ()->isEqual (fade->getCurve ()));

	// Version 2 of the base: the splice stays 0.5.
	modeltest::Records older;
	// The version is lowered for the base class and not for MFadeIn, because the base's version is
	// what the load asks for.
	older.versions[&MFade::metaClass] = 2;
	at = older.open (&MFadeIn::metaClass);
	older.add (vdtest::be32 (0));  // null curve
	older.close (at);
	auto old = modeltest::loadBigEndian<MFadeIn> (older.bytes);
	ASSERT_TRUE (old);
	// The body ends after the null curve. Reading a splice here would run past its end, so 0.5
	// also shows that no read was tried.
	EXPECT_EQ (old->getSplice (), 0.5);
	EXPECT_FALSE (old->getCurve ());

	// A switched-off fade writes a null curve and loads as an empty one.
	fade->setLength (0);
	// The parked curve is lost in storage, so a fade that was switched off cannot get its old
	// shape back after loading.
	auto off = modeltest::loadBigEndian<MFadeIn> (modeltest::storeBigEndian (fade.get ()));
	ASSERT_TRUE (off);
	EXPECT_FALSE (off->getCurve ());
	EXPECT_FALSE (off->getSavedCurve ());
	FAttributes none;
	ASSERT_TRUE (fade->storeAttributes (none));
	EXPECT_FALSE (none.hasAttribute ("Curve"));

	// Attributes: "Curve" only; the splice stays as it was.
	fade->setLength (2);
	// Switching on again first brings back the parked curve, so there is a curve to store.
	FAttributes set;
	ASSERT_TRUE (fade->storeAttributes (set));
	auto fromSet = adoptPtr (new MFadeOut);
	fromSet->setSplice (0.7);
	ASSERT_TRUE (fromSet->loadAttributes (set));
	// 0.7 differs from both the default 0.5 and the source's 0.25, so neither a reset nor a copied
	// splice would pass.
	EXPECT_EQ (fromSet->getSplice (), 0.7);
	EXPECT_DOUBLE_EQ (fromSet->getLength (), 2);
}

TEST (MCrossFade, IsReadButNeverWritten)
{
	modeltest::Records records;
	int32 at = records.open (&MCrossFade::metaClass);
	int32 left = records.open (&MLinearInterpolator::metaClass);
	// A curve without points, followed by its two ranges of 0 to 1, is enough to count as present.
	records.add (vdtest::join ({vdtest::be32 (0), modeltest::beDouble (0), modeltest::beDouble (1),
	                            modeltest::beDouble (0), modeltest::beDouble (1)}));
	records.close (left);
	records.add (vdtest::be32 (0));  // no right curve
	records.add (vdtest::be32 (0));  // no linked event
	records.close (at);
	auto crossfade = modeltest::loadBigEndian<MCrossFade> (records.bytes);
	ASSERT_TRUE (crossfade);
	EXPECT_TRUE (crossfade->leftCurve);
	EXPECT_FALSE (crossfade->rightCurve);

	// Version 1: a dropped word and a path record that is absent.
	modeltest::Records v1;
	v1.versions[&MCrossFade::metaClass] = 1;
	at = v1.open (&MCrossFade::metaClass);
	// In order: three null objects (left, right, linked event), the dropped word 7, and two zero
	// words that form the int64. As that is not positive, no path object follows.
	v1.add (vdtest::join ({vdtest::be32 (0), vdtest::be32 (0), vdtest::be32 (0), vdtest::be32 (7),
	                       vdtest::be32 (0), vdtest::be32 (0)}));
	v1.close (at);
	EXPECT_TRUE (modeltest::loadBigEndian<MCrossFade> (v1.bytes));

	auto copy = adoptPtr (crossfade->clone ());
	// Equal pointers are expected here, since copying a crossfade shares its curves.
	EXPECT_EQ (copy->leftCurve, crossfade->leftCurve);
	FAttributes set;
	EXPECT_FALSE (copy->storeAttributes (set));
	modeltest::Records empty;
	at = empty.open (&MCrossFade::metaClass);
	empty.close (at);
	// The written record is just the opened and closed frame, with no body in it.
	EXPECT_EQ (modeltest::storeBigEndian (copy.get ()), empty.bytes);
}

TEST (MAutoFadeSetting, DefaultsEqualityAndStoredForms)
{
	FadeSettingsScope settings;
	// No set exists before the start-up hook has run, as the scope has removed the group.
	EXPECT_FALSE (MAutoFadeSetting::getDefault (true));
	EXPECT_TRUE (MAutoFadeSetting::installDefaults ());
	MAutoFadeSetting* stored = MAutoFadeSetting::getDefault (false);
	ASSERT_TRUE (stored);
	EXPECT_EQ (stored->fadeLength, 0.01);
	EXPECT_EQ (stored->flags, 0);
	EXPECT_TRUE (stored->getCrossfadeOutCurve ()->isEqual (adoptPtr (MFade::createLinearFadeOutCurve (1)).get ()));

	// A stored set stays on later starts.
	auto changed = adoptPtr (MAutoFadeSetting::getDefault (true));
	changed->fadeLength = 0.5;
	changed->flags = MAutoFadeSetting::kAutoCrossfade;
	EXPECT_TRUE (MAutoFadeSetting::storeAsDefault (*changed));
	// Runs the hook a second time, as a later start would; the length must stay 0.5 and not return
	// to 0.01.
	MAutoFadeSetting::installDefaults ();
	EXPECT_EQ (MAutoFadeSetting::getDefault (false)->fadeLength, 0.5);
	auto partial = adoptPtr (new MAutoFadeSetting);
	EXPECT_FALSE (MAutoFadeSetting::storeAsDefault (*partial));

	// Lengths compare exactly, curves within their tolerance.
	auto near = adoptPtr (changed->clone ());
	EXPECT_TRUE (near->isEqual (changed.get ()));
	// The same difference of 1e-12 is used for the length and for a curve point, which shows that
	// only the curve comparison forgives it.
	near->fadeLength += 1e-12;
	EXPECT_FALSE (near->isEqual (changed.get ()));
	near->fadeLength = changed->fadeLength;
	near->setFadeInCurve (fadeCurve ({{0, 0}, {1, 1 + 1e-12}}));
	EXPECT_TRUE (near->isEqual (changed.get ()));
	// An absent curve against a present one must differ, whatever the shape.
	near->setFadeInCurve (nullptr);
	EXPECT_FALSE (near->isEqual (changed.get ()));

	modeltest::Records expected;
	int32 at = expected.open (&MAutoFadeSetting::metaClass);
	// The body is flags 4 as int16, the length 0.5 and four null curves, which are written even
	// when absent.
	expected.add (vdtest::join ({vdtest::be16 (4), modeltest::beDouble (0.5), vdtest::be32 (0), vdtest::be32 (0),
	                             vdtest::be32 (0), vdtest::be32 (0)}));
	expected.close (at);
	auto bare = adoptPtr (new MAutoFadeSetting);
	bare->flags = 4;
	bare->fadeLength = 0.5;
	EXPECT_EQ (modeltest::storeBigEndian (bare.get ()), expected.bytes);

	auto back = modeltest::loadBigEndian<MAutoFadeSetting> (modeltest::storeBigEndian (changed.get ()));
	ASSERT_TRUE (back);
	EXPECT_TRUE (back->isEqual (changed.get ()));
	FAttributes set;
	ASSERT_TRUE (changed->storeAttributes (set));
	auto fromSet = adoptPtr (new MAutoFadeSetting);
	ASSERT_TRUE (fromSet->loadAttributes (set));
	EXPECT_TRUE (fromSet->isEqual (changed.get ()));
}

} // namespace
