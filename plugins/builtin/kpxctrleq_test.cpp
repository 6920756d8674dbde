/*
 * Drives an EQ device the way the program does: by value paths, attribute sets, older binary
 * archives, messages and the curve interface, reading the results back as numbers or display text.
 * The fixture gives each test a new device with its plug-in loaded, and two free functions build
 * the older device bytes and feed bytes to either binary loader. Tests of storing, pasting and
 * dropping use a second device, so that a value found there must have come through the path under
 * test. Changes are mostly made with notification, since the active state follows from it.
 */
#include "plugins/builtin/kpxctrleq.h"

#include "plugins/hosting/plugintestsupport.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

/** The test module's EQ (Kpx::kChannelEqClassId) in an EQ device. */
struct EqDeviceTest : plugtest::ModuleTest
{
	// Counted reference taken over from new; setting it to null gives up the fixture's hold on the
	// device, which the curve test does on purpose before its end.
	IPtr<KpxCtrlEQ> eq;

	// The base's set-up comes first and its tear-down last, so the device lives wholly between
	// them. Without a loaded plug-in there are no parameters to test, hence the assertion.
	void SetUp () override
	{
		plugtest::ModuleTest::SetUp ();
		eq = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
		ASSERT_TRUE (eq->isPluginLoaded ());
	}
	void TearDown () override
	{
		eq = nullptr;
		plugtest::ModuleTest::TearDown ();
	}
	// Null for an unknown path, so callers that dereference the result directly rely on the path
	// being valid. Without a device it asks the fixture's own.
	UValue* path (const char8* text, KpxCtrlEQ* device = nullptr) { return (device ? device : eq.get ())->getValueByPath (text); }
	// The -1 lies outside the normalized range 0 to 1, so a missing path fails the comparison
	// rather than crashing the test.
	float normalized (const char8* text) { return path (text) ? path (text)->getNormalized () : -1.f; }
	// The value's display text, which shows plain units such as Hz. An unknown path leaves the
	// text as constructed.
	std::string textOf (const char8* text, KpxCtrlEQ* device = nullptr)
	{
		String out;
		if (UValue* value = path (text, device))
			value->toString (out);
		return out.text8 ();
	}
	/** An action message ("Interpret" or "CanInterpret") for a section. */
	int32 act (const char8* id, const char8* name, const char8* section)
	{
		// Held by this reference until handleMessage has returned, as the message refers to the
		// action during the call.
		auto action = IPtr<GAction>::adopt (new GAction ("Edit", name));
		FMessage message (id);
		message.setInt ("InPlace", 1);
		message.setString8 ("sectionID", section);
		message.setObject ("Action", action.get (), false);
		return eq->handleMessage (&message);
	}
};

// Builds the older device form. Each row needs four integers, the on switch and the type code
// first, and a frequency of the same index, which is written between the third and fourth. The
// band count is written as given, not taken from the rows, so a test can state more bands than
// follow.
std::vector<char> eqLegacy (int32 version, int32 bands, const std::vector<std::vector<int32>>& rows,
                            const std::vector<float>& frequencies, int32 bypass)
{
	FMemoryStream body;
	body.writeInt32 (bands);
	for (size_t i = 0; i < rows.size (); i++)
	{
		body.writeInt32 (rows[i][0]);
		body.writeInt32 (rows[i][1]);
		body.writeInt32 (rows[i][2]);
		body.writeFloat (frequencies[i]);
		body.writeInt32 (rows[i][3]);
	}
	body.writeFloat (0.f);
	body.writeInt32 (bypass);
	FMemoryStream all;
	all.writeInt32 (version);
	// The size precedes the block, which is why the body is built in a stream of its own. Two
	// bands give 4 + 2 * 20 + 8 = 52 bytes, and 60 with version and size.
	all.writeInt32 ((int32)body.getSize ());
	all.writeRaw (body.getData (), body.getSize ());
	return std::vector<char> ((const char*)all.getData (), (const char*)all.getData () + all.getSize ());
}

