/*
 * Checks the index, name and format answers of the domain values, how the format value follows the
 * transport, and which list an application's feature selects. The offered list, the user frame
 * rate and the current transport are shared by the whole process. Tests that change the first two
 * therefore put them back, and the one that needs its own transport skips when another is current.
 */
#include "transport/time/ttimedomainvalue.h"

#include "core/iptr.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "core/classfactory.h"

#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shownText (UValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

struct HdtvScope
{
	// The old state is read before the body changes it; a count of 12 identifies the long list.
	explicit HdtvScope (bool on) : saved (TTimeDomainValue::offeredCount () == 12) { TTimeDomainValue::setHdtvFrameRates (on); }
	~HdtvScope () { TTimeDomainValue::setHdtvFrameRates (saved); }
	bool saved;
};

} // namespace

TEST (TTimeDomainValue, OffersItsListClampsIndicesAndReadsNames)
{
	HdtvScope hdtv (false);
	auto value = IPtr<TTimeDomainValue>::adopt (new TTimeDomainValue (TTimeDomainValue (TTimeDomain::kFrames5994, 0.)));
	EXPECT_EQ (value->getValue (), 0); // 59.94 fps is not offered
	EXPECT_EQ (value->getMax (), 7);
	struct Case
	{
		int32 index;
		int32 type;
		const char* name;
	};
	// The outer indices clamp to the ends of the list. Index 3 is type 4 because the list starts
	// at type 1.
	const Case cases[] = {{-1, 1, "Seconds"}, {3, 4, "29.97 fps"}, {5, 6, "29.97 dfps"}, {99, 10, "Samples"}};
	for (const Case& c : cases)
	{
		value->setValue (c.index);
		EXPECT_EQ (value->getDomain ().getType (), c.type);
		EXPECT_EQ (shownText (*value), c.name);
	}
	value->fromString (u"59.94 fps"); // names a type that is not offered: index 0
	EXPECT_EQ (value->getDomain ().getType (), TTimeDomain::kSeconds);
	// Starts from an entry other than 0, so that "changed nothing" can be told from a fall back to
	// index 0.
	value->setValue (2);
	value->fromString (u"nonsense");
	EXPECT_EQ (value->getDomain ().getType (), TTimeDomain::kFrames25);
	{
		// The long list holds for this block only. In it, 59.94 fps is type 14 at position 10,
		// after the eight short entries and types 12 and 13.
		HdtvScope wide (true);
		value->fromString (u"59.94 fps");
		EXPECT_EQ (value->getValue (), 10);
		EXPECT_EQ (value->getMax (), 11);
	}

	// Kept and restored below, as other tests in the process read the same rate.
	const int32 savedRate = TTimeDomain::getGlobalFrameRate ();
	TTimeDomain::setGlobalFrameRate (48);
	EXPECT_EQ (String (getTimeDomainName (TTimeDomain::kGlobalFrames)), String ("48 fps (User)"));
	TTimeDomain::setGlobalFrameRate (savedRate);
	EXPECT_EQ (*getTimeDomainName (16), 0);
}

TEST (TTimeDomainValue, FormatKindsFrameRatesAndFilmGauges)
{
	struct Case
	{
		int32 type;
		int32 kind;
		int32 rateAnswer;
		int64 fps;
		int32 flags;
		int32 gaugeAnswer;
		int32 gauge;
	};
	// Flags add up: type 6 is fractional (1) and drop-frame (2), so 3, while type 12 is fractional
	// alone. Its 24000 / 1001 frames per second round to 24.
	const Case cases[] = {
	    {1, ITimeFormat::kSeconds, 1, 0, 0, 1, -1},
	    {6, ITimeFormat::kTimecode, 0, 30, 3, 1, -1},
	    {12, ITimeFormat::kTimecode, 0, 24, 1, 1, -1},
	    {15, ITimeFormat::kTimecode, 0, 60, 0, 1, -1},
	    {8, ITimeFormat::kFeetAndFrames, 1, 0, 0, 0, 0},
	    {9, ITimeFormat::kFeetAndFrames, 1, 0, 0, 0, 1},
	    {10, ITimeFormat::kSamples, 1, 0, 0, 1, -1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.type);
		auto value = IPtr<TTimeDomainValue>::adopt (new TTimeDomainValue (c.type, 44100.));
		EXPECT_EQ (value->getFormatKind (), c.kind);
		TFrameRateInfo info;
		EXPECT_EQ (value->getFrameRate (info), c.rateAnswer);
		EXPECT_EQ (info.framesPerSecond, c.fps);
		EXPECT_EQ (info.flags, c.flags);
		// No gauge has this number, so it shows that a failed call left the output alone.
		int32 gauge = -1;
		EXPECT_EQ (value->getFilmGauge (gauge), c.gaugeAnswer);
		EXPECT_EQ (gauge, c.gauge);
	}
	TFrameRateInfo drop;
	TTimeDomainValue (TTimeDomain::kFrames2997Drop, 0.).getFrameRate (drop);
	EXPECT_NEAR (drop.rate, 29.97002997, 1e-8);

	// A time value takes its domain from a domain value, and from nothing else.
	auto time = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 2.), false));
	auto domain = IPtr<TTimeDomainValue>::adopt (new TTimeDomainValue (TTimeDomain::kFrames25, 0.));
	EXPECT_TRUE (time->setDomainFrom (static_cast<FObject*> (domain.get ())));
	// The moment is kept and its number converted: 2 seconds at 25 frames per second is frame 50.
	EXPECT_EQ (time->getTimeValue (), 50.);
}