bool eqLoad (KpxCtrlEQ& eq, const std::vector<char>& bytes, bool channel = false)
{
	FMemoryStream stream;
	stream.writeRaw (bytes.data (), (int64)bytes.size ());
	// Writing leaves the position at the end; without the rewind the loader would find nothing to
	// read.
	stream.rewind ();
	FSimpleArchive archive (&stream, false);
	return channel ? eq.loadChannelSettings (archive) : eq.load (archive);
}

} // namespace

TEST_F (EqDeviceTest, NamedParametersValuePathsAndFeatures)
{
	// The module's IDs are those of the fallback tags: names and tags agree.
	EXPECT_EQ (eq->getNamedTag (KpxCtrlEQ::kOnRow), 4224);
	// A position is row plus zero-based band: 12 + 2 = 14 is band 3's frequency, here 4224 + 14 =
	// 4238. The invert tags do not continue this sequence, so tags have to be looked up, not
	// calculated.
	EXPECT_EQ (eq->getNamedTag (KpxCtrlEQ::kFreqRow + 2), 4238);
	EXPECT_EQ (eq->getNamedTag (KpxCtrlEQ::kInverseRow + 3), 14249);
	EXPECT_EQ (eq->getNamedTag (KpxCtrlEQ::kInverseAll), 14241);
	struct Case
	{
		const char8* path;
		int32 position; ///< -1: not a named parameter
	};
	const Case cases[] = {
	    {"band3:freq", KpxCtrlEQ::kFreqRow + 2}, {"band1:on", KpxCtrlEQ::kOnRow},   {"band4:q", KpxCtrlEQ::kQRow + 3},
	    {"band2:type", KpxCtrlEQ::kTypeRow + 1}, {"band2:inv", KpxCtrlEQ::kInverseRow + 1},
	    {"band1:gain", KpxCtrlEQ::kGainRow},     {"inverse", KpxCtrlEQ::kInverseAll}, {"reset", KpxCtrlEQ::kResetAll},
	    {"band5:on", -1},                        {"band:on", -1},                    {"band1:level", -1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.path);
		UValue* value = eq->getValueByPath (c.path);
		if (c.position < 0)
			EXPECT_EQ (value, nullptr);
		else
		{
			ASSERT_NE (value, nullptr);
			// Compares addresses: the path must lead to the device's own value, not to an equal
			// one.
			EXPECT_EQ (value, eq->findParameterValue (eq->getNamedTag (c.position)));
		}
	}
	EXPECT_EQ (eq->getValueByPath ("changed"), &eq->getChangedValue ());
	EXPECT_EQ (eq->getValueByPath ("spectrumDisplayViewCount"), &eq->getSpectrumViewCount ());
	for (auto [name, answer] : std::vector<std::pair<const char8*, bool>> {
	         {"hasEQ", true}, {"hasEQ4", true}, {"hasEQ5", false}, {"hasOperator", true},
	         {"hasParam:band2:gain", true}, {"hasParam:band7:gain", false}})
		EXPECT_EQ (eq->queryFeature (name), answer) << name;
	EXPECT_STREQ (eq->getParameterControlKey (4224), "eq");
	EXPECT_EQ (eq->getDisplayName (), String ("EQ"));
}

TEST_F (EqDeviceTest, ActiveFollowsTheBandSwitches)
{
	EXPECT_EQ (eq->getActiveValue ().getValue (), 0);
	// The active value is read straight after the change, so it has to follow within the
	// notification, without waiting for an idle pass.
	path ("band2:on")->setValueAndNotify (1);
	EXPECT_EQ (eq->getActiveValue ().getValue (), 1);
	path ("band2:on")->setValueAndNotify (0);
	EXPECT_EQ (eq->getActiveValue ().getValue (), 0);
}

TEST_F (EqDeviceTest, AttributeFormsOldAndNew)
{
	path ("band1:on")->setValueAndNotify (1);
	path ("band1:gain")->setNormalizedAndNotify (0.75f, true);
	path ("band1:q")->setNormalizedAndNotify (1.0f, true);
	FAttributes stored;
	ASSERT_TRUE (eq->storeAttributes (stored));
	EXPECT_TRUE (stored.hasAttribute ("Plugin UID"));
	ASSERT_EQ (stored.countList ("Band"), 4);
	// Reading the sub-sets moves the list's cursor, so the cursors are reset again before the same
	// set is loaded below.
	stored.resetList ("Band");
	{
		IPtr<FAttributes> first = IPtr<FAttributes>::adopt (stored.nextSubAttributes ("Band"));
		ASSERT_TRUE (first);
		EXPECT_EQ (first->getInt64Value ("Enable"), 1);
		// Stored in plain dB: the normalized range covers -24 to 24, so 0.75 gives -24 + 0.75 * 48
		// = 12.
		EXPECT_DOUBLE_EQ (first->getDoubleValue ("Gain"), 12.0);
		EXPECT_NEAR (first->getDoubleValue ("Q"), 1.0, 1e-9);
		// The frequency was not set above. Its normalized 0.1 is cubed to 0.001, giving 39.98 Hz.
		EXPECT_NEAR (first->getDoubleValue ("Freq"), 20.0 + 19980.0 * 0.001, 1e-3);
	}
	// The whole set round trips through another device.
	stored.resetCursors ();
	auto copy = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	ASSERT_TRUE (copy->loadAttributes (stored));
	EXPECT_FLOAT_EQ (copy->getValueByPath ("band1:gain")->getNormalized (), 0.75f);
	EXPECT_EQ (copy->getActiveValue ().getValue (), 1);

	// The older EQ form: no "Plugin UID", plain values per band.
	struct Case
	{
		double gain, freq, q;
		float gainNormalized, qNormalized;
		const char* freqText;
	};
	// The rows check the way back from plain values: gain (12 + 24) / 48 = 0.75, and the lower
	// ends of gain, frequency and Q, where 0.33 / 36 is the smallest Q and maps to 0.
	const Case cases[] = {
	    {12.0, 1000.0, 1.0, 0.75f, 1.0f, "1000.0"},
	    {-24.0, 20.0, 0.33 / 36.0, 0.0f, 0.0f, "20.0"},
	};
	for (const Case& c : cases)
	{
		FAttributes older;
		auto* band = new FAttributes;
		band->setInt ("Enable", 1);
		band->setInt ("Type", 1);
		band->setFloat ("Gain", c.gain);
		band->setFloat ("Freq", c.freq);
		band->setFloat ("Q", c.q);
		older.addSubAttributes ("Band", band);
		auto target = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
		ASSERT_TRUE (target->loadAttributes (older));
		EXPECT_EQ (target->getValueByPath ("band1:on")->getValue (), 1);
		EXPECT_FLOAT_EQ (target->getValueByPath ("band1:gain")->getNormalized (), c.gainNormalized);
		EXPECT_NEAR (target->getValueByPath ("band1:q")->getNormalized (), c.qNormalized, 1e-6f);
		EXPECT_EQ (textOf ("band1:freq", target.get ()), c.freqText);
		// The set holds a single band, and the bands without an entry stay off.
		EXPECT_EQ (target->getValueByPath ("band2:on")->getValue (), 0);
	}
}