TEST (TTimeFormatValue, ThreeEntriesThatFollowTheProjectRates)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	// The format value reads the current transport, so rates set on one that isn't current would
	// have no effect on it.
	if (TGTransport::current () != transport.get ())
		GTEST_SKIP () << "another transport is current";
	transport->setFrameRateType (TTimeDomain::kFrames25);
	auto format = IPtr<TTimeFormatValue>::adopt (new TTimeFormatValue);
	EXPECT_TRUE (format->isTypeOf ("TTimeDomainValue"));
	format->setValue (1);
	EXPECT_EQ (format->getDomain ().getType (), TTimeDomain::kFrames25);
	EXPECT_EQ (shownText (*format), "Timecode");
	transport->setFrameRateType (TTimeDomain::kFrames30);
	EXPECT_EQ (format->getDomain ().getType (), TTimeDomain::kFrames30); // brought in step on the read
	EXPECT_EQ (format->getValue (), 1);

	format->fromString (u"Samples");
	EXPECT_EQ (format->getValue (), 2);
	// The new rate is set on the transport alone; the read below has to bring the stored sample
	// domain up to date.
	transport->setSampleRate (96000.);
	EXPECT_DOUBLE_EQ (1. / format->getDomain ().getPeriod (), 96000.);
	format->setValue (7);
	EXPECT_EQ (format->getValue (), 2);
	// Film has no entry among the three choices, and neither has the user rate further down, so
	// both read as index 0.
	format->setDomain (TTimeDomain (TTimeDomain::kFeet16mm, 0.));
	EXPECT_EQ (format->getValue (), 0);
	format->setDomain (TTimeDomain (TTimeDomain::kGlobalFrames, 0.));
	EXPECT_EQ (format->getValue (), 0);
}

TEST (TTimeDomainValue, ValuesMadeByClassIdAnswerTheirFaces)
{
	struct Case
	{
		const char* id;
		FUID face;
		const char* className;
	};
	// The last ID is the one registered for the seconds format value; the first two both make a
	// time value, asked for by different interfaces.
	const Case cases[] = {
	    {"\x02\xF4\x54\xB2\x65\x0D\x46\xFB\xB8\x41\xF6\x63\x91\x65\xFA\x1A", IValue2::iid, "TTimeValue"},
	    {"\x93\x8C\xFD\x58\x08\x66\x4B\xEB\xAA\x58\x09\xF3\x9B\x4D\x45\x96", ITimeValue::iid, "TTimeValue"},
	    {"\xE4\xEF\x42\x65\xC9\xC0\x47\xC3\x9B\xC1\xB1\xAF\x34\x00\xDB\x8F", IValue2::iid, "TTimeFormatValue"},
	};
	for (const Case& c : cases)
	{
		// Adopted, because createInstance hands over a reference with the new object.
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (c.id));
		ASSERT_TRUE (made) << c.className;
		FUnknown* face = nullptr;
		ASSERT_EQ (made->queryInterface (c.face.toTUID (), (void**)&face), kResultOk);
		// A successful query added a reference, which is given back at once; made still keeps the
		// object alive.
		face->release ();
		FObject* object = nullptr;
		ASSERT_EQ (made->queryInterface (FObject::iid, (void**)&object), kResultOk);
		EXPECT_TRUE (object->isA (c.className));
		object->release ();
	}
}

TEST (TTimeDomainValue, TheApplicationsFeatureChoosesTheOfferedList)
{
	struct App : UApplication
	{
		App () : UApplication (1, "Feature Test") {}
	};
	// Starts from the long list, so the next call has to shorten it to pass. The earlier list
	// returns when the test ends.
	HdtvScope saved (true);
	TTimeDomainValue::chooseOfferedDomains (); // no application: the classic list
	EXPECT_EQ (TTimeDomainValue::offeredCount (), 8);
	struct Case
	{
		float feature;
		bool set;
		int32 count;
	};
	// The third case leaves the feature unset, which must count the same as setting it to 0.
	for (const Case& c : {Case {1.f, true, 12}, Case {0.f, true, 8}, Case {0.f, false, 8}})
	{
		// A new application on each turn, so a feature set in one case can't carry over into the
		// next.
		App application;
		const UFeature features[] = {{"HDTV_FRAMERATES", c.feature}};
		if (c.set)
			application.setFeatures (features, 1);
		// Setting the feature doesn't alter the list by itself; the choice has to be made again.
		TTimeDomainValue::chooseOfferedDomains ();
		EXPECT_EQ (TTimeDomainValue::offeredCount (), c.count) << c.feature << " " << c.set;
	}
}