TEST_F (EqDeviceTest, OlderBinaryFormsReadBandsAndRefuseLaterVersions)
{
	EXPECT_EQ (kpxEqTypeFromCode (1), 0);
	EXPECT_EQ (kpxEqTypeFromCode (2), 1);
	EXPECT_EQ (kpxEqTypeFromCode (3), 1);
	EXPECT_EQ (kpxEqTypeFromCode (0), 2);
	EXPECT_EQ (kpxEqTypeFromCode (9), 2);

	// 1000 Hz stored: x = (1000 - 20) / 19980 and the cube mapped back.
	float x = (1000.f - 20.f) / 19980.f;
	char expected[32];
	// The linear position is taken as the normalized value, which the display then cubes: 980 /
	// 19980 is about 0.04905, its cube about 0.000118, so the text is 22.4. The cube is formed in
	// float before widening, to round as a float value does.
	std::snprintf (expected, sizeof (expected), "%.1f", 20.0 + 19980.0 * (double)(x * x * x));
	auto bytes = eqLegacy (1, 2, {{1, 1, 3, 5}, {0, 2, 0, 0}}, {1000.f, 500.f}, 0);
	ASSERT_TRUE (eqLoad (*eq, bytes));
	EXPECT_EQ (path ("band1:on")->getValue (), 1);
	EXPECT_EQ (path ("band1:type")->getValue (), 0);
	EXPECT_EQ (path ("band2:type")->getValue (), 1);
	EXPECT_EQ (textOf ("band1:freq"), expected);
	EXPECT_EQ (eq->getActiveValue ().getValue (), 1);

	// A band count of 7 is cut to 4; a later version is refused.
	auto many = eqLegacy (1, 7, {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}}, {100, 200, 300, 400}, 0);
	// Just four rows follow the count of 7, and the load still succeeds.
	EXPECT_TRUE (eqLoad (*eq, many));
	EXPECT_EQ (path ("band4:on")->getValue (), 1);
	auto fresh = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	// A new device is used because the fixture's already has band 1 on; after the refusal the
	// switch must still be off.
	EXPECT_FALSE (eqLoad (*fresh, eqLegacy (1001, 1, {{1, 1, 0, 0}}, {100}, 0)));
	EXPECT_EQ (fresh->getValueByPath ("band1:on")->getValue (), 0);
	// Cut files never read past their end.
	for (size_t cut = 0; cut < bytes.size (); cut++)
	{
		auto other = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
		// Tries each length from empty to one byte short. The result is left unchecked; what
		// matters is that the load returns.
		eqLoad (*other, std::vector<char> (bytes.begin (), bytes.begin () + (long)cut));
	}

	// The channel's older EQ part: count, bypass value, bands with two unused floats.
	FMemoryStream channel;
	// This form has no version or block size, so it cannot come from eqLegacy. Type code 3 becomes
	// type 1.
	channel.writeInt32 (1);
	channel.writeInt32 (0);
	for (int32 v : {1, 3, 0})
		channel.writeInt32 (v);
	channel.writeFloat (2500.f);
	channel.writeInt32 (0);
	channel.writeFloat (0.f);
	channel.writeFloat (0.f);
	std::vector<char> part ((const char*)channel.getData (), (const char*)channel.getData () + channel.getSize ());
	auto target = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	EXPECT_TRUE (eqLoad (*target, part, true));
	EXPECT_EQ (target->getValueByPath ("band1:type")->getValue (), 1);
	// Unlike the device form above, the channel form's frequency arrives in Hz unchanged.
	EXPECT_EQ (textOf ("band1:freq", target.get ()), "2500.0");
}

TEST_F (EqDeviceTest, SectionsCopyPasteAndDrop)
{
	struct Section
	{
		const char8* text;
		int32 band;
	};
	for (Section s : {Section {"1", 0}, Section {"4", 3}, Section {"0", -1}, Section {"5", -1}, Section {"", -1},
	                  Section {"x", -1}})
		EXPECT_EQ (KpxCtrlEQ::sectionBand (s.text), s.band) << s.text;

	path ("band2:on")->setValueAndNotify (1);
	path ("band2:freq")->fromString (u"2000");
	FAttributes band;
	ASSERT_TRUE (eq->copySection (band, "2", false));
	// Section texts count from 1 but the stored band counts from 0, so "2" is kept as 1.
	EXPECT_EQ (band.getInt64Value ("Band"), 1);
	// another band refuses it, the same band of another EQ takes it
	auto other = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	// Section "3" is band 2, which differs from the stored band 1, so the paste is refused.
	EXPECT_FALSE (other->pasteSection (band, "3"));
	EXPECT_TRUE (other->pasteSection (band, "2"));
	EXPECT_EQ (other->getValueByPath ("band2:on")->getValue (), 1);
	EXPECT_EQ (textOf ("band2:freq", other.get ()), "2000.0");

	// A drop moves band 2 of the source onto band 1 here, clearing the source.
	FMessage drop ("Section Drop");
	// Source and destination name the same section, so band 2 of the other device goes to band 2
	// here.
	drop.setObject ("sourceDevice", other.get (), false);
	drop.setString8 ("sourceID", "2");
	drop.setString8 ("destID", "2");
	EXPECT_EQ (eq->handleMessage (&drop), 1);
	EXPECT_EQ (other->getValueByPath ("band2:on")->getValue (), 0);
	EXPECT_EQ (path ("band2:on")->getValue (), 1);
	// from itself nothing happens
	drop.setObject ("sourceDevice", eq.get (), false);
	// The message still counts as handled, but the band must stay on: clearing the source after
	// the copy would otherwise wipe the band just written.
	EXPECT_EQ (eq->handleMessage (&drop), 1);
	EXPECT_EQ (path ("band2:on")->getValue (), 1);
}

TEST_F (EqDeviceTest, BandMenusAndCommands)
{
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	FMessage context ("ContextMenu");
	context.setInt ("InPlace", 1);
	context.setString8 ("sectionID", "3");
	context.setObject ("Menu", menu.get (), false);
	EXPECT_EQ (eq->handleMessage (&context), 1);
	ASSERT_EQ (menu->countItems (), 7);
	// The title offers the opposite of the present state; the band is still off here.
	EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String ("Activate EQ Band 3"));
	EXPECT_EQ (String (menu->getItem (6)->getTitle ()), String ("Clear EQ Band"));
	// nothing on the clipboard: paste is disabled
	EXPECT_FALSE (menu->getItem (4)->isEnabled ());

	// Asking whether a command applies must not carry it out, so the switch is checked to be still
	// 0 before the real call.
	EXPECT_EQ (act ("CanInterpret", "Activate/Deactivate", "3"), 1);
	EXPECT_EQ (path ("band3:on")->getValue (), 0);
	EXPECT_EQ (act ("Interpret", "Activate/Deactivate", "3"), 1);
	EXPECT_EQ (path ("band3:on")->getValue (), 1);
	EXPECT_EQ (act ("Interpret", "Flip/Invert", "3"), 1);
	EXPECT_EQ (path ("band3:inv")->getValue (), 0); // a pulse
	// Moved off the default first, so that the reset has something to undo; 0.5 is the middle of
	// the range, 0 dB.
	path ("band3:gain")->setNormalizedAndNotify (0.9f, true);
	EXPECT_EQ (act ("Interpret", "Reset to Default", "3"), 1);
	EXPECT_FLOAT_EQ (normalized ("band3:gain"), 0.5f);
}

TEST_F (EqDeviceTest, OlderAutomationTagsAndBandGrouping)
{
	struct Case
	{
		int32 older;
		int32 position;
		bool frequency;
	};
	// The older tags run in position order from 4119: 4128 - 4119 = 9 is gain row 8 plus band
	// index 1. The last, 4138, is position 19, so the invert rows have no older tag.
	const Case cases[] = {{4119, KpxCtrlEQ::kOnRow, false},       {4126, KpxCtrlEQ::kTypeRow + 3, false},
	                      {4128, KpxCtrlEQ::kGainRow + 1, false}, {4131, KpxCtrlEQ::kFreqRow, true},
	                      {4138, KpxCtrlEQ::kQRow + 3, false}};
	for (const Case& c : cases)
	{
		int32 found = 0;
		bool frequency = false;
		KpxUnitNode* unit = nullptr;
		EXPECT_TRUE (eq->resolveOlderAutomationTag (c.older, found, &unit, &frequency)) << c.older;
		EXPECT_EQ (found, eq->getNamedTag (c.position));
		EXPECT_EQ (frequency, c.frequency);
		EXPECT_NE (unit, nullptr);
	}
	int32 found = 0;
	// One below the first older tag. Failure sets the found tag to -1, and the unit and frequency
	// pointers may be left out.
	EXPECT_FALSE (eq->resolveOlderAutomationTag (4118, found));
	EXPECT_EQ (found, -1);

	std::vector<UValue*> related;
	EXPECT_TRUE (eq->collectAutomatedValues (0, eq->getNamedTag (KpxCtrlEQ::kGainRow + 1), related));
	// The gain asked for is left out, which leaves the same band's type, on, frequency and Q. The
	// device-wide invert switch below belongs to no band and is refused.
	EXPECT_EQ (related.size (), 4u);
	EXPECT_FALSE (eq->collectAutomatedValues (0, 14241, related));

	struct Point
	{
		double x;
		float position;
	};
	// The normalized value of 1000 Hz, about 0.366, from solving 20 + 19980 * x³ = 1000.
	const double thousand = std::cbrt (980.0 / 19980.0);
	for (Point p : {Point {0.0, 0.f}, Point {thousand, 0.5f}, Point {1.0, 1.f}})
		EXPECT_NEAR (FreqAutomationValueMapper::mapValue (p.x), p.position, 1e-5f) << p.x;
	float resolution = 0;
	FreqAutomationValueMapper::mapValue (0.5, &resolution);
	EXPECT_GT (resolution, 0.f);
}

TEST_F (EqDeviceTest, CurveDataFollowsTheBands)
{
	IKPXEQGraphic2* graphic = nullptr;
	ASSERT_EQ (eq->queryInterface (IKPXEQGraphic2::iid.toTUID (), (void**)&graphic), kResultOk);
	int32 points = 0;
	graphic->getDisplayPointCount (points);
	EXPECT_EQ (points, 256);
	// Filled with 5, so that a call that left the buffer untouched would fail the check for zeros.
	std::vector<float> curve (64, 5.f);
	ASSERT_EQ (graphic->getCurve (64, curve.data ()), 0);
	graphic->getDisplayPointCount (points);
	// Asking for a curve also changes the display point count, from the initial 256 to the count
	// asked for.
	EXPECT_EQ (points, 64);
	for (float v : curve)
		EXPECT_EQ (v, 0.f); // every band off: flat
	float f = -1, g = -1;
	EXPECT_EQ (graphic->getBandPoint (0, f, g), 1);

	path ("band2:on")->setValueAndNotify (1);
	path ("band2:gain")->setNormalizedAndNotify (1.0f, true);
	path ("band2:freq")->fromString (u"1000");
	ASSERT_EQ (graphic->getBandPoint (1, f, g), 0);
	EXPECT_FLOAT_EQ (f, 1000.f);
	EXPECT_FLOAT_EQ (g, 24.f);
	ASSERT_EQ (graphic->getBandCurve (1, 64, curve.data ()), 0);
	// Values are dB divided by 24, so a full boost peaks near 1. The lower bound is loose because
	// the 64 points need not fall exactly on 1000 Hz.
	float peak = *std::max_element (curve.begin (), curve.end ());
	EXPECT_GT (peak, 0.5f); // a boost, in units of 24 dB
	EXPECT_LE (peak, 1.01f);
	EXPECT_EQ (graphic->getCurve (0, curve.data ()), 1);

	struct Kind
	{
		int32 band, type, kind;
	};
	// The kind depends on the band as well as the type: type 1 is kind 8 on band index 1 but kind
	// 2 on index 3. Types a band does not have give 0.
	for (Kind k : {Kind {0, 0, 1}, Kind {0, 7, 14}, Kind {1, 1, 8}, Kind {1, 2, 0}, Kind {3, 1, 2}, Kind {3, 8, 0}})
		EXPECT_EQ (KpxEqGraphic::filterKind (k.band, k.type), k.kind) << k.band << " " << k.type;
	float low = 0, high = 0;
	EXPECT_EQ (graphic->getBandFrequencyRange (2, low, high), 0);
	EXPECT_EQ (high, 10000.f);
	EXPECT_EQ (graphic->getBandFrequencyRange (4, low, high), 1);

	// the graphic outlives its EQ and then answers 1
	eq = nullptr;
	// The graphic is kept alive by the reference from queryInterface, which the release at the end
	// gives back.
	EXPECT_EQ (graphic->getCurve (64, curve.data ()), 1);
	EXPECT_EQ (graphic->getBandPoint (1, f, g), 1);
	graphic->release ();
}
